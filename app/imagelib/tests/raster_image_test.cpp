#include <gtest/gtest.h>

#include <filesystem>

#include "common/card_image_crypt.h"
#include "imagecodec/codec.h"
#include "imagelib/raster_image.h"
#include "peer_fixtures.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

std::wstring W(const fs::path& p) { return p.wstring(); }

TEST(RasterImage, FailedLoadKeepsSizesAndLongPathsStayWhole) {
  peer::TempDir dir;
  CRasterImage im;
  im.LoadFile(W(peer::Fixtures() / "rgb.png"));
  ASSERT_FALSE(im.IsEmpty());
  im.LoadFile(W(dir / "missing.jpg"));
  EXPECT_TRUE(im.IsEmpty());
  EXPECT_EQ(im.width, 61);
  EXPECT_EQ(im.height, 37);
  EXPECT_EQ(im.bitsPerPixel, 24);
  EXPECT_EQ(im.FileName(), W(dir / "missing.jpg"));

  // A path of more than 255 characters is kept and loads.
  fs::path deep = dir.Path();
  for (int i = 0; i < 6; ++i) deep /= std::string(50, char('a' + i));
  fs::create_directories(deep);
  const fs::path file = deep / "card.png";
  fs::copy_file(peer::Fixtures() / "rgb.png", file);
  ASSERT_GT(W(file).size(), 300u);
  im.LoadFile(W(file));
  EXPECT_FALSE(im.IsEmpty());
  EXPECT_EQ(im.FileName(), W(file));
  // The narrow overload takes UTF-8; a null path loads nothing.
  im.LoadFile(file.string().c_str());
  EXPECT_FALSE(im.IsEmpty());
  im.LoadFile(static_cast<const char*>(nullptr));
  EXPECT_TRUE(im.IsEmpty());
}

// A stored card image scrambled on disk loads to the plain file's pixels; the file stays as it
// was. A short file deciphers only its whole blocks.
TEST(StoredImage, ScrambledFilesLoadInMemoryOnly) {
  TempProgramFolder program;
  peer::TempDir dir;
  for (const char* source : {"rgb.jpg", "sub420.jpg", "bits.png"}) {
    SCOPED_TRACE(source);
    const std::string plain = peer::ReadBytes(peer::Fixtures() / source);
    std::string scrambled = plain;
    cardimage::EncipherHead(reinterpret_cast<uint8_t*>(scrambled.data()), scrambled.size());
    ASSERT_NE(scrambled, plain);
    const fs::path path = dir / (std::string("s_") + source);
    peer::WriteBytes(path, scrambled);

    CRasterImage want, got, direct;
    want.LoadFile(W(peer::Fixtures() / source));
    ASSERT_FALSE(want.IsEmpty());
    got.LoadStoredFile(W(path));
    ASSERT_FALSE(got.IsEmpty());
    EXPECT_EQ(peer::ToRgb(got), peer::ToRgb(want));
    EXPECT_EQ(got.dpiX, want.dpiX);
    EXPECT_EQ(got.FileName(), W(path));
    EXPECT_EQ(peer::ReadBytes(path), scrambled);  // untouched on disk
    direct.LoadFile(W(path));
    EXPECT_TRUE(direct.IsEmpty());
  }
  EXPECT_LT(peer::ReadBytes(peer::Fixtures() / "bits.png").size(), 1024u);
  // A plain JPEG goes through as it stands.
  CRasterImage plainJpeg, viaLoad;
  plainJpeg.LoadStoredFile(W(peer::Fixtures() / "rgb.jpg"));
  viaLoad.LoadFile(W(peer::Fixtures() / "rgb.jpg"));
  EXPECT_EQ(plainJpeg.pixels, viaLoad.pixels);
}

TEST(Save, FlagsChooseTheEncoderAndFailuresReport) {
  peer::TempDir dir;
  CRasterImage colour, bits, empty;
  colour.LoadFile(W(peer::Fixtures() / "rgb.png"));
  bits.LoadFile(W(peer::Fixtures() / "bits.png"));
  ASSERT_EQ(bits.bitsPerPixel, 1);
  EXPECT_EQ(colour.SaveFile(W(dir / "a.bmp"), 0x2000040), 1);
  EXPECT_EQ(imagecodec::Sniff(reinterpret_cast<const uint8_t*>(peer::ReadBytes(dir / "a.bmp").data()), 16),
            imagecodec::Format::Jpeg);
  EXPECT_EQ(bits.SaveFile(W(dir / "b.bmp"), 0x2000040), 1);
  EXPECT_EQ(peer::ReadBytes(dir / "b.bmp").substr(0, 2), "BM");
  CRasterImage back;
  back.LoadFile(W(dir / "b.bmp"));
  EXPECT_EQ(back.pixels, bits.pixels);  // ink survives the round trip
  EXPECT_EQ(colour.SaveFile(W(dir / "c.png"), 0x2000040), 0);
  EXPECT_FALSE(fs::exists(dir / "c.png"));
  EXPECT_EQ(empty.SaveFile(W(dir / "d.jpg"), 0x2000040), 0);
  EXPECT_FALSE(fs::exists(dir / "d.jpg"));
  EXPECT_EQ(colour.SaveFile(W(dir / "no/such/e.jpg"), 0x2000040), 0);
  EXPECT_EQ(colour.SaveFile((dir / "f.jpg").string().c_str(), 0x2000040), 1);
}

TEST(Operations, GreyAndBinarizeInPlaceEqualTargetAndCheckDepth) {
  CRasterImage colour;
  colour.LoadFile(W(peer::Fixtures() / "rgb.png"));
  CRasterImage grey, bits;
  EXPECT_EQ(colour.ConvertToGrey(&grey, 0), 1);
  EXPECT_EQ(grey.Binarize(&bits, 6), 1);
  ASSERT_EQ(bits.bitsPerPixel, 1);
  CRasterImage work(colour);
  work.ConvertToGrey(nullptr, 0);
  EXPECT_EQ(work.pixels, grey.pixels);
  work.Binarize(nullptr, 6);
  EXPECT_EQ(work.pixels, bits.pixels);
  // Binarising a colour image reports 1 and leaves the target as it was.
  CRasterImage untouched;
  untouched.Create(3, 3, 8, 72);
  EXPECT_EQ(colour.Binarize(&untouched, 6), 1);
  EXPECT_EQ(untouched.bitsPerPixel, 8);
  // Methods 3 and 4 give a blank page.
  CRasterImage blank;
  grey.Binarize(&blank, 3);
  EXPECT_EQ(blank.pixels, std::vector<uint8_t>(blank.pixels.size(), 0));
  // The other methods are the front end's own (image_algorithms_test.cpp compares the bits).
  CRasterImage lines;
  ASSERT_EQ(lines.Create(40, 40, 8, 300), 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) lines.Row(y)[x] = (x == 20 || (y >= 10 && y < 14)) ? 40 : 220;
  CRasterImage inked;
  lines.Binarize(&inked, 6);
  EXPECT_TRUE(imagecodec::InkAt(inked.Row(20), 20));
}

imagecodec::Raster Canvas(int w, int h, uint8_t fill) {
  imagecodec::Raster c;
  c.Create(w, h, 24, 0);
  std::fill(c.pixels.begin(), c.pixels.end(), fill);
  return c;
}

TEST(Draw, ReducedBitsShowInkAsGreyLevels) {
  CRasterImage page;
  ASSERT_EQ(page.Create(2000, 1200, 1, 300), 1);
  for (int y = 0; y < 4; ++y) page.Row(y)[0] = 0xF0;  // a 4 x 4 black block at the top left
  auto canvas = Canvas(500, 300, 7);
  EXPECT_EQ(page.Draw(canvas, 0, 0, 500, 300), 0);
  EXPECT_EQ(canvas.Row(0)[0], 255 - 16 * 255 / 17);  // f = 4: 17 levels, 16 black pixels
  EXPECT_EQ(canvas.Row(0)[3], 255);
  EXPECT_EQ(canvas.Row(299)[3 * 499], 255);
  // Exactly half the width takes the stretching path: a 2 x 2 source block a pixel.
  auto half = Canvas(1000, 600, 7);
  page.Draw(half, 0, 0, 1000, 600);
  EXPECT_EQ(half.Row(0)[0], 0);
  EXPECT_EQ(half.Row(1)[0], 0);
  EXPECT_EQ(half.Row(2)[0], 255);
  // A destination taller than the image still shows the ink.
  CRasterImage strip;
  strip.Create(100, 10, 1, 300);
  for (int y = 0; y < 10; ++y) std::fill(strip.Row(y), strip.Row(y) + 13, uint8_t(0xFF));
  auto tall = Canvas(40, 20, 7);
  strip.Draw(tall, 0, 0, 40, 20);
  EXPECT_LT(tall.Row(10)[3 * 20], 255);
  CRasterImage empty;
  EXPECT_EQ(empty.Draw(tall, 0, 0, 40, 20), -1);
}

TEST(Draw, StretchClipsAndDrawRectUsesTheTwoColours) {
  CRasterImage grey;
  grey.Create(4, 2, 8, 300);
  grey.Row(0)[0] = 10;
  grey.Row(1)[3] = 200;
  auto canvas = Canvas(6, 6, 0);
  EXPECT_EQ(grey.Draw(canvas, -2, 2, 8, 4), 0);  // the left half falls outside the canvas
  EXPECT_EQ(canvas.Row(2)[0], 0);    // column -2/-1 held pixel 0: clipped away; canvas x 0 shows pixel 1
  EXPECT_EQ(canvas.Row(4)[3 * 4], 200);
  EXPECT_EQ(canvas.Row(1)[0], 0);    // untouched above the rectangle
  CRasterImage bits;
  bits.Create(8, 1, 1, 300);
  bits.Row(0)[0] = 0x0F;
  auto c2 = Canvas(8, 1, 0);
  bits.DrawRect(c2, 0, 0, 8, 1, 0, 0, 8, 1, 0x00FF0000, 0x000000FF);  // colour 0 red, colour 1 green
  EXPECT_EQ(c2.Row(0)[2], 255);  // pixel 0 paper: red
  EXPECT_EQ(c2.Row(0)[3 * 7 + 1], 255);  // pixel 7 ink: green
}

TEST(RasterImage, ThumbnailFileInfoDownscaleAndRegion) {
  CRasterImage im;
  im.dpiX = 123;
  EXPECT_EQ(im.LoadThumbnail(W(peer::Fixtures() / "rgb.png"), 30, 30), 1);
  EXPECT_EQ(im.width, 30);
  EXPECT_EQ(im.height, 30 * 37 / 61);
  EXPECT_EQ(im.dpiX, 123);
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetImageFrameCount(W(peer::Fixtures() / "pages.tif")), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The number of dimensions is 1.\n"
            "The first (and only) dimension ID is {7462DC86-6180-4C7E-8E3F-EE7333A7A483}.\n"
            "The number of frames in that dimension is 3.\n");
  int w = 0, h = 0, bpp = 0, dx = 0, dy = 0;
  EXPECT_EQ(GetImageFileInfo(W(peer::Fixtures() / "rgb.bmp"), &w, &h, &bpp, &dx, &dy, 0), 1);
  EXPECT_EQ(w, 61);
  EXPECT_EQ(bpp, 24);
  EXPECT_EQ(dx, 600);
  EXPECT_EQ(dy, 150);

  CRasterImage bits, small;
  bits.Create(5, 4, 1, 300);
  bits.Row(0)[0] = 0x80;
  bits.Row(1)[0] = 0x80;
  bits.Downscale(small, 2);
  ASSERT_EQ(small.bitsPerPixel, 8);
  EXPECT_EQ(small.width, 2);
  EXPECT_EQ(small.Row(0)[0], 255 - 63 * 2);
  EXPECT_EQ(small.Row(1)[1], 255);

  CRasterImage page, part;
  page.Create(32, 4, 1, 300);
  for (int y = 0; y < 4; ++y) std::fill(page.Row(y), page.Row(y) + 4, uint8_t(0xFF));
  ASSERT_EQ(part.CopyRegion(page, {RegionRect{3, 1, 13, 3}}), 1);
  EXPECT_EQ(part.width, 16);
  EXPECT_EQ(part.height, 2);
  EXPECT_EQ(part.Row(0)[0], 0x1F);  // bits left of column 3 cleared
  EXPECT_EQ(part.Row(0)[1], 0xF8);  // bits from column 13 on cleared
  EXPECT_EQ(part.CopyRegion(page, {RegionRect{3, 1, 4, 3}}), 0);
}

}  // namespace
