// Every component, run and page operation over seeded random images from 1 x 1 to odd sizes,
// with parameters at and beyond their edges. Run under the address sanitizer, this shows that
// each stays inside its buffers; the checks here are the invariants that hold for any input.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imagecodec/ops.h"
#include "imagelib/border_removal.h"
#include "imagelib/components.h"
#include "imagelib/morphology.h"
#include "imagelib/raster_image.h"
#include "imagelib/skew.h"
#include "imagelib/stitcher.h"
#include "plat/reporter.h"

namespace {

// One draw per image sets a density of 0 to 99 percent, so pages run from blank to nearly solid. A
// 1-bit pixel becomes ink with that chance; on deeper pages a byte falls in 0 to 59 with that
// chance and otherwise in 200 to 255. The generator belongs to the caller, so adding or dropping a
// draw changes the images that follow.
CRasterImage Random(int w, int h, int bpp, int dpi, std::mt19937& gen) {
  CRasterImage im;
  im.Create(w, h, bpp, dpi);
  const int density = static_cast<int>(gen() % 100);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = im.Row(y);
    if (bpp == 1) {
      for (int x = 0; x < w; ++x)
        if (static_cast<int>(gen() % 100) < density) imagecodec::SetInk(row, x);
    } else {
      // Counts pixel bytes and not the stored row length: a 24-bit page 7 wide fills 21 bytes, and
      // whatever lies behind them stays as Create left it.
      for (int k = 0; k < w * bpp / 8; ++k) row[k] = static_cast<uint8_t>(static_cast<int>(gen() % 100) < density ? gen() % 60 : 200 + gen() % 56);
    }
  }
  return im;
}

int Ink(const CImageCore& im) {
  int ink = 0, paper = 0;
  imagecodec::CountInk(im, ink, paper, 0, 0, im.width, im.height);
  return ink;
}

// Widths sit on both sides of byte edges (7, 8, 9 and 63), and the single-pixel rows and columns
// leave neighbour lookups nothing to find.
std::vector<std::pair<int, int>> Sizes() {
  return {{1, 1}, {1, 2}, {2, 1}, {3, 3}, {7, 1}, {1, 13}, {8, 8}, {9, 9}, {17, 5}, {33, 31}, {63, 65}, {97, 41}};
}

// The fixed seed makes a failure repeatable, and the trace text names the size and round of the
// image that caused it.
TEST(Sweep, ComponentsAndRuns) {
  std::mt19937 gen(20240611);
  for (const auto& [w, h] : Sizes())
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " #" + std::to_string(round));
      CRasterImage im = Random(w, h, 1, 300, gen);
      const int ink = Ink(im);

      CComponentFinder finder(&im);
      ASSERT_EQ(finder.Label(), 1);
      long long total = 0;
      // Right and bottom are exclusive, hence the comparison with w and h and the strict left <
      // right: a one-pixel component at column 0 has left 0 and right 1.
      for (const auto& r : finder.Records()) {
        total += r.pixelCount;
        EXPECT_TRUE(r.left >= 0 && r.right <= w && r.top >= 0 && r.bottom <= h && r.left < r.right && r.top < r.bottom);
      }
      // The pixel counts must add up to the page's ink, so no ink pixel may be missed or counted
      // in two components.
      EXPECT_EQ(total, ink);
      int largest = 0;
      EXPECT_EQ(im.GetLargestComponent(&largest), largest);
      for (int i = 0; i < finder.Count(); ++i) {
        double slope = 0;
        finder.FitLine(i, &slope, 0.01);
        finder.FitLine(i, &slope, -1.0);
        const auto& r = finder.Records()[static_cast<size_t>(i)];
        finder.TraceContour(r.startX, r.startY, [](int, int, int, int) { return 0; }, 0);
      }
      {
        // The spans go into a copy because im is still the reference for the ink comparisons
        // below. The points run from -2 to w + 1 and -2 to h + 1, so some lie off the page, and a
        // span of 9 to each side overshoots the narrow pages.
        CRasterImage copy(im);
        CComponentFinder spans(&copy);
        for (int k = 0; k < 5; ++k) {
          const int x = static_cast<int>(gen() % (w + 4)) - 2, y = static_cast<int>(gen() % (h + 4)) - 2;
          finder.TraceContour(x, y, nullptr, 0);
          spans.SetSpan(y, x - 9, x + 9, static_cast<int>(k & 1));
        }
      }
      // Search rectangles reaching outside the image.
      finder.Clear();
      finder.searchX0 = -3;
      finder.searchY0 = h / 2;
      finder.searchX1 = w + 5;
      finder.searchY1 = h + 7;
      EXPECT_EQ(finder.Label(), 1);

      {
        CRasterImage copy(im);
        // This finder works directly on the copy's row pointers. ClearBox reaches five pixels past
        // each edge, so the page must end up without ink whatever the calls before it removed.
        CRunComponentFinder runs(copy.rows.data(), 0, 0, w, h);
        runs.HasComponentOver(static_cast<int>(gen() % 5));
        runs.Clear();
        runs.Label();
        runs.RemoveBySize(static_cast<int>(gen() % 4), static_cast<int>(gen() % 3));
        runs.ClearBox(-5, -5, w + 5, h + 5);
        EXPECT_EQ(Ink(copy), 0);
      }
      {
        // Rows are three bytes longer than the image is wide. The vector starts as zeros and 0 is
        // also the ink value, so code that took the padding for pixels would meet ink there.
        std::vector<unsigned char> bytes(static_cast<size_t>(w + 3) * h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) bytes[static_cast<size_t>(y * (w + 3) + x)] = imagecodec::InkAt(im.Row(y), x) ? 0 : 255;
        CComponentLabeler lab;
        lab.SetImage(w, h, w + 3, 0, 255, bytes.data());
        lab.Label();
        lab.FilterByShape(0.5f);
        lab.FilterBySize(3, static_cast<int>(gen() % 2));
        lab.Label();
      }

      // The lengths include a negative one, zero, one just past the page height and one larger
      // than any page side here. Directions 0 and 4 are run as well, but the ink checks cover 1 to
      // 3.
      for (int length : {-1, 0, 1, 2, 7, h + 3, 1000}) {
        for (int direction = 0; direction <= 4; ++direction) {
          CRasterImage a(im), b(im), c(im), d(im);
          a.DilateRuns(0, direction, length);
          b.ErodeRuns(0, direction, length);
          c.CloseRuns(0, direction, length);
          d.OpenRuns(0, direction, length);
          // Dilation never loses ink, erosion never adds it.
          if (direction >= 1 && direction <= 3) {
            EXPECT_GE(Ink(a), ink);
            EXPECT_LE(Ink(b), ink);
          }
        }
        CRasterImage e(im);
        CRunMorphology(&e).RemoveLongColumnRuns(length);
        EXPECT_LE(Ink(e), ink);
      }
      // Seeds run from -1 to w and -1 to h, so they can lie one pixel outside; SeedFill must
      // answer 1 there too.
      for (int k = 0; k < 4; ++k) {
        CRasterImage f(im);
        const int x = static_cast<int>(gen() % (w + 2)) - 1, y = static_cast<int>(gen() % (h + 2)) - 1;
        EXPECT_EQ(f.SeedFill(x, y, static_cast<int>(gen() % 2), static_cast<int>(gen() % 2)), 1);
        CComponentFinder eraser(&f);
        eraser.EraseFrom(x, y, k & 1, nullptr, 0);
      }
      // Starting from -1 makes a call that leaves the counts unset fail, since -2 is never w * h.
      int inkCount = -1, paper = -1;
      im.CountPixels(&inkCount, &paper);
      EXPECT_EQ(inkCount + paper, w * h);
    }
}

// Twelve sizes, three depths and three resolutions give 108 pages. The recording reporter takes
// the messages raised on the way; its texts are not examined.
TEST(Sweep, PageOperations) {
  std::mt19937 gen(77);
  auto recorder = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(recorder);
  for (const auto& [w, h] : Sizes())
    for (int bpp : {1, 8, 24})
      for (int dpi : {0, 75, 300}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " bpp " + std::to_string(bpp) + " dpi " + std::to_string(dpi));
        CRasterImage im = Random(w, h, bpp, dpi, gen);
        im.resolutionFlag = dpi > 0;
        {
          CRasterImage a(im), target;
          a.RemoveSpeckles(nullptr, 0);
          a.RemoveSpeckles(&target, 0);
        }
        {
          CRasterImage a(im), target;
          a.RemovePunchHoles(nullptr, 0, 1000, 0);
          a.RemovePunchHoles(&target, 1, 2, 10);
        }
        // The requests are the whole page, one reaching nine pixels outside, a reversed one and a
        // one-pixel column. The result must lie within 0 to w - 1 and 0 to h - 1, so right and
        // bottom here name a last pixel, unlike the component records.
        for (const RegionRect request : {RegionRect{0, 0, w, h}, RegionRect{-9, -9, w + 9, h + 9}, RegionRect{w, h, 0, 0},
                                         RegionRect{w / 2, h / 2, w / 2 + 1, h}}) {
          RegionRect r = request;
          CRasterImage a(im);
          a.FindContentBounds(&r);
          EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= std::max(w - 1, 0) && r.bottom <= std::max(h - 1, 0));
        }
        CRasterImage(im).IsBlank(dpi, 5, 3);
        {
          CRasterImage a(im), b(im), target;
          a.RemoveBorder(nullptr);
          b.RemoveBorder(&target);
          // Works on the page whose border was already removed in place. The limits passed to
          // ClearOutside lie off the page, and the second pair is reversed.
          CBorderRemoval removal(&a);
          removal.ClearCorners();
          for (int side = 0; side < 4; ++side) {
            removal.ClearOutside(side, -w, 2 * h);
            removal.ClearOutside(side, 3 * w, -h);
            removal.NearBorder(-5, -5, w + 5, h + 5, side, 3);
          }
        }
        {
          CRasterImage a(im);
          a.EstimateSkew();
          CSkewEstimation skew(&a);
          for (int k : {1, 2, 4, 6}) skew.ReduceToGrey(k);
        }
        {
          CRasterImage a(im), b(im), out;
          CImageStitcher stitcher(&out, 3u);
          EXPECT_EQ(stitcher.Stitch(&a, &b, 0), 0);
          EXPECT_EQ(stitcher.Stitch(&a, &b, 1), 0);
        }
      }
}

}  // namespace
