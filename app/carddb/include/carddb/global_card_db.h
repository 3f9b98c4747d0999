#pragma once
// The main program's access module for the card database: static operations over one
// module-wide connection and one module-wide recordset.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "carddb/card_record.h"
#include "plat/database.h"

// A condition that selects up to 50 cards: "CardID = ? or CardID = ? ..." and its ids.
struct IdCondition {
  std::string sql;
  plat::db::Params params;
};

class CGlobalCardDb {
 public:
  CGlobalCardDb() = default;
  virtual ~CGlobalCardDb() = default;

  // The data folder: the folder that holds kelva.mdb and the Image folder.
  static std::wstring dataFolder;
  static const wchar_t* const kDatabaseFile;    // "kelva.mdb"
  static const wchar_t* const kCounterSection;  // profile section of the card-id counter
  static const wchar_t* const kCounterEntry;

  // Connection and statements.
  static int OpenDatabase(const std::wstring& path);
  static int CloseDatabase();
  static int OpenRecordset(std::string_view sql, const plat::db::Params& params = {});
  static int CloseRecordset();
  static int Execute(std::string_view sql, const plat::db::Params& params = {});
  static void BuildIdConditions(const std::vector<uint32_t>& ids,
                                std::vector<IdCondition>& conditions);
  static plat::db::Connection& GlobalConnection();
  static plat::db::Recordset& GlobalRecordset();

  // Reading and listing cards.
  static int ReadCardFromRecordset(CCardRecord& card);
  static int LoadCard(int32_t cardId, int32_t folderId, CCardRecord& card);
  static int LoadCardById(int32_t cardId, CCardRecord& card);
  static int LoadCardFolders(int32_t cardId, std::vector<uint32_t>& folderIds);
  // sizeHint: about how many cards the statement yields, when the caller knows; 0 otherwise.
  static int LoadCardList(std::string_view sql, const plat::db::Params& params,
                          std::vector<CCardRecord>& cards, size_t sizeHint = 0);
  static int LoadCardList(std::string_view sql, std::vector<CCardRecord>& cards) {
    return LoadCardList(sql, {}, cards);
  }
  // The reader of LoadCardList on any connection: hands each card, once all its rows are read,
  // to `sink` (which may take it; false stops the read). 1 read, 0 empty or failed part-way,
  // -1 when the statement could not run. Shows nothing, so any thread may use it on its own
  // connection.
  static int ReadCardList(plat::db::Connection& c, std::string_view sql,
                          const plat::db::Params& params,
                          const std::function<bool(CCardRecord&)>& sink);
  static int LoadCardsByIds(const std::vector<uint32_t>& ids, std::vector<CCardRecord>& cards);
  static void SortCardsByIds(const std::vector<uint32_t>& ids, std::vector<CCardRecord>& cards);
  static int GetImageIndexes(const std::vector<uint32_t>& ids, std::vector<uint32_t>& values);
  static int GetFirstImageName(int32_t cardId, std::wstring& name);
  static int ListCardsWithImage(int32_t first, std::vector<CCardRecord>& cards);

  // Writing cards.
  static int InsertCardRows(CCardRecord& card);
  static int DeleteRowsOfCard(int32_t cardId);
  static int RewriteDetailRows(CCardRecord& card, int unused);
  static int UpdateDetails(CCardRecord& card);
  static int InsertCard(CCardRecord& card);
  static int NextCardId();
  static int TouchLastTime(CCardRecord& card);
  static int SaveFirstTime(const CCardRecord& card);
  static void ClearBackupStatus(int32_t cardId);
  static void SetBackupStatus(int32_t cardId);
  static void SetImageDirection(int32_t cardId, int front, int32_t direction);
  static int GetImageDirection(int32_t cardId, int front);

  // Folders.
  static int ListFolders(std::vector<FolderItem>& items, int all);
  static int GetMaxFolderId(int32_t& maxId);
  static int AddFolder(int32_t folderId, const std::wstring& name);
  static int RenameFolder(int32_t folderId, const std::wstring& name);
  // The repair path of AddFolder (renaming 0) and RenameFolder (renaming 1).
  static int StoreFolder(int32_t folderId, const std::wstring& name, int renaming = 0);
  static int FolderNameInUse(const std::wstring& name);
  static int DeleteFolder(int32_t folderId);
  static int EnsureFolder(int32_t& folderId, const std::wstring& name);

  // Recycle bin, moves between folders, image files.
  static int MoveToRecycleBin(const std::vector<uint32_t>& ids, int32_t folderId);
  static int PurgeFromRecycleBin(const std::vector<uint32_t>& ids);
  static int RestoreFromRecycleBin(const std::vector<uint32_t>& ids, int32_t& foldersBack);
  static int UndeleteFolders(std::string_view sql, int32_t& foldersBack);
  static int MoveToFolder(const std::vector<uint32_t>& ids, int32_t fromFolder, int32_t toFolder);
  static int DeleteImagesOfQuery(std::string_view sql, const plat::db::Params& params,
                                 const std::wstring& dataFolder);
  static int RemoveImagesOfCard(int32_t cardId, const std::wstring& dataFolder);
  static int DeleteImageFiles(const std::wstring& basePath);
  static int SendCardToRecycleBin(int32_t cardId, int32_t folderId);
  static int ClearCardFromRecycleBin(int32_t cardId);
  static int BringCardBack(int32_t cardId, int32_t& foldersBack);
  static int EmptyRecycleBin();

  // Search text check and name look-ups.
  static int IsValidSearchText(const std::wstring& text);
  static int FindCardsByText(const std::wstring& text, std::vector<uint32_t>& ids);
  static int GetCardNames(const std::vector<uint32_t>& ids, std::vector<std::wstring>& names);

  // The text rules of stored field texts.
  static void SanitizeText(std::wstring& text);
  static int TruncateText(int maxLength, std::wstring& text);
  static int NormalizeText(std::wstring& text);

 protected:
  // The shared bodies of the readers and writers, on any connection.
  static const char* LoadCardSql(int32_t folderId);
  static int ReadCardRows(plat::db::Recordset& rs, CCardRecord& card,
                          plat::db::Connection& foldersFrom);
  static int LoadCardOn(plat::db::Connection& c, plat::db::Recordset& rs, const char* sql,
                        int32_t cardId, CCardRecord& card);
  static int LoadCardFoldersOn(plat::db::Connection& c, int32_t cardId,
                               std::vector<uint32_t>& folderIds);
  static int NextCardIdOn(plat::db::Connection& c, plat::db::Recordset& rs);
  // The bodies of the operations that the module and card database objects both offer, on the
  // connection c and its recordset rs.
  static int OpenRecordsetOn(plat::db::Connection& c, plat::db::Recordset& rs, std::string_view sql,
                             const plat::db::Params& params);
  static int LoadCardListOn(plat::db::Connection& c, plat::db::Recordset& rs, std::string_view sql,
                            const plat::db::Params& params, std::vector<CCardRecord>& cards,
                            size_t sizeHint);
  // liveOnly: only cards with a link outside the recycle bin.
  static int LoadCardsByIdsOn(plat::db::Connection& c, plat::db::Recordset& rs,
                              const std::vector<uint32_t>& ids, std::vector<CCardRecord>& cards,
                              bool liveOnly);
  static int ListFoldersOn(plat::db::Connection& c, plat::db::Recordset& rs,
                           std::vector<FolderItem>& items, int all);
  static int AddFolderOn(plat::db::Connection& c, plat::db::Recordset& rs, int32_t folderId,
                         const std::wstring& name);
  static int StoreFolderOn(plat::db::Connection& c, plat::db::Recordset& rs, int32_t folderId,
                           const std::wstring& name, int renaming);
  static int GetCardNamesOn(plat::db::Connection& c, plat::db::Recordset& rs,
                            const std::vector<uint32_t>& ids, std::vector<std::wstring>& names);
  // How a new card's field texts are prepared before they are stored.
  struct RowRules {
    bool cleanRecord;     // the record keeps the cleaned text
    bool skipDeleted;     // entries marked deleted are not stored
    bool quotesToBlanks;  // ' and " become blanks
  };
  // Writes the card's links and field rows under cardId; false when a statement failed.
  static bool WriteCardRows(plat::db::Connection& c, CCardRecord& card, int32_t cardId,
                            const RowRules& rules);
  static void ShowOpenFailure(const std::wstring& path);
  // Opens c on the database file at path, which must hold every one of `tables` (by default
  // the card tables); 0 after the failure message when the file is missing, is not a database
  // or lacks one of them.
  static int OpenCardFileOn(plat::db::Connection& c, const std::wstring& path,
                            std::initializer_list<const wchar_t*> tables = {
                                L"main", L"Detail", L"CardOptions", L"Custom"});
  // The stored image names of the rows of a statement over main.
  static int CollectImageNames(std::string_view sql, const plat::db::Params& params,
                               std::vector<std::wstring>& names);
  // Deletes the image file sets of bare image names in the data folder's Image folder.
  static void DeleteImageSets(const std::wstring& dataFolder,
                              const std::vector<std::wstring>& names);
  // Removes links, then cards without links and their image files (after their rows).
  static int PurgeUnlinkedCards();
  static void ShowCorruption();
  // Hands every row of an open recordset to `read` and closes it: 1; 0 when a read fails;
  // `noRow` for an empty result.
  template <class Read>
  static int ReadOpenRows(plat::db::Recordset& rs, Read&& read, int noRow) {
    int result = rs.IsEOF() ? noRow : 1;
    try {
      for (; !rs.IsEOF(); rs.MoveNext()) read(rs);
    } catch (const plat::db::Error&) {
      result = 0;
    }
    rs.Close();
    return result;
  }
  // The same for a statement opened on rs; 0 when it cannot be opened.
  template <class Read>
  static int ReadRowsOn(plat::db::Connection& c, plat::db::Recordset& rs, std::string_view sql,
                        const plat::db::Params& params, Read&& read, int noRow = 0) {
    if (!OpenRecordsetOn(c, rs, sql, params)) return 0;
    return ReadOpenRows(rs, read, noRow);
  }
  // The same on the module's recordset.
  template <class Read>
  static int ReadRows(std::string_view sql, const plat::db::Params& params, Read&& read,
                      int noRow = 0) {
    return ReadRowsOn(GlobalConnection(), GlobalRecordset(), sql, params, read, noRow);
  }
};
