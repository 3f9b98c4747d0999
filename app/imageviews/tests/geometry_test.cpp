// The image views' arithmetic: transforms, regions, fits, command states, the answer reader and
// the stamp of a copied image.
#include <gtest/gtest.h>

#include "imagecodec/raster.h"
#include "imageviews/image_geometry.h"

using namespace imageviews;

namespace {

TEST(ImageGeometryTest, TransformsBetweenImageAndDisplay) {
  // 1000 x 600 shown at 400 x 240.
  EXPECT_EQ(DisplayToImage({100, 40, 203, 81}, 400, 240, 1000, 600), (IRect{250, 100, 507, 202}));
  EXPECT_EQ(ImageToDisplay({250, 100, 507, 202}, 400, 240, 1000, 600), (IRect{100, 40, 202, 80}));
  // No size on either end: nothing to divide by.
  EXPECT_EQ(DisplayToImage({1, 2, 3, 4}, 0, 240, 1000, 600), IRect{});
  EXPECT_EQ(ImageToDisplay({1, 2, 3, 4}, 400, 240, 1000, 0), IRect{});
  // Large images do not overflow.
  EXPECT_EQ(ImageToDisplay({0, 0, 30000, 30000}, 30000, 30000, 30000, 30000), (IRect{0, 0, 30000, 30000}));
}

TEST(ImageGeometryTest, MarkedRegionSizeAndClamping) {
  // A drag up and to the left marks the same region as the mirrored drag.
  EXPECT_EQ(NormalizeRect({50, 60}, {10, 20}), NormalizeRect({10, 20}, {50, 60}));
  // The end of a drag stays inside the image; a move is held to 0..W.
  EXPECT_EQ(ClampDragEnd({500, -3}, 400, 240), (IPoint{399, 1}));
  EXPECT_EQ(ClampDragPoint({500, -3}, 400, 240), (IPoint{400, 0}));
  EXPECT_EQ(ClampDragPoint({120, 80}, 400, 240), (IPoint{120, 80}));
  struct Case {
    IRect region;
    bool empty;
    bool markable;
  } cases[] = {
      {{10, 10, 14, 14}, false, true},    // 4 x 4
      {{10, 10, 13, 40}, false, false},   // 3 wide
      {{10, 10, 40, 13}, false, false},   // 3 high
      {{10, 10, 399, 239}, false, true},  // ended at the clamped edge
      {{10, 10, 400, 100}, false, false}, // right edge excluded
      {{10, 10, 40, 40}, true, false},    // no image: no area
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsMarkableRegion(c.region, 400, 240, c.empty), c.markable) << c.region.left << "," << c.region.right;
  // The band on screen: scroll taken off, held to the view.
  EXPECT_EQ(BandRect({300, 200}, {100, 50}, {100, 40}, 150, 120), (IRect{0, 10, 150, 120}));
}

TEST(ImageGeometryTest, BestFitRects) {
  struct Case {
    int W, H;
    bool fl;
    int fw, fh;
    bool bl;
    int bw, bh;
    IRect front, back;
  } cases[] = {
      // one image takes the whole area: limited by width or by height
      {400, 600, true, 1000, 600, false, 0, 0, {0, 0, 400, 240}, {}},
      {800, 300, true, 1000, 600, false, 0, 0, {0, 0, 500, 300}, {}},
      {800, 300, false, 0, 0, true, 1000, 600, {}, {0, 0, 500, 300}},
      // two share the height
      {400, 600, true, 1000, 600, true, 600, 1000, {0, 0, 400, 240}, {0, 0, 180, 300}},
      // nothing loaded, and a zero size never divides
      {400, 600, false, 0, 0, false, 0, 0, {}, {}},
      {400, 600, true, 0, 600, true, 1000, 0, {}, {}},
  };
  for (const Case& c : cases) {
    const FitRects fit = ComputeFitRects(c.W, c.H, c.fl, c.fw, c.fh, c.bl, c.bw, c.bh);
    EXPECT_EQ(fit.front, c.front) << c.W << "x" << c.H;
    EXPECT_EQ(fit.back, c.back) << c.W << "x" << c.H;
  }
  EXPECT_EQ(ScaledLength(1000, 0), 380);
  EXPECT_EQ(ScaledLength(1001, 2), 660);
  EXPECT_EQ(ScaledLength(1000, 9), 380);
}

TEST(ImageGeometryTest, PlacementInThePane) {
  EXPECT_EQ(PlaceInPane({0, 0, 400, 240}, {0, 300, 600, 600}), (IRect{100, 300, 500, 540}));
  EXPECT_EQ(PlaceInPane({0, 0, 400, 240}, {0, 0, 400, 600}), (IRect{0, 180, 400, 420}));
  EXPECT_EQ(PlaceInPane({0, 0, 400, 240}, {0, 0, 300, 200}), (IRect{0, 0, 400, 240}));
}

TEST(ImageGeometryTest, ImageCommandStates) {
  // (kind, flag, front loaded, back loaded, front scale, back scale) -> states or unchanged
  struct Case {
    int kind, flag;
    bool f, b;
    int fs, bs;
    bool changed;
    ImageCommandState state;
  } cases[] = {
      {1, 1, true, true, 0, 2, true, {1, 0, 1, 1}},
      {2, 1, true, true, 1, 0, true, {0, 1, 1, 1}},
      {3, 0, true, true, 1, 0, true, {0, 1, 1, 1}},   // 50 % on the front disables its rotate
      {3, 1, true, true, 0, 0, true, {1, 1, 1, 1}},
      {4, 0, true, true, 0, 3, true, {1, 0, 1, 1}},
      {5, 0, true, true, 2, 2, true, {1, 1, 1, 1}},
      {6, 0, true, true, 2, 2, true, {1, 1, 1, 1}},
      {7, 0, true, true, 0, 0, false, {}},
      {1, 1, true, false, 0, 0, true, {1, 0, 1, 0}},
      {2, 1, true, false, 0, 0, false, {}},
      {3, 0, true, false, 1, 0, true, {0, 0, 1, 0}},
      {4, 1, true, false, 0, 0, false, {}},
      {5, 0, true, false, 0, 0, true, {1, 0, 1, 0}},
      {1, 1, false, true, 0, 0, false, {}},
      {2, 1, false, true, 0, 0, true, {0, 1, 0, 1}},
      {4, 0, false, true, 0, 1, true, {0, 0, 0, 1}},
      {6, 0, false, true, 0, 0, true, {0, 1, 0, 1}},
      {3, 1, false, false, 0, 0, true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ImageCommandState s{9, 9, 9, 9};
    const bool changed = UpdateImageCommands(c.kind, c.flag, c.f, c.b, c.fs, c.bs, s);
    EXPECT_EQ(changed, c.changed) << "kind " << c.kind << " f " << c.f << " b " << c.b;
    if (changed) {
      EXPECT_EQ(s, c.state) << "kind " << c.kind << " f " << c.f << " b " << c.b;
    }
  }
  EXPECT_EQ(LoadedCommandState(true, false), (ImageCommandState{1, 0, 1, 0}));
}

TEST(ImageGeometryTest, RotationModesAndDirectionCycle) {
  for (int action = 1; action <= 4; ++action) EXPECT_EQ(RotationMode(action, 7), 1);
  EXPECT_EQ(RotationMode(5, 1), 2);
  EXPECT_EQ(RotationMode(5, 2), 3);
  EXPECT_EQ(RotationMode(5, 3), 1);
  EXPECT_EQ(RotationMode(5, 4), 0);
  EXPECT_EQ(RotationMode(6, 1), 0);
  int d = 1;
  for (int i = 0; i < 4; ++i) d = NextDirection(d);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(NextDirection(9), 1);
}

TEST(ImageGeometryTest, PaneFitAndDialogSize) {
  // A landscape image in a wide half: by width when it fits, else by height, centred.
  EXPECT_EQ(FitInPaneRect({0, 0, 300, 400}, 1000, 600), (IRect{0, 110, 300, 290}));
  EXPECT_EQ(FitInPaneRect({0, 0, 600, 200}, 600, 1000), (IRect{240, 0, 360, 200}));
  EXPECT_EQ(FitInPaneRect({0, 0, 600, 200}, 0, 1000), IRect{});
  EXPECT_EQ(BrowseWindowRect(1000, 600, 1280, 1024), (IRect{390, 347, 900, 712}));
}

TEST(ImageGeometryTest, LanguageColumnBySide) {
  EXPECT_EQ(SideLanguage(kFrontSide, 2, 4), 2);
  EXPECT_EQ(SideLanguage(kBackSide, 2, 4), 4);
}

TEST(ImageGeometryTest, AnswerReader) {
  const std::wstring head = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Case {
    std::wstring answer, text;
  } cases[] = {
      {head + L"<rgat><field left=\"1\" classid=\"5\">010-6258 8888</field></rgat>", L"010-6258 8888"},
      {head + L"<rgat><field>A\nB</field></rgat>", L"A\r\nB"},
      {head + L"<rgat><field>a\tb</field></rgat>", L"a        b"},
      {head + L"<rgat><key>x</key><field>second child</field></rgat>", L"second child"},
      {head + L"<rgat></rgat>", L""},
      {head + L"<other><field>x</field></other>", L""},
      {L"not xml at all", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFieldAnswer(c.answer), c.text) << std::string(c.answer.begin(), c.answer.end());
}

imagecodec::Raster Filled(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  imagecodec::Raster img;
  img.Create(w, h, 24, 96);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img.Row(y)[3 * x] = b;
      img.Row(y)[3 * x + 1] = g;
      img.Row(y)[3 * x + 2] = r;
    }
  return img;
}

TEST(ImageGeometryTest, StampBlendsTheMarkIntoTheBottomRightCorner) {
  imagecodec::Raster image = Filled(8, 6, 0, 0, 0);
  imagecodec::Raster mark = Filled(3, 2, 255, 255, 255);  // pure white blends like any colour
  mark.Row(0)[0] = 255, mark.Row(0)[1] = 0, mark.Row(0)[2] = 255;  // magenta: left alone
  ASSERT_TRUE(StampMark(image, mark));
  const int blended = static_cast<int>(255 * (100 / 255.0));
  EXPECT_EQ(image.Row(5)[3 * 7], blended);
  EXPECT_EQ(image.Row(4)[3 * 6 + 2], blended);
  EXPECT_EQ(image.Row(4)[3 * 5], 0);  // the magenta pixel (top-left of the mark)
  EXPECT_EQ(image.Row(3)[3 * 7], 0);  // above the mark
  EXPECT_EQ(image.Row(5)[3 * 4], 0);  // left of the mark
  // The blend of mid tones, truncated.
  imagecodec::Raster grey = Filled(1, 1, 200, 100, 0);
  imagecodec::Raster dot = Filled(1, 1, 10, 90, 250);
  StampMark(grey, dot);
  EXPECT_EQ(grey.Row(0)[0], static_cast<int>(10 * (100 / 255.0) + 200 * (1 - 100 / 255.0)));
  EXPECT_EQ(grey.Row(0)[2], static_cast<int>(250 * (100 / 255.0)));
  // A mark larger than the image is clipped to it; other depths are refused.
  imagecodec::Raster small = Filled(2, 2, 0, 0, 0);
  EXPECT_TRUE(StampMark(small, Filled(700, 500, 255, 255, 255)));
  EXPECT_EQ(small.Row(0)[0], blended);
  imagecodec::Raster grey8;
  grey8.Create(4, 4, 8, 96);
  EXPECT_FALSE(StampMark(grey8, mark));
}

TEST(ImageGeometryTest, ClipboardImageIs640By400FromAnyDepth) {
  imagecodec::Raster grey8;
  grey8.Create(1000, 30, 8, 96);
  imagecodec::Raster out;
  ASSERT_TRUE(MakeClipboardImage(grey8, Filled(3, 3, 255, 255, 255), out));
  EXPECT_EQ(out.width, 640);
  EXPECT_EQ(out.height, 400);
  EXPECT_EQ(out.bitsPerPixel, 24);
  EXPECT_EQ(out.Row(399)[3 * 639], static_cast<int>(255 * (100 / 255.0)));  // stamped
  EXPECT_FALSE(MakeClipboardImage(imagecodec::Raster{}, grey8, out));
}

}  // namespace
