/*
 * Measures and reshapes one block of recognized text: its rectangle, its counts, and the box of
 * each character. UpdateMetrics derives character width and line height from the text and the
 * rectangle, and the distance methods use these to tell whether two blocks share a line or a
 * column. Character boxes are relative to the block's corner until charsAbsolute is set, and the
 * methods that move boxes or bounds depend on that flag. Text can be longer than the box array, so
 * loops over the boxes of the text stop at BoxCount.
 */
#include "recogcore/text_block.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace recog {

namespace {

// Colon and semicolon are not in this list, so CountText counts them among the others, where they
// shorten a digit run.
constexpr std::wstring_view kPunctuation = L"!\"#$%&'()*+,-./<=>?@[\\]^_`{|}~";

bool IsLetter(wchar_t c) { return c >= L'A' && c <= L'z'; }
}  // namespace

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsCountedPunctuation(wchar_t c) { return kPunctuation.find(c) != std::wstring_view::npos; }

// Kana and Hangul syllables lie outside both ranges, so Merge sets a blank beside them.
bool IsHan(wchar_t c) { return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF); }

std::wstring TrimWhite(const std::wstring& text) {
  const wchar_t* ws = L" \t\r\n\v\f";
  const size_t b = text.find_first_not_of(ws);
  if (b == std::wstring::npos) return {};
  const size_t e = text.find_last_not_of(ws);
  return text.substr(b, e - b + 1);
}

std::wstring DigitsOf(const std::wstring& text) {
  std::wstring d;
  for (wchar_t c : text)
    if (IsDigit(c)) d += c;
  return d;
}

// Each table holds one entry per code point of its range, so an entry added or removed would shift
// all those after it. U+00E9 reads index 41 of the first table and gives e; case is kept, and
// characters outside both ranges come back unchanged.
wchar_t BaseLetter(wchar_t c) {
  static constexpr wchar_t kLatin1[] = L"AAAAAAACEEEEIIIIDNOOOOO\u00d7OUUUUYTsaaaaaaaceeeeiiiidnooooo\u00f7ouuuuyty";
  static constexpr wchar_t kExtendedA[] =
      L"AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
  if (c >= 0xC0 && c <= 0xFF) return kLatin1[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) return kExtendedA[c - 0x100];
  return c;
}

// Counts the insertions, deletions and substitutions between two texts with a single row of the
// usual table. "hongiu" and "hongtu" are 1 apart, and against an empty text the distance is the
// other's length.
size_t EditDistance(const std::wstring& a, const std::wstring& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value to the upper left, which the next write to the row would
    // overwrite.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// KeywordScore takes any entry of 0 or more as a finished score, so the cache has to start below
// zero.
CTextBlock::CTextBlock() { scoreCache.fill(-1); }
CTextBlock::~CTextBlock() = default;

void CTextBlock::CountText() {
  words = 1;
  letters = punctuation = others = digits = 0;
  lines = 1;
  int32_t counter = 1;
  bool previousSpace = true;  // leading spaces start no word
  for (const wchar_t c : text) {
    if (IsDigit(c)) {
      ++digits;
      // Each digit doubles the counter and each letter or other character cuts it to a third,
      // never below 1. Four digits give 16 while the limit lies above that, and a letter after
      // them leaves 5. Blanks, line breaks and counted punctuation don't touch it, so a number
      // written in groups still counts as one run. The test against half the limit keeps the
      // doubling from overflowing.
      counter = counter >= kRunCounterLimit / 2 ? kRunCounterLimit : counter * 2;
      digitRunWeight = std::max(digitRunWeight, counter);
    } else if (IsLetter(c)) {
      ++letters;
      counter = std::max(1, counter / 3);
    } else if (c == L' ') {
      if (!previousSpace) ++words;
    } else if (c == L'\n') {
      ++lines;
    } else if (IsCountedPunctuation(c)) {
      ++punctuation;
    } else {
      ++others;
      counter = std::max(1, counter / 3);
    }
    previousSpace = c == L' ';
  }
  length = TextLength();
}

void CTextBlock::UpdateCentre() {
  centreX = left + (right - left) / 2;
  centreY = top + (bottom - top) / 2;
}

// Counting comes first because both divisions use its results. The lower bound of 1 covers empty
// text, which gets the block's full width as its character width.
void CTextBlock::UpdateMetrics() {
  CountText();
  UpdateCentre();
  charWidth = (right - left) / std::max(length, 1);
  lineHeight = (bottom - top) / std::max(lines, 1);
}

// Gaps are measured between facing edges, and overlap counts as 0. The quadrant is 0 for left
// above, 1 for left below, 2 for right above and 3 for right below; equal centres count as right
// and below.
Gap CTextBlock::GapTo(const CTextBlock& other) const {
  Gap g;
  const bool otherLeft = other.centreX < centreX;
  const bool otherBelow = other.centreY >= centreY;
  g.dx = otherLeft ? left - other.right : other.left - right;
  g.dy = otherBelow ? other.top - bottom : top - other.bottom;
  g.dx = std::max(g.dx, 0);
  g.dy = std::max(g.dy, 0);
  g.quadrant = (otherLeft ? 0 : 2) + (otherBelow ? 1 : 0);
  return g;
}

int32_t CTextBlock::SameLineDistance(const CTextBlock& other) const {
  const int32_t h1 = lineHeight, h2 = other.lineHeight;
  if (std::abs(h1 - h2) > (h1 + h2) / 2 || std::abs(centreY - other.centreY) > (h1 + h2) / 4 ||
      bottom < other.top || other.bottom <= top)
    return 0;
  if (other.centreX >= centreX) {
    const int32_t d = std::abs(right - other.left);
    return d == 0 ? 1 : d;
  }
  const int32_t d = std::abs(left - other.right);
  return d == 0 ? -1 : -d;
}

// Positive means the other block lies below, negative above, and 0 that they share no column.
int32_t CTextBlock::SameColumnDistance(const CTextBlock& other) const {
  if (right < other.left || other.right <= left) return 0;
  const int32_t s = lineHeight + other.lineHeight;
  if (std::abs(left - other.left) >= s / 4 && std::abs(right - other.right) >= s / 4 &&
      (std::min(std::abs(bottom - other.top), std::abs(other.bottom - top)) >= s / 2 ||
       std::abs(centreX - other.centreX) >= s / 2))
    return 0;
  // Lines whose rectangles just touch are still one above the other: a distance of 0 would
  // read as "not in the same column".
  if (centreY >= other.centreY) return -std::max(std::abs(top - other.bottom), 1);
  const int32_t d = other.top - bottom;
  return d <= 0 ? 1 : d;
}

// The text joins on the side where the other block is linked as a neighbour, and that block's own
// link on the side is taken over. With force, a block that is no neighbour only widens the
// rectangle and its text is not added. The other block is left unchanged, so removing it is up to
// the caller.
int CTextBlock::Merge(CTextBlock& other, int force) {
  // Words side by side part at a blank; Chinese text sets none between two Han characters.
  auto separator = [](const std::wstring& before, const std::wstring& after) {
    return !before.empty() && !after.empty() && IsHan(before.back()) && IsHan(after.front())
               ? std::wstring()
               : std::wstring(L" ");
  };
  if (&other == leftNeighbour) {
    text = other.text + separator(other.text, text) + text;
    leftNeighbour = other.leftNeighbour;
    UpdateMetrics();
  } else if (&other == upperNeighbour) {
    // CountText starts a new word at a blank but not at a line break, so the blank before the
    // break keeps the word count right.
    text = other.text + L" \n" + text;
    upperNeighbour = other.upperNeighbour;
  } else if (&other == rightNeighbour) {
    text = text + separator(text, other.text) + other.text;
    rightNeighbour = other.rightNeighbour;
    UpdateMetrics();
  } else if (&other == lowerNeighbour) {
    text = text + L" \n" + other.text;
    lowerNeighbour = other.lowerNeighbour;
  } else if (!force) {
    return 0;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
  return 1;
}

// Text, class and decision are copied along with the rectangle. Character boxes, neighbour links,
// counts and cached scores stay those of this block.
void CTextBlock::CopyGeometry(const CTextBlock& s) {
  top = s.top;
  bottom = s.bottom;
  left = s.left;
  right = s.right;
  text = s.text;
  classId = s.classId;
  decided = s.decided;
  charWidth = s.charWidth;
  lineHeight = s.lineHeight;
  centreX = s.centreX;
  centreY = s.centreY;
  edgeLeft = s.edgeLeft;
  edgeRight = s.edgeRight;
  edgeTop = s.edgeTop;
  edgeBottom = s.edgeBottom;
}

int32_t CTextBlock::BoxCount() const { return std::min(TextLength(), kMaxCharacterBoxes); }

// Gives each character without a box an equal share of the block's width: in a block 100 wide with
// four characters, the second gets 25 to 50. The share is taken from the full text length, not the
// number of boxes, so a long text isn't squeezed into the boxes it has. The 64-bit product keeps
// width times index from overflowing.
void CTextBlock::FillMissingCharacterBoxes() {
  const int32_t n = BoxCount();
  const int32_t len = TextLength();
  const int32_t w = std::max(right - left, 0);
  const int32_t h = std::max(bottom - top, 0);
  const int32_t x0 = charsAbsolute ? left : 0;
  const int32_t y0 = charsAbsolute ? top : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (chars[i].Known()) continue;
    CharBox& b = chars[i];
    b.left = std::max(x0 + static_cast<int32_t>(int64_t(w) * i / len), 0);
    b.right = std::max(x0 + static_cast<int32_t>(int64_t(w) * (i + 1) / len), b.left);
    b.top = std::max(y0, 0);
    b.bottom = std::max(y0 + h, b.top);
  }
}

// Returns page coordinates without changing the stored boxes. Where no box is known the place is
// estimated from the text length, with an index out of range moved to the nearest character.
CharBox CTextBlock::AbsoluteCharacterBox(int32_t i) const {
  if (i >= 0 && i < BoxCount() && chars[i].Known()) {
    CharBox b = chars[i];
    if (!charsAbsolute) {
      b.left += left;
      b.right += left;
      b.top += top;
      b.bottom += top;
    }
    return b;
  }
  const int32_t len = std::max(TextLength(), 1);
  const int32_t w = std::max(right - left, 0);
  CharBox b;
  const int32_t k = std::clamp(i, 0, len - 1);
  b.left = std::max(left + static_cast<int32_t>(int64_t(w) * k / len), 0);
  b.right = std::max(left + static_cast<int32_t>(int64_t(w) * (k + 1) / len), b.left);
  b.top = std::max(top, 0);
  b.bottom = std::max(bottom, b.top);
  return b;
}

void CTextBlock::ClearCharacterBoxes() { chars.fill(CharBox{}); }

// Expects boxes already in page coordinates, since it copies them into the rectangle and sets the
// flag without shifting anything.
void CTextBlock::BoundsFromCharacters() {
  const int32_t n = BoxCount();
  if (n > 0) {
    FillMissingCharacterBoxes();
    left = chars[0].left;
    int32_t candidate = chars[n - 1].right;
    // If the last box has no usable right edge, the one before it is tried; if that fails too, the
    // old right edge stays.
    if ((candidate <= 0 || candidate < left) && n >= 2) candidate = chars[n - 2].right;
    if (candidate != left && candidate > left) right = candidate;
    int32_t t = 0, b = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (chars[i].top > 0 && (t == 0 || chars[i].top < t)) t = chars[i].top;
      if (chars[i].bottom > 0 && chars[i].bottom > b) b = chars[i].bottom;
    }
    if (t > 0) top = t;
    else top = std::max(chars[0].top, 0);
    if (b > 0) bottom = b;
  }
  charsAbsolute = 1;
}

int CTextBlock::MakeCharactersAbsolute() {
  if (charsAbsolute) return 0;
  // Filling has to happen while the flag is still 0, so that estimated boxes are relative too and
  // get the same shift as the others.
  FillMissingCharacterBoxes();
  for (int32_t i = 0; i < BoxCount(); ++i) {
    chars[i].left += left;
    chars[i].right += left;
    chars[i].top += top;
    chars[i].bottom += top;
  }
  charsAbsolute = 1;
  return 1;
}

// Expects relative boxes. With top 100 and boxes from 5 to 29, the block becomes 105 to 129 and
// the boxes 0 to 24, so each character keeps its place on the page.
void CTextBlock::TightenVertically() {
  const int32_t n = BoxCount();
  if (n <= 0) return;
  FillMissingCharacterBoxes();
  int32_t a = INT32_MAX, b = INT32_MIN;
  for (int32_t i = 0; i < n; ++i) {
    a = std::min(a, chars[i].top);
    b = std::max(b, chars[i].bottom);
  }
  const int32_t oldTop = top;
  bottom = oldTop + b;
  top = oldTop + a;
  for (int32_t i = 0; i < n; ++i) {
    chars[i].top -= a;
    chars[i].bottom -= a;
  }
}

// The caller has already shortened the text; this brings boxes, bounds and metrics into line with
// it. The boxes must become absolute before the bounds are taken, or offsets within the block
// would be read as page positions.
void CTextBlock::DropLeadingCharacters(int n) {
  if (n > 0) {
    const int32_t shift = std::min(n, kMaxCharacterBoxes);
    for (int32_t i = 0; i < kMaxCharacterBoxes; ++i)
      chars[i] = (i + shift < kMaxCharacterBoxes) ? chars[i + shift] : CharBox{};
  }
  MakeCharactersAbsolute();
  BoundsFromCharacters();
  UpdateMetrics();
}

}  // namespace recog
