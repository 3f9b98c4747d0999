// The main window's network backup commands with the real backup library against the loopback
// test service: the status texts and bar, the per-card reloads, the folders a restore adds,
// the hand-over to the login page, and the failures shown in the status bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include "account/saved_account.h"
#include "app/page_column.h"
#include "app/view_panes.h"
#include "carddb/global_card_db.h"
#include "gui_helpers.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"
#include "res/resources.h"
#include "service_fixture.h"
#include "shell/main_frame.h"
#include "shell/net_backup.h"
#include "shell/panes.h"
#include "shell/progress_bar.h"
#include "shell/splitter.h"
#include "ui/library_bindings.h"
#include "views/button_strip.h"
#include "views/card_list_view.h"
#include "webpage/login_view.h"

namespace fs = std::filesystem;

namespace {

// Waits up to 30 s for `done` to hold, handling events meanwhile.
template <class Predicate>
bool WaitFor(Predicate done) {
  return PumpUntil(done, 30000);
}

// The total comes before the position in the argument list, the reverse of how the bar prints
// them: `Record(2224, 2235, 3, 1)` is step 1 of 3 and shows as "1 / 3". A card id of 0 stands for
// a record that concerns no single card.
BackupStatusCopy Record(int event, int job, int range, int position, int cardId = 0,
                        const wchar_t* text = L"") {
  BackupStatusCopy s;
  s.eventCode = event;
  s.jobKind = job;
  s.rangeTotal = range;
  s.rangeDone = position;
  s.cardId = cardId;
  s.messageText = text;
  return s;
}

// Each test gets its own temporary program folder, database and profile. The order inside a test
// matters: `UseService` first, then `AddCard` for cards the list should already hold, then
// `OpenFrame`, because the frame picks up the service address and fills its list while it opens.
class NetBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CopyFromBuild("kelva.mdb");
    folder_.CopyFromBuild("res");
    folder_.CopyFromBuild("login.html");
    fs::create_directories(folder_ / "Image");
    fs::copy_file(TempProgramFolder::BuildProgramFolder() / "VaultLinkU.so", folder_ / "VaultLinkU.so");
    ASSERT_TRUE(res::LoadMainStrings());
    plat::OpenAppProfile(folder_ / "profile.ini");
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    // There is no window yet, so the host gets a null one; `OpenFrame` sets the host again once
    // the frame exists.
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    RegisterViewPanes();
    RegisterPageColumn();
  }
  // Runs even when an assertion in `SetUp` failed, so it must cope with a frame that was never
  // opened. The frame goes first, while the database and host its views work with are still in
  // place. The rest is process-wide state that would otherwise carry over into the next test.
  void TearDown() override {
    CloseFrame();
    for (PaneKind kind : {PaneKind::kButtonStrip, PaneKind::kFolderPanel, PaneKind::kBrowseLayout,
                          PaneKind::kEditLayout, PaneKind::kPageColumn})
      RegisterPane(kind, nullptr);
    CGlobalCardDb::CloseDatabase();
    SetCardDbHost(CardDbHost());
    plat::StringTables::Instance().Clear();
  }
  // The library reads the service's address from its settings when the frame binds it.
  void UseService(const std::wstring& url) {
    // The address is pasted into the XML as it stands, without escaping, so it must not contain
    // characters such as `&` or `<`.
    folder_.WriteFile("CBackupConfig.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cbackupconfig>\r\n"
                      "<database>kelva.mdb</database>\r\n<webservice>" + plat::WideToUtf8(url) +
                          "</webservice>\r\n<imagefolder>Image</imagefolder>\r\n<md5>abc</md5>\r\n"
                          "</cbackupconfig>\r\n");
  }
  // Puts a card with just a name into folder 1 and returns the id that `InsertCard` wrote into the
  // record. The check is an `EXPECT` because gtest's `ASSERT` macros work only in functions
  // returning void.
  int AddCard(const wchar_t* name) {
    CCardRecord card;
    card.FolderIds = {1};
    CFieldEntry e;
    e.Contents = name;
    card.Entries[kCatName].push_back(e);
    EXPECT_EQ(CGlobalCardDb::InsertCard(card), 1);
    return card.CardID;
  }
  // A null password leaves the account as the frame loaded it, which is how a test reaches the
  // login page. A failed `ASSERT` here only leaves this helper; the calling test carries on.
  void OpenFrame(const wchar_t* password) {
    frame_ = new CMainFrame(doc_, wxNullIcon, folder_.Path());
    ASSERT_TRUE(frame_->CreatedOk());
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), frame_});
    frame_->SetSize(1100, 760);
    frame_->Show();
    Settle();
    // The login is filled in directly, before the list is shown and before any command can ask for
    // it.
    if (password) {
      frame_->Account()->user = L"alice";
      frame_->Account()->password = password;
      frame_->Account()->remember = 1;
    }
    frame_->ShowCardList();
    Settle();
    // Filling goes on after `ShowCardList` returns, so row counts and row lookups are steady only
    // from here on.
    ASSERT_TRUE(WaitFor([&] { return !List()->Filling(); }));
  }
  // Clearing the pointer makes a second call harmless: a test may close its frame itself and
  // `TearDown` then finds nothing left to do.
  void CloseFrame() {
    if (!frame_) return;
    CloseAndSettle(frame_);
    frame_ = nullptr;
  }
  void Command(int command) {
    // `ProcessEvent` runs the handler before it returns, so a test can check what the handler set
    // at once, such as `NetStarting` or pane 2, without pumping events.
    wxCommandEvent event(wxEVT_MENU, res::CommandId(command));
    event.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(event);
  }
  // Waits until the command's start is over and then for the job's end.
  bool JobEnded(int job) {
    if (!WaitFor([&] { return !frame_->NetStarting(); })) return false;
    // The last record stays readable after a job, so the job kind is compared too: the end of a
    // backup does not pass for the end of a restore. The link must also be idle, since the finish
    // record alone does not show that the library is done. Each of the two waits has its own 30 s
    // limit.
    return WaitFor([&] {
      const BackupStatusCopy& s = frame_->LastBackupStatus();
      return s.eventCode == kBackupJobFinished && s.jobKind == job && !frame_->BackupLink()->IsOngoing();
    });
  }
  std::wstring Pane(int pane) const { return frame_->GetStatusBar()->GetStatusText(pane).ToStdWstring(); }
  CCardsExploreView* List() const {
    return dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList));
  }
  // Reads the database file through a connection of its own, so the result is what was stored and
  // not what a view displays. The column name is spliced into the SQL because names cannot be
  // bound as parameters; pass literals only. A result of -999 means the row could not be read.
  int Column(const char* column, int cardId) const {
    plat::db::Connection db;
    plat::db::Recordset rs;
    if (!db.Open(folder_ / "kelva.mdb") ||
        !db.Query(std::string("SELECT ") + column + " FROM main WHERE cardID = ?", {int64_t{cardId}}, rs) ||
        rs.IsEOF())
      return -999;
    return rs.GetInt(column);
  }
  int BackupState(int cardId) const { return Column("backupstatus", cardId); }
  int ServerId(int cardId) const { return Column("backupid", cardId); }
  int Count(const std::vector<std::string>& ops, const char* op) const {
    return static_cast<int>(std::count(ops.begin(), ops.end(), op));
  }

  // Members are destroyed in reverse order, so the folder outlasts the document. `reporter_` must
  // stay ahead of `scoped_`, which is built from it.
  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  CQXCARDDoc doc_;
  CMainFrame* frame_ = nullptr;
};

// What a single record asks of the window, whatever job produced it.
TEST_F(NetBackupTest, StatusRecordEffects) {
  // In the rows below, 2225 starts a job, 2224 reports progress, 2226 ends it and 2227 asks for
  // folders; 2234 is a backup and 2235 a restore. The first row's text comes from 30720 / 1024 =
  // 30 KB and 30720 * 100 / 60000 = 51.2, cut to 51%. A restore with the same counts keeps the
  // plain "30720 / 60000". A record with a card id asks for a reload of that card, with 1 for a
  // backup and 2 for a restore.
  struct Case {
    BackupStatusCopy record;
    BackupStatusEffect::BarAction bar;
    const wchar_t* barText;
    const wchar_t* pane;  // null: pane 2 untouched
    int reloadId, reloadWhat;
    bool addFolders;
  } cases[] = {
      {Record(2224, 2234, 60000, 30720, 0, L"a.jpg"), BackupStatusEffect::kBarUpdate,
       L"30KB,已完成:51%", L"备份中:a.jpg", 0, 0, false},
      {Record(2224, 2235, 60000, 30720, 0, L"8K / 58K"), BackupStatusEffect::kBarUpdate,
       L"30720 / 60000", L"恢复中:8K / 58K", 0, 0, false},
      {Record(2224, 2234, 50000, 25000, 7), BackupStatusEffect::kBarUpdate, L"25000 / 50000",
       L"备份中:", 7, 1, false},
      {Record(2224, 2235, 3, 1, 12, L"x"), BackupStatusEffect::kBarUpdate, L"1 / 3", L"恢复中:x", 12,
       2, false},
      {Record(2225, 2234, 4, 0), BackupStatusEffect::kBarCreate, L"0 / 4", L"开始备份:", 0, 0, false},
      {Record(2225, 2235, 4, 0), BackupStatusEffect::kBarCreate, L"0 / 4", L"开始恢复:", 0, 0, false},
      {Record(2226, 2234, 4, 4, 0, L"done"), BackupStatusEffect::kBarFinish, L"", L"结束备份:done",
       0, 0, false},
      {Record(2226, 2235, 4, 4, 0, L"done"), BackupStatusEffect::kBarFinish, L"", L"恢复结束:done",
       0, 0, false},
      {Record(2227, 2235, 0, 0), BackupStatusEffect::kBarNone, L"", nullptr, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.record.eventCode << "/" << c.record.jobKind << " "
                                      << c.record.rangeDone << "/" << c.record.rangeTotal);
    // The effect is worked out from the record alone, so no frame is opened in this test.
    const BackupStatusEffect e = DescribeBackupStatus(c.record);
    EXPECT_EQ(e.bar, c.bar);
    // A finish row has no meaningful bar text; its empty string in the table is just a filler and
    // is not compared.
    if (c.bar != BackupStatusEffect::kBarFinish) {
      EXPECT_EQ(e.barText, c.barText);
    }
    EXPECT_EQ(e.setPane, c.pane != nullptr);
    if (c.pane) {
      EXPECT_EQ(e.paneText, c.pane);
    }
    EXPECT_EQ(e.reloadCardId, c.reloadId);
    EXPECT_EQ(e.reloadWhat, c.reloadWhat);
    EXPECT_EQ(e.addFolders, c.addFolders);
  }
}

// Records through the frame's queue: the bar in pane 3 lives from start to finish, its text as
// the record asks; a progress or finish record without a start changes only the texts.
TEST_F(NetBackupTest, StatusBarFollowsQueuedRecords) {
  // The records are fed in by hand and no job is started, so nothing has to answer at this
  // address.
  UseService(L"http://127.0.0.1:1/none");
  OpenFrame(L"secret");
  const auto send = [&](const BackupStatusCopy& r) {
    // The raw record only borrows the text from `r`, which lives until the lambda returns. The
    // callback queues its work, and `Settle` lets the frame handle it before the next check.
    BackupStatus raw{r.eventCode, r.jobKind, r.rangeTotal, r.rangeDone, r.cardId, r.messageText.c_str()};
    MainFrameBackupStatusCallback(&raw);
    Settle();
  };
  auto* strip = dynamic_cast<CCardPressButtonView*>(doc_.Panes().ButtonStrip());
  ASSERT_NE(strip, nullptr);
  const auto caption = [&] { return strip->Button(CCardPressButtonView::kBackup)->GetLabel().ToStdWstring(); };
  send(Record(2224, 2234, 10, 3, 0, L"x"));
  EXPECT_EQ(frame_->BackupProgress(), nullptr);
  EXPECT_EQ(Pane(2), L"备份中:x");
  // The second round starts with no bar because the first one's finish removed it, so both rounds
  // test the creation of a bar.
  for (int job : {2234, 2235}) {
    SCOPED_TRACE(job);
    send(Record(2225, job, 60000, 0));
    ASSERT_NE(frame_->BackupProgress(), nullptr);
    EXPECT_EQ(Pane(3), L"0 / 60000");
    // Only a backup turns the strip's button into a cancel button; a restore leaves its caption
    // alone.
    EXPECT_EQ(caption(), job == 2234 ? L"取消备份" : L"网上备份");
    send(Record(2224, job, 60000, 30720));
    EXPECT_EQ(Pane(3), job == 2234 ? L"30KB,已完成:51%" : L"30720 / 60000");
    send(Record(2226, job, 60000, 60000, 0, L"ok"));
    EXPECT_EQ(frame_->BackupProgress(), nullptr);
    EXPECT_EQ(caption(), L"网上备份");
    EXPECT_EQ(Pane(2), job == 2234 ? L"结束备份:ok" : L"恢复结束:ok");
  }
}

// Backing up all cards: pane 2 tells each step, a second command meanwhile is ignored, the
// strip's button reads "取消备份" while the job runs and "网上备份" after, and every card's
// backup mark is refreshed.
TEST_F(NetBackupTest, BackupRunsWithTheStoredLogin) {
  TestService service;
  ASSERT_TRUE(service.Ready());
  UseService(service.BackupUrl());
  const int cards[] = {AddCard(L"张伟"), AddCard(L"李娜")};
  OpenFrame(L"secret");
  auto* strip = dynamic_cast<CCardPressButtonView*>(doc_.Panes().ButtonStrip());
  ASSERT_NE(strip, nullptr);
  Command(res::kCmdNetBackup);
  EXPECT_EQ(Pane(2), L"验证企业码");
  EXPECT_TRUE(frame_->NetStarting());
  Command(res::kCmdNetRestore);  // ignored while the first starts
  // `JobEnded` is not used here because the wait must accept either kind of job. Had the restore
  // run instead, the next check would report the wrong kind rather than a timeout.
  ASSERT_TRUE(WaitFor([&] {
    const BackupStatusCopy& s = frame_->LastBackupStatus();
    return s.eventCode == kBackupJobFinished && !frame_->BackupLink()->IsOngoing();
  }));
  EXPECT_EQ(frame_->LastBackupStatus().jobKind, kBackupJobUpload);
  EXPECT_EQ(strip->Button(CCardPressButtonView::kBackup)->GetLabel(), wxString::FromUTF8("网上备份"));
  // `rfind` with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(Pane(2).rfind(L"结束备份:", 0), 0u) << Pane(2);
  EXPECT_EQ(frame_->BackupProgress(), nullptr);
  const auto ops = service.Ops();
  EXPECT_EQ(Count(ops, "Login"), 1);
  EXPECT_EQ(Count(ops, "GetCardList"), 0) << "no restore ran";
  for (int id : cards) {
    SCOPED_TRACE(id);
    EXPECT_NE(BackupState(id), 0);
    // The id stored in `backupid` is the key under which the service holds the card, so this ties
    // the local row to its copy on the server.
    EXPECT_FALSE(service.ServerCard(ServerId(id)).empty());
  }

  // The list's backup of its selected cards sends the selected card again, and only that one.
  const auto sent = [&] { return Count(service.Ops(), "AddCard") + Count(service.Ops(), "UploadCard"); };
  const int sentBefore = sent();
  CCardRecord first;
  first.CardID = cards[0];
  int row = -1;
  ASSERT_TRUE(List()->FindCardRow(first, row));
  // Item -1 addresses every row, so any earlier selection is cleared before the one row is
  // selected.
  List()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  frame_->BackupSelectedCards();
  ASSERT_TRUE(JobEnded(kBackupJobUpload));
  // Two cards exist, so a backup of the whole list would add 2 here.
  EXPECT_EQ(sent(), sentBefore + 1);
  EXPECT_NE(BackupState(cards[0]), 0);
}

// A restore appends each restored card once and lets the folder panel show the new folder.
TEST_F(NetBackupTest, RestoreAppendsEachCardOnceAndAddsFolders) {
  TestService service({"New1"},
                      {"card\t201\t<carddetail><folder>New1</folder><f i=\"0\" c=\"1\">Ann</f>"
                       "<i1>0</i1><i2>0</i2></carddetail>",
                       "card\t202\t<carddetail><folder>New1</folder><f i=\"0\" c=\"1\">Bob</f>"
                       "<i1>0</i1><i2>0</i2></carddetail>"});
  ASSERT_TRUE(service.Ready());
  UseService(service.BackupUrl());
  OpenFrame(L"secret");
  // Taken after `OpenFrame` has waited for the list to fill; otherwise rows still arriving would
  // be counted as restored ones.
  const long before = List()->GetItemCount();
  Command(res::kCmdNetRestore);
  ASSERT_TRUE(JobEnded(kBackupJobDownload));
  EXPECT_EQ(List()->GetItemCount(), before + 2);
  EXPECT_EQ(Pane(2).rfind(L"恢复结束:", 0), 0u) << Pane(2);
  bool shown = false;
  int id = 0;
  std::wstring name;
  // Walks the panel's entries until `FolderEntry` returns false; once the name has been found,
  // `shown` stays true.
  for (size_t i = 0; doc_.Panes().FolderList()->FolderEntry(i, id, name); ++i) shown = shown || name == L"New1";
  EXPECT_TRUE(shown);
}

// Without a saved password the login page comes first; its login then runs the pending job.
TEST_F(NetBackupTest, NoSavedPasswordGoesThroughTheLoginPage) {
  TestService service;
  ASSERT_TRUE(service.Ready());
  UseService(service.BackupUrl());
  const int card = AddCard(L"张伟");
  OpenFrame(nullptr);
  Command(res::kCmdNetBackup);
  Settle();
  EXPECT_EQ(frame_->Account()->pending, CSavedAccount::kBackup);
  EXPECT_EQ(frame_->MainSplitter()->ColumnWidth(1), 0) << "the login page replaces the list";
  EXPECT_EQ(Count(service.Ops(), "Login"), 0);
  CTestHtmlCode* page = nullptr;
  // The page is found by its type among the splitter's children.
  for (wxWindow* w : frame_->MainSplitter()->GetChildren())
    if (auto* p = dynamic_cast<CTestHtmlCode*>(w)) page = p;
  ASSERT_NE(page, nullptr);
  // Hands the form's data straight to the page's core, as a submitted login form would, so no page
  // has to be drawn or clicked.
  ASSERT_TRUE(page->Core().FormPosted(L"file:///login.html#EVENT_LOGIN",
                                      "username=alice&password=secret", true));
  ASSERT_TRUE(JobEnded(kBackupJobUpload));
  EXPECT_EQ(frame_->Account()->pending, CSavedAccount::kNone);
  EXPECT_FALSE(service.ServerCard(ServerId(card)).empty());
}

// A command while a job runs is left alone: the job goes on and pane 2 never claims the
// network is gone.
TEST_F(NetBackupTest, CommandWhileAJobRunsIsIgnored) {
  TestService service;
  ASSERT_TRUE(service.Ready());
  // Must be set before the command, so that it already applies when the card is sent, whichever of
  // the two operations carries it.
  service.Control("AddCard=silence:1\nUploadCard=silence:1\n");
  UseService(service.BackupUrl());
  AddCard(L"张伟");
  OpenFrame(L"secret");
  Command(res::kCmdNetBackup);
  // Both conditions are needed: `NetStarting` is also false when a start has failed, and only the
  // running link shows that a job is there to be disturbed.
  ASSERT_TRUE(WaitFor([&] { return !frame_->NetStarting() && frame_->BackupLink()->IsOngoing(); }));
  for (int command : {res::kCmdNetRestore, res::kCmdNetBackup}) {
    Command(command);
    EXPECT_FALSE(frame_->NetStarting());
    EXPECT_NE(Pane(2), L"无法连接网络!");
  }
  ASSERT_TRUE(JobEnded(kBackupJobUpload));
  EXPECT_EQ(Pane(2).rfind(L"结束备份:", 0), 0u) << Pane(2);
  // A single login and no card list request show that neither extra command reached the service.
  EXPECT_EQ(Count(service.Ops(), "Login"), 1);
  EXPECT_EQ(Count(service.Ops(), "GetCardList"), 0);
}

// Failures end in pane 2 and start nothing.
TEST_F(NetBackupTest, FailuresShownInTheStatusBar) {
  TestService service;
  ASSERT_TRUE(service.Ready());
  struct Case {
    std::wstring url;
    const wchar_t* password;
    const wchar_t* pane;
  } cases[] = {
      {L"http://127.0.0.1:1/Jbybbaly/services/Backup", L"secret", L"无法连接网络!"},
      {service.BackupUrl(), L"wrong", L"用户或密码不正确"},
  };
  // Each case needs a new frame, because a changed address takes effect only when a frame binds
  // the library.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pane);
    UseService(c.url);
    OpenFrame(c.password);
    Command(res::kCmdNetBackup);
    // Waits only for the start to end; no job follows, so `JobEnded` would run into its time
    // limit.
    ASSERT_TRUE(WaitFor([&] { return !frame_->NetStarting(); }));
    EXPECT_EQ(Pane(2), c.pane);
    EXPECT_EQ(frame_->BackupLink()->IsOngoing(), 0);
    CloseFrame();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The application object must be set before `wxEntryStart`, and wxWidgets must be running before
  // the first test creates a window. gtest goes first so that its own flags are gone from `argv`
  // when wxWidgets parses it.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  // The result is kept so that wxWidgets can be shut down before returning it. `wxEntryCleanup`
  // also deletes the application object, so nothing here does.
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
