// The phone book over AT commands against a scripted phone on a pseudo-terminal: model and
// character set, capacities, import, the export's commands, and the number and name rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "exchange/phone.h"
#include "exchange/system_backends.h"
#include "plat/profile.h"
#include "phone_cards.h"
#include "scripted_backends.h"
#include "scripted_phone.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace exchange;

namespace {

std::string Gbk(const std::wstring& s) { return *plat::WideToCodePage(s, "GBK"); }


// Members are destroyed from the bottom up, so the phone stops its thread and closes its terminal
// first, and keep_ puts the factories back last.
class PhoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(TempProgramFolder::SourceRoot() / "data/mobile.ini", folder_ / "mobile.ini");
    ASSERT_TRUE(plat::OpenAppProfile(folder_ / "profile.ini"));
    // The path is known from the phone's constructor on, so the profile can name the port before
    // the phone's thread runs.
    plat::AppProfile().WriteString(L"APPLATION", L"PhonePort", plat::Utf8ToWide(phone_.Path()));
    // The flag is set through a free function and outlives a book: connecting to the 8850 turns it
    // on, so each test starts from off.
    SetUcs2Names(false);
    phone_.Start();
  }
  // Static, so that its address fits the block's callback; with no fixture object to hand, it
  // collects into a static list.
  static int Store(CCardImportParams&, CCardRecord& card) {
    stored.push_back(card);
    return 1;
  }

  scripted::KeepBackends keep_;
  TempProgramFolder folder_;
  ScriptedPhone phone_;
  // Keeps its cards from one test to the next, so a test that imports clears it first.
  static inline std::vector<CCardRecord> stored;
};

TEST_F(PhoneTest, ConnectsSetsTheModelsCharacterSetAndReadsCapacities) {
  for (int i = 1; i <= 10; ++i) phone_.SetEntry("SM", i, "1380000000" + std::to_string(i % 10), "x");
  CPhoneBook book(FastTiming());
  ASSERT_EQ(book.Connect(), 1);
  EXPECT_EQ(book.Model(), L"8850");
  EXPECT_EQ(book.CharacterSet(), L"UCS2");
  EXPECT_TRUE(Ucs2Names());
  EXPECT_EQ(book.Used(L"sm"), 10);
  EXPECT_EQ(book.Total(L"SM"), 250);
  EXPECT_EQ(book.Total(L"ME"), 100);
  EXPECT_EQ(book.UsedSum(true, true), 10);
  EXPECT_EQ(book.TotalSum(true, true), 350);
  // The phone matches these commands by exact spelling, so the list pins their mixed case as well
  // as their order: each memory is selected before its figures are asked for.
  EXPECT_EQ(phone_.Commands(), (std::vector<std::string>{"AT+CGMM", "AT+CSCS=UCS2",
                                                         "at+CPBS=\"SM\"", "at+CPBS?",
                                                         "at+CPBS=\"ME\"", "at+CPBS?"}));
}

TEST_F(PhoneTest, ConnectFailsWithoutDeviceIniOrAnswer) {
  {
    plat::AppProfile().WriteString(L"APPLATION", L"PhonePort", L"");
    CPhoneBook book(FastTiming());
    EXPECT_EQ(book.Connect(), 0);  // no device: the IrDA socket, which isn't there
    EXPECT_FALSE(book.Connected());
    plat::AppProfile().WriteString(L"APPLATION", L"PhonePort", plat::Utf8ToWide(phone_.Path()));
  }
  {
    fs::rename(folder_ / "mobile.ini", folder_ / "mobile.off");
    CPhoneBook book(FastTiming());
    EXPECT_EQ(book.Connect(), 0);
    fs::rename(folder_ / "mobile.off", folder_ / "mobile.ini");
  }
  {
    // A phone that never answers: the model query gives up after its bounded reads.
    phone_.silent = true;
    PhoneTiming t = FastTiming();
    // Cuts the wait from 1500 ms to 100 ms, so that a few reads in vain stay well under the limit
    // of 5 s.
    t.lineWait = 100ms;
    CPhoneBook book(t);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(book.Connect(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // One command in the log means the query wasn't sent again; the phone logs a command before it
    // decides to stay silent.
    EXPECT_EQ(phone_.CommandsStarting("AT+CGMM").size(), 1u);
  }
}

TEST_F(PhoneTest, ImportsBothMemoriesFromAnswersInBursts) {
  phone_.SetEntry("ME", 1, "13812345678", "5F204E09");     // 张三
  phone_.SetEntry("ME", 3, "010-12345678", "674E56DB");    // 李四
  phone_.SetEntry("SM", 5, "+8613812345678", "738B4E94");  // 王五
  CPhoneBook book(FastTiming());
  ASSERT_EQ(book.Connect(), 1);
  stored.clear();
  CCardImportParams block;
  block.importCard = &Store;
  CountingProgress progress;
  ASSERT_EQ(book.ReadAll(7, true, true, block, &progress), 1);
  ASSERT_EQ(stored.size(), 3u);
  struct Expect {
    const wchar_t* name;
    int32_t category;
    const wchar_t* number;
    int32_t index;
  };
  // Cards come memory by memory, ME before SM, and by rising slot. An ME entry carries its bare
  // slot as index, a SIM entry 100000 more, so slot 5 gives 100005. A number that isn't a mobile
  // one, such as 010-12345678, lands under the telephone category.
  const Expect expected[] = {{L"张三", kCatMobile, L"13812345678", 1},
                             {L"李四", kCatTelephone, L"010-12345678", 3},
                             {L"王五", kCatMobile, L"+8613812345678", 100005}};
  for (size_t i = 0; i < 3; ++i) {
    const CCardRecord& card = stored[i];
    ASSERT_EQ(card.Entries[kCatName].size(), 1u) << i;
    EXPECT_EQ(card.Entries[kCatName][0].Contents, expected[i].name);
    ASSERT_EQ(card.Entries[static_cast<size_t>(expected[i].category)].size(), 1u) << i;
    EXPECT_EQ(card.Entries[static_cast<size_t>(expected[i].category)][0].Contents,
              expected[i].number);
    EXPECT_EQ(card.MobileIndex, expected[i].index);
    EXPECT_EQ(card.SourceWhere, L"8850手机");
    EXPECT_EQ(card.FolderIds, (std::vector<uint32_t>{7}));
  }
  // The bar runs over the used entries, 2 + 1, and not over the 3 + 5 slots that are read to find
  // them.
  EXPECT_EQ(progress.upper_, 3);
  EXPECT_EQ(progress.pos, 3);
  // The phone memory stops once its two entries are found.
  EXPECT_EQ(phone_.CommandsStarting("AT+CPBR=").size(), 3u + 5u);
}

TEST_F(PhoneTest, AppendWritesEachNumberIntoTheNextFreeSlot) {
  phone_.SetEntry("SM", 1, "139", "x");
  CPhoneBook book(FastTiming());
  ASSERT_EQ(book.Connect(), 1);
  CountingProgress progress;
  book.progress = &progress;
  std::vector<std::wstring> labels;
  book.showLabel = [&](const std::wstring& l) { labels.push_back(l); };
  ASSERT_EQ(book.PrepareExport({kCatName, kCatMobile, kCatTelephone}, L"SM", 0), 1);
  phone_.ClearCommands();
  // Cleaning turns the numbers into 13812345678 and 86101234. The second one gets the name with a
  // 1 appended, which is the 0031 at the end of its hex.
  EXPECT_EQ(book.WriteCard(NumberCard(L"张三", L"138 1234-5678", L"+86 (10) 1234")), 1);
  EXPECT_EQ(book.WriteCard(NumberCard(L"", L"13900000000", L"")), 0);  // no name
  // Counts numbers, not cards: two from the first card, none from the refused one.
  EXPECT_EQ(book.WrittenCount(), 2);
  EXPECT_EQ(phone_.CommandsStarting("AT+CPBW="),
            (std::vector<std::string>{"AT+CPBW=2,\"13812345678\",129,\"5F204E09\"",
                                      "AT+CPBW=3,\"86101234\",129,\"5F204E090031\""}));
  // Slots 1 and 2 probed for the first number, slot 3 for the second.
  EXPECT_EQ(progress.pos, 3);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0], L"正在查找手机空存储位置...");
  EXPECT_EQ(labels[1], L"正在导出...");
}

TEST_F(PhoneTest, PlainNamesCantBreakTheWriteCommand) {
  phone_.SetModel("NSE-5");
  CPhoneBook book(FastTiming());
  ASSERT_EQ(book.Connect(), 1);
  EXPECT_FALSE(Ucs2Names());
  EXPECT_EQ(book.CharacterSet(), L"GSM");
  ASSERT_EQ(book.PrepareExport({kCatName, kCatMobile}, L"ME", 0), 1);
  phone_.ClearCommands();
  // The quotes are dropped, and the carriage return and line feed become a space each. A quote
  // left in would end the name early, and a carriage return would end the whole command.
  EXPECT_EQ(book.WriteCard(NumberCard(L"张\"三\"\r\nx", L"13812345678", L"")), 1);
  EXPECT_EQ(book.WriteCard(NumberCard(L"张三", L"13812345679", L"")), 1);
  EXPECT_EQ(phone_.CommandsStarting("AT+CPBW="),
            (std::vector<std::string>{"AT+CPBW=1,\"13812345678\",129,\"" + Gbk(L"张三  x") + "\"",
                                      "AT+CPBW=2,\"13812345679\",129,\"" + Gbk(L"张三") + "\""}));
  EXPECT_EQ(phone_.EntryName("ME", 1), Gbk(L"张三  x"));
}

TEST_F(PhoneTest, UpdateWritesACardBackIntoItsOwnSlot) {
  CPhoneBook book(FastTiming());
  ASSERT_EQ(book.Connect(), 1);
  // The last argument, 1, asks for an update; the append tests pass 0.
  ASSERT_EQ(book.PrepareExport({kCatName, kCatMobile}, L"SM", 1), 1);
  phone_.ClearCommands();
  // The card's index picks memory and slot, whatever memory was prepared: 100005 is slot 5 of SM,
  // 7 is slot 7 of ME.
  EXPECT_EQ(book.WriteCard(NumberCard(L"张三", L"13812345678", L"", 100005)), 1);
  EXPECT_EQ(book.WriteCard(NumberCard(L"李四", L"13812345670", L"", 7)), 1);
  EXPECT_EQ(book.WriteCard(NumberCard(L"王五", L"13812345671", L"", 0)), 0);  // not from a phone
  EXPECT_EQ(book.WriteCard(NumberCard(L"赵六", L"", L"010", 100006)), 0);     // no mobile number
  // The whole log is compared, so it also shows that the two refused cards sent nothing, not even
  // a memory selection.
  EXPECT_EQ(phone_.Commands(),
            (std::vector<std::string>{"at+CPBS=\"SM\"", "AT+CPBW=5,\"13812345678\",129,\"5F204E09\"",
                                      "at+CPBS=\"ME\"", "AT+CPBW=7,\"13812345670\",129,\"674E56DB\""}));
}

class Label : public IProgressLabel {
 public:
  void SetText(const std::wstring& text) override { texts.push_back(text); }
  std::vector<std::wstring> texts;
};

TEST_F(PhoneTest, TheWizardsReachThePhoneThroughTheirInterface) {
  // Replaces the factories for the whole program; keep_ in the fixture restores them afterwards.
  UseSystemBackends();
  std::shared_ptr<IPhoneBook> phone = MakePhoneBook(folder_.Path().wstring());
  ASSERT_TRUE(phone->Connect());
  EXPECT_TRUE(phone->Connected());
  EXPECT_EQ(phone->Total(kSimMemory), 250);
  CountingProgress progress;
  Label label;
  phone->SetExportProgress(&progress, &label);
  ASSERT_TRUE(phone->PrepareExport({kCatName, kCatMobile}, kPhoneMemory, kPhoneAppend));
  EXPECT_EQ(phone->WriteCard(NumberCard(L"张三", L"13812345678", L"")), 1);
  EXPECT_EQ(phone_.EntryName("ME", 1), "5F204E09");
  EXPECT_EQ(progress.pos, 1);
  EXPECT_EQ(label.texts.size(), 2u);
  EXPECT_TRUE(phone->ReReadCapacities());
  EXPECT_EQ(phone->Used(kPhoneMemory), 1);
  phone->Disconnect();
  EXPECT_FALSE(phone->Connected());
}

TEST(PhoneRules, MobileNumbersCleanNumbersAndUcs2) {
  // Eleven digits starting with 138 or 139 pass, bare or after +86 or 0. Ten digits, a start of
  // 12, a landline number, another country code and a prefix of 86 without its plus fail.
  const std::pair<const wchar_t*, bool> mobiles[] = {
      {L"13812345678", true},      {L"+8613812345678", true}, {L"013912345678", true},
      {L"010-12345678", false},    {L"1381234567", false},    {L"+8601012345678", false},
      {L"12345678901", false},     {L"+4413812345678", false}, {L"", false},
      {L"86-13812345678", false}};
  for (auto [number, mobile] : mobiles) EXPECT_EQ(IsMobileNumber(number), mobile) << number;

  // Digits, * and # stay; the plus, spaces, brackets and hyphens go.
  EXPECT_EQ(CleanPhoneNumber(L"+86 (138) 1234-5678"), L"8613812345678");
  EXPECT_EQ(CleanPhoneNumber(L"*#06#"), L"*#06#");
  // 25 digits are cut to the first 20.
  EXPECT_EQ(CleanPhoneNumber(L"1234567890123456789012345"), L"12345678901234567890");

  EXPECT_EQ(EncodeUcs2Hex(L"张三"), L"5F204E09");
  EXPECT_EQ(EncodeUcs2Hex(L"A\U0001F600"), L"0041D83DDE00");  // a surrogate pair
  // Each of these characters takes four hex digits, so 300 would need 1200; the limit of 1024
  // leaves room for 256.
  EXPECT_EQ(EncodeUcs2Hex(std::wstring(300, L'x')).size(), 1024u);
  EXPECT_EQ(DecodeUcs2Hex(L"5F204E09"), L"张三");
  EXPECT_EQ(DecodeUcs2Hex(L"0041D83DDE00"), L"A\U0001F600");
  EXPECT_EQ(DecodeUcs2Hex(L"5F204E0"), L"张");  // digits left over are dropped
}

}  // namespace
