// Clean-up of recognised characters: frequent two-character words put right from the candidate
// lists, a split 北 before 京 joined, stray symbols replaced by letter candidates; and regions
// recognised as tables, cell by cell.
#include <cstring>

#include "engine_internal.h"

namespace lexcore {

namespace {

// Frequent words that recognisers often misread; the one-character entries take no part.
const char16_t* const kCorrections[] = {
    u"邮件", u"&", u"$", u"&", u"$", u"&", u"$", u"电话", u"宅電", u"電話", u"&", u"分机",
    u"直线", u"$", u"手机", u"手機", u"手提", u"&", u"$", u"传真", u"傳真", u"&", u"$", u"&",
    u"$", u"邮编", u"邮編", u"郵編", u"编码", u"邮政", u"&", u"$", u"地址", u"現址", u"&",
    u"$", u"&", u"有限", u"公司", u"$", u"&", u"&", u"产品", u"电子", u"邮箱",
};
// Stops the build when the number of entries changes, so an entry lost or merged by a missing
// comma is noticed.
static_assert(sizeof(kCorrections) / sizeof(kCorrections[0]) == 45);

constexpr uint16_t kLineBreak = 10;
constexpr uint16_t kBei = 0x5317;   // 北
constexpr uint16_t kJing = 0x4EAC;  // 京

bool IsLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Returns 0 for a match and 1 otherwise, like a comparison. k is the pattern side: '*' and the
// pair I/l work in that direction only, while letter case and 0/O work both ways.
int32_t CharactersMatch(uint16_t k, uint16_t t) {
  if (k == t || k == '*') return 0;
  if (k >= 'a' && k <= 'z' && t == k - 32) return 0;
  if (k >= 'A' && k <= 'Z' && t == k + 32) return 0;
  if (k == 'I' && t == 'l') return 0;
  if (k == '0' && (t == 'O' || t == 'o')) return 0;
  if (t == '0' && (k == 'O' || k == 'o')) return 0;
  return 1;
}

// Tries the words in table order over the whole range. Without memory for the marks the text is
// left as it was.
void CorrectWords(CharResult* chars, int32_t first, int32_t count, void* pool) {
  if (count < 2) return;
  auto* marks = static_cast<uint16_t*>(ZQMemAlloc(static_cast<uint32_t>(count) * 2, pool));
  if (marks == nullptr) return;
  CharResult* c = chars + first;
  for (const char16_t* word : kCorrections) {
    // Lets through words of exactly two characters; testing from left to right avoids reading past
    // the end of a shorter entry.
    if (word[0] == 0 || word[1] == 0 || word[2] != 0) continue;
    const uint16_t w0 = word[0], w1 = word[1];
    int32_t p = 0;
    while (p <= count - 2) {
      // A word cannot start at a narrow character or at one settled by an earlier word.
      if (c[p].code < 128 || marks[p]) {
        marks[p] = 1;
        ++p;
        continue;
      }
      bool corrected = false;
      // Already read correctly: nothing is changed, but the pair is marked below so that later
      // words cannot start there.
      if (CharactersMatch(w0, c[p].code) == 0 && CharactersMatch(w1, c[p + 1].code) == 0) {
        corrected = true;
      } else {
        // Up to 25 candidate pairs are tried; the best-placed candidate of the first character
        // wins, then that of the second.
        for (int i = 0; i < 5 && !corrected; ++i) {
          if (CharactersMatch(w0, c[p].candidates[i]) != 0) continue;
          for (int j = 0; j < 5; ++j) {
            if (CharactersMatch(w1, c[p + 1].candidates[j]) != 0) continue;
            c[p].code = c[p].candidates[i];
            c[p + 1].code = c[p + 1].candidates[j];
            corrected = true;
            break;
          }
        }
      }
      if (corrected) {
        marks[p] = marks[p + 1] = 1;
        p += 3;
      } else {
        ++p;
      }
    }
  }
  ZQMemFree(marks, pool);
}

// Changes the array in place and may shorten it by one character, so *count is written back at the
// end.
void FixCharacters(CharResult* chars, int32_t* count) {
  int32_t n = *count;
  // A 北 read as two pieces before 京.
  for (int32_t i = 2; i < n; ++i) {
    if (chars[i].code != kJing) continue;
    // A 京 that already follows 北 or stands near a line start ends the search altogether.
    if (chars[i - 1].code == kBei || chars[i - 1].code == kLineBreak ||
        chars[i - 2].code == kLineBreak)
      break;
    // Two halves of one character should together be about as wide as 京: 38 against 40 differs by
    // 2 and is joined, 35 against 40 is not.
    int pair = chars[i - 1].right - chars[i - 2].left;
    int jing = chars[i].right - chars[i].left;
    if (pair - jing < 4 && jing - pair < 4) {
      chars[i - 1].code = kBei;
      // Moves the second half, now 北, over the first, along with everything behind it. With n = 10
      // and i = 4, seven entries move from index 3 to 2; they overlap, hence memmove.
      std::memmove(&chars[i - 2], &chars[i - 1], sizeof(CharResult) * (n - (i - 1)));
      --n;
      break;
    }
  }
  // Stray symbols become their first letter candidate.
  for (int32_t i = 0; i < n; ++i) {
    uint16_t c = chars[i].code;
    if (c != '#' && c != '%' && c != '?' && c != '[' && c != '{') continue;
    // Candidate 0 is passed over. 'l' and 'o' are refused, so a symbol with no other letter among
    // its candidates stays.
    for (int k = 1; k < 5; ++k) {
      uint16_t a = chars[i].candidates[k];
      if (IsLetter(a) && a != 'l' && a != 'o') {
        chars[i].code = a;
        break;
      }
    }
  }
  *count = n;
}

// Adds each cell's characters to the shared buffer through count. Returns nonzero on failure.
int32_t RecogniseTable(RegionRecord region, CharResult* chars, int32_t capacity, int32_t* count,
                       OcrEngineContext* context) {
  const EngineBindings& b = Bindings();
  TableRecord table{};
  if (b.detectLine(region.left, region.top, region.right, region.bottom, &table, context) != 0)
    return 1;
  int32_t result = 0;
  for (int32_t cell = 0; cell < table.cellCount; ++cell) {
    uint8_t** bits = nullptr;
    uint8_t** gray = nullptr;
    int32_t height = 0, width = 0;
    if (b.getCellImage(&bits, &gray, &height, &width, 1, cell, &table, context) == 1) break;
    if (StartRecogniser(context, region.language) != 0) {
      // The cell image must be released on this early exit as well.
      b.freeCellImage(bits, gray, context);
      return 1;
    }
    RecogRequest request{};
    request.width = width;
    request.height = height;
    request.bitRows = bits;
    request.grayRows = gray;
    request.regionCount = 1;
    request.regionIndex = 0;
    // The region spans the whole cell image, in the cell's own coordinates.
    RegionRecord cellRegion{0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                            kRegionTable, 0, region.language, 0};
    result = RecogniseRegion(&request, chars, capacity, count, cellRegion, 0, 0,
                             context->noConversion, context);
    // Released before the result is checked, so a failed cell leaks nothing.
    b.freeCellImage(bits, gray, context);
    if (result != 0) return result;
    // A full buffer ends the table without an error; further cells are not read.
    if (*count >= capacity) return 0;
  }
  return result;
}

}  // namespace lexcore
