/*
 * Turns a search kind, a folder and a text into one parameterised query and loads the matching
 * cards with it. Matching ignores case because the same character folding is applied on both
 * sides: to the search text here, and to the stored contents through an SQL function that has to
 * be registered on the connection before such a query runs. The user's text reaches the statement
 * only as a bound parameter.
 */
#include "shell/card_search.h"

#include <sqlite3.h>

#include "carddb/global_card_db.h"

namespace {

// Folds one character to one character, so lengths don't change. Covers ASCII, Latin-1 and Latin
// Extended-A; other characters come back as they are.
wchar_t FoldChar(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  if (c < 0xC0) return c;
  // Latin-1: À-Þ but ×.
  if (c <= 0xDE) return c == 0xD7 ? c : static_cast<wchar_t>(c + 32);
  if (c < 0x100 || c > 0x17F) return c;
  // Latin Extended-A: pairs of capital and small letter; three runs start on an odd code.
  if (c == 0x130) return L'i';
  if (c == 0x178) return 0xFF;
  // In these runs the capital has the odd code: 0x139 becomes 0x13A, while elsewhere 0x100 becomes
  // 0x101.
  const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
  if (oddCapitals) return (c % 2 == 1) ? static_cast<wchar_t>(c + 1) : c;
  return (c % 2 == 0) ? static_cast<wchar_t>(c + 1) : c;
}

// Null stays null, so instr yields null and the row doesn't match. Surrogates lie above the folded
// range and pass through unchanged.
void FoldFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // UTF-16 keeps the work per character small; wchar_t is wider on this platform.
  const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
  const int bytes = sqlite3_value_bytes16(argv[0]);
  std::u16string folded(text, static_cast<size_t>(bytes) / 2);
  for (char16_t& c : folded) c = static_cast<char16_t>(FoldChar(static_cast<wchar_t>(c)));
  sqlite3_result_text16(context, folded.data(), static_cast<int>(folded.size() * 2),
                        SQLITE_TRANSIENT);
}

// The Detail categories a kind matches; empty for any category.
std::string Categories(int kind) {
  switch (kind) {
    case kSearchName: return "0, 13";
    case kSearchCompany: return "1, 14";
    case kSearchMobile: return "4";
    case kSearchEmail: return "7";
    case kSearchMessenger: return "9";
    case kSearchHomePage: return "8";
    default: return {};
  }
}

}  // namespace

std::wstring FoldText(std::wstring_view text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) c = FoldChar(c);
  return folded;
}

bool AddTextFold(plat::db::Connection& connection) {
  if (!connection.IsOpen()) return false;
  return sqlite3_create_function_v2(connection.Handle(), "card_fold", 1,
                                    SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr, FoldFunction,
                                    nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The run flag stays false when there is nothing to ask: a category search without text, or a
// negative folder in a folder search. Category and full-text searches ignore the folder, and
// folder 0 means all folders. instr takes the text literally, so % and _ are no wildcards.
CardSearchQuery BuildCardSearch(int kind, int folderId, const std::wstring& text) {
  CardSearchQuery q;
  const bool byCategory = kind >= kSearchName && kind <= kSearchHomePage;
  std::string match;
  if (!text.empty()) {
    match = " AND CardID IN (SELECT cardID FROM Detail WHERE ";
    if (byCategory) match += "ClassID IN (" + Categories(kind) + ") AND ";
    match += "instr(card_fold(Contents), ?) > 0)";
  }
  if (byCategory) {
    if (text.empty()) return q;
    q.sql = "SELECT * FROM CardQuery WHERE IsDeleted = 0" + match + " ORDER BY CardID, ContentID";
  } else if (kind == kSearchFullText || folderId == 0) {
    q.sql = "SELECT * FROM CardQuery WHERE IsDeleted = 0" + match + " ORDER BY CardID, ContentID";
  } else if (folderId > 0) {
    q.sql = "SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0" + match +
            " ORDER BY CardID, ContentID";
    // Parameters are bound by position: the folder's placeholder stands before the one in the text
    // condition, so its value must be added first.
    q.params.emplace_back(static_cast<int64_t>(folderId));
  } else {
    return q;
  }
  if (!text.empty()) q.params.emplace_back(FoldText(text));
  q.run = true;
  return q;
}

// The list is emptied first, so 0 without a query run also leaves no old cards behind.
int RunCardSearch(int kind, int folderId, const std::wstring& text,
                  std::vector<CCardRecord>& cards) {
  cards.clear();
  const CardSearchQuery q = BuildCardSearch(kind, folderId, text);
  if (!q.run) return 0;
  // Only a query with text calls card_fold, so an empty text needs no registration.
  if (!text.empty() && !AddTextFold(CGlobalCardDb::GlobalConnection())) return 0;
  return CGlobalCardDb::LoadCardList(q.sql, q.params, cards) ? 1 : 0;
}
