// The PDA suite's record files both ways: GB2312 records read into cards, cards written as
// records that other XML readers decode, the user's folder and the import count.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/mobilex.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using exchange::CMobileXStore;

namespace {

// Returns what the command prints on its standard output, or an empty string if it can't be
// started. The exit status isn't looked at, so a failed command shows up as missing text. The
// command goes through the shell, so callers quote their paths.
std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::wstring W(const fs::path& p) { return plat::Utf8ToWide(p.string()); }

CFieldEntry Entry(const std::wstring& text, int primary) {
  CFieldEntry e;
  e.Contents = text;
  e.IsPrimary = primary;
  return e;
}

class MobileXTest : public ::testing::Test {
 protected:
  // Builds the layout the store expects: MobileX10.xml names the current user, and that user's
  // records lie under 用户用户, the user's name and 电话电话. The name in the file and the folder name
  // have to match for the records to be found.
  void SetUp() override {
    suite_ = folder_ / "suite";
    records_ = suite_ / "用户用户" / "张三" / "电话电话";
    fs::create_directories(records_);
    WriteGb2312(suite_ / "MobileX10.xml", "<users><当前用户>张三</当前用户></users>");
  }
  // Writes an XML text as GB2312 with the suite's declaration, through Python's codec.
  void WriteGb2312(const fs::path& path, const std::string& body) {
    // The text goes through a UTF-8 file instead of the command line, so its quotes and angle
    // brackets never meet the shell. A character that GB2312 lacks makes Python stop with an
    // error, and the assertion then fails.
    folder_.WriteFile("body.xml", body);
    std::string cmd = "python3 -c \"import sys; t=open(sys.argv[1],encoding='utf-8').read(); "
                      "open(sys.argv[2],'wb').write(('<?xml version=\\\"1.0\\\" "
                      "encoding=\\\"GB2312\\\" standalone = \\\"yes\\\"?>'+t).encode('gb2312'))\" '" +
                      (folder_ / "body.xml").string() + "' '" + path.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // Records the card before judging it, so a refused card is in the list too. A card without a
  // name is accepted; the name refused is answered with 0.
  static int Store(CCardImportParams&, CCardRecord& card) {
    stored.push_back(card);
    return card.Entries[kCatName].empty() || card.Entries[kCatName][0].Contents != L"refused";
  }

  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  fs::path suite_, records_;
  static inline std::vector<CCardRecord> stored;
};

TEST_F(MobileXTest, AGb2312RecordBecomesACard) {
  WriteGb2312(records_ / "1.rec",
              "<_RECORD_><姓名>李四</姓名><手机>13900000001;13900000002</手机>"
              "<部门>销售部</部门><QQ>12345</QQ><MSN>li@msn</MSN><其他>x</其他></_RECORD_>");
  CCardRecord card;
  ASSERT_EQ(CMobileXStore::ReadRecordFile(W(records_ / "1.rec"), card), 1);
  ASSERT_EQ(card.Entries[kCatName].size(), 1u);
  EXPECT_EQ(card.Entries[kCatName][0].Contents, L"李四");
  EXPECT_EQ(card.Entries[kCatName][0].IsPrimary, 1);
  EXPECT_EQ(card.Entries[kCatName][0].ContentID, -1);
  ASSERT_EQ(card.Entries[kCatMobile].size(), 2u);  // two numbers in 手机
  EXPECT_EQ(card.Entries[kCatMobile][1].Contents, L"13900000002");
  // 部门 is in the record but isn't read, although cards are written with it. The import test relies
  // on this to get a record that reads back empty.
  EXPECT_TRUE(card.Entries[kCatDepartment].empty());
  ASSERT_EQ(card.Entries[21].size(), 1u);
  EXPECT_EQ(card.Entries[21][0].Contents, L"12345");
  ASSERT_EQ(card.Entries[20].size(), 1u);

  // A malformed file is reported; a file without the record element gives nothing.
  folder_.WriteFile("bad.rec", "<_RECORD_><姓名>x</_RECORD_>");
  CCardRecord none;
  EXPECT_EQ(CMobileXStore::ReadRecordFile(W(folder_ / "bad.rec"), none), 0);
  EXPECT_EQ(reporter_->Texts().size(), 1u);
  WriteGb2312(folder_ / "other.rec", "<other><姓名>x</姓名></other>");
  EXPECT_EQ(CMobileXStore::ReadRecordFile(W(folder_ / "other.rec"), none), 0);
  EXPECT_EQ(none.IsEmpty(), 1);
}

TEST_F(MobileXTest, WrittenRecordsAreGb2312AndHoldTheChosenEntries) {
  CMobileXStore store;
  // Has to come before WriteCard: it finds the current user's folder, and that is where the
  // records go.
  ASSERT_EQ(store.PrepareExport(W(suite_)), 1);
  EXPECT_EQ(store.RecordsFolder(), W(records_));
  CCardRecord card;
  card.CardID = 7;
  card.Entries[kCatName].push_back(Entry(L"王五", 0));
  card.Entries[kCatMobile].push_back(Entry(L"111", 0));
  card.Entries[kCatMobile].push_back(Entry(L"222", 1));  // the primary one is written
  card.Entries[kCatTelephone].push_back(Entry(L"333", 0));
  card.Entries[kCatTelephone].push_back(Entry(L"444", 0));  // none primary: the first
  ASSERT_EQ(store.WriteCard(card), 1);
  ASSERT_EQ(store.WriteCard(card), 1);  // the same card id again gets a name of its own
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(records_)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 2u);

  // Either file will do, since both were written from the same card and the order of the directory
  // listing isn't defined.
  const std::string raw = folder_.ReadFile(fs::relative(files[0], folder_.Path()));
  EXPECT_NE(raw.find("encoding=\"GB2312\""), std::string::npos);
  EXPECT_EQ(raw.find("王五"), std::string::npos);  // not UTF-8 on disk
  // An independent XML reader decodes the file, so a wrong encoding declaration would show up
  // here. Its UTF-8 output can be compared with the literals in this source.
  const std::string utf8 = Output("xmllint --encode UTF-8 '" + files[0].string() + "'");
  EXPECT_NE(utf8.find("<姓名>王五</姓名>"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("<手机>222</手机>"), std::string::npos);
  EXPECT_EQ(utf8.find("111"), std::string::npos);
  EXPECT_NE(utf8.find("<电话>333</电话>"), std::string::npos);
  EXPECT_EQ(utf8.find("444"), std::string::npos);
  EXPECT_LT(utf8.find("<姓名>"), utf8.find("<手机>"));

  // An empty card writes nothing.
  EXPECT_EQ(store.WriteCard(CCardRecord()), 0);
}

TEST_F(MobileXTest, ImportTakesEveryRecordAndCountsTheRefusedOnesOut) {
  WriteGb2312(records_ / "a.rec", "<_RECORD_><姓名>甲</姓名></_RECORD_>");
  WriteGb2312(records_ / "b.rec", "<_RECORD_><姓名>refused</姓名></_RECORD_>");
  // Department and remark alone: written, but read back as an empty card, which is skipped.
  CCardRecord onlyUnread;
  onlyUnread.Entries[kCatDepartment].push_back(Entry(L"部", 0));
  onlyUnread.Entries[kCatRemark].push_back(Entry(L"注", 0));
  // Answers 1, so these two fields are enough to make a card worth writing even though the reader
  // takes neither of them.
  ASSERT_EQ(CMobileXStore::WriteRecordFile(W(records_ / "c.rec"), onlyUnread), 1);
  folder_.WriteFile(fs::relative(records_ / "ignored.txt", folder_.Path()), "x");

  stored.clear();
  CCardImportParams block;
  block.importCard = Store;
  CMobileXStore store;
  // Starts at a value that no count can have, so the expected 2 must have been set by Import.
  int32_t imported = -1;
  ASSERT_EQ(store.Import(W(suite_), 4, block, nullptr, imported), 1);
  // The count starts from the files and not from the cards handed over: a, b and c make three, and
  // b is refused. The empty card from c is never offered to the callback but still counts, so
  // stored also holds two cards, a and b. The .txt file counts nowhere.
  EXPECT_EQ(imported, 2);  // three records, one refused
  ASSERT_EQ(stored.size(), 2u);
  for (const CCardRecord& c : stored) {
    EXPECT_EQ(c.SourceWhere, L"商务联通机软件");
    EXPECT_EQ(c.FolderIds, (std::vector<uint32_t>{4}));
  }
}

// The user's name becomes part of a path, so a name that is empty, is two dots or holds a slash of
// either kind gives no folder. Two current-user elements give none either. The root element is
// called u here and users in SetUp, so its name plays no part.
TEST_F(MobileXTest, UnsafeOrMissingUsersFindNoRecords) {
  struct Case {
    const char* users;
    bool found;
  } cases[] = {
      {"<u><当前用户>张三</当前用户></u>", true},
      {"<u><当前用户>../../etc</当前用户></u>", false},
      {"<u><当前用户>a/b</当前用户></u>", false},
      {"<u><当前用户>a\\b</当前用户></u>", false},
      {"<u><当前用户>..</当前用户></u>", false},
      {"<u><当前用户></当前用户></u>", false},
      {"<u><当前用户>a</当前用户><当前用户>b</当前用户></u>", false},
  };
  for (const Case& c : cases) {
    WriteGb2312(suite_ / "MobileX10.xml", c.users);
    EXPECT_EQ(CMobileXStore::RecordsFolderOf(W(suite_)).empty(), !c.found) << c.users;
  }
  EXPECT_TRUE(CMobileXStore::RecordsFolderOf(W(folder_ / "nowhere")).empty());
  // The refused names above add no report; the single one comes from the folder without a
  // MobileX10.xml.
  EXPECT_EQ(reporter_->Texts().size(), 1u);  // the unreadable user list
}

}  // namespace
