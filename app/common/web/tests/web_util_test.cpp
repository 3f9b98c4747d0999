/*
 * Checks the CWebUtil helpers for searching, saving text, logging, splitting URLs and refusing
 * HTTP schemes. Tests that touch files first create a TempProgramFolder, whose path GetModuleDir
 * then reports, so the log is looked for among the files the test itself writes. Table-driven
 * cases use EXPECT and stream the input, so a failing row is named and the remaining rows still
 * run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "plat/textconv.h"
#include "temp_program_folder.h"
#include "web/web_util.h"

namespace fs = std::filesystem;

namespace {

TEST(WebUtil, ModuleDirHasNoTrailingSeparator) {
  TempProgramFolder folder;
  std::wstring dir = CWebUtil::GetModuleDir();
  EXPECT_EQ(dir, plat::Utf8ToWide(folder.Path().string()));
  EXPECT_NE(dir.back(), L'/');
  EXPECT_EQ(CWebUtil::GetModuleDirOf(nullptr), L"");
}

TEST(WebUtil, FindBytes) {
  const unsigned char data[] = {'a', 'b', 'c', 'a', 'b', 'c', 'd'};
  struct Case {
    std::string pattern;
    size_t length, start;
    // Position counted from the start of the data, not from the start offset: "abc" searched from
    // 1 is found at 3. 0xFFFF means not found.
    std::uint16_t at;
  } cases[] = {
      {"abc", 7, 0, 0},       {"abc", 7, 1, 3},   {"abcd", 7, 0, 3},  {"cd", 7, 5, 5},
      {"cd", 7, 6, 0xFFFF},   {"x", 7, 0, 0xFFFF}, {"abcabcd!", 7, 0, 0xFFFF},  // longer than data
      {"abc", 2, 0, 0xFFFF},  {"d", 7, 99, 0xFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CWebUtil::FindBytes(data, c.length,
                                  reinterpret_cast<const unsigned char*>(c.pattern.data()),
                                  c.pattern.size(), c.start),
              c.at)
        << c.pattern << " from " << c.start;
  }
  // Positions that do not fit the 16-bit result are not reported as some other position.
  std::string big(0x10010, 'a');
  // The only match sits at 0x10010; cut to 16 bits that would be 0x0010, which looks like a valid
  // position.
  big += 'z';
  const unsigned char z = 'z';
  EXPECT_EQ(CWebUtil::FindBytes(reinterpret_cast<const unsigned char*>(big.data()), big.size(),
                                &z, 1, 0),
            0xFFFF);
}

TEST(WebUtil, FindStringAndValue) {
  std::vector<std::wstring> strings = {L"Alpha", L"beta", L"BETA", L"Ärger"};
  // Case is ignored and the first of several matches wins, so index 1 is returned and not 2.
  EXPECT_EQ(CWebUtil::FindString(strings, L"BeTa"), 1);
  EXPECT_EQ(CWebUtil::FindString(strings, L"alpha"), 0);
  EXPECT_EQ(CWebUtil::FindString(strings, L"alph"), -1);
  EXPECT_EQ(CWebUtil::FindString({}, L""), -1);
  EXPECT_EQ(CWebUtil::FindValue({4, 7, 7}, 7), 1);
  EXPECT_EQ(CWebUtil::FindValue({4, 7}, 5), -1);
}

TEST(WebUtil, SaveTextFileOverwritesOnlyExistingFilesFromTheStart) {
  TempProgramFolder folder;
  EXPECT_EQ(CWebUtil::SaveTextFile({}, L"x"), 0);
  EXPECT_EQ(CWebUtil::SaveTextFile(folder / "missing.txt", L"x"), 0);
  EXPECT_FALSE(fs::exists(folder / "missing.txt"));

  folder.WriteFile("old.txt", "0123456789");
  EXPECT_EQ(CWebUtil::SaveTextFile(folder / "old.txt", L"名a"), 1);
  // 名 is U+540D, stored low byte first as 0D 54, and a becomes 61 00. These four bytes replace
  // 0123 and the old tail stays. The explicit length 10 keeps the embedded zero byte from ending
  // the expected string.
  EXPECT_EQ(folder.ReadFile("old.txt"), std::string("\x0D\x54" "a\0" "456789", 10));
}

TEST(WebUtil, WriteLogOnlyWhileTheLogFileExists) {
  TempProgramFolder folder;
  EXPECT_EQ(CWebUtil::WriteLog(L"nothing"), 0);
  EXPECT_FALSE(fs::exists(folder / "FileLog.ini"));

  // An empty file is enough to switch logging on.
  folder.WriteFile("FileLog.ini", "");
  EXPECT_EQ(CWebUtil::WriteLog(L"第一"), 1);
  EXPECT_EQ(CWebUtil::WriteLog(L"second"), 1);
  std::wstring log = plat::Utf16LeToWide(folder.ReadFile("FileLog.ini"));
  std::wregex line(LR"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}  : )");
  std::wsmatch m;
  // Must be an ASSERT, because the position read next means something only after a match.
  ASSERT_TRUE(std::regex_search(log, m, line)) << plat::WideToUtf8(log);
  EXPECT_EQ(m.position(0), 0);
  EXPECT_NE(log.find(L"  : 第一\r\n"), std::wstring::npos);
  EXPECT_TRUE(log.ends_with(L"  : second\r\n"));

  // A log over 1 MiB starts again.
  folder.WriteFile("FileLog.ini", std::string(0x100001, 'x'));
  EXPECT_EQ(CWebUtil::WriteLog(L"fresh"), 1);
  log = plat::Utf16LeToWide(folder.ReadFile("FileLog.ini"));
  // Assigning to log invalidated the iterators held in m, so this search has to refill it before
  // the position is read.
  EXPECT_TRUE(std::regex_search(log, m, line));
  EXPECT_EQ(m.position(0), 0);
  EXPECT_TRUE(log.ends_with(L"  : fresh\r\n"));
  // The old content was 1048577 bytes, so a short result shows it was dropped and not appended to.
  EXPECT_LT(log.size(), 64u);
}

TEST(WebUtil, ParseUrl) {
  struct Case {
    std::wstring url;
    int result;
    std::wstring server, object;
  } cases[] = {
      {L"http://example.com/a/b.asp?x=1&y=2", 1, L"example.com", L"/a/b.asp?x=1&y=2"},
      {L"https://127.0.0.1:8443", 1, L"127.0.0.1", L"/"},
      {L"ftp://files.example.com/pub", 1, L"files.example.com", L"/pub"},
      {L"not a url", 0, L"", L""},
      {L"http://", 0, L"", L""},
  };
  for (const auto& c : cases) {
    // Fresh strings for each row, so a refused URL cannot pass or fail on what an earlier row left
    // behind.
    std::wstring server, object;
    EXPECT_EQ(CWebUtil::ParseUrl(c.url, server, object), c.result) << c.url;
    EXPECT_EQ(server, c.server) << c.url;
    EXPECT_EQ(object, c.object) << c.url;
  }
}

TEST(WebUtil, HttpGetRefusesOtherSchemes) {
  for (const wchar_t* url : {L"ftp://127.0.0.1/x", L"file:///etc/hostname", L"gopher://127.0.0.1/",
                             L"127.0.0.1:1/x", L""}) {
    // Starts true so that the check below proves HttpGet itself cleared it.
    bool ok = true;
    EXPECT_EQ(CWebUtil::HttpGet(url, ok), L"") << url;
    EXPECT_FALSE(ok) << url;
    EXPECT_EQ(CHttpConnection::Open(url), nullptr) << url;
  }
}

TEST(WebUtil, SmallOperations) {
  std::wstring text = L"繁體";
  EXPECT_EQ(CWebUtil::BigToGb(text), 0);
  EXPECT_EQ(CWebUtil::GbToBig(text), 0);
  EXPECT_EQ(text, L"繁體");
  EXPECT_EQ(CWebUtil::GetOsVersionCode(), 0);
  EXPECT_EQ(CWebUtil::LoadStringOrEmpty(0xFFFFFF), L"");
  EXPECT_FALSE(CWebUtil::GetSystemLocale().empty());
  EXPECT_TRUE(std::regex_match(CWebUtil::MakeUniqueId(), std::wregex(LR"(\d{9,14} +\d{1,5})")));
}

}  // namespace
