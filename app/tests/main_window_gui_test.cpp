// The main window with the program's own panes over a small card database: the way from the
// page column to the cards, and the folder panel's clicks.
#include <cmath>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/settings.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/hyperlink.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "app/view_panes.h"
#include "gui_helpers.h"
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
#include "shell/text_toolbar.h"
#include "temp_program_folder.h"
#include "views/button_strip.h"
#include "views/card_detail_view.h"
#include "views/card_edit_view.h"
#include "views/card_list_view.h"
#include "views/thumbnail_save.h"
#include "views/folder_panel.h"

namespace {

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
    for (PaneKind kind : {PaneKind::kButtonStrip, PaneKind::kFolderPanel, PaneKind::kBrowseLayout,
                          PaneKind::kEditLayout})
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
  EXPECT_EQ(frame_->SearchBar()->GetToolText(res::CommandId(res::kCmdSearchKind)),
            wxString::FromUTF8("  公司检索  "));

  // A text the database refuses starts nothing; in the recycle bin nothing is searched.
  frame_->SearchEdit()->ChangeValue("a'b");
  frame_->SetAskSearchKind(false);
  frame_->OnSearch();
  EXPECT_EQ(Rows(), (std::vector<int>{carl_}));
  Screenshot(frame_, "main_window_search_result");
}

TEST_F(MainWindowTest, ToolBarButtonsShareOneSizeAndTheBoxSitsInItsGap) {
  struct Bar {
    const char* name;
    CTextToolBar* bar;
    std::vector<int> buttons;
  };
  const std::vector<Bar> bars = {
      {"search", frame_->SearchBar(), {res::kCmdSearchKind, res::kCmdSearch}},
      {"edit", frame_->EditBar(),
       {res::kCmdSaveForm, res::kCmdCloseForm, res::kCmdRotateFront, res::kCmdRotateBack, res::kCmdScaleFront,
        res::kCmdScaleBack, res::kCmdPrevCard, res::kCmdNextCard}},
  };
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.name);
    wxClientDC dc(b.bar);
    dc.SetFont(b.bar->GetFont());
    for (int command : b.buttons) {
      const int id = res::CommandId(command);
      const wxRect r = b.bar->GetToolRect(id);
      EXPECT_EQ(r.width, b.bar->ButtonWidth());
      EXPECT_EQ(r.height, 35);
      // Each text comes from its command string and fits its button.
      EXPECT_FALSE(b.bar->GetToolText(id).empty());
      EXPECT_LT(dc.GetTextExtent(b.bar->GetToolText(id)).x, r.width);
    }
  }
  EXPECT_EQ(frame_->SearchBar()->GetToolText(res::CommandId(res::kCmdSearch)),
            wxString(res::ToolText(plat::LoadStr(res::kCmdSearch))));
  // The box: 5 pixels right of the kind button, the gap's width less 5, from 4 to 32.
  const wxRect kind = frame_->SearchBar()->GetToolRect(res::CommandId(res::kCmdSearchKind));
  const wxRect gap = frame_->SearchBar()->GetToolRect(res::kCmdSearchPlaceholder);
  EXPECT_EQ(gap.width, 300);
  EXPECT_EQ(frame_->SearchEdit()->GetRect(), wxRect(kind.GetRight() + 6, 4, 295, 28));
  EXPECT_EQ(frame_->SearchBar()->GetSize().y, 39);

  // A click on the kind button's arrow asks for the kind; on its body it searches.
  std::vector<wxEventType> sent;
  frame_->Bind(wxEVT_TOOL, [&](wxCommandEvent& e) { sent.push_back(e.GetEventType()); },
               res::CommandId(res::kCmdSearchKind));
  frame_->Bind(wxEVT_TOOL_DROPDOWN, [&](wxCommandEvent& e) { sent.push_back(e.GetEventType()); },
               res::CommandId(res::kCmdSearchKind));
  auto click = [&](int x) {
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent m(type);
      m.m_x = x;
      m.m_y = kind.y + kind.height / 2;
      m.SetEventObject(frame_->SearchBar());
      frame_->SearchBar()->GetEventHandler()->ProcessEvent(m);
    }
  };
  SkinLayer::Instance().popupAnswer = [](wxMenu&) { return 0; };
  click(kind.x + 4);
  click(kind.GetRight() - 3);
  // A disabled button sends nothing.
  frame_->SearchBar()->EnableTool(res::CommandId(res::kCmdSearchKind), false);
  click(kind.x + 4);
  frame_->SearchBar()->EnableTool(res::CommandId(res::kCmdSearchKind), true);
  SkinLayer::Instance().popupAnswer = nullptr;
  EXPECT_EQ(sent, (std::vector<wxEventType>{wxEVT_TOOL, wxEVT_TOOL_DROPDOWN}));
  Screenshot(frame_, "main_window_tool_bar");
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


// ---- the browse layout's detail list and the edit form ----

CCardDetailView* Detail(const CQXCARDDoc& doc) {
  return dynamic_cast<CCardDetailView*>(doc.Panes().Get(PaneRole::kDetailList));
}
CCardDetailEditView* Form(const CQXCARDDoc& doc) {
  return dynamic_cast<CCardDetailEditView*>(doc.Panes().Get(PaneRole::kEditForm));
}

// The clipboard as another program reads it: xclip asks while this process serves it.
std::string ReadClipboardWithXclip() {
  auto reader = std::async(std::launch::async, [] {
    std::string out;
    if (FILE* p = popen("timeout 5 xclip -o -selection clipboard 2>/dev/null", "r")) {
      char buffer[512];
      size_t n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    return out;
  });
  while (reader.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) Settle();
  return reader.get();
}

// Cards stored with their creation date, which a saved form must keep.
void DateCards(std::initializer_list<int> ids) {
  for (int id : ids) {
    CCardRecord card;
    card.CardID = id;
    card.firsttime = L"2024-01-02 03:04:05";
    ASSERT_EQ(CGlobalCardDb::SaveFirstTime(card), 1);
  }
}

void MakeCurrent(CQXCARDDoc& doc, int cardId) {
  CCardRecord card;
  ASSERT_EQ(doc.LoadCard(cardId, card), 1);
  CDocRequest request = doc.GetState();
  request.card = card;
  request.kind = kReqMakeCurrent;
  doc.ApplyRequest(request);
}

TEST_F(MainWindowTest, DetailRowsOfTheCurrentCardCopyAsText) {
  frame_->ShowCardList();
  Rows();
  MakeCurrent(doc_, carl_);
  Settle();
  CCardDetailView* detail = Detail(doc_);
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(detail->GetItemCount(), 3);
  EXPECT_EQ(detail->GetItemText(0, 0), wxString::FromUTF8("姓名"));
  EXPECT_EQ(detail->GetItemText(0, 1), "Carl");
  EXPECT_EQ(detail->GetItemText(1, 1), "Cargo");
  EXPECT_EQ(detail->GetItemText(2, 0), "");  // the separator below the front values
  Screenshot(frame_, "browse_layout");

  for (long i : {0L, 1L}) detail->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wxKeyEvent ctrlC(wxEVT_KEY_DOWN);
  ctrlC.m_keyCode = 'C';
  ctrlC.m_controlDown = true;
  ctrlC.SetEventObject(detail);
  detail->GetEventHandler()->ProcessEvent(ctrlC);
  EXPECT_EQ(ReadClipboardWithXclip(), "姓名\tCarl\r\n公司\tCargo\r\n");

  // The detail list hands the focus on to the card list, its selection kept.
  detail->SetFocus();
  Settle();
  EXPECT_EQ(wxWindow::FindFocus(), List());
  EXPECT_EQ(detail->GetSelectedItemCount(), 2);
}

TEST_F(MainWindowTest, ANewCardTypedIsSavedAndListed) {
  frame_->ShowCardList();
  ASSERT_EQ(Rows().size(), 3u);
  frame_->OnNewCard();
  Settle();
  CCardDetailEditView* form = Form(doc_);
  ASSERT_NE(form, nullptr);
  CCardFieldPanel* panel = form->Panel();
  ASSERT_EQ(panel->RowCount(), 14u);
  EXPECT_EQ(panel->GetFocusedRow(), 0);
  panel->Row(0)->Edit()->SetValue("Dora");
  panel->Row(1)->Edit()->SetValue("Delta");
  panel->Row(7)->Edit()->SetValue("dora@delta.cn");
  panel->Row(13)->Edit()->SetValue("2024-03-07 09:05:00");
  Screenshot(frame_, "new_card_form");
  // Closing the window while a new card is entered asks; Cancel keeps the form and the window.
  reporter_->QueueAnswer(plat::kAnswerCancel);
  EXPECT_FALSE(frame_->Close());
  Settle();
  EXPECT_EQ(reporter_->Texts(), (std::vector<std::wstring>{L"是否保存该名片?"}));
  EXPECT_EQ(frame_->ViewMode(), kModeNewCard);
  reporter_->Clear();

  frame_->OnSaveForm();
  EXPECT_TRUE(reporter_->Texts().empty()) << (reporter_->Texts().empty() ? std::wstring() : reporter_->Texts()[0]);
  const int dora = doc_.GetState().card.CardID;
  ASSERT_GT(dora, 0);
  CCardRecord stored;
  ASSERT_EQ(CGlobalCardDb::LoadCardById(dora, stored), 1);
  EXPECT_EQ(stored.SourceWhere, L"新建名片");
  // The card and the form keep the form's date; the database its zero-padded form.
  EXPECT_EQ(doc_.GetState().card.firsttime, L"2024-3-7 9:5:0");
  EXPECT_EQ(panel->Row(13)->GetText(), L"2024-3-7 9:5:0");
  EXPECT_EQ(stored.firsttime, L"2024-03-07 09:05:00");
  EXPECT_EQ(stored.Entries[kCatEmail][0].Contents, L"dora@delta.cn");
  EXPECT_EQ(stored.FolderIds, std::vector<uint32_t>{1});
  EXPECT_EQ(Rows(), (std::vector<int>{alice_, bob_, carl_, dora}));
  frame_->OnCloseForm();
  EXPECT_EQ(frame_->ViewMode(), kModeBrowse);
  EXPECT_TRUE(reporter_->Texts().empty());
}

TEST_F(MainWindowTest, AStoredCardEditedThroughTheRowMenu) {
  DateCards({alice_, bob_, carl_});
  frame_->ShowCardList();
  Rows();
  MakeCurrent(doc_, alice_);
  frame_->OnEditCard();
  Settle();
  EXPECT_EQ(frame_->ViewMode(), kModeEdit);
  CCardFieldPanel* panel = Form(doc_)->Panel();
  ASSERT_EQ(panel->RowCount(), 3u);  // name, company, date
  Screenshot(frame_, "edit_form");

  // Add a telephone below the front rows, type it, make a second name first, retype a row.
  int answer = 0;
  SkinLayer::Instance().popupAnswer = [&](wxMenu&) { return res::CommandId(answer); };
  answer = 32851 + kCatTelephone;
  panel->Row(0)->ShowRowMenu(wxDefaultPosition);
  Settle();
  ASSERT_EQ(panel->RowCount(), 4u);
  EXPECT_EQ(panel->GetFocusedRow(), 3);
  panel->Row(3)->Edit()->SetValue("010-1234");
  answer = 32851 + kCatName;
  panel->Row(0)->ShowRowMenu(wxDefaultPosition);
  Settle();
  panel->Row(4)->Edit()->SetValue("Alicia");
  answer = 32777;  // make it the first name
  panel->Row(4)->ShowRowMenu(wxDefaultPosition);
  Settle();
  EXPECT_EQ(panel->Row(0)->GetText(), L"Alicia");
  EXPECT_EQ(panel->Row(1)->GetText(), L"Alice");
  answer = 32779 + kCatTitle;  // the company row becomes a title
  panel->Row(2)->ShowRowMenu(wxDefaultPosition);
  Settle();
  answer = 32776;  // delete the old name
  panel->Row(1)->ShowRowMenu(wxDefaultPosition);
  Settle();
  SkinLayer::Instance().popupAnswer = nullptr;

  // Closing the window while editing a stored card saves without a question; the window stays.
  EXPECT_FALSE(frame_->Close());
  Settle();
  EXPECT_TRUE(reporter_->Texts().empty());
  EXPECT_EQ(frame_->ViewMode(), kModeBrowse);
  CCardRecord stored;
  ASSERT_EQ(CGlobalCardDb::LoadCardById(alice_, stored), 1);
  ASSERT_EQ(stored.Entries[kCatName].size(), 1u);
  EXPECT_EQ(stored.Entries[kCatName][0].Contents, L"Alicia");
  EXPECT_TRUE(stored.Entries[kCatCompany].empty());
  ASSERT_EQ(stored.Entries[kCatTitle].size(), 1u);
  EXPECT_EQ(stored.Entries[kCatTitle][0].Contents, L"Acme");
  ASSERT_EQ(stored.Entries[kCatTelephone].size(), 1u);
  EXPECT_EQ(stored.Entries[kCatTelephone][0].Contents, L"010-1234");
}

TEST_F(MainWindowTest, NextAndPreviousStepThroughTheList) {
  DateCards({alice_, bob_, carl_});
  frame_->ShowCardList();
  Rows();
  CCardsExploreView* list = List();
  const int first = list->Rows().Row(0).cardId;
  const int second = list->Rows().Row(1).cardId;
  const int last = list->Rows().Row(list->Rows().Size() - 1).cardId;
  MakeCurrent(doc_, first);
  frame_->OnEditCard();
  Settle();
  frame_->OnAdjacentCard(false);  // nothing before the first row
  EXPECT_EQ(doc_.GetState().card.CardID, first);
  frame_->OnAdjacentCard(true);
  Settle();
  EXPECT_EQ(doc_.GetState().card.CardID, second);
  EXPECT_EQ(Form(doc_)->Panel()->Row(0)->GetText(), doc_.GetState().card.Entries[kCatName][0].Contents);
  frame_->OnAdjacentCard(true);
  Settle();
  EXPECT_EQ(doc_.GetState().card.CardID, last);
  frame_->OnAdjacentCard(true);  // nothing after the last
  EXPECT_EQ(doc_.GetState().card.CardID, last);
  for (const std::wstring& text : reporter_->Texts()) ADD_FAILURE() << text;
}

TEST_F(MainWindowTest, TheSaveQuestionBeforeStepping) {
  DateCards({alice_, bob_, carl_});
  frame_->ShowCardList();
  Rows();
  const int first = List()->Rows().Row(0).cardId;
  MakeCurrent(doc_, first);
  frame_->OnEditCard();
  Settle();
  CCardDetailEditView* form = Form(doc_);
  form->Panel()->Row(0)->Edit()->SetValue("Changed");
  // Cancel keeps the form; No steps without saving.
  reporter_->QueueAnswer(plat::kAnswerCancel);
  form->ShowAdjacentCard(true);
  EXPECT_EQ(doc_.GetState().card.CardID, first);
  EXPECT_EQ(form->Panel()->Row(0)->GetText(), L"Changed");
  reporter_->QueueAnswer(plat::kAnswerNo);
  form->ShowAdjacentCard(true);
  Settle();
  EXPECT_NE(doc_.GetState().card.CardID, first);
  EXPECT_EQ(reporter_->Texts(), (std::vector<std::wstring>(2, L"是否保存该名片?")));
  CCardRecord stored;
  ASSERT_EQ(CGlobalCardDb::LoadCardById(first, stored), 1);
  EXPECT_NE(stored.Entries[kCatName][0].Contents, L"Changed");
}


TEST_F(MainWindowTest, ClosingSavesTheThumbnailListBehindTheWaitDialog) {
  {
    CThumbnailSaveDialog wait(frame_, MakeThumbnailList(), folder_.Path());
    wait.Show();
    Screenshot(&wait, "thumbnail_wait_dialog");
    wait.Hide();
  }
  folder_.WriteFile("imglst.dat", "old contents");
  frame_->Close(true);
  Settle();
  frame_ = nullptr;
  const std::string data = folder_.ReadFile("imglst.dat");
  ASSERT_GE(data.size(), 28u + 54u);
  auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(data[at]) |
                                                          (static_cast<unsigned char>(data[at + 1]) << 8)); };
  EXPECT_EQ(data.substr(0, 2), "IL");
  EXPECT_EQ(u16(2), 0x101u);
  EXPECT_EQ(u16(4), 17u);    // images
  EXPECT_EQ(u16(10), 200u);  // width
  EXPECT_EQ(u16(12), 200u);  // height
  EXPECT_EQ(data.substr(28, 2), "BM");
  EXPECT_EQ(u16(28 + 18), 800u);   // four a row
  EXPECT_EQ(u16(28 + 22), 1000u);  // five rows
  EXPECT_EQ(data.size(), 28u + 54u + 800u * 1000u * 4u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "imglst.dat.tmp"));
}


TEST_F(MainWindowTest, TheEditFormShowsFrontAndBackGroups) {
  CCardRecord card;
  card.FolderIds = {1};
  for (auto [category, text, front] : {std::tuple{kCatName, L"王芳", 1}, {kCatMobile, L"13912345678", 1},
                                       {kCatRemark, L"第一行\n第二行\n第三行", 1},
                                       {kCatEnglishName, L"Wang Fang", 0}, {kCatAddress, L"1 Main St", 0}}) {
    CFieldEntry e;
    e.Contents = text;
    e.isFirst = front;
    card.Entries[static_cast<size_t>(category)].push_back(e);
  }
  ASSERT_EQ(CGlobalCardDb::InsertCard(card), 1);
  DateCards({card.CardID});
  frame_->ShowCardList();
  Rows();
  MakeCurrent(doc_, card.CardID);
  frame_->OnEditCard();
  Settle();
  CCardFieldPanel* panel = Form(doc_)->Panel();
  ASSERT_EQ(panel->RowCount(), 6u);
  const std::vector<int> tops = {2, 28, 54, 132, 158, 184};  // a 52-pixel remark, a gap of 26
  for (size_t i = 0; i < tops.size(); ++i) EXPECT_EQ(panel->Model().rows[i].top, tops[i]) << i;
  EXPECT_EQ(panel->Row(3)->Edit()->GetValue(), "Wang Fang");
  Screenshot(frame_, "edit_form_front_and_back");

  // A panel shorter than its rows scrolls by pixels: a line is a unit, a page the client
  // height, never past the end; the rows' windows follow.
  panel->SetSize(panel->GetSize().x, 100);
  Settle();
  const int page = panel->GetClientSize().y;
  const int end = panel->Model().ContentHeight(kCardEditExisting) - page;
  ASSERT_GT(end, page);
  auto scroll = [&](wxEventType type) {
    wxScrollWinEvent e(type, 0, wxVERTICAL);
    e.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(e);
    return panel->GetViewStart().y;
  };
  EXPECT_EQ(scroll(wxEVT_SCROLLWIN_LINEDOWN), 26);
  EXPECT_EQ(scroll(wxEVT_SCROLLWIN_PAGEDOWN), std::min(26 + page, end));
  EXPECT_EQ(scroll(wxEVT_SCROLLWIN_BOTTOM), end);
  EXPECT_EQ(scroll(wxEVT_SCROLLWIN_LINEDOWN), end);
  EXPECT_EQ(panel->Row(5)->GetPosition().y, tops[5] - end);
  EXPECT_EQ(scroll(wxEVT_SCROLLWIN_PAGEUP), end - page);

  // Shrinking and growing the form, scrolled to the end before each: the offset stays unless the
  // form would show past the rows' end (then the end comes to the bottom, or the top when all
  // fits), the rows keep their order and places across the width, and the top and bottom rows'
  // value boxes can be scrolled fully into sight.
  for (const int height : {150, 400, 60, 250, 100}) {
    SCOPED_TRACE(height);
    const int before = scroll(wxEVT_SCROLLWIN_BOTTOM);
    panel->SetSize(panel->GetSize().x, height);
    Settle();
    const int client = panel->GetClientSize().y;
    const int content = panel->Model().ContentHeight(kCardEditExisting);
    const int offset = std::min(before, std::max(content - client, 0));
    EXPECT_EQ(panel->GetViewStart().y, offset);
    for (size_t i = 0; i < tops.size(); ++i) {
      EXPECT_EQ(panel->Row(i)->GetPosition().y, tops[i] - offset) << i;
      EXPECT_EQ(panel->Row(i)->GetSize().x, panel->GetClientSize().x) << i;
    }
    scroll(wxEVT_SCROLLWIN_BOTTOM);
    wxWindow* box = panel->Row(tops.size() - 1)->Edit();
    EXPECT_LE(panel->Row(tops.size() - 1)->GetPosition().y + box->GetPosition().y + box->GetSize().y, client);
    EXPECT_EQ(scroll(wxEVT_SCROLLWIN_THUMBTRACK), 0);
    EXPECT_EQ(panel->Row(0)->GetPosition().y, tops[0]);
  }
}


TEST_F(MainWindowTest, AValueBoxHoldsAtMost250CharactersHoweverTheyCome) {
  frame_->OnNewCard();
  Settle();
  CSkinnedEdit* edit = Form(doc_)->Panel()->Row(0)->Edit();
  edit->SetFocus();
  edit->WriteText(wxString(240, 'a'));
  edit->WriteText(wxString(20, 'b'));  // past the limit: cut back
  Settle();
  EXPECT_EQ(edit->GetValue(), wxString(240, 'a'));
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject(wxString(30, 'c')));
  wxTheClipboard->Close();
  // Ctrl+V pastes what fits, in the box and not through the main window's paste command.
  edit->SetInsertionPointEnd();
  wxKeyEvent ctrlV(wxEVT_CHAR_HOOK);
  ctrlV.m_keyCode = 'V';
  ctrlV.m_controlDown = true;
  ctrlV.SetEventObject(edit);
  edit->GetEventHandler()->ProcessEvent(ctrlV);
  EXPECT_EQ(edit->GetValue(), wxString(240, 'a') + wxString(10, 'c'));
  // Tab moves to the next row; Tab in the last row keeps the focus there.
  CCardFieldPanel* panel = Form(doc_)->Panel();
  panel->MoveFocus(0, +1);
  EXPECT_EQ(panel->GetFocusedRow(), 1);
  const size_t last = panel->RowCount() - 1;
  panel->FocusRow(static_cast<int>(last));
  panel->MoveFocus(last, +1);
  EXPECT_EQ(panel->GetFocusedRow(), static_cast<int>(last));
}

// The focused box is marked by its background, and what is typed there stays readable.
TEST_F(MainWindowTest, TheFocusedValueBoxKeepsItsTextReadable) {
  frame_->OnNewCard();
  Settle();
  CSkinnedEdit* edit = Form(doc_)->Panel()->Row(0)->Edit();
  wxFocusEvent focus(wxEVT_SET_FOCUS, edit->GetId());
  focus.SetEventObject(edit);
  edit->GetEventHandler()->ProcessEvent(focus);
  const wxColour back = edit->GetBackgroundColour();
  const wxColour text = edit->GetForegroundColour();
  EXPECT_NE(back, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  auto luminance = [](const wxColour& c) {
    return 0.299 * c.Red() + 0.587 * c.Green() + 0.114 * c.Blue();
  };
  EXPECT_GT(std::abs(luminance(back) - luminance(text)), 100.0)
      << back.GetAsString(wxC2S_HTML_SYNTAX) << " behind " << text.GetAsString(wxC2S_HTML_SYNTAX);
}


// Between the main window's own panes the search box keeps the focus once after gaining it.
TEST_F(MainWindowTest, TheSearchBoxTakesTheFocusBackOnceFromTheOtherPanes) {
  frame_->ShowCardList();
  ASSERT_EQ(Rows().size(), 3u);
  CSearchEdit* search = frame_->SearchEdit();
  search->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == search; }, 2000));
  List()->SetFocus();
  Pump(300);
  EXPECT_EQ(wxWindow::FindFocus(), search);
  List()->SetFocus();
  Pump(300);
  EXPECT_NE(wxWindow::FindFocus(), search);
}

// A popup menu as the user sees it: whether it was still shown, and above the main window, a
// while after it opened. The toolkit's and X's functions are looked up at run time (their
// headers are not part of the build); the watch closes the menu itself.
class PopupWatch : public wxEventFilter {
 public:
  explicit PopupWatch(wxWindow* frame) : frame_(frame) {
    wxEvtHandler::AddFilter(this);
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Inspect(); });
  }
  ~PopupWatch() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_MENU_OPEN && !menu_) {
      menu_ = static_cast<wxMenuEvent&>(event).GetMenu();
      timer_.StartOnce(300);
    }
    return Event_Skip;
  }
  bool Opened() const { return menu_ != nullptr; }
  bool Inspected() const { return inspected_; }
  bool ShownOnTop() const { return shown_ && onTop_; }

 private:
  template <typename F>
  static F Fn(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  }
  // The X window of a widget's top-level window.
  static unsigned long XWindowOf(void* widget) {
    auto toplevel = Fn<void* (*)(void*)>("gtk_widget_get_toplevel");
    auto window = Fn<void* (*)(void*)>("gtk_widget_get_window");
    auto xid = Fn<unsigned long (*)(void*)>("gdk_x11_window_get_xid");
    void* gdkWindow = window(toplevel(widget));
    return gdkWindow ? xid(gdkWindow) : 0;
  }
  // Whether `upper` lies above `lower` among the screen's top-level windows.
  static bool Above(unsigned long upper, unsigned long lower) {
    auto display = Fn<void* (*)(void*)>("gdk_x11_display_get_xdisplay")(
        Fn<void* (*)()>("gdk_display_get_default")());
    auto root = Fn<unsigned long (*)(void*)>("XDefaultRootWindow")(display);
    auto query = Fn<int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                            unsigned*)>("XQueryTree");
    unsigned long r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!query(display, root, &r, &parent, &children, &count)) return false;
    int upperAt = -1, lowerAt = -1;  // the list runs from the bottom of the stack up
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == upper) upperAt = static_cast<int>(i);
      if (children[i] == lower) lowerAt = static_cast<int>(i);
    }
    Fn<int (*)(void*)>("XFree")(children);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
  }
  void Inspect() {
    auto* gtkMenu = static_cast<void*>(menu_->m_menu);
    shown_ = Fn<int (*)(void*)>("gtk_widget_get_visible")(gtkMenu) != 0;
    onTop_ = Above(XWindowOf(gtkMenu), XWindowOf(frame_->GetHandle()));
    inspected_ = true;
    Fn<void (*)(void*)>("gtk_menu_popdown")(gtkMenu);
  }

  wxWindow* frame_;
  wxTimer timer_;
  wxMenu* menu_ = nullptr;
  bool inspected_ = false, shown_ = false, onTop_ = false;
};

// A real right click on a card row or a folder opens its menu above the main window, also while
// the search box holds the focus it takes back once.
TEST_F(MainWindowTest, RightClickMenusOpenOnTopWhereverTheFocusWas) {
  frame_->ShowCardList();
  ASSERT_EQ(Rows().size(), 3u);
  SkinLayer::Instance().popupAnswer = nullptr;
  struct Case {
    const char* target;
    bool focusSearchBox;
  };
  for (const Case& c : {Case{"card row", true}, Case{"folder", true}, Case{"card row", false}}) {
    SCOPED_TRACE(std::string(c.target) + (c.focusSearchBox ? ", search box focused" : ""));
    if (c.focusSearchBox) {
      frame_->SearchEdit()->SetFocus();
      ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == frame_->SearchEdit(); }, 2000));
    } else {
      List()->SetFocus();
    }
    Pump(100);
    wxPoint at;
    if (std::string(c.target) == "folder") {
      const PanelItem* item = Folders()->Panel().Item({1, 2});  // 朋友
      ASSERT_NE(item, nullptr);
      at = Folders()->ClientToScreen(
          wxPoint((item->bounds.left + item->bounds.right) / 2, item->bounds.top + 12));
    } else {
      wxRect row;
      ASSERT_TRUE(List()->GetItemRect(0, row));
      at = List()->ClientToScreen(wxPoint(row.x + 40, row.y + row.height / 2));
    }
    PopupWatch watch(frame_);
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    Pump(50);
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    PumpUntil([&] { return watch.Inspected(); }, 3000);
    EXPECT_TRUE(watch.Opened());
    EXPECT_TRUE(watch.ShownOnTop());
    Pump(100);
  }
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
