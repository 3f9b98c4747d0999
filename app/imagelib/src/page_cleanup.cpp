/*
 * Cleans scanned pages and measures them: it paints out speckles and punch holes, finds the
 * rectangle that holds the content and recognises blank pages. The two removers label connected
 * components, choose boxes by size and surroundings, and pass them to PaintPaper, which changes
 * the source image even when a target is given. Hole removal and the blank page test work from a
 * one-bit copy made by MakeBitonal, while speckle removal accepts one-bit images only. The bounds
 * search makes its own one-bit crop and counts ink by row and column. Speckle, hole and blank page
 * limits scale with the image's dpi.
 */
#include "imagelib/page_cleanup.h"

#include <algorithm>
#include <cstdlib>

#include "imagecodec/ops.h"
#include "imagelib/image_algorithms.h"

namespace {

// Paints the rectangles paper in the image; with a target, the target becomes a copy of the
// image when anything was painted.
void PaintPaper(CImageCore& image, const std::vector<ComponentRecord>& boxes, CImageCore* target) {
  if (boxes.empty()) return;
  for (const ComponentRecord& r : boxes) CFillRegion(&image, r.left, r.top, r.right, r.bottom, 0).RunInPlace();
  if (target && target != &image) target->CopyFrom(image);
}

// right and bottom are exclusive: the bounds search measures a single row by passing y and y + 1.
int InkIn(const CImageCore& image, int left, int top, int right, int bottom) {
  int ink = 0, paper = 0;
  imagecodec::CountInk(image, ink, paper, left, top, right, bottom);
  return ink;
}

}  // namespace

// Any depth other than 1, 8 or 24 leaves work as it came in, so pass an empty work image; the
// closing check then returns false.
bool MakeBitonal(CImageCore& source, CImageCore& work) {
  if (source.IsEmpty()) return false;
  if (source.bitsPerPixel == 1) return work.CopyFrom(source) == 1;
  if (source.bitsPerPixel == 8) {
    source.Binarise(&work, 6);
  } else if (source.bitsPerPixel == 24) {
    CImageCore grey;
    source.ConvertToGrey(&grey, 0);
    grey.Binarise(&work, 6);
  }
  return !work.IsEmpty() && work.bitsPerPixel == 1;
}

// ---- speckles ------------------------------------------------------------------------------

int CSpeckleRemover::Remove(CImageCore* target) {
  if (source_->IsEmpty() || source_->bitsPerPixel != 1) return 0;
  // All distances below are multiples of this unit: 300 dpi gives 3 pixels, and 2 is the floor for
  // low or unset resolutions.
  const int u = std::max(source_->dpiX / 100, 2);
  unit_ = u;
  finder_.Clear();
  finder_.Label();
  std::vector<ComponentRecord>& recs = finder_.Records();
  if (recs.empty()) return 1;
  auto sortByTop = [&] {
    std::stable_sort(recs.begin(), recs.end(), [](const ComponentRecord& a, const ComponentRecord& b) { return a.top < b.top; });
  };
  auto absorb = [](ComponentRecord& q, ComponentRecord& r) {
    q.left = std::min(q.left, r.left);
    q.top = std::min(q.top, r.top);
    q.right = std::max(q.right, r.right);
    q.bottom = std::max(q.bottom, r.bottom);
    q.pixelCount += r.pixelCount;
    r.kind = 11;
  };
  // Pass 1: overlapping boxes become one.
  sortByTop();
  // Repeats until a round merges nothing, because a box that has grown may now overlap a record
  // that was passed over earlier.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < recs.size(); ++i) {
      ComponentRecord& q = recs[i];
      if (q.kind == 11 || q.kind == 12) continue;
      // q.bottom is read afresh on each step, so absorbing a taller record also lengthens the
      // scan.
      for (size_t j = i + 1; j < recs.size() && recs[j].top < q.bottom; ++j) {
        ComponentRecord& r = recs[j];
        if (std::max(q.left, r.left) < std::min(q.right, r.right) && std::max(q.top, r.top) < std::min(q.bottom, r.bottom)) {
          absorb(q, r);
          merged = true;
        }
      }
    }
    if (merged) finder_.RemoveKind(11);
  }
  sortByTop();
  // Pass 2: sizeable parts stacked in one column (the dot over an "i") become one.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < recs.size(); ++i) {
      ComponentRecord& q = recs[i];
      if (q.kind == 11 || q.kind == 12 || q.pixelCount < 3 * u) continue;
      for (size_t j = i + 1; j < recs.size(); ++j) {
        ComponentRecord& r = recs[j];
        // Sorted by top: nothing further down can be close any more.
        if (r.top >= q.top + 5 * u && r.top >= q.bottom + 5 * u) break;
        if (r.pixelCount < 3 * u) continue;
        // Same column means left or right edges less than 2u apart, or one box strictly inside the
        // other's horizontal span. At 300 dpi that is under 6 pixels, and the vertical limit of 5u
        // is under 15.
        const bool related = std::abs(q.left - r.left) < 2 * u || std::abs(q.right - r.right) < 2 * u ||
                             (r.left > q.left && r.right < q.right) || (q.left > r.left && q.right < r.right);
        const bool close = std::abs(q.top - r.top) < 5 * u || std::abs(q.bottom - r.bottom) < 5 * u ||
                           std::abs(q.top - r.bottom) < 5 * u || std::abs(q.bottom - r.top) < 5 * u;
        if (related && close) {
          absorb(q, r);
          merged = true;
        }
      }
    }
    if (merged) finder_.RemoveKind(11);
  }
  // The binary search below needs the records in ascending order of top.
  sortByTop();

  // Judge each small record by its neighbours on the same line.
  std::vector<ComponentRecord> removed;
  for (size_t i = 0; i < recs.size(); ++i) {
    ComponentRecord& c = recs[i];
    const int h = c.bottom - c.top, w = c.right - c.left, n = c.pixelCount;
    // Anything over 7u in either direction (21 pixels at 300 dpi) is no speckle. It stays and, as
    // kind 1, can serve as a neighbour for small records.
    if (h > 7 * u || w > 7 * u) {
      c.kind = 1;
      continue;
    }
    c.kind = 0;
    // 9999 means that no neighbour was found on that side; the keep rules test for this exact
    // value.
    int gapLeft = 9999, gapRight = 9999;
    // A record that lines up with c starts at most about 60u above it (its height is at most
    // 50u); records are sorted by top, so the scan starts there.
    const int from = c.top - 60 * u;
    auto it = std::lower_bound(recs.begin(), recs.end(), from, [](const ComponentRecord& r, int top) { return r.top < top; });
    for (; it != recs.end() && it->top - c.top <= 33 * u; ++it) {
      const ComponentRecord& p = *it;
      const int ph = p.bottom - p.top, pw = p.right - p.left;
      // Only substantial records count as neighbours, and very large ones, such as frames, do not.
      // At u = 3 that means kind 1 or at least 51 pixels, at most 150 high and 1500 wide.
      if (!(p.kind == 1 || p.pixelCount >= 17 * u) || ph > 50 * u || pw > 500 * u) continue;
      const bool inLine = std::abs(c.top - p.top) < 2 * u || std::abs(c.bottom - p.bottom) < 2 * u ||
                          (c.top > p.top && c.bottom < p.bottom);
      if (!inLine) continue;
      // The strict comparisons leave out c itself, and records that overlap or touch it sideways,
      // so neither gap can come from them.
      if (p.right < c.left) gapLeft = std::min(gapLeft, c.left - p.right);
      if (p.left > c.right) gapRight = std::min(gapRight, p.left - c.right);
    }
    const int L = gapLeft, R = gapRight;
    const bool big = (h > u || w > u) && n > u;
    // A small record survives if it has near neighbours on both sides, sits close to the end of a
    // line, or is fairly large and not remote on both sides. With u = 3, a solid 5 by 5 dot that
    // has its only neighbour 25 pixels to the left is kept as big; at 45 pixels it meets none of
    // the rules and is removed.
    const bool keep = (L < 20 * u && R < 20 * u) || (L < 10 * u && R == 9999 && big) ||
                      (R < 10 * u && L == 9999 && big) || (L < 10 * u && R >= 20 * u && R < 50 * u) ||
                      (L > 20 * u && L < 50 * u && R < 10 * u) ||
                      (!(L >= 20 * u && R >= 20 * u) && (n > 13 * u || h > 3 * u || w > 3 * u));
    // A kept record becomes kind 1 and can support records judged after it, so the top-down order
    // affects the outcome.
    if (keep)
      c.kind = 1;
    else
      removed.push_back(c);
  }
  // removed holds copies, so clearing the finder does not affect the boxes to be painted.
  finder_.Clear();
  PaintPaper(*source_, removed, target);
  return 1;
}

// ---- punch holes ---------------------------------------------------------------------------

int CPunchHoleRemover::Remove(CImageCore* target) {
  if (source_->IsEmpty()) return 0;
  CImageCore work;
  // An image that cannot be made bitonal is left unchanged and still reported as 1.
  if (!MakeBitonal(*source_, work)) return 1;
  const int r = work.dpiX;
  // The size limits are given in pixels at 300 dpi: a minimum of 30 becomes 20 at 200 dpi.
  const int lo = static_cast<int>(static_cast<long long>(r) * minSize_ / 300);
  const int hi = static_cast<int>(static_cast<long long>(r) * maxSize_ / 300);
  const int W = work.width, H = work.height;
  // The bands form a frame without overlaps: the left and right quarters at full height, then the
  // top and bottom quarters of the middle half. The centre of the page is not searched, so round
  // dark shapes in it stay.
  const int bands[4][4] = {{0, 0, W / 4, H}, {3 * W / 4, 0, W, H}, {W / 4, 0, 3 * W / 4, H / 4}, {W / 4, 3 * H / 4, 3 * W / 4, H}};
  std::vector<ComponentRecord> holes;
  for (const auto& band : bands) {
    CComponentFinder finder(&work);
    finder.searchX0 = band[0];
    finder.searchY0 = band[1];
    finder.searchX1 = band[2];
    finder.searchY1 = band[3];
    finder.Label();
    for (const ComponentRecord& c : finder.Records()) {
      const int w = c.right - c.left, h = c.bottom - c.top;
      if (w < lo || w > hi || h < lo || h > hi) continue;
      // The ink test looks at the inner part only, so the paper corners around a round hole do not
      // count. A box from 0 to 60 shrinks to 10..52, and 42 is about the side of the square that
      // fits in such a circle.
      const int left = c.left + (c.right - c.left) / 6, top = c.top + (c.bottom - c.top) / 6;
      const int right = c.right - (c.right - left) / 6, bottom = c.bottom - (c.bottom - top) / 6;
      const long long k = InkIn(work, left, top, right, bottom);
      const long long area = static_cast<long long>(right - left) * (bottom - top);
      // Ink must be at least inkRatio_ times the paper. For 42 by 42 = 1764 pixels and a ratio of
      // 9, that takes 1588 ink pixels. Multiplying avoids a division by zero when there is no
      // paper.
      if (k >= static_cast<long long>(inkRatio_) * (area - k)) holes.push_back(c);
    }
  }
  // The boxes were found in the bitonal copy but are painted in the source, which keeps its own
  // depth.
  PaintPaper(*source_, holes, target);
  return 1;
}

// ---- content bounds ------------------------------------------------------------------------

int CContentBounds::LineThreshold(int a) {
  if (a <= 100) return 2;
  // The division comes first, so the threshold rises in steps: 400 and 479 both give 5 * 2 = 10.
  if (a <= 800) return a / 80 * 2;
  if (a < 1500) return a / 50 * 3 / 2;
  return 50;
}

// The four pointers carry the search rectangle in, with right and bottom exclusive, and the result
// out, with right and bottom inclusive. All zeros mean that no content was found, and the return
// value is 1 then too.
int CContentBounds::Find(int* left, int* top, int* right, int* bottom) {
  if (source_->IsEmpty()) return 0;
  int x0 = std::clamp(*left, 0, source_->width), y0 = std::clamp(*top, 0, source_->height);
  int x1 = std::clamp(*right, 0, source_->width), y1 = std::clamp(*bottom, 0, source_->height);
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  CImageCore crop, work;
  CCropImage(source_, x0, y0, x1, y1).Run(&crop);
  if (crop.bitsPerPixel == 24) {
    CImageCore grey;
    crop.ConvertToGrey(&grey, 0);
    grey.Binarise(&work, 1);
  } else if (crop.bitsPerPixel == 8) {
    crop.Binarise(&work, 1);
  } else {
    work.CopyFrom(crop);
  }
  const int w = x1 - x0, h = y1 - y0;
  // Here the caller's rectangle stays as it was. An empty rectangle skips this exit, finds no rows
  // and ends as all zeros.
  if (w > 0 && h > 0 && (work.IsEmpty() || work.bitsPerPixel != 1)) return 1;
  // Either condition is enough, so 8 ink pixels make a line count whatever its length; a line of
  // 240 needs 6.
  auto counts = [](int ink, int length) { return ink >= LineThreshold(length) || ink > 7; };
  int first = -1, last = -1;
  for (int y = 0; y < h; ++y)
    if (counts(InkIn(work, 0, y, w, y + 1), w)) {
      if (first < 0) first = y;
      last = y;
    }
  if (first < 0) {
    *left = *top = *right = *bottom = 0;
    return 1;
  }
  int firstCol = -1, lastCol = -1;
  for (int x = 0; x < w; ++x)
    if (counts(InkIn(work, x, 0, x + 1, h), h)) {
      if (firstCol < 0) firstCol = x;
      lastCol = x;
    }
  if (firstCol < 0) {  // ink spread too thin for any column to count
    *left = *top = *right = *bottom = 0;
    return 1;
  }
  // Inclusive on all four sides from here.
  int bl = x0 + firstCol, bt = y0 + first, br = x0 + lastCol, bb = y0 + last;
  // The sides are differences of inclusive edges: 5 by 6 pixels give 4 * 5 = 20 and pass, while a
  // single row or column gives 0 and is dropped. The margin of 4 may reach beyond the search
  // rectangle but not beyond the image.
  if (static_cast<long long>(br - bl) * (bb - bt) >= 20) {
    bl = std::max(bl - 4, 0);
    bt = std::max(bt - 4, 0);
    br = std::min(br + 4, source_->width - 1);
    bb = std::min(bb + 4, source_->height - 1);
  } else {
    bl = bt = br = bb = 0;
  }
  *left = bl;
  *top = bt;
  *right = br;
  *bottom = bb;
  return 1;
}

// ---- blank pages ---------------------------------------------------------------------------

int CBlankPageTest::Test(int referenceDpi, int areaLimit, int ratio) {
  CImageCore converted;
  CImageCore* bits = source_;
  if (source_->bitsPerPixel != 1) {
    // A page that cannot be converted counts as blank, as does an empty one.
    if (!MakeBitonal(*source_, converted)) return 1;
    bits = &converted;
  }
  if (bits->IsEmpty()) return 1;
  const int a = referenceDpi < 50 ? 300 : referenceDpi;
  long long ink = InkIn(*bits, 0, 0, bits->width, bits->height);
  const long long total = static_cast<long long>(bits->width) * bits->height;
  // A page of one colour is blank; leaving here also keeps the divisor below from being zero.
  if (ink == 0 || ink == total) return 1;
  // The rarer colour is taken as ink, so a mostly dark page is measured by its light pixels.
  if (ink > total / 2) ink = total - ink;
  CComponentFinder finder(bits);
  finder.Label();
  // areaLimit is a pixel count at the reference resolution: 100 at 300 dpi becomes 25 for an image
  // of 150 by 150 dpi.
  const long long limit =
      static_cast<long long>(static_cast<double>(source_->dpiY) * source_->dpiX / (static_cast<double>(a) * a) * areaLimit);
  for (const ComponentRecord& c : finder.Records())
    if (c.pixelCount > limit) return 0;
  // Whole-number division: 3000 ink pixels in 1000000 give 332, which passes a ratio of 332 but
  // not 333.
  if ((total - ink) / ink < ratio) return 0;
  return 1;
}
