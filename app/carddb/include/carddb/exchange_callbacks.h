#pragma once
// The callbacks through which the data exchange library reads and writes cards. They run on the
// exchange thread, each with a card database object of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/card_host.h"
#include "carddb/card_record.h"
#include "carddb/export_params.h"

// The document as the callbacks see it. Its owner hands the card list updates to the main
// thread; the callbacks call it from the exchange thread.
class ICardDocument {
 public:
  virtual ~ICardDocument() = default;
  // The folder that the card list shows: 0 all cards, 5 the recycle bin.
  virtual int32_t ShownFolder() const = 0;
  virtual void SetShownFolder(int32_t folderId) = 0;
  // False before the card list pane exists.
  virtual bool HasCardList() const = 0;
  // Appends a row for a card just stored and selects it.
  virtual void AddNewCard(const CCardRecord& card) = 0;
};

// The import block, as far as the card database reads it.
struct CCardImportParams {
  const ICardFrame* mainFrame = nullptr;  // absent: the card is not stored
  ICardDocument* document = nullptr;
  // The per-card callback (ImportCardCallback): stores the card and writes its new CardID into it.
  int (*importCard)(CCardImportParams& block, CCardRecord& card) = nullptr;
  // The previous version's database file as the user chose it.
  std::wstring oldDatabasePath;
  // The wizard page's progress bar; may be absent.
  ICardProgress* progress = nullptr;
  // The old-version callback (ImportOldVersionCallback).
  int (*importOldVersion)(CCardImportParams& block) = nullptr;
};

// The restore block, as far as the callbacks read it.
struct CCardRestoreParams {
  ICardDocument* document = nullptr;
};

// The backup block, as far as the callbacks read it.
struct CCardBackupParams {
  const ICardFrame* mainFrame = nullptr;
  std::vector<uint32_t> cardIds;  // the cards to back up
};

// Empties the backup database kelva_Backup.mdb of the data folder.
int PrepareBackupCallback();
// Appends the ids of the live cards of a folder that the array does not hold yet.
int CollectFolderCardsCallback(int32_t folderId, std::vector<uint32_t>& ids);
// Copies one card with its images into the backup database and Backup02/Image.
int BackupCardCallback(CCardBackupParams& block, uint32_t cardId);
// Reads every card of Backup02/kelva_Backup.mdb.
int ReadBackupCardsCallback(const std::wstring& unused, std::vector<CCardRecord>& cards);
// Stores an imported card as a new card and shows it; 0 when it could not be stored.
int ImportCardCallback(CCardImportParams& block, CCardRecord& card);
// Imports the previous version's database that the block names, card by card through the
// block's per-card callback.
int ImportOldVersionCallback(CCardImportParams& block);
// Stores a restored card as a new card (a folderless one goes to the shown folder, or the
// default folder) and shows it.
int RestoredCardCallback(ICardDocument* document, CCardRecord& card);
int FinishRestoreCallback(CCardRestoreParams& block);
int CountExportCardsCallback(CCardExportParams& block);
int ExportCardsCallback(CCardExportParams& block);
