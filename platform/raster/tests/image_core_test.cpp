// The raster image core shared by the main program's and the recognition front end's images:
// creating, loading and saving, and the turns, grey conversion and binarisation.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "imagecodec/codec.h"
#include "peer_fixtures.h"
#include "raster/image_core.h"

namespace fs = std::filesystem;

namespace {

std::wstring W(const fs::path& p) { return p.wstring(); }

// Fills an image with repeatable noise. It returns void because ASSERT_EQ needs that, and a failed
// assertion leaves only this helper, not the calling test.
void Fill(CImageCore& im, int w, int h, int bpp, unsigned seed) {
  ASSERT_EQ(im.Create(w, h, bpp, 300), 1);
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y) {
    // Bytes of a row that hold pixels, without the stride padding: 13 pixels take 2 bytes at 1 bit
    // and 39 at 24 bits.
    const int used = bpp == 1 ? (w + 7) / 8 : w * bpp / 8;
    for (int i = 0; i < used; ++i) im.Row(y)[i] = static_cast<uint8_t>(gen());
    // Clears the unused bits of the last byte. For width 13 the shift is 3 and the mask 0xF8,
    // which keeps five pixels. Stray bits there would not survive a turn and would upset the
    // whole-buffer comparisons.
    if (bpp == 1 && w % 8) im.Row(y)[used - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
  }
}

TEST(ImageCore, CreateStridesAndUnsupportedDepth) {
  struct Case { int bpp; int stride; int result; };
  // Rows are padded to multiples of four bytes: ten pixels need 2, 10 or 30 bytes and get 4, 12 or
  // 32.
  for (const auto& c : {Case{1, 4, 1}, Case{8, 12, 1}, Case{24, 32, 1}, Case{4, 0, 0}}) {
    CImageCore im;
    EXPECT_EQ(im.Create(10, 2, c.bpp, 300), c.result) << c.bpp;
    // Sizes and depth are expected even after the refused depth of 4, so they don't prove that
    // pixels exist; IsEmpty does.
    EXPECT_EQ(im.width, 10);
    EXPECT_EQ(im.height, 2);
    EXPECT_EQ(im.bitsPerPixel, c.bpp);
    EXPECT_EQ(im.IsEmpty(), c.result == 0);
    if (c.result) {
      EXPECT_EQ(im.stride, c.stride);
    }
  }
  CImageCore empty;
  CImageCore copy(empty);
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.width, 0);
}

TEST(ImageCore, ResolutionRuleAfterLoading) {
  peer::TempDir dir;
  struct Case { const char* name; int dpiX, dpiY; int wantX, wantY, flag; };
  // The cases lie just outside the range, 72 and 1201, and on mixed values. 600 x 72 is kept
  // because only dpiX decides, and the flag stays 1 even where the resolution is replaced by 300.
  const Case cases[] = {
      {"72.jpg", 72, 72, 300, 300, 1},     {"600x150.jpg", 600, 150, 600, 150, 1},
      {"1201.jpg", 1201, 1201, 300, 300, 1}, {"none.bmp", 0, 0, 300, 300, 0},
      {"600x72.bmp", 600, 72, 600, 72, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    imagecodec::Raster r;
    ASSERT_TRUE(r.Create(8, 4, 24, 0));
    // Create takes a single dpi, so unequal values have to be set after it.
    r.dpiX = c.dpiX;
    r.dpiY = c.dpiY;
    imagecodec::EncodeOptions o;
    o.format = std::string(c.name).ends_with("jpg") ? imagecodec::Format::Jpeg : imagecodec::Format::Bmp;
    ASSERT_TRUE(imagecodec::SaveFile(r, (dir / c.name).string(), o));
    CImageCore im;
    // LoadFile returns 0 for a good load too; the IsEmpty check below is what shows success.
    EXPECT_EQ(im.LoadFile(W(dir / c.name)), 0);
    ASSERT_FALSE(im.IsEmpty());
    EXPECT_EQ(im.dpiX, c.wantX);
    EXPECT_EQ(im.dpiY, c.wantY);
    EXPECT_EQ(im.resolutionFlag, c.flag);
  }
}

TEST(ImageCore, LoadSaveRoundTripsAndResolution) {
  peer::TempDir dir;
  CImageCore bits;
  bits.LoadFile(W(peer::Fixtures() / "bits.bmp"));
  ASSERT_EQ(bits.bitsPerPixel, 1);
  EXPECT_EQ(bits.SaveFile(W(dir / "b.tif"), 0x3000000), 1);
  CImageCore back;
  back.LoadFile(W(dir / "b.tif"));
  EXPECT_EQ(back.pixels, bits.pixels);
  // Colour palettes load as colour; a file stating 600 x 150 keeps it, 0 x 0 becomes 300.
  CImageCore pal, dpi, none;
  pal.LoadFile(W(peer::Fixtures() / "pal.png"));
  EXPECT_EQ(pal.bitsPerPixel, 24);
  dpi.LoadFile(W(peer::Fixtures() / "rgb.jpg"));
  EXPECT_EQ(dpi.dpiX, 600);
  EXPECT_EQ(dpi.dpiY, 150);
  none.LoadFile(W(peer::Fixtures() / "grey.png"));
  EXPECT_EQ(none.dpiX, 300);
  EXPECT_EQ(none.dpiY, 300);
  // Quality 80 means JPEG whatever the ending; png finds no encoder.
  CImageCore colour;
  colour.LoadFile(W(peer::Fixtures() / "rgb.png"));
  EXPECT_EQ(colour.SaveFile(W(dir / "q.bmp"), 0x2000050), 1);
  const std::string q = peer::ReadBytes(dir / "q.bmp");
  // The format is read from the file's bytes, since its name says bmp.
  EXPECT_EQ(imagecodec::Sniff(reinterpret_cast<const uint8_t*>(q.data()), q.size()), imagecodec::Format::Jpeg);
  EXPECT_EQ(colour.SaveFile(W(dir / "q.png"), 0x3000000), 0);
  CImageCore missing;
  missing.LoadFile(W(dir / "none.jpg"));
  EXPECT_TRUE(missing.IsEmpty());
  CImageCore copy(missing);
  EXPECT_TRUE(copy.IsEmpty());
}

TEST(ImageCore, QuarterTurnsCornersDpiAndInPlaceEqualsTarget) {
  CImageCore im;
  ASSERT_EQ(im.Create(300, 200, 24, 300), 1);
  im.dpiY = 600;
  im.Row(0)[0] = 1;                  // top-left pixel, blue byte
  struct Case { int mode; int x, y; };
  // A quarter turn makes 300 x 200 into 200 x 300. The marked top-left pixel goes to the top right
  // (199, 0) clockwise, to the bottom left (0, 299) anticlockwise, and to (299, 199) in a half
  // turn.
  for (const auto& c : {Case{1, 199, 0}, Case{2, 0, 299}, Case{3, 299, 199}}) {
    SCOPED_TRACE(c.mode);
    CImageCore target;
    ASSERT_EQ(im.Rotate(&target, c.mode, 0.0), 1);
    EXPECT_EQ(target.Row(c.y)[3 * c.x], 1);
    CImageCore inPlace(im);
    // The copy constructor has set dpiY to dpiX and cleared the flag, so both are set again. The
    // turn must bring dpiY back to 300 yet leave the flag of the image itself alone.
    inPlace.dpiY = 600;
    inPlace.resolutionFlag = 1;
    EXPECT_EQ(inPlace.Rotate(nullptr, c.mode, 0.0), 1);
    EXPECT_EQ(inPlace.pixels, target.pixels);
    EXPECT_EQ(inPlace.dpiX, 300);
    EXPECT_EQ(inPlace.dpiY, 300);
    EXPECT_EQ(inPlace.resolutionFlag, 1);
  }
  CImageCore empty, target;
  EXPECT_EQ(empty.Rotate(&target, 1, 0.0), 0);
  // The same empty source gives 0 with a target but 1 in place, because RunInPlace ignores what
  // Run returned.
  EXPECT_EQ(empty.Rotate(nullptr, 1, 0.0), 1);
  CImageCore grey;
  grey.Create(20, 10, 8, 300);
  EXPECT_EQ(grey.Rotate(nullptr, 0, 0.00000005), 1);
  EXPECT_EQ(grey.width, 20);
}

TEST(ImageCore, TurnsAreExactInverses) {
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    CImageCore a;
    // Sizes of 13 x 9 make 1-bit rows end inside a byte both before and after a quarter turn,
    // where a wrong bit offset would show.
    Fill(a, 13, 9, bpp, 40u + bpp);
    CImageCore b(a);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.Rotate(nullptr, 1, 0.0), 1);
    EXPECT_EQ(b.pixels, a.pixels);
    CImageCore t1, t2;
    EXPECT_EQ(a.Rotate(&t1, 1, 0.0), 1);
    EXPECT_EQ(t1.width, 9);
    EXPECT_EQ(t1.Rotate(&t2, 2, 0.0), 1);
    EXPECT_EQ(t2.pixels, a.pixels);
    b.Rotate(nullptr, 3, 0.0);
    b.Rotate(nullptr, 3, 0.0);
    EXPECT_EQ(b.pixels, a.pixels);
  }
  CImageCore a, untouched;
  Fill(a, 10, 10, 8, 1);
  // The angle is too small to turn anything: the call reports 1 but writes nothing, so 1 alone
  // doesn't mean that the target was filled.
  EXPECT_EQ(a.Rotate(&untouched, 0, 1e-8), 1);
  EXPECT_TRUE(untouched.IsEmpty());
  CImageCore empty, target;
  EXPECT_EQ(empty.Rotate(&target, 1, 0.0), 0);
  EXPECT_EQ(empty.Rotate(nullptr, 1, 0.0), 1);
}

TEST(ImageCore, GreyThenBinariseOnlyFromTheRightDepths) {
  CImageCore colour;
  colour.LoadFile(W(peer::Fixtures() / "rgb.png"));
  CImageCore work(colour);
  EXPECT_EQ(work.ConvertToGrey(nullptr, 0), 1);
  EXPECT_EQ(work.bitsPerPixel, 8);
  EXPECT_EQ(work.dpiY, work.dpiX);
  CImageCore kept;
  // A small 1-bit image at 72 dpi serves as a marker: an operation that wrote to it would change
  // its depth or resolution.
  kept.Create(2, 2, 1, 72);
  EXPECT_EQ(work.ConvertToGrey(&kept, 0), 1);  // not 24-bit: the target keeps its content
  EXPECT_EQ(kept.bitsPerPixel, 1);
  EXPECT_EQ(colour.Binarise(&kept, 6), 1);      // not 8-bit
  EXPECT_EQ(kept.dpiX, 72);
  // This works because `work` became 8-bit grey above; the colour image was declined.
  EXPECT_EQ(work.Binarise(nullptr, 6), 1);
  EXPECT_EQ(work.bitsPerPixel, 1);
  EXPECT_EQ(work.width, colour.width);
}

TEST(ImageCore, BinariseMethodsMarkInkBelowTheirThreshold) {
  CImageCore grey;
  grey.Create(40, 40, 8, 300);
  // Dark ink of 40 on paper of 220: a vertical line at column 20 and a band over rows 10 to 13.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) grey.Row(y)[x] = (x == 20 || (y >= 10 && y < 14)) ? 40 : 220;
  // Methods 3 and 4 are left out because they give a blank page, which has no ink to find.
  for (int method : {1, 2, 5, 6}) {
    CImageCore bits;
    ASSERT_EQ(grey.Binarise(&bits, method), 1) << method;
    ASSERT_EQ(bits.bitsPerPixel, 1);
    EXPECT_TRUE(imagecodec::InkAt(bits.Row(20), 20)) << method;   // on the line, inside any border
    EXPECT_FALSE(imagecodec::InkAt(bits.Row(25), 30)) << method;  // paper
  }
}

}  // namespace
