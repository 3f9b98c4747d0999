/*
 * Keeps the rows that show a card's fields and turns them back into a card. LoadCard builds the
 * rows, the insert, remove and change methods edit them in place, and PanelToCard collects their
 * values again. MakeFirst and Resort rebuild the rows through a temporary card. A row's
 * entry.isFirst decides whether it belongs to the front or the back side, and the date row is
 * recognised by its category. Restack, FitToHeight and FormScrollTarget then work out vertical
 * positions from the row heights.
 */
#include "views/field_rows.h"

#include <algorithm>
#include <cwchar>

#include "plat/strtable.h"
#include "plat/textconv.h"

// The first line takes one unit and each further pair of lines, even a half-filled one, takes
// another, up to five. No feed gives 1, one or two feeds give 2, three give 3, and seven or more
// give 5.
int LineUnits(const std::wstring& text) {
  const auto feeds = static_cast<int>(std::count(text.begin(), text.end(), L'\n'));
  return std::min(1 + (feeds + 1) / 2, 5);
}

// The English categories are mapped to their plain counterparts before the range test, so they
// share those labels. A category outside 0 to kCatRemark gets an empty label.
std::wstring CategoryLabel(int category) {
  if (category == kDateRowCategory) return plat::LoadStr(54044);
  if (category == kCatEnglishName) category = kCatName;
  if (category == kCatEnglishCompany) category = kCatCompany;
  if (category < 0 || category > kCatRemark) return {};
  // The string ids follow the category order, so category 3 loads 16468.
  return plat::LoadStr(static_cast<unsigned>(16465 + category));
}

// Nothing is padded here, unlike the time LoadCard writes: 09:07:03 on 5 March 2024 becomes
// "2024-3-5 9:7:3". ParseCardTime reads both forms.
std::wstring FormatCardTime(const std::tm& t) {
  return plat::FormatW(L"%d-%d-%d %d:%d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                       t.tm_min, t.tm_sec);
}

namespace {

bool ValidDate(int y, int mo, int d, int h, int mi, int s) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to pass here before it is used as an index into days.
  if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
      s < 0 || s > 59)
    return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The table holds 29 for February, cut to 28 outside leap years: 2000 keeps 29, 1900 does not.
  return d <= (mo == 2 && !leap ? 28 : days[mo - 1]);
}

}  // namespace

// Takes a date alone, with hours and minutes, or with seconds as well. out is written only on
// success, so a caller keeps its old value when the text is refused.
bool ParseCardTime(const std::wstring& text, std::tm& out) {
  // Blanks around the text are no part of the date.
  const size_t first = text.find_first_not_of(L" \t");
  // Without this return, substr would be called with npos and throw.
  if (first == std::wstring::npos) return false;
  std::wstring s = text.substr(first, text.find_last_not_of(L" \t") + 1 - first);
  // The ISO separator between date and time reads as a blank.
  if (const size_t t = s.find_first_of(L"Tt"); t != std::wstring::npos && t >= 8) s[t] = L' ';
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
  // The first %n notes where the date ends and the second overwrites it where the minutes end, so
  // used always marks the end of the last complete part. An hour without minutes gives four fields
  // and is refused below.
  const int fields = std::swscanf(s.c_str(), L"%d-%d-%d%n %d:%d%n", &y, &mo, &d, &used, &h, &mi, &used);
  if (fields == 5) {
    int extra = 0;
    if (used < static_cast<int>(s.size()) && std::swscanf(s.c_str() + used, L":%d%n", &sec, &extra) == 1)
      used += extra;
  } else if (fields != 3) {
    return false;
  }
  // The whole text must have been read: "2024-1-5 abc" yields three fields, but used is 8 of 12
  // characters, so it fails.
  if (used != static_cast<int>(s.size()) || !ValidDate(y, mo, d, h, mi, sec)) return false;
  // Members that are not set below, such as the weekday, stay zero.
  out = std::tm{};
  out.tm_year = y - 1900;
  out.tm_mon = mo - 1;
  out.tm_mday = d;
  out.tm_hour = h;
  out.tm_min = mi;
  out.tm_sec = sec;
  return true;
}

namespace {

// The row gets its own copy of the entry with ContentID reset to -1, so edits to a row do not
// reach the card until its values are collected again.
FieldRowData MakeRow(int category, const CFieldEntry& entry, int entryIndex, int labelHidden,
                     int top, int height) {
  FieldRowData row;
  row.label = CategoryLabel(category);
  row.entry = entry;
  row.entry.ContentID = -1;
  row.category = category;
  row.entryIndex = entryIndex;
  row.labelHidden = labelHidden;
  row.top = top;
  row.height = height;
  return row;
}

}  // namespace

// Outside kCardEditExisting, each category up to kCatRemark gets at least one row, all one unit
// high, and card.firsttime is overwritten with now. For an existing card only stored values get
// rows, front side first, with heights taken from their text. In both cases the date row is pushed
// last, which MakeFirst and Resort rely on.
void FieldRowModel::LoadCard(CCardRecord& card, CardEditMode mode, const std::tm& now) {
  rows.clear();
  if (mode != kCardEditExisting) {
    int top = 0;
    for (int c = 0; c <= kCatRemark; ++c) {
      const CFieldEntryList& list = card.Entries[static_cast<size_t>(c)];
      if (list.empty()) {
        // An empty category still gets a blank row, so there is somewhere to type a value.
        rows.push_back(MakeRow(c, CFieldEntry{}, 0, 0, top, kRowUnit));
        top += kRowUnit;
      }
      for (size_t i = 0; i < list.size(); ++i, top += kRowUnit)
        rows.push_back(MakeRow(c, list[i], static_cast<int>(i), i > 0 ? 1 : 0, top, kRowUnit));
    }
    card.firsttime = plat::FormatW(L"%d-%d-%d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                                   now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    CFieldEntry date;
    date.Contents = card.firsttime;
    rows.push_back(MakeRow(kDateRowCategory, date, 0, 0, top, kRowUnit));
    return;
  }

  int bottom = 2;
  auto group = [&](bool front) {
    auto one = [&](int c) {
      const CFieldEntryList& list = card.Entries[static_cast<size_t>(c)];
      int made = 0;
      for (size_t i = 0; i < list.size(); ++i) {
        // entryIndex stays the position in the category's whole list, while made counts only this
        // side. A category whose entry 1 is the first on the back side therefore still shows its
        // label there.
        if ((list[i].isFirst != 0) != front) continue;
        const int height = LineUnits(list[i].Contents) * kRowUnit;
        rows.push_back(MakeRow(c, list[i], static_cast<int>(i), made++ > 0 ? 1 : 0, bottom, height));
        bottom += height;
      }
    };
    for (int c = 0; c <= kCatRemark; ++c) {
      one(c);
      if (c == kCatName) one(kCatEnglishName);
      if (c == kCatCompany) one(kCatEnglishCompany);
    }
  };
  group(true);
  bool anyBack = false;
  for (int c = 0; c <= kCatEnglishCompany && !anyBack; ++c)
    for (const CFieldEntry& e : card.Entries[static_cast<size_t>(c)]) anyBack = anyBack || e.isFirst == 0;
  if (anyBack) {
    // The unit of gap is added even when there are no front rows; Restack reproduces the same
    // positions.
    bottom += kRowUnit;
    group(false);
  }
  CFieldEntry date;
  date.Contents = card.firsttime;
  rows.push_back(MakeRow(kDateRowCategory, date, 0, 0, bottom, kRowUnit));
}

// Returns 1 if some row has a negative entryIndex, even an empty one, else 0. Rows with an index
// of 0 or more are added first and the negative ones in a second pass, so those come behind the
// stored values. Empty values are dropped, and card is not cleared beforehand.
int FieldRowModel::PanelToCard(CCardRecord& card) const {
  int kept = 0;
  auto add = [&card](const FieldRowData& row) {
    CFieldEntry e = row.entry;
    e.ContentID = -1;
    card.AddEntry(row.category, e, 0);
  };
  for (const FieldRowData& row : rows) {
    if (row.category == kDateRowCategory) {
      card.firsttime = row.entry.Contents;
    } else if (row.entryIndex < 0) {
      kept = 1;
    } else if (!row.entry.Contents.empty()) {
      add(row);
    }
  }
  for (const FieldRowData& row : rows)
    if (row.category != kDateRowCategory && row.entryIndex < 0 && !row.entry.Contents.empty()) add(row);
  return kept;
}

// Sums row heights only; the top margin and the gap between the sides are not included.
int FieldRowModel::RowsHeight() const {
  int sum = 0;
  for (const FieldRowData& row : rows) sum += row.height;
  return sum;
}

int FieldRowModel::CountRows(int category) const {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                        [category](const FieldRowData& r) { return r.category == category; }));
}

size_t FieldRowModel::FrontRows() const {
  return static_cast<size_t>(std::count_if(rows.begin(), rows.end(),
                                           [](const FieldRowData& r) { return r.entry.isFirst != 0; }));
}

// Returns the index of the row that moved into place i, or of the new last row, or -1 if i is out
// of range or no row is left.
int FieldRowModel::Remove(size_t i) {
  if (i >= rows.size()) return -1;
  // A copy is needed because its height, category and label are still read while the other rows
  // change.
  const FieldRowData gone = rows[i];
  for (size_t k = i + 1; k < rows.size(); ++k) {
    rows[k].top -= gone.height;
    if (rows[k].category == gone.category) --rows[k].entryIndex;
  }
  // When the row that showed the label goes, the next hidden row of that category takes the label
  // over.
  if (!gone.labelHidden) {
    for (size_t k = i + 1; k < rows.size(); ++k) {
      if (rows[k].category == gone.category && rows[k].labelHidden) {
        rows[k].label = gone.label;
        rows[k].labelHidden = 0;
        break;
      }
    }
  }
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
  if (rows.empty()) return -1;
  return static_cast<int>(std::min(i, rows.size() - 1));
}

// Rebuilds the rows with row i ahead of the others in its category, and returns the index of that
// category's first row. Unlike PanelToCard, it passes empty values on too.
int FieldRowModel::MakeFirst(size_t i, CardEditMode mode, const std::tm& now) {
  if (i >= rows.size()) return -1;
  const int category = rows[i].category;
  CCardRecord card;
  auto add = [&card](const FieldRowData& row) {
    if (row.category == kDateRowCategory) {
      card.firsttime = row.entry.Contents;
      return;
    }
    CFieldEntry e = row.entry;
    e.ContentID = -1;
    card.AddEntry(row.category, e, 0);
  };
  for (const FieldRowData& row : rows)
    if (row.category != category) add(row);
  add(rows[i]);
  for (size_t k = 0; k < rows.size(); ++k)
    if (k != i && rows[k].category == category) add(rows[k]);
  // A stored card keeps its date; the new-card form shows the time it was opened.
  const std::wstring date = card.firsttime;
  LoadCard(card, mode, now);
  // LoadCard has just put now into the date row, which is the last one, so the date saved before
  // the call is put back.
  if (mode != kCardEditExisting) rows.back().entry.Contents = date;
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k].category == category) return static_cast<int>(k);
  return 0;
}

// Does nothing and returns false unless PanelToCard reports a row with a negative entryIndex.
// Otherwise the rows are laid out anew from their own values, which moves such rows to their
// categories.
bool FieldRowModel::Resort(CardEditMode mode, const std::tm& now) {
  CCardRecord card;
  if (!PanelToCard(card)) return false;
  const std::wstring date = card.firsttime;
  LoadCard(card, mode, now);
  if (mode != kCardEditExisting) rows.back().entry.Contents = date;
  return true;
}

// The row keeps its place, value and height; only its category and label change.
void FieldRowModel::ChangeCategory(size_t i, int category) {
  if (i >= rows.size()) return;
  FieldRowData& row = rows[i];
  row.label = CategoryLabel(category);
  row.category = category;
  row.entryIndex = kChangedEntryIndex;
  row.labelHidden = 0;
  // The next row now follows a different category, so it must show its label. MakeRow sets the
  // label text even on rows that hide it, so clearing the flag is enough.
  if (i + 1 < rows.size() && rows[i + 1].labelHidden) rows[i + 1].labelHidden = 0;
}

// The new value goes to the side of row from; an index past the end counts as the back side.
size_t FieldRowModel::AddValue(size_t from, int category) {
  const bool front = from < rows.size() && rows[from].entry.isFirst != 0;
  // The side's last row is the reference; the new row goes directly below it.
  size_t reference = rows.size();
  for (size_t k = 0; k < rows.size(); ++k)
    if ((rows[k].entry.isFirst != 0) == front) reference = k;
  return InsertEmptyValue(front, reference, category);
}

// Chooses the side from the vertical position y. With both sides present, a y in the gap between
// them adds to the front, and a y below the first back row adds to the back. Passing none as the
// reference puts the new row at index 0.
size_t FieldRowModel::AddValueAt(int y, int category) {
  const size_t none = rows.size();
  size_t lastFront = none, firstBack = none, lastBack = none;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].entry.isFirst != 0) {
      lastFront = k;
    } else {
      if (firstBack == none) firstBack = k;
      lastBack = k;
    }
  }
  const bool anyFront = lastFront != none;
  const bool anyBack = firstBack != none;
  if (anyFront && anyBack) {
    if (y >= rows[lastFront].Bottom() && y < rows[firstBack].top) return InsertEmptyValue(true, lastFront, category);
    if (y >= rows[firstBack].Bottom()) return InsertEmptyValue(false, lastBack, category);
  } else if (anyFront) {
    if (y >= rows[lastFront].Bottom()) return InsertEmptyValue(true, lastFront, category);
  } else if (anyBack) {
    if (y >= rows[firstBack].Bottom()) return InsertEmptyValue(false, lastBack, category);
    if (y < rows[firstBack].top) return InsertEmptyValue(true, none, category);
  } else {
    return InsertEmptyValue(true, none, category);
  }
  return InsertEmptyValue(false, none, category);
}

// Returns the index of the new row. Its entryIndex is the number of rows the category already has
// on that side, so a third value gets 2.
size_t FieldRowModel::InsertEmptyValue(bool front, size_t reference, int category) {
  int onSide = 0;
  for (const FieldRowData& r : rows)
    if ((r.entry.isFirst != 0) == front && r.category == category) ++onSide;
  const size_t n = reference >= rows.size() ? 0 : reference + 1;
  const int top = reference >= rows.size() ? 0 : rows[reference].Bottom();
  // The reference row lies above n, so the top computed from it stays valid while the rows below
  // make room.
  for (size_t k = n; k < rows.size(); ++k) rows[k].top += kRowUnit;
  CFieldEntry entry;
  entry.isFirst = front ? 1 : 0;
  FieldRowData row = MakeRow(category, entry, onSide, 1, top, kRowUnit);
  row.labelShown = 1;
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(n), row);
  return n;
}

// Returns the index of the new row. The negative entryIndex makes PanelToCard add the value in its
// second pass and return 1, so a later Resort takes effect.
size_t FieldRowModel::InsertField(int category, const CFieldEntry& entry, CardEditMode mode) {
  // The value's own entry index: behind the category's stored values, as values added in the
  // form are.
  constexpr int kInsertedEntryIndex = -100;
  // In this case the row is appended at the end, one unit high whatever its text.
  if (mode != kCardEditExisting || rows.empty()) {
    const int top = rows.empty() ? 0 : rows.back().top + kRowUnit;
    FieldRowData row = MakeRow(category, entry, kInsertedEntryIndex, 0, top, kRowUnit);
    rows.push_back(row);
    return rows.size() - 1;
  }
  const int units = LineUnits(entry.Contents);
  const bool front = entry.isFirst != 0;
  // The rows of the side, the date row left out: the new row goes below the side's last one.
  size_t lastFront = rows.size(), lastBack = rows.size(), date = rows.size();
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].category == kDateRowCategory)
      date = k;
    else if (rows[k].entry.isFirst != 0)
      lastFront = k;
    else
      lastBack = k;
  }
  size_t n = 0;
  int top = 0;
  int shift = units * kRowUnit;
  if (front) {
    if (lastFront != rows.size()) {
      n = lastFront + 1;
      top = rows[lastFront].Bottom();
    } else {
      n = 0;
      top = rows.front().top;
    }
  } else if (lastBack != rows.size()) {
    n = lastBack + 1;
    top = rows[lastBack].Bottom();
  } else {
    // The first back value: one unit of gap below the front values.
    n = lastFront != rows.size() ? lastFront + 1 : (date != rows.size() ? date : rows.size());
    top = (n > 0 ? rows[n - 1].Bottom() : 0) + kRowUnit;
    // The rows below must clear the gap as well as the new row. With front rows ending at 3 units
    // and a value of 2 units, the new row starts at 4 and the date row moves from 3 to 6.
    shift += kRowUnit;
  }
  for (size_t k = n; k < rows.size(); ++k) rows[k].top += shift;
  FieldRowData row = MakeRow(category, entry, kInsertedEntryIndex, 0, top, units * kRowUnit);
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(n), row);
  return n;
}

// Returns the new scroll position, limited to 0 up to the content height less one page. With
// content 500, page 200 and position 250, a page down aims for 450 and gives 300.
int FormScrollTarget(FormScroll request, int position, int pageHeight, int contentHeight, int thumb) {
  int step = 0;
  switch (request) {
    case FormScroll::kLineUp: step = -kRowUnit; break;
    case FormScroll::kLineDown: step = kRowUnit; break;
    case FormScroll::kPageUp: step = -pageHeight; break;
    case FormScroll::kPageDown: step = pageHeight; break;
    case FormScroll::kThumb: step = thumb - position; break;
    case FormScroll::kBottom: step = contentHeight - pageHeight; break;
    case FormScroll::kOther: break;
  }
  // A request without movement returns position as it is, without limiting it.
  if (step == 0) return position;
  // The max keeps the upper limit from falling below 0 when the content is shorter than a page;
  // std::clamp needs ordered limits.
  return std::clamp(position + step, 0, std::max(contentHeight - pageHeight, 0));
}

namespace {

// Top of the first row while a stored card is edited.
constexpr int kEditTopMargin = 2;

}  // namespace

// Recomputes each row's top from the heights, downwards from the first row or upwards from the
// content's end. The gap appears only while an existing card has values on both sides.
void FieldRowModel::Restack(CardEditMode mode, bool fromEnd) {
  const bool editing = mode == kCardEditExisting;
  bool anyFront = false;
  bool anyBack = false;
  for (const FieldRowData& row : rows) {
    if (row.category == kDateRowCategory) continue;
    (row.entry.isFirst != 0 ? anyFront : anyBack) = true;
  }
  const bool gapBetween = editing && anyFront && anyBack;
  bool passedFront = false;
  bool passedBack = false;
  bool gapLeft = false;
  // Leaves the gap at the row where both sides have now been passed.
  auto gapAt = [&](const FieldRowData& row) {
    if (row.category != kDateRowCategory) (row.entry.isFirst != 0 ? passedFront : passedBack) = true;
    if (!gapBetween || gapLeft || !passedFront || !passedBack) return false;
    gapLeft = true;
    return true;
  };
  const int top = editing ? kEditTopMargin : 0;
  if (!fromEnd) {
    int y = top + (editing && anyBack && !anyFront ? kRowUnit : 0);
    for (FieldRowData& row : rows) {
      if (gapAt(row)) y += kRowUnit;
      row.top = y;
      y += row.height;
    }
    return;
  }
  int y = top + ContentHeight(mode) - (editing && !anyBack ? kRowUnit : 0);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (gapAt(*it)) y -= kRowUnit;
    it->top = y - it->height;
    y = it->top;
  }
}

// Reports the scroll range, page and offset for a window of the given height, restacking the rows
// when the old offset no longer suits it. With content 400, height 300 and offset 150, only 250
// would be left to show, so the offset becomes 100.
FormFit FieldRowModel::FitToHeight(int height, int offset, CardEditMode mode) {
  const int content = ContentHeight(mode);
  FormFit fit;
  fit.page = height;
  fit.offset = offset;
  if (offset >= 0 && height < content - offset) {
    fit.range = content;
    return fit;
  }
  if (offset == 0) return fit;  // all fits, nothing scrolled: no range
  // Scrolled past the rows' end, or scrolled above their start: stack them again and bring the
  // end to the bottom or the start to the top.
  Restack(mode, offset > 0);
  fit.restacked = true;
  fit.offset = offset > 0 ? std::max(content - height, 0) : 0;
  fit.range = content;
  return fit;
}
