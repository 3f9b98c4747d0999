/*
 * Covers the connection and recordset that CGlobalCardDb shares between its calls, and the card
 * reading and writing built on them. A database has to be open first, and one recordset can be
 * open at a time: the loading calls fill CCardRecord objects from its rows and close it even when
 * reading fails, while inserts refuse to run beside an open result. Inserts and updates that touch
 * several tables succeed or fail as a whole. A recording reporter shows which failures raise a
 * message and which stay silent.
 */
#include <ctime>

#include "card_db_fixture.h"

namespace {

using Db = CGlobalCardDb;

class GlobalCardDb : public CardDbTest {};

// A plain TEST without the fixture, so the calls start with no database open.
TEST(GlobalCardDbOpen, MissingOrBrokenFileFailsWithMessage) {
  TempProgramFolder dir;
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  // Nothing open: statements fail quietly.
  EXPECT_EQ(Db::OpenRecordset("SELECT 1"), 0);
  EXPECT_EQ(Db::Execute("SELECT 1"), 0);
  EXPECT_TRUE(reporter->Messages().empty());

  std::wstring missing = (dir / "kelva.mdb").wstring();
  EXPECT_EQ(Db::OpenDatabase(missing), 0);
  // Opening must not create the file. SQLite by default makes a new, empty database for a path
  // that doesn't exist, and a wrong path would then go unnoticed.
  EXPECT_FALSE(std::filesystem::exists(dir / "kelva.mdb"));
  // A file of plain text has no SQLite header and fails as well; together with the missing file
  // that makes the two messages expected below.
  dir.WriteFile("junk.mdb", std::string(2048, 'j'));
  EXPECT_EQ(Db::OpenDatabase((dir / "junk.mdb").wstring()), 0);
  auto messages = reporter->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, L"连接数据库" + missing + L"失败!");
  EXPECT_EQ(messages[0].caption, L"错误");
  EXPECT_EQ(messages[0].flags, plat::kOk);
  // A failed open leaves nothing open, so statements still fail, while closing succeeds in that
  // state and may be repeated.
  EXPECT_EQ(Db::Execute("SELECT 1"), 0);
  EXPECT_EQ(Db::CloseDatabase(), 1);
  EXPECT_EQ(Db::CloseDatabase(), 1);
}

// Files the engine opens without complaint but that hold no card tables: taking them for the
// card database would let every later statement fail without a word.
TEST(GlobalCardDbOpen, FileWithoutCardTablesIsNotADatabase) {
  struct Case {
    const char* name;
    const char* sql;  // run on the file first; nullptr leaves it empty
  } cases[] = {
      {"empty", nullptr},
      {"other", "CREATE TABLE other (x INTEGER)"},
      {"partial", "CREATE TABLE main (cardID INTEGER)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProgramFolder dir;
    auto reporter = std::make_shared<plat::RecordingReporter>();
    plat::ScopedReporter scoped(reporter);
    dir.WriteFile("kelva.mdb", "");
    const std::wstring path = (dir / "kelva.mdb").wstring();
    // raw is local to this block, so it is gone before the code under test opens the same file.
    if (c.sql) {
      plat::db::Connection raw;
      ASSERT_TRUE(raw.Open(dir / "kelva.mdb"));
      ASSERT_TRUE(raw.Execute(c.sql));
    }
    EXPECT_EQ(Db::OpenDatabase(path), 0);
    EXPECT_FALSE(Db::GlobalConnection().IsOpen());
    EXPECT_EQ(Db::Execute("SELECT 1"), 0);
    CCardDatabase own(path);
    EXPECT_EQ(own.opened, 0);
    EXPECT_EQ(own.Execute("SELECT 1"), 0);
    auto messages = reporter->Messages();
    // One message comes from OpenDatabase and one from the CCardDatabase constructor; the Execute
    // calls after them add none.
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
      EXPECT_EQ(m.text, L"连接数据库" + path + L"失败!");
      EXPECT_EQ(m.caption, L"错误");
    }
  }
}

TEST_F(GlobalCardDb, OneRecordsetAtATime) {
  ASSERT_EQ(Db::OpenRecordset("SELECT * FROM Custom"), 1);
  EXPECT_EQ(Db::OpenRecordset("SELECT * FROM main"), 0);
  EXPECT_TRUE(Db::GlobalRecordset().IsOpen());
  EXPECT_EQ(Db::GlobalRecordset().GetInt("OptionID"), 1);
  // Writers refuse while a result is open.
  CCardRecord card = MakeCard({{0, L"A"}});
  // With an id set, a missing id can't be the cause, so the refusals below come from the open
  // recordset.
  card.CardID = 50;
  EXPECT_EQ(Db::InsertCardRows(card), 0);
  EXPECT_EQ(Db::InsertCard(card), 0);
  std::vector<CCardRecord> list;
  EXPECT_EQ(Db::LoadCardList("SELECT * FROM CardQuery", list), 0);
  EXPECT_EQ(Db::CloseRecordset(), 1);
  EXPECT_EQ(Db::OpenRecordset("SELECT * FROM main"), 1);
  Db::CloseRecordset();
  EXPECT_EQ(Scalar("SELECT count(*) FROM Detail"), 0);
  // A statement error is no message.
  EXPECT_EQ(Db::OpenRecordset("SELECT nosuch FROM main"), 0);
  EXPECT_EQ(Db::Execute("UPDATE nosuch SET a = 1"), 0);
  EXPECT_TRUE(reporter->Messages().empty());
}

TEST(GlobalCardDbConditions, FiftyIdsPerCondition) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{50}, size_t{51}, size_t{120}}) {
    std::vector<uint32_t> ids(n);
    for (size_t i = 0; i < n; ++i) ids[i] = static_cast<uint32_t>(i + 1);
    std::vector<IdCondition> conditions;
    Db::BuildIdConditions(ids, conditions);
    // The count is rounded up: 51 ids give (51 + 49) / 50 = 2 conditions, 120 give 3, and an empty
    // list gives 0.
    ASSERT_EQ(conditions.size(), (n + 49) / 50) << n;
    for (size_t c = 0; c < conditions.size(); ++c) {
      // For 120 ids the sizes are 50, 50 and 20, and the first ids are 1, 51 and 101. The unsigned
      // subtraction can't wrap, because the count asserted above keeps c * 50 below n.
      size_t expected = std::min<size_t>(50, n - c * 50);
      EXPECT_EQ(conditions[c].params.size(), expected);
      EXPECT_EQ(std::get<int64_t>(conditions[c].params.front()), static_cast<int64_t>(c * 50 + 1));
    }
  }
  std::vector<IdCondition> two;
  Db::BuildIdConditions({4, 9}, two);
  EXPECT_EQ(two[0].sql, "CardID = ? or CardID = ?");
}

TEST_F(GlobalCardDb, InsertCardNumbersFromTheCounterAndRoundTrips) {
  CCardRecord card = MakeCard({{kCatName, L"张三"}, {kCatMobile, L"138"}, {kCatMobile, L"139"}},
                              {1, 3});
  card.Entries[kCatMobile][1].IsPrimary = 1;
  card.Entries[kCatMobile][1].isFirst = 0;
  card.Entries[kCatName][0].left = 11;
  card.Entries[kCatName][0].bottom = 44;
  card.FirstImage = L"cap1.jpg";
  card.SecondImage = L"cap2.jpg";
  card.ImageIndex = 4;
  card.MobileIndex = 2;
  card.backupstatus = 7;
  card.SourceWhere = std::wstring(51, L's');
  // Taken before the insert because the first id is the current time in seconds plus one. The
  // clock may tick during the call, so the id is checked against a range from this value + 1 to
  // the later time + 1.
  int64_t before = std::time(nullptr);
  ASSERT_EQ(Db::InsertCard(card), 1);
  EXPECT_GE(card.CardID, before + 1);
  EXPECT_LE(card.CardID, std::time(nullptr) + 1);
  EXPECT_EQ(profile.GetInt(L"cardID", L"ID", 0), card.CardID);
  // With two images the file names get _A and _B after the id; the second card below has one image
  // and gets the bare id.
  EXPECT_EQ(card.FirstImage, std::to_wstring(card.CardID) + L"_A.jpg");
  EXPECT_EQ(card.SecondImage, std::to_wstring(card.CardID) + L"_B.jpg");
  // A source text of 51 characters is dropped whole, not shortened, and the status passed in as 7
  // starts again at 0. Both changes show in the caller's record, not just in the row.
  EXPECT_EQ(card.SourceWhere, L"");
  EXPECT_EQ(card.backupstatus, 0);
  EXPECT_EQ(Scalar("SELECT backupid FROM main WHERE cardID = ?", {int64_t{card.CardID}}),
            card.CardID);

  CCardRecord second = MakeCard({{kCatCompany, L"Acme"}});
  second.FirstImage = L"x.jpg";
  ASSERT_EQ(Db::InsertCard(second), 1);
  // The second id follows the stored counter and not the clock, so two cards saved within one
  // second don't share an id.
  EXPECT_EQ(second.CardID, card.CardID + 1);
  EXPECT_EQ(second.FirstImage, std::to_wstring(second.CardID) + L".jpg");

  CCardRecord read;
  ASSERT_EQ(Db::LoadCardById(card.CardID, read), 1);
  EXPECT_EQ(read.FolderIds, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(read.ImageIndex, 4);
  EXPECT_EQ(read.MobileIndex, 2);
  EXPECT_EQ(read.FirstImage, card.FirstImage);
  ASSERT_EQ(read.Entries[kCatMobile].size(), 2u);  // two links, each entry once
  const CFieldEntry& m = read.Entries[kCatMobile][1];
  EXPECT_EQ(m.Contents, L"139");
  EXPECT_EQ(m.ContentID, 1);
  EXPECT_EQ(m.IsPrimary, 1);
  EXPECT_EQ(m.isFirst, 0);
  EXPECT_EQ(read.Entries[kCatName][0].isFirst, -1);  // stored from 1, read as yes
  EXPECT_EQ(read.Entries[kCatName][0].left, 11);
  EXPECT_EQ(read.Entries[kCatName][0].bottom, 44);
  EXPECT_EQ(read.lasttime, L"");

  // A card that already has an id keeps it.
  CCardRecord fixed = MakeCard({{kCatName, L"F"}});
  fixed.CardID = 5;
  ASSERT_EQ(Db::InsertCard(fixed), 1);
  EXPECT_EQ(fixed.CardID, 5);
}

TEST_F(GlobalCardDb, InsertCardWithoutCounterOrFailingLaterStepStoresNothing) {
  // Text made of spaces alone counts as no text, and a card without text is not stored.
  CCardRecord empty = MakeCard({{kCatName, L"   "}});
  EXPECT_EQ(Db::InsertCard(empty), 0);

  SetCardDbHost(CardDbHost());  // no application profile: no id, and card 0 is never stored
  CCardRecord card = MakeCard({{kCatName, L"Ann"}});
  EXPECT_EQ(Db::InsertCard(card), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 0);

  // The trigger lets the name pass and refuses the remark, so the failure comes in the middle of
  // the card. The three counts of 0 show that no part of it stays behind.
  Sql("CREATE TRIGGER fail_detail BEFORE INSERT ON Detail WHEN NEW.Contents = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  CCardRecord bad = MakeCard({{kCatName, L"Ann"}, {kCatRemark, L"boom"}}, {1});
  bad.CardID = 77;
  EXPECT_EQ(Db::InsertCard(bad), 0);
  // The caller's id survives the failure, so the same record can be tried again.
  EXPECT_EQ(bad.CardID, 77);
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM CardOptions"), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM Detail"), 0);
}

TEST_F(GlobalCardDb, StoredTextsFollowTheTextRules) {
  struct Case {
    const wchar_t* what;
    std::wstring in;
    std::wstring stored;  // L"<none>": no row
  };
  const std::wstring s300(300, L'x');
  // Apostrophes, left brackets, a leading LF and control characters are dropped, though an inner
  // CR LF and 0x1f stay, and a tab becomes eight spaces. The limit of 249 applies before a tab is
  // expanded: after 248 letters the tab still fits and gives 248 + 8 = 256 characters, and zz is
  // cut. The literals around b are split because b is a hex digit and would otherwise join the
  // escape before it.
  const Case cases[] = {
      {L"apostrophes and left brackets", L"O'Neil [x] ]", L"ONeil x] ]"},
      {L"CR LF", L"a\r\nb", L"a\r\nb"},
      {L"leading LF", L"\nab", L"ab"},
      {L"tab", L"a\tb", L"a        b"},
      {L"control characters", std::wstring(L"a\x01\x0b\x1e\x1f") + L"b", L"a\x1f" L"b"},
      {L"300 characters", s300, std::wstring(249, L'x')},
      {L"tab after 248", std::wstring(248, L'y') + L"\tzz", std::wstring(248, L'y') + L"        "},
      {L"only apostrophes", L"'''", L"<none>"},
      {L"double quotes stay", L"say \"hi\"", L"say \"hi\""},
  };
  int id = 100;
  for (const auto& tc : cases) {
    // The name keeps the card from being empty when the remark is cleaned down to nothing, so
    // InsertCardRows still returns 1 in that case.
    CCardRecord card = MakeCard({{kCatRemark, tc.in}, {kCatName, L"n"}});
    card.CardID = ++id;
    Sql("INSERT INTO main (cardID) VALUES (?)", {int64_t{id}});
    ASSERT_EQ(Db::InsertCardRows(card), 1);
    std::wstring stored =
        ScalarText("SELECT Contents FROM Detail WHERE cardID = ? AND ClassID = 12", {int64_t{id}});
    // ScalarText answers with its own no-row text when the query finds nothing, so the table's
    // marker for a missing row is translated to it here.
    EXPECT_EQ(stored, std::wstring(tc.stored) == L"<none>" ? L"<no row>" : tc.stored) << tc.what;
  }
}

TEST_F(GlobalCardDb, InsertCardRowsNumbersEntriesAndCleansTheRecord) {
  CCardRecord card = MakeCard({{kCatTelephone, L"1"}, {kCatTelephone, L"''"}, {kCatTelephone, L"3'"}});
  card.CardID = 9;
  card.Entries[kCatTelephone][0].IsDeleted = -1;  // written whatever the mark
  Sql("INSERT INTO main (cardID) VALUES (9)");
  ASSERT_EQ(Db::InsertCardRows(card), 1);
  // ContentID is the entry's place in the list. The middle entry is cleaned to nothing and
  // skipped, but the third keeps number 2 and is not moved up to 1.
  EXPECT_EQ(ScalarText("SELECT group_concat(ContentID) FROM Detail WHERE cardID = 9"), L"0,2");
  // The cleaned text is also written back, so the record matches what was stored.
  EXPECT_EQ(card.Entries[kCatTelephone][2].Contents, L"3");

  // This card has no id yet, and the next one has an id but no text. Both are refused, which
  // leaves the two telephone rows from above.
  CCardRecord unstored = MakeCard({{kCatName, L"x"}});
  EXPECT_EQ(Db::InsertCardRows(unstored), 0);
  CCardRecord blank = MakeCard({{kCatName, L" "}});
  blank.CardID = 9;
  EXPECT_EQ(Db::InsertCardRows(blank), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM Detail"), 2);
}

TEST_F(GlobalCardDb, UpdateDetailsRewritesLinksAndRowsAsOneUnit) {
  StoreRaw(1, {{1, 0}, {4, 1}}, {{kCatName, L"Old"}, {kCatFax, L"010"}});
  CCardRecord card;
  ASSERT_EQ(Db::LoadCardById(1, card), 1);
  // The new list replaces the live link to folder 1 and also the deleted link to folder 4, so an
  // update takes the card out of the bin as well.
  card.FolderIds = {3, 7};
  card.Entries[kCatName][0].Contents = L"New";
  ASSERT_EQ(Db::UpdateDetails(card), 1);
  EXPECT_EQ(ScalarText("SELECT group_concat(OptionID || ':' || IsDeleted) FROM "
                       "(SELECT * FROM CardOptions WHERE cardID = 1 ORDER BY OptionID)"),
            L"3:0,7:0");
  EXPECT_EQ(ScalarText("SELECT Contents FROM Detail WHERE cardID = 1 AND ClassID = 0"), L"New");

  // A failing insertion, or an empty card, leaves the card as it was.
  Sql("CREATE TRIGGER fail_detail BEFORE INSERT ON Detail WHEN NEW.Contents = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Both the folder and the details differ from the stored card, so a half-finished update would
  // show: the links must still be 3,7 and the name and fax rows must still number two.
  CCardRecord broken = card;
  broken.FolderIds = {2};
  broken.Entries[kCatRemark].push_back(CFieldEntry{L"boom"});
  EXPECT_EQ(Db::UpdateDetails(broken), 0);
  CCardRecord blank = card;
  for (auto& list : blank.Entries) list.clear();
  // A rewrite with an empty record is refused, since it would strip the card of its fields.
  EXPECT_EQ(Db::RewriteDetailRows(blank, 0), 0);
  EXPECT_EQ(ScalarText("SELECT group_concat(OptionID) FROM CardOptions WHERE cardID = 1"), L"3,7");
  EXPECT_EQ(Scalar("SELECT count(*) FROM Detail WHERE cardID = 1"), 2);
}

TEST_F(GlobalCardDb, LoadCardReadsLiveOrRecycledRows) {
  StoreRaw(1, {{1, 0}, {2, 0}}, {{kCatName, L"Two links"}});
  StoreRaw(2, {{3, 1}}, {{kCatName, L"Recycled"}});
  StoreRaw(3, {{1, 0}}, {});
  // The two equal names have different ContentIDs and are both kept. The rows of classes 30 and -1
  // must not make the load fail.
  StoreRaw(4, {{1, 0}}, {{kCatName, L"Same"}, {kCatName, L"Same"}, {30, L"c30"}, {-1, L"neg"}});
  struct Case {
    int id, folder, found;
    size_t names;
  };
  // Folder 5 stands for the recycle bin and matches deleted links, while the other numbers match
  // live ones: card 2 is found under 5 but not under 1 or 0. Card 1 has two links and still yields
  // its name once, and card 3 is found although it has no fields.
  const Case cases[] = {
      {1, 1, 1, 1}, {1, 5, 0, 0}, {2, 5, 1, 1}, {2, 1, 0, 0}, {2, 0, 0, 0},
      {3, 1, 1, 0}, {4, 1, 1, 2}, {99, 1, 0, 0},
  };
  for (const auto& tc : cases) {
    CCardRecord card;
    EXPECT_EQ(Db::LoadCard(tc.id, tc.folder, card), tc.found) << tc.id << "/" << tc.folder;
    EXPECT_EQ(card.Entries[kCatName].size(), tc.names) << tc.id << "/" << tc.folder;
    EXPECT_FALSE(Db::GlobalRecordset().IsOpen());
  }
  CCardRecord noFields;
  ASSERT_EQ(Db::LoadCard(3, 1, noFields), 1);
  // StoreRaw gives a card an ImageIndex of ten times its id: 30 here, 10 and 20 for cards 1 and 2
  // further down.
  EXPECT_EQ(noFields.ImageIndex, 30);
  EXPECT_EQ(noFields.FolderIds, (std::vector<uint32_t>{1}));
  EXPECT_EQ(noFields.IsEmpty(), 1);

  std::vector<uint32_t> folders;
  // A link in the bin counts here, unlike in LoadCard with an ordinary folder. The miss below also
  // has to empty the list, which still holds 3 from this call.
  EXPECT_EQ(Db::LoadCardFolders(2, folders), 1);
  EXPECT_EQ(folders, (std::vector<uint32_t>{3}));
  EXPECT_EQ(Db::LoadCardFolders(99, folders), 0);
  EXPECT_TRUE(folders.empty());
}

TEST_F(GlobalCardDb, ReadCardFromRecordsetStopsAtTheNextCard) {
  StoreRaw(1, {{1, 0}}, {{kCatName, L"A"}, {kCatTitle, L"T"}});
  StoreRaw(2, {{1, 0}}, {{kCatName, L"B"}});
  // The order by CardID keeps a card's rows together; the reader takes a change of card as the end
  // of the record.
  ASSERT_EQ(Db::OpenRecordset("SELECT * FROM CardQuery ORDER BY CardID, ContentID"), 1);
  CCardRecord first, second;
  ASSERT_EQ(Db::ReadCardFromRecordset(first), 1);
  // The reader stops on the last row of its card, so the caller has to step on; without this step
  // the second read would start on card 1 again.
  Db::GlobalRecordset().MoveNext();
  ASSERT_EQ(Db::ReadCardFromRecordset(second), 1);
  Db::CloseRecordset();
  EXPECT_EQ(first.CardID, 1);
  EXPECT_EQ(first.Entries[kCatTitle].size(), 1u);
  EXPECT_EQ(first.FolderIds, (std::vector<uint32_t>{1}));
  EXPECT_EQ(second.CardID, 2);
  EXPECT_EQ(second.Entries[kCatName][0].Contents, L"B");
}

TEST_F(GlobalCardDb, LoadCardListGroupsRowsAndSkipsEmptyCards) {
  StoreRaw(1, {{1, 0}, {2, 0}}, {{kCatName, L"Same"}, {kCatName, L"Same"}, {30, L"x"}});
  StoreRaw(2, {{1, 0}}, {});
  StoreRaw(3, {{1, 0}}, {{kCatName, L"  "}});
  StoreRaw(4, {{1, 0}}, {{kCatName, L"D"}});
  std::vector<CCardRecord> cards;
  // Loaded cards are added behind those already in the vector. This one plus cards 1 and 4 make 3,
  // while cards 2 and 3 have no text and are left out.
  cards.push_back(MakeCard({{0, L"kept"}}));
  ASSERT_EQ(Db::LoadCardList("SELECT * FROM CardQuery WHERE IsDeleted = 0 ORDER BY CardID, ContentID",
                             cards),
            1);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[1].CardID, 1);
  ASSERT_EQ(cards[1].Entries[kCatName].size(), 1u);  // list reader: no ContentID, one entry
  EXPECT_EQ(cards[1].Entries[kCatName][0].ContentID, -1);
  EXPECT_TRUE(cards[1].FolderIds.empty());
  EXPECT_EQ(cards[2].CardID, 4);

  std::vector<CCardRecord> folder2;
  EXPECT_EQ(Db::LoadCardList("SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0 "
                             "ORDER BY CardID, ContentID",
                             {int64_t{2}}, folder2),
            1);
  EXPECT_EQ(folder2.size(), 1u);
  std::vector<CCardRecord> none;
  EXPECT_EQ(Db::LoadCardList("SELECT * FROM CardQuery WHERE CardID = 99", none), 0);
  // A result without the card columns fails like a read error and closes the recordset.
  EXPECT_EQ(Db::LoadCardList("SELECT * FROM Custom", none), 0);
  EXPECT_FALSE(Db::GlobalRecordset().IsOpen());
}

TEST_F(GlobalCardDb, LoadCardsByIdsKeepsIdOrderAndLeavesOutMissing) {
  std::vector<uint32_t> ids;
  for (int i = 120; i >= 1; --i) ids.push_back(static_cast<uint32_t>(i));
  Sql("BEGIN");
  for (int i = 1; i <= 120; ++i) {
    if (i == 60 || i == 61) continue;  // missing
    StoreRaw(i, {{1, i == 7 ? 1 : 0}}, {{kCatName, L"N" + std::to_wstring(i)}});
  }
  Sql("COMMIT");
  std::vector<CCardRecord> cards;
  ASSERT_EQ(Db::LoadCardsByIds(ids, cards), 1);
  // 120 ids less the two missing ones and recycled card 7 leave 117.
  ASSERT_EQ(cards.size(), 117u);
  EXPECT_EQ(cards.front().CardID, 120);
  EXPECT_EQ(cards.back().CardID, 1);
  // The ids were given in falling order, so the cards must fall too, inside a group of 50 and
  // across the borders between groups.
  for (size_t i = 1; i < cards.size(); ++i) {
    EXPECT_GT(cards[i - 1].CardID, cards[i].CardID);
    EXPECT_NE(cards[i].CardID, 7);
  }
  // The last group finding nothing is no failure when others found cards.
  std::vector<CCardRecord> some;
  // Ids 120 to 71 fill the first group exactly, which puts the three unknown ids in a group of
  // their own.
  std::vector<uint32_t> tail(ids.begin(), ids.begin() + 50);
  for (int i = 0; i < 3; ++i) tail.push_back(500 + i);
  EXPECT_EQ(Db::LoadCardsByIds(tail, some), 1);
  EXPECT_EQ(some.size(), 50u);
  std::vector<CCardRecord> nothing;
  // Card 7 exists but lies in the bin, so it counts as not found. With no card loaded the result
  // is 0, as it is for an empty id list.
  EXPECT_EQ(Db::LoadCardsByIds({7, 500}, nothing), 0);
  EXPECT_TRUE(nothing.empty());
  EXPECT_EQ(Db::LoadCardsByIds({}, nothing), 0);
}

TEST_F(GlobalCardDb, SortCardsByIdsKeepsEmptyPlacesForUnknownIds) {
  std::vector<CCardRecord> cards(3);
  cards[0].CardID = 3;
  cards[1].CardID = 1;
  cards[2].CardID = 2;
  // The result follows the id list in length and order: unknown id 9 becomes a blank record with
  // CardID 0, and card 2, absent from the list, is dropped.
  Db::SortCardsByIds({1, 9, 3}, cards);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].CardID, 1);
  EXPECT_EQ(cards[1].CardID, 0);
  EXPECT_EQ(cards[2].CardID, 3);
}

TEST_F(GlobalCardDb, SingleValuesOfMain) {
  StoreRaw(2, {{1, 0}}, {{kCatName, L"B"}});
  StoreRaw(1, {{1, 0}}, {{kCatName, L"A"}});
  Sql("UPDATE main SET FirstImage = 'one.jpg' WHERE cardID = 1");
  // A row as the backup library writes it: NULLs read as 0 and empty texts.
  Sql("INSERT INTO main (cardID) VALUES (3)");
  Sql("INSERT INTO CardOptions (cardID, OptionID) VALUES (3, 1)");
  Sql("INSERT INTO Detail (cardID, ClassID, ContentID, Contents, isFirst, IsPrimary) "
      "VALUES (3, 0, 0, 'C', 1, 0)");

  std::vector<uint32_t> values;
  ASSERT_EQ(Db::GetImageIndexes({2, 1}, values), 1);
  EXPECT_EQ(values, (std::vector<uint32_t>{10, 20}));  // CardID order

  std::wstring name = L"unchanged";
  EXPECT_EQ(Db::GetFirstImageName(1, name), 1);
  EXPECT_EQ(name, L"one.jpg");
  // A card without an image gives 0, and the name left by the previous call is cleared so that it
  // can't be taken for this card's.
  EXPECT_EQ(Db::GetFirstImageName(2, name), 0);
  EXPECT_EQ(name, L"");

  std::vector<CCardRecord> withImage;
  EXPECT_EQ(Db::ListCardsWithImage(10, withImage), 1);
  ASSERT_EQ(withImage.size(), 1u);
  EXPECT_EQ(withImage[0].CardID, 1);
  withImage.clear();
  EXPECT_EQ(Db::ListCardsWithImage(11, withImage), 0);

  CCardRecord nulls;
  ASSERT_EQ(Db::LoadCardById(3, nulls), 1);
  EXPECT_EQ(nulls.ImageIndex, 0);
  EXPECT_EQ(nulls.MobileIndex, 0);
  EXPECT_EQ(nulls.SourceWhere, L"");
  EXPECT_EQ(nulls.Entries[kCatName][0].isFirst, -1);

  // 0 is a valid direction, while -1 means that the card doesn't exist, so callers must not take 0
  // for a failure.
  EXPECT_EQ(Db::GetImageDirection(1, 1), 0);
  EXPECT_EQ(Db::GetImageDirection(99, 1), -1);
  // The second argument picks one of two directions stored separately; setting one must not change
  // the other.
  Db::SetImageDirection(1, 1, 90);
  Db::SetImageDirection(1, 0, 270);
  EXPECT_EQ(Db::GetImageDirection(1, 1), 90);
  EXPECT_EQ(Db::GetImageDirection(1, 0), 270);

  Db::SetBackupStatus(1);
  EXPECT_EQ(Scalar("SELECT backupstatus FROM main WHERE cardID = 1"), 1);
  Db::ClearBackupStatus(1);
  EXPECT_EQ(Scalar("SELECT backupstatus FROM main WHERE cardID = 1"), 0);
  // The highest stored id is 3, so the next is 4. InsertCard numbers differently, from the clock
  // and the profile counter.
  EXPECT_EQ(Db::NextCardId(), 4);
}

TEST_F(GlobalCardDb, TimesUseOneTextForm) {
  StoreRaw(1, {{1, 0}}, {{kCatName, L"A"}});
  CCardRecord card;
  ASSERT_EQ(Db::LoadCardById(1, card), 1);
  EXPECT_EQ(card.firsttime, L"");
  ASSERT_EQ(Db::TouchLastTime(card), 1);
  // Nineteen characters are a date, a blank and a time, as in 2023-05-06 07:08:09. The call fills
  // in the record as well as the row, and the reload below checks that both agree.
  ASSERT_EQ(card.lasttime.size(), 19u);
  EXPECT_EQ(card.lasttime[4], L'-');
  EXPECT_EQ(card.lasttime[10], L' ');
  EXPECT_EQ(card.lasttime[13], L':');

  card.firsttime = L"2023-05-06 07:08:09";
  EXPECT_EQ(Db::SaveFirstTime(card), 1);
  CCardRecord read;
  ASSERT_EQ(Db::LoadCardById(1, read), 1);
  EXPECT_EQ(read.firsttime, L"2023-05-06 07:08:09");
  EXPECT_EQ(read.lasttime, card.lasttime);
  // A text that is no date is refused by the database; the result stays 1.
  card.firsttime = L"yesterday";
  EXPECT_EQ(Db::SaveFirstTime(card), 1);
  EXPECT_EQ(ScalarText("SELECT firsttime FROM main WHERE cardID = 1"), L"2023-05-06 07:08:09");

  CCardRecord missing;
  missing.CardID = 99;
  // No row has this id, so nothing is updated and the result is 0.
  EXPECT_EQ(Db::TouchLastTime(missing), 0);
}

TEST_F(GlobalCardDb, ReadingFailureClosesTheRecordset) {
  // A view whose columns lack the field columns makes every card reader fail part-way.
  Sql("DROP VIEW CardQuery");
  Sql("CREATE VIEW CardQuery AS SELECT m.cardID AS CardID, o.IsDeleted AS IsDeleted, "
      "NULL AS ContentID FROM main AS m JOIN CardOptions AS o ON o.cardID = m.cardID");
  StoreRaw(1, {{1, 0}}, {{kCatName, L"A"}});
  CCardRecord card;
  EXPECT_EQ(Db::LoadCard(1, 1, card), 0);
  // One recordset can be open at a time, so a result left open here would make later reads and
  // inserts fail.
  EXPECT_FALSE(Db::GlobalRecordset().IsOpen());
  std::vector<CCardRecord> cards;
  EXPECT_EQ(Db::LoadCardsByIds({1}, cards), 0);
  EXPECT_FALSE(Db::GlobalRecordset().IsOpen());
}

}  // namespace
