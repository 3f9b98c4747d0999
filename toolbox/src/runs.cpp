// Run regions, projection profiles, segment finding and cut points.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The box clipped to the image; false when nothing of it remains inside.
bool ClipToImage(const _zq_image* image, const _zq_rect* box, _zq_rect* out) {
  if (!image || !box) return false;
  *out = *box;
  // Right and bottom are the sides that get lowered. A box starting beyond the edge ends up
  // inverted, for example left 120 and right 100 in an image 100 wide, and the comparison below
  // rejects it.
  out->right = std::min(out->right, image->width);
  out->bottom = std::min(out->bottom, image->height);
  // Equality passes, so an empty box counts as a success and callers must cope with a zero width
  // or height.
  return out->left <= out->right && out->top <= out->bottom;
}

// The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts it right by 5.
inline bool Bit(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Expects the spans in ascending order, because the line's extent is taken from the first and last
// one. Spans 2-5 and 8-10 give first 2, last 10, total 5 and span 8. False means the allocation
// failed and the caller must drop the region.
bool FillLine(_zq_run_line* line, const std::vector<_zq_span>& spans, void* pool) {
  line->runCount = static_cast<uint16_t>(spans.size());
  if (spans.empty()) return true;
  line->runs = zq::New<_zq_span>(pool, spans.size());
  if (!line->runs) return false;
  std::copy(spans.begin(), spans.end(), line->runs);
  line->first = spans.front().start;
  line->last = spans.back().end;
  uint32_t total = 0;
  for (const _zq_span& s : spans) total += s.end - s.start;
  line->total = static_cast<uint16_t>(total);
  line->span = static_cast<uint16_t>(line->last - line->first);
  return true;
}

}  // namespace

// Records, for each row or column of the clipped box, the half-open runs of pixels that match
// value, in image coordinates. Returns null on a bad direction, a non-binary image, a box outside
// the image or failed allocation. The caller releases the result with ZQRunRegionFree and the same
// pool.
ZQ_API _zq_run_region* ZQRunRegionGet(const _zq_image* image, const _zq_rect* box, uint8_t value,
                                      uint16_t direction, void* pool) {
  if (direction != ZQ_RUN_ROWS && direction != ZQ_RUN_COLUMNS) return nullptr;
  _zq_rect b;
  if (!image || image->type != ZQ_IMAGE_BINARY || !ClipToImage(image, box, &b)) return nullptr;
  const bool rows = direction == ZQ_RUN_ROWS;
  auto* region = zq::New<_zq_run_region>(pool);
  if (!region) return nullptr;
  region->box = b;
  region->direction = static_cast<int16_t>(direction);
  region->value = value;
  region->lineCount = static_cast<uint16_t>(rows ? b.bottom - b.top : b.right - b.left);
  // An empty box still yields a region, with no lines and no line array.
  if (region->lineCount) {
    region->lines = zq::New<_zq_run_line>(pool, region->lineCount);
    if (!region->lines) {
      ZQRunRegionFree(region, pool);
      return nullptr;
    }
  }
  // A non-zero value looks for set pixels, zero for clear ones.
  const bool want = value != 0;
  std::vector<_zq_span> spans;
  for (uint32_t i = 0; i < region->lineCount; ++i) {
    _zq_run_line* line = &region->lines[i];
    spans.clear();
    if (rows) {
      const uint32_t y = b.top + i;
      line->position = static_cast<uint16_t>(y);
      const uint8_t* row = image->lines[y];
      // A byte equal to skip holds no wanted pixel, so the scan can step over eight columns at
      // once.
      const uint8_t skip = want ? 0x00 : 0xff;
      uint32_t x = b.left;
      while (x < b.right) {
        // The jump needs an aligned x and eight columns inside the box. With left 3 and right 20,
        // columns 3-7 and 16-19 are tested bit by bit, and just byte 1 can be skipped.
        if ((x & 7) == 0 && x + 8 <= b.right && row[x >> 3] == skip) {
          x += 8;
          continue;
        }
        if (Bit(row, x) != want) {
          ++x;
          continue;
        }
        const uint32_t s = x;
        while (x < b.right && Bit(row, x) == want) ++x;
        spans.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(x)});
      }
    } else {
      const uint32_t x = b.left + i;
      line->position = static_cast<uint16_t>(x);
      uint32_t y = b.top;
      while (y < b.bottom) {
        // Neighbouring pixels of a column lie in different rows, so there is no byte shortcut
        // here.
        if (Bit(image->lines[y], x) != want) {
          ++y;
          continue;
        }
        const uint32_t s = y;
        while (y < b.bottom && Bit(image->lines[y], x) == want) ++y;
        spans.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(y)});
      }
    }
    if (!FillLine(line, spans, pool)) {
      ZQRunRegionFree(region, pool);
      return nullptr;
    }
  }
  return region;
}

ZQ_API void ZQRunRegionFree(_zq_run_region* region, void* pool) {
  if (!region) return;
  if (region->lines) {
    // Runs go first because they are reached through the line array, and the array through the
    // region. Lines without runs are visited too.
    for (uint32_t i = 0; i < region->lineCount; ++i) ZQMemFree(region->lines[i].runs, pool);
    ZQMemFree(region->lines, pool);
  }
  ZQMemFree(region, pool);
}

// Adds the set pixels of each row or column to profile, indexed from the clipped box's top or
// left. The caller provides the starting values and enough room; rows win when both direction
// flags are set.
ZQ_API void ZQImageProjection(const _zq_image* image, const _zq_rect* box, uint8_t flags,
                              uint16_t* profile, void* /*pool*/) {
  _zq_rect b;
  if (!profile || !image || image->type != ZQ_IMAGE_BINARY || !ClipToImage(image, box, &b)) return;
  // With left and right both 0, right - 1 below would wrap around to a huge byte index.
  if (b.left == b.right) return;
  if (flags & ZQ_PROJ_ROWS) {
    const uint32_t firstByte = b.left >> 3, lastByte = (b.right - 1u) >> 3;
    // The masks drop pixels outside the box in the outer bytes. Left 3 and right 13 give bytes 0
    // to 1 with masks 0x1f and 0xf8; a box within one byte gets both masks.
    const uint8_t firstMask = static_cast<uint8_t>(0xff >> (b.left & 7));
    const uint8_t lastMask = static_cast<uint8_t>(0xff << (7 - ((b.right - 1u) & 7)));
    for (uint32_t y = b.top; y < b.bottom; ++y) {
      const uint8_t* row = image->lines[y];
      uint32_t n = 0;
      for (uint32_t k = firstByte; k <= lastByte; ++k) {
        uint8_t v = row[k];
        if (!v) continue;
        if (k == firstByte) v &= firstMask;
        if (k == lastByte) v &= lastMask;
        n += zq::kBitCount[v];
      }
      profile[y - b.top] = static_cast<uint16_t>(profile[y - b.top] + n);
    }
  } else if (flags & ZQ_PROJ_COLUMNS) {
    for (uint32_t y = b.top; y < b.bottom; ++y) {
      const uint8_t* row = image->lines[y];
      for (uint32_t x = b.left; x < b.right;) {
        if ((x & 7) == 0 && x + 8 <= b.right && row[x >> 3] == 0) {
          x += 8;
          continue;
        }
        if (Bit(row, x)) ++profile[x - b.left];
        ++x;
      }
    }
  }
}

// Adds a weight per component over its extent. Flag bit 1 counts components, bit 2 adds the box's
// size across the direction, bit 4 adds real pixels; the lowest set bit wins.
ZQ_API void ZQCCLineProjection(const _zq_cc_line* line, uint8_t flags, uint16_t* profile,
                               void* pool) {
  if (!line || !profile) return;
  const bool rows = flags & ZQ_PROJ_ROWS;
  if (!rows && !(flags & ZQ_PROJ_COLUMNS)) return;
  for (_zq_cc* c = line->first; c; c = c->next) {
    const uint32_t from = rows ? c->box.top : c->box.left;
    const uint32_t to = rows ? c->box.bottom : c->box.right;
    const uint32_t origin = rows ? line->box.top : line->box.left;
    // Starting before the line's box would make the profile index wrap below zero.
    if (from < origin) continue;
    _zq_run_region* region = nullptr;
    if (!(flags & 1) && !(flags & 2) && (flags & 4)) {
      // The region stays with the component, so it is not freed here.
      region = ZQCCRunRegionGet(c, rows ? 1 : 2, pool);
      if (!region) continue;
    }
    for (uint32_t p = from; p < to; ++p) {
      uint32_t w = 0;
      if (flags & 1)
        w = 1;
      else if (flags & 2)
        w = rows ? c->width : c->height;
      else if (region && p - from < region->lineCount)
        w = region->lines[p - from].total;
      profile[p - origin] = static_cast<uint16_t>(profile[p - origin] + w);
    }
  }
}

// Writes start and end pairs, end exclusive, of stretches above the threshold, or at or below it
// when mode is 0. Alternating values give the most segments, so the array needs up to length + 1
// entries.
ZQ_API uint16_t ZQRunsGet(const uint16_t* profile, uint16_t length, uint16_t* segments,
                          void* /*pool*/, uint8_t mode, uint16_t threshold, uint16_t mergeGap) {
  if (!profile || !segments) return 0;
  uint32_t count = 0;
  uint32_t i = 0;
  while (i < length) {
    auto inside = [&](uint32_t k) {
      return mode ? profile[k] > threshold : profile[k] <= threshold;
    };
    if (!inside(i)) {
      ++i;
      continue;
    }
    const uint32_t s = i;
    while (i < length && inside(i)) ++i;
    // Runs 0-3 and 5-8 are 2 apart: a mergeGap of 3 joins them into 0-8, while 2 keeps them
    // separate.
    if (mergeGap && count && s - segments[2 * count - 1] < mergeGap) {
      segments[2 * count - 1] = static_cast<uint16_t>(i);
    } else {
      segments[2 * count] = static_cast<uint16_t>(s);
      segments[2 * count + 1] = static_cast<uint16_t>(i);
      ++count;
    }
  }
  return static_cast<uint16_t>(count);
}

ZQ_API uint16_t ZQImageFindCutPoint(const _zq_image* image, const _zq_rect* box, uint8_t flags,
                                    uint16_t* segments, void* pool, uint8_t mode,
                                    uint16_t threshold, uint16_t mergeGap) {
  _zq_rect b;
  if (!segments || !ClipToImage(image, box, &b)) return 0;
  uint8_t dir;
  uint32_t length, origin;
  if (flags & ZQ_PROJ_ROWS) {
    dir = ZQ_PROJ_ROWS;
    length = b.bottom - b.top;
    origin = b.top;
  } else if (flags & ZQ_PROJ_COLUMNS) {
    dir = ZQ_PROJ_COLUMNS;
    length = b.right - b.left;
    origin = b.left;
  } else {
    return 0;
  }
  if (!length) return 0;
  // The projection adds to this buffer, so the counts rely on zq::New returning zeroed storage.
  auto* profile = zq::New<uint16_t>(pool, length);
  if (!profile) return 0;
  ZQImageProjection(image, &b, dir, profile, pool);
  const uint16_t n =
      ZQRunsGet(profile, static_cast<uint16_t>(length), segments, pool, mode, threshold, mergeGap);
  // Segments come back relative to the box; adding the origin turns them into image coordinates.
  for (uint32_t i = 0; i < 2u * n; ++i) segments[i] = static_cast<uint16_t>(segments[i] + origin);
  ZQMemFree(profile, pool);
  return n;
}

ZQ_API uint16_t ZQCCLineFindCutPoint(const _zq_cc_line* line, uint8_t flags, uint16_t* segments,
                                     void* pool) {
  if (!line || !segments || !line->first) return 0;
  uint32_t length, origin;
  if (flags & ZQ_PROJ_ROWS) {
    // An inverted box counts as length 0 instead of wrapping to a huge unsigned value.
    length = line->box.bottom > line->box.top ? line->box.bottom - line->box.top : 0;
    origin = line->box.top;
  } else if (flags & ZQ_PROJ_COLUMNS) {
    length = line->box.right > line->box.left ? line->box.right - line->box.left : 0;
    origin = line->box.left;
  } else {
    return 0;
  }
  if (!length) return 0;
  auto* profile = zq::New<uint16_t>(pool, length);
  if (!profile) return 0;
  ZQCCLineProjection(line, flags, profile, pool);
  // Mode 1 with threshold 0 and no merging reports each stretch that some component gives weight
  // to.
  const uint16_t n = ZQRunsGet(profile, static_cast<uint16_t>(length), segments, pool, 1, 0, 0);
  for (uint32_t i = 0; i < 2u * n; ++i) segments[i] = static_cast<uint16_t>(segments[i] + origin);
  ZQMemFree(profile, pool);
  return n;
}
