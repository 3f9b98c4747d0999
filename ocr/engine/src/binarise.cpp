// Binarisation of a gray page into the engine's 1-bit buffer: a global mean for small areas,
// otherwise the block method over the whole page (contrast blocks grouped into blobs, a local
// sliding-window threshold per blob, and a shear back when the blobs show a small skew).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine_internal.h"

namespace lexcore {

namespace {

constexpr int kBlock = 8;

inline void SetBlack(uint8_t** bits, int x, int y) {
  bits[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}
inline bool IsBlack(uint8_t* const* bits, int x, int y) {
  return (bits[y][x >> 3] >> (7 - (x & 7))) & 1;
}
inline bool BitAt(const uint8_t* matrix, int stride, int x, int y) {
  return (matrix[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}
inline void SetBit(uint8_t* matrix, int stride, int x, int y) {
  matrix[y * stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// Area of a record cut to the page, with the text-line widening.
struct Area {
  int left, top, right, bottom;
};
Area AreaOf(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t type, int W, int H) {
  Area a{left, top, right, bottom};
  if (type == kRegionTextLine) {
    a.top = std::max(0, a.top - 50);
    a.bottom = std::min(H, a.bottom + 50);
  }
  a.left = std::clamp(a.left, 0, W);
  a.right = std::clamp(a.right, 0, W);
  a.top = std::clamp(a.top, 0, H);
  a.bottom = std::clamp(a.bottom, 0, H);
  return a;
}

// Window half-size of an area; below 5, or for areas under 500 pixels, the mean threshold.
int WindowHalf(int w, int h) {
  int r = 20;
  if (h < 40) r = h / 2;
  if (w < 2 * r + 2) r = w / 2 - 1;
  if (h < 2 * r + 2) r = h / 2 - 1;
  return r;
}

void MeanThreshold(uint8_t** gray, uint8_t** bits, const Area& a) {
  const long w = a.right - a.left, h = a.bottom - a.top;
  long sum = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) sum += gray[y][x];
  const long mean = sum / (w * h);
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x)
      if (gray[y][x] < mean) SetBlack(bits, x, y);
}

inline int Mirror(int i, int n) { return i < 0 ? -1 - i : (i >= n ? 2 * n - 1 - i : i); }

// Sum of the absolute deviations from the integer mean of a block matrix over a block area.
long Deviation(const uint8_t* matrix, int stride, int left, int top, int right, int bottom) {
  long n = static_cast<long>(right - left) * (bottom - top);
  if (n <= 0) return 0;
  long sum = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) sum += matrix[y * stride + x];
  long mean = sum / n, dev = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) dev += std::labs(matrix[y * stride + x] - mean);
  return dev;
}

// Pixel area of a component box in block units.
Area PixelArea(const _zq_rect& box, int W, int H) {
  return Area{std::min(W, kBlock * box.left), std::min(H, kBlock * box.top),
              std::min(W, kBlock * box.right), std::min(H, kBlock * box.bottom)};
}

// Field aliases of the component record: the inverted flag lives in the run count, the
// smoothed range and the gray mean in the two user words.
inline uint16_t& Inverted(_zq_cc* c) { return c->runCount; }
inline uint16_t& Range(_zq_cc* c) { return c->user[0]; }
inline uint16_t& Mean(_zq_cc* c) { return c->user[1]; }

void SetSizes(_zq_cc* c) {
  c->height = static_cast<uint16_t>(c->box.bottom - c->box.top);
  c->width = static_cast<uint16_t>(c->box.right - c->box.left);
}

void Annotate(_zq_cc* c, uint8_t** gray, int W, int H) {
  Area a = PixelArea(c->box, W, H);
  long sum = 0, count = 0;
  int lo = 255, hi = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) {
      sum += gray[y][x];
      ++count;
      int m;
      if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
        m = gray[y][x];
      } else {
        int s = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) s += gray[y + dy][x + dx];
        m = s / 9;
      }
      lo = std::min(lo, m);
      hi = std::max(hi, m);
    }
  Mean(c) = static_cast<uint16_t>(count ? sum / count : 0);
  Range(c) = static_cast<uint16_t>(count ? hi - lo : 0);
  Inverted(c) = 0;
}

// Removes every component of the line for which `drop` answers true.
template <typename Drop>
void RemoveWhere(_zq_cc_line* line, void* pool, Drop drop) {
  for (_zq_cc* c = line->first; c != nullptr;) {
    _zq_cc* next = c->next;
    if (drop(c)) ZQCCRemove(line, c, pool, 1);
    c = next;
  }
}

void MergeOverlapping(_zq_cc_line* line, void* pool) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (_zq_cc* a = line->first; a != nullptr && !merged; a = a->next)
      for (_zq_cc* b = a->next; b != nullptr && !merged; b = b->next) {
        if (ZQRectOverlap(&a->box, &b->box, ZQ_OVERLAP_HORIZONTAL, nullptr, nullptr,
                          nullptr) == 0 ||
            ZQRectOverlap(&a->box, &b->box, ZQ_OVERLAP_VERTICAL, nullptr, nullptr, nullptr) == 0)
          continue;
        long areaA = long(a->box.bottom - a->box.top) * (a->box.right - a->box.left);
        long areaB = long(b->box.bottom - b->box.top) * (b->box.right - b->box.left);
        if (areaA + areaB > 0) Mean(a) = static_cast<uint16_t>((Mean(a) * areaA + Mean(b) * areaB) / (areaA + areaB));
        Range(a) = std::max(Range(a), Range(b));
        a->pixelCount = static_cast<uint16_t>(a->pixelCount + b->pixelCount);
        ZQRectMerge(&a->box, &b->box);
        SetSizes(a);
        ZQCCRemove(line, b, pool, 1);
        merged = true;
      }
  }
  ZQCCLineSort(line, ZQ_SORT_TOP_ASC);
  ZQCCLineSort(line, ZQ_SORT_LEFT_ASC);
}

// The block grid of the page: per 8 x 8 block its largest and smallest gray value and their
// difference, and the contrast bit of each block, rows a whole number of bytes wide. The buffers
// come from the context's pool and go back when the grid ends.
struct BlockGrid {
  BlockGrid(OcrEngineContext* owner, int pageWidth, int pageHeight)
      : context(owner),
        width((pageWidth + kBlock - 1) / kBlock),
        height((pageHeight + kBlock - 1) / kBlock),
        cells(static_cast<size_t>(width) * height),
        bitStride((width + 7) / 8),
        max(static_cast<uint8_t*>(Take(context, cells))),
        min(static_cast<uint8_t*>(Take(context, cells))),
        range(static_cast<uint8_t*>(Take(context, cells))),
        contrast(static_cast<uint8_t*>(Take(context, size_t(bitStride) * height))) {}
  ~BlockGrid() {
    Give(context, contrast);
    Give(context, range);
    Give(context, min);
    Give(context, max);
  }
  BlockGrid(const BlockGrid&) = delete;
  BlockGrid& operator=(const BlockGrid&) = delete;
  bool Complete() const { return max && min && range && contrast; }

  OcrEngineContext* context;
  const int width, height;  // in blocks
  const size_t cells;
  const int bitStride;      // bytes per row of the contrast bits
  uint8_t* max;
  uint8_t* min;
  uint8_t* range;
  uint8_t* contrast;
};

// Step 6: the block extremes and ranges, the histogram of the block ranges and the peak of the
// page's gray histogram (1-254, else 0), in one pass over the page.
int GatherBlocks(uint8_t** gray, int W, int H, BlockGrid& grid, long rangeHistogram[256]) {
  std::memset(grid.min, 255, grid.cells);
  long histogram[256] = {};
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = gray[y];
    uint8_t* mx = grid.max + (y / kBlock) * grid.width;
    uint8_t* mn = grid.min + (y / kBlock) * grid.width;
    for (int x = 0; x < W; ++x) {
      uint8_t v = row[x];
      ++histogram[v];
      int b = x / kBlock;
      if (v > mx[b]) mx[b] = v;
      if (v < mn[b]) mn[b] = v;
    }
  }
  int peak = 0;
  for (int v = 1; v <= 254; ++v)
    if (histogram[v] > histogram[peak]) peak = v;
  for (size_t i = 0; i < grid.cells; ++i) {
    grid.range[i] = static_cast<uint8_t>(grid.max[i] - grid.min[i]);
    ++rangeHistogram[grid.range[i]];
  }
  return peak;
}

// Step 7: the contrast threshold between the low (paper) and the high (ink) peak of the block
// ranges, at most 40.
int ContrastThreshold(const long rangeHistogram[256]) {
  long n = 0;
  for (int v = 26; v <= 255; ++v) n += rangeHistogram[v];
  int typical = 0;
  long summed = 0;
  for (int v = 255; v >= 25; --v) {
    summed += rangeHistogram[v];
    if (summed > 0 && (summed >= n / 2 || summed > 2000)) {
      typical = v;
      break;
    }
  }
  const int split = typical <= 65 ? 30 : typical <= 80 ? 60 : typical <= 100 ? 80 : 100;
  int lowPeak = 0, highPeak = 0;
  for (int v = 0; v < split; ++v)
    if (rangeHistogram[v] > rangeHistogram[lowPeak]) lowPeak = v;
  long highCount = 0;
  for (int v = split + 1; v <= 255; ++v)
    if (rangeHistogram[v] > 0 && rangeHistogram[v] >= highCount) {
      highPeak = v;
      highCount = rangeHistogram[v];
    }
  return std::min(40, (lowPeak + highPeak) / 2);
}

// Step 7, continued: the contrast bit of every block whose range exceeds the threshold.
void MarkContrastBlocks(BlockGrid& grid, int threshold) {
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x)
      if (grid.range[y * grid.width + x] > threshold) SetBit(grid.contrast, grid.bitStride, x, y);
}

// Step 8: the blobs, contrast blocks with one-block gaps across or down closed, painted into
// the 1-bit image `blobs` and taken as components; NULL when there are none or memory runs out.
_zq_cc_line* FindBlobs(const BlockGrid& grid, _zq_image* blobs, void* pool) {
  const uint8_t* contrast = grid.contrast;
  const int stride = grid.bitStride, bw = grid.width, bh = grid.height;
  uint8_t** blobRows = ZQImageLineArrayGet(blobs);
  for (int y = 0; y < bh; ++y) {
    std::memcpy(blobRows[y], contrast + y * stride, stride);
    for (int x = 0; x < bw; ++x) {
      if (BitAt(contrast, stride, x, y)) continue;
      bool across = x > 0 && x + 1 < bw && BitAt(contrast, stride, x - 1, y) &&
                    BitAt(contrast, stride, x + 1, y);
      bool down = y > 0 && y + 1 < bh && BitAt(contrast, stride, x, y - 1) &&
                  BitAt(contrast, stride, x, y + 1);
      if (across || down) SetBlack(blobRows, x, y);
    }
  }
  _zq_getcc_option option{};
  option.image = blobs;
  option.area = _zq_rect{0, 0, static_cast<uint16_t>(stride * 8), static_cast<uint16_t>(bh)};
  option.xReduction = 1;
  option.yReduction = 1;
  option.mode = ZQ_CC_BLACK;
  option.fourConnected = 0;
  return ZQCCLineGet(&option, pool);
}

// Step 11: drops thin lines and sparse blobs, merges overlapping blobs and drops what is still
// too thin, too sparse or too small.
void CleanBlobs(_zq_cc_line* line, void* pool) {
  RemoveWhere(line, pool, [](_zq_cc* c) {
    long h = c->height, w = c->width, p = c->pixelCount;
    return (h == 1 && w / h > 19) || p * 20 < h * w;
  });
  MergeOverlapping(line, pool);
  RemoveWhere(line, pool, [](_zq_cc* c) {
    long h = c->height, w = c->width, p = c->pixelCount;
    if (h == 0) return true;
    return (h < 2 && w / h > 19) || (h < 3 && w / h > 25) || p * 15 < h * w || h * w < 5 || h == 1;
  });
}

// Step 12: a blob is light print on a dark ground when its block minima vary less than its
// block maxima (small blobs are judged with four blocks more on each side).
void DecidePolarity(_zq_cc_line* line, const BlockGrid& grid, int W) {
  for (_zq_cc* c = line->first; c != nullptr; c = c->next) {
    int h = c->height, w = c->width;
    if (w < 2 || h < 2 || w * h < 3) continue;
    int left = c->box.left, right = c->box.right;
    if (w * h < 9 || (w < 2 * h && h < 13)) {
      left = std::max(0, left - 4);
      right = std::min(W / kBlock, right + 4);
    }
    if (Deviation(grid.min, grid.width, left, c->box.top, right, c->box.bottom) <
        Deviation(grid.max, grid.width, left, c->box.top, right, c->box.bottom))
      Inverted(c) = 1;
  }
}

// Step 13: the sliding-window threshold of every blob's pixel area; stops at the first blob
// that runs out of memory.
int32_t ThresholdBlobs(_zq_cc_line* line, uint8_t** gray, uint8_t** bits, int W, int H,
                       void* pool) {
  int32_t result = kBinariseDone;
  for (_zq_cc* c = line->first; c != nullptr && result == kBinariseDone; c = c->next) {
    Area a = PixelArea(c->box, W, H);
    int32_t r = AdaptiveThreshold(gray, bits, H, W, a.left, a.top, a.right, a.bottom, 0,
                                  static_cast<uint8_t>(std::min<int>(Range(c), 255)),
                                  static_cast<uint8_t>(Inverted(c)), pool);
    if (r == VQ_ERR_MEMORY) result = r;
  }
  return result;
}

// The block method over the whole page: block statistics (6), contrast blocks (7), blobs (8),
// their gray levels (9) and the skew they show (10), cleaning (11), polarity (12), local
// thresholds (13) and the shear back (14).
int32_t BlockMethod(OcrEngineContext* context) {
  const int W = context->width, H = context->height;
  uint8_t** gray = context->grayRows;
  uint8_t** bits = context->bitRows;
  void* pool = context->pool;
  BlockGrid grid(context, W, H);
  // The blob bits are the pixels of a 1-bit toolbox image, rows a whole number of bytes wide.
  _zq_image* blobs =
      ZQImageGenerateEmpty(static_cast<uint16_t>(grid.bitStride * 8),
                           static_cast<uint16_t>(grid.height), pool, ZQ_IMAGE_BINARY, 0, 0);
  _zq_cc_line* line = nullptr;
  auto release = [&] {
    ZQCCLineFree(line, pool);
    ZQImageFree(blobs, pool);
  };
  if (!grid.Complete() || !blobs) {
    release();
    return VQ_ERR_MEMORY;
  }

  long rangeHistogram[256] = {};
  const int peak = GatherBlocks(gray, W, H, grid, rangeHistogram);
  MarkContrastBlocks(grid, ContrastThreshold(rangeHistogram));
  line = FindBlobs(grid, blobs, pool);
  if (line == nullptr) {
    context->skew = 0;
    release();
    return kBinariseDone;
  }
  for (_zq_cc* c = line->first; c != nullptr; c = c->next) Annotate(c, gray, W, H);
  context->skew = EstimateSkew(line, pool);
  CleanBlobs(line, pool);
  DecidePolarity(line, grid, W);
  const int32_t result = ThresholdBlobs(line, gray, bits, W, H, pool);
  if (context->skew != 0 && std::abs(context->skew) <= 20)
    ShearPage(gray, bits, H, W, context->skew, static_cast<uint8_t>(peak));
  release();
  return result;
}

}  // namespace

int32_t AdaptiveThreshold(uint8_t** gray, uint8_t** bits, int32_t H, int32_t W, int32_t left,
                          int32_t top, int32_t right, int32_t bottom, int32_t type,
                          uint8_t contrast, uint8_t inverted, void* pool) {
  const int offset = contrast < 40 ? 6 : contrast < 50 ? 7 : contrast < 60 ? 9 : 10;
  Area a = AreaOf(left, top, right, bottom, type, W, H);
  const int w = a.right - a.left, h = a.bottom - a.top;
  if (w <= 0 || h <= 0) return kBinariseEmpty;
  const int r = WindowHalf(w, h);
  if (r < 5 || w * h < 500) {
    MeanThreshold(gray, bits, a);
    return kBinariseDone;
  }
  // Window of (2r - 1) x (2r - 1) pixels: k pixels each side of the centre.
  const int k = r - 1, side = 2 * r - 1;
  const long divisor = long(side) * side;
  const int span = w + 2 * k;
  auto* columns = static_cast<int32_t*>(ZQMemAlloc(uint32_t(span) * 3 * sizeof(int32_t), pool));
  if (columns == nullptr) return VQ_ERR_MEMORY;
  int32_t* colSum = columns;           // per window column: sum over the window's rows
  int32_t* colIndex = columns + span;  // mirrored page column of each window column
  for (int i = 0; i < span; ++i) colIndex[i] = Mirror(a.left - k + i, W);
  for (int dy = -k; dy <= k; ++dy) {
    const uint8_t* row = gray[Mirror(a.top + dy, H)];
    for (int i = 0; i < span; ++i) colSum[i] += row[colIndex[i]];
  }
  for (int y = a.top; y < a.bottom; ++y) {
    if (y > a.top) {
      const uint8_t* out = gray[Mirror(y - 1 - k, H)];
      const uint8_t* in = gray[Mirror(y + k, H)];
      for (int i = 0; i < span; ++i) colSum[i] += in[colIndex[i]] - out[colIndex[i]];
    }
    long window = 0;
    for (int i = 0; i < side; ++i) window += colSum[i];
    const uint8_t* row = gray[y];
    for (int x = a.left; x < a.right; ++x) {
      const int i = x - a.left;
      if (i > 0) window += colSum[i + side - 1] - colSum[i - 1];
      const long mean = window / divisor;
      const int v = row[x];
      if (inverted ? v > mean + offset : v < mean - offset) SetBlack(bits, x, y);
    }
  }
  ZQMemFree(columns, pool);
  return kBinariseDone;
}

int32_t EstimateSkew(_zq_cc_line* blobs, void* pool) {
  int votes[360] = {};
  for (_zq_cc* c = blobs->first; c != nullptr; c = c->next) {
    long p = c->pixelCount, h = c->height, w = c->width;
    if (p <= 99 || h * w > 15 * p) continue;
    _zq_run_region* runs = ZQCCRunRegionGet(c, 1, pool);
    if (runs == nullptr) continue;
    long n = 0, sx = 0, sy = 0;
    for (int i = 0; i < runs->lineCount; ++i) {
      const _zq_run_line& l = runs->lines[i];
      for (int j = 0; j < l.runCount; ++j)
        for (int x = l.runs[j].start; x < l.runs[j].end; ++x) ++n, sx += x, sy += l.position;
    }
    if (n == 0) continue;
    const long cx = 10 * sx / n, cy = 10 * sy / n;
    long sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < runs->lineCount; ++i) {
      const _zq_run_line& l = runs->lines[i];
      for (int j = 0; j < l.runCount; ++j)
        for (int x = l.runs[j].start; x < l.runs[j].end; ++x) {
          long dx = 10L * x - cx, dy = 10L * l.position - cy;
          sxy += dx * dy / 10;
          sxx += dx * dx / 10;
          syy += dy * dy / 10;
        }
    }
    sxy /= 10, sxx /= 10, syy /= 10;
    if (sxx == syy) continue;
    double d1 = double(sxx - syy) * double(sxx - syy) + 4.0 * double(sxy) * double(sxy);
    double d2 = double(sxx + syy) * double(sxx + syy);
    if (d2 == 0 || d2 > 2 * d1) continue;  // not an elongated blob
    float theta = static_cast<float>(std::atan(2.0 * sxy / double(sxx - syy)) / 2);
    float degrees = theta / 3.1415926f * 180;
    int a = theta > 0.000001f ? static_cast<int>(degrees + 0.3f) : static_cast<int>(degrees - 0.3f);
    int bin = a < 0 ? -a : a + 180;
    if (bin >= 0 && bin < 360) ++votes[bin];
  }
  int best = -1;
  for (int b = 0; b < 360; ++b)
    if (votes[b] >= 3 && (best < 0 || votes[b] > votes[best])) best = b;
  if (best < 0) return 0;
  return best < 180 ? -best : best - 180;
}

void ShearPage(uint8_t** gray, uint8_t** bits, int32_t H, int32_t W, int32_t skew, uint8_t fill) {
  const long s = static_cast<long>(skew * 3.1415926 / 180 * 1000);
  auto getBit = [bits](int x, int y) { return IsBlack(bits, x, y); };
  auto putBit = [bits](int x, int y, bool black) {
    uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    if (black) bits[y][x >> 3] |= mask;
    else bits[y][x >> 3] &= static_cast<uint8_t>(~mask);
  };
  // Columns move up (d > 0) or down (d < 0).
  for (int x = 0; x < W; ++x) {
    const long d = (long(x - W / 2) * s) / 1000;
    if (d > 0) {
      for (int y = 0; y < H; ++y) {
        bool inside = y + d < H;
        if (gray) gray[y][x] = inside ? gray[y + d][x] : fill;
        putBit(x, y, inside && getBit(x, y + d));
      }
    } else if (d < 0) {
      for (int y = H - 1; y >= 0; --y) {
        bool inside = y + d >= 0;
        if (gray) gray[y][x] = inside ? gray[y + d][x] : fill;
        putBit(x, y, inside && getBit(x, y + d));
      }
    }
  }
  // Rows move left (d > 0) or right (d < 0).
  for (int y = 0; y < H; ++y) {
    const long d = (long(H / 2 - y) * s) / 1000;
    if (d > 0) {
      for (int x = 0; x < W; ++x) {
        bool inside = x + d < W;
        if (gray) gray[y][x] = inside ? gray[y][x + d] : fill;
        putBit(x, y, inside && getBit(x + d, y));
      }
    } else if (d < 0) {
      for (int x = W - 1; x >= 0; --x) {
        bool inside = x + d >= 0;
        if (gray) gray[y][x] = inside ? gray[y][x + d] : fill;
        putBit(x, y, inside && getBit(x + d, y));
      }
    }
  }
}

int32_t BinariseArea(const RegionRecord& area, OcrEngineContext* context) {
  const int W = context->width, H = context->height;
  if (context->grayRows == nullptr || context->bitRows == nullptr) return kBinariseEmpty;
  Area a = AreaOf(area.left, area.top, area.right, area.bottom, area.type, W, H);
  const int w = a.right - a.left, h = a.bottom - a.top;
  if (w <= 0 || h <= 0) return kBinariseEmpty;
  const int r = WindowHalf(w, h);
  if (r < 5 || w * h < 500) {
    MeanThreshold(context->grayRows, context->bitRows, a);
    return kBinariseDone;
  }
  return BlockMethod(context);
}

}  // namespace lexcore
