// The import and export wizards on screen with scripted back-ends, driven through the sheet's
// buttons: every page path, the refusals with their messages, and the finish texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "exchange/cardswap.h"
#include "exchange/transfer_wizards.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "scripted_backends.h"
#include "wizard_driver.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using exchange::CExportWizard;
using exchange::CImportWizard;
using exchange::CWizardSheet;

namespace {

using namespace wizard_driver;

// Plays the import of an old database. It hands over no card, so the finish text "成功导入3条!"
// expected for source 5 can take its 3 only from the range set here. An empty path answers 0, the
// failure.
int OldVersion(CCardImportParams& block) {
  if (block.oldDatabasePath.empty()) return 0;
  block.progress->SetRange(0, 3);
  return 1;
}

// Runs the real wizards over scripted back-ends. A test fills scripts_, hands Run a function that
// works the sheet from inside its modal loop, and afterwards checks the pages shown, the messages
// in reporter_ and what reached the scripts. The driver's callbacks find the cards through two
// globals, which SetUp points at this fixture.
class WizardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_imported = &imported_;
    g_toExport = &toExport_;
    fs::create_directories(folder_ / "work");
    // Three phone models, the third with an empty name line. The connection test chooses that
    // third row to be refused.
    folder_.WriteFile("mobile.ini", "8850\n0\nGSM\n6618\n1\nUCS2\n\n0\nGSM\n");
    plat::OpenAppProfile(folder_ / "profile.ini");
    scripted::Install(scripts_);
    // Long enough for a scripted phone without delay; the connection test shortens it to reach the
    // timeout, and this line restores it for the next test.
    exchange::g_phoneConnectWaitMs = 10000;
    scripts_.store->contacts = {Card(L"甲", L"13800000001", L""), Card(L"乙", L"", L"010-1")};
    // Four slots with two taken: importing gives two cards, and an export finds slots 1 and 2
    // free.
    scripts_.sim->slots = {{L"丙", L"13900000000"}, {}, {}, {L"丁", L"13700000000"}};
    scripts_.phone->phoneEntries = {{L"戊", L"13600000000"}};
    // One entry in the phone and two on its SIM make the three cards that the import from source 3
    // expects.
    scripts_.phone->simEntries = {{L"己", L"13500000000"}, {L"庚", L"021-5"}};
  }
  void TearDown() override {
    // These hooks are static and may hold references to a test's local variables, so they must not
    // survive it.
    CWizardSheet::onShown = nullptr;
    CWizardSheet::onPageShown = nullptr;
    CWizardSheet::makeThread = nullptr;
    exchange::CChooseMappingDialog::onShown = nullptr;
    // A phone left connecting ends before the scripts go.
    Until([&] { return scripts_.phone->connectsEnded == connectsExpected_; });
    scripted::Uninstall();
    g_imported = nullptr;
    g_toExport = nullptr;
  }

  // Hides the driver's function of the same name, which is why the call below is qualified;
  // without that it would call itself.
  CCardImportParams ImportBlock() {
    CCardImportParams block = wizard_driver::ImportBlock(folder_.Path());
    block.importOldVersion = OldVersion;
    return block;
  }
  CCardExportParams ExportBlock(int mode, std::vector<uint32_t> ids) {
    return wizard_driver::ExportBlock(folder_.Path(), mode, std::move(ids));
  }
  std::vector<int> Run(void* block, unsigned operation,
                       const std::function<void(CWizardSheet&)>& drive) {
    return RunWizard(block, operation, static_cast<int>(finishPage_), drive);
  }

  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  scripted::Scripts scripts_;
  std::vector<CCardRecord> imported_, toExport_;
  // The page on which RunWizard presses Finish instead of Cancel: 8 for the import, while export
  // tests set 10.
  size_t finishPage_ = 8;
  int connectsExpected_ = 0;
};

// ---- Import --------------------------------------------------------------------------------------

TEST_F(WizardsTest, ImportPathsBySource) {
  const fs::path csv = folder_ / "work" / "cards.csv";
  // Two names and two values in a line, so the last value is the mobile number and there is no
  // creation time.
  folder_.WriteFile("work/cards.csv",
                    plat::WideToUtf16Le(L"Name\tMobile\r\n\"A\"\t\"1\"\r\n\"B\"\t\"2\"\r\n", true));
  // Source 4 is not in the table, because it is refused on the first page;
  // ImportRefusalsAndFailures covers it.
  struct Case {
    int source;
    std::vector<int> path;
    const wchar_t* finish;
    size_t cards;
  } cases[] = {
      {0, {0, 3, 7, 8}, L"成功导入2条!", 2},
      {1, {0, 3, 7, 8}, L"成功导入2条!", 2},
      {2, {0, 3, 5, 6, 7, 8}, L"成功导入2条!", 2},
      {3, {0, 1, 3, 4, 7, 8}, L"成功导入3条!", 3},
      {5, {0, 2, 7, 8}, L"成功导入3条!", 0},
      {6, {0, 3, 7, 8}, L"成功导入2条!", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    imported_.clear();
    // Source 3 is the phone, and passing its model page connects once.
    if (c.source == 3) ++connectsExpected_;
    CCardImportParams block = ImportBlock();
    std::wstring finish;
    const std::vector<int> path = Run(&block, 2, [&](CWizardSheet& sheet) {
      auto& w = dynamic_cast<CImportWizard&>(sheet);
      Pick(w.SourceButton(c.source));
      // The guard and the break at the end keep a refused page from looping: if Next leaves the
      // page unchanged, the loop stops and the path comparison reports it.
      for (int guard = 0; guard < 10 && w.ActiveIndex() != 8; ++guard) {
        const int page = w.ActiveIndex();
        if (page == 1) SelectRow(w.ModelPage()->List(), 0);
        // The test doesn't create this file; OldVersion only needs a path that isn't empty.
        if (page == 2) w.OldDatabaseEdit()->SetValue(W(folder_ / "old.mdb"));
        // Of the folders 1, 5 and 7 the recycle bin 5 is not offered, so the second choice is
        // folder 7. The check of FolderIds after the run confirms it.
        if (page == 3) w.FolderChoice()->SetSelection(1);
        if (page == 4) {
          Click(w.PhoneBox(), true);
          Click(w.SimBox(), true);
          // The 3 used entries are one in the phone plus two on its SIM, since both boxes are
          // checked.
          EXPECT_EQ(w.CapacityText()->GetLabel().ToStdWstring(), L"总容量：350条，已使用3条");
        }
        // A bare name is enough: it is completed to work/cards.csv in the program folder.
        if (page == 5) w.FileEdit()->SetValue(wxT("cards"));
        Screenshot(&w, "import_" + std::to_string(c.source) + "_page" + std::to_string(page));
        Next(w);
        if (w.ActiveIndex() == page) break;
      }
      finish = w.FinishText();
      Screenshot(&w, "import_" + std::to_string(c.source) + "_finish");
    });
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(finish, c.finish);
    ASSERT_EQ(imported_.size(), c.cards);
    for (const CCardRecord& card : imported_) EXPECT_EQ(card.FolderIds, std::vector<uint32_t>{7});
  }
  // Texts()[0] is evaluated only when the check fails, and then the list isn't empty.
  EXPECT_TRUE(reporter_->Texts().empty()) << plat::WideToUtf8(reporter_->Texts()[0]);
}

// The thread factory throws as std::thread does when the system has no threads left. The wizard
// must still leave the progress page 7 for the finish page and must not count the job as running,
// or its buttons would stay refused.
TEST_F(WizardsTest, AJobThreadThatCannotStartEndsOnTheFinishPageWithTheFailureText) {
  CWizardSheet::makeThread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  CCardImportParams block = ImportBlock();
  std::wstring finish;
  // Starts as true, so the check below passes only if the drive function got as far as reading the
  // state.
  bool running = true;
  const std::vector<int> path = Run(&block, 2, [&](CWizardSheet& sheet) {
    auto& w = dynamic_cast<CImportWizard&>(sheet);
    Pick(w.SourceButton(0));
    Next(w);
    w.FolderChoice()->SetSelection(1);
    Next(w);
    Until([&] { return w.ActiveIndex() == 8; });
    finish = w.FinishText();
    running = w.JobRunning();
  });
  CWizardSheet::makeThread = nullptr;
  EXPECT_EQ(path, (std::vector<int>{0, 3, 7, 8}));
  EXPECT_EQ(finish, L"导入失败!");
  EXPECT_FALSE(running);
  EXPECT_TRUE(imported_.empty());
}

TEST_F(WizardsTest, ImportRefusalsAndFailures) {
  // The PDA suite isn't installed: origin page stays with its message.
  CCardImportParams block = ImportBlock();
  Run(&block, 2, [&](CWizardSheet& sheet) {
    auto& w = dynamic_cast<CImportWizard&>(sheet);
    Pick(w.SourceButton(4));
    Next(w);
    EXPECT_EQ(w.ActiveIndex(), 0);
    // The SIM kit's errors.
    Pick(w.SourceButton(6));
    // Four codes have a name; -7 stands for a code the wizard doesn't know and gets the same text
    // as a failed connection. The sheet stays on the first page for each of them.
    for (int32_t code : {exchange::kSimReaderInitFailed, exchange::kSimConnectFailed,
                         exchange::kSimNoCard, exchange::kSimReaderBusy, int32_t{-7}}) {
      scripts_.sim->connectResult = code;
      Next(w);
      EXPECT_EQ(w.ActiveIndex(), 0);
    }
    scripts_.sim->connectResult = 0;
    // Text file: nothing typed, a missing file, a file that can't be read.
    Pick(w.SourceButton(2));
    Next(w);
    Next(w);
    ASSERT_EQ(w.ActiveIndex(), 5);
    // With nothing typed the page stays without a message, which the count of eight messages below
    // depends on.
    Next(w);
    w.FileEdit()->SetValue(W(folder_ / "work" / "missing.txt"));
    Next(w);
    // A folder with the completed name exists but can't be read as a file, so it passes the check
    // for existence and gets the second message.
    fs::create_directories(folder_ / "work" / "folder.csv");
    w.FileEdit()->SetValue(wxT("folder"));
    Next(w);
    EXPECT_EQ(w.ActiveIndex(), 5);
    // A refused name stays as it was typed, without the folder and extension added for the check.
    EXPECT_EQ(w.FileEdit()->GetValue().ToStdWstring(), L"folder");
    Screenshot(&w, "import_refused_file");
  });
  std::vector<plat::RecordingReporter::Message> got = reporter_->Messages();
  // One for the source that isn't installed, five for the SIM codes and two for the files.
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0].text, L"没有找到商务通联机软件，请安装并创建用户后重试!");
  EXPECT_EQ(got[0].caption, L"注意");
  const wchar_t* sim[] = {L"初始化读卡器失败!", L"连接读卡器失败!", L"无卡或没插读卡器!",
                          L"读卡器被占用!", L"连接读卡器失败!"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got[1 + i].text, sim[i]);
    EXPECT_EQ(got[1 + i].caption, L"注意");
  }
  EXPECT_EQ(got[6].text, L"该文件不存在，请重新选取!");
  EXPECT_EQ(got[6].caption, L"错误");
  EXPECT_EQ(got[7].text, L"当前文件被打开,请关闭后重试!!");
  // The refused connections and the cancelled wizard leave no SIM connection open.
  EXPECT_EQ(scripts_.sim->connected, 0);

  // A store that can't be read finishes with the failure text; an empty one with 0.
  for (bool reads : {false, true}) {
    scripts_.store->reads = reads;
    scripts_.store->contacts.clear();
    CCardImportParams b = ImportBlock();
    std::wstring finish;
    Run(&b, 2, [&](CWizardSheet& sheet) {
      Pick(dynamic_cast<CImportWizard&>(sheet).SourceButton(1));
      Next(sheet);
      Next(sheet);
      finish = sheet.FinishText();
    });
    EXPECT_EQ(finish, reads ? L"成功导入0条!" : L"导入失败!");
  }

  // With only the recycle bin offered, the cards go to folder 1.
  CCardImportParams binOnly = ImportBlock();
  // The recycle bin is taken out of the offered folders, which leaves the choice empty;
  // TargetFolder then falls back to 1.
  binOnly.folders = {MakeFolderItem(5, L"回收站")};
  imported_.clear();
  scripts_.store->contacts = {Card(L"甲", L"1", L"")};
  Run(&binOnly, 2, [&](CWizardSheet& sheet) {
    auto& w = dynamic_cast<CImportWizard&>(sheet);
    Next(w);
    EXPECT_EQ(w.FolderChoice()->GetCount(), 0u);
    EXPECT_EQ(w.TargetFolder(), 1);
    Next(w);
  });
  ASSERT_EQ(imported_.size(), 1u);
  EXPECT_EQ(imported_[0].FolderIds, std::vector<uint32_t>{1});
}

// Walks the model page through its refusals, a phone of another model, a timeout and a connection
// that works. Three connections are started in all, two on the first phone object and one on its
// replacement.
TEST_F(WizardsTest, PhoneConnectionTest) {
  CCardImportParams block = ImportBlock();
  Run(&block, 2, [&](CWizardSheet& sheet) {
    auto& w = dynamic_cast<CImportWizard&>(sheet);
    Pick(w.SourceButton(3));
    Next(w);
    // An ASSERT inside this function only leaves the function; RunWizard then closes the sheet, so
    // the modal loop still ends.
    ASSERT_EQ(w.ActiveIndex(), 1);
    Screenshot(&w, "import_phone_models");
    // No row chosen; the empty identifier of the third model.
    Next(w);
    SelectRow(w.ModelPage()->List(), 2);
    Next(w);
    // Another model answers.
    SelectRow(w.ModelPage()->List(), 1);
    ++connectsExpected_;
    Next(w);
    // A phone that connects after the wait: the buttons are refused while it runs, then it is
    // dropped and a fresh phone takes its place.
    exchange::IPhoneBook* first = w.Phone();
    // The wizard waits 200 ms for a phone that needs 1500 ms, so the attempt is still running when
    // the wait ends.
    exchange::g_phoneConnectWaitMs = 200;
    scripts_.phone->connectDelayMs = 1500;
    SelectRow(w.ModelPage()->List(), 0);
    ++connectsExpected_;
    // PressNext and not Next, because Next would wait until the sheet is no longer busy and the
    // refusals below could not be tested.
    w.PressNext();
    EXPECT_TRUE(w.Busy());
    w.PressBack();
    w.PressCancel();
    w.Close();
    Settle();
    EXPECT_EQ(w.ActiveIndex(), 1);
    EXPECT_TRUE(w.IsModal());
    Until([&] { return !w.Busy(); });
    // Only the addresses are compared; the first phone may not be used any more once the wizard
    // has dropped it.
    EXPECT_NE(w.Phone(), first);
    // The next test connects the fresh phone at once and passes.
    scripts_.phone->connectDelayMs = 0;
    // The wait is still 200 ms here; it is the delay set to 0 that lets this connection arrive in
    // time.
    ++connectsExpected_;
    Next(w);
    EXPECT_EQ(w.ActiveIndex(), 3);
    EXPECT_TRUE(w.Phone()->Connected());
    // Back from the memory page disconnects it.
    Next(w);
    ASSERT_EQ(w.ActiveIndex(), 4);
    // Without this disconnection a second pass through the model page would start from a phone
    // that is still connected.
    w.PressBack();
    EXPECT_FALSE(w.Phone()->Connected());
  });
  const std::vector<std::wstring> texts = reporter_->Texts();
  // No row chosen, the empty model, the wrong model and the timeout give one message each. The
  // presses refused while busy give none.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], L"请选择一种手机!!");
  EXPECT_EQ(texts[1], L"请选择一种手机!!");
  EXPECT_EQ(texts[2], L"连接手机失败!当前手机为8850");
  EXPECT_EQ(texts[3], L"连接手机失败!!");
  // The first phone and the one that replaced it after the timeout; the last connection used that
  // second object again.
  EXPECT_EQ(scripts_.phone->objects, 2);
}

TEST_F(WizardsTest, DoubleClickMovesAColumn) {
  // The matcher knows Telephone but not Tel, so column 1 starts at the telephone row and column 2
  // belongs to no row.
  folder_.WriteFile("work/m.csv",
                    plat::WideToUtf16Le(L"Name\tTelephone\tTel\r\n\"A\"\t\"1\"\t\"2\"\r\n", true));
  CCardImportParams block = ImportBlock();
  Run(&block, 2, [&](CWizardSheet& sheet) {
    auto& w = dynamic_cast<CImportWizard&>(sheet);
    Pick(w.SourceButton(2));
    Next(w);
    Next(w);
    w.FileEdit()->SetValue(wxT("m.txt"));
    Next(w);
    ASSERT_EQ(w.ActiveIndex(), 6);
    wxListCtrl* list = w.MappingList();
    EXPECT_EQ(list->GetItemText(kCatTelephone, 1).ToStdWstring(), L"电话");
    EXPECT_EQ(list->GetItemData(kCatTelephone), 1);
    // Called from inside the dialog's own modal loop. Sending OK here is what ends that loop and
    // lets the ProcessEvent call below return.
    exchange::CChooseMappingDialog::onShown = [](exchange::CChooseMappingDialog& dialog) {
      EXPECT_EQ(dialog.Choice()->GetCount(), 4u);  // the empty entry and three columns
      // The empty entry comes first, so a selection is the column plus one: 2 stands for column 1.
      dialog.Choice()->SetSelection(2);             // "Telephone"
      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
      dialog.GetEventHandler()->ProcessEvent(ok);
    };
    // The event a double click produces is sent directly, with the row in m_itemIndex.
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    activated.m_itemIndex = kCatMobile;
    list->GetEventHandler()->ProcessEvent(activated);
    EXPECT_EQ(list->GetItemText(kCatMobile, 1).ToStdWstring(), L"Telephone");
    EXPECT_EQ(list->GetItemData(kCatMobile), 1);
    EXPECT_EQ(list->GetItemText(kCatTelephone, 1).ToStdWstring(), L"");
    // Item data is unsigned, so the cast is needed to see the -1 of a row without a column.
    EXPECT_EQ(static_cast<long>(list->GetItemData(kCatTelephone)), -1);
    Screenshot(&w, "import_mapping_moved");
    Next(w);
  });
  ASSERT_EQ(imported_.size(), 1u);
  ASSERT_EQ(imported_[0].Entries[kCatMobile].size(), 1u);
  // The value of the Telephone column arrives as mobile number, and the "2" under Tel is left out
  // as unmapped.
  EXPECT_EQ(imported_[0].Entries[kCatMobile][0].Contents, L"1");
  EXPECT_TRUE(imported_[0].Entries[kCatTelephone].empty());
}

// ---- Export --------------------------------------------------------------------------------------

TEST_F(WizardsTest, ExportPathsByDestinationAndMode) {
  finishPage_ = 10;
  toExport_ = {Card(L"张三", L"13800000000", L"010-1"), Card(L"李四", L"13900000000", L"")};
  // The cases run on the same scripts, so what one run writes is there for the next. The phone
  // append counts three entries for two cards, because 张三 has two numbers. The SIM update skips
  // the free space page 6 and exports 0, since these cards don't come from a SIM slot.
  struct Case {
    const char* what;
    int destination;
    int simMode;     // SIM page: 0 append, 1 update
    int phoneMode;   // memory page: 0 append, 1 update
    bool telephone;  // items page
    std::vector<int> path;
    const wchar_t* finish;
  } cases[] = {
      {"mail contacts", 0, 0, 0, false, {0, 1, 9, 10}, L"成功导出2条!"},
      {"address book", 1, 0, 0, false, {0, 1, 9, 10}, L"成功导出2条!"},
      {"text file", 2, 0, 0, false, {0, 1, 7, 8, 9, 10}, L"成功导出2条!"},
      {"phone append: entries added, not cards", 3, 0, 0, true, {0, 1, 3, 4, 5, 9, 10},
       L"成功导出3条!"},
      {"phone update", 3, 0, 1, false, {0, 1, 3, 4, 5, 9, 10}, L"成功导出2条!"},
      {"SIM append", 5, 0, 0, false, {0, 1, 2, 5, 6, 9, 10}, L"成功导出2条!"},
      {"SIM update", 5, 1, 0, false, {0, 1, 2, 5, 9, 10}, L"成功导出0条!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.destination == 3) ++connectsExpected_;
    CCardExportParams block = ExportBlock(0, {});
    std::wstring finish;
    const std::string name = "export_" + std::to_string(c.destination) + "_" +
                             std::to_string(c.simMode) + std::to_string(c.phoneMode);
    const std::vector<int> path = Run(&block, 3, [&](CWizardSheet& sheet) {
      auto& w = dynamic_cast<CExportWizard&>(sheet);
      for (int guard = 0; guard < 12 && w.ActiveIndex() != 10; ++guard) {
        const int page = w.ActiveIndex();
        // The second folder offered is 7, which gives the condition "OptionID = 7" checked after
        // the run.
        if (page == 0) w.FolderList()->CheckItem(1, true);
        if (page == 1) Pick(w.DestinationButton(c.destination));
        if (page == 2) Pick(w.SimModeButton(c.simMode));
        if (page == 3) SelectRow(w.ModelPage()->List(), 0);
        if (page == 4) {
          Pick(w.PhoneModeButton(c.phoneMode));
          // An append needs room, so the capacity is shown; an update shows none. Only the phone's
          // own single entry counts here, unlike the import page, where its SIM was checked too.
          EXPECT_EQ(w.CapacityText()->GetLabel().ToStdWstring(),
                    c.phoneMode ? L"" : L"总容量：100条，已使用1条");
        }
        if (page == 5) Click(w.TelephoneBox(), c.telephone);
        if (page == 7) w.FileEdit()->SetValue(wxT("out"));
        if (page == 8) {
          // Fields 0 and 4 are the name and the mobile number, the two columns of the file
          // compared below.
          w.FieldList()->CheckItem(0, true);
          w.FieldList()->CheckItem(4, true);
        }
        Screenshot(&w, name + "_page" + std::to_string(page));
        Next(w);
        if (w.ActiveIndex() == page) break;
      }
      finish = w.FinishText();
      Screenshot(&w, name + "_finish");
    });
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(finish, c.finish);
    EXPECT_EQ(block.folderCondition, L"OptionID = 7");
    // The block outlives the wizard, so it must not keep pointers to the exporters of a run that
    // has ended.
    EXPECT_EQ(block.textFileExporter, nullptr);
    EXPECT_EQ(block.simExporter, nullptr);
  }
  EXPECT_TRUE(reporter_->Texts().empty());
  // Two cards from each of the first two cases.
  EXPECT_EQ(scripts_.store->written.size(), 4u);
  EXPECT_EQ(plat::Utf16LeToWide(folder_.ReadFile("work/out.csv")),
            L"\"姓名\"\t\"手机\"\r\n\"张三\"\t\"13800000000\"\t\"2024-01-02 03:04:05\"\r\n"
            L"\"李四\"\t\"13900000000\"\t\"2024-01-02 03:04:05\"\r\n");
  // Append wrote 张三, 张三1 and 李四; update rewrote nothing new.
  EXPECT_EQ(scripts_.phone->writes,
            (std::vector<std::wstring>{L"ME:张三:13800000000", L"ME:张三1:010-1",
                                       L"ME:李四:13900000000", L"ME:张三:13800000000",
                                       L"ME:李四:13900000000"}));
  // Slots 1 and 2 were the free ones; slots 0 and 3 were taken from the start.
  EXPECT_EQ(scripts_.sim->slots[1].name, L"张三");
  EXPECT_EQ(scripts_.sim->slots[2].name, L"李四");
  EXPECT_EQ(scripts_.sim->connected, 0);
}

TEST_F(WizardsTest, ExportModesAndRefusals) {
  finishPage_ = 10;
  toExport_ = {Card(L"张三", L"13800000000", L"")};
  // Modes 1 and 2 open on the destination page; with card ids Back is refused there.
  for (int mode : {1, 2}) {
    CCardExportParams block = ExportBlock(mode, {42});
    std::wstring finish;
    const std::vector<int> path = Run(&block, 3, [&](CWizardSheet& sheet) {
      EXPECT_FALSE(sheet.BackButton()->IsShown());
      // Pressed although the button is hidden, to show that the sheet itself refuses and not just
      // the missing button.
      sheet.PressBack();
      EXPECT_EQ(sheet.ActiveIndex(), 1);
      Next(sheet);
      finish = sheet.FinishText();
    });
    EXPECT_EQ(path, (std::vector<int>{1, 9, 10})) << mode;
    EXPECT_EQ(finish, L"成功导出1条!");
    // The cards are given by their ids, so no folder condition is built.
    EXPECT_EQ(block.folderCondition, L"");
  }

  // Mode 0: no folder checked stays; an existing file is asked about; a full SIM card.
  scripts_.sim->slots = {{L"a", L"1"}};
  CCardExportParams block = ExportBlock(0, {});
  std::wstring finish;
  folder_.WriteFile("work/old.csv", "x");
  // The answers are used in the order queued: No keeps the sheet on the file page, and Yes on the
  // second press lets it go on.
  reporter_->QueueAnswer(plat::kAnswerNo);
  reporter_->QueueAnswer(plat::kAnswerYes);
  const std::vector<int> path = Run(&block, 3, [&](CWizardSheet& sheet) {
    auto& w = dynamic_cast<CExportWizard&>(sheet);
    Next(w);
    EXPECT_EQ(w.ActiveIndex(), 0);
    w.FolderList()->CheckItem(0, true);
    Next(w);
    Pick(w.DestinationButton(2));
    Next(w);
    w.FileEdit()->SetValue(wxT("old"));
    Next(w);
    EXPECT_EQ(w.ActiveIndex(), 7);
    Next(w);
    EXPECT_EQ(w.ActiveIndex(), 8);
    Next(w);  // no field checked
    EXPECT_EQ(w.ActiveIndex(), 8);
    // From the field page 8 back to the file page 7, then to the destination page 1. The export to
    // a text file is given up before it starts.
    w.PressBack();
    w.PressBack();
    Pick(w.DestinationButton(5));
    Next(w);
    Next(w);
    Next(w);
    finish = w.FinishText();
    Screenshot(&w, "export_sim_full");
  });
  // The free space page 6 leads straight to the finish page 10; the progress page 9 is left out,
  // because a full card leaves nothing to export.
  EXPECT_EQ(path, (std::vector<int>{0, 1, 7, 8, 7, 1, 2, 5, 6, 10}));
  EXPECT_EQ(finish, L"导出失败!!");
  const std::vector<plat::RecordingReporter::Message> got = reporter_->Messages();
  // Pressing Next without a folder or without a field checked keeps the page but gives no message.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, L"当前文件已存在,是否覆盖");
  EXPECT_EQ(got[1].text, L"当前文件已存在,是否覆盖");
  EXPECT_EQ(got[2].text, L"Sim 卡已满，无法进行数据导出操作!");
  EXPECT_EQ(got[2].caption, L"注意");
  // Agreeing to overwrite doesn't touch the file yet; it would be replaced by the export itself,
  // which was not reached.
  EXPECT_EQ(folder_.ReadFile("work/old.csv"), "x");
}

TEST_F(WizardsTest, SimFreeSpaceAndExportFailures) {
  finishPage_ = 10;
  toExport_ = {Card(L"张三", L"13800000000", L"")};
  // One of three slots is taken, so the page must offer 2, against the one card to export.
  scripts_.sim->slots = {{L"a", L"1"}, {}, {}};
  CCardExportParams block = ExportBlock(1, {3});
  std::wstring text, finish;
  Run(&block, 3, [&](CWizardSheet& sheet) {
    auto& w = dynamic_cast<CExportWizard&>(sheet);
    Pick(w.DestinationButton(5));
    Next(w);
    Next(w);
    Next(w);
    ASSERT_EQ(w.ActiveIndex(), 6);
    text = w.FreeSpacePage()->Label()->GetLabel().ToStdWstring();
    EXPECT_TRUE(w.NextButton()->IsShown());
    Screenshot(&w, "export_sim_free_space");
    // The card goes away before the export: the export's own connection fails.
    scripts_.sim->connectResult = exchange::kSimNoCard;
    Next(w);
    finish = w.FinishText();
  });
  EXPECT_EQ(text, L"Sim 卡剩余空间 2 条，要导出的记录数为\n 1 条，继续导出请按下一步");
  EXPECT_EQ(finish, L"导出失败!!");
  EXPECT_EQ(reporter_->Texts(), std::vector<std::wstring>{L"无卡或没插读卡器!"});
  // The slots found earlier stay in the block although the export failed.
  EXPECT_EQ(block.freeSlots, (std::vector<uint32_t>{1, 2}));
}

}  // namespace

int main(int argc, char** argv) { return wizard_driver::RunWizardTests(argc, argv); }
