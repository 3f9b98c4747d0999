// Frame measures over column run regions, and the two noise removers.
// Measures that take a column range check it against the region; the walks clamp it, and the
// noise remover clamps its area to the image.
#include "internal.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The range clamped to the region's columns; false when nothing remains.
bool ClampRange(const _zq_run_region* r, uint32_t& start, uint32_t& end) {
  if (!r || !r->lines) return false;
  const uint32_t lo = r->box.left, hi = r->box.left + uint32_t(r->lineCount);
  // Both ends are changed even when the result is false, so Walk falls back on its untouched
  // 16-bit arguments.
  start = std::max(start, lo);
  end = std::min(end, hi);
  return start < end;
}

// Ranges of the validating measures must lie within the region.
bool ValidRange(const _zq_run_region* r, uint32_t start, uint32_t end) {
  // An empty range, with start equal to end, is refused as well.
  return r && r->lines && start < end && start >= r->box.left &&
         end <= r->box.left + uint32_t(r->lineCount);
}

inline const _zq_run_line& Column(const _zq_run_region* r, uint32_t x) {
  // Columns are given in image coordinates while lines starts at the region's left edge: with left
  // 40, column 43 is lines[3]. There is no check here, so x must already be validated or clamped.
  return r->lines[x - r->box.left];
}

// Scans the range for the smallest first and the largest last; false without ink.
bool TopBottom(const _zq_run_region* r, uint32_t start, uint32_t end, uint32_t& top,
               uint32_t& bottom, uint32_t& topCol, uint32_t& bottomCol) {
  bool ink = false;
  top = 0xffff;
  bottom = 0;
  for (uint32_t x = start; x < end; ++x) {
    const _zq_run_line& l = Column(r, x);
    if (!l.runCount) continue;
    // The strict comparisons leave ties with the leftmost column. Columns 10 to 12 with first 5,
    // 3, 3 and last 9, 9, 12 give top 3 at column 11 and bottom 12 at column 12. The ink test lets
    // the first inked column set both results whatever its values; without ink, topCol and
    // bottomCol stay unwritten.
    if (!ink || l.first < top) top = l.first, topCol = x;
    if (!ink || l.last > bottom) bottom = l.last, bottomCol = x;
    ink = true;
  }
  return ink;
}

int16_t Walk(const _zq_run_region* r, uint8_t flags, uint16_t start16, uint16_t end16, int16_t row,
             bool above) {
  uint32_t start = start16, end = end16;
  if (!ClampRange(r, start, end))
    return static_cast<int16_t>(flags & 0x10 ? int(end16) - 1 : start16);
  auto stops = [&](uint32_t x) {
    const _zq_run_line& l = Column(r, x);
    if (!l.runCount) return false;
    // Bit 1 has priority over bit 2. With neither set, row is compared with itself, so no column
    // stops the walk. Blank columns never stop it either.
    const int m = (flags & 1) ? l.first : (flags & 2) ? l.last : row;
    return above ? m > row : m < row;
  };
  // Going right, the result is the column before the first stop: if column 15 stops a walk from
  // 10, it is 14. A stop at the very first column gives start - 1, which is -1 for start 0, hence
  // the signed result.
  if (flags & 0x10) {
    for (uint32_t x = start; x < end; ++x)
      if (stops(x)) return static_cast<int16_t>(int(x) - 1);
    return static_cast<int16_t>(int(end) - 1);
  }
  // The test runs before the decrement, so x goes from end - 1 down to start and a start of 0 ends
  // the loop correctly. The result is the column after the stop, or end itself when the last
  // column stops.
  for (uint32_t x = end; x-- > start;)
    if (stops(x)) return static_cast<int16_t>(x + 1);
  return static_cast<int16_t>(start);
}

void Contour(const _zq_run_region* r, int32_t* contour, bool top) {
  if (!r || !contour) return;
  // The caller's array needs lineCount entries; entry i belongs to column box.left + i, and -1
  // marks a blank column.
  for (uint32_t i = 0; i < r->lineCount; ++i) {
    const _zq_run_line& l = r->lines[i];
    contour[i] = l.runCount ? (top ? l.first : l.last) : -1;
  }
}

}  // namespace

ZQ_API uint16_t ZQFrameTopBottom(const _zq_run_region* region, uint16_t start, uint16_t end,
                                 uint16_t* top, uint16_t* bottom) {
  uint32_t s = start, e = end, t = 0xffff, b = 0, tc = 0, bc = 0;
  // An invalid range and a range without ink look alike to the caller: top 0xffff, bottom 0 and a
  // return of 0. Either output pointer may be null.
  const bool ink = ValidRange(region, s, e) && TopBottom(region, s, e, t, b, tc, bc);
  if (!ink) t = 0xffff, b = 0;
  if (top) *top = static_cast<uint16_t>(t);
  if (bottom) *bottom = static_cast<uint16_t>(b);
  return ink ? static_cast<uint16_t>(b - t) : 0;
}

ZQ_API uint16_t ZQFrameTopBottomPosition(const _zq_run_region* region, uint16_t start, uint16_t end,
                                         uint16_t* topColumn, uint16_t* bottomColumn) {
  uint32_t s = start, e = end, t, b, tc = 0xffff, bc = 0xffff;
  const bool ink = ValidRange(region, s, e) && TopBottom(region, s, e, t, b, tc, bc);
  if (!ink) tc = bc = 0xffff;
  if (topColumn) *topColumn = static_cast<uint16_t>(tc);
  if (bottomColumn) *bottomColumn = static_cast<uint16_t>(bc);
  // This is the distance between the two columns in either order: top at 30 and bottom at 12 give
  // 18. A 0 can also mean both lie in one column, and only the 0xffff outputs tell that from a
  // failure.
  return ink ? static_cast<uint16_t>(tc > bc ? tc - bc : bc - tc) : 0;
}

ZQ_API int32_t ZQFrameDensity(const _zq_run_region* region, uint16_t start, uint16_t end) {
  uint32_t s = start, e = end, t, b, tc, bc;
  if (!ValidRange(region, s, e) || !TopBottom(region, s, e, t, b, tc, bc)) return 0;
  const uint64_t area = uint64_t(b - t) * (e - s);
  // Ink with equal top and bottom has no area, and the division below would fail.
  if (!area) return 0;
  uint64_t ink = 0;
  for (uint32_t x = s; x < e; ++x) ink += Column(region, x).total;
  // Adding half the area rounds the percentage to nearest: ink 2 in area 3 gives (200 + 1) / 3 =
  // 67.
  return static_cast<int32_t>((ink * 100 + area / 2) / area);
}

ZQ_API uint8_t ZQFrameHollow(const _zq_run_region* region, uint16_t start, uint16_t end,
                             uint16_t row) {
  uint32_t s = start, e = end;
  // An invalid range returns 0, the same as a row that meets ink.
  if (!ValidRange(region, s, e)) return 0;
  for (uint32_t x = s; x < e; ++x) {
    const _zq_run_line& l = Column(region, x);
    // Runs are half-open: a run from 5 to 8 covers rows 5, 6 and 7 but not 8.
    for (uint32_t k = 0; k < l.runCount; ++k)
      if (l.runs[k].start <= row && row < l.runs[k].end) return 0;
  }
  return 1;
}

ZQ_API uint16_t ZQFrameUnderOrAboveLine(const _zq_run_region* region, uint8_t under, uint16_t start,
                                        uint16_t end, uint16_t row) {
  uint32_t s = start, e = end;
  // An invalid range answers like a range whose first column fails.
  if (!ValidRange(region, s, e)) return start;
  for (uint32_t x = s; x < e; ++x) {
    const _zq_run_line& l = Column(region, x);
    // A blank column passes the under test but fails the above test, unlike in Walk, where blank
    // columns are passed over in both cases. The result is the first failing column, or end when
    // all pass.
    const bool passes = under ? (!l.runCount || l.first >= row) : (l.runCount && l.last <= row);
    if (!passes) return static_cast<uint16_t>(x);
  }
  return static_cast<uint16_t>(e);
}

ZQ_API int16_t ZQFrameAboveLine(const _zq_run_region* region, uint8_t flags, uint16_t start,
                                uint16_t end, int16_t row) {
  // The walk stops at a column whose chosen edge is greater than row, that is, further down; an
  // edge equal to row lets it go on.
  return Walk(region, flags, start, end, row, true);
}

ZQ_API int16_t ZQFrameUnderLine(const _zq_run_region* region, uint8_t flags, uint16_t start,
                                uint16_t end, int16_t row) {
  // Here an edge smaller than row, further up, stops the walk; again an equal edge does not.
  return Walk(region, flags, start, end, row, false);
}

ZQ_API void ZQFrameTopContourGet(const _zq_run_region* region, int32_t* contour) {
  Contour(region, contour, true);
}

ZQ_API void ZQFrameBtmContourGet(const _zq_run_region* region, int32_t* contour) {
  Contour(region, contour, false);
}

ZQ_API uint8_t ZQFramePointIsPeak(const _zq_run_region* region, uint16_t column, uint16_t flags,
                                  void* pool) {
  if (!region || !region->lines || !region->lineCount) return 0;
  if (!(flags & ZQ_PEAK_VALLEY) && !(flags & ZQ_PEAK_PEAK)) return 0;
  // The column is checked before the contour is allocated, so up to here there is nothing to
  // release on return.
  if (column < region->box.left || column >= region->box.left + uint32_t(region->lineCount))
    return 0;
  auto* contour = zq::New<int32_t>(pool, region->lineCount);
  if (!contour) return 0;
  // Bit 1 picks the upper edge of the ink, otherwise the lower edge is tested. Blank columns enter
  // the test as -1.
  if (flags & 1)
    ZQFrameTopContourGet(region, contour);
  else
    ZQFrameBtmContourGet(region, contour);
  // The contour starts at index 0, so the column is made relative to the region. When both kinds
  // are asked for, the valley flag decides.
  const bool result = zq::ExtremumTest(contour, region->lineCount, column - region->box.left,
                                       (flags & ZQ_PEAK_VALLEY) != 0, flags);
  ZQMemFree(contour, pool);
  return result;
}

ZQ_API void DeleteDotNoise(_zq_image* image) {
  if (!image || image->type != ZQ_IMAGE_BINARY || image->height < 100 || image->width < 100) return;
  const int32_t w = image->width, h = image->height;
  // Pixels outside the image count as white, so the neighbour count needs no special case at the
  // borders. The leftmost pixel is the highest bit: x 10 is bit 5 of byte 1.
  auto black = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && ((image->lines[y][x >> 3] >> (7 - (x & 7))) & 1);
  };
  for (bool cleared = true; cleared;) {
    cleared = false;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = image->lines[y];
      for (int32_t x = 0; x < w;) {
        // An all-white byte is skipped in one step, but only from its first pixel, so that x stays
        // aligned.
        if ((x & 7) == 0 && row[x >> 3] == 0) {
          x += 8;
          continue;
        }
        if (black(x, y)) {
          int n = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              if ((dx || dy) && black(x + dx, y + dy)) ++n;
          // Only a pixel with none of its eight neighbours black is cleared. As it has no black
          // neighbour, clearing it changes no other black pixel's count, and the result does not
          // depend on the scan order.
          if (n == 0) {
            row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
            cleared = true;
          }
        }
        ++x;
      }
    }
  }
}

ZQ_API void DeleteOtherNoiseByT(_zq_image* image, uint8_t** grayRows, _zq_rect box, void* pool) {
  if (!image || !grayRows || image->type != ZQ_IMAGE_BINARY) return;
  box.right = std::min(box.right, image->width);
  box.bottom = std::min(box.bottom, image->height);
  // At least 101 pixels each way are required, which also keeps w - 2 and h - 2 above zero for the
  // mean. The comparison is written as a sum so that it cannot wrap when left lies beyond the
  // clamped right.
  if (box.right < box.left + 101u || box.bottom < box.top + 101u) return;
  const uint32_t w = box.right - box.left, h = box.bottom - box.top;

  // The gray rows are indexed by image coordinates, while this copy and strength start at 0 in the
  // corner of the box.
  std::vector<uint8_t> gray(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    std::copy(grayRows[box.top + y] + box.left, grayRows[box.top + y] + box.right,
              gray.begin() + size_t(y) * w);

  _zq_getcc_option option{image, box, 1, 1, ZQ_CC_BLACK, 0, nullptr};
  _zq_cc_line* line = ZQCCLineGet(&option, pool);
  if (!line) return;

  std::vector<uint8_t> strength(size_t(w) * h, 0);
  uint64_t sum = 0;
  auto g = [&](uint32_t x, uint32_t y) { return int(gray[size_t(y) * w + x]); };
  for (uint32_t y = 1; y + 1 < h; ++y) {
    for (uint32_t x = 1; x + 1 < w; ++x) {
      // These are the Sobel differences across and down. A vertical edge from 0 to 50 gives gx 200
      // and gy 0; one from 0 to 100 gives 400, which is capped at 255 to fit the byte.
      const int gx = (g(x + 1, y - 1) + 2 * g(x + 1, y) + g(x + 1, y + 1)) -
                     (g(x - 1, y - 1) + 2 * g(x - 1, y) + g(x - 1, y + 1));
      const int gy = (g(x - 1, y - 1) + 2 * g(x, y - 1) + g(x + 1, y - 1)) -
                     (g(x - 1, y + 1) + 2 * g(x, y + 1) + g(x + 1, y + 1));
      const uint8_t s = static_cast<uint8_t>(std::min(std::abs(gx) + std::abs(gy), 255));
      strength[size_t(y) * w + x] = s;
      sum += s;
    }
  }
  // The outermost pixels have no full neighbourhood; they keep strength 0 and are left out of the
  // mean.
  const uint64_t mean = sum / (uint64_t(w - 2) * (h - 2));

  for (_zq_cc* c = line->first; c; c = c->next) {
    // Only small components are candidates: a 10 by 10 box is still examined, a 10 by 11 box is
    // not.
    if (uint32_t(c->height) * c->width > 100) continue;
    _zq_run_region* rows = ZQCCRunRegionGet(c, 1, pool);
    if (!rows) continue;
    uint64_t total = 0, count = 0;
    for (uint32_t i = 0; i < rows->lineCount; ++i) {
      const _zq_run_line& l = rows->lines[i];
      for (uint32_t k = 0; k < l.runCount; ++k)
        for (uint32_t x = l.runs[k].start; x < l.runs[k].end; ++x) {
          // Line positions and runs are in image coordinates, so the box corner is subtracted to
          // reach the strength entry.
          total += strength[size_t(l.position - box.top) * w + (x - box.left)];
          ++count;
        }
    }
    // A component goes when its average edge strength is below that of the whole box, meaning it
    // is fainter than its surroundings' typical edges. An average equal to the mean stays, and
    // count guards the division.
    if (count && total / count < mean) ZQImageCCClear(image, c, 0, 0);
  }
  ZQCCLineFree(line, pool);
}
