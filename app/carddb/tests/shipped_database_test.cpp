// The empty card database that the build puts into the program folder.
#include <gtest/gtest.h>

#include "plat/database.h"
#include "temp_program_folder.h"

namespace {

TEST(ShippedDatabase, HoldsTheTablesViewsAndBuiltInFolders) {
  plat::db::Connection db;
  // Opens the built file in place, which is fine as long as this test only reads; the next test
  // writes and therefore works on a copy.
  ASSERT_TRUE(db.Open(TempProgramFolder::BuildProgramFolder() / "kelva.mdb"));
  plat::db::Recordset rs;
  // The inner query sorts so that group_concat yields a stable list. SQLite compares bytes by
  // default, which puts "main" after the capitalised table names.
  ASSERT_TRUE(db.Query("SELECT group_concat(type || ':' || name) AS objects FROM "
                       "(SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') "
                       "ORDER BY type, name)",
                       {}, rs));
  EXPECT_EQ(rs.GetText("objects"),
            L"table:CardOptions,table:Custom,table:Detail,table:main,"
            L"view:BackupQuery,view:CardQuery,view:CardQuery_SAMENAME,view:NewCardQuery");
  rs.Close();
  // Rows are inserted into Detail by position, so its column order is fixed.
  ASSERT_TRUE(db.Query("SELECT group_concat(name) AS cols FROM pragma_table_info('Detail')", {}, rs));
  EXPECT_EQ(rs.GetText("cols"),
            L"cardID,ClassID,ContentID,Contents,isFirst,left,top,right,bottom,IsPrimary");
  rs.Close();
  ASSERT_TRUE(db.Query("SELECT group_concat(OptionID || '=' || OptionName || '/' || IsDeleted) AS f "
                       "FROM (SELECT * FROM Custom ORDER BY OptionID)",
                       {}, rs));
  EXPECT_EQ(rs.GetText("f"), L"1=默认名片夹/0,2=朋友/0,3=同事/0,4=商务/0,5=回收站/0");
  rs.Close();
  // WAL mode is stored in the database file itself, so a file shipped in that mode would make
  // every program that opens it create -wal and -shm files.
  ASSERT_TRUE(db.Query("PRAGMA journal_mode", {}, rs));
  EXPECT_EQ(rs.GetText(0), L"delete");
}

TEST(ShippedDatabase, KeysAndViewsBehave) {
  TempProgramFolder dir;
  dir.CopyFromBuild("kelva.mdb");
  plat::db::Connection db;
  ASSERT_TRUE(db.Open(dir / "kelva.mdb"));
  // Folder names are unique whatever their letter case; links are unique per folder.
  EXPECT_TRUE(db.Execute("INSERT INTO Custom (OptionID, OptionName) VALUES (6, 'Golf')"));
  EXPECT_FALSE(db.Execute("INSERT INTO Custom (OptionID, OptionName) VALUES (7, 'GOLF')"));
  EXPECT_FALSE(db.Execute("INSERT INTO Custom (OptionID, OptionName) VALUES (6, 'Other')"));
  const char* setup[] = {
      "INSERT INTO main (cardID, firsttime) VALUES (1, '2024-01-01 00:00:00')",
      "INSERT INTO main (cardID) VALUES (2)",
      "INSERT INTO main (cardID) VALUES (3)",
      "INSERT INTO CardOptions (cardID, OptionID) VALUES (1, 1)",
      "INSERT INTO CardOptions (cardID, OptionID) VALUES (1, 6)",
      "INSERT INTO CardOptions (cardID, OptionID) VALUES (2, 1)",
      "INSERT INTO CardOptions (cardID, OptionID) VALUES (3, 1)",
      "INSERT INTO Detail VALUES (1, 0, 0, 'Ann', -1, 0, 0, 0, 0, 0)",
      "INSERT INTO Detail VALUES (1, 5, 1, '010', -1, 0, 0, 0, 0, 0)",
      "INSERT INTO Detail VALUES (3, 0, 0, 'Ann', -1, 0, 0, 0, 0, 0)",
  };
  // Later checks count these rows, so the test stops at the first insert that fails.
  for (const char* sql : setup) ASSERT_TRUE(db.Execute(sql)) << sql << db.LastError();
  EXPECT_FALSE(db.Execute("INSERT INTO CardOptions (cardID, OptionID) VALUES (1, 1)"));
  EXPECT_FALSE(db.Execute("INSERT INTO main (cardID) VALUES (1)"));
  // Card 2 exists, so the update reaches a row and the date format is what gets it rejected. An
  // update that matched no row would succeed and prove nothing.
  EXPECT_FALSE(db.Execute("UPDATE main SET lasttime = '1.1.2024' WHERE cardID = 2"));

  struct Case {
    const char* sql;
    const wchar_t* rows;
  };
  // Card 1 has two links and two Detail rows, so CardQuery gives it 2 x 2 = 4 rows, while folder 6
  // alone gives 1 x 2 = 2 in NewCardQuery. Cards 1 and 3 are both called Ann and so share a name;
  // card 2 has no name at all. BackupQuery yields one row per link whatever the number of Detail
  // rows, hence two for card 1.
  const Case cases[] = {
      // link x Detail rows; a card without Detail rows gives NULL field columns.
      {"SELECT group_concat(CardID || ':' || ifnull(ClassID, 'n') || ':' || IsDeleted) AS r FROM "
       "(SELECT * FROM CardQuery ORDER BY CardID, ContentID, IsDeleted)",
       L"1:0:0,1:0:0,1:5:0,1:5:0,2:n:0,3:0:0"},
      {"SELECT group_concat(CardID) AS r FROM (SELECT * FROM NewCardQuery WHERE OptionID = 6 "
       "ORDER BY CardID, ContentID)",
       L"1,1"},
      {"SELECT group_concat(DISTINCT CardID) AS r FROM CardQuery_SAMENAME", L"1,3"},
      {"SELECT group_concat(CardID || '/' || OptionName || '/' || FirstTime) AS r FROM "
       "(SELECT * FROM BackupQuery WHERE CardID = 1 AND BackupStatus IS NULL ORDER BY OptionID)",
       L"1/默认名片夹/2024-01-01 00:00:00,1/Golf/2024-01-01 00:00:00"},
  };
  for (const auto& tc : cases) {
    plat::db::Recordset rs;
    ASSERT_TRUE(db.Query(tc.sql, {}, rs)) << tc.sql << db.LastError();
    EXPECT_EQ(rs.GetText("r"), tc.rows) << tc.sql;
  }
}

}  // namespace
