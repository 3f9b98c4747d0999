// The print layout over a surface of fixed metrics: the address book's column plan, pages,
// fields and fonts, the envelope labels' pages and blocks, and the guards against margins that
// leave no room.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fake_surface.h"
#include "plat/profile.h"
#include "print/card_print.h"

namespace {

CCardRecord Card(std::initializer_list<std::pair<int, std::wstring>> values) {
  CCardRecord card;
  for (const auto& [category, text] : values) {
    CFieldEntry e;
    e.Contents = text;
    card.Entries[static_cast<size_t>(category)].push_back(e);
  }
  return card;
}

CCardRecord NumberedCard(int i) {
  const std::wstring n = std::to_wstring(i);
  return Card({{kCatName, L"名" + n},
               {kCatCompany, L"公司" + n},
               {kCatTelephone, L"010-" + n},
               {kCatAddress, L"北京市海淀区中关村大街" + n + L"号"},
               {kCatPostCode, L"1000" + n}});
}

std::vector<CCardRecord> Cards(int count) {
  std::vector<CCardRecord> cards;
  for (int i = 1; i <= count; ++i) cards.push_back(NumberedCard(i));
  return cards;
}

bool Has(const FakeSurface& s, const std::wstring& text) {
  const auto texts = s.Texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const FakeSurface::Drawn* Find(const FakeSurface& s, const std::wstring& text) {
  for (const auto& d : s.drawn)
    if (d.text == text) return &d;
  return nullptr;
}

TEST(TextBreakTest, CjkAnywhereLatinAtBlanksLineFeedsAlways) {
  FakeSurface surface;
  surface.SelectFont(PrintFont{10, 0, L"宋体"});  // CJK 10 wide, ASCII 5
  struct Case {
    std::wstring text;
    int width;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {L"北京市海淀区", 30, {L"北京市", L"海淀区"}},
      {L"北京市海淀", 30, {L"北京市", L"海淀"}},
      {L"room 1205 tower", 50, {L"room 1205", L"tower"}},
      {L"supercalifragilistic x", 30, {L"supercalifragilistic", L"x"}},
      {L"中关村 Zhongguancun 5", 40, {L"中关村", L"Zhongguancun", L"5"}},
      {L"一行\r\n二行\n", 100, {L"一行", L"二行", L""}},
      {L"", 100, {L""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BreakTextLines(surface, c.text, c.width, true), c.lines);
  }
  EXPECT_EQ(BreakTextLines(surface, L"北京市海淀区", 30, false), std::vector<std::wstring>{L"北京市海淀区"});
  // The measured rectangle: widest line, lines x line height.
  PrintRect r{100, 200, 130, 200};
  EXPECT_EQ(DrawPrintText(surface, L"北京市海淀区", r, kTextCalcRect | kTextWordBreak), 20);
  EXPECT_EQ(r, (PrintRect{100, 200, 130, 220}));
  // Drawn lines stay inside the box: right-aligned, and nothing below its bottom.
  PrintRect box{0, 0, 40, 15};
  DrawPrintText(surface, L"北京市海淀区中关村", box, kTextRight | kTextWordBreak);
  ASSERT_EQ(surface.drawn.size(), 2u) << "the third line would start below the box";
  EXPECT_EQ(surface.drawn[0].text, L"北京市海");
  EXPECT_EQ(surface.drawn[0].x, 0);
  EXPECT_EQ(surface.drawn[1].text, L"淀区中关");
  EXPECT_EQ(surface.drawn[1].y, 10);
  surface.Clear();
  PrintRect flat{0, 0, 40, 0};
  DrawPrintText(surface, L"北京", flat, kTextWordBreak);
  EXPECT_TRUE(surface.drawn.empty()) << "a box without height draws nothing";
}

class AddressBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    print_.style = CQXCardPrint::kAddressBook;
    print_.LoadAddressBookStyle(AddressBookStyle::Defaults());
  }
  // The cards each page shows, by the name printed.
  std::vector<std::vector<std::wstring>> NamesByPage() {
    std::vector<std::vector<std::wstring>> pages;
    for (int p = 1; p <= print_.PageCount(); ++p) {
      surface_.Clear();
      print_.PrintPage(surface_, p, PrintRect{0, 0, surface_.PageWidth(), surface_.PageHeight()});
      std::vector<std::wstring> names;
      for (const auto& d : surface_.drawn)
        if (d.text.rfind(L"名", 0) == 0) names.push_back(d.text);
      pages.push_back(names);
    }
    return pages;
  }
  CQXCardPrint print_;
  FakeSurface surface_;
};

TEST_F(AddressBookTest, PlanPrintsEveryCardOnceInOrderAndCountsItsPages) {
  for (int count : {1, 12, 40, 97}) {
    SCOPED_TRACE(count);
    print_.SetCards(Cards(count));
    ASSERT_TRUE(print_.BeginPrinting(surface_));
    const auto& left = print_.LeftColumns();
    const auto& right = print_.RightColumns();
    EXPECT_EQ(print_.PageCount(), static_cast<int>(std::max(left.size(), right.size())));
    // Columns alternate left, right and hand on from each other without gap or overlap.
    int next = 0;
    for (size_t i = 0; i < left.size() + right.size(); ++i) {
      const ColumnRange& c = i % 2 == 0 ? left[i / 2] : right[i / 2];
      EXPECT_EQ(c.firstCard, next);
      next = c.lastCard + 1;
    }
    EXPECT_EQ(next, count);
    std::vector<std::wstring> printed;
    for (const auto& page : NamesByPage()) printed.insert(printed.end(), page.begin(), page.end());
    std::vector<std::wstring> expected;
    for (int i = 1; i <= count; ++i) expected.push_back(L"名" + std::to_wstring(i));
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(AddressBookTest, HeaderFooterAndRulesOnEveryPage) {
  print_.SetCards(Cards(40));
  ASSERT_TRUE(print_.BeginPrinting(surface_));
  const int pages = print_.PageCount();
  ASSERT_GE(pages, 2);
  for (int p = 1; p <= pages; ++p) {
    surface_.Clear();
    print_.PrintPage(surface_, p, PrintRect{0, 0, surface_.PageWidth(), surface_.PageHeight()});
    EXPECT_TRUE(Has(surface_, L"个人名片通讯薄"));
    EXPECT_TRUE(Has(surface_, L"第" + std::to_wstring(p) + L"页 总" + std::to_wstring(pages) + L"页"));
    // top rule, bottom rule, centre rule, then the separators between cards
    ASSERT_GE(surface_.lines.size(), 3u);
    EXPECT_EQ(surface_.lines[0].y1, surface_.lines[0].y2);
    EXPECT_EQ(surface_.lines[2].x1, surface_.PageWidth() / 2 - 12);
  }
}

TEST_F(AddressBookTest, FieldsInPrintOrderWithLabelsFontsAndWholeNames) {
  AddressBookStyle style = AddressBookStyle::Defaults();
  style.fieldLabels = {L"电话", L"姓名", L"邮编", L"公司"};
  print_.LoadAddressBookStyle(style);
  // No post code: neither label nor value, and no height.
  print_.SetCards({Card({{kCatName, L"欧阳明月"}, {kCatCompany, L"青川科技"}, {kCatTelephone, L"021-5555"}})});
  ASSERT_TRUE(print_.BeginPrinting(surface_));
  surface_.Clear();
  print_.PrintPage(surface_, 1, PrintRect{0, 0, surface_.PageWidth(), surface_.PageHeight()});
  std::vector<std::wstring> body;
  for (const auto& d : surface_.drawn)
    if (d.text.find(L"页") == std::wstring::npos && d.text != L"个人名片通讯薄") body.push_back(d.text);
  EXPECT_EQ(body, (std::vector<std::wstring>{L"电话：", L"021-5555", L"姓名：", L"欧阳明月", L"公司：",
                                             L"青川科技"}));
  const double scale = print_.Scale();
  // The first chosen field in bold 黑体 120, the others 宋体 100, labels bold 宋体 80.
  EXPECT_EQ(Find(surface_, L"021-5555")->font, (PrintFont{static_cast<int>(120 * scale), 700, L"黑体"}));
  EXPECT_EQ(Find(surface_, L"欧阳明月")->font, (PrintFont{static_cast<int>(100 * scale), 0, L"宋体"}));
  EXPECT_EQ(Find(surface_, L"电话：")->font, (PrintFont{static_cast<int>(80 * scale), 700, L"宋体"}));
  // Fields follow each other downwards; the label sits left of its value on the same row.
  EXPECT_LT(Find(surface_, L"021-5555")->y, Find(surface_, L"欧阳明月")->y);
  EXPECT_LT(Find(surface_, L"欧阳明月")->y, Find(surface_, L"青川科技")->y);
  EXPECT_EQ(Find(surface_, L"姓名：")->y, Find(surface_, L"欧阳明月")->y);
  EXPECT_LT(Find(surface_, L"姓名：")->x, Find(surface_, L"欧阳明月")->x);
}

TEST_F(AddressBookTest, CardTallerThanAColumnStartsInTheRightColumn) {
  // A remark that wraps over far more lines than a column holds.
  print_.SetCards({Card({{kCatName, L"长"}, {kCatRemark, std::wstring(3000, L'备')}}), NumberedCard(2)});
  ASSERT_TRUE(print_.BeginPrinting(surface_));
  ASSERT_FALSE(print_.LeftColumns().empty());
  EXPECT_EQ(print_.LeftColumns()[0], (ColumnRange{0, -1, 0, 12}));
  EXPECT_EQ(print_.RightColumns()[0], (ColumnRange{0, 0, 0, 12}));
  // The second card opens page 2; no separator follows the last card of a column.
  EXPECT_EQ(print_.PageCount(), 2);
  surface_.Clear();
  print_.PrintPage(surface_, 1, PrintRect{0, 0, surface_.PageWidth(), surface_.PageHeight()});
  EXPECT_EQ(surface_.lines.size(), 3u);
}

TEST_F(AddressBookTest, MarginsWithoutBodyPlanNoPage) {
  EXPECT_TRUE(AddressBookStyle::MarginsLeaveBody(80, 80));
  EXPECT_TRUE(AddressBookStyle::MarginsLeaveBody(1000, 1000));
  EXPECT_FALSE(AddressBookStyle::MarginsLeaveBody(3000, 3000));
  AddressBookStyle style = AddressBookStyle::Defaults();
  for (auto [top, bottom, left, right] : {std::array{3000, 3000, 50, 50}, std::array{80, 80, 2600, 50},
                                          std::array{80, 80, 50, 2600}}) {
    style.topMargin = top;
    style.bottomMargin = bottom;
    style.leftMargin = left;
    style.rightMargin = right;
    print_.LoadAddressBookStyle(style);
    print_.SetCards(Cards(5));
    EXPECT_FALSE(print_.BeginPrinting(surface_));
    EXPECT_EQ(print_.PageCount(), 0);
    surface_.Clear();
    print_.PrintPage(surface_, 1, PrintRect{0, 0, surface_.PageWidth(), surface_.PageHeight()});
    EXPECT_TRUE(surface_.drawn.empty());
  }
}

// --- envelope labels ---------------------------------------------------------------------------

class EnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override { print_.style = CQXCardPrint::kEnvelope; }
  std::vector<std::wstring> NamesOn(int page) {
    surface_.Clear();
    print_.PrintPage(surface_, page, PrintRect{0, 0, surface_.PageWidth(), surface_.PageHeight()});
    std::vector<std::wstring> names;
    for (const auto& d : surface_.drawn)
      if (d.text.rfind(L"名", 0) == 0) names.push_back(d.text);
    return names;
  }
  CQXCardPrint print_;
  FakeSurface surface_;
};

TEST_F(EnvelopeTest, TwelveLabelsAPageAnyPageAlone) {
  struct Case {
    int cards, pages, lastPageLabels;
  };
  for (Case c : {Case{1, 1, 1}, Case{12, 1, 12}, Case{13, 2, 1}, Case{24, 2, 12}, Case{25, 3, 1},
                 Case{36, 3, 12}, Case{40, 4, 4}}) {
    SCOPED_TRACE(c.cards);
    print_.SetCards(Cards(c.cards));
    ASSERT_TRUE(print_.BeginPrinting(surface_));
    EXPECT_EQ(print_.PageCount(), c.pages);
    EXPECT_EQ(NamesOn(c.pages).size(), static_cast<size_t>(c.lastPageLabels));
  }
  // Page 3 alone of 40 cards: cards 25 to 36, left then right in each row.
  std::vector<std::wstring> expected;
  for (int i = 25; i <= 36; ++i) expected.push_back(L"名" + std::to_wstring(i));
  EXPECT_EQ(NamesOn(3), expected);
  // 25 cards: page 3 holds card 25 alone, in the left column of the first row.
  print_.SetCards(Cards(25));
  ASSERT_TRUE(print_.BeginPrinting(surface_));
  const std::vector<std::wstring> names = NamesOn(3);
  ASSERT_EQ(names, std::vector<std::wstring>{L"名25"});
  const auto* name = Find(surface_, L"名25");
  EXPECT_LT(name->clip.right, surface_.PageWidth() / 2);
  EXPECT_LT(name->y, surface_.PageHeight() / 4);
  NamesOn(1);
  const auto* first = Find(surface_, L"名1");
  const auto* second = Find(surface_, L"名2");
  EXPECT_EQ(first->clip.top, second->clip.top);
  EXPECT_LT(first->x, second->x);
}

TEST_F(EnvelopeTest, MissingValuesAndSender) {
  print_.SetCards({Card({{kCatAddress, L"上海市"}})});
  ASSERT_TRUE(print_.BeginPrinting(surface_));
  NamesOn(1);
  // company, four blanks, department; an empty sender address is a blank, its post code nothing
  EXPECT_TRUE(Has(surface_, L"      "));
  EXPECT_TRUE(Has(surface_, L"上海市"));
  const std::vector<std::wstring> texts = surface_.Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), L" "), 3)
      << "name, post code and sender address";

  plat::Profile profile;
  profile.WriteString(L"PrintStyle", L"SelfAddress", L"杭州市西湖区");
  profile.WriteString(L"PrintStyle", L"SelfZip", L"310000");
  print_.LoadEnvelopeStyle(profile);
  NamesOn(1);
  const auto* sender = Find(surface_, L"杭州市西湖区");
  ASSERT_NE(sender, nullptr);
  const auto* zip = Find(surface_, L"310000");
  ASSERT_NE(zip, nullptr);
  // right-aligned, the post code in the label's last 130 units
  EXPECT_EQ(sender->x + sender->font.height * 6, sender->clip.right);
  EXPECT_EQ(zip->x + zip->font.height / 2 * 6, zip->clip.right);
  EXPECT_GT(zip->y, sender->y);
}

TEST_F(EnvelopeTest, LongAddressShrinksTheFontAndTheCompanyLineFollows) {
  const std::wstring longAddress(400, L'路');
  print_.SetCards({Card({{kCatName, L"名1"}, {kCatCompany, L"短"}, {kCatAddress, longAddress}})});
  ASSERT_TRUE(print_.BeginPrinting(surface_));
  NamesOn(1);
  int addressHeight = 0;
  PrintRect block;
  int lines = 0;
  for (const auto& d : surface_.drawn)
    if (d.text.find(L'路') != std::wstring::npos) {
      addressHeight = d.font.height;
      block = d.clip;
      ++lines;
    }
  const int start = static_cast<int>(120 * print_.Scale());
  EXPECT_LT(addressHeight, start);
  // Lowered in steps of 10 units; the wrapped text fits its block.
  bool onStep = false;
  for (int units = 120; units > 0; units -= 10)
    onStep = onStep || static_cast<int>(units * print_.Scale()) == addressHeight;
  EXPECT_TRUE(onStep);
  EXPECT_LE(lines * addressHeight, block.Height());
  EXPECT_EQ(Find(surface_, L"短    " + std::wstring(L" "))->font.height, addressHeight);
}

TEST_F(EnvelopeTest, NoRoomForTheBlocksStopsAtTheFloorAndDrawsNothingThere) {
  // Margins kept from an address-book print that leave label rows shorter than the blocks'
  // reserve: the address and sender blocks get no height and draw nothing.
  AddressBookStyle style = AddressBookStyle::Defaults();
  style.topMargin = style.bottomMargin = 1400;
  print_.LoadAddressBookStyle(style);
  print_.SetCards({Card({{kCatName, L"名1"}, {kCatAddress, std::wstring(2000, L'路')}})});
  ASSERT_TRUE(print_.BeginPrinting(surface_));
  EXPECT_EQ(NamesOn(1), std::vector<std::wstring>{L"名1"});
  for (const auto& d : surface_.drawn) EXPECT_EQ(d.text.find(L'路'), std::wstring::npos);
  print_.LoadAddressBookStyle(AddressBookStyle::Defaults());
  // A block with room but far too small a text still ends, at the smallest font.
  print_.SetCards({Card({{kCatName, L"名1"}, {kCatAddress, std::wstring(20000, L'路')}})});
  ASSERT_TRUE(print_.BeginPrinting(surface_));
  NamesOn(1);
  int smallest = 1 << 30;
  for (const auto& d : surface_.drawn)
    if (d.text.find(L'路') != std::wstring::npos) smallest = std::min(smallest, d.font.height);
  EXPECT_EQ(smallest, static_cast<int>(CQXCardPrint::kMinFitHeight * print_.Scale()));
}

}  // namespace
