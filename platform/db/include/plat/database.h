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
  // The position of a column; throws Error for an unknown name.
  int Column(std::string_view column) const;

  // The same reads by column position, for loops over many rows.
  bool IsNull(int column) const;
  int32_t GetInt(int column) const;
  int16_t GetInt16(int column) const;
  int32_t GetYesNo(int column) const;
  std::wstring GetText(int column) const;

 private:
  friend class Connection;
  enum : uint8_t { kNull, kInt, kReal, kText };
  struct Cell {
    uint8_t type;
    int64_t value;  // integer, real bits, or offset of the text in the pool
  };
  Cell At(std::string_view column) const { return At(Column(column)); }
  Cell At(int column) const;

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
  // True when the last failure found the file damaged (corrupt, or not a database).
  bool LastErrorWasCorruption() const { return corrupt_; }

  // Runs a statement that returns no rows. false on any error.
  bool Execute(std::string_view sql, const Params& params = {});
  // Runs a statement and reads all its rows into `rs`, which must be closed. false on error.
  bool Query(std::string_view sql, const Params& params, Recordset& rs);

  bool InTransaction() const;

  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::string lastError_;
  bool corrupt_ = false;
  void NoteError();
};

// A unit of work: a transaction, or a savepoint inside one that is already open. Rolled back
// unless Commit() succeeds.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool Active() const { return active_; }
  bool Commit();

 private:
  void Rollback();
  Connection& c_;
  bool active_ = false;
  bool nested_ = false;
};

}  // namespace plat::db
