// Segmentation of rendered text regions and of drawn shapes: lines in reading order, touching
// lines split, marks re-attached, small lines dropped, pieces and their gaps.
#include <gtest/gtest.h>

#include <vector>

#include "internal.h"
#include "pbm_fixture.h"

namespace {

struct Pool {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(4 << 20);
  void* pool = ZQMemInit(uint32_t(buffer.size()), buffer.data());
  ~Pool() { FreeGlobalMemery(pool); }
  uint32_t Used() const {
    uint32_t n = 0;
    for (auto* c = static_cast<_zq_mem_chunk*>(pool); c; c = c->next) n += c->usedCount;
    return n;
  }
};

// A segmentation of a whole image.
struct Segmentation {
  Pool pool;
  _zq_image* image = nullptr;
  RegionSegmenter* segmenter = nullptr;
  RegionNode* tree = nullptr;

  Segmentation(uint8_t** rows, int width, int height, int type, int language) {
    _zq_rect all{0, 0, uint16_t(width), uint16_t(height)};
    image = ZQImageGenerate(&all, 0, rows, pool.pool, 0, 0, 0, 0);
    segmenter = RegionSegmentStart(pool.pool);
    segmenter->image = image;
    segmenter->regionType = type;
    segmenter->language = language;
    segmenter->box = all;
    tree = RegionSegment(segmenter);
  }
  ~Segmentation() {
    RegionSegmentEnd(&segmenter);
    ZQImageFree(image, pool.pool);
  }
  std::vector<BlockNode*> Lines() const {
    std::vector<BlockNode*> lines;
    for (BlockNode* l = tree->first; l; l = l->next) lines.push_back(l);
    return lines;
  }
};

int Components(const BlockNode* line) {
  int n = 0;
  for (const LineNode* p = line->first; p; p = p->next) n += p->components->count;
  return n;
}

// A drawn 1-bit page of black rectangles.
struct Drawing {
  int width, height, stride;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> rows;
  Drawing(int w, int h) : width(w), height(h), stride((w + 31) / 32 * 4), bytes(size_t(stride) * h) {
    for (int y = 0; y < h; ++y) rows.push_back(&bytes[size_t(y) * stride]);
  }
  void Box(int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) rows[y][x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
};

TEST(Rowsplit, ThreeRenderedLinesComeTopToBottomWithTheirCharacters) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  ASSERT_GT(page.height, 0);
  for (int language : {0, 1}) {
    Segmentation s(page.Rows(), page.width, page.height, 0, language);
    ASSERT_NE(s.tree, nullptr);
    EXPECT_EQ(s.tree->flags, kRegionHorizontal);
    auto lines = s.Lines();
    ASSERT_EQ(lines.size(), 3u) << "language " << language;
    EXPECT_EQ(s.tree->lineCount, 3);
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]->order, kOrderLeftToRight);
      if (i) {
        EXPECT_GT(lines[i]->box.top, lines[i - 1]->box.bottom);
      }
      // Six characters, some of them in two pieces (left and right halves).
      EXPECT_GE(lines[i]->pieceCount, 6);
      EXPECT_LE(lines[i]->pieceCount, 9);
      for (LineNode* p = lines[i]->first; p && p->next; p = p->next) {
        EXPECT_LE(p->box.right, p->next->box.left);
        EXPECT_GE(p->gap, 0);
        EXPECT_LE(p->gap, 20);
      }
      EXPECT_GT(lines[i]->strokeWidth, 0);
    }
  }
}

TEST(Rowsplit, TouchingLinesAreSplitInTwo) {
  PbmImage page = ReadPbm(FixturePath("touching.pbm"));
  Pool pool;
  _zq_rect all{0, 0, uint16_t(page.width), uint16_t(page.height)};
  _zq_image* image = ZQImageGenerate(&all, 0, page.Rows(), pool.pool, 0, 0, 0, 0);
  uint16_t cuts[2 * 128];
  // The fixture has no empty row between its two lines.
  ASSERT_EQ(ZQImageFindCutPoint(image, &all, 16, cuts, pool.pool, 1, 0, 0), 1);
  ZQImageFree(image, pool.pool);

  Segmentation s(page.Rows(), page.width, page.height, 0, 0);
  auto lines = s.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(lines[0]->box.top, lines[1]->box.top);
  EXPECT_LT(lines[0]->box.bottom, lines[1]->box.bottom);
  EXPECT_GE(lines[0]->pieceCount, 6);
  EXPECT_GE(lines[1]->pieceCount, 6);
}

TEST(Rowsplit, TinyPrintUnderALineIsDropped) {
  PbmImage page = ReadPbm(FixturePath("small_line.pbm"));
  Segmentation s(page.Rows(), page.width, page.height, 0, 0);
  auto lines = s.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0]->box.bottom, 45);
}

TEST(Rowsplit, PunctuationTakenOutAsNoiseIsPutBack) {
  PbmImage page = ReadPbm(FixturePath("punctuation.pbm"));
  Segmentation s(page.Rows(), page.width, page.height, 0, 256);
  auto lines = s.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Every mark of more than three pixels ends in the line: none is left among the strays.
  Pool pool;
  _zq_rect all{0, 0, uint16_t(page.width), uint16_t(page.height)};
  _zq_image* image = ZQImageGenerate(&all, 0, page.Rows(), pool.pool, 0, 0, 0, 0);
  _zq_getcc_option option{};
  option.image = image;
  option.area = all;
  option.xReduction = option.yReduction = 1;
  option.mode = ZQ_CC_BLACK;
  _zq_cc_line* cc = ZQCCLineGet(&option, pool.pool);
  int marks = 0, small = 0;
  for (_zq_cc* c = cc->first; c; c = c->next) {
    if (c->pixelCount > 3) ++marks;
    if (c->pixelCount < 51 && c->pixelCount > 3) ++small;
  }
  ASSERT_GT(small, 0) << "the fixture holds marks the shape test takes out";
  EXPECT_TRUE(s.tree->strays == nullptr || s.tree->strays->count == 0);
  EXPECT_EQ(Components(lines[0]), marks);
  ZQCCLineFree(cc, pool.pool);
  ZQImageFree(image, pool.pool);
}

TEST(Rowsplit, SingleBandRegionIsOneLineOfOnePiece) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  Segmentation s(page.Rows(), page.width, page.height, 5, 0);
  auto lines = s.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->pieceCount, 1);
  EXPECT_EQ(s.tree->widestGap, 0);
  EXPECT_EQ(s.tree->narrowestGap, 0);
  EXPECT_EQ(s.tree->gapThreshold, 1);
}

TEST(Rowsplit, VerticalRegionGivesColumnsRightToLeft) {
  PbmImage page = ReadPbm(FixturePath("vertical.pbm"));
  Segmentation s(page.Rows(), page.width, page.height, 1, 0);
  EXPECT_EQ(s.tree->flags, kRegionVertical);
  auto lines = s.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_GT(lines[0]->box.left, lines[1]->box.right);
  for (BlockNode* l : lines) {
    EXPECT_EQ(l->order, kOrderTopToBottom);
    EXPECT_GE(l->pieceCount, 3);
    for (LineNode* p = l->first; p && p->next; p = p->next) EXPECT_LE(p->box.bottom, p->next->box.top);
  }
}

TEST(Rowsplit, GapsAreMeasuredBetweenInkAndClampedInThePiece) {
  Drawing d(120, 30);
  d.Box(10, 5, 30, 25);
  d.Box(33, 5, 53, 25);  // 3 empty columns
  d.Box(78, 5, 98, 25);  // 25 empty columns
  Segmentation s(d.rows.data(), d.width, d.height, 0, 0);
  auto lines = s.Lines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0]->pieceCount, 3);
  EXPECT_EQ(lines[0]->first->gap, 3);
  EXPECT_EQ(lines[0]->first->next->gap, 20);
  EXPECT_EQ(lines[0]->first->next->next->gap, 0);
  EXPECT_EQ(s.tree->widestGap, 25);
  EXPECT_EQ(s.tree->narrowestGap, 3);
  EXPECT_EQ(s.tree->gapThreshold, 4);
}

TEST(Rowsplit, SmallLinesAndThinStripsAreRemoved) {
  Drawing d(200, 120);
  d.Box(10, 5, 40, 35);    // a line of big shapes
  d.Box(50, 5, 80, 35);
  for (int x = 10; x < 190; x += 12) d.Box(x, 50, x + 9, 60);  // pieces at most 10 x 10
  d.Box(10, 80, 190, 90);  // a strip 10 rows high
  Segmentation s(d.rows.data(), d.width, d.height, 2, 0);
  auto lines = s.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->box.top, 5);
}

// Large characters whose upper and lower parts are apart by one blank row across the whole line
// stay one line; the same shapes with a clear gap between are two lines.
TEST(Rowsplit, HalvesOfALineOfLargeCharactersStayOneLine) {
  struct Case {
    int blankRows;
    size_t lines;
  } cases[] = {{1, 1}, {10, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blankRows);
    const int split = 30, lower = split + c.blankRows;
    Drawing d(260, 60 + c.blankRows);
    for (int x = 10; x < 250; x += 60) {
      d.Box(x, 8, x + 48, 12);              // upper strokes
      d.Box(x + 20, 8, x + 26, split);
      d.Box(x, lower, x + 48, lower + 6);   // lower part
      d.Box(x + 4, lower, x + 10, lower + 22);
      d.Box(x + 38, lower, x + 44, lower + 22);
    }
    Segmentation s(d.rows.data(), d.width, d.height, 0, 0);
    auto lines = s.Lines();
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines[0]->box.top, 8);
    EXPECT_EQ(lines.back()->box.bottom, lower + 22);
  }
}

TEST(Rowsplit, CutsOfTwoRowsOrLessMakeNoLine) {
  Drawing d(100, 40);
  d.Box(10, 2, 90, 4);  // two rows
  d.Box(10, 10, 40, 30);
  d.Box(50, 10, 80, 30);
  Segmentation s(d.rows.data(), d.width, d.height, 2, 0);
  ASSERT_EQ(s.tree->lineCount, 1);
  EXPECT_EQ(s.tree->first->box.top, 10);
}

TEST(Rowsplit, CentreLineFilterKeepsMarksBetweenTheLinesCharacters) {
  Drawing d(140, 50);
  d.Box(10, 20, 30, 40);
  d.Box(40, 20, 60, 40);
  d.Box(70, 20, 90, 40);
  d.Box(45, 5, 49, 9);    // above, between the first and the last character: kept
  d.Box(110, 5, 114, 9);  // above, right of every character: taken out
  Segmentation s(d.rows.data(), d.width, d.height, 4, 0);
  auto lines = s.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Components(lines[0]), 4);
  ASSERT_NE(s.tree->strays, nullptr);
  ASSERT_EQ(s.tree->strays->count, 1);
  EXPECT_EQ(s.tree->strays->first->box.left, 110);
}

TEST(Rowsplit, GapThreshold) {
  struct Case { int widest, narrowest, threshold; };
  for (Case c : {Case{8, 2, 4}, Case{4, 3, 2}, Case{2, 1, 3}, Case{0, 0, 1}, Case{20, 10, 4},
                 Case{6, 5, 4}})
    EXPECT_EQ(rowsplit::GapThreshold(c.widest, c.narrowest), c.threshold)
        << c.widest << "/" << c.narrowest;
}

TEST(Rowsplit, KeepTestOfNoiseComponents) {
  struct Case { int h, w, pixels, language; bool band, keep; };
  // Typical height 20, width 20.
  const Case cases[] = {
      {20, 20, 40, 256, true, false},   // few pixels: always out
      {12, 30, 210, 256, true, true},   // many pixels, at least half the height
      {9, 30, 210, 256, true, false},   // less than half the height
      {16, 6, 80, 256, true, true},     // 0.8 of the height, not too narrow
      {16, 5, 80, 256, true, false},    // more than three times as tall as wide, not taller
      {12, 12, 80, 256, true, false},   // medium size, below four fifths of the height
      {20, 14, 80, 1, true, true},      // size test: two thirds of the width is enough in a band
      {20, 13, 80, 1, true, false},
      {14, 20, 80, 1, false, true},     // in a column two thirds of the height
      {13, 20, 80, 1, false, false},
      {30, 9, 210, 0, false, false},    // column: less than half the width
  };
  for (const Case& c : cases) {
    _zq_cc cc{};
    cc.height = uint16_t(c.h);
    cc.width = uint16_t(c.w);
    cc.pixelCount = uint16_t(c.pixels);
    EXPECT_EQ(rowsplit::KeepComponent(&cc, 20, 20, c.band, c.language), c.keep)
        << c.h << "x" << c.w << " p" << c.pixels << " lang " << c.language;
  }
}

TEST(Rowsplit, ALineOfSmallDotsIsNoise) {
  Drawing d(200, 30);
  for (int x = 10; x < 150; x += 10) d.Box(x, 10, x + 5, 15);
  Pool pool;
  _zq_rect all{0, 0, 200, 30};
  _zq_image* image = ZQImageGenerate(&all, 0, d.rows.data(), pool.pool, 0, 0, 0, 0);
  _zq_getcc_option option{};
  option.image = image;
  option.area = all;
  option.xReduction = option.yReduction = 1;
  option.mode = ZQ_CC_BLACK;
  _zq_cc_line* cc = ZQCCLineGet(&option, pool.pool);
  EXPECT_TRUE(rowsplit::LooksLikeNoise(cc, true));
  ZQCCLineFree(cc, pool.pool);
  d.Box(160, 5, 175, 25);  // one character-sized shape
  image = ZQImageGenerate(&all, 0, d.rows.data(), pool.pool, 0, 0, 0, 0);
  option.image = image;
  cc = ZQCCLineGet(&option, pool.pool);
  EXPECT_FALSE(rowsplit::LooksLikeNoise(cc, true));
  ZQCCLineFree(cc, pool.pool);
}

TEST(Rowsplit, SegmentingAgainAndEndingReleaseEverything) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  Pool pool;
  const uint32_t before = pool.Used();
  _zq_rect all{0, 0, uint16_t(page.width), uint16_t(page.height)};
  _zq_image* image = ZQImageGenerate(&all, 0, page.Rows(), pool.pool, 0, 0, 0, 0);
  RegionSegmenter* s = RegionSegmentStart(pool.pool);
  s->image = image;
  s->box = all;
  RegionNode* first = RegionSegment(s);
  ASSERT_EQ(first->lineCount, 3);
  s->box.bottom = 48;  // the first line only
  RegionNode* second = RegionSegment(s);
  EXPECT_EQ(second->lineCount, 1);
  EXPECT_EQ(s->tree, second);
  RegionSegmentEnd(&s);
  EXPECT_EQ(s, nullptr);
  ZQImageFree(image, pool.pool);
  EXPECT_EQ(pool.Used(), before);
}

}  // namespace
