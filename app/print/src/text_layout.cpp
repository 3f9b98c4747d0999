/*
 * Breaks text into lines and measures or draws them through an IPrintSurface. DrawPrintText gets
 * its lines from BreakTextLines, which cuts at line feeds and has BreakParagraph wrap each
 * paragraph to the width. Widths and heights are those of the font selected on the surface, so
 * callers select it first.
 */
#include <algorithm>

#include "print/print_surface.h"

namespace {

// Characters after which a line may break without a blank: the CJK scripts and full-width
// forms.
bool BreaksAnywhere(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

// One paragraph (no line feed) broken at `width`.
void BreakParagraph(IPrintSurface& surface, const std::wstring& text, int width,
                    std::vector<std::wstring>& lines) {
  // Pieces: a run of blanks, a Latin word, or one CJK character.
  std::vector<std::wstring> pieces;
  // "中关村 Zhongguancun 5" gives seven pieces: three characters, a blank, the word, a blank and the
  // digit.
  for (size_t i = 0; i < text.size();) {
    size_t j = i + 1;
    if (text[i] == L' ') {
      while (j < text.size() && text[j] == L' ') ++j;
    } else if (!BreaksAnywhere(text[i])) {
      while (j < text.size() && text[j] != L' ' && !BreaksAnywhere(text[j])) ++j;
    }
    pieces.push_back(text.substr(i, j - i));
    i = j;
  }
  std::wstring line;
  int lineWidth = 0;
  for (const std::wstring& piece : pieces) {
    const int w = surface.TextWidth(piece);
    // Blanks never start a new line, and a word wider than the width stays whole on a line of its
    // own.
    if (!line.empty() && lineWidth + w > width && piece[0] != L' ') {
      // Blanks at the end of a broken line are dropped.
      while (!line.empty() && line.back() == L' ') line.pop_back();
      lines.push_back(line);
      line.clear();
      lineWidth = 0;
    }
    // lines also holds earlier paragraphs, so only the first line of the whole text keeps leading
    // blanks.
    if (line.empty() && piece[0] == L' ' && !lines.empty()) continue;  // no blanks opening a line
    line += piece;
    lineWidth += w;
  }
  lines.push_back(line);
}

}  // namespace

std::vector<std::wstring> BreakTextLines(IPrintSurface& surface, const std::wstring& text,
                                         int width, bool wordBreak) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find(L'\n', start);
    std::wstring paragraph = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.pop_back();
    if (wordBreak)
      BreakParagraph(surface, paragraph, width, lines);
    else
      lines.push_back(paragraph);
    // A text ending in a line feed yields a final empty line, and an empty text yields one empty
    // line.
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return lines;
}

int DrawPrintText(IPrintSurface& surface, const std::wstring& text, PrintRect& rect,
                  unsigned format) {
  const int lineHeight = surface.LineHeight();
  std::vector<std::wstring> lines;
  if (format & kTextSingleLine)
    lines.push_back(text);
  else
    lines = BreakTextLines(surface, text, rect.Width(), (format & kTextWordBreak) != 0);
  const int height = lineHeight * static_cast<int>(lines.size());
  // Measuring draws nothing and overwrites the right and bottom edges, so callers pass a copy if
  // they still need the box.
  if (format & kTextCalcRect) {
    int widest = 0;
    for (const std::wstring& line : lines) widest = std::max(widest, surface.TextWidth(line));
    rect.right = rect.left + widest;
    rect.bottom = rect.top + height;
    return height;
  }
  if (rect.Width() <= 0 || rect.Height() <= 0) return height;
  int y = rect.top;
  if ((format & kTextSingleLine) && (format & kTextVCenter)) y = rect.top + (rect.Height() - lineHeight) / 2;
  for (const std::wstring& line : lines) {
    // A line that starts inside the box is drawn and clipped. With lines of 10 in a box of 15,
    // those at 0 and 10 appear and the third does not. The returned height still counts them all.
    if (y >= rect.bottom) break;
    if (!line.empty()) {
      int x = rect.left;
      if (format & (kTextCenter | kTextRight)) {
        const int w = surface.TextWidth(line);
        x = (format & kTextRight) ? rect.right - w : rect.left + (rect.Width() - w) / 2;
      }
      surface.DrawTextLine(line, x, y, rect);
    }
    y += lineHeight;
  }
  return height;
}
