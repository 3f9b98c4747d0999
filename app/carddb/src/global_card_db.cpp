/*
 * Reads and writes card records over one module-wide SQLite connection and one recordset. A card
 * is spread over a main row, Detail rows for its entries and CardOptions rows for its folders;
 * reading gathers consecutive rows of the same CardID, which is why the card statements sort by
 * it. Only one result may be open at a time, so a query on an open recordset is refused and each
 * reader closes it on every way out. Functions ending in On take the connection from the caller,
 * and the others pass the shared one. Writes that touch several tables run in a transaction.
 */
#include "carddb/global_card_db.h"

#include <ctime>

#include "carddb/card_host.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "card_query_reader.h"
#include "texts.h"

using plat::db::Connection;
using plat::db::Params;
using plat::db::Recordset;
using plat::db::Transaction;
using carddb::CardColumns;
using carddb::ReadCards;

std::wstring CGlobalCardDb::dataFolder;
const wchar_t* const CGlobalCardDb::kDatabaseFile = L"kelva.mdb";
// InsertCard keeps the last id it gave under this section and entry. Under other names the counter
// would read 0 and be seeded from the clock again.
const wchar_t* const CGlobalCardDb::kCounterSection = L"cardID";
const wchar_t* const CGlobalCardDb::kCounterEntry = L"ID";

namespace {

// A function-local static is built on first use, so code running during static initialisation
// elsewhere can already call it.
Connection& ModuleConnection() {
  static Connection connection;
  return connection;
}

Recordset& ModuleRecordset() {
  static Recordset recordset;
  return recordset;
}

Params Id(int64_t id) { return Params{id}; }

// Lists announced shorter than this are read on the caller's thread alone.
constexpr size_t kParallelListCards = 2000;

const char kInsertLink[] = "INSERT INTO CardOptions (cardID, OptionID, IsDeleted) VALUES (?, ?, 0)";
// The quoted column names are required, since LEFT and RIGHT are SQL join keywords.
const char kInsertDetail[] =
    "INSERT INTO Detail (cardID, ClassID, ContentID, Contents, isFirst, \"left\", \"top\", "
    "\"right\", \"bottom\", IsPrimary) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char kNextCardId[] = "SELECT cardID FROM main ORDER BY cardID DESC LIMIT 1";

}  // namespace

// ---- Connection and statements ---------------------------------------------------------------

Connection& CGlobalCardDb::GlobalConnection() { return ModuleConnection(); }
Recordset& CGlobalCardDb::GlobalRecordset() { return ModuleRecordset(); }

void CGlobalCardDb::ShowOpenFailure(const std::wstring& path) {
  plat::ShowMessage(carddb::Text(14544, L"连接数据库") + path + carddb::Text(14545, L"失败") + L"!",
                    carddb::Text(54043, L"错误"), plat::kOk);
}

// Tables must not contain a name twice, not even in different case: DISTINCT counts it once while
// names.size() counts it twice, and a good file would be rejected. A failure shows a message and
// leaves the connection closed.
int CGlobalCardDb::OpenCardFileOn(Connection& c, const std::wstring& path,
                                  std::initializer_list<const wchar_t*> tables) {
  // The engine takes an empty file (or any database) for a good one: a file without the
  // tables is not the database asked for. Table names compare without case, as the engine's do.
  bool ok = c.Open(plat::WideToUtf8(path));
  if (ok) {
    std::string sql = "SELECT count(DISTINCT lower(name)) FROM sqlite_master WHERE type = 'table' "
                      "AND lower(name) IN (";
    Params names;
    for (const wchar_t* table : tables) {
      sql += names.empty() ? "lower(?)" : ", lower(?)";
      names.emplace_back(std::wstring(table));
    }
    sql += ")";
    Recordset rs;
    ok = c.Query(sql, names, rs) && !rs.IsEOF() && rs.GetInt(0) == int32_t(names.size());
    rs.Close();
    if (!ok) c.Close();
  }
  if (!ok) ShowOpenFailure(path);
  return ok ? 1 : 0;
}

// The recordset belongs to the old connection, so it is closed before that connection is reopened
// on another file.
int CGlobalCardDb::OpenDatabase(const std::wstring& path) {
  ModuleRecordset().Close();
  return OpenCardFileOn(ModuleConnection(), path);
}

int CGlobalCardDb::CloseDatabase() {
  ModuleRecordset().Close();
  ModuleConnection().Close();
  return 1;
}

int CGlobalCardDb::OpenRecordset(std::string_view sql, const Params& params) {
  return OpenRecordsetOn(ModuleConnection(), ModuleRecordset(), sql, params);
}

// Refuses to run while rs is open, so after each success the caller has to close rs before the
// next query. Corruption is the only failure shown to the user here; others are reported by the 0
// alone.
int CGlobalCardDb::OpenRecordsetOn(Connection& c, Recordset& rs, std::string_view sql,
                                   const Params& params) {
  if (!c.IsOpen() || rs.IsOpen()) return 0;
  if (c.Query(sql, params, rs)) return 1;
  if (c.LastErrorWasCorruption()) ShowCorruption();
  return 0;
}

void CGlobalCardDb::ShowCorruption() {
  plat::ShowMessage(carddb::Text(61493, L"数据库文件已被破坏") + L"!", carddb::Text(54043, L"错误"),
                    plat::kOk);
}

int CGlobalCardDb::CloseRecordset() {
  ModuleRecordset().Close();
  return 1;
}

int CGlobalCardDb::Execute(std::string_view sql, const Params& params) {
  return ModuleConnection().Execute(sql, params) ? 1 : 0;
}

// Splits the ids into groups of 50, so 120 ids give conditions with 50, 50 and 20 values, and no
// ids give none. LoadCardsByIdsOn computes its offsets from the same 50, so both must change
// together.
void CGlobalCardDb::BuildIdConditions(const std::vector<uint32_t>& ids,
                                      std::vector<IdCondition>& conditions) {
  IdCondition current;
  for (size_t p = 0; p < ids.size(); ++p) {
    if (!current.params.empty()) current.sql += " or ";
    current.sql += "CardID = ?";
    // Ids pass through int32_t because the records hold CardID as a signed number: 4294967295 is
    // bound as -1.
    current.params.emplace_back(static_cast<int64_t>(static_cast<int32_t>(ids[p])));
    if (p % 50 == 49) {
      conditions.push_back(std::move(current));
      current = IdCondition();
    }
  }
  if (!current.params.empty()) conditions.push_back(std::move(current));
}

// ---- Reading ---------------------------------------------------------------------------------

const char* CGlobalCardDb::LoadCardSql(int32_t folderId) {
  // The folder only decides between recycled and live rows; the card is not checked for being in
  // that folder. Sorting by CardID keeps a card's rows together, as ReadCardRows needs.
  return folderId == kFolderRecycleBin
             ? "SELECT * FROM CardQuery WHERE CardID = ? AND IsDeleted <> 0 "
               "ORDER BY CardID, ContentID"
             : "SELECT * FROM CardQuery WHERE CardID = ? AND IsDeleted = 0 "
               "ORDER BY CardID, ContentID";
}

// Expects rs on the first row of a card and collects rows until the CardID changes. On failure it
// closes rs itself, so callers must not move or read it after a 0.
int CGlobalCardDb::ReadCardRows(Recordset& rs, CCardRecord& card, Connection& foldersFrom) {
  try {
    CardColumns cols(rs);
    cols.ReadHeader(rs, card);
    while (!rs.IsEOF()) {
      if (rs.GetInt(cols.cardId) != card.CardID) break;
      cols.AddEntry(rs, card, true);
      rs.MoveNext();
    }
    // Stand on the card's last row, so that the caller's next move reaches the next card.
    rs.MovePrevious();
  } catch (const plat::db::Error&) {
    rs.Close();
    return 0;
  }
  // The links are read through a separate recordset, so rs keeps its position. A card whose links
  // cannot be read still counts as read, with the folder ids that were obtained.
  LoadCardFoldersOn(foldersFrom, card.CardID, card.FolderIds);
  return 1;
}

int CGlobalCardDb::ReadCardFromRecordset(CCardRecord& card) {
  return ReadCardRows(ModuleRecordset(), card, ModuleConnection());
}

// The statement is bound to one card id, so ReadCardRows takes in all its rows at once and the
// MoveNext after it reaches the end. Returns 0 when the card has no matching row.
int CGlobalCardDb::LoadCardOn(Connection& c, Recordset& rs, const char* sql, int32_t cardId,
                              CCardRecord& card) {
  if (!c.IsOpen() || rs.IsOpen() || !c.Query(sql, Id(cardId), rs)) return 0;
  if (rs.IsEOF()) {
    rs.Close();
    return 0;
  }
  try {
    while (!rs.IsEOF()) {
      if (!ReadCardRows(rs, card, c)) return 0;
      rs.MoveNext();
    }
  } catch (const plat::db::Error&) {
    rs.Close();
    return 0;
  }
  rs.Close();
  LoadCardFoldersOn(c, card.CardID, card.FolderIds);
  return 1;
}

int CGlobalCardDb::LoadCard(int32_t cardId, int32_t folderId, CCardRecord& card) {
  return LoadCardOn(ModuleConnection(), ModuleRecordset(), LoadCardSql(folderId), cardId, card);
}

int CGlobalCardDb::LoadCardById(int32_t cardId, CCardRecord& card) {
  return LoadCardOn(ModuleConnection(), ModuleRecordset(), LoadCardSql(kFolderDefault), cardId,
                    card);
}

// Uses a local recordset so that it can run while the caller's result is still open. Recycled
// links are included, as there is no test on IsDeleted, and a card without links gives 0 just like
// an error.
int CGlobalCardDb::LoadCardFoldersOn(Connection& c, int32_t cardId,
                                     std::vector<uint32_t>& folderIds) {
  folderIds.clear();
  if (!c.IsOpen()) return 0;
  Recordset rs;
  if (!c.Query("SELECT * FROM CardOptions WHERE cardID = ?", Id(cardId), rs)) return 0;
  if (rs.IsEOF()) return 0;
  try {
    int option = rs.Column("OptionID");
    for (; !rs.IsEOF(); rs.MoveNext()) folderIds.push_back(static_cast<uint32_t>(rs.GetInt(option)));
  } catch (const plat::db::Error&) {
    return 0;
  }
  return 1;
}

int CGlobalCardDb::LoadCardFolders(int32_t cardId, std::vector<uint32_t>& folderIds) {
  return LoadCardFoldersOn(ModuleConnection(), cardId, folderIds);
}

int CGlobalCardDb::LoadCardList(std::string_view sql, const Params& params,
                                std::vector<CCardRecord>& cards, size_t sizeHint) {
  return LoadCardListOn(ModuleConnection(), ModuleRecordset(), sql, params, cards, sizeHint);
}

// Appends to cards. A sizeHint of 0 means the length is unknown and counts as possibly long, while
// a hint of 50, as LoadCardsByIdsOn gives, stays on the calling thread. On failure, cards already
// read may remain in the list.
int CGlobalCardDb::LoadCardListOn(Connection& c, Recordset& rs, std::string_view sql,
                                  const Params& params, std::vector<CCardRecord>& cards,
                                  size_t sizeHint) {
  // Lists are read in one forward pass, row by row, under the one-result rule of the recordset.
  if (!c.IsOpen() || rs.IsOpen()) return 0;
  // Growing a list of large records by doubling costs more than reading it; a caller that
  // knows about how many cards come says so.
  if (sizeHint) cards.reserve(cards.size() + sizeHint);
  // A list that may be long is made on several threads where the process may use several
  // processors. Otherwise each card is read straight into its place in the list, and taken out
  // again when it is not listed or broke off.
  const size_t builders =
      sizeHint == 0 || sizeHint >= kParallelListCards ? carddb::CardListBuilders() : 0;
  const int result =
      builders ? carddb::ReadCardListInParallel(c, sql, params, cards, builders)
               : ReadCards(
                     c, sql, params, [&cards]() -> CCardRecord& { return cards.emplace_back(); },
                     [&cards](CCardRecord&, bool listed) {
                       if (!listed) cards.pop_back();
                       return true;
                     });
  // A negative count means failure. It becomes 0 here, so callers cannot tell it from an empty
  // list by the result alone.
  if (result < 0) {
    if (c.LastErrorWasCorruption()) ShowCorruption();
    return 0;
  }
  return result;
}

// One record is reset and reused for the whole list to avoid building each card anew. The sink
// must therefore copy or move out what it wants to keep. Unlisted cards are passed over without
// calling it.
int CGlobalCardDb::ReadCardList(Connection& c, std::string_view sql, const Params& params,
                                const std::function<bool(CCardRecord&)>& sink) {
  CCardRecord card;
  return ReadCards(
      c, sql, params,
      [&card]() -> CCardRecord& {
        card.Reset();
        return card;
      },
      [&sink](CCardRecord& read, bool listed) { return !listed || sink(read); });
}

int CGlobalCardDb::LoadCardsByIds(const std::vector<uint32_t>& ids,
                                  std::vector<CCardRecord>& cards) {
  return LoadCardsByIdsOn(ModuleConnection(), ModuleRecordset(), ids, cards, true);
}

// Returns the cards in the order of ids, although each statement delivers them by CardID. Cards
// found before a failure stay in cards even when the result is 0.
int CGlobalCardDb::LoadCardsByIdsOn(Connection& c, Recordset& rs, const std::vector<uint32_t>& ids,
                                    std::vector<CCardRecord>& cards, bool liveOnly) {
  std::vector<IdCondition> conditions;
  BuildIdConditions(ids, conditions);
  bool found = false;
  for (size_t i = 0; i < conditions.size(); ++i) {
    std::vector<CCardRecord> fresh;
    int result = LoadCardListOn(c, rs,
                                "SELECT * FROM CardQuery WHERE (" + conditions[i].sql +
                                    (liveOnly ? ") AND IsDeleted = 0" : ")") +
                                    " ORDER BY CardID, ContentID",
                                conditions[i].params, fresh, 50);
    if (fresh.empty()) continue;
    // The slice must hold the same ids as condition i. With 120 ids, the third group starts at 100
    // and is cut at 120 instead of 150.
    std::vector<uint32_t> group(ids.begin() + static_cast<long>(i * 50),
                                ids.begin() + static_cast<long>(std::min(ids.size(), i * 50 + 50)));
    SortCardsByIds(group, fresh);
    // Ids without a live card are left out.
    for (auto& card : fresh) {
      if (card.CardID == 0) continue;
      cards.push_back(std::move(card));
      found = true;
    }
    if (result == 0) return 0;  // the rows broke off part-way
  }
  return found ? 1 : 0;
}

// Leaves one slot for each id, in the order of ids. With ids 9, 4, 6 and cards 4, 9 the result is
// 9, 4 and a blank record, which LoadCardsByIdsOn recognises by CardID 0. Cards whose id is not
// asked for are dropped.
void CGlobalCardDb::SortCardsByIds(const std::vector<uint32_t>& ids,
                                   std::vector<CCardRecord>& cards) {
  std::vector<CCardRecord> sorted(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    int32_t id = static_cast<int32_t>(ids[i]);
    if (i < cards.size() && cards[i].CardID == id) {
      // Copied, not moved, because an id that occurs twice in ids needs the same card again.
      sorted[i] = cards[i];
      continue;
    }
    // The test comes before the decrement, so the unsigned index runs from the last card down to 0
    // and an empty list is skipped.
    for (size_t j = cards.size(); j-- > 0;) {
      if (cards[j].CardID == id) {
        sorted[i] = cards[j];
        break;
      }
    }
  }
  cards = std::move(sorted);
}

// Values are appended by CardID within each group of 50, and an id without a main row adds
// nothing, so they cannot be matched to ids by position.
int CGlobalCardDb::GetImageIndexes(const std::vector<uint32_t>& ids,
                                   std::vector<uint32_t>& values) {
  std::vector<IdCondition> conditions;
  BuildIdConditions(ids, conditions);
  Recordset& rs = ModuleRecordset();
  for (const auto& cond : conditions) {
    if (!OpenRecordset("SELECT * FROM main WHERE (" + cond.sql + ") ORDER BY CardID",
                       cond.params))
      return 0;
    try {
      int column = rs.Column("ImageIndex");
      for (; !rs.IsEOF(); rs.MoveNext()) values.push_back(static_cast<uint32_t>(rs.GetInt(column)));
    } catch (const plat::db::Error&) {
      CloseRecordset();
      return 0;
    }
    CloseRecordset();
  }
  return 1;
}

// An empty stored name also gives 0, so 1 guarantees a usable name.
int CGlobalCardDb::GetFirstImageName(int32_t cardId, std::wstring& name) {
  if (!OpenRecordset("SELECT FirstImage FROM main WHERE CardID = ?", Id(cardId))) return 0;
  Recordset& rs = ModuleRecordset();
  if (rs.IsEOF()) {
    CloseRecordset();
    return 0;
  }
  try {
    name = rs.GetText("FirstImage");
  } catch (const plat::db::Error&) {
    CloseRecordset();
    return 0;
  }
  CloseRecordset();
  return name.empty() ? 0 : 1;
}

// Lists cards from index first upwards: "> first - 1" includes first itself, and the subtraction
// in 64 bits cannot overflow. Only columns of main are filled in; entries and folder ids stay
// empty.
int CGlobalCardDb::ListCardsWithImage(int32_t first, std::vector<CCardRecord>& cards) {
  return ReadRows("SELECT * FROM main WHERE FirstImage <> '' AND ImageIndex > ? ORDER BY ImageIndex",
                  Id(int64_t{first} - 1), [&](const Recordset& rs) {
                    CCardRecord card;
                    card.CardID = rs.GetInt("cardID");
                    card.FirstImage = rs.GetText("FirstImage");
                    card.ImageIndex = rs.GetInt("ImageIndex");
                    card.backupstatus = rs.GetInt("backupstatus");
                    card.firsttime = rs.GetText("firsttime");
                    card.lasttime = rs.GetText("lasttime");
                    cards.push_back(std::move(card));
                  });
}

// ---- Writing ---------------------------------------------------------------------------------

bool CGlobalCardDb::WriteCardRows(Connection& c, CCardRecord& card, int32_t cardId,
                                  const RowRules& rules) {
  // Opens no transaction of its own. When it returns false some rows may already be written, so
  // the caller must hold a transaction and leave it uncommitted.
  for (uint32_t folder : card.FolderIds) {
    if (!c.Execute(kInsertLink, Params{int64_t{cardId}, int64_t{static_cast<int32_t>(folder)}}))
      return false;
  }
  // The category becomes ClassID and the position in its list becomes ContentID. Skipped entries
  // leave gaps: if the second of three is empty, ContentID 0 and 2 are stored.
  for (int32_t category = 0; category < kCategoryCount; ++category) {
    auto& entries = card.Entries[category];
    for (size_t k = 0; k < entries.size(); ++k) {
      CFieldEntry& e = entries[k];
      if (rules.skipDeleted && e.IsDeleted != 0) continue;
      std::wstring text;
      // With cleanRecord the caller's record is changed along with the stored text; otherwise only
      // a copy is sanitised.
      if (rules.cleanRecord) {
        SanitizeText(e.Contents);
        text = e.Contents;
      } else {
        text = e.Contents;
        SanitizeText(text);
      }
      // The cut comes before NormalizeText, which can lengthen the text again: 249 characters
      // including one tab are stored as 256.
      if (text.size() > 249) TruncateText(249, text);
      // SanitizeText has already removed single quotes, so in practice this turns double quotes
      // into blanks.
      if (rules.quotesToBlanks)
        for (wchar_t& ch : text)
          if (ch == L'\'' || ch == L'"') ch = L' ';
      NormalizeText(text);
      // Tested after all the text rules, since they can empty an entry: a lone line feed is
      // dropped by NormalizeText and gets no row.
      if (text.empty()) continue;
      Params p{int64_t{cardId},        int64_t{category},
               static_cast<int64_t>(k), std::move(text),
               int64_t{e.isFirst != 0 ? -1 : 0},
               int64_t{e.left},        int64_t{e.top},
               int64_t{e.right},       int64_t{e.bottom},
               int64_t{e.IsPrimary != 0 ? -1 : 0}};
      if (!c.Execute(kInsertDetail, p)) return false;
    }
  }
  return true;
}

// Writes links and entries only; the main row is not touched, so the card needs an id already.
// RewriteDetailRows calls this inside its own transaction, so the two Transaction objects nest.
int CGlobalCardDb::InsertCardRows(CCardRecord& card) {
  Connection& c = ModuleConnection();
  if (!c.IsOpen() || ModuleRecordset().IsOpen() || card.IsEmpty() || card.CardID == 0) return 0;
  Transaction tx(c);
  if (!tx.Active()) return 0;
  if (!WriteCardRows(c, card, card.CardID, RowRules{true, false, false})) return 0;
  return tx.Commit() ? 1 : 0;
}

// Leaves the main row in place. Only the delete on Detail decides the result.
int CGlobalCardDb::DeleteRowsOfCard(int32_t cardId) {
  Execute("DELETE FROM CardOptions WHERE (cardID = ?)", Id(cardId));
  return Execute("DELETE FROM Detail WHERE (cardID = ?)", Id(cardId));
}

// Replaces the folder links too, so card.FolderIds must be loaded beforehand or the card loses its
// folders. Links are written back with IsDeleted = 0. An empty card is refused by InsertCardRows,
// and the uncommitted delete is undone.
int CGlobalCardDb::RewriteDetailRows(CCardRecord& card, int /*unused*/) {
  // One unit: a card whose new rows cannot be written keeps its old ones.
  Transaction tx(ModuleConnection());
  if (!tx.Active()) return 0;
  if (!DeleteRowsOfCard(card.CardID)) return 0;
  if (!InsertCardRows(card)) return 0;
  return tx.Commit() ? 1 : 0;
}

int CGlobalCardDb::UpdateDetails(CCardRecord& card) { return RewriteDetailRows(card, 0); }

// Stores a new card and gives it an id when CardID is 0; an id already set is used as it is. The
// record is modified on the way: image names, backupstatus and an overlong SourceWhere change
// before anything is stored.
int CGlobalCardDb::InsertCard(CCardRecord& card) {
  Connection& c = ModuleConnection();
  if (!c.IsOpen() || ModuleRecordset().IsOpen() || card.IsEmpty()) return 0;
  const int32_t originalId = card.CardID;
  if (card.CardID == 0) {
    // Without the application's counter there is no id to give; card 0 is never stored.
    plat::Profile* profile = GetCardDbHost().profile;
    if (!profile) return 0;
    // A counter of 41 gives id 42, and 42 is written back. A missing or zero counter gives 1, so
    // it is first seeded with the current time in seconds and the id becomes that value plus one.
    int32_t id = profile->GetInt(kCounterSection, kCounterEntry, 0) + 1;
    if (id == 1) {
      profile->WriteInt(kCounterSection, kCounterEntry, static_cast<int>(std::time(nullptr)));
      id = profile->GetInt(kCounterSection, kCounterEntry, 0) + 1;
    }
    profile->WriteInt(kCounterSection, kCounterEntry, id);
    card.CardID = id;
  }
  // The names contain the card's id, so this has to follow the numbering above. Card 42 gets
  // 42_A.jpg and 42_B.jpg with a second image, or 42.jpg with just one. Only the record changes
  // here; no file is renamed.
  if (!card.SecondImage.empty()) {
    card.FirstImage = plat::FormatW(L"%d_A.jpg", card.CardID);
    card.SecondImage = plat::FormatW(L"%d_B.jpg", card.CardID);
  } else if (!card.FirstImage.empty()) {
    card.FirstImage = plat::FormatW(L"%d.jpg", card.CardID);
  }
  card.backupstatus = 0;
  // A text over 50 characters is dropped altogether, not shortened.
  if (card.SourceWhere.size() > 50) card.SourceWhere.clear();

  Transaction tx(c);
  // The chain stops at the first failure, so Commit is reached only when the main row, the links
  // and the entries are all written.
  bool stored =
      tx.Active() &&
      c.Execute("INSERT INTO main (cardID, ImageIndex, mobileIndex, SourceWhere, FirstImage, "
                "SecondImage, backupstatus, backupid) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                Params{int64_t{card.CardID}, int64_t{card.ImageIndex}, int64_t{card.MobileIndex},
                       card.SourceWhere, card.FirstImage, card.SecondImage, int64_t{0},
                       int64_t{card.CardID}}) &&
      WriteCardRows(c, card, card.CardID, RowRules{false, false, false}) && tx.Commit();
  if (!stored) {
    // A card that had no id goes back to 0 and can be inserted again. The counter is not turned
    // back, so the failed attempt leaves a gap in the ids.
    card.CardID = originalId;
    return 0;
  }
  return 1;
}

// Returns the highest stored id plus one, 1 for an empty table and 0 when the query cannot run.
// Nothing is reserved: two calls without an insert between them give the same id. InsertCard does
// not use this but its own counter.
int CGlobalCardDb::NextCardIdOn(Connection& c, Recordset& rs) {
  if (!c.IsOpen() || rs.IsOpen() || !c.Query(kNextCardId, {}, rs)) return 0;
  int result = 1;
  try {
    if (!rs.IsEOF()) result = rs.GetInt("cardID") + 1;
  } catch (const plat::db::Error&) {
    result = 1;
  }
  rs.Close();
  return result;
}

int CGlobalCardDb::NextCardId() { return NextCardIdOn(ModuleConnection(), ModuleRecordset()); }

// The database sets the time and the value is read back, so the record holds exactly the stored
// text. A NULL leaves card.lasttime as it was and still gives 1.
int CGlobalCardDb::TouchLastTime(CCardRecord& card) {
  Execute("UPDATE main SET lasttime = strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime') "
          "WHERE CardID = ?",
          Id(card.CardID));
  if (!OpenRecordset("SELECT lasttime FROM main WHERE CardID = ?", Id(card.CardID))) return 0;
  Recordset& rs = ModuleRecordset();
  if (rs.IsEOF()) {
    CloseRecordset();
    return 0;
  }
  try {
    if (!rs.IsNull("lasttime")) card.lasttime = rs.GetText("lasttime");
  } catch (const plat::db::Error&) {
    CloseRecordset();
    return 0;
  }
  CloseRecordset();
  return 1;
}

// Returns 1 whether or not the update succeeded, so the result says nothing about the stored row.
int CGlobalCardDb::SaveFirstTime(const CCardRecord& card) {
  Execute("UPDATE main SET firsttime = ? WHERE CardID = ?",
          Params{card.firsttime, int64_t{card.CardID}});
  return 1;
}

void CGlobalCardDb::ClearBackupStatus(int32_t cardId) {
  Execute("UPDATE main SET backupstatus = 0 WHERE CardID = ?", Id(cardId));
}

void CGlobalCardDb::SetBackupStatus(int32_t cardId) {
  Execute("UPDATE main SET backupstatus = 1 WHERE CardID = ?", Id(cardId));
}

void CGlobalCardDb::SetImageDirection(int32_t cardId, int front, int32_t direction) {
  // A column name cannot be a bound parameter, hence a full statement for each side.
  Execute(front ? "UPDATE main SET DirectionA = ? WHERE CardID = ?"
                : "UPDATE main SET DirectionB = ? WHERE CardID = ?",
          Params{int64_t{direction}, int64_t{cardId}});
}

// Gives -1 for a missing card as well as for a failed query.
int CGlobalCardDb::GetImageDirection(int32_t cardId, int front) {
  if (!OpenRecordset(front ? "SELECT DirectionA FROM main WHERE CardID = ?"
                           : "SELECT DirectionB FROM main WHERE CardID = ?",
                     Id(cardId)))
    return -1;
  Recordset& rs = ModuleRecordset();
  int result = -1;
  try {
    if (!rs.IsEOF()) result = rs.GetInt(0);
  } catch (const plat::db::Error&) {
    result = -1;
  }
  CloseRecordset();
  return result;
}

// ---- Text rules ------------------------------------------------------------------------------

void CGlobalCardDb::SanitizeText(std::wstring& text) {
  // Drops single quotes, opening square brackets and control characters, but keeps tab and line
  // feed, which lie between the two ranges. Carriage returns go too, so "\r\n" becomes "\n" and
  // NormalizeText can rebuild the pair.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'\'' || c == L'[') continue;
    if ((c >= 0x00 && c <= 0x08) || (c >= 0x0B && c <= 0x1E)) continue;
    out += c;
  }
  text = std::move(out);
}

// Counts wchar_t units and treats a negative limit as 0. Shorter text stays unchanged, and the
// result is 1 in every case.
int CGlobalCardDb::TruncateText(int maxLength, std::wstring& text) {
  if (maxLength < 0) maxLength = 0;
  if (text.size() > static_cast<size_t>(maxLength)) text.resize(static_cast<size_t>(maxLength));
  return 1;
}

// Turns each tab into eight blanks and each line feed into "\r\n", except that a line feed at the
// very start is dropped. Run it after SanitizeText: an existing carriage return is copied as it
// is, so "\r\n" would grow to "\r\r\n".
int CGlobalCardDb::NormalizeText(std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\t') {
      out += L"        ";
    } else if (c == L'\n') {
      if (i != 0) out += L"\r\n";
    } else {
      out += c;
    }
  }
  text = std::move(out);
  return 1;
}
