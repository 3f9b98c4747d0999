#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/frame.h>
#include <wx/icon.h>

#include "carddb/card_host.h"
#include "print/card_print.h"
#include "settings/settings_sheet.h"
#include "shell/document.h"
#include "shell/view_modes.h"
#include "ui/backup_status.h"

class CTextToolBar;
class CSearchEdit;
class wxThreadEvent;
class CFixedSplitter;
class CQXCARDView;
class CVaultLinkBinding;
class wxHtmlHelpController;
class CSavedAccount;
class CProgressBar;

// Message numbers the main frame receives.
inline constexpr int kMsgShowCardColumn = 0x479;
inline constexpr int kMsgShowPageColumn = 0x47A;
inline constexpr int kMsgBackupStatus = 0x4C5;
inline constexpr int kMsgCaptureDone = 0x4C7;
inline constexpr int kMsgSearchRequest = 3027;

// A pane that shows the network backup's status (the button strip).
class IBackupStatusView {
 public:
  virtual ~IBackupStatusView() = default;
  virtual void OnBackupStatus(const BackupStatusCopy& status) = 0;
};

// The main window: menu, two tool bars, search box, status bar, and the three columns (folder
// column, card column, page column).
class CMainFrame : public wxFrame,
                   public IDocFrame,
                   public IViewModeHost,
                   public ICardFrame,
                   public ISettingsHost {
 public:
  CMainFrame(CQXCARDDoc& doc, const wxIcon& appIcon, const std::filesystem::path& dataFolder);
  ~CMainFrame() override;

  // False when a bar could not be made; the program does not start then.
  bool CreatedOk() const { return createdOk_; }

  // IDocFrame
  void ShowFrameTitle() override;
  void ShowEditBars(bool edit) override;
  void SwitchViewMode(ViewMode mode) override;

  // IViewModeHost
  bool CardColumnVisible() override;
  void ShowCardColumn() override;
  void ShowBrowseLayout(bool browse) override;
  void SetFormOnly(bool formOnly) override;
  bool ConfirmLeaveEdit(ViewMode mode) override;
  int QueryMode() override;

  void ShowPageColumn();
  // Gives the card column the width and lists all cards, named as the default folder (the
  // folder panel's first and second entries): the way back from the page column.
  void ShowCardList();
  // Frame operations the list commands and the command-1 hook call; their work belongs to the
  // backup commands.
  // The local backup of the given cards (the global connection closed meanwhile).
  void LocalBackupCards(const std::vector<uint32_t>& cardIds);
  // Commands 24811, 24816, 24817 and 24818: the exchange wizards over blocks on this stack.
  void OnImport();
  void OnExport();
  void OnLocalBackup();
  void OnLocalRestore();
  // The list's selected card ids as the exchange commands pass them.
  std::vector<uint32_t> SelectedCardIds() const;
  // Commands 32795 and 32796 and the list's backup of its selected cards: without a saved
  // password the login page is shown and the job left pending; else the library initialises
  // and logs in on a short worker (status pane 2 tells which) and the job starts on the main
  // thread. A command while a start is under way is ignored.
  void BackupSelectedCards();
  void OnNetBackup();
  void OnNetRestore();
  // True from a backup command until its job started or failed to.
  bool NetStarting() const { return netStarting_ != 0; }
  // The running job's progress bar in status pane 3, or null.
  CProgressBar* BackupProgress() const { return backupProgress_.get(); }
  void ClearPrintPending() { printPending_ = 0; }

  // The card search: runs the search of the profile's kind for the search box's text, after
  // asking the kind when the kind button was pressed. The kind menu's answer: 1 chosen, 0 none.
  void OnSearch();
  int ChooseSearchKind();
  // The kind button's caption from the profile's kind, and the search box beside it.
  void UpdateSearchButtonText();
  void PlaceSearchEdit();
  // Sets whether the next search asks for the kind first (the kind button does, the search
  // button and Enter don't).
  void SetAskSearchKind(bool ask) { askSearchKind_ = ask ? 1 : 0; }
  void OnDuplicates();
  void OnEditCard();
  void OnNewCard();
  // A card the network backup changed (message 0x4D2): 1 refreshes its backup mark in the
  // list, 2 appends it; a card the shown folder doesn't hold is left alone.
  void ReloadCard(int cardId, int what);
  // The help book help/help.hhp of the data folder; a missing book is reported.
  void OnHelp();
  // The product's web site, a profile setting; only a web address goes to the browser.
  void OnWebSite();
  wxHtmlHelpController* Help() const { return help_.get(); }
  int QuerySource() const { return modes_.querySource; }
  int PrintPending() const { return printPending_; }
  int GetCurrentFolderId() const;
  IDocView* GetCardList() const { return doc_.Panes().Get(PaneRole::kCardList); }
  ::ViewMode ViewMode() const { return modes_.viewMode; }

  CQXCARDDoc& Document() { return doc_; }
  CFixedSplitter* MainSplitter() const { return mainSplitter_; }
  CFixedSplitter* LeftSplitter() const { return leftSplitter_; }
  CQXCARDView* MainView() const { return mainView_; }
  CTextToolBar* SearchBar() const { return searchBar_; }
  CTextToolBar* EditBar() const { return editBar_; }
  CSearchEdit* SearchEdit() const { return searchEdit_; }
  CVaultLinkBinding* BackupLink() const { return backupLink_.get(); }
  const std::wstring& Title() const { return title_; }
  bool BrowseBarsShown() const { return browseBarsShown_ != 0; }

  void SetEditForm(IEditForm* form) { editForm_ = form; }
  IEditForm* EditForm() const { return editForm_; }
  // The display directions of the front and back images, stored with a saved card.
  int FrontDirection() const { return frontDirection_; }
  int BackDirection() const { return backDirection_; }
  void SetDirections(int front, int back) {
    frontDirection_ = front;
    backDirection_ = back;
  }
  // The enable states of the image commands the image edit pane decides: rotate front, rotate
  // back, scale front, scale back, previous card, next card.
  void SetImageCommandState(int rotateFront, int rotateBack, int scaleFront, int scaleBack, int previous,
                            int next);
  // The state of command 32821 + i (i 0-5).
  int ImageCommandFlag(int i) const { return i >= 0 && i < 6 ? imageCommandFlags_[static_cast<size_t>(i)] : 0; }
  // Commands 32821 / 32822: the side's direction advances (1, 2, 3, 4, 1) and the image edit
  // pane turns that side once.
  void OnRotateImage(int side);
  // Commands 32823 / 32824: the scale popup below the button; the chosen scale goes to the
  // image edit pane.
  void OnDisplayScale(int side);
  void ApplyDisplayScale(int side, int commandId);
  // Run at the start of the close sequence: the thumbnail list saved behind its wait dialog.
  void SetThumbnailSaver(std::function<void()> saver) { thumbnailSaver_ = std::move(saver); }
  // The edit tool bar's save, close-form, previous and next commands.
  void OnSaveForm();
  void OnCloseForm();
  void OnAdjacentCard(bool forward);
  // The pane that shows the network backup's status; none: the status is only kept.
  void SetBackupStatusView(IBackupStatusView* view) { backupStatusView_ = view; }
  void SetDataFolder(const std::filesystem::path& folder) { dataFolder_ = folder; }
  // ICardFrame: the folder of kelva.mdb and the Image folder.
  std::wstring DataFolder() const override { return dataFolder_.wstring(); }

  // Printing (24805, 57607, 57608) and print preview (24815, 57609) of the card list's
  // selected cards.
  void OnPrint();
  void OnPrintPreview();
  CQXCardPrint& PrintLayout();
  // The settings sheet (24819), modal.
  void OnSettings();
  // ISettingsHost: the address-book style the print page edits, and the card list's columns.
  AddressBookStyle& PrintSettings() override { return printStyle_; }
  int CurrentViewMode() const override { return modes_.viewMode; }
  void ResetListColumns(int viewMode) override {
    if (listColumnsReset_) listColumnsReset_(viewMode);
  }
  void SetListColumnsReset(std::function<void(int)> reset) { listColumnsReset_ = std::move(reset); }
  // The saved account of the network backup (null before the frame is complete), the login
  // page (32817) and logging out (32781).
  CSavedAccount* Account() const { return account_.get(); }
  void OnLogin();
  void OnLogout();
  // Status pane 1: "用户:" and the user's name.
  void SetUserStatus(const std::wstring& text);

  // The last backup status the frame received (for the status pane and tests).
  const BackupStatusCopy& LastBackupStatus() const { return lastStatus_; }

  // The cards of the last search or duplicate query, shown by the card list.
  std::vector<CCardRecord> searchResults;
  // Card-list rows the edit view lets go (rows whose card left the shown folder).
  std::vector<uint32_t> rowsToDrop;

  // The process-wide main frame, set by the first frame that builds its panes.
  static CMainFrame* Instance();

 private:
  void OnCreateClient();
  bool CreateBars();
  void LayoutColumns(int col, int otherCol);
  void OnSize(wxSizeEvent& event);
  void OnClose(wxCloseEvent& event);
  void RunCloseSequence();
  void OnBackupStatus(wxThreadEvent& event);
  enum NetStartResult { kNetUnreachable, kNetRefused, kNetLoggedIn };
  void StartNetJob(int job, bool selectedOnly);
  void FinishNetStart(NetStartResult result, int job, bool selectedOnly);
  void JoinNetStart();
  void SetStatusPane(int pane, const std::wstring& text);
  void OnExitCommand(wxCommandEvent& event);
  void OnCommandOne(wxCommandEvent& event);
  void BindSearchAndCardCommands();
  void BindExchangeCommands();
  void BindEditCommands();
  void BindPrintAndAccountCommands();
  void LoadSavedAccount();
  void SaveAccountAtClose();

  CQXCARDDoc& doc_;
  ViewModeSwitch modes_;
  std::wstring title_;
  std::filesystem::path dataFolder_;
  CFixedSplitter* mainSplitter_ = nullptr;
  CFixedSplitter* leftSplitter_ = nullptr;
  CQXCARDView* mainView_ = nullptr;
  wxWindow* pageColumn_ = nullptr;
  CTextToolBar* searchBar_ = nullptr;
  CTextToolBar* editBar_ = nullptr;
  CSearchEdit* searchEdit_ = nullptr;
  std::unique_ptr<CVaultLinkBinding> backupLink_;
  std::unique_ptr<wxHtmlHelpController> help_;
  IEditForm* editForm_ = nullptr;
  IBackupStatusView* backupStatusView_ = nullptr;
  int browseBarsShown_ = 1;
  int askSearchKind_ = 1;
  int printPending_ = 0;
  std::function<void()> thumbnailSaver_;
  int frontDirection_ = 1;
  int backDirection_ = 1;
  std::array<int, 6> imageCommandFlags_{1, 1, 1, 1, 1, 1};
  bool createdOk_ = false;
  bool closing_ = false;
  BackupStatusCopy lastStatus_;
  AddressBookStyle printStyle_ = AddressBookStyle::Defaults();
  std::unique_ptr<CQXCardPrint> print_;
  std::function<void(int)> listColumnsReset_;
  std::unique_ptr<CSavedAccount> account_;
  std::unique_ptr<CProgressBar> backupProgress_;
  int netStarting_ = 0;
  // Declared last: joined before the members it uses go.
  std::jthread netStarter_;
};

// Gives every button of `bar` the text width of the widest, with blanks on both sides; call it
// on texts freshly set.

// The status callback given to the backup library: copies the record and queues it to the main
// frame as message 0x4C5; it never waits for the main thread.
void MainFrameBackupStatusCallback(BackupStatus* status);
