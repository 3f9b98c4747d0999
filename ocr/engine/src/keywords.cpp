// Keyword search in recognised card lines: the tolerant comparison against the built-in lists,
// the label and content scans of a line, and the test for a romanised Chinese name.
#include <algorithm>

#include "cardfields.h"
#include "engine_internal.h"

namespace lexcore {

namespace {

int32_t EntryLength(const char16_t* entry) {
  int32_t k = 0;
  while (entry[k] != 0) ++k;
  return k;
}

// CharactersMatch returns 0 for a match, so the first non-zero result rejects the entry. No bounds
// are checked here: callers keep j + k inside the line.
bool MatchesAt(const char16_t* entry, int32_t k, const CharResult* line, int32_t j) {
  for (int32_t i = 0; i < k; ++i)
    if (CharactersMatch(entry[i], line[j + i].code) != 0) return false;
  return true;
}

uint16_t LowerAscii(uint16_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// A bit without a label list gives nullptr, which ScanLabels skips.
KeywordList LabelList(int32_t bit) {
  switch (bit) {
    case kFieldHomePage: return kLabelsHomePage;
    case kFieldEmail: return kLabelsEmail;
    case kFieldTelephone: return kLabelsTelephone;
    case kFieldMobile: return kLabelsMobile;
    case kFieldFax: return kLabelsFax;
    case kFieldPager: return kLabelsPager;
    case kFieldPostCode: return kLabelsPostCode;
    case kFieldAddress: return kLabelsAddress;
    case kFieldTitle: return kLabelsTitle;
    case kFieldNameBySurname: return kSurnames;
    default: return nullptr;
  }
}

// FindKeyword reads the list at once, so each bit in ScanContent's kBits needs a case here.
KeywordList ContentList(int32_t bit) {
  switch (bit) {
    case kFieldHomePage: return kContentHomePage;
    case kFieldEmail: return kContentEmail;
    case kFieldTelephone: return kContentTelephone;
    case kFieldMobile: return kContentMobile;
    case kFieldPager: return kContentPager;
    case kFieldAddress: return kContentAddress;
    case kFieldCompany: return kContentCompany;
    case kFieldDepartment: return kContentDepartment;
    case kFieldTitle: return kContentTitle;
    default: return nullptr;
  }
}

// List order outranks position: the first entry found anywhere in the range wins, even if a later
// entry stands further left. Nothing past index 79 is searched. With start 0, n 10 and a
// three-letter entry, j runs from 0 to 7. *length is written only on a match.
int32_t FindKeyword(KeywordList list, int32_t n, const CharResult* line, int32_t start,
                    int32_t mode, int32_t* length) {
  const int32_t e = std::min(start + n, 80);
  for (; (*list)[0] != 0; ++list) {
    const int32_t k = EntryLength(*list);
    for (int32_t j = start; j <= e - k; ++j) {
      if (MatchesAt(*list, k, line, j)) {
        *length = k;
        return j;
      }
      // Mode 1 accepts an entry only at start, so a miss there moves on to the next entry.
      if (mode == 1) break;
    }
  }
  return -1;
}

// The entry must fill the text from p right up to end, so the leftmost p gives the longest such
// tail.
int32_t FindWholeEntry(KeywordList list, const CharResult* line, int32_t start, int32_t end) {
  for (int32_t p = start; p < end; ++p) {
    const uint16_t text = LowerAscii(line[p].code);
    for (KeywordList entry = list; (*entry)[0] != 0; ++entry) {
      const uint16_t letter = LowerAscii((*entry)[0]);
      // Relies on the list being sorted by first letter: past the text's letter no later entry can
      // match.
      if (text < letter) break;
      if (letter == text && EntryLength(*entry) == end - p && MatchesAt(*entry, end - p, line, p))
        return p;
    }
  }
  return -1;
}

// Cuts the range into syllables from the right, six characters at most, and never revises a cut.
// If kPinyin holds both parts, "wangming" gives "ming" at 4, then "wang" at 0: two syllables, not
// more than 8 / 2, so the result is 1.
int32_t IsPinyin(const CharResult* line, int32_t s, int32_t n) {
  int32_t e = s + n;
  int32_t q = std::max(s, e - 6);
  int32_t count = 0;
  while (s <= q && q < e) {
    const int32_t p = FindWholeEntry(kPinyin, line, q, e);
    if (p < 0) return 0;
    ++count;
    e = p;
    q = std::max(s, p - 6);
  }
  return count <= n / 2 ? 1 : 0;
}

int32_t ScanLabels(uint32_t mask, const CharResult* line, int32_t n, KeywordHit* hits) {
  int32_t digits = 0;
  for (int32_t i = 0; i < n; ++i)
    if (IsDigit(line[i].code) || line[i].code == 'o') ++digits;
  int32_t count = 0;
  for (int b = 0; b < 32; ++b) {
    const uint32_t bit = 1u << b;
    KeywordList list = LabelList(static_cast<int32_t>(bit));
    if ((mask & bit) == 0 || list == nullptr) continue;
    int32_t mode = 0;
    if (bit == kFieldNameBySurname) {
      if (n > 4 || digits != 0) continue;
      mode = 1;
    }
    int32_t k = 0;
    int32_t p = FindKeyword(list, n, line, 0, mode, &k);
    if (p < 0) continue;
    if (p + k < n && (line[p + k].code == ':' || line[p + k].code == ';')) ++k;
    // A label near the start with at most three characters after it takes the whole line: p 2, k 4
    // and n 8 give 8 <= 9, so the hit becomes position 0, length 8.
    if (p <= 4 && n <= p + k + 3) {
      p = 0;
      k = n;
    }
    // Insertion keeps the hits ordered by position; at equal positions the lower bit stays first.
    int32_t at = 0;
    while (at < count && hits[at].position <= p) ++at;
    for (int32_t i = count; i > at; --i) hits[i] = hits[i - 1];
    hits[at] = {static_cast<int16_t>(p), static_cast<int32_t>(bit), static_cast<int16_t>(k), 0};
    if (++count == kMaxLabelHits) break;
  }
  return count;
}

int32_t ScanContent(uint32_t mask, const CharResult* line, int32_t n, KeywordHit* hits) {
  static const int32_t kBits[] = {1, 2, 4, 8, 32, 128, 256, 512, 1024};
  int32_t count = 0;
  // Hits come out in the order of kBits, not by position, with at most one for each bit.
  for (int32_t bit : kBits) {
    if ((mask & static_cast<uint32_t>(bit)) == 0) continue;
    int32_t k = 0;
    int32_t p = FindKeyword(ContentList(bit), n, line, 0, 0, &k);
    if (p < 0 && bit == kFieldTitle) p = FindKeyword(kContentTitleMore, n, line, 0, 0, &k);
    if (p < 0) continue;
    hits[count++] = {static_cast<int16_t>(p), bit, static_cast<int16_t>(k), 0};
    if (count == kMaxContentHits) break;
  }
  return count;
}

}  // namespace lexcore
