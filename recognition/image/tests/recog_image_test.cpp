#include <gtest/gtest.h>

#include <random>

#include "imagecodec/codec.h"
#include "peer_fixtures.h"
#include "recogimage/recog_image.h"

namespace {

std::wstring W(const std::filesystem::path& p) { return p.wstring(); }

void Fill(CRecogImage& im, int w, int h, int bpp, unsigned seed) {
  ASSERT_EQ(im.Create(w, h, bpp, 300), 1);
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y) {
    const int used = bpp == 1 ? (w + 7) / 8 : w * bpp / 8;
    for (int i = 0; i < used; ++i) im.Row(y)[i] = static_cast<uint8_t>(gen());
    if (bpp == 1 && w % 8) im.Row(y)[used - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
  }
}

TEST(RecogImage, LoadSaveRoundTripsAndResolution) {
  peer::TempDir dir;
  CRecogImage bits;
  bits.LoadFile(W(peer::Fixtures() / "bits.bmp"));
  ASSERT_EQ(bits.bitsPerPixel, 1);
  EXPECT_EQ(bits.SaveFile(W(dir / "b.tif"), 0x3000000), 1);
  CRecogImage back;
  back.LoadFile(W(dir / "b.tif"));
  EXPECT_EQ(back.pixels, bits.pixels);
  // Colour palettes load as colour; a file stating 600 x 150 keeps it, 0 x 0 becomes 300.
  CRecogImage pal, dpi, none;
  pal.LoadFile(W(peer::Fixtures() / "pal.png"));
  EXPECT_EQ(pal.bitsPerPixel, 24);
  dpi.LoadFile(W(peer::Fixtures() / "rgb.jpg"));
  EXPECT_EQ(dpi.dpiX, 600);
  EXPECT_EQ(dpi.dpiY, 150);
  none.LoadFile(W(peer::Fixtures() / "grey.png"));
  EXPECT_EQ(none.dpiX, 300);
  EXPECT_EQ(none.dpiY, 300);
  // Quality 80 means JPEG whatever the ending; png finds no encoder.
  CRecogImage colour;
  colour.LoadFile(W(peer::Fixtures() / "rgb.png"));
  EXPECT_EQ(colour.SaveFile(W(dir / "q.bmp"), 0x2000050), 1);
  const std::string q = peer::ReadBytes(dir / "q.bmp");
  EXPECT_EQ(imagecodec::Sniff(reinterpret_cast<const uint8_t*>(q.data()), q.size()), imagecodec::Format::Jpeg);
  EXPECT_EQ(colour.SaveFile(W(dir / "q.png"), 0x3000000), 0);
  CRecogImage missing;
  missing.LoadFile(W(dir / "none.jpg"));
  EXPECT_TRUE(missing.IsEmpty());
  CRecogImage copy(missing);
  EXPECT_TRUE(copy.IsEmpty());
}

TEST(RecogImage, TurnsAreExactInverses) {
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    CRecogImage a;
    Fill(a, 13, 9, bpp, 40u + bpp);
    CRecogImage b(a);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.Rotate(nullptr, 1, 0.0), 1);
    EXPECT_EQ(b.pixels, a.pixels);
    CRecogImage t1, t2;
    EXPECT_EQ(a.Rotate(&t1, 1, 0.0), 1);
    EXPECT_EQ(t1.width, 9);
    EXPECT_EQ(t1.Rotate(&t2, 2, 0.0), 1);
    EXPECT_EQ(t2.pixels, a.pixels);
    b.Rotate(nullptr, 3, 0.0);
    b.Rotate(nullptr, 3, 0.0);
    EXPECT_EQ(b.pixels, a.pixels);
  }
  CRecogImage a, untouched;
  Fill(a, 10, 10, 8, 1);
  EXPECT_EQ(a.Rotate(&untouched, 0, 1e-8), 1);
  EXPECT_TRUE(untouched.IsEmpty());
  CRecogImage empty, target;
  EXPECT_EQ(empty.Rotate(&target, 1, 0.0), 0);
  EXPECT_EQ(empty.Rotate(nullptr, 1, 0.0), 1);
}

TEST(RecogImage, GreyThenBinariseOnlyFromTheRightDepths) {
  CRecogImage colour;
  colour.LoadFile(W(peer::Fixtures() / "rgb.png"));
  CRecogImage work(colour);
  EXPECT_EQ(work.ConvertToGrey(nullptr, 0), 1);
  EXPECT_EQ(work.bitsPerPixel, 8);
  EXPECT_EQ(work.dpiY, work.dpiX);
  CRecogImage kept;
  kept.Create(2, 2, 1, 72);
  EXPECT_EQ(work.ConvertToGrey(&kept, 0), 1);  // not 24-bit: the target keeps its content
  EXPECT_EQ(kept.bitsPerPixel, 1);
  EXPECT_EQ(colour.Binarise(&kept, 6), 1);      // not 8-bit
  EXPECT_EQ(kept.dpiX, 72);
  EXPECT_EQ(work.Binarise(nullptr, 6), 1);
  EXPECT_EQ(work.bitsPerPixel, 1);
  EXPECT_EQ(work.width, colour.width);
}

TEST(RecogImage, BinariseMethodsMarkInkBelowTheirThreshold) {
  CRecogImage grey;
  grey.Create(40, 40, 8, 300);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) grey.Row(y)[x] = (x == 20 || (y >= 10 && y < 14)) ? 40 : 220;
  for (int method : {1, 2, 5, 6}) {
    CRecogImage bits;
    ASSERT_EQ(grey.Binarise(&bits, method), 1) << method;
    ASSERT_EQ(bits.bitsPerPixel, 1);
    EXPECT_TRUE(imagecodec::InkAt(bits.Row(20), 20)) << method;   // on the line, inside any border
    EXPECT_FALSE(imagecodec::InkAt(bits.Row(25), 30)) << method;  // paper
  }
}

TEST(RecogImage, InvertRectAndCountInk) {
  CRecogImage page;
  page.Create(40, 12, 1, 300);
  int black = 0, white = 0;
  EXPECT_EQ(page.CountInk(&black, &white, 0, 3, 40, 6), 1);
  EXPECT_EQ(black, 0);
  EXPECT_EQ(white, 120);
  // A block grown by 5 pixels beyond the image is cut to it.
  EXPECT_EQ(page.InvertRect(nullptr, -5, -5, 10, 4), 1);
  black = 0;
  page.CountInk(&black, &white, -5, -5, 45, 17);
  EXPECT_EQ(black, 40);
  // With a target: the source and the target both end up inverted.
  CRecogImage target;
  EXPECT_EQ(page.InvertRect(&target, 0, 0, 0, 0), 1);
  EXPECT_EQ(target.pixels, page.pixels);
  black = 0;
  page.CountInk(&black, &white, 0, 0, 40, 12);
  EXPECT_EQ(black, 480 - 40);
  page.InvertRect(nullptr, 0, 0, 0, 0);
  page.InvertRect(nullptr, 0, 0, 10, 4);
  black = 0;
  page.CountInk(&black, &white, 0, 0, 40, 12);
  EXPECT_EQ(black, 0);
  CRecogImage empty;
  EXPECT_EQ(empty.InvertRect(nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(empty.InvertRect(&target, 0, 0, 0, 0), 0);
  black = 5;
  white = 5;
  EXPECT_EQ(empty.CountInk(&black, &white, 0, 0, 4, 4), 1);
  EXPECT_EQ(black, 5);
}

}  // namespace
