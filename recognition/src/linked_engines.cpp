#include "recogcore/engines.h"

#include <atomic>

namespace recog {

int32_t CLinkedEngines::EnglishRegion(uint8_t** rows, int32_t width, int32_t height, int32_t left,
                                      int32_t top, int32_t right, int32_t bottom, char* out,
                                      int32_t capacity) {
  return ScanSoftRecogOneRegion(rows, width, height, left, top, right, bottom, out, capacity);
}

namespace {
// The English engine is one per process, and so is the language it holds.
std::atomic<int32_t> englishLanguage{CRecogEngines::kEnglishUnset};
}  // namespace

int32_t CLinkedEngines::EnglishLanguage() const { return englishLanguage.load(); }

void CLinkedEngines::EnglishEngineStarted() { englishLanguage.store(kEnglishUnset); }

void CLinkedEngines::SetEnglishLanguage(int32_t language) {
  // An empty rectangle reads nothing; the language is set all the same.
  char out[1] = {};
  ScanSoftRecogOneRegionEx(language, nullptr, 0, 0, 0, 0, 0, 0, 0, out, 1, nullptr, nullptr);
  englishLanguage.store(language);
}

int32_t CLinkedEngines::EnglishRegionEx(int32_t language, uint8_t** rows, int32_t width,
                                        int32_t height, int32_t left, int32_t top, int32_t right,
                                        int32_t bottom, int32_t zoneSetting, char* out,
                                        int32_t capacity, LetterRect* rects,
                                        uint8_t* letterBytes) {
  englishLanguage.store(language);
  return ScanSoftRecogOneRegionEx(language, rows, width, height, left, top, right, bottom,
                                  zoneSetting, out, capacity, rects, letterBytes);
}

void CLinkedEngines::SetReadingGrey(uint8_t* const* rows, int32_t width, int32_t height) {
  ScanSoftSetGrey(rows, width, height);
}

int32_t CLinkedEngines::SetImage(uint8_t** rows, uint32_t width, uint32_t height, uint32_t type) {
  return VQ_SetImage(rows, width, height, type, context_);
}

int32_t CLinkedEngines::Layout(int32_t maximum, int32_t* count, LayoutRegion* regions) {
  return VQ_Layout(maximum, count, regions, context_);
}

int32_t CLinkedEngines::RecogOneRegion(RegionRecord* region, CharResult* chars, int32_t* count) {
  return VQ_RecogOneRegion(region, chars, count, context_);
}

int32_t CLinkedEngines::RecogNameCard(int32_t language, uint32_t fieldMask,
                                      EngineFieldRecord* buffer, int32_t* count) {
  return VQ_RecogNameCard(language, fieldMask, reinterpret_cast<int16_t*>(buffer), count,
                          context_);
}

}  // namespace recog
