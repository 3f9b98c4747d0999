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
struct sqlite3_stmt;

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

// One value of a row as the readers see it.
struct CellView {
  enum Type : uint8_t { kNull, kInt, kReal, kText };
  Type type = kNull;
  int64_t number = 0;  // integer, or the bits of a real
  const char* text = nullptr;
  uint32_t length = 0;
};

// The read rules shared by every reader: NULL reads as 0 or the empty text; yes/no as -1 or 0.
int64_t CellNumber(const CellView& cell);
std::wstring CellText(const CellView& cell);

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
  // Cell gives a column's value once, for a caller that tests it for NULL and then reads it.
  CellView Cell(int column) const { return At(column); }
  bool IsNull(int column) const;
  int32_t GetInt(int column) const;
  int16_t GetInt16(int column) const;
  int32_t GetYesNo(int column) const;
  std::wstring GetText(int column) const;

 private:
  friend class Connection;
  enum : uint8_t { kNull, kInt, kReal, kText, kWideInt };
  CellView At(int column) const;

  bool open_ = false;
  long pos_ = -1;
  size_t rowCount_ = 0;
  std::vector<std::string> columns_;
  // rowCount_ * columns cells, in fixed-size chunks so that growing never copies them.
  class CellStore {
   public:
    static constexpr size_t kShift = 16;
    static constexpr size_t kMask = (size_t{1} << kShift) - 1;
    uint8_t& Type(size_t i) { return chunks_[i >> kShift]->types[i & kMask]; }
    uint32_t& Value(size_t i) { return chunks_[i >> kShift]->values[i & kMask]; }
    uint8_t Type(size_t i) const { return chunks_[i >> kShift]->types[i & kMask]; }
    uint32_t Value(size_t i) const { return chunks_[i >> kShift]->values[i & kMask]; }
    void Reserve(size_t n) {
      while ((chunks_.size() << kShift) < n) chunks_.emplace_back(new Chunk);
    }
    void Clear() { chunks_.clear(); }

   private:
    struct Chunk {
      uint8_t types[size_t{1} << kShift];
      uint32_t values[size_t{1} << kShift];
    };
    std::vector<std::unique_ptr<Chunk>> chunks_;
  };
  // Each cell keeps a 32-bit value: the number itself when it fits, else the position of its
  // 64-bit form in wide_; for texts the offset in pool_.
  CellStore cells_;
  std::vector<int64_t> wide_;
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
  // True when the last failure was a unique key already taken.
  bool LastErrorWasUniqueKey() const { return uniqueKey_; }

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
  bool uniqueKey_ = false;
  void NoteError();
};

// The rows of a statement read one at a time, forward only, for long lists that are read in one
// pass. Reads follow the rules of Recordset; a failed step or read throws Error.
class RowReader {
 public:
  RowReader() = default;
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // Prepares the statement and steps to the first row; false when it cannot run.
  bool Open(Connection& connection, std::string_view sql, const Params& params = {});
  bool IsEOF() const { return !row_; }
  void MoveNext();

  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  int ColumnIndex(std::string_view column) const;  // -1 when unknown
  int Column(std::string_view column) const;
  CellView Cell(int column) const { return At(column); }
  bool IsNull(int column) const;
  int32_t GetInt(int column) const;
  int16_t GetInt16(int column) const;
  int32_t GetYesNo(int column) const;
  std::wstring GetText(int column) const;

 private:
  CellView At(int column) const;
  ::sqlite3_stmt* stmt_ = nullptr;
  bool row_ = false;
  std::vector<std::string> columns_;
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
