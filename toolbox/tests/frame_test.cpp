// Frame measures over column run regions, and noise removal.
#include "test_util.h"

namespace {

// An image and its column run region over the whole image.
struct Framed {
  Framed(const std::vector<std::string>& rows, void* memoryPool) : pool(memoryPool) {
    img = ImageFromText(rows, pool);
    const _zq_rect all{0, 0, img->width, img->height};
    region = ZQRunRegionGet(img, &all, 1, ZQ_RUN_COLUMNS, pool);
  }
  ~Framed() {
    ZQRunRegionFree(region, pool);
    ZQImageFree(img, pool);
  }
  void* pool;
  _zq_image* img;
  _zq_run_region* region;
};

TEST(Frame, TopBottomDensityHollow) {
  TestPool pool;
  // An equals sign in columns 1-4 and a blank column 5.
  Framed f({"......", ".####.", "......", "......", ".####.", "......"}, pool.handle);
  struct Case {
    uint16_t start, end;
    int result, top, bottom, topCol, botCol, density;
  };
  const Case cases[] = {
      {1, 5, 4, 1, 5, 1, 1, 50},                // 8 pixels in 4 x 4
      {0, 6, 4, 1, 5, 1, 1, 33},                // 8 in 4 x 6, rounded
      {5, 6, 0, 0xffff, 0, 0xffff, 0xffff, 0},  // blank columns
      {4, 4, 0, 0xffff, 0, 0xffff, 0xffff, 0},  // empty range
      {3, 9, 0, 0xffff, 0, 0xffff, 0xffff, 0},  // past the region
  };
  for (const Case& c : cases) {
    uint16_t top = 1, bottom = 1, tc = 1, bc = 1;
    EXPECT_EQ(ZQFrameTopBottom(f.region, c.start, c.end, &top, &bottom), c.result)
        << c.start << ".." << c.end;
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(bottom, c.bottom);
    ZQFrameTopBottomPosition(f.region, c.start, c.end, &tc, &bc);
    EXPECT_EQ(tc, c.topCol);
    EXPECT_EQ(bc, c.botCol);
    EXPECT_EQ(ZQFrameDensity(f.region, c.start, c.end), c.density) << c.start << ".." << c.end;
  }
  EXPECT_EQ(ZQFrameHollow(f.region, 1, 5, 2), 1);  // between the two strokes
  EXPECT_EQ(ZQFrameHollow(f.region, 1, 5, 4), 0);
  EXPECT_EQ(ZQFrameHollow(f.region, 1, 9, 2), 0);  // invalid range
  EXPECT_EQ(ZQFrameTopBottom(nullptr, 0, 1, nullptr, nullptr), 0);
}

TEST(Frame, LinesAndContours) {
  TestPool pool;
  // Column tops 1, 3, -, 0; bottoms (exclusive) 2, 5, -, 6.
  Framed f({"...#", "#..#", "...#", ".#.#", ".#.#", "...#"}, pool.handle);
  std::vector<int32_t> top(4), bottom(4);
  ZQFrameTopContourGet(f.region, top.data());
  ZQFrameBtmContourGet(f.region, bottom.data());
  EXPECT_EQ(top, (std::vector<int32_t>{1, 3, -1, 0}));
  EXPECT_EQ(bottom, (std::vector<int32_t>{2, 5, -1, 6}));

  struct Case {
    uint8_t under;
    uint16_t start, end, row, want;
  };
  const Case uoa[] = {
      {1, 0, 4, 1, 3},  // first >= 1 up to column 3 (top 0)
      {1, 0, 3, 1, 3},  // all pass
      {0, 0, 4, 5, 2},  // last <= 5: columns 0, 1; blank column 2 stops
      {0, 2, 4, 9, 2},  // a blank first column stops at once
      {0, 3, 9, 9, 3},  // invalid range
  };
  for (const Case& c : uoa)
    EXPECT_EQ(ZQFrameUnderOrAboveLine(f.region, c.under, c.start, c.end, c.row), c.want)
        << int(c.under) << " " << c.start << ".." << c.end << " row " << c.row;

  struct Walk {
    bool above;
    uint8_t flags;
    uint16_t start, end;
    int16_t row, want;
  };
  const Walk walks[] = {
      {true, 0x11, 0, 4, 2, 0},    // forward: column 1's top 3 > 2, answer 1 - 1
      {true, 0x01, 0, 4, 2, 2},    // backward: column 1 stops, answer 1 + 1
      {true, 0x12, 0, 4, 9, 3},    // nothing stops: end - 1
      {true, 0x02, 0, 4, 9, 0},    // nothing stops: start
      {false, 0x11, 0, 4, 1, 2},   // forward: column 3's top 0 < 1
      {false, 0x01, 0, 4, 2, 4},   // backward: column 3 (top 0) stops at once
      {true, 0x11, 2, 900, 2, 3},  // the range is clamped to the region
      {true, 0x00, 0, 4, 2, 0},    // no measure flag: the row itself never differs
  };
  for (const Walk& w : walks) {
    const int16_t got = w.above ? ZQFrameAboveLine(f.region, w.flags, w.start, w.end, w.row)
                                : ZQFrameUnderLine(f.region, w.flags, w.start, w.end, w.row);
    EXPECT_EQ(got, w.want) << (w.above ? "above" : "under") << " flags " << int(w.flags) << " "
                           << w.start << ".." << w.end << " row " << w.row;
  }
}

TEST(Noise, DeleteDotNoise) {
  TestPool pool;
  struct Case {
    uint16_t w, h;
    bool cleared;
  };
  const Case sizes[] = {{120, 99, false}, {99, 120, false}, {100, 100, true}};
  for (const Case& c : sizes) {
    _zq_image* img = ZQImageGenerateEmpty(c.w, c.h, pool.handle, ZQ_IMAGE_BINARY, 0, 0);
    ZQImagePixelSet(img, 50, 50, 1);  // lone
    ZQImagePixelSet(img, 7, 20, 1);   // pair across a byte border
    ZQImagePixelSet(img, 8, 20, 1);
    ZQImagePixelSet(img, 30, 30, 1);  // diagonal pair
    ZQImagePixelSet(img, 31, 31, 1);
    ZQImagePixelSet(img, 0, 0, 1);  // corner
    ZQImagePixelSet(img, uint16_t(c.w - 1), uint16_t(c.h - 1), 1);
    DeleteDotNoise(img);
    EXPECT_EQ(ZQImagePixelGet(img, 50, 50), !c.cleared) << c.w << "x" << c.h;
    EXPECT_EQ(ZQImagePixelGet(img, 0, 0), !c.cleared);
    EXPECT_EQ(ZQImagePixelGet(img, uint16_t(c.w - 1), uint16_t(c.h - 1)), !c.cleared);
    EXPECT_EQ(ZQImagePixelGet(img, 7, 20) + ZQImagePixelGet(img, 8, 20), 2);
    EXPECT_EQ(ZQImagePixelGet(img, 30, 30) + ZQImagePixelGet(img, 31, 31), 2);
    ZQImageFree(img, pool.handle);
  }
}

TEST(Noise, DeleteOtherNoiseByT) {
  TestPool pool;
  const uint16_t w = 160, h = 130;
  _zq_image* img = ZQImageGenerateEmpty(w, h, pool.handle, ZQ_IMAGE_BINARY, 0, 0);
  std::vector<uint8_t> gray(size_t(w) * h, 200);
  std::vector<uint8_t*> rows(h);
  for (uint16_t y = 0; y < h; ++y) rows[y] = gray.data() + size_t(y) * w;
  // A strong speck: dark in the gray image with sharp edges; a weak one: black in the
  // 1-bit image but the gray image is flat there; and a large weak blob that is kept.
  auto paint = [&](int x0, int y0, int size, uint8_t grayValue) {
    for (int y = y0; y < y0 + size; ++y)
      for (int x = x0; x < x0 + size; ++x) {
        ZQImagePixelSet(img, uint16_t(x), uint16_t(y), 1);
        rows[y][x] = grayValue;
      }
  };
  // Stripes in the lower part raise the box's mean strength.
  for (int y = 100; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[y][x] = (x / 2) % 2 ? 0 : 255;
  paint(20, 20, 3, 0);
  paint(60, 60, 3, 200);
  paint(100, 20, 12, 200);
  const std::vector<std::string> before = ImageToText(img);

  DeleteOtherNoiseByT(img, rows.data(), _zq_rect{0, 0, w, 100}, pool.handle);  // only 100 rows high
  EXPECT_EQ(ImageToText(img), before);
  DeleteOtherNoiseByT(img, rows.data(), _zq_rect{0, 0, 100, h},
                      pool.handle);  // only 100 columns wide
  EXPECT_EQ(ImageToText(img), before);

  DeleteOtherNoiseByT(img, rows.data(), _zq_rect{0, 0, 900, 900},
                      pool.handle);             // clamped to the image
  EXPECT_EQ(ZQImagePixelGet(img, 21, 21), 1);   // strong edges: kept
  EXPECT_EQ(ZQImagePixelGet(img, 61, 61), 0);   // weak: cleared
  EXPECT_EQ(ZQImagePixelGet(img, 105, 25), 1);  // larger than 100 pixels of box: kept
  ZQImageFree(img, pool.handle);
  EXPECT_TRUE(PoolIsConsistent(pool.handle));
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool.handle)->usedCount, 0u);
}

}  // namespace
