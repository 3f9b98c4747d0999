// Reading the blocks' texts from the engines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "imagecodec/raster.h"

#include "plat/textconv.h"
#include "recogcore/engines.h"
#include "recogcore/field_classes.h"
#include "recogcore/recog_language.h"
#include "recogcore/recog_page.h"
#include "recogimage/recog_image.h"

namespace recog {

namespace {

struct Zone {
  int32_t left, top, right, bottom;
  bool Negative() const { return left < 0 || top < 0 || right < 0 || bottom < 0; }
};

// The block's rectangle grown by the margins and cut to the image.
Zone GrowAndCut(const CTextBlock& b, int l, int t, int r, int bt, int width, int height) {
  Zone z{b.left - l, b.top - t, b.right + r, b.bottom + bt};
  z.left = std::max(z.left, 0);
  z.top = std::max(z.top, 0);
  z.right = std::min(z.right, width);
  z.bottom = std::min(z.bottom, height);
  return z;
}

uint8_t** Rows(CRecogImage* image) { return image->rows.data(); }

// Makes the zone the block's rectangle; false when the zone has a negative side.
bool MoveToZone(CTextBlock& b, const Zone& z) {
  b.left = z.left;
  b.top = z.top;
  b.right = z.right;
  b.bottom = z.bottom;
  return !z.Negative();
}

// Reads one zone of the image with the English engine: text into `out`, letter boxes (relative
// to the zone) into `rects`.
void ReadZoneInEnglish(CRecogEngines& engines, CRecogImage* image, const Zone& z, int32_t index,
                       char (&out)[101], LetterRect (&rects)[100]) {
  uint8_t letterBytes[100] = {};
  engines.EnglishRegionEx(index, Rows(image), image->width, image->height, z.left, z.top, z.right,
                          z.bottom, 0, out, 100, rects, letterBytes);
}

bool ColumnHasInk(const CRecogImage& image, int32_t x, int32_t top, int32_t bottom) {
  if (image.bitsPerPixel != 1 || x < 0 || x >= image.width) return false;
  for (int32_t y = std::max(top, 0); y < std::min(bottom, image.height); ++y)
    if (imagecodec::InkAt(image.Row(y), x)) return true;
  return false;
}

// Columns of ink of a zone, gathered into groups where the blank gap between two inked columns
// is narrower than `join`; each group with the rows its ink spans. Right and bottom exclusive.
struct InkGroup {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

std::vector<InkGroup> InkGroups(const CRecogImage& image, const Zone& z, int32_t join) {
  std::vector<InkGroup> groups;
  if (image.bitsPerPixel != 1) return groups;
  for (int32_t x = z.left; x < z.right; ++x) {
    int32_t top = -1, bottom = -1;
    for (int32_t y = z.top; y < z.bottom; ++y)
      if (imagecodec::InkAt(image.Row(y), x)) {
        if (top < 0) top = y;
        bottom = y + 1;
      }
    if (top < 0) continue;
    if (!groups.empty() && x - groups.back().right < join) {
      InkGroup& g = groups.back();
      g.right = x + 1;
      g.top = std::min(g.top, top);
      g.bottom = std::max(g.bottom, bottom);
    } else {
      groups.push_back(InkGroup{x, top, x + 1, bottom});
    }
  }
  return groups;
}

// True when a block may be cut between the two neighbouring groups: both are character-sized,
// one is at least 1.4 times as high as the other, and the gap between them is at least as wide
// as the smaller one is high.
bool SizeChangesBetween(const InkGroup& a, const InkGroup& b, int32_t lineHeight) {
  const int32_t low = std::min(a.Height(), b.Height());
  const int32_t high = std::max(a.Height(), b.Height());
  const int32_t smallest = std::max(6, lineHeight / 4);
  if (low < smallest || a.Width() * 2 < a.Height() || b.Width() * 2 < b.Height()) return false;
  return high * 10 >= low * 14 && b.left - a.right >= std::max(low, 4);
}

bool IsHan(wchar_t c) { return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF); }

bool IsAsciiLetterOrDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Where the English engine should start reading a contact block: 0 for the whole block; the
// first letter or digit after a leading Chinese label ("手机:"); -1 when the block holds no
// letter or digit outside Chinese text.
int32_t StartAfterLabel(const std::wstring& text) {
  size_t firstLatin = text.size(), lastHan = text.size();
  for (size_t k = 0; k < text.size(); ++k) {
    if (IsHan(text[k])) lastHan = k;
    else if (IsAsciiLetterOrDigit(text[k]) && firstLatin == text.size()) firstLatin = k;
  }
  if (firstLatin == text.size()) return lastHan == text.size() ? 0 : -1;
  if (lastHan == text.size() || lastHan > firstLatin) return 0;  // Han inside the value: read all
  // Labels end in a colon or a space; the value may open with a sign or a bracket.
  size_t k = lastHan + 1;
  while (k < text.size() && !IsAsciiLetterOrDigit(text[k]) && text[k] != L'+' && text[k] != L'(')
    ++k;
  return static_cast<int32_t>(k);
}

// A mark drawn beside a line (a logo, a bullet, a square) read as a letter or a sign at its
// head: a first word of at most four characters (four only without a capital) standing apart
// from the rest by a gap of more than half the text's height, that either holds no letter or
// digit or stands much taller than the text (an initial such as "E." stays). The text's
// height is that of its capitals, digits and tall small letters, three quarters up their
// heights (one tall sign in the line does not make the text tall). Its length with the space
// after it; 0 when there is none. `boxes` holds one box per character of `text`, spaces
// included.
size_t LeadingMarkLength(const std::wstring& text, const LetterRect* boxes, size_t count) {
  const size_t space = text.find(L' ');
  if (space == std::wstring::npos || space == 0 || space > 4 || count < text.size()) return 0;
  size_t next = space;
  while (next < text.size() && text[next] == L' ') ++next;
  if (next + 2 > text.size()) return 0;
  // The text's height: that of its capitals, digits and tall small letters when it has any.
  auto tall = [](wchar_t c) {
    return std::iswupper(static_cast<wint_t>(c)) || std::iswdigit(static_cast<wint_t>(c)) ||
           std::wcschr(L"bdfhklt", c) != nullptr;
  };
  std::vector<int32_t> heights;
  for (int pass = 0; pass < 2 && heights.empty(); ++pass)
    for (size_t k = next; k < text.size(); ++k)
      if (text[k] != L' ' && (pass == 1 || tall(text[k]))) heights.push_back(boxes[k].bottom - boxes[k].top);
  if (heights.empty()) return 0;
  const size_t upper = heights.size() * 3 / 4;
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(upper), heights.end());
  const int32_t restHeight = heights[upper];
  int32_t markHeight = 0, markRight = 0;
  bool sign = true;
  for (size_t k = 0; k < space; ++k) {
    markHeight = std::max(markHeight, boxes[k].bottom - boxes[k].top);
    markRight = std::max(markRight, boxes[k].right);
    sign &= !std::iswalnum(static_cast<wint_t>(text[k]));
  }
  if (restHeight <= 0 || 2 * (boxes[next].left - markRight) <= restHeight) return 0;
  // A word of four letters with a capital is more likely a name ("Omar") than a mark.
  if (space == 4 && std::any_of(text.begin(), text.begin() + 4, [](wchar_t c) { return std::iswupper(static_cast<wint_t>(c)) != 0; }))
    return 0;
  return (sign || 10 * markHeight >= 14 * restHeight) ? next : 0;
}

}  // namespace

int CRecogPage::JoinLineHalves() {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    CTextBlock& a = *blocks_[i];
    for (size_t j = 0; j < blocks_.size(); ++j) {
      if (j == i) continue;
      CTextBlock& b = *blocks_[j];
      const int32_t h = std::min(a.bottom - a.top, b.bottom - b.top);
      if (h <= 0 || b.top < a.top) continue;
      const int32_t slack = std::max(2, h / 3);
      if (std::abs(b.top - a.bottom) > 2 || std::abs(a.left - b.left) > slack ||
          std::abs(a.right - b.right) > slack)
        continue;
      a.left = std::min(a.left, b.left);
      a.right = std::max(a.right, b.right);
      a.bottom = std::max(a.bottom, b.bottom);
      RemoveBlock(&b);
      i = static_cast<size_t>(-1);  // look again from the start
      break;
    }
  }
  return 1;
}

int CRecogPage::SplitAtSizeChanges() {
  if (!image || image->IsEmpty()) return 0;
  const size_t count = blocks_.size();
  for (size_t i = 0; i < count; ++i) {
    CTextBlock& b = *blocks_[i];
    const Zone z = GrowAndCut(b, 0, 0, 0, 0, image->width, image->height);
    const int32_t lineHeight = z.bottom - z.top;
    if (z.Negative() || lineHeight < 8 || z.right - z.left < 2 * lineHeight) continue;
    const auto groups = InkGroups(*image, z, std::max(3, lineHeight * 3 / 10));
    std::vector<InkGroup> pieces;
    for (size_t k = 0; k < groups.size(); ++k) {
      if (k > 0 && SizeChangesBetween(groups[k - 1], groups[k], lineHeight)) {
        pieces.push_back(groups[k]);
        continue;
      }
      if (pieces.empty()) {
        pieces.push_back(groups[k]);
        continue;
      }
      InkGroup& p = pieces.back();
      p.right = groups[k].right;
      p.top = std::min(p.top, groups[k].top);
      p.bottom = std::max(p.bottom, groups[k].bottom);
    }
    if (pieces.size() < 2) continue;
    for (size_t k = 1; k < pieces.size(); ++k) {
      auto piece = std::make_unique<CTextBlock>();
      piece->CopyGeometry(b);
      piece->left = pieces[k].left;
      piece->top = pieces[k].top;
      piece->right = pieces[k].right;
      piece->bottom = pieces[k].bottom;
      AppendBlock(std::move(piece));
    }
    CTextBlock& first = *blocks_[i];
    first.left = pieces[0].left;
    first.top = pieces[0].top;
    first.right = pieces[0].right;
    first.bottom = pieces[0].bottom;
  }
  return 1;
}

int CRecogPage::SplitAtBlankRows() {
  if (!image || image->IsEmpty() || image->bitsPerPixel != 1) return 0;
  const size_t count = blocks_.size();
  std::vector<CTextBlock*> absorbed;
  auto isAbsorbed = [&](const CTextBlock* p) {
    return std::find(absorbed.begin(), absorbed.end(), p) != absorbed.end();
  };
  for (size_t i = 0; i < count; ++i) {
    CTextBlock& b = *blocks_[i];
    if (isAbsorbed(&b)) continue;
    const Zone z = GrowAndCut(b, 0, 0, 0, 0, image->width, image->height);
    if (z.Negative() || z.bottom - z.top < 12) continue;
    std::vector<bool> ink;
    for (int32_t y = z.top; y < z.bottom; ++y) {
      bool any = false;
      for (int32_t x = z.left; x < z.right && !any; ++x) any = imagecodec::InkAt(image->Row(y), x);
      ink.push_back(any);
    }
    const int32_t first = static_cast<int32_t>(std::find(ink.begin(), ink.end(), true) - ink.begin());
    const int32_t last = static_cast<int32_t>(ink.rend() - std::find(ink.rbegin(), ink.rend(), true)) - 1;
    if (first >= last) continue;
    // The widest band of blank rows between the first and the last inked row.
    int32_t gapStart = -1, gapEnd = -1;
    for (int32_t y = first; y <= last;) {
      if (ink[static_cast<size_t>(y)]) {
        ++y;
        continue;
      }
      int32_t e = y;
      while (e <= last && !ink[static_cast<size_t>(e)]) ++e;
      if (e - y > gapEnd - gapStart) gapStart = y, gapEnd = e;
      y = e;
    }
    if (gapStart < 0 || gapEnd - gapStart < 2) continue;
    const int32_t inked = last + 1 - first;
    const int32_t upper = gapStart - first, lower = last + 1 - gapEnd;
    if (4 * upper < inked || 4 * lower < inked ||
        z.right - z.left < 4 * std::max(upper, lower))
      continue;
    auto piece = std::make_unique<CTextBlock>();
    piece->CopyGeometry(b);
    piece->left = b.left;
    piece->right = b.right;
    piece->top = z.top + gapEnd;
    piece->bottom = b.bottom;
    CTextBlock& top = *blocks_[i];
    top.bottom = z.top + gapStart;
    // The layout leaves pieces of a line it took together with the one above as blocks of their
    // own, reaching below the block: a block within the block's columns whose middle row lies
    // in one of the two lines joins that line.
    for (CTextBlock* line : {&top, piece.get()}) {
      for (auto& other : blocks_) {
        CTextBlock& o = *other;
        const int32_t middle = o.top + (o.bottom - o.top) / 2;
        if (&o == &b || isAbsorbed(&o) || o.left < b.left - 2 || o.right > b.right + 2 ||
            middle < line->top || middle >= line->bottom)
          continue;
        line->left = std::min(line->left, o.left);
        line->top = std::min(line->top, o.top);
        line->right = std::max(line->right, o.right);
        line->bottom = std::max(line->bottom, o.bottom);
        absorbed.push_back(&o);
      }
    }
    AppendBlock(std::move(piece));
  }
  for (CTextBlock* p : absorbed) RemoveBlock(p);
  return 1;
}

std::wstring CRecogPage::FromEngineText(const char* bytes) const {
  const std::string narrow(bytes, strnlen(bytes, 100));
  if (narrow.empty()) return {};
  const std::string name = "CP" + std::to_string(codePage);
  auto wide = plat::CodePageToWide(narrow, name.c_str());
  return wide ? *wide : std::wstring();
}

int CRecogPage::ReadLinesInEnglish(CRecogEngines& engines) {
  if (!image || image->width < 1 || image->height < 1 || image->width > 5000 ||
      image->height > 5000 || image->IsEmpty())
    return 0;
  // The engine's language index: a European code's place after the first (code 10 itself: 10).
  const int32_t first = LanguageCode(RecogLanguage::kFirstEuropean);
  const int32_t index = language > first ? language - first : language;
  for (size_t i = 0; i < blocks_.size();) {
    CTextBlock& b = *blocks_[i];
    const Zone z = GrowAndCut(b, 5, 3, 5, 5, image->width, image->height);
    if (!MoveToZone(b, z)) {
      RemoveBlock(&b);
      continue;
    }
    char out[101] = {};
    LetterRect rects[100] = {};
    ReadZoneInEnglish(engines, image, z, index, out, rects);
    std::wstring text = FromEngineText(out);
    const size_t mark = text.size() <= 100 ? LeadingMarkLength(text, rects, text.size()) : 0;
    if (mark > 0) {
      // The block starts at the text after the mark; its boxes stay relative to its corner.
      const int32_t shift = std::max(0, rects[mark].left - 2);
      text.erase(0, mark);
      std::copy(rects + mark, rects + 100, rects);
      for (LetterRect& r : rects) {
        r.left -= shift;
        r.right -= shift;
      }
      b.left += shift;
    }
    if (!text.empty()) {
      b.text = text;
      b.ClearCharacterBoxes();
      for (int32_t k = 0; k < b.BoxCount(); ++k)
        b.chars[k] = CharBox{rects[k].left, rects[k].top, rects[k].right, rects[k].bottom};
      b.charsAbsolute = 0;
      SplitAtTypeSizeChange(i);
    }
    ++i;
  }
  SplitWrappedLines();
  return 1;
}

void CRecogPage::SplitAtTypeSizeChange(size_t i) {
  CTextBlock& b = *blocks_[i];
  const size_t brk = b.text.find_first_of(L"\r\n");
  const int32_t n = b.BoxCount();
  if (brk == std::wstring::npos || static_cast<int32_t>(brk) >= n) return;
  size_t next = brk;
  while (next < b.text.size() && (b.text[next] == L'\r' || b.text[next] == L'\n')) ++next;
  if (next >= static_cast<size_t>(n)) return;
  auto typeHeight = [&](size_t from, size_t to) {
    int32_t h = 0;
    for (size_t k = from; k < to; ++k)
      if (!std::iswspace(static_cast<wint_t>(b.text[k])) && b.chars[k].Known())
        h = std::max(h, b.chars[k].bottom - b.chars[k].top);
    return h;
  };
  const int32_t above = typeHeight(0, brk), below = typeHeight(next, static_cast<size_t>(n));
  // Lines of one type size stay one block (an address over two lines).
  if (above <= 0 || below <= 0 || 10 * std::max(above, below) < 14 * std::min(above, below)) return;
  auto tail = std::make_unique<CTextBlock>();
  tail->CopyGeometry(b);
  tail->text = b.text.substr(next);
  int32_t top = INT32_MAX;
  for (int32_t k = 0; static_cast<int32_t>(next) + k < n; ++k) {
    tail->chars[k] = b.chars[static_cast<int32_t>(next) + k];
    if (tail->chars[k].Known()) top = std::min(top, tail->chars[k].top);
  }
  tail->charsAbsolute = b.charsAbsolute;
  b.text = TrimWhite(b.text.substr(0, brk));
  for (int32_t k = static_cast<int32_t>(b.text.size()); k < kMaxCharacterBoxes; ++k) b.chars[k] = CharBox{};
  b.TightenVertically();
  if (top != INT32_MAX && top > 0) {
    tail->top += top;
    for (int32_t k = 0; k < tail->BoxCount(); ++k)
      if (tail->chars[k].Known()) {
        tail->chars[k].top -= top;
        tail->chars[k].bottom -= top;
      }
  }
  tail->TightenVertically();
  AppendBlock(std::move(tail));
}

bool CRecogPage::LiesInAnotherBlock(const CTextBlock& b, int32_t from) const {
  // The centre of the characters from `first` to `last`, on the page; false when none is known.
  auto centre = [&b](int32_t first, int32_t last, int32_t& x, int32_t& y) {
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int32_t k = first; k < last; ++k) {
      if (!b.chars[k].Known()) continue;
      left = std::min(left, b.chars[k].left);
      top = std::min(top, b.chars[k].top);
      right = std::max(right, b.chars[k].right);
      bottom = std::max(bottom, b.chars[k].bottom);
    }
    x = b.left + (left + right) / 2;
    y = b.top + (top + bottom) / 2;
    return left <= right;
  };
  int32_t headX, headY, tailX, tailY;
  if (!centre(0, from, headX, headY) || !centre(from, b.BoxCount(), tailX, tailY)) return false;
  auto holds = [](const CTextBlock& o, int32_t x, int32_t y) {
    return x >= o.left && x < o.right && y >= o.top && y < o.bottom;
  };
  // A block that holds the first line too is no line of its own (a region around them all).
  return std::any_of(blocks_.begin(), blocks_.end(), [&](const auto& o) {
    return o.get() != &b && holds(*o, tailX, tailY) && !holds(*o, headX, headY);
  });
}

int CRecogPage::SplitWrappedLines() {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    CTextBlock& b = *blocks_[i];
    if (b.TextLength() <= 1) continue;
    b.FillMissingCharacterBoxes();
    const int32_t n = b.BoxCount();
    for (int32_t j = 1; j < n; ++j) {
      if (b.chars[j].right >= b.chars[j - 1].right) continue;
      auto tail = std::make_unique<CTextBlock>();
      tail->CopyGeometry(b);
      tail->text = b.text.substr(static_cast<size_t>(j));
      for (int32_t k = 0; j + k < n; ++k) tail->chars[k] = b.chars[j + k];
      tail->charsAbsolute = b.charsAbsolute;
      tail->UpdateMetrics();
      tail->TightenVertically();
      tail->UpdateCentre();  // the centre of the tightened rectangle
      if (tail->centreX > b.left && tail->centreX < b.right && tail->centreY > b.top &&
          tail->centreY < b.bottom) {
        // A zone that reaches into the next line (a slogan under the company) reads part of it
        // too; when that line is a block of its own, the part read here goes.
        if (!LiesInAnotherBlock(b, j)) continue;
        b.text = TrimWhite(b.text.substr(0, static_cast<size_t>(j)));
        for (int32_t k = static_cast<int32_t>(b.text.size()); k < kMaxCharacterBoxes; ++k) b.chars[k] = CharBox{};
        b.TightenVertically();
        break;
      }
      b.text.resize(static_cast<size_t>(j));
      for (int32_t k = j; k < kMaxCharacterBoxes; ++k) b.chars[k] = CharBox{};
      b.TightenVertically();
      AppendBlock(std::move(tail));
      break;
    }
  }
  return 1;
}

int CRecogPage::ReadRegions(CRecogEngines& engines) {
  if (!image || image->width < 1 || image->height < 1) return 0;
  for (auto& pb : blocks_) {
    CTextBlock& b = *pb;
    const Zone z = GrowAndCut(b, 1, 1, 1, 1, image->width, image->height);
    RegionRecord region{};
    region.left = static_cast<uint16_t>(std::clamp(z.left, 0, 0xFFFF));
    region.top = static_cast<uint16_t>(std::clamp(z.top, 0, 0xFFFF));
    region.right = static_cast<uint16_t>(std::clamp(z.right, 0, 0xFFFF));
    region.bottom = static_cast<uint16_t>(std::clamp(z.bottom, 0, 0xFFFF));
    region.type = 4;
    region.reserved = 0;
    region.language = 0;
    CharResult records[80] = {};
    int32_t count = 80;
    if (engines.RecogOneRegion(&region, records, &count) != 0) continue;
    const int32_t n = std::clamp(count, 0, 80);
    std::u16string units;
    for (int32_t k = 0; k < n && units.size() < 79; ++k) {
      if (records[k].spaces != 0) units.push_back(u' ');
      if (units.size() < 79) units.push_back(static_cast<char16_t>(records[k].code));
    }
    std::wstring text = plat::Utf16ToWide(units);
    if (!text.empty()) text.erase(0, 1);  // the engine's leading record
    if (!text.empty()) b.text = text;
    b.ClearCharacterBoxes();
    int32_t stored = 0;
    auto store = [&](const CharResult& r) {
      if (stored >= kMaxCharacterBoxes) return;
      b.chars[stored++] = CharBox{r.left - region.left, r.top - region.top,
                                  r.right - region.left, r.bottom - region.top};
    };
    int32_t sum = 0;
    for (int32_t k = 1; k < n; ++k) {
      if (records[k].spaces != 0) store(records[k]);
      store(records[k]);
      sum += records[k].scores[0];
    }
    b.charsAbsolute = 0;
    b.reliability = n ? sum / n : 0;
  }
  return 1;
}

int CRecogPage::RereadContactsInEnglish(CRecogEngines& engines) {
  if (!image || image->IsEmpty()) return 1;
  for (size_t i = 0; i < blocks_.size();) {
    CTextBlock& b = *blocks_[i];
    if (!b.decided || !IsContactClass(b.classId) || b.recogFlag != 1) {
      ++i;
      continue;
    }
    const int32_t valueStart = StartAfterLabel(b.text);
    if (valueStart < 0) {  // nothing for the English engine to read
      ++i;
      continue;
    }
    Zone z = GrowAndCut(b, 3, 3, 5, 3, image->width, image->height);
    if (valueStart > 0) {
      // Half-way between the label's last mark and the value's first character.
      int32_t before = valueStart - 1;
      while (before > 0 && b.text[static_cast<size_t>(before)] == L' ') --before;
      const int32_t cut = (b.AbsoluteCharacterBox(before).right +
                           b.AbsoluteCharacterBox(valueStart).left) / 2;
      z.left = std::max(z.left, std::min(cut, b.AbsoluteCharacterBox(valueStart).left - 3));
    }
    // A block cut out of a line has edges from the character boxes, which may fall inside the
    // first or last letter: the edges move out to blank columns.
    const int32_t reach = std::max(3, (z.bottom - z.top) / 2);
    for (int32_t k = 0; k < reach && z.left > 0 && ColumnHasInk(*image, z.left, z.top, z.bottom); ++k)
      --z.left;
    for (int32_t k = 0; k < reach && z.right < image->width &&
                        ColumnHasInk(*image, z.right - 1, z.top, z.bottom);
         ++k)
      ++z.right;
    // The zone stays clear of the blocks beside it on the line (the other number of a line
    // holding two), measured from the block's first and last marks: a blank at a cut edge
    // carries the box of the character after it.
    const size_t firstMark = b.text.find_first_not_of(L' ');
    const size_t lastMark = b.text.find_last_not_of(L' ');
    if (firstMark != std::wstring::npos) {
      const int32_t inkLeft = b.AbsoluteCharacterBox(static_cast<int32_t>(firstMark)).left;
      const int32_t inkRight = b.AbsoluteCharacterBox(static_cast<int32_t>(lastMark)).right;
      for (const auto& other : blocks_) {
        const CTextBlock& o = *other;
        if (&o == &b || o.bottom <= b.top || o.top >= b.bottom || o.right <= o.left) continue;
        if (o.left >= inkRight) z.right = std::min(z.right, std::max(inkRight, o.left));
        else if (o.right <= inkLeft) z.left = std::max(z.left, std::min(inkLeft, o.right));
      }
    }
    if (!MoveToZone(b, z)) {
      RemoveBlock(&b);
      continue;
    }
    char out[101] = {};
    LetterRect rects[100] = {};
    ReadZoneInEnglish(engines, image, z, 0, out, rects);
    const std::wstring text = FromEngineText(out);
    if (!text.empty()) b.text = text;
    ++i;
  }
  return 1;
}

int CRecogPage::RemoveShortBlocks(int n) {
  for (size_t i = 0; i < blocks_.size();) {
    CTextBlock& b = *blocks_[i];
    b.text = TrimWhite(b.text);
    if (b.TextLength() <= n) {
      RemoveBlock(&b);
      continue;
    }
    ++i;
  }
  UpdateAllMetrics();
  return 1;
}

int CRecogPage::DetectScript() {
  int64_t s = 0, d = 0, l = 0;
  for (auto& b : blocks_) {
    b->UpdateMetrics();
    s += b->length;
    d += b->digits;
    l += b->letters;
  }
  if (s != d && static_cast<double>(l) / static_cast<double>(s - d) > 0.7 && s > 30 &&
      blocks_.size() > 5)
    return 1;
  return 2;
}

}  // namespace recog
