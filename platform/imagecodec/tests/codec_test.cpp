#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

#include "imagecodec/codec.h"
#include "allocation_cap.h"
#include "hostile_files.h"
#include "peer_fixtures.h"
#include "plat/process.h"

using imagecodec::Raster;
namespace fs = std::filesystem;

namespace {

int ExpectedDepth(const std::string& name) {
  if (name == "bits.gif") return 8;  // Pillow writes two-colour GIFs with a 256-grey palette
  if (name.rfind("bits", 0) == 0) return 1;
  if (name.rfind("grey", 0) == 0) return 8;
  return 24;  // colour, colour palettes, transparency
}

// The pixels of every picture Pillow wrote, as Pillow reads them.
TEST(PeerDecode, FilesPillowWritesDecodeToPillowsPixels) {
  int checked = 0;
  for (const auto& e : peer::Manifest()) {
    if (e.frames != 1) continue;
    SCOPED_TRACE(e.name);
    Raster r;
    ASSERT_TRUE(imagecodec::DecodeFile((peer::Fixtures() / e.name).string(), r));
    EXPECT_EQ(r.width, e.width);
    EXPECT_EQ(r.height, e.height);
    EXPECT_EQ(r.bitsPerPixel, ExpectedDepth(e.name));
    EXPECT_EQ(r.stride, Raster::StrideFor(r.width, r.bitsPerPixel));
    if (e.dpiX) {
      EXPECT_EQ(r.dpiX, e.dpiX);
      EXPECT_EQ(r.dpiY, e.dpiY);
      EXPECT_EQ(r.resolutionFlag, 1);
    }
    const std::string want = peer::ReadBytes(peer::Fixtures() / (e.name + ".rgb"));
    const std::string got = peer::ToRgb(r);
    ASSERT_EQ(got.size(), want.size());
    // libtiff hands alpha pictures over premultiplied, which may round one level apart.
    const int tolerance = e.name == "rgba.tif" ? 1 : 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i]))));
    EXPECT_LE(worst, tolerance);
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

TEST(PeerDecode, FrameCounts) {
  const std::map<std::string, int> frames{{"pages.tif", 3}, {"anim.gif", 2}, {"rgb.png", 1}, {"rgb.jpg", 1}, {"missing.png", 0}};
  for (const auto& [name, count] : frames)
    EXPECT_EQ(imagecodec::FrameCount((peer::Fixtures() / name).string()), count) << name;
  imagecodec::FileInfo info;
  ASSERT_TRUE(imagecodec::ReadFileInfo((peer::Fixtures() / "pages.tif").string(), info));
  EXPECT_EQ(info.frames, 3);
  EXPECT_EQ(info.bitsPerPixel, 24);
}

// Content decides the format: a PNG named .jpg still loads, a text file named .png does not.
TEST(PeerDecode, FormatComesFromContentNotName) {
  peer::TempDir dir;
  fs::copy_file(peer::Fixtures() / "rgb.png", dir / "really_png.jpg");
  peer::WriteBytes(dir / "text.png", "hello, not a picture");
  Raster r;
  EXPECT_TRUE(imagecodec::DecodeFile((dir / "really_png.jpg").string(), r));
  Raster t;
  EXPECT_FALSE(imagecodec::DecodeFile((dir / "text.png").string(), t));
  EXPECT_TRUE(t.IsEmpty());
}

// Quantisation tables of a JPEG file, in order of appearance.
std::vector<std::vector<uint8_t>> QuantTables(const std::string& jpeg) {
  std::vector<std::vector<uint8_t>> tables;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && uint8_t(jpeg[i]) == 0xFF) {
    const uint8_t marker = uint8_t(jpeg[i + 1]);
    const size_t len = (uint8_t(jpeg[i + 2]) << 8) | uint8_t(jpeg[i + 3]);
    if (marker == 0xDA) break;
    if (marker == 0xDB) {
      size_t p = i + 4;
      while (p < i + 2 + len) {
        const bool wide = uint8_t(jpeg[p]) >> 4;
        const size_t n = wide ? 128 : 64;
        tables.emplace_back(jpeg.begin() + p, jpeg.begin() + p + 1 + n);
        p += 1 + n;
      }
    }
    i += 2 + len;
  }
  return tables;
}

TEST(JpegEncode, QualityCarriesTheTablesOfCjpeg) {
  peer::TempDir dir;
  const fs::path ppm = peer::Fixtures() / "card.ppm";
  for (int quality : {64, 90}) {
    SCOPED_TRACE(quality);
    const fs::path ref = dir / ("cjpeg" + std::to_string(quality) + ".jpg");
    auto run = plat::RunAndWait("/usr/bin/cjpeg", {"-quality", std::to_string(quality), "-outfile", ref.string(), ppm.string()},
                                std::chrono::seconds(30));
    ASSERT_EQ(run.exitCode, 0);
    Raster card;
    ASSERT_TRUE(imagecodec::DecodeFile((peer::Fixtures() / "rgb.png").string(), card));
    std::vector<uint8_t> ours;
    imagecodec::EncodeOptions o;
    o.format = imagecodec::Format::Jpeg;
    o.jpegQuality = quality;
    ASSERT_TRUE(imagecodec::EncodeMemory(card, o, ours));
    const auto want = QuantTables(peer::ReadBytes(ref));
    const auto got = QuantTables(std::string(ours.begin(), ours.end()));
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(got, want);
  }
}

// What we write, we and Pillow read back with the same pixels.
TEST(Encode, RoundTripsThroughUsAndPillow) {
  Raster src24, src8, src1;
  ASSERT_TRUE(imagecodec::DecodeFile((peer::Fixtures() / "rgb.png").string(), src24));
  ASSERT_TRUE(imagecodec::DecodeFile((peer::Fixtures() / "grey.png").string(), src8));
  ASSERT_TRUE(imagecodec::DecodeFile((peer::Fixtures() / "bits.png").string(), src1));
  src24.dpiX = 300;
  src24.dpiY = 200;
  using C = imagecodec::Compression;
  using F = imagecodec::Format;
  struct Case {
    const char* name;
    const Raster* image;
    F format;
    C compression;
    const char* pillowCompression;  // what Pillow reports for TIFF files
  };
  const Case cases[] = {
      {"a1.bmp", &src1, F::Bmp, C::Default, ""},       {"a8.bmp", &src8, F::Bmp, C::Default, ""},
      {"a24.bmp", &src24, F::Bmp, C::Default, ""},     {"a1.gif", &src1, F::Gif, C::Default, ""},
      {"a8.gif", &src8, F::Gif, C::Default, ""},       {"g4.tif", &src1, F::Tiff, C::CcittG4, "group4"},
      {"g3.tif", &src1, F::Tiff, C::CcittG3, "group3"}, {"raw1.tif", &src1, F::Tiff, C::None, "raw"},
      {"lzw8.tif", &src8, F::Tiff, C::Lzw, "tiff_lzw"}, {"raw24.tif", &src24, F::Tiff, C::None, "raw"},
      {"lzw24.tif", &src24, F::Tiff, C::Lzw, "tiff_lzw"},
  };
  peer::TempDir dir;
  std::string checks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    imagecodec::EncodeOptions o;
    o.format = c.format;
    o.compression = c.compression;
    const fs::path path = dir / c.name;
    ASSERT_TRUE(imagecodec::SaveFile(*c.image, path.string(), o));
    Raster back;
    ASSERT_TRUE(imagecodec::DecodeFile(path.string(), back));
    EXPECT_EQ(back.bitsPerPixel, c.image->bitsPerPixel);
    EXPECT_EQ(peer::ToRgb(back), peer::ToRgb(*c.image));
    peer::WriteBytes(dir / (std::string(c.name) + ".want"), peer::ToRgb(*c.image));
    checks += std::string(c.name) + ":" + c.pillowCompression + ",";
  }
  // Pillow reads our files to the same pixels (and TIFF with the compression asked for).
  const char* program = R"(
import sys
from PIL import Image
folder, checks = sys.argv[1], sys.argv[2]
for item in filter(None, checks.split(",")):
    name, comp = item.split(":")
    im = Image.open(folder + "/" + name)
    if comp and im.info.get("compression") != comp:
        sys.exit("%s: compression %s" % (name, im.info.get("compression")))
    if im.convert("RGB").tobytes() != open(folder + "/" + name + ".want", "rb").read():
        sys.exit("%s: pixels differ" % name)
)";
  EXPECT_EQ(peer::Python(program, {dir.Path().string(), checks}), 0);
  Raster dpi;
  ASSERT_TRUE(imagecodec::DecodeFile((dir / "a24.bmp").string(), dpi));
  EXPECT_EQ(dpi.dpiX, 300);
  EXPECT_EQ(dpi.dpiY, 200);
}

// Hand-made BMP files for what Pillow does not write: RLE, top-down rows, 4 bits.
std::string Bmp(int width, int height, int bpp, uint32_t compression, const std::vector<uint32_t>& palette,
                const std::string& bits) {
  std::string v = "BM";
  auto put32 = [&](uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(char(x >> (8 * i))); };
  auto put16 = [&](uint32_t x) { v.push_back(char(x)); v.push_back(char(x >> 8)); };
  const uint32_t offset = 14 + 40 + 4 * uint32_t(palette.size());
  put32(offset + uint32_t(bits.size()));
  put32(0);
  put32(offset);
  put32(40);
  put32(uint32_t(width));
  put32(uint32_t(height));
  put16(1);
  put16(uint32_t(bpp));
  put32(compression);
  put32(uint32_t(bits.size()));
  put32(11811);
  put32(3780);
  put32(uint32_t(palette.size()));
  put32(0);
  for (uint32_t c : palette) put32(c);
  return v + bits;
}

TEST(BmpDecode, RleTopDownAndFourBit) {
  const std::vector<uint32_t> pal{0x000000, 0xFF0000, 0x00FF00, 0x0000FF};  // black, red, green, blue (BGR order)
  struct Case {
    const char* name;
    std::string file;
    std::string rgb;  // expected pixels, rows top first
  };
  const std::string K("\0\0\0", 3), R("\xFF\0\0", 3), G("\0\xFF\0", 3), B("\0\0\xFF", 3);
  const Case cases[] = {
      // 3 x 2, RLE8: bottom row "run of 3 x index 1", then top row absolute 2,3,0, end.
      {"rle8", Bmp(3, 2, 8, 1, pal, std::string("\x03\x01\x00\x00\x00\x03\x02\x03\x00\x00\x00\x01", 12)),
       G + B + K + R + R + R},
      // 4 x 1, RLE4: a run of 4 alternating 1 and 2.
      {"rle4", Bmp(4, 1, 4, 2, pal, std::string("\x04\x12\x00\x01", 4)), R + G + R + G},
      // 3 x 2 top-down 8-bit rows (height -2): first row in the file is the top row.
      {"topdown", Bmp(3, -2, 8, 0, pal, std::string("\x01\x02\x03\x00\x03\x02\x01\x00", 8)), R + G + B + B + G + R},
      // 2 x 1, 4 bits a pixel.
      {"fourbit", Bmp(2, 1, 4, 0, pal, std::string("\x31\x00\x00\x00", 4)), B + R},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Raster r;
    ASSERT_TRUE(imagecodec::DecodeMemory(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), r));
    EXPECT_EQ(r.bitsPerPixel, 24);
    EXPECT_EQ(peer::ToRgb(r), c.rgb);
    EXPECT_EQ(r.dpiX, 300);  // 11811 dots per metre
    EXPECT_EQ(r.dpiY, 96);
  }
}

// A two-colour file whose palette puts white at index 0 still loads with ink set.
TEST(BmpDecode, InkIsTheDarkerPaletteEntry) {
  for (auto pal : {std::vector<uint32_t>{0xFFFFFF, 0x000000}, std::vector<uint32_t>{0x000000, 0xFFFFFF}}) {
    // 8 x 1: bits 1010 0000.
    const std::string file = Bmp(8, 1, 1, 0, pal, std::string("\xA0\0\0\0", 4));
    Raster r;
    ASSERT_TRUE(imagecodec::DecodeMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), r));
    ASSERT_EQ(r.bitsPerPixel, 1);
    const uint8_t want = pal[0] == 0xFFFFFF ? 0xA0 : 0x5F;
    EXPECT_EQ(r.Row(0)[0], want);
  }
}

// A decoded picture is whole: a known depth, a row table over a buffer of height rows of the
// depth's stride.
::testing::AssertionResult Whole(const Raster& r) {
  if (r.IsEmpty() || r.width <= 0 || r.height <= 0) return ::testing::AssertionFailure() << "empty";
  if (r.bitsPerPixel != 1 && r.bitsPerPixel != 8 && r.bitsPerPixel != 24)
    return ::testing::AssertionFailure() << "depth " << r.bitsPerPixel;
  if (r.stride != Raster::StrideFor(r.width, r.bitsPerPixel) ||
      r.pixels.size() != static_cast<size_t>(r.height) * static_cast<size_t>(r.stride) ||
      r.rows.size() != static_cast<size_t>(r.height))
    return ::testing::AssertionFailure() << "buffer";
  for (int y = 0; y < r.height; ++y)
    if (r.Row(y) != r.pixels.data() + static_cast<size_t>(y) * r.stride)
      return ::testing::AssertionFailure() << "row " << y;
  return ::testing::AssertionSuccess();
}

// Cut or damaged files never make the decoder read outside its buffer (run under ASan). A
// decode that fails returns false and leaves the image it was given exactly as it was; one
// that succeeds leaves a whole picture. Files cut to nothing or to a few bytes never decode.
TEST(Robustness, TruncatedAndDamagedFilesFailCleanly) {
  Raster before;
  ASSERT_TRUE(before.Create(3, 2, 8, 96));
  before.resolutionFlag = 1;
  for (size_t i = 0; i < before.pixels.size(); ++i) before.pixels[i] = static_cast<uint8_t>(7 * i + 1);
  auto check = [&](const std::vector<uint8_t>& bytes, bool mustFail) {
    Raster r;
    ASSERT_TRUE(r.CopyFrom(before));
    r.resolutionFlag = before.resolutionFlag;
    const bool ok = imagecodec::DecodeMemory(bytes.data(), bytes.size(), r);
    if (mustFail) {
      EXPECT_FALSE(ok);
    }
    if (ok) {
      EXPECT_TRUE(Whole(r));
      return;
    }
    EXPECT_EQ(r.width, before.width);
    EXPECT_EQ(r.height, before.height);
    EXPECT_EQ(r.bitsPerPixel, before.bitsPerPixel);
    EXPECT_EQ(r.stride, before.stride);
    EXPECT_EQ(r.pixels, before.pixels);
    EXPECT_TRUE(Whole(r));
    EXPECT_EQ(r.dpiX, before.dpiX);
    EXPECT_EQ(r.dpiY, before.dpiY);
    EXPECT_EQ(r.resolutionFlag, before.resolutionFlag);
  };
  for (const auto& e : peer::Manifest()) {
    SCOPED_TRACE(e.name);
    const std::string whole = peer::ReadBytes(peer::Fixtures() / e.name);
    for (size_t cut : {size_t(0), size_t(1), size_t(8), size_t(30), whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
      SCOPED_TRACE(cut);
      check(std::vector<uint8_t>(whole.begin(), whole.begin() + std::min(cut, whole.size())), cut <= 8);
    }
    for (size_t at : {size_t(12), size_t(20), whole.size() / 2}) {
      SCOPED_TRACE(at);
      std::vector<uint8_t> bad(whole.begin(), whole.end());
      if (at < bad.size()) bad[at] ^= 0xFF;
      check(bad, false);
    }
  }
}

TEST(Save, RefusesEmptyImagesAndLeavesTheOldFileOnFailure) {
  peer::TempDir dir;
  imagecodec::EncodeOptions o;
  o.format = imagecodec::Format::Bmp;
  Raster empty;
  EXPECT_FALSE(imagecodec::SaveFile(empty, (dir / "e.bmp").string(), o));
  EXPECT_FALSE(fs::exists(dir / "e.bmp"));

  Raster one;
  ASSERT_TRUE(one.Create(5, 3, 8, 300));
  peer::WriteBytes(dir / "old.bmp", "old contents");
  ASSERT_TRUE(imagecodec::SaveFile(one, (dir / "old.bmp").string(), o));
  Raster back;
  EXPECT_TRUE(imagecodec::DecodeFile((dir / "old.bmp").string(), back));
  // A folder that does not exist: failure, and no temporary file is left anywhere.
  EXPECT_FALSE(imagecodec::SaveFile(one, (dir / "no/such/x.bmp").string(), o));
  // A target that is a folder: the rename fails, the folder stays and the temporary goes.
  fs::create_directory(dir / "folder.bmp");
  EXPECT_FALSE(imagecodec::SaveFile(one, (dir / "folder.bmp").string(), o));
  EXPECT_TRUE(fs::is_directory(dir / "folder.bmp"));
  int files = 0;
  for (const auto& f : fs::directory_iterator(dir.Path())) files += f.is_regular_file();
  EXPECT_EQ(files, 1);  // old.bmp only
}

TEST(Flags, EncoderAndParametersFromTheFlagsWord) {
  using F = imagecodec::Format;
  using C = imagecodec::Compression;
  struct Case {
    const wchar_t* path;
    int bpp;
    unsigned flags;
    bool found;
    F format;
    int quality;
    C compression;
  };
  const Case cases[] = {
      {L"a.JPG", 24, 0x2000040, true, F::Jpeg, 64, C::Default},
      {L"a.bmp", 24, 0x2000040, true, F::Jpeg, 64, C::Default},   // quality means JPEG for 8/24 bits
      {L"a.bmp", 8, 0x2000050, true, F::Jpeg, 80, C::Default},
      {L"a.bmp", 1, 0x2000040, true, F::Bmp, 64, C::Default},     // 1 bit keeps the extension's encoder
      {L"a.tif", 1, 0x1000003, true, F::Tiff, -1, C::CcittG4},
      {L"a.tif", 1, 0x1000009, true, F::Tiff, -1, C::CcittG3},
      {L"a.tif", 1, 0x1000000, true, F::Tiff, -1, C::None},
      {L"a.tif", 24, 0x1000002, true, F::Tiff, -1, C::Lzw},
      {L"a.tif", 8, 0x3000000, true, F::Tiff, -1, C::None},
      {L"a.GiF", 8, 0, true, F::Gif, -1, C::None},
      {L"a.png", 24, 0x2000040, false, F::Unknown, -1, C::Default},
      {L"a.jpeg", 24, 0, false, F::Unknown, -1, C::Default},
      {L"a.tiff", 1, 0, false, F::Unknown, -1, C::Default},
      {L"pg", 24, 0x2000040, false, F::Unknown, -1, C::Default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + wcslen(c.path)) << " " << c.bpp);
    imagecodec::EncodeOptions o;
    EXPECT_EQ(imagecodec::EncodingFromFlags(c.path, c.bpp, c.flags, o), c.found);
    if (!c.found) continue;
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.jpegQuality, c.quality);
    EXPECT_EQ(o.compression, c.compression);
  }
}

TEST(Thumbnail, SizesFitTheBoxAndPixelsAverage) {
  struct Case { int w, h, mw, mh, ow, oh; };
  for (const auto& c : {Case{600, 400, 200, 200, 200, 133}, Case{600, 400, 300, 100, 150, 100},
                        Case{400, 600, 200, 200, 133, 200}, Case{10, 1000, 200, 200, 2, 200},
                        Case{1000, 1, 100, 100, 100, 1}}) {
    int ow = 0, oh = 0;
    imagecodec::ThumbnailSize(c.w, c.h, c.mw, c.mh, ow, oh);
    EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h;
  }
  Raster t;
  t.dpiX = 123;
  ASSERT_TRUE(imagecodec::LoadThumbnail((peer::Fixtures() / "sub420.jpg").string(), 16, 16, t));
  EXPECT_EQ(t.width, 16);
  EXPECT_EQ(t.height, 12);
  EXPECT_EQ(t.bitsPerPixel, 24);
  EXPECT_EQ(t.dpiX, 123);
  // A 1-bit checkerboard of 2 x 2 blocks averages to mid grey at half size.
  Raster board;
  ASSERT_TRUE(board.Create(8, 8, 1, 0));
  for (int y = 0; y < 8; ++y) board.Row(y)[0] = (y / 2) % 2 ? 0x33 : 0xCC;
  Raster half;
  ASSERT_TRUE(imagecodec::ScaleToBgr(board, 2, 2, half));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(half.Row(y)[x], 128);
  Raster none;
  EXPECT_FALSE(imagecodec::LoadThumbnail((peer::Fixtures() / "nothing.jpg").string(), 16, 16, none));
}

std::string AsString(const hostile::Bytes& b) { return std::string(b.begin(), b.end()); }

// Progressive JPEGs of empty scans: past 100 scans, or past the scans a large frame is allowed,
// the picture is refused on the full load and on the thumbnail path alike.
TEST(Hostile, JpegScansAreLimited) {
  peer::TempDir dir;
  struct Case {
    int width, height, scans;
    bool loads;
  };
  // 33 scans of a 8192 x 8192 frame pass the scans times blocks allowed (32 of them).
  const Case cases[] = {
      {8, 8, 100, true}, {8, 8, 101, false}, {16, 8, 2000, false}, {8192, 8192, 33, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << ", " << c.scans << " scans");
    const hostile::Bytes file = hostile::ProgressiveJpeg(c.width, c.height, c.scans);
    Raster r;
    EXPECT_EQ(imagecodec::DecodeMemory(file.data(), file.size(), r), c.loads);
    if (c.loads) {
      EXPECT_EQ(r.width, c.width);
      EXPECT_EQ(r.bitsPerPixel, 8);
    }
    if (c.width > 16) continue;  // the thumbnail path reads the same scans
    peer::WriteBytes(dir / "scans.jpg", AsString(file));
    Raster thumb;
    EXPECT_EQ(imagecodec::LoadThumbnail((dir / "scans.jpg").string(), 4, 4, thumb), c.loads);
  }
}

// Only the first frame of a GIF is decoded, after its size and the screen's passed the pixel
// cap; later frames are counted without being decoded, whatever they claim to hold.
TEST(Hostile, GifFramesAreCheckedBeforeDecodingAndCountedWithoutPixels) {
  peer::TempDir dir;
  using hostile::GifFrame;
  const GifFrame pixel{0, 0, 1, 1, true};
  const GifFrame huge{0, 0, 60000, 60000, false};
  struct Case {
    const char* name;
    hostile::Bytes file;
    bool loads;
    int frames;  // FrameCount, 0 when not loaded
  } cases[] = {
      {"huge later frames", hostile::Gif(1, 1, {pixel, huge, huge, huge}), true, 4},
      {"huge first frame", hostile::Gif(16, 16, {huge, pixel}), false, 0},
      {"frame over the cap on a small screen", hostile::Gif(16, 16, {{0, 0, 16384, 16384, false}}),
       false, 0},
      {"screen over the cap", hostile::Gif(65535, 65535, {pixel}), false, 0},
      {"no frame", hostile::Gif(4, 4, {}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster r;
    EXPECT_EQ(imagecodec::DecodeMemory(c.file.data(), c.file.size(), r), c.loads);
    peer::WriteBytes(dir / "frames.gif", AsString(c.file));
    EXPECT_EQ(imagecodec::FrameCount((dir / "frames.gif").string()), c.frames);
  }
  // A frame cut short after the first leaves the first loadable.
  hostile::Bytes cut = hostile::Gif(2, 2, {{0, 0, 2, 2, true}, {0, 0, 2, 2, true}});
  cut.resize(cut.size() - 6);
  Raster r;
  ASSERT_TRUE(imagecodec::DecodeMemory(cut.data(), cut.size(), r));
  EXPECT_EQ(r.width, 2);
  peer::WriteBytes(dir / "cut.gif", AsString(cut));
  EXPECT_EQ(imagecodec::FrameCount((dir / "cut.gif").string()), 1);
}

// Small files of pictures at the pixel cap: the buffers they ask for cannot be had, and the
// answer is "not loaded", never an exception out of the codec.
TEST(Hostile, AllocationFailuresAreNotLoaded) {
  hostile::Bytes bmp = hostile::Bmp(8, 4, 4, 0);
  bmp[18] = 0x00, bmp[19] = 0x20;  // 8192 wide
  bmp[22] = 0x00, bmp[23] = 0x40;  // 16384 high
  const struct Case {
    const char* name;
    hostile::Bytes file;
  } cases[] = {
      {"png", hostile::PngHeaderOnly(8192, 16384, 2)},
      {"tiff", hostile::TiffRgb(8192, 16384, 64)},
      {"bmp", bmp},
      {"gif", hostile::Gif(8192, 16384, {{0, 0, 1, 1, true}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster r;
    ASSERT_TRUE(r.Create(2, 2, 8, 0));
    bool loaded = true;
    {
      AllocationCap cap(16 << 20);
      loaded = imagecodec::DecodeMemory(c.file.data(), c.file.size(), r);
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(r.width, 2);
  }
}

}  // namespace
