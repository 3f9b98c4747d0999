#pragma once
// The card detail list's rows below the window: which values it lists in which order, what a
// click on a link row opens and the text a copy puts on the clipboard.
#include <string>
#include <vector>

#include "carddb/card_record.h"

// Item data of the link rows.
inline constexpr long kDetailMailRow = -1;
inline constexpr long kDetailHomePageRow = -2;

struct DetailRow {
  std::wstring label;
  std::wstring value;
  int icon = -1;       // category icon (0-12), -1 none
  long itemData = 0;   // the category; kDetailMailRow for e-mail, kDetailHomePageRow for home page
};

// Front values, then an empty separator row when any row came before, then back values. Within
// a category the values stand in reverse order, and the English name (13) and company (14)
// stand above the name and company rows, labelled as those.
std::vector<DetailRow> FillDetailRows(const CCardRecord& card);

// The address a link row opens: "mailto:" and the percent-encoded address for an e-mail row; a
// home page as stored with "http://" put in front when it has no scheme, http and https kept
// (scheme in any case, the rest unchanged). Empty: nothing to open (other rows, other schemes,
// empty values).
std::wstring DetailLinkTarget(long itemData, const std::wstring& value);

// A value as its list cell shows it: the list draws one text line a row, so each line break
// and the blanks around it become one blank ("Main St 1 \r\n10117 Berlin" -> "Main St 1 10117
// Berlin"); the row keeps the value as stored for copying and links.
std::wstring DetailCellText(const std::wstring& value);

// "label\tvalue\r\n" per row, each cell cut to 259 characters.
std::wstring DetailCopyText(const std::vector<DetailRow>& rows);
