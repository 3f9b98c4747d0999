// The folder panel, its name dialog and the button strip on a real (virtual) display, over a
// small card database.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "carddb/global_card_db.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "temp_program_folder.h"
#include "views/button_strip.h"
#include "views/folder_panel.h"
#include "views/image_button.h"

namespace {

// Handling one event can queue others, so the queue is drained five times. Yield(true) returns
// quietly when a yield is already running instead of raising an assertion.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

// Does nothing and returns false unless CARD_SCREENSHOT_DIR is set, so the tests ignore the result
// and pass with or without pictures.
bool Screenshot(wxWindow* window, const char* name) {
  const char* dir = std::getenv("CARD_SCREENSHOT_DIR");
  if (!dir) return false;
  window->Raise();
  window->Refresh();
  window->Update();
  // Twenty rounds of 25 ms give the display at least half a second to show and paint the window
  // before its pixels are read.
  for (int i = 0; i < 20; ++i) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // The toolkit draws a window and its children into the top-level window's surface.
  const wxSize size = window->GetClientSize();
  wxBitmap shot(size);
  wxMemoryDC mem(shot);
  wxWindowDC own(window);
  mem.Blit(0, 0, size.x, size.y, &own, 0, 0);
  // The bitmap has to be released from the memory DC before it is saved; while selected there it
  // can't be relied on elsewhere.
  mem.SelectObject(wxNullBitmap);
  return shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// The main window as the panes see it: records what they ask and answers popups.
class RecordingFrame : public IFrameCommands {
 public:
  void SwitchViewMode(ViewMode mode) override { switches.push_back(mode); }
  void SendCommand(int command) override { commands.push_back(command); }
  // The menu belongs to the caller, so the state of its delete item is copied during the call. The
  // preset answer is returned at once, whether or not that item is enabled, which lets a test
  // choose a greyed command.
  int TrackPopupMenu(wxMenu& menu, wxWindow*, const wxPoint&) override {
    ++popups;
    deleteEnabled = menu.IsEnabled(res::CommandId(res::kCmdDeleteFolder));
    return answer;
  }
  bool BackupOngoing() override { return ongoing; }
  void StopBackup() override { ++stops; }
  void ClearPrintPending() override { ++printCleared; }

  std::vector<int> switches;
  std::vector<int> commands;
  int popups = 0;
  bool deleteEnabled = false;
  int answer = 0;
  bool ongoing = false;
  int stops = 0;
  int printCleared = 0;
};

// Registers with the document for exactly its own lifetime. It must go before the document does,
// which holds for a local in a test body because the document is a fixture member.
class RecordingView : public IDocView {
 public:
  explicit RecordingView(CQXCARDDoc& doc) : doc_(doc) { doc_.AddView(this); }
  ~RecordingView() override { doc_.RemoveView(this); }
  void OnUpdate(int hint) override { hints.push_back(hint); }
  std::vector<int> hints;

 private:
  CQXCARDDoc& doc_;
};

// Builds the strip above the panel in one frame, both sharing one document and one recording
// frame. Tests drive them with made-up events and then read the document, the recorded commands,
// the reporter and the database.
class FolderColumnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database and resources are copied first and used from the temporary folder, so what a
    // test adds, renames or deletes stays out of the build's own files.
    folder_.CopyFromBuild("kelva.mdb");
    folder_.CopyFromBuild("res");
    ASSERT_TRUE(res::LoadMainStrings());
    plat::OpenAppProfile(folder_ / "profile.ini");
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    // The user's folder in these tests: id 6, but position 5 in the list, because id 5 is the
    // recycle bin and that sits in the second group.
    ASSERT_TRUE(CGlobalCardDb::AddFolder(6, L"客户"));
    frame_ = new wxFrame(nullptr, wxID_ANY, "folders", wxDefaultPosition, wxSize(160, 600));
    auto* box = new wxBoxSizer(wxVERTICAL);
    strip_ = new CCardPressButtonView(frame_, doc_, commands_);
    strip_->SetMinSize(wxSize(140, 215));
    panel_ = new CCardsOptionView(frame_, doc_, commands_);
    // Proportion 0 keeps the strip at its minimum height of 215; the panel, with proportion 1,
    // takes the rest of the frame.
    box->Add(strip_, 0, wxEXPAND);
    box->Add(panel_, 1, wxEXPAND);
    frame_->SetSizer(box);
    frame_->Show();
    frame_->Layout();
    Settle();
    // Replaces the modal name dialog, which would block the test. Each call logs its caption and
    // takes the next queued name; an empty queue acts like Cancel.
    panel_->askName = [this](const std::wstring& caption, std::wstring& name) {
      captions.push_back(caption);
      if (names.empty()) return false;
      name = names.front();
      names.erase(names.begin());
      return true;
    };
  }
  void TearDown() override {
    // Destroy only queues a top-level window for deletion, so events are run before the database
    // and the strings it was built on are closed.
    frame_->Destroy();
    Settle();
    CGlobalCardDb::CloseDatabase();
    // The default host drops the path and profile pointer of this test's temporary folder before
    // the next test sets its own.
    SetCardDbHost(CardDbHost());
    plat::StringTables::Instance().Clear();
  }

  // Hands the event straight to the panel's handler, in the panel's client coordinates, so the
  // real pointer's position doesn't matter.
  void Mouse(wxEventType type, int x, int y) {
    wxMouseEvent e(type);
    e.m_x = x;
    e.m_y = y;
    e.SetEventObject(panel_);
    panel_->GetEventHandler()->ProcessEvent(e);
    Settle();
  }
  // Aims 12 below the item's top because neighbouring folders overlap by 9 and the earlier one
  // wins there. An item at 102 is hit at 114, past the previous item's bottom of 111. The bounds
  // are read at each click, so they follow layout changes.
  void Click(PanelItemRef ref, wxEventType type = wxEVT_LEFT_UP) {
    const PanelItem* item = panel_->Panel().Item(ref);
    ASSERT_NE(item, nullptr);
    Mouse(type, item->bounds.left + 40, item->bounds.top + 12);
  }
  // Reads entries until FolderEntry returns false; an index in the result is also the item's index
  // in group 1.
  std::vector<std::wstring> FolderTexts() const {
    std::vector<std::wstring> texts;
    int id;
    std::wstring name;
    for (size_t i = 0; panel_->FolderEntry(i, id, name); ++i) texts.push_back(name);
    return texts;
  }
  // Runs the button's handler directly and doesn't settle afterwards, so the checks that follow
  // rely on effects that happen within the call.
  void Press(int id) {
    wxButton* b = strip_->Button(id);
    ASSERT_NE(b, nullptr);
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
  }

  // Declared first and therefore destroyed last, after the members that may still use files in the
  // folder.
  TempProgramFolder folder_;
  // Must stand before scoped_, which is built from it: members are initialised in the order of
  // declaration. The shared pointer lets tests read the messages afterwards.
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  CQXCARDDoc doc_;
  RecordingFrame commands_;
  wxFrame* frame_ = nullptr;
  CCardPressButtonView* strip_ = nullptr;
  CCardsOptionView* panel_ = nullptr;
  std::vector<std::wstring> captions;
  std::vector<std::wstring> names;
};

// Items are addressed as {group, index}: group 1 holds the folders, group 2 the recycle bin at 0
// and the add item at 1.
TEST_F(FolderColumnTest, FoldersRecycleBinAndAddAreClicked) {
  RecordingView view(doc_);
  EXPECT_EQ(FolderTexts(), (std::vector<std::wstring>{L"全部", L"默认名片夹", L"朋友", L"同事",
                                                      L"商务", L"客户"}));
  // Enabled beforehand so that the check after the click shows the click itself greying it.
  strip_->EnableButton(CCardPressButtonView::kEditCard, true);

  Click({1, 2});
  EXPECT_EQ(doc_.GetState().folderId, 2);
  EXPECT_EQ(doc_.GetState().folderName, L"朋友");
  EXPECT_EQ(view.hints, (std::vector<int>{kReqChooseFolder}));
  EXPECT_EQ(commands_.switches, (std::vector<int>{kModeBrowse}));
  EXPECT_EQ(panel_->SelectedItem(), (PanelItemRef{1, 2}));
  EXPECT_FALSE(strip_->Button(CCardPressButtonView::kEditCard)->IsEnabled());

  // The shown folder again: no request, the switch still.
  Click({1, 2});
  EXPECT_EQ(view.hints.size(), 1u);
  EXPECT_EQ(commands_.switches.size(), 2u);

  // The recycle bin: shown, the red selection stays; a second click does nothing.
  Click({2, 0});
  EXPECT_EQ(doc_.GetState().folderId, 5);
  EXPECT_EQ(panel_->SelectedItem(), (PanelItemRef{1, 2}));
  EXPECT_EQ(commands_.switches.size(), 3u);
  // A folder clicked again still switches the view, but the bin clicked again doesn't, so the
  // count stays at 3.
  Click({2, 0});
  EXPECT_EQ(commands_.switches.size(), 3u);

  // Empty space: nothing but the edit-card button.
  strip_->EnableButton(CCardPressButtonView::kEditCard, true);
  // Five pixels above the panel's bottom edge, below the last item at this window height.
  Mouse(wxEVT_LEFT_UP, 70, panel_->GetClientSize().y - 5);
  // Two requests in all, one for the folder and one for the bin; the repeated clicks added none.
  EXPECT_EQ(view.hints.size(), 2u);
  EXPECT_EQ(commands_.switches.size(), 3u);
  EXPECT_FALSE(strip_->Button(CCardPressButtonView::kEditCard)->IsEnabled());

  // "添加名片夹": the dialog's name becomes a folder after the highest id ever used.
  ASSERT_TRUE(CGlobalCardDb::AddFolder(9, L"旧"));
  // With 9 added and deleted, the highest id in the list is 6 but the highest ever used is 9. The
  // new folder must get 10; counting only the living folders would give 7.
  ASSERT_EQ(CGlobalCardDb::DeleteFolder(9), 1);
  names = {L"供应商"};
  Click({2, 1});
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"新增名片夹"}));
  EXPECT_EQ(FolderTexts().back(), L"供应商");
  int id = 0;
  std::wstring name;
  ASSERT_TRUE(panel_->FolderEntry(FolderTexts().size() - 1, id, name));
  EXPECT_EQ(id, 10);
  EXPECT_EQ(CGlobalCardDb::FolderNameInUse(L"供应商"), 1);
  EXPECT_TRUE(reporter_->Texts().empty());

  // Folders stored elsewhere (a restore) are added once, after the listed ones.
  ASSERT_TRUE(CGlobalCardDb::AddFolder(11, L"同学"));
  panel_->AddMissingFolders();
  panel_->AddMissingFolders();
  EXPECT_EQ(FolderTexts(), (std::vector<std::wstring>{L"全部", L"默认名片夹", L"朋友", L"同事",
                                                      L"商务", L"客户", L"供应商", L"同学"}));
  Screenshot(frame_, "folder_column");
}

// The recording frame's answer plays the chosen menu command. Answer and name are set before the
// click because menu and name prompt both run inside it.
TEST_F(FolderColumnTest, ContextMenuRenamesDeletesAndAdds) {
  // "全部" opens no menu; the built-in folders can't be deleted from it.
  Click({1, 0}, wxEVT_RIGHT_UP);
  EXPECT_EQ(commands_.popups, 0);
  commands_.answer = res::CommandId(res::kCmdRenameFolder);
  names = {L"好友"};
  Click({1, 2}, wxEVT_RIGHT_UP);
  EXPECT_EQ(commands_.popups, 1);
  EXPECT_FALSE(commands_.deleteEnabled);
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"请输入新的名片夹名"}));
  EXPECT_EQ(FolderTexts()[2], L"好友");

  // The user's folder, shown in the list: deleted, and the list goes to the default folder.
  panel_->PanelItemClick({1, 5});
  ASSERT_EQ(doc_.GetState().folderId, 6);
  commands_.answer = res::CommandId(res::kCmdDeleteFolder);
  Click({1, 5}, wxEVT_RIGHT_UP);
  EXPECT_TRUE(commands_.deleteEnabled);
  // Six entries less the deleted one.
  EXPECT_EQ(FolderTexts().size(), 5u);
  EXPECT_EQ(CGlobalCardDb::FolderNameInUse(L"客户"), 0);
  EXPECT_EQ(doc_.GetState().folderId, 1);
  EXPECT_EQ(panel_->SelectedItem(), (PanelItemRef{1, 1}));

  EXPECT_TRUE(reporter_->Texts().empty());

  // The database's refusals are reported: a built-in folder, a failed rename and add.
  panel_->PanelItemClick({1, 3});
  // The answer is still delete and the fake menu ignores the greyed item, so the refusal behind
  // the menu is reached as well.
  Click({1, 3}, wxEVT_RIGHT_UP);  // "同事": the menu, answered with delete
  // With the database closed even a valid name can't be stored, which brings out the message for a
  // failed add.
  CGlobalCardDb::CloseDatabase();
  names = {L"x"};
  panel_->AddFolder();
  // Neither refusal may change the list: the built-in folder stays and the failed name isn't
  // shown.
  EXPECT_EQ(FolderTexts().size(), 5u);
  EXPECT_EQ(reporter_->Texts(), (std::vector<std::wstring>{L"不允许删除默认的名片夹!",
                                                           L"数据库操作--新增名片夹失败!!"}));
  EXPECT_EQ(reporter_->Messages()[1].caption, L"警告");
}

TEST_F(FolderColumnTest, NameDialogRefusesEmptyRejectedAndTakenNames) {
  // One try at the dialog: the text typed, whether it is accepted, the messages reported and what
  // the field holds afterwards.
  struct Case {
    const char* name;
    const wchar_t* caption;
    std::wstring text;
    bool accepted;
    std::vector<std::wstring> messages;
    std::wstring fieldAfter;
  };
  const std::wstring hundred(100, L'名');
  // An empty or taken name is reported and leaves the field empty; a quote or bracket is refused
  // silently and the text stays for correction. The message for a taken name depends on the
  // caption, adding or renaming. "客户" is taken because SetUp stored it.
  const std::vector<Case> cases = {
      {"empty", L"新增名片夹", L"", false, {L"自定义名片夹名称不能为空"}, L""},
      {"quote", L"新增名片夹", L"a'b", false, {}, L"a'b"},
      {"bracket", L"新增名片夹", L"a[b", false, {}, L"a[b"},
      {"taken, adding", L"新增名片夹", L"朋友", false,
       {L"新建名片夹的名片夹名称不能与库中的已有名片夹名称相同,请重新输入!!"}, L""},
      {"taken, renaming", L"请输入新的名片夹名", L"客户", false,
       {L"重命名名片夹的名片夹名称不能与库中的已有名片夹名称相同,请重新输入!!"}, L""},
      {"a hundred characters", L"新增名片夹", hundred, true, {}, hundred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that the comparison sees only that case's messages.
    reporter_->Clear();
    CFolderNameDialog dlg(c.caption, frame_);
    // Shown without a modal loop, so the test keeps control and can call TryAccept itself.
    dlg.Show();
    Settle();
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    dlg.NameEdit()->ChangeValue(c.text);
    EXPECT_EQ(dlg.TryAccept(), c.accepted);
    EXPECT_EQ(reporter_->Texts(), c.messages);
    EXPECT_EQ(dlg.NameEdit()->GetValue().ToStdWstring(), c.fieldAfter);
    if (c.accepted) {
      EXPECT_EQ(dlg.Name(), c.text);
    }
    if (std::string(c.name) == "quote") Screenshot(&dlg, "folder_name_dialog");
  }
  // The dialog's image buttons: grey until the pointer enters, their colours and Cancel.
  CFolderNameDialog dlg(L"新增名片夹", frame_);
  dlg.Show();
  Settle();
  // The cast yields null if the OK button isn't an image button, which ends the test before it is
  // used.
  auto* ok = dynamic_cast<CImageButton*>(dlg.FindWindow(wxID_OK));
  ASSERT_NE(ok, nullptr);
  // Copies of a wxBitmap share their data and IsSameAs compares that sharing, not pixels. The
  // button must therefore go back to the same grey bitmap, not to an equal new one.
  const wxBitmap grey = ok->ShownIcon();
  wxMouseEvent enter(wxEVT_ENTER_WINDOW);
  ok->GetEventHandler()->ProcessEvent(enter);
  EXPECT_TRUE(ok->Hover());
  EXPECT_FALSE(ok->ShownIcon().IsSameAs(grey));
  wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
  ok->GetEventHandler()->ProcessEvent(leave);
  EXPECT_FALSE(ok->Hover());
  EXPECT_TRUE(ok->ShownIcon().IsSameAs(grey));
  EXPECT_EQ(ok->Colour(kColourHotText), wxColour(0, 128, 0));
  // Refused arguments come back as non-zero codes: 3 for colour index 6, and 5 for an offset of
  // 256, just beyond the largest allowed.
  EXPECT_EQ(ok->SetColor(6, *wxRED), 3);
  EXPECT_EQ(ok->OffsetColor(0, 256), 5);
}

TEST_F(FolderColumnTest, StripButtonsAndTheBackupStatus) {
  Press(CCardPressButtonView::kNewCard);
  EXPECT_EQ(doc_.EditMode(), kCardEditNew);
  EXPECT_EQ(commands_.switches, (std::vector<int>{kModeNewCard}));
  EXPECT_EQ(commands_.printCleared, 1);

  // Editing needs a stored, non-empty card outside the recycle bin.
  Press(CCardPressButtonView::kEditCard);
  // The edit mode changes even with no card to edit; only the switch of view is withheld.
  EXPECT_EQ(doc_.EditMode(), kCardEditExisting);
  EXPECT_EQ(commands_.switches.size(), 1u);
  CCardRecord card;
  card.FolderIds = {1};
  CFieldEntry e;
  e.Contents = L"张伟";
  card.Entries[kCatName].push_back(e);
  ASSERT_EQ(CGlobalCardDb::InsertCard(card), 1);
  CDocRequest r;
  r.kind = kReqChooseFolder;
  // Folder 5 is the recycle bin. The same card is tried there and then in folder 1, and set again
  // after each request, so the folder is the only difference between the two presses.
  r.folderId = 5;
  doc_.ApplyRequest(r);
  doc_.SetCurrentCard(card);
  Press(CCardPressButtonView::kEditCard);
  EXPECT_EQ(commands_.switches.size(), 1u);
  r.folderId = 1;
  doc_.ApplyRequest(r);
  doc_.SetCurrentCard(card);
  Press(CCardPressButtonView::kEditCard);
  EXPECT_EQ(commands_.switches, (std::vector<int>{kModeNewCard, kModeEdit}));

  Press(CCardPressButtonView::kCapture);
  Press(CCardPressButtonView::kBackup);
  EXPECT_EQ(commands_.commands, (std::vector<int>{32771, 32795}));
  // While a backup runs the same button stops it instead of sending 32795 again, and it stays grey
  // until an upload reports back.
  commands_.ongoing = true;
  Press(CCardPressButtonView::kBackup);
  EXPECT_EQ(commands_.stops, 1);
  wxButton* backup = strip_->Button(CCardPressButtonView::kBackup);
  EXPECT_FALSE(backup->IsEnabled());

  // Only uploads speak to the strip.
  BackupStatusCopy status;
  // A finished download must not free a button that is waiting for the upload to end.
  status.jobKind = kBackupJobDownload;
  status.eventCode = kBackupJobFinished;
  strip_->OnBackupStatus(status);
  EXPECT_FALSE(backup->IsEnabled());
  status.jobKind = kBackupJobUpload;
  // A started upload turns the button into its own cancel button; the finished one restores the
  // label and enables it.
  status.eventCode = kBackupJobStarted;
  strip_->OnBackupStatus(status);
  EXPECT_EQ(backup->GetLabel(), wxString::FromUTF8("取消备份"));
  status.eventCode = kBackupJobFinished;
  strip_->OnBackupStatus(status);
  EXPECT_EQ(backup->GetLabel(), wxString::FromUTF8("网上备份"));
  EXPECT_TRUE(backup->IsEnabled());
  // The web page is opened only for a web address, which the profile lacks by default.
  EXPECT_EQ(CCardPressButtonView::CardWebPage(), L"");
}

}  // namespace

// A main of its own is needed because the toolkit has to be running before the first test.
// GoogleTest takes its flags out of argv first, so the toolkit doesn't see them.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The application object must be in place before wxEntryStart, which would otherwise create one
  // itself.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // Without the handlers wxImage can't read or write formats such as PNG.
  wxInitAllImageHandlers();
  // No main loop is entered; events run only when a test settles. The result is kept so that the
  // toolkit can be shut down before returning.
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
