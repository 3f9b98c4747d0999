/*
 * Crops, mirrors, flips, pastes, joins and shrinks bitmaps of 1, 8 or 24 bits, converts their
 * depth, paints regions, remaps tones, measures colours and runs edge and mean filters. An
 * operation is a small object bound to the image in source_, and its run method usually takes the
 * image to fill, with 0 for refusal and 1 for done or nothing to do. Where a target is given,
 * Create or CopyFrom shapes it before its rows are written. The tone, mosaic and filter classes
 * fall back to working on source_ itself when the target is null or the same image. Pixels are
 * stored as blue, green, red bytes at 24 bits, and with the leftmost pixel in the top bit at 1
 * bit, where a set bit is ink.
 */
#include "imagelib/image_algorithms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imagecodec/ops.h"

using imagecodec::InkAt;
using imagecodec::SetInk;

namespace {

// Writes paper as well as ink, so it can overwrite a row that already holds pixels. Column 10
// lands in byte 1 under mask 0x20, and the other seven bits of that byte keep their value.
inline void PutBit(uint8_t* row, int x, bool ink) {
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (ink) row[x >> 3] |= mask;
  else row[x >> 3] &= static_cast<uint8_t>(~mask);
}

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Cuts [x0, x1) x [y0, y1) to the image; false when nothing is left.
bool CutToImage(const CImageCore& image, int& x0, int& y0, int& x1, int& y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, image.width);
  y1 = std::min(y1, image.height);
  return x0 < x1 && y0 < y1;
}

}  // namespace

// ---- geometry and pixel depth --------------------------------------------------------------

int CCropImage::Run(CImageCore* target) {
  if (!source_ || source_->IsEmpty()) return 0;
  // The clipped rectangle goes back into the members, so a second Run on this object starts from
  // the clipped values. Right and bottom edges are exclusive: 10 to 30 on a 20-pixel-wide image
  // becomes 10 to 20, a crop 10 wide.
  x0_ = std::max(x0_, 0);
  x1_ = std::min(x1_, source_->width);
  y0_ = std::max(y0_, 0);
  y1_ = std::min(y1_, source_->height);
  if (x0_ > x1_ || y0_ > y1_) return 0;
  const int bpp = source_->bitsPerPixel;
  if (bpp != 1 && bpp != 8 && bpp != 24) return 1;
  if (!target || target == source_) return 0;
  const int w = x1_ - x0_, h = y1_ - y0_;
  if (!target->Create(w, h, bpp, source_->dpiX)) return 0;
  for (int i = 0; i < h; ++i) {
    const uint8_t* s = source_->Row(y0_ + i);
    uint8_t* d = target->Row(i);
    if (bpp == 1) {
      // A crop may start in the middle of a byte, so 1-bit pixels are moved one at a time; deeper
      // pixels fill whole bytes and go as one block.
      for (int x = 0; x < w; ++x) PutBit(d, x, InkAt(s, x0_ + x));
    } else if (w > 0) {  // a crop of no width has no rows to copy into
      const int n = bpp / 8;
      std::memcpy(d, s + static_cast<size_t>(x0_) * n, static_cast<size_t>(w) * n);
    }
  }
  return 1;
}

int CMirrorImage::Run(CImageCore* target) {
  if (!source_ || source_->IsEmpty() || !target || target == source_) return 0;
  const CImageCore& s = *source_;
  if (!target->Create(s.width, s.height, s.bitsPerPixel, s.dpiX)) return 0;
  const int W = s.width;
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* a = s.Row(y);
    uint8_t* d = target->Row(y);
    if (s.bitsPerPixel == 8) {
      std::reverse_copy(a, a + W, d);
    } else if (s.bitsPerPixel == 24) {
      // Pixels move as whole triples, which reverses their order but keeps blue, green, red within
      // each.
      for (int x = 0; x < W; ++x) std::memcpy(d + 3 * x, a + 3 * (W - 1 - x), 3);
    } else {
      // Paper pixels are skipped here, so this branch needs Create to hand back rows with no ink
      // in them.
      for (int x = 0; x < W; ++x)
        if (InkAt(a, W - 1 - x)) SetInk(d, x);
    }
  }
  return 1;
}

int CFlipImage::Run(CImageCore* target) {
  if (!source_ || source_->IsEmpty() || !target || target == source_) return 0;
  const CImageCore& s = *source_;
  if (!target->Create(s.width, s.height, s.bitsPerPixel, s.dpiX)) return 0;
  // Whole rows are copied whatever the depth; taking the smaller stride keeps the copy inside both
  // the source row and the target row.
  const size_t n = static_cast<size_t>(std::min(s.stride, target->stride));
  for (int y = 0; y < s.height; ++y) std::memcpy(target->Row(y), s.Row(s.height - 1 - y), n);
  return 1;
}

// The roles are turned round here: source_ is the image written to and the argument is the one
// read. A different depth or a paste that misses the image sideways leaves source_ unchanged and
// still returns 1.
int CPasteImage::Run(CImageCore* pasted) {
  CImageCore* const d = source_;
  if (!d || d->IsEmpty()) return 0;
  if (!pasted || pasted->IsEmpty() || pasted->bitsPerPixel != d->bitsPerPixel) return 1;
  // The overlap is kept in destination coordinates, and subtracting x_ or y_ gives the pasted
  // pixel. With x_ at -3 and 10 pasted columns, columns 0 to 6 are written from pasted columns 3
  // to 9.
  const int c0 = std::max(x_, 0), c1 = std::min(x_ + pasted->width, d->width);
  const int r0 = std::max(y_, 0), r1 = std::min(y_ + pasted->height, d->height);
  if (c0 >= c1) return 1;
  for (int r = r0; r < r1; ++r) {
    const uint8_t* s = pasted->Row(r - y_);
    uint8_t* o = d->Row(r);
    if (d->bitsPerPixel == 1) {
      for (int c = c0; c < c1; ++c) PutBit(o, c, InkAt(s, c - x_));
    } else {
      const int n = d->bitsPerPixel / 8;
      std::memcpy(o + static_cast<size_t>(c0) * n, s + static_cast<size_t>(c0 - x_) * n,
                  static_cast<size_t>(c1 - c0) * n);
    }
  }
  return 1;
}

// Direction 0 puts the second image below the first and needs equal widths; direction 1 puts it to
// the right and needs equal heights. The target is sized for both, then filled by two pastes, so
// both inputs must share one depth. Any other direction leaves the target alone and returns 1.
int CImageJoiner::Join(CImageCore* second, CImageCore* target, int direction) {
  CImageCore* const first = source_;
  if (!first || first->IsEmpty() || !second || second->IsEmpty() || !target) return 0;
  if (first->bitsPerPixel != second->bitsPerPixel) return 0;
  if (direction == 0) {
    if (first->width != second->width) return 0;
    if (!target->Create(first->width, first->height + second->height, first->bitsPerPixel, first->dpiX)) return 0;
    CPasteImage(target, 0, 0).Run(first);
    CPasteImage(target, 0, first->height).Run(second);
  } else if (direction == 1) {
    if (first->height != second->height) return 0;
    if (!target->Create(first->width + second->width, first->height, first->bitsPerPixel, first->dpiX)) return 0;
    CPasteImage(target, 0, 0).Run(first);
    CPasteImage(target, first->width, 0).Run(second);
  }
  return 1;
}

int CShrinkToFit::Run(CImageCore* target) {
  if (!source_ || source_->IsEmpty() || !target || target == source_) return 0;
  CImageCore& s = *source_;
  const int W = s.width, H = s.height;
  if (W <= 0 || H <= 0) return 0;
  // The smaller ratio decides, so both sides fit the box and the proportions hold. A 1000 x 800
  // image in a 500 x 600 box has ratios 0.5 and 0.75, so it becomes 500 x 400, with f and box both
  // 2.
  const long double sw = static_cast<long double>(maxWidth_) / W;
  const float sh = static_cast<float>(maxHeight_) / static_cast<float>(H);
  // A box larger than the image in both directions keeps the image's own size.
  const long double scale = std::min({sw, static_cast<long double>(sh), 1.0L});
  if (scale <= 0) return 0;
  const int newW = static_cast<int>(W * scale);
  const int newH = static_cast<int>(static_cast<float>(H) * scale);
  const float f = static_cast<float>(1.0L / scale);
  const int box = static_cast<int>(f);
  // Block sums need grey levels, so a 1-bit source is itself turned into 8 bits first. The
  // caller's source image is changed by this, and the depth test and the loops below read the
  // converted image.
  if (s.bitsPerPixel == 1) CBitonalToGrey(&s).RunInPlace();
  if (s.bitsPerPixel != 8 && s.bitsPerPixel != 24) return 0;
  const int n = s.bitsPerPixel / 8;
  if (!target->Create(newW, newH, s.bitsPerPixel, s.dpiX)) return 0;
  // The left column of each block depends only on j, so it is worked out once here and reused for
  // every source row.
  std::vector<int> first(static_cast<size_t>(newW));
  for (int j = 0; j < newW; ++j) first[static_cast<size_t>(j)] = static_cast<int>(f * static_cast<float>(j));
  std::vector<uint32_t> sums(static_cast<size_t>(newW) * n);
  for (int i = 0; i < newH; ++i) {
    const int top = static_cast<int>(f * static_cast<float>(i));
    std::fill(sums.begin(), sums.end(), 0u);
    // Source rows are walked in storage order, each adding its share to all blocks of the output
    // row. Blocks at the right and bottom edges are cut at W and H so that nothing is read past
    // the image.
    for (int y = top; y < top + box && y < H; ++y) {
      const uint8_t* row = s.Row(y);
      for (int j = 0; j < newW; ++j) {
        const int x0 = first[static_cast<size_t>(j)];
        const int x1 = std::min(x0 + box, W);
        uint32_t* acc = &sums[static_cast<size_t>(j) * n];
        for (int x = x0; x < x1; ++x)
          for (int k = 0; k < n; ++k) acc[k] += row[x * n + k];
      }
    }
    uint8_t* d = target->Row(i);
    for (int j = 0; j < newW * n; ++j)
      d[j] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(sums[static_cast<size_t>(j)]) / f / f));
  }
  // Mode 0 spreads the averaged levels over the full range again, as the last step on the finished
  // target.
  CToneAdjuster(target, 0, 0, nullptr, 0).RunInPlace();
  return 1;
}

// Ink becomes 0 and paper 255, so a set bit turns into the dark end of the grey scale. The target
// must be another image, since Create gives it a new depth while the source bits are still being
// read.
int CBitonalToGrey::Run(CImageCore* target) {
  if (!source_ || source_->IsEmpty() || !target || target == source_ || source_->bitsPerPixel != 1) return 0;
  const CImageCore& s = *source_;
  if (!target->Create(s.width, s.height, 8, s.dpiX)) return 0;
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* a = s.Row(y);
    uint8_t* d = target->Row(y);
    for (int x = 0; x < s.width; ++x) d[x] = InkAt(a, x) ? 0 : 255;
  }
  return 1;
}

int CBitonalToColour::Run(CImageCore* target) {
  if (!source_ || source_->IsEmpty() || !target || target == source_ || source_->bitsPerPixel != 1) return 0;
  const CImageCore& s = *source_;
  if (!target->Create(s.width, s.height, 24, s.dpiX)) return 0;
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* a = s.Row(y);
    uint8_t* d = target->Row(y);
    for (int x = 0; x < s.width; ++x) std::memset(d + 3 * x, InkAt(a, x) ? 0 : 255, 3);
  }
  return 1;
}

int CGreyToColour::Run(CImageCore* target) {
  if (!source_ || source_->IsEmpty() || !target || target == source_ || source_->bitsPerPixel != 8) return 0;
  const CImageCore& s = *source_;
  if (!target->Create(s.width, s.height, 24, s.dpiX)) return 0;
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* a = s.Row(y);
    uint8_t* d = target->Row(y);
    for (int x = 0; x < s.width; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = a[x];
  }
  return 1;
}

// ---- region painting -----------------------------------------------------------------------

int CInvertRegion::RunInPlace() {
  if (!source_ || source_->IsEmpty()) return 0;
  // Four zeros stand for the whole image. The resolved and clipped rectangle stays in the members,
  // so later calls on this object reuse it.
  if (x0_ == 0 && y0_ == 0 && x1_ == 0 && y1_ == 0) {
    x1_ = source_->width;
    y1_ = source_->height;
  }
  if (CutToImage(*source_, x0_, y0_, x1_, y1_)) imagecodec::InvertRect(*source_, x0_, y0_, x1_, y1_);
  return 1;
}

// With a separate target the source is inverted first and then copied, so both images end up
// inverted.
int CInvertRegion::Run(CImageCore* target) {
  if (!target || target == source_) return RunInPlace();
  if (!RunInPlace()) return 0;
  return target->CopyFrom(*source_);
}

// The value counts ink rather than light: 0 paints paper at every depth. At 8 bits 0xFF is stored
// as 0, black; at 24 bits the low byte is red, the next green and the third blue, each stored as
// 255 minus itself, so 0x0000FF takes away all red and shows cyan. At 1 bit only the lowest bit
// counts.
int CFillRegion::RunInPlace() {
  if (!source_ || source_->IsEmpty()) return 0;
  CImageCore& im = *source_;
  int x0 = x0_, y0 = y0_, x1 = x1_, y1 = y1_;
  if (!CutToImage(im, x0, y0, x1, y1)) return 1;
  const unsigned v = static_cast<unsigned>(value_);
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = im.Row(y);
    if (im.bitsPerPixel == 8) {
      std::memset(row + x0, 255 - static_cast<int>(v & 0xFF), static_cast<size_t>(x1 - x0));
    } else if (im.bitsPerPixel == 24) {
      const uint8_t b = static_cast<uint8_t>(255 - ((v >> 16) & 0xFF));
      const uint8_t g = static_cast<uint8_t>(255 - ((v >> 8) & 0xFF));
      const uint8_t r = static_cast<uint8_t>(255 - (v & 0xFF));
      for (int x = x0; x < x1; ++x) {
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
      }
    } else {
      for (int x = x0; x < x1; ++x) PutBit(row, x, v & 1);
    }
  }
  return 1;
}

// The fill is applied to source_ before the copy, so a separate target does not preserve the
// original pixels.
int CFillRegion::Run(CImageCore* target) {
  if (!target || target == source_) return RunInPlace();
  if (!source_ || source_->IsEmpty()) return 0;
  RunInPlace();
  return target->CopyFrom(*source_);
}

// Replaces each full block of b x b pixels by its mean, working on local copies of the rectangle
// so the members stay as given. A block is read completely before it is painted and blocks do not
// overlap, which lets this run without a second image.
int CMosaicRegion::RunInPlace() {
  if (!source_ || source_->IsEmpty()) return 0;
  CImageCore& im = *source_;
  const int b = block_;
  int x0 = x0_, y0 = y0_, x1 = x1_, y1 = y1_;
  if (b < 1) return 0;
  if (!CutToImage(im, x0, y0, x1, y1)) return 1;
  const int bpp = im.bitsPerPixel;
  const int n = bpp == 24 ? 3 : 1;
  using Value = std::array<int, 3>;
  auto paint = [&](int left, int top, int right, int bottom, const Value& v) {
    for (int y = top; y < bottom; ++y) {
      uint8_t* row = im.Row(y);
      for (int x = left; x < right; ++x) {
        if (bpp == 1) PutBit(row, x, v[0] != 0);
        else for (int k = 0; k < n; ++k) row[x * n + k] = static_cast<uint8_t>(v[static_cast<size_t>(k)]);
      }
    }
  };
  auto mean = [&](int left, int top) {
    Value v{0, 0, 0};
    for (int y = top; y < top + b; ++y) {
      const uint8_t* row = im.Row(y);
      for (int x = left; x < left + b; ++x) {
        if (bpp == 1) v[0] += InkAt(row, x);
        else for (int k = 0; k < n; ++k) v[static_cast<size_t>(k)] += row[x * n + k];
      }
    }
    // Ink wins a tie: in a 2 x 2 block with two ink pixels, 4 >= 4 gives ink.
    if (bpp == 1) v[0] = 2 * v[0] >= b * b ? 1 : 0;
    else for (int k = 0; k < n; ++k) v[static_cast<size_t>(k)] /= b * b;
    return v;
  };
  bool any = false;
  Value last{};
  int y = y0;
  for (; y + b <= y1; y += b) {
    int x = x0;
    for (; x + b <= x1; x += b) {
      last = mean(x, y);
      any = true;
      paint(x, y, x + b, y + b, last);
    }
    // Columns too few for a full block take the colour of the block to their left. In a region 10
    // wide with blocks of 4, columns 8 and 9 repeat the block at 4. The test x > x0 skips a region
    // narrower than one block, where no mean exists yet.
    if (x > x0 && x < x1) paint(x, y, x1, y + b, last);
  }
  // The rows left at the bottom get one colour across the full width, that of the last block
  // averaged. Without any full block the region stays as it was.
  if (any && y < y1) paint(x0, y, x1, y1, last);
  return 1;
}

// Unlike the invert and fill classes, this copies first and paints the copy, so the source keeps
// its pixels.
int CMosaicRegion::Run(CImageCore* target) {
  if (!target || target == source_) return RunInPlace();
  if (!source_ || source_->IsEmpty() || !target->CopyFrom(*source_)) return 0;
  CMosaicRegion onTarget(target, x0_, y0_, x1_, y1_, block_);
  return onTarget.RunInPlace();
}

// ---- tone and colour -----------------------------------------------------------------------

int CToneAdjuster::Adjust(CImageCore& im) const {
  if (im.IsEmpty() || (im.bitsPerPixel != 8 && im.bitsPerPixel != 24)) return 0;
  const int n = im.bitsPerPixel / 8;
  const int bytes = im.width * n;
  std::array<uint8_t, 256> map{};
  if (mode_ == 0) {
    int64_t hist[256] = {};
    for (int y = 0; y < im.height; ++y) {
      const uint8_t* p = im.Row(y);
      if (n == 1) for (int x = 0; x < im.width; ++x) ++hist[p[x]];
      else for (int x = 0; x < im.width; ++x, p += 3) ++hist[imagecodec::LumaGrey(p[0], p[1], p[2])];
    }
    // Levels 0 and 255 are left out of both scans, so pure black and white areas do not decide the
    // range. A 510 x 100 image has a limit of 200: low is the first level at which the running
    // count passes 200, and high is found the same way from the top.
    const int64_t limit = static_cast<int64_t>(im.width) * im.height / 255;
    int low = 0, high = 255;
    int64_t sum = 0;
    for (int i = 1; i <= 254; ++i)
      if ((sum += hist[i]) > limit) { low = i; break; }
    sum = 0;
    for (int i = 254; i >= 1; --i)
      if ((sum += hist[i]) > limit) { high = i; break; }
    // An image with no spread between the two ends is left as it is, which also keeps the divisor
    // below above zero.
    if (high <= low) return 1;
    // Stretches low..high to 0..255 and clamps what lies outside. With low 50 and high 200, level
    // 125 gives 75 * 255 / 150 = 127. Colour images use this one map for all three channels,
    // although the histogram came from their grey value.
    for (int v = 0; v < 256; ++v) map[static_cast<size_t>(v)] = Clamp255((v - low) * 255 / (high - low));
  } else if (mode_ == 1 || mode_ == 2) {
    // Halving leaves a within -50..50, so the divisor in mode 2 stays between 155 and 355. For an
    // amount of 50, a is 25: mode 1 adds 25 to each level, and mode 2 maps 25 to 0 and 230 to 255.
    const int a = std::clamp(amount_, -100, 100) / 2;
    for (int v = 0; v < 256; ++v)
      map[static_cast<size_t>(v)] = Clamp255(mode_ == 1 ? v + a : (v - a) * 255 / (255 - 2 * a));
  } else if (mode_ == 3) {
    if (!table_) return 0;
    std::copy(table_, table_ + 256, map.begin());
    if (channel_ != 0) {
      if (n != 3 || channel_ < 1 || channel_ > 3) return 1;
      const int k = 3 - channel_;  // red is byte 2, green 1, blue 0
      for (int y = 0; y < im.height; ++y) {
        uint8_t* p = im.Row(y);
        for (int x = 0; x < im.width; ++x) p[3 * x + k] = map[p[3 * x + k]];
      }
      return 1;
    }
  } else {
    return 0;
  }
  for (int y = 0; y < im.height; ++y) {
    uint8_t* p = im.Row(y);
    for (int x = 0; x < bytes; ++x) p[x] = map[p[x]];
  }
  return 1;
}

int CToneAdjuster::RunInPlace() { return source_ ? Adjust(*source_) : 0; }

int CToneAdjuster::Run(CImageCore* target) {
  if (!target || target == source_) return RunInPlace();
  if (!source_ || !target->CopyFrom(*source_)) return 0;
  return Adjust(*target);
}

// Binarises a grey copy of the crop and uses the result as a mask over the colour pixels: index 0
// averages paper, index 1 ink. The results are packed with red in the low byte, so red 200, green
// 100, blue 50 gives 0x3264C8.
int CColourEstimator::Estimate(uint32_t* paper, uint32_t* ink) {
  if (!source_ || source_->IsEmpty() || source_->bitsPerPixel != 24) return 0;
  CImageCore colour, bits;
  if (!CCropImage(source_, x0_, y0_, x1_, y1_).Run(&colour) || colour.IsEmpty()) return 1;
  CImageCore grey;
  colour.ConvertToGrey(&grey, 0);
  grey.Binarise(&bits, 6);
  if (bits.IsEmpty() || bits.bitsPerPixel != 1) return 1;
  int64_t sums[2][3] = {}, counts[2] = {};
  for (int y = 0; y < colour.height; ++y) {
    const uint8_t* p = colour.Row(y);
    const uint8_t* b = bits.Row(y);
    for (int x = 0; x < colour.width; ++x) {
      const int k = InkAt(b, x) ? 1 : 0;
      sums[k][0] += p[3 * x + 2];
      sums[k][1] += p[3 * x + 1];
      sums[k][2] += p[3 * x];
      ++counts[k];
    }
  }
  uint32_t* out[2] = {paper, ink};
  for (int k = 0; k < 2; ++k) {
    // An empty class has zero sums, so this test also prevents a division by a zero count. A
    // skipped output keeps the value the caller put there, even though 1 is returned.
    if (!out[k] || !sums[k][0] || !sums[k][1] || !sums[k][2]) continue;
    const auto r = static_cast<uint32_t>(sums[k][0] / counts[k]);
    const auto g = static_cast<uint32_t>(sums[k][1] / counts[k]);
    const auto bl = static_cast<uint32_t>(sums[k][2] / counts[k]);
    *out[k] = r | g << 8 | bl << 16;
  }
  return 1;
}

int CColumnColour::Measure(int* red, int* green, int* blue, int column) {
  if (!source_ || source_->IsEmpty() || source_->bitsPerPixel != 24 || source_->height < 1) return 0;
  // A column outside the image is measured as the nearest edge column.
  const int x = std::clamp(column, 0, source_->width - 1);
  int64_t s[3] = {};
  for (int y = 0; y < source_->height; ++y)
    for (int k = 0; k < 3; ++k) s[k] += source_->Row(y)[3 * x + k];
  const int64_t h = source_->height;
  if (red) *red = static_cast<int>(s[2] / h);
  if (green) *green = static_cast<int>(s[1] / h);
  if (blue) *blue = static_cast<int>(s[0] / h);
  return 1;
}

int CRowColour::Measure(int* red, int* green, int* blue, int row) {
  if (!source_ || source_->IsEmpty() || source_->bitsPerPixel != 24 || source_->width < 1) return 0;
  const uint8_t* p = source_->Row(std::clamp(row, 0, source_->height - 1));
  int64_t s[3] = {};
  for (int x = 0; x < source_->width; ++x)
    for (int k = 0; k < 3; ++k) s[k] += p[3 * x + k];
  const int64_t w = source_->width;
  if (red) *red = static_cast<int>(s[2] / w);
  if (green) *green = static_cast<int>(s[1] / w);
  if (blue) *blue = static_cast<int>(s[0] / w);
  return 1;
}

// Picks the grey level that separates dark from light: it smooths the histogram, finds the highest
// peak and a second one darker than it, and takes the lowest point between them.
int CRedInkSplitter::HistogramThreshold(const int h[256]) {
  int s[256] = {};
  // Each level keeps nine tenths of the running value, which evens out single spikes. Ends 0 and
  // 255 stay 0, so neither can become the main peak of a histogram that has any other.
  for (int i = 1; i <= 254; ++i) s[i] = static_cast<int>(0.9 * s[i - 1] + 0.06 * h[i - 1] + 0.05 * h[i]);
  int a = 0;
  for (int i = 1; i < 256; ++i)
    if (s[i] > s[a]) a = i;
  // The foot of the peak at `from` and the strongest level between 51 and that foot.
  auto secondPeak = [&s](int from) {
    // Walks down the dark side of the peak until the curve rises again. Only levels from 51 up to
    // that foot compete, and 0 comes back when there are none.
    int j = from;
    while (j > 1 && s[j - 1] <= s[j]) --j;
    int p = 0, best = 0;
    if (j > 50)
      for (int k = 51; k <= j; ++k)
        if (s[k] > best) { best = s[k]; p = k; }
    return p;
  };
  int p = secondPeak(a);
  // A second peak within 50 levels is taken as part of the same hump, so the search goes on from
  // there: a main peak at 230 and a find at 200 lead to another search below 200.
  if (a - p < 50) p = secondPeak(p);
  int v = a;
  if (p < a) {
    int m = p;
    for (int k = p; k < a; ++k)
      if (s[k] < s[m]) m = k;
    if (s[m] < s[a]) v = m;
  }
  // The first level holding the smallest count of the window, when it is below the valley's.
  int first = -1;
  // Smoothing shifts the valley, so the raw counts within 10 levels of it have the last word. On
  // equal counts the smoothed valley v is kept.
  for (int k = std::max(0, v - 10); k <= std::min(255, v + 10); ++k)
    if (first < 0 || h[k] < h[first]) first = k;
  return h[first] < h[v] ? first : v;
}

// Returns the number of red pixels, so 0 can mean either no red or a refused call. The masks may
// overlap: a red pixel whose red value is at or below the threshold is set in both.
int CRedInkSplitter::Split(CImageCore* redMask, CImageCore* darkMask) {
  if (!source_ || source_->IsEmpty() || source_->bitsPerPixel != 24 || !redMask || !darkMask) return 0;
  const CImageCore& s = *source_;
  CImageCore grey;
  if (!grey.Create(s.width, s.height, 8, 300) || !redMask->Create(s.width, s.height, 1, 300) ||
      !darkMask->Create(s.width, s.height, 1, 300))
    return 0;
  int hist[256] = {};
  int red = 0;
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* p = s.Row(y);
    uint8_t* g = grey.Row(y);
    uint8_t* m = redMask->Row(y);
    for (int x = 0; x < s.width; ++x, p += 3) {
      const int B = p[0], G = p[1], R = p[2];
      // Red must exceed both other channels by more than a tenth: with blue and green at 109 a red
      // of 120 passes, at 110 it does not. Such pixels enter the grey image by their red value
      // alone, which makes them lighter than their weighted grey and less likely to fall under the
      // dark threshold.
      if (R > 1.1 * B && R > 1.1 * G) {
        SetInk(m, x);
        g[x] = static_cast<uint8_t>(R);
        ++red;
      } else {
        g[x] = static_cast<uint8_t>((30 * R + 59 * G + 11 * B) / 100);
      }
      ++hist[g[x]];
    }
  }
  const int t = HistogramThreshold(hist);
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* g = grey.Row(y);
    uint8_t* d = darkMask->Row(y);
    for (int x = 0; x < s.width; ++x)
      if (g[x] <= t) SetInk(d, x);
  }
  return red;
}

// ---- neighbourhood filters -----------------------------------------------------------------

namespace {

// One row of Prewitt magnitudes, columns 3 .. W - 4; the three columns at each end are 0.
template <int Kind>
void EdgeRowOf(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict c,
               uint8_t* __restrict d, int W) {
  for (int x = 3; x <= W - 4; ++x) {
    int m = 0;
    // The right column of three pixels minus the left one; the next line takes the row below minus
    // the row above. Kind 2 adds both magnitudes. A step of 40 levels across columns gives 120,
    // and from 85 upward the result is held at 255.
    if (Kind == 0 || Kind == 2) m += std::abs((a[x + 1] + c[x + 1] + b[x + 1]) - (a[x - 1] + c[x - 1] + b[x - 1]));
    if (Kind == 1 || Kind == 2) m += std::abs((b[x - 1] + b[x] + b[x + 1]) - (a[x - 1] + a[x] + a[x + 1]));
    d[x] = static_cast<uint8_t>(std::min(m, 255));
  }
}

// The output row is cleared before the inputs are read, so d must not be one of the three input
// rows. A kind outside 0 to 2 leaves the row all zero.
void EdgeRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* d, int W, int kind) {
  std::memset(d, 0, static_cast<size_t>(W));
  if (kind == 0) EdgeRowOf<0>(a, b, c, d, W);
  else if (kind == 1) EdgeRowOf<1>(a, b, c, d, W);
  else if (kind == 2) EdgeRowOf<2>(a, b, c, d, W);
}

}  // namespace

int CNeighbourhoodFilter::DetectEdges(CImageCore* target, int kind) {
  if (!source_ || source_->IsEmpty() || source_->bitsPerPixel != 8) return 0;
  // Into a target the source is read as it is; in place the rows are read from a copy.
  CImageCore copy;
  const CImageCore* in = source_;
  CImageCore* out = source_;
  if (target && target != source_) {
    if (!target->Create(source_->width, source_->height, 8, source_->dpiX)) return 0;
    out = target;
  } else {
    // In place, row y - 1 would already hold edge values by the time row y is worked out.
    if (!copy.CopyFrom(*source_)) return 0;
    in = &copy;
  }
  const int W = in->width, H = in->height;
  for (int y = 0; y < H; ++y) {
    uint8_t* d = out->Row(y);
    if (y < 3 || y > H - 4 || W < 7) {
      std::memset(d, 0, static_cast<size_t>(W));
      continue;
    }
    // The order is row above, row below, current row, matching a, b and c in the kernel; swapping
    // the last two would break the vertical difference.
    EdgeRow(in->Row(y - 1), in->Row(y + 1), in->Row(y), d, W, kind);
  }
  return 1;
}

// Replaces each pixel by the mean of the square reaching radius pixels to every side. A border of
// radius + 1 pixels is left unfiltered, and an image too small to have anything inside that border
// is returned unchanged with 1.
int CNeighbourhoodFilter::SmoothMean(CImageCore* target, int radius) {
  if (!source_ || source_->IsEmpty() || source_->bitsPerPixel != 8 || radius < 0) return 0;
  CImageCore* im = source_;
  if (target && target != source_) {
    if (!target->CopyFrom(*source_)) return 0;
    im = target;
  }
  const int W = im->width, H = im->height, r = radius, n = 2 * r + 1;
  if (H < 2 * r + 3 || W < 2 * r + 3) return 1;
  const uint32_t area = static_cast<uint32_t>(n) * static_cast<uint32_t>(n);
  // The window sums, as the integral image would give them, from column sums of the n rows
  // around the row, slid down the image; the rows already written are read from a ring of
  // their old values. The division by the area is a multiplication, exact for the sums a
  // window can reach while the area is below 65536.
  const bool reciprocal = area < 65536;
  const uint64_t magic = (uint64_t{1} << 40) / area + 1;
  std::vector<uint32_t> column(static_cast<size_t>(W), 0);
  const int ringRows = n + 1;
  std::vector<uint8_t> ring(static_cast<size_t>(ringRows) * W);
  // Rows 0 to r are never written, so they are read straight from the image; later ones come from
  // the ring. The row leaving the window lies r + 1 rows back, well within the 2r + 2 rows the
  // ring holds.
  auto old = [&](int y) -> const uint8_t* { return y + r + 1 < ringRows ? im->Row(y) : &ring[static_cast<size_t>(y % ringRows) * W]; };
  for (int y = 1; y <= 2 * r + 1; ++y) {
    const uint8_t* p = im->Row(y);
    for (int x = 0; x < W; ++x) column[static_cast<size_t>(x)] += p[x];
  }
  for (int y = r + 1; y <= H - r - 2; ++y) {
    if (y > r + 1) {
      const uint8_t* enter = im->Row(y + r);
      const uint8_t* leave = old(y - r - 1);
      // The difference may wrap below zero as an unsigned number, but adding it wraps back, so the
      // column sum comes out right.
      for (int x = 0; x < W; ++x) column[static_cast<size_t>(x)] += enter[x] - static_cast<uint32_t>(leave[x]);
    }
    uint8_t* d = im->Row(y);
    // The old row must be saved before the loop below overwrites it, because a later window still
    // has to subtract its original values.
    std::memcpy(&ring[static_cast<size_t>(y % ringRows) * W], d, static_cast<size_t>(W));
    uint32_t sum = 0;
    for (int x = 1; x <= 2 * r + 1; ++x) sum += column[static_cast<size_t>(x)];
    for (int x = r + 1; x <= W - r - 2; ++x) {
      if (x > r + 1) sum += column[static_cast<size_t>(x + r)] - column[static_cast<size_t>(x - r - 1)];
      d[x] = static_cast<uint8_t>(reciprocal ? (sum * magic) >> 40 : sum / area);
    }
  }
  return 1;
}
