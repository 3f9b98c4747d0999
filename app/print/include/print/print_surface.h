#pragma once
// What the print layout draws on: a page of device pixels with a current font, measured and
// drawn through this interface so that the layout itself needs no toolkit.
#include <string>
#include <vector>

struct PrintRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PrintRect&) const = default;
};

// A font as the layout asks for it: height in device pixels (already scaled), weight 0-1000
// (0 and 400 normal, 700 bold) and a face name ("宋体", "黑体"; the surface maps them to what
// the machine has).
struct PrintFont {
  int height = 0;
  int weight = 0;
  std::wstring face;
  bool operator==(const PrintFont&) const = default;
};

// Text formats of DrawPrintText, named for the classic DrawText flags they stand for.
enum PrintTextFormat : unsigned {
  kTextLeft = 0,
  kTextCenter = 0x1,
  kTextRight = 0x2,
  kTextVCenter = 0x4,  // only together with kTextSingleLine
  kTextSingleLine = 0x20,
  kTextWordBreak = 0x10,
  kTextCalcRect = 0x400,
};

class IPrintSurface {
 public:
  virtual ~IPrintSurface() = default;
  // The page in device pixels (HORZRES, VERTRES).
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  // The current font; every measure and draw below uses it.
  virtual void SelectFont(const PrintFont& font) = 0;
  virtual const PrintFont& CurrentFont() const = 0;
  // Line height (ascent + descent + external leading) and the widest character of the current
  // font, device pixels.
  virtual int LineHeight() = 0;
  virtual int MaxCharWidth() = 0;
  // Width of `text` on one line in the current font.
  virtual int TextWidth(const std::wstring& text) = 0;
  // Draws one line with its top-left corner at (x, y), clipped to `clip`.
  virtual void DrawTextLine(const std::wstring& text, int x, int y, const PrintRect& clip) = 0;
  // A solid black line of the given pen width.
  virtual void DrawLine(int x1, int y1, int x2, int y2, int penWidth) = 0;
};

// Breaks `text` into the lines it takes at `width` in the surface's current font: at line
// feeds (a carriage return before one is dropped); with `wordBreak` also where a line would
// grow wider than `width`, after any CJK character or before a word after blanks (Latin words
// are never split, so a word wider than `width` keeps a line of its own and sticks out).
// An empty text is one empty line.
std::vector<std::wstring> BreakTextLines(IPrintSurface& surface, const std::wstring& text,
                                         int width, bool wordBreak);

// The classic DrawText over the surface's current font. With kTextCalcRect nothing is drawn:
// the rectangle's right becomes left + the widest line and its bottom top + lines x line
// height; the answer is the text height. Otherwise the lines are drawn inside `rect`,
// aligned by the format and clipped to it (a rectangle of no width or height draws nothing);
// the answer is the text height.
int DrawPrintText(IPrintSurface& surface, const std::wstring& text, PrintRect& rect,
                  unsigned format);
