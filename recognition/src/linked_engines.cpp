/*
 * Forwards recognition calls to two linked engines: the English one through the ScanSoft
 * functions, and the page engine through the VQ functions, which take this object's context_. The
 * language last given to the English engine is recorded once for the process, so all objects of
 * this class share it. The grey page is held per object and goes to both engines, reaching the
 * page engine again after each image it accepts.
 */
#include "recogcore/engines.h"

#include <atomic>

#include "plat/textconv.h"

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

// A language recorded before the start no longer counts, so the record goes back to unset.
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
  // Recorded before the call and whatever the call returns, so a failed reading still changes the
  // recorded language.
  englishLanguage.store(language);
  return ScanSoftRecogOneRegionEx(language, rows, width, height, left, top, right, bottom,
                                  zoneSetting, out, capacity, rects, letterBytes);
}

bool CLinkedEngines::KnownWord(const std::wstring& word) {
  // An empty word is unknown without asking the engine, and any answer but 1 counts as unknown.
  return !word.empty() && ScanSoftKnownWord(plat::WideToUtf8(word).c_str()) == 1;
}

void CLinkedEngines::SetReadingGrey(uint8_t* const* rows, int32_t width, int32_t height) {
  ScanSoftSetGrey(rows, width, height);
  // The three fields are set together or cleared together: rows with a width of 0 are held as
  // null, 0 and 0.
  const bool given = rows != nullptr && width > 0 && height > 0;
  // Only the pointer is kept, so the rows must outlive every later SetImage, until another call
  // here replaces them.
  greyRows_ = given ? rows : nullptr;
  greyWidth_ = given ? width : 0;
  greyHeight_ = given ? height : 0;
  GiveGreyToPage();
}

void CLinkedEngines::GiveGreyToPage() {
  // The page engine's Chinese line reader takes its lines from the grey as well; a grey page
  // (or none) refuses it, which leaves that page as it is.
  if (context_ == nullptr) return;
  VQ_SetReadingGray(const_cast<uint8_t**>(greyRows_), static_cast<uint32_t>(greyWidth_),
                    static_cast<uint32_t>(greyHeight_), context_);
}

int32_t CLinkedEngines::SetImage(uint8_t** rows, uint32_t width, uint32_t height, uint32_t type) {
  const int32_t result = VQ_SetImage(rows, width, height, type, context_);
  // A refused image leaves the grey unsent, and the caller gets the image's result either way.
  if (result == VQ_OK && greyRows_ != nullptr) GiveGreyToPage();
  return result;
}

int32_t CLinkedEngines::Layout(int32_t maximum, int32_t* count, LayoutRegion* regions) {
  return VQ_Layout(maximum, count, regions, context_);
}

int32_t CLinkedEngines::RecogOneRegion(RegionRecord* region, CharResult* chars, int32_t* count) {
  return VQ_RecogOneRegion(region, chars, count, context_);
}

int32_t CLinkedEngines::RecogNameCard(int32_t language, uint32_t fieldMask,
                                      EngineFieldRecord* buffer, int32_t* count) {
  // The engine fills the records as a run of 16-bit values, so EngineFieldRecord's layout must
  // match what it writes.
  return VQ_RecogNameCard(language, fieldMask, reinterpret_cast<int16_t*>(buffer), count,
                          context_);
}

}  // namespace recog
