#pragma once
// The recognition language codes: what a caller of the front end passes, what a result document
// carries in `language` and what the rule configuration is keyed by (`language<code>`). Codes
// from 10 up are the European languages, one code each.
#include <cstdint>

namespace recog {

enum class RecogLanguage : int32_t {
  kAutomatic = 0,        // the page engine's card reading tells English from Chinese
  kEnglish = 1,
  kChineseFields = 2,    // the page engine's own card fields, taken as they come
  kChineseFieldsB = 3,   // read as 2
  kJapanese = 4,
  kKorean = 5,
  kChineseRegions = 6,   // read region by region
  kChineseRegionsB = 7,  // read as 6
  kFirstEuropean = 10,
};

constexpr int32_t LanguageCode(RecogLanguage language) { return static_cast<int32_t>(language); }

// How a page of the language is read: each family has its own reader and passes.
enum class LanguageFamily {
  kAutomatic,       // detected first, then read as English or Chinese regions
  kEngineFields,    // the page engine's card fields
  kRegions,         // region by region by the page engine
  kEastAsian,       // line by line in English, then by the Japanese/Korean program
  kLines,           // line by line by the English engine
  kUnsupported,     // 8, 9 and negative codes
};

constexpr LanguageFamily FamilyOf(RecogLanguage language) {
  switch (language) {
    case RecogLanguage::kAutomatic: return LanguageFamily::kAutomatic;
    case RecogLanguage::kEnglish: return LanguageFamily::kLines;
    case RecogLanguage::kChineseFields:
    case RecogLanguage::kChineseFieldsB: return LanguageFamily::kEngineFields;
    case RecogLanguage::kJapanese:
    case RecogLanguage::kKorean: return LanguageFamily::kEastAsian;
    case RecogLanguage::kChineseRegions:
    case RecogLanguage::kChineseRegionsB: return LanguageFamily::kRegions;
    default:
      return language >= RecogLanguage::kFirstEuropean ? LanguageFamily::kLines
                                                       : LanguageFamily::kUnsupported;
  }
}

}  // namespace recog
