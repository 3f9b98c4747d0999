/*
 * Checks the data side of the card list without a window or a database: how a card becomes cell
 * texts and an icon, which columns show, how texts sort, and how rows are dropped. Cards are built
 * by hand, and a ColumnVisibility decides which of their texts end up in a row. CardRowModel then
 * keeps rows and records that refer to each other, a link that has to hold after each sort and
 * drop. The tests share no state, and the one that reads settings uses a profile in its own
 * temporary folder.
 */
#include "views/card_rows.h"

#include <gtest/gtest.h>

#include "plat/profile.h"
#include "temp_program_folder.h"

namespace {

// The second argument is the side of the card: 1 for the front, 0 for the back.
CFieldEntry Entry(const std::wstring& text, int front = 1) {
  CFieldEntry e;
  e.Contents = text;
  e.isFirst = front;
  return e;
}

ColumnVisibility Defaults() {
  ColumnVisibility v{};
  for (size_t i = 0; i < v.size(); ++i) v[i] = kColumnSettings[i].defaultShown;
  return v;
}

// Reduces a comparison to -1, 0 or 1, since only its sign matters: 5 gives 1 - 0 = 1 and -5 gives
// 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CardRowsTest, SortTextFoldsOnlyAsciiLettersAndOrdersByUtf16Units) {
  struct Case {
    std::wstring a, b;
    int expected;
  };
  const Case cases[] = {
      {L"Hello", L"hELLO", 0},
      {L"abc", L"ABD", -1},
      {L"B", L"a", 1},
      {L"ab", L"abc", -1},
      {L"", L"", 0},
      {L"_", L"A", -1},            // A folds to a (0x61), above _ (0x5F)
      {L"\u00C4", L"a", 1},        // only A-Z fold
      {L"\u00E4", L"\u00C4", 1},   // no folding outside A-Z
      {L"\u5F20", L"\u674E", -1},  // Chinese by code point
      {L"\U0001F600", L"\uFFFD", -1},  // a surrogate pair sorts below U+E000..U+FFFF
      {L"\U0001F600", L"\U0001F601", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareSortText(c.a, c.b)), c.expected) << c.a.size() << " " << c.b.size();
    // Swapping the texts must flip the sign; a sort could not rely on the comparison otherwise.
    EXPECT_EQ(Sign(CompareSortText(c.b, c.a)), -c.expected);
  }
}

TEST(CardRowsTest, EachColumnStartsDescendingAndAlternatesOnItsOwn) {
  SortDirections d;
  EXPECT_FALSE(d.Click(3));
  EXPECT_TRUE(d.Click(3));
  EXPECT_FALSE(d.Click(5));  // another column keeps its own direction
  EXPECT_FALSE(d.Click(3));
  EXPECT_EQ(d.SortedColumn(), 3);
  EXPECT_FALSE(d.Click(17));
  // The second click on column 5 is ascending although columns 3 and 17 were clicked in between.
  // The && makes the click happen before Ascending() is asked.
  EXPECT_TRUE(d.Click(5) && d.Ascending());
}

// While the back column is hidden, the main column also shows a back entry. Once it is visible,
// the back entry appears only there and the main column stays empty.
TEST(CardRowsTest, NameAndCompanyCellsFollowTheSideRule) {
  CCardRecord backName;
  backName.Entries[kCatName] = {Entry(L"Back", 0)};
  CCardRecord englishOnly;
  englishOnly.Entries[kCatEnglishName] = {Entry(L"Eng", 1)};
  CCardRecord both;
  // The back entry stands first on purpose: the cell must go by side and not by position, so the
  // name column gives F0.
  both.Entries[kCatName] = {Entry(L"B0", 0), Entry(L"F0", 1)};
  both.Entries[kCatEnglishName] = {Entry(L"E", 1)};
  CCardRecord englishBack;
  englishBack.Entries[kCatEnglishName] = {Entry(L"EB", 0)};
  // Here the side outranks the category: the English company on the front beats the company on the
  // back, even while the back column is hidden.
  CCardRecord companies;
  companies.Entries[kCatCompany] = {Entry(L"Co", 0)};
  companies.Entries[kCatEnglishCompany] = {Entry(L"Co14", 1)};

  ColumnVisibility partnerHidden = Defaults();  // the back columns are hidden by default
  ColumnVisibility partnerShown = Defaults();
  partnerShown[kColNameBack] = 1;
  partnerShown[kColCompanyBack] = 1;
  struct Case {
    const CCardRecord* card;
    int setting;
    const ColumnVisibility* v;
    std::wstring expected;
  };
  const Case cases[] = {
      {&backName, kColName, &partnerHidden, L"Back"},
      {&backName, kColName, &partnerShown, L""},
      {&backName, kColNameBack, &partnerShown, L"Back"},
      {&englishOnly, kColName, &partnerHidden, L"Eng"},
      {&englishOnly, kColNameBack, &partnerShown, L""},
      {&englishBack, kColName, &partnerHidden, L"EB"},
      {&englishBack, kColNameBack, &partnerShown, L"EB"},
      {&both, kColName, &partnerShown, L"F0"},  // own category before the English one
      {&both, kColNameBack, &partnerShown, L"B0"},
      {&companies, kColCompany, &partnerShown, L"Co14"},
      {&companies, kColCompany, &partnerHidden, L"Co14"},
      {&companies, kColCompanyBack, &partnerShown, L"Co"},
      {&companies, kColName, &partnerHidden, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CardCellText(*c.card, c.setting, *c.v), c.expected) << c.setting;
}

TEST(CardRowsTest, OtherCellsTakeTheFirstEntryOfTheirCategory) {
  CCardRecord card;
  // The back entry comes first and wins, so unlike names and companies this column ignores the
  // side.
  card.Entries[kCatMobile] = {Entry(L"139", 0), Entry(L"138")};
  card.Entries[kCatRemark] = {Entry(L"note")};
  card.Entries[kCatPostCode] = {Entry(L"100080")};
  card.Entries[kCatInstantMessaging] = {Entry(L"im")};
  card.firsttime = L"2024-01-01";
  card.lasttime = L"2024-02-02";
  const ColumnVisibility v = Defaults();
  EXPECT_EQ(CardCellText(card, 6, v), L"139");
  EXPECT_EQ(CardCellText(card, 12, v), L"note");
  EXPECT_EQ(CardCellText(card, 14, v), L"100080");
  EXPECT_EQ(CardCellText(card, kColMessenger, v), L"im");
  EXPECT_EQ(CardCellText(card, 8, v), L"");
  EXPECT_EQ(CardCellText(card, kColCreateTime, v), L"2024-01-01");
  EXPECT_EQ(CardCellText(card, kColModifyTime, v), L"2024-02-02");
  // The backup column has no text of its own; its state shows as the row's icon.
  EXPECT_EQ(CardCellText(card, kColBackup, v), L"");
}

TEST(CardRowsTest, RowHoldsTheVisibleCellsInOrderAndTheBackupIcon) {
  CCardRecord card;
  card.CardID = 7;
  card.backupstatus = 2;
  card.Entries[kCatName] = {Entry(L"Zhang")};
  card.Entries[kCatAddress] = {Entry(L"Road 1")};
  ColumnVisibility v{};
  v[kColBackup] = 1;
  v[kColName] = 1;
  v[7] = 1;  // telephone, empty
  v[15] = 1;
  v[kColNameBack] = 2;  // anything but 1 hides
  const CardRow row = MakeCardRow(card, v);
  EXPECT_EQ(row.cardId, 7);
  EXPECT_EQ(row.icon, 2);
  EXPECT_EQ(row.Cell(0), L"");
  EXPECT_EQ(row.Cell(1), L"Zhang");
  // A visible column without an entry still takes up a cell. Without it, the address of setting 15
  // would slide from cell 3 to cell 2.
  EXPECT_EQ(row.Cell(2), L"");
  EXPECT_EQ(row.Cell(3), L"Road 1");
  EXPECT_EQ(row.Cell(4), L"");  // past the last column
  EXPECT_EQ(VisibleSettings(v), (std::vector<int>{0, 1, 7, 15}));

  v[kColBackup] = 0;
  EXPECT_EQ(MakeCardRow(card, v).icon, 0);
  v[kColBackup] = 1;
  // A status outside the known icons falls back to 0, even with the column visible.
  card.backupstatus = 9;
  EXPECT_EQ(MakeCardRow(card, v).icon, 0);
}

TEST(CardRowsTest, FolderTest) {
  CCardRecord none, inTwo;
  inTwo.FolderIds = {2, 7};
  // A card without any folder ids counts as being in whichever folder is asked for.
  EXPECT_TRUE(CardInFolder(none, 3));
  EXPECT_TRUE(CardInFolder(inTwo, kFolderAllCards));
  EXPECT_TRUE(CardInFolder(inTwo, 7));
  EXPECT_FALSE(CardInFolder(inTwo, 3));
}

TEST(CardRowsTest, ColumnSettingsComeFromTheProfileWithDefaults) {
  TempProgramFolder folder;
  plat::Profile profile(folder / "p.ini");
  // The profile is still empty, so each column takes its default.
  ColumnVisibility v = LoadColumnVisibility(profile);
  EXPECT_EQ(v, Defaults());
  EXPECT_EQ(VisibleSettings(v).size(), 13u);
  profile.WriteInt(kColumnSection, L"EMAIL", 0);
  profile.WriteInt(kColumnSection, L"ZIP", 1);
  v = LoadColumnVisibility(profile);
  EXPECT_EQ(v[8], 0);
  EXPECT_EQ(v[14], 1);
}

CardRowModel ModelOf(const std::vector<std::pair<int, std::wstring>>& cards) {
  CardRowModel m;
  for (auto& [id, text] : cards) {
    CardRow r;
    r.cardId = id;
    // All cells of a row share one string, each closed by a null character; these rows have a
    // single cell, column 0.
    r.cells = text + L'\0';
    m.Append(std::move(r));
  }
  return m;
}

// Follows the link both ways: from the row to its record by index, and from the record back to the
// row's present place.
void ExpectRecordsFollowRows(const CardRowModel& m) {
  for (size_t i = 0; i < m.Size(); ++i) {
    const ListItemRecord& r = m.Records()[static_cast<size_t>(m.Row(i).record)];
    EXPECT_EQ(r.CardID, m.Row(i).cardId);
    EXPECT_EQ(r.row, static_cast<int>(i));
  }
}

TEST(CardRowsTest, SortingMovesRowsWithTheirRecords) {
  CardRowModel m = ModelOf({{1, L"b"}, {2, L"C"}, {3, L"a"}, {4, L"B"}});
  m.SortByColumn(0, false);
  EXPECT_EQ(m.Row(0).cardId, 2);
  EXPECT_EQ(m.Row(3).cardId, 3);
  ExpectRecordsFollowRows(m);
  EXPECT_EQ(m.FindCardRow(3), 3);
  m.SortByColumn(0, true);
  std::vector<int> ids;
  for (size_t i = 0; i < m.Size(); ++i) ids.push_back(m.Row(i).cardId);
  // b and B compare equal, and cards 1 and 4 keep the order in which they were added.
  EXPECT_EQ(ids, (std::vector<int>{3, 1, 4, 2}));  // equal texts both stay
  ExpectRecordsFollowRows(m);
  // Records keep the row they were inserted at.
  EXPECT_EQ(m.Records()[static_cast<size_t>(m.Row(0).record)].insertRow, 2);

  CardRowModel empty;
  empty.SortByColumn(4, true);
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_EQ(empty.FindCardRow(1), -1);
}

TEST(CardRowsTest, DroppingRowsRenumbersTheRecords) {
  CardRowModel m = ModelOf({{10, L"a"}, {11, L"b"}, {12, L"c"}, {13, L"d"}, {14, L"e"}});
  m.SortByColumn(0, false);  // 14 13 12 11 10
  // The numbers mean rows before the drop, in any order: 3 is card 11 and 0 is card 14. The
  // repeated 3 removes nothing more and 99 is past the end, so 13, 12 and 10 remain.
  m.DropRows({3, 0, 99, 3});
  ASSERT_EQ(m.Size(), 3u);
  EXPECT_EQ(m.Row(0).cardId, 13);
  EXPECT_EQ(m.Row(2).cardId, 10);
  ExpectRecordsFollowRows(m);
  // Dropping also closes the gaps among the records, leaving record i with row i.
  for (size_t i = 0; i < m.Size(); ++i) EXPECT_EQ(m.Row(i).record, static_cast<int>(i));
  EXPECT_EQ(m.FindCardRow(11), -1);
}

// The old row is kept if it still exists, otherwise the last one is taken: row 2 with 3 left stays
// 2, with 2 left becomes 1. Row 1 goes to 0 even with 9 left, and -1 means that no row remains.
TEST(CardRowsTest, RowAfterDrop) {
  struct Case {
    int old;
    size_t left;
    int expected;
  };
  const Case cases[] = {
      {1, 9, 0},  // from row 1, row 0
      {0, 9, 0},  {5, 9, 5},  // from row 5, the card that moved up into row 5
      {9, 9, 8},  // from the last row, the new last row
      {2, 3, 2},  {2, 2, 1}, {4, 0, -1}, {0, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(RowAfterDrop(c.old, c.left), c.expected) << c.old;
}

}  // namespace
