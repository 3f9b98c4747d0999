#pragma once
// The card edit form's rows below the window: which rows a card gives, where they stand, how
// they turn back into a card, and the row operations of the form's menus. The panel window
// mirrors this model row for row.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "carddb/card_record.h"
#include "shell/view_modes.h"

// Height of one row unit in pixels.
inline constexpr int kRowUnit = 26;
// Category of the date row.
inline constexpr int kDateRowCategory = 15;
// Entry index a changed-category row takes: behind the category's stored values.
inline constexpr int kChangedEntryIndex = -32779;
// Longest value a row holds.
inline constexpr size_t kRowTextLimit = 250;

// Units a value of `text` takes: 1 + ceil(line feeds / 2), at most 5.
int LineUnits(const std::wstring& text);

// The label of a category 0-14 (13 and 14 share 姓名 and 公司) or of the date row (15); the
// string tables' text.
std::wstring CategoryLabel(int category);

// "%d-%d-%d %d:%d:%d" of a broken-down time, without leading zeros.
std::wstring FormatCardTime(const std::tm& t);
// Reads a date the form writes ("%d-%d-%d %d:%d:%d", padded or not, time optional) or an ISO
// form ("2024-03-07T09:05:00", "2024-03-07 09:05"); false for anything else or an impossible
// date or time.
bool ParseCardTime(const std::wstring& text, std::tm& out);

// What a scroll request of the form asks for.
enum class FormScroll { kLineUp, kLineDown, kPageUp, kPageDown, kThumb, kBottom, kOther };

// The form's scroll position after `request` from `position` (pixels): a line is one unit, a
// page the page height, a thumb goes to `thumb`, bottom to the end; the result stays within
// 0 ... content height − page height (0 when everything fits); other requests keep the position.
int FormScrollTarget(FormScroll request, int position, int pageHeight, int contentHeight, int thumb = 0);

struct FieldRowData {
  std::wstring label;
  CFieldEntry entry;  // entry.Contents is the row's text
  int category = 0;
  int entryIndex = 0;  // negative: a value added in the form
  int labelHidden = 0;
  // A value added by the row menu shows its label although it counts as a later row.
  int labelShown = 0;
  int top = 0;  // panel coordinates, before scrolling
  int height = kRowUnit;

  int Bottom() const { return top + height; }
  // The text the label button shows.
  std::wstring ShownLabel() const { return labelHidden && !labelShown ? std::wstring(8, L' ') : label; }
};

// Where the form stands after a resize: its scroll offset (pixels scrolled, the scroll bar's
// position), its page height and its scroll range (0 ... range).
struct FormFit {
  int offset = 0;
  int page = 0;
  int range = 0;
  bool restacked = false;  // the rows' tops were laid out again
};

class FieldRowModel {
 public:
  std::vector<FieldRowData> rows;

  // Builds the rows of `card`. Editing a stored card: front group, a one-unit gap and the back
  // group when there are back values, then the date row; rows as high as their text. A new card:
  // one-unit rows, an empty row for each empty category 0-12, no 13/14, and `now` written into
  // the card's firsttime and the date row.
  void LoadCard(CCardRecord& card, CardEditMode mode, const std::tm& now);
  // Adds the rows' values to `card` (stored values first in row order, added values behind) and
  // sets firsttime from the date row; 1 when any row holds an added value.
  int PanelToCard(CCardRecord& card) const;

  int RowsHeight() const;
  int CountRows(int category) const;
  // The content height the scroll range uses: rows plus one unit while a stored card is edited.
  int ContentHeight(CardEditMode mode) const { return RowsHeight() + (mode == kCardEditExisting ? kRowUnit : 0); }

  // Removes row i: later rows move up by its height, renumber, and the first hidden label of
  // its category takes over a shown label. Answers the row to focus then (-1 none).
  int Remove(size_t i);
  // Rebuilds the rows with row i first of its category; answers the first row of it.
  int MakeFirst(size_t i, CardEditMode mode, const std::tm& now);
  // Rebuilds in category order when the form holds added values; false: nothing rebuilt.
  bool Resort(CardEditMode mode, const std::tm& now);
  // Turns row i into a value of `category`, stored behind that category's values; the next
  // row shows its own label again when it was hidden.
  void ChangeCategory(size_t i, int category);
  // Adds an empty value of `category` on the side of row `from` (its front flag), directly
  // below that side's last row; later rows move down one unit. Answers the new row's index.
  size_t AddValue(size_t from, int category);
  // Adds an empty value of `category` for a click at height y (panel coordinates) on the
  // panel's background. With rows on both sides: between the last front row's bottom and the
  // first back row's top, a front value below the last front row; below the first back row's
  // bottom, a back value below the last back row. Front rows only: below the last, a front value
  // after it. Back rows only: below the first one's bottom, a back value after the last; above
  // its top, a front value at the top. No rows: a front value at the top. Anything else: a back
  // value at the top. Later rows move down one unit. Answers the new row's index.
  size_t AddValueAt(int y, int category);
  // Fits the form to a client area `height` pixels high, scrolled by `offset`. Rows taller than
  // the area below the offset: the page becomes the height, nothing moves. Otherwise a positive
  // offset means the area shows past the rows' end: the rows are stacked again from the end
  // upwards and the offset shrinks so the end sits at the area's bottom (0 when all fits); a
  // negative offset goes to 0 and the rows are stacked again from the top. The range is the
  // content height unless nothing is scrolled and all fits (then 0).
  FormFit FitToHeight(int height, int offset, CardEditMode mode);
  // Lays the rows out again in list order, each keeping its height, from the top or from the
  // content's end. Editing a stored card, the one unit of gap goes between the front and the
  // back values (where, walking in that direction, both sides have been passed), at the top
  // when there are only back values, at the end when only front values; the date row counts
  // for neither side. A new card has no gap.
  void Restack(CardEditMode mode, bool fromEnd);
  // Rows whose entry is front-side (the date row among them).
  size_t FrontRows() const;
  // Adds a value re-read from a card image (its entry holds text, box and side) as an added
  // row of `category` with its label shown. Editing a stored card: a front value goes below the
  // last front value, a back value below the last back value (after a one-unit gap when there
  // is none yet), both above the date row; the rows below move down by the new row's units. A
  // new card: below the last row. Answers the new row's index.
  size_t InsertField(int category, const CFieldEntry& entry, CardEditMode mode);

 private:
  // An empty value of `category` on one side, one unit high directly below row `reference`
  // (at the top when reference is rows.size()); the rows from it on move down one unit.
  size_t InsertEmptyValue(bool front, size_t reference, int category);
};
