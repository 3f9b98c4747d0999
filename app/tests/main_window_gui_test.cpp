// The main window with the program's own panes over a small card database: the way from the
// page column to the cards, and the folder panel's clicks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/hyperlink.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "app/view_panes.h"
#include "carddb/global_card_db.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "shell/main_frame.h"
#include "shell/panes.h"
#include "shell/search_edit.h"
#include "shell/skin.h"
#include "shell/splitter.h"
#include "temp_program_folder.h"
#include "views/button_strip.h"
#include "views/card_list_view.h"
#include "views/folder_panel.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

// Saves what the screen shows of `window` as <CARD_SCREENSHOT_DIR>/<name>.png; false (and
// nothing written) when the variable is unset.
bool Screenshot(wxWindow* window, const char* name) {
  const char* dir = std::getenv("CARD_SCREENSHOT_DIR");
  if (!dir) return false;
  window->Raise();
  window->Refresh();
  window->Update();
  for (int i = 0; i < 10; ++i) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The toolkit draws a window and its children into the top-level window's surface.
  const wxSize size = window->GetClientSize();
  wxBitmap shot(size);
  wxMemoryDC mem(shot);
  wxWindowDC own(window);
  mem.Blit(0, 0, size.x, size.y, &own, 0, 0);
  mem.SelectObject(wxNullBitmap);
  return shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CopyFromBuild("kelva.mdb");
    folder_.CopyFromBuild("res");
    ASSERT_TRUE(res::LoadMainStrings());
    plat::OpenAppProfile(folder_ / "profile.ini");
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    alice_ = Store(L"Alice", L"Acme", {1});
    bob_ = Store(L"Bob", L"Beta", {2});
    carl_ = Store(L"Carl", L"Cargo", {1, 2});
    RegisterViewPanes();
    frame_ = new CMainFrame(doc_, wxNullIcon, folder_.Path());
    ASSERT_TRUE(frame_->CreatedOk());
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), frame_});
    frame_->SetSize(1000, 700);
    frame_->Show();
    Settle();
    // The sibling libraries are not installed: the frame said so.
    reporter_->Clear();
    // As at start-up: all cards asked for while the page column covers the right side.
    CDocRequest all;
    all.kind = kReqChooseFolder;
    all.folderName = plat::LoadStr(14535);
    doc_.ApplyRequest(all);
    Settle();
  }
  void TearDown() override {
    if (frame_) {
      frame_->Hide();
      Settle();
      frame_->Close(true);
    }
    Settle();
    // The closed frame goes now, not over the next test's frame.
    wxTheApp->ProcessIdle();
    for (PaneKind kind : {PaneKind::kButtonStrip, PaneKind::kFolderPanel, PaneKind::kBrowseLayout})
      RegisterPane(kind, nullptr);
    CGlobalCardDb::CloseDatabase();
    SetCardDbHost(CardDbHost());
    plat::StringTables::Instance().Clear();
  }

  int Store(const std::wstring& name, const std::wstring& company, std::vector<uint32_t> folders) {
    CCardRecord card;
    card.FolderIds = std::move(folders);
    CFieldEntry e;
    e.Contents = name;
    card.Entries[kCatName].push_back(e);
    e.Contents = company;
    card.Entries[kCatCompany].push_back(e);
    EXPECT_EQ(CGlobalCardDb::InsertCard(card), 1);
    return card.CardID;
  }

  CCardsExploreView* List() const {
    return dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList));
  }
  CCardsOptionView* Folders() const {
    return dynamic_cast<CCardsOptionView*>(doc_.Panes().Get(PaneRole::kFolderPanel));
  }
  std::vector<int> Rows() {
    CCardsExploreView* list = List();
    for (int i = 0; i < 3000 && list->Filling(); ++i) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Settle();
    std::vector<int> ids;
    for (size_t i = 0; i < list->Rows().Size(); ++i) ids.push_back(list->Rows().Row(i).cardId);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  void ClickItem(PanelItemRef ref) {
    CCardsOptionView* panel = Folders();
    const PanelItem* item = panel->Panel().Item(ref);
    ASSERT_NE(item, nullptr);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.m_x = (item->bounds.left + item->bounds.right) / 2;
    up.m_y = item->bounds.top + 12;
    up.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(up);
    Settle();
  }
  bool CardColumnShown() const {
    return frame_->MainSplitter()->ColumnWidth(1) > 0 && frame_->MainSplitter()->ColumnWidth(2) == 0;
  }

  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  CQXCARDDoc doc_;
  CMainFrame* frame_ = nullptr;
  int alice_ = 0, bob_ = 0, carl_ = 0;
};

TEST_F(MainWindowTest, TheLinkOfThePageColumnShowsTheCards) {
  ASSERT_NE(List(), nullptr);
  ASSERT_NE(Folders(), nullptr);
  // The page column covers the right side and the list has read nothing.
  EXPECT_EQ(frame_->MainSplitter()->ColumnWidth(1), 0);
  EXPECT_GT(frame_->MainSplitter()->ColumnWidth(2), 0);
  EXPECT_EQ(List()->Rows().Size(), 0u);

  auto* link = dynamic_cast<wxHyperlinkCtrl*>(frame_->FindWindow(1001));
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->IsShownOnScreen());
  wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
  link->GetEventHandler()->ProcessEvent(click);

  EXPECT_TRUE(CardColumnShown());
  EXPECT_EQ(Rows(), (std::vector<int>{alice_, bob_, carl_}));
  EXPECT_EQ(doc_.GetState().folderId, 0);
  EXPECT_EQ(doc_.GetState().folderName, L"默认名片夹");
  EXPECT_TRUE(reporter_->Texts().empty());
  Screenshot(frame_, "main_window_all_cards");
}

TEST_F(MainWindowTest, FolderClicksShowTheCardColumnAndTheFolder) {
  ASSERT_NE(Folders(), nullptr);
  auto* strip = dynamic_cast<CCardPressButtonView*>(doc_.Panes().ButtonStrip());
  ASSERT_NE(strip, nullptr);
  strip->EnableButton(CCardPressButtonView::kEditCard, true);

  ClickItem({1, 3});  // 同事, folder 3: no cards
  EXPECT_TRUE(CardColumnShown());
  EXPECT_EQ(doc_.GetState().folderId, 3);
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(strip->Button(CCardPressButtonView::kEditCard)->IsEnabled());
  // The panel was made anew with the card column's new size; the shown folder stays red.
  EXPECT_EQ(Folders()->SelectedItem(), (PanelItemRef{1, 3}));

  ClickItem({1, 2});  // 朋友, folder 2
  EXPECT_EQ(doc_.GetState().folderId, 2);
  EXPECT_EQ(doc_.GetState().folderName, L"朋友");
  EXPECT_EQ(Rows(), (std::vector<int>{bob_, carl_}));

  // The recycle bin: shown without moving the red selection.
  ASSERT_TRUE(CGlobalCardDb::MoveToRecycleBin({static_cast<uint32_t>(bob_)}, 0));
  ClickItem({2, 0});
  EXPECT_EQ(doc_.GetState().folderId, 5);
  EXPECT_EQ(Rows(), (std::vector<int>{bob_}));
  EXPECT_EQ(Folders()->SelectedItem(), (PanelItemRef{1, 2}));
  Screenshot(frame_, "main_window_recycle_bin");
}

TEST_F(MainWindowTest, EnterSearchesOnceAndTheKindMenuKeepsItsCheck) {
  frame_->ShowCardList();
  ASSERT_EQ(Rows().size(), 3u);
  int requests = 0;
  frame_->Bind(
      wxEVT_MENU,
      [&](wxCommandEvent& e) {
        ++requests;
        e.Skip();
      },
      kMsgSearchRequest);
  // Enter: one search request, the box keeps its text, the full-text result is listed.
  frame_->SearchEdit()->ChangeValue("CARL");
  wxKeyEvent enter(wxEVT_KEY_DOWN);
  enter.m_keyCode = WXK_RETURN;
  enter.SetEventObject(frame_->SearchEdit());
  frame_->SearchEdit()->GetEventHandler()->ProcessEvent(enter);
  wxCommandEvent textEnter(wxEVT_TEXT_ENTER, frame_->SearchEdit()->GetId());
  textEnter.SetEventObject(frame_->SearchEdit());
  frame_->SearchEdit()->GetEventHandler()->ProcessEvent(textEnter);
  Settle();
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(frame_->SearchEdit()->GetValue(), "CARL");
  // Tab and the arrows go to the tool bar; other keys are the box's own.
  int barKeys = 0;
  frame_->SearchBar()->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent&) { ++barKeys; });
  EXPECT_TRUE(frame_->SearchEdit()->HandleKey(WXK_TAB, false));
  EXPECT_TRUE(frame_->SearchEdit()->HandleKey(WXK_DOWN, false));
  EXPECT_FALSE(frame_->SearchEdit()->HandleKey('A', true));
  EXPECT_FALSE(frame_->SearchEdit()->HandleKey('q', false));
  EXPECT_EQ(barKeys, 2);
  EXPECT_EQ(frame_->ViewMode(), kModeResult);
  EXPECT_EQ(Rows(), (std::vector<int>{carl_}));
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(4), "  1  /  1  /  1");

  // The kind button asks for the kind: the menu shows the current kind checked, and the one
  // chosen is checked the next time.
  std::vector<wxString> checked;
  int answer = res::CommandId(res::kCmdKindCompany);
  SkinLayer::Instance().popupAnswer = [&](wxMenu& menu) {
    for (wxMenuItem* item : menu.GetMenuItems())
      if (item->IsChecked()) checked.push_back(item->GetItemLabelText());
    return answer;
  };
  frame_->SearchEdit()->ChangeValue("cargo");
  wxCommandEvent kind(wxEVT_TOOL, res::CommandId(res::kCmdSearchKind));
  frame_->GetEventHandler()->ProcessEvent(kind);
  answer = 0;  // dismissed: the company search runs again, the list stays
  frame_->SearchEdit()->ChangeValue("acme");
  frame_->GetEventHandler()->ProcessEvent(kind);
  SkinLayer::Instance().popupAnswer = nullptr;
  EXPECT_EQ(checked, (std::vector<wxString>{wxString::FromUTF8("全文检索"),
                                            wxString::FromUTF8("按公司检索")}));
  EXPECT_EQ(plat::AppProfile().GetInt(L"ModeOption", L"querymod", 0), 3);
  EXPECT_EQ(Rows(), (std::vector<int>{carl_}));
  EXPECT_EQ(frame_->SearchBar()->FindById(res::CommandId(res::kCmdSearchKind))->GetLabel(),
            wxString::FromUTF8("  公司检索  "));

  // A text the database refuses starts nothing; in the recycle bin nothing is searched.
  frame_->SearchEdit()->ChangeValue("a'b");
  frame_->SetAskSearchKind(false);
  frame_->OnSearch();
  EXPECT_EQ(Rows(), (std::vector<int>{carl_}));
  Screenshot(frame_, "main_window_search_result");
}

TEST_F(MainWindowTest, ACardTheBackupChangedIsMarkedOrAppended) {
  frame_->ShowCardList();
  ASSERT_EQ(Rows().size(), 3u);
  CGlobalCardDb::SetBackupStatus(bob_);
  frame_->ReloadCard(bob_, 1);
  int row = -1;
  CCardRecord bob;
  bob.CardID = bob_;
  ASSERT_TRUE(List()->FindCardRow(bob, row));
  EXPECT_EQ(List()->Rows().Row(static_cast<size_t>(row)).icon, 1);
  const int dora = Store(L"Dora", L"Delta", {1});
  frame_->ReloadCard(dora, 2);
  frame_->ReloadCard(9999, 2);  // not stored: nothing
  EXPECT_EQ(Rows(), (std::vector<int>{alice_, bob_, carl_, dora}));
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(4).Right(2), " 4");
}

TEST_F(MainWindowTest, DuplicatesEditAndNewCardCommands) {
  const int alice2 = Store(L"Alice", L"Other", {2});
  frame_->ShowCardList();
  ASSERT_EQ(Rows().size(), 4u);
  frame_->OnDuplicates();
  EXPECT_EQ(frame_->ViewMode(), kModeResult);
  EXPECT_EQ(frame_->QuerySource(), kSourceDuplicates);
  EXPECT_EQ(Rows(), (std::vector<int>{alice_, alice2}));
  // Searching and duplicates are offered while browsing or showing a result.
  wxUpdateUIEvent state(res::CommandId(res::kCmdDuplicates));
  frame_->ProcessWindowEvent(state);
  EXPECT_TRUE(state.GetEnabled());

  // No current card: editing does nothing but remember the edit mode.
  doc_.SetCurrentCard(CCardRecord());
  frame_->OnEditCard();
  EXPECT_EQ(doc_.EditMode(), kCardEditExisting);
  EXPECT_EQ(frame_->ViewMode(), kModeResult);
  CCardRecord card;
  ASSERT_EQ(doc_.LoadCard(alice_, card), 1);
  doc_.SetCurrentCard(card);
  frame_->OnEditCard();
  EXPECT_EQ(frame_->ViewMode(), kModeEdit);
  wxUpdateUIEvent editing(res::CommandId(res::kCmdDuplicates));
  frame_->ProcessWindowEvent(editing);
  EXPECT_FALSE(editing.GetEnabled());
  frame_->OnNewCard();
  EXPECT_EQ(doc_.EditMode(), kCardEditNew);
  EXPECT_EQ(frame_->ViewMode(), kModeNewCard);
  EXPECT_TRUE(reporter_->Texts().empty());
}

TEST_F(MainWindowTest, HelpBookOpensAndAMissingOneIsReported) {
  frame_->OnHelp();
  EXPECT_EQ(reporter_->Texts(), (std::vector<std::wstring>{L"没有找到帮助文件!"}));
  EXPECT_EQ(reporter_->Messages()[0].caption, L"错误");
  reporter_->Clear();
  folder_.CopyFromBuild("help");
  frame_->OnHelp();
  EXPECT_TRUE(reporter_->Texts().empty());
  ASSERT_NE(frame_->Help(), nullptr);
  wxWindow* book = frame_->Help()->GetFrame();
  ASSERT_NE(book, nullptr);
  EXPECT_TRUE(book->IsShown());
  book->Close(true);
  Settle();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
