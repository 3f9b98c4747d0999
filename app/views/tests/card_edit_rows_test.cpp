// The edit form's rows, the detail list's rows and the save of an edited card, below the window.
#include <gtest/gtest.h>

#include <memory>

#include "plat/reporter.h"
#include "res/resources.h"
#include "temp_program_folder.h"
#include "views/card_commit.h"
#include "views/detail_rows.h"
#include "views/field_rows.h"

namespace {

// Loads the main strings once for the whole program, because the tests compare labels and messages
// with real texts. A fatal failure in SetUp keeps the tests from running at all. The temporary
// folder is held until TearDown.
class Strings : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TempProgramFolder>();
    folder_->CopyFromBuild("res");
    ASSERT_TRUE(res::LoadMainStrings());
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<TempProgramFolder> folder_;
};
// The static initialiser registers the environment before main runs the tests. GoogleTest owns the
// object and deletes it.
const auto* const kStrings = ::testing::AddGlobalTestEnvironment(new Strings);

// A front of 1 puts the value on the front of the card, 0 on the back.
CFieldEntry Entry(const std::wstring& text, int front = 1, int primary = 0) {
  CFieldEntry e;
  e.Contents = text;
  e.isFirst = front;
  e.IsPrimary = primary;
  return e;
}

// std::tm counts years from 1900 and months from 0, so 2024-3-7 is stored as 124, 2, 7. The
// weekday is left at zero.
std::tm Time(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

// Passed in wherever the code asks for the current time, so the expected dates do not depend on
// the clock.
const std::tm kNow = Time(2024, 3, 7, 9, 5, 0);

// A stored card: two names, an English name, two mobiles, a company on the back.
CCardRecord StoredCard() {
  CCardRecord card;
  card.CardID = 42;
  card.FolderIds = {1};
  // Already in the unpadded form that FormatCardTime writes, so a commit that rewrites the date
  // does not see a change.
  card.firsttime = L"2023-1-2 3:4:5";
  card.Entries[kCatName] = {Entry(L"张三"), Entry(L"张叁")};
  card.Entries[kCatEnglishName] = {Entry(L"Zhang San")};
  card.Entries[kCatMobile] = {Entry(L"13800000001"), Entry(L"13800000002")};
  card.Entries[kCatCompany] = {Entry(L"Back Co", 0)};
  return card;
}

// The parts of a row that the tests compare. The shown label is kept apart from the category
// because a repeated category shows blanks, and because two categories can share one label.
struct RowView {
  int category;
  std::wstring shown;
  std::wstring text;
  int top;
  int height;
};

std::vector<RowView> View(const FieldRowModel& m) {
  std::vector<RowView> v;
  for (const FieldRowData& r : m.rows) v.push_back({r.category, r.ShownLabel(), r.entry.Contents, r.top, r.height});
  return v;
}

// ASSERT_EQ on the sizes leaves only this helper, before the loop could index past the shorter
// list. The calling test goes on.
void ExpectRows(const FieldRowModel& m, const std::vector<RowView>& want) {
  const std::vector<RowView> got = View(m);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].category, want[i].category);
    EXPECT_EQ(got[i].shown, want[i].shown);
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_EQ(got[i].top, want[i].top);
    EXPECT_EQ(got[i].height, want[i].height);
  }
}

// Eight spaces are what ShownLabel gives for a row whose label is hidden, as under a row of the
// same category.
const std::wstring kBlank(8, L' ');

// The units are 1 plus half the line feeds, rounded up, with 5 as the limit. Three line feeds give
// 1 + 2 = 3, seven give 1 + 4 = 5, and forty stay at 5.
TEST(LineUnits, OneUnitPerTwoLineFeedsUpToFive) {
  const std::pair<std::wstring, int> cases[] = {
      {L"", 1}, {L"a", 1}, {L"a\nb", 2}, {L"a\nb\nc", 2}, {L"1\n2\n3\n4", 3}, {L"1\n2\n3\n4\n5", 3},
      {L"\n\n\n\n\n", 4}, {L"\n\n\n\n\n\n\n", 5}, {std::wstring(40, L'\n'), 5}};
  for (const auto& [text, units] : cases) EXPECT_EQ(LineUnits(text), units) << text.size();
}

TEST(FieldRowModel, StoredCardFrontGroupGapBackGroupDate) {
  CCardRecord card = StoredCard();
  card.Entries[kCatRemark] = {Entry(L"l1\nl2\nl3")};
  FieldRowModel m;
  m.LoadCard(card, kCardEditExisting, kNow);
  // The first row starts at 2 and a unit is 26 pixels. The remark has two line feeds, so it is two
  // units high and ends at 132 + 52 = 184; the gap brings the back group to 210. The English name
  // has a category of its own, so it shows its label although the text equals that of the rows
  // above.
  ExpectRows(m, {{0, L"姓名", L"张三", 2, 26},
                 {0, kBlank, L"张叁", 28, 26},
                 {13, L"姓名", L"Zhang San", 54, 26},
                 {4, L"手机", L"13800000001", 80, 26},
                 {4, kBlank, L"13800000002", 106, 26},
                 {12, L"备注", L"l1\nl2\nl3", 132, 52},
                 {1, L"公司", L"Back Co", 210, 26},  // one unit of gap above the back group
                 {15, L"新建日期", L"2023-1-2 3:4:5", 236, 26}});
  EXPECT_EQ(m.ContentHeight(kCardEditExisting), m.RowsHeight() + 26);
}

TEST(FieldRowModel, FieldsReadFromTheImageGoBelowTheirSidesLastRowAboveTheDate) {
  CCardRecord card = StoredCard();
  FieldRowModel m;
  m.LoadCard(card, kCardEditExisting, kNow);
  // A front value of two units below the last front row; the rows below move down by two units.
  EXPECT_EQ(m.InsertField(kCatTelephone, Entry(L"010\n1\n2"), kCardEditExisting), 5u);
  // A back value below the last back value, above the date.
  EXPECT_EQ(m.InsertField(kCatEmail, Entry(L"a@b.c", 0), kCardEditExisting), 7u);
  ExpectRows(m, {{0, L"姓名", L"张三", 2, 26},
                 {0, kBlank, L"张叁", 28, 26},
                 {13, L"姓名", L"Zhang San", 54, 26},
                 {4, L"手机", L"13800000001", 80, 26},
                 {4, kBlank, L"13800000002", 106, 26},
                 {5, L"电话", L"010\n1\n2", 132, 52},
                 {1, L"公司", L"Back Co", 210, 26},
                 {7, L"电子邮件", L"a@b.c", 236, 26},
                 {15, L"新建日期", L"2023-1-2 3:4:5", 262, 26}});
  // The values count as added ones: stored after the card's own.
  CCardRecord out;
  // The target starts empty, so what arrives in it comes from the rows alone. The side of the
  // value has to survive the way through the form.
  EXPECT_EQ(m.PanelToCard(out), 1);
  ASSERT_EQ(out.Entries[kCatEmail].size(), 1u);
  EXPECT_EQ(out.Entries[kCatEmail][0].isFirst, 0);

  // The first back value of a card without any: one unit of gap below the front rows.
  CCardRecord frontOnly = StoredCard();
  frontOnly.Entries[kCatCompany].clear();
  // LoadCard replaces the rows of the previous card, so one model can be used for several cards.
  // The five front rows end at 132, the gap moves the fax to 158 and the date follows at 184.
  m.LoadCard(frontOnly, kCardEditExisting, kNow);
  EXPECT_EQ(m.InsertField(kCatFax, Entry(L"fax", 0), kCardEditExisting), 5u);
  EXPECT_EQ(m.rows[5].top, 158);
  EXPECT_EQ(m.rows[6].category, kDateRowCategory);
  EXPECT_EQ(m.rows[6].top, 184);

  // A new card: below the last row.
  CCardRecord fresh;
  m.LoadCard(fresh, kCardEditNew, kNow);
  const size_t before = m.rows.size();
  // A new card has no order by side here: the row goes to the end, even below the date.
  EXPECT_EQ(m.InsertField(kCatName, Entry(L"x"), kCardEditNew), before);
  EXPECT_EQ(m.rows.back().top, m.rows[before - 1].top + 26);
}

TEST(FieldRowModel, NewCardOneRowPerCategoryAndTheTimeNow) {
  CCardRecord card;
  card.Entries[kCatRemark] = {Entry(L"a\nb\nc")};
  card.Entries[kCatEnglishName] = {Entry(L"not shown")};
  FieldRowModel m;
  m.LoadCard(card, kCardEditNew, kNow);
  // Thirteen categories and the date. In this mode the rows start at 0 and not at 2, each is one
  // unit high whatever its text, and no label is hidden. The remark with two line feeds shows
  // this, as it would be 52 high on a stored card. A separate English name gets no row.
  ASSERT_EQ(m.rows.size(), 14u);
  for (size_t i = 0; i < m.rows.size(); ++i) {
    EXPECT_EQ(m.rows[i].top, static_cast<int>(i) * 26);
    EXPECT_EQ(m.rows[i].height, 26);
    EXPECT_EQ(m.rows[i].labelHidden, 0);
  }
  EXPECT_EQ(m.rows[12].entry.Contents, L"a\nb\nc");
  EXPECT_EQ(m.rows[13].ShownLabel(), L"新建日期");
  // LoadCard writes the current time into the card itself, which is why it takes a card it can
  // change. The hour and minute are padded here, unlike in FormatCardTime.
  EXPECT_EQ(card.firsttime, L"2024-3-7 09:05:00");
  EXPECT_EQ(m.rows[13].entry.Contents, card.firsttime);
}

TEST(FieldRowModel, BackOnlyEnglishNameStillShown) {
  CCardRecord card;
  card.Entries[kCatEnglishName] = {Entry(L"Li Si", 0)};
  FieldRowModel m;
  m.LoadCard(card, kCardEditExisting, kNow);
  // The gap above the back group is kept even with no front rows: 2 + 26 = 28. An empty date of a
  // stored card stays empty and is not filled with the current time.
  ExpectRows(m, {{13, L"姓名", L"Li Si", 28, 26}, {15, L"新建日期", L"", 54, 26}});
}

TEST(FieldRowModel, PanelToCardKeepsStoredOrderAddsFormValuesBehindAndDropsEmpties) {
  CCardRecord card = StoredCard();
  FieldRowModel m;
  m.LoadCard(card, kCardEditExisting, kNow);
  m.rows[1].entry.Contents.clear();  // the second name emptied
  // The retyped row counts as added in the form, so it must land behind the value the target
  // already holds, and only the second mobile is left under its old category.
  m.ChangeCategory(3, kCatInstantMessaging);  // first mobile becomes instant messaging
  m.rows.back().entry.Contents = L"2024-03-07 09:05:00";
  CCardRecord out;
  out.Entries[kCatInstantMessaging] = {Entry(L"qq 123")};
  EXPECT_EQ(m.PanelToCard(out), 1);
  ASSERT_EQ(out.Entries[kCatName].size(), 1u);
  ASSERT_EQ(out.Entries[kCatInstantMessaging].size(), 2u);
  EXPECT_EQ(out.Entries[kCatInstantMessaging][1].Contents, L"13800000001");
  ASSERT_EQ(out.Entries[kCatMobile].size(), 1u);
  // PanelToCard takes the date as typed, padding included. Bringing it into the usual form is left
  // to CommitEditedCard.
  EXPECT_EQ(out.firsttime, L"2024-03-07 09:05:00");
  // The row after the changed one shows its own label again.
  EXPECT_EQ(m.rows[4].ShownLabel(), L"手机");
}

TEST(FieldRowModel, RemoveMovesUpAndHandsTheLabelOn) {
  CCardRecord card;
  card.Entries[kCatTelephone] = {Entry(L"1"), Entry(L"2")};
  card.Entries[kCatFax] = {Entry(L"3")};
  FieldRowModel m;
  m.LoadCard(card, kCardEditExisting, kNow);
  // Remove returns the row that should get the focus. The second telephone moves up to 2, and
  // since it is now the first of its category, it shows the label and its entry index drops from 1
  // to 0.
  EXPECT_EQ(m.Remove(0), 0);
  ExpectRows(m, {{5, L"电话", L"2", 2, 26}, {6, L"传真", L"3", 28, 26}, {15, L"新建日期", L"", 54, 26}});
  EXPECT_EQ(m.rows[0].entryIndex, 0);
  EXPECT_EQ(m.Remove(2), 1);  // the last row: focus on the new last one
}

TEST(FieldRowModel, MakeFirstKeepsTheDateAndResortOnlyWithAddedValues) {
  CCardRecord card = StoredCard();
  FieldRowModel m;
  m.LoadCard(card, kCardEditExisting, kNow);
  // The second mobile is row 4 and the first is row 3, so they trade places. The result is where
  // the chosen value ended up, and the other rows keep their places.
  EXPECT_EQ(m.MakeFirst(4, kCardEditExisting, kNow), 3);
  EXPECT_EQ(m.rows[3].entry.Contents, L"13800000002");
  EXPECT_EQ(m.rows[4].entry.Contents, L"13800000001");
  EXPECT_EQ(m.rows.back().entry.Contents, L"2023-1-2 3:4:5");

  const auto before = View(m);
  // Without values added in the form there is nothing to sort, and Resort says so by returning
  // false.
  EXPECT_FALSE(m.Resort(kCardEditExisting, kNow));
  EXPECT_EQ(View(m).size(), before.size());

  // A value added on the front side goes directly below the side's last row (the date row),
  // with its label shown, and is saved behind the category's values.
  const size_t n = m.AddValue(0, kCatName);
  EXPECT_EQ(n, m.rows.size() - 1);
  EXPECT_EQ(m.rows[n].ShownLabel(), L"姓名");
  EXPECT_EQ(m.rows[n].top, m.rows[n - 1].Bottom());
  m.rows[n].entry.Contents = L"王五";
  CCardRecord saved;
  m.PanelToCard(saved);
  // The card had two names, so the added one comes third although its row stands below the date.
  ASSERT_EQ(saved.Entries[kCatName].size(), 3u);
  EXPECT_EQ(saved.Entries[kCatName][2].Contents, L"王五");

  // A retyped value is one added in the form: re-sorting puts it in its category's place.
  m.ChangeCategory(n, kCatTitle);
  EXPECT_TRUE(m.Resort(kCardEditExisting, kNow));
  // Rows 0 to 2 hold the two names and the English name. A title belongs after them and before the
  // mobiles, which makes it row 3.
  EXPECT_EQ(m.rows[3].category, kCatTitle);
  EXPECT_EQ(m.rows[3].entry.Contents, L"王五");
  EXPECT_EQ(m.rows[3].ShownLabel(), L"职务");
}

// A click in free space adds the value there: in the gap it continues the front side at 52, below
// the back rows it continues the back side at 130. Above a card with back rows only, or on a form
// without rows, it starts the front side at 0. A click on a front row or on the first back row
// gives a back value at the very top, index 0.
TEST(FieldRowModel, BackgroundClickPlacesTheNewValueBySideAndHeight) {
  // Rows as (front flag, top); each one unit high.
  using Layout = std::vector<std::pair<int, int>>;
  const Layout both = {{1, 0}, {1, 26}, {0, 78}, {0, 104}};
  const Layout frontOnly = {{1, 0}, {1, 26}};
  const Layout backOnly = {{0, 26}, {0, 52}};
  struct Case {
    const char* name;
    Layout rows;
    int y;
    size_t index;
    int front;
    int top;
  };
  const std::vector<Case> cases = {
      {"both: in the gap", both, 60, 2, 1, 52},
      {"both: below the first back row", both, 110, 4, 0, 130},
      {"both: on the first back row", both, 90, 0, 0, 0},
      {"both: on a front row", both, 10, 0, 0, 0},
      {"front only: below", frontOnly, 60, 2, 1, 52},
      {"front only: on a row", frontOnly, 10, 0, 0, 0},
      {"back only: below the first", backOnly, 60, 2, 0, 78},
      {"back only: above", backOnly, 5, 0, 1, 0},
      {"back only: on the first", backOnly, 30, 0, 0, 0},
      {"no rows", {}, 100, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldRowModel m;
    for (const auto& [front, top] : c.rows) {
      FieldRowData row;
      row.category = kCatMobile;
      row.entry.isFirst = front;
      row.top = top;
      m.rows.push_back(row);
    }
    // ASSERT stops the test here on a wrong index or row count, since the checks below index with
    // both.
    ASSERT_EQ(m.AddValueAt(c.y, kCatMobile), c.index);
    ASSERT_EQ(m.rows.size(), c.rows.size() + 1);
    const FieldRowData& added = m.rows[c.index];
    EXPECT_EQ(added.entry.isFirst, c.front);
    EXPECT_EQ(added.top, c.top);
    EXPECT_EQ(added.height, kRowUnit);
    EXPECT_EQ(added.ShownLabel(), L"手机");
    // Its entry index counts the category's rows on its side; the rows after it moved down.
    int onSide = 0;
    // The preset rows share one category, so counting those on the same side is enough. In the gap
    // case two front rows exist, which makes the new entry index 2.
    for (const auto& r : c.rows) onSide += r.first == c.front ? 1 : 0;
    EXPECT_EQ(added.entryIndex, onSide);
    for (size_t k = 0; k < c.rows.size(); ++k) {
      // Rows from the insertion point on have moved one place along, and one unit down.
      const size_t at = k < c.index ? k : k + 1;
      EXPECT_EQ(m.rows[at].top, c.rows[k].second + (k < c.index ? 0 : kRowUnit)) << k;
    }
  }
}

// The target is clamped to 0 and to the content less the page, 364 - 100 = 264. A line is one row
// unit, so 250 + 26 = 276 is cut to 264. A page moves by the visible height, 26 + 100 = 126.
TEST(FormScrollTarget, StepsByUnitAndPageWithinTheContent) {
  using S = FormScroll;
  struct Case {
    const char* name;
    S request;
    int position;
    int thumb;
    int want;
  };
  // A page of 100 pixels over 364 pixels of rows: positions 0 ... 264.
  const std::vector<Case> cases = {
      {"line down", S::kLineDown, 0, 0, 26},
      {"line up at the top", S::kLineUp, 0, 0, 0},
      {"line down near the end is shortened", S::kLineDown, 250, 0, 264},
      {"page down", S::kPageDown, 26, 0, 126},
      {"page up with less left above", S::kPageUp, 60, 0, 0},
      {"page up", S::kPageUp, 200, 0, 100},
      {"thumb", S::kThumb, 10, 180, 180},
      {"thumb past the end", S::kThumb, 10, 900, 264},
      {"bottom", S::kBottom, 52, 0, 264},
      {"other requests keep the position", S::kOther, 52, 0, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormScrollTarget(c.request, c.position, 100, 364, c.thumb), c.want);
  }
  // Everything fits: nothing moves away from the top.
  EXPECT_EQ(FormScrollTarget(S::kLineDown, 0, 400, 364), 0);
  EXPECT_EQ(FormScrollTarget(S::kBottom, 0, 400, 364), 0);
}

// FitToHeight decides, after a change of the visible height, which offset still makes sense and
// whether the rows must be stacked anew. An unscrolled form keeps its rows, as does one scrolled
// within its content. Scrolled past either end, the offset is pulled back to the nearest valid
// value and the rows are restacked.
TEST(FieldRowModel, FitToHeightKeepsScrolledRowsInSightAndStacksThemAsLoaded) {
  CCardRecord frontOnly = StoredCard();
  frontOnly.Entries[kCatCompany].clear();
  CCardRecord backOnly;
  backOnly.firsttime = L"2023-1-2 3:4:5";
  backOnly.Entries[kCatEnglishName] = {Entry(L"Zhang San", 0)};
  backOnly.Entries[kCatRemark] = {Entry(L"line 1\nline 2\nline 3", 0)};
  const CardEditMode kEdit = kCardEditExisting;
  struct Case {
    const char* name;
    CCardRecord card;
    CardEditMode mode;
    int height;
    int offset;  // kFromEnd: the offset that shows `height` pixels reaching 50 past the content
    int wantOffset;
    int wantRange;  // -1: the content height
    bool restacked;
  };
  // A marker far above any offset in the table. It stands for values that depend on the content
  // height, which is known only after the card is loaded.
  constexpr int kFromEnd = 1 << 20;
  constexpr int kContent = -1;
  const std::vector<Case> cases = {
      {"nothing scrolled, all fits", StoredCard(), kEdit, 1000, 0, 0, 0, false},
      {"nothing scrolled, shorter than the rows", StoredCard(), kEdit, 100, 0, 0, kContent, false},
      {"scrolled, shorter than what is left", StoredCard(), kEdit, 100, 52, 52, kContent, false},
      {"scrolled past the end, both sides", StoredCard(), kEdit, 100, kFromEnd, kFromEnd, kContent, true},
      {"scrolled, grown beyond the rows, both sides", StoredCard(), kEdit, 1000, 30, 0, kContent, true},
      {"scrolled past the end, front only", frontOnly, kEdit, 100, kFromEnd, kFromEnd, kContent, true},
      {"scrolled past the end, back only", backOnly, kEdit, 60, kFromEnd, kFromEnd, kContent, true},
      {"scrolled past the end, new card", StoredCard(), kCardEditNew, 100, kFromEnd, kFromEnd, kContent, true},
      {"scrolled above the top, both sides", StoredCard(), kEdit, 100, -40, 0, kContent, true},
      {"scrolled above the top, back only", backOnly, kEdit, 1000, -40, 0, kContent, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LoadCard may write into the card, as it does with the time of a new one, so each case works
    // on a copy.
    CCardRecord card = c.card;
    FieldRowModel m;
    m.LoadCard(card, c.mode, kNow);
    std::vector<int> loaded;
    for (FieldRowData& row : m.rows) {
      loaded.push_back(row.top);
      row.top += 7;  // drifted: a restack puts every row back where loading put it
    }
    const int content = m.ContentHeight(c.mode);
    // Takes the end of the content plus 50 as the visible bottom, so the offset lies 50 beyond the
    // last valid one. The fit should then return content less height.
    const int offset = c.offset == kFromEnd ? content - c.height + 50 : c.offset;
    const FormFit fit = m.FitToHeight(c.height, offset, c.mode);
    EXPECT_EQ(fit.offset, c.wantOffset == kFromEnd ? content - c.height : c.wantOffset);
    EXPECT_EQ(fit.page, c.height);
    EXPECT_EQ(fit.range, c.wantRange == kContent ? content : c.wantRange);
    EXPECT_EQ(fit.restacked, c.restacked);
    // The drift of 7 tells the two outcomes apart: it is gone after a restack and still there
    // without one.
    for (size_t i = 0; i < m.rows.size(); ++i)
      EXPECT_EQ(m.rows[i].top, loaded[i] + (c.restacked ? 0 : 7)) << "row " << i;
  }
}

TEST(FieldRowModel, RestackLeavesTheGapWhereBothSidesHaveBeenPassed) {
  // Front, back, front, date: walking down both sides are passed at the back row (gap above
  // it), walking up at the back row too (gap below it).
  FieldRowModel m;
  auto row = [](int category, int front, int units) {
    FieldRowData r;
    r.category = category;
    r.entry.isFirst = front;
    r.height = units * kRowUnit;
    return r;
  };
  m.rows = {row(kCatMobile, 1, 1), row(kCatCompany, 0, 2), row(kCatRemark, 1, 1), row(kDateRowCategory, 1, 1)};
  // Downwards the gap comes before the back row: 2 + 26 + 26 = 54. That row is two units high, so
  // the next one is at 106 and the date at 132.
  m.Restack(kCardEditExisting, false);
  EXPECT_EQ((std::vector<int>{m.rows[0].top, m.rows[1].top, m.rows[2].top, m.rows[3].top}),
            (std::vector<int>{2, 54, 106, 132}));
  // Upwards the gap comes after the back row, which therefore sits at 28 and ends at 80. The other
  // rows stand as before, because the total height does not depend on the direction.
  m.Restack(kCardEditExisting, true);
  EXPECT_EQ((std::vector<int>{m.rows[0].top, m.rows[1].top, m.rows[2].top, m.rows[3].top}),
            (std::vector<int>{2, 28, 106, 132}));
}

// Accepts padded and unpadded numbers, a blank or a T before the time, and blanks around the
// whole. Missing seconds or a missing time count as zero. Impossible dates are refused, so 29
// February passes in 2024 but not in 2023, as are hour 24 and text left over at the end. A null in
// the table means the text must be refused.
TEST(ParseCardTime, FormsTheFormWritesAndIsoForms) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"2024-3-7 9:5:0", L"2024-3-7 9:5:0"},
      {L"2024-03-07 09:05:00", L"2024-3-7 9:5:0"},
      {L" 2024-03-07 09:05 ", L"2024-3-7 9:5:0"},
      {L"2024-03-07T09:05:00", L"2024-3-7 9:5:0"},
      {L"2024-03-07", L"2024-3-7 0:0:0"},
      {L"2024-02-29 23:59:59", L"2024-2-29 23:59:59"},
      {L"2023-02-29", nullptr},
      {L"2024-13-01", nullptr},
      {L"2024-03-07 24:00:00", nullptr},
      {L"明天", nullptr},
      {L"2024-03-07 09:05:00 x", nullptr},
  };
  for (const auto& [text, want] : cases) {
    std::tm t{};
    const bool ok = ParseCardTime(text, t);
    EXPECT_EQ(ok, want != nullptr) << text;
    // The parsed time is compared through FormatCardTime, which writes no leading zeros, so the
    // various spellings end in one form. A refused text has nothing to compare.
    if (ok && want) {
      EXPECT_EQ(FormatCardTime(t), want) << text;
    }
  }
}

TEST(DetailRows, FrontReversedEnglishAboveSeparatorThenBack) {
  CCardRecord card;
  card.Entries[kCatName] = {Entry(L"N1"), Entry(L"N2")};
  card.Entries[kCatEnglishName] = {Entry(L"E1")};
  card.Entries[kCatEmail] = {Entry(L"a@b.c")};
  card.Entries[kCatAddress] = {Entry(L"Back St", 0)};
  const auto rows = FillDetailRows(card);
  ASSERT_EQ(rows.size(), 6u);
  // The English name comes first and the names follow in reverse, N2 before N1. The row with empty
  // label and value separates front from back.
  const std::pair<const wchar_t*, const wchar_t*> want[] = {
      {L"姓名", L"E1"}, {L"姓名", L"N2"}, {L"姓名", L"N1"}, {L"电子邮件", L"a@b.c"}, {L"", L""},
      {L"通讯地址", L"Back St"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, want[i].first) << i;
    EXPECT_EQ(rows[i].value, want[i].second) << i;
  }
  EXPECT_EQ(rows[3].itemData, kDetailMailRow);
  EXPECT_EQ(rows[4].icon, -1);
  // Each copied row is label, tab, value and CRLF, also after the last one.
  EXPECT_EQ(DetailCopyText({rows[0], rows[3]}), L"姓名\tE1\r\n电子邮件\ta@b.c\r\n");

  // Separator rules: none for an empty card or a back-only card, last for a front-only card.
  EXPECT_TRUE(FillDetailRows(CCardRecord{}).empty());
  CCardRecord back;
  back.Entries[kCatFax] = {Entry(L"1", 0)};
  EXPECT_EQ(FillDetailRows(back).size(), 1u);
  CCardRecord front;
  front.Entries[kCatFax] = {Entry(L"1")};
  // The separator comes after the front values even with nothing behind it, so a single front
  // value gives two rows.
  ASSERT_EQ(FillDetailRows(front).size(), 2u);
  EXPECT_EQ(FillDetailRows(front)[1].label, L"");
}

// A run of line breaks becomes one space together with the blanks next to it, and is dropped at
// either end of the text. A blank that does not touch a line break stays.
TEST(DetailRows, CellTextPutsLineBreaksOnOneLine) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"Schillerplatz 130 \r\n10117 Berlin", L"Schillerplatz 130 10117 Berlin"},
      {L"A\r\n\r\n  B\nC\rD", L"A B C D"},
      {L"\r\nA \r\n", L"A"},
      {L"北京市 海淀区", L"北京市 海淀区"},
  };
  for (const auto& [value, cell] : cases) EXPECT_EQ(DetailCellText(value), cell) << value;
}

TEST(DetailRows, LinkTargets) {
  const std::tuple<long, const wchar_t*, const wchar_t*> cases[] = {
      {kDetailMailRow, L"li.si@example.com", L"mailto:li.si@example.com"},
      {kDetailMailRow, L"a b&c@x.cn", L"mailto:a%20b%26c@x.cn"},
      {kDetailMailRow, L"张@x.cn", L"mailto:%E5%BC%A0@x.cn"},
      {kDetailHomePageRow, L"www.Example.com/Path", L"http://www.Example.com/Path"},
      {kDetailHomePageRow, L"HTTP://Example.com/A", L"HTTP://Example.com/A"},
      {kDetailHomePageRow, L"https://example.com", L"https://example.com"},
      {kDetailHomePageRow, L"ftp://example.com", L""},
      {kDetailHomePageRow, L"file:///etc/passwd", L""},
      {kDetailHomePageRow, L"x y", L""},
      {kCatName, L"www.example.com", L""},
      {kDetailMailRow, L"", L""},
  };
  for (const auto& [data, value, want] : cases) EXPECT_EQ(DetailLinkTarget(data, value), want) << value;
}

// A card store that records and fails on request.
class FakeStore : public ICardStore {
 public:
  int InsertCard(CCardRecord& card) override {
    calls.push_back("insert");
    if (fail == "insert") return 0;
    // The id is handed out only on success, so a refused insert leaves the card without one.
    card.CardID = 7;
    return 1;
  }
  int UpdateDetails(CCardRecord&) override {
    calls.push_back("details");
    return fail == "details" ? 0 : 1;
  }
  int TouchLastTime(CCardRecord& card) override {
    calls.push_back("lasttime");
    // The card is changed even when the step then fails. This lets the failure test find out
    // whether the commit puts the old value back.
    card.lasttime = L"now";
    return fail == "lasttime" ? 0 : 1;
  }
  int SaveFirstTime(const CCardRecord& card) override {
    calls.push_back("firsttime");
    savedFirst = card.firsttime;
    return fail == "firsttime" ? 0 : 1;
  }
  void SetImageDirection(int32_t id, int front, int32_t direction) override {
    calls.push_back("direction");
    directions.push_back({id, front, direction});
  }
  // The step to fail, spelled as it is recorded in calls.
  std::string fail;
  std::vector<std::string> calls;
  std::wstring savedFirst;
  std::vector<std::array<int, 3>> directions;
};

class CommitTest : public ::testing::Test {
 protected:
  // Has to be declared before scope_, which is initialised from it: members are set up in the
  // order of their declaration.
  std::shared_ptr<plat::RecordingReporter> messages_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scope_{messages_};
  FakeStore store_;
};

// The first case passes the empty flag together with a card that has a name, so the flag alone
// decides. A refusal gives exactly one message and makes no call to the store, not even for the
// image directions.
TEST_F(CommitTest, RefusalsTellWhyAndStoreNothing) {
  struct Case {
    bool empty;
    const wchar_t* date;
    std::wstring text;
    std::wstring caption;
  };
  const Case cases[] = {
      {true, L"2024-1-1", L"名片内容不允许为空!!", L"提示"},
      {false, L"", L"日期不能为空", L"错误"},
      {false, L"someday", L"日期格式有误!请按如下格式填写:2024-3-7 9:5:0", L"错误"},
  };
  for (const Case& c : cases) {
    // One fixture serves the whole loop, so messages and calls of the previous case have to go
    // first.
    messages_->Clear();
    store_.calls.clear();
    CCardRecord card;
    card.Entries[kCatName] = {Entry(L"x")};
    card.firsttime = c.date;
    CCardRecord current;
    EXPECT_EQ(CommitEditedCard(card, c.empty, current, store_, kNow, 1, 1), CommitResult::kRefused);
    ASSERT_EQ(messages_->Messages().size(), 1u);
    EXPECT_EQ(messages_->Messages()[0].text, c.text);
    EXPECT_EQ(messages_->Messages()[0].caption, c.caption);
    EXPECT_TRUE(store_.calls.empty());
  }
}

TEST_F(CommitTest, NewCardStoredWithItsSourceAndTheDateRewritten) {
  CCardRecord current;
  CCardRecord card = StartEditedCard(current);
  card.Entries[kCatName] = {Entry(L"新人")};
  card.firsttime = L"2024-03-07 09:05:00";
  // Choosing "all cards" is stored as folder 1, since that choice is not a folder of its own in
  // the list of ids.
  SetEditedFolder(card, kFolderAllCards);
  EXPECT_EQ(CommitEditedCard(card, false, current, store_, kNow, 2, 3), CommitResult::kInserted);
  EXPECT_EQ(card.CardID, 7);
  EXPECT_EQ(card.SourceWhere, L"新建名片");
  EXPECT_EQ(card.firsttime, L"2024-3-7 9:5:0");
  // The store sees the rewritten date, so the rewriting has to come before SaveFirstTime.
  EXPECT_EQ(store_.savedFirst, L"2024-3-7 9:5:0");
  EXPECT_EQ(card.FolderIds, std::vector<uint32_t>{1});
  // The directions carry id 7, which exists only once the insert is done, so they must be written
  // after it. The last two arguments of the commit, 2 and 3, go to front and back.
  EXPECT_EQ(store_.directions, (std::vector<std::array<int, 3>>{{7, 1, 2}, {7, 0, 3}}));
}

TEST_F(CommitTest, StoredCardWritesOnlyWhenChangedAndKeepsWhatTheFormDoesNotShow) {
  CCardRecord current = StoredCard();
  current.Entries[kCatName][0].IsPrimary = 1;
  current.Entries[kCatQq] = {Entry(L"10001")};
  FieldRowModel m;
  // LoadCard gets a copy, so that current stays the untouched state the commit compares with.
  CCardRecord shown = current;
  m.LoadCard(shown, kCardEditExisting, kNow);

  CCardRecord card = StartEditedCard(current);
  m.PanelToCard(card);
  SetEditedFolder(card, 1);
  EXPECT_EQ(CommitEditedCard(card, false, current, store_, kNow, 1, 1), CommitResult::kUnchanged);
  // The image directions are written even when no field has changed. They are not part of that
  // comparison.
  EXPECT_EQ(store_.calls, (std::vector<std::string>{"direction", "direction"}));

  store_.calls.clear();
  m.rows[3].entry.Contents = L"13900000000";
  // Starts again from current, so the primary flag and the category the form does not show come
  // from the stored card, while the form supplies only what it displays.
  card = StartEditedCard(current);
  m.PanelToCard(card);
  SetEditedFolder(card, 1);
  EXPECT_EQ(CommitEditedCard(card, false, current, store_, kNow, 1, 1), CommitResult::kUpdated);
  // The order matters: details first, then the two times, and the directions last.
  EXPECT_EQ(store_.calls,
            (std::vector<std::string>{"details", "lasttime", "firsttime", "direction", "direction"}));
  EXPECT_EQ(card.Entries[kCatQq].size(), 1u);
  EXPECT_EQ(card.Entries[kCatName][0].IsPrimary, 1);
  EXPECT_EQ(card.lasttime, L"now");
}

TEST_F(CommitTest, AFailingDatabaseLeavesTheCardsAsTheyWere) {
  for (const char* step : {"insert", "details", "lasttime", "firsttime"}) {
    SCOPED_TRACE(step);
    store_.fail = step;
    messages_->Clear();
    // Only a card without an id is inserted. The other three steps need a stored card, so that the
    // commit takes the update path.
    const bool fresh = std::string(step) == "insert";
    CCardRecord current = fresh ? CCardRecord{} : StoredCard();
    CCardRecord card = StartEditedCard(current);
    // The changed name makes sure there is something to write. Without it a stored card would
    // count as unchanged and the failing step would not be reached.
    card.Entries[kCatName] = {Entry(L"改")};
    card.firsttime = L"2024-3-7 9:5:0";
    SetEditedFolder(card, 1);
    // Copied after the edits and just before the commit, so the comparison shows only what the
    // commit itself did.
    const CCardRecord before = card;
    const CCardRecord currentBefore = current;
    EXPECT_EQ(CommitEditedCard(card, false, current, store_, kNow, 1, 1), CommitResult::kFailed);
    EXPECT_EQ(messages_->Messages().size(), 1u);
    // Steps that succeeded before the failing one may have touched the card already, so the commit
    // has to undo them in memory. The user gets a single message, and current must not take over
    // the edit.
    EXPECT_TRUE(card == before);
    EXPECT_EQ(card.CardID, before.CardID);
    EXPECT_TRUE(current == currentBefore);
  }
}

}  // namespace
