/*
 * Scales a rectangle of a source raster onto a rectangle of a 24-bit canvas by averaging the
 * source pixels under each target pixel. For each visible target row, the source rows it covers
 * are summed column by column into one accumulator; the column spans are then added up from there
 * and divided by the pixel count. When enlarging, a span is a single pixel, so source pixels
 * repeat.
 */
#include <algorithm>
#include <vector>

#include "imagecodec/ops.h"

namespace imagecodec {

void StretchToBgr(const Raster& src, int sl, int st, int sw, int sh, Raster& canvas, int dx, int dy, int dw,
                  int dh, Bgr paper, Bgr ink) {
  if (src.IsEmpty() || canvas.IsEmpty() || canvas.bitsPerPixel != 24 || dw <= 0 || dh <= 0) return;
  // Cut the source rectangle to the image.
  int sr = sl + sw, sb = st + sh;
  sl = std::max(sl, 0);
  st = std::max(st, 0);
  sr = std::min(sr, src.width);
  sb = std::min(sb, src.height);
  if (sl >= sr || st >= sb) return;
  sw = sr - sl;
  sh = sb - st;
  // Clipping limits only which pixels are written. Spans still come from the full dw and dh, so
  // the scale does not change at the canvas edge.
  const int x0 = std::max(dx, 0), x1 = std::min(dx + dw, canvas.width);
  const int y0 = std::max(dy, 0), y1 = std::min(dy + dh, canvas.height);
  if (x0 >= x1 || y0 >= y1) return;

  std::vector<int> spanStart(static_cast<size_t>(dw) + 1);
  // With sw 10 and dw 4 the starts are 0, 2, 5, 7, 10.
  for (int i = 0; i <= dw; ++i) spanStart[static_cast<size_t>(i)] = static_cast<int>(static_cast<long long>(i) * sw / dw);
  std::vector<uint32_t> acc(static_cast<size_t>(sw) * 3);
  for (int y = y0; y < y1; ++y) {
    const int i = y - dy;
    const int ya = st + static_cast<int>(static_cast<long long>(i) * sh / dh);
    // At least one row: sh 2 over dh 4 gives target row 0 the range 0 to 0, widened to 0 to 1.
    const int yb = std::max(ya + 1, st + static_cast<int>(static_cast<long long>(i + 1) * sh / dh));
    std::fill(acc.begin(), acc.end(), 0u);
    for (int sy = ya; sy < yb; ++sy) {
      const uint8_t* s = src.Row(sy);
      uint32_t* a = acc.data();
      if (src.bitsPerPixel == 24) {
        const uint8_t* p = s + 3 * sl;
        for (int k = 0; k < sw * 3; ++k) a[k] += p[k];
      } else if (src.bitsPerPixel == 8) {
        for (int k = 0; k < sw; ++k) {
          const uint32_t v = s[sl + k];
          a[3 * k] += v; a[3 * k + 1] += v; a[3 * k + 2] += v;
        }
      } else {
        for (int k = 0; k < sw; ++k) {
          const Bgr& c = InkAt(s, sl + k) ? ink : paper;
          a[3 * k] += c.b; a[3 * k + 1] += c.g; a[3 * k + 2] += c.r;
        }
      }
    }
    uint8_t* d = canvas.Row(y);
    for (int x = x0; x < x1; ++x) {
      const int j = x - dx;
      const int xa = spanStart[static_cast<size_t>(j)];
      const int xb = std::max(xa + 1, spanStart[static_cast<size_t>(j) + 1]);
      uint64_t b = 0, g = 0, r = 0;
      for (int k = xa; k < xb; ++k) { b += acc[3 * k]; g += acc[3 * k + 1]; r += acc[3 * k + 2]; }
      const uint64_t n = static_cast<uint64_t>(xb - xa) * static_cast<uint64_t>(yb - ya);
      // Adding n / 2 rounds to nearest: a sum of 510 over 4 pixels gives 128.
      d[3 * x] = static_cast<uint8_t>((b + n / 2) / n);
      d[3 * x + 1] = static_cast<uint8_t>((g + n / 2) / n);
      d[3 * x + 2] = static_cast<uint8_t>((r + n / 2) / n);
    }
  }
}

}  // namespace imagecodec
