/*
 * Runs the database layer against real SQLite files in a temporary folder. The cases cover
 * opening, both ways of reading rows, error reporting and nested transactions. Most use a fixture
 * with one open connection and an empty table t, so each test inserts the rows it needs and starts
 * independent of the others.
 */
#include "plat/database.h"

#include <gtest/gtest.h>

#include "temp_program_folder.h"

using plat::db::Connection;
using plat::db::Params;
using plat::db::Recordset;

namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Open does not create files, so an empty one is made first; SQLite accepts a zero-length file
    // as an empty database.
    dir.WriteFile("t.db", "");
    ASSERT_TRUE(db.Open(dir / "t.db"));
    ASSERT_TRUE(db.Execute("CREATE TABLE t (id INTEGER, name TEXT, flag INTEGER, r REAL)"));
  }
  TempProgramFolder dir;
  Connection db;
};

TEST(DatabaseOpen, RefusesMissingFilesAndNonDatabases) {
  TempProgramFolder dir;
  Connection c;
  EXPECT_FALSE(c.Open(dir / "missing.db"));
  // The failed Open must not have created the file.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
  // A block of plain text has no SQLite header, so the failure comes from reading the schema.
  dir.WriteFile("junk.db", std::string(4096, 'x'));
  EXPECT_FALSE(c.Open(dir / "junk.db"));
  EXPECT_FALSE(c.IsOpen());
  Recordset rs;
  // After the failed opens there is no handle, and calls must return false instead of crashing.
  EXPECT_FALSE(c.Execute("SELECT 1"));
  EXPECT_FALSE(c.Query("SELECT 1", {}, rs));
}

TEST_F(DatabaseTest, RollbackJournalAndBusyTimeout) {
  Recordset rs;
  ASSERT_TRUE(db.Query("PRAGMA journal_mode", {}, rs));
  EXPECT_EQ(rs.GetText("journal_mode"), L"delete");
  rs.Close();
  ASSERT_TRUE(db.Query("PRAGMA busy_timeout", {}, rs));
  EXPECT_EQ(rs.GetInt("timeout"), 8000);
}

TEST_F(DatabaseTest, MovesBothWaysAndReadsByName) {
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(db.Execute("INSERT INTO t VALUES (?, ?, ?, ?)",
                           Params{int64_t{i}, std::wstring(L"n'") + std::to_wstring(i),
                                  int64_t{i == 2 ? 1 : 0}, 2.5}));
  // SQLite sorts NULL before other values, so this last insert becomes the first row of the query
  // below.
  ASSERT_TRUE(db.Execute("INSERT INTO t VALUES (NULL, NULL, NULL, NULL)"));
  Recordset rs;
  ASSERT_TRUE(db.Query("SELECT * FROM t ORDER BY id", {}, rs));
  ASSERT_FALSE(rs.IsBOF());
  // NULLs: 0 and the empty text.
  EXPECT_TRUE(rs.IsNull("ID"));
  EXPECT_EQ(rs.GetInt("id"), 0);
  EXPECT_EQ(rs.GetText("name"), L"");
  EXPECT_EQ(rs.GetYesNo("flag"), 0);
  rs.MoveNext();
  EXPECT_EQ(rs.GetText("NAME"), L"n'1");
  // The real 2.5 is truncated, not rounded.
  EXPECT_EQ(rs.GetInt("r"), 2);
  rs.MoveNext();
  EXPECT_EQ(rs.GetYesNo("Flag"), -1);
  rs.MoveNext();
  // The four rows are NULL, 1, 2 and 3; this fourth move goes past the last.
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  EXPECT_THROW(rs.GetInt("id"), plat::db::Error);
  EXPECT_THROW(rs.MoveNext(), plat::db::Error);
  // Stepping back from the end lands on the last row, id 3.
  rs.MovePrevious();
  EXPECT_EQ(rs.GetInt("id"), 3);
  EXPECT_THROW(rs.GetInt("nosuch"), plat::db::Error);
  rs.MoveFirst();
  // One step before the first row is allowed; the next one throws.
  rs.MovePrevious();
  EXPECT_TRUE(rs.IsBOF());
  EXPECT_THROW(rs.MovePrevious(), plat::db::Error);
}

// An empty result is still open, so it has to be closed before the recordset can take another
// query.
TEST_F(DatabaseTest, EmptyResultIsBothBofAndEof) {
  Recordset rs;
  ASSERT_TRUE(db.Query("SELECT * FROM t WHERE id = ?", Params{int64_t{7}}, rs));
  EXPECT_TRUE(rs.IsOpen());
  EXPECT_TRUE(rs.IsBOF());
  EXPECT_TRUE(rs.IsEOF());
  // An open recordset is not reused.
  EXPECT_FALSE(db.Query("SELECT 1", {}, rs));
  EXPECT_TRUE(rs.IsOpen());
  rs.Close();
  EXPECT_TRUE(db.Query("SELECT 1 AS one", {}, rs));
  EXPECT_EQ(rs.GetInt("one"), 1);
}

TEST_F(DatabaseTest, RowReaderReadsForwardWithTheSameRules) {
  ASSERT_TRUE(db.Execute("INSERT INTO t VALUES (1, 'a', -1, NULL), (2, NULL, 0, 1.5)"));
  plat::db::RowReader rows;
  ASSERT_TRUE(rows.Open(db, "SELECT * FROM t WHERE id >= ? ORDER BY id", Params{int64_t{1}}));
  int id = rows.Column("ID"), name = rows.Column("name"), flag = rows.Column("flag");
  EXPECT_THROW(rows.Column("nosuch"), plat::db::Error);
  ASSERT_FALSE(rows.IsEOF());
  EXPECT_EQ(rows.GetInt(id), 1);
  EXPECT_EQ(rows.GetText(name), L"a");
  EXPECT_EQ(rows.GetYesNo(flag), -1);
  rows.MoveNext();
  EXPECT_TRUE(rows.IsNull(name));
  EXPECT_EQ(rows.GetText(name), L"");
  // Real 1.5 truncates to 1 here too, as both readers share the conversion.
  EXPECT_EQ(rows.GetInt16(rows.Column("r")), 1);
  rows.MoveNext();
  EXPECT_TRUE(rows.IsEOF());
  EXPECT_THROW(rows.GetInt(id), plat::db::Error);
  EXPECT_THROW(rows.MoveNext(), plat::db::Error);

  // The same reader is opened again, which drops its finished statement.
  ASSERT_TRUE(rows.Open(db, "SELECT * FROM t WHERE id > 5"));
  EXPECT_TRUE(rows.IsEOF());
  EXPECT_FALSE(rows.Open(db, "SELECT * FROM nosuch"));
}

TEST_F(DatabaseTest, ErrorsAndParameterMismatchFail) {
  ASSERT_TRUE(db.Execute("CREATE UNIQUE INDEX t_id ON t (id)"));
  ASSERT_TRUE(db.Execute("INSERT INTO t (id) VALUES (1)"));
  EXPECT_FALSE(db.Execute("INSERT INTO t (id) VALUES (1)"));
  EXPECT_TRUE(db.LastErrorWasUniqueKey());
  // Two values for one column fail at compile time, so the unique-key flag of the previous failure
  // must be gone.
  EXPECT_FALSE(db.Execute("INSERT INTO t (id) VALUES (1, 2)"));
  EXPECT_FALSE(db.LastErrorWasUniqueKey());
  EXPECT_FALSE(db.Execute("INSERT INTO nosuch VALUES (1)"));
  EXPECT_FALSE(db.Execute("INSERT INTO t (id) VALUES (?)"));
  // Too many parameters are refused just like too few.
  EXPECT_FALSE(db.Execute("INSERT INTO t (id) VALUES (?)", Params{int64_t{1}, int64_t{2}}));
}

// Ids 1 and 4 belong to units that are never committed and must vanish. Id 3 is written by the
// outer transaction and id 2 by a committed unit, so both stay.
TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  {
    plat::db::Transaction tx(db);
    ASSERT_TRUE(tx.Active());
    ASSERT_TRUE(db.Execute("INSERT INTO t (id) VALUES (1)"));
  }
  // A unit inside an open transaction rolls back only its own work.
  ASSERT_TRUE(db.Execute("BEGIN"));
  ASSERT_TRUE(db.Execute("INSERT INTO t (id) VALUES (3)"));
  {
    plat::db::Transaction inner(db);
    ASSERT_TRUE(inner.Active());
    ASSERT_TRUE(db.Execute("INSERT INTO t (id) VALUES (4)"));
  }
  ASSERT_TRUE(db.Execute("COMMIT"));
  {
    plat::db::Transaction tx(db);
    ASSERT_TRUE(db.Execute("INSERT INTO t (id) VALUES (2)"));
    ASSERT_TRUE(tx.Commit());
  }
  // Checks that no unit left a transaction open.
  EXPECT_FALSE(db.InTransaction());
  Recordset rs;
  ASSERT_TRUE(db.Query("SELECT group_concat(id) AS ids FROM (SELECT id FROM t ORDER BY id DESC)", {}, rs));
  EXPECT_EQ(rs.GetText("ids"), L"3,2");
}

}  // namespace
