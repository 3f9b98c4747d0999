#pragma once
// One text block of a card page: a line or region of text with its rectangle, its characters'
// rectangles, its class (the contact field it belongs to) and the counts and measures derived
// from its text and geometry.
#include <array>
#include <cstdint>
#include <string>

#include "recogcore/field_classes.h"

namespace recog {

constexpr int kMaxCharacterBoxes = 100;
constexpr int32_t kRunCounterLimit = 1 << 30;  // the digit-run counter saturates here
constexpr int32_t kDigitRunWeightOfNumber = 200;  // a block with this digit run weight is a number

// A character's rectangle; all -1 while unknown. A box with a negative coordinate counts as
// unknown.
struct CharBox {
  int32_t left = -1, top = -1, right = -1, bottom = -1;
  bool Known() const { return left >= 0 && top >= 0 && right >= 0 && bottom >= 0; }
};

// Result of GapTo: the gaps between two blocks (0 when they overlap) and where the other lies.
struct Gap {
  int32_t dx = 0;
  int32_t dy = 0;
  int32_t quadrant = 0;  // 0 above-left, 1 below-left, 2 above-right, 3 below-right
  int32_t Sum() const { return dx + dy; }
};

// True for the 30 ASCII punctuation characters the block counts.
bool IsCountedPunctuation(wchar_t c);

// True for a Han character (the unified ideographs, extension A and the compatibility block).
bool IsHan(wchar_t c);

// True for an ASCII digit, 0 to 9 (full-width digits are folded before the passes see them).
bool IsDigit(wchar_t c);

// Trims spaces, tabs, carriage returns, line feeds, vertical tabs and form feeds at both ends.
std::wstring TrimWhite(const std::wstring& text);

// The ASCII digits of a text, in order.
std::wstring DigitsOf(const std::wstring& text);

// The plain letter under an accented Latin letter (Latin-1 and Latin Extended-A); the letter
// itself for any other character.
wchar_t BaseLetter(wchar_t c);

// The number of single-character edits that turn `a` into `b`.
size_t EditDistance(const std::wstring& a, const std::wstring& b);

class CTextBlock {
 public:
  CTextBlock();
  virtual ~CTextBlock();
  CTextBlock(const CTextBlock&) = default;
  CTextBlock& operator=(const CTextBlock&) = default;

  // ---- counts and metrics ----
  // Recounts words, letters, punctuation, others, digits, digit run weight, length and lines.
  void CountText();
  // CountText, then the centre, the character width and the line height.
  void UpdateMetrics();
  void UpdateCentre();
  int32_t TextLength() const { return static_cast<int32_t>(text.size()); }

  // ---- geometry tests ----
  Gap GapTo(const CTextBlock& other) const;
  int32_t SameLineDistance(const CTextBlock& other) const;
  int32_t SameColumnDistance(const CTextBlock& other) const;

  // ---- changes ----
  // Merges a neighbour (or, with force, any block) into this one; 1 merged, 0 refused. The
  // caller removes `other` from the page afterwards.
  int Merge(CTextBlock& other, int force);
  // Copies rectangle, text, class, decided, character width, line height, centres and edge
  // darkness.
  void CopyGeometry(const CTextBlock& source);
  // Rectangle from the character rectangles; marks them absolute.
  void BoundsFromCharacters();
  // 0 when already absolute; else moves every character rectangle by the block's left and top.
  int MakeCharactersAbsolute();
  // Top and bottom from the character rectangles (relative to the block top).
  void TightenVertically();
  // Removes the first n character rectangles, then makes the rest absolute, takes the
  // rectangle from them and updates the metrics.
  void DropLeadingCharacters(int n);

  // ---- character rectangles ----
  // Number of character rectangles the text has room for: min(text length, 100).
  int32_t BoxCount() const;
  // Gives every character of the text without a known rectangle a share of the block's width
  // (in the block's current frame: relative to the block or absolute), so that a block read
  // without character rectangles still has usable ones.
  void FillMissingCharacterBoxes();
  // The absolute rectangle of character i of the text, for any i: the stored one when known,
  // else the block's width shared out by the text length (the block's own rectangle when it
  // has no width).
  CharBox AbsoluteCharacterBox(int32_t i) const;
  // Forgets every character rectangle.
  void ClearCharacterBoxes();

  // ---- fields, in the record's order ----
  int32_t top = 0, bottom = 0, left = 0, right = 0;
  int32_t edgeLeft = 1, edgeRight = 1, edgeTop = 1, edgeBottom = 1;  // percent black beside
  int32_t keyMark = 0;  // 1: read from a `key` element
  std::wstring text;
  std::array<CharBox, kMaxCharacterBoxes> chars{};
  int32_t classId = kUndecidedClass;
  int32_t decided = 0;
  int32_t recogFlag = -1;
  int32_t charWidth = 1;
  int32_t lineHeight = 1;
  int32_t centreX = 0, centreY = 0;
  int32_t inverted = 0;
  std::array<int32_t, kClassCount> scoreCache{};  // -1: not yet computed
  int32_t reliability = 0;
  int32_t words = 1;
  int32_t letters = 0;
  int32_t punctuation = 0;
  int32_t others = 0;
  int32_t digits = 0;
  int32_t digitRunWeight = 0;
  int32_t length = 0;
  int32_t lines = 1;
  CTextBlock* leftNeighbour = nullptr;   // not owned
  CTextBlock* rightNeighbour = nullptr;  // not owned
  CTextBlock* upperNeighbour = nullptr;  // not owned
  CTextBlock* lowerNeighbour = nullptr;  // not owned
  int32_t charsAbsolute = 0;
};

}  // namespace recog
