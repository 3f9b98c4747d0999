// Run-time bindings of the sibling libraries, with a stand-in library in a throw-away program
// folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "plat/reporter.h"
#include "plat/strtable.h"
#include "temp_program_folder.h"
#include "ui/library_bindings.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist gives an empty list, the same as a log without calls.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class BindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto table = std::make_shared<plat::StringTable>();
    table->LoadFile(TempProgramFolder::SourceRoot() / "app/res/strings/main.str");
    plat::StringTables::Instance().AddTable("main", table);
    log_ = folder_ / "calls.log";
    setenv("SIBLING_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SIBLING_LOG");
    plat::StringTables::Instance().Clear();
  }
  void Install(const wchar_t* name) {
    fs::copy_file(FAKE_SIBLING_PATH, folder_ / fs::path(name));
  }
  std::vector<std::string> Calls() const { return ReadLines(log_); }

  TempProgramFolder folder_;
  fs::path log_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  // Declared after reporter_ because it is initialised from it; members are built in order of
  // declaration.
  plat::ScopedReporter scoped_{reporter_};
};

TEST_F(BindingsTest, MissingLibrariesAreNamedOnceAndEveryCallAnswersZero) {
  {
    // The inner block destroys the binding before the capture and recognition libraries are tried.
    CVaultLinkBinding backup;
    EXPECT_FALSE(backup.IsBound());
    EXPECT_EQ(backup.IsOngoing(), 0);
    EXPECT_EQ(backup.Upload(), 0);
    EXPECT_EQ(backup.Login(L"user", L"secret"), 0);
    EXPECT_EQ(backup.Initialize(nullptr), 0);
    EXPECT_EQ(backup.DownLoad(1), 0);
  }
  EXPECT_EQ(LoadSnapdesk(), 0);
  EXPECT_EQ(BoundCapDoModal(), nullptr);
  // Freeing a library that was never bound still answers 1.
  EXPECT_EQ(FreeSnapdesk(), 1);
  EXPECT_EQ(LoadRecogate(), 0);
  EXPECT_EQ(FreeRecogate(), 1);

  const auto messages = reporter_->Messages();
  // One message per failed binding, in the order of the attempts. The calls made on the unbound
  // backup object add none.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, L"Can't found VaultLinkU.so");
  EXPECT_EQ(messages[1].text, L"Can't found Snapdesk.so");
  EXPECT_EQ(messages[2].text, L"Can't found Recogate.so");
  for (const auto& m : messages) {
    EXPECT_EQ(m.caption, L"错误");
    EXPECT_EQ(m.flags, plat::kOk);
  }
}

TEST_F(BindingsTest, BackupLibraryConnectsAtBindingAndClosesOnceAtUnbinding) {
  Install(kVaultLinkFile);
  {
    CVaultLinkBinding backup;
    EXPECT_TRUE(backup.IsBound());
    EXPECT_EQ(backup.IsOngoing(), 0);
    EXPECT_EQ(backup.Login(L"user", L"secret"), 1);
    EXPECT_EQ(backup.Login(L"", L""), 0);
    EXPECT_EQ(backup.Test(), 1);
    // entry points the library lacks answer 0
    EXPECT_EQ(backup.CheckConnect(), 0);
    EXPECT_EQ(backup.SetUrl(L"http://127.0.0.1/"), 0);
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ConnectDatabase", "CloseDatabase ongoing=0",
                                               "unload ongoing=0"}));
  EXPECT_TRUE(reporter_->Messages().empty());
}

TEST_F(BindingsTest, UnbindingStopsARunningJobAndWaitsBeforeClosingAndUnloading) {
  Install(kVaultLinkFile);
  {
    CVaultLinkBinding backup;
    ASSERT_EQ(backup.Upload(), 1);
    EXPECT_EQ(backup.IsOngoing(), 1);
  }
  // The job runs on for 200 ms after Stop, so ongoing=0 in the CloseDatabase line shows that
  // unbinding waited for it. Closing at once would have logged ongoing=1.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ConnectDatabase", "Upload", "Stop",
                                               "CloseDatabase ongoing=0", "unload ongoing=0"}));
}

TEST_F(BindingsTest, AJobThatDoesNotStopKeepsTheLibraryLoaded) {
  Install(kVaultLinkFile);
  // Makes the job last 1500 ms after Stop, well past the 100 ms wait set below. The job reads the
  // variable only once it sees the stop flag, so it must stay set until the binding is gone.
  setenv("SIBLING_STUCK", "1", 1);
  // stopWait is shared by all bindings, so the old value is put back for the tests that follow.
  const auto saved = CVaultLinkBinding::stopWait;
  CVaultLinkBinding::stopWait = std::chrono::milliseconds(100);
  {
    CVaultLinkBinding backup;
    ASSERT_EQ(backup.Upload(), 1);
  }
  CVaultLinkBinding::stopWait = saved;
  unsetenv("SIBLING_STUCK");
  // Neither the connection nor the code is taken from under the running job.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ConnectDatabase", "Upload", "Stop"}));
  // A new binding works beside it.
  CVaultLinkBinding again;
  EXPECT_TRUE(again.IsBound());
}

TEST_F(BindingsTest, CaptureLibraryInitialisesAtLoadAndUninitialisesAtFree) {
  Install(kSnapdeskFile);
  EXPECT_EQ(LoadSnapdesk(), 1);
  ASSERT_NE(BoundCapDoModal(), nullptr);
  BoundCapDoModal()(nullptr);
  // a second load replaces the first binding without uninitialising it
  EXPECT_EQ(LoadSnapdesk(), 1);
  EXPECT_EQ(FreeSnapdesk(), 1);
  EXPECT_EQ(BoundCapDoModal(), nullptr);
  // Nothing is bound any more, so this call adds no line to the log.
  EXPECT_EQ(FreeSnapdesk(), 1);
  // The first unload belongs to the binding that the second load replaced, which is why no
  // CapUnInit stands before it. Only the second binding is uninitialised before its unload.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CapInit", "CapDoModal", "unload ongoing=0",
                                               "CapInit", "CapUnInit", "unload ongoing=0"}));
}

TEST_F(BindingsTest, RecognitionFrontEndInitialisedOnceAndReleasedOnce) {
  Install(kRecogateFile);
  EXPECT_EQ(LoadRecogate(), 1);
  // Entries are looked up by their exported name, and the same lookup gives null once the library
  // is freed.
  EXPECT_NE(BoundRecogateEntry("RGAT_Initialize"), nullptr);
  EXPECT_EQ(FreeRecogate(), 1);
  EXPECT_EQ(BoundRecogateEntry("RGAT_Initialize"), nullptr);
  EXPECT_EQ(FreeRecogate(), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"RGAT_Initialize", "RGAT_UnInitialize",
                                               "unload ongoing=0"}));
}

TEST_F(BindingsTest, OneRegionIsForwardedWithTheFrontEndsArgumentOrder) {
  wchar_t answer[kOneRegionAnswerChars];
  // A visible filler tells an untouched buffer from a zero-filled one.
  std::fill(answer, answer + kOneRegionAnswerChars, L'?');
  const short rect[4] = {250, 100, 507, 202};
  // Not bound: nothing is called and the buffer is left alone.
  EXPECT_EQ(RecogniseOneRegion(L"/img.jpg", rect, 11, answer, 4), 0);
  EXPECT_EQ(answer[0], L'?');
  Install(kRecogateFile);
  ASSERT_EQ(LoadRecogate(), 1);
  // The buffer is zero-filled before the call; the language comes before the answer.
  EXPECT_EQ(RecogniseOneRegion(L"/img.jpg", rect, 11, answer, 4), 1);
  EXPECT_EQ(std::wstring(answer), L"<rgat><field>x</field></rgat>");
  EXPECT_EQ(RecogniseOneRegion(L"/img.jpg", rect, 99, answer, 0), 0);
  FreeRecogate();
  EXPECT_EQ(RecogniseOneRegion(L"/img.jpg", rect, 11, answer, 4), 0);
  // The numbers are class, language, the four rectangle values, the path length (8 for /img.jpg)
  // and 1 when the first and the 1024th answer characters were zero on entry. The second line ends
  // in 1 although the buffer still held the first answer, so it is cleared for every forwarded
  // call. The two unbound calls leave no line.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"RGAT_Initialize", "RGAT_RecgOneRegion 11 4 250,100,507,202 8 1",
                                               "RGAT_RecgOneRegion 99 0 250,100,507,202 8 1", "RGAT_UnInitialize",
                                               "unload ongoing=0"}));
}

TEST(BackupStatusTest, CopyOutlivesTheLibrarysRecord) {
  auto text = std::make_unique<wchar_t[]>(16);
  std::wcscpy(text.get(), L"12K / 40K");
  // The total comes before the done count, so 40, 12 matches the text 12K / 40K.
  BackupStatus s{kBackupProgress, kBackupJobDownload, 40, 12, 7, text.get()};
  const BackupStatusCopy c = BackupStatusCopy::From(s);
  // Frees the text before the checks, so a copy that had kept only the pointer would not pass as a
  // real one.
  text.reset();
  EXPECT_EQ(c.eventCode, 2224);
  EXPECT_EQ(c.jobKind, 2235);
  EXPECT_EQ(c.rangeTotal, 40);
  EXPECT_EQ(c.rangeDone, 12);
  EXPECT_EQ(c.cardId, 7);
  EXPECT_EQ(c.messageText, L"12K / 40K");
  s.messageText = nullptr;
  // A null text becomes an empty string.
  EXPECT_EQ(BackupStatusCopy::From(s).messageText, L"");
}

}  // namespace
