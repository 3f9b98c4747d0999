/*
 * Tests card storage, look-up and deletion through CCardDatabase on real database files. Many
 * steps write through the object and then check the rows with separate queries, so an error in the
 * object's reading code cannot hide one in its writing code. The first fixture covers the object's
 * operations in general; the second closes the module's connection in its set-up, so what works
 * there must run on the object's own connection.
 */
#include "card_db_fixture.h"

#include <algorithm>

namespace {

class CardDatabase : public CardDbTest {};

using Frame = TestFrame;

TEST_F(CardDatabase, InsertCardTakesTheNextIdAndStoresTheCard) {
  CCardDatabase db(DbPath());
  ASSERT_EQ(db.opened, 1);
  CCardRecord card = MakeCard({{kCatName, L"Ann"}, {kCatRemark, L"gone"}, {kCatRemark, L"kept"}},
                              {1, 4});
  // The deleted mark keeps this remark out of Detail, so the look-up below finds a single
  // ContentID for the class.
  card.Entries[kCatRemark][0].IsDeleted = -1;
  // The insert does not take this value over: the row is expected to hold 0.
  card.backupstatus = 3;
  card.SourceWhere = std::wstring(50, L'w');
  card.firsttime = L"2022-02-03 04:05:06";
  card.FirstImage = L"f.jpg";
  ASSERT_EQ(db.InsertCard(card), 1);
  EXPECT_EQ(card.CardID, 1);  // empty main
  EXPECT_EQ(ScalarText("SELECT group_concat(ContentID) FROM Detail WHERE ClassID = 12"), L"1");
  EXPECT_EQ(Scalar("SELECT backupstatus FROM main WHERE cardID = 1"), 0);
  EXPECT_EQ(ScalarText("SELECT SourceWhere FROM main WHERE cardID = 1"), std::wstring(50, L'w'));
  EXPECT_EQ(ScalarText("SELECT firsttime FROM main WHERE cardID = 1"), L"2022-02-03 04:05:06");
  EXPECT_EQ(ScalarText("SELECT FirstImage FROM main WHERE cardID = 1"), L"f.jpg");

  Sql("INSERT INTO main (cardID) VALUES (40)");  // the largest id counts, not the gaps
  CCardRecord next = MakeCard({{kCatName, L"Bo"}});
  // 50 characters fit, as shown above; with one more the text is dropped whole, in the record as
  // well as in the row, not cut to 50.
  next.SourceWhere = std::wstring(51, L'w');
  ASSERT_EQ(db.InsertCard(next), 1);
  EXPECT_EQ(next.CardID, 41);
  EXPECT_EQ(next.SourceWhere, L"");
  EXPECT_EQ(ScalarText("SELECT SourceWhere FROM main WHERE cardID = 41"), L"");
}

// The text is treated in two stages: apostrophes and opening brackets leave the record itself,
// while double quotes turn into blanks just in the stored row.
TEST_F(CardDatabase, FieldTextsAreCleanedCutAndQuotesBlanked) {
  CCardDatabase db(DbPath());
  std::wstring long300 = L"\"" + std::wstring(299, L'z');
  CCardRecord card = MakeCard(
      {{kCatTitle, L"it's \"ok\""}, {kCatTitle, L"'['"}, {kCatTitle, long300}, {kCatTitle, L"a\nb"}});
  ASSERT_EQ(db.InsertCard(card), 1);
  EXPECT_EQ(card.Entries[kCatTitle][0].Contents, L"its \"ok\"");  // the record is cleaned
  plat::db::Recordset rs;
  ASSERT_TRUE(side.Query("SELECT ContentID, Contents FROM Detail ORDER BY ContentID", {}, rs));
  ASSERT_EQ(rs.RowCount(), 3u);
  EXPECT_EQ(rs.GetText("Contents"), L"its  ok ");
  rs.MoveNext();
  EXPECT_EQ(rs.GetInt("ContentID"), 2);
  // 300 characters go in and 249 come out: the quote as a blank and 248 of the 299 z's.
  EXPECT_EQ(rs.GetText("Contents"), L" " + std::wstring(248, L'z'));
  rs.MoveNext();
  EXPECT_EQ(rs.GetText("Contents"), L"a\r\nb");
}

TEST_F(CardDatabase, FailuresStoreNothing) {
  CCardDatabase db(DbPath());
  CCardRecord card = MakeCard({{kCatName, L"Ann"}});
  // An open result blocks the id look-up: nothing is stored, certainly not card 0.
  ASSERT_EQ(db.OpenRecordset("SELECT * FROM Custom"), 1);
  EXPECT_EQ(db.NextCardId(), 0);
  EXPECT_EQ(db.InsertCard(card), 0);
  db.CloseRecordset();

  // A creation time that cannot be written, or a field row that fails, undoes the whole card.
  CCardRecord badTime = MakeCard({{kCatName, L"Ann"}});
  badTime.firsttime = L"not a date";
  EXPECT_EQ(db.InsertCard(badTime), 0);
  EXPECT_EQ(badTime.CardID, 0);
  // The trigger refuses a single row of the card, so the counts below are 0 only if whatever was
  // stored with it in main, CardOptions and Detail is undone too.
  Sql("CREATE TRIGGER fail_detail BEFORE INSERT ON Detail WHEN NEW.Contents = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  CCardRecord badRow = MakeCard({{kCatName, L"Ann"}, {kCatRemark, L"boom"}}, {1, 2});
  EXPECT_EQ(db.InsertCard(badRow), 0);
  EXPECT_EQ(badRow.CardID, 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM CardOptions"), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM Detail"), 0);

  CCardDatabase closed;
  EXPECT_EQ(closed.InsertCard(card), 0);
  EXPECT_EQ(closed.OpenRecordset("SELECT 1"), 0);
  EXPECT_EQ(closed.Execute("SELECT 1"), 0);
}

TEST_F(CardDatabase, LoadCardReadsFoldersFromItsOwnFile) {
  folder.CopyFromBuild("kelva.mdb");
  std::filesystem::copy_file(folder / "kelva.mdb", folder / "other.mdb");
  CCardDatabase other((folder / "other.mdb").wstring());
  CCardRecord card = MakeCard({{kCatName, L"Own"}}, {2, 3});
  ASSERT_EQ(other.InsertCard(card), 1);
  // The global connection's file has no such card; it must not be asked.
  StoreRaw(card.CardID, {{4, 0}}, {{kCatName, L"Global"}});

  CCardRecord read;
  // Both files hold this card id. A read through the wrong connection would give Global and folder
  // 4.
  ASSERT_EQ(other.LoadCard(card.CardID, 1, read), 1);
  EXPECT_EQ(read.Entries[kCatName][0].Contents, L"Own");
  EXPECT_EQ(read.FolderIds, (std::vector<uint32_t>{2, 3}));
  CGlobalCardDb::CloseDatabase();
  CCardRecord again;
  ASSERT_EQ(other.LoadCard(card.CardID, 1, again), 1);
  EXPECT_EQ(again.FolderIds, (std::vector<uint32_t>{2, 3}));
  CCardRecord recycled;
  // With 5 as the second argument the card is found once one of its links is marked deleted, here
  // the one to folder 3, while the link to folder 2 stays live.
  EXPECT_EQ(other.LoadCard(card.CardID, 5, recycled), 0);
  other.Execute("UPDATE CardOptions SET IsDeleted = -1 WHERE OptionID = 3");
  EXPECT_EQ(other.LoadCard(card.CardID, 5, recycled), 1);
  EXPECT_EQ(recycled.Entries[kCatName][0].IsDeleted, -1);
}

TEST_F(CardDatabase, FramesAndOpening) {
  Frame frame;
  frame.folder = folder.Path().wstring();
  CCardDatabase byFrame(&frame);
  EXPECT_EQ(byFrame.opened, 1);
  CCardRecord card = MakeCard({{kCatName, L"Ann"}});
  EXPECT_EQ(byFrame.InsertCardForFrame(card, nullptr, 0), 0);
  Frame noFolder;
  EXPECT_EQ(byFrame.InsertCardForFrame(card, &noFolder, 0), 0);
  EXPECT_EQ(byFrame.InsertCardForFrame(card, &frame, 0), 1);
  // A null frame and a frame without a folder were refused above, so a count of 1 also shows that
  // they stored nothing.
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 1);
  // A card the program made itself is created now; a card that says when it was made keeps it.
  EXPECT_EQ(Scalar("SELECT count(*) FROM main WHERE firsttime IS NOT NULL "
                   "AND abs(strftime('%s', firsttime) - strftime('%s', 'now', 'localtime')) < 60"),
            1);
  CCardRecord dated = MakeCard({{kCatName, L"Bo"}});
  dated.firsttime = L"2020-02-03 04:05:06";
  EXPECT_EQ(byFrame.InsertCardForFrame(dated, &frame, 0), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM main WHERE firsttime = '2020-02-03 04:05:06'"), 1);

  // A frame without a folder fails quietly, whereas the path below that cannot be opened is
  // reported once, with its full text.
  CCardDatabase none(&noFolder);
  EXPECT_EQ(none.opened, 0);
  EXPECT_TRUE(reporter->Messages().empty());

  std::wstring missing = (folder / "nowhere" / "kelva.mdb").wstring();
  CCardDatabase bad(missing);
  EXPECT_EQ(bad.opened, 0);
  ASSERT_EQ(reporter->Messages().size(), 1u);
  EXPECT_EQ(reporter->Messages()[0].text, L"连接数据库" + missing + L"失败!");
  EXPECT_EQ(bad.InsertCard(card), 0);
  EXPECT_EQ(bad.Close(), 1);
  EXPECT_EQ(bad.Close(), 1);
}

}  // namespace

namespace {

TEST_F(CardDatabase, WholeDatabaseOperations) {
  CCardDatabase db(DbPath());
  EXPECT_EQ(db.CountCards(), 0);
  StoreRaw(1, {{2, 0}, {3, 0}}, {{kCatName, L"a"}});
  StoreRaw(2, {{5, 1}}, {{kCatName, L"only recycled"}});
  StoreRaw(3, {{3, 0}}, {{kCatName, L"c"}});
  Sql("UPDATE main SET firsttime = '2020-01-02 03:04:05', FirstImage = 'a.jpg', "
      "SecondImage = 'b.jpg' WHERE cardID = 1");
  // Both counts take in card 2, whose one link is recycled; LoadAllCards does not.
  EXPECT_EQ(db.CountCards(), 3);
  int32_t count = -1;
  EXPECT_EQ(db.CountAllCards(count), 1);
  EXPECT_EQ(count, 3);

  std::vector<CCardRecord> cards;
  ASSERT_EQ(db.LoadAllCards("SELECT CardID FROM main ORDER BY CardID", cards), 1);
  ASSERT_EQ(cards.size(), 2u);  // the card without a live link is passed over
  EXPECT_EQ(cards[1].CardID, 3);
  EXPECT_EQ(cards[0].FolderIds, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(db.LoadAllCards("SELECT nosuch FROM main", cards), 0);

  std::vector<uint32_t> ids;
  ASSERT_EQ(db.GetFolderCardIds(2, ids), 1);
  ASSERT_EQ(db.GetFolderCardIds(3, ids), 1);
  // GetFolderCardIds adds to the list it is given, so card 1 appears once for folder 2 and once
  // for folder 3.
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 1, 3}));

  EXPECT_EQ(db.GetFirstTime(1), L"2020-01-02 03:04:05");
  // An unset time and an unknown card give the same empty text.
  EXPECT_EQ(db.GetFirstTime(3), L"");
  EXPECT_EQ(db.GetFirstTime(99), L"");

  std::vector<std::wstring> names;
  ASSERT_EQ(db.ListImageNames(names), 1);
  EXPECT_EQ(names.size(), 6u);
  std::vector<CCardRecord> withImage;
  ASSERT_EQ(db.ListImagesFrom(10, withImage), 1);
  ASSERT_EQ(withImage.size(), 1u);
  EXPECT_EQ(withImage[0].FirstImage, L"a.jpg");
  EXPECT_EQ(db.ListImagesFrom(11, withImage), 0);
  EXPECT_EQ(db.HasImageIndexColumn(), 1);
  EXPECT_EQ(db.AddImageIndexColumn(), 0);
  CCardDatabase counter;
  // This object has no open database of its own; the path is passed in. The two are a.jpg and
  // b.jpg of card 1.
  EXPECT_EQ(counter.CountImages(DbPath()), 2);

  ASSERT_EQ(db.DeleteAllCards(), 1);
  EXPECT_EQ(Scalar("SELECT (SELECT count(*) FROM main) + (SELECT count(*) FROM Detail) + "
                   "(SELECT count(*) FROM CardOptions)"),
            0);
}

TEST_F(CardDatabase, RecognitionLanguages) {
  CCardDatabase db(DbPath());
  StoreRaw(1, {{1, 0}}, {{kCatName, L"a"}});
  // The last two arguments choose which of the two languages is written; with neither chosen the
  // call is refused.
  EXPECT_EQ(db.SetOcrLanguages(1, 3, 4, 0, 0), 0);
  ASSERT_EQ(db.SetOcrLanguages(1, 3, 4, 1, 1), 1);
  // Just the first value is chosen, so 9 is ignored and the card holds 7 and 4.
  ASSERT_EQ(db.SetOcrLanguages(1, 7, 9, 1, 0), 1);
  // -5 is a marker: an output that still holds it was not written. The unknown card 99 gives 1 and
  // leaves both at -5.
  int32_t a = -5, b = -5;
  EXPECT_EQ(db.GetOcrLanguages(1, 0, 0, a, b), 0);
  ASSERT_EQ(db.GetOcrLanguages(1, 1, 0, a, b), 1);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -5);
  ASSERT_EQ(db.GetOcrLanguages(1, 1, 1, a, b), 1);
  EXPECT_EQ(b, 4);
  a = b = -5;
  ASSERT_EQ(db.GetOcrLanguages(99, 1, 1, a, b), 1);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(b, -5);
}

TEST_F(CardDatabase, InsertCardWithItsOwnId) {
  CCardDatabase db(DbPath());
  CCardRecord card = MakeCard({{kCatName, L"Ann"}}, {2});
  card.firsttime = L"2020-01-02 03:04:05";
  EXPECT_EQ(db.InsertCardWithId(card), 0);  // no id of its own
  card.CardID = 42;
  ASSERT_EQ(db.InsertCardWithId(card), 1);
  EXPECT_EQ(card.CardID, 42);
  // The row's own id is kept as backupid, while the record's creation time is not stored by this
  // form of the insert.
  EXPECT_EQ(Scalar("SELECT backupid FROM main WHERE cardID = 42"), 42);
  EXPECT_EQ(ScalarText("SELECT firsttime FROM main WHERE cardID = 42"), L"<null>");
  EXPECT_EQ(db.InsertCardWithId(card), 0);  // the id is taken
  CCardRecord backup = MakeCard({{kCatName, L"Bo"}});
  // This form chooses the id itself, one above the largest: 42 + 1.
  ASSERT_EQ(db.InsertBackupCard(backup), 1);
  EXPECT_EQ(backup.CardID, 43);
}

}  // namespace

// The folder, name and list operations of an object work on its own connection alone.
class CardDatabaseOwnConnection : public CardDbTest {
 protected:
  // Card 7 is live in folder 1, card 8 only recycled, card 9 live in folder 2 and recycled in
  // folder 1. The module's connection is closed last, so that a call relying on it would fail.
  void SetUp() override {
    StoreRaw(7, {{1, 0}}, {{kCatName, L"张 三"}, {kCatCompany, L"Acme"}});
    StoreRaw(8, {{1, -1}}, {{kCatName, L"李四"}});  // only in the recycle bin
    StoreRaw(9, {{2, 0}, {1, -1}}, {{kCatName, L"Bob"}});
    Sql("INSERT INTO Custom (OptionID, OptionName, IsDeleted) VALUES (6, 'Old', -1)");
    CGlobalCardDb::CloseDatabase();
  }
};

TEST_F(CardDatabaseOwnConnection, FoldersAreAddedRepairedAndListed) {
  CCardDatabase db(DbPath());
  std::vector<FolderItem> items;
  EXPECT_EQ(CGlobalCardDb::ListFolders(items, 1), 0);  // the module's connection is closed
  ASSERT_EQ(db.AddFolder(7, L"Clients"), 1);
  // A deleted folder's name is taken over; an id in use or a built-in name is refused.
  EXPECT_EQ(db.AddFolder(8, L"Old"), 1);
  EXPECT_EQ(db.AddFolder(7, L"Other"), 0);
  // Clients belongs to folder 7 by now, so another id cannot take the name.
  EXPECT_EQ(db.StoreFolder(9, L"Clients", 0), 0);
  EXPECT_EQ(db.StoreFolder(7, L"Renamed", 1), 1);
  ASSERT_EQ(db.ListFolders(items, 0), 1);
  std::vector<std::pair<int32_t, std::wstring>> listed;
  for (const auto& item : items) listed.emplace_back(item.OptionID, item.OptionName);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<int32_t, std::wstring>>{{7, L"Renamed"}, {8, L"Old"}}));
  items.clear();
  ASSERT_EQ(db.ListFolders(items, 1), 1);
  EXPECT_EQ(items.size(), 6u);  // folders 1-4 as well, never the recycle bin
  EXPECT_EQ(Scalar("SELECT count(*) FROM Custom WHERE OptionID = 6"), 0);
}

TEST_F(CardDatabaseOwnConnection, NamesAndCardsAreRead) {
  CCardDatabase db(DbPath());
  std::vector<std::wstring> names;
  ASSERT_EQ(db.GetCardNames({7, 8, 9}, names), 1);
  std::sort(names.begin(), names.end());
  // The blank inside the first name is removed and Bob is left out as it is not Chinese. Card 8
  // counts although it is recycled, because the names are read by id without regard to links.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"张三", L"李四"}));

  std::vector<CCardRecord> cards;
  ASSERT_EQ(db.LoadCardList("SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0 "
                            "ORDER BY CardID, ContentID",
                            {int64_t{1}}, cards, 10),
            1);
  // Cards 8 and 9 have links to folder 1 as well, but both are marked deleted.
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].CardID, 7);
  EXPECT_EQ(cards[0].Entries[kCatCompany][0].Contents, L"Acme");

  // By ids: in the order asked, recycled cards included, unknown ids left out.
  cards.clear();
  ASSERT_EQ(db.LoadCardsByIds({9, 42, 8, 7}, cards), 1);
  std::vector<int32_t> ids;
  for (const auto& card : cards) ids.push_back(card.CardID);
  EXPECT_EQ(ids, (std::vector<int32_t>{9, 8, 7}));
  EXPECT_EQ(cards[0].Entries[kCatName].size(), 1u);  // two links, one entry
  EXPECT_EQ(cards[1].Entries[kCatName][0].Contents, L"李四");
  cards.clear();
  EXPECT_EQ(db.LoadCardsByIds({42}, cards), 0);

  // The module's form still leaves recycled cards out.
  ASSERT_EQ(CGlobalCardDb::OpenDatabase(DbPath()), 1);
  cards.clear();
  ASSERT_EQ(CGlobalCardDb::LoadCardsByIds({9, 8, 7}, cards), 1);
  ids.clear();
  for (const auto& card : cards) ids.push_back(card.CardID);
  // Card 9 stays thanks to its live link to folder 2; card 8 has none.
  EXPECT_EQ(ids, (std::vector<int32_t>{9, 7}));
}
