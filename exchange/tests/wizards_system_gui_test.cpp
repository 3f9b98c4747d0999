// The import and export wizards on screen against this system's own back-ends, driven through
// the sheet's buttons: the phone book over AT commands to a scripted phone on a pseudo-terminal,
// the SIM phone book through the kit to the scripted card behind pcscd, and both vCard stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "exchange/sim_phonebook.h"
#include "exchange/system_backends.h"
#include "exchange/transfer_wizards.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "scripted_backends.h"
#include "scripted_phone.h"
#include "sim_service.h"
#include "temp_program_folder.h"
#include "wizard_driver.h"

namespace fs = std::filesystem;
using exchange::CExportWizard;
using exchange::CImportWizard;
using exchange::CWizardSheet;
using namespace wizard_driver;

namespace {

// Runs whole import and export passes and checks both ends: the cards the program receives and
// what the phone, SIM card or vCard file then holds. The fixture gives each test its own folder
// and profile and points the two global card lists at its own vectors. Import and Export press
// Next from page to page through an optional page hook, then hand back the finish text, the pages
// shown and the progress position. The tests import first and export second against the same
// device or file, so the export meets the entries the import has just read.
constexpr int kImportFinish = 8;
constexpr int kExportFinish = 10;

// Gives the first entry of a category, or an empty string when the category has none, so a missing
// field shows up as a failed comparison. The category is used as an index unchecked.
std::wstring First(const CCardRecord& card, int32_t category) {
  const CFieldEntryList& list = card.Entries[static_cast<size_t>(category)];
  return list.empty() ? std::wstring() : list.front().Contents;
}

class SystemWizardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals point into this fixture, so TearDown clears them before the vectors are
    // destroyed.
    g_imported = &imported_;
    g_toExport = &toExport_;
    fs::copy_file(TempProgramFolder::SourceRoot() / "data/mobile.ini", folder_ / "mobile.ini");
    // A fatal failure in SetUp keeps the test body from running, so no wizard starts without its
    // profile.
    ASSERT_TRUE(plat::OpenAppProfile(folder_ / "profile.ini"));
    // Every factory unset: the wizards' entry point puts this system's back-ends in.
    exchange::Backends() = exchange::ExchangeBackends{};
    exchange::g_phoneConnectWaitMs = 10000;
  }
  void TearDown() override {
    g_imported = nullptr;
    g_toExport = nullptr;
  }

  // Imports from `source` into folder 7 ("客户"); `onPage` may work a page before Next.
  std::wstring Import(int source, const std::function<void(CImportWizard&, int)>& onPage,
                      std::vector<int>* path = nullptr, int32_t* progress = nullptr) {
    // Each call counts its own cards only: in the store test the second import would otherwise end
    // with 1 + 2 = 3 cards instead of 2.
    imported_.clear();
    CCardImportParams block = ImportBlock(folder_.Path());
    std::wstring finish;
    std::vector<int> shown = RunWizard(&block, 2, kImportFinish, [&](CWizardSheet& sheet) {
      auto& w = dynamic_cast<CImportWizard&>(sheet);
      Pick(w.SourceButton(source));
      // The guard bounds the walk, so a wizard that circles between pages ends in a failed
      // expectation and not in a hang.
      for (int guard = 0; guard < 10 && w.ActiveIndex() != kImportFinish; ++guard) {
        const int page = w.ActiveIndex();
        // Chosen before the hook runs, so a hook can still override it. The tests see the choice
        // as folder id 7 in the imported cards.
        if (page == 3) w.FolderChoice()->SetSelection(1);
        if (onPage) onPage(w, page);
        Next(w);
        // Next left the wizard on the same page, so pressing it again is pointless. The finish
        // text is read all the same, and the caller's comparison of text and path reports the
        // stop.
        if (w.ActiveIndex() == page) break;
      }
      finish = w.FinishText();
      if (progress) *progress = w.Progress()->Position();
    });
    if (path) *path = shown;
    return finish;
  }

  // Exports folder 7's cards (toExport_) to `destination`.
  std::wstring Export(int destination, const std::function<void(CExportWizard&, int)>& onPage,
                      std::vector<int>* path = nullptr, int32_t* progress = nullptr) {
    CCardExportParams block = ExportBlock(folder_.Path(), 0, {});
    std::wstring finish;
    std::vector<int> shown = RunWizard(&block, 3, kExportFinish, [&](CWizardSheet& sheet) {
      auto& w = dynamic_cast<CExportWizard&>(sheet);
      // The limit is higher than the import's because the finish page has index 10 here, not 8.
      for (int guard = 0; guard < 12 && w.ActiveIndex() != kExportFinish; ++guard) {
        const int page = w.ActiveIndex();
        if (page == 0) w.FolderList()->CheckItem(1, true);
        if (page == 1) Pick(w.DestinationButton(destination));
        if (onPage) onPage(w, page);
        Next(w);
        if (w.ActiveIndex() == page) break;
      }
      finish = w.FinishText();
      if (progress) *progress = w.Progress()->Position();
    });
    if (path) *path = shown;
    return finish;
  }

  // Declared first, so it is built before SetUp empties the factories and destroyed after every
  // other member.
  scripted::KeepBackends keep_;
  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  std::vector<CCardRecord> imported_, toExport_;
};

TEST_F(SystemWizardsTest, PhoneOnASerialLine) {
  ScriptedPhone phone;
  phone.SetEntry("ME", 1, "13812345678", "5F204E09");   // 张三
  phone.SetEntry("SM", 3, "010-12345678", "674E56DB");  // 李四
  phone.Start();
  plat::AppProfile().WriteString(L"APPLATION", L"PhonePort", plat::Utf8ToWide(phone.Path()));
  // The serial phone book with its waits shortened for the scripted phone.
  exchange::Backends().phoneBook = [](const std::wstring&) {
    return exchange::MakeSerialPhoneBook(FastTiming());
  };

  std::vector<int> path;
  // Starts at -1 so that a position never stored differs from a real 0.
  int32_t progress = -1;
  std::wstring finish = Import(3, [&](CImportWizard& w, int page) {
    if (page == 1) SelectRow(w.ModelPage()->List(), 0);  // 8850
    if (page == 4) {
      Click(w.PhoneBox(), true);
      Click(w.SimBox(), true);
      // The label adds both memories up. The SIM alone shows 250 with 1 used in the export below,
      // which leaves 100 with 1 used for the phone's own memory.
      EXPECT_EQ(w.CapacityText()->GetLabel().ToStdWstring(), L"总容量：350条，已使用2条");
      Screenshot(&w, "system_phone_import_memory");
    }
  }, &path, &progress);
  // Pages 1 and 4, model and memory, come on top of the 0, 3, 7, 8 that the SIM and file imports
  // show.
  EXPECT_EQ(path, (std::vector<int>{0, 1, 3, 4, 7, 8}));
  EXPECT_EQ(finish, L"成功导入2条!");
  EXPECT_EQ(progress, 2);  // one step per entry read
  ASSERT_EQ(imported_.size(), 2u);
  EXPECT_EQ(First(imported_[0], kCatName), L"张三");
  EXPECT_EQ(First(imported_[0], kCatMobile), L"13812345678");
  EXPECT_EQ(imported_[0].MobileIndex, 1);
  EXPECT_EQ(First(imported_[1], kCatName), L"李四");
  // The number decides the category, not the memory it came from: in the SIM card test an entry
  // from the card lands under kCatMobile.
  EXPECT_EQ(First(imported_[1], kCatTelephone), L"010-12345678");
  // SIM entries carry their slot plus 100000, so slot 3 gives 100003, while the phone's slot 1
  // above stays 1. The two memories cannot be confused in one list.
  EXPECT_EQ(imported_[1].MobileIndex, 100003);
  EXPECT_EQ(imported_[1].FolderIds, std::vector<uint32_t>{7});

  // Append to the SIM memory: slots 1 and 2 are free, 3 is taken, 4 is free.
  toExport_ = {Card(L"王五", L"13700000000", L""), Card(L"赵六", L"13600000000", L"010-1234")};
  // Drops the import's traffic, so the check below sees the export's commands alone.
  phone.ClearCommands();
  finish = Export(3, [&](CExportWizard& w, int page) {
    if (page == 3) SelectRow(w.ModelPage()->List(), 0);
    if (page == 4) {
      Pick(w.MemoryButton(1));
      Pick(w.PhoneModeButton(0));
      EXPECT_EQ(w.CapacityText()->GetLabel().ToStdWstring(), L"总容量：250条，已使用1条");
    }
    if (page == 5) Click(w.TelephoneBox(), true);
  }, &path, &progress);
  EXPECT_EQ(path, (std::vector<int>{0, 1, 3, 4, 5, 9, 10}));
  EXPECT_EQ(finish, L"成功导出3条!");
  EXPECT_EQ(progress, 4);  // one step per slot probed, the taken slot 3 too
  // Two cards make three records because the second has two numbers. Its second record loses the
  // hyphen, 010-1234 becoming 0101234, and gets a "1" after the name, the trailing 0031, to tell
  // it from the first.
  EXPECT_EQ(phone.CommandsStarting("AT+CPBW="),
            (std::vector<std::string>{"AT+CPBW=1,\"13700000000\",129,\"738B4E94\"",
                                      "AT+CPBW=2,\"13600000000\",129,\"8D75516D\"",
                                      "AT+CPBW=4,\"0101234\",129,\"8D75516D0031\""}));
  EXPECT_EQ(phone.EntryName("SM", 3), "674E56DB");
  // The streamed text is evaluated only when the expectation fails, so index 0 is never read from
  // an empty list.
  EXPECT_TRUE(reporter_->Texts().empty()) << plat::WideToUtf8(reporter_->Texts()[0]);
}

TEST_F(SystemWizardsTest, SimCardBehindPcscd) {
  const std::string missing = ScriptedSimService::MissingTools();
  if (!missing.empty()) GTEST_SKIP() << "the SIM card needs" << missing;
  ScriptedSimService service;
  // Six free records of 28 bytes, written as 56 hex digits. The 28 given to Start has to match
  // this length.
  std::vector<std::string> records(6, std::string(56, 'f'));
  // 14 bytes of name, then length 07, which counts the type byte and six number bytes. Digits are
  // stored in swapped pairs: 31 08 00 00 00 f0 reads 13800000000, the f being filler.
  records[0] = "416c696365ffffffffffffffffff" "0781" "3108000000f0" "ffffffffffff";  // Alice
  // The leading 80 marks a name in 16-bit characters, and type 91 instead of 81 is what puts the
  // "+" before 8613800000000.
  records[2] = "805f204e09ffffffffffffffffff" "0891" "683108000000f0" "ffffffffff";  // 张三
  std::string error;
  ASSERT_TRUE(service.Start(records, 28, error)) << error;

  std::vector<int> path;
  std::wstring finish = Import(6, nullptr, &path);
  EXPECT_EQ(path, (std::vector<int>{0, 3, 7, 8}));
  EXPECT_EQ(finish, L"成功导入2条!");
  ASSERT_EQ(imported_.size(), 2u);
  EXPECT_EQ(First(imported_[0], kCatName), L"Alice");
  EXPECT_EQ(imported_[0].MobileIndex, 100001);
  EXPECT_EQ(First(imported_[1], kCatName), L"张三");
  EXPECT_EQ(First(imported_[1], kCatMobile), L"+8613800000000");
  EXPECT_EQ(imported_[1].MobileIndex, 100003);
  EXPECT_EQ(imported_[1].FolderIds, std::vector<uint32_t>{7});

  // Append: the free slots 1, 3, 4 and 5 take the numbers in turn.
  toExport_ = {Card(L"王五", L"13700000000", L""), Card(L"赵六", L"13600000000", L"")};
  std::wstring freeText;
  int32_t probed = -1;
  finish = Export(5, [&](CExportWizard& w, int page) {
    if (page == 2) Pick(w.SimModeButton(0));
    if (page == 6) {
      freeText = w.FreeSpacePage()->Label()->GetLabel().ToStdWstring();
      // Read while page 6 is still showing, before Next leaves it.
      probed = w.FreeSpacePage()->Position();
      Screenshot(&w, "system_sim_free_space");
    }
  }, &path);
  EXPECT_EQ(path, (std::vector<int>{0, 1, 2, 5, 6, 9, 10}));
  // Six records less the two taken leave 4, enough for the 2 to export.
  EXPECT_EQ(freeText, L"Sim 卡剩余空间 4 条，要导出的记录数为\n 2 条，继续导出请按下一步");
  EXPECT_EQ(probed, 6);  // every record read once
  EXPECT_EQ(finish, L"成功导出2条!");
  std::vector<std::string> written;
  // The text before the first space of each logged write is its record number.
  for (const std::string& w : service.Writes()) written.push_back(w.substr(0, w.find(' ')));
  EXPECT_EQ(written, (std::vector<std::string>{"2", "4"}));  // slot n is record n + 1

  // Reads the card back through a connection of its own, so the check does not rest on the
  // wizard's report.
  exchange::CSimPhoneBook book;
  ASSERT_EQ(book.Connect(), 0);
  for (auto [slot, name] : {std::pair{1, L"王五"}, std::pair{3, L"赵六"}}) {
    CCardRecord card;
    ASSERT_EQ(book.ReadItem(slot, card), 0);
    EXPECT_EQ(First(card, kCatName), name);
  }
  book.Disconnect();
  EXPECT_TRUE(reporter_->Texts().empty()) << plat::WideToUtf8(reporter_->Texts()[0]);
}

TEST_F(SystemWizardsTest, BothContactStoreFiles) {
  const std::string existing =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nN:张;三;;;\r\nORG:甲公司;销售部\r\n"
      "TEL;TYPE=CELL:13800000000\r\nEMAIL;TYPE=INTERNET:zs@example.com\r\nEND:VCARD\r\n";
  struct Case {
    int button;  // the same on the import's source page and the export's destination page
    const wchar_t* key;
    const char* file;
    const wchar_t* name;  // the address book puts family and given name apart
  } cases[] = {{0, L"MailContactsFile", "mail.vcf", L"张三"},
               {1, L"AddressBookFile", "book.vcf", L"张 三"}};
  for (const Case& c : cases) {
    // Names the vCard file in a failure message, since both stores run through the same lines.
    SCOPED_TRACE(c.file);
    folder_.WriteFile(c.file, existing);
    plat::AppProfile().WriteString(L"APPLATION", c.key,
                                   plat::Utf8ToWide((folder_ / c.file).string()));
    std::vector<int> path;
    EXPECT_EQ(Import(c.button, nullptr, &path), L"成功导入1条!");
    EXPECT_EQ(path, (std::vector<int>{0, 3, 7, 8}));
    ASSERT_EQ(imported_.size(), 1u);
    EXPECT_EQ(First(imported_[0], kCatName), c.name);
    EXPECT_EQ(First(imported_[0], kCatMobile), L"13800000000");
    EXPECT_EQ(First(imported_[0], kCatEmail), L"zs@example.com");
    EXPECT_EQ(imported_[0].FolderIds, std::vector<uint32_t>{7});

    toExport_ = {Card(L"王五", L"13700000000", L"010-1234")};
    EXPECT_EQ(Export(c.button, nullptr, &path), L"成功导出1条!");
    EXPECT_EQ(path, (std::vector<int>{0, 1, 9, 10}));
    const std::string bytes = folder_.ReadFile(c.file);
    // Fatal on purpose: once the old text is known to be a prefix, the file is long enough for the
    // substr below, which would throw on a shorter one.
    ASSERT_EQ(bytes.substr(0, existing.size()), existing);  // appended, nothing rewritten
    const std::string added = bytes.substr(existing.size());
    EXPECT_NE(added.find("FN:王五\r\n"), std::string::npos) << added;
    EXPECT_NE(added.find("13700000000"), std::string::npos) << added;

    // What the wizard wrote imports again.
    EXPECT_EQ(Import(c.button, nullptr), L"成功导入2条!");
    ASSERT_EQ(imported_.size(), 2u);
    // The new card was appended, so it comes second.
    EXPECT_EQ(First(imported_[1], kCatName), L"王五");
    EXPECT_EQ(First(imported_[1], kCatTelephone), L"010-1234");
  }
  EXPECT_TRUE(reporter_->Texts().empty()) << plat::WideToUtf8(reporter_->Texts()[0]);
}

}  // namespace

int main(int argc, char** argv) {
  ScriptedSimService::SocketPath();  // before any PC/SC call of this process
  return RunWizardTests(argc, argv);
}
