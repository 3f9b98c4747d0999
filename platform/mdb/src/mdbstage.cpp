/*
 * Copies the user tables of an Access file into a new SQLite file and can add a view that joins
 * the old card tables. StageMdbTables clears the target and opens it, CopyAllTables sets up the
 * libmdb handle before reading the catalogue, and CopyTable moves one table row by row inside a
 * shared transaction. CreateOldCardQuery works later on the finished file, through a connection of
 * its own. Failures travel up as false or a null pointer, with the reason in the optional error
 * string. Handles sit in unique_ptr types, so early returns release them.
 */
#include "plat/mdbstage.h"

#include <iconv.h>
#include <mdbtools.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace plat {
namespace {

namespace fs = std::filesystem;

// Room for one value of one column; longer memo texts are cut by libmdb.
constexpr size_t kBindSize = 256 * 1024;
constexpr const char* kDateFormat = "%Y-%m-%d %H:%M:%S";

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Doubles embedded quotes so that a name from the file stays one SQL identifier: a"b becomes
// "a""b", and names with blanks or slashes work too.
std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

// The sizes are compared first because std::equal takes its length from the first range alone. The
// lambda takes unsigned char since tolower is undefined for negative values, which bytes of UTF-8
// names could give.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

struct MdbCloser {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;

struct TableFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableFreer>;

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

bool Exec(sqlite3* db, const std::string& sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  // The message belongs to SQLite and is copied into the error text before sqlite3_free releases
  // it.
  SetError(error, std::string("SQLite: ") + (message ? message : "error") + " in: " + sql);
  sqlite3_free(message);
  return false;
}

StmtPtr Prepare(sqlite3* db, const std::string& sql, std::string* error) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    SetError(error, std::string("SQLite: ") + sqlite3_errmsg(db) + " in: " + sql);
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return StmtPtr(stmt);
}

DbPtr OpenSqlite(const fs::path& file, int flags, std::string* error) {
  sqlite3* db = nullptr;
  // SQLite usually hands back a handle even when opening fails. It carries the error text and
  // still has to be closed, so the message is read first; a null handle means there was no memory
  // for one.
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    SetError(error, "cannot open " + file.string() + ": " + (db ? sqlite3_errmsg(db) : "no memory"));
    sqlite3_close_v2(db);
    return nullptr;
  }
  return DbPtr(db);
}

// Texts of the file come out as UTF-8: Jet 4 files store UCS-2, Jet 3 files the 8-bit
// character set they were written in, which libmdb takes from the environment unless set here.
bool SetTextConversion(MdbHandle* mdb, const std::string& jet3Charset, std::string* error) {
  // The stored character set depends on the file's version, so this can run only after mdb_open
  // has read it.
  const char* stored = IS_JET3(mdb) ? jet3Charset.c_str() : "UCS-2LE";
  iconv_t in = iconv_open("UTF-8", stored);
  iconv_t out = iconv_open(stored, "UTF-8");
  // Both converters must exist before the handle's own are closed. If just one opened, it is
  // closed here and the handle stays as it was.
  if (in == (iconv_t)-1 || out == (iconv_t)-1) {
    if (in != (iconv_t)-1) iconv_close(in);
    if (out != (iconv_t)-1) iconv_close(out);
    SetError(error, "unknown character set " + std::string(stored));
    return false;
  }
  mdb_iconv_close(mdb);
  // The handle owns the two converters from here on, and mdb_close releases them.
  mdb->iconv_in = in;
  mdb->iconv_out = out;
  return true;
}

// The declared type does the number conversion. CopyTable binds numbers as text, and SQLite's
// column affinity turns "420" into the integer 420 in an INTEGER column and into 420.0 in a REAL
// one. Dates and types not listed fall to TEXT and keep the text libmdb printed.
const char* DeclaredType(int colType) {
  switch (colType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
      return "INTEGER";
    case MDB_FLOAT:
    case MDB_DOUBLE:
      return "REAL";
    case MDB_MONEY:
    case MDB_NUMERIC:
      return "NUMERIC";
    case MDB_BINARY:
    case MDB_OLE:
      return "BLOB";
    default:
      return "TEXT";
  }
}

// Builds the CREATE and INSERT statements in one pass over the columns, so parameter i + 1 belongs
// to column i. libmdb then writes each fetched row into buffers bound once, and the loop passes
// them on to SQLite.
bool CopyTable(MdbHandle* mdb, MdbCatalogEntry* entry, sqlite3* db, std::string* error) {
  TablePtr table(mdb_read_table(entry));
  if (!table || !mdb_read_columns(table.get())) {
    SetError(error, std::string("cannot read the table ") + entry->object_name);
    return false;
  }
  const unsigned int count = table->num_cols;
  std::string create = "CREATE TABLE " + QuoteName(entry->object_name) + " (";
  std::string insert = "INSERT INTO " + QuoteName(entry->object_name) + " VALUES (";
  for (unsigned int i = 0; i < count; ++i) {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (i) {
      create += ", ";
      insert += ", ";
    }
    create += QuoteName(col->name) + " " + DeclaredType(col->col_type);
    insert += "?";
  }
  create += ")";
  insert += ")";
  // SQLite can't create a table without columns, so such a table gets a placeholder column and no
  // rows.
  if (count == 0) return Exec(db, "CREATE TABLE " + QuoteName(entry->object_name) + " (_ INTEGER)", error);
  if (!Exec(db, create, error)) return false;
  StmtPtr stmt = Prepare(db, insert, error);
  if (!stmt) return false;

  // libmdb keeps pointers into these buffers and lengths, so neither vector may be resized while
  // rows are fetched. Each column takes 256 KiB, about 2.5 MB for ten columns; the extra byte
  // leaves room for a terminator.
  std::vector<std::vector<char>> values(count, std::vector<char>(kBindSize + 1));
  std::vector<int> lengths(count, 0);
  for (unsigned int i = 0; i < count; ++i) mdb_bind_column(table.get(), i + 1, values[i].data(), &lengths[i]);
  mdb_rewind_table(table.get());
  while (mdb_fetch_row(table.get())) {
    // A reset keeps the old bindings, so each branch below has to bind its parameter, NULL
    // included, or a value from the previous row would be written again.
    sqlite3_reset(stmt.get());
    for (unsigned int i = 0; i < count; ++i) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
      const int n = static_cast<int>(i + 1);
      const char* value = values[i].data();
      if (col->col_type == MDB_BOOL) {
        // A yes/no value is never missing; libmdb writes it as "1" or "0".
        sqlite3_bind_int(stmt.get(), n, value[0] == '1' ? -1 : 0);
      } else if (col->col_type == MDB_OLE) {
        size_t size = 0;
        // The bound buffer doesn't hold the whole OLE value; this call fetches it into allocated
        // memory. SQLITE_TRANSIENT makes SQLite copy the bytes, so they can be freed right after
        // binding.
        void* blob = lengths[i] ? mdb_ole_read_full(mdb, col, &size) : nullptr;
        if (blob) {
          sqlite3_bind_blob64(stmt.get(), n, blob, size, SQLITE_TRANSIENT);
          free(blob);
        } else {
          sqlite3_bind_null(stmt.get(), n);
        }
      } else if (lengths[i] <= 0) {
        // A length of zero or less is stored as NULL, not as an empty text or blob.
        sqlite3_bind_null(stmt.get(), n);
      } else if (col->col_type == MDB_BINARY) {
        // Binary values can contain zero bytes, so their size comes from the reported length,
        // while texts below end at their terminator.
        sqlite3_bind_blob(stmt.get(), n, value, std::min<int>(lengths[i], kBindSize), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_text(stmt.get(), n, value, static_cast<int>(strnlen(value, kBindSize)), SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
      SetError(error, std::string("SQLite: ") + sqlite3_errmsg(db) + " while copying " + entry->object_name);
      return false;
    }
  }
  return true;
}

// The formats, bind size and text conversion must be set before the first table is read, because
// libmdb applies them while it converts values.
bool CopyAllTables(const fs::path& source, sqlite3* db, const MdbStageOptions& options, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    SetError(error, source.string() + " is not a file");
    return false;
  }
  MdbPtr mdb(mdb_open(source.c_str(), MDB_NOFLAGS));
  if (!mdb) {
    SetError(error, source.string() + " is not an Access database");
    return false;
  }
  if (!SetTextConversion(mdb.get(), options.jet3Charset, error)) return false;
  mdb_set_date_fmt(mdb.get(), kDateFormat);
  mdb_set_shortdate_fmt(mdb.get(), kDateFormat);
  mdb_set_boolean_fmt_numbers(mdb.get());
  mdb_set_bind_size(mdb.get(), kBindSize);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
    SetError(error, "cannot read the catalogue of " + source.string());
    return false;
  }
  // One transaction spans all tables. An early return leaves it open, which is enough because
  // StageMdbTables then closes the connection and deletes the file.
  if (!Exec(db, "BEGIN", error)) return false;
  for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
    if (!CopyTable(mdb.get(), entry, db, error)) return false;
  }
  return Exec(db, "COMMIT", error);
}

// The columns of a staged table, in order; empty when there is no such table.
std::vector<std::string> Columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> names;
  // Field 1 of a table_info row is the column's name. An unknown table gives no rows rather than
  // an error.
  StmtPtr stmt = Prepare(db, "PRAGMA table_info(" + QuoteName(table) + ")", nullptr);
  while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1)));
  return names;
}

// Returns the spelling stored in the file, so the SQL built from it names the real column whatever
// case the caller used.
std::optional<std::string> FindColumn(const std::vector<std::string>& columns, std::string_view name) {
  for (const auto& c : columns)
    if (EqualNoCase(c, name)) return c;
  return std::nullopt;
}

}  // namespace

void RemoveStagingFile(const fs::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    // The += operator appends to the file name itself, where / would start a new path component.
    // Errors land in ec and are ignored, so a missing file doesn't stop the loop.
    fs::path p = file;
    p += suffix;
    fs::remove(p, ec);
  }
}

bool StageMdbTables(const fs::path& source, const fs::path& target, std::string* error,
                    const MdbStageOptions& options) {
  std::error_code ec;
  // This has to come before the removal below, which would otherwise delete the source. If the
  // target doesn't exist yet, equivalent reports an error and returns false, and staging goes on.
  if (fs::equivalent(source, target, ec)) {
    SetError(error, "the staging file cannot be the source itself");
    return false;
  }
  RemoveStagingFile(target);
  bool ok = false;
  {
    DbPtr db = OpenSqlite(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    // Without a journal SQLite can't roll back, so a failed copy is dealt with by deleting the
    // whole file. The enclosing block closes the connection before that happens.
    ok = db && Exec(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", error) &&
         CopyAllTables(source, db.get(), options, error);
  }
  if (!ok) RemoveStagingFile(target);
  return ok;
}

bool CreateOldCardQuery(const fs::path& staged, std::string* error) {
  DbPtr db = OpenSqlite(staged, SQLITE_OPEN_READWRITE, error);
  if (!db) return false;
  const auto mainCols = Columns(db.get(), "Main");
  const auto linkCols = Columns(db.get(), "Options");
  const auto folderCols = Columns(db.get(), "Custom");
  if (mainCols.empty() || linkCols.empty() || folderCols.empty()) {
    SetError(error, "the tables Main, Options and Custom are not all there");
    return false;
  }
  const auto cardId = FindColumn(mainCols, "CardID");
  const auto linkCard = FindColumn(linkCols, "cardID");
  const auto linkFolder = FindColumn(linkCols, "OptionID");
  const auto linkDeleted = FindColumn(linkCols, "IsDelete");
  // The folder columns are required as a sign of the right database, though the view doesn't use
  // them.
  if (!cardId || !linkCard || !linkFolder || !linkDeleted || !FindColumn(folderCols, "OptionID") ||
      !FindColumn(folderCols, "OptionName")) {
    SetError(error, "the card, link or folder columns are missing");
    return false;
  }

  // The table of field values is the other table that names a card, a category and a text.
  std::string fieldTable;
  std::optional<std::string> fieldCard, fieldCategory, fieldText;
  {
    // Tables are tried in the order they were created, and the first with all three columns wins;
    // extra columns don't matter. The block finalizes this statement before the view is dropped
    // and created.
    StmtPtr tables = Prepare(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", error);
    if (!tables) return false;
    while (sqlite3_step(tables.get()) == SQLITE_ROW) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
      if (EqualNoCase(name, "Main") || EqualNoCase(name, "Options") || EqualNoCase(name, "Custom")) continue;
      const auto cols = Columns(db.get(), name);
      fieldCard = FindColumn(cols, "CardID");
      fieldCategory = FindColumn(cols, "CataID");
      fieldText = FindColumn(cols, "Content");
      if (fieldCard && fieldCategory && fieldText) {
        fieldTable = name;
        break;
      }
    }
  }
  if (fieldTable.empty()) {
    SetError(error, "no table of field values (CardID, CataID, Content)");
    return false;
  }

  // Gives each card column a fixed output name whatever the file's spelling: a stored FirstTime
  // becomes m."FirstTime" AS "firsttime", and a missing one NULL AS "firsttime".
  auto cardColumn = [&](std::string_view name) {
    const auto col = FindColumn(mainCols, name);
    return (col ? "m." + QuoteName(*col) : std::string("NULL")) + " AS " + QuoteName(name);
  };
  std::string sql = "CREATE VIEW CardQuery AS SELECT ";
  for (const char* name : {"CardID", "LocationID", "FirstImage", "SecondImage", "backupstatus", "firsttime", "lasttime"})
    sql += cardColumn(name) + ", ";
  sql += "o." + QuoteName(*linkFolder) + " AS OptionID, d." + QuoteName(*fieldCategory) + " AS CataID, d." +
         QuoteName(*fieldText) + " AS Content, o." + QuoteName(*linkDeleted) + " AS IsDelete";
  // Both joins hang on the card, so links and field values multiply: two links and two values give
  // four rows. Links marked deleted are kept, and readers must filter on IsDelete themselves.
  sql += " FROM \"Main\" AS m LEFT JOIN \"Options\" AS o ON o." + QuoteName(*linkCard) + " = m." + QuoteName(*cardId);
  sql += " LEFT JOIN " + QuoteName(fieldTable) + " AS d ON d." + QuoteName(*fieldCard) + " = m." + QuoteName(*cardId);
  // Dropping the view first lets the function run again on the same file.
  return Exec(db.get(), "DROP VIEW IF EXISTS CardQuery", error) && Exec(db.get(), sql, error);
}

bool StageOldCardDatabase(const fs::path& source, const fs::path& target, std::string* error,
                          const MdbStageOptions& options) {
  if (StageMdbTables(source, target, error, options) && CreateOldCardQuery(target, error)) return true;
  RemoveStagingFile(target);
  return false;
}

}  // namespace plat
