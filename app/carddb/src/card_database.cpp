#include "carddb/card_database.h"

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
    if (!folder.empty()) opened = Open(DatabaseIn(folder));
  }
}

CCardDatabase::CCardDatabase(const std::wstring& path) { opened = Open(path); }

CCardDatabase::~CCardDatabase() { Close(); }

int CCardDatabase::Open(const std::wstring& path) {
  recordset_.Close();
  if (!connection_.Open(plat::WideToUtf8(path))) {
    ShowOpenFailure(path);
    return 0;
  }
  opened = 1;
  return 1;
}

int CCardDatabase::Close() {
  recordset_.Close();
  connection_.Close();
  return 1;
}

int CCardDatabase::OpenRecordset(std::string_view sql, const Params& params) {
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
  if (!connection_.IsOpen() || recordset_.IsOpen()) return 0;
  int32_t id = NextCardId();
  if (id <= 0) return 0;  // no id could be found: never store card 0
  if (card.SourceWhere.size() > 50) card.SourceWhere.clear();

  // The card is stored whole or not at all.
  Transaction tx(connection_);
  if (!tx.Active()) return 0;
  if (!connection_.Execute("INSERT INTO main (cardID, ImageIndex, mobileIndex, SourceWhere, "
                           "FirstImage, SecondImage, backupstatus) VALUES (?, ?, ?, ?, ?, ?, 0)",
                           Params{int64_t{id}, int64_t{card.ImageIndex},
                                  int64_t{card.MobileIndex}, card.SourceWhere, card.FirstImage,
                                  card.SecondImage}))
    return 0;
  if (!card.firsttime.empty() &&
      !connection_.Execute("UPDATE main SET firsttime = ? WHERE CardID = ?",
                           Params{card.firsttime, int64_t{id}}))
    return 0;
  if (!WriteCardRows(connection_, card, id, RowRules{true, true, true})) return 0;
  if (!tx.Commit()) return 0;
  card.CardID = id;
  return 1;
}

int CCardDatabase::InsertCardForFrame(CCardRecord& card, const ICardFrame* frame, int /*unused*/) {
  if (!frame || frame->DataFolder().empty()) return 0;
  return InsertCard(card);
}
