#include <gtest/gtest.h>

#include "recogcore/recog_page.h"
#include "recogcore/text_block.h"

using namespace recog;

namespace {

CTextBlock MakeBlock(int left, int top, int right, int bottom, const std::wstring& text = L"x") {
  CTextBlock b;
  b.left = left;
  b.top = top;
  b.right = right;
  b.bottom = bottom;
  b.text = text;
  b.UpdateMetrics();
  return b;
}

CTextBlock* Add(CRecogPage& page, int left, int top, int right, int bottom,
                const std::wstring& text = L"x") {
  return page.AppendBlock(std::make_unique<CTextBlock>(MakeBlock(left, top, right, bottom, text)));
}

}  // namespace

TEST(TextBlockCount, TableOfTexts) {
  struct Case {
    std::wstring text;
    int words, letters, punctuation, others, digits, weight, lines;
  };
  const Case cases[] = {
      {L"Tel 0755-12345678", 2, 3, 1, 0, 12, 4096, 1},
      {L"", 1, 0, 0, 0, 0, 0, 1},
      {L"  lead  trail  ", 3, 9, 0, 0, 0, 0, 1},  // leading spaces start no word
      {L"[\\]^_`", 1, 6, 0, 0, 0, 0, 1},          // the six signs between Z and a are letters
      {L"!\"#$%&'()*+,-./<=>?@{|}~", 1, 0, 24, 0, 0, 0, 1},
      {L"a:b;\t\r\u4E2D", 1, 2, 0, 5, 0, 0, 1},
      {L"1 2-3.4", 2, 0, 2, 0, 4, 16, 1},         // spaces and punctuation keep the run
      {L"12a34", 1, 1, 0, 0, 4, 4, 1},            // a letter divides the run by 3
      {L"12\u4E2D3", 1, 0, 0, 1, 3, 4, 1},
      {L"one \nline two", 3, 10, 0, 0, 0, 0, 2},
      {L"x\n\n", 1, 1, 0, 0, 0, 0, 3},
  };
  for (const Case& c : cases) {
    CTextBlock b;
    b.text = c.text;
    b.CountText();
    SCOPED_TRACE(testing::Message() << "text #" << (&c - cases));
    EXPECT_EQ(b.words, c.words);
    EXPECT_EQ(b.letters, c.letters);
    EXPECT_EQ(b.punctuation, c.punctuation);
    EXPECT_EQ(b.others, c.others);
    EXPECT_EQ(b.digits, c.digits);
    EXPECT_EQ(b.digitRunWeight, c.weight);
    EXPECT_EQ(b.lines, c.lines);
    EXPECT_EQ(b.length, static_cast<int>(c.text.size()));
  }
}

TEST(TextBlockCount, WeightIsNeverLoweredAndSaturates) {
  CTextBlock b;
  b.text = L"12345678";
  b.CountText();
  EXPECT_EQ(b.digitRunWeight, 256);
  b.text = L"abc";
  b.CountText();
  EXPECT_EQ(b.digitRunWeight, 256);
  b.text = std::wstring(200, L'9');  // 2^200 without the limit
  b.CountText();
  EXPECT_EQ(b.digitRunWeight, kRunCounterLimit);
  b.text += L"a1";  // a third of the limit doubled stays below it
  b.CountText();
  EXPECT_EQ(b.digitRunWeight, kRunCounterLimit);
}

TEST(TextBlockMetrics, CentreWidthAndHeightWithZeroDivisors) {
  CTextBlock b = MakeBlock(10, 20, 111, 61, L"abcd\nef");
  EXPECT_EQ(b.centreX, 60);
  EXPECT_EQ(b.centreY, 40);
  EXPECT_EQ(b.charWidth, 101 / 7);
  EXPECT_EQ(b.lineHeight, 41 / 2);
  CTextBlock empty = MakeBlock(0, 0, 50, 9, L"");
  EXPECT_EQ(empty.charWidth, 50);
  EXPECT_EQ(empty.lineHeight, 9);
}

TEST(TextBlockGeometry, GapVectorByQuadrant) {
  const CTextBlock a = MakeBlock(100, 100, 200, 120);
  struct Case {
    CTextBlock other;
    int dx, dy, quadrant;
  };
  const Case cases[] = {
      {MakeBlock(10, 10, 90, 30), 10, 70, 0},      // above-left
      {MakeBlock(10, 130, 90, 150), 10, 10, 1},    // below-left
      {MakeBlock(230, 50, 300, 80), 30, 20, 2},    // above-right
      {MakeBlock(210, 125, 300, 140), 10, 5, 3},   // below-right
      {MakeBlock(150, 100, 250, 120), 0, 0, 3},    // overlapping: no negative gaps
  };
  for (const Case& c : cases) {
    const Gap g = a.GapTo(c.other);
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    EXPECT_EQ(g.dx, c.dx);
    EXPECT_EQ(g.dy, c.dy);
    EXPECT_EQ(g.quadrant, c.quadrant);
    EXPECT_EQ(g.Sum(), c.dx + c.dy);
  }
}

TEST(TextBlockGeometry, SameLineAndColumnDistances) {
  const CTextBlock left = MakeBlock(0, 0, 100, 20);
  const CTextBlock right = MakeBlock(110, 0, 200, 20);
  EXPECT_EQ(left.SameLineDistance(right), 10);
  EXPECT_EQ(right.SameLineDistance(left), -10);
  // Touching blocks give 1 and -1, never 0.
  const CTextBlock touching = MakeBlock(100, 0, 150, 20);
  EXPECT_EQ(left.SameLineDistance(touching), 1);
  EXPECT_EQ(touching.SameLineDistance(left), -1);
  // Line heights 31 and 10 are never one line (|31 - 10| > 41 / 2), however they lie.
  const CTextBlock tall = MakeBlock(0, 0, 100, 31);
  const CTextBlock small = MakeBlock(110, 10, 200, 20);
  EXPECT_EQ(tall.SameLineDistance(small), 0);
  EXPECT_EQ(small.SameLineDistance(tall), 0);
  // Centres too far apart vertically: not one line.
  EXPECT_EQ(left.SameLineDistance(MakeBlock(110, 11, 200, 31)), 0);

  const CTextBlock below = MakeBlock(0, 30, 100, 50);
  EXPECT_EQ(left.SameColumnDistance(below), 10);
  EXPECT_EQ(below.SameColumnDistance(left), -10);
  EXPECT_EQ(left.SameColumnDistance(MakeBlock(0, 15, 100, 35)), 1);  // overlapping below
  // Stacked lines that just touch are one column as well: 1 and -1, never 0.
  const CTextBlock justBelow = MakeBlock(0, 20, 100, 40);
  EXPECT_EQ(left.SameColumnDistance(justBelow), 1);
  EXPECT_EQ(justBelow.SameColumnDistance(left), -1);
  EXPECT_EQ(left.SameColumnDistance(right), 0);                       // no horizontal overlap
  // Overlapping a little, edges and centres far apart, far below: not one column.
  EXPECT_EQ(left.SameColumnDistance(MakeBlock(90, 200, 300, 220)), 0);
}

TEST(TextPage, LinkNeighboursSideBySideAndStacked) {
  CRecogPage page;
  CTextBlock* a = Add(page, 0, 0, 100, 20);
  CTextBlock* b = Add(page, 110, 0, 200, 20);
  CTextBlock* c = Add(page, 300, 0, 400, 20);
  CTextBlock* d = Add(page, 0, 30, 100, 50);
  CTextBlock* far = Add(page, 0, 200, 100, 220);  // beyond 3 line heights
  page.LinkNeighbours();
  EXPECT_EQ(a->rightNeighbour, b);  // the nearest of b and c
  EXPECT_EQ(b->leftNeighbour, a);
  EXPECT_EQ(c->leftNeighbour, b);
  EXPECT_EQ(a->lowerNeighbour, d);
  EXPECT_EQ(d->upperNeighbour, a);
  EXPECT_EQ(far->upperNeighbour, nullptr);
  EXPECT_EQ(a->leftNeighbour, nullptr);
}

TEST(TextPage, MergeCases) {
  struct Case {
    const char* name;
    int which;  // 0 left, 1 right, 2 upper, 3 lower, 4 none
    int force;
    int result;
    std::wstring text;
  };
  const Case cases[] = {
      {"right", 1, 0, 1, L"A B"},       {"left", 0, 0, 1, L"B A"},
      {"lower", 3, 0, 1, L"A \nB"},     {"upper", 2, 0, 1, L"B \nA"},
      {"no neighbour", 4, 0, 0, L"A"},  {"forced", 4, 1, 1, L"A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextBlock a = MakeBlock(100, 100, 200, 120, L"A");
    CTextBlock o = MakeBlock(210, 95, 260, 125, L"B");
    CTextBlock beyond;
    o.rightNeighbour = o.leftNeighbour = o.upperNeighbour = o.lowerNeighbour = &beyond;
    CTextBlock** link[] = {&a.leftNeighbour, &a.rightNeighbour, &a.upperNeighbour,
                           &a.lowerNeighbour};
    if (c.which < 4) *link[c.which] = &o;
    EXPECT_EQ(a.Merge(o, c.force), c.result);
    EXPECT_EQ(a.text, c.text);
    if (c.result) {
      EXPECT_EQ(a.left, 100);
      EXPECT_EQ(a.top, 95);
      EXPECT_EQ(a.right, 260);
      EXPECT_EQ(a.bottom, 125);
      if (c.which < 4) {
        EXPECT_EQ(*link[c.which], &beyond);  // the neighbour's own neighbour
      }
    } else {
      EXPECT_EQ(a.right, 200);
      EXPECT_EQ(a.top, 100);
    }
  }
}

// Side by side, two blocks' texts part at a blank, except between two Han characters: a
// Chinese line cut in two comes back whole ("有 限公司" is a fault a user must mend by hand).
TEST(TextBlock, MergedNeighboursPartAtABlankExceptBetweenHanCharacters) {
  struct Case {
    bool right;  // the other block is the right neighbour (else the left)
    std::wstring mine, other, merged;
  };
  const Case cases[] = {
      {true, L"集团有", L"限公司", L"集团有限公司"},
      {false, L"限公司", L"集团有", L"集团有限公司"},
      {true, L"集团", L"Ltd", L"集团 Ltd"},
      {true, L"Group", L"有限公司", L"Group 有限公司"},
      {true, L"集团(", L"苏州)", L"集团( 苏州)"},
      {true, L"", L"公司", L" 公司"},
  };
  for (const Case& c : cases) {
    CTextBlock a = MakeBlock(100, 100, 200, 120, c.mine);
    CTextBlock o = MakeBlock(210, 100, 260, 120, c.other);
    (c.right ? a.rightNeighbour : a.leftNeighbour) = &o;
    EXPECT_EQ(a.Merge(o, 0), 1);
    EXPECT_EQ(a.text, c.merged);
  }
}

TEST(TextPage, RemoveCountAndFind) {
  CRecogPage page;
  CTextBlock* a = Add(page, 0, 0, 100, 20);
  CTextBlock* b = Add(page, 110, 0, 200, 20);
  CTextBlock* c = Add(page, 0, 30, 100, 50);
  a->classId = 5;
  a->decided = 1;
  b->classId = 5;  // undecided: counted as 12
  c->classId = 1;
  c->decided = 1;
  page.LinkNeighbours();
  EXPECT_EQ(page.CountClass(5), 1);
  EXPECT_EQ(page.classCounts[12], 1);
  EXPECT_EQ(page.CountClass(40), 0);
  EXPECT_EQ(page.CountClass(-1), 0);
  EXPECT_EQ(page.FirstOfClass(5), a);
  std::vector<CTextBlock*> list;
  EXPECT_EQ(page.BlocksOfClass(5, list), 1);
  page.UndecidedBlocks(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], b);

  CTextBlock stranger;
  EXPECT_EQ(page.RemoveBlock(&stranger), 0);
  ASSERT_EQ(page.RemoveBlock(b), 1);  // keeps the order, drops the links to b
  ASSERT_EQ(page.BlockCount(), 2u);
  EXPECT_EQ(&page.Block(0), a);
  EXPECT_EQ(&page.Block(1), c);
  EXPECT_EQ(a->rightNeighbour, nullptr);
  EXPECT_EQ(a->lowerNeighbour, c);
  page.RemoveBlock(a);
  page.RemoveBlock(c);
  EXPECT_EQ(page.BlockCount(), 0u);
  EXPECT_EQ(page.CountClass(12), 0);
}

TEST(TextBlockCharacters, BoundsAbsoluteTightenAndDrop) {
  CTextBlock b = MakeBlock(100, 50, 200, 90, L"abc");
  b.chars[0] = {2, 4, 10, 20};
  b.chars[1] = {12, 0, 20, 22};
  b.chars[2] = {22, 6, 30, 18};
  b.TightenVertically();  // relative to the top: a = 0, b = 22
  EXPECT_EQ(b.top, 50);
  EXPECT_EQ(b.bottom, 72);
  EXPECT_EQ(b.MakeCharactersAbsolute(), 1);
  EXPECT_EQ(b.MakeCharactersAbsolute(), 0);
  EXPECT_EQ(b.chars[0].left, 102);
  EXPECT_EQ(b.chars[1].top, 50);
  b.BoundsFromCharacters();
  EXPECT_EQ(b.left, 102);
  EXPECT_EQ(b.right, 130);
  EXPECT_EQ(b.top, 50);
  EXPECT_EQ(b.bottom, 72);
  b.text = L"c";
  b.DropLeadingCharacters(2);
  EXPECT_EQ(b.left, 122);
  EXPECT_EQ(b.right, 130);
  EXPECT_EQ(b.top, 56);
  EXPECT_EQ(b.chars[1].left, -1);
}

TEST(TextBlockCharacters, LastBoxWithoutRightFallsBackToThePreviousOne) {
  CTextBlock b = MakeBlock(0, 0, 100, 20, L"ab");
  b.charsAbsolute = 1;
  b.chars[0] = {10, 5, 20, 15};
  b.chars[1] = {22, 5, 0, 15};  // right not positive
  b.right = 99;
  b.BoundsFromCharacters();
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.right, 20);
}

TEST(TextBlockCharacters, BlocksWithoutBoxesGetSharesOfTheirWidth) {
  // A block read back without character rectangles: its boxes are shares of its width.
  CTextBlock b = MakeBlock(100, 10, 140, 30, L"abcd");
  b.MakeCharactersAbsolute();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.chars[i].left, 100 + 10 * i);
    EXPECT_EQ(b.chars[i].right, 110 + 10 * i);
    EXPECT_EQ(b.chars[i].top, 10);
    EXPECT_EQ(b.chars[i].bottom, 30);
  }
  b.BoundsFromCharacters();
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.right, 140);
  // Any index has a box, also beyond the 100 stored ones, and never a negative one.
  CTextBlock longText = MakeBlock(0, 0, 300, 10, std::wstring(300, L'x'));
  const CharBox last = longText.AbsoluteCharacterBox(299);
  EXPECT_EQ(last.left, 299);
  EXPECT_EQ(last.right, 300);
  CTextBlock narrow = MakeBlock(5, 0, 5, 10, L"abc");  // no width: the block's own box
  const CharBox n = narrow.AbsoluteCharacterBox(2);
  EXPECT_EQ(n.left, 5);
  EXPECT_EQ(n.right, 5);
  EXPECT_GE(n.top, 0);
}
