#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace plat::db {

// A failure while reading rows (an unknown column, a move past either end). Callers catch it
// where the reading operation ends and return their failure value.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Null {};
// One bound statement parameter.
using Param = std::variant<Null, int64_t, double, std::wstring>;
using Params = std::vector<Param>;

// The rows of one statement, read fully into memory. Positions run from BOF (before the first
// row) through the rows to EOF (after the last); an empty result is both BOF and EOF.
class Recordset {
 public:
  Recordset() = default;

  bool IsOpen() const { return open_; }
  void Close();

  bool IsBOF() const { return !open_ || rowCount_ == 0 || pos_ < 0; }
  bool IsEOF() const { return !open_ || rowCount_ == 0 || pos_ >= static_cast<long>(rowCount_); }
  size_t RowCount() const { return rowCount_; }
  void MoveFirst() { pos_ = 0; }
  void MoveLast() { pos_ = static_cast<long>(rowCount_) - 1; }
  void MoveNext();
  void MovePrevious();

  // Reads of the current row by column name (case-insensitive). An unknown name or a position
  // outside the rows throws Error.
  bool IsNull(std::string_view column) const;
  // 32-bit integer; NULL reads as 0.
  int32_t GetInt(std::string_view column) const;
  // Signed 16-bit integer, as yes/no and small counters are read; NULL reads as 0.
  int16_t GetInt16(std::string_view column) const;
  // Yes/no column: -1 for any non-zero value, 0 for zero or NULL.
  int32_t GetYesNo(std::string_view column) const;
  // Text; NULL reads as the empty text, numbers as their decimal text.
  std::wstring GetText(std::string_view column) const;

  const std::vector<std::string>& Columns() const { return columns_; }
  int ColumnIndex(std::string_view column) const;  // -1 when unknown

 private:
  friend class Connection;
  enum : uint8_t { kNull, kInt, kReal, kText };
  struct Cell {
    uint8_t type;
    int64_t value;  // integer, real bits, or offset of the text in the pool
  };
  Cell At(std::string_view column) const;

  bool open_ = false;
  long pos_ = -1;
  size_t rowCount_ = 0;
  std::vector<std::string> columns_;
  std::vector<uint8_t> types_;     // rowCount_ * columns
  std::vector<int64_t> values_;    // rowCount_ * columns
  std::string pool_;               // texts: 4-byte length, then the UTF-8 bytes
};

// A connection to an existing SQLite database file. Opening never creates the file, fails on a
// file that is not a database, keeps the rollback journal and waits up to 8 s on a busy file.
class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open(const std::filesystem::path& file);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  // The last error text of this connection, for diagnostics.
  const std::string& LastError() const { return lastError_; }

  // Runs a statement that returns no rows. false on any error.
  bool Execute(std::string_view sql, const Params& params = {});
  // Runs a statement and reads all its rows into `rs`, which must be closed. false on error.
  bool Query(std::string_view sql, const Params& params, Recordset& rs);

  // Transactions; Begin fails while one is open.
  bool Begin();
  bool Commit();
  void Rollback();
  bool InTransaction() const;

  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::string lastError_;
};

// Rolls an open transaction back unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c), active_(c.Begin()) {}
  ~Transaction() {
    if (active_) c_.Rollback();
  }
  bool Active() const { return active_; }
  bool Commit() {
    if (!active_) return false;
    active_ = false;
    if (c_.Commit()) return true;
    c_.Rollback();
    return false;
  }

 private:
  Connection& c_;
  bool active_;
};

}  // namespace plat::db
