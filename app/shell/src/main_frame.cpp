/*
 * Builds the main window and runs it until it closes. The constructor creates the panes first,
 * then the bars, then the backup and capture libraries, and binds the commands last. Mode changes
 * go through SwitchViewMode, which has the mode object do the change and then makes the card view
 * lay itself out again. Backup status arrives through a callback that queues a copy to the frame.
 * Closing first settles any edited card, then joins the login worker before the account and the
 * libraries are released.
 */
#include "shell/main_frame.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/html/helpctrl.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "account/saved_account.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "shell/config_files.h"
#include "shell/main_view.h"
#include "shell/progress_bar.h"
#include "shell/search_edit.h"
#include "shell/panes.h"
#include "shell/skin.h"
#include "shell/splitter.h"
#include "shell/text_toolbar.h"
#include "shell/trace.h"
#include "ui/library_bindings.h"

namespace {
// Set by the first frame in OnCreateClient and cleared by its destructor. The backup callback has
// no frame argument and finds its target here.
CMainFrame* g_mainFrame = nullptr;

wxString W(const std::wstring& s) { return wxString(s.c_str()); }
}  // namespace

CMainFrame* CMainFrame::Instance() { return g_mainFrame; }

CMainFrame::CMainFrame(CQXCARDDoc& doc, const wxIcon& appIcon,
                       const std::filesystem::path& dataFolder)
    : doc_(doc), modes_(doc, *this), dataFolder_(dataFolder) {
  title_ = plat::LoadStr(55046);
  // 1. the application icon
  // 2. the frame window itself, with its client area
  if (!Create(nullptr, wxID_ANY, W(title_), wxDefaultPosition, wxSize(1024, 720),
              wxDEFAULT_FRAME_STYLE | wxMAXIMIZE))
    return;
  if (appIcon.IsOk()) SetIcon(appIcon);
  SetMenuBar(res::BuildMainMenu());
  OnCreateClient();
  Trace("frame: panes created");
  // 3.-9. tool bars, status bar, search box
  if (!CreateBars()) return;
  // 10. the frame's skin
  const SkinSettings skin = ReadSkinSettings();
  // The skin needs both the layer switched on and its settings read; otherwise the frame keeps its
  // native look.
  if (SkinLayer::Instance().enabled && skin.loaded)
    SkinLayer::Instance().SetWindowSkin(this, L"MainFrame");
  // 11. the title from about.xml
  const AboutTexts about = ReadAboutTexts();
  if (about.loaded && !about.title.empty()) {
    // Kept in title_ as well, because ShowFrameTitle sets the window title from there.
    title_ = about.title;
    SetTitle(W(title_));
  }
  // 12. the network backup library
  backupLink_ = std::make_unique<CVaultLinkBinding>();
  Trace("frame: backup library bound");
  // 13. the saved account decides whether the card column replaces the login page.
  LoadSavedAccount();
  // 14. the capture dialog library
  LoadSnapdesk();
  Trace("frame: capture library bound");
  // 15. the capture button
  if (IButtonStrip* strip = doc_.Panes().ButtonStrip())
    strip->EnableButton(kStripCaptureButton, true);

  Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  // The status records are queued from the library's callback and handled here in the window's own
  // thread, where controls may be touched.
  Bind(wxEVT_THREAD, &CMainFrame::OnBackupStatus, this, kMsgBackupStatus);
  Bind(wxEVT_MENU, &CMainFrame::OnExitCommand, this, res::CommandId(res::kCmdAppExit));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnNetBackup(); }, res::CommandId(res::kCmdNetBackup));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnNetRestore(); }, res::CommandId(res::kCmdNetRestore));
  Bind(wxEVT_MENU, &CMainFrame::OnCommandOne, this, 1);
  BindSearchAndCardCommands();
  BindExchangeCommands();
  BindEditCommands();
  BindPrintAndAccountCommands();
  // Duplicate cards are looked for while browsing or showing a result.
  Bind(wxEVT_UPDATE_UI,
       [this](wxUpdateUIEvent& e) {
         e.Enable(modes_.viewMode == kModeBrowse || modes_.viewMode == kModeResult);
       },
       res::CommandId(res::kCmdDuplicates));
  // Reached only when the window and its bars were created; the early returns above leave before
  // this point.
  createdOk_ = true;
}

CMainFrame::~CMainFrame() {
  // The worker holds a pointer to this frame, so it must end before any member goes. After a
  // normal close this finds nothing left to join.
  JoinNetStart();
  doc_.SetFrame(nullptr);
  if (GetCardDbHost().mainFrame == this) {
    // The host record is copied and written back with one field changed, so its other settings
    // survive.
    CardDbHost host = GetCardDbHost();
    host.mainFrame = nullptr;
    SetCardDbHost(host);
  }
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

// The frame makes itself known to the document before the panes are created, so they can reach it
// while they are built. The main splitter has three columns: the button strip over the folder
// panel, the card view, and the page column. The last two start with width 0, and LayoutColumns
// gives the space to one of them.
void CMainFrame::OnCreateClient() {
  if (!g_mainFrame) g_mainFrame = this;
  doc_.SetFrame(this);
  modes_.viewMode = kModeBrowse;
  mainSplitter_ = new CFixedSplitter(this, 1, 3);
  leftSplitter_ = new CFixedSplitter(mainSplitter_, 2, 1);
  wxWindow* strip = CreatePane(PaneKind::kButtonStrip, leftSplitter_, doc_);
  leftSplitter_->SetPane(0, 0, strip, wxSize(120, 210));
  wxWindow* folders = CreatePane(PaneKind::kFolderPanel, leftSplitter_, doc_);
  leftSplitter_->SetPane(1, 0, folders, wxSize(120, 120));
  mainSplitter_->SetPane(0, 0, leftSplitter_, wxSize(140, 60));
  mainSplitter_->SetColumnInfo(0, 140, 10);
  mainView_ = new CQXCARDView(mainSplitter_, doc_, *this);
  mainSplitter_->SetPane(0, 1, mainView_, wxSize(0, 60));
  pageColumn_ = CreatePane(PaneKind::kPageColumn, mainSplitter_, doc_);
  mainSplitter_->SetPane(0, 2, pageColumn_, wxSize(0, 60));
  mainSplitter_->SetDragEnabled(false);
}

// The order matters: the search box is a child of the search bar and lies over its gap, so it
// comes after both. False means that there is no status bar, and the constructor then stops.
bool CMainFrame::CreateBars() {
  searchBar_ = new CTextToolBar(this);
  editBar_ = new CTextToolBar(this);

  // A button's text is its command string's (the part after the last line feed); the built-in
  // text only when the table has none. Further commands join a bar by a line in its table.
  struct ToolEntry {
    int id;
    const char* text;
    int icon;
  };
  const ToolEntry editTools[] = {
      {res::kCmdSaveForm, "  保存", 133},      {res::kCmdCloseForm, "关闭窗口", 174},
      {res::kCmdRotateFront, "旋转图像A", 1034}, {res::kCmdRotateBack, "旋转图像B", 1035},
      {res::kCmdScaleFront, "显示比例A", 1036},  {res::kCmdScaleBack, "显示比例B", 1037},
      {res::kCmdPrevCard, "前一张", 131},        {res::kCmdNextCard, "后一张", 130}};
  for (const ToolEntry& t : editTools) {
    std::wstring text = res::ToolText(plat::LoadStr(static_cast<unsigned>(t.id)));
    editBar_->AddTool(res::CommandId(t.id),
                      text.empty() ? wxString::FromUTF8(t.text) : W(text), res::ToolBitmap(t.icon));
  }
  editBar_->Realize();
  // The two bars take turns: ShowEditBars hides one and shows the other.
  editBar_->Hide();

  // The kind button keeps its drop-down arrow; the search box lies over the 300-pixel gap.
  searchBar_->AddTool(res::CommandId(res::kCmdSearchKind), W(plat::LoadStr(61485)),
                      res::ToolBitmap(1028), true);
  searchBar_->AddGap(res::kCmdSearchPlaceholder, 300);
  const ToolEntry searchTools[] = {{res::kCmdSearch, " 搜索  ", 1022}};
  for (const ToolEntry& t : searchTools) {
    std::wstring text = res::ToolText(plat::LoadStr(static_cast<unsigned>(t.id)));
    searchBar_->AddTool(res::CommandId(t.id),
                        text.empty() ? wxString::FromUTF8(t.text) : W(text), res::ToolBitmap(t.icon));
  }
  // At 295 pixels the box fits inside the 300-pixel gap.
  searchEdit_ = new CSearchEdit(searchBar_, res::kCmdSearchPlaceholder, wxSize(295, 28));
  searchEdit_->searchOnEnter = true;
  searchEdit_->notifyParent = false;
  searchEdit_->mainWindow = this;
  // Called only now because placing the box needs both the bar and the box; it also realizes the
  // bar.
  UpdateSearchButtonText();

  wxStatusBar* status = CreateStatusBar(5);
  if (!status) return false;
  // A negative width is a share of the remaining space, so pane 0 is hidden and the other four are
  // equal until OnSize sets them in pixels.
  const int widths[5] = {0, -1, -1, -1, -1};
  status->SetStatusWidths(5, widths);
  status->SetStatusText(W(plat::LoadStr(14519)), 1);
  status->SetStatusText(wxEmptyString, 3);
  status->SetStatusText("  0  /  0  /  0", 4);

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(searchBar_, 0, wxEXPAND);
  box->Add(editBar_, 0, wxEXPAND);
  box->Add(mainSplitter_, 1, wxEXPAND);
  SetSizer(box);
  searchEdit_->SetFocus();
  return true;
}

void CMainFrame::OnSize(wxSizeEvent& event) {
  // Skipped so that the frame's own size handling, which lays out the sizer, still runs.
  event.Skip();
  if (wxStatusBar* status = GetStatusBar()) {
    // Whole pixels only: a client width of 1003 gives four panes of 250 and leaves 3 pixels over.
    const int quarter = GetClientSize().x / 4;
    const int widths[5] = {0, quarter, quarter, quarter, quarter};
    status->SetStatusWidths(5, widths);
  }
}

// Gives one column the width worked out from the client area and closes the other. The sizes take
// effect only with RecalcLayout, so both are set before it.
void CMainFrame::LayoutColumns(int wideCol, int zeroCol) {
  if (!mainSplitter_) return;
  mainSplitter_->SetColumnInfo(wideCol, WideColumnWidth(GetClientSize().x, 200), 10);
  mainSplitter_->SetColumnInfo(zeroCol, 0, 0);
  mainSplitter_->RecalcLayout();
}

void CMainFrame::ShowCardColumn() { LayoutColumns(1, 2); }
void CMainFrame::ShowPageColumn() { LayoutColumns(2, 1); }

void CMainFrame::ShowCardList() {
  LayoutColumns(1, 2);
  int allId = 0;
  int defaultId = 0;
  std::wstring allName;
  // Without a folder list, the request goes out with folder id 0 and this name.
  std::wstring defaultName = plat::LoadStr(14535);
  if (const IFolderList* folders = doc_.Panes().FolderList()) {
    folders->FolderEntry(0, allId, allName);
    folders->FolderEntry(1, defaultId, defaultName);
  }
  CDocRequest request = doc_.GetState();
  // An empty record drops the card that was chosen before, so it does not carry over into the
  // folder.
  request.card = CCardRecord();
  request.folderId = allId;
  request.folderName = defaultName;
  request.kind = kReqChooseFolder;
  doc_.ApplyRequest(request);
}

void CMainFrame::OnCommandOne(wxCommandEvent& event) {
  // Command 1 first runs the network backup, then goes its ordinary way.
  OnNetBackup();
  event.Skip();
}

bool CMainFrame::CardColumnVisible() {
  // LayoutColumns hides a column by giving it width 0, so the width tells which one is showing.
  return mainSplitter_ && mainSplitter_->ColumnWidth(1) > 0;
}

void CMainFrame::ShowBrowseLayout(bool browse) {
  if (mainView_) mainView_->ShowBrowseLayout(browse);
}

void CMainFrame::SetFormOnly(bool formOnly) {
  if (IEditLayout* edit = doc_.Panes().EditLayout()) edit->SetFormOnly(formOnly);
}

bool CMainFrame::ConfirmLeaveEdit(::ViewMode) { return ConfirmLeaveEditForm(editForm_); }

// Read from the profile on each call, so a choice made in ChooseSearchKind counts at once. Without
// an entry the kind is 0.
int CMainFrame::QueryMode() { return plat::AppProfile().GetInt(L"ModeOption", L"querymod", 0); }

int CMainFrame::GetCurrentFolderId() const { return doc_.GetState().folderId; }

void CMainFrame::ShowFrameTitle() { SetTitle(W(title_)); }

void CMainFrame::ShowEditBars(bool edit) {
  if (mainSplitter_) {
    // Editing closes the left column to make room for the form; browsing gives it back the 140
    // pixels it had at the start.
    mainSplitter_->SetColumnInfo(0, edit ? 0 : 140, 0);
    mainSplitter_->RecalcLayout();
  }
  if (searchBar_ && editBar_) {
    searchBar_->Show(!edit);
    editBar_->Show(edit);
    // Showing or hiding a bar does not move its neighbours by itself; the sizer has to run again.
    Layout();
  }
  browseBarsShown_ = edit ? 0 : 1;
  if (!edit && searchEdit_) searchEdit_->SetFocus();
}

void CMainFrame::SwitchViewMode(::ViewMode mode) {
  modes_.SwitchViewMode(mode);
  // The bars changed the card column's size: it follows the new mode.
  if (mainView_) {
    // The view picks its browse or edit layout in its size handler. Sending the event by hand
    // makes it choose again even when its size stayed the same.
    wxSizeEvent resize(mainView_->GetSize(), mainView_->GetId());
    resize.SetEventObject(mainView_);
    mainView_->GetEventHandler()->ProcessEvent(resize);
  }
}

// A close that can be refused during editing only ends the editing: the window stays open in
// browse mode, and a second close ends the program. If the form is not left, the edit mode stays
// too. A close that cannot be refused goes straight to the closing steps.
void CMainFrame::OnClose(wxCloseEvent& event) {
  if (closing_) return;
  const ::ViewMode mode = modes_.viewMode;
  if (event.CanVeto() && (mode == kModeEdit || mode == kModeNewCard)) {
    // Closing while a card is being edited keeps the form's card and returns to browsing.
    const bool left = doc_.EditMode() == kCardEditExisting && editForm_
                          ? editForm_->CommitCard()
                          : ConfirmLeaveEdit(mode);
    if (left) SwitchViewMode(kModeBrowse);
    event.Veto();
    return;
  }
  // Set before the closing steps, so that a queued FinishNetStart returns without starting a job
  // and a second close event is ignored.
  closing_ = true;
  RunCloseSequence();
  Destroy();
}

// The worker uses the backup library through a plain pointer, so it is joined before backupLink_
// goes. The account is saved and the thumbnail saver runs while the libraries are still loaded.
void CMainFrame::RunCloseSequence() {
  Trace("close: begin");
  JoinNetStart();
  SaveAccountAtClose();
  if (thumbnailSaver_) thumbnailSaver_();
  // 1. the backup library: a running job is stopped and waited for, its database connection
  //    closed, then the library unloaded.
  backupProgress_.reset();
  backupLink_.reset();
  Trace("close: backup library released");
  // 2. the capture dialog library
  FreeSnapdesk();
  Trace("close: capture library released");
}

// Goes through the close event, so the exit command gets the same edit check as the window's close
// button.
void CMainFrame::OnExitCommand(wxCommandEvent&) { Close(); }

// May run outside the window's thread, so it touches no control. The record is copied before the
// callback returns, and wxQueueEvent, which may be called from any thread, takes over the event
// object.
void MainFrameBackupStatusCallback(BackupStatus* status) {
  CMainFrame* frame = CMainFrame::Instance();
  if (!status || !frame) return;
  auto* event = new wxThreadEvent(wxEVT_THREAD, kMsgBackupStatus);
  event->SetPayload(BackupStatusCopy::From(*status));
  wxQueueEvent(frame, event);
}
