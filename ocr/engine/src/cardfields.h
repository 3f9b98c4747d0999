#pragma once
// The business-card analysis of the page engine: field bits, keyword tables and line scans,
// the field working records with their neighbours and classification rules, and the second
// reading and output of the fields.
#include <cstdint>

#include "lexcore/lexcore.h"

namespace lexcore {

// Field bits; a label's type is kFieldLabel plus its bit.
enum : int32_t {
  kFieldHomePage = 1,
  kFieldEmail = 2,
  kFieldTelephone = 4,
  kFieldMobile = 8,
  kFieldFax = 16,
  kFieldPager = 32,
  kFieldPostCode = 64,
  kFieldAddress = 128,
  kFieldCompany = 256,
  kFieldDepartment = 512,
  kFieldTitle = 1024,
  kFieldNameByTitle = 2048,    // a person name found by its place next to a title
  kFieldNameBySurname = 4096,  // a short line that begins with a surname
  kFieldLabel = 0x8000,
};

// One keyword found in a line.
struct KeywordHit {
  int16_t position;  // index of the keyword's first character in the line
  int32_t bit;       // field bit
  int16_t length;    // in characters
  int32_t hasContent;
};
constexpr int kMaxLabelHits = 4;
constexpr int kMaxContentHits = 8;

// Keyword lists: UTF-16 entries, the list ended by an empty entry, searched in order.
using KeywordList = const char16_t* const*;
extern const char16_t* const kLabelsHomePage[];
extern const char16_t* const kLabelsEmail[];
extern const char16_t* const kLabelsTelephone[];
extern const char16_t* const kLabelsMobile[];
extern const char16_t* const kLabelsFax[];
extern const char16_t* const kLabelsPager[];
extern const char16_t* const kLabelsPostCode[];
extern const char16_t* const kLabelsAddress[];
extern const char16_t* const kLabelsTitle[];
extern const char16_t* const kSurnames[];
extern const char16_t* const kContentHomePage[];
extern const char16_t* const kContentEmail[];
extern const char16_t* const kContentTelephone[];
extern const char16_t* const kContentMobile[];
extern const char16_t* const kContentPager[];
extern const char16_t* const kContentAddress[];
extern const char16_t* const kContentCompany[];
extern const char16_t* const kContentDepartment[];
extern const char16_t* const kContentTitle[];
extern const char16_t* const kContentTitleMore[];  // searched when the first title list fails
extern const char16_t* const kPinyin[];

// The label / content list of a field bit; nullptr when the bit has none.
KeywordList LabelList(int32_t bit);
KeywordList ContentList(int32_t bit);

// Position of the first hit of any entry (entries in list order) in the line's first 80
// characters from `start`, or -1; mode 1 tries `start` only. The entry's length goes out.
int32_t FindKeyword(KeywordList list, int32_t n, const CharResult* line, int32_t start,
                    int32_t mode, int32_t* length);
// The first p in [start, end) at which [p, end) is exactly one entry of a list ordered by
// first letter, or -1.
int32_t FindWholeEntry(KeywordList list, const CharResult* line, int32_t start, int32_t end);
// 1 when [s, s + n) splits from its end into pinyin syllables, at most one per two letters.
int32_t IsPinyin(const CharResult* line, int32_t s, int32_t n);
// Label hits (at most 4, by position) and content hits (at most 8, in bit order) of a line.
int32_t ScanLabels(uint32_t mask, const CharResult* line, int32_t n, KeywordHit* hits);
int32_t ScanContent(uint32_t mask, const CharResult* line, int32_t n, KeywordHit* hits);

// One candidate field of a card.
struct FieldWorkRecord {
  int16_t first;  // index of the first character of the record's line
  int32_t left, top, right, bottom;
  uint16_t types[4];  // slot 0: the field type; 1-3: further types suggested by keywords
  uint16_t start, end;  // characters [start, end) of the line
  uint16_t digits;
  uint16_t narrow;       // below 128
  uint16_t punctuation;  // below 128, neither digit nor ASCII letter
  uint16_t oCount;
  int16_t colon;  // line position of the last ':', -1 when none
  uint16_t digitRun;  // longest run of '0'-'9', 'o', '-'
  int32_t mostlyWide;
  int32_t surePercent;
  int32_t wideScore;
  uint8_t neighbours[8];  // left, right, above, below at any distance; then within reach
  uint8_t dropped;
  uint16_t meanWidth;
  uint16_t meanGap;
  uint16_t meanHeight;
  uint8_t pinyin;

  int Length() const { return end - start; }
};
enum : int { kLeft = 0, kRight, kAbove, kBelow, kLeftNear, kRightNear, kAboveNear, kBelowNear };
constexpr uint8_t kNoNeighbour = 0xFF;
// The most records one line can give: two for each of four labels and one before them.
constexpr int kMaxLineRecords = 9;

void RecordStatistics(FieldWorkRecord& record, const CharResult* line, int32_t s, int32_t e);
// Cuts one line (n characters from index `first` of the card's characters) into records;
// labels may be dropped from `labels`. Returns the number of records written to `out`.
int32_t BuildLineRecords(KeywordHit* labels, int32_t labelCount, const KeywordHit* content,
                         int32_t contentCount, const CharResult* line, int32_t first, int32_t n,
                         FieldWorkRecord* out);
void FindNeighbours(FieldWorkRecord* records, int32_t count);
int32_t FieldSimilar(const FieldWorkRecord& a, const FieldWorkRecord& b, int32_t gap);
int32_t ChainHasType(const FieldWorkRecord* records, int32_t index, int32_t type);
int32_t PhoneLike(int32_t type);
void ResolveTypes(FieldWorkRecord* records, int32_t count);
void NamesAndTitles(FieldWorkRecord* records, int32_t count, const CharResult* chars);
void Prune(FieldWorkRecord* records, int32_t count);

// Size of the field array for a card of `regions` layout regions.
int32_t FieldArraySize(int32_t regions);
// Second readings of telephone-like, e-mail and home-page records; `charCount` grows by the
// characters read. 0 or a recogniser's result.
int32_t ReReadFields(FieldWorkRecord* records, int32_t count, CharResult* chars,
                     OcrEngineContext* context, int32_t* charCount);
// Writes the surviving records (at most `count`) and returns the number written.
int32_t WriteFields(FieldWorkRecord* records, int32_t count, EngineFieldRecord* out,
                    const CharResult* chars);

}  // namespace lexcore
