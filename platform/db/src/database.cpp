/*
 * Wraps SQLite with two ways of reading results and a scoped unit of work. Query copies every row
 * into a Recordset, which can then be walked both ways without the statement, while a RowReader
 * keeps its statement alive and steps forward one row at a time. Both hand out cells as CellView,
 * and the shared CellNumber and CellText turn those into numbers and text, so the two readers
 * convert alike. All SQL passes through Prepare, which also binds the parameters. Failures in
 * Execute and Query return false and leave their details on the Connection, whereas misuse of a
 * cursor or column throws Error.
 */
#include "plat/database.h"

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "plat/textconv.h"

namespace plat::db {

namespace {

// Folds only ASCII letters, so the result does not depend on the locale; bytes of non-ASCII UTF-8
// names must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// ---- Recordset ------------------------------------------------------------------------------

void Recordset::Close() {
  open_ = false;
  pos_ = -1;
  rowCount_ = 0;
  columns_.clear();
  cells_.Clear();
  wide_.clear();
  pool_.clear();
}

void Recordset::MoveNext() {
  // The position may reach rowCount_, one past the last row, and only a further step throws. With
  // 3 rows, positions 0 to 2 are rows and 3 is the end.
  if (!open_ || pos_ >= static_cast<long>(rowCount_)) throw Error("move past the last row");
  ++pos_;
}

void Recordset::MovePrevious() {
  if (!open_ || pos_ < 0) throw Error("move before the first row");
  --pos_;
}

int Recordset::ColumnIndex(std::string_view column) const {
  // With duplicate column names the leftmost one wins.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (EqualNoCase(columns_[i], column)) return static_cast<int>(i);
  return -1;
}

int Recordset::Column(std::string_view column) const {
  int c = ColumnIndex(column);
  if (c < 0) throw Error("unknown column " + std::string(column));
  return c;
}

// Text in the returned view points into pool_, so it must not be used after Close or after the
// recordset is filled again.
CellView Recordset::At(int c) const {
  if (c < 0 || static_cast<size_t>(c) >= columns_.size()) throw Error("no such column");
  if (IsBOF() || IsEOF()) throw Error("no current row");
  // Cells lie row by row: with 4 columns, column 1 of row 2 is cell 2 * 4 + 1 = 9.
  size_t i = static_cast<size_t>(pos_) * columns_.size() + static_cast<size_t>(c);
  uint32_t v = cells_.Value(i);
  CellView cell;
  switch (cells_.Type(i)) {
    case kInt:
      cell.type = CellView::kInt;
      // The cast through int32_t restores the sign: -1 is stored as 0xFFFFFFFF and would otherwise
      // read as 4294967295.
      cell.number = static_cast<int32_t>(v);
      break;
    case kWideInt:
      cell.type = CellView::kInt;
      // For wide integers and reals the 32-bit value is an index into wide_, not the number
      // itself.
      cell.number = wide_[v];
      break;
    case kReal:
      cell.type = CellView::kReal;
      // This is the bit pattern of a double, not a number; CellNumber and CellText copy it back
      // into a double.
      cell.number = wide_[v];
      break;
    case kText:
      cell.type = CellView::kText;
      // A text is a 4-byte length followed by its bytes. The offset can be unaligned, hence memcpy
      // instead of a pointer cast.
      std::memcpy(&cell.length, pool_.data() + v, 4);
      cell.text = pool_.data() + v + 4;
      break;
    default:
      break;
  }
  return cell;
}

bool Recordset::IsNull(std::string_view column) const { return IsNull(Column(column)); }

bool Recordset::IsNull(int column) const { return At(column).type == CellView::kNull; }

// Reals are truncated toward zero, so 2.5 gives 2. Text yields its leading integer, so "12ab"
// gives 12 and "ab" gives 0; NULL gives 0 as well.
int64_t CellNumber(const CellView& cell) {
  switch (cell.type) {
    case CellView::kInt:
      return cell.number;
    case CellView::kReal: {
      double d;
      std::memcpy(&d, &cell.number, sizeof d);
      return static_cast<int64_t>(d);
    }
    case CellView::kText:
      // The view's text carries its own length, so it is copied to get the terminating zero
      // strtoll needs.
      return std::strtoll(std::string(cell.text, cell.length).c_str(), nullptr, 10);
    default:
      return 0;
  }
}

std::wstring CellText(const CellView& cell) {
  switch (cell.type) {
    case CellView::kInt:
      return std::to_wstring(cell.number);
    case CellView::kReal: {
      double d;
      std::memcpy(&d, &cell.number, sizeof d);
      // %g keeps six significant digits: 2.5 becomes "2.5" and 1234567.0 becomes "1.23457e+06".
      return plat::FormatW(L"%g", d);
    }
    case CellView::kText:
      return plat::Utf8ToWide(std::string_view(cell.text, cell.length));
    default:
      return std::wstring();
  }
}

int32_t Recordset::GetInt(std::string_view column) const { return GetInt(Column(column)); }
int32_t Recordset::GetInt(int column) const { return static_cast<int32_t>(CellNumber(At(column))); }
int16_t Recordset::GetInt16(std::string_view column) const { return GetInt16(Column(column)); }
int16_t Recordset::GetInt16(int column) const {
  return static_cast<int16_t>(CellNumber(At(column)));
}
int32_t Recordset::GetYesNo(std::string_view column) const { return GetYesNo(Column(column)); }
// True is -1 and not 1, and any non-zero number counts as true; NULL reads as 0.
int32_t Recordset::GetYesNo(int column) const { return CellNumber(At(column)) != 0 ? -1 : 0; }
std::wstring Recordset::GetText(std::string_view column) const { return GetText(Column(column)); }
std::wstring Recordset::GetText(int column) const { return CellText(At(column)); }

// ---- Connection -----------------------------------------------------------------------------

Connection::~Connection() { Close(); }

// Closes the current connection first, so after a failed Open the object is closed rather than
// still on the old file. db_ is set only once all checks have passed.
bool Connection::Open(const std::filesystem::path& file) {
  Close();
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database. NOMUTEX
  // means that two threads must not use this connection at the same time.
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually supplies a handle even when opening fails; it holds the message, which must
    // be read before the handle is closed. Without a handle only the code can be described.
    lastError_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return false;
  }
  // A statement that meets another connection's lock retries for up to 8000 ms before it fails as
  // busy.
  sqlite3_busy_timeout(db, 8000);
  // Constraint failures now carry their exact kind, which NoteError needs to tell a duplicate key
  // from other violations.
  sqlite3_extended_result_codes(db, 1);
  // Reading the schema proves the file is a database. The journal is kept a rollback journal;
  // a file that another connection holds in another mode is still opened.
  rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  lastError_.clear();
  return true;
}

void Connection::Close() {
  if (db_) {
    // The v2 form lets a RowReader still hold a statement: SQLite frees the connection when the
    // last statement is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

namespace {

// Finalizes its statement on every way out of a scope; finalizing null does nothing. To hand the
// statement on, the new owner must set s to null.
struct StmtGuard {
  sqlite3_stmt* s = nullptr;
  ~StmtGuard() { sqlite3_finalize(s); }
};

// Compiles the statement into g and binds params in order. On failure err holds the text, and a
// statement already compiled is still released by g.
bool Prepare(sqlite3* db, std::string_view sql, const Params& params, StmtGuard& g,
             std::string& err) {
  if (!db) {
    err = "not open";
    return false;
  }
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &g.s, &tail) != SQLITE_OK ||
      !g.s) {
    err = sqlite3_errmsg(db);
    return false;
  }
  // SQLite treats an unbound parameter as NULL, so without this check a forgotten value would be
  // silently stored or compared as NULL.
  if (static_cast<size_t>(sqlite3_bind_parameter_count(g.s)) != params.size()) {
    err = "parameter count mismatch";
    return false;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, the vector from 0.
    int idx = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    const Param& p = params[i];
    if (std::holds_alternative<int64_t>(p)) {
      rc = sqlite3_bind_int64(g.s, idx, std::get<int64_t>(p));
    } else if (std::holds_alternative<double>(p)) {
      rc = sqlite3_bind_double(g.s, idx, std::get<double>(p));
    } else if (std::holds_alternative<std::wstring>(p)) {
      std::string u = plat::WideToUtf8(std::get<std::wstring>(p));
      // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is destroyed
      // before the statement is stepped.
      rc = sqlite3_bind_text(g.s, idx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(g.s, idx);
    }
    if (rc != SQLITE_OK) {
      err = sqlite3_errmsg(db);
      return false;
    }
  }
  return true;
}

}  // namespace

// Must run right after the failing call, while the connection still holds that error. Callers
// clear both flags beforehand, because nothing is changed here when no database is open.
void Connection::NoteError() {
  if (!db_) return;
  lastError_ = sqlite3_errmsg(db_);
  // The low byte is the primary code. A unique violation is 2067 in extended form, and 2067 & 0xff
  // is 19, the general constraint code.
  int code = sqlite3_errcode(db_) & 0xff;
  corrupt_ = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
  int extended = sqlite3_extended_errcode(db_);
  uniqueKey_ = extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY;
}

bool Connection::Execute(std::string_view sql, const Params& params) {
  StmtGuard g;
  corrupt_ = uniqueKey_ = false;
  if (!Prepare(db_, sql, params, g, lastError_)) {
    NoteError();
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(g.s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    NoteError();
    return false;
  }
  return true;
}

// Loads the whole result into a local recordset and moves it into rs only at the end, so an error
// part way through leaves rs as it was. An open rs is refused; the caller has to Close it first.
bool Connection::Query(std::string_view sql, const Params& params, Recordset& rs) {
  if (rs.IsOpen()) {
    lastError_ = "recordset already open";
    return false;
  }
  StmtGuard g;
  corrupt_ = uniqueKey_ = false;
  if (!Prepare(db_, sql, params, g, lastError_)) {
    NoteError();
    return false;
  }
  Recordset out;
  // The columns are read after the first step: a statement re-prepared there (the schema changed
  // under it) may have other columns than the first preparation.
  int rc = sqlite3_step(g.s);
  int n = sqlite3_column_count(g.s);
  for (int c = 0; c < n; ++c) {
    const char* name = sqlite3_column_name(g.s, c);
    out.columns_.emplace_back(name ? name : "");
  }
  size_t cols = static_cast<size_t>(n);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(g.s)) {
    // Index of the row's first cell: row 2 of a 4-column result starts at cell 8.
    size_t base = out.rowCount_ * cols;
    out.cells_.Reserve(base + cols);
    for (int c = 0; c < n; ++c) {
      size_t i = base + static_cast<size_t>(c);
      switch (sqlite3_column_type(g.s, c)) {
        case SQLITE_INTEGER: {
          int64_t v = sqlite3_column_int64(g.s, c);
          // Values that fit 32 bits stay in the cell; larger ones, from 2147483648 up or below
          // -2147483648, go to wide_ and the cell keeps their index.
          if (v >= INT32_MIN && v <= INT32_MAX) {
            out.cells_.Type(i) = Recordset::kInt;
            out.cells_.Value(i) = static_cast<uint32_t>(static_cast<int32_t>(v));
          } else {
            out.cells_.Type(i) = Recordset::kWideInt;
            out.cells_.Value(i) = static_cast<uint32_t>(out.wide_.size());
            out.wide_.push_back(v);
          }
          break;
        }
        case SQLITE_FLOAT: {
          double d = sqlite3_column_double(g.s, c);
          int64_t bits;
          std::memcpy(&bits, &d, sizeof d);
          out.cells_.Type(i) = Recordset::kReal;
          out.cells_.Value(i) = static_cast<uint32_t>(out.wide_.size());
          out.wide_.push_back(bits);
          break;
        }
        case SQLITE_NULL:
          out.cells_.Type(i) = Recordset::kNull;
          out.cells_.Value(i) = 0;
          break;
        // Takes blobs as well as text. The text is fetched before the byte count because fetching
        // may convert the value and change its length.
        default: {
          const char* text = reinterpret_cast<const char*>(sqlite3_column_text(g.s, c));
          uint32_t len = static_cast<uint32_t>(sqlite3_column_bytes(g.s, c));
          out.cells_.Type(i) = Recordset::kText;
          // Rows of one card repeat its header texts: share the previous row's copy.
          if (out.rowCount_ > 0 && out.cells_.Type(i - cols) == Recordset::kText) {
            uint32_t prev = out.cells_.Value(i - cols);
            uint32_t plen;
            std::memcpy(&plen, out.pool_.data() + prev, 4);
            if (plen == len && std::memcmp(out.pool_.data() + prev + 4, text, len) == 0) {
              out.cells_.Value(i) = prev;
              break;
            }
          }
          out.cells_.Value(i) = static_cast<uint32_t>(out.pool_.size());
          // The stored length lets At return texts that contain zero bytes.
          out.pool_.append(reinterpret_cast<const char*>(&len), 4);
          out.pool_.append(text ? text : "", len);
          break;
        }
      }
    }
    ++out.rowCount_;
  }
  if (rc != SQLITE_DONE) {
    NoteError();
    return false;
  }
  out.open_ = true;
  // The first row is current at once; an empty result starts at -1, before any row.
  out.pos_ = out.rowCount_ ? 0 : -1;
  rs = std::move(out);
  return true;
}

// SQLite leaves autocommit mode while a transaction is open, including one begun by plain SQL
// through Execute.
bool Connection::InTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

// ---- RowReader -----------------------------------------------------------------------------

RowReader::~RowReader() { sqlite3_finalize(stmt_); }

// Replaces any earlier statement and steps once, so the first row is current on return. An empty
// result is a success with no current row. The error text stays local and is not recorded on the
// connection.
bool RowReader::Open(Connection& connection, std::string_view sql, const Params& params) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  row_ = false;
  columns_.clear();
  StmtGuard g;
  std::string err;
  if (!Prepare(connection.Handle(), sql, params, g, err)) return false;
  int rc = sqlite3_step(g.s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
  int n = sqlite3_column_count(g.s);
  for (int c = 0; c < n; ++c) {
    const char* name = sqlite3_column_name(g.s, c);
    columns_.emplace_back(name ? name : "");
  }
  row_ = rc == SQLITE_ROW;
  stmt_ = g.s;
  // Ownership has passed to stmt_; without this the guard would finalize the statement still in
  // use.
  g.s = nullptr;
  return true;
}

void RowReader::MoveNext() {
  if (!row_) throw Error("move past the last row");
  int rc = sqlite3_step(stmt_);
  // Cleared before the throw, so after a failed step the reader has no current row.
  row_ = rc == SQLITE_ROW;
  if (!row_ && rc != SQLITE_DONE) throw Error("reading the rows failed");
}

int RowReader::ColumnIndex(std::string_view column) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (EqualNoCase(columns_[i], column)) return static_cast<int>(i);
  return -1;
}

int RowReader::Column(std::string_view column) const {
  int c = ColumnIndex(column);
  if (c < 0) throw Error("unknown column " + std::string(column));
  return c;
}

// Text points into memory owned by the statement and is valid only until the next MoveNext or
// Open; GetText copies it.
CellView RowReader::At(int c) const {
  if (c < 0 || static_cast<size_t>(c) >= columns_.size()) throw Error("no such column");
  if (!row_) throw Error("no current row");
  // One call finds the column's value; the sqlite3_column_* calls would each go through the
  // statement's lock and error check again. The reader's statement is used by one thread only.
  sqlite3_value* value = sqlite3_column_value(stmt_, c);
  CellView cell;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      cell.type = CellView::kInt;
      cell.number = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT: {
      double d = sqlite3_value_double(value);
      cell.type = CellView::kReal;
      std::memcpy(&cell.number, &d, sizeof d);
      break;
    }
    case SQLITE_NULL:
      break;
    default:
      cell.type = CellView::kText;
      cell.text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      cell.length = static_cast<uint32_t>(sqlite3_value_bytes(value));
      break;
  }
  return cell;
}

bool RowReader::IsNull(int column) const { return At(column).type == CellView::kNull; }
int32_t RowReader::GetInt(int column) const { return static_cast<int32_t>(CellNumber(At(column))); }
int16_t RowReader::GetInt16(int column) const {
  return static_cast<int16_t>(CellNumber(At(column)));
}
int32_t RowReader::GetYesNo(int column) const { return CellNumber(At(column)) != 0 ? -1 : 0; }
std::wstring RowReader::GetText(int column) const { return CellText(At(column)); }

// ---- Transaction -----------------------------------------------------------------------------

Transaction::Transaction(Connection& c) : c_(c) {
  if (!c_.IsOpen()) return;
  nested_ = c_.InTransaction();
  active_ = c_.Execute(nested_ ? "SAVEPOINT unit_of_work" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (active_) Rollback();
}

// A nested commit only merges into the outer transaction, which can still undo it. A failed commit
// is rolled back, and a second Commit returns false.
bool Transaction::Commit() {
  if (!active_) return false;
  if (c_.Execute(nested_ ? "RELEASE unit_of_work" : "COMMIT")) {
    active_ = false;
    return true;
  }
  Rollback();
  return false;
}

void Transaction::Rollback() {
  // Cleared first so that the destructor does not roll back again.
  active_ = false;
  if (nested_) {
    c_.Execute("ROLLBACK TO unit_of_work");
    // ROLLBACK TO undoes the work but keeps the savepoint on the stack; RELEASE removes it.
    c_.Execute("RELEASE unit_of_work");
  } else if (c_.InTransaction()) {
    c_.Execute("ROLLBACK");
  }
}

}  // namespace plat::db
