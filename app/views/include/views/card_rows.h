#pragma once
// The card list's rows below the window: the column settings, the cell rules, the sort order of
// the headers, the item records and the rule that picks a row after rows were dropped.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "carddb/card_record.h"

namespace plat {
class Profile;
}

// One record per row; it follows its row through sorting and renumbering.
struct ListItemRecord {
  int32_t insertRow;
  int32_t CardID;
  int32_t row;
  int32_t insertRow2;
  int32_t marked;
};
static_assert(sizeof(ListItemRecord) == 20);

// Case-insensitive text order of the headers: only A-Z fold (to a-z); every other character
// compares by its UTF-16 code unit. <0, 0, >0.
int CompareSortText(std::wstring_view a, std::wstring_view b);

// The direction of each column's next sort and the sorted column.
class SortDirections {
 public:
  // A header click on `column`: answers the direction to sort in (true ascending) and turns the
  // column's direction round for the next click. Columns start descending.
  bool Click(int column);
  bool Get(int column) const;
  void Set(int column, bool ascending);
  int SortedColumn() const { return sorted_; }
  bool Ascending() const { return ascending_; }

 private:
  uint64_t bits_ = 0;  // bit set: the next sort of that column is ascending
  int sorted_ = -1;
  bool ascending_ = false;
};

// The card list's 18 column settings.
inline constexpr int kColumnSettingCount = 18;
enum ColumnSettingIndex : int {
  kColBackup = 0,
  kColName = 1,
  kColNameBack = 2,
  kColCompany = 3,
  kColCompanyBack = 4,
  kColMessenger = 11,
  kColCreateTime = 16,
  kColModifyTime = 17,
};

struct ColumnSetting {
  const wchar_t* key;  // entry of section "COLUMSHOW"
  int defaultShown;
  unsigned header;     // string resource of the header text
  int width;           // pixels
  int category;        // the category shown; -1 for the backup, name, company and time columns
};
extern const std::array<ColumnSetting, kColumnSettingCount> kColumnSettings;
extern const wchar_t* const kColumnSection;  // "COLUMSHOW"

// 1 = shown, anything else = hidden.
using ColumnVisibility = std::array<int, kColumnSettingCount>;
ColumnVisibility LoadColumnVisibility(const plat::Profile& profile);
inline bool IsColumnShown(const ColumnVisibility& v, int setting) { return v[static_cast<size_t>(setting)] == 1; }
// The settings shown, in column order.
std::vector<int> VisibleSettings(const ColumnVisibility& v);

// The text of one cell of a card's row.
std::wstring CardCellText(const CCardRecord& card, int setting, const ColumnVisibility& v);
// The row icon: the card's backup state (0, 1, 2) when the backup column is shown, else 0.
int CardRowIcon(const CCardRecord& card, const ColumnVisibility& v);
// Whether a card belongs in the list of folder `folderId` (0: all cards).
bool CardInFolder(const CCardRecord& card, int32_t folderId);

// One list row, a copy of what it shows: its cells are kept in one string, each ended by NUL.
struct CardRow {
  int32_t cardId = 0;
  int32_t icon = 0;
  int32_t record = -1;  // the row's item data: the index of its item record
  std::wstring cells;
  std::wstring_view Cell(int column) const;
};
CardRow MakeCardRow(const CCardRecord& card, const ColumnVisibility& v);

// The rows and their item records.
class CardRowModel {
 public:
  size_t Size() const { return rows_.size(); }
  const CardRow& Row(size_t i) const { return rows_[i]; }
  const std::vector<ListItemRecord>& Records() const { return records_; }

  // Appends the row with a new item record; answers the row index.
  size_t Append(CardRow row);
  // Replaces a row's cells and icon; its item record stays.
  void Replace(size_t i, CardRow row);
  void SetIcon(size_t i, int icon) { rows_[i].icon = icon; }
  void Clear();
  // The row of the first item record naming the card, or -1.
  int FindCardRow(int32_t cardId) const;
  // Stable sort of the rows by one column; each record's row follows its row.
  void SortByColumn(int column, bool ascending);
  // Deletes the rows (ascending as unsigned, highest first; out-of-range ones skipped) and
  // rebuilds the records in row order.
  void DropRows(std::vector<uint32_t> rows);
  // Record i becomes row i's record and names row i.
  void RenumberItemRecords();

 private:
  std::vector<CardRow> rows_;
  std::vector<ListItemRecord> records_;
};

// The row selected after rows were dropped: `oldRow` is where the current card was (0 when it
// was not listed); -1 when no row remains.
int RowAfterDrop(int oldRow, size_t rowsLeft);
