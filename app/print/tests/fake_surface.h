#pragma once
// A surface with fixed metrics for layout tests: a character is as wide as the font is high
// (half that for ASCII), a line as high as the font; every drawn line is recorded.
#include <string>
#include <vector>

#include "print/print_surface.h"

class FakeSurface : public IPrintSurface {
 public:
  struct Drawn {
    std::wstring text;
    int x, y;
    PrintRect clip;
    PrintFont font;
  };
  struct Line {
    int x1, y1, x2, y2, pen;
  };

  FakeSurface(int width = 4961, int height = 7016) : width_(width), height_(height) {}
  int PageWidth() const override { return width_; }
  int PageHeight() const override { return height_; }
  void SelectFont(const PrintFont& font) override { font_ = font; }
  const PrintFont& CurrentFont() const override { return font_; }
  int LineHeight() override { return font_.height; }
  int MaxCharWidth() override { return font_.height; }
  int TextWidth(const std::wstring& text) override {
    int w = 0;
    for (wchar_t c : text) w += c < 0x80 ? font_.height / 2 : font_.height;
    return w;
  }
  void DrawTextLine(const std::wstring& text, int x, int y, const PrintRect& clip) override {
    drawn.push_back({text, x, y, clip, font_});
  }
  void DrawLine(int x1, int y1, int x2, int y2, int pen) override {
    lines.push_back({x1, y1, x2, y2, pen});
  }
  void Clear() {
    drawn.clear();
    lines.clear();
  }
  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> texts;
    for (const Drawn& d : drawn) texts.push_back(d.text);
    return texts;
  }

  std::vector<Drawn> drawn;
  std::vector<Line> lines;

 private:
  int width_;
  int height_;
  PrintFont font_;
};
