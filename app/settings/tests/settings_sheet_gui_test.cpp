// The settings sheet under a display: the column page's defaults, writes and list rebuilds,
// which pages OK applies, the backup box written at once, and the print page's list moves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "plat/profile.h"
#include "plat/reporter.h"
#include "settings/settings_sheet.h"
#include "temp_program_folder.h"

namespace {

// Handling one event can queue others, so several rounds are run before a test looks at the
// result.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

// Stands in for the main window: it hands out a style the tests can inspect and records each
// rebuild request with its mode, so an empty list means that no rebuild was asked for.
class Host : public ISettingsHost {
 public:
  AddressBookStyle& PrintSettings() override { return style; }
  int CurrentViewMode() const override { return viewMode; }
  void ResetListColumns(int mode) override { resets.push_back(mode); }
  AddressBookStyle style = AddressBookStyle::Defaults();
  int viewMode = 0;
  std::vector<int> resets;
};

// Looks a column up by its profile entry so that the tests don't depend on the table's order. The
// -1 for an unknown entry must not reach Box, which uses it as an array index.
int IndexOf(const wchar_t* entry) {
  for (size_t i = 0; i < kColumnBoxes.size(); ++i)
    if (std::wstring(kColumnBoxes[i].entry) == entry) return static_cast<int>(i);
  return -1;
}

std::vector<std::wstring> Items(wxListBox* list) {
  std::vector<std::wstring> items;
  for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(list->GetString(i).ToStdWstring());
  return items;
}

// Each test gets its own profile in a temporary folder and a sheet shown without being modal.
class SettingsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile has to be opened before the sheet is made, because the pages read it in their
    // constructors.
    plat::OpenAppProfile(folder_ / "profile.ini");
    sheet_ = new CProperty(nullptr, host_);
    sheet_->Show();
    Settle();
  }
  void TearDown() override {
    sheet_->Destroy();
    // Destroy only schedules the deletion of a top-level window, so the events are run here, while
    // the host that the pages refer to still exists.
    Settle();
  }
  plat::Profile& Profile() { return plat::AppProfile(); }

  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  // Declared after reporter_ because members are initialized in order and this one is built from
  // it.
  plat::ScopedReporter scoped_{reporter_};
  Host host_;
  CProperty* sheet_ = nullptr;
};

TEST_F(SettingsSheetTest, ColumnPageDefaultsAndOneWritePerApply) {
  CProPageColumShow* page = sheet_->ColumnPage();
  // A fresh profile: the page's own defaults, the home page unticked, the post code hidden.
  for (size_t i = 0; i < kColumnBoxes.size(); ++i)
    EXPECT_EQ(page->Box(static_cast<int>(i))->GetValue(), kColumnBoxes[i].pageDefault != 0)
        << kColumnBoxes[i].text;
  EXPECT_FALSE(page->Box(IndexOf(L"HOMEPAGE"))->GetValue());
  EXPECT_FALSE(page->Box(IndexOf(L"ZIP"))->IsShown());
  // Building the page only reads; the entries appear with the first Apply.
  EXPECT_FALSE(Profile().Has(L"COLUMSHOW", L"HOMEPAGE"));

  // Only the column page counts as opened at this point, so this applies nothing else.
  ASSERT_TRUE(sheet_->PressApply());
  EXPECT_EQ(Profile().GetInt(L"COLUMSHOW", L"HOMEPAGE", -1), 0);
  EXPECT_EQ(Profile().GetInt(L"COLUMSHOW", L"PHONE", -1), 1);
  EXPECT_EQ(Profile().GetInt(L"COLUMSHOW", L"ZIP", -1), 0);
  EXPECT_TRUE(host_.resets.empty()) << "nothing differs from what the page opened with";
  // A second Apply without a click writes nothing.
  Profile().WriteInt(L"COLUMSHOW", L"PHONE", 7);
  ASSERT_TRUE(sheet_->PressApply());
  EXPECT_EQ(Profile().GetInt(L"COLUMSHOW", L"PHONE", -1), 7);
}

TEST_F(SettingsSheetTest, ListColumnsRebuiltOnlyForARealChangeWhileBrowsing) {
  CProPageColumShow* page = sheet_->ColumnPage();
  const int fax = IndexOf(L"FAX");
  page->Click(fax);
  page->Click(fax);
  ASSERT_TRUE(sheet_->PressApply());
  EXPECT_EQ(Profile().GetInt(L"COLUMSHOW", L"FAX", -1), 1) << "ticked and unticked: still written";
  EXPECT_TRUE(host_.resets.empty());

  // A box that differs from what the page opened with rebuilds the list in modes 0 and 3.
  struct Case {
    int viewMode;
    const wchar_t* box;
    bool rebuilt;
  };
  // The cases share one sheet, and its comparison values stay those from its construction. Once
  // FAX is off, the columns differ in every later case too, so the empty results for modes 1 and 2
  // come from the mode alone.
  for (Case c : {Case{0, L"FAX", true}, Case{3, L"MOBILE", true}, Case{1, L"EMAIL", false},
                 Case{2, L"REMARK", false}}) {
    SCOPED_TRACE(c.viewMode);
    host_.viewMode = c.viewMode;
    // Drops the previous case's requests, so that each comparison sees one Apply.
    host_.resets.clear();
    page->Click(IndexOf(c.box));
    ASSERT_TRUE(sheet_->PressApply());
    EXPECT_EQ(host_.resets, c.rebuilt ? std::vector<int>{c.viewMode} : std::vector<int>{});
  }
}

TEST_F(SettingsSheetTest, OkAppliesOnlyTheOpenedPagesAndCancelKeepsTheBackupClick) {
  // Fills the control without opening its page, so the text must wait there until the page has
  // been opened and applied.
  sheet_->PrintPage()->Header()->ChangeValue(wxString::FromUTF8("我的通讯录"));
  sheet_->ColumnPage()->Click(IndexOf(L"REMARK"));
  // The sheet isn't modal, so OK merely hides it and the same object can be used again below.
  sheet_->PressOk();
  EXPECT_EQ(Profile().GetInt(L"COLUMSHOW", L"REMARK", -1), 0);
  EXPECT_EQ(host_.style.header, L"个人名片通讯薄") << "the print page was never opened";
  EXPECT_FALSE(Profile().Has(L"PrintStyle", L"PrintUpEdge"));

  sheet_->OpenPage(1);
  sheet_->PrintPage()->Margin(0)->SetValue(120);
  sheet_->PressOk();
  // The text entered before the first OK was still in the control and is taken now that the page
  // counts as opened.
  EXPECT_EQ(host_.style.header, L"我的通讯录");
  EXPECT_EQ(host_.style.topMargin, 120);
  EXPECT_EQ(Profile().GetInt(L"PrintStyle", L"PrintUpEdge", -1), 120);
  // Only the top margin was changed; 80 and 50 are the bottom and left margins from the default
  // style, written along with it.
  EXPECT_EQ(Profile().GetInt(L"PrintStyle", L"PrintDownEdge", -1), 80);
  EXPECT_EQ(Profile().GetInt(L"PrintStyle", L"PrintLeftEdge", -1), 50);

  // The backup box is written at the click; there is nothing for Cancel to undo.
  sheet_->OpenPage(2);
  EXPECT_TRUE(sheet_->BackupPage()->AutoBackup()->GetValue());
  sheet_->BackupPage()->Click();
  EXPECT_EQ(Profile().GetInt(L"BACKUP", L"select", -1), 0);
  // Closing a wxDialog hides it by default instead of destroying it, so its pages can still be
  // clicked afterwards.
  sheet_->Close();
  Settle();
  EXPECT_EQ(Profile().GetInt(L"BACKUP", L"select", -1), 0);
  sheet_->BackupPage()->Click();
  EXPECT_EQ(Profile().GetInt(L"BACKUP", L"select", -1), 1);
}

TEST_F(SettingsSheetTest, PrintListMoves) {
  CProPageNewsLetter* page = sheet_->PrintPage();
  wxListBox* chosen = page->PrintItems();
  using B = CProPageNewsLetter;
  // Starts from a known list of three items instead of the default labels. The moves work on the
  // controls directly, so the page need not be opened yet.
  chosen->Set(wxArrayString());
  for (const char* item : {"姓名", "公司", "电话"}) chosen->Append(wxString::FromUTF8(item));
  struct Case {
    int select;
    B::Button button;
    std::vector<std::wstring> after;
    int selectedAfter;
  };
  // Each row starts from the list the row before left behind, so the order of rows matters. Moving
  // item 1 up gives 公司, 姓名, 电话, and the next row moves item 0 down to restore the first order. The
  // first four rows press against the ends and change nothing.
  const Case cases[] = {
      {0, B::kUp, {L"姓名", L"公司", L"电话"}, 0},
      {2, B::kDown, {L"姓名", L"公司", L"电话"}, 2},
      {0, B::kTop, {L"姓名", L"公司", L"电话"}, 0},
      {2, B::kBottom, {L"姓名", L"公司", L"电话"}, 2},
      {1, B::kUp, {L"公司", L"姓名", L"电话"}, 0},
      {0, B::kDown, {L"姓名", L"公司", L"电话"}, 1},
      {2, B::kTop, {L"电话", L"姓名", L"公司"}, 0},
      {0, B::kBottom, {L"姓名", L"公司", L"电话"}, 2},
      {wxNOT_FOUND, B::kUp, {L"姓名", L"公司", L"电话"}, wxNOT_FOUND},
      {1, B::kRemove, {L"姓名", L"电话"}, wxNOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.button));
    // Passing wxNOT_FOUND clears the selection, which sets up the row where a press must do
    // nothing.
    chosen->SetSelection(c.select);
    page->Press(c.button);
    EXPECT_EQ(Items(chosen), c.after);
    EXPECT_EQ(chosen->GetSelection(), c.selectedAfter);
  }
  // ">" adds the picked item once.
  page->AllItems()->SetSelection(0);
  // The first label is 姓名, already on the print list, so the press leaves the list unchanged.
  page->Press(B::kAdd);
  EXPECT_EQ(Items(chosen), (std::vector<std::wstring>{L"姓名", L"电话"}));
  page->AllItems()->SetSelection(4);
  page->Press(B::kAdd);
  EXPECT_EQ(Items(chosen), (std::vector<std::wstring>{L"姓名", L"电话", L"手机"}));
  // The three items already chosen would show up twice if the button appended instead of replacing
  // the list.
  page->Press(B::kAddAll);
  EXPECT_EQ(Items(chosen), FieldLabelTexts());

  // Applying takes the list; an emptied list keeps the previous items.
  sheet_->OpenPage(1);
  chosen->Set(wxArrayString());
  chosen->Append(wxString::FromUTF8("电话"));
  ASSERT_TRUE(sheet_->PressApply());
  EXPECT_EQ(host_.style.fieldLabels, std::vector<std::wstring>{L"电话"});
  chosen->Set(wxArrayString());
  // An empty list is not a failure: Apply still succeeds and just leaves the labels alone.
  ASSERT_TRUE(sheet_->PressApply());
  EXPECT_EQ(host_.style.fieldLabels, std::vector<std::wstring>{L"电话"});
  // The margins stay within 0-1000.
  page->Margin(2)->SetValue(5000);
  EXPECT_EQ(page->Margin(2)->GetValue(), 1000);
}

// Saves one picture per page for viewing by eye; apart from the save itself nothing is checked,
// and without the environment variable the test is skipped.
TEST_F(SettingsSheetTest, Screenshots) {
  const char* dir = std::getenv("CARD_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "CARD_SCREENSHOT_DIR not set";
  for (int page = 0; page < 3; ++page) {
    sheet_->OpenPage(page);
    sheet_->Raise();
    sheet_->Refresh();
    sheet_->Update();
    // Ten rounds with a 20 ms pause give the window at least 200 ms to be drawn before it is
    // copied.
    for (int i = 0; i < 10; ++i) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const wxSize size = sheet_->GetClientSize();
    wxBitmap shot(size);
    wxMemoryDC mem(shot);
    wxWindowDC own(sheet_);
    mem.Blit(0, 0, size.x, size.y, &own, 0, 0);
    // Takes the bitmap out of the drawing context, so that the copied pixels are complete before
    // it is saved.
    mem.SelectObject(wxNullBitmap);
    EXPECT_TRUE(shot.SaveFile(wxString(dir) + "/settings-page" + std::to_string(page + 1) + ".png",
                              wxBITMAP_TYPE_PNG));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The application object must be set before wxEntryStart, so that the toolkit uses this one.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // Registers the image formats; saving the screenshots as PNG depends on it.
  wxInitAllImageHandlers();
  // The result is kept so that the toolkit can be shut down before the program returns it.
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
