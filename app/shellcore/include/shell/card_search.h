#pragma once
// The card search of the main window: which cards a search kind finds for a text while a
// folder is shown. The text is matched as plain text, letters folded to lower case (the Latin
// letters beyond ASCII too), and travels to the database as a bound value.
#include <string>
#include <string_view>
#include <vector>

#include "carddb/card_record.h"
#include "plat/database.h"

// The search kinds kept in "ModeOption" / "querymod".
enum SearchKind : int {
  kSearchFullText = 0,
  kSearchFolder = 1,
  kSearchName = 2,
  kSearchCompany = 3,
  kSearchMobile = 4,
  kSearchEmail = 5,
  kSearchMessenger = 6,
  kSearchHomePage = 7,
};

// Lower case for A-Z and for the letters of Latin-1 and Latin Extended-A; every other
// character stays as it is.
std::wstring FoldText(std::wstring_view text);

// Adds the SQL function card_match(text, needle) to `connection`: 1 when `text`, folded as
// FoldText does, holds `needle` (folded already).
bool AddTextFold(plat::db::Connection& connection);

struct CardSearchQuery {
  bool run = false;  // false: the search finds nothing without asking the database
  std::string sql;
  plat::db::Params params;
};

// The query of a search of `kind` for `text` while folder `folderId` is shown: kinds 2-7 match
// their categories over all folders (nothing for an empty text); kind 0, or any kind while all
// cards are shown, matches any category over all folders (every card for an empty text); other
// kinds search the shown folder, and nothing while no folder is. Cards in the recycle bin are
// never found.
CardSearchQuery BuildCardSearch(int kind, int folderId, const std::wstring& text);

// Runs the search on the card database's shared connection into `cards` (emptied first).
// 1 when cards were read; 0 when none was found, there was nothing to ask or the query failed.
int RunCardSearch(int kind, int folderId, const std::wstring& text,
                  std::vector<CCardRecord>& cards);
