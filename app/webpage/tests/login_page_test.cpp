// The login page's logic with a scripted backup library, and the notice check against a
// loopback HTTP server.
#include <gtest/gtest.h>

#include <fstream>

#include "account/saved_account.h"
#include "notice_server.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "temp_program_folder.h"
#include "ui/library_bindings.h"
#include "webpage/login_page.h"

namespace fs = std::filesystem;

namespace {

// Lends the page the fixture's account and library binding, and records the status text, card list
// calls and commands for the tests to compare.
class Host : public ILoginPageHost {
 public:
  Host(CSavedAccount& account, std::unique_ptr<CVaultLinkBinding>& link) : account_(account), link_(link) {}
  CSavedAccount* Account() override { return &account_; }
  CVaultLinkBinding* BackupLink() override { return link_.get(); }
  BackupStatusCallback StatusCallback() override { return nullptr; }
  void SetUserStatus(const std::wstring& text) override { status = text; }
  void ShowCardList() override { ++cardLists; }
  void SendCommand(int command) override { commands.push_back(command); }
  std::wstring status;
  int cardLists = 0;
  std::vector<int> commands;

 private:
  CSavedAccount& account_;
  // Refers to the fixture's pointer itself, because host_ is built while link_ is still empty;
  // SetUp fills it later and BackupLink() reads the value of the moment.
  std::unique_ptr<CVaultLinkBinding>& link_;
};

class LoginPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy and the folder override come before the binding is made, because the binding is
    // given no path of its own.
    fs::copy_file(SCRIPTED_VAULTLINK_PATH, folder_ / "VaultLinkU.so");
    plat::SetProgramFolderOverride(folder_.Path());
    ::setenv("VAULT_LOG", (folder_ / "vault.log").c_str(), 1);
    link_ = std::make_unique<CVaultLinkBinding>();
    ASSERT_TRUE(link_->IsBound());
  }
  void TearDown() override {
    link_.reset();
    plat::ClearProgramFolderOverride();
    // The environment outlives the fixture: a leftover "0" would fail the logins of a later test
    // in the same process, while an unset variable counts as a yes.
    for (const char* name : {"VAULT_LOG", "VAULT_CONNECT", "VAULT_INIT"}) ::unsetenv(name);
  }
  // Returns the calls logged since it was last asked, because it deletes the log after reading; a
  // log not yet written reads as empty.
  std::string Calls() {
    std::ifstream in(folder_ / "vault.log");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(folder_ / "vault.log");
    return all;
  }

  // Order matters: account_ takes its paths from folder_, and host_ refers to account_ and link_,
  // so it is declared last.
  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  std::unique_ptr<CVaultLinkBinding> link_;
  CSavedAccount account_{folder_ / "UserMgr.dat", folder_ / "key"};
  Host host_{account_, link_};
};

// Each row gets one step further than the row before, and the logged calls show that the page
// stops at the first refusal: connection, initialisation, then login.
TEST_F(LoginPageTest, FailedLoginsLeaveTheSavedAccountAlone) {
  struct Case {
    const char* what;
    const char* connect;
    const char* init;
    const char* body;
    std::wstring message;
    std::string calls;
  };
  const Case cases[] = {
      {"unreachable", "0", "1", "username=bob&password=right-password", L"无法连接网络", "CheckConnect\n"},
      {"initialisation refused", "1", "0", "username=bob&password=right-password",
       L"用户名或密码不正确,登陆不成功!", "CheckConnect\nInitialize\n"},
      {"wrong password", "1", "1", "username=bob&password=wrong",
       L"用户名或密码不正确,登陆不成功!", "CheckConnect\nInitialize\nLogin\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("VAULT_CONNECT", c.connect, 1);
    ::setenv("VAULT_INIT", c.init, 1);
    account_.user = L"saved";
    account_.password = L"saved-pw";
    account_.remember = 1;
    // A waiting backup is set up so the checks below can tell that a refused login neither runs it
    // nor drops it.
    account_.pending = CSavedAccount::kBackup;
    reporter_->Clear();
    CLoginPageCore page(host_);
    // True means that the post was taken as a login attempt, not that the login succeeded.
    EXPECT_TRUE(page.FormPosted(L"file:///x/login.html/EVENT_LOGIN", c.body, true));
    EXPECT_EQ(reporter_->Texts(), std::vector<std::wstring>{c.message});
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(account_.user, L"saved") << "posted values enter only after a successful login";
    EXPECT_EQ(account_.password, L"saved-pw");
    EXPECT_EQ(account_.pending, CSavedAccount::kBackup) << "still waiting for a login";
    EXPECT_FALSE(fs::exists(folder_ / "UserMgr.dat"));
    EXPECT_TRUE(host_.commands.empty());
    EXPECT_EQ(host_.cardLists, 0);
  }
  // The refused login is not remembered.
  EXPECT_EQ(account_.remember, 0);
}

TEST_F(LoginPageTest, SuccessSavesTheAccountShowsTheCardsAndRunsThePendingCommand) {
  // Two rounds tie the pending actions to their commands: kBackup must send 32795 and kRestore
  // 32796.
  for (auto [pending, command] : {std::pair{CSavedAccount::kBackup, 32795}, std::pair{CSavedAccount::kRestore, 32796}}) {
    host_.commands.clear();
    account_.Clear();
    account_.pending = pending;
    CLoginPageCore page(host_);
    // UTF-8 form values, percent-escaped as the page sends them.
    ASSERT_TRUE(page.FormPosted(L"EVENT_LOGIN", "username=%E5%BC%A0%E4%B8%89&password=right-password&C1=On", true));
    EXPECT_TRUE(reporter_->Texts().empty());
    // The escapes decode as UTF-8: E5 BC A0 is U+5F20 and E4 B8 89 is U+4E09, the two characters
    // expected here.
    EXPECT_EQ(host_.status, L"用户:张三");
    EXPECT_EQ(account_.user, L"张三");
    EXPECT_EQ(account_.password, L"right-password");
    EXPECT_EQ(account_.remember, 1);
    EXPECT_EQ(account_.pending, CSavedAccount::kNone);
    EXPECT_EQ(host_.commands, std::vector<int>{command});
    // A second object on the same two files shows that the account reached the disk and can be
    // read back, not just that account_ holds it.
    CSavedAccount saved(folder_ / "UserMgr.dat", folder_ / "key");
    ASSERT_EQ(saved.Load(), 1);
    EXPECT_EQ(saved.user, L"张三");
    EXPECT_EQ(saved.password, L"right-password");
  }
  // One list per login: the counter is not reset between the two rounds.
  EXPECT_EQ(host_.cardLists, 2);
  // Without a pending action no command follows.
  host_.commands.clear();
  CLoginPageCore page(host_);
  ASSERT_TRUE(page.FormPosted(L"EVENT_LOGIN", "username=a&password=right-password", true));
  EXPECT_TRUE(host_.commands.empty());
}

TEST_F(LoginPageTest, FieldsKeepTheirLastValueAndOnlyTheLocalPageLogsIn) {
  CLoginPageCore page(host_);
  ASSERT_TRUE(page.FormPosted(L"EVENT_LOGIN", "username=carl&password=right-password", true));
  // Empties the log, so that the comparison below sees the second login alone.
  Calls();
  // A later post without the password logs in with the one posted before.
  ASSERT_TRUE(page.FormPosted(L"EVENT_LOGIN", "username=dora", true));
  EXPECT_EQ(account_.user, L"dora");
  EXPECT_EQ(account_.password, L"right-password");
  EXPECT_EQ(Calls(), "CheckConnect\nInitialize\nLogin\n");
  // From a notice page, to another action, or without a body: nothing at all.
  EXPECT_FALSE(page.FormPosted(L"http://ads.example/EVENT_LOGIN", "username=eve&password=right-password", false));
  EXPECT_FALSE(page.FormPosted(L"EVENT_LOGINX", "username=eve&password=right-password", true));
  EXPECT_FALSE(page.FormPosted(L"EVENT_LOGIN", "", true));
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(account_.user, L"dora");

  // The event name has to end the address: it counts after a # or a longer path, but not with one
  // more letter, as in EVENT_SHOWLISTS.
  const std::pair<std::wstring, bool> navigations[] = {
      {L"file:///opt/pallwick/login.html#EVENT_SHOWLIST", true},
      {L"http://notice.example/any/thing/EVENT_SHOWLIST", true},
      {L"http://notice.example/EVENT_SHOWLISTS", false},
      {L"http://notice.example/page.html", false},
  };
  for (const auto& [url, showsList] : navigations) {
    // The logins above have raised the counter already, so the difference is compared.
    const int before = host_.cardLists;
    const auto answer = page.BeforeNavigate(url);
    EXPECT_EQ(answer == CLoginPageCore::Navigation::kCancel, showsList);
    EXPECT_EQ(host_.cardLists - before, showsList ? 1 : 0);
  }
  EXPECT_EQ(page.BeforeNavigate(L"file:///x/EVENT_LOGIN"), CLoginPageCore::Navigation::kCancel);
}

// --- notice check ---------------------------------------------------------------------------

class NoticeTest : public ::testing::Test {
 protected:
  std::wstring Fetch(const std::wstring& key = L"k1") {
    std::atomic<bool> cancel{false};
    return FetchNoticeAddress(server_.Host(), key, cancel);
  }
  TempProgramFolder folder_;
  // Declared after folder_ because it serves that folder: it starts once the folder exists and
  // stops before the folder object is destroyed.
  NoticeServer server_{folder_.Path()};
};

TEST_F(NoticeTest, OnlyClose2WithAnAddressAfterItShowsAPage) {
  ASSERT_GT(server_.Port(), 0);
  server_.Put("news/today.html", "<html><body>通知</body></html>");
  const std::wstring page = server_.Url(L"/news/today.html");
  // Narrowing character by character is enough here because the address is plain ASCII.
  const std::string pageUtf8(page.begin(), page.end());
  struct Case {
    const char* what;
    std::string answer;
    bool shown;
  };
  const Case cases[] = {
      {"close 2", "<ret><close>2</close><addr>" + pageUtf8 + "</addr></ret>", true},
      {"close 1", "<ret><close>1</close><addr>" + pageUtf8 + "</addr></ret>", false},
      {"addr before close", "<ret><addr>" + pageUtf8 + "</addr><close>2</close></ret>", false},
      {"no addr", "<ret><close>2</close></ret>", false},
      {"not XML", "<ret><close>2</close", false},
      {"a file address", "<ret><close>2</close><addr>file:///etc/passwd</addr></ret>", false},
      {"a page that isn't there", "<ret><close>2</close><addr>" + pageUtf8 + ".missing</addr></ret>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Put("ad/adcheck.jsp", c.answer);
    EXPECT_EQ(Fetch(), c.shown ? page : L"");
  }
  // The log covers all the rows, so this looks for the pair of requests a shown page needs: the
  // check, then a fetch of the address it named.
  EXPECT_NE(server_.Requests().find("GET /ad/adcheck.jsp?s=k1&softname=pallwick\nGET /news/today.html\n"),
            std::string::npos)
      << server_.Requests();
}

TEST_F(NoticeTest, EmptySettingsOrNoServerFetchNothing) {
  // This answer has close 2 and an address after it, so the empty settings alone must account for
  // the empty results and the empty request log.
  server_.Put("ad/adcheck.jsp", "<ret><close>2</close><addr>" + std::string("http://127.0.0.1:1/") + "</addr></ret>");
  EXPECT_EQ(Fetch(L""), L"");
  std::atomic<bool> cancel{false};
  EXPECT_EQ(FetchNoticeAddress(L"", L"k1", cancel), L"");
  EXPECT_EQ(server_.Requests(), "");
  EXPECT_EQ(FetchNoticeAddress(L"127.0.0.1:1", L"k1", cancel), L"");
}

}  // namespace
