#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <sstream>

#include "imagecodec/codec.h"
#include "imagecodec/ops.h"
#include "peer_fixtures.h"
#include "plat/process.h"

using imagecodec::Raster;

namespace {

Raster Load(const std::string& name) {
  Raster r;
  EXPECT_TRUE(imagecodec::DecodeFile((peer::Fixtures() / name).string(), r)) << name;
  return r;
}

Raster Random(int w, int h, int bpp, unsigned seed) {
  Raster r;
  r.Create(w, h, bpp, 300);
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y) {
    const int used = bpp == 1 ? (w + 7) / 8 : w * bpp / 8;
    for (int i = 0; i < used; ++i) r.Row(y)[i] = static_cast<uint8_t>(gen());
    if (bpp == 1 && w % 8) r.Row(y)[used - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
  }
  return r;
}

bool SamePixels(const Raster& a, const Raster& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.pixels == b.pixels;
}

TEST(QuarterTurn, EqualsPillowsTransposes) {
  for (const char* base : {"turn24", "turn8", "turn1"}) {
    Raster src = Load(std::string(base) + ".png");
    for (int mode : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << base << " mode " << mode);
      Raster turned;
      ASSERT_EQ(imagecodec::Rotate(src, turned, mode, 0.0), 1);
      Raster want = Load(std::string(base) + "_mode" + std::to_string(mode) + ".png");
      EXPECT_EQ(turned.bitsPerPixel, src.bitsPerPixel);
      EXPECT_EQ(peer::ToRgb(turned), peer::ToRgb(want));
      EXPECT_EQ(turned.width, want.width);
    }
  }
}

TEST(QuarterTurn, InversesAndPaddingBits) {
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    Raster a = Random(13, 7, bpp, 11u + bpp);
    Raster b, c, d, e;
    ASSERT_EQ(imagecodec::Rotate(a, b, 1, 0), 1);
    ASSERT_EQ(imagecodec::Rotate(b, c, 2, 0), 1);
    EXPECT_TRUE(SamePixels(a, c));  // mode 2 undoes mode 1, padding stays zero
    ASSERT_EQ(imagecodec::Rotate(a, d, 3, 0), 1);
    ASSERT_EQ(imagecodec::Rotate(d, e, 3, 0), 1);
    EXPECT_TRUE(SamePixels(a, e));
  }
  Raster empty, t;
  EXPECT_EQ(imagecodec::Rotate(empty, t, 1, 0), 0);
}

TEST(Skew, TinyTangentChangesNothing) {
  Raster a = Random(20, 10, 8, 3), t;
  EXPECT_EQ(imagecodec::Rotate(a, t, 0, 0.00000005), 1);
  EXPECT_TRUE(t.IsEmpty());
}

TEST(Skew, GreyCanvasGrowsAndCornersTakeTheBackground) {
  for (int mode : {0, 0xFF00}) {
    for (double t : {0.1, -0.1}) {
      SCOPED_TRACE(testing::Message() << mode << " " << t);
      Raster a;
      ASSERT_TRUE(a.Create(100, 50, 8, 300));
      for (int y = 0; y < 50; ++y) std::fill(a.Row(y), a.Row(y) + 100, uint8_t(100));
      Raster out;
      ASSERT_EQ(imagecodec::Rotate(a, out, mode, t), 1);
      EXPECT_EQ(out.width, 105);
      EXPECT_EQ(out.height, 60);
      const uint8_t bg = mode ? 0 : 255;
      const int last = out.width - 1;
      // The corners hold background; the middle the picture.
      EXPECT_EQ(out.Row(0)[0], bg);
      EXPECT_EQ(out.Row(0)[last], bg);
      EXPECT_EQ(out.Row(59)[0], bg);
      EXPECT_EQ(out.Row(59)[last], bg);
      EXPECT_EQ(out.Row(30)[52], 100);
    }
  }
}

TEST(Skew, ColourTurnLeavesTheSameImageInTheSource) {
  Raster a = Random(40, 30, 24, 5), out;
  Raster before;
  before.CopyFrom(a);
  ASSERT_EQ(imagecodec::Rotate(a, out, 0, 0.2), 1);
  EXPECT_EQ(a.pixels, out.pixels);
  EXPECT_NE(out.pixels, before.pixels);
}

TEST(Skew, BitsKeepSizeAndTurnAnticlockwise) {
  Raster a;
  ASSERT_TRUE(a.Create(41, 41, 1, 300));
  for (int x = 25; x < 35; ++x) imagecodec::SetInk(a.Row(20), x);  // a stroke right of the centre
  Raster out;
  ASSERT_EQ(imagecodec::Rotate(a, out, 0, 1.0), 1);
  EXPECT_EQ(out.width, 41);
  EXPECT_EQ(out.height, 41);
  int inkAbove = 0, total = 0;
  for (int y = 0; y < 41; ++y)
    for (int x = 0; x < 41; ++x)
      if (imagecodec::InkAt(out.Row(y), x)) {
        ++total;
        inkAbove += y < 20 && x > 20;  // turned anticlockwise: up and to the right
      }
  // Forward mapping with truncation may land two pixels of the diagonal on one target.
  EXPECT_GE(total, 7);
  EXPECT_EQ(inkAbove, total);
  // Tangent 1 on a full picture: corners leave the image and are lost.
  Raster full;
  ASSERT_TRUE(full.Create(32, 32, 1, 300));
  for (int y = 0; y < 32; ++y) std::fill(full.Row(y), full.Row(y) + 4, uint8_t(0xFF));
  ASSERT_EQ(imagecodec::Rotate(full, out, 0, 1.0), 1);
  long ink = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ink += imagecodec::InkAt(out.Row(y), x);
  EXPECT_LT(ink, 32 * 32);
  EXPECT_FALSE(imagecodec::InkAt(out.Row(0), 0));
}

TEST(Grey, LuminanceOfNeutralPixelsTruncates) {
  const std::pair<int, int> cases[] = {{255, 255}, {200, 200}, {128, 127}, {254, 253}, {0, 0}};
  for (auto [level, want] : cases) {
    EXPECT_EQ(imagecodec::LumaGrey(uint8_t(level), uint8_t(level), uint8_t(level)), want) << level;
  }
}

// The conversion works in integers; over every one of the 16.7 million colours it gives what
// the double formula gives in either order of its terms (R, G, B and G, R, B).
TEST(Grey, EveryColourMatchesTheDoubleFormula) {
  Raster all, grey;
  ASSERT_TRUE(all.Create(4096, 4096, 24, 300));
  for (int y = 0; y < 4096; ++y) {
    uint8_t* p = all.Row(y);
    for (int x = 0; x < 4096; ++x, p += 3) {
      const int c = y * 4096 + x;
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
    }
  }
  for (int mode : {0, 10}) {
    ASSERT_EQ(imagecodec::ConvertToGrey(all, grey, mode), 1);
    int wrong = 0;
    for (int y = 0; y < 4096; ++y) {
      const uint8_t* p = all.Row(y);
      const uint8_t* o = grey.Row(y);
      for (int x = 0; x < 4096; ++x, p += 3) {
        const int b = p[0], g = p[1], r = p[2];
        const int partOrder = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
        const int want = mode == 10 && b == 255 && g == 255 && r == 255 ? 245 : partOrder;
        wrong += o[x] != want || partOrder != imagecodec::LumaGrey(p[0], p[1], p[2]);
      }
    }
    EXPECT_EQ(wrong, 0) << "mode " << mode;
  }
  // (R, G, B) = (200, 100, 50) and a neutral 128, whose sum truncates one level down.
  Raster two, out;
  two.Create(2, 1, 24, 300);
  const uint8_t bgr[] = {50, 100, 200, 128, 128, 128};
  std::copy(bgr, bgr + 6, two.Row(0));
  ASSERT_EQ(imagecodec::ConvertToGrey(two, out, 0), 1);
  EXPECT_EQ(out.Row(0)[0], 124);
  EXPECT_EQ(out.Row(0)[1], 127);
}

// Rows of neutral pixels only, of neutral pixels between random colours and of colours whose
// weighted sums are exact multiples of 1000 off the neutral line, each level as the double
// formula gives it (the row of 263 leaves a tail shorter than a group of 16).
TEST(Grey, NeutralAndExactSumColoursMatchTheDoubleFormula) {
  std::vector<std::array<uint8_t, 3>> exactOffNeutral;  // B, G, R
  for (int g = 0; g < 256 && exactOffNeutral.size() < 263; g += 7)
    for (int r = 0; r < 256; r += 3)
      for (int b = 0; b < 256; ++b)
        if ((587 * g + 299 * r + 114 * b) % 1000 == 0 && !(b == g && g == r))
          exactOffNeutral.push_back({uint8_t(b), uint8_t(g), uint8_t(r)});
  ASSERT_GE(exactOffNeutral.size(), 263u);
  Raster colours, grey;
  ASSERT_TRUE(colours.Create(263, 4, 24, 300));
  std::mt19937 gen(17);
  for (int x = 0; x < 263; ++x) {
    const uint8_t v = static_cast<uint8_t>(x), w = static_cast<uint8_t>(gen());
    const std::array<uint8_t, 3> rows[] = {
        {v, v, v},
        x % 2 ? std::array<uint8_t, 3>{v, v, v} : std::array<uint8_t, 3>{uint8_t(gen()), uint8_t(gen()), uint8_t(gen())},
        exactOffNeutral[static_cast<size_t>(x)],
        x % 3 ? std::array<uint8_t, 3>{w, w, w} : exactOffNeutral[static_cast<size_t>(x)],
    };
    for (int y = 0; y < 4; ++y) std::copy(rows[y].begin(), rows[y].end(), colours.Row(y) + 3 * x);
  }
  ASSERT_EQ(imagecodec::ConvertToGrey(colours, grey, 0), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 263; ++x) {
      const uint8_t* p = colours.Row(y) + 3 * x;
      ASSERT_EQ(grey.Row(y)[x], imagecodec::LumaGrey(p[0], p[1], p[2])) << x << "," << y;
    }
}

TEST(Grey, ModesTable) {
  struct Case { int mode; uint8_t b, g, r; int want; };
  const Case cases[] = {
      {0, 10, 20, 30, int((0.587 * 20 + 0.299 * 30) + 0.114 * 10)},
      {1, 10, 20, 30, 30}, {2, 10, 20, 30, 20}, {3, 10, 20, 30, 10},
      {5, 0, 0, 255, 255},  // pure red drops out
      {5, 255, 0, 0, 0},    // pure blue is kept black
      {5, 100, 100, 100, 30 * 100 / 100 + 59 * 100 / 100 + 11 * 100 / 100},
      {5, 90, 90, 150, 255},  // d = 270 > 160
      {5, 100, 100, 110, 11 * 100 / 100 + 59 * 100 / 100 + 30 * 110 / 100},  // d = 130
      {6, 0, 255, 0, 255}, {7, 255, 0, 0, 255},
      {8, 80, 70, 40, 245}, {8, 120, 30, 30, 255}, {8, 100, 50, 100, 11 * 100 / 100 + 59 * 50 / 100 + 30 * 100 / 100},
      {9, 255, 0, 0, 255}, {9, 0, 0, 255, 255},
      {10, 255, 255, 255, 245}, {10, 254, 254, 254, 253},
      {11, 10, 20, 30, 10}, {-3, 10, 20, 30, int((0.587 * 20 + 0.299 * 30) + 0.114 * 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " bgr " << int(c.b) << "," << int(c.g) << "," << int(c.r));
    Raster px, out;
    ASSERT_TRUE(px.Create(1, 1, 24, 300));
    px.Row(0)[0] = c.b;
    px.Row(0)[1] = c.g;
    px.Row(0)[2] = c.r;
    ASSERT_EQ(imagecodec::ConvertToGrey(px, out, c.mode), 1);
    ASSERT_EQ(out.bitsPerPixel, 8);
    EXPECT_EQ(out.Row(0)[0], c.want);
  }
  Raster grey, out;
  grey.Create(2, 2, 8, 300);
  out.Create(3, 3, 1, 72);
  EXPECT_EQ(imagecodec::ConvertToGrey(grey, out, 0), 0);
  EXPECT_EQ(out.width, 3);  // untouched
}

Raster Uniform(int w, int h, uint8_t level) {
  Raster g;
  g.Create(w, h, 8, 300);
  for (int y = 0; y < h; ++y) std::fill(g.Row(y), g.Row(y) + w, level);
  return g;
}

Raster Binarise(const Raster& grey) {
  Raster b;
  b.Create(grey.width, grey.height, 1, grey.dpiX);
  EXPECT_EQ(imagecodec::BlockThreshold(grey, b), 1);
  return b;
}

int InkInRow(const Raster& b, int y) {
  int black = 0, white = 0;
  imagecodec::CountInk(b, black, white, 0, y, b.width, y + 1);
  return black;
}

TEST(BlockThreshold, UniformPicturesAreDecidedAt128) {
  for (int h : {40, 6, 3}) {
    for (int level : {0, 127, 128, 255}) {
      SCOPED_TRACE(testing::Message() << "height " << h << " level " << level);
      Raster b = Binarise(Uniform(37, h, uint8_t(level)));
      EXPECT_EQ(InkInRow(b, 0), 0);
      EXPECT_EQ(InkInRow(b, h - 1), 0);
      for (int y = 1; y < h - 1; ++y) EXPECT_EQ(InkInRow(b, y), level < 128 ? 37 : 0) << y;
    }
  }
}

// Dark strokes on light paper: ink exactly on the strokes, paper elsewhere, also where a block
// of pure white (which smooths to 255, not past it) sits next to the text.
TEST(BlockThreshold, StrokesOnPaperAndPureWhiteBlocks) {
  Raster g = Uniform(64, 64, 255);
  for (int y = 8; y < 56; ++y)
    for (int x = 0; x < 32; ++x) g.Row(y)[x] = 200;
  for (int y = 20; y < 24; ++y)
    for (int x = 4; x < 28; ++x) g.Row(y)[x] = 40;  // a horizontal stroke
  for (int y = 30; y < 50; ++y)
    for (int x = 14; x < 17; ++x) g.Row(y)[x] = 40;  // a vertical stroke
  Raster b = Binarise(g);
  for (int y = 1; y < 63; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool stroke = (y >= 20 && y < 24 && x >= 4 && x < 28) || (y >= 30 && y < 50 && x >= 14 && x < 17);
      if (stroke && !(y == 20 || y == 23 || x == 4 || x == 27 || y == 30 || y == 49)) {
        EXPECT_TRUE(imagecodec::InkAt(b.Row(y), x)) << x << "," << y;
      }
      if (!stroke && (x > 34 || y < 6 || y > 58)) {
        EXPECT_FALSE(imagecodec::InkAt(b.Row(y), x)) << x << "," << y;
      }
    }
  // Not a grey picture, or a target of the wrong shape: nothing done.
  Raster colour = Random(8, 8, 24, 1), t;
  t.Create(8, 8, 1, 300);
  EXPECT_EQ(imagecodec::BlockThreshold(colour, t), 0);
}

// The whole method against a slow reference written separately from the same description, on
// card-like pictures: gradients, dark text, a red logo, pure white margins, and tiny sizes.
TEST(BlockThreshold, MatchesTheReference) {
  peer::TempDir dir;
  Raster card = Load("rgb.png"), grey;
  ASSERT_EQ(imagecodec::ConvertToGrey(card, grey, 0), 1);
  Raster framed = Uniform(83, 51, 255);  // the card on white paper, offset by an odd amount
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) framed.Row(y + 9)[x + 13] = grey.Row(y)[x];
  Raster noisy = Random(29, 17, 8, 99);
  const std::pair<const char*, const Raster*> cases[] = {
      {"card", &grey}, {"framed", &framed}, {"noisy", &noisy}};
  Raster tiny = Random(5, 9, 8, 7), flat = Random(40, 5, 8, 8);
  const std::pair<const char*, const Raster*> small[] = {{"tiny", &tiny}, {"flat", &flat}};
  auto check = [&](const char* name, const Raster& g) {
    SCOPED_TRACE(name);
    std::string pgm = "P5\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n255\n";
    for (int y = 0; y < g.height; ++y) pgm.append(reinterpret_cast<const char*>(g.Row(y)), g.width);
    peer::WriteBytes(dir / (std::string(name) + ".pgm"), pgm);
    const char* root = std::getenv("CARD_SOURCE_DIR");
    const std::string script = std::string(root ? root : CARD_SOURCE_ROOT) +
                               "/platform/imagecodec/tests/block_threshold_reference.py";
    auto run = plat::RunAndWait("/usr/bin/python3", {script, (dir / (std::string(name) + ".pgm")).string(),
                                                      (dir / name).string()},
                                std::chrono::seconds(60));
    ASSERT_EQ(run.exitCode, 0);
    const std::string want = peer::ReadBytes(dir / name);
    Raster b = Binarise(g);
    ASSERT_EQ(want.size(), size_t(g.width) * g.height);
    int differ = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) differ += imagecodec::InkAt(b.Row(y), x) != (want[size_t(y) * g.width + x] == 1);
    EXPECT_EQ(differ, 0);
  };
  for (const auto& [name, g] : cases) check(name, *g);
  for (const auto& [name, g] : small) check(name, *g);
}

TEST(InvertAndCount, WholeImageTwiceRestoresAndRectsAreCut) {
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    Raster a = Random(19, 9, bpp, 21u + bpp), b;
    b.CopyFrom(a);
    imagecodec::InvertRect(b, 0, 0, 0, 0);
    EXPECT_NE(a.pixels, b.pixels);
    imagecodec::InvertRect(b, 0, 0, 0, 0);
    EXPECT_EQ(a.pixels, b.pixels);
    // A rectangle reaching outside is cut to the image; left = right changes nothing.
    imagecodec::InvertRect(b, -5, -5, 40, 40);
    imagecodec::InvertRect(b, 0, 0, 19, 9);
    EXPECT_EQ(a.pixels, b.pixels);
    imagecodec::InvertRect(b, 3, 0, 3, 9);
    EXPECT_EQ(a.pixels, b.pixels);
  }
  Raster white;
  white.Create(50, 10, 1, 300);
  int black = 0, paper = -1;
  imagecodec::CountInk(white, black, paper, 0, 2, 50, 5);
  EXPECT_EQ(black, 0);
  EXPECT_EQ(paper, 150);
  imagecodec::InvertRect(white, 3, 1, 45, 4);  // 42 x 3 ink
  black = 0;
  imagecodec::CountInk(white, black, paper, -5, -5, 60, 60);
  EXPECT_EQ(black, 126);
  EXPECT_EQ(paper, 500 - 126);
  black = 0;
  imagecodec::CountInk(white, black, paper, 5, 2, 14, 3);  // odd bounds within bytes
  EXPECT_EQ(black, 9);
  Raster grey = Uniform(4, 4, 0);
  black = 7;
  paper = 7;
  imagecodec::CountInk(grey, black, paper, 0, 0, 4, 4);
  EXPECT_EQ(black, 7);
  EXPECT_EQ(paper, 7);
}

}  // namespace

namespace {

Raster GreyWithBlock(int w, int h, int paper, int ink, int left, int top, int size) {
  Raster g;
  g.Create(w, h, 8, 300);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.Row(y)[x] = static_cast<uint8_t>(x >= left && x < left + size && y >= top && y < top + size ? ink : paper);
  return g;
}

// Ink exactly where the grey image is below `level`.
void ExpectInkBelow(const Raster& grey, const Raster& bits, int level) {
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x)
      ASSERT_EQ(imagecodec::InkAt(bits.Row(y), x), grey.Row(y)[x] < level) << x << "," << y;
}

}  // namespace

TEST(GlobalThreshold, PeakWalk) {
  struct Case { int w, h, paper, ink, size, threshold; };
  const Case cases[] = {
      {150, 150, 200, 0, 0, 19},     // no interior counted, positive limit: stops near level 0
      {100, 300, 200, 0, 0, 255},    // negative limit: stops at once
      {300, 300, 230, 30, 20, 30},   // 400 ink pixels pass 1/33 of the interior at their level
      {300, 300, 230, 30, 10, 211},  // too little ink: the walk reaches the peak's neighbourhood
      {300, 300, 40, 220, 20, 220},  // dark paper: the walk comes down from white
  };
  for (const Case& c : cases) {
    Raster g = GreyWithBlock(c.w, c.h, c.paper, c.ink, 140, 140, c.size);
    EXPECT_EQ(imagecodec::PeakWalkThreshold(g), c.threshold) << c.w << "x" << c.h << " " << c.size;
    Raster b;
    b.Create(c.w, c.h, 1, 300);
    ASSERT_EQ(imagecodec::Binarise(g, b, 0), 1);
    ExpectInkBelow(g, b, c.threshold);
  }
}

TEST(GlobalThreshold, TransitionHistogramAndItsFallback) {
  struct Case { int paper, ink, size, low, high; };  // threshold within [low, high]
  const Case cases[] = {
      {128, 128, 0, 127, 127},  // one level: no transitions, no Otsu split, the level minus 1
      {0, 0, 0, -1, -1},
      {255, 0, 20, 254, 254},   // mostly pure white: white left out, decided by the fallback
      {200, 50, 20, 51, 200},   // one flat stretch between ink and paper
  };
  for (const Case& c : cases) {
    Raster g = GreyWithBlock(60, 60, c.paper, c.ink, 20, 20, c.size);
    const int t = imagecodec::TransitionThreshold(g);
    EXPECT_GE(t, c.low) << c.paper << "/" << c.ink;
    EXPECT_LE(t, c.high) << c.paper << "/" << c.ink;
    Raster b;
    b.Create(60, 60, 1, 300);
    ASSERT_EQ(imagecodec::Binarise(g, b, 1), 1);
    ExpectInkBelow(g, b, t);
  }
}

TEST(GlobalThreshold, OtsuWithRunLengths) {
  struct Case { int paper, ink, size, threshold; };
  const Case cases[] = {
      {128, 128, 0, 0},    // one level: no split, nothing is ink
      {200, 50, 20, 199},  // two levels: every split between them is equal, the last wins
  };
  for (const Case& c : cases) {
    Raster g = GreyWithBlock(60, 60, c.paper, c.ink, 20, 20, c.size);
    EXPECT_EQ(imagecodec::OtsuRunThreshold(g), c.threshold) << c.paper << "/" << c.ink;
    Raster b;
    b.Create(60, 60, 1, 300);
    ASSERT_EQ(imagecodec::Binarise(g, b, 5), 1);
    ExpectInkBelow(g, b, c.threshold);
  }
}

// The first level of the Otsu pair is OpenCV's Otsu level (class one the levels up to it) on a
// random page, a page of two noisy levels and a blurred, noisy scan drawn by Pillow; the second
// lies below it.
TEST(GlobalThreshold, OtsuLevelEqualsOpenCv) {
  peer::TempDir dir;
  Raster noise = Random(317, 211, 8, 41u);
  // A page of two noisy levels, as a scan gives.
  Raster page = Random(400, 300, 8, 42u);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const int base = (y % 40 < 6 && x > 30 && x < 370) ? 40 : 215;
      page.Row(y)[x] = static_cast<uint8_t>(base + page.Row(y)[x] % 31);
    }
  for (const auto& [name, g] : {std::pair<const char*, const Raster*>{"noise", &noise}, {"page", &page}}) {
    std::string pgm = "P5\n" + std::to_string(g->width) + " " + std::to_string(g->height) + "\n255\n";
    for (int y = 0; y < g->height; ++y) pgm.append(reinterpret_cast<const char*>(g->Row(y)), g->width);
    peer::WriteBytes(dir / (std::string(name) + ".pgm"), pgm);
  }
  const std::string program = R"(
import random, sys
import cv2
from PIL import Image, ImageDraw, ImageFilter
rng = random.Random(5)
scan = Image.new("L", (620, 410), 232)
d = ImageDraw.Draw(scan)
for i in range(9):
    d.rectangle([40, 30 + 40 * i, 40 + rng.randrange(150, 540), 44 + 40 * i], fill=rng.randrange(20, 70))
scan = scan.filter(ImageFilter.GaussianBlur(1.1))
scan = Image.blend(scan, Image.effect_noise(scan.size, 20), 0.1)
scan.save(sys.argv[1] + "/scan.png")
scan.save(sys.argv[1] + "/scan.pgm")
out = open(sys.argv[1] + "/levels.txt", "w")
for name in sys.argv[2:]:
    im = cv2.imread(sys.argv[1] + "/" + name + ".pgm", cv2.IMREAD_GRAYSCALE)
    level, _ = cv2.threshold(im, 0, 255, cv2.THRESH_BINARY + cv2.THRESH_OTSU)
    out.write("%d\n" % int(level))
)";
  ASSERT_EQ(peer::Python(program, {dir.Path().string(), "scan", "noise", "page"}), 0);
  Raster scan;
  ASSERT_TRUE(imagecodec::DecodeFile((dir / "scan.png").string(), scan));
  ASSERT_EQ(scan.bitsPerPixel, 8);
  std::istringstream levels(peer::ReadBytes(dir / "levels.txt"));
  for (const auto& [name, g] : {std::pair<const char*, const Raster*>{"scan", &scan}, {"noise", &noise}, {"page", &page}}) {
    SCOPED_TRACE(name);
    int want = -1;
    levels >> want;
    int64_t hist[256];
    imagecodec::GreyHistogram(*g, hist);
    int t1 = -1, t2 = -1;
    imagecodec::OtsuPair(hist, t1, t2);
    // OpenCV keeps the first of equal values, this library the last: splits across empty levels
    // are all equal, so the level moves up over the empty levels above OpenCV's.
    while (want < 255 && hist[want + 1] == 0) ++want;
    EXPECT_EQ(t1, want);
    EXPECT_LE(t2, t1);
  }
}

// The test against the eight window means computed plainly in double, for half-sizes whose
// window sums need more than 16 bits too.
TEST(LocalWindow, EqualsPlainWindowMeans) {
  Raster g = Random(97, 83, 8, 77u);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      g.Row(y)[x] = static_cast<uint8_t>(((x / 9 + y / 7) % 3 ? 190 : 60) + g.Row(y)[x] % 50);
  for (int s : {1, 4, 8}) {
    for (double c : {20.0, 7.5, 1.0 / 3}) {  // a third: the double test's smallest sums are uneven
      SCOPED_TRACE(testing::Message() << s << " " << c);
      Raster b;
      b.Create(g.width, g.height, 1, 300);
      ASSERT_EQ(imagecodec::LocalWindowBinarise(g, b, s, c), 1);
      const double area = (2.0 * s + 1) * (2.0 * s + 1);
      auto mean = [&](int cx, int cy) {
        int sum = 0;
        for (int y = cy - s; y <= cy + s; ++y)
          for (int x = cx - s; x <= cx + s; ++x) sum += g.Row(y)[x];
        return sum / area;
      };
      int ink = 0;
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
          bool want = false;
          if (y >= 2 * s && y < g.height - 2 * s && x >= 2 * s && x < g.width - 2 * s) {
            const double v = g.Row(y)[x];
            auto L = [&](int qx, int qy) { return mean(qx, qy) - v > c; };
            want = ((L(x, y - s) && L(x, y + s)) || (L(x - s, y) && L(x + s, y))) &&
                   ((L(x - s, y + s) && L(x + s, y - s)) || (L(x - s, y - s) && L(x + s, y + s)));
          }
          ink += want;
          ASSERT_EQ(imagecodec::InkAt(b.Row(y), x), want) << x << "," << y;
        }
      EXPECT_GT(ink, 0);
    }
  }
}

// Dark-run counts equal a plain pixel-by-pixel count, the rows read as one sequence, on pages
// with long runs, runs across row ends and runs of 256 and more.
TEST(GlobalThreshold, RunLengthsEqualAPlainCount) {
  Raster noise = Random(301, 40, 8, 5u);
  Raster bands = Random(300, 40, 8, 6u);
  for (int y = 0; y < bands.height; ++y)
    for (int x = 0; x < bands.width; ++x)
      bands.Row(y)[x] = static_cast<uint8_t>((y % 7 < 2 || (x / 13) % 5 == 0) ? bands.Row(y)[x] % 60 : 150 + bands.Row(y)[x] % 100);
  for (const Raster* g : {&noise, &bands}) {
    for (int level : {-1, 0, 1, 60, 128, 200, 256, 300}) {
      SCOPED_TRACE(level);
      int64_t got[256], want[256] = {};
      imagecodec::CountRunLengths(*g, level, got);
      int run = 0;
      for (int y = 0; y < g->height; ++y)
        for (int x = 0; x < g->width; ++x) {
          if (g->Row(y)[x] < level) { ++run; continue; }
          if (run < 256) ++want[run];
          run = 0;
        }
      EXPECT_TRUE(std::equal(got, got + 256, want));
    }
  }
}

// Thresholding marks exactly the pixels below the level, levels outside 0..255 included, in
// whole groups of 64 pixels and in the part-filled group at the end of each row, whose bits
// past the width stay clear.
TEST(GlobalThreshold, ApplyThresholdMarksThePixelsBelowTheLevel) {
  const Raster g = Random(203, 5, 8, 9u);
  for (int level : {-1, 0, 1, 128, 255, 256, 300}) {
    SCOPED_TRACE(level);
    Raster b;
    b.Create(g.width, g.height, 1, 300);
    ASSERT_EQ(imagecodec::ApplyThreshold(g, b, level), 1);
    ExpectInkBelow(g, b, level);
    for (int y = 0; y < b.height; ++y) {
      EXPECT_EQ(b.Row(y)[25] & 0x1F, 0);
      for (int i = 26; i < b.stride; ++i) EXPECT_EQ(b.Row(y)[i], 0);
    }
  }
}

// The transition histogram equals a plain count of the levels each left and upper neighbour
// pair separates, inside margins of 5 %.
TEST(GlobalThreshold, TransitionsEqualAPlainCount) {
  for (auto [w, h] : {std::pair{143, 97}, std::pair{20, 3}}) {
    Raster g = Random(w, h, 8, 8u + w);
    int64_t got[256], want[256] = {};
    imagecodec::CountTransitions(g, got);
    const int a = 5 * w / 100, b = 5 * h / 100;
    for (int y = b + 1; y <= h - b - 1; ++y)
      for (int x = a + 1; x <= w - a - 1; ++x) {
        const int v = g.Row(y)[x];
        for (int k = v + 1; k <= g.Row(y)[x - 1]; ++k) ++want[k];
        for (int k = v + 1; k <= g.Row(y - 1)[x]; ++k) ++want[k];
      }
    EXPECT_TRUE(std::equal(got, got + 256, want)) << w << "x" << h;
  }
}

// The threshold equals the one its steps give, on pictures without any transition inside the
// margins, so that it comes from Otsu's level of the whole image: the frame's pixels count.
TEST(GlobalThreshold, TransitionThresholdEqualsItsSteps) {
  std::vector<Raster> pictures;
  Raster framed = Random(120, 80, 8, 11u);  // noise in the frame round a flat middle
  for (int y = 4; y <= 75; ++y)
    for (int x = 6; x <= 113; ++x) framed.Row(y)[x] = 170;
  pictures.push_back(std::move(framed));
  Raster ramp;  // lighter to the right and down: no lighter neighbour anywhere
  ramp.Create(90, 70, 8, 300);
  for (int y = 0; y < ramp.height; ++y)
    for (int x = 0; x < ramp.width; ++x) ramp.Row(y)[x] = static_cast<uint8_t>(x + 2 * y);
  pictures.push_back(std::move(ramp));
  pictures.push_back(Random(1, 40, 8, 12u));  // too narrow for any inside
  for (const Raster& g : pictures) {
    int64_t E[256];
    float F[256];
    imagecodec::CountTransitions(g, E);
    const int valid = imagecodec::BuildFlatnessProfile(E, F);
    std::vector<int> candidates;
    const int steps = imagecodec::SelectThreshold(g, E, F, valid, &candidates);
    EXPECT_TRUE(candidates.empty()) << g.width << "x" << g.height;
    EXPECT_EQ(imagecodec::TransitionThreshold(g), steps) << g.width << "x" << g.height;
  }
}

TEST(LocalWindow, ThinLineInsideTheBorderOnly) {
  Raster g = GreyWithBlock(30, 30, 255, 255, 0, 0, 0);
  Raster b;
  b.Create(30, 30, 1, 300);
  ASSERT_EQ(imagecodec::Binarise(g, b, 2), 1);  // uniform: all paper
  ExpectInkBelow(g, b, 0);
  for (int y = 0; y < 30; ++y) g.Row(y)[15] = 0;
  ASSERT_EQ(imagecodec::Binarise(g, b, 2), 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(imagecodec::InkAt(b.Row(y), x), x == 15 && y >= 8 && y < 22) << x << "," << y;
}

TEST(Binarise, MethodNumbersAndDepths) {
  Raster g = GreyWithBlock(30, 30, 200, 50, 5, 5, 10);
  Raster b;
  b.Create(30, 30, 1, 300);
  EXPECT_EQ(imagecodec::Binarise(g, b, 3), 1);
  ExpectInkBelow(g, b, 0);
  for (int m : {-1, 7}) EXPECT_EQ(imagecodec::Binarise(g, b, m), 0) << m;
  Raster small;
  small.Create(29, 30, 1, 300);
  EXPECT_EQ(imagecodec::Binarise(g, small, 0), 0);
  EXPECT_EQ(imagecodec::Binarise(b, b, 0), 0);
}

namespace {

void FillInk(Raster& bits, int left, int top, int right, int bottom) {
  for (int y = std::max(top, 0); y < std::min(bottom, bits.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, bits.width); ++x) imagecodec::SetInk(bits.Row(y), x);
}

int InkIn(const Raster& bits, int left, int top, int right, int bottom) {
  int black = 0, white = 0;
  imagecodec::CountInk(bits, black, white, left, top, right, bottom);
  return black;
}

// Lines of word-like ink runs whose baselines rise by `degrees` (anticlockwise) from left to
// right, as a photographed card shows them.
Raster SlantedLines(double degrees) {
  Raster bits;
  bits.Create(600, 360, 1, 300);
  const double slope = std::tan(degrees * 3.14159265358979 / 180.0);
  for (int line = 0; line < 6; ++line) {
    const int base = 60 + 45 * line;
    for (int x = 40; x < 560; ++x) {
      if ((x / 9) % 5 == 4) continue;  // gaps between words
      const int y = base - static_cast<int>(std::lround(slope * x));
      FillInk(bits, x, y - 12, x + 1, y);
    }
  }
  return bits;
}

}  // namespace

TEST(PhotographedCard, DeskFrameClearedOnlyRoundTheWholeImage) {
  struct Case {
    const char* what;
    bool frame, darkCard, topBand;
    bool cleared;
  };
  const Case cases[] = {
      {"card inside a desk frame", true, false, false, true},
      {"plain card", false, false, false, false},
      {"dark card with light text", false, true, false, false},
      {"dark band along the top edge only", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raster bits;
    bits.Create(200, 120, 1, 300);
    if (c.frame) {
      FillInk(bits, 0, 1, 200, 14);
      FillInk(bits, 0, 106, 200, 119);
      FillInk(bits, 0, 1, 12, 119);
      FillInk(bits, 188, 1, 200, 119);
      FillInk(bits, 150, 14, 153, 40);  // a rule touching the frame goes with it
    }
    if (c.darkCard) FillInk(bits, 0, 0, 200, 120);
    if (c.topBand) FillInk(bits, 0, 0, 200, 40);
    FillInk(bits, 40, 50, 120, 62);  // text well inside the card
    const int textBefore = InkIn(bits, 30, 45, 130, 70);
    const long cleared = imagecodec::ClearEdgeFrame(bits);
    EXPECT_EQ(cleared > 0, c.cleared);
    EXPECT_EQ(InkIn(bits, 30, 45, 130, 70), textBefore);
    if (c.cleared) {
      EXPECT_EQ(InkIn(bits, 0, 0, 200, 120), textBefore);
    }
  }
  Raster grey;
  grey.Create(20, 20, 8, 300);
  EXPECT_EQ(imagecodec::ClearEdgeFrame(grey), 0);
}

TEST(PhotographedCard, SkewOfTextLines) {
  for (double degrees : {0.0, 1.5, -2.0, 0.7}) {
    SCOPED_TRACE(degrees);
    EXPECT_NEAR(imagecodec::MeasureSkew(SlantedLines(degrees), 3.0, 0.1), degrees, 0.11);
  }
  Raster blank;
  blank.Create(300, 200, 1, 300);
  EXPECT_EQ(imagecodec::MeasureSkew(blank, 3.0, 0.1), 0.0);
  FillInk(blank, 100, 100, 104, 104);  // a speck is no text
  EXPECT_EQ(imagecodec::MeasureSkew(blank, 3.0, 0.1), 0.0);
}

TEST(PhotographedCard, ThinBlurredStrokesKeepTheirWidth) {
  // Vertical strokes as a camera blurs them: paper 230, a dark core with soft edges.
  const int profile[] = {230, 200, 120, 80, 120, 200, 230};
  Raster grey;
  grey.Create(96, 48, 8, 300);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 96; ++x) {
      const int k = x % 24;
      grey.Row(y)[x] = static_cast<uint8_t>(k < 7 ? profile[k] : 230);
    }
  Raster bits;
  bits.Create(96, 48, 1, 300);
  ASSERT_EQ(imagecodec::PhotoThreshold(grey, bits), 1);
  // Each stroke comes out as its three dark pixels; the paper stays paper.
  for (int y : {4, 24, 40}) {
    SCOPED_TRACE(y);
    std::string row;
    for (int x = 0; x < 24; ++x) row += imagecodec::InkAt(bits.Row(y), x) ? '#' : '.';
    EXPECT_EQ(row, "..###...................");
    EXPECT_EQ(InkIn(bits, 0, y, 96, y + 1), 12);
  }
  // A page without contrast is decided at 128, as the block threshold decides it.
  Raster flat, a, b;
  flat.Create(40, 40, 8, 300);
  std::fill(flat.pixels.begin(), flat.pixels.end(), 100);
  a.Create(40, 40, 1, 300);
  b.Create(40, 40, 1, 300);
  imagecodec::PhotoThreshold(flat, a);
  imagecodec::BlockThreshold(flat, b);
  EXPECT_EQ(a.pixels, b.pixels);
}

TEST(PhotographedCard, SharpeningOpensGapsAndKeepsFlatAreas) {
  Raster grey;
  grey.Create(20, 10, 8, 300);
  // Paper 200 with a blurred gap between two dark strokes: 80 80 140 80 80.
  const int row[20] = {200, 200, 200, 200, 200, 200, 200, 80, 80, 140, 80, 80, 200, 200, 200, 200, 200, 200, 200, 200};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) grey.Row(y)[x] = static_cast<uint8_t>(row[x]);
  imagecodec::Sharpen(grey);
  const uint8_t* r = grey.Row(5);
  EXPECT_EQ(r[0], 200);  // flat paper
  EXPECT_EQ(r[19], 200);
  EXPECT_GT(r[9], 140);  // the gap gets lighter
  EXPECT_LT(r[7], 80);   // the strokes darker
  EXPECT_GT(r[6], 200);  // the paper beside them lighter
  Raster bits;
  bits.Create(8, 8, 1, 300);
  bits.Row(3)[0] = 0x18;
  imagecodec::Sharpen(bits);
  EXPECT_EQ(bits.Row(3)[0], 0x18);
}
