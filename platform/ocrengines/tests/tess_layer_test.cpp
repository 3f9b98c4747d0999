#include <gtest/gtest.h>

#include "ocrengines/tess_layer.h"

using namespace ocrtess;

namespace {
// A 12 x 3 page: row 1 has black pixels at x = 0, 7, 8 and 11.
struct SmallPage {
  uint8_t row0[2] = {0, 0};
  uint8_t row1[2] = {0x81, 0x90};
  uint8_t row2[2] = {0, 0};
  uint8_t* rows[3] = {row0, row1, row2};
  BitPage page{12, 3, rows};
};
}  // namespace

TEST(TessLayer, CropCopiesBlackAsZeroInsideAWhiteMargin) {
  SmallPage p;
  Crop crop = Crop::FromBits(p.page, {0, 1, 12, 2}, 6);
  ASSERT_EQ(crop.width, 24);
  ASSERT_EQ(crop.height, 13);
  EXPECT_EQ(crop.originX, -6);
  EXPECT_EQ(crop.originY, -5);
  std::string row;
  for (int x = 0; x < crop.width; ++x) row += crop.pixels[6 * crop.width + x] ? '.' : '#';
  EXPECT_EQ(row, "......#......##..#......");
  int black = 0;
  for (uint8_t v : crop.pixels) black += v == 0;
  EXPECT_EQ(black, 4);  // nothing but the four pixels of the row
}

TEST(TessLayer, CropIsCutToThePage) {
  SmallPage p;
  Crop crop = Crop::FromBits(p.page, {8, -5, 40, 40}, 0);
  EXPECT_EQ(crop.width, 4);
  EXPECT_EQ(crop.height, 3);
  EXPECT_EQ(crop.originX, 8);
  EXPECT_EQ(crop.pixels[1 * 4 + 0], 0);
  EXPECT_EQ(crop.pixels[1 * 4 + 3], 0);
  EXPECT_TRUE(Crop::FromBits(p.page, {20, 0, 30, 3}, 6).Empty());
}

TEST(TessLayer, MarginAndBlackShare) {
  EXPECT_EQ(MarginFor(9), 6);
  EXPECT_EQ(MarginFor(30), 10);
  SmallPage p;
  EXPECT_EQ(BlackShare(p.page, {0, 1, 12, 2}), 333);
  EXPECT_EQ(BlackShare(p.page, {7, 1, 9, 2}), 1000);
  EXPECT_EQ(BlackShare(p.page, {0, 0, 0, 3}), 0);
}

TEST(TessLayer, ScoresAndAttributes) {
  struct Case {
    float symbol, word;
    int score;
  } cases[] = {{96.5f, 99.0f, 3}, {99.0f, 40.0f, 60}, {-10.0f, 80.0f, 110}, {0.0f, -200.0f, 254},
               {100.0f, 100.0f, 0}, {120.0f, 130.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(ScoreFor(c.symbol, c.word), c.score) << c.symbol;
  EXPECT_EQ(AttributeFor(50.0f), 0);
  EXPECT_EQ(AttributeFor(90.0f), 0);
  EXPECT_NE(AttributeFor(49.9f) & ~1, 0);  // survives a reader that clears bit 0
}

TEST(TessLayer, FirstCodeOfUtf8) {
  EXPECT_EQ(FirstCode("A"), u'A');
  EXPECT_EQ(FirstCode("\xC3\xA9x"), u'\u00E9');
  EXPECT_EQ(FirstCode("\xE5\x8C\x97"), u'\u5317');
  EXPECT_EQ(FirstCode("\xF0\x9F\x98\x80"), u'\uFFFD');
  EXPECT_EQ(FirstCode("\xE5\x8C"), u'\uFFFD');
  EXPECT_EQ(FirstCode(""), 0);
  EXPECT_EQ(FirstCode(nullptr), 0);
}
