/*
 * Drives ImportOldVersionCallback from start to finish against a real card database, with the
 * reading of the old file replaced by a stager that copies a prepared SQLite file. A test fills
 * that file through MakeFixture, puts pictures below old, calls Import and then checks the
 * database, the Image folder and the progress bar. The per-card callback goes through
 * Block::Store, which records each card and can refuse it. The stager hook and the three g_
 * variables are global, so the fixture's constructor resets them before each test.
 */
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "card_db_fixture.h"
#include "carddb/exchange_callbacks.h"
#include "carddb/old_version_import.h"
#include "plat/mdbstage.h"

namespace fs = std::filesystem;
using Rows = std::vector<std::wstring>;

namespace {

const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "front picture";
const std::string kBackJpeg = std::string("\xFF\xD8\xFF\xE1", 4) + "back picture";

// The previous version's tables as staging leaves them.
const char* kOldSchema = R"(
  CREATE TABLE Main (CardID INTEGER, LocationID INTEGER, FirstImage TEXT, SecondImage TEXT,
                     backupstatus INTEGER, firsttime TEXT, lasttime TEXT);
  CREATE TABLE Custom (OptionID INTEGER, OptionName TEXT);
  CREATE TABLE Options (cardID INTEGER, OptionID INTEGER, IsDelete INTEGER);
  CREATE TABLE Detail (CardID INTEGER, CataID INTEGER, Content TEXT);
)";

fs::path g_fixture;      // the staged file the stand-in stager hands over
fs::path g_lastStaging;  // where the import asked for its staging file
int g_stagerCalls = 0;

// With an error_code the copy reports a missing fixture as false instead of throwing through the
// import.
bool CopyFixture(const fs::path&, const fs::path& staging, std::string*) {
  ++g_stagerCalls;
  g_lastStaging = staging;
  std::error_code ec;
  return fs::copy_file(g_fixture, staging, fs::copy_options::overwrite_existing, ec);
}

// Still records the call and the path, so a test can tell that staging was attempted although no
// file appears.
bool FailToStage(const fs::path&, const fs::path& staging, std::string*) {
  ++g_stagerCalls;
  g_lastStaging = staging;
  return false;
}

struct Progress : ICardProgress {
  // The range starts at -1 so that a range set to 0..0 can be told from one that was never set.
  int32_t lower = -1, upper = -1, position = 0;
  void GetRange(int32_t& l, int32_t& u) const override { l = lower, u = upper; }
  void SetRange(int32_t l, int32_t u) override { lower = l, upper = u; }
  void Advance(int32_t steps) override { position += steps; }
};

// The import block with the exchange library's per-card callback, watched on its way.
struct Block : CCardImportParams {
  TestFrame frame;
  Progress bar;
  bool refuse = false;
  std::vector<int32_t> idsHandedOver;
  // The cast holds because the import is always started with a Block as its parameters. The ID is
  // noted before the refusal is applied, so refused cards are recorded too; returning 0 reports
  // the card as not stored.
  static int Store(CCardImportParams& params, CCardRecord& card) {
    auto& self = static_cast<Block&>(params);
    self.idsHandedOver.push_back(card.CardID);
    return self.refuse ? 0 : ImportCardCallback(params, card);
  }
};

class OldVersionImport : public CardDbTest {
 protected:
  // The members are already built when this body runs, so block can be given pointers to its own
  // frame and bar. Those pointers are also why a Block must not be copied or moved once it is set
  // up.
  OldVersionImport() {
    g_fixture = folder / "fixture.db";
    g_stagerCalls = 0;
    g_lastStaging.clear();
    SetOldVersionStager(&CopyFixture);
    block.frame.folder = folder.Path().wstring();
    block.mainFrame = &block.frame;
    block.importCard = &Block::Store;
    block.progress = &block.bar;
    fs::create_directories(folder / "old" / "Image");
    // The content is never parsed, but the file has to exist: with a missing old file the import
    // gives up before it calls the stager.
    folder.WriteFile("old/QZB.mdb", "the old database (read by the stager)");
    block.oldDatabasePath = (folder / "old" / "QZB.mdb").wstring();
    fs::create_directories(folder / "Image");
  }
  ~OldVersionImport() override {
    SetOldVersionStager(nullptr);
  }

  // Builds the staged file from the old schema plus the given rows. The ASSERT macros leave only
  // this helper, not the calling test, which runs on after a failure here. Passing false for
  // withQuery leaves out the query that the cards are read through, which gives a file that opens
  // but cannot be imported.
  void MakeFixture(const std::string& rows, bool withQuery = true) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(g_fixture.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, (kOldSchema + rows).c_str(), nullptr, nullptr, &message);
    // The message is copied and the handle closed before the assertion, because a failing ASSERT
    // returns at once and would leak both.
    std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
    if (withQuery) {
      std::string error;
      ASSERT_TRUE(plat::CreateOldCardQuery(g_fixture, &error)) << error;
    }
  }

  // Returns the first column of every row as text. NULL becomes "<null>", so it cannot be confused
  // with an empty string.
  Rows Column(const std::string& sql) {
    Rows out;
    plat::db::Recordset rs;
    EXPECT_TRUE(side.Query(sql, {}, rs)) << sql << ": " << side.LastError();
    for (; !rs.IsEOF(); rs.MoveNext()) out.push_back(rs.IsNull(0) ? L"<null>" : rs.GetText(0));
    return out;
  }

  Rows ImageFiles() {
    Rows names;
    for (const auto& entry : fs::directory_iterator(folder / "Image")) names.push_back(entry.path().filename().wstring());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Looks for SQLite's companion files as well, since deleting only the main file could leave a
  // journal, WAL or shared-memory file behind.
  bool StagingLeft() {
    for (const char* name : {"Brevik.mdb", "Brevik.mdb-journal", "Brevik.mdb-wal", "Brevik.mdb-shm"})
      if (fs::exists(folder / name)) return true;
    return false;
  }

  int Import() { return ImportOldVersionCallback(block); }

  Block block;
};

TEST_F(OldVersionImport, CardsFoldersRecycledLinksAndImagesArrive) {
  // The card database already holds user folders 6-11, an image file 1_B.jpg and a card whose
  // image name is 2.jpg (its file is missing): neither number may be used again.
  for (int id = 6; id <= 11; ++id)
    Sql("INSERT INTO Custom (OptionID, OptionName) VALUES (?, ?)", {int64_t{id}, L"user " + std::to_wstring(id)});
  folder.WriteFile("Image/1_B.jpg", "another card's picture");
  // This row also takes card ID 1, so imported cards are numbered from 2 and the checks below can
  // select them with cardID > 1.
  Sql("INSERT INTO main (cardID, FirstImage) VALUES (1, '2.jpg')");
  Sql("INSERT INTO CardOptions VALUES (1, 1, 0)");

  folder.WriteFile("old/Image/100a.jpg", kJpeg);
  folder.WriteFile("old/100b.jpg", kBackJpeg);
  folder.WriteFile("old/Image/back.jpg", kBackJpeg);
  folder.WriteFile("old/Image/text.jpg", "not a picture");
  // Old folder 1 "Clients" becomes folder 12 here, and old folder 2 (links carry 12) becomes
  // the built-in folder 2: a link renumbered to 12 must not move on to 2. Old folder 3 has no
  // row, so its links go to the default folder, as do links to no folder (0).
  MakeFixture(R"(
    INSERT INTO Custom VALUES (1, 'Clients'), (2, '朋友');
    INSERT INTO Main VALUES (100, 7, 'C:\QZB\Image\100a.jpg', 'D:\elsewhere\100b.jpg', 1, 'yesterday', NULL);
    INSERT INTO Main VALUES (200, 0, 'missing.jpg', NULL, 0, NULL, NULL);
    INSERT INTO Main VALUES (300, 0, NULL, 'back.jpg', 0, NULL, NULL);
    INSERT INTO Main VALUES (400, 0, NULL, NULL, 0, NULL, NULL);
    INSERT INTO Main VALUES (500, 0, 'text.jpg', '', 0, '2005-01-02 03:04:05', NULL);
    INSERT INTO Options VALUES (100, 11, 0), (100, 12, 0), (200, 13, -1), (300, 0, 0),
                               (500, 11, 0), (500, 12, -1);
    INSERT INTO Detail VALUES (100, 0, 'Li Lei'), (100, 1, 'Acme'), (100, 5, '010-1234'),
                              (100, 40, 'no such category'), (200, 0, 'Wang'),
                              (400, 0, 'no link'), (500, 0, 'Zhao'), (500, 12, 'it''s me');
  )");

  // Links in the old data carry the folder number plus 10: 11 means folder 1, 12 folder 2 and 13
  // the folder 3 that has no row. A link to 0 means no folder.
  ASSERT_EQ(Import(), 1);
  // Every card is handed over with ID 0, so old IDs such as 100 do not survive; the new ones are
  // given when the card is stored.
  EXPECT_EQ(block.idsHandedOver, (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(block.bar.lower, 0);
  // Four of the five old cards have links. Card 400 has none and is left out of the range as well
  // as of the import.
  EXPECT_EQ(block.bar.upper, 4);
  EXPECT_EQ(block.bar.position, 4);
  EXPECT_FALSE(StagingLeft());
  EXPECT_EQ(g_lastStaging, folder / "Brevik.mdb");

  EXPECT_EQ(Column("SELECT OptionID || ' ' || OptionName || ' ' || IsDeleted FROM Custom WHERE OptionID = 12"),
            (Rows{L"12 Clients 0"}));
  // Five built-in folders, the six user folders and Clients make 12; the second old folder matched
  // a built-in name and added no row.
  EXPECT_EQ(Column("SELECT count(*) FROM Custom"), (Rows{L"12"}));
  // Old cards 100, 200, 300 and 500 in that order; 400 had no link.
  // An old card without a creation time is created by the import (now, within the minute).
  EXPECT_EQ(Column("SELECT cardID || ' ' || mobileIndex || ' ' || SourceWhere || ' ' || FirstImage || ' ' || "
                   "coalesce(SecondImage, '') || ' ' || CASE WHEN firsttime = '2005-01-02 03:04:05' THEN firsttime "
                   "WHEN abs(strftime('%s', firsttime) - strftime('%s', 'now', 'localtime')) < 60 THEN 'now' "
                   "ELSE coalesce(firsttime, '-') END FROM main WHERE cardID > 1 ORDER BY cardID"),
            (Rows{L"2 7 kelva 1.0 3_A.jpg 3_B.jpg now", L"3 0 kelva 1.0 4.jpg  now", L"4 0 kelva 1.0 5_A.jpg 5_B.jpg now",
                  L"5 0 kelva 1.0 6.jpg  2005-01-02 03:04:05"}));
  // Card 200 shows that the deleted mark survives a change of folder: its link to 13 moves to
  // folder 1 and keeps -1.
  EXPECT_EQ(Column("SELECT cardID || ':' || OptionID || ':' || IsDeleted FROM CardOptions WHERE cardID > 1 "
                   "ORDER BY cardID, OptionID"),
            (Rows{L"2:2:0", L"2:12:0", L"3:1:-1", L"4:1:0", L"5:2:-1", L"5:12:0"}));
  // Texts of recycled cards stay; each value once, whatever the number of links.
  EXPECT_EQ(Column("SELECT cardID || ':' || ClassID || ':' || Contents FROM Detail ORDER BY cardID, ClassID"),
            (Rows{L"2:0:Li Lei", L"2:1:Acme", L"2:5:010-1234", L"3:0:Wang", L"5:0:Zhao", L"5:12:its me"}));

  // Names are assigned even where no file follows. Card 200's picture is missing (4.jpg), card 300
  // has only a back (5_A.jpg) and card 500's file is not a picture (6.jpg), so these three names
  // appear in main but not on disk.
  EXPECT_EQ(ImageFiles(), (Rows{L"1_B.jpg", L"3_A.jpg", L"3_B.jpg", L"5_B.jpg"}));
  EXPECT_EQ(folder.ReadFile("Image/3_A.jpg"), kJpeg);
  EXPECT_EQ(folder.ReadFile("Image/3_B.jpg"), kBackJpeg);
  EXPECT_EQ(folder.ReadFile("Image/5_B.jpg"), kBackJpeg);
  EXPECT_EQ(folder.ReadFile("Image/1_B.jpg"), "another card's picture");
}

TEST_F(OldVersionImport, NothingToImportStillSucceedsAndCreatesNoFolder) {
  MakeFixture(R"(
    INSERT INTO Custom VALUES (1, 'Clients');
    INSERT INTO Main VALUES (100, 0, NULL, NULL, 0, NULL, NULL);
  )");
  EXPECT_EQ(Import(), 1);
  // Only the five built-in folders are there: with no linked card to import, Clients is not
  // created.
  EXPECT_EQ(Column("SELECT count(*) FROM Custom"), (Rows{L"5"}));
  EXPECT_EQ(Column("SELECT count(*) FROM main"), (Rows{L"0"}));
  EXPECT_EQ(block.bar.upper, 0);
  EXPECT_FALSE(StagingLeft());
}

TEST_F(OldVersionImport, WithoutOldFoldersEveryLinkGoesToTheDefaultFolder) {
  MakeFixture(R"(
    INSERT INTO Main VALUES (100, 0, NULL, NULL, 0, NULL, NULL);
    INSERT INTO Options VALUES (100, 0, 0), (100, 14, 0);
    INSERT INTO Detail VALUES (100, 0, 'Li Lei');
  )");
  EXPECT_EQ(Import(), 1);
  // Both links end up in folder 1. A card can be linked to a folder only once, so they must merge
  // into a single row.
  EXPECT_EQ(Column("SELECT cardID || ':' || OptionID FROM CardOptions"), (Rows{L"1:1"}));
  EXPECT_FALSE(StagingLeft());
}

TEST_F(OldVersionImport, ImagesOfACardThatWasNotStoredAreRemoved) {
  folder.WriteFile("old/Image/a.jpg", kJpeg);
  MakeFixture(R"(
    INSERT INTO Main VALUES (100, 0, 'a.jpg', NULL, 0, NULL, NULL);
    INSERT INTO Options VALUES (100, 0, 0);
    INSERT INTO Detail VALUES (100, 0, 'Li Lei');
  )");
  block.refuse = true;
  // A refused card does not fail the import as a whole; the result is still 1.
  EXPECT_EQ(Import(), 1);
  EXPECT_EQ(ImageFiles(), Rows{});
  EXPECT_EQ(Column("SELECT count(*) FROM main"), (Rows{L"0"}));
}

TEST_F(OldVersionImport, FailuresReturnZeroAndLeaveNoStagingFile) {
  const std::string oneCard = R"(
    INSERT INTO Main VALUES (100, 0, NULL, NULL, 0, NULL, NULL);
    INSERT INTO Options VALUES (100, 0, 0);
  )";
  struct Case {
    const char* what;
    std::function<void()> setUp;
    // Expected number of stager calls, which tells a refusal before staging (0) from a failure in
    // the staged data (1).
    int stagerCalls;
  };
  const std::vector<Case> cases = {
      {"missing old file", [&] { block.oldDatabasePath = (folder / "old" / "none.mdb").wstring(); }, 0},
      {"no main frame", [&] { block.mainFrame = nullptr; }, 0},
      {"staging fails", [&] { SetOldVersionStager(&FailToStage); }, 1},
      {"staged file is no database", [&] { folder.WriteFile("fixture.db", std::string(4096, 'x')); }, 1},
      {"cards cannot be counted", [&] { MakeFixture("DROP TABLE Options;", false); }, 1},
      {"cards cannot be read", [&] { MakeFixture(oneCard, false); }, 1},
      {"folders cannot be found",
       [&] {
         // The staged data is complete here; closing the card database is what makes the folder
         // lookup fail.
         MakeFixture(oneCard + "INSERT INTO Custom VALUES (1, 'Clients');");
         CGlobalCardDb::CloseDatabase();
       },
       1},
  };
  for (const auto& c : cases) {
    // Everything a previous case may have changed is put back before setUp runs. The fixture must
    // go because sqlite3_open would reopen an existing file, and the CREATE TABLE statements would
    // then fail on tables already there.
    fs::remove(g_fixture);
    g_stagerCalls = 0;
    block.mainFrame = &block.frame;
    block.oldDatabasePath = (folder / "old" / "QZB.mdb").wstring();
    SetOldVersionStager(&CopyFixture);
    CGlobalCardDb::OpenDatabase(DbPath());
    c.setUp();
    EXPECT_EQ(Import(), 0) << c.what;
    EXPECT_EQ(g_stagerCalls, c.stagerCalls) << c.what;
    EXPECT_FALSE(StagingLeft()) << c.what;
  }
  EXPECT_EQ(Column("SELECT count(*) FROM main"), (Rows{L"0"}));
}

TEST_F(OldVersionImport, TheStagingFileItselfIsNeverTakenAsTheOldDatabase) {
  // This is the very path the import stages to, so going ahead would overwrite or delete the
  // user's own file. The unchanged content proves that it was refused first.
  folder.WriteFile("Brevik.mdb", "picked by the user");
  block.oldDatabasePath = (folder / "Brevik.mdb").wstring();
  EXPECT_EQ(Import(), 0);
  EXPECT_EQ(folder.ReadFile("Brevik.mdb"), "picked by the user");
}

TEST_F(OldVersionImport, TheOldProgramFolderIsNotKnownHere) {
  CCardDatabase db;
  // Starts non-empty to show that the call clears the path rather than leaving the caller's old
  // value in it.
  std::wstring path = L"left over";
  EXPECT_EQ(db.FindOldProgramPath(path), 0);
  EXPECT_EQ(path, L"");
}

}  // namespace
