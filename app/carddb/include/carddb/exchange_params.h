#pragma once
// The four parameter blocks between the main program and the data exchange library (import,
// export, backup, restore), in one place, field for field in the order both sides rely on.
// Each block lives on the stack of the command that runs a wizard; the library keeps no
// pointer to it afterwards. Callbacks run on the exchange thread unless noted.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/card_host.h"
#include "carddb/card_record.h"

// A progress bar as the callbacks and the exchange workers reach it from the exchange thread.
class ICardProgress {
 public:
  virtual ~ICardProgress() = default;
  virtual void GetRange(int32_t& lower, int32_t& upper) const = 0;
  virtual void SetRange(int32_t lower, int32_t upper) = 0;
  virtual void Advance(int32_t steps) = 0;
};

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

// The part of the SIM card exporter that the card database reads: its free phonebook slots,
// filled when the SIM export starts and emptied as it writes.
struct CSimCardExporter {
  std::vector<uint32_t> freeSlots;
};

// Operation 2.
struct CCardImportParams {
  const ICardFrame* mainFrame = nullptr;  // absent: the card is not stored
  ICardDocument* document = nullptr;
  // The per-card callback (ImportCardCallback): stores the card and writes its new CardID into it.
  int (*importCard)(CCardImportParams& block, CCardRecord& card) = nullptr;
  std::wstring dataFolder;
  // The previous version's database file as the user chose it.
  std::wstring oldDatabasePath;
  // The wizard page's progress bar; may be absent.
  ICardProgress* progress = nullptr;
  // The old-version callback (ImportOldVersionCallback).
  int (*importOldVersion)(CCardImportParams& block) = nullptr;
  std::vector<FolderItem> folders;
  int32_t reserved = 0;
  void* wizard = nullptr;
};

struct CCardExportParams;
// The per-card sink of the export: non-zero when the chosen exporter wrote the card.
using ExportCardSinkFn = int (*)(const CCardRecord& card, CCardExportParams& block);

// Operation 3.
struct CCardExportParams {
  const ICardFrame* mainFrame = nullptr;
  // 0 folders chosen in the wizard, 1 the given card ids, 2 a buffered id list.
  int32_t mode = 0;
  std::vector<uint32_t> cardIds;    // a selection by ids, or empty
  std::wstring folderCondition;     // "OptionID = n( or OptionID = n)*", or empty
  int32_t mobileOnly = 0;
  int32_t phoneOnly = 0;
  std::vector<uint32_t> freeSlots;
  int (*countCards)(CCardExportParams& block) = nullptr;
  std::vector<FolderItem> folders;
  ICardProgress* progress = nullptr;
  void* progressLabel = nullptr;
  std::wstring dataFolder;
  int (*exportCards)(CCardExportParams& block) = nullptr;
  ExportCardSinkFn sink = nullptr;
  void* outlookExporter = nullptr;
  void* addressBookExporter = nullptr;
  void* textFileExporter = nullptr;
  void* phoneExporter = nullptr;
  void* pdaExporter = nullptr;
  CSimCardExporter* simExporter = nullptr;  // only while a SIM export runs
  void* sheet = nullptr;

  // The initial state: mode 0, lists and texts empty, filters 0, no progress, no sink and no
  // exporter.
  void Reset() {
    mode = 0;
    cardIds.clear();
    folderCondition.clear();
    mobileOnly = phoneOnly = 0;
    freeSlots.clear();
    progress = nullptr;
    dataFolder.clear();
    sink = nullptr;
    outlookExporter = addressBookExporter = textFileExporter = phoneExporter = pdaExporter =
        nullptr;
    simExporter = nullptr;
  }
};

// Operation 0.
struct CCardBackupParams {
  const ICardFrame* mainFrame = nullptr;
  std::wstring dataFolder;
  int32_t reserved = 0;
  std::vector<uint32_t> cardIds;  // the cards to back up; the folder page rewrites it
  std::wstring reservedText;
  std::vector<FolderItem> folders;  // empty when the ids are given
  int (*backupCard)(CCardBackupParams& block, uint32_t cardId) = nullptr;
  int (*prepareBackup)() = nullptr;
  // Runs on the main thread (the folder page's Next).
  int (*collectFolderCards)(int32_t folderId, std::vector<uint32_t>& ids) = nullptr;
  void* wizard = nullptr;
};

// Operation 1.
struct CCardRestoreParams {
  const ICardFrame* mainFrame = nullptr;
  std::wstring dataFolder;
  ICardDocument* document = nullptr;
  ICardProgress* progress = nullptr;
  int (*finishRestore)(CCardRestoreParams& block) = nullptr;
  int (*readBackupCards)(const std::wstring& unused, std::vector<CCardRecord>& cards) = nullptr;
  int (*restoredCard)(ICardDocument* document, CCardRecord& card) = nullptr;
  void* wizard = nullptr;
};
