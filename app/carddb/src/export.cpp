/*
 * Selects cards by id list or by a textual folder condition, counts them and passes them one by
 * one to a caller's sink. Both kinds of request become selections with bound values, and each
 * selection runs as its own statement. The parameter block carries the request, the database
 * folder, the progress display and the SIM exporter through all steps. Counting comes first
 * because it sizes the progress range and ends an export of an empty folder early.
 */
#include <cwctype>

#include "carddb/card_database.h"

using plat::db::Params;

// Accepts only the exact spelling: "OptionID = 6 or OptionID = 12" yields 6 and 12, while empty
// text, an extra blank or a trailing " or " gives false. On false, folders may still hold the ids
// read before the mismatch.
bool ParseFolderCondition(const std::wstring& condition, std::vector<int32_t>& folders) {
  static const std::wstring kTerm = L"OptionID = ";
  static const std::wstring kJoin = L" or ";
  folders.clear();
  size_t pos = 0;
  for (;;) {
    if (condition.compare(pos, kTerm.size(), kTerm) != 0) return false;
    pos += kTerm.size();
    size_t start = pos;
    while (pos < condition.size() && std::iswdigit(condition[pos]) && pos - start < 9) ++pos;
    // Nine digits keep the value below 1000000000, so stoi fits int32_t; a tenth digit fails the
    // parse instead of being cut off.
    if (pos == start || (pos < condition.size() && std::iswdigit(condition[pos]))) return false;
    folders.push_back(std::stoi(condition.substr(start, pos - start)));
    if (pos == condition.size()) return true;
    if (condition.compare(pos, kJoin.size(), kJoin) != 0) return false;
    pos += kJoin.size();
  }
}

namespace {

// One selection: a condition over CardOptions' OptionID or CardID, with its bound values.
using Selection = IdCondition;

// The selection statements' conditions: groups of 50 ids, or the one folder condition. False
// when the folder condition is not a plain list of folder ids.
bool BuildSelections(const CCardExportParams& block, std::vector<Selection>& selections) {
  if (!block.cardIds.empty()) {
    CGlobalCardDb::BuildIdConditions(block.cardIds, selections);
    return true;
  }
  std::vector<int32_t> folders;
  if (!ParseFolderCondition(block.folderCondition, folders)) return false;
  Selection s;
  for (int32_t folder : folders) {
    if (!s.params.empty()) s.sql += " or ";
    s.sql += "OptionID = ?";
    s.params.emplace_back(int64_t{folder});
  }
  // A folder condition gives exactly one selection, however many folders it names; ExportCards
  // relies on this when it counts with selections[0].
  selections.push_back(std::move(s));
  return true;
}

// "(ClassID = 4 or ClassID = 5) and ContentID = 0", or empty with neither flag.
std::string NumberFilter(const CCardExportParams& block) {
  std::string classes;
  if (block.mobileOnly) classes = "ClassID = 4";
  if (block.phoneOnly) classes += std::string(classes.empty() ? "" : " or ") + "ClassID = 5";
  return classes.empty() ? std::string() : "(" + classes + ") and ContentID = 0";
}

std::wstring DatabaseOf(const CCardExportParams& block) {
  std::wstring folder = block.mainFrame ? block.mainFrame->DataFolder() : std::wstring();
  return folder.empty() ? std::wstring() : folder + L"/" + CGlobalCardDb::kDatabaseFile;
}

}  // namespace

// Returns how many cards the sink accepted, not how many were read. A database error gives 0 even
// if earlier cards already reached the sink.
int CCardDatabase::ExportQuery(CCardExportParams& block, std::string_view sql,
                               const Params& params) {
  if (!OpenRecordset(sql, params)) return 0;
  if (recordset_.IsEOF()) {
    CloseRecordset();
    return 0;
  }
  int written = 0;
  CCardRecord card;
  try {
    while (!recordset_.IsEOF()) {
      card.Reset();
      int read = ReadCardFromRecordset(card);
      if (block.sink && block.sink(card, block)) ++written;
      if (!read) return 0;  // the reader closed the recordset
      if (block.simExporter && (block.mobileOnly || block.phoneOnly) &&
          block.simExporter->freeSlots.empty())
        break;  // the SIM is full
      if (block.progress) block.progress->Advance(1);
      // The reader must leave the recordset on the card's last row, as ReadCardRows does; this
      // step then lands on the next card.
      recordset_.MoveNext();
    }
  } catch (const plat::db::Error&) {
    CloseRecordset();
    return 0;
  }
  CloseRecordset();
  return written;
}

int CCardDatabase::ExportCards(CCardExportParams& block) {
  // Exactly one of the two ways to select must be given; both or neither ends here.
  if (block.cardIds.empty() == block.folderCondition.empty()) return 0;
  std::wstring path = DatabaseOf(block);
  if (path.empty() || !Open(path)) return 0;
  std::vector<Selection> selections;
  if (!BuildSelections(block, selections)) return 0;

  int32_t total = static_cast<int32_t>(block.cardIds.size());
  if (block.cardIds.empty()) {
    // A count that cannot be read stays at -1 and ends the export just as an empty folder does.
    total = -1;
    ReadRows("SELECT count(CardID) AS ncount FROM main WHERE CardID IN "
             "(SELECT cardID FROM CardOptions WHERE (" + selections[0].sql + ") AND IsDeleted = 0)",
             selections[0].params,
             [&](const plat::db::Recordset& rs) { total = rs.GetInt("ncount"); });
    if (total <= 0) return 0;
  }
  std::string filter = NumberFilter(block);
  // The filter only sizes the progress range. The export statement below does not contain it, so
  // cards without a matching number still reach the sink.
  if (!filter.empty()) {
    total = 0;
    if (!Open(path)) return -1;
    for (const auto& s : selections) {
      ReadRows("SELECT count(CardID) AS ncount FROM main WHERE cardID IN (SELECT CardID FROM "
               "Detail WHERE (" + filter + ") AND CardID IN (SELECT cardID FROM CardOptions WHERE (" +
                   s.sql + ") AND IsDeleted = 0))",
               s.params, [&](const plat::db::Recordset& rs) { total += rs.GetInt("ncount"); });
    }
    if (block.progress) block.progress->SetRange(0, total);
  } else if (block.progress) {
    // The caller's range is widened, not replaced: 0 to 10 with 50 cards becomes 0 to 60.
    int32_t lower = 0, upper = 0;
    block.progress->GetRange(lower, upper);
    block.progress->SetRange(0, total + upper - lower);
  }
  int written = 0;
  // The brackets around s.sql are needed: AND binds tighter than or, so without them IsDeleted = 0
  // would apply to the last id alone.
  for (const auto& s : selections)
    written += ExportQuery(block,
                           "SELECT * FROM CardQuery WHERE CardID IN (SELECT cardID FROM CardOptions "
                           "WHERE (" + s.sql + ") AND IsDeleted = 0) ORDER BY CardID, ContentID",
                           s.params);
  Close();
  return written;
}

// Counts Detail rows, not cards: with both flags set, a card with a first entry in class 4 and in
// class 5 counts twice. Without a flag the result is 0; -1 reports a contradictory request or a
// failure.
int CCardDatabase::CountExportCards(CCardExportParams& block) {
  if (block.cardIds.empty() && block.folderCondition.empty()) return 0;
  if (!block.cardIds.empty() && !block.folderCondition.empty()) return -1;
  std::string filter = NumberFilter(block);
  std::wstring path = DatabaseOf(block);
  if (path.empty() || !Open(path)) return -1;
  std::vector<Selection> selections;
  if (!BuildSelections(block, selections)) return -1;
  int32_t sum = 0;
  if (filter.empty()) return 0;
  for (const auto& s : selections) {
    ReadRows("SELECT count(*) AS ncount FROM Detail WHERE (" + filter +
                 ") AND CardID IN (SELECT cardID FROM CardOptions WHERE (" + s.sql +
                 ") AND IsDeleted = 0)",
             s.params, [&](const plat::db::Recordset& rs) { sum += rs.GetInt("ncount"); });
  }
  return sum;
}
