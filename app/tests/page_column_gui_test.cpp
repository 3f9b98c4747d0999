// The main window's account, print and page-column commands with the program's own panes: the
// saved account at start-up and log-out, printing without a printer or a card, the preview,
// and the login page in a web view with a scripted backup library and a loopback notice.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <wx/app.h>
#include <wx/prntbase.h>
#include <wx/statusbr.h>
#include <wx/webview.h>

#include "account/saved_account.h"
#include "app/page_column.h"
#include "app/view_panes.h"
#include "carddb/global_card_db.h"
#include "gui_helpers.h"
#include "notice_server.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "print/printout.h"
#include "res/resources.h"
#include "shell/main_frame.h"
#include "shell/panes.h"
#include "shell/splitter.h"
#include "temp_program_folder.h"
#include "views/card_list_view.h"
#include "webpage/login_view.h"

namespace fs = std::filesystem;

namespace {

// Waits up to 20 s for `done` to hold, handling events meanwhile.
template <class Predicate>
bool WaitFor(Predicate done) {
  return PumpUntil(done, 20000);
}

// The web view draws outside the toolkit's reach: the whole screen is taken with ImageMagick's
// import, for people to look at.
void ScreenShotOfDisplay(const char* name) {
  const char* dir = std::getenv("CARD_SCREENSHOT_DIR");
  // Screenshots are optional: with CARD_SCREENSHOT_DIR unset the function returns at once and
  // costs the test no waiting time.
  if (!dir) return;
  Pump(500);
  // The path stands in single quotes so that the shell keeps spaces: the folder "/tmp/a b" and the
  // name "login_page" give '/tmp/a b/login_page.png'. The folder must not contain a single quote
  // itself.
  const std::string command = std::string("import -window root '") + dir + "/" + name + ".png' 2>/dev/null";
  // A failed capture only prints a line, since the pictures are no part of what the tests check.
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot %s\n", name);
}

// Each test works on its own copies in a temporary folder, so nothing it saves reaches the build's
// files. SetUp() fills process-wide state (strings, profile, database, host, panes) and TearDown()
// undoes it. OpenFrame() is a separate step so that a test can first write an account or profile
// values for the window to find at start-up.
class PageColumnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CopyFromBuild("kelva.mdb");
    folder_.CopyFromBuild("res");
    folder_.CopyFromBuild("login.html");
    // The scripted library takes the name VaultLinkU.so in the folder that OpenFrame() hands to
    // the frame. VAULT_LOG names the file that VaultCalls() reads back.
    fs::copy_file(SCRIPTED_VAULTLINK_PATH, folder_ / "VaultLinkU.so");
    ::setenv("VAULT_LOG", (folder_ / "vault.log").c_str(), 1);
    // A failed ASSERT in SetUp() skips the test body but still runs TearDown(), which therefore
    // has to cope with a frame that was not opened.
    ASSERT_TRUE(res::LoadMainStrings());
    plat::OpenAppProfile(folder_ / "profile.ini");
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    // The last field is null because there is no window yet; OpenFrame() sets the host again with
    // the frame.
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    // The preview test selects all rows and expects two cards in the print layout, so a card added
    // here changes its count.
    for (const wchar_t* name : {L"张伟", L"李娜"}) {
      CCardRecord card;
      card.FolderIds = {1};
      CFieldEntry e;
      e.Contents = name;
      card.Entries[kCatName].push_back(e);
      ASSERT_EQ(CGlobalCardDb::InsertCard(card), 1);
    }
    RegisterViewPanes();
  }
  void TearDown() override {
    // The frame goes first, while the database, host and strings its panes work with are still
    // there.
    CloseFrame();
    // Registrations outlive a fixture, so each kind is set back to null and the next test starts
    // without this one's panes.
    for (PaneKind kind : {PaneKind::kButtonStrip, PaneKind::kFolderPanel, PaneKind::kBrowseLayout,
                          PaneKind::kEditLayout, PaneKind::kPageColumn})
      RegisterPane(kind, nullptr);
    // The print test puts in a check that says yes; null brings back the question to the machine's
    // own print system.
    SetDefaultPrinterCheck(nullptr);
    CGlobalCardDb::CloseDatabase();
    // The old host still holds the pointer to the frame closed above, so an empty one replaces it.
    SetCardDbHost(CardDbHost());
    plat::StringTables::Instance().Clear();
    ::unsetenv("VAULT_LOG");
  }
  void OpenFrame() {
    frame_ = new CMainFrame(doc_, wxNullIcon, folder_.Path());
    ASSERT_TRUE(frame_->CreatedOk());
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), frame_});
    frame_->SetSize(1100, 760);
    frame_->Show();
    Settle();
    CDocRequest all;
    // The folder is asked for by its name from the string table, not by an id, so the main strings
    // must be loaded before this runs.
    all.kind = kReqChooseFolder;
    all.folderName = plat::LoadStr(14535);
    doc_.ApplyRequest(all);
    Settle();
  }
  void CloseFrame() {
    // Nothing happens without a frame, so TearDown() can call this whether or not the test opened
    // one.
    if (!frame_) return;
    // A top-level window is deleted only after pending events are handled; settling here completes
    // that while doc_, which the frame uses, still exists.
    CloseAndSettle(frame_);
    frame_ = nullptr;
  }
  // Sends the menu event straight to the frame's handler, with no menu opened. The handler has run
  // when ProcessEvent() returns, and Settle() then takes care of the events it queued.
  void Command(int command) {
    wxCommandEvent event(wxEVT_MENU, res::CommandId(command));
    event.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(event);
    Settle();
  }
  // Columns 1 (cards) and 2 (page) take turns on the right side. Both widths are tested, so a
  // state with both columns open, or both closed, counts as neither.
  bool CardColumnShown() const {
    return frame_->MainSplitter()->ColumnWidth(1) > 0 && frame_->MainSplitter()->ColumnWidth(2) == 0;
  }
  bool PageColumnShown() const {
    return frame_->MainSplitter()->ColumnWidth(2) > 0 && frame_->MainSplitter()->ColumnWidth(1) == 0;
  }
  wxString UserPane() const { return frame_->GetStatusBar()->GetStatusText(1); }
  // Gives null when the role has no pane or one of another class.
  CCardsExploreView* List() const {
    return dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList));
  }
  // A new object over the two account files, independent of the frame's Account(). It shows what
  // is on disk once Load() is called, and Save() plants an account for the next start.
  CSavedAccount SavedAccount() const { return CSavedAccount(folder_ / "UserMgr.dat", folder_ / "account.key"); }
  // A log that does not exist reads as an empty string, the same as no calls.
  std::string VaultCalls() const {
    std::ifstream in(folder_ / "vault.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Members are destroyed in reverse order, so the folder with the files goes last, after the
  // document and the reporter.
  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  // While this lives, messages go into a list that tests compare as text, and nobody has to answer
  // a box.
  plat::ScopedReporter scoped_{reporter_};
  CQXCARDDoc doc_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(PageColumnTest, SavedAccountAtStartUpAndLoggingOut) {
  {
    // Saved before OpenFrame(), because the test is about what the window does with an account it
    // finds at start-up.
    CSavedAccount saved = SavedAccount();
    saved.user = L"alice";
    saved.password = L"pw";
    saved.remember = 1;
    ASSERT_EQ(saved.Save(), 1);
  }
  OpenFrame();
  EXPECT_EQ(UserPane(), wxString::FromUTF8("用户:alice"));
  EXPECT_TRUE(CardColumnShown()) << "the card column replaces the login page";
  ASSERT_NE(frame_->Account(), nullptr);
  EXPECT_EQ(frame_->Account()->IsLoggedIn(), 1);
  // Drops start-up messages, so the comparison below sees those of the log-out alone.
  reporter_->Clear();
  Command(res::kCmdLogout);
  EXPECT_EQ(UserPane(), "");
  EXPECT_EQ(reporter_->Texts(), std::vector<std::wstring>{L"已经清空您的帐号与密码信息!!"});
  // Read again from disk: the log-out must have cleared the stored account, not just the one in
  // memory. Load() still succeeds, so the files stay readable.
  CSavedAccount after = SavedAccount();
  ASSERT_EQ(after.Load(), 1);
  EXPECT_EQ(after.IsLoggedIn(), 0);
  // 32817 gives the right side back to the login page.
  Command(res::kCmdLogin);
  EXPECT_TRUE(PageColumnShown());
}

TEST_F(PageColumnTest, PrintRefusalsAndPreview) {
  OpenFrame();
  frame_->ShowCardList();
  Settle();
  // Rows arrive in the background, and the selection further down can only mark rows that are
  // already in the list.
  for (int i = 0; i < 300 && List()->Filling(); ++i) Pump(5);
  reporter_->Clear();
  // This machine's print system: without a default printer, print and preview refuse.
  SetDefaultPrinterCheck(nullptr);
  // Whether a default printer exists depends on the machine, so the refusals are checked only
  // where there is none.
  if (!HasDefaultPrinter()) {
    Command(res::kCmdPrintCard);
    Command(res::kCmdPrintPreview);
    EXPECT_EQ(reporter_->Texts(),
              std::vector<std::wstring>(2, L"系统没有默认的打印机,请在'控制面板'中添加"));
    EXPECT_EQ(frame_->PrintPending(), 1);
  }
  reporter_->Clear();
  // From here on a printer is claimed, so the rest runs the same on every machine.
  SetDefaultPrinterCheck([] { return true; });
  // Row -1 stands for all rows. The last argument names the state bits to change and the middle
  // one their new value, so 0 deselects everything.
  List()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  Command(res::kCmdPrintPreview);
  EXPECT_EQ(reporter_->Texts(), std::vector<std::wstring>{L"请先选择要打印的名片"});
  reporter_->Clear();
  List()->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Command(res::kCmdPrintPreview);
  Pump(300);
  EXPECT_TRUE(reporter_->Texts().empty());
  EXPECT_EQ(frame_->PrintLayout().Cards().size(), 2u);
  wxPreviewFrame* preview = nullptr;
  // The command returns no window, so the preview is looked up by class among the top-level
  // windows.
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* p = dynamic_cast<wxPreviewFrame*>(w)) preview = p;
  ASSERT_NE(preview, nullptr);
  Screenshot(preview, "print_preview");
  preview->Close(true);  // as the user closes it: the frame gives back what it disabled
  Settle();
}

class LoginPageTest : public PageColumnTest {
 protected:
  void SetUp() override {
    PageColumnTest::SetUp();
    // Must come before OpenFrame(), so that the frame finds the page column registered when it
    // builds its panes.
    RegisterPageColumn();
  }
  CTestHtmlCode* Find() const {
    for (wxWindow* w : frame_->MainSplitter()->GetChildren())
      if (auto* page = dynamic_cast<CTestHtmlCode*>(w)) return page;
    return nullptr;
  }
  // Waits for the web view to finish loading `url`'s page.
  bool Loaded(CTestHtmlCode* page, const std::wstring& prefix) {
    return WaitFor([&] {
      // Both halves are needed: an idle view may still show the previous page, and the new address
      // can appear while its page is loading. rfind(prefix, 0) == 0 means "starts with", so an
      // address with a query after the prefix also matches.
      return !page->Web()->IsBusy() && page->Web()->GetCurrentURL().ToStdWstring().rfind(prefix, 0) == 0;
    });
  }
  void Run(CTestHtmlCode* page, const std::string& script) {
    // The call returns before the script has run; pumping afterwards gives the page time to run it
    // and send its messages.
    page->Web()->RunScriptAsync(wxString::FromUTF8(script));
    Pump(500);
  }
};

TEST_F(LoginPageTest, LoginFromTheLocalPage) {
  OpenFrame();
  reporter_->Clear();  // the capture library isn't there
  CTestHtmlCode* page = Find();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->Web(), nullptr);
  ASSERT_TRUE(Loaded(page, CTestHtmlCode::LocalPageUrl()));
  EXPECT_TRUE(PageColumnShown());
  EXPECT_TRUE(page->OnLocalPage());
  ScreenShotOfDisplay("login_page");
  std::vector<int> commands;
  // Skip() passes the command on, so the program's own handler still gets it and the test only
  // listens.
  frame_->Bind(wxEVT_MENU, [&commands](wxCommandEvent& e) { commands.push_back(32795); e.Skip(); },
               res::CommandId(res::kCmdNetBackup));
  frame_->Account()->pending = CSavedAccount::kBackup;

  const auto submit = [&](const char* user, const char* password) {
    // The values are pasted into single-quoted script strings, so they must not contain quotes or
    // backslashes. requestSubmit() raises the form's submit event, which a plain submit() would
    // not.
    Run(page, std::string("document.getElementById('username').value='") + user +
                  "';document.getElementById('password').value='" + password +
                  "';document.getElementById('login').requestSubmit();");
  };
  // Refused: the message, no saved account, still on the page.
  ::setenv("VAULT_CONNECT", "1", 1);
  // VAULT_CONNECT decides the outcome: 1 leads to the refusal here, and 0 below to the network
  // message although the password is the right one.
  submit("张三", "wrong");
  ASSERT_TRUE(WaitFor([&] { return !reporter_->Texts().empty(); }));
  EXPECT_EQ(reporter_->Texts(), std::vector<std::wstring>{L"用户名或密码不正确,登陆不成功!"});
  EXPECT_TRUE(PageColumnShown());
  EXPECT_FALSE(fs::exists(folder_ / "UserMgr.dat"));
  // Without this the next WaitFor() would end at once on the old message.
  reporter_->Clear();
  // Unreachable.
  ::setenv("VAULT_CONNECT", "0", 1);
  submit("张三", "right-password");
  ASSERT_TRUE(WaitFor([&] { return !reporter_->Texts().empty(); }));
  EXPECT_EQ(reporter_->Texts(), std::vector<std::wstring>{L"无法连接网络"});
  reporter_->Clear();
  ::unsetenv("VAULT_CONNECT");
  // Success: the user in the status bar, the card list, the saved account, the waiting backup.
  submit("张三", "right-password");
  ASSERT_TRUE(WaitFor([&] { return CardColumnShown(); }));
  EXPECT_TRUE(reporter_->Texts().empty());
  EXPECT_EQ(UserPane(), wxString::FromUTF8("用户:张三"));
  // The waiting backup is started exactly once, and pending falls back to 0 so that it is not
  // started again.
  EXPECT_EQ(commands, std::vector<int>{32795});
  EXPECT_EQ(frame_->Account()->pending, 0);
  CSavedAccount saved = SavedAccount();
  ASSERT_EQ(saved.Load(), 1);
  EXPECT_EQ(saved.user, L"张三");
  EXPECT_EQ(saved.password, L"right-password");
}

TEST_F(LoginPageTest, NoticePageShownAndItCannotLogIn) {
  TempProgramFolder serverRoot;
  NoticeServer server(serverRoot.Path());
  ASSERT_GT(server.Port(), 0);
  server.Put("notice/today.html",
             "<html><head><meta charset='utf-8'></head><body><h1>本周通知</h1></body></html>");
  const std::wstring address = server.Url(L"/notice/today.html");
  // Narrowing the address character by character works because it is plain ASCII. The value 2 in
  // close lets the notice appear; the next test has 1 and expects none.
  server.Put("ad/adcheck.jsp", "<ret><close>2</close><addr>" + std::string(address.begin(), address.end()) +
                                   "</addr></ret>");
  // The profile has to name the server before OpenFrame(), since the page looks for a notice
  // without further prompting.
  plat::AppProfile().WriteString(L"WEB", L"noticehost", server.Host());
  plat::AppProfile().WriteString(L"WEB", L"notices", L"k1");
  OpenFrame();
  reporter_->Clear();
  CTestHtmlCode* page = Find();
  ASSERT_NE(page, nullptr);
  wxString loadError;
  page->Web()->Bind(wxEVT_WEBVIEW_ERROR, [&loadError](wxWebViewEvent& e) {
    loadError += e.GetURL() + ": " + e.GetString() + "\n";
    e.Skip();
  });
  wxString history;
  for (auto type : {wxEVT_WEBVIEW_NAVIGATING, wxEVT_WEBVIEW_LOADED, wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED})
    page->Web()->Bind(type, [&history, page](wxWebViewEvent& e) {
      history += wxString::Format("%d %s | current %s\n", static_cast<int>(e.GetEventType()), e.GetURL(),
                                  page->Web()->GetCurrentURL());
      e.Skip();
    });
  ASSERT_TRUE(WaitFor([&] { return page->NoticeDone(); }));
  ASSERT_TRUE(WaitFor([&] { return !page->NoticeShown().empty(); }));
  EXPECT_EQ(page->NoticeShown(), address);
  EXPECT_TRUE(PageColumnShown());
  // The view's address shows the notice as soon as its load starts; the notice is there once
  // the view has said it finished loading it.
  ASSERT_TRUE(WaitFor([&] { return page->NoticeLoaded(); })) << page->Web()->GetCurrentURL() << " " << loadError
                                                             << history;
  ASSERT_TRUE(Loaded(page, address)) << page->Web()->GetCurrentURL() << " " << loadError;
  ScreenShotOfDisplay("notice_page");
  EXPECT_FALSE(page->OnLocalPage());
  // The notice page hands over a login form: ignored.
  Run(page, "window.webkit.messageHandlers.pallwick.postMessage('EVENT_LOGIN\\nusername=x&password=right-password');");
  // An empty log shows that the form did not get as far as the backup library.
  EXPECT_EQ(VaultCalls(), "");
  for (const std::wstring& text : reporter_->Texts()) ADD_FAILURE() << "message: " << wxString(text) << "\n" << history;
  // Its link back to the cards works.
  page->Web()->LoadURL(wxString(server.Url(L"/whatever/EVENT_SHOWLIST")));
  ASSERT_TRUE(WaitFor([&] { return CardColumnShown(); }));
}

TEST_F(LoginPageTest, NoNoticeForClose1) {
  TempProgramFolder serverRoot;
  NoticeServer server(serverRoot.Path());
  const std::string address = "http://127.0.0.1:" + std::to_string(server.Port()) + "/n.html";
  server.Put("n.html", "<html><body>n</body></html>");
  server.Put("ad/adcheck.jsp", "<ret><close>1</close><addr>" + address + "</addr></ret>");
  plat::AppProfile().WriteString(L"WEB", L"noticehost", server.Host());
  plat::AppProfile().WriteString(L"WEB", L"notices", L"k1");
  OpenFrame();
  CTestHtmlCode* page = Find();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(WaitFor([&] { return page->NoticeDone(); }));
  frame_->ShowCardList();
  // Gives a notice time to turn up before its absence is checked.
  Pump(200);
  EXPECT_EQ(page->NoticeShown(), L"");
  EXPECT_TRUE(CardColumnShown());
  EXPECT_NE(server.Requests().find("GET /ad/adcheck.jsp?s=k1&softname=pallwick"), std::string::npos);
  // The notice must not even be requested, which is stricter than not being shown.
  EXPECT_EQ(server.Requests().find("n.html"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // There is no application macro here, so the app object is set by hand before wxEntryStart()
  // looks for one.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  // The result is kept because the toolkit is shut down before the process returns it.
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
