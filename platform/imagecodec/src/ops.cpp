#include "imagecodec/ops.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace {

// One row of mode 0: the luminance formula itself, in doubles with the same operations in the
// same order (the tree is built without contracting them into fused multiply-adds), so every
// colour truncates exactly as LumaGrey does. The loop has no lookups or branches and is
// vectorised; it is built twice, for AVX2 and plain x86-64, chosen when the library is loaded;
// not under the thread sanitizer, whose instrumented chooser would run before the sanitizer is
// set up. Processors with AVX2 take LumaRowAvx2 instead.
#if defined(__SANITIZE_THREAD__)
#define CARD_LUMA_CLONES
#else
#define CARD_LUMA_CLONES __attribute__((target_clones("avx2", "default")))
#endif
CARD_LUMA_CLONES void LumaRow(const uint8_t* __restrict p, uint8_t* __restrict o, int n) {
  for (int x = 0; x < n; ++x) {
    const double b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
    o[x] = static_cast<uint8_t>(static_cast<int>((0.587 * g + 0.299 * r) + 0.114 * b));
  }
}

#if defined(__x86_64__)
#define CARD_LUMA_AVX2 1

// The double formula for four pixels whose channels are the low four 16-bit lanes of b, g, r.
__attribute__((target("avx2"))) inline __m128i LumaDouble4(__m128i b, __m128i g, __m128i r) {
  const __m256d bd = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(b));
  const __m256d gd = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(g));
  const __m256d rd = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(r));
  const __m256d gr = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.587), gd), _mm256_mul_pd(_mm256_set1_pd(0.299), rd));
  return _mm256_cvttpd_epi32(_mm256_add_pd(gr, _mm256_mul_pd(_mm256_set1_pd(0.114), bd)));
}

// One channel of 16 BGR pixels held in v0, v1, v2, as 16-bit lanes; m0, m1, m2 pick its bytes.
__attribute__((target("avx2"))) inline __m256i GatherChannel(__m128i v0, __m128i v1, __m128i v2, __m128i m0,
                                                             __m128i m1, __m128i m2) {
  return _mm256_cvtepu8_epi16(
      _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, m0), _mm_shuffle_epi8(v1, m1)), _mm_shuffle_epi8(v2, m2)));
}

// The neutral levels v (B = G = R = v) that the double formula truncates to v - 1 (128 among
// them), as bit v % 8 of byte v / 8.
const std::array<uint8_t, 32>& NeutralLowered() {
  static const std::array<uint8_t, 32> table = [] {
    std::array<uint8_t, 32> t{};
    for (int v = 0; v < 256; ++v) {
      const uint8_t u = static_cast<uint8_t>(v);
      if (LumaGrey(u, u, u) != v) t[static_cast<size_t>(v / 8)] |= static_cast<uint8_t>(1 << (v % 8));
    }
    return t;
  }();
  return table;
}

// One row of mode 0 in integers, 16 pixels at a time: the level is (587 G + 299 R + 114 B) / 1000.
// The double formula gives that quotient except at sums that are exact multiples of 1000,
// where its rounding leaves some colours one level lower (neutral 128 among them). Neutral
// pixels, which all have such sums, take their level from a table; a group of 16 pixels
// holding another such colour is computed with the double formula instead.
__attribute__((target("avx2"))) void LumaRowAvx2(const uint8_t* __restrict p, uint8_t* __restrict o, int n) {
  // Byte gathers of the B, G and R channels of 16 BGR pixels out of three 16-byte loads.
  const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  const __m256i k73 = _mm256_set1_epi16(73), k37 = _mm256_set1_epi16(37), k14 = _mm256_set1_epi16(14);
  const __m256i k3 = _mm256_set1_epi16(3), k7 = _mm256_set1_epi16(7), k125 = _mm256_set1_epi16(125);
  // floor(v / 125) = (v * 33555) >> 22 for every v below 2^15.
  const __m256i by125 = _mm256_set1_epi16(static_cast<short>(33555)), zero = _mm256_setzero_si256();
  // The neutral levels v whose double formula truncates to v - 1: bit v % 8 of byte v / 8.
  const __m128i lowLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(NeutralLowered().data()));
  const __m128i lowHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(NeutralLowered().data() + 16));
  const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  int x = 0;
  for (; x + 16 <= n; x += 16, p += 48) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m256i B = GatherChannel(v0, v1, v2, b0, b1, b2), G = GatherChannel(v0, v1, v2, g0, g1, g2),
                  R = GatherChannel(v0, v1, v2, r0, r1, r2);
    // The sum S = 8 A + c with A = 73 G + 37 R + 14 B and c = 3 (G + R) + 2 B, so that S / 8 and
    // S % 8 stay within 16 bits; S / 1000 = (S / 8) / 125.
    const __m256i A = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(G, k73), _mm256_mullo_epi16(R, k37)),
                                       _mm256_mullo_epi16(B, k14));
    const __m256i c = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_add_epi16(G, R), k3), _mm256_add_epi16(B, B));
    const __m256i eighth = _mm256_add_epi16(A, _mm256_srli_epi16(c, 3));
    const __m256i level = _mm256_srli_epi16(_mm256_mulhi_epu16(eighth, by125), 6);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x),
                     _mm_packus_epi16(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1)));
    const __m256i exact = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_and_si256(c, k7), zero),
                                           _mm256_cmpeq_epi16(_mm256_mullo_epi16(level, k125), eighth));
    if (_mm256_testz_si256(exact, exact)) continue;
    const __m256i neutral = _mm256_and_si256(_mm256_cmpeq_epi16(B, G), _mm256_cmpeq_epi16(G, R));
    if (_mm256_testc_si256(neutral, exact)) {
      // Only neutral pixels (B = G = R = v, level v) have exact sums: v - 1 for the listed v.
      const __m128i v = _mm_packus_epi16(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1));
      const __m128i hit = _mm_packs_epi16(_mm256_castsi256_si128(exact), _mm256_extracti128_si256(exact, 1));
      const __m128i byte = _mm_and_si128(_mm_srli_epi16(v, 3), _mm_set1_epi8(0x1F));
      const __m128i listed = _mm_blendv_epi8(_mm_shuffle_epi8(lowLo, byte), _mm_shuffle_epi8(lowHi, byte),
                                             _mm_cmpgt_epi8(byte, _mm_set1_epi8(15)));
      const __m128i bit = _mm_shuffle_epi8(bits, _mm_and_si128(v, _mm_set1_epi8(7)));
      const __m128i lower = _mm_and_si128(hit, _mm_cmpeq_epi8(_mm_and_si128(listed, bit), bit));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_add_epi8(v, lower));
      continue;
    }
    const __m128i bl = _mm256_castsi256_si128(B), bh = _mm256_extracti128_si256(B, 1);
    const __m128i gl = _mm256_castsi256_si128(G), gh = _mm256_extracti128_si256(G, 1);
    const __m128i rl = _mm256_castsi256_si128(R), rh = _mm256_extracti128_si256(R, 1);
    const __m128i t0 = LumaDouble4(bl, gl, rl);
    const __m128i t1 = LumaDouble4(_mm_srli_si128(bl, 8), _mm_srli_si128(gl, 8), _mm_srli_si128(rl, 8));
    const __m128i t2 = LumaDouble4(bh, gh, rh);
    const __m128i t3 = LumaDouble4(_mm_srli_si128(bh, 8), _mm_srli_si128(gh, 8), _mm_srli_si128(rh, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(_mm_packs_epi32(t0, t1), _mm_packs_epi32(t2, t3)));
  }
  LumaRow(p, o + x, n - x);
}
#endif

// One row of mode 0 by the fastest exact path the processor has.
void LumaRowBest(const uint8_t* p, uint8_t* o, int n) {
#if defined(CARD_LUMA_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    LumaRowAvx2(p, o, n);
    return;
  }
#endif
  LumaRow(p, o, n);
}

}  // namespace

int ConvertToGrey(const Raster& s, Raster& d, int mode) {
  if (s.IsEmpty() || s.bitsPerPixel != 24 || &s == &d) return 0;
  if (!d.Create(s.width, s.height, 8, s.dpiX)) return 0;
  if (mode == 0 || mode == 10 || mode < 0 || mode > 11) {
    for (int y = 0; y < s.height; ++y) {
      const uint8_t* p = s.Row(y);
      uint8_t* o = d.Row(y);
      LumaRowBest(p, o, s.width);
      if (mode == 10)
        for (int x = 0; x < s.width; ++x)
          if (p[3 * x] == 255 && p[3 * x + 1] == 255 && p[3 * x + 2] == 255) o[x] = 245;
    }
    return 1;
  }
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

// The work of one block-threshold run: the picture's sizes, its 8 x 8 blocks and every buffer
// the phases use, all had before any phase runs.
struct BlockWork {
  int W = 0, H = 0;               // picture
  int BW = 0, BH = 0;             // blocks across and down
  size_t rowLen = 0;              // bytes between the rows of `g`
  const uint8_t* g = nullptr;     // the grey rows
  std::vector<uint8_t> own;       // a copy of them, when they are not one buffer
  std::vector<uint8_t> minMax;    // per block: darkest and lightest smoothed value
  std::vector<uint8_t> grid;      // per block: the threshold, 0 while undecided
  std::vector<uint8_t> next;      // the grid of the spreading pass being made
  std::vector<int32_t> acc;       // one row of the wide smoothing
  std::vector<int> column;        // decision: vertical 1 2 1 sums, one mirrored column each side
  std::vector<int> limit;         // decision: 16 T of each pixel's block
  std::vector<uint8_t> ink;       // decision: one row's verdicts

  int G(int x, int y) const { return g[rowLen * y + static_cast<size_t>(x)]; }
};

// Phase 1: every work buffer; the grey rows are read where they are (copied only when the row
// table does not run through one buffer a stride apart). False when memory is short.
bool GatherBlockWork(const Raster& grey, BlockWork& w) {
  w.W = grey.width;
  w.H = grey.height;
  w.BW = (w.W + 7) / 8;
  w.BH = (w.H + 7) / 8;
  const bool contiguous = grey.stride >= w.W && !grey.rows.empty() && grey.Row(0) == grey.pixels.data() &&
                          grey.Row(w.H - 1) == grey.pixels.data() + static_cast<size_t>(grey.stride) * (w.H - 1);
  w.rowLen = contiguous ? static_cast<size_t>(grey.stride) : static_cast<size_t>((w.W + 3) / 4) * 4;
  const size_t blocks = static_cast<size_t>(w.BW) * w.BH;
  try {
    if (!contiguous) w.own.resize(w.rowLen * w.H);
    w.minMax.assign(blocks * 2 + 16, 0);
    w.grid.assign(blocks, 0);
    w.next.assign(blocks, 0);
    w.acc.assign(static_cast<size_t>(w.W), 0);
    w.column.assign(static_cast<size_t>(w.W) + 2, 0);
    w.limit.assign(static_cast<size_t>(w.W), 0);
    w.ink.assign(static_cast<size_t>(w.W) + 8, 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  if (contiguous) {
    w.g = grey.pixels.data();
  } else {
    for (int y = 0; y < w.H; ++y) std::memcpy(w.own.data() + w.rowLen * y, grey.Row(y), static_cast<size_t>(w.W));
    w.g = w.own.data();
  }
  return true;
}

// Phase 2 for a photographed card: the extremes of the values the decision compares (the
// 3 x 3 smoothing), so that a thin blurred stroke keeps its own darkness and its threshold lies
// halfway between it and the paper.
void FineBlockExtremes(BlockWork& w) {
  const int W = w.W, H = w.H, BW = w.BW;
  for (int y = 1; y <= H - 2; ++y) {
    uint8_t* pairs = w.minMax.data() + static_cast<size_t>(y / 8) * BW * 2;
    if (y == 1 || y % 8 == 0)
      for (int b = 0; b < BW; ++b) { pairs[2 * b] = 255; pairs[2 * b + 1] = 0; }
    const uint8_t* a = w.g + w.rowLen * (y - 1);
    const uint8_t* c = w.g + w.rowLen * y;
    const uint8_t* d = w.g + w.rowLen * (y + 1);
    for (int x = 0; x < W; ++x) {
      const int l = std::max(x - 1, 0), r = std::min(x + 1, W - 1);
      const int sum = a[l] + 2 * c[l] + d[l] + 2 * (a[x] + 2 * c[x] + d[x]) + a[r] + 2 * c[r] + d[r];
      const uint8_t S = static_cast<uint8_t>(sum >> 4);
      uint8_t* p = pairs + 2 * (x / 8);
      if (S < p[0]) p[0] = S;
      if (S > p[1]) p[1] = S;
    }
  }
}

// Phase 2 for a scanned card: the extremes of the wide 7 x 7 smoothing, rows 3 .. H - 4 (the
// blocks start three rows down).
void WideBlockExtremes(BlockWork& w) {
  const int W = w.W, H = w.H, BW = w.BW;
  if (H <= 6) return;
  int32_t* const acc = w.acc.data();
  for (int y = 3; y <= H - 4; ++y) {
    const int blockRow = (y - 3) / 8;
    uint8_t* pairs = w.minMax.data() + static_cast<size_t>(blockRow) * BW * 2;
    if ((y - 3) % 8 == 0)
      for (int b = 0; b < BW; ++b) { pairs[2 * b] = 255; pairs[2 * b + 1] = 0; }
    // Interior: the taps whose distances add up to an even number, shifted by 14.
    std::fill(acc, acc + W, 0);
    for (int dy = -3; dy <= 3; ++dy) {
      const uint8_t* row = w.g + w.rowLen * (y + dy);
      for (int dx = -3; dx <= 3; ++dx) {
        if ((dx + dy) & 1) continue;
        const int k = kKernel[dy < 0 ? -dy : dy][dx < 0 ? -dx : dx];
        for (int x = 3; x <= W - 4; ++x) acc[x] += k * row[x + dx];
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
          sum += kKernel[dy < 0 ? -dy : dy][dx < 0 ? -dx : dx] * w.G(cx, y + dy);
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

// Phase 3: block thresholds. Contrast above 40 gives the mid value, else the block is
// undecided (0); decided values spread into undecided blocks, and what stays undecided is 128.
void DecideBlockThresholds(BlockWork& w) {
  const int BW = w.BW, BH = w.BH;
  std::vector<uint8_t>& grid = w.grid;
  for (size_t b = 0; b < grid.size(); ++b) {
    const int lo = w.minMax[2 * b], hi = w.minMax[2 * b + 1];
    grid[b] = hi - lo > 40 ? static_cast<uint8_t>((lo + hi) >> 1) : 0;
  }
  for (int pass = 1; pass <= 100; ++pass) {
    bool changed = false;
    for (int by = 0; by < BH; ++by)
      for (int bx = 0; bx < BW; ++bx) {
        const size_t at = static_cast<size_t>(by) * BW + bx;
        if (pass > 2 && grid[at] != 0) { w.next[at] = grid[at]; continue; }
        int n = 0, sum = 0;
        for (int ny = std::max(0, by - 1); ny <= std::min(BH - 1, by + 1); ++ny)
          for (int nx = std::max(0, bx - 1); nx <= std::min(BW - 1, bx + 1); ++nx) {
            const int v = grid[static_cast<size_t>(ny) * BW + nx];
            if (v) { ++n; sum += v; }
          }
        if (n >= 2) {
          w.next[at] = static_cast<uint8_t>((sum + n / 2) / n);
          changed = true;
        } else {
          w.next[at] = grid[at];
        }
      }
    grid.swap(w.next);
    if (!changed) break;
  }
  for (auto& v : grid)
    if (!v) v = 128;
}

// Phase 4: the decision. 3 x 3 weights 1 2 1 / 2 4 2 / 1 2 1 against 16 T of the pixel's
// block, rows 1 .. H - 2. The edge columns use the column on the other side of the pixel in
// place of the missing one.
void DecideInk(BlockWork& w, Raster& target, int weighting) {
  const int W = w.W, H = w.H, BW = w.BW;
  int* const limit = w.limit.data();
  uint8_t* const ink = w.ink.data();
  for (int y = 1; y <= H - 2; ++y) {
    const uint8_t* a = w.g + w.rowLen * (y - 1);
    const uint8_t* c = w.g + w.rowLen * y;
    const uint8_t* b = w.g + w.rowLen * (y + 1);
    int* col = w.column.data() + 1;  // col[-1] and col[W] mirror the inner neighbours
    // Weighting 16: columns 1 2 1 summed 1 2 1; weighting 12: columns 1 1 1 summed 1 1 1,
    // the centre counted 3 more times.
    if (weighting == 16)
      for (int x = 0; x < W; ++x) col[x] = a[x] + 2 * c[x] + b[x];
    else
      for (int x = 0; x < W; ++x) col[x] = a[x] + c[x] + b[x];
    col[-1] = W > 1 ? col[1] : col[0];
    col[W] = W > 1 ? col[W - 2] : col[0];
    if (y == 1 || y % 8 == 0) {
      const uint8_t* thresholds = w.grid.data() + static_cast<size_t>(y / 8) * BW;
      for (int x = 0; x < W; ++x) limit[x] = weighting * thresholds[x >> 3];
    }
    if (weighting == 16)
      for (int x = 0; x < W; ++x) ink[x] = (col[x - 1] + 2 * col[x] + col[x + 1]) < limit[x];
    else
      for (int x = 0; x < W; ++x) ink[x] = (col[x - 1] + col[x] + col[x + 1] + 3 * c[x]) < limit[x];
    uint8_t* out = target.Row(y);
    for (int x0 = 0; x0 < W; x0 += 8) {
      uint8_t bits = 0;
      const int n = std::min(8, W - x0);
      for (int k = 0; k < n; ++k) bits |= static_cast<uint8_t>(ink[x0 + k] << (7 - k));
      out[x0 / 8] = bits;
    }
  }
}

int BlockThresholdWith(const Raster& grey, Raster& target, bool fine, int weighting) {
  if (grey.IsEmpty() || grey.bitsPerPixel != 8 || target.IsEmpty() || target.bitsPerPixel != 1 ||
      target.width != grey.width || target.height != grey.height)
    return 0;
  BlockWork work;
  if (!GatherBlockWork(grey, work)) return 0;
  if (fine) FineBlockExtremes(work);
  else WideBlockExtremes(work);
  DecideBlockThresholds(work);
  DecideInk(work, target, weighting);
  return 1;
}

}  // namespace

int BlockThreshold(const Raster& grey, Raster& target) { return BlockThresholdWith(grey, target, false, 16); }

int BlockThresholdWeighted(const Raster& grey, Raster& target, int weighting) {
  if (weighting != 16 && weighting != 12) return 0;
  return BlockThresholdWith(grey, target, false, weighting);
}

int PhotoThreshold(const Raster& grey, Raster& target) { return BlockThresholdWith(grey, target, true, 16); }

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

// ---- global thresholds and the local-window test ---------------------------------------

namespace {

bool FitsGrey(const Raster& grey, const Raster& target) {
  return !grey.IsEmpty() && grey.bitsPerPixel == 8 && !target.IsEmpty() && target.bitsPerPixel == 1 &&
         target.width == grey.width && target.height == grey.height;
}

}  // namespace

namespace {

// Grey-level counts in four partial tables, so that runs of one level do not wait on one counter.
struct LevelCounts {
  uint32_t part[4][256] = {};

  void Add(const uint8_t* __restrict p, int n) {
    int x = 0;
    for (; x + 4 <= n; x += 4) {
      ++part[0][p[x]];
      ++part[1][p[x + 1]];
      ++part[2][p[x + 2]];
      ++part[3][p[x + 3]];
    }
    for (; x < n; ++x) ++part[0][p[x]];
  }
  // hist = the counts (when `add`, hist += the counts).
  void Total(int64_t hist[256], bool add = false) const {
    for (int i = 0; i < 256; ++i)
      hist[i] = (add ? hist[i] : 0) + int64_t{part[0][i]} + part[1][i] + part[2][i] + part[3][i];
  }
};

}  // namespace

void GreyHistogram(const Raster& grey, int64_t hist[256]) {
  LevelCounts counts;
  for (int y = 0; y < grey.height; ++y) counts.Add(grey.Row(y), grey.width);
  counts.Total(hist);
}

namespace {

// Otsu's between-class value of every split level k (class one: levels 0..k) over the first
// n levels of `hist`; negative where the class probability is 0 or 1 (no split there).
std::vector<double> OtsuValues(const int64_t* hist, int n) {
  std::vector<double> v(static_cast<size_t>(n), -1.0);
  int64_t total = 0;
  double sum = 0;
  for (int i = 0; i < n; ++i) { total += hist[i]; sum += static_cast<double>(i) * hist[i]; }
  if (total == 0) return v;
  const double muT = sum / total;
  double w = 0, mu = 0;
  for (int k = 0; k < n; ++k) {
    w += static_cast<double>(hist[k]) / total;
    mu += static_cast<double>(k) * hist[k] / total;
    if (w <= 0.0 || w >= 1.0) continue;
    const double d = muT * w - mu;
    v[static_cast<size_t>(k)] = d * d / (w * (1.0 - w));
  }
  return v;
}

}  // namespace

namespace {

// Bit k of the word: pixel k of the 64 from p is below `level` (0 to 256).
#if defined(__x86_64__)
inline uint64_t DarkBits(const uint8_t* p, int level) {
  if (level >= 256) return ~uint64_t{0};
  // Unsigned v < level as a signed comparison of both shifted by 128.
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i lv = _mm_set1_epi8(static_cast<char>(level ^ 0x80));
  uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), bias);
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, lv)))) << (16 * k);
  }
  return bits;
}
#else
inline uint64_t DarkBits(const uint8_t* p, int level) {
  uint64_t bits = 0;
  for (int k = 0; k < 64; ++k) bits |= static_cast<uint64_t>(p[k] < level) << k;
  return bits;
}
#endif

// The first n (below 64) pixels from p.
inline uint64_t DarkBits(const uint8_t* p, int level, int n) {
  uint64_t bits = 0;
  for (int k = 0; k < n; ++k) bits |= static_cast<uint64_t>(p[k] < level) << k;
  return bits;
}

// Dark-run counting over words of dark bits, the rows read as one sequence: each light pixel
// closes the run before it (length 0 when the pixel before it is light too) and records its
// length when that is below 256. Only the runs are visited, not the pixels.
class RunTally {
 public:
  void Start(int64_t runs[256]) {
    runs_ = runs;
    std::fill(runs, runs + 256, 0);
  }

  // The next n (1 to 64) pixels; bits from n up are clear.
  void Add(uint64_t dark, int n) {
    pixels_ += n;
    const uint64_t afterDark = dark << 1 | (run_ > 0 ? 1 : 0);  // bit k: the pixel before k is dark
    const uint64_t valid = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    uint64_t ends = ~dark & valid & afterDark, starts = dark & ~afterDark;
    if (ends && run_ > 0) {
      Close(run_ + std::countr_zero(ends));
      ends &= ends - 1;
      run_ = 0;
    }
    for (; ends; ends &= ends - 1, starts &= starts - 1) Close(std::countr_zero(ends) - std::countr_zero(starts));
    if (dark >> (n - 1) & 1)
      run_ = starts ? n - std::countr_zero(starts) : run_ + n;
    else
      run_ = 0;
  }

  // Writes the count of length 0: the light pixels that close no run.
  void Finish() { runs_[0] = pixels_ - darkClosed_ - run_ - closed_; }

 private:
  void Close(int64_t length) {
    ++closed_;
    darkClosed_ += length;
    if (length < 256) ++runs_[length];
  }

  int64_t* runs_ = nullptr;
  int64_t run_ = 0;         // the dark run in progress
  int64_t pixels_ = 0, closed_ = 0, darkClosed_ = 0;
};

// The dark-run histograms of N levels in one pass over the image.
template <int N>
void CountRunLengthsAt(const Raster& grey, const int (&levels)[N], int64_t* const (&runs)[N]) {
  RunTally tallies[N];
  int clamped[N];
  for (int i = 0; i < N; ++i) {
    tallies[i].Start(runs[i]);
    clamped[i] = std::clamp(levels[i], 0, 256);
  }
  const int W = grey.width;
  for (int y = 0; y < grey.height; ++y) {
    const uint8_t* r = grey.Row(y);
    int x = 0;
    for (; x + 64 <= W; x += 64)
      for (int i = 0; i < N; ++i) tallies[i].Add(DarkBits(r + x, clamped[i]), 64);
    if (x < W)
      for (int i = 0; i < N; ++i) tallies[i].Add(DarkBits(r + x, clamped[i], W - x), W - x);
  }
  for (RunTally& t : tallies) t.Finish();
}

}  // namespace

void CountRunLengths(const Raster& grey, int level, int64_t runs[256]) {
  CountRunLengthsAt<1>(grey, {level}, {runs});
}

int PeakRunLength(const int64_t runs[256]) {
  int best = 0;
  for (int L = 2; L < 256; ++L)
    if (runs[L] > 0 && (best == 0 || runs[L] > runs[best])) best = L;
  return best;
}

int PeakWalkThreshold(const Raster& grey) {
  const int W = grey.width, H = grey.height;
  int64_t hist[256] = {};
  if (W > 200 && H > 200) {
    LevelCounts counts;
    for (int y = 100; y <= H - 101; ++y) counts.Add(grey.Row(y) + 100, W - 200);
    counts.Total(hist);
  }
  int peak = 0;
  for (int i = 1; i < 256; ++i)
    if (hist[i] > hist[peak]) peak = i;
  const int64_t limit = static_cast<int64_t>(W - 200) * (H - 200) / 33;
  const int step = peak >= 100 ? 1 : -1;
  int level = peak >= 100 ? 0 : 255;
  int64_t sum = 0;
  for (;; level += step) {
    sum += hist[level];
    if (sum > limit || std::abs(level - peak) < 20 || level == peak) break;
  }
  return level;
}

void CountTransitions(const Raster& grey, int64_t E[256]) {
  const int W = grey.width, H = grey.height;
  const int a = 5 * W / 100, b = 5 * H / 100;
  const int left = std::max(1, a + 1), right = W - a - 1, n = right - left + 1;
  // A transition from a lighter neighbour to a pixel g adds 1 to the levels g + 1 .. l. From
  // above (u) that is [g < k] - [max(g, u) < k] at level k; from the left it is
  // [l >= k] - [min(g, l) >= k], and along a row the pixels and their left neighbours are the
  // same but for the two ends. So E is the running sum of the histogram of min(g, l) less that
  // of max(g, u), plus each row's last pixel less the one before its first: two counts a pixel.
  // The counts are kept in four partial tables by column, so that a row of one level does not
  // wait on one counter, and go into the totals before their 32 bits could overflow.
  constexpr int kWays = 4;
  uint32_t lower[kWays][256] = {}, upper[kWays][256] = {};
  int64_t totals[256] = {};
  const auto flush = [&] {
    for (int w = 0; w < kWays; ++w)
      for (int k = 0; k < 256; ++k) {
        totals[k] += int64_t{lower[w][k]} - upper[w][k];
        lower[w][k] = upper[w][k] = 0;
      }
  };
  std::vector<uint8_t> extremes(2 * static_cast<size_t>(std::max(n, 0)));
  uint8_t* __restrict withLeft = extremes.data();
  uint8_t* __restrict withUp = withLeft + std::max(n, 0);
  int64_t pending = 0;
  for (int y = std::max(1, b + 1); y <= H - b - 1 && n > 0; ++y) {
    const uint8_t* __restrict r = grey.Row(y) + left;
    const uint8_t* __restrict up = grey.Row(y - 1) + left;
    // The extremes first, in a loop of their own that is vectorised, then the counts.
    for (int i = 0; i < n; ++i) {
      withLeft[i] = std::min(r[i], r[i - 1]);
      withUp[i] = std::max(r[i], up[i]);
    }
    ++totals[r[n - 1]];
    --totals[r[-1]];
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      // Eight levels of each kind a load; which partial table takes which does not matter.
      uint64_t mins, maxs;
      std::memcpy(&mins, withLeft + i, 8);
      std::memcpy(&maxs, withUp + i, 8);
      for (int k = 0; k < 8; ++k) {
        ++lower[k % kWays][mins >> (8 * k) & 0xFF];
        ++upper[k % kWays][maxs >> (8 * k) & 0xFF];
      }
    }
    for (; i < n; ++i) {
      ++lower[0][withLeft[i]];
      ++upper[0][withUp[i]];
    }
    pending += n;
    if (pending > (int64_t{1} << 30)) {
      flush();
      pending = 0;
    }
  }
  flush();
  int64_t run = 0;
  for (int k = 0; k < 256; ++k) {
    E[k] = run;
    run += totals[k];
  }
}

int BuildFlatnessProfile(const int64_t E[256], float F[256]) {
  std::fill(F, F + 256, 0.0f);
  int64_t emax = 0;
  for (int k = 0; k < 256; ++k) emax = std::max(emax, E[k]);
  if (emax == 0) return 0;
  const double d = 10 * static_cast<double>(emax) * 3 * 0.01;
  for (int i = 11; i <= 245; ++i) {
    double sum = 0;
    for (int k = i - 10; k <= i + 10; ++k) sum += static_cast<double>(std::llabs(E[i] - E[k]));
    F[i] = static_cast<float>(1000.0 * std::exp(-0.5 * (sum / d) * (sum / d)));
  }
  return 1;
}

int SelectThreshold(const Raster& grey, const int64_t E[256], const float F[256], int valid,
                    std::vector<int>* candidates) {
  const int W = grey.width, H = grey.height;
  std::vector<int> peaks;
  if (valid) {
    // Flat segments, [start, end).
    std::vector<int> starts, ends;
    bool open = false;
    for (int i = 0; i < 256; ++i) {
      if (!open && F[i] >= 100.0f) { starts.push_back(i); open = true; }
      else if (open && F[i] < 100.0f) { ends.push_back(i); open = false; }
    }
    if (open) starts.pop_back();  // still open at the top: not a segment
    for (size_t j = 0; j < starts.size(); ++j) {
      float m = 0;
      for (int c = starts[j]; c < ends[j]; ++c) m = std::max(m, F[c]);
      const double t2 = m * (1.0 - 10 * 0.01);
      for (int c = ends[j]; c > starts[j]; --c)
        if (F[c] > t2 && c < 255 && F[c + 1] < t2) { ends[j] = c; break; }
      for (int c = starts[j]; c < ends[j]; ++c)
        if (F[c] > t2 && c > 0 && F[c - 1] < t2) { starts[j] = c; break; }
    }
    for (size_t j = 1; j < starts.size();) {
      if (starts[j] - ends[j - 1] < 20) {
        ends[j - 1] = ends[j];
        starts.erase(starts.begin() + static_cast<long>(j));
        ends.erase(ends.begin() + static_cast<long>(j));
      } else {
        ++j;
      }
    }
    for (size_t j = 0; j < starts.size(); ++j) {
      const int top = std::min(ends[j], 255);
      int best = top;
      for (int c = top; c >= std::max(starts[j], top - 40); --c)
        if (F[c] > F[best]) best = c;
      peaks.push_back(best);
    }
    // Weak and extreme candidates.
    int64_t strongest = 0;
    for (int p : peaks) strongest = std::max(strongest, E[p]);
    const int64_t limit = strongest / 10;
    if (peaks.size() > 1 && (E[peaks.back()] < limit || peaks.back() > 235)) peaks.pop_back();
    if (!peaks.empty() && (E[peaks.front()] < limit || peaks.front() < 60)) peaks.erase(peaks.begin());
    while (!peaks.empty() && peaks.back() >= 220) peaks.pop_back();
  }
  if (candidates) *candidates = peaks;
  if (peaks.size() == 1) return peaks[0];
  if (peaks.size() > 1) {
    int64_t last[256], before[256];
    CountRunLengthsAt<2>(grey, {peaks[peaks.size() - 1], peaks[peaks.size() - 2]}, {last, before});
    const int u = PeakRunLength(last);
    const int v = PeakRunLength(before);
    if (std::abs(v - 3) < std::abs(u - 3)) return peaks[peaks.size() - 2];
    return u <= 10 ? peaks.back() : 128;
  }
  // Otsu over the whole image; pure white left out when it is at least half of it.
  int64_t hist[256];
  GreyHistogram(grey, hist);
  const int64_t total = static_cast<int64_t>(W) * H;
  const int n = 2 * hist[255] >= total ? 255 : 256;
  const std::vector<double> v = OtsuValues(hist, n);
  int level = -1;
  for (int k = 1; k < n; ++k)
    if (v[static_cast<size_t>(k)] >= 0 && (level < 0 || v[static_cast<size_t>(k)] >= v[static_cast<size_t>(level)])) level = k;
  if (level >= 0) return level;
  int mode = 0;
  for (int i = 1; i < 256; ++i)
    if (hist[i] > hist[mode]) mode = i;
  return mode - 1;
}

int TransitionThreshold(const Raster& grey) {
  int64_t E[256];
  float F[256];
  CountTransitions(grey, E);
  const int valid = BuildFlatnessProfile(E, F);
  return SelectThreshold(grey, E, F, valid, nullptr);
}

void OtsuPair(const int64_t hist[256], int& t1, int& t2) {
  std::vector<double> v = OtsuValues(hist, 256);
  t1 = 0;
  double best = std::max(0.0, v[0]);
  for (int k = 1; k < 256; ++k)
    if (v[static_cast<size_t>(k)] >= 0 && v[static_cast<size_t>(k)] >= best) { best = v[static_cast<size_t>(k)]; t1 = k; }
  t2 = t1;
  if (t1 > 0) {
    v = OtsuValues(hist, t1);
    best = std::max(0.0, v[0]);
    for (int k = 1; k < t1; ++k)
      if (v[static_cast<size_t>(k)] > best) { best = v[static_cast<size_t>(k)]; t2 = k; }
  }
}

int OtsuRunThreshold(const Raster& grey) {
  int64_t hist[256];
  GreyHistogram(grey, hist);
  int t1 = 0, t2 = 0;
  OtsuPair(hist, t1, t2);
  int64_t r1[256], r2[256];
  CountRunLengthsAt<2>(grey, {t1, t2}, {r1, r2});
  return OtsuRunChoice(t1, t2, r1, r2);
}

int OtsuRunChoice(int t1, int t2, const int64_t r1[256], const int64_t r2[256]) {
  // Each level's own most frequent run length; 0 for a level without runs of 2 to 255.
  const int m1 = PeakRunLength(r1), m2 = PeakRunLength(r2);
  if (m1 < m2) return t1;  // the darker level found longer typical runs: keep the plain Otsu level
  const double A = static_cast<double>(r2[m2]), B = static_cast<double>(r1[m1]);
  if (A <= 0 || B <= 0) return (t1 + t2) / 2;
  int64_t m = r2[1];
  for (int L = 1; L < m2; ++L)
    if (r2[L] > 0 && r2[L] < m) m = r2[L];
  double s1 = 0, s2 = 0;
  for (int L = 10; L < 256; ++L) { s1 += static_cast<double>(r1[L]); s2 += static_cast<double>(r2[L]); }
  if (m / A < 0.55 && s2 / A < 0.6) return t2;
  if (m / A > 0.55 && s1 / B < 1.0 && A / B < 0.4) return t1;
  return (t1 + t2) / 2;
}

int ApplyThreshold(const Raster& grey, Raster& target, int threshold) {
  if (!FitsGrey(grey, target)) return 0;
  const int W = grey.width, level = std::clamp(threshold, 0, 256);
  if (level == 0) return 1;
  for (int y = 0; y < grey.height; ++y) {
    const uint8_t* r = grey.Row(y);
    uint8_t* t = target.Row(y);
    for (int x = 0; x < W; x += 64) {
      const int n = std::min(64, W - x);
      uint64_t bits = n == 64 ? DarkBits(r + x, level) : DarkBits(r + x, level, n);
      // Pixel k is bit k; in the target the leftmost pixel of a byte is its top bit.
      bits = (bits >> 1 & 0x5555555555555555u) | (bits & 0x5555555555555555u) << 1;
      bits = (bits >> 2 & 0x3333333333333333u) | (bits & 0x3333333333333333u) << 2;
      bits = (bits >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (bits & 0x0F0F0F0F0F0F0F0Fu) << 4;
      uint8_t* out = t + x / 8;
      if (n == 64 && std::endian::native == std::endian::little) {
        uint64_t old;
        std::memcpy(&old, out, 8);
        old |= bits;
        std::memcpy(out, &old, 8);
      } else {
        for (int k = 0; k < (n + 7) / 8; ++k) out[k] = static_cast<uint8_t>(out[k] | bits >> (8 * k));
      }
    }
  }
  return 1;
}

WindowSums::WindowSums(const Raster& grey, int halfSize) : grey_(grey), s_(halfSize), next_(halfSize) {
  const int W = grey.width, n = 2 * halfSize + 1;
  rows_ = n;
  column_.assign(static_cast<size_t>(std::max(W, 0)), 0);
  ring_.assign(static_cast<size_t>(rows_) * std::max(W, 0), 0);
}

bool WindowSums::Advance() {
  const int W = grey_.width, H = grey_.height, s = s_, n = 2 * s + 1;
  const int r = next_;
  if (r < s || r > H - s - 1 || W < n) return false;
  if (r == s) {
    std::fill(column_.begin(), column_.end(), 0);
    for (int y = 0; y < n; ++y) {
      const uint8_t* p = grey_.Row(y);
      for (int x = 0; x < W; ++x) column_[static_cast<size_t>(x)] += p[x];
    }
  } else {
    const uint8_t* enter = grey_.Row(r + s);
    const uint8_t* leave = grey_.Row(r - s - 1);
    for (int x = 0; x < W; ++x) column_[static_cast<size_t>(x)] += enter[x] - leave[x];
  }
  int32_t* out = &ring_[static_cast<size_t>(r % rows_) * W];
  int32_t sum = 0;
  for (int x = 0; x < n; ++x) sum += column_[static_cast<size_t>(x)];
  out[s] = sum;
  for (int x = s + 1; x < W - s; ++x) {
    sum += column_[static_cast<size_t>(x + s)] - column_[static_cast<size_t>(x - s - 1)];
    out[x] = sum;
  }
  ++next_;
  return true;
}

namespace {

// One row of the local-window test where a window is darker-marked when its sum is at least
// base + step * the pixel's level: 1 in verdict[x] for ink, x0 <= x < x1.
CARD_LUMA_CLONES void DecideWindowsLinear(const uint8_t* __restrict r, const int32_t* __restrict up,
                                          const int32_t* __restrict mid, const int32_t* __restrict down, int w,
                                          int x0, int x1, int32_t base, int32_t step,
                                          uint8_t* __restrict verdict) {
  for (int x = x0; x < x1; ++x) {
    const int32_t n = base + step * r[x];
    const int across = (mid[x - w] >= n) & (mid[x + w] >= n), along = (up[x] >= n) & (down[x] >= n);
    const int rising = (down[x - w] >= n) & (up[x + w] >= n), falling = (up[x - w] >= n) & (down[x + w] >= n);
    verdict[x] = static_cast<uint8_t>((across | along) & (rising | falling));
  }
}

}  // namespace

int LocalWindowBinarise(const Raster& grey, Raster& target, int halfWindow, double contrast) {
  if (!FitsGrey(grey, target) || halfWindow < 1) return 0;
  const int W = grey.width, H = grey.height, w = halfWindow, side = 2 * w + 1;
  if (W < side || H < side) return 1;
  const int64_t area = static_cast<int64_t>(side) * side;
  // A window is darker-marked when its mean less the pixel's level exceeds the contrast, in
  // double; for each level the smallest window sum that does so.
  int64_t need[256];
  for (int g = 0; g < 256; ++g) {
    int64_t lo = 0, hi = 255 * area + 1;
    while (lo < hi) {
      const int64_t mid = (lo + hi) / 2;
      if (static_cast<double>(mid) / static_cast<double>(area) - g > contrast) hi = mid;
      else lo = mid + 1;
    }
    need[g] = lo;
  }
  // With the usual parameters the smallest sums rise by the window's area from level to level
  // (up to one above the largest sum, which no window reaches either way), and the test runs
  // without lookups or branches over a row of verdicts.
  const int64_t never = 255 * area + 1;
  bool linear = need[0] + 255 * area <= INT32_MAX;
  for (int g = 0; g < 256 && linear; ++g) {
    const int64_t n = need[0] + g * area;
    linear = need[g] == n || (need[g] == never && n >= never);
  }
  const int x0 = 2 * w, x1 = W - 2 * w;
  std::vector<uint8_t> verdict(static_cast<size_t>(W) + 8, 0);
  WindowSums sums(grey, w);
  for (int y = 2 * w; y < H - 2 * w; ++y) {
    while (sums.Next() <= y + w && sums.Advance()) {
    }
    const int32_t* up = sums.Row(y - w);
    const int32_t* mid = sums.Row(y);
    const int32_t* down = sums.Row(y + w);
    const uint8_t* r = grey.Row(y);
    if (linear) {
      DecideWindowsLinear(r, up, mid, down, w, x0, x1, static_cast<int32_t>(need[0]), static_cast<int32_t>(area),
                          verdict.data());
    } else {
      for (int x = x0; x < x1; ++x) {
        const int64_t n = need[r[x]];
        const bool straight = (up[x] >= n && down[x] >= n) || (mid[x - w] >= n && mid[x + w] >= n);
        const bool diagonal = (down[x - w] >= n && up[x + w] >= n) || (up[x - w] >= n && down[x + w] >= n);
        verdict[static_cast<size_t>(x)] = straight && diagonal;
      }
    }
    // The verdicts (0 outside x0..x1) into the row's bits, eight at a time.
    uint8_t* t = target.Row(y);
    const uint8_t* v = verdict.data();
    for (int b = x0 / 8; b < (x1 + 7) / 8; ++b) {
      const uint8_t* e = v + 8 * b;
      t[b] = static_cast<uint8_t>(t[b] | e[0] << 7 | e[1] << 6 | e[2] << 5 | e[3] << 4 | e[4] << 3 | e[5] << 2 |
                                  e[6] << 1 | e[7]);
    }
  }
  return 1;
}

int BlockLevel(int n, const int64_t H[256]) {
  // Levels from white down while a quarter of the block is not exceeded.
  int64_t sum = 0;
  int u = 0, q = 0;
  for (int i = 255; i >= 0; --i) {
    if (sum + H[i] > n / 4) break;
    sum += H[i];
    u = i;
    if (sum <= n / 6) q = i;
  }
  int lo = 0, hi = 0;
  int64_t below = 0;
  for (int i = 0; i < 256; ++i) {
    if (below > 50) { lo = i; break; }
    below += H[i];
  }
  int64_t above = 0;
  for (int i = 255; i >= 0; --i) {
    if (above > 50) { hi = i; break; }
    above += H[i];
  }
  if (hi < 100) return 0;
  const int64_t a = n / std::max(hi - lo, 50);
  // Peaks: runs of more than 4 levels whose counts exceed a; first level and the one after.
  std::vector<std::pair<int, int>> peaks;
  for (int i = 0; i < 256 && peaks.size() < 32;) {
    if (H[i] <= a) { ++i; continue; }
    int j = i;
    while (j < 256 && H[j] > a) ++j;
    if (j - i > 4) peaks.emplace_back(i, j);
    i = j;
  }
  if (peaks.empty()) return (q + u) / 2;
  std::vector<std::pair<int, int>> valleys;  // (e, s)
  for (size_t k = 0; k + 1 < peaks.size(); ++k) {
    const int e = peaks[k].second, st = peaks[k + 1].first, f = peaks[k + 1].second;
    if (st - e >= std::min(f / 8, 15)) valleys.emplace_back(e, st);
    if (st > 100 && f - peaks[0].first < 8) peaks[k + 1].second = e;
  }
  valleys.emplace_back(peaks.back().second, peaks.back().second);
  const int V1 = valleys[0].first, S1 = valleys[0].second;
  if (valleys.size() == 1) {
    if (hi < 110) return (2 * hi - lo + 128) / 2;
    if (V1 >= u) return V1 + (hi - V1) / 3;
    return std::max(u, V1 + (hi - u) / 2);
  }
  const int V2 = valleys[1].first;
  if (V2 < 120) return V2 + (hi - V2) / 3;
  if (valleys.size() == 2) return u < V1 ? V1 + (hi - V1) / 2 : V1 + (S1 - V1) / 2;
  return u + (hi - u) / 2;
}

void FindBrightBounds(const Raster& grey, int& left, int& top, int& right, int& bottom) {
  const int W = grey.width, H = grey.height, M = 300;
  auto bright = [&](int x, int y) { return grey.Row(y)[x] > 200; };
  top = M;
  for (int y = M, count = 0; y < H - M; ++y) {
    for (int x = M; x <= W - M - 1; ++x) count += bright(x, y);
    if (count >= 2) { top = std::max(y - 2, M); break; }
  }
  bottom = H - M;
  for (int y = H - M - 1, count = 0; y > top && y >= 0; --y) {
    for (int x = M; x <= W - M - 1; ++x) count += bright(x, y);
    if (count >= 2) { bottom = std::min(y + 2, H - M); break; }
  }
  left = M;
  for (int x = M, count = 0; x < W - M; ++x) {
    for (int y = top; y < bottom; ++y) count += bright(x, y);
    if (count >= 2) { left = std::max(x - 2, M); break; }
  }
  right = W - M;
  for (int x = W - M - 1, count = 0; x > left && x >= 0; --x) {
    for (int y = top; y < bottom; ++y) count += bright(x, y);
    if (count >= 2) { right = std::min(x + 2, W - M); break; }
  }
}

int EstimateBlockOffset(const Raster& grey, const int* rect) {
  int l, t, r, b;
  if (rect) { l = rect[0]; t = rect[1]; r = rect[2]; b = rect[3]; }
  else FindBrightBounds(grey, l, t, r, b);
  l = std::max(l, 0);
  t = std::max(t, 0);
  const int across = std::max(0, (std::min(r, grey.width) - l) / 300);
  const int down = std::max(0, (std::min(b, grey.height) - t) / 40);
  int64_t sum = 0;
  int count = 0;
  for (int by = 0; by < down; ++by)
    for (int bx = 0; bx < across; ++bx) {
      int64_t hist[256] = {};
      for (int y = t + 40 * by; y < t + 40 * by + 40; ++y) {
        const uint8_t* row = grey.Row(y) + l + 300 * bx;
        for (int x = 0; x < 300; ++x) ++hist[row[x]];
      }
      const int level = BlockLevel(12000, hist);
      if (level) { sum += level; ++count; }
    }
  return count ? static_cast<int>(sum / count) - 128 : 0;
}

int NiblackBinarise(const Raster& grey, Raster& target, int s, int globalLevel, Raster* greyOut) {
  if (!FitsGrey(grey, target) || s < 0) return 0;
  const int W = grey.width, H = grey.height, n = 2 * s + 1;
  if (greyOut && (greyOut->IsEmpty() || greyOut->bitsPerPixel != 8 || greyOut->width != W || greyOut->height != H))
    return 0;
  if (greyOut)
    for (int y = 0; y < H; ++y) std::memset(greyOut->Row(y), 255, static_cast<size_t>(W));
  if (W < n || H < n) return 1;
  const double area = static_cast<double>(n) * n;
  // Column sums of levels and of squared levels over the n rows around the row.
  std::vector<int64_t> sum(static_cast<size_t>(W), 0), square(static_cast<size_t>(W), 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < W; ++x) {
      const int v = grey.Row(y)[x];
      sum[static_cast<size_t>(x)] += v;
      square[static_cast<size_t>(x)] += v * v;
    }
  for (int y = s; y <= H - s - 1; ++y) {
    if (y > s) {
      const uint8_t* enter = grey.Row(y + s);
      const uint8_t* leave = grey.Row(y - s - 1);
      for (int x = 0; x < W; ++x) {
        sum[static_cast<size_t>(x)] += enter[x] - leave[x];
        square[static_cast<size_t>(x)] += enter[x] * enter[x] - leave[x] * leave[x];
      }
    }
    int64_t ws = 0, wq = 0;
    for (int x = 0; x < n; ++x) { ws += sum[static_cast<size_t>(x)]; wq += square[static_cast<size_t>(x)]; }
    const uint8_t* row = grey.Row(y);
    uint8_t* t = target.Row(y);
    uint8_t* out = greyOut ? greyOut->Row(y) : nullptr;
    for (int x = s; x <= W - s - 1; ++x) {
      if (x > s) {
        ws += sum[static_cast<size_t>(x + s)] - sum[static_cast<size_t>(x - s - 1)];
        wq += square[static_cast<size_t>(x + s)] - square[static_cast<size_t>(x - s - 1)];
      }
      const int g = row[x];
      if (g > globalLevel) {
        if (out) out[x] = static_cast<uint8_t>(g);
        continue;
      }
      if (g < 40) {
        SetInk(t, x);
        continue;
      }
      const double m = static_cast<double>(ws) / area;
      const double v = static_cast<double>(wq) / area - m * m;
      if (m - 0.2 * std::sqrt(std::max(v, 0.0)) > g) SetInk(t, x);
      else if (out) out[x] = static_cast<uint8_t>(g);
    }
  }
  return 1;
}

// ---- grey filters of the local-window family ---------------------------------------------

namespace {

// The mean of the window's values whose bits above the lowest two differ from those of both the
// smallest and the largest value seen; false when none is left.
bool RobustMean(const Raster& g, int x, int y, int r, int& least, int& most, int& mean) {
  for (int yy = y - r; yy <= y + r; ++yy)
    for (int xx = x - r; xx <= x + r; ++xx) {
      least = std::min(least, static_cast<int>(g.Row(yy)[xx]));
      most = std::max(most, static_cast<int>(g.Row(yy)[xx]));
    }
  int sum = 0, n = 0;
  for (int yy = y - r; yy <= y + r; ++yy)
    for (int xx = x - r; xx <= x + r; ++xx) {
      const int v = g.Row(yy)[xx];
      if ((v >> 2) == (most >> 2) || (v >> 2) == (least >> 2)) continue;
      sum += v;
      ++n;
    }
  if (!n) return false;
  mean = sum / n;
  return true;
}

}  // namespace

int RemoveImpulseNoise(Raster& grey) {
  if (grey.IsEmpty() || grey.bitsPerPixel != 8) return 0;
  Raster copy;
  if (!copy.CopyFrom(grey)) return 0;
  const int W = grey.width, H = grey.height;
  for (int y = 5; y <= H - 6; ++y)
    for (int x = 5; x <= W - 6; ++x) {
      int least = 255, most = 0, m = 0;
      if (!RobustMean(grey, x, y, 1, least, most, m) && !RobustMean(grey, x, y, 2, least, most, m))
        m = (copy.Row(y)[x - 1] + copy.Row(y - 1)[x - 1] + copy.Row(y - 1)[x] + copy.Row(y - 1)[x + 1]) / 4;
      const int p = grey.Row(y)[x];
      copy.Row(y)[x] = static_cast<uint8_t>(std::abs(m - p) > 30 ? m : p);
    }
  for (int y = 5; y <= H - 6; ++y)
    if (W > 5) std::memcpy(grey.Row(y) + 5, copy.Row(y) + 5, static_cast<size_t>(W - 5));
  return 1;
}

int MarkEdges(Raster& grey, int s, double limit) {
  if (grey.IsEmpty() || grey.bitsPerPixel != 8 || s < 0) return 0;
  const int W = grey.width, H = grey.height;
  if (W < 2 * s + 2 || H < 2 * s + 2) return 1;
  const double area = (2.0 * s + 1) * (2.0 * s + 1);
  // Every window mean first: the marks are written over the source.
  std::vector<double> mean(static_cast<size_t>(W) * H, 0.0);
  WindowSums sums(grey, s);
  while (sums.Next() <= H - s - 1 && sums.Advance()) {
    const int r = sums.Next() - 1;
    const int32_t* row = sums.Row(r);
    for (int x = s; x < W - s; ++x) mean[static_cast<size_t>(r) * W + x] = row[x] / area;
  }
  auto M = [&](int x, int y) { return mean[static_cast<size_t>(y) * W + x]; };
  for (int y = s; y <= H - s - 2; ++y) {
    uint8_t* out = grey.Row(y);
    for (int x = s; x <= W - s - 2; ++x) {
      const double e = std::fabs(M(x, y) - M(x + 1, y + 1)) + std::fabs(M(x, y + 1) - M(x + 1, y));
      out[x] = e > limit ? 255 : 0;
    }
  }
  return 1;
}

int MaxMinFilter(Raster& grey, int s) {
  if (grey.IsEmpty() || grey.bitsPerPixel != 8) return 0;
  if (s < 1) return 1;
  const int W = grey.width, H = grey.height;
  Raster a, b;
  if (!a.CopyFrom(grey) || !b.CopyFrom(grey)) return 0;
  // Stage 1 into b: the largest value on the border of each square; stage 2 into a: the
  // smallest value of each square of stage 1; pixels within s of an edge keep their values.
  for (int y = s; y < H - s; ++y)
    for (int x = s; x < W - s; ++x) {
      int most = 0;
      for (int k = -s; k <= s; ++k) {
        most = std::max({most, static_cast<int>(grey.Row(y - s)[x + k]), static_cast<int>(grey.Row(y + s)[x + k]),
                         static_cast<int>(grey.Row(y + k)[x - s]), static_cast<int>(grey.Row(y + k)[x + s])});
      }
      b.Row(y)[x] = static_cast<uint8_t>(most);
    }
  for (int y = s; y < H - s; ++y)
    for (int x = s; x < W - s; ++x) {
      int least = 255;
      for (int yy = y - s; yy <= y + s; ++yy)
        for (int xx = x - s; xx <= x + s; ++xx) least = std::min(least, static_cast<int>(b.Row(yy)[xx]));
      a.Row(y)[x] = static_cast<uint8_t>(least);
    }
  for (int y = s; y < H - s; ++y)
    for (int x = s; x < W - s; ++x) grey.Row(y)[x] = std::min(grey.Row(y)[x], a.Row(y)[x]);
  return 1;
}

int Binarise(const Raster& grey, Raster& target, int method) {
  if (!FitsGrey(grey, target)) return 0;
  switch (method) {
    case 0: return ApplyThreshold(grey, target, PeakWalkThreshold(grey));
    case 1: return ApplyThreshold(grey, target, TransitionThreshold(grey));
    case 2: return LocalWindowBinarise(grey, target, 4, 20.0);
    case 3:
    case 4: return 1;
    case 5: return ApplyThreshold(grey, target, OtsuRunThreshold(grey));
    case 6: return BlockThreshold(grey, target);
    default: return 0;
  }
}

// ---- photographed cards: sharpening, the desk frame and the skew ------------------------

void Sharpen(Raster& grey) {
  const int W = grey.width, H = grey.height;
  if (grey.IsEmpty() || grey.bitsPerPixel != 8 || W < 1 || H < 1) return;
  // Tent weights 1 2 3 2 1 across, then down: 81 in all.
  std::vector<int32_t> across(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y) {
    const uint8_t* r = grey.Row(y);
    int32_t* a = &across[static_cast<size_t>(y) * W];
    for (int x = 0; x < W; ++x) {
      auto at = [&](int dx) { return static_cast<int32_t>(r[std::clamp(x + dx, 0, W - 1)]); };
      a[x] = at(-2) + 2 * at(-1) + 3 * at(0) + 2 * at(1) + at(2);
    }
  }
  for (int y = 0; y < H; ++y) {
    auto row = [&](int dy) { return &across[static_cast<size_t>(std::clamp(y + dy, 0, H - 1)) * W]; };
    const int32_t *a = row(-2), *b = row(-1), *c = row(0), *d = row(1), *e = row(2);
    uint8_t* out = grey.Row(y);
    for (int x = 0; x < W; ++x) {
      const int32_t mean9 = a[x] + 2 * b[x] + 3 * c[x] + 2 * d[x] + e[x];  // 81 times the mean
      const int32_t v = (2 * 81 * out[x] - mean9 + 40) / 81;
      out[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

long ClearEdgeFrame(Raster& bits) {
  const int W = bits.width, H = bits.height;
  if (bits.IsEmpty() || bits.bitsPerPixel != 1 || W < 8 || H < 8) return 0;
  // The outermost rows may have been left paper by the binarisation: look one pixel in. A
  // desk shows on every side, mostly dark; a dark band along some edges is no frame.
  auto rowInk = [&](int y) {
    int ink = 0;
    for (int x = 0; x < W; ++x) ink += InkAt(bits.Row(y), x);
    return ink;
  };
  auto columnInk = [&](int x) {
    int ink = 0;
    for (int y = 0; y < H; ++y) ink += InkAt(bits.Row(y), x);
    return ink;
  };
  const int top = rowInk(1), bottom = rowInk(H - 2), left = columnInk(1), right = columnInk(W - 2);
  if (4 * std::min(top, bottom) < W || 4 * std::min(left, right) < H ||
      top + bottom + left + right < W + H)
    return 0;

  std::vector<uint8_t> mark;
  std::vector<int32_t> todo;
  try {
    mark.assign(static_cast<size_t>(W) * H, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  auto at = [W](int x, int y) { return static_cast<size_t>(y) * W + x; };
  auto seed = [&](int x, int y) {
    if (!InkAt(bits.Row(y), x) || mark[at(x, y)]) return;
    mark[at(x, y)] = 1;
    todo.push_back(static_cast<int32_t>(at(x, y)));
  };
  for (int x = 0; x < W; ++x) {
    for (int y : {0, 1, H - 2, H - 1}) seed(x, y);
  }
  for (int y = 0; y < H; ++y) {
    for (int x : {0, 1, W - 2, W - 1}) seed(x, y);
  }
  const long limit = static_cast<long>(W) * H / 3;
  long count = 0;
  while (!todo.empty()) {
    const int32_t p = todo.back();
    todo.pop_back();
    if (++count > limit) return 0;
    const int x = p % W, y = p / W;
    for (int ny = std::max(0, y - 1); ny <= std::min(H - 1, y + 1); ++ny)
      for (int nx = std::max(0, x - 1); nx <= std::min(W - 1, x + 1); ++nx) seed(nx, ny);
  }
  for (int y = 0; y < H; ++y) {
    uint8_t* r = bits.Row(y);
    const uint8_t* m = &mark[at(0, y)];
    for (int x = 0; x < W; ++x)
      if (m[x]) r[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }
  return count;
}

double MeasureSkew(const Raster& bits, double limit, double step) {
  const int W = bits.width, H = bits.height;
  if (bits.IsEmpty() || bits.bitsPerPixel != 1 || W < 16 || H < 16 || limit <= 0 || step <= 0)
    return 0.0;
  std::vector<int32_t> xs, ys;
  for (int y = 0; y < H; ++y) {
    const uint8_t* r = bits.Row(y);
    for (int x = 0; x < W; ++x) {
      if (r[x >> 3] == 0) {
        x |= 7;
        continue;
      }
      if (InkAt(r, x)) {
        xs.push_back(x);
        ys.push_back(y);
      }
    }
  }
  if (xs.size() < 200) return 0.0;
  // A sample of the ink pixels is enough for a large page.
  const size_t stride = xs.size() > 150000 ? xs.size() / 150000 + 1 : 1;
  std::vector<double> sx, sy;  // the sample, converted once for every slope
  sx.reserve(xs.size() / stride + 1);
  sy.reserve(xs.size() / stride + 1);
  for (size_t i = 0; i < xs.size(); i += stride) {
    sx.push_back(xs[i]);
    sy.push_back(ys[i]);
  }
  const int steps = static_cast<int>(limit / step + 0.5);
  const double maxSlope = std::tan(steps * step * 3.14159265358979 / 180.0);
  const int offset = static_cast<int>(maxSlope * W) + 2;
  std::vector<int32_t> profile(static_cast<size_t>(H + 2 * offset + 2));
  const int lastRow = static_cast<int>(profile.size()) - 1;
  // std::lround (halves away from zero) without the library call: the fraction a double
  // keeps after its truncation is exact.
  auto roundHalfAway = [](double v) {
    auto whole = static_cast<long>(v);
    const double fraction = v - static_cast<double>(whole);
    if (fraction >= 0.5) ++whole;
    else if (fraction <= -0.5) --whole;
    return whole;
  };
  // The sharpness of the row profile of ink along lines of the given slope: the sum of the
  // squared counts, which is largest when the lines of text fall into the fewest rows.
  auto sharpness = [&](int k) {
    const double slope = std::tan(k * step * 3.14159265358979 / 180.0);
    std::fill(profile.begin(), profile.end(), 0);
    for (size_t i = 0; i < sx.size(); ++i) {
      const int row = static_cast<int>(roundHalfAway(sy[i] + slope * sx[i])) + offset;
      ++profile[static_cast<size_t>(std::clamp(row, 0, lastRow))];
    }
    double sum = 0;
    for (int32_t c : profile) sum += static_cast<double>(c) * c;
    return sum;
  };
  const double level = sharpness(0);
  int best = 0;
  double bestValue = level;
  for (int k = -steps; k <= steps; ++k) {
    if (k == 0) continue;
    const double v = sharpness(k);
    if (v > bestValue) bestValue = v, best = k;
  }
  // A slope must sharpen the profile clearly; noise alone moves it by a fraction of a percent.
  if (bestValue < level * 1.02) return 0.0;
  return best * step;
}

}  // namespace imagecodec
