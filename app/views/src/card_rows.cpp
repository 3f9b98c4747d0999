/*
 * Turns card records into list rows of text cells and keeps those rows sorted, searchable and
 * numbered. Stored column settings decide which cells exist: MakeCardRow asks CardCellText for
 * each shown setting and packs the answers into one string, which Cell later splits by position.
 * CardRowModel holds two vectors linked by index, so a row knows its record and a record knows its
 * row. Whatever moves rows has to restore both links before the next lookup.
 */
#include "views/card_rows.h"

#include <algorithm>
#include <numeric>

#include "plat/profile.h"

namespace {

// The UTF-16 code units of a wide string, one at a time.
class Utf16Units {
 public:
  explicit Utf16Units(std::wstring_view s) : s_(s) {}
  bool AtEnd() const { return i_ >= s_.size(); }
  // Call only while AtEnd is false. A value above 0xFFFF takes two calls: the first leaves i_ in
  // place, so AtEnd stays false until the second half is out. 0x1F600 leaves 0xF600 after the
  // subtraction, giving 0xD83D and then 0xDE00.
  uint32_t Next() {
    uint32_t c = static_cast<uint32_t>(s_[i_]);
    // Only ASCII letters are folded; accented capitals still differ from their small forms.
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c < 0x10000 || c > 0x10FFFF) {
      ++i_;
      return c > 0x10FFFF ? 0xFFFD : c;
    }
    c -= 0x10000;
    if (!low_) {
      low_ = true;
      return 0xD800 + (c >> 10);
    }
    low_ = false;
    ++i_;
    return 0xDC00 + (c & 0x3FF);
  }

 private:
  std::wstring_view s_;
  size_t i_ = 0;
  bool low_ = false;
};

// The result points into the card, so it must not outlive the card's entries; null means no entry
// matches.
const CFieldEntry* FirstEntry(const CCardRecord& card, int category, int side) {
  // side: 1 front, 0 back, -1 either
  for (const CFieldEntry& e : card.Entries[static_cast<size_t>(category)])
    if (side < 0 || (e.isFirst != 0) == (side == 1)) return &e;
  return nullptr;
}

}  // namespace

// Order follows 16-bit units, not code points: 0x1F600 sorts before 0xFF21 because its first unit
// is 0xD83D. A text that is a prefix of the other comes first.
int CompareSortText(std::wstring_view a, std::wstring_view b) {
  Utf16Units x(a), y(b);
  while (!x.AtEnd() && !y.AtEnd()) {
    const uint32_t p = x.Next(), q = y.Next();
    if (p != q) return p < q ? -1 : 1;
  }
  return x.AtEnd() ? (y.AtEnd() ? 0 : -1) : 1;
}

bool SortDirections::Get(int column) const {
  // The range test must come first, because shifting by a negative count or by 64 and more is
  // undefined.
  return column >= 0 && column < 64 && (bits_ >> column & 1) != 0;
}

void SortDirections::Set(int column, bool ascending) {
  if (column < 0 || column >= 64) return;
  const uint64_t bit = uint64_t{1} << column;
  bits_ = ascending ? bits_ | bit : bits_ & ~bit;
}

// Returns the direction to sort by now and stores the opposite for the next click on the same
// column. A set bit gives ascending this time and descending the next.
bool SortDirections::Click(int column) {
  const bool ascending = Get(column);
  sorted_ = column;
  ascending_ = ascending;
  Set(column, !ascending);
  return ascending;
}

const wchar_t* const kColumnSection = L"COLUMSHOW";

// A row's position is its setting number, so the order must agree with the kCol constants. A row
// whose last field is -1 needs its own case in CardCellText, since the default case uses that
// field as an array index.
const std::array<ColumnSetting, kColumnSettingCount> kColumnSettings = {{
    {L"BACKUP", 1, 61450, 28, -1},
    {L"PERSONNAME", 1, 56030, 88, -1},
    {L"PERSONNAMEENGLISH", 0, 56029, 88, -1},
    {L"COMPANYNAME", 1, 56031, 200, -1},
    {L"COMPANYNAMEENGLISH", 0, 61447, 200, -1},
    {L"JOBNAME", 1, 56032, 88, kCatTitle},
    {L"MOBILE", 1, 56033, 88, kCatMobile},
    {L"PHONE", 1, 56034, 88, kCatTelephone},
    {L"EMAIL", 1, 56035, 88, kCatEmail},
    {L"HOMEPAGE", 1, 56036, 88, kCatHomePage},
    {L"DEPARTNAME", 0, 61454, 88, kCatDepartment},
    {L"ONTIMEMSG", 0, 61448, 88, kCatInstantMessaging},
    {L"REMARK", 1, 61449, 88, kCatRemark},
    {L"FAX", 1, 61451, 88, kCatFax},
    {L"ZIP", 0, 61453, 88, kCatPostCode},
    {L"ADDRESS", 1, 61452, 200, kCatAddress},
    {L"CREATETIME", 1, 56037, 88, -1},
    {L"MODIFYTIME", 1, 61446, 88, -1},
}};

ColumnVisibility LoadColumnVisibility(const plat::Profile& profile) {
  ColumnVisibility v{};
  for (size_t i = 0; i < kColumnSettings.size(); ++i)
    v[i] = profile.GetInt(kColumnSection, kColumnSettings[i].key, kColumnSettings[i].defaultShown);
  return v;
}

// Ascending order matches the cells built by MakeCardRow. With settings 0, 1 and 3 shown, position
// 2 in this list and Cell(2) both mean setting 3.
std::vector<int> VisibleSettings(const ColumnVisibility& v) {
  std::vector<int> shown;
  for (int s = 0; s < kColumnSettingCount; ++s)
    if (IsColumnShown(v, s)) shown.push_back(s);
  return shown;
}

std::wstring CardCellText(const CCardRecord& card, int setting, const ColumnVisibility& v) {
  switch (setting) {
    case kColBackup:
      return {};
    case kColCreateTime:
      return card.firsttime;
    case kColModifyTime:
      return card.lasttime;
    case kColName:
    case kColNameBack:
    case kColCompany:
    case kColCompanyBack: {
      const bool name = setting <= kColNameBack;
      const int base = name ? kCatName : kCatCompany;
      const int english = name ? kCatEnglishName : kCatEnglishCompany;
      const bool front = setting == kColName || setting == kColCompany;
      // Front and back settings must stay adjacent for this step to reach the other one of the
      // pair.
      const int partner = front ? setting + 1 : setting - 1;
      const int side = front ? 1 : 0;
      const CFieldEntry* e = FirstEntry(card, base, side);
      if (!e) e = FirstEntry(card, english, side);
      // Text from the other side is borrowed only while that side's column is hidden; with both
      // columns shown, the same name would otherwise appear twice.
      if (!e && !IsColumnShown(v, partner)) {
        e = FirstEntry(card, base, -1);
        if (!e) e = FirstEntry(card, english, -1);
      }
      return e ? e->Contents : std::wstring();
    }
    default: {
      if (setting < 0 || setting >= kColumnSettingCount) return {};
      const CFieldEntry* e = FirstEntry(card, kColumnSettings[static_cast<size_t>(setting)].category, -1);
      return e ? e->Contents : std::wstring();
    }
  }
}

int CardRowIcon(const CCardRecord& card, const ColumnVisibility& v) {
  if (!IsColumnShown(v, kColBackup)) return 0;
  return card.backupstatus >= 0 && card.backupstatus <= 2 ? card.backupstatus : 0;
}

bool CardInFolder(const CCardRecord& card, int32_t folderId) {
  // A card that lists no folder counts as being in every folder.
  if (card.FolderIds.empty()) return true;
  if (folderId == kFolderAllCards) return true;
  return std::find(card.FolderIds.begin(), card.FolderIds.end(),
                   static_cast<uint32_t>(folderId)) != card.FolderIds.end();
}

// Counts visible columns, not setting numbers. In "A\0B\0", Cell(1) is "B" and Cell(2) is empty.
// The view points into this row's string and dies when that changes.
std::wstring_view CardRow::Cell(int column) const {
  std::wstring_view rest(cells);
  for (int i = 0; i < column; ++i) {
    const size_t end = rest.find(L'\0');
    if (end == std::wstring_view::npos) return {};
    rest.remove_prefix(end + 1);
  }
  return rest.substr(0, rest.find(L'\0'));
}

CardRow MakeCardRow(const CCardRecord& card, const ColumnVisibility& v) {
  CardRow row;
  row.cardId = card.CardID;
  row.icon = CardRowIcon(card, v);
  for (int s = 0; s < kColumnSettingCount; ++s) {
    if (!IsColumnShown(v, s)) continue;
    row.cells += CardCellText(card, s, v);
    // Empty cells get a terminator too, otherwise later cells would shift one column to the left.
    row.cells += L'\0';
  }
  return row;
}

size_t CardRowModel::Append(CardRow row) {
  const auto index = static_cast<int32_t>(rows_.size());
  // The new record goes to the end of records_, so its index is the size before the push.
  row.record = static_cast<int32_t>(records_.size());
  records_.push_back({index, row.cardId, index, index, 0});
  rows_.push_back(std::move(row));
  return rows_.size() - 1;
}

// The old record link and card id are carried over, so records_ needs no update. The index must be
// in range.
void CardRowModel::Replace(size_t i, CardRow row) {
  row.record = rows_[i].record;
  row.cardId = rows_[i].cardId;
  rows_[i] = std::move(row);
}

void CardRowModel::Clear() {
  rows_.clear();
  records_.clear();
}

int CardRowModel::FindCardRow(int32_t cardId) const {
  for (const ListItemRecord& r : records_)
    if (r.CardID == cardId) return r.row;
  return -1;
}

void CardRowModel::SortByColumn(int column, bool ascending) {
  std::vector<size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<std::wstring_view> keys(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) keys[i] = rows_[i].Cell(column);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return ascending ? CompareSortText(keys[a], keys[b]) < 0
                     : CompareSortText(keys[b], keys[a]) < 0;
  });
  std::vector<CardRow> sorted;
  sorted.reserve(rows_.size());
  // The keys view strings inside rows_, so they must not be used once the moves begin.
  for (size_t i : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);
  // Records stay where they are and only learn their new row. Sorting B, A gives A with record 1,
  // so records_[1].row becomes 0.
  for (size_t r = 0; r < rows_.size(); ++r)
    records_[static_cast<size_t>(rows_[r].record)].row = static_cast<int32_t>(r);
}

// Duplicate and out-of-range numbers are harmless: dropping 1, 1 and 9 from four rows keeps rows
// 0, 2 and 3.
void CardRowModel::DropRows(std::vector<uint32_t> rows) {
  // One pass over the rows, whatever the number dropped.
  std::vector<bool> drop(rows_.size(), false);
  for (uint32_t r : rows)
    if (r < rows_.size()) drop[r] = true;
  size_t kept = 0;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (!drop[i]) {
      if (kept != i) rows_[kept] = std::move(rows_[i]);
      ++kept;
    }
  rows_.resize(kept);
  RenumberItemRecords();
}

void CardRowModel::RenumberItemRecords() {
  std::vector<ListItemRecord> records;
  records.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Reads through the old link before it is overwritten below; building a separate vector keeps
    // the old records intact for later rows.
    ListItemRecord r = records_[static_cast<size_t>(rows_[i].record)];
    r.row = static_cast<int32_t>(i);
    records.push_back(r);
    rows_[i].record = static_cast<int32_t>(i);
  }
  records_ = std::move(records);
}

// Picks the row to use after a deletion, or -1 for an empty list. With four rows left, 5 becomes
// 3, 2 stays 2 and 1 becomes 0.
int RowAfterDrop(int oldRow, size_t rowsLeft) {
  if (rowsLeft == 0) return -1;
  const int last = static_cast<int>(rowsLeft) - 1;
  if (oldRow > last) return last;
  if (oldRow >= 2) return oldRow;
  return 0;
}
