// The main program started for real (through the probe host) under a virtual display.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "plat/process.h"
#include "plat/profile.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path ProbePath() { return fs::path(PALLWICK_PROBE_PATH); }

// A file that can't be opened gives an empty list, because getline fails at once; the wait for
// READY further down relies on this while the probe has not written its output yet.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// rfind with position 0 can match only at the start of a line, so this is a starts-with test. The
// prefix is cut off and the order kept: "TRACE startup: skin" becomes "startup: skin".
std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, const std::string& p) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(p, 0) == 0) out.push_back(l.substr(p.size()));
  return out;
}

// Compares whole lines, not parts of them, so callers must spell out prefixes such as "TRACE ".
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Three cards in the delivered empty card database, one of them only in the recycle bin.
void AddCards(const fs::path& file) {
  // A failed ASSERT leaves only this helper; the calling test still goes on.
  ASSERT_TRUE(fs::exists(file));
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error here instead of a new, empty database.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Card 4's only CardOptions row has IsDeleted -1, so of the four rows in main the start is
  // expected to count three ("CARDS 3").
  const char* sql =
      "INSERT INTO main(cardID, firsttime, lasttime) VALUES"
      " (1, '2026-01-02 03:04:05', '2026-01-02 03:04:05'),"
      " (2, '2026-01-02 03:04:05', '2026-01-02 03:04:05'),"
      " (3, '2026-01-02 03:04:05', '2026-01-02 03:04:05'),"
      " (4, '2026-01-02 03:04:05', '2026-01-02 03:04:05');"
      "INSERT INTO Detail(cardID, ClassID, ContentID, Contents, isFirst) VALUES"
      " (1,0,0,'张伟',-1),(1,1,1,'北京星辰科技',-1),(2,0,0,'李娜',-1),(2,1,1,'上海蓝海贸易',-1),"
      " (3,0,0,'John Smith',-1),(3,1,1,'Acme Ltd',-1),(4,0,0,'王芳',-1);"
      "INSERT INTO CardOptions(cardID, OptionID, IsDeleted) VALUES"
      " (1,1,0),(2,2,0),(3,1,0),(4,1,-1);";
  char* error = nullptr;
  // EXPECT rather than ASSERT, so that the free and close below still run when the SQL fails;
  // sqlite3_free accepts the null left by a success.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// The test and the probe are separate processes: paths go in through environment variables, and
// results come back as lines in out_, told apart by their prefix.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = folder_ / "probe.out";
    setenv("PALLWICK_PROBE_FOLDER", folder_.Path().c_str(), 1);
    setenv("PALLWICK_PROBE_OUT", out_.c_str(), 1);
    setenv("CARD_PROFILE_DIR", (folder_ / "profile").c_str(), 1);
    unsetenv("PALLWICK_PROBE_STOP");
  }
  // The environment belongs to the test process and outlives the fixture, so values left here
  // would reach the next test's probe.
  void TearDown() override {
    unsetenv("PALLWICK_PROBE_FOLDER");
    unsetenv("PALLWICK_PROBE_OUT");
    unsetenv("PALLWICK_PROBE_STOP");
  }
  plat::RunResult RunProbe() { return plat::RunAndWait(ProbePath(), {}, 60s, {}, true); }
  // Reads the file again on each call, so a caller can poll it while the probe is still writing.
  std::vector<std::string> Lines() const { return ReadLines(out_); }

  TempProgramFolder folder_{true};
  fs::path out_;
};

TEST_F(StartupTest, StartsInOrderListsAllCardsAndClosesInOrder) {
  AddCards(folder_ / "kelva.mdb");
  const auto run = RunProbe();
  ASSERT_EQ(run.outcome, plat::RunOutcome::kExited);
  EXPECT_EQ(run.exitCode, 0);
  const auto lines = Lines();

  // Compared as a whole list, so an added, missing or swapped trace fails the test; a new step in
  // the start or exit needs its line at the right place here.
  const std::vector<std::string> expected = {
      "startup: cover shown",
      "startup: icon loaded",
      "startup: program folder is current",
      "startup: language",
      "startup: profile",
      "startup: skin",
      "startup: recognition front end",
      "startup: colour depth",
      "startup: single instance",
      "startup: database open",
      "frame: panes created",
      "frame: backup library bound",
      "frame: capture library bound",
      "startup: main frame created",
      "startup: main window shown",
      "startup: all cards listed",
      "startup: network backup posted",
      "startup: done",
      "close: begin",
      "close: backup library released",
      "close: capture library released",
      "exit: database closed",
      "exit: instance lock released",
      "exit: recognition front end released",
      "exit: language released",
      "exit: skin closed",
  };
  EXPECT_EQ(WithPrefix(lines, "TRACE "), expected);

  // The three sibling libraries are not installed: each is named once, in binding order.
  EXPECT_EQ(WithPrefix(lines, "MESSAGE "),
            (std::vector<std::string>{"Can't found Recogate.so | 错误",
                                      "Can't found VaultLinkU.so | 错误",
                                      "Can't found Snapdesk.so | 错误"}));
  EXPECT_TRUE(Contains(lines, "STATE folder=0 name=默认名片夹"));
  EXPECT_TRUE(Contains(lines, "CARDS 3"));
  EXPECT_TRUE(Contains(lines, "TITLE 琪沃斯"));
  // A backup status sent from a job thread reaches the frame as a copy.
  EXPECT_TRUE(Contains(lines, "STATUS 2224 2234 3 / 10"));
  // Three columns: the folder column, and the page column over the rest while nobody is
  // logged in; the card column has no width yet.
  const auto columns = WithPrefix(lines, "COLUMNS ");
  ASSERT_EQ(columns.size(), 1u);
  // Each starting value fails its check below, so a line with fewer than three numbers can't pass
  // unnoticed.
  int c0 = 0, c1 = -1, c2 = 0;
  sscanf(columns[0].c_str(), "%d %d %d", &c0, &c1, &c2);
  EXPECT_EQ(c0, 140);
  EXPECT_EQ(c1, 0);
  EXPECT_GT(c2, 500);
  EXPECT_TRUE(fs::is_directory(folder_ / "Image"));
  EXPECT_TRUE(fs::is_directory(folder_ / "work"));
  EXPECT_TRUE(Contains(lines, "EXIT 0"));
}

TEST_F(StartupTest, LanguageLibraryAndAboutTitleReplaceTheTexts) {
  AddCards(folder_ / "kelva.mdb");
  // The chosen language, "english", names the element whose "main" entry gives the library's file
  // name.
  folder_.WriteFile("language.xml",
                    "<language><language>english</language>"
                    "<english><main>english.str</main></english></language>");
  // Each line is an id, a tab and the text. 54043 turns up as the caption of the messages and as
  // the profile's folder name, 14535 as the name of folder 0.
  folder_.WriteFile("english.str", "54043\tError\n14535\tDefault folder\n");
  folder_.WriteFile("about.xml", "<about><company>C</company><title>Card Keeper</title></about>");
  const auto run = RunProbe();
  ASSERT_EQ(run.outcome, plat::RunOutcome::kExited);
  const auto lines = Lines();
  // The language library is searched first from the fourth step on, before any binding.
  EXPECT_EQ(WithPrefix(lines, "MESSAGE ").front(), "Can't found Recogate.so | Error");
  EXPECT_TRUE(Contains(lines, "STATE folder=0 name=Default folder"));
  EXPECT_TRUE(Contains(lines, "TITLE Card Keeper"));
  // The profile lives under the key named by the same string.
  EXPECT_TRUE(fs::exists(folder_ / "profile" / "Error" / "琪沃斯.ini"));
}

TEST_F(StartupTest, StartResetsTheSearchKindAndPostsTheAutomaticBackup) {
  AddCards(folder_ / "kelva.mdb");
  // With no language.xml written, the folder is named by the built-in text; the language test
  // finds the same file under "Error".
  const fs::path file = folder_ / "profile" / "错误" / "琪沃斯.ini";
  struct Case {
    const char* name;
    int select;  // -1: entry absent
    bool posted;
  };
  // An absent entry is expected to act like 1: the backup is posted unless the entry says 0.
  for (const Case& c : {Case{"absent", -1, true}, Case{"off", 0, false}, Case{"on", 1, true}}) {
    SCOPED_TRACE(c.name);
    // Old traces and an old profile would otherwise carry over from the case before.
    fs::remove(file);
    fs::remove(out_);
    plat::Profile before(file);
    before.WriteInt(L"ModeOption", L"querymod", 5);
    if (c.select >= 0) before.WriteInt(L"BACKUP", L"select", c.select);
    const auto run = RunProbe();
    ASSERT_EQ(run.outcome, plat::RunOutcome::kExited);
    EXPECT_EQ(Contains(Lines(), "TRACE startup: network backup posted"), c.posted);
    plat::Profile after;
    // A fresh object reads what the program left on disk, not the values held by `before`. The
    // default -1 tells a missing entry from one reset from 5 to 0.
    after.Load(file);
    EXPECT_EQ(after.GetInt(L"ModeOption", L"querymod", -1), 0);
  }
}

TEST_F(StartupTest, SecondStartEndsWhileTheFirstRuns) {
  AddCards(folder_ / "kelva.mdb");
  struct Case {
    const char* aboutTitle;
    bool foundByTitle;  // the second start looks for the product name
  };
  // Both cases must end the second start; only bringing the first window forward depends on its
  // title matching the product name.
  for (const Case& c : {Case{"琪沃斯", true}, Case{"Card Keeper", false}}) {
    SCOPED_TRACE(c.aboutTitle);
    folder_.WriteFile("about.xml", std::string("<about><company>C</company><title>") +
                                       c.aboutTitle + "</title></about>");
    const fs::path stop = folder_ / "stop";
    // Leftovers of the previous case would mislead this one: an old stop file could end the first
    // program early, and an old READY line would end the wait before it is up.
    fs::remove(stop);
    fs::remove(out_);
    setenv("PALLWICK_PROBE_OUT", out_.c_str(), 1);
    setenv("PALLWICK_PROBE_STOP", stop.c_str(), 1);
    plat::ChildProcess first;
    // Start returns while the program runs, unlike RunProbe, which waits for the end.
    ASSERT_TRUE(first.Start(ProbePath(), {}, {}, true));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!Contains(Lines(), "READY") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(Contains(Lines(), "READY"));

    const fs::path secondOut = folder_ / "second.out";
    fs::remove(secondOut);
    // The running first program keeps the environment it was started with, so this redirects only
    // the second one; the next case sets the variable back.
    setenv("PALLWICK_PROBE_OUT", secondOut.c_str(), 1);
    const auto second = RunProbe();
    // EXPECT lets the test go on to the stop file, so the first program is still told to end when
    // this fails.
    EXPECT_EQ(second.outcome, plat::RunOutcome::kExited);
    const auto secondLines = ReadLines(secondOut);
    EXPECT_TRUE(Contains(secondLines, "TRACE startup: another instance is running"));
    EXPECT_EQ(Contains(secondLines, "TRACE startup: first window brought forward"),
              c.foundByTitle);
    EXPECT_FALSE(Contains(secondLines, "TRACE startup: database open"));
    EXPECT_FALSE(Contains(secondLines, "TRACE startup: main frame created"));
    // The second start releases what it took, in the exit order.
    EXPECT_TRUE(Contains(secondLines, "TRACE exit: skin closed"));

    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the wait begins.
    std::ofstream(stop).put('x');
    const auto rc = first.Wait(60s);
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 0);
    EXPECT_TRUE(Contains(Lines(), "TRACE exit: skin closed"));
  }
}

TEST_F(StartupTest, LowColourDepthIsRefused) {
  AddCards(folder_ / "kelva.mdb");
  // xvfb-run opens a second display with 8-bit colour, below the 16 bits the message asks for; -a
  // picks a free display number.
  const auto run = plat::RunAndWait("/usr/bin/xvfb-run",
                                    {"-a", "-s", "-screen 0 800x600x8", ProbePath().string()},
                                    60s, {}, true);
  ASSERT_EQ(run.outcome, plat::RunOutcome::kExited);
  const auto lines = Lines();
  // The last message is taken because the recognition front end is bound before the colour check
  // and may have reported its missing library first.
  EXPECT_EQ(WithPrefix(lines, "MESSAGE ").back(),
            "屏幕颜色少于 增强色(16位),请调整屏幕颜色至少为增强色(16位)后再启动kelva 03彩版! | 错误");
  EXPECT_TRUE(Contains(lines, "TRACE startup: colour depth too low"));
  EXPECT_FALSE(Contains(lines, "TRACE startup: database open"));
  EXPECT_FALSE(Contains(lines, "TRACE startup: main frame created"));
}

TEST_F(StartupTest, MissingOrBrokenDatabaseIsReported) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no file
  };
  for (const Case& c : {Case{"missing", nullptr}, Case{"broken", "this is not a card database"}}) {
    SCOPED_TRACE(c.name);
    // The program folder comes with a database, so the "missing" case has to delete it.
    fs::remove(folder_ / "kelva.mdb");
    fs::remove(out_);
    // The text stands where SQLite expects its file header, so the file can't be read as a
    // database.
    if (c.bytes) folder_.WriteFile("kelva.mdb", std::string(c.bytes) + std::string(4096, 'x'));
    const auto run = RunProbe();
    ASSERT_EQ(run.outcome, plat::RunOutcome::kExited);
    const auto lines = Lines();
    const std::string path = (folder_ / "kelva.mdb").string();
    const auto messages = WithPrefix(lines, "MESSAGE ");
    // Guards the unsigned size() - 2 below against wrapping. Counting from the end skips messages
    // about missing libraries that came earlier.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "连接数据库" + path + "失败! | 错误");
    EXPECT_EQ(messages.back(), "连接数据库失败! | 错误");
    EXPECT_FALSE(Contains(lines, "TRACE startup: main frame created"));
    EXPECT_TRUE(Contains(lines, "TRACE exit: skin closed"));
    if (c.bytes) {
      // The unreadable file must keep its first bytes, which shows that no new database was
      // written over it.
      EXPECT_EQ(folder_.ReadFile("kelva.mdb").substr(0, 7), "this is");
    }
  }
}

}  // namespace
