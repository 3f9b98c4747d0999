// The local backup and restore from the main window's commands, with the wizard on screen: the
// archive's entries, restoring twice, and the wizard's refusals while its job runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "app/view_panes.h"
#include "carddb/card_database.h"
#include "carddb/global_card_db.h"
#include "exchange/transfer_wizards.h"
#include "exchange/wizard.h"
#include "gui_helpers.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"
#include "res/resources.h"
#include "shell/exchange_commands.h"
#include "shell/main_frame.h"
#include "shell/panes.h"
#include "temp_program_folder.h"
#include "views/card_list_view.h"

namespace fs = std::filesystem;
using exchange::CWizardSheet;

namespace {

// A fixed seed gives the same bytes on every run. Each draw supplies one byte, its lowest eight
// bits.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Lets the queued calls of the job run until the wizard shows `page` (at most 20 s).
bool WaitForPage(CWizardSheet& sheet, int page) {
  // Both conditions have to hold: the job is over and the page is showing. The result looks only
  // at the page, so a time-out on the right page still returns true.
  for (int i = 0; i < 4000 && (sheet.JobRunning() || sheet.ActiveIndex() != page); ++i) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return sheet.ActiveIndex() == page;
}

// The wizard's first frames on screen before anything is captured.
void WaitDrawn(CWizardSheet& sheet) {
  // Waits up to 40 rounds of 10 ms for the window to show, then always 20 more rounds so it can
  // paint.
  for (int i = 0; i < 40 && !sheet.IsShownOnScreen(); ++i) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 20; ++i) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Holds a temporary program with two cards in the default folder, Alice with two images and Bob
// with one. The wizards run modally inside RunCommand, so a test first puts its steps into
// CWizardSheet::onShown and then sends the command, which returns when the wizard has closed.
class ExchangeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"kelva.mdb", "kelva_Backup.mdb", "Grammer.grm", "res", "Zipbridge.so"})
      folder_.CopyFromBuild(f);
    // Bare file names typed into the wizards are resolved in this folder.
    fs::create_directories(folder_ / "work");
    fs::create_directories(folder_ / "Image");
    ASSERT_TRUE(res::LoadMainStrings());
    plat::OpenAppProfile(folder_ / "profile.ini");
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    // Set without a window because the frame is created later; the second call below adds it.
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    // Stored before the frame exists, so the window starts with both cards already in the
    // database.
    Store(L"Alice", "alice_front.jpg", "alice_back.jpg");
    Store(L"Bob", "bob_front.jpg", "");
    RegisterViewPanes();
    frame_ = new CMainFrame(doc_, wxNullIcon, folder_.Path());
    ASSERT_TRUE(frame_->CreatedOk());
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), frame_});
    frame_->SetSize(1000, 700);
    frame_->Show();
    Settle();
    // Messages from starting up must not count against the tests.
    reporter_->Clear();
  }
  void TearDown() override {
    // The hook is static and its lambda refers to local variables of the finished test, so it is
    // dropped before any window work.
    CWizardSheet::onShown = nullptr;
    // Null when SetUp failed before creating the frame.
    if (frame_) {
      frame_->Hide();
      Settle();
      frame_->Close(true);
    }
    Settle();
    // Lets wxWidgets delete the closed frame while the database it uses is still open.
    wxTheApp->ProcessIdle();
    for (PaneKind kind : {PaneKind::kButtonStrip, PaneKind::kFolderPanel, PaneKind::kBrowseLayout})
      RegisterPane(kind, nullptr);
    CGlobalCardDb::CloseDatabase();
    SetCardDbHost(CardDbHost());
    plat::StringTables::Instance().Clear();
  }

  // Inserts a card into folder 1 and writes a file for each image it names. An empty back name
  // gives a card with one side.
  void Store(const std::wstring& name, const std::string& front, const std::string& back) {
    CCardRecord card;
    card.FolderIds = {1};
    CFieldEntry e;
    e.Contents = name;
    card.Entries[kCatName].push_back(e);
    card.FirstImage = plat::Utf8ToWide(front);
    card.SecondImage = plat::Utf8ToWide(back);
    // The database names the images after the card.
    ASSERT_EQ(CGlobalCardDb::InsertCard(card), 1);
    // Has to follow the insert, because the file names are those the database put into the record.
    for (const std::wstring& image : {card.FirstImage, card.SecondImage}) {
      if (image.empty()) continue;
      // Size and seed both come from the number of images so far: 5000 bytes with seed 0, then
      // 5100 with seed 1, then 5200 with seed 2. Every image is therefore different, and a mix-up
      // shows when bytes are compared.
      std::string bytes = RandomBytes(5000 + images_.size() * 100, static_cast<unsigned>(images_.size()));
      folder_.WriteFile(fs::path("Image") / plat::WideToUtf8(image), bytes);
      images_.insert(bytes);
    }
  }

  // Returns only after the command's wizard has closed, since the handler runs inside
  // ProcessEvent.
  void RunCommand(int command) {
    wxCommandEvent event(wxEVT_MENU, res::CommandId(command));
    event.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(event);
    Settle();
  }

  // The cards of the default folder as the card database holds them.
  std::vector<CCardRecord> DefaultFolderCards() {
    // Opens the file through a connection of its own, so the result is what reached the file and
    // not what the running window holds.
    CCardDatabase db;
    EXPECT_EQ(db.Open((folder_ / "kelva.mdb").wstring()), 1);
    std::vector<uint32_t> ids;
    db.GetFolderCardIds(1, ids);
    std::vector<CCardRecord> cards;
    for (uint32_t id : ids) {
      CCardRecord card;
      EXPECT_EQ(db.LoadCardById(static_cast<int32_t>(id), card), 1);
      cards.push_back(card);
    }
    return cards;
  }

  // Restores `archive` through command 24818; the finish text.
  std::wstring Restore(const std::wstring& archive, const char* shot = nullptr) {
    // Stays empty if the hook leaves early at a failed assertion, so the caller's comparison fails
    // as well.
    std::wstring text;
    CWizardSheet::onShown = [&](CWizardSheet& sheet) {
      auto* wizard = dynamic_cast<exchange::CRestoreWizard*>(&sheet);
      ASSERT_NE(wizard, nullptr);
      WaitDrawn(sheet);
      wizard->FilePage()->SetFileName(archive);
      if (shot) Screenshot(&sheet, (std::string(shot) + "_file").c_str());
      sheet.PressNext();
      // Page 2 is the finish page; the restore job runs between Next and that page.
      ASSERT_TRUE(WaitForPage(sheet, 2));
      text = sheet.FinishText();
      if (shot) Screenshot(&sheet, (std::string(shot) + "_finish").c_str());
      sheet.PressFinish();
    };
    RunCommand(res::kCmdLocalRestore);
    return text;
  }

  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  CQXCARDDoc doc_;
  CMainFrame* frame_ = nullptr;
  // The contents of every stored image, kept to compare with the files after a restore. A
  // multiset, because restored copies repeat the same bytes.
  std::multiset<std::string> images_;
};

TEST_F(ExchangeWindowTest, BackupFromTheMenuThenRestoreTwice) {
  // Shows that the hook was called. Without it, a command that opened no wizard would skip every
  // check inside and still pass.
  bool ran = false;
  CWizardSheet::onShown = [&](CWizardSheet& sheet) {
    auto* wizard = dynamic_cast<exchange::CBackupWizard*>(&sheet);
    ASSERT_NE(wizard, nullptr);
    ran = true;
    WaitDrawn(sheet);
    // Folder page: Next with nothing checked stays.
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    Screenshot(&sheet, "backup_folders");
    sheet.PressNext();
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    // Button 4010 checks the folders, after which Next can leave the page.
    wxCommandEvent all(wxEVT_BUTTON, 4010);
    sheet.FindWindow(4010)->GetEventHandler()->ProcessEvent(all);
    sheet.PressNext();
    ASSERT_EQ(sheet.ActiveIndex(), 1);
    // The typed extension does not survive: the archive is expected below as cards.ncd in the work
    // folder.
    wizard->FilePage()->SetFileName(L"cards.zip");
    Screenshot(&sheet, "backup_file");
    sheet.PressNext();
    // The job runs: Cancel, Back, close and Escape change nothing.
    ASSERT_EQ(sheet.ActiveIndex(), 2);
    // The page changes through queued calls that run in Settle, so page 2 stays put while the
    // buttons are tried.
    EXPECT_TRUE(sheet.JobRunning());
    EXPECT_FALSE(sheet.BackButton()->IsShown());
    EXPECT_FALSE(sheet.NextButton()->IsShown());
    sheet.PressCancel();
    sheet.PressBack();
    // Close returns false when the window refuses to close.
    EXPECT_FALSE(sheet.Close());
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    sheet.GetEventHandler()->ProcessEvent(escape);
    EXPECT_TRUE(sheet.IsModal());
    EXPECT_EQ(sheet.ActiveIndex(), 2);
    ASSERT_TRUE(WaitForPage(sheet, 3));
    // The gauge is taken as the page's second child, so this depends on the order in which the
    // page creates its controls.
    auto* gauge = dynamic_cast<wxGauge*>(sheet.Page(2)->GetChildren()[1]);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetValue(), gauge->GetRange());  // 2n + 1 of 2n + 1
    // With the fixture's two cards, 2 * 2 + 1 gives 5.
    EXPECT_EQ(gauge->GetRange(), 5);
    EXPECT_EQ(sheet.FinishText(), L"备份成功。.");
    EXPECT_FALSE(sheet.CancelButton()->IsShown());
    Screenshot(&sheet, "backup_finish");
    sheet.PressFinish();
  };
  RunCommand(res::kCmdLocalBackup);
  ASSERT_TRUE(ran);
  // Even the refused Next on the folder page must not have reported anything.
  EXPECT_TRUE(reporter_->Texts().empty());
  const fs::path archive = folder_ / "work/cards.ncd";
  ASSERT_TRUE(fs::exists(archive));
  // The folder the archive was packed from has to be removed afterwards.
  EXPECT_FALSE(fs::exists(folder_ / "Backup02"));

  // Python's zipfile reads the archive: the backup folder by its own name, '/' separated.
  const fs::path listing = folder_ / "listing.txt";
  // Entries that stand for folders are left out. Sorting fixes the order for the checks below: in
  // byte order G comes before I, and capitals come before the k of the database.
  std::string cmd = "python3 -c \"import zipfile,sys; print('\\n'.join(sorted(n for n in "
                    "zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith('/'))))\" '" +
                    archive.string() + "' > '" + listing.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(listing);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) names.push_back(line);
  // The grammar file, three images and the backup database make five.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "Backup02/Grammer.grm");
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(names[static_cast<size_t>(i)].rfind("Backup02/Image/", 0), 0u) << names[static_cast<size_t>(i)];
    EXPECT_EQ(names[static_cast<size_t>(i)].substr(names[static_cast<size_t>(i)].size() - 4), ".jpg");
  }
  EXPECT_EQ(names[4], "Backup02/kelva_Backup.mdb");

  // Restored twice: the cards come twice more, under new image names with the same bytes.
  EXPECT_EQ(Restore(L"cards", "restore"), L"恢复成功!");
  // The first restore was given a bare name and this one the full path; both have to lead to the
  // same archive.
  EXPECT_EQ(Restore(archive.wstring()), L"恢复成功!");
  EXPECT_TRUE(reporter_->Texts().empty());
  std::vector<CCardRecord> cards = DefaultFolderCards();
  // Two original cards plus two from each of the two restores.
  ASSERT_EQ(cards.size(), 6u);
  std::set<std::wstring> imageNames;
  std::multiset<std::string> bytes;
  for (const CCardRecord& card : cards)
    for (const std::wstring& image : {card.FirstImage, card.SecondImage}) {
      if (image.empty()) continue;
      imageNames.insert(image);
      bytes.insert(folder_.ReadFile(fs::path("Image") / plat::WideToUtf8(image)));
    }
  // Three images, each present three times, under nine different names, so no restore has
  // overwritten an existing file.
  EXPECT_EQ(imageNames.size(), 9u);
  std::multiset<std::string> expected;
  // Each original content is expected three times: once from the start and once from each restore.
  for (const std::string& b : images_)
    for (int i = 0; i < 3; ++i) expected.insert(b);
  EXPECT_TRUE(bytes == expected);
  EXPECT_FALSE(fs::exists(folder_ / "Backup02"));
}

// The archive has entries named like live files of the program, and one whose path climbs out of
// the backup folder with two dots. The restore has to fail and leave the database, the image and
// the grammar file as they were.
TEST_F(ExchangeWindowTest, AHostileArchiveChangesNothing) {
  const std::string live = folder_.ReadFile("kelva.mdb");
  const fs::path archive = folder_ / "work/evil.ncd";
  // Uses the name of an image that exists, so the entry really points at a live file.
  const std::string image = "Image/" + plat::WideToUtf8(DefaultFolderCards().at(0).FirstImage);
  std::string cmd = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                    "z.writestr('kelva.mdb','evil'); z.writestr('" + image + "','evil'); "
                    "z.writestr('Backup02/../Grammer.grm','evil'); z.close()\" '" +
                    archive.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string grammar = folder_.ReadFile("Grammer.grm");
  const std::string front = folder_.ReadFile(image);
  EXPECT_EQ(Restore(archive.wstring(), "restore_hostile"), L"恢复失败!");
  // Compares sizes only. Had the entry replaced the database, the file would be four bytes long.
  EXPECT_EQ(folder_.ReadFile("kelva.mdb").size(), live.size());
  EXPECT_EQ(folder_.ReadFile("Grammer.grm"), grammar);
  EXPECT_EQ(folder_.ReadFile(image), front);
  // With an empty file the comparison above would prove nothing.
  EXPECT_FALSE(front.empty());
  EXPECT_EQ(DefaultFolderCards().size(), 2u);
}

// A contact text file imported from the menu lands in the chosen folder: in the card list while
// that folder is shown, and in the database with its creation times.
TEST_F(ExchangeWindowTest, ATextFileImportLandsInItsFolder) {
  // Tab-separated UTF-16 text. The header names three columns, while the data rows have a fourth
  // value, which holds the creation time. Dave has two numbers in one cell, split by a semicolon,
  // and no company or time.
  folder_.WriteFile("work/contacts.csv",
                    plat::WideToUtf16Le(L"\"姓名\"\t\"手机\"\t\"公司\"\r\n"
                                        L"\"Carol\"\t\"13800000000\"\t\"Acme\"\t\"2020-01-02 03:04:05\"\r\n"
                                        L"\"Dave\"\t\"13900000000;010-1\"\t\"\"\t\"\"\r\n",
                                        true));
  // The target folder is shown before the import, so the list has to pick up the new cards while
  // the import runs.
  doc_.ApplyRequest(CDocRequest{CCardRecord(), 3, L"同事", L"", kReqShowFolder});
  auto* list = dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList));
  ASSERT_NE(list, nullptr);
  // Waits up to about 3 s for the list to finish filling, then returns the card ids sorted, so
  // results can be compared whatever order the rows are in.
  auto rows = [&] {
    for (int i = 0; i < 3000 && list->Filling(); ++i) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Settle();
    std::vector<int32_t> ids;
    for (size_t i = 0; i < list->Rows().Size(); ++i) ids.push_back(list->Rows().Row(i).cardId);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // Folder 3 has to start empty, or the counts below would include older cards.
  ASSERT_TRUE(rows().empty());

  std::wstring finish;
  CWizardSheet::onShown = [&](CWizardSheet& sheet) {
    auto* wizard = dynamic_cast<exchange::CImportWizard*>(&sheet);
    ASSERT_NE(wizard, nullptr);
    WaitDrawn(sheet);
    // Chooses the text file as the source, which decides the pages that Next leads to.
    wizard->SourceButton(2)->SetValue(true);
    sheet.PressNext();
    const int colleagues = wizard->FolderChoice()->FindString(wxString::FromUTF8("同事"));
    ASSERT_NE(colleagues, wxNOT_FOUND);
    wizard->FolderChoice()->SetSelection(colleagues);
    // The recycle bin must not be offered as a target.
    EXPECT_EQ(wizard->FolderChoice()->FindString(wxString::FromUTF8("回收站")), wxNOT_FOUND);
    sheet.PressNext();
    // Given without its extension; the wizard has to find contacts.csv in the work folder.
    wizard->FileEdit()->SetValue(wxT("contacts"));
    sheet.PressNext();
    // The index is a fixed page number and not a count of steps: this route gets to 6 with three
    // presses of Next.
    ASSERT_EQ(sheet.ActiveIndex(), 6);
    Screenshot(&sheet, "import_text_mapping");
    sheet.PressNext();
    ASSERT_TRUE(WaitForPage(sheet, 8));
    finish = sheet.FinishText();
    Screenshot(&sheet, "import_text_finish");
    sheet.PressFinish();
  };
  RunCommand(res::kCmdImport);
  EXPECT_EQ(finish, L"成功导入2条!");
  EXPECT_TRUE(reporter_->Texts().empty());
  const std::vector<int32_t> listed = rows();
  ASSERT_EQ(listed.size(), 2u);
  frame_->ShowCardColumn();
  Screenshot(frame_, "import_text_listed");

  // A separate connection, so the checks below see what was written to the file.
  CCardDatabase db;
  ASSERT_EQ(db.Open((folder_ / "kelva.mdb").wstring()), 1);
  std::vector<uint32_t> ids;
  db.GetFolderCardIds(3, ids);
  ASSERT_EQ(ids.size(), 2u);
  std::map<std::wstring, CCardRecord> byName;
  for (uint32_t id : ids) {
    // Both sides have two ids, so finding each stored id among the listed ones shows that they are
    // the same cards.
    EXPECT_NE(std::find(listed.begin(), listed.end(), static_cast<int32_t>(id)), listed.end());
    CCardRecord card;
    ASSERT_EQ(db.LoadCardById(static_cast<int32_t>(id), card), 1);
    // Keyed by name, so the checks do not depend on the order in which ids were given out.
    byName[card.Entries[kCatName].front().Contents] = card;
  }
  ASSERT_EQ(byName.count(L"Carol"), 1u);
  ASSERT_EQ(byName.count(L"Dave"), 1u);
  // The time comes from the fourth value of Carol's row, although the header has no name for it.
  EXPECT_EQ(db.GetFirstTime(byName[L"Carol"].CardID), L"2020-01-02 03:04:05");
  EXPECT_EQ(byName[L"Carol"].Entries[kCatCompany].front().Contents, L"Acme");
  // The cell with 13900000000 and 010-1 becomes two mobile entries.
  EXPECT_EQ(byName[L"Dave"].Entries[kCatMobile].size(), 2u);
  EXPECT_EQ(byName[L"Dave"].SourceWhere, L"Excel导入");

  // Shown again, the folder lists the same cards from the database.
  doc_.ApplyRequest(CDocRequest{CCardRecord(), 1, L"默认", L"", kReqShowFolder});
  // Leaving the folder and coming back makes the list fill itself again, so the comparison covers
  // loaded rows and not those added during the import.
  doc_.ApplyRequest(CDocRequest{CCardRecord(), 3, L"同事", L"", kReqShowFolder});
  EXPECT_EQ(rows(), listed);
}

TEST_F(ExchangeWindowTest, BlocksOfTheCommands) {
  // Each case gives a view mode and a folder name, with the ids that should remain of a selection
  // of cards 3 and 4. The edit and new-card modes pass none, even in an ordinary folder.
  struct Case {
    ViewMode mode;
    const wchar_t* folder;
    std::vector<uint32_t> expected;
  } cases[] = {
      {kModeBrowse, L"回收站", {}},  // the recycle bin's rows are never passed
      {kModeResult, L"回收站", {}},
      {kModeBrowse, L"默认名片夹", {3, 4}},
      {kModeResult, L"朋友", {3, 4}},
      {kModeEdit, L"默认名片夹", {}},
      {kModeNewCard, L"默认名片夹", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectedCardsForExchange(c.mode, c.folder, {3, 4}), c.expected) << c.mode;

  // Two rows selected: mode 1 with both ids; none: mode 0. Every folder travels along.
  CCardExportParams two = MakeExportBlock(frame_, L"/data", {3, 4});
  EXPECT_EQ(two.mode, 1);
  EXPECT_EQ(two.cardIds, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(two.dataFolder, L"/data");
  EXPECT_NE(two.exportCards, nullptr);
  EXPECT_NE(two.countCards, nullptr);
  // The folder list is read directly from the database to get the count that the blocks have to
  // match.
  std::vector<FolderItem> folders;
  CGlobalCardDb::ListFolders(folders, 1);
  EXPECT_EQ(two.folders.size(), folders.size());
  // With no rows selected the block falls back to mode 0.
  EXPECT_EQ(MakeExportBlock(frame_, L"/data", {}).mode, 0);

  CCardBackupParams given = MakeBackupBlock(frame_, L"/data", {7}, false);
  // With the last argument false, the block carries the given ids and no folders; with true, as
  // below, it carries every folder.
  EXPECT_TRUE(given.folders.empty());
  EXPECT_EQ(given.cardIds, (std::vector<uint32_t>{7}));
  EXPECT_EQ(MakeBackupBlock(frame_, L"/data", {}, true).folders.size(), folders.size());
  CCardRestoreParams restore = MakeRestoreBlock(frame_, L"/data", nullptr);
  // The wizard does its work through these callbacks, so each of them has to be set.
  EXPECT_NE(restore.readBackupCards, nullptr);
  EXPECT_NE(restore.restoredCard, nullptr);
  EXPECT_NE(restore.finishRestore, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Has to come before wxEntryStart, which makes an application object of its own when none is
  // set.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  const int rc = RUN_ALL_TESTS();
  // Runs after the last test, whose TearDown has already closed its window, so the toolkit is shut
  // down with no frame left.
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
