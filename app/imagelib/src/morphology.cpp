#include "imagelib/morphology.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bit_runs.h"
#include "imagecodec/ops.h"

using imagecodec::InkAt;
using imagecodec::Raster;
using imagelib_detail::ForEachRun;
using imagelib_detail::NextBit;
using imagelib_detail::PaintSpan;
using imagelib_detail::PrevBit;

namespace imagelib_detail {

void FillFromSeed(Raster& image, int x, int y, bool eightConnected, PixelCallback callback, int user) {
  const bool old = InkAt(image.Row(y), x);
  const int w = image.width, h = image.height;
  std::vector<std::pair<int, int>> stack{{x, y}};
  int counter = 0;
  while (!stack.empty()) {
    const auto [px, py] = stack.back();
    stack.pop_back();
    uint8_t* row = image.Row(py);
    if (InkAt(row, px) != old) continue;  // painted since it was pushed
    const int t = PrevBit(row, px - 1, 0, !old);
    const int r = NextBit(row, px + 1, w, !old);
    PaintSpan(row, t + 1, r, !old);
    if (callback)
      for (int c = t + 1; c < r; ++c) callback(counter++, c, py, user);
    const int lo = eightConnected ? std::max(t, 0) : t + 1;
    const int hi = eightConnected ? std::min(r, w - 1) : std::min(r - 1, w - 1);
    for (const int ny : {py - 1, py + 1}) {
      if (ny < 0 || ny >= h) continue;
      const uint8_t* next = image.Row(ny);
      int c = lo;
      while (c <= hi) {
        const int s = NextBit(next, c, hi + 1, old);
        if (s > hi) break;
        const int e = NextBit(next, s + 1, hi + 1, !old);
        stack.emplace_back(e - 1, ny);
        c = e + 1;
      }
    }
  }
}

}  // namespace imagelib_detail

namespace {

// dst row i = op over src rows i + offset .. i + offset + length - 1 (rows outside the image
// read as `outside`), for every byte of the rows: the van Herk / Gil-Werman running form, three
// passes whatever the length.
void VerticalWindow(Raster& image, int offset, int length, bool isAnd, uint8_t outside) {
  const int h = image.height;
  const size_t n = static_cast<size_t>(image.stride);
  // Only rows offset .. h - 1 + offset + length - 1 are read; work on that range in blocks.
  const int first = offset, last = h - 1 + offset + length - 1;
  const int count = last - first + 1;
  std::vector<uint8_t> src(static_cast<size_t>(count) * n), pre(src.size()), suf(src.size());
  for (int t = 0; t < count; ++t) {
    const int y = first + t;
    uint8_t* out = src.data() + static_cast<size_t>(t) * n;
    if (y >= 0 && y < h)
      std::memcpy(out, image.Row(y), n);
    else
      std::memset(out, outside, n);
  }
  auto combine = [isAnd](uint8_t* out, const uint8_t* a, const uint8_t* b, size_t len) {
    if (isAnd)
      for (size_t k = 0; k < len; ++k) out[k] = a[k] & b[k];
    else
      for (size_t k = 0; k < len; ++k) out[k] = a[k] | b[k];
  };
  for (int b0 = 0; b0 < count; b0 += length) {
    const int b1 = std::min(b0 + length, count);
    std::memcpy(pre.data() + static_cast<size_t>(b0) * n, src.data() + static_cast<size_t>(b0) * n, n);
    for (int t = b0 + 1; t < b1; ++t)
      combine(pre.data() + static_cast<size_t>(t) * n, pre.data() + static_cast<size_t>(t - 1) * n,
              src.data() + static_cast<size_t>(t) * n, n);
    std::memcpy(suf.data() + static_cast<size_t>(b1 - 1) * n, src.data() + static_cast<size_t>(b1 - 1) * n, n);
    for (int t = b1 - 2; t >= b0; --t)
      combine(suf.data() + static_cast<size_t>(t) * n, suf.data() + static_cast<size_t>(t + 1) * n,
              src.data() + static_cast<size_t>(t) * n, n);
  }
  // Window of row i: t = i .. i + length - 1 (in work rows); its start's suffix and its end's
  // prefix cover it, being in the same or in consecutive blocks.
  for (int i = 0; i < h; ++i)
    combine(image.Row(i), suf.data() + static_cast<size_t>(i) * n,
            pre.data() + static_cast<size_t>(i + length - 1) * n, n);
}

}  // namespace

bool CRunMorphology::Usable() const { return !source_->IsEmpty() && source_->bitsPerPixel == 1; }

int CRunMorphology::DilateRows(int length) {
  if (!Usable()) return 0;
  if (length <= 1) return 1;
  const int w = source_->width;
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < source_->height; ++y) {
    uint8_t* row = source_->Row(y);
    runs.clear();
    ForEachRun(row, 0, w, [&](int s, int e) { runs.emplace_back(s, e); });
    for (const auto& [s, e] : runs) PaintSpan(row, std::max(s - length + 1, 0), s, true);
  }
  return 1;
}

int CRunMorphology::ErodeRows(int length) {
  if (!Usable()) return 0;
  if (length <= 1) return 1;
  const int w = source_->width;
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < source_->height; ++y) {
    uint8_t* row = source_->Row(y);
    runs.clear();
    ForEachRun(row, 0, w, [&](int s, int e) { runs.emplace_back(s, e); });
    // A run that starts the row has nothing on its left to wear it away.
    for (const auto& [s, e] : runs)
      if (s > 0) PaintSpan(row, s, std::min(s + length - 1, e), false);
  }
  return 1;
}

int CRunMorphology::DilateColumns(int length) {
  if (!Usable()) return 0;
  if (length <= 1) return 1;
  VerticalWindow(*source_, 0, std::min(length, source_->height), false, 0x00);
  return 1;
}

int CRunMorphology::ErodeColumns(int length) {
  if (!Usable()) return 0;
  if (length <= 1) return 1;
  length = std::min(length, source_->height);
  VerticalWindow(*source_, -(length - 1), length, true, 0xFF);
  return 1;
}

int CRunMorphology::CloseRows(int length) {
  if (!DilateRows(length)) return 0;
  return ErodeRows(length);
}

int CRunMorphology::OpenRows(int length) {
  if (!ErodeRows(length)) return 0;
  return DilateRows(length);
}

int CRunMorphology::CloseColumns(int length) {
  if (!DilateColumns(length)) return 0;
  return ErodeColumns(length);
}

int CRunMorphology::OpenColumns(int length) {
  if (!ErodeColumns(length)) return 0;
  return DilateColumns(length);
}

int CRunMorphology::RemoveLongColumnRuns(int length) {
  if (!Usable()) return 0;
  length = std::clamp(length, 0, source_->height);
  // Windows of length + 1 rows all ink (rows outside are paper) mark where a long run lies;
  // spreading each mark over its window gives every pixel of a long run.
  Raster marks;
  marks.CopyFrom(*source_);
  const int window = length + 1;
  VerticalWindow(marks, 0, window, true, 0x00);
  VerticalWindow(marks, -(window - 1), window, false, 0x00);
  for (int y = 0; y < source_->height; ++y) {
    uint8_t* row = source_->Row(y);
    const uint8_t* m = marks.Row(y);
    for (int k = 0; k < source_->stride; ++k) row[k] &= static_cast<uint8_t>(~m[k]);
  }
  return 1;
}

// ---- counts and fill ------------------------------------------------------------------------

int CPixelCounter::Count(int* ink, int* paper) {
  if (source_->IsEmpty() || source_->bitsPerPixel != 1) return 0;
  int black = 0, white = 0;
  imagecodec::CountInk(*source_, black, white, 0, 0, source_->width, source_->height);
  if (ink) *ink = black;
  if (paper) *paper = white;
  return 1;
}

int CSeedFill::Fill(int x, int y, int value, int eightConnected) {
  if (source_->IsEmpty() || source_->bitsPerPixel != 1) return 0;
  if (x < 0 || y < 0 || x >= source_->width || y >= source_->height) return 0;
  if (InkAt(source_->Row(y), x) == (value != 0)) return 0;
  imagelib_detail::FillFromSeed(*source_, x, y, eightConnected != 0, nullptr, 0);
  return 1;
}
