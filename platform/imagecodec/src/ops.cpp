#include "imagecodec/ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace imagecodec {
namespace {

// ---- quarter and half turns ------------------------------------------------------------

template <int N>
void TurnBytes(const Raster& s, Raster& d, int mode) {
  const int W = s.width, H = s.height;
  constexpr int kTile = 64;
  for (int r0 = 0; r0 < H; r0 += kTile) {
    const int r1 = std::min(H, r0 + kTile);
    for (int c0 = 0; c0 < W; c0 += kTile) {
      const int c1 = std::min(W, c0 + kTile);
      for (int r = r0; r < r1; ++r) {
        const uint8_t* src = s.Row(r);
        for (int c = c0; c < c1; ++c) {
          int tr, tc;
          if (mode == 1) { tr = c; tc = H - 1 - r; }
          else if (mode == 2) { tr = W - 1 - c; tc = r; }
          else { tr = H - 1 - r; tc = W - 1 - c; }
          uint8_t* dst = d.Row(tr) + static_cast<size_t>(tc) * N;
          const uint8_t* p = src + static_cast<size_t>(c) * N;
          for (int k = 0; k < N; ++k) dst[k] = p[k];
        }
      }
    }
  }
}

void TurnBits(const Raster& s, Raster& d, int mode) {
  const int W = s.width, H = s.height;
  const int bytes = (W + 7) / 8;
  for (int r = 0; r < H; ++r) {
    const uint8_t* src = s.Row(r);
    for (int b = 0; b < bytes; ++b) {
      const uint8_t v = src[b];
      if (!v) continue;
      for (int k = 0; k < 8; ++k) {
        if (!(v & (0x80 >> k))) continue;
        const int c = b * 8 + k;
        if (c >= W) break;
        if (mode == 1) SetInk(d.Row(c), H - 1 - r);
        else if (mode == 2) SetInk(d.Row(W - 1 - c), r);
        else SetInk(d.Row(H - 1 - r), W - 1 - c);
      }
    }
  }
}

int QuarterTurn(const Raster& s, Raster& d, int mode) {
  const bool swap = mode != 3;
  if (!d.Create(swap ? s.height : s.width, swap ? s.width : s.height, s.bitsPerPixel, s.dpiX)) return 0;
  if (s.bitsPerPixel == 1) TurnBits(s, d, mode);
  else if (s.bitsPerPixel == 8) TurnBytes<1>(s, d, mode);
  else TurnBytes<3>(s, d, mode);
  return 1;
}

// ---- arbitrary angle ---------------------------------------------------------------------

int SkewBits(const Raster& s, Raster& d, double t) {
  const double theta = std::atan(t), co = std::cos(theta), si = std::sin(theta);
  const int W = s.width, H = s.height;
  if (!d.Create(W, H, 1, s.dpiX)) return 0;
  const int cx = W / 2, cy = H / 2;
  for (int r = 0; r < H; ++r) {
    const uint8_t* src = s.Row(r);
    for (int c = 0; c < 2 * cx; ++c) {
      if (!InkAt(src, c)) continue;
      const int dx = c - cx, dy = r - cy;
      const int tr = static_cast<int>(co * dy - si * dx + cy);
      const int tc = static_cast<int>(co * dx + si * dy + cx);
      if (tr >= 0 && tr < H && tc >= 0 && tc < W) SetInk(d.Row(tr), tc);
    }
  }
  return 1;
}

int SkewGrey(const Raster& s, Raster& d, double t, uint8_t bg) {
  const int W = s.width, H = s.height;
  const double u = t > 0 ? t : -t;
  const int sx = static_cast<int>(H * u), sy = static_cast<int>(W * u);
  const int W2 = W + sx, H2 = H + sy;
  if (!d.Create(W2, H2, 8, s.dpiX)) return 0;
  for (int r = 0; r < H2; ++r) std::memset(d.Row(r), bg, static_cast<size_t>(W2));
  for (int r = 0; r < H; ++r) std::memcpy(d.Row(r + sy) + sx, s.Row(r), static_cast<size_t>(W));
  auto horizontal = [&](bool positive) {
    for (int r = 0; r < H2; ++r) {
      const double o = positive ? t * H2 - r * (t * H2) / H2 : r * (u * H2) / H2;
      uint8_t* row = d.Row(r);
      for (int c = 0; c < W2; ++c) {
        const int x = static_cast<int>(c + o + 0.5);
        row[c] = x <= W2 - 1 ? row[x] : bg;
      }
    }
  };
  auto vertical = [&](bool positive) {
    for (int c = 0; c < W2; ++c) {
      const double o = positive ? c * (t * W2) / W2 : u * W2 - c * (u * W2) / W2;
      for (int r = 0; r < H2; ++r) {
        const int y = static_cast<int>(r + o + 0.5);
        d.Row(r)[c] = y <= H2 - 1 ? d.Row(y)[c] : bg;
      }
    }
  };
  if (t > 0) {
    horizontal(true);
    vertical(true);
  } else {
    vertical(false);
    horizontal(false);
  }
  return 1;
}

int SkewColour(Raster& s, Raster& d, double t, uint8_t bg) {
  const int W = s.width, H = s.height;
  if (!d.Create(W, H, 24, s.dpiX)) return 0;
  auto put = [bg](uint8_t* to, const uint8_t* from) {
    if (from) { to[0] = from[0]; to[1] = from[1]; to[2] = from[2]; }
    else { to[0] = to[1] = to[2] = bg; }
  };
  // Rows of `from` into `to`: pixel (r, c) takes (r, trunc(c + o(r) + 0.5 - shift)).
  auto rowsPass = [&](const Raster& from, Raster& to, bool positive, double u) {
    for (int r = 0; r < H; ++r) {
      const double o = positive ? u * H - r * (u * H) / H : r * (u * H) / H;
      const uint8_t* src = from.Row(r);
      uint8_t* dst = to.Row(r);
      for (int c = 0; c < W; ++c) {
        const int x = static_cast<int>(c + o + 0.5 - u * H);
        put(dst + 3 * c, x >= 0 && x <= W - 1 ? src + 3 * x : nullptr);
      }
    }
  };
  auto columnsPass = [&](const Raster& from, Raster& to, bool positive, double u) {
    for (int c = 0; c < W; ++c) {
      const double o = positive ? c * (u * W) / W : u * W - c * (u * W) / W;
      for (int r = 0; r < H; ++r) {
        const int y = static_cast<int>(r + o + 0.5 - u * W);
        put(to.Row(r) + 3 * c, y >= 0 && y <= H - 1 ? from.Row(y) + 3 * c : nullptr);
      }
    }
  };
  if (t > 0) {
    rowsPass(s, d, true, t);
    columnsPass(d, s, true, t);
  } else {
    const double u = -t;
    columnsPass(s, d, false, u);
    rowsPass(d, s, false, u);
  }
  std::memcpy(d.pixels.data(), s.pixels.data(), std::min(d.pixels.size(), s.pixels.size()));
  return 1;
}

}  // namespace

int Rotate(Raster& source, Raster& target, int mode, double tangent) {
  if (source.IsEmpty() || &source == &target) return 0;
  if (mode == 1 || mode == 2 || mode == 3) return QuarterTurn(source, target, mode);
  if (std::fabs(tangent) < 1e-7) return 1;
  const uint8_t bg = static_cast<uint8_t>(255 - ((mode >> 8) & 255));
  if (source.bitsPerPixel == 1) return SkewBits(source, target, tangent);
  if (source.bitsPerPixel == 8) return SkewGrey(source, target, tangent, bg);
  return SkewColour(source, target, tangent, bg);
}

// ---- colour to grey ----------------------------------------------------------------------

namespace {
inline int WeightedGrey(int b, int g, int r) { return 11 * b / 100 + 59 * g / 100 + 30 * r / 100; }
inline uint8_t Dropout(int d, int weighted) { return d > 160 ? 255 : d <= 0 ? 0 : static_cast<uint8_t>(weighted); }
}  // namespace

int ConvertToGrey(const Raster& s, Raster& d, int mode) {
  if (s.IsEmpty() || s.bitsPerPixel != 24 || &s == &d) return 0;
  if (!d.Create(s.width, s.height, 8, s.dpiX)) return 0;
  int carried = 0;  // mode 4: the largest max(B, G) met so far
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* p = s.Row(y);
    uint8_t* o = d.Row(y);
    for (int x = 0; x < s.width; ++x, p += 3) {
      const int B = p[0], G = p[1], R = p[2];
      uint8_t v;
      switch (mode) {
        case 1: v = static_cast<uint8_t>(R); break;
        case 2: v = static_cast<uint8_t>(G); break;
        case 3: v = static_cast<uint8_t>(B); break;
        case 4: {
          const int m = std::max(B, G);
          carried = std::max(carried, m);
          v = static_cast<uint8_t>(R >= m ? std::min(B, G) : carried);
          break;
        }
        case 5: v = Dropout(3 * R - B - G, WeightedGrey(B, G, R)); break;
        case 6: v = Dropout(3 * G - B - R, WeightedGrey(B, G, R)); break;
        case 7: v = Dropout(3 * B - G - R, WeightedGrey(B, G, R)); break;
        case 8: {
          const int dd = 3 * B - G - R;
          v = dd > 160 ? 255 : dd <= 0 ? 0 : (2 * G - 5 > B + R ? 245 : static_cast<uint8_t>(WeightedGrey(B, G, R)));
          break;
        }
        case 9:
          v = B >= R ? Dropout(3 * B - G - R, WeightedGrey(B, G, R)) : Dropout(3 * R - B - G, WeightedGrey(B, G, R));
          break;
        case 10: v = (B == 255 && G == 255 && R == 255) ? 245 : LumaGrey(p[0], p[1], p[2]); break;
        case 11: v = static_cast<uint8_t>(std::min({R, G, B})); break;
        default: v = LumaGrey(p[0], p[1], p[2]); break;
      }
      o[x] = v;
    }
  }
  return 1;
}

// ---- block-threshold binarisation --------------------------------------------------------

namespace {
// Quarter of the symmetric 7 x 7 kernel: kKernel[dy][dx] for distances 0..3.
constexpr int kKernel[4][4] = {
    {2113, 1807, 1056, 234}, {1807, 1549, 915, 211}, {1056, 915, 540, 117}, {234, 211, 117, 23}};
}  // namespace

int BlockThreshold(const Raster& grey, Raster& target) {
  const int W = grey.width, H = grey.height;
  if (grey.IsEmpty() || grey.bitsPerPixel != 8 || target.IsEmpty() || target.bitsPerPixel != 1 ||
      target.width != W || target.height != H)
    return 0;
  const int BW = (W + 7) / 8, BH = (H + 7) / 8;
  const size_t rowLen = static_cast<size_t>((W + 3) / 4) * 4;
  std::vector<uint8_t> g, minMax, grid, next;
  std::vector<int32_t> acc;
  try {
    g.resize(rowLen * H);
    minMax.assign(static_cast<size_t>(BW) * BH * 2 + 16, 0);
    grid.assign(static_cast<size_t>(BW) * BH, 0);
    next.assign(static_cast<size_t>(BW) * BH, 0);
    acc.assign(static_cast<size_t>(W), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int y = 0; y < H; ++y) std::memcpy(g.data() + rowLen * y, grey.Row(y), static_cast<size_t>(W));
  auto G = [&](int x, int y) -> int { return g[rowLen * y + static_cast<size_t>(x)]; };

  // Smoothing and block extremes.
  if (H > 6) {
    for (int y = 3; y <= H - 4; ++y) {
      const int blockRow = (y - 3) / 8;
      uint8_t* pairs = minMax.data() + static_cast<size_t>(blockRow) * BW * 2;
      if ((y - 3) % 8 == 0)
        for (int b = 0; b < BW; ++b) { pairs[2 * b] = 255; pairs[2 * b + 1] = 0; }
      // Interior: the taps whose distances add up to an even number, shifted by 14.
      std::fill(acc.begin(), acc.end(), 0);
      for (int dy = -3; dy <= 3; ++dy) {
        const uint8_t* row = g.data() + rowLen * (y + dy);
        for (int dx = -3; dx <= 3; ++dx) {
          if ((dx + dy) & 1) continue;
          const int w = kKernel[dy < 0 ? -dy : dy][dx < 0 ? -dx : dx];
          for (int x = 3; x <= W - 4; ++x) acc[x] += w * row[x + dx];
        }
      }
      for (int x = 3; x <= W - 4; ++x) acc[x] >>= 14;
      // The three columns at each edge: the full kernel, edge columns repeated, shifted by 15.
      for (int x = 0; x < W; ++x) {
        if (x == 3 && W - 4 >= 3) x = W - 3;
        if (x >= W) break;
        int sum = 0;
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx) {
            const int cx = std::clamp(x + dx, 0, W - 1);
            sum += kKernel[dy < 0 ? -dy : dy][dx < 0 ? -dx : dx] * G(cx, y + dy);
          }
        acc[x] = sum >> 15;
      }
      for (int x = 0; x < W; ++x) {
        const uint8_t S = static_cast<uint8_t>(std::min(acc[x], 255));
        uint8_t* p = pairs + 2 * (x / 8);
        if (S < p[0]) p[0] = S;
        if (S > p[1]) p[1] = S;
      }
    }
  }
  // Block thresholds: contrast above 40 gives the mid value, else undecided (0).
  for (size_t b = 0; b < grid.size(); ++b) {
    const int lo = minMax[2 * b], hi = minMax[2 * b + 1];
    grid[b] = hi - lo > 40 ? static_cast<uint8_t>((lo + hi) >> 1) : 0;
  }
  // Spreading into undecided blocks.
  for (int pass = 1; pass <= 100; ++pass) {
    bool changed = false;
    for (int by = 0; by < BH; ++by)
      for (int bx = 0; bx < BW; ++bx) {
        const size_t at = static_cast<size_t>(by) * BW + bx;
        if (pass > 2 && grid[at] != 0) { next[at] = grid[at]; continue; }
        int n = 0, sum = 0;
        for (int ny = std::max(0, by - 1); ny <= std::min(BH - 1, by + 1); ++ny)
          for (int nx = std::max(0, bx - 1); nx <= std::min(BW - 1, bx + 1); ++nx) {
            const int v = grid[static_cast<size_t>(ny) * BW + nx];
            if (v) { ++n; sum += v; }
          }
        if (n >= 2) {
          next[at] = static_cast<uint8_t>((sum + n / 2) / n);
          changed = true;
        } else {
          next[at] = grid[at];
        }
      }
    grid.swap(next);
    if (!changed) break;
  }
  for (auto& v : grid)
    if (!v) v = 128;

  // Decision: 3 x 3 weights 1 2 1 / 2 4 2 / 1 2 1 against 16 T. The edge columns use the
  // column on the other side of the pixel in place of the missing one.
  std::vector<int> column(static_cast<size_t>(W) + 2), limit(static_cast<size_t>(W));
  std::vector<uint8_t> ink(static_cast<size_t>(W) + 8);
  for (int y = 1; y <= H - 2; ++y) {
    const uint8_t* a = g.data() + rowLen * (y - 1);
    const uint8_t* c = g.data() + rowLen * y;
    const uint8_t* b = g.data() + rowLen * (y + 1);
    int* col = column.data() + 1;  // col[-1] and col[W] mirror the inner neighbours
    for (int x = 0; x < W; ++x) col[x] = a[x] + 2 * c[x] + b[x];
    col[-1] = W > 1 ? col[1] : col[0];
    col[W] = W > 1 ? col[W - 2] : col[0];
    if (y == 1 || y % 8 == 0) {
      const uint8_t* thresholds = grid.data() + static_cast<size_t>(y / 8) * BW;
      for (int x = 0; x < W; ++x) limit[x] = 16 * thresholds[x >> 3];
    }
    for (int x = 0; x < W; ++x) ink[x] = (col[x - 1] + 2 * col[x] + col[x + 1]) < limit[x];
    uint8_t* out = target.Row(y);
    for (int x0 = 0; x0 < W; x0 += 8) {
      uint8_t bits = 0;
      const int n = std::min(8, W - x0);
      for (int k = 0; k < n; ++k) bits |= static_cast<uint8_t>(ink[x0 + k] << (7 - k));
      out[x0 / 8] = bits;
    }
  }
  return 1;
}

// ---- inversion and ink count -------------------------------------------------------------

namespace {
bool CutRect(const Raster& im, int& l, int& t, int& r, int& b, bool zeroMeansWhole) {
  if (zeroMeansWhole && l == 0 && t == 0 && r == 0 && b == 0) {
    r = im.width;
    b = im.height;
  }
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, im.width);
  b = std::min(b, im.height);
  return l < r && t < b;
}
}  // namespace

void InvertRect(Raster& im, int l, int t, int r, int b) {
  if (im.IsEmpty() || !CutRect(im, l, t, r, b, true)) return;
  for (int y = t; y < b; ++y) {
    uint8_t* row = im.Row(y);
    if (im.bitsPerPixel == 1) {
      for (int x = l; x < r; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
    } else if (im.bitsPerPixel == 8) {
      for (int x = l; x < r; ++x) row[x] = static_cast<uint8_t>(~row[x]);
    } else if (im.bitsPerPixel == 24) {
      for (int i = 3 * l; i < 3 * r; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
  }
}

void CountInk(const Raster& im, int& black, int& white, int l, int t, int r, int b) {
  if (im.IsEmpty() || im.bitsPerPixel != 1) return;
  if (!CutRect(im, l, t, r, b, false)) {
    white = 0 - black;
    return;
  }
  for (int y = t; y < b; ++y) {
    const uint8_t* row = im.Row(y);
    int x = l;
    // Leading bits up to a byte boundary, whole bytes, trailing bits.
    for (; x < r && (x & 7); ++x) black += InkAt(row, x);
    for (; x + 8 <= r; x += 8) {
      const uint8_t v = row[x >> 3];
      if (v == 0) continue;
      black += v == 0xFF ? 8 : __builtin_popcount(v);
    }
    for (; x < r; ++x) black += InkAt(row, x);
  }
  white = (b - t) * (r - l) - black;
}

}  // namespace imagecodec
