/*
 * Exercises the folder, recycle-bin and search calls of CGlobalCardDb and checks the database rows
 * they leave. A card belongs to folders through CardOptions links: binning marks a link as
 * deleted, restoring clears the mark, and purging removes marked links, then cards left without a
 * link together with their image files. Folders supplies text views of links and folder rows, and
 * RecycleBin adds a main frame whose folder holds the images.
 */
#include <algorithm>

#include "card_db_fixture.h"

namespace {

using Db = CGlobalCardDb;

class Folders : public CardDbTest {
 protected:
  // Gives a card's links as folder:mark pairs, such as 2:-1,3:0 for one link in the bin and one
  // live; the inner ORDER BY keeps the joined text predictable.
  std::wstring Links(int cardId) {
    return ScalarText(
        "SELECT group_concat(OptionID || ':' || IsDeleted) FROM "
        "(SELECT * FROM CardOptions WHERE cardID = ? ORDER BY OptionID)",
        {int64_t{cardId}});
  }
  std::wstring FolderRow(int id) {
    return ScalarText("SELECT OptionName || '/' || IsDeleted FROM Custom WHERE OptionID = ?",
                      {int64_t{id}});
  }
};

TEST_F(Folders, ListAndNumberFolders) {
  std::vector<FolderItem> items;
  EXPECT_EQ(Db::ListFolders(items, 0), 0);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(Db::ListFolders(items, 1), 1);
  // Four folders are listed though the highest id is 5: number 5 is the one through which binned
  // cards are loaded, and DeleteFolder refuses it.
  ASSERT_EQ(items.size(), 4u);
  int32_t maxId = -1;
  ASSERT_EQ(Db::GetMaxFolderId(maxId), 1);
  EXPECT_EQ(maxId, 5);
  ASSERT_EQ(Db::AddFolder(maxId + 1, std::wstring(2000, L'n')), 1);
  ASSERT_EQ(Db::AddFolder(7, L"O'Brien [x]"), 1);  // bound: no quoting needed
  items.clear();
  ASSERT_EQ(Db::ListFolders(items, 0), 1);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].OptionID, 6);
  EXPECT_EQ(std::wcslen(items[0].OptionName), 1023u);
  EXPECT_EQ(std::wstring(items[1].OptionName), L"O'Brien [x]");
}

TEST_F(Folders, AddFolderTakesOverADeletedFolderOfThatName) {
  StoreRaw(1, {{6, 1}}, {{kCatName, L"a"}});
  StoreRaw(2, {{6, 1}, {1, 0}}, {{kCatName, L"b"}});
  Sql("INSERT INTO Custom VALUES (6, 'A', -1)");
  EXPECT_EQ(Db::FolderNameInUse(L"A"), 0);
  // Folder 7 takes the name over from deleted folder 6: the old row goes and its links move to 7
  // with their deleted mark, so the cards stay in the bin.
  ASSERT_EQ(Db::AddFolder(7, L"A"), 1);
  EXPECT_EQ(FolderRow(6), L"<no row>");
  EXPECT_EQ(FolderRow(7), L"A/0");
  EXPECT_EQ(Links(1), L"7:-1");
  EXPECT_EQ(Links(2), L"1:0,7:-1");
  EXPECT_EQ(Db::FolderNameInUse(L"A"), 1);
  EXPECT_EQ(Db::FolderNameInUse(L"a"), 1);  // names are compared without regard to case

  struct Case {
    int id;
    const wchar_t* name;
  };
  // Refused in turn: a live name, the same name in another case, the name of an initial folder,
  // and an id already taken.
  const Case refused[] = {{8, L"A"}, {8, L"a"}, {8, L"默认名片夹"}, {7, L"New"}};
  for (const auto& tc : refused) {
    EXPECT_EQ(Db::AddFolder(tc.id, tc.name), 0) << tc.id;
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM Custom"), 6);
  EXPECT_EQ(FolderRow(7), L"A/0");
}

TEST_F(Folders, RenameTakesOverADeletedNameAndRefusesLiveOnes) {
  Sql("INSERT INTO Custom VALUES (6, 'Old', -1), (7, 'Mine', 0), (8, 'Live', 0)");
  StoreRaw(1, {{6, 1}}, {{kCatName, L"a"}});
  ASSERT_EQ(Db::RenameFolder(7, L"Old"), 1);
  EXPECT_EQ(FolderRow(7), L"Old/0");
  EXPECT_EQ(FolderRow(6), L"<no row>");
  EXPECT_EQ(Links(1), L"7:-1");
  EXPECT_EQ(Db::RenameFolder(7, L"Live"), 0);
  EXPECT_EQ(Db::RenameFolder(7, L"商务"), 0);
  EXPECT_EQ(FolderRow(7), L"Old/0");
  // A change of case matches the folder's own name, which must not count as a name already in use.
  ASSERT_EQ(Db::RenameFolder(7, L"OLD"), 1);
  EXPECT_EQ(FolderRow(7), L"OLD/0");
}

TEST_F(Folders, DeleteAndEnsureFolders) {
  Sql("INSERT INTO Custom VALUES (6, 'Trips', 0)");
  StoreRaw(1, {{6, 0}, {2, 0}}, {{kCatName, L"a"}});
  EXPECT_EQ(Db::DeleteFolder(5), -1);
  EXPECT_EQ(Db::DeleteFolder(0), -1);
  ASSERT_EQ(Db::DeleteFolder(6), 1);
  EXPECT_EQ(Links(1), L"2:0,6:-1");
  EXPECT_EQ(FolderRow(6), L"Trips/-1");

  int32_t id = 0;
  // EnsureFolder revives the deleted Trips under its old id, numbers an unknown name one above the
  // highest id, 6 + 1 = 7, and returns the existing id for a live name.
  ASSERT_EQ(Db::EnsureFolder(id, L"Trips"), 1);
  EXPECT_EQ(id, 6);
  EXPECT_EQ(FolderRow(6), L"Trips/0");
  ASSERT_EQ(Db::EnsureFolder(id, L"Golf"), 1);
  EXPECT_EQ(id, 7);
  ASSERT_EQ(Db::EnsureFolder(id, L"朋友"), 1);
  EXPECT_EQ(id, 2);
}

class RecycleBin : public Folders {
 protected:
  TestFrame frame;
  void SetUp() override {
    frame.folder = folder.Path().wstring();
    // The host is read, changed and set again so that its other settings stay as they were. It
    // holds the address of frame, which is therefore a fixture member and not a local.
    CardDbHost host = GetCardDbHost();
    host.mainFrame = &frame;
    SetCardDbHost(host);
  }
  void WriteImageSet(const std::string& base) {
    // Seven files belong to one image name; the file counts in the tests are multiples of this, so
    // a change here changes them too.
    for (const char* suffix : {"Thum.jpg", ".bmp", ".jpg", ".txt", ".chr", ".sim", ".trc"})
      folder.WriteFile("Image/" + base + suffix, "x");
  }
  size_t ImageFiles() {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(folder / "Image")) n += e.is_regular_file();
    return n;
  }
};

TEST_F(RecycleBin, RecycleRestoreAndPurgeRound) {
  StoreRaw(1, {{2, 0}, {3, 0}}, {{kCatName, L"both"}});
  StoreRaw(2, {{2, 0}}, {{kCatName, L"only"}});
  Sql("UPDATE main SET FirstImage = 'one.jpg', SecondImage = 'one_B.jpg' WHERE cardID = 1");
  Sql("UPDATE main SET FirstImage = 'two.jpg', SecondImage = '../../escape.jpg' WHERE cardID = 2");
  WriteImageSet("one");
  WriteImageSet("one_B");
  WriteImageSet("two");
  folder.WriteFile("escape.jpg", "keep");

  // Source folder 2 limits the move to that link, so card 1 stays live in folder 3.
  ASSERT_EQ(Db::MoveToRecycleBin({1, 2}, 2), 1);
  EXPECT_EQ(Links(1), L"2:-1,3:0");
  CCardRecord card;
  EXPECT_EQ(Db::LoadCard(1, 5, card), 1);  // in the bin and still live in folder 3
  EXPECT_EQ(Db::LoadCardById(1, card), 1);

  int32_t back = 7;
  ASSERT_EQ(Db::RestoreFromRecycleBin({2}, back), 1);
  EXPECT_EQ(back, 0);  // no folder came back
  EXPECT_EQ(Links(2), L"2:0");
  ASSERT_EQ(Db::MoveToRecycleBin({2}, 0), 1);

  // Card 1 loses its marked link and survives through folder 3. Card 2 has no live link, so its
  // main row, details and files go: 21 files less 7 leaves 14.
  ASSERT_EQ(Db::PurgeFromRecycleBin({1, 2}), 1);
  EXPECT_EQ(Links(1), L"3:0");
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM Detail WHERE cardID = 2"), 0);
  EXPECT_EQ(ImageFiles(), 14u);  // card 1's two sets stay; card 2's set is gone
  EXPECT_FALSE(std::filesystem::exists(folder / "Image" / "twoThum.jpg"));
  EXPECT_TRUE(std::filesystem::exists(folder / "escape.jpg"));
}

TEST_F(RecycleBin, DeletedFoldersComeBackAndGoWithTheirCards) {
  Sql("INSERT INTO Custom VALUES (6, 'Trips', 0)");
  StoreRaw(1, {{6, 0}}, {{kCatName, L"a"}});
  StoreRaw(2, {{6, 0}}, {{kCatName, L"b"}});
  ASSERT_EQ(Db::DeleteFolder(6), 1);
  int32_t back = 1;
  // Deleting the folder also binned both cards' links. A restored card needs a live folder to
  // return to, so the folder is revived and back reports 1.
  ASSERT_EQ(Db::RestoreFromRecycleBin({1}, back), 1);
  EXPECT_EQ(back, 1);
  EXPECT_EQ(FolderRow(6), L"Trips/0");
  ASSERT_EQ(Db::DeleteFolder(6), 1);
  // Once its last linked cards are purged, the deleted folder has nothing left to restore and its
  // own row goes too.
  ASSERT_EQ(Db::PurgeFromRecycleBin({1, 2}), 1);
  EXPECT_EQ(FolderRow(6), L"<no row>");
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 0);

  // Without a main window the rows go and the files stay.
  SetCardDbHost(CardDbHost());
  StoreRaw(3, {{1, 1}}, {{kCatName, L"c"}});
  Sql("UPDATE main SET FirstImage = 'three.jpg' WHERE cardID = 3");
  WriteImageSet("three");
  ASSERT_EQ(Db::EmptyRecycleBin(), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 0);
  EXPECT_EQ(ImageFiles(), 7u);
}

TEST_F(RecycleBin, SingleCardForms) {
  StoreRaw(1, {{2, 0}, {3, 0}}, {{kCatName, L"a"}});
  Sql("UPDATE main SET FirstImage = 'a.jpg' WHERE cardID = 1");
  WriteImageSet("a");
  ASSERT_EQ(Db::SendCardToRecycleBin(1, 2), 1);
  EXPECT_EQ(Links(1), L"2:-1,3:0");
  // The live link to folder 3 remains, so this clear removes one link and no file. The last clear
  // in the test finds no live link and removes the card with its seven files.
  ASSERT_EQ(Db::ClearCardFromRecycleBin(1), 1);
  EXPECT_EQ(Links(1), L"3:0");
  EXPECT_EQ(ImageFiles(), 7u);
  ASSERT_EQ(Db::SendCardToRecycleBin(1, 0), 1);
  int32_t back = 5;
  ASSERT_EQ(Db::BringCardBack(1, back), 1);
  EXPECT_EQ(back, 0);
  ASSERT_EQ(Db::SendCardToRecycleBin(1, 0), 1);
  ASSERT_EQ(Db::ClearCardFromRecycleBin(1), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 0);
  EXPECT_EQ(ImageFiles(), 0u);
}

TEST_F(RecycleBin, MoveToFolder) {
  StoreRaw(1, {{2, 0}, {3, 0}}, {{kCatName, L"a"}});
  StoreRaw(2, {{1, 0}}, {{kCatName, L"b"}});
  StoreRaw(3, {{4, 0}}, {{kCatName, L"c"}});
  StoreRaw(4, {{2, 0}}, {{kCatName, L"d"}});
  EXPECT_EQ(Db::MoveToFolder({1}, 2, 3), 1);  // already in 3: keeps only that link
  EXPECT_EQ(Links(1), L"3:0");
  EXPECT_EQ(Db::MoveToFolder({2}, 0, 3), 1);  // sorted out of the default folder
  EXPECT_EQ(Links(2), L"3:0");
  // Card 3 gains a link and ends in both 1 and 4, unlike card 2 above, which left folder 1.
  EXPECT_EQ(Db::MoveToFolder({3}, 0, 1), 1);
  EXPECT_EQ(Links(3), L"1:0,4:0");
  EXPECT_EQ(Db::MoveToFolder({4}, 2, 6), 1);
  EXPECT_EQ(Links(4), L"6:0");
  // A move that fails for another reason keeps the card's link.
  Sql("CREATE TRIGGER refuse_move BEFORE UPDATE ON CardOptions WHEN NEW.OptionID = 9 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The result is 1 although the trigger refuses the update, so the link itself has to be checked.
  EXPECT_EQ(Db::MoveToFolder({4}, 6, 9), 1);
  EXPECT_EQ(Links(4), L"6:0");
}

TEST_F(RecycleBin, ManyIdsAreHandledInGroups) {
  Sql("BEGIN");
  std::vector<uint32_t> ids;
  for (int i = 1; i <= 120; ++i) {
    StoreRaw(i, {{1, 0}}, {{kCatName, L"张三"}});
    ids.push_back(static_cast<uint32_t>(i));
  }
  Sql("COMMIT");
  ASSERT_EQ(Db::MoveToRecycleBin(ids, 1), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM CardOptions WHERE IsDeleted <> 0"), 120);
  std::vector<std::wstring> names;
  ASSERT_EQ(Db::GetCardNames(ids, names), 1);
  EXPECT_EQ(names.size(), 120u);
}

TEST_F(RecycleBin, AGroupThatFailsLeavesEveryCardInPlace) {
  Sql("BEGIN");
  std::vector<uint32_t> ids;
  for (int i = 1; i <= 120; ++i) {
    StoreRaw(i, {{1, 0}}, {{kCatName, L"张三"}});
    ids.push_back(static_cast<uint32_t>(i));
  }
  Sql("COMMIT");
  // Card 7 sits in the first group of ids; the later groups would succeed on their own.
  Sql("CREATE TRIGGER refuse_bin BEFORE UPDATE ON CardOptions WHEN OLD.cardID = 7 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The groups share one outcome: the refusal for card 7 also leaves the cards of the other groups
  // unmarked.
  EXPECT_EQ(Db::MoveToRecycleBin(ids, 1), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM CardOptions WHERE IsDeleted <> 0"), 0);
  EXPECT_EQ(Db::MoveToRecycleBin({}, 1), 1);
}

TEST_F(Folders, SearchTextAndNames) {
  struct Case {
    std::wstring text;
    int valid;
  };
  // Apostrophes, left brackets and embedded null characters are refused. The explicit length of 3
  // keeps the null inside the string, where a plain literal would end at it.
  const Case cases[] = {{L"", 1},      {L"张三", 1},         {L"张'", 0},
                        {L"[a", 0},    {std::wstring(L"a\0b", 3), 0}, {L"a]%_", 1}};
  for (const auto& tc : cases) EXPECT_EQ(Db::IsValidSearchText(tc.text), tc.valid);

  StoreRaw(1, {{1, 0}}, {{kCatName, L"张 三"}, {kCatCompany, L"张三 Ltd"}});
  StoreRaw(2, {{1, 0}}, {{kCatName, L"John"}, {kCatRemark, L"100% sure"}});
  StoreRaw(3, {{1, 0}}, {{kCatName, L"  "}, {kCatRemark, L"1000 sure"}});
  std::vector<uint32_t> ids;
  ASSERT_EQ(Db::FindCardsByText(L"张", ids), 1);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1}));
  ids.clear();
  // As a wildcard the % would also match card 3's 1000 sure, so the single hit proves a literal
  // match.
  ASSERT_EQ(Db::FindCardsByText(L"0% s", ids), 1);  // % is plain text
  EXPECT_EQ(ids, (std::vector<uint32_t>{2}));
  ids.clear();
  EXPECT_EQ(Db::FindCardsByText(L"J_hn", ids), 0);
  ASSERT_EQ(Db::FindCardsByText(L"SURE", ids), 1);
  EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3}));

  std::vector<std::wstring> names;
  // Spaces are taken out, so the first name comes back joined and the blank one as an empty text.
  // John yields no entry, which is why card 2 alone returns 0. Sorting frees the check from row
  // order.
  ASSERT_EQ(Db::GetCardNames({1, 2, 3}, names), 1);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"张三"}));
  names.clear();
  EXPECT_EQ(Db::GetCardNames({2}, names), 0);
}

}  // namespace
