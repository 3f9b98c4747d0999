#pragma once
// A card database object with a connection and a recordset of its own, for every user that
// must reach a card database file without the module's global connection.
#include <string>
#include <string_view>
#include <vector>

#include "carddb/card_host.h"
#include "carddb/export_params.h"
#include "carddb/global_card_db.h"

struct CCardImportParams;

class CCardDatabase : public CGlobalCardDb {
 public:
  CCardDatabase() = default;
  // Opens "kelva.mdb" in the frame's data folder when a frame with a data folder is given.
  explicit CCardDatabase(const ICardFrame* frame);
  explicit CCardDatabase(const std::wstring& path);
  ~CCardDatabase() override;
  CCardDatabase(const CCardDatabase&) = delete;
  CCardDatabase& operator=(const CCardDatabase&) = delete;

  int Open(const std::wstring& path);
  // Open on a database that holds the given tables instead of the card tables.
  int Open(const std::wstring& path, std::initializer_list<const wchar_t*> tables);
  int Close();
  int OpenRecordset(std::string_view sql, const plat::db::Params& params = {});
  int CloseRecordset();
  int Execute(std::string_view sql, const plat::db::Params& params = {});

  int ReadCardFromRecordset(CCardRecord& card);
  int LoadCard(int32_t cardId, int32_t folderId, CCardRecord& card);
  int NextCardId();
  int InsertCard(CCardRecord& card);
  int InsertCardForFrame(CCardRecord& card, const ICardFrame* frame, int unused);

  // Whole-database operations, statistics and recognition languages.
  int InsertBackupCard(CCardRecord& card) { return InsertCard(card); }
  int DeleteAllCards();
  int LoadAllCards(std::string_view sql, std::vector<CCardRecord>& cards);
  int LoadCardById(int32_t cardId, CCardRecord& card);
  int GetFolderCardIds(int32_t folderId, std::vector<uint32_t>& ids);
  std::wstring GetFirstTime(int32_t cardId);
  int CountCards();
  int SetOcrLanguages(int32_t cardId, int32_t languageA, int32_t languageB, int setA, int setB);
  int GetOcrLanguages(int32_t cardId, int getA, int getB, int32_t& languageA, int32_t& languageB);
  int CountAllCards(int32_t& count);
  int CountImages(const std::wstring& path);
  int HasImageIndexColumn();
  int AddImageIndexColumn();
  int ListImagesFrom(int32_t first, std::vector<CCardRecord>& cards);
  int ListImageNames(std::vector<std::wstring>& names);
  int InsertCardWithId(CCardRecord& card);

  // Export selection and export counts.
  int ExportCards(CCardExportParams& block);
  int CountExportCards(CCardExportParams& block);
  int ExportQuery(CCardExportParams& block, std::string_view sql, const plat::db::Params& params);

  // Import of the previous version's database, read from a staged copy in the data folder.
  int ImportOldVersion(CCardImportParams& block);
  int CountOldCards(int32_t& count);
  int RenumberOldFolders();
  int ReadOldCard(CCardRecord& card);
  int LoadOldCardFolders(int32_t oldCardId, std::vector<uint32_t>& folderIds);
  // Always 0: the previous version's program folder was recorded in the Windows registry.
  int FindOldProgramPath(std::wstring& path);

  // The module's operations of the same names, on this object's connection. LoadCardsByIds also
  // reads cards whose links are all in the recycle bin.
  int AddFolder(int32_t folderId, const std::wstring& name);
  int StoreFolder(int32_t folderId, const std::wstring& name, int renaming = 0);
  int ListFolders(std::vector<FolderItem>& items, int all);
  int GetCardNames(const std::vector<uint32_t>& ids, std::vector<std::wstring>& names);
  int LoadCardList(std::string_view sql, const plat::db::Params& params,
                   std::vector<CCardRecord>& cards, size_t sizeHint = 0);
  int LoadCardList(std::string_view sql, std::vector<CCardRecord>& cards) {
    return LoadCardList(sql, {}, cards);
  }
  int LoadCardsByIds(const std::vector<uint32_t>& ids, std::vector<CCardRecord>& cards);

  plat::db::Connection& Connection() { return connection_; }
  plat::db::Recordset& Recordset() { return recordset_; }
  // 1 once an Open succeeded; informational.
  int opened = 0;

 private:
  // Stores the card under `id` as one unit; the record's CardID becomes id.
  int StoreNewCard(CCardRecord& card, int32_t id, bool withBackupId, bool withFirstTime);
  // Reads the rows of a statement on this object's recordset, closing it on every way out.
  template <class Read>
  int ReadRows(std::string_view sql, const plat::db::Params& params, Read&& read, int noRow = 0) {
    if (!OpenRecordset(sql, params)) return 0;
    return ReadOpenRows(recordset_, read, noRow);
  }

  plat::db::Recordset recordset_;
  plat::db::Connection connection_;
};
