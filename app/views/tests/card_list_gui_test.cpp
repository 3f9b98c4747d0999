// The card list on a real (virtual) display over a card database in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/image.h>

#include "carddb/global_card_db.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "res/resources.h"
#include "temp_program_folder.h"
#include "views/card_list_view.h"

namespace {

// Answers the list's questions from public fields and records what the list asks of it, so a test
// sets the fields before an action and reads the recordings after it.
class TestHost : public ICardListHost {
 public:
  ::ViewMode ViewMode() const override { return viewMode; }
  bool CardColumnVisible() const override { return true; }
  void SwitchViewMode(::ViewMode mode) override { switchedTo = mode; }
  std::vector<CCardRecord>& SearchResults() override { return searchResults; }
  // Handed out by non-const reference because the list empties it once the rows are gone;
  // DroppedRowsReselectByTheRule checks that.
  std::vector<uint32_t>& RowsToDrop() override { return rowsToDrop; }
  void ShowCardCounts(const wxString& text) override { counts = text; }
  void SetCurrentCard(const CCardRecord& card) override { current.push_back(card.CardID); }
  void SendCommand(int command) override { commands.push_back(command); }
  // Without an answer the menu counts as dismissed and gives 0, the same value ItemWithText gives
  // for a text it can't find.
  int TrackPopupMenu(wxMenu& menu, wxWindow*, const wxPoint&) override {
    return answer ? answer(menu) : 0;
  }
  void LocalBackupCards(const std::vector<uint32_t>& ids) override { backedUp = ids; }
  std::vector<int> commands;
  // Plays the user in front of a popup: it gets the menu the list built and returns the id of the
  // chosen item. A real popup would block the test until someone clicked.
  std::function<int(wxMenu&)> answer;
  // Overwritten by each backup request, while commands and current grow and keep the order of the
  // calls.
  std::vector<uint32_t> backedUp;

  ::ViewMode viewMode = kModeBrowse;
  int switchedTo = -1;
  std::vector<CCardRecord> searchResults;
  std::vector<uint32_t> rowsToDrop;
  wxString counts;
  std::vector<int> current;
};

// Another view of the document: records the hints and the current card it saw.
class ProbeView : public IDocView {
 public:
  // Registered for as long as the object lives. A probe local to a test body is destroyed before
  // the fixture's doc_, so RemoveView still reaches a live document.
  explicit ProbeView(CQXCARDDoc& doc) : doc_(doc) { doc_.AddView(this); }
  ~ProbeView() override { doc_.RemoveView(this); }
  void OnUpdate(int hint) override {
    hints.push_back(hint);
    // The id is read during the notification, so currentIds also proves that the document's state
    // was already set when its views heard of the change.
    if (hint == kReqMakeCurrent) currentIds.push_back(doc_.GetState().card.CardID);
  }
  std::vector<int> hints;
  std::vector<int> currentIds;

 private:
  CQXCARDDoc& doc_;
};

// Gives each test a fresh folder, document, host and window. The profile, the card database and
// its host are global to the process, so SetUp points them at this test's folder and two of these
// tests can't run at once in one process.
class CardListTest : public ::testing::Test {
 protected:
  // The order matters: strings, profile and database are ready before the list is built, because
  // its columns are checked before any folder has been shown.
  void SetUp() override {
    folder_.CopyFromBuild("kelva.mdb");
    folder_.CopyFromBuild("res");
    res::LoadMainStrings();
    plat::OpenAppProfile(folder_ / "profile.ini");
    // Shown in the profile, yet the list always starts with it hidden.
    plat::AppProfile().WriteInt(kColumnSection, L"ONTIMEMSG", 1);
    plat::AppProfile().WriteInt(kColumnSection, L"EMAIL", 0);
    plat::AppProfile().WriteInt(kColumnSection, L"ZIP", 1);
    CardDbHost host;
    host.dataFolder = folder_.Path().wstring();
    host.profile = &plat::AppProfile();
    SetCardDbHost(host);
    // Must name the folder of the file opened on the next line: Store writes through the shared
    // connection, while the list reads the file in dataFolder.
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    frame_ = new wxFrame(nullptr, wxID_ANY, "cards", wxDefaultPosition, wxSize(900, 400));
    list_ = new CCardsExploreView(frame_, doc_, host_);
    frame_->Show();
    Settle();
  }
  // Destroy only schedules a top-level window for deletion. Settle then lets the event loop run
  // before the database is closed under the list.
  void TearDown() override {
    frame_->Destroy();
    Settle();
    CGlobalCardDb::CloseDatabase();
    // An empty host replaces the one that points at this test's profile and folder.
    SetCardDbHost(CardDbHost());
  }

  // Runs several rounds because handling one event can queue another. It returns after five rounds
  // whatever is still going on, so WaitForRows is the one to use after starting a fill.
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->Yield(true);
    }
  }
  // Polls up to 2000 times with a sleep of 1 ms, so a fill that never ends fails after two seconds
  // or more instead of hanging the run. Events are pumped between the polls to keep the window
  // working.
  void WaitForRows() {
    for (int i = 0; i < 2000 && list_->Filling(); ++i) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal assertion leaves only this helper; the calling test goes on and may report further
    // failures.
    ASSERT_FALSE(list_->Filling());
    Settle();
  }

  // Inserts a card straight into the database, without telling the list, and returns the id the
  // insert gave it. Only a backup of 1 marks the card; other values leave the status as inserted.
  int Store(const std::wstring& name, const std::wstring& company, std::vector<uint32_t> folders,
            int backup = 0) {
    CCardRecord card;
    card.FolderIds = std::move(folders);
    CFieldEntry e;
    e.Contents = name;
    card.Entries[kCatName].push_back(e);
    e.Contents = company;
    card.Entries[kCatCompany].push_back(e);
    // Derived from the name, so a post code cell shows which card it came from: Alice gives
    // zip-Alice.
    e.Contents = L"zip-" + name;
    card.Entries[kCatPostCode].push_back(e);
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_EQ(CGlobalCardDb::InsertCard(card), 1);
    if (backup == 1) CGlobalCardDb::SetBackupStatus(card.CardID);
    return card.CardID;
  }

  // Goes through the document, as a choice made in another view would, and waits for the fill, so
  // the caller can read the rows at once.
  void ShowFolder(int folderId) {
    CDocRequest r;
    r.kind = kReqChooseFolder;
    r.folderId = folderId;
    r.folderName = L"f";
    doc_.ApplyRequest(r);
    WaitForRows();
  }

  // Reads the row model in display order, so a sort shows up here. What the control displays has
  // to be checked with GetItemText.
  std::vector<int> RowIds() const {
    std::vector<int> ids;
    for (size_t i = 0; i < list_->Rows().Size(); ++i) ids.push_back(list_->Rows().Row(i).cardId);
    return ids;
  }
  // Turns a setting number into a column index by counting the visible settings before it: with 0,
  // 1, 7 and 15 visible, setting 7 is column 2. A hidden setting gives the number of visible ones,
  // one past the last column, which the tests use to check that it is hidden.
  int Column(int setting) const {
    const std::vector<int> shown = VisibleSettings(list_->Visibility());
    return static_cast<int>(std::find(shown.begin(), shown.end(), setting) - shown.begin());
  }
  // ProcessEvent handles the event before it returns, so the new order can be checked right after
  // the call.
  void ClickHeader(int column, wxEventType type = wxEVT_LIST_COL_CLICK) {
    wxListEvent e(type, list_->GetId());
    e.SetEventObject(list_);
    e.m_col = column;
    list_->GetEventHandler()->ProcessEvent(e);
  }

  TempProgramFolder folder_;
  CQXCARDDoc doc_;
  TestHost host_;
  // wxWidgets owns both windows: the list is a child of the frame and goes when the frame is
  // destroyed, so nothing here deletes them.
  wxFrame* frame_ = nullptr;
  CCardsExploreView* list_ = nullptr;
};

TEST_F(CardListTest, FolderRecycleBinAndSearchResultAreListedWithTheSettingsColumns) {
  const int a = Store(L"Alice", L"Acme", {1});
  const int b = Store(L"Bob", L"Beta", {2});
  const int c = Store(L"Carl", L"Cargo", {1});
  // Done before anything is listed: Carl was stored in folder 1, yet must appear neither there nor
  // among all cards, only in the bin.
  ASSERT_TRUE(CGlobalCardDb::MoveToRecycleBin({static_cast<uint32_t>(c)}, 0));

  // SetUp wrote 1, so a 0 means the list has written the setting back. The default of 1 keeps a
  // missing key from passing as 0.
  EXPECT_EQ(plat::AppProfile().GetInt(kColumnSection, L"ONTIMEMSG", 1), 0);
  const std::vector<int> shown = VisibleSettings(list_->Visibility());
  ASSERT_EQ(list_->GetColumnCount(), static_cast<int>(shown.size()));
  EXPECT_EQ(Column(kColMessenger), static_cast<int>(shown.size()));  // hidden
  EXPECT_EQ(Column(8), static_cast<int>(shown.size()));              // EMAIL off
  wxListItem header;
  // GetColumn fills only the fields named in the mask; without this the header text would stay
  // empty.
  header.SetMask(wxLIST_MASK_TEXT);
  ASSERT_TRUE(list_->GetColumn(Column(14), header));
  EXPECT_EQ(header.GetText(), wxString::FromUTF8("邮编"));

  ProbeView probe(doc_);
  ShowFolder(1);
  EXPECT_EQ(RowIds(), (std::vector<int>{a}));
  EXPECT_EQ(list_->GetItemText(0, Column(kColName)), "Alice");
  EXPECT_EQ(list_->GetItemText(0, Column(kColCompany)), "Acme");
  EXPECT_EQ(list_->GetItemText(0, Column(14)), "zip-Alice");
  // The first card became current, and the other views heard of it.
  EXPECT_EQ(doc_.GetState().card.CardID, a);
  EXPECT_EQ(probe.currentIds, (std::vector<int>{a}));
  EXPECT_EQ(host_.counts, "  1  /  1  /  1");

  ShowFolder(kFolderRecycleBin);
  EXPECT_EQ(RowIds(), (std::vector<int>{c}));
  EXPECT_EQ(doc_.GetState().card.CardID, c);

  ShowFolder(kFolderAllCards);
  EXPECT_EQ(RowIds(), (std::vector<int>{a, b}));

  CCardRecord found;
  ASSERT_EQ(CGlobalCardDb::LoadCardById(b, found), 1);
  // Set before the request, because the list takes the cards of a search from its host and not
  // from the request.
  host_.searchResults = {found};
  CDocRequest search;
  search.kind = kReqSearchByName;
  doc_.ApplyRequest(search);
  WaitForRows();
  EXPECT_EQ(RowIds(), (std::vector<int>{b}));
  EXPECT_EQ(list_->GetItemText(0, Column(kColName)), "Bob");
  EXPECT_EQ(doc_.GetState().card.CardID, b);

  // A folder without cards: no rows, and the filler makes no card current.
  probe.currentIds.clear();
  ShowFolder(3);
  EXPECT_TRUE(RowIds().empty());
  EXPECT_TRUE(probe.currentIds.empty());
  EXPECT_EQ(host_.counts, "  0  /  0  /  0");
}

// Each case points the data folder at a place without a usable database and expects no rows, zero
// counts and a finished fill.
TEST_F(CardListTest, FolderIsReadFromTheDatabaseFileAndAFailedConnectionIsReported) {
  Store(L"Alice", L"Acme", {1});
  ShowFolder(1);
  // Proves that the folder does list a card from the good file, so the empty lists below come from
  // the switched data folder.
  ASSERT_EQ(RowIds().size(), 1u);
  // The shared connection stays open on the real file; the list reads the data folder's file,
  // whatever the shared connection could give.
  struct Case {
    const char* name;
    const char* fileContent;  // null: no database file at all
  };
  for (const Case& c : {Case{"no file", nullptr}, Case{"not a database", "not a database"}}) {
    SCOPED_TRACE(c.name);
    TempProgramFolder other;
    if (c.fileContent) other.WriteFile("kelva.mdb", c.fileContent);
    auto reporter = std::make_shared<plat::RecordingReporter>();
    plat::ScopedReporter scoped(reporter);
    CGlobalCardDb::dataFolder = other.Path().wstring();
    ShowFolder(1);
    // Put back before the temporary folder goes out of scope, and before the next case starts.
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    EXPECT_TRUE(RowIds().empty());
    EXPECT_FALSE(list_->Filling());
    EXPECT_EQ(host_.counts, "  0  /  0  /  0");
    // Comparing the whole list of texts also checks that the failure is reported once and not for
    // every step that fails.
    EXPECT_EQ(reporter->Texts(), (std::vector<std::wstring>{L"连接数据库失败!"}));
  }
}

// Rows load in the order they were stored: bob, Anna, Cleo. The companies run against the names,
// so both columns can be told apart by their order.
TEST_F(CardListTest, HeaderClickSortsAndReverses) {
  const int b = Store(L"bob", L"2", {1});
  const int a = Store(L"Anna", L"3", {1});
  const int c = Store(L"Cleo", L"1", {1});
  ShowFolder(1);
  list_->ClearSelection();
  list_->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // Anna
  const int name = Column(kColName);
  ClickHeader(name);
  EXPECT_EQ(RowIds(), (std::vector<int>{c, b, a}));  // first click: descending
  EXPECT_EQ(list_->GetSortIndicator(), name);
  EXPECT_FALSE(list_->IsAscendingSortIndicator());
  EXPECT_EQ(list_->GetItemText(0, name), "Cleo");
  // The selected card stays selected where its row went.
  ASSERT_EQ(list_->GetSelectedItemCount(), 1);
  EXPECT_EQ(list_->GetItemState(2, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
  ClickHeader(name);
  EXPECT_EQ(RowIds(), (std::vector<int>{a, b, c}));
  EXPECT_TRUE(list_->IsAscendingSortIndicator());
  EXPECT_EQ(list_->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
  // The name column now stands at ascending, yet this first click on the company column sorts
  // descending. The order of the ids happens to stay the same, so the arrow on the next line shows
  // that the sort took place.
  ClickHeader(Column(kColCompany));
  EXPECT_EQ(RowIds(), (std::vector<int>{a, b, c}));  // "3" "2" "1" descending
  EXPECT_EQ(list_->GetSortIndicator(), Column(kColCompany));
  // A right click must not sort. Taken as a third click on the name column, it would turn the
  // order into c, b, a.
  ClickHeader(name, wxEVT_LIST_COL_RIGHT_CLICK);
  EXPECT_EQ(RowIds(), (std::vector<int>{a, b, c}));
  // Rows and records point at each other: a row holds the index of its record, and the record
  // holds the row's present place. Sorting has to keep both ends in step.
  for (size_t i = 0; i < 3; ++i) {
    const ListItemRecord& r = list_->Rows().Records()[static_cast<size_t>(list_->Rows().Row(i).record)];
    EXPECT_EQ(r.row, static_cast<int>(i));
    EXPECT_EQ(r.CardID, list_->Rows().Row(i).cardId);
  }
  // A reload removes the arrow and lists in load order; directions are kept.
  ShowFolder(1);
  EXPECT_EQ(list_->GetSortIndicator(), -1);
  EXPECT_EQ(RowIds(), (std::vector<int>{b, a, c}));
  ClickHeader(name);
  EXPECT_EQ(RowIds(), (std::vector<int>{c, b, a}));
}

// Each case makes one row current, lets the list drop rows after an edit, and checks which card is
// current and selected afterwards.
TEST_F(CardListTest, DroppedRowsReselectByTheRule) {
  std::vector<int> ids;
  // Stored in order, so row i lists ids[i] and the same number serves as row and as index in the
  // cases.
  for (int i = 0; i < 10; ++i) ids.push_back(Store(L"n" + std::to_wstring(i), L"c", {1}));
  struct Case {
    int currentRow;
    std::vector<uint32_t> drop;
    int expectedId;  // 0: empty card
  };
  // In the first case row 0 becomes current, although another card has moved up into row 1; from
  // row 5 the choice stays at row 5. With {5, {2}} the current card moves from row 5 to row 4 but
  // is still ids[5].
  const Case cases[] = {
      {1, {1}, ids[0]},
      {5, {5}, ids[6]},  // the card that moved up into row 5
      {9, {9}, ids[8]},  // the new last row
      {5, {2}, ids[5]},  // the current card stays listed and stays current
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
  };
  for (const Case& c : cases) {
    // Dropping takes rows out of the list only, not cards out of the database, so this reload
    // brings back all ten for the next case.
    ShowFolder(1);
    CDocRequest pick;
    pick.kind = kReqMakeCurrent;
    // The request carries an id and no entries, so a name found later must have been read from the
    // database.
    pick.card.CardID = ids[static_cast<size_t>(c.currentRow)];
    doc_.ApplyRequest(pick);
    // Has to be filled before the request below, since the list drops the rows while it handles
    // the end of the edit.
    host_.rowsToDrop = c.drop;
    CDocRequest done;
    done.kind = kReqEditDone;
    done.folderId = 1;
    doc_.ApplyRequest(done);
    EXPECT_EQ(doc_.GetState().card.CardID, c.expectedId) << c.currentRow;
    EXPECT_TRUE(host_.rowsToDrop.empty());
    EXPECT_EQ(list_->Rows().Size(), 10 - c.drop.size());
    if (c.expectedId) {
      EXPECT_EQ(list_->GetSelectedItemCount(), 1);
      const long sel = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
      EXPECT_EQ(list_->Rows().Row(static_cast<size_t>(sel)).cardId, c.expectedId);
    }
    // The card of the row that takes the dropped one's place is read in full.
    if (c.expectedId && c.drop.front() == static_cast<uint32_t>(c.currentRow)) {
      EXPECT_EQ(doc_.GetState().card.Entries[kCatName].size(), 1u);
    }
  }
}

TEST_F(CardListTest, NewCardsBackupMarksAndRowRefresh) {
  const int a = Store(L"Ann", L"A", {1}, 1);
  ShowFolder(1);
  EXPECT_EQ(list_->Rows().Row(0).icon, 1);

  CCardRecord other;
  other.CardID = 500;
  other.FolderIds = {2};
  // Folder 1 is shown and this card is in folder 2, so no row is added and the host hears of no
  // new current card.
  list_->AddNewCard(other, true);
  EXPECT_EQ(list_->Rows().Size(), 1u);
  EXPECT_TRUE(host_.current.empty());

  CCardRecord fresh;
  fresh.CardID = 501;
  fresh.FolderIds = {1};
  fresh.backupstatus = 2;
  fresh.Entries[kCatName].push_back(CFieldEntry{L"New"});
  list_->AddNewCard(fresh, true);
  ASSERT_EQ(list_->Rows().Size(), 2u);
  // A newly added row starts without a mark, even though the record's status is 2. Only
  // UpdateBackupMark below changes the icon.
  EXPECT_EQ(list_->Rows().Row(1).icon, 0);
  EXPECT_EQ(host_.current, (std::vector<int>{501}));
  EXPECT_EQ(list_->GetItemState(1, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);

  fresh.backupstatus = 1;
  list_->UpdateBackupMark(fresh);
  EXPECT_EQ(list_->Rows().Row(1).icon, 1);

  CCardRecord changed;
  changed.CardID = a;
  changed.Entries[kCatName].push_back(CFieldEntry{L"Anne"});
  // The row is rebuilt from the given record and not from the database: the name becomes Anne, and
  // icon 1 goes back to 0 because this record has no mark.
  list_->RefreshCardRow(0, changed);
  EXPECT_EQ(list_->GetItemText(0, Column(kColName)), "Anne");
  EXPECT_EQ(list_->Rows().Row(0).icon, 0);
  EXPECT_EQ(list_->Rows().FindCardRow(a), 0);

  std::vector<uint32_t> selected;
  list_->GetSelectedCardIds(selected);
  EXPECT_EQ(selected, (std::vector<uint32_t>{501}));

  // With the backup column hidden, marks stay at icon 0.
  plat::AppProfile().WriteInt(kColumnSection, L"BACKUP", 0);
  // Reads the changed setting and fills the list anew. Card 501 was never stored, so only one row
  // comes back.
  list_->ResetColumns(kModeBrowse);
  WaitForRows();
  EXPECT_EQ(list_->GetColumnCount(), static_cast<int>(VisibleSettings(list_->Visibility()).size()));
  ASSERT_EQ(list_->Rows().Size(), 1u);
  EXPECT_EQ(list_->Rows().Row(0).icon, 0);
  CCardRecord marked;
  marked.CardID = a;
  marked.backupstatus = 2;
  list_->UpdateBackupMark(marked);
  EXPECT_EQ(list_->Rows().Row(0).icon, 0);
}

// The button strip as the list reaches it.
class RecordingStrip : public IButtonStrip {
 public:
  // Keeps every call in order, so the last element is the button's present state.
  void EnableButton(int id, bool enable) override { states.emplace_back(id, enable); }
  std::vector<std::pair<int, bool>> states;
};

// Asks the database and not the list, and sorts the ids so that the comparison doesn't depend on
// their stored order.
std::vector<uint32_t> FoldersOf(int cardId) {
  std::vector<uint32_t> folders;
  CGlobalCardDb::LoadCardFolders(cardId, folders);
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The menu item whose text is `text`, searched through the popups.
int ItemWithText(wxMenu& menu, const wxString& text) {
  for (wxMenuItem* item : menu.GetMenuItems()) {
    // The label text comes without mnemonic and accelerator, so the tests can name an item by its
    // plain words.
    if (item->GetItemLabelText() == text) return item->GetId();
    if (item->GetSubMenu())
      if (int id = ItemWithText(*item->GetSubMenu(), text)) return id;
  }
  return 0;
}

TEST_F(CardListTest, ClicksAndKeysMakeCardsCurrent) {
  RecordingStrip strip;
  // The strip is a local that dies before doc_, hence the reset to null at the end of the test.
  doc_.Panes().SetButtonStrip(&strip);
  const int a = Store(L"Alice", L"Acme", {1});
  const int c = Store(L"Carl", L"Cargo", {1});
  ShowFolder(1);
  // Created after the folder is shown, so the first card becoming current isn't among the recorded
  // ids.
  ProbeView probe(doc_);

  list_->ClearSelection();
  list_->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  list_->OnItemClick();
  EXPECT_EQ(doc_.GetState().card.CardID, c);
  EXPECT_EQ(strip.states.back(), std::make_pair(8028, true));
  // A click on empty space after a selection makes an empty card current once.
  list_->ClearSelection();
  list_->OnItemClick();
  list_->OnItemClick();
  EXPECT_EQ(doc_.GetState().card.CardID, 0);
  EXPECT_EQ(probe.currentIds, (std::vector<int>{c, 0}));
  EXPECT_EQ(strip.states.back(), std::make_pair(8028, false));

  // Releasing a key makes the focused card current; Enter and a double click edit it.
  list_->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  // Row 0 has the focus but isn't selected, so this shows that the key handler goes by focus.
  list_->OnKeyUp();
  EXPECT_EQ(doc_.GetState().card.CardID, a);
  list_->OnItemDoubleClick();
  EXPECT_FALSE(list_->OnKeyDown(WXK_RETURN, false));
  EXPECT_EQ(host_.commands, (std::vector<int>{24807, 24807}));
  EXPECT_TRUE(list_->OnKeyDown('A', true));
  EXPECT_EQ(list_->GetSelectedItemCount(), 2);

  // A right click on empty space lets the current card go, without a menu.
  list_->ClearSelection();
  int popups = 0;
  // Counts the call and, through the comma, returns 0 as for a dismissed menu.
  host_.answer = [&](wxMenu&) { return ++popups, 0; };
  list_->OnItemRightClick();
  EXPECT_EQ(popups, 0);
  EXPECT_EQ(doc_.GetState().card.CardID, 0);
  EXPECT_EQ(probe.hints.back(), 0);
  doc_.Panes().SetButtonStrip(nullptr);
}

TEST_F(CardListTest, PopupsAndKeysMoveBinPurgeAndRestoreCards) {
  const int a = Store(L"Alice", L"Acme", {1});
  const int b = Store(L"Bob", L"Beta", {1});
  const int c = Store(L"Carl", L"Cargo", {1});
  // A user folder whose id would make its old command id the purge command.
  ASSERT_TRUE(CGlobalCardDb::AddFolder(1004, L"客户"));
  // Looks the row up by card id, because earlier moves and deletions shift the rows.
  auto select = [&](int cardId) {
    list_->ClearSelection();
    int row = -1;
    CCardRecord card;
    card.CardID = cardId;
    ASSERT_TRUE(list_->FindCardRow(card, row));
    list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  };
  // Sets the answer first, since the right click asks for it while it runs, then waits because a
  // choice can refill the list.
  auto choose = [&](const char* text) {
    host_.answer = [text](wxMenu& menu) { return ItemWithText(menu, wxString::FromUTF8(text)); };
    list_->OnItemRightClick();
    WaitForRows();
  };

  ShowFolder(1);
  select(a);
  choose("朋友");
  EXPECT_EQ(FoldersOf(a), (std::vector<uint32_t>{2}));
  EXPECT_EQ(RowIds(), (std::vector<int>{b, c}));
  // The moved card left the shown folder, so it is no longer current and no other card takes its
  // place.
  EXPECT_EQ(doc_.GetState().card.CardID, 0);

  select(b);
  choose("客户");
  EXPECT_EQ(FoldersOf(b), (std::vector<uint32_t>{1004}));
  EXPECT_EQ(RowIds(), (std::vector<int>{c}));

  // All cards shown: a move keeps the rows.
  ShowFolder(kFolderAllCards);
  select(c);
  choose("商务");
  EXPECT_EQ(FoldersOf(c), (std::vector<uint32_t>{4}));
  EXPECT_EQ(RowIds(), (std::vector<int>{a, b, c}));

  // Delete with nothing selected changes nothing; with a selection the cards go to the bin.
  list_->ClearSelection();
  EXPECT_TRUE(list_->OnKeyDown(WXK_DELETE, false));
  EXPECT_EQ(RowIds().size(), 3u);
  select(a);
  EXPECT_TRUE(list_->OnKeyDown(WXK_DELETE, false));
  select(b);
  choose("删除");
  EXPECT_EQ(RowIds(), (std::vector<int>{c}));

  ShowFolder(kFolderRecycleBin);
  EXPECT_EQ(RowIds(), (std::vector<int>{a, b}));
  select(a);
  choose("还原");
  EXPECT_EQ(RowIds(), (std::vector<int>{b}));
  // Restoring returns the card to folder 2, where it was when deleted, and not to folder 1, where
  // it was first stored.
  EXPECT_EQ(FoldersOf(a), (std::vector<uint32_t>{2}));
  // Delete in the recycle bin purges at once.
  select(b);
  EXPECT_TRUE(list_->OnKeyDown(WXK_DELETE, false));
  EXPECT_TRUE(RowIds().empty());
  CCardRecord gone;
  // The row going away isn't enough: the card must no longer load from the database either.
  EXPECT_EQ(CGlobalCardDb::LoadCardById(b, gone), 0);

  ShowFolder(kFolderAllCards);
  select(c);
  choose("名片本地备份");
  EXPECT_EQ(host_.backedUp, (std::vector<uint32_t>{static_cast<uint32_t>(c)}));
}

// Saves a picture of the list when CARD_LIST_SCREENSHOT names a file.
TEST_F(CardListTest, Screenshot) {
  const char* path = std::getenv("CARD_LIST_SCREENSHOT");
  if (!path) GTEST_SKIP();
  const wchar_t* names[] = {L"张伟", L"李娜", L"Wang Fang", L"刘洋", L"陈静", L"Zhao Lei"};
  const wchar_t* companies[] = {L"北京示例科技有限公司", L"上海贸易公司", L"Acme Ltd",
                                L"广州物流", L"深圳电子", L"Example GmbH"};
  // i % 3 is 1 for cards 1 and 4, so those two show a backup mark.
  for (int i = 0; i < 6; ++i) Store(names[i], companies[i], {1}, i % 3);
  ShowFolder(1);
  ClickHeader(Column(kColName));
  // The first click sorts descending by code unit, and 陈 (U+9648) is the highest first character
  // of the six.
  EXPECT_EQ(list_->GetItemText(0, Column(kColName)), wxString(L"陈静"));
  frame_->Raise();
  list_->Refresh();
  // Paints at once, because the picture below is copied from what the window has drawn.
  list_->Update();
  Settle();
  const wxSize size = list_->GetClientSize();
  wxBitmap shot(size);
  wxMemoryDC mem(shot);
  wxClientDC dc(list_);
  mem.Blit(0, 0, size.x, size.y, &dc, 0, 0);
  // Releases the bitmap from the device context before it is saved.
  mem.SelectObject(wxNullBitmap);
  EXPECT_TRUE(shot.SaveFile(path, wxBITMAP_TYPE_PNG));
}

}  // namespace

// Starts wxWidgets by hand and runs the tests without a main loop, which is why the fixture pumps
// events itself. Google Test goes first so that its own flags are taken out of the arguments
// wxWidgets sees.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  // Messages are recorded instead of shown, so none waits for a click.
  plat::SetReporter(std::make_shared<plat::RecordingReporter>());
  // The result is kept so that the toolkit can be shut down after the last test and before the
  // return.
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
