#pragma once
// Engines that answer from a script, keyed by the left edge of the zone or region asked for,
// and log every call.
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "recogcore/engines.h"

namespace recogtest {

struct EnglishAnswer {
  std::string text;  // 8-bit, in the page's code page
  std::vector<LetterRect> rects;
};

struct RegionAnswer {
  int32_t result = 0;
  std::vector<CharResult> records;
};

inline CharResult Record(char16_t code, int left, int top, int right, int bottom, int spaces = 0,
                         int score = 0) {
  CharResult r{};
  r.code = code;
  r.left = static_cast<int16_t>(left);
  r.top = static_cast<int16_t>(top);
  r.right = static_cast<int16_t>(right);
  r.bottom = static_cast<int16_t>(bottom);
  r.spaces = static_cast<int16_t>(spaces);
  r.scores[0] = static_cast<uint8_t>(score);
  return r;
}

class ScriptedEngines : public recog::CRecogEngines {
 public:
  struct EnglishCall {
    int32_t language, left, top, right, bottom;
  };
  std::map<int, EnglishAnswer> english;
  // The letters' scores (0 sure) of the English answer of the same key; none: all 0.
  std::map<int, std::vector<uint8_t>> englishScores;
  std::map<int, RegionAnswer> regions;
  std::vector<EnglishCall> englishCalls;
  std::vector<RegionRecord> regionCalls;

  // The English engine's word list; none: every word known.
  std::optional<std::set<std::wstring>> wordList;
  bool KnownWord(const std::wstring& word) override {
    return !wordList || wordList->count(word) > 0;
  }

  // The language the English engine holds, as the real one keeps it between calls.
  int32_t heldLanguage = kEnglishUnset;

  // Logged with the language the engine holds.
  int32_t EnglishRegion(uint8_t** rows, int32_t width, int32_t height, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, char* out, int32_t capacity) override {
    return EnglishRegionEx(heldLanguage, rows, width, height, left, top, right, bottom, 0, out,
                           capacity, nullptr, nullptr);
  }
  int32_t EnglishLanguage() const override { return heldLanguage; }
  void SetEnglishLanguage(int32_t language) override { heldLanguage = language; }
  int32_t EnglishRegionEx(int32_t language, uint8_t**, int32_t, int32_t, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, int32_t, char* out,
                          int32_t capacity, LetterRect* rects, uint8_t* scores) override {
    heldLanguage = language;
    englishCalls.push_back({language, left, top, right, bottom});
    auto it = english.find(left);
    if (it == english.end()) return 0;
    const EnglishAnswer& a = it->second;
    const size_t n = std::min(a.text.size(), static_cast<size_t>(capacity - 1));
    std::memset(out, 0, static_cast<size_t>(capacity));
    std::memcpy(out, a.text.data(), n);
    for (size_t i = 0; rects && i < a.rects.size() && i < static_cast<size_t>(capacity); ++i)
      rects[i] = a.rects[i];
    if (auto sc = englishScores.find(left); sc != englishScores.end())
      for (size_t i = 0; scores && i < sc->second.size() && i < static_cast<size_t>(capacity); ++i)
        scores[i] = sc->second[i];
    return static_cast<int32_t>(n);
  }
  // The grey the English engine was last given to read from (NULL rows: none).
  uint8_t* const* greyRows = nullptr;
  int32_t greyWidth = 0, greyHeight = 0;
  void SetReadingGrey(uint8_t* const* rows, int32_t width, int32_t height) override {
    greyRows = rows;
    greyWidth = width;
    greyHeight = height;
  }
  int32_t SetImage(uint8_t**, uint32_t, uint32_t, uint32_t) override { return 0; }
  int32_t Layout(int32_t, int32_t* count, LayoutRegion*) override {
    *count = 0;
    return 0;
  }
  int32_t RecogOneRegion(RegionRecord* region, CharResult* chars, int32_t* count) override {
    regionCalls.push_back(*region);
    auto it = regions.find(region->left);
    if (it == regions.end()) {
      *count = 0;
      return 0;
    }
    const RegionAnswer& a = it->second;
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(a.records.size()), *count);
    for (int32_t i = 0; i < n; ++i) chars[i] = a.records[i];
    *count = n;
    return a.result;
  }
  std::vector<EngineFieldRecord> nameCardFields;
  int32_t nameCardResult = 0;
  int32_t RecogNameCard(int32_t, uint32_t, EngineFieldRecord* buffer, int32_t* count) override {
    const size_t n = std::min<size_t>(nameCardFields.size(), kNameCardMaxFields);
    for (size_t i = 0; i < n; ++i) buffer[i] = nameCardFields[i];
    *count = static_cast<int32_t>(n);
    return nameCardResult;
  }
};

}  // namespace recogtest
