#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "imagecodec/ops.h"
#include "imagelib/binarizers.h"
#include "imagelib/raster_image.h"

using imagecodec::InkAt;
using imagecodec::Raster;

namespace {

Raster Grey(int w, int h, const std::function<int(int, int)>& level) {
  Raster g;
  g.Create(w, h, 8, 300);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.Row(y)[x] = static_cast<uint8_t>(level(x, y));
  return g;
}

Raster Bits(const Raster& grey) {
  Raster b;
  b.Create(grey.width, grey.height, 1, 300);
  return b;
}

// A page of lines and blocks that every method finds ink in.
Raster Page() {
  return Grey(240, 230, [](int x, int y) {
    const bool ink = (x % 31 == 4) || (y % 19 < 3 && x > 20 && x < 220) || (x > 150 && y > 150 && x < 170);
    return ink ? 35 + (x * y) % 30 : 205 + (x + 2 * y) % 40;
  });
}

// The working objects give the bits the numbered dispatch gives.
TEST(MethodObjects, GiveTheDispatchersBits) {
  const Raster page = Page();
  CRasterImage image;
  image.Create(page.width, page.height, 8, 300);
  image.pixels = page.pixels;
  for (int method : {0, 1, 2, 5, 6}) {
    SCOPED_TRACE(method);
    CRasterImage want;
    image.Binarize(&want, method);
    Raster got = Bits(page);
    switch (method) {
      case 0: { CPeakWalkBinarizer o; o.SetSource(&page); o.SetTarget(&got); EXPECT_EQ(o.Run(), 1); break; }
      case 1: { CHistogramThreshold o; o.SetSource(&page); o.SetTarget(&got); EXPECT_EQ(o.Run(), 1); break; }
      case 2: {
        Raster copy = Grey(page.width, page.height, [&](int x, int y) { return page.Row(y)[x]; });
        CLocalWindowBinarizer o;
        o.SetSource(&copy);
        o.SetTarget(&got);
        EXPECT_EQ(o.RunMode(0, 4, 20.0), 1);
        EXPECT_EQ(o.GetFlag(), 1);
        EXPECT_EQ(o.LastHalfSize(), 4);
        break;
      }
      case 5: { COtsuRunBinarizer o; o.SetSource(&page); o.SetTarget(&got); EXPECT_EQ(o.Run(), 1); EXPECT_EQ(o.CandidateCount(), 2); break; }
      case 6: { CBlockThresholdBinarizer o; o.SetSource(&page); o.SetTarget(&got); EXPECT_EQ(o.Run(), 1); break; }
    }
    EXPECT_EQ(got.pixels, want.pixels);
    EXPECT_NE(got.pixels, std::vector<uint8_t>(got.pixels.size(), 0));
  }
}

TEST(BlockThreshold, WeightingsAndShortImages) {
  // Six rows gather no statistics: every block is 128, so a uniform 127 is ink and 128 paper in
  // rows 1 .. 4 with either weighting; rows 0 and 5 stay paper.
  for (int weighting : {16, 12}) {
    for (int level : {127, 128}) {
      SCOPED_TRACE(testing::Message() << weighting << " " << level);
      Raster g = Grey(11, 6, [&](int, int) { return level; }), b = Bits(g);
      CBlockThresholdBinarizer o;
      o.SetSource(&g);
      o.SetTarget(&b);
      ASSERT_EQ(o.Run(weighting), 1);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 11; ++x) ASSERT_EQ(InkAt(b.Row(y), x), level < 128 && y > 0 && y < 5) << x << "," << y;
    }
  }
  // A white pixel whose four edge neighbours are black: 4 * 255 + 4 * 255 = 2040 is below
  // 16 * 128 but not below 12 * 128.
  Raster plus = Grey(9, 5, [](int x, int y) { return (std::abs(x - 4) + std::abs(y - 2)) == 1 ? 0 : 255; });
  for (auto [weighting, ink] : {std::pair{16, true}, std::pair{12, false}}) {
    Raster b = Bits(plus);
    CBlockThresholdBinarizer o;
    o.SetSource(&plus);
    o.SetTarget(&b);
    ASSERT_EQ(o.Run(weighting), 1);
    EXPECT_EQ(InkAt(b.Row(2), 4), ink) << weighting;
  }
  CBlockThresholdBinarizer none;
  EXPECT_EQ(none.Run(), 0);
}

TEST(PeakWalk, BlockLevelsAndTheBlockEstimate) {
  struct Case { const char* name; std::function<void(int64_t*)> fill; int level; };
  const Case cases[] = {
      {"dark block", [](int64_t* h) { h[50] = 12000; }, 0},
      {"30 light pixels", [](int64_t* h) { h[50] = 11970; h[200] = 30; }, 0},
      {"ink and paper bumps",
       [](int64_t* h) {
         for (int i = 40; i < 50; ++i) h[i] = 600;
         for (int i = 210; i < 230; ++i) h[i] = 300;
       },
       130},
  };
  for (const Case& c : cases) {
    int64_t h[256] = {};
    c.fill(h);
    EXPECT_EQ(CPeakWalkBinarizer::BlockThreshold(12000, h), c.level) << c.name;
  }
  // A scan too small for the blocks: offset 0, ink at 128 and below.
  Raster g = Grey(50, 40, [](int x, int) { return 100 + 2 * x; }), b = Bits(g);
  CPeakWalkBinarizer o;
  o.SetSource(&g);
  o.SetTarget(&b);
  int offset = -1;
  EXPECT_EQ(o.EstimateBlockOffset(nullptr, &offset), 0);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(o.RunBlockEstimate(), 1);
  EXPECT_TRUE(InkAt(b.Row(5), 14));   // 128
  EXPECT_FALSE(InkAt(b.Row(5), 15));  // 130
  // Blocks of 300 x 40 inside a given rectangle: ink 45, paper 220 give a level near the middle.
  Raster scan = Grey(320, 90, [](int x, int y) { return (y % 10 < 3 && x % 7 < 5) ? 40 + x % 10 : 210 + (x + y) % 20; });
  const int rect[4] = {0, 0, 320, 90};
  o.SetSource(&scan);
  o.EstimateBlockOffset(rect, &offset);
  EXPECT_GT(offset + 128, 50);
  EXPECT_LT(offset + 128, 210);
}

TEST(LocalWindow, FlagBorderNiblackAndInkRemoval) {
  Raster page = Page(), b = Bits(page);
  CLocalWindowBinarizer o;
  o.SetSource(&page);
  o.SetTarget(&b);
  int w = 0, h = 0;
  o.GetSize(&w, &h);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(o.CountLevels(), 230);
  ASSERT_EQ(o.RunDirectional(4, 20.0), 1);
  // The band of 8 pixels along every edge is paper.
  for (int y = 0; y < 230; ++y)
    for (int x = 0; x < 240; ++x)
      if (x < 8 || y < 8 || x >= 232 || y >= 222) {
        ASSERT_FALSE(InkAt(b.Row(y), x)) << x << "," << y;
      }
  // A second run without clearing the flag changes nothing.
  const auto before = b.pixels;
  EXPECT_EQ(o.RunNiblack(3, 20.0), 1);
  EXPECT_EQ(b.pixels, before);

  // Niblack: below 40 is ink even in a flat area.
  Raster flat = Grey(30, 30, [](int x, int y) { return x == 15 && y == 15 ? 30 : 100; }), nb = Bits(flat);
  CLocalWindowBinarizer n;
  n.SetSource(&flat);
  n.SetTarget(&nb);
  EXPECT_EQ(n.RunNiblack(3, 20.0), 1);
  EXPECT_TRUE(InkAt(nb.Row(15), 15));
  EXPECT_FALSE(InkAt(nb.Row(15), 16));

  // Ink removal: the output is the source with the ink white.
  Raster out = Grey(240, 230, [](int, int) { return 7; }), rb = Bits(page);
  CLocalWindowBinarizer r;
  r.SetSource(&page);
  r.SetTarget(&rb);
  EXPECT_EQ(r.RemoveInkDirectional(4, 20.0, &out), 1);
  for (int y = 0; y < 230; ++y)
    for (int x = 0; x < 240; ++x) ASSERT_EQ(out.Row(y)[x], InkAt(rb.Row(y), x) ? 255 : page.Row(y)[x]);
  Raster out2 = Grey(240, 230, [](int, int) { return 7; }), rb2 = Bits(page);
  CLocalWindowBinarizer r2;
  r2.SetSource(&page);
  r2.SetTarget(&rb2);
  EXPECT_EQ(r2.RemoveInkNiblack(&out2), 1);
  EXPECT_EQ(r2.LastHalfSize(), 7);
  EXPECT_EQ(out2.Row(3)[100], 255);  // the margin
  int copied = 0;
  for (int y = 7; y < 223; ++y)
    for (int x = 7; x < 233; ++x) {
      if (InkAt(rb2.Row(y), x)) {
        ASSERT_EQ(out2.Row(y)[x], 255);
      }
      copied += out2.Row(y)[x] == page.Row(y)[x];
    }
  EXPECT_GT(copied, 0);

  // The deviation of a window of 0 and 2 in equal parts is 1; outside the image 0.
  Raster checker = Grey(6, 6, [](int x, int y) { return (x + y) % 2 ? 2 : 0; });
  CLocalWindowBinarizer d;
  d.SetSource(&checker);
  EXPECT_NEAR(d.LocalDeviation(2, 2, 1), std::sqrt(16.0 / 9 - (8.0 / 9) * (8.0 / 9)), 1e-12);
  EXPECT_EQ(d.LocalDeviation(0, 0, 1), 0.0);
}

TEST(LocalWindow, GreyFilters) {
  // An impulse on a flat area takes the level around it; one within 5 of the edge stays.
  Raster spikes = Grey(30, 30, [](int x, int y) { return (x == 10 && y == 10) || (x == 2 && y == 2) ? 250 : 100; });
  CLocalWindowBinarizer o;
  o.SetSource(&spikes);
  EXPECT_EQ(o.RemoveImpulseNoise(), 1);
  EXPECT_EQ(spikes.Row(10)[10], 100);
  EXPECT_EQ(spikes.Row(2)[2], 250);
  EXPECT_EQ(spikes.Row(10)[11], 100);
  // Edge marks along a step; flat areas 0; rows within s of the top keep their levels.
  Raster step = Grey(20, 12, [](int x, int) { return x < 10 ? 0 : 200; });
  CLocalWindowBinarizer e;
  e.SetSource(&step);
  EXPECT_EQ(e.MarkEdges(1, 10.0), 1);
  EXPECT_EQ(step.Row(5)[9], 255);
  EXPECT_EQ(step.Row(5)[3], 0);
  EXPECT_EQ(step.Row(5)[15], 0);
  EXPECT_EQ(step.Row(0)[15], 200);
  // Max-min: a light hole inside a dark block closes; open paper stays.
  Raster hole = Grey(20, 20, [](int x, int y) {
    return (x == 8 && y == 8) ? 200 : (x >= 5 && x < 12 && y >= 5 && y < 12) ? 0 : 200;
  });
  CLocalWindowBinarizer m;
  m.SetSource(&hole);
  EXPECT_EQ(m.MaxMinFilter(1), 1);
  EXPECT_EQ(hole.Row(8)[8], 0);
  EXPECT_EQ(hole.Row(16)[16], 200);
  EXPECT_EQ(hole.Row(3)[8], 200);
  // Other depths answer 0.
  Raster bits;
  bits.Create(10, 10, 1, 300);
  CLocalWindowBinarizer b;
  b.SetSource(&bits);
  EXPECT_EQ(b.RemoveImpulseNoise(), 0);
  EXPECT_EQ(b.MaxMinFilter(1), 0);
}

TEST(TransitionHistogram, CandidatesAndRunStatistics) {
  // Dark strokes of level 50 on paper of 200: a 20 x 20 block, a bar of 35, three short runs of
  // 3 and five single dots.
  Raster g = Grey(120, 120, [](int x, int y) {
    if (x >= 20 && x < 40 && y >= 20 && y < 40) return 50;
    if (y == 60 && x >= 20 && x < 55) return 50;
    if (y == 80 && (x == 20 || x == 40 || x == 60 || x == 80 || x == 100)) return 50;
    if (y == 90 && ((x >= 20 && x < 23) || (x >= 40 && x < 43) || (x >= 60 && x < 63))) return 50;
    return 200;
  });
  CHistogramThreshold o;
  o.SetSource(&g);
  o.CountTransitions();
  o.BuildFlatnessProfile();
  EXPECT_EQ(o.ProfileValid(), 1);
  const int t = o.SelectThreshold();
  ASSERT_EQ(o.Candidates().size(), 1u);
  EXPECT_EQ(t, o.Candidates()[0]);
  ASSERT_GT(t, 50);
  ASSERT_LE(t, 200);
  o.CountRunLengths();
  // Peak length 20 (20 runs); one run of 35; singles 5; the least short count is the 3 runs of 3.
  EXPECT_DOUBLE_EQ(o.UnitRunRatio(0), 5.0 / 20);
  EXPECT_DOUBLE_EQ(o.LongRunRatio(0), 1.0 / 20);
  EXPECT_DOUBLE_EQ(o.ShortRunRatio(0), 3.0 / 20);
  EXPECT_EQ(o.PeakRatio(0), 0.0);
  // A flat image has no transitions: not valid, decided by the fallback.
  Raster flat = Grey(20, 20, [](int, int) { return 90; });
  CHistogramThreshold f;
  f.SetSource(&flat);
  f.CountTransitions();
  f.BuildFlatnessProfile();
  EXPECT_EQ(f.ProfileValid(), 0);
  EXPECT_EQ(f.SelectThreshold(), 89);
}

}  // namespace
