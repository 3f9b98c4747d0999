// The folder panel's geometry and the small rules of the left column and the tool bars, below
// the windows.
#include <gtest/gtest.h>

#include "res/resources.h"
#include "views/button_strip.h"
#include "views/image_button.h"
#include "views/panel_layout.h"

namespace {

// Five folders with ids 0 to 4, then the bin with id 5 and the add item. Their bounds start empty,
// and Layout fills them in.
PanelLayout StandardPanel() {
  PanelLayout p;
  for (int id : {0, 1, 2, 3, 4}) p.first.items.push_back({{}, 0, id, L"f"});
  p.second.items.push_back({{}, 0, 5, L"bin"});
  p.second.items.push_back({{}, 1, 0, L"add"});
  return p;
}

TEST(PanelLayoutTest, GroupRulesPlaceTheItems) {
  PanelLayout p = StandardPanel();
  p.Layout({0, 0, 140, 400});
  EXPECT_EQ(p.caption, (PanelRect{0, 0, 140, 30}));
  EXPECT_EQ(p.upButton, (PanelRect{0, 30, 140, 50}));
  EXPECT_EQ(p.downButton, (PanelRect{0, 378, 140, 400}));
  // The folders: 21 apart, 10 more after "all cards".
  const std::vector<PanelRect> first = {{7, 50, 133, 80},   {7, 81, 133, 111}, {7, 102, 133, 132},
                                        {7, 123, 133, 153}, {7, 144, 133, 174}};
  // The tops run 50, 81, 102, 123, 144: first a step of 21 + 10, then steps of 21. Each item is 30
  // high, so neighbours after the first overlap by 9.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(p.first.items[i].bounds, first[i]) << i;
  EXPECT_EQ(p.first.bounds.bottom, 174);
  // The second group 10 below: items reach 20 above the cursor, "add" keeps its gap.
  EXPECT_EQ(p.second.header, (PanelRect{0, 184, 140, 204}));
  // The header ends at 204 and the first item starts 20 above that, at 184; the next follows 21
  // lower, at 205.
  EXPECT_EQ(p.second.items[0].bounds, (PanelRect{7, 184, 133, 214}));
  EXPECT_EQ(p.second.items[1].bounds, (PanelRect{7, 205, 133, 235}));
  EXPECT_FALSE(p.upShown);
  EXPECT_FALSE(p.downShown);
  EXPECT_EQ(p.FindItemById(3), 3);
  // An unknown id doesn't fail but falls back to index 1, the item with id 1 here.
  EXPECT_EQ(p.FindItemById(99), 1);
}

// {0, 0} means no hit. Left and top edges belong to an item, right and bottom edges don't.
TEST(PanelLayoutTest, OverlapsGoToTheEarlierItem) {
  PanelLayout p = StandardPanel();
  p.Layout({0, 0, 140, 400});
  struct Case {
    int x, y;
    PanelItemRef hit;
  };
  // Height 80 is the first item's bottom and lies just above the next one's top at 81, so it hits
  // nothing. Height 105 is inside both 81-111 and 102-132 and goes to the earlier item; at 111
  // that one has ended and the later one is hit.
  for (const Case& c : {Case{20, 60, {1, 0}}, Case{20, 80, {0, 0}}, Case{20, 105, {1, 1}},
                        Case{20, 111, {1, 2}}, Case{20, 210, {2, 0}}, Case{20, 214, {2, 1}},
                        Case{20, 240, {0, 0}}, Case{6, 60, {0, 0}}, Case{133, 60, {0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(p.HitTest(c.x, c.y), c.hit);
  }
}

TEST(PanelLayoutTest, ScrollButtonsAndWheelStayInBounds) {
  PanelLayout p = StandardPanel();
  // The items reach down to 235, so a client 200 high can't show them all.
  const PanelRect shortClient{0, 0, 140, 200};
  p.Layout(shortClient);
  EXPECT_FALSE(p.upShown);
  ASSERT_TRUE(p.downShown);
  EXPECT_EQ(p.ItemArea(shortClient), (PanelRect{0, 30, 140, 178}));
  // At rest the wheel can't move the items down, nor the up button.
  EXPECT_FALSE(p.Wheel(false, shortClient));
  EXPECT_FALSE(p.ClickScrollButton(70, 40, shortClient));
  // The down button moves them one step up and shows the up button.
  EXPECT_TRUE(p.ClickScrollButton(70, 190, shortClient));
  // One step is 10 pixels, and a negative offset means the items have moved up.
  EXPECT_EQ(p.scrollOffset, -10);
  EXPECT_TRUE(p.upShown);
  // The up button now covers 30 to 50, so the area left for items starts at 50 instead of 30.
  EXPECT_EQ(p.ItemArea(shortClient), (PanelRect{0, 50, 140, 178}));
  EXPECT_EQ(p.first.items[0].bounds.top, 40);
  // Towards the user until the last item is in sight, then no further.
  int turns = 0;
  while (p.Wheel(true, shortClient)) ++turns;
  // The last bottom is 235 - 40 = 195, inside the client's 200; at -30 it would still be 205. The
  // limit is the client's edge, not the down button's top, as that button is then hidden.
  EXPECT_EQ(p.scrollOffset, -40);
  // Three turns of 10 after the 10 from the button click.
  EXPECT_EQ(turns, 3);
  EXPECT_FALSE(p.downShown);
  // Away from the user back to rest, and not beyond.
  while (p.Wheel(false, shortClient)) ++turns;
  EXPECT_EQ(p.scrollOffset, 0);
  EXPECT_FALSE(p.upShown);
}

TEST(LeftColumnRulesTest, OnlyWebAddressesGoToTheBrowser) {
  struct Case {
    std::wstring address;
    bool web;
  };
  // The scheme is matched in either case and something must follow it. A leading blank isn't
  // trimmed, so it makes the address fail.
  for (const Case& c : {Case{L"http://cards.example/login.jsp", true},
                        Case{L"HTTPS://cards.example", true}, Case{L"http://", false},
                        Case{L"", false}, Case{L"file:///etc/passwd", false},
                        Case{L"javascript:alert(1)", false}, Case{L"cards.example", false},
                        Case{L" http://x", false}}) {
    // Narrowing character by character is enough for the trace, since these addresses are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.address.begin(), c.address.end()));
    EXPECT_EQ(IsWebAddress(c.address), c.web);
  }
}

TEST(LeftColumnRulesTest, ToolTextsComeFromCommandStrings) {
  struct Case {
    std::wstring command;
    std::wstring text;
  };
  // The text is the part after the first line break, up to the next one, with leading blanks kept;
  // a string without a break is used whole.
  for (const Case& c : {Case{L"保存卡片\n  保存", L"  保存"}, Case{L"前一张", L"前一张"},
                        Case{L"状态\n提示\n", L"提示"}, Case{L"", L""}, Case{L"\n\n", L""}}) {
    EXPECT_EQ(res::ToolText(c.command), c.text);
  }
}

TEST(LeftColumnRulesTest, SearchKindsAndTheirMenuItems) {
  // Kind 1 is left out of the round trip and checked below by its command alone.
  for (int kind : {0, 2, 3, 4, 5, 6, 7})
    EXPECT_EQ(res::SearchKindOfCommand(res::CommandId(res::SearchKindCommand(kind))), kind);
  EXPECT_EQ(res::SearchKindCommand(1), res::kCmdKindFullText);
  // Kind 0 is a real kind, so a command that names none gives -1.
  EXPECT_EQ(res::SearchKindOfCommand(res::CommandId(res::kCmdSearch)), -1);
  // The user folders' move items have ids of their own, clear of every fixed command.
  for (int fixed : {res::kCmdPurgeCards, res::kCmdRestoreCards, res::kCmdDeleteCards})
    EXPECT_TRUE(res::CommandId(fixed) < res::kFirstUserFolderMoveId ||
                res::CommandId(fixed) > res::kLastUserFolderMoveId);
}

}  // namespace

namespace {

TEST(ImageButtonRulesTest, ColourOffsetsKeepTheChannelsInRange) {
  struct Case {
    wxColour from;
    int offset;
    int result;
    wxColour to;
  };
  // The offset is cut for all channels alike, which keeps their differences. 212 + 60 would pass
  // 255, so 43 is added to each: 255, 251, 243. Likewise -30 becomes -20 because the lowest
  // channel is 20. Offsets of 256 either way are refused with 5 and change nothing.
  for (const Case& c : {Case{wxColour(212, 208, 200), 30, 0, wxColour(242, 238, 230)},
                        Case{wxColour(212, 208, 200), 60, 0, wxColour(255, 251, 243)},
                        Case{wxColour(20, 40, 60), -30, 0, wxColour(0, 20, 40)},
                        Case{wxColour(20, 40, 60), 0, 0, wxColour(20, 40, 60)},
                        Case{wxColour(20, 40, 60), 256, 5, wxColour(20, 40, 60)},
                        Case{wxColour(20, 40, 60), -256, 5, wxColour(20, 40, 60)}}) {
    // A copy, because OffsetColour changes the colour it is given.
    wxColour colour = c.from;
    EXPECT_EQ(OffsetColour(colour, c.offset), c.result);
    EXPECT_EQ(colour, c.to) << c.offset;
  }
}

TEST(ImageButtonRulesTest, GreyCopyKeepsBlackAndTheMask) {
  wxImage image(4, 1);
  // The last pixel has the mask colour set below and so counts as transparent.
  const unsigned char pixels[4][3] = {{0, 0, 0}, {255, 0, 0}, {10, 200, 30}, {255, 0, 255}};
  for (int x = 0; x < 4; ++x) image.SetRGB(x, 0, pixels[x][0], pixels[x][1], pixels[x][2]);
  image.SetMaskColour(255, 0, 255);
  const wxImage grey = GreyImage(image);
  // Fractions are dropped, not rounded: 2.99 + 117.4 + 3.42 = 123.81 gives 123. The -1 is a
  // filler, since the loop stops before the masked pixel.
  const int expected[4] = {0, 76, 123, -1};  // 255*0.299; 10*0.299+200*0.587+30*0.114
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(grey.GetRed(x, 0), expected[x]) << x;
    EXPECT_EQ(grey.GetGreen(x, 0), expected[x]) << x;
    EXPECT_EQ(grey.GetBlue(x, 0), expected[x]) << x;
  }
  EXPECT_TRUE(grey.IsTransparent(3, 0));
}

}  // namespace
