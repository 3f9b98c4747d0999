/*
 * Runs the card database operations on an object's own connection and recordset instead of the
 * module-wide pair. Open has to succeed before the other calls can do their work. The single
 * recordset serves one statement at a time, so OpenRecordset and both inserts refuse to start
 * while it is open. Both inserts end in StoreNewCard, which writes a card's main row, links and
 * field rows in one transaction. Many other methods only pass the pair on to bodies shared with
 * the module.
 */
#include "carddb/card_database.h"

#include <ctime>

#include "plat/textconv.h"

using plat::db::Params;
using plat::db::Transaction;

namespace {
std::wstring DatabaseIn(const std::wstring& folder) {
  return folder + L"/" + CGlobalCardDb::kDatabaseFile;
}
}  // namespace

CCardDatabase::CCardDatabase(const ICardFrame* frame) {
  if (frame) {
    std::wstring folder = frame->DataFolder();
    // An empty folder would become "/kelva.mdb" at the file system root, so nothing is opened for
    // it.
    if (!folder.empty()) opened = Open(DatabaseIn(folder));
  }
}

CCardDatabase::CCardDatabase(const std::wstring& path) { opened = Open(path); }

CCardDatabase::~CCardDatabase() { Close(); }

int CCardDatabase::Open(const std::wstring& path) {
  // The recordset may still hold a statement of the former connection, so it is closed before the
  // connection is opened on another file.
  recordset_.Close();
  if (!OpenCardFileOn(connection_, path)) return 0;
  opened = 1;
  return 1;
}

int CCardDatabase::Open(const std::wstring& path, std::initializer_list<const wchar_t*> tables) {
  recordset_.Close();
  if (!OpenCardFileOn(connection_, path, tables)) return 0;
  opened = 1;
  return 1;
}

int CCardDatabase::Close() {
  // The recordset goes first because its statement belongs to the connection.
  recordset_.Close();
  connection_.Close();
  return 1;
}

int CCardDatabase::OpenRecordset(std::string_view sql, const Params& params) {
  // A second statement is refused rather than replacing the rows still being read; call
  // CloseRecordset in between.
  if (!connection_.IsOpen() || recordset_.IsOpen()) return 0;
  return connection_.Query(sql, params, recordset_) ? 1 : 0;
}

int CCardDatabase::CloseRecordset() {
  recordset_.Close();
  return 1;
}

int CCardDatabase::Execute(std::string_view sql, const Params& params) {
  return connection_.Execute(sql, params) ? 1 : 0;
}

int CCardDatabase::ReadCardFromRecordset(CCardRecord& card) {
  // The folder ids come from this object's own database.
  return ReadCardRows(recordset_, card, connection_);
}

int CCardDatabase::LoadCard(int32_t cardId, int32_t folderId, CCardRecord& card) {
  return LoadCardOn(connection_, recordset_, LoadCardSql(folderId), cardId, card);
}

int CCardDatabase::NextCardId() { return NextCardIdOn(connection_, recordset_); }

int CCardDatabase::InsertCard(CCardRecord& card) {
  // NextCardId looks up the id through the same recordset, so an open one is refused before
  // anything is written.
  if (!connection_.IsOpen() || recordset_.IsOpen()) return 0;
  int32_t id = NextCardId();
  if (id <= 0) return 0;  // no id could be found: never store card 0
  // A card that doesn't say when it was made (a capture, an import) is made now: without a
  // creation time the edit form refuses every later save of it ("日期不能为空").
  if (card.firsttime.empty()) {
    // Local time, 19 characters and the terminator. It also stays in the caller's record.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    card.firsttime = plat::Utf8ToWide(text);
  }
  return StoreNewCard(card, id, false, true);
}

// Keeps the id that the card brings, which is also written to backupid; 0 counts as no id.
// StoreNewCard's firsttime update is skipped on this path.
int CCardDatabase::InsertCardWithId(CCardRecord& card) {
  if (!connection_.IsOpen() || recordset_.IsOpen() || card.CardID == 0) return 0;
  return StoreNewCard(card, card.CardID, true, false);
}

int CCardDatabase::StoreNewCard(CCardRecord& card, int32_t id, bool withBackupId,
                                bool withFirstTime) {
  // A source of 51 or more characters is dropped whole, not cut to 50, and the caller's record
  // loses it too.
  if (card.SourceWhere.size() > 50) card.SourceWhere.clear();
  // The card is stored whole or not at all.
  Transaction tx(connection_);
  // Every return 0 from here on leaves the transaction uncommitted, so rows already written do not
  // stay.
  if (!tx.Active()) return 0;
  // The order must match the placeholders of both statements: six values, then backupid as the
  // seventh when asked for. backupstatus is a literal 0 and takes no value.
  Params header{int64_t{id}, int64_t{card.ImageIndex}, int64_t{card.MobileIndex}, card.SourceWhere,
                card.FirstImage, card.SecondImage};
  if (withBackupId) header.emplace_back(int64_t{id});
  if (!connection_.Execute(withBackupId
                               ? "INSERT INTO main (cardID, ImageIndex, mobileIndex, SourceWhere, "
                                 "FirstImage, SecondImage, backupstatus, backupid) "
                                 "VALUES (?, ?, ?, ?, ?, ?, 0, ?)"
                               : "INSERT INTO main (cardID, ImageIndex, mobileIndex, SourceWhere, "
                                 "FirstImage, SecondImage, backupstatus) VALUES (?, ?, ?, ?, ?, ?, 0)",
                           header))
    return 0;
  if (withFirstTime && !card.firsttime.empty() &&
      !connection_.Execute("UPDATE main SET firsttime = ? WHERE CardID = ?",
                           Params{card.firsttime, int64_t{id}}))
    return 0;
  // With all three rules on, the record keeps the cleaned texts, entries marked deleted are left
  // out and quotes become blanks.
  if (!WriteCardRows(connection_, card, id, RowRules{true, true, true})) return 0;
  if (!tx.Commit()) return 0;
  // Set only after the commit, so a failed store leaves the record's former id.
  card.CardID = id;
  return 1;
}

// The frame is only a condition here: the card goes into the database this object has open,
// whatever folder the frame names.
int CCardDatabase::InsertCardForFrame(CCardRecord& card, const ICardFrame* frame, int /*unused*/) {
  if (!frame || frame->DataFolder().empty()) return 0;
  return InsertCard(card);
}

// ---- The module's operations on this object's connection ------------------------------------

int CCardDatabase::AddFolder(int32_t folderId, const std::wstring& name) {
  return AddFolderOn(connection_, recordset_, folderId, name);
}

int CCardDatabase::StoreFolder(int32_t folderId, const std::wstring& name, int renaming) {
  return StoreFolderOn(connection_, recordset_, folderId, name, renaming);
}

int CCardDatabase::ListFolders(std::vector<FolderItem>& items, int all) {
  return ListFoldersOn(connection_, recordset_, items, all);
}

int CCardDatabase::GetCardNames(const std::vector<uint32_t>& ids,
                                std::vector<std::wstring>& names) {
  return GetCardNamesOn(connection_, recordset_, ids, names);
}

int CCardDatabase::LoadCardList(std::string_view sql, const Params& params,
                                std::vector<CCardRecord>& cards, size_t sizeHint) {
  return LoadCardListOn(connection_, recordset_, sql, params, cards, sizeHint);
}

int CCardDatabase::LoadCardsByIds(const std::vector<uint32_t>& ids,
                                  std::vector<CCardRecord>& cards) {
  return LoadCardsByIdsOn(connection_, recordset_, ids, cards, false);
}

// ---- Whole-database operations ---------------------------------------------------------------

int CCardDatabase::DeleteAllCards() {
  // Only rows are removed; image files named in main are not touched.
  Execute("DELETE FROM CardOptions");
  Execute("DELETE FROM main");
  return Execute("DELETE FROM Detail");
}

int CCardDatabase::LoadCardById(int32_t cardId, CCardRecord& card) {
  return LoadCardOn(connection_, recordset_, LoadCardSql(kFolderDefault), cardId, card);
}

int CCardDatabase::LoadAllCards(std::string_view sql, std::vector<CCardRecord>& cards) {
  // The ids are gathered first and the listing is finished before a card is loaded, since a
  // recordset serves one statement at a time. The statement must yield a CardID column.
  std::vector<int32_t> ids;
  if (!ReadRows(sql, {}, [&](const plat::db::Recordset& rs) { ids.push_back(rs.GetInt("CardID")); },
                1))
    return 0;
  for (int32_t id : ids) {
    // A card that cannot be read through a live link is passed over; the others still come.
    CCardRecord card;
    if (LoadCardById(id, card)) cards.push_back(std::move(card));
  }
  return 1;
}

// Appends to ids without clearing it. Links marked deleted are left out, and a folder without
// cards is a success, not a failure.
int CCardDatabase::GetFolderCardIds(int32_t folderId, std::vector<uint32_t>& ids) {
  return ReadRows("SELECT * FROM CardOptions WHERE OptionID = ? AND IsDeleted = 0",
                  Params{int64_t{folderId}},
                  [&](const plat::db::Recordset& rs) {
                    ids.push_back(static_cast<uint32_t>(rs.GetInt("cardID")));
                  },
                  1);
}

// An unknown card and a failed read both give an empty text.
std::wstring CCardDatabase::GetFirstTime(int32_t cardId) {
  std::wstring text;
  ReadRows("SELECT firsttime FROM main WHERE cardID = ?", Params{int64_t{cardId}},
           [&](const plat::db::Recordset& rs) { text = rs.GetText("firsttime"); });
  return text;
}

// 0 stands for an empty table and for a failed read alike; CountAllCards tells them apart by its
// result.
int CCardDatabase::CountCards() {
  // Counting ImageIndex too makes a database without that column count 0.
  int count = 0;
  ReadRows("SELECT count(*) AS n, count(ImageIndex) AS withIndex FROM main", {},
           [&](const plat::db::Recordset& rs) { count = rs.GetInt("n"); });
  return count;
}

int CCardDatabase::SetOcrLanguages(int32_t cardId, int32_t languageA, int32_t languageB, int setA,
                                   int setB) {
  // The flags decide, not the values: a language of 0 can be stored, and a language not asked for
  // keeps its column.
  if (setA && setB)
    Execute("UPDATE main SET OcrLanguageA = ?, OcrLanguageB = ? WHERE cardID = ?",
            Params{int64_t{languageA}, int64_t{languageB}, int64_t{cardId}});
  else if (setA)
    Execute("UPDATE main SET OcrLanguageA = ? WHERE cardID = ?",
            Params{int64_t{languageA}, int64_t{cardId}});
  else if (setB)
    Execute("UPDATE main SET OcrLanguageB = ? WHERE cardID = ?",
            Params{int64_t{languageB}, int64_t{cardId}});
  else
    return 0;
  return 1;
}

// An unknown card gives 1 and leaves both languages as they were, so set them before the call.
int CCardDatabase::GetOcrLanguages(int32_t cardId, int getA, int getB, int32_t& languageA,
                                   int32_t& languageB) {
  if (!getA && !getB) return 0;
  return ReadRows("SELECT * FROM main WHERE cardID = ?", Params{int64_t{cardId}},
                  [&](const plat::db::Recordset& rs) {
                    if (getA) languageA = rs.GetInt16("OcrLanguageA");
                    if (getB) languageB = rs.GetInt16("OcrLanguageB");
                  },
                  1);
}

int CCardDatabase::CountAllCards(int32_t& count) {
  count = 0;
  return ReadRows("SELECT count(CardID) AS ncount FROM main", {},
                  [&](const plat::db::Recordset& rs) { count = rs.GetInt("ncount"); }, 1);
}

int CCardDatabase::CountImages(const std::wstring& path) {
  // The object moves to the file at path and stays on it after the count.
  if (!Open(path)) return -1;
  int total = 0;
  // Images are counted, not cards: three cards with a first image, one of them with a second, give
  // 3 + 1 = 4. A NULL name fails the comparison and is not counted.
  for (const char* sql : {"SELECT count(CardID) AS ncount FROM main WHERE FirstImage <> ''",
                          "SELECT count(CardID) AS ncount FROM main WHERE SecondImage <> ''"}) {
    int n = -1;
    if (!ReadRows(sql, {}, [&](const plat::db::Recordset& rs) { n = rs.GetInt("ncount"); }) ||
        n < 0)
      return -1;
    total += n;
  }
  return total;
}

int CCardDatabase::HasImageIndexColumn() {
  // A missing column keeps the statement from opening, which gives 0. An existing one gives 1 even
  // without cards, because an aggregate still yields one row.
  return ReadRows("SELECT count(ImageIndex) FROM main", {}, [](const plat::db::Recordset&) {});
}

int CCardDatabase::AddImageIndexColumn() {
  if (!Execute("ALTER TABLE main ADD COLUMN ImageIndex INTEGER")) return 0;
  // The new column starts as NULL, which no comparison matches; with 0 the older cards are found
  // by ListImagesFrom(0), whose condition is then ImageIndex > -1.
  return Execute("UPDATE main SET ImageIndex = 0");
}

int CCardDatabase::ListImagesFrom(int32_t first, std::vector<CCardRecord>& cards) {
  // first itself is included: 5 asks for indexes above 4. It is widened before the subtraction so
  // that the lowest int32_t does not overflow. The records carry only the id, first image and
  // index, and no match gives 0.
  return ReadRows("SELECT * FROM main WHERE FirstImage <> '' AND ImageIndex > ? ORDER BY ImageIndex",
                  Params{int64_t{first} - 1}, [&](const plat::db::Recordset& rs) {
                    CCardRecord card;
                    card.CardID = rs.GetInt("cardID");
                    card.FirstImage = rs.GetText("FirstImage");
                    card.ImageIndex = rs.GetInt("ImageIndex");
                    cards.push_back(std::move(card));
                  });
}

int CCardDatabase::ListImageNames(std::vector<std::wstring>& names) {
  return ReadRows("SELECT * FROM main", {},
                  [&](const plat::db::Recordset& rs) {
                    // NULL names are left out, but empty texts and repeated names are kept.
                    if (!rs.IsNull("FirstImage")) names.push_back(rs.GetText("FirstImage"));
                    if (!rs.IsNull("SecondImage")) names.push_back(rs.GetText("SecondImage"));
                  },
                  1);
}
