// The main frame's exchange commands: import, export, local backup and restore through the
// data exchange library's wizard, each over a block on this stack.
#include "shell/exchange_commands.h"

#include <wx/app.h>

#include <algorithm>
#include <atomic>
#include <cwctype>

#include "carddb/exchange_callbacks.h"
#include "carddb/global_card_db.h"
#include "exchange/cardswap.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "shell/main_frame.h"

namespace {

std::wstring Lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return s;
}

// The document as the exchange callbacks see it from the exchange thread: the shown folder as
// it was when the wizard started, and new rows handed to the main thread as copies.
class ExchangeDocument : public ICardDocument {
 public:
  // Takes the folder and the presence of a card list once, so that later questions from the
  // exchange thread don't touch the panes.
  explicit ExchangeDocument(CQXCARDDoc& doc)
      : doc_(doc), shown_(doc.GetState().folderId), hasList_(doc.Panes().CardRows() != nullptr) {}
  int32_t ShownFolder() const override { return shown_; }
  void SetShownFolder(int32_t folderId) override { shown_ = folderId; }
  bool HasCardList() const override { return hasList_; }
  void AddNewCard(const CCardRecord& card) override {
    // The queued call may run after this object has left the command's stack, so it captures the
    // document's pointer and a copy of the card, not this. The card list is looked up when the
    // call runs and may be gone by then.
    CQXCARDDoc* doc = &doc_;
    wxTheApp->CallAfter([doc, copy = card] {
      if (ICardRows* rows = doc->Panes().CardRows()) rows->AppendCardItem(copy);
    });
  }

 private:
  CQXCARDDoc& doc_;
  // Atomic because the exchange thread can read and set it while another thread looks at it.
  std::atomic<int32_t> shown_;
  bool hasList_;
};

// The given text and the built-in caption stand in when the string table has no entry for them.
void ReportReopenFailure(unsigned id, const wchar_t* text) {
  std::wstring s = plat::LoadStr(id);
  if (s.empty()) s = text;
  std::wstring caption = plat::LoadStr(16482);
  if (caption.empty()) caption = L"警告";
  plat::ShowMessage(s + L"!", caption, plat::kOk | plat::kIconError);
}

bool ReopenDatabase(const std::wstring& dataFolder) {
  return CGlobalCardDb::OpenDatabase(dataFolder + L"/" + CGlobalCardDb::kDatabaseFile) != 0;
}

}  // namespace

// A selection counts only in the browse and result modes, and not while the recycle bin is shown.
// The bin is recognised by its name, ignoring case, not by a folder id. An empty result leads
// MakeExportBlock to mode 0.
std::vector<uint32_t> SelectedCardsForExchange(ViewMode mode, const std::wstring& folderName,
                                               const std::vector<uint32_t>& selected) {
  if (mode != kModeBrowse && mode != kModeResult) return {};
  std::wstring bin = plat::LoadStr(61504);
  if (bin.empty()) bin = L"回收站";
  if (Lower(folderName) == Lower(bin)) return {};
  return selected;
}

std::vector<FolderItem> AllFoldersForExchange() {
  std::vector<FolderItem> folders;
  CGlobalCardDb::ListFolders(folders, 1);
  return folders;
}

// The folder list is optional because LocalBackupCards calls this after closing the database,
// whereas OnLocalBackup fills the block before the wizard starts.
CCardBackupParams MakeBackupBlock(const ICardFrame* frame, const std::wstring& dataFolder,
                                  std::vector<uint32_t> ids, bool withFolders) {
  CCardBackupParams block;
  block.mainFrame = frame;
  block.dataFolder = dataFolder;
  block.cardIds = std::move(ids);
  if (withFolders) block.folders = AllFoldersForExchange();
  block.backupCard = BackupCardCallback;
  block.prepareBackup = PrepareBackupCallback;
  block.collectFolderCards = CollectFolderCardsCallback;
  return block;
}

CCardExportParams MakeExportBlock(const ICardFrame* frame, const std::wstring& dataFolder,
                                  std::vector<uint32_t> ids) {
  CCardExportParams block;
  // Reset comes before the fields are filled, so that it can't undo them.
  block.Reset();
  block.dataFolder = dataFolder;
  // Must be decided before the ids are moved away on the next line: no ids give mode 0, one or
  // more give mode 1.
  block.mode = ids.empty() ? 0 : 1;
  block.cardIds = std::move(ids);
  block.mainFrame = frame;
  block.exportCards = ExportCardsCallback;
  block.countCards = CountExportCardsCallback;
  block.folders = AllFoldersForExchange();
  return block;
}

// The block keeps only a pointer to the document, so the caller's document must outlive the
// wizard's use of it.
CCardRestoreParams MakeRestoreBlock(const ICardFrame* frame, const std::wstring& dataFolder,
                                    ICardDocument* document) {
  CCardRestoreParams block;
  block.mainFrame = frame;
  block.dataFolder = dataFolder;
  block.document = document;
  block.finishRestore = FinishRestoreCallback;
  block.readBackupCards = ReadBackupCardsCallback;
  block.restoredCard = RestoredCardCallback;
  return block;
}

// Without a card list the selection stays empty and passes through the same filter.
std::vector<uint32_t> CMainFrame::SelectedCardIds() const {
  std::vector<uint32_t> selected;
  if (ICardRows* rows = doc_.Panes().CardRows()) rows->GetSelectedCardIds(selected);
  return SelectedCardsForExchange(modes_.viewMode, doc_.GetState().folderName, selected);
}

void CMainFrame::BindExchangeCommands() {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnImport(); }, res::CommandId(res::kCmdImport));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnExport(); }, res::CommandId(res::kCmdExport));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLocalBackup(); },
       res::CommandId(res::kCmdLocalBackup));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLocalRestore(); },
       res::CommandId(res::kCmdLocalRestore));
}

// The document is declared before the block that points to it, so it is destroyed after it. The
// second argument of QXCardDataOperate must fit the block's type: 0 backup, 1 restore, 2 import, 3
// export.
void CMainFrame::OnImport() {
  ExchangeDocument document(doc_);
  CCardImportParams block;
  block.mainFrame = this;
  block.document = &document;
  block.importCard = ImportCardCallback;
  block.dataFolder = DataFolder();
  block.importOldVersion = ImportOldVersionCallback;
  block.folders = AllFoldersForExchange();
  QXCardDataOperate(&block, 2);
}

void CMainFrame::OnExport() {
  CCardExportParams block = MakeExportBlock(this, DataFolder(), SelectedCardIds());
  QXCardDataOperate(&block, 3);
}

void CMainFrame::OnLocalBackup() {
  CCardBackupParams block = MakeBackupBlock(this, DataFolder(), SelectedCardIds(), true);
  QXCardDataOperate(&block, 0);
  // The connection is opened again whatever the wizard did; its own result isn't looked at, and
  // only a failed reopening is reported here.
  if (!ReopenDatabase(DataFolder())) ReportReopenFailure(14520, L"备份操作失败，请与供应商联系!");
}

// Backs up exactly the cards given, without the filter on view mode and folder that
// SelectedCardIds applies. The database is closed before the block is built, hence no folder list.
void CMainFrame::LocalBackupCards(const std::vector<uint32_t>& cardIds) {
  CGlobalCardDb::CloseDatabase();
  CCardBackupParams block = MakeBackupBlock(this, DataFolder(), cardIds, false);
  QXCardDataOperate(&block, 0);
  if (!ReopenDatabase(DataFolder())) ReportReopenFailure(14520, L"备份操作失败，请与供应商联系!");
}

// The order matters: close the database, run the wizard, add the queued rows, reopen, then refresh
// the folders. ExchangeDocument queues its rows through CallAfter, so they are still waiting when
// the wizard returns.
void CMainFrame::OnLocalRestore() {
  CGlobalCardDb::CloseDatabase();
  ExchangeDocument document(doc_);
  CCardRestoreParams block = MakeRestoreBlock(this, DataFolder(), &document);
  QXCardDataOperate(&block, 1);
  // The rows the restore queued come before the folder panel's refresh.
  wxTheApp->ProcessPendingEvents();
  if (!ReopenDatabase(DataFolder())) {
    plat::ShowMessage(L"恢复操作失败，请与供应商联系!", L"警告", plat::kOk | plat::kIconError);
    // Without a database the folder panel is left as it was.
    return;
  }
  if (IFolderList* folders = doc_.Panes().FolderList()) folders->AddMissingFolders();
}
