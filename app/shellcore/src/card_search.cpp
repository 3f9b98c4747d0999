/*
 * Finds cards by kind, folder and text: BuildCardSearch composes one SQL statement with its bound
 * values, and RunCardSearch loads the cards it selects from the global connection. Case is ignored
 * by folding both sides: FoldText folds the searched text when the query is built, and the SQL
 * function card_match folds the stored text row by row. Both go through FoldChar, so a change
 * there reaches both sides at once. A statement with text needs card_match registered on its
 * connection first.
 */
#include "shell/card_search.h"

#include <sqlite3.h>

#include "carddb/global_card_db.h"

namespace {

wchar_t FoldChar(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  if (c < 0xC0) return c;
  // Latin-1: À-Þ but ×.
  if (c <= 0xDE) return c == 0xD7 ? c : static_cast<wchar_t>(c + 32);
  // Letters above Latin Extended-A, Greek and Cyrillic among them, stay as they are and match only
  // in the same case.
  if (c < 0x100 || c > 0x17F) return c;
  // Latin Extended-A: pairs of capital and small letter; three runs start on an odd code.
  if (c == 0x130) return L'i';
  // The small letter of Ÿ lies in Latin-1, outside the pairs below.
  if (c == 0x178) return 0xFF;
  const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  // 0x138 is a small letter with an even code; the pair rule below would turn it into 0x139,
  // another letter.
  if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
  // Ł (0x141) becomes 0x142 here, while Ă (0x102) becomes 0x103 by the even rule below.
  if (oddCapitals) return (c % 2 == 1) ? static_cast<wchar_t>(c + 1) : c;
  return (c % 2 == 0) ? static_cast<wchar_t>(c + 1) : c;
}

// Folds UTF-8 text as FoldChar does: the letters concerned are ASCII or two bytes long (lead
// bytes C3 to C5), and stay as long when folded, so the text is folded where it lies.
void FoldUtf8(std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 'A' && b <= 'Z') {
      text[i] = static_cast<char>(b + 32);
    } else if (b >= 0xC3 && b <= 0xC5 && i + 1 < text.size()) {
      const auto b2 = static_cast<unsigned char>(text[i + 1]);
      // Example: É is C3 89, which gives (3 << 6) | 9 = 0xC9; it folds to 0xE9 and goes back as C3
      // A9.
      const wchar_t c = static_cast<wchar_t>(((b & 0x1F) << 6) | (b2 & 0x3F));
      const wchar_t f = FoldChar(c);
      if (f >= 0x80 && f < 0x800) {
        text[i] = static_cast<char>(0xC0 | (f >> 6));
        text[i + 1] = static_cast<char>(0x80 | (f & 0x3F));
      } else if (f < 0x80) {
        // İ folds to i, one byte: the text is rebuilt around it.
        text.replace(i, 2, 1, static_cast<char>(f));
        // The loop's own step already passes the single byte left here; the extra one below would
        // skip a character.
        continue;
      }
      ++i;
    }
  }
}

// card_match(text, folded needle): 1 when the folded text holds the needle.
void MatchFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(context, 0);
    return;
  }
  // The text is fetched before its byte count, so that sqlite3_value_bytes gives the length of the
  // UTF-8 form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const auto* needle = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (!text || !needle) {
    sqlite3_result_int(context, 0);
    return;
  }
  // The buffer keeps its capacity from row to row, which spares an allocation for most stored
  // texts.
  thread_local std::string folded;
  folded.assign(text, static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  FoldUtf8(folded);
  const std::string_view n(needle, static_cast<size_t>(sqlite3_value_bytes(argv[1])));
  sqlite3_result_int(context, folded.find(n) != std::string::npos ? 1 : 0);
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
  // Registering the same name and argument count again replaces the earlier function, so
  // RunCardSearch can call this before every search with text.
  return sqlite3_create_function_v2(connection.Handle(), "card_match", 2,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, MatchFunction,
                                    nullptr, nullptr, nullptr) == SQLITE_OK;
}

CardSearchQuery BuildCardSearch(int kind, int folderId, const std::wstring& text) {
  CardSearchQuery q;
  const bool byCategory = kind >= kSearchName && kind <= kSearchHomePage;
  std::string match;
  if (!text.empty()) {
    match = " AND CardID IN (SELECT cardID FROM Detail WHERE ";
    if (byCategory) match += "ClassID IN (" + Categories(kind) + ") AND ";
    match += "card_match(Contents, ?))";
  }
  if (byCategory) {
    // A category kind without text selects nothing and leaves the query not to be run, whereas a
    // full-text search without text lists every card not deleted.
    if (text.empty()) return q;
    q.sql = "SELECT * FROM CardQuery WHERE IsDeleted = 0" + match + " ORDER BY CardID, ContentID";
  } else if (kind == kSearchFullText || folderId == 0) {
    q.sql = "SELECT * FROM CardQuery WHERE IsDeleted = 0" + match + " ORDER BY CardID, ContentID";
  } else if (folderId > 0) {
    q.sql = "SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0" + match +
            " ORDER BY CardID, ContentID";
    // The folder's place holder stands before the text's in the statement, so its value must be
    // added first.
    q.params.emplace_back(static_cast<int64_t>(folderId));
  } else {
    return q;
  }
  if (!text.empty()) q.params.emplace_back(FoldText(text));
  q.run = true;
  return q;
}

int RunCardSearch(int kind, int folderId, const std::wstring& text,
                  std::vector<CCardRecord>& cards) {
  cards.clear();
  const CardSearchQuery q = BuildCardSearch(kind, folderId, text);
  // No query to run and a failed load both return 0; the list was emptied above, so no cards of an
  // earlier search remain.
  if (!q.run) return 0;
  if (!text.empty() && !AddTextFold(CGlobalCardDb::GlobalConnection())) return 0;
  return CGlobalCardDb::LoadCardList(q.sql, q.params, cards) ? 1 : 0;
}
