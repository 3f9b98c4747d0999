#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "imagecodec/codec.h"
#include "imagelib/image_algorithms.h"
#include "imagelib/raster_image.h"
#include "peer_fixtures.h"

namespace {

// An image of the depth with every pixel from the generator (1 bit: ink where it is odd).
template <class F>
CRasterImage Make(int w, int h, int bpp, F value) {
  CRasterImage im;
  EXPECT_EQ(im.Create(w, h, bpp, 200), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (bpp == 1) {
        if (value(x, y) & 1) imagecodec::SetInk(im.Row(y), x);
      } else {
        for (int k = 0; k < bpp / 8; ++k) im.Row(y)[x * bpp / 8 + k] = static_cast<uint8_t>(value(x, y) >> (8 * k));
      }
    }
  return im;
}

CRasterImage Noise(int w, int h, int bpp, unsigned seed) {
  std::mt19937 gen(seed);
  return Make(w, h, bpp, [&](int, int) { return static_cast<int>(gen() & 0xFFFFFF); });
}

int Px(const CImageCore& im, int x, int y) {
  if (im.bitsPerPixel == 1) return imagecodec::InkAt(im.Row(y), x);
  if (im.bitsPerPixel == 8) return im.Row(y)[x];
  const uint8_t* p = im.Row(y) + 3 * x;
  return p[0] | p[1] << 8 | p[2] << 16;
}

void WritePgm(const CImageCore& im, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << im.width << " " << im.height << "\n255\n";
  for (int y = 0; y < im.height; ++y) out.write(reinterpret_cast<const char*>(im.Row(y)), im.width);
}

// ---- binarisation --------------------------------------------------------------------------

// ---- geometry and depth ----------------------------------------------------------------------

// Mirror, flip, crop and the depth changes equal Pillow's on the codec's fixtures.
TEST(Geometry, EqualsPillow) {
  peer::TempDir dir;
  const std::string program = R"(
import sys
from PIL import Image
src, out = sys.argv[1], sys.argv[2]
for name in ("rgb", "grey", "bits"):
    im = Image.open("%s/%s.png" % (src, name))
    im.transpose(Image.FLIP_LEFT_RIGHT).save("%s/%s_mirror.png" % (out, name))
    im.transpose(Image.FLIP_TOP_BOTTOM).save("%s/%s_flip.png" % (out, name))
    im.crop((5, 3, 40, 30)).save("%s/%s_crop.png" % (out, name))
bits = Image.open("%s/bits.png" % src)
bits.convert("L").save("%s/bits_grey.png" % out)
bits.convert("RGB").save("%s/bits_colour.png" % out)
Image.open("%s/grey.png" % src).convert("RGB").save("%s/grey_colour.png" % out)
)";
  ASSERT_EQ(peer::Python(program, {peer::Fixtures().string(), dir.Path().string()}), 0);
  auto load = [](const std::filesystem::path& p) {
    CRasterImage im;
    im.LoadFile(p.wstring());
    EXPECT_FALSE(im.IsEmpty()) << p;
    return im;
  };
  auto expectSame = [](const CRasterImage& got, const CRasterImage& want, int bpp) {
    EXPECT_EQ(got.bitsPerPixel, bpp);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(peer::ToRgb(got), peer::ToRgb(want));
  };
  for (const char* name : {"rgb", "grey", "bits"}) {
    SCOPED_TRACE(name);
    CRasterImage src = load(peer::Fixtures() / (std::string(name) + ".png"));
    const int bpp = src.bitsPerPixel;
    CRasterImage mirrored, flipped, cropped, inPlace(src);
    EXPECT_EQ(src.Mirror(&mirrored), 1);
    EXPECT_EQ(src.Flip(&flipped), 1);
    EXPECT_EQ(src.Crop(&cropped, 5, 3, 40, 30), 1);
    expectSame(mirrored, load(dir / (std::string(name) + "_mirror.png")), bpp);
    expectSame(flipped, load(dir / (std::string(name) + "_flip.png")), bpp);
    expectSame(cropped, load(dir / (std::string(name) + "_crop.png")), bpp);
    EXPECT_EQ(inPlace.Mirror(nullptr), 1);
    EXPECT_EQ(inPlace.pixels, mirrored.pixels);
    EXPECT_EQ(inPlace.dpiY, src.dpiX);
  }
  CRasterImage bits = load(peer::Fixtures() / "bits.png"), grey = load(peer::Fixtures() / "grey.png");
  CRasterImage g, c1, c8;
  EXPECT_EQ(bits.BitonalToGrey(&g), 1);
  EXPECT_EQ(bits.BitonalToColour(&c1), 1);
  EXPECT_EQ(grey.GreyToColour(&c8), 1);
  expectSame(g, load(dir / "bits_grey.png"), 8);
  expectSame(c1, load(dir / "bits_colour.png"), 24);
  expectSame(c8, load(dir / "grey_colour.png"), 24);
  // A conversion from the wrong depth fails.
  CRasterImage none;
  EXPECT_EQ(grey.BitonalToGrey(&none), 0);
  EXPECT_EQ(bits.GreyToColour(&none), 0);
}

TEST(Geometry, CropPasteAndJoinCases) {
  CRasterImage grey = Make(10, 8, 8, [](int x, int y) { return 10 * y + x; });
  struct Crop { int x0, y0, x1, y1, result, width, height, first; };
  const Crop crops[] = {
      {-3, -2, 4, 3, 1, 4, 3, 0},     // partly outside: the part inside
      {6, 5, 20, 20, 1, 4, 3, 56},    // right and bottom cut to the image
      {5, 0, 4, 8, 0, 0, 0, 0},       // x0 > x1 fails
      {4, 2, 4, 6, 1, 0, 4, -1},      // x0 = x1: zero width
  };
  for (const Crop& c : crops) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1);
    CRasterImage t;
    EXPECT_EQ(grey.Crop(&t, c.x0, c.y0, c.x1, c.y1), c.result);
    if (!c.result) continue;
    EXPECT_EQ(t.width, c.width);
    EXPECT_EQ(t.height, c.height);
    if (c.first >= 0) {
      EXPECT_EQ(Px(t, 0, 0), c.first);
    }
  }

  // Pasting at a negative offset clips the pasted image's left and top; other depths change
  // nothing and still report 1.
  CRasterImage dest = Make(6, 6, 8, [](int, int) { return 255; });
  CRasterImage patch = Make(4, 4, 8, [](int x, int y) { return 10 * y + x; });
  EXPECT_EQ(dest.Paste(&patch, -2, -1), 1);
  EXPECT_EQ(Px(dest, 0, 0), 12);
  EXPECT_EQ(Px(dest, 1, 2), 33);
  EXPECT_EQ(Px(dest, 2, 0), 255);
  CRasterImage colour = Make(6, 6, 24, [](int, int) { return 0x808080; });
  const auto before = colour.pixels;
  EXPECT_EQ(colour.Paste(&patch, 0, 0), 1);
  EXPECT_EQ(colour.pixels, before);
  // 1-bit pastes set and clear bits.
  CRasterImage bitsDest = Make(12, 3, 1, [](int, int) { return 1; });
  CRasterImage bitsPatch = Make(5, 2, 1, [](int x, int) { return x == 2; });
  EXPECT_EQ(bitsDest.Paste(&bitsPatch, 6, 1), 1);
  EXPECT_EQ(Px(bitsDest, 7, 1), 0);
  EXPECT_EQ(Px(bitsDest, 8, 2), 1);
  EXPECT_EQ(Px(bitsDest, 11, 1), 1);

  // Joining: below needs equal widths, beside equal heights; direction 2 leaves the target.
  CRasterImage a = Make(4, 3, 8, [](int, int) { return 1; }), b = Make(4, 2, 8, [](int, int) { return 2; });
  CRasterImage wide = Make(5, 3, 8, [](int, int) { return 3; });
  struct Join { CRasterImage* second; int direction, result, width, height; };
  const Join joins[] = {{&b, 0, 1, 4, 5}, {&wide, 0, 0, 0, 0}, {&wide, 1, 1, 9, 3}, {&b, 1, 0, 0, 0}, {&b, 2, 1, 7, 7}};
  for (const Join& j : joins) {
    SCOPED_TRACE(j.direction);
    CRasterImage t = Make(7, 7, 8, [](int, int) { return 9; });
    EXPECT_EQ(a.Join(j.second, &t, j.direction), j.result);
    if (!j.result) continue;
    EXPECT_EQ(t.width, j.width);
    EXPECT_EQ(t.height, j.height);
    EXPECT_EQ(Px(t, j.width - 1, j.height - 1), j.direction == 2 ? 9 : Px(*j.second, 0, 0));
  }
  EXPECT_EQ(a.Join(&b, nullptr, 0), 0);
  CRasterImage bits = Make(4, 2, 1, [](int, int) { return 0; }), t;
  EXPECT_EQ(a.Join(&bits, &t, 0), 0);

  // Mirroring a 1-bit row whose width is no multiple of 8 moves its last pixel to column 0.
  CRasterImage odd = Make(13, 2, 1, [](int x, int) { return x == 12 || x == 3; }), m;
  EXPECT_EQ(odd.Mirror(&m), 1);
  EXPECT_EQ(Px(m, 0, 0), 1);
  EXPECT_EQ(Px(m, 9, 1), 1);
  EXPECT_EQ(m.Row(0)[1] & 0x07, 0);  // the padding stays clear
}

TEST(Geometry, ShrinkToFit) {
  // Halving: 2 x 2 sums, then automatic levels spread the two levels to 0 and 255.
  CRasterImage grey = Make(40, 20, 8, [](int x, int) { return x < 20 ? 60 : 180; });
  CRasterImage half;
  EXPECT_EQ(grey.ShrinkToFit(&half, 20, 100), 1);
  EXPECT_EQ(half.width, 20);
  EXPECT_EQ(half.height, 10);
  EXPECT_EQ(Px(half, 0, 0), 0);
  EXPECT_EQ(Px(half, 19, 9), 255);
  // A colour image keeps its depth.
  CRasterImage colour = Make(30, 30, 24, [](int x, int y) { return (x + y) % 2 ? 0x102030 : 0xF0E0D0; }), small;
  EXPECT_EQ(colour.ShrinkToFit(&small, 10, 10), 1);
  EXPECT_EQ(small.bitsPerPixel, 24);
  EXPECT_EQ(small.width, 10);
  // A box larger than the image copies at scale 1 (levels already spread stay as they are).
  CRasterImage full = Make(9, 7, 8, [](int x, int y) { return x + y ? 255 : 0; }), big;
  EXPECT_EQ(full.ShrinkToFit(&big, 100, 100), 1);
  EXPECT_EQ(big.width, 9);
  EXPECT_EQ(big.height, 7);
  EXPECT_EQ(big.pixels, full.pixels);
  // A 1-bit source becomes 8-bit itself on the way.
  CRasterImage bits = Make(16, 16, 1, [](int x, int) { return x < 8; }), out;
  EXPECT_EQ(bits.ShrinkToFit(&out, 8, 8), 1);
  EXPECT_EQ(bits.bitsPerPixel, 8);
  EXPECT_EQ(out.bitsPerPixel, 8);
  EXPECT_EQ(Px(out, 0, 0), 0);
  EXPECT_EQ(Px(out, 7, 7), 255);
}

// ---- region painting -------------------------------------------------------------------------

TEST(Region, InvertAndFill) {
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    CRasterImage im = Noise(13, 9, bpp, 7u + bpp), original(im);
    EXPECT_EQ(im.InvertRegion(nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(Px(im, 12, 8), Px(original, 12, 8) ^ (bpp == 1 ? 1 : bpp == 8 ? 0xFF : 0xFFFFFF));
    EXPECT_EQ(im.InvertRegion(nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(im.pixels, original.pixels);
    // A rectangle reaching outside is cut to the image; with a target both images change.
    CRasterImage copy;
    EXPECT_EQ(im.InvertRegion(&copy, 10, 6, 50, 40), 1);
    EXPECT_EQ(copy.pixels, im.pixels);
    EXPECT_NE(Px(im, 12, 8), Px(original, 12, 8));
    EXPECT_EQ(Px(im, 9, 8), Px(original, 9, 8));
  }
  struct Fill { int bpp, value, pixel; };
  const Fill fills[] = {
      {24, 0, 0xFFFFFF},          // paper
      {24, 0xFFFFFF, 0},          // black
      {24, 0x0000FF, 0x00FFFF},   // red ink: the red byte (2) cleared
      {8, 0x1FF, 0},              // low byte only
      {8, 0x40, 0xBF},
      {1, 2, 0},                  // only bit 0 counts
      {1, 3, 1},
  };
  for (const Fill& f : fills) {
    SCOPED_TRACE(testing::Message() << f.bpp << " " << f.value);
    CRasterImage im = Noise(10, 6, f.bpp, 3u), target;
    EXPECT_EQ(im.FillRegion(&target, -4, 2, 7, 99, f.value), 1);
    EXPECT_EQ(Px(im, 0, 5), f.pixel);
    EXPECT_EQ(Px(im, 6, 2), f.pixel);
    EXPECT_EQ(target.pixels, im.pixels);
  }
  CRasterImage empty;
  EXPECT_EQ(empty.FillRegion(nullptr, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(empty.InvertRegion(nullptr, 0, 0, 1, 1), 0);
}

TEST(Region, Mosaic) {
  auto grey = [] { return Make(12, 12, 8, [](int x, int y) { return 10 * y + x; }); };
  // Blocks of 5 in a 10 x 10 rectangle: four means.
  CRasterImage a = grey();
  RegionRect r{0, 0, 10, 10};
  EXPECT_EQ(a.Mosaic(&r, 5, nullptr), 1);
  EXPECT_EQ(Px(a, 0, 0), 22);   // mean of rows 0..4, columns 0..4
  EXPECT_EQ(Px(a, 9, 9), 77);
  EXPECT_EQ(Px(a, 10, 0), 10);  // outside the rectangle
  // Blocks of 4: the two right columns of a block row take that row's last whole block, the two
  // bottom rows the bottom-right whole block.
  CRasterImage b = grey();
  EXPECT_EQ(b.Mosaic(&r, 4, nullptr), 1);
  EXPECT_EQ(Px(b, 4, 0), 20);   // mean of rows 0..3, columns 4..7: 20.5
  EXPECT_EQ(Px(b, 9, 3), Px(b, 7, 0));
  EXPECT_EQ(Px(b, 0, 8), Px(b, 7, 7));
  EXPECT_EQ(Px(b, 9, 9), Px(b, 7, 7));
  // With a target only the target is painted; a rectangle reaching out is cut; a rectangle
  // narrower than a block keeps its pixels.
  CRasterImage c = grey(), target;
  RegionRect out{8, 8, 40, 40};
  EXPECT_EQ(c.Mosaic(&out, 2, &target), 1);
  EXPECT_EQ(c.pixels, grey().pixels);
  EXPECT_EQ(Px(target, 11, 11), (110 + 111 + 120 + 121) / 4);
  CRasterImage d = grey();
  RegionRect narrow{1, 1, 4, 9};
  EXPECT_EQ(d.Mosaic(&narrow, 5, nullptr), 1);
  EXPECT_EQ(d.pixels, grey().pixels);
  // 1 bit: exactly half ink makes the block ink.
  CRasterImage bits = Make(4, 2, 1, [](int x, int) { return x < 2; });
  RegionRect whole{0, 0, 2, 2}, right{2, 0, 4, 2};
  CRasterImage half = Make(2, 2, 1, [](int x, int y) { return x == y; });
  EXPECT_EQ(half.Mosaic(&whole, 2, nullptr), 1);
  EXPECT_EQ(Px(half, 1, 0) + Px(half, 0, 1), 2);
  EXPECT_EQ(bits.Mosaic(&right, 2, nullptr), 1);
  EXPECT_EQ(Px(bits, 3, 1), 0);
}

// ---- tone and colour -------------------------------------------------------------------------

TEST(Tone, LevelsBrightnessContrastAndTables) {
  struct Case { int mode, amount, in, out; };
  const Case cases[] = {
      {1, 300, 100, 150}, {1, 100, 100, 150}, {1, -300, 30, 0}, {1, 41, 250, 255},
      {2, 100, 50, 0},    {2, 100, 205, 255}, {2, 100, 128, 128}, {2, -100, 0, 35},
      {7, 100, 77, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.amount << " " << c.in);
    CRasterImage im = Make(3, 2, 8, [&](int, int) { return c.in; });
    EXPECT_EQ(im.AdjustTone(nullptr, c.mode, c.amount, nullptr, 0), 1);
    EXPECT_EQ(Px(im, 2, 1), c.out);
  }
  // Automatic levels: two levels half each go to 0 and 255; all 0 and 255 stay as they are.
  CRasterImage two = Make(10, 10, 8, [](int x, int) { return x < 5 ? 100 : 150; }), spread;
  EXPECT_EQ(two.AdjustTone(&spread, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(Px(spread, 0, 0), 0);
  EXPECT_EQ(Px(spread, 9, 9), 255);
  EXPECT_EQ(Px(two, 0, 0), 100);  // the source is unchanged
  CRasterImage ends = Make(10, 10, 24, [](int x, int) { return x < 5 ? 0 : 0xFFFFFF; }), endsCopy(ends);
  ends.AdjustTone(nullptr, 0, 0, nullptr, 0);
  EXPECT_EQ(ends.pixels, endsCopy.pixels);
  // A table on channel 1 changes only the red bytes of a colour image, and nothing of a grey one.
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  CRasterImage colour = Make(4, 4, 24, [](int, int) { return 0x203040; });
  colour.AdjustTone(nullptr, 3, 0, table, 1);
  EXPECT_EQ(Px(colour, 3, 3), 0xDF3040);
  colour.AdjustTone(nullptr, 3, 0, table, 0);
  EXPECT_EQ(Px(colour, 3, 3), 0x20CFBF);
  CRasterImage g = Make(4, 4, 8, [](int, int) { return 9; });
  g.AdjustTone(nullptr, 3, 0, table, 2);
  EXPECT_EQ(Px(g, 0, 0), 9);
}

TEST(Colour, EstimatesAndMeans) {
  // Paper (R 240, G 230, B 220) with a dark blue bar; colour words are red | green << 8 | blue << 16.
  CRasterImage card = Make(64, 48, 24, [](int x, int y) {
    const bool ink = y >= 20 && y < 26 && x >= 10 && x < 54;
    return ink ? (0x60 | 0x10 << 8 | 0x20 << 16) : (220 | 230 << 8 | 240 << 16);  // bytes B, G, R
  });
  uint32_t paper = 1, ink = 1;
  EXPECT_EQ(card.EstimateColours(0, 0, 64, 48, &paper, &ink), 1);
  // The means of what the block threshold calls paper and ink: a stroke's blurred rim may fall
  // on either side, so each mean lies within a level or so of the pure colour.
  auto near = [](uint32_t word, int r, int g, int b) {
    EXPECT_NEAR(static_cast<int>(word & 0xFF), r, 2);
    EXPECT_NEAR(static_cast<int>(word >> 8 & 0xFF), g, 2);
    EXPECT_NEAR(static_cast<int>(word >> 16 & 0xFF), b, 2);
  };
  near(paper, 240, 230, 220);
  near(ink, 0x20, 0x10, 0x60);
  // No ink in the rectangle: the ink output stays as it was.
  ink = 7;
  EXPECT_EQ(card.EstimateColours(0, 0, 64, 10, &paper, &ink), 1);
  EXPECT_EQ(ink, 7u);
  CRasterImage grey = Make(4, 4, 8, [](int, int) { return 1; });
  EXPECT_EQ(grey.EstimateColours(0, 0, 4, 4, &paper, &ink), 0);

  CRasterImage ramp = Make(4, 3, 24, [](int x, int y) { return x * 10 | y * 20 << 8 | (x + y) << 16; });
  int r = -1, g = -1, b = -1;
  EXPECT_EQ(ramp.GetColumnColour(&r, &g, &b, 99), 1);  // cut to column 3
  EXPECT_EQ(r, (3 + 4 + 5) / 3);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 30);
  EXPECT_EQ(ramp.GetRowColour(&r, &g, &b, -5), 1);      // cut to row 0
  EXPECT_EQ(r, (0 + 1 + 2 + 3) / 4);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 15);
}

TEST(Colour, SplitRedInk) {
  // Light paper, dark text rows and a red stamp (bytes B, G, R); greys spread over a band each.
  CRasterImage scan = Make(60, 60, 24, [](int x, int y) {
    if (y >= 50 && x >= 50) return 200 << 16;  // red 200
    const int g = y % 10 < 3 ? 60 + (5 * x + y) % 40 : 200 + (7 * x + 3 * y) % 50;
    return g | g << 8 | g << 16;
  });
  CRasterImage red, dark;
  EXPECT_EQ(scan.SplitRedInk(&red, &dark), 100);
  EXPECT_EQ(red.dpiX, 300);
  EXPECT_EQ(dark.bitsPerPixel, 1);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool stamp = y >= 50 && x >= 50;
      ASSERT_EQ(Px(red, x, y), stamp ? 1 : 0) << x << "," << y;
      // Text is dark; paper and the stamp (judged by its red, 200) are not.
      ASSERT_EQ(Px(dark, x, y), !stamp && y % 10 < 3 ? 1 : 0) << x << "," << y;
    }
  // A source that is not 24-bit answers 0 and leaves the masks alone.
  CRasterImage grey = Make(4, 4, 8, [](int, int) { return 0; });
  CRasterImage keep = Make(2, 2, 8, [](int, int) { return 5; });
  EXPECT_EQ(grey.SplitRedInk(&keep, &dark), 0);
  EXPECT_EQ(keep.bitsPerPixel, 8);
}

// ---- neighbourhood filters -------------------------------------------------------------------

TEST(Filters, EdgesAndMeanCases) {
  CRasterImage flat = Make(12, 10, 8, [](int, int) { return 90; });
  CRasterImage edges(flat), mean(flat);
  EXPECT_EQ(edges.DetectEdges(5, 9), 1);
  EXPECT_EQ(edges.pixels, std::vector<uint8_t>(edges.pixels.size(), 0));
  EXPECT_EQ(mean.SmoothMean(0, 2), 1);
  EXPECT_EQ(mean.pixels, flat.pixels);
  // A vertical step from 0 to 255: 255 beside it across, nothing down; the border is 0.
  CRasterImage step = Make(12, 10, 8, [](int x, int) { return x < 6 ? 0 : 255; });
  struct Case { int kind, beside, away; };
  for (const Case c : {Case{0, 255, 0}, Case{1, 0, 0}, Case{2, 255, 0}, Case{5, 0, 0}}) {
    SCOPED_TRACE(c.kind);
    CRasterImage out;
    EXPECT_EQ(CNeighbourhoodFilter(&step).DetectEdges(&out, c.kind), 1);
    EXPECT_EQ(Px(out, 5, 4), c.beside);
    EXPECT_EQ(Px(out, 6, 6), c.beside);
    EXPECT_EQ(Px(out, 3, 4), c.away);
    EXPECT_EQ(Px(out, 6, 2), 0);  // border row
  }
  // Radius 2 leaves the outer 3 rows and columns as they were.
  CRasterImage noise = Noise(20, 16, 8, 5u), smooth(noise);
  smooth.SmoothMean(0, 2);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x)
      if (y < 3 || y > 12 || x < 3 || x > 16) {
        EXPECT_EQ(Px(smooth, x, y), Px(noise, x, y)) << x << "," << y;
      }
  EXPECT_NE(smooth.pixels, noise.pixels);
  // Other depths answer 0 and change nothing.
  CRasterImage colour = Noise(8, 8, 24, 2u), colourCopy(colour);
  EXPECT_EQ(colour.DetectEdges(0, 0), 0);
  EXPECT_EQ(colour.SmoothMean(0, 1), 0);
  EXPECT_EQ(colour.pixels, colourCopy.pixels);
}

// The box mean equals an integral image in numpy with the same integer division, also for a
// radius whose windows sum above 16 bits.
TEST(Filters, SmoothMeanEqualsNumpy) {
  peer::TempDir dir;
  CRasterImage noise = Noise(83, 61, 8, 9u);
  WritePgm(noise, dir / "in.pgm");
  const std::string program = R"(
import sys
import numpy as np
from PIL import Image
src = np.asarray(Image.open(sys.argv[1]), dtype=np.int64)
for r in (1, 2, 9):
    n = 2 * r + 1
    I = src.cumsum(0).cumsum(1)
    out = src.copy()
    h, w = src.shape
    for y in range(r + 1, h - r - 1):
        for x in range(r + 1, w - r - 1):
            s = I[y + r, x + r] + I[y - r - 1, x - r - 1] - I[y + r, x - r - 1] - I[y - r - 1, x + r]
            out[y, x] = s // (n * n)
    Image.fromarray(out.astype(np.uint8)).save("%s/mean%d.png" % (sys.argv[2], r))
)";
  ASSERT_EQ(peer::Python(program, {(dir / "in.pgm").string(), dir.Path().string()}), 0);
  for (int r : {1, 2, 9}) {
    SCOPED_TRACE(r);
    CRasterImage mine(noise), want;
    EXPECT_EQ(mine.SmoothMean(0, r), 1);
    want.LoadFile((dir / ("mean" + std::to_string(r) + ".png")).wstring());
    EXPECT_EQ(peer::ToRgb(mine), peer::ToRgb(want));
  }
}

}  // namespace
