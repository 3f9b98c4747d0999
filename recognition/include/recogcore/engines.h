#pragma once
// The engine calls the front end makes, behind one interface so that the readers can be driven
// by the linked page engine and English wrapper or by scripted engines in tests.
#include <cstdint>
#include <string>
#include <vector>

#include "lexcore/lexcore.h"
#include "secondpass/secondpass.h"

namespace recog {

class CRecogEngines {
 public:
  virtual ~CRecogEngines() = default;

  // ---- English engine (ScanSoftRecogOneRegion / ScanSoftRecogOneRegionEx) ----
  virtual int32_t EnglishRegion(uint8_t** rows, int32_t width, int32_t height, int32_t left,
                                int32_t top, int32_t right, int32_t bottom, char* out,
                                int32_t capacity) = 0;
  virtual int32_t EnglishRegionEx(int32_t language, uint8_t** rows, int32_t width,
                                  int32_t height, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom, int32_t zoneSetting, char* out,
                                  int32_t capacity, LetterRect* rects,
                                  uint8_t* letterBytes) = 0;
  // The language index the English engine holds: the one last given to EnglishRegionEx
  // (kEnglishUnset while none was given, so English), and giving it one without reading.
  static constexpr int32_t kEnglishUnset = -2;
  virtual int32_t EnglishLanguage() const = 0;
  virtual void SetEnglishLanguage(int32_t language) = 0;
  // The grey image (8 bits, `height` rows of `width` bytes) that the pages of its size given to
  // the English engine were binarised from, read in their place; NULL forgets it. The rows must
  // live until they are forgotten. Engines without a grey reading ignore it.
  virtual void SetReadingGrey(uint8_t* const* /*rows*/, int32_t /*width*/, int32_t /*height*/) {}
  // Whether the English engine's word list holds `word`; engines without a list take every word
  // for known, so that no reading is doubted or replaced for the list's sake.
  virtual bool KnownWord(const std::wstring& /*word*/) { return true; }

  // ---- page engine, over the engine context the implementation holds ----
  virtual int32_t SetImage(uint8_t** rows, uint32_t width, uint32_t height, uint32_t type) = 0;
  virtual int32_t Layout(int32_t maximum, int32_t* count, LayoutRegion* regions) = 0;
  virtual int32_t RecogOneRegion(RegionRecord* region, CharResult* chars, int32_t* count) = 0;
  // Business-card recognition of the current page into `buffer` (kNameCardMaxFields records).
  virtual int32_t RecogNameCard(int32_t language, uint32_t fieldMask, EngineFieldRecord* buffer,
                                int32_t* count) = 0;
};

// Every record the page engine reads in `region`, however long its lines. The engine stops
// writing when the room it was given is full and does not say so, so a reading that fills the
// room is made again with twice the room (a line of the Chinese line reader holds up to 200
// records, the first room holds one such line whole). Returns the engine's answer; `records`
// holds what it read (nothing when it failed).
inline int32_t ReadWholeRegion(CRecogEngines& engines, const RegionRecord& region,
                               std::vector<CharResult>& records) {
  constexpr int32_t kFirstRoom = 256, kMostRoom = 16 * kFirstRoom;
  for (int32_t room = kFirstRoom;; room *= 2) {
    records.assign(static_cast<size_t>(room), CharResult{});
    RegionRecord asked = region;
    int32_t count = room;
    const int32_t result = engines.RecogOneRegion(&asked, records.data(), &count);
    if (result != 0) {
      records.clear();
      return result;
    }
    count = count < 0 ? 0 : (count > room ? room : count);
    if (count < room || room >= kMostRoom) {
      records.resize(static_cast<size_t>(count));
      return 0;
    }
  }
}

// The linked engines: lexcore32 over the given context, and Secondpass. Built into the
// library `recoglinked`, which links both deliverables.
class CLinkedEngines : public CRecogEngines {
 public:
  explicit CLinkedEngines(OcrEngineContext* context) : context_(context) {}
  int32_t EnglishRegion(uint8_t** rows, int32_t width, int32_t height, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, char* out, int32_t capacity) override;
  int32_t EnglishRegionEx(int32_t language, uint8_t** rows, int32_t width, int32_t height,
                          int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t zoneSetting, char* out, int32_t capacity, LetterRect* rects,
                          uint8_t* letterBytes) override;
  int32_t EnglishLanguage() const override;
  void SetEnglishLanguage(int32_t language) override;
  void SetReadingGrey(uint8_t* const* rows, int32_t width, int32_t height) override;
  bool KnownWord(const std::wstring& word) override;
  // A fresh start of the English engine holds no language given (English).
  static void EnglishEngineStarted();
  int32_t SetImage(uint8_t** rows, uint32_t width, uint32_t height, uint32_t type) override;
  int32_t Layout(int32_t maximum, int32_t* count, LayoutRegion* regions) override;
  int32_t RecogOneRegion(RegionRecord* region, CharResult* chars, int32_t* count) override;
  int32_t RecogNameCard(int32_t language, uint32_t fieldMask, EngineFieldRecord* buffer,
                        int32_t* count) override;
  OcrEngineContext* Context() const { return context_; }

 private:
  // Gives the page engine's 1-bit page the reading grey when their sizes agree.
  void GiveGreyToPage();
  OcrEngineContext* context_;
  uint8_t* const* greyRows_ = nullptr;
  int32_t greyWidth_ = 0, greyHeight_ = 0;
};

}  // namespace recog
