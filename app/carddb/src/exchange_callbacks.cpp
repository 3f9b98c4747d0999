/*
 * Carries out the single steps of card backup, restore, export and import, each on a CCardDatabase
 * of its own, and returns 0 on failure. For a backup, PrepareBackupCallback has to come first, as
 * it empties the database that BackupCardCallback then fills card by card. Import and restore
 * store the card before showing it in the document's list.
 */
#include "carddb/exchange_callbacks.h"

#include <algorithm>
#include <filesystem>

#include "carddb/card_database.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;

namespace {

std::wstring AppFolder() { return GetCardDbHost().dataFolder; }

// Copies <data>/Image/<name> into <data>/Backup02/Image under a new name; the record keeps the
// old name when the copy fails. Only bare file names are copied.
void CopyImageToBackup(const ICardFrame& frame, const std::wstring& data, std::wstring& name) {
  if (name.empty() || name.find(L'/') != std::wstring::npos) return;
  std::wstring newName = frame.MakeImageName() + L".jpg";
  // With the error code a missing image does not throw, so the backup of the card goes on.
  std::error_code ec;
  fs::copy_file(plat::WideToUtf8(data + L"/Image/" + name),
                plat::WideToUtf8(data + L"/Backup02/Image/" + newName),
                fs::copy_options::overwrite_existing, ec);
  if (!ec) name = newName;
}

}  // namespace

int PrepareBackupCallback() {
  CCardDatabase db;
  if (!db.Open(AppFolder() + L"/kelva_Backup.mdb")) return 0;
  if (!db.DeleteAllCards()) return 0;
  return db.Close();
}

// Adds to the ids already collected and keeps their order: 4, 7 joined by 7, 9 gives 4, 7, 9. A
// folder without cards still returns 1.
int CollectFolderCardsCallback(int32_t folderId, std::vector<uint32_t>& ids) {
  CCardDatabase db;
  if (!db.Open(AppFolder() + L"/" + CGlobalCardDb::kDatabaseFile)) return 0;
  std::vector<uint32_t> found;
  db.GetFolderCardIds(folderId, found);
  // A card of two chosen folders is backed up once.
  for (uint32_t id : found)
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  db.Close();
  return 1;
}

int BackupCardCallback(CCardBackupParams& block, uint32_t cardId) {
  if (!block.mainFrame) return 0;
  const std::wstring data = block.mainFrame->DataFolder();
  CCardRecord card;
  int loaded = 0;
  {
    // A connection of its own: the main thread keeps using the global one meanwhile.
    CCardDatabase db;
    if (db.Open(data + L"/" + CGlobalCardDb::kDatabaseFile))
      loaded = db.LoadCardById(static_cast<int32_t>(cardId), card);
  }
  if (!loaded) return 0;  // a card that cannot be read is not backed up as an empty one

  std::error_code ec;
  fs::create_directories(plat::WideToUtf8(data + L"/Backup02/Image"), ec);
  CCardDatabase backup;
  // Opened before the images are copied, so a failure here leaves no copies behind.
  if (!backup.Open(data + L"/kelva_Backup.mdb")) return 0;
  // Both names must be settled before the insert, so that the stored card refers to the copied
  // files.
  CopyImageToBackup(*block.mainFrame, data, card.FirstImage);
  CopyImageToBackup(*block.mainFrame, data, card.SecondImage);
  return backup.InsertBackupCard(card);
}

// Reads the file in Backup02, not the one directly under the data folder that BackupCardCallback
// writes. The result tells of opening and closing; the cards read are in the vector.
int ReadBackupCardsCallback(const std::wstring& /*unused*/, std::vector<CCardRecord>& cards) {
  CCardDatabase db;
  if (!db.Open(AppFolder() + L"/Backup02/kelva_Backup.mdb")) return 0;
  db.LoadAllCards("SELECT * FROM main", cards);
  return db.Close();
}

// The database is not opened here; CountExportCards gets the block and decides the result.
int CountExportCardsCallback(CCardExportParams& block) {
  CCardDatabase db;
  return db.CountExportCards(block);
}

int ExportCardsCallback(CCardExportParams& block) {
  CCardDatabase db;
  return db.ExportCards(block);
}

// Without a main frame the card is only listed, not stored.
int ImportCardCallback(CCardImportParams& block, CCardRecord& card) {
  ICardDocument* document = block.document;
  int32_t shown = document ? document->ShownFolder() : 0;
  bool inShownFolder = std::find(card.FolderIds.begin(), card.FolderIds.end(),
                                 static_cast<uint32_t>(shown)) != card.FolderIds.end();
  if (block.mainFrame) {
    // A card that cannot be stored is reported and not listed.
    CCardDatabase store(block.mainFrame);
    if (!store.InsertCardForFrame(card, block.mainFrame, 0)) return 0;
    store.Close();
    CCardDatabase db;
    if (!db.Open(AppFolder() + L"/" + CGlobalCardDb::kDatabaseFile)) return 0;
    // The listed card shows the first time as the database holds it, looked up by the card's id
    // after the insert.
    card.firsttime = db.GetFirstTime(card.CardID);
  }
  // A card imported into a folder that is not on display is stored but not added to the visible
  // list.
  if (document && document->HasCardList() && (inShownFolder || shown == kFolderAllCards))
    document->AddNewCard(card);
  return 1;
}

int ImportOldVersionCallback(CCardImportParams& block) {
  CCardDatabase db;
  return db.ImportOldVersion(block);
}

int RestoredCardCallback(ICardDocument* document, CCardRecord& card) {
  CCardDatabase db;
  if (!db.Open(AppFolder() + L"/" + CGlobalCardDb::kDatabaseFile)) return 0;
  // A card without folders goes into the folder on display, or into the default folder when all
  // cards or the recycle bin are shown. Leaving the recycle bin view keeps the card's folder and
  // the display in step.
  if (card.FolderIds.empty() && document) {
    int32_t shown = document->ShownFolder();
    if (shown == kFolderAllCards || shown == kFolderRecycleBin) {
      card.FolderIds.push_back(kFolderDefault);
      if (shown == kFolderRecycleBin) document->SetShownFolder(kFolderDefault);
    } else if (shown > 0) {
      card.FolderIds.push_back(static_cast<uint32_t>(shown));
    }
  }
  // Listed only after a successful insert.
  if (!db.InsertCard(card)) return 0;
  if (document && document->HasCardList()) document->AddNewCard(card);
  return db.Close();
}

int FinishRestoreCallback(CCardRestoreParams& /*block*/) { return 1; }
