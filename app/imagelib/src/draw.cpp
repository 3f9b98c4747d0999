// Drawing into a 24-bit canvas; the wx adapter hands the canvas to a device context.
#include <algorithm>
#include <vector>

#include "imagecodec/ops.h"
#include "imagelib/raster_image.h"

namespace {

// A 1-bit image shown at less than half its width: every destination pixel shows how much ink
// its block holds, as one of f * f + 1 grey levels.
void DrawReducedBits(const CRasterImageCore& im, imagecodec::Raster& canvas, int x, int y, int w, int h) {
  int f = im.height / h;
  f = std::clamp(f, 1, 16);  // a destination taller than the image still gets one pixel a block
  const int levels = std::min(f * f + 1, 256);
  const int x0 = std::max(x, 0), x1 = std::min(x + w, canvas.width);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, canvas.height);
  for (int dy = y0; dy < y1; ++dy) {
    const int i = dy - y;
    const int r0 = static_cast<int>(static_cast<long long>(im.height) * i / h);
    const int r1 = std::min(r0 + f, im.height);
    uint8_t* out = canvas.Row(dy);
    for (int dx = x0; dx < x1; ++dx) {
      const int j = dx - x;
      const int c0 = static_cast<int>(static_cast<long long>(j) * im.width / w);
      const int c1 = std::min(c0 + f, im.width);
      int black = 0;
      for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) black += imagecodec::InkAt(im.Row(r), c);
      const int k = std::min(black, levels - 1);
      const uint8_t v = static_cast<uint8_t>(255 - k * 255 / levels);
      out[3 * dx] = out[3 * dx + 1] = out[3 * dx + 2] = v;
    }
  }
}

imagecodec::Bgr FromWord(unsigned word) {
  // Bits 16-23 red, 8-15 blue, 0-7 green.
  return imagecodec::Bgr{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 16)};
}

}  // namespace

int CRasterImageCore::Draw(imagecodec::Raster& canvas, int x, int y, int w, int h) const {
  if (rows.empty()) return -1;
  if (IsEmpty() || w <= 0 || h <= 0) return 0;
  if (bitsPerPixel == 1 && w < width / 2) DrawReducedBits(*this, canvas, x, y, w, h);
  else imagecodec::StretchToBgr(*this, 0, 0, width, height, canvas, x, y, w, h);
  return 0;
}

int CRasterImageCore::DrawRect(imagecodec::Raster& canvas, int x, int y, int w, int h, int left, int top, int right,
                               int bottom, unsigned colour0, unsigned colour1) const {
  if (IsEmpty() || w <= 0 || h <= 0) return 0;
  imagecodec::StretchToBgr(*this, left, top, right - left, bottom - top, canvas, x, y, w, h, FromWord(colour0),
                           FromWord(colour1));
  return 0;
}
