/*
 * Gives each test a private card database and a second way into it. The constructor copies the
 * database, registers the host and then opens both the global connection, which the code under
 * test uses, and the side connection. Sql, Scalar, ScalarText and StoreRaw work through the side
 * connection, so rows are planted and checked without the code being tested.
 */
#include "card_db_fixture.h"

#include <map>

#include "plat/textconv.h"

CardDbTest::CardDbTest() {
  folder.CopyFromBuild("kelva.mdb");
  profile.Load(folder / "profile.ini");
  CardDbHost host;
  host.dataFolder = folder.Path().wstring();
  host.profile = &profile;
  SetCardDbHost(host);
  CGlobalCardDb::dataFolder = folder.Path().wstring();
  // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
  // does not allow.
  EXPECT_EQ(CGlobalCardDb::OpenDatabase(DbPath()), 1);
  EXPECT_TRUE(side.Open(folder / "kelva.mdb"));
}

CardDbTest::~CardDbTest() {
  side.Close();
  CGlobalCardDb::CloseDatabase();
  SetCardDbHost(CardDbHost());
  CGlobalCardDb::dataFolder.clear();
}

std::wstring CardDbTest::DbPath() const { return (folder / "kelva.mdb").wstring(); }

// A failed ASSERT leaves only this function; the calling test carries on.
void CardDbTest::Sql(const std::string& sql, const plat::db::Params& params) {
  ASSERT_TRUE(side.Execute(sql, params)) << sql << ": " << side.LastError();
}

int64_t CardDbTest::Scalar(const std::string& sql, const plat::db::Params& params) {
  plat::db::Recordset rs;
  EXPECT_TRUE(side.Query(sql, params, rs)) << sql << ": " << side.LastError();
  // No row and NULL both give -999; ScalarText tells them apart.
  if (rs.IsEOF() || rs.IsNull(0)) return -999;
  return rs.GetInt(0);
}

std::wstring CardDbTest::ScalarText(const std::string& sql, const plat::db::Params& params) {
  plat::db::Recordset rs;
  EXPECT_TRUE(side.Query(sql, params, rs)) << sql << ": " << side.LastError();
  if (rs.IsEOF()) return L"<no row>";
  if (rs.IsNull(0)) return L"<null>";
  return rs.GetText(0);
}

CCardRecord CardDbTest::MakeCard(std::vector<std::pair<int, std::wstring>> fields,
                                 std::vector<uint32_t> folders) {
  CCardRecord card;
  card.FolderIds = std::move(folders);
  for (auto& [category, text] : fields) {
    CFieldEntry e;
    e.Contents = text;
    card.Entries[category].push_back(e);
  }
  return card;
}

void CardDbTest::StoreRaw(int cardId, std::vector<std::pair<int, int>> links,
                          std::vector<std::pair<int, std::wstring>> fields) {
  Sql("INSERT INTO main (cardID, ImageIndex, mobileIndex, SourceWhere, FirstImage, SecondImage, "
      "backupstatus) VALUES (?, ?, 0, '', '', '', 0)",
      {int64_t{cardId}, int64_t{cardId * 10}});
  for (auto [option, deleted] : links)
    Sql("INSERT INTO CardOptions VALUES (?, ?, ?)",
        {int64_t{cardId}, int64_t{option}, int64_t{deleted ? -1 : 0}});
  // Categories 0, 4, 0 get ContentID 0, 0, 1, because operator[] starts each category at zero.
  std::map<int, int> positions;  // ContentID: the position within the category
  for (auto& [category, text] : fields)
    Sql("INSERT INTO Detail VALUES (?, ?, ?, ?, -1, 1, 2, 3, 4, 0)",
        {int64_t{cardId}, int64_t{category}, int64_t{positions[category]++}, text});
}
