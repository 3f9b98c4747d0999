#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The grey crop of the small page's row 1 (area {0, 1, 12, 2}, margin 1) with a grey page whose
// ink, paper and one soft edge pixel (x = 1) are given.
std::string GreyRow(int ink, int paper, int edge, int greyWidth) {
  SmallPage p;
  std::vector<std::vector<uint8_t>> grey(3, std::vector<uint8_t>(12, static_cast<uint8_t>(paper)));
  for (int x : {0, 7, 8, 11}) grey[1][x] = static_cast<uint8_t>(ink);
  grey[1][1] = static_cast<uint8_t>(edge);
  uint8_t* rows[3] = {grey[0].data(), grey[1].data(), grey[2].data()};
  Crop crop = Crop::FromGrey(p.page, GreyPage{greyWidth, 3, rows}, {0, 1, 12, 2}, 1);
  std::string out;
  for (int y = 0; y < crop.height; ++y) {
    for (int x = 0; x < crop.width; ++x) {
      const int v = crop.pixels[static_cast<size_t>(y * crop.width + x)];
      out += v == 0 ? '#' : v == 255 ? '.' : 'o';  // 'o': a shade between
    }
    out += '|';
  }
  return out;
}

TEST(TessLayer, GreyCropKeepsTheBitsPolarityAndFallsBackToTheBits) {
  const std::string bits = "..............|.#......##..#.|..............|";
  const std::string soft = "..............|.#o.....##..#.|..............|";
  struct Case {
    int ink, paper, edge, greyWidth;
    const char* expected;
  } cases[] = {
      {60, 200, 130, 12, soft.c_str()},  // dark text on light paper, stretched to 0..255
      {200, 60, 130, 12, soft.c_str()},  // light text: the grey turned to the bits' polarity
      {20, 250, 250, 12, bits.c_str()},  // a sharp edge stays white
      {120, 128, 124, 12, bits.c_str()},  // ink and paper not apart: the bits
      {60, 200, 130, 11, bits.c_str()},   // grey narrower than the area: the bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(GreyRow(c.ink, c.paper, c.edge, c.greyWidth), c.expected) << c.ink << "/" << c.paper;
  // The shade in between lies where the grey puts it between ink and paper.
  SmallPage p;
  std::vector<uint8_t> row(12, 200);
  row[1] = 130;
  for (int x : {0, 7, 8, 11}) row[static_cast<size_t>(x)] = 60;
  uint8_t* rows[3] = {row.data(), row.data(), row.data()};
  Crop crop = Crop::FromGrey(p.page, GreyPage{12, 3, rows}, {0, 1, 12, 2}, 0);
  EXPECT_EQ(crop.pixels[1], 136);  // (130 - 60) * 255 / (191.25 - 60): the paper mean holds it
}

// With a reach, grey far from the bits' ink (an icon beside a line that the bits left out) is
// paper, and the grey near it keeps its shades.
TEST(TessLayer, GreyCropWithAReachTakesOnlyTheGreyNearTheBits) {
  SmallPage p;
  std::vector<uint8_t> row(12, 200);
  for (int x : {0, 7, 8, 11}) row[static_cast<size_t>(x)] = 60;
  row[1] = 130;  // a soft edge beside the ink at x = 0
  row[4] = 60;   // ink the bits don't hold: 4 columns from x = 0, 3 from x = 7
  std::vector<uint8_t> paper(12, 200);
  uint8_t* rows[3] = {paper.data(), row.data(), paper.data()};
  struct Case {
    int reach;
    const char* expected;
  } cases[] = {
      {-1, "#o..#..##..#"},  // no reach: all of the grey
      {0, "#......##..#"},   // the ink's own pixels
      {1, "#o.....##..#"},
      {2, "#o.....##..#"},
      {3, "#o..#..##..#"},
  };
  for (const Case& c : cases) {
    const Crop crop = Crop::FromGrey(p.page, GreyPage{12, 3, rows}, {0, 0, 12, 3}, 0, c.reach);
    std::string out;
    for (int x = 0; x < crop.width; ++x) {
      const int v = crop.pixels[static_cast<size_t>(crop.width + x)];
      out += v == 0 ? '#' : v == 255 ? '.' : 'o';
    }
    EXPECT_EQ(out, c.expected) << "reach " << c.reach;
  }
}

// Where the area's mean ink comes out in the crop: at 0, the darker ink saturates with it (the
// strokes of a blurred photograph run together); at a middle level, the ink keeps its shades,
// the darker below the mean and the lighter above it, in either polarity.
TEST(TessLayer, GreyCropPutsTheMeanInkAtTheGivenLevel) {
  SmallPage p;
  struct Case {
    bool lightText;
    int inkLevel;
    std::vector<int> expected;  // x = 0 (darkest ink), 1 (soft edge), 7 (mean ink), 8 (lightest ink), 9 (paper)
  } cases[] = {
      {false, 0, {0, 136, 0, 39, 255}},
      {false, 128, {109, 196, 128, 147, 255}},
      {true, 0, {0, 136, 0, 39, 255}},
      {true, 128, {109, 196, 128, 147, 255}},
  };
  for (const Case& c : cases) {
    std::vector<int> values(12, 200);
    values[0] = 40, values[1] = 130, values[7] = 60, values[8] = 80, values[11] = 60;
    std::vector<uint8_t> row(12);
    for (size_t x = 0; x < 12; ++x)
      row[x] = static_cast<uint8_t>(c.lightText ? 260 - values[x] : values[x]);
    uint8_t* rows[3] = {row.data(), row.data(), row.data()};
    const Crop crop = Crop::FromGrey(p.page, GreyPage{12, 3, rows}, {0, 1, 12, 2}, 0, -1, c.inkLevel);
    std::vector<int> got;
    for (int x : {0, 1, 7, 8, 9}) got.push_back(crop.pixels[static_cast<size_t>(x)]);
    EXPECT_EQ(got, c.expected) << (c.lightText ? "light" : "dark") << " text, level " << c.inkLevel;
  }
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

TEST(TessLayer, SpacesGoBeforeWordsButNeverBetweenTwoHanCharacters) {
  struct Case {
    char16_t previous, current;
    bool startsWord, space;
  } const cases[] = {
      {u'a', u'b', true, true},             // a new Latin word
      {u'a', u'b', false, false},           // inside a word
      {u'\u5f20', u'\u4f1f', true, false},  // Tesseract's word break inside Chinese text
      {u'\u5f20', u'\uf900', true, false},  // a compatibility ideograph is Han too
      {u'\u53f7', u'2', true, true},         // Han then a number
      {u'8', u'\u53f7', true, true},
      {u'\u3001', u'\u5317', true, true},   // CJK punctuation is no Han character
  };
  for (const Case& c : cases) {
    Symbol previous, current;
    previous.code = c.previous;
    current.code = c.current;
    current.startsWord = c.startsWord;
    EXPECT_EQ(SpaceBefore(&previous, current), c.space) << int(c.previous) << " " << int(c.current);
  }
  Symbol first;
  first.code = u'A';
  first.startsWord = true;
  EXPECT_FALSE(SpaceBefore(nullptr, first));  // the start of a line
}

namespace {
// A white 1-bit page with black rectangles painted in.
struct PaintedPage {
  static constexpr int kWidth = 400, kHeight = 120, kStride = kWidth / 8;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kStride * kHeight, 0);
  std::vector<uint8_t*> rows;
  PaintedPage() {
    for (int y = 0; y < kHeight; ++y) rows.push_back(&bytes[size_t(y) * kStride]);
  }
  void Ink(Box b) {
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) rows[y][x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
  BitPage Page() const { return BitPage{kWidth, kHeight, rows.data()}; }
  Box All() const { return {0, 0, kWidth, kHeight}; }
};

bool Same(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

TEST(TessLayer, LinesAreCutAtTheRuleBetweenColumns) {
  const Box title{20, 40, 380, 60};
  const Box ruleBox{198, 2, 205, 118}, rule{200, 5, 203, 115};
  struct Case {
    const char* what;
    Box line, ruleBox, ruleInk;
    std::vector<Box> text;  // the text lines afterwards, left to right
    bool touching = false;  // the line's ink reaches the rule on both sides
  } cases[] = {
      {"a title run into the next column", title, ruleBox, rule,
       {{20, 40, 198, 60}, {205, 40, 380, 60}}},
      {"a bar inside a line is no column rule", title, {200, 40, 203, 60}, {200, 40, 203, 60},
       {title}},
      {"a rule box reaching past the rule's end", title, ruleBox, {200, 5, 203, 45}, {title}},
      {"a sliver beyond the rule goes", {20, 40, 215, 60}, ruleBox, rule, {{20, 40, 198, 60}}},
      {"a line beside the rule stays", {210, 40, 380, 60}, ruleBox, rule, {{210, 40, 380, 60}}},
      {"letters set across the rule", title, ruleBox, rule, {title}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintedPage p;
    // The line's words, with gaps of 20 either side of the rule unless they touch it.
    const int gap = c.touching ? 0 : 20;
    p.Ink({c.line.left + 2, c.line.top + 4, std::max(c.line.left + 2, ruleBox.left - gap),
           c.line.bottom - 4});
    p.Ink({std::max(c.line.left + 2, ruleBox.right + gap), c.line.top + 4, c.line.right - 2,
           c.line.bottom - 4});
    p.Ink(c.ruleInk);
    std::vector<LayoutLine> lines{{c.line, 0}, {c.ruleBox, 3}};
    CutAtColumnRules(p.Page(), lines);
    std::vector<Box> text;
    for (const LayoutLine& l : lines)
      if (l.type == 0) text.push_back(l.box);
    std::sort(text.begin(), text.end(), [](const Box& x, const Box& y) { return x.left < y.left; });
    ASSERT_EQ(text.size(), c.text.size());
    for (size_t i = 0; i < text.size(); ++i) EXPECT_TRUE(Same(text[i], c.text[i])) << i;
  }
}

TEST(TessLayer, LinesGrowOverInkBesideThemThatNoRegionHolds) {
  const Box value{100, 40, 300, 60};  // a text line of height 20: band 30..70, widest gap 30
  struct Case {
    const char* what;
    Box ink;           // painted left of the line
    bool otherRegion;  // the ink is a region of its own
    Box expected;
    bool lineAbove = false;  // an inked line whose box reaches into the band from above
  } cases[] = {
      {"a dropped label", {60, 38, 88, 62}, false, {60, 38, 300, 62}},
      {"ink crossing the band: a picture", {60, 10, 88, 100}, false, value},
      {"farther than the widest gap", {20, 40, 60, 60}, false, value},
      {"held by another region", {60, 38, 88, 62}, true, value},
      {"a dropped label under another line", {60, 38, 88, 62}, false, {60, 38, 300, 62}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintedPage p;
    p.Ink(value);
    p.Ink(c.ink);
    p.Ink({320, 45, 330, 55});  // beside the right end: within reach
    std::vector<LayoutLine> lines{{value, 0}};
    if (c.otherRegion) lines.push_back({c.ink, 0});
    if (c.lineAbove) {
      const Box above{90, 4, 340, 33};
      p.Ink(above);
      lines.push_back({above, 0});
    }
    GrowOverMissedInk(p.Page(), p.All(), lines);
    Box want = c.expected;
    want.right = 330;
    EXPECT_TRUE(Same(lines[0].box, want))
        << lines[0].box.left << "," << lines[0].box.top << "," << lines[0].box.right << ","
        << lines[0].box.bottom;
  }
}

TEST(TessLayer, LinesGrowOverTheCharactersTheirEdgesCut) {
  const Box line{100, 40, 200, 55};  // height 15: a piece may reach 15 rows past an edge
  struct Case {
    const char* what;
    Box ink;
    Box expected;
    std::vector<Box> others = {};  // other text lines
    bool joined = false;           // the others join the line
  } cases[] = {
      {"characters cut by the bottom edge", {110, 40, 150, 68}, {100, 40, 200, 68}},
      {"characters cut by the top edge", {110, 30, 150, 55}, {100, 30, 200, 55}},
      {"characters wider than the line", {95, 45, 140, 62}, {95, 40, 200, 62}},
      {"a mark at the line's start", {100, 30, 120, 66}, line},
      {"ink inside the line", {110, 42, 150, 53}, line},
      {"ink below the line not touching it", {110, 58, 150, 68}, line},
      {"a band the line lies on", {0, 50, 400, 110}, line},
      {"ink reaching into the next line", {110, 40, 150, 66}, line, {{100, 62, 200, 75}}},
      {"a line below overlapping it", {120, 52, 170, 60}, line, {{110, 52, 180, 62}}},
      {"the characters' lower parts taken as a line", {110, 45, 160, 68}, {100, 40, 200, 68}, {{98, 50, 204, 80}}},
      {"rows added reach a line beside", {110, 40, 145, 66}, line, {{150, 60, 300, 75}}},
      {"a line elsewhere", {110, 40, 150, 66}, {100, 40, 200, 66}, {{250, 40, 390, 55}}},
      {"the line's lower half joins it", {110, 45, 130, 68}, {98, 40, 202, 70}, {{98, 55, 202, 70}}, true},
      {"halves parted by blank rows join", {110, 58, 130, 68}, {100, 40, 200, 70}, {{100, 57, 200, 70}}, true},
      {"a line below not on the same columns", {110, 45, 150, 68}, line, {{100, 55, 260, 70}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintedPage p;
    p.Ink(c.ink);
    std::vector<LayoutLine> lines{{line, 0}};
    for (const Box& o : c.others) lines.push_back({o, 0});
    GrowOverCutInk(p.Page(), p.All(), lines);
    EXPECT_TRUE(Same(lines[0].box, c.expected))
        << lines[0].box.left << "," << lines[0].box.top << "," << lines[0].box.right << ","
        << lines[0].box.bottom;
    ASSERT_EQ(lines.size(), c.joined ? 1u : 1u + c.others.size());
    for (size_t k = 0; k + 1 < lines.size(); ++k) EXPECT_TRUE(Same(lines[k + 1].box, c.others[k]));
  }
}

TEST(TessLayer, ALineHoldingLinesOnRowsOfTheirOwnGoes) {
  struct Case {
    const char* what;
    std::vector<LayoutLine> lines;
    size_t count;
    bool tallStays;  // the region of 300 pixels or more stays
  } cases[] = {
      // Tesseract gave one line the box of the whole page
      {"a page-sized line", {{{196, 60, 705, 97}, 0}, {{-16, -16, 1096, 725}, 0}, {{51, 234, 192, 281}, 0},
                             {{50, 634, 648, 658}, 0}}, 3, false},
      {"a sliver inside a line", {{{60, 70, 190, 110}, 0}, {{90, 100, 130, 109}, 0}}, 2, false},
      {"two pieces of one row inside a line",
       {{{60, 70, 400, 110}, 0}, {{60, 72, 190, 108}, 0}, {{200, 72, 400, 108}, 0}}, 3, false},
      // Tesseract took a photographed card's desk, around the card, for one picture
      {"a page-sized picture holding lines",
       {{{-16, 54, 1096, 656}, 1}, {{62, 309, 327, 334}, 0}, {{78, 347, 294, 373}, 0}}, 2, false},
      {"a picture holding one line", {{{0, 0, 500, 300}, 1}, {{60, 70, 190, 110}, 0}}, 2, true},
      {"a picture holding two pieces of one row",
       {{{0, 0, 500, 300}, 1}, {{60, 70, 190, 110}, 0}, {{200, 72, 400, 108}, 0}}, 3, true},
      {"a rule line holding lines",
       {{{0, 0, 500, 300}, 3}, {{60, 70, 190, 110}, 0}, {{60, 150, 190, 190}, 0}}, 3, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropLinesHoldingRows(c.lines);
    EXPECT_EQ(c.lines.size(), c.count);
    bool tall = false;
    for (const LayoutLine& l : c.lines) tall |= l.box.Height() >= 300;
    EXPECT_EQ(tall, c.tallStays);
  }
}

TEST(TessLayer, APictureAcrossThePageHoldingALineGoes) {
  const Box page{0, 0, 1080, 626};
  const LayoutLine company{{38, 49, 492, 113}, 0};
  struct Case {
    const char* what;
    LayoutLine picture;
    bool stays;
  } cases[] = {
      // Tesseract took a photographed card's upper half, with the desk's noise, for one picture
      {"a picture across the page holding a line", {{-4, -4, 1084, 475}, 1}, false},
      {"a picture from edge to edge holding a line", {{0, 40, 1080, 200}, 1}, false},
      {"a picture short of the right edge", {{-4, -4, 1000, 475}, 1}, true},
      {"a picture short of the left edge", {{30, -4, 1084, 475}, 1}, true},
      {"a picture across the page holding no line", {{-4, 200, 1084, 475}, 1}, true},
      {"a rule line across the page holding a line", {{-4, -4, 1084, 475}, 3}, true},
      {"a text line across the page holding a line", {{-4, 40, 1084, 120}, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LayoutLine> lines{company, c.picture};
    DropPicturesAcrossPage(page, lines);
    ASSERT_EQ(lines.size(), c.stays ? 2u : 1u);
    EXPECT_TRUE(Same(lines[0].box, company.box));
  }
}

TEST(TessLayer, PiecesOfOneRowAreJoined) {
  struct Case {
    const char* what;
    std::vector<LayoutLine> lines;
    size_t count;
    Box first;
  } cases[] = {
      {"one line cut in two", {{{60, 70, 140, 110}, 0}, {{145, 70, 190, 110}, 0}}, 1,
       {60, 70, 190, 110}},
      {"a sliver inside a line", {{{60, 70, 190, 110}, 0}, {{90, 100, 130, 109}, 0}}, 1,
       {60, 70, 190, 110}},
      {"a large name and a small title", {{{60, 70, 190, 110}, 0}, {{200, 86, 260, 108}, 0}}, 2,
       {60, 70, 190, 110}},
      {"a gap wider than 1.5 line heights", {{{60, 70, 140, 110}, 0}, {{201, 70, 260, 110}, 0}},
       2, {60, 70, 140, 110}},
      {"a rule line is no text", {{{60, 70, 140, 110}, 0}, {{142, 70, 145, 110}, 3}}, 2,
       {60, 70, 140, 110}},
      // Tesseract takes an underscore with the letters beside it for a rule line
      {"an address cut at its underscore", {{{51, 497, 179, 517}, 0}, {{180, 500, 497, 513}, 3}},
       1, {51, 497, 497, 517}},
      {"an address left in slivers",
       {{{631, 308, 651, 322}, 0},
        {{706, 307, 758, 326}, 0},
        {{651, 309, 979, 316}, 3},
        {{652, 316, 1001, 323}, 3},
        {{988, 307, 1002, 320}, 0}},
       1,
       {631, 307, 1002, 326}},
      {"a rule under a line", {{{60, 70, 190, 110}, 0}, {{60, 114, 190, 117}, 3}}, 2,
       {60, 70, 190, 110}},
      {"a rule apart from a line on its row", {{{60, 70, 190, 110}, 0}, {{215, 88, 400, 92}, 3}},
       2, {60, 70, 190, 110}},
      // Tesseract takes the end of an e-mail address for a picture
      {"a piece of a line taken for a picture",
       {{{78, 653, 516, 673}, 0}, {{463, 650, 564, 677}, 1}}, 1, {78, 650, 564, 677}},
      {"a picture inside a line", {{{60, 70, 190, 110}, 0}, {{100, 75, 120, 105}, 1}}, 1,
       {60, 70, 190, 110}},
      {"a picture beside a line", {{{60, 70, 190, 110}, 0}, {{195, 70, 260, 110}, 1}}, 2,
       {60, 70, 190, 110}},
      {"a logo over a line's end", {{{60, 70, 190, 110}, 0}, {{170, 40, 260, 140}, 1}}, 2,
       {60, 70, 190, 110}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    JoinRowNeighbours(c.lines);
    ASSERT_EQ(c.lines.size(), c.count);
    EXPECT_TRUE(Same(c.lines[0].box, c.first));
  }
}
