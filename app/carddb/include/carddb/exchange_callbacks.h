#pragma once
// The callbacks through which the data exchange library reads and writes cards. They run on the
// exchange thread, each with a card database object of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/card_host.h"
#include "carddb/card_record.h"
#include "carddb/exchange_params.h"
#include "carddb/export_params.h"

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
