// The toolbox image, its accessors and its files.
#include <cstring>

#include "hostile_files.h"
#include "temp_program_folder.h"
#include "test_util.h"

namespace {

// Reads the file in binary mode through stream buffer iterators, which skip no white space, so
// offsets into the result are file offsets. A file that can't be opened gives an empty string.
std::string Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The stream closes when the function returns, so a reader called
// next sees all the data.
void WriteBytes(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// Overwrites four bytes in place, lowest byte first, as BMP header fields are stored. The string
// must already reach at + 4: nothing here makes it longer. For example, uint32_t(-3) becomes fd ff
// ff ff.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

TEST(Image, GenerateKinds) {
  TestPool pool;
  // Kind 0 widens to whole bytes: columns 3..12 give a 16-pixel image starting at column 0.
  std::vector<uint8_t> raw(10 * 4, 0);
  // The source rows are 10 bytes apart though the image needs only 2 bytes of each. The tag makes
  // a wrong step visible: row 3 must give 0x83, while stepping by 2 would find zeros.
  for (int y = 0; y < 4; ++y)
    raw[10 * y] = uint8_t(0x80 | y);  // column 0 black, low bits tag the row
  const _zq_rect cols = {3, 0, 13, 4};
  _zq_image* img = ZQImageGenerate(&cols, 0, raw.data(), pool.handle, 10, 0, 300, 200);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 16);
  EXPECT_EQ(img->lineBytes, 2);
  EXPECT_EQ(img->type, ZQ_IMAGE_BINARY);
  EXPECT_EQ(ZQImagePixelGet(img, 0, 0), 1);
  for (uint16_t y = 0; y < 4; ++y)
    EXPECT_EQ(ZQImageByteGet(img, 0, y), 0x80 | y);  // row y at offset 10 y
  uint16_t xr = 0, yr = 0;
  ZQImageResGet(img, &xr, &yr);
  EXPECT_EQ(xr, 300);
  EXPECT_EQ(yr, 200);
  ZQImageFree(img, pool.handle);

  // Row-pointer sources, inversion and the other kinds.
  uint8_t gray[2][6] = {{0, 5, 0, 0, 9, 1}, {7, 0, 0, 0, 0, 0}};
  // With a step of 0, as in the calls below, the source is an array of row pointers; the nonzero
  // step above went with one block of bytes.
  uint8_t* rows[2] = {gray[0], gray[1]};
  const _zq_rect all = {1, 0, 6, 2};
  struct Case {
    uint8_t kind, invert;
    uint8_t type;
    uint16_t width, lineBytes;
    std::vector<uint8_t> row0;
  };
  // Row 0 of the rectangle holds 5, 0, 0, 9, 1. Inversion gives 255 - 5 = 250 and so on. Kind 5
  // turns each nonzero byte into a black bit: 10011 padded to 10011000 is 0x98. Kinds 3 and 4 give
  // zeros although the source has other values.
  const Case cases[] = {
      {1, 0, ZQ_IMAGE_GRAY, 5, 5, {5, 0, 0, 9, 1}},
      {9, 1, ZQ_IMAGE_GRAY, 5, 5, {250, 255, 255, 246, 254}},
      {5, 0, ZQ_IMAGE_BINARY, 5, 1, {0x98}},
      {3, 0, ZQ_IMAGE_GRAY, 5, 5, {0, 0, 0, 0, 0}},
      {4, 0, ZQ_IMAGE_GRAY, 5, 5, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    _zq_image* g = ZQImageGenerate(&all, c.kind, rows, pool.handle, 0, c.invert, 0, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, c.type) << int(c.kind);
    EXPECT_EQ(g->width, c.width) << int(c.kind);
    EXPECT_EQ(g->lineBytes, c.lineBytes) << int(c.kind);
    EXPECT_EQ(std::vector<uint8_t>(g->lines[0], g->lines[0] + g->lineBytes), c.row0) << int(c.kind);
    // The rows lie in one block without gaps, so row 1 starts exactly one line after row 0.
    EXPECT_EQ(g->lines[1], g->pixels + g->lineBytes);
    ZQImageFree(g, pool.handle);
  }
  // Three pixels of three bytes per row. The rectangle starts at pixel 1, so the copy skips 3
  // bytes and takes 2 * 3 = 6, the values 4 to 9.
  uint8_t colour[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  uint8_t* crow[2] = {colour[0], colour[1]};
  const _zq_rect two = {1, 0, 3, 1};
  _zq_image* c = ZQImageGenerate(&two, 2, crow, pool.handle, 0, 0, 0, 0);
  EXPECT_EQ(c->lineBytes, 6);
  EXPECT_EQ(std::vector<uint8_t>(c->lines[0], c->lines[0] + 6),
            (std::vector<uint8_t>{4, 5, 6, 7, 8, 9}));
  ZQImageFree(c, pool.handle);
  ZQImageFree(nullptr, pool.handle);
  // The pool handle points at its first chunk, so this count shows that the images made above gave
  // back their blocks there.
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

TEST(Image, AccessorsAndEdges) {
  TestPool pool;
  _zq_image* img = ZQImageGenerateEmpty(13, 3, pool.handle, ZQ_IMAGE_BINARY, 0, 0);
  EXPECT_EQ(ZQImageWidthGet(img), 13);
  EXPECT_EQ(ZQImageHeightGet(img), 3);
  EXPECT_EQ(ZQImageLineBytesGet(img), 2);
  EXPECT_EQ(ZQImageLineArrayGet(img), img->lines);
  EXPECT_EQ(ZQImageLineNGet(img, 2), img->lines[2]);
  EXPECT_EQ(ZQImageLineNGet(img, 3), nullptr);
  EXPECT_EQ(ZQImageWidthGet(nullptr), 0);
  // Starting from 5 shows that a null image still writes both outputs; values left alone would add
  // up to 10.
  uint16_t xr = 5, yr = 5;
  ZQImageResGet(nullptr, &xr, &yr);
  EXPECT_EQ(xr + yr, 0);

  ZQImagePixelSet(img, 12, 0, 1);
  ZQImagePixelSet(img, 13, 0, 1);  // outside: nothing
  ZQImagePixelSet(img, 0, 3, 1);
  // Bits run from the high end, so column 12 is bit 0x80 >> 4 = 0x08 of byte 1. Column 13 would be
  // 0x04 in the padding of the same byte, so this value also shows that the write outside the
  // width was dropped.
  EXPECT_EQ(ZQImageByteGet(img, 1, 0), 0x08);
  EXPECT_EQ(ZQImagePixelGet(img, 12, 0), 1);
  EXPECT_EQ(ZQImagePixelGet(img, 13, 0), 0);
  ZQImagePixelSet(img, 12, 0, 2);  // any value but 1 clears
  EXPECT_EQ(ZQImagePixelGet(img, 12, 0), 0);
  EXPECT_EQ(ZQImageByteGet(img, 2, 0), 0);
  EXPECT_EQ(ZQImageByteAddressGet(img, 1, 2), img->lines[2] + 1);
  EXPECT_EQ(ZQImageByteAddressGet(img, 2, 2), nullptr);

  // The arguments are column, row, length and value. 3 + 10 = 13 just reaches the width, which is
  // still accepted.
  ZQImageStripeSet(img, 3, 1, 10, 1);
  EXPECT_EQ(ImageToText(img)[1], "...##########");
  ZQImageStripeSet(img, 4, 1, 10, 0);  // would pass the width: nothing
  EXPECT_EQ(ImageToText(img)[1], "...##########");
  // Clears columns 4 to 11, so the ends of the earlier stripe at 3 and 12 must survive.
  ZQImageStripeSet(img, 4, 1, 8, 0);
  EXPECT_EQ(ImageToText(img)[1], "...#........#");
  // This variant takes a bare row and no width, so it has nothing to check the range against.
  // Columns 6 to 8 cross a byte border.
  ImageStripeSet(img->lines[2], 6, 3, 1);
  EXPECT_EQ(ImageToText(img)[2], "......###....");

  const uint8_t data[] = {0xf0, 0x0f, 0xff, 0x00};
  struct Case {
    uint16_t op;
    std::vector<uint8_t> row0, row1;
  };
  // Over a background of 0xa5, op 0 copies, 1 is exclusive or (0xa5 ^ 0xf0 = 0x55), 2 is and
  // (0xa0), 3 is or (0xf5). Op 4 inverts the background to 0x5a whatever the data, and op 5 leaves
  // it as it was.
  const Case ops[] = {{0, {0xf0, 0x0f}, {0xff, 0x00}}, {1, {0x55, 0xaa}, {0x5a, 0xa5}},
                      {2, {0xa0, 0x05}, {0xa5, 0x00}}, {3, {0xf5, 0xaf}, {0xff, 0xa5}},
                      {4, {0x5a, 0x5a}, {0x5a, 0x5a}}, {5, {0xa5, 0xa5}, {0xa5, 0xa5}}};
  for (const Case& c : ops) {
    // The background is restored for each case, because most ops combine with what is already
    // there.
    ZQImageSet(img, 0xa5);
    ZQImageRectSet(img, 0, 0, data, 2, 2, c.op);
    EXPECT_EQ(std::vector<uint8_t>(img->lines[0], img->lines[0] + 2), c.row0) << c.op;
    EXPECT_EQ(std::vector<uint8_t>(img->lines[1], img->lines[1] + 2), c.row1) << c.op;
  }
  ZQImageSet(img, 0);
  ZQImageRectSet(img, 1, 0, data, 2, 1, 0);  // byte + length past the row: nothing
  ZQImageRectSet(img, 0, 2, data, 2, 2, 0);  // rows past the height: nothing
  EXPECT_EQ(ImageToText(img), (std::vector<std::string>(3, std::string(13, '.'))));

  // A name that is too long is cut rather than refused, and it stays terminated.
  ZQImageNameSet(img, std::string(300, 'n').c_str());
  EXPECT_EQ(std::strlen(img->name), 259u);

  const uint8_t bytes[] = {0x00, 0x80, 0x01, 0x3c};
  struct Prop {
    int index, kind, value;
  };
  // Kind 1 counts the white bits before the first black one, 8 for an empty byte and 2 for 0x3c
  // (00111100). Kind 2 gives 4 for the four black bits of 0x3c. The unlisted kind 9 hands back the
  // byte itself.
  const Prop props[] = {{0, 1, 8}, {1, 1, 0}, {2, 1, 7},   {3, 1, 2},
                        {3, 2, 4}, {0, 2, 0}, {3, 9, 0x3c}};
  for (const Prop& p : props)
    EXPECT_EQ(ImageBytePropertyGet(&bytes[p.index], uint8_t(p.kind)), p.value);
  ZQImageFree(img, pool.handle);
}

TEST(Image, RectGetAndLeftRightCut) {
  TestPool pool;
  _zq_image* img = ImageFromText({"####################", "#..................#"}, pool.handle);
  // The call widens this rectangle to whole bytes, 0 to 16, and writes that back. The buffer must
  // therefore hold the widened size, 2 rows of 2 bytes.
  _zq_rect r{3, 0, 13, 2};
  uint8_t buf[4] = {};
  ZQImageRectGet(img, &r, buf);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 16);
  // Bits outside the requested columns 3 to 12 are cleared: 00011111 11111000 is 0x1f 0xf8. The
  // black pixel at column 0 of row 1 is dropped for the same reason.
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{0x1f, 0xf8, 0x00, 0x00}));
  _zq_rect outside{0, 0, 21, 2};
  ZQImageRectGet(img, &outside, buf);
  EXPECT_EQ(outside.right, 21);  // refused, left as it was

  // A mark at the first column that stays after cutting 3 on the left; it must turn up at column
  // 0.
  ZQImagePixelSet(img, 3, 1, 1);
  ZQImageLeftRightCut(img, 3, 2);
  EXPECT_EQ(img->width, 15);
  // The new width of 20 - 3 - 2 = 15 would fit in 2 bytes, but the cut works in place and keeps
  // the old line step.
  EXPECT_EQ(img->lineBytes, 3);
  EXPECT_EQ(ImageToText(img), (std::vector<std::string>{"###############", "#.............."}));
  EXPECT_EQ(img->lines[0][1], 0xfe);
  EXPECT_EQ(img->lines[0][2], 0x00);  // padding cleared
  ZQImageLeftRightCut(img, 10, 5);    // nothing left: refused
  EXPECT_EQ(img->width, 15);
  ZQImageFree(img, pool.handle);
}

TEST(Image, Resize) {
  TestPool pool;
  _zq_image* img = ImageFromText({"#.......", "........", "........", "........", "........",
                                  "........", "........", ".......#"},
                                 pool.handle);
  // The resolution shrinks with the image: 8 columns to 2 turn 300 into 75, and 8 to 4 into 150.
  img->xRes = 300;
  img->yRes = 300;
  struct Case {
    uint16_t w, h;
    float threshold;
    uint8_t keep, exact;
    std::vector<std::string> want;
    uint16_t xres;
  };
  // At 2 x 2 a cell covers 16 pixels with one black, a share of 0.0625, so threshold 0.1 leaves it
  // white. With keep ratio at 4 x 2 the factors 2 and 4 both become 2, so only the top 4 rows of
  // the source are covered and the lower right pixel is lost.
  const Case cases[] = {
      // Any black part of a cell marks it with threshold 0.
      {2, 2, 0.0f, 0, 1, {"#.", ".#"}, 75},
      {2, 2, 0.1f, 0, 1, {"..", ".."}, 75},
      {4, 2, 0.0f, 0, 1, {"#...", "...#"}, 150},
      // Enlarging without exact factors: the smaller factor (0.8) becomes 1 and the other 1.25;
      // the 8 x 6 content is centred.
      {10,
       8,
       0.0f,
       0,
       0,
       {"..........", ".#........", "..........", "..........", "..........", "..........",
        "........#.", ".........."},
       300},
      // Keep ratio: both factors become the smaller one.
      {4, 2, 0.0f, 1, 1, {"#...", "...."}, 150},
  };
  for (const Case& c : cases) {
    _zq_image* out = ZQImageResize(img, c.w, c.h, pool.handle, c.threshold, c.keep, c.exact);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ImageToText(out), c.want)
        << c.w << "x" << c.h << " thr " << c.threshold << " keep " << int(c.keep);
    EXPECT_EQ(out->xRes, c.xres);
    ZQImageFree(out, pool.handle);
  }
  ZQImageFree(img, pool.handle);
}

TEST(Image, ResizeDebugCopyGoesToTheDebugFolder) {
  TestPool pool;
  TempProgramFolder dir;
  // The folder has to be set before the resize below, which writes the debug copy during its call.
  setenv(ZQ_DEBUG_DIR_ENV, dir.Path().c_str(), 1);
  ZQDebugSet(1, 1);
  _zq_image* img = ImageFromText({"#.", ".#"}, pool.handle);
  ZQImageFree(ZQImageResize(img, 1, 1, pool.handle, 0.0f, 0, 1), pool.handle);
  // The debug switch and the environment belong to the whole process, so both are put back before
  // later tests run.
  ZQDebugSet(1, 0);
  unsetenv(ZQ_DEBUG_DIR_ENV);
  _zq_image* saved = ZQImageReadBMP((dir / "~ZQIMAGESMALL.BMP").c_str(), pool.handle);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(ZQImagePixelGet(saved, 0, 0), 1);
  ZQImageFree(saved, pool.handle);
  ZQImageFree(img, pool.handle);
}

TEST(ImageFiles, BmpRoundTrip) {
  TestPool pool;
  TempProgramFolder dir;
  const std::vector<std::string> rows = {"#...........#", ".#.#.#.#.#.#.", "............."};
  _zq_image* img = ImageFromText(rows, pool.handle);
  const auto path = dir / "a.bmp";
  ZQImageSaveBMP(img, path.c_str(), pool.handle);
  const std::string file = Bytes(path);
  // 14 bytes of file header, 40 of info header and two 4-byte palette entries make 62. Each 2-byte
  // row is padded to 4.
  ASSERT_EQ(file.size(), 62u + 4 * 3);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(file[18]), 16);  // width rounded up to whole bytes
  EXPECT_EQ(uint8_t(file[22]), 3);
  EXPECT_EQ(uint8_t(file[54]), 255);  // palette: white, then black
  EXPECT_EQ(uint8_t(file[58]), 0);
  EXPECT_EQ(uint8_t(file[62 + 8]), 0x80);  // the top row is stored last

  _zq_image* back = ZQImageReadBMP(path.c_str(), pool.handle);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 16);
  EXPECT_EQ(back->type, ZQ_IMAGE_BINARY);
  std::vector<std::string> want = rows;
  // Columns 13 to 15 exist only because the file width was rounded up, and they must read back
  // white.
  for (auto& r : want) r += "...";
  EXPECT_EQ(ImageToText(back), want);
  ZQImageFree(back, pool.handle);

  // A top-down file with resolutions (11811 pixels per metre = 299 dpi after truncation).
  std::string topDown = file;
  // A negative height means the first stored row is the top one. The stored bytes stay the same,
  // so the picture comes back upside down, with the blank row first.
  Put32(topDown, 22, uint32_t(-3));
  // 11811 * 0.0254 is 299.9994 and 3937 * 0.0254 is 99.9998; the fraction is dropped, not rounded.
  Put32(topDown, 38, 11811);
  Put32(topDown, 42, 3937);
  WriteBytes(dir / "b.bmp", topDown);
  back = ZQImageReadBMP((dir / "b.bmp").c_str(), pool.handle);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ImageToText(back)[0], std::string(16, '.'));
  EXPECT_EQ(back->xRes, 299);
  EXPECT_EQ(back->yRes, 99);
  ZQImageFree(back, pool.handle);

  // An 8-bit file becomes a gray image with the stored values.
  std::string gray(54 + 1024 + 8, '\0');
  gray[0] = 'B';
  gray[1] = 'M';
  // The pixels follow 54 header bytes and 256 palette entries of 4 bytes. The palette stays all
  // zero, so reading 9 and 7 back shows that the values don't pass through it.
  Put32(gray, 10, 54 + 1024);
  Put32(gray, 14, 40);
  Put32(gray, 18, 3);
  Put32(gray, 22, 2);
  gray[26] = 1;
  gray[28] = 8;
  gray[54 + 1024] = 7;      // bottom row first
  gray[54 + 1024 + 4] = 9;  // top row
  WriteBytes(dir / "g.bmp", gray);
  back = ZQImageReadBMP((dir / "g.bmp").c_str(), pool.handle);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type, ZQ_IMAGE_GRAY);
  EXPECT_EQ(back->lines[0][0], 9);
  EXPECT_EQ(back->lines[1][0], 7);
  ZQImageFree(back, pool.handle);
  ZQImageFree(img, pool.handle);
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

TEST(ImageFiles, BmpHeadersThatDoNotFitAreRefused) {
  TestPool pool;
  TempProgramFolder dir;
  _zq_image* img = ImageFromText({"#.#", ".#.", "#.#", "..."}, pool.handle);
  ZQImageSaveBMP(img, (dir / "ok.bmp").c_str(), pool.handle);
  // Saved as 8 columns and 4 rows, this is 62 + 16 = 78 bytes. Each case below spoils a fresh
  // copy, so that one fault alone must cause the refusal.
  const std::string good = Bytes(dir / "ok.bmp");
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    size_t truncate;
  };
  // 0x80000000 is the one negative height whose positive value doesn't fit in 32 signed bits. An
  // image size of 4 is below the 16 bytes the rows take, and the cut at 62 + 8 leaves two of the
  // four rows.
  const Case cases[] = {
      {"not BM", 0, 0x4141, 0},
      {"108-byte info header", 14, 108, 0},
      {"compressed", 30, 1, 0},
      {"height beyond the data", 22, 50, 0},
      {"huge negative height", 22, 0x80000000u, 0},
      {"zero height", 22, 0, 0},
      {"zero width", 18, 0, 0},
      {"width beyond the data", 18, 4000, 0},
      {"data offset past the end", 10, 5000, 0},
      {"image size smaller than the rows", 34, 4, 0},
      {"image size past the end", 34, 4000, 0},
      {"depth 4", 28, 4, 0},
      {"truncated pixel data", 0, 0, 62 + 8},
      {"truncated header", 0, 0, 30},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    // A truncation length wins over the other fields. The depth field has only two bytes, so just
    // its low byte changes and the compression field at 30 isn't touched.
    if (c.truncate)
      bad.resize(c.truncate);
    else if (c.at == 28)
      bad[28] = char(c.value);
    else if (c.at == 0)
      bad[0] = 'A';
    else
      Put32(bad, c.at, c.value);
    WriteBytes(dir / "bad.bmp", bad);
    EXPECT_EQ(ZQImageReadBMP((dir / "bad.bmp").c_str(), pool.handle), nullptr) << c.name;
  }
  EXPECT_EQ(ZQImageReadBMP((dir / "missing.bmp").c_str(), pool.handle), nullptr);
  ZQImageSaveBMP(img, (dir / "no" / "such" / "folder.bmp").c_str(),
                 pool.handle);  // nothing, no crash
  ZQImageFree(img, pool.handle);
  // Refused files count too: a reader that gave up halfway must not leave a block behind.
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

// A colour line holds at most 65,535 bytes: 21,845 pixels of three bytes. A wider colour file
// or image is refused instead of being copied into lines too short for it.
TEST(ImageFiles, ColourImagesWiderThanALineAreRefused) {
  TestPool pool;
  TempProgramFolder dir;
  struct Case {
    uint32_t bits;
    int32_t width;
    bool accepted;
  };
  // 21,845 * 3 is exactly 65,535. One pixel more needs 65,538, which would wrap to 2 in a 16-bit
  // line length, and 65,535 pixels would wrap to 65,533, which looks plausible. The 32-bit files
  // meet the same limit since they are stored with three bytes per pixel.
  const Case cases[] = {{24, 21845, true}, {24, 21846, false}, {32, 21845, true},
                        {32, 21846, false}, {32, 65535, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, width " + std::to_string(c.width));
    hostile::Bytes file = hostile::Bmp(int(c.bits), c.width, 1, 0x5a);
    WriteBytes(dir / "wide.bmp", std::string(file.begin(), file.end()));
    _zq_image* back = ZQImageReadBMP((dir / "wide.bmp").c_str(), pool.handle);
    EXPECT_EQ(back != nullptr, c.accepted);
    if (back) {
      EXPECT_EQ(back->lineBytes, 65535);
      EXPECT_EQ(back->lines[0][65534], 0x5a);
    }
    // Also reached with null after a refusal, which ZQImageFree accepts.
    ZQImageFree(back, pool.handle);

    _zq_image* empty = ZQImageGenerateEmpty(static_cast<uint16_t>(c.width), 2, pool.handle,
                                            ZQ_IMAGE_COLOR, 0, 0);
    EXPECT_EQ(empty != nullptr, c.accepted);
    ZQImageFree(empty, pool.handle);
    const _zq_rect r{0, 0, static_cast<uint16_t>(c.width), 1};
    // Takes the pixels straight from the file bytes after the 54 header bytes. The step is
    // nonzero, so the source counts as plain bytes and not as row pointers.
    _zq_image* copy = ZQImageGenerate(&r, 2, file.data() + 54, pool.handle, 1, 0, 0, 0);
    EXPECT_EQ(copy != nullptr, c.accepted);
    ZQImageFree(copy, pool.handle);
  }
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

TEST(ImageFiles, GlyphRecords) {
  TestPool pool;
  TempProgramFolder dir;
  const auto path = (dir / "g.pnt").string();
  _zq_image* a = ImageFromText({"#..#", ".##.", "#..#"}, pool.handle);
  a->yRes = uint16_t(-5);  // the label travels in the y resolution
  _zq_image* b = ImageFromText({"##########", "#........#"}, pool.handle);
  // The last argument 0 starts a new file; the 1 in the next call appends to it.
  ZQImageSavePNT(a, path.c_str(), 0);
  const _zq_rect part{1, 0, 9, 2};
  ZQImageRectSavePNT(b, &part, 0x1234, path.c_str(), 1, pool.handle);
  const std::string file = Bytes(path);
  // A record is a 6-byte header and its rows in whole bytes: 3 rows of 1 byte, then 2 rows of 2
  // bytes for columns 1 to 8 widened to 0 to 16.
  ASSERT_EQ(file.size(), (6u + 3) + (6u + 2 * 2));
  EXPECT_EQ(uint8_t(file[0]), 9);     // record length
  EXPECT_EQ(uint8_t(file[2]), 0xfb);  // label -5
  EXPECT_EQ(uint8_t(file[4]), 3);     // height
  EXPECT_EQ(uint8_t(file[5]), 8);     // width in whole bytes

  _zq_image* first = ZQImageReadPNT(path.c_str(), 0, pool.handle);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(int16_t(first->yRes), -5);
  EXPECT_EQ(std::string(first->name), path);
  EXPECT_EQ(ImageToText(first), (std::vector<std::string>{"#..#....", ".##.....", "#..#...."}));
  // Records are counted from 0 and have no index, so reaching this one depends on the length
  // stored in the first.
  _zq_image* second = ZQImageReadPNT(path.c_str(), 1, pool.handle);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->yRes, 0x1234);
  // Widened to bytes 0..16; the bits outside the requested columns 1..8 are cleared.
  EXPECT_EQ(ImageToText(second),
            (std::vector<std::string>{".########.......", "................"}));
  EXPECT_EQ(ZQImageReadPNT(path.c_str(), 2, pool.handle), nullptr);

  // Nothing is written for rectangles of 256 rows or more, or 256 or more widened columns.
  _zq_image* tall = ZQImageGenerateEmpty(8, 300, pool.handle, ZQ_IMAGE_BINARY, 0, 0);
  // Height and width each have one byte in the record; 260 columns widen to 264.
  _zq_image* wide = ZQImageGenerateEmpty(260, 2, pool.handle, ZQ_IMAGE_BINARY, 0, 0);
  ZQImageRectSavePNT(tall, nullptr, 1, path.c_str(), 1, pool.handle);
  ZQImageRectSavePNT(wide, nullptr, 1, path.c_str(), 1, pool.handle);
  const _zq_rect past{0, 0, 9, 1};
  ZQImageRectSavePNT(a, &past, 1, path.c_str(), 1, pool.handle);  // outside the image
  EXPECT_EQ(Bytes(path), file);

  // Raw rows: the width field is the byte count with keep width, else eight times it.
  const uint8_t raw[] = {0xff, 0x81};
  // Starts the file again, so the earlier records are gone and two records of 6 + 2 bytes remain.
  // The second starts at 8, which puts its width field at 13.
  ImageSavePNT(raw, 1, 2, 7, 0, path.c_str(), 0);
  ImageSavePNT(raw, 1, 2, 8, 1, path.c_str(), 1);
  // The array holds only 2 bytes, so this call and the next must be refused before any row is
  // read.
  ImageSavePNT(raw, 40, 1, 9, 0, path.c_str(), 1);   // 320 pixels do not fit the width field
  ImageSavePNT(raw, 1, 256, 9, 0, path.c_str(), 1);  // too many rows
  const std::string rawFile = Bytes(path);
  ASSERT_EQ(rawFile.size(), 16u);
  EXPECT_EQ(uint8_t(rawFile[5]), 8);
  EXPECT_EQ(uint8_t(rawFile[13]), 1);
  _zq_image* r = ZQImageReadPNT(path.c_str(), 0, pool.handle);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ImageToText(r), (std::vector<std::string>{"########", "#......#"}));
  ZQImageFree(r, pool.handle);

  for (_zq_image* i : {a, b, first, second, tall, wide}) ZQImageFree(i, pool.handle);
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

TEST(ImageFiles, GlyphRecordsThatDoNotFitAreRefused) {
  TestPool pool;
  TempProgramFolder dir;
  // The declared length and the real number of data bytes are separate arguments, so a record can
  // contradict itself.
  auto record = [](uint16_t length, uint8_t h, uint8_t w, size_t dataBytes) {
    std::string s(6 + dataBytes, '\xff');
    s[0] = char(length);
    s[1] = char(length >> 8);
    s[2] = 1;
    s[3] = 0;
    s[4] = char(h);
    s[5] = char(w);
    return s;
  };
  struct Case {
    const char* name;
    std::string file;
    uint16_t index;
  };
  // The first two cases ask for index 1, which makes the reader step over a bad length; a length
  // of 0 would never advance. In the third, 7 leaves room for 1 data byte but 4 rows need 4. In
  // the fourth the rows are all there, yet the declared 40 bytes pass the end of the file.
  const Case cases[] = {
      {"length below the header", record(3, 1, 8, 0) + record(7, 1, 8, 1), 1},
      {"zero length would loop", record(0, 1, 8, 0) + record(7, 1, 8, 1), 1},
      {"rows longer than the record", record(7, 4, 8, 1), 0},
      {"data missing at the end", record(40, 4, 8, 4), 0},
      {"header cut short", std::string("\x07\x00\x01", 3), 0},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / "bad.pnt", c.file);
    EXPECT_EQ(ZQImageReadPNT((dir / "bad.pnt").c_str(), c.index, pool.handle), nullptr) << c.name;
  }
  // The counterpart that must pass: 5 columns take 1 byte per row, so 2 rows and the header make
  // the declared 8.
  WriteBytes(dir / "ok.pnt", record(7, 1, 8, 1) + record(8, 2, 5, 2));
  _zq_image* img = ZQImageReadPNT((dir / "ok.pnt").c_str(), 1, pool.handle);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->height, 2);
  ZQImageFree(img, pool.handle);
  EXPECT_EQ(ZQImageReadPNT((dir / "none.pnt").c_str(), 0, pool.handle), nullptr);
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

}  // namespace
