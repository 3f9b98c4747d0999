/*
 * Keeps one SQLite connection for the whole process and reads card summaries through it. Opening
 * replaces the earlier connection, and listing without an open one gives an empty list.
 */
#include "shell/card_store.h"

#include <sqlite3.h>

#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"

// Until the card database layer is part of the build, the connection is opened here, with the
// layer's rules: read-write without creating, a file that is not a database fails at open.
namespace cardstore {
namespace {
// Null means closed; set only after a file has passed both checks in OpenDatabase.
sqlite3* g_db = nullptr;
std::filesystem::path g_dataFolder;

// Copies the text at once, as SQLite's pointer holds only until the next step or finalize. A null
// column becomes an empty string.
std::wstring Column(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  return t ? plat::Utf8ToWide(reinterpret_cast<const char*>(t)) : std::wstring();
}
}  // namespace

void SetDataFolder(const std::filesystem::path& folder) { g_dataFolder = folder; }

// The old connection is closed first, so a failed open leaves none at all.
int OpenDatabase(const std::filesystem::path& file) {
  CloseDatabase();
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_busy_timeout(db, 8000);
    // SQLite may put off reading the file when opening it; this query forces the read.
    ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
         SQLITE_OK;
  }
  if (!ok) {
    // A failed open can still hand back a handle that has to be closed.
    if (db) sqlite3_close(db);
    plat::ShowMessage(plat::LoadStr(14544) + plat::Utf8ToWide(file.string()) +
                          plat::LoadStr(14545) + L"!",
                      plat::LoadStr(54043), plat::kOk);
    return 0;
  }
  g_db = db;
  return 1;
}

int CloseDatabase() {
  if (g_db) sqlite3_close(g_db);
  g_db = nullptr;
  return 1;
}

bool IsOpen() { return g_db != nullptr; }

std::vector<CardSummary> ListCards(int folderId) {
  std::vector<CardSummary> cards;
  if (!g_db) return cards;
  // One row per card, with its first name and company entry by ContentID. EXISTS keeps a card in
  // several folders from appearing twice, and ?1 is bound once for both uses, 0 admitting every
  // folder.
  static const char* kSql =
      "SELECT m.CardID,"
      " (SELECT Contents FROM Detail d WHERE d.CardID = m.CardID AND d.ClassID = 0"
      "  ORDER BY d.ContentID LIMIT 1),"
      " (SELECT Contents FROM Detail d WHERE d.CardID = m.CardID AND d.ClassID = 1"
      "  ORDER BY d.ContentID LIMIT 1)"
      " FROM main m WHERE EXISTS (SELECT 1 FROM CardOptions o WHERE o.CardID = m.CardID"
      "  AND o.IsDeleted = 0 AND (?1 = 0 OR o.OptionID = ?1))"
      " ORDER BY m.CardID";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(g_db, kSql, -1, &st, nullptr) != SQLITE_OK) return cards;
  sqlite3_bind_int(st, 1, folderId);
  while (sqlite3_step(st) == SQLITE_ROW)
    cards.push_back({sqlite3_column_int(st, 0), Column(st, 1), Column(st, 2)});
  sqlite3_finalize(st);
  return cards;
}

}  // namespace cardstore
