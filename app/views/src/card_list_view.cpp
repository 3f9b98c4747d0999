/*
 * Shows the cards of a folder or a search in a virtual list and carries out the user's commands on
 * the selected ones. The control stores no text: it asks for cells by index from rows_, so a
 * change to rows_ has to be followed by SetItemCount. A filler thread builds the rows from the
 * database or the search results and hands them to the main thread in batches. Loading a new set
 * ends the running filler first, and generation_ sorts out batches that were still queued.
 * Document requests arrive in OnUpdate, and a selection goes back as the document's current card.
 */
#include "views/card_list_view.h"
#include "views/thumbnail_save.h"

#include <filesystem>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "carddb/global_card_db.h"
#include "res/resources.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"

namespace {

// Rows the filler hands over at once: the first batch is a screenful, so that it shows at once.
constexpr size_t kFirstBatch = 48;
// Later batches are large, so that a big folder puts few calls in the main thread's queue.
constexpr size_t kBatch = 16384;

constexpr unsigned kDatabaseFailed = 14548;
constexpr unsigned kCommandCaption = 55075;
constexpr unsigned kCommandFailed = 55088;
constexpr unsigned kRestoreFailed = 55089;
constexpr int kEditCardButton = 8028;
constexpr int kEditCardCommand = 24807;
constexpr unsigned kErrorCaption = 54043;

wxBitmap BackupIcon(const wxColour& colour) {
  wxBitmap bmp(16, 16, 24);
  wxMemoryDC dc(bmp);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(wxPen(colour.ChangeLightness(70)));
  dc.SetBrush(wxBrush(colour));
  dc.DrawCircle(8, 8, 5);
  // The bitmap has to leave the DC before the mask is made from it. The mask turns white
  // transparent, so a pure white circle would vanish.
  dc.SelectObject(wxNullBitmap);
  bmp.SetMask(new wxMask(bmp, *wxWHITE));
  return bmp;
}

// Folder fields stay at their defaults; the request carries just the card.
CDocRequest CardRequest(const CCardRecord& card) {
  CDocRequest r;
  r.card = card;
  r.kind = kReqMakeCurrent;
  return r;
}

std::filesystem::path DatabaseFile() {
  return std::filesystem::path(CGlobalCardDb::dataFolder) / CGlobalCardDb::kDatabaseFile;
}

}  // namespace

// ---- sortable list base ----

CMultiColumnSortListView::CMultiColumnSortListView(wxWindow* parent, long extraStyle)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES | extraStyle) {
  // Right clicks arrive as their own event, so only the left button sorts.
  Bind(wxEVT_LIST_COL_CLICK, &CMultiColumnSortListView::OnHeaderItemClick, this);
}

void CMultiColumnSortListView::OnHeaderItemClick(wxListEvent& event) {
  SortColumn(event.GetColumn());
}

// Sorts by a column and marks its header. Returns false for a negative column or when called again
// from within a sort, which sorting_ guards against.
bool CMultiColumnSortListView::SortColumn(int column) {
  if (sorting_ || column < 0) return false;
  sorting_ = true;
  RemoveAllSortImages();
  // directions_ remembers the clicks and decides the direction, so this must be called once per
  // sort.
  const bool ascending = directions_.Click(column);
  SortRows(column, ascending);
  ShowSortIndicator(column, ascending);
  // A virtual list does not notice that its rows changed places. The test avoids a refresh from 0
  // to -1 in an empty list.
  if (GetItemCount() > 0) RefreshItems(0, GetItemCount() - 1);
  sorting_ = false;
  return true;
}

void CMultiColumnSortListView::RemoveAllSortImages() { RemoveSortIndicator(); }

// ---- card list ----

CCardsExploreView::CCardsExploreView(wxWindow* parent, CQXCARDDoc& doc, ICardListHost& host)
    : CMultiColumnSortListView(parent, 0), doc_(doc), host_(host), backupIcons_(16, 16, true, 3),
      thumbnails_(MakeThumbnailList()) {
  // The order is that of backupstatus 0 to 2, which UpdateBackupMark uses directly as the image
  // index.
  backupIcons_.Add(BackupIcon(wxColour(230, 140, 30)));  // 0: changed since the last upload
  backupIcons_.Add(BackupIcon(wxColour(60, 170, 60)));   // 1: uploaded
  backupIcons_.Add(BackupIcon(wxColour(60, 110, 210)));  // 2: uploading
  // SetImageList does not take ownership, so the list stays a member and is detached in the
  // destructor.
  SetImageList(&backupIcons_, wxIMAGE_LIST_SMALL);
  LoadColumnSettings();
  // The instant-messaging column starts hidden, whatever the profile said.
  plat::AppProfile().WriteInt(kColumnSection, kColumnSettings[kColMessenger].key, 0);
  // The settings were read before the profile was written, so the copy in memory needs the change
  // too, and before BuildColumns.
  visible_[kColMessenger] = 0;
  BuildColumns();
  doc_.AddView(this);
  doc_.Panes().Set(PaneRole::kCardList, this);
  doc_.Panes().SetCardRows(this);
  // The generic list takes the mouse in its inner window; a click is handled once the list has
  // moved its selection.
  wxWindow* inner = this;
  // Compared as plain addresses, which needs no relation between the two window types. If no child
  // matches, the handlers go on the list itself.
  for (wxWindow* child : GetChildren())
    if (static_cast<void*>(child) == static_cast<void*>(m_mainWin)) inner = child;
  inner->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    e.Skip();
    CallAfter([this] { OnItemClick(); });
  });
  inner->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
    e.Skip();
    CallAfter([this] { OnItemRightClick(); });
  });
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnItemDoubleClick(); });
  auto keyDown = [this](wxKeyEvent& e) {
    // Handled keys stop here; the rest go on to the list for its normal navigation.
    if (!OnKeyDown(e.GetKeyCode(), e.ControlDown())) e.Skip();
  };
  auto keyUp = [this](wxKeyEvent& e) {
    e.Skip();
    // Waits until the list has moved its focus mark, which OnKeyUp reads.
    CallAfter([this] { OnKeyUp(); });
  };
  inner->Bind(wxEVT_KEY_DOWN, keyDown);
  inner->Bind(wxEVT_KEY_UP, keyUp);
}

CCardsExploreView::~CCardsExploreView() {
  doc_.Panes().ForgetCardRows(this);
  // The thread uses this object, so it has to be joined before any member goes.
  EndFiller();
  doc_.RemoveView(this);
  // backupIcons_ is destroyed before the base control, which must not be left pointing at it.
  SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

void CCardsExploreView::LoadColumnSettings() { visible_ = LoadColumnVisibility(plat::AppProfile()); }

// Hidden settings add no column, so a column's number on screen is its place among the visible
// ones, not its index in kColumnSettings. Rows must be built with the same visible_.
void CCardsExploreView::BuildColumns() {
  for (int s : VisibleSettings(visible_)) {
    const ColumnSetting& c = kColumnSettings[static_cast<size_t>(s)];
    AppendColumn(wxString(plat::LoadStr(c.header).c_str()), wxLIST_FORMAT_LEFT, c.width);
  }
}

// Rows hold cells for the visible columns only, so a change of columns means fetching them anew:
// everything is emptied, then the request for the present folder or search is sent again and comes
// back through OnUpdate.
void CCardsExploreView::ResetColumns(::ViewMode viewMode) {
  LoadColumnSettings();
  // Rows still coming would carry the old columns.
  EndFiller();
  rows_.Clear();
  SetItemCount(0);
  DeleteAllColumns();
  BuildColumns();
  const CDocRequest state = doc_.GetState();
  CDocRequest r;
  r.folderId = state.folderId;
  // In a mode other than these two the list stays empty.
  if (viewMode == kModeBrowse) {
    r.kind = kReqChooseFolder;
    r.folderName = state.folderName;
    doc_.ApplyRequest(r);
  } else if (viewMode == kModeResult) {
    r.kind = kReqSearchInFolder;
    doc_.ApplyRequest(r);
  }
}

void CCardsExploreView::LoadFolder(int folderId) {
  RemoveAllSortImages();
  std::string sql;
  plat::db::Params params;
  if (folderId == kFolderAllCards) {
    // The ordering keeps the content rows of one card next to each other.
    sql = "SELECT * FROM CardQuery WHERE IsDeleted = 0 ORDER BY CardID, ContentID";
  } else if (folderId == kFolderRecycleBin) {
    sql = "SELECT * FROM CardQuery WHERE IsDeleted <> 0 ORDER BY CardID, ContentID";
  } else {
    sql = "SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0 "
          "ORDER BY CardID, ContentID";
    params.emplace_back(static_cast<int64_t>(folderId));
  }
  // Must come before the rows are cleared, or a batch of the old folder could still be added to
  // the new list.
  EndFiller();
  rows_.Clear();
  SetItemCount(0);
  cards_.reset();
  // A large folder reads for seconds: the filler reads it on a connection of its own to the
  // card database file and hands the rows over as they come. A connection that can't be made
  // is reported and the list stays empty.
  auto connection = std::make_unique<plat::db::Connection>();
  if (connection->Open(DatabaseFile())) {
    // The connection moves into the thread and is used there alone, so this thread must not touch
    // it again.
    StartFiller(std::move(connection), std::move(sql), std::move(params));
  } else {
    plat::ShowMessage(plat::LoadStr(kDatabaseFailed), plat::LoadStr(kErrorCaption),
                      plat::kOk | plat::kIconError);
    ShowCounts();
  }
  Refresh();
}

// A card outside the shown folder is ignored. Adds the row without telling the other views, unlike
// AddNewCard.
void CCardsExploreView::AppendCardItem(const CCardRecord& card) {
  if (!CardInFolder(card, doc_.GetState().folderId)) return;
  rows_.Append(RowOf(card));
  SetItemCount(static_cast<long>(rows_.Size()));
  Update();
  ShowCounts();
}

void CCardsExploreView::AddNewCard(const CCardRecord& card, bool select) {
  if (!CardInFolder(card, doc_.GetState().folderId)) return;
  CardRow row = RowOf(card);
  row.icon = 0;  // a new card is not backed up yet
  const auto index = static_cast<int>(rows_.Append(std::move(row)));
  // The row is in place before the request goes out, so a view that reacts by looking at the list
  // finds it.
  SetItemCount(static_cast<long>(rows_.Size()));
  CDocRequest added;
  added.card = card;
  added.kind = kReqCardAdded;
  doc_.ApplyRequest(added);
  // Selecting also makes the card the host's current one; in other view modes the row is just
  // added.
  if (select && host_.ViewMode() == kModeBrowse) {
    ClearSelection();
    SelectRow(index);
    host_.SetCurrentCard(card);
    Update();
  }
  if (imageBrowser_) imageBrowser_->UpdateNavigation();
  ShowCounts();
}

void CCardsExploreView::BrowseImage(int side) {
  const CCardRecord card = doc_.GetState().card;
  if ((side == 1 ? card.FirstImage : card.SecondImage).empty()) return;
  CCardRecord shown;
  // Runs the image browser and gets back, in `shown`, the card to select when it closes.
  const bool ran = host_.BrowseImages(*this, card, side, shown);
  // Cleared before the result is looked at, so that AddNewCard does not call a browser that has
  // closed.
  imageBrowser_ = nullptr;
  if (!ran) return;
  ClearSelection();
  int row = -1;
  if (FindCardRow(shown, row)) {
    SelectRow(row);
    EnsureVisible(row);
  }
  host_.SetCurrentCard(shown);
}

// For a card that was edited: its backup status is cleared in the database and its icon set to 0,
// changed since the last upload. A row out of range does nothing, not even the database step.
void CCardsExploreView::RefreshCardRow(int row, const CCardRecord& card) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.Size()) return;
  CGlobalCardDb::ClearBackupStatus(card.CardID);
  CardRow fresh = RowOf(card);
  fresh.icon = 0;
  rows_.Replace(static_cast<size_t>(row), std::move(fresh));
  RefreshItem(row);
  Update();
}

void CCardsExploreView::UpdateBackupMark(const CCardRecord& card) {
  int row = -1;
  // The icon list has images 0 to 2, so another status leaves the old mark. Nothing is drawn when
  // the backup column is hidden.
  if (FindCardRow(card, row) && IsColumnShown(visible_, kColBackup) && card.backupstatus >= 0 &&
      card.backupstatus <= 2) {
    rows_.SetIcon(static_cast<size_t>(row), card.backupstatus);
    RefreshItem(row);
  }
  Update();
}

// Appends in list order and does not clear `ids`, so callers pass an empty vector.
void CCardsExploreView::GetSelectedCardIds(std::vector<uint32_t>& ids) const {
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    ids.push_back(static_cast<uint32_t>(rows_.Row(static_cast<size_t>(i)).cardId));
}

bool CCardsExploreView::FlagSelectedForBackup() {
  std::vector<uint32_t> ids;
  GetSelectedCardIds(ids);
  for (uint32_t id : ids) CGlobalCardDb::ClearBackupStatus(static_cast<int32_t>(id));
  return true;
}

// Matches by CardID alone. `row` is set to a negative value when the card is not listed.
bool CCardsExploreView::FindCardRow(const CCardRecord& card, int& row) const {
  row = rows_.FindCardRow(card.CardID);
  return row >= 0;
}

// Clearing a row inside the loop is harmless, as the next search starts after it.
void CCardsExploreView::ClearSelection() {
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    SetItemState(i, 0, wxLIST_STATE_SELECTED);
}

void CCardsExploreView::RenumberItemRecords() { rows_.RenumberItemRecords(); }

void CCardsExploreView::SelectRow(int row) {
  SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  EnsureVisible(row);
}

void CCardsExploreView::MakeCurrent(const CCardRecord& card) { doc_.ApplyRequest(CardRequest(card)); }

// Selects the current card's row if it is listed, else the row `fallback`, else none, and makes
// the matching card current. With no row to select, a blank card becomes current so that other
// views don't keep showing the old one.
void CCardsExploreView::ReselectCurrent(int fallback) {
  ClearSelection();
  const CCardRecord current = doc_.GetState().card;
  int row = -1;
  if (FindCardRow(current, row)) {
    SelectRow(row);
    MakeCurrent(current);
  } else if (fallback >= 0 && rows_.Size() > 0) {
    // `fallback` must be below the row count; just the sign and an empty list are tested here.
    SelectRow(fallback);
    // Read for the shown folder, so that a card in the recycle bin is found as well.
    CCardRecord card;
    doc_.LoadCard(rows_.Row(static_cast<size_t>(fallback)).cardId, card);
    MakeCurrent(card);
  } else {
    MakeCurrent(CCardRecord());
  }
  Refresh();
}

// The card is made current first so that ReselectCurrent looks for it. If it has no row, because
// it is not in the folder, row 0 is taken instead.
bool CCardsExploreView::SelectFirstCard(const CCardRecord& card, size_t count) {
  if (count == 0) return false;
  doc_.SetCurrentCard(card);
  ReselectCurrent(0);
  return true;
}

void CCardsExploreView::OnUpdate(int kind) {
  wxBusyCursor wait;
  switch (kind) {
    case kReqShowFolder:
    case kReqChooseFolder:
    case kReqUncategorised:
      // With the card column hidden nothing is loaded; the folder is read when it is asked for
      // again.
      if (host_.CardColumnVisible()) {
        doc_.SetCurrentCard(CCardRecord());
        if (host_.ViewMode() != kModeBrowse)
          host_.SwitchViewMode(kModeBrowse);
        else
          LoadFolder(doc_.GetState().folderId);
      }
      Refresh();
      break;
    case kReqEditDone: {
      // Taken before the rows are dropped, as the card may be among them. A card not found counts
      // as row 0.
      int old = rows_.FindCardRow(doc_.GetState().card.CardID);
      if (old < 0) old = 0;
      std::vector<uint32_t>& drop = host_.RowsToDrop();
      rows_.DropRows(drop);
      // The list holds row positions, which mean other cards once the rows have moved.
      drop.clear();
      SetItemCount(static_cast<long>(rows_.Size()));
      ReselectCurrent(RowAfterDrop(old, rows_.Size()));
      break;
    }
    case kReqNewCardDone:
      ReselectCurrent(0);
      break;
    case kReqSearchInFolder:
    case kReqSearchFullText:
    case kReqSearchByName:
    case kReqSearchByCompany:
    case kReqSearchByMobile:
    case kReqSearchByEmail:
    case kReqSearchByMessenger:
    case kReqSearchByHomePage:
    case kReqDuplicateNames:
      EndFiller();
      rows_.Clear();
      SetItemCount(0);
      // A shared snapshot: the filler keeps its own reference, so replacing cards_ later does not
      // pull the data from under the thread.
      cards_ = std::make_shared<const std::vector<CCardRecord>>(host_.SearchResults());
      // Without a connection the filler goes through cards_.
      StartFiller();
      Refresh();
      break;
    default:
      break;
  }
  ShowCounts();
}

// Writes focused row, selected count and total: with the focus on the third of 40 rows and two
// selected, 3 / 2 / 40. No focus gives -1 + 1 = 0.
void CCardsExploreView::ShowCounts() {
  const long mark = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  host_.ShowCardCounts(wxString::Format("  %d  /  %d  /  %d", static_cast<int>(mark + 1),
                                        GetSelectedItemCount(),
                                        static_cast<int>(rows_.Records().size())));
}

// Notes each selected row by its record number, which does not change in a sort, and looks up the
// new place afterwards: if row 4 is record 9 and Records()[9].row becomes 0, row 0 is selected.
void CCardsExploreView::SortRows(int column, bool ascending) {
  // The control keeps selection by index: carry it over to the rows' new places.
  std::vector<int32_t> selected;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    selected.push_back(rows_.Row(static_cast<size_t>(i)).record);
  const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  const int32_t focusedRecord = focused >= 0 ? rows_.Row(static_cast<size_t>(focused)).record : -1;
  // Has to come before the sort, or the old indexes would go on marking whichever cards land
  // there.
  ClearSelection();
  rows_.SortByColumn(column, ascending);
  for (int32_t r : selected)
    SetItemState(rows_.Records()[static_cast<size_t>(r)].row, wxLIST_STATE_SELECTED,
                 wxLIST_STATE_SELECTED);
  if (focusedRecord >= 0)
    SetItemState(rows_.Records()[static_cast<size_t>(focusedRecord)].row, wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_FOCUSED);
}

wxString CCardsExploreView::OnGetItemText(long item, long column) const {
  if (item < 0 || static_cast<size_t>(item) >= rows_.Size()) return wxString();
  // The cell is a view, which need not end in a null character, so the length is passed along.
  const std::wstring_view cell = rows_.Row(static_cast<size_t>(item)).Cell(static_cast<int>(column));
  return wxString(cell.data(), cell.size());
}

int CCardsExploreView::OnGetItemImage(long item) const { return OnGetItemColumnImage(item, 0); }

// The backup icon belongs to the first column; -1 means no image.
int CCardsExploreView::OnGetItemColumnImage(long item, long column) const {
  if (column != 0 || item < 0 || static_cast<size_t>(item) >= rows_.Size()) return -1;
  return rows_.Row(static_cast<size_t>(item)).icon;
}

// ---- the user's commands ----

void CCardsExploreView::EnableEditButton(bool enable) {
  if (IButtonStrip* strip = doc_.Panes().ButtonStrip()) strip->EnableButton(kEditCardButton, enable);
}

void CCardsExploreView::ShowCommandFailure(unsigned text) {
  plat::ShowMessage(plat::LoadStr(text), plat::LoadStr(kCommandCaption),
                    plat::kOk | plat::kIconWarning);
}

// Fills two parallel lists, row i belonging to id i: the ids are for the database, the rows for
// DropListedRows once that has succeeded.
void CCardsExploreView::SelectedRows(std::vector<uint32_t>& rows, std::vector<uint32_t>& ids) const {
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    rows.push_back(static_cast<uint32_t>(i));
    ids.push_back(static_cast<uint32_t>(rows_.Row(static_cast<size_t>(i)).cardId));
  }
}

// The selection goes first, since the control keeps it by index and would otherwise mark the cards
// that move up.
void CCardsExploreView::DropListedRows(std::vector<uint32_t> rows) {
  ClearSelection();
  rows_.DropRows(std::move(rows));
  SetItemCount(static_cast<long>(rows_.Size()));
  Refresh();
  ShowCounts();
}

// Makes the first selected row's card current and tells the other views. A click that leaves
// nothing selected makes a blank card current instead.
void CCardsExploreView::OnItemClick() {
  const int folder = doc_.GetState().folderId;
  CCardRecord card;
  bool notify = false;
  const long first = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (first >= 0) {
    // If the card can't be loaded, the current card and the edit button stay as they were.
    if (!doc_.LoadCard(rows_.Row(static_cast<size_t>(first)).cardId, card)) return;
    hadSelection_ = 1;
    notify = true;
    EnableEditButton(folder != kFolderRecycleBin);
  } else if (folder == kFolderRecycleBin) {
    EnableEditButton(false);
  } else {
    // Only the first click on empty space after a selection tells the views; hadSelection_ keeps
    // further ones from repeating it.
    if (hadSelection_) {
      EnableEditButton(false);
      notify = true;
    }
    hadSelection_ = 0;
  }
  doc_.SetCurrentCard(card);
  if (notify) MakeCurrent(card);
  ShowCounts();
}

void CCardsExploreView::OnItemDoubleClick() { host_.SendCommand(kEditCardCommand); }

// Follows the focused row, which the arrow keys move, and not the selection as OnItemClick does.
void CCardsExploreView::OnKeyUp() {
  const long mark = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  if (mark < 0 || static_cast<size_t>(mark) >= rows_.Size()) return;
  CCardRecord card;
  if (doc_.LoadCard(rows_.Row(static_cast<size_t>(mark)).cardId, card)) MakeCurrent(card);
  ShowCounts();
}

// Returns true when the key is used up, false to let the list handle it too.
bool CCardsExploreView::OnKeyDown(int keyCode, bool control) {
  if (keyCode == WXK_DELETE) {
    // In the recycle bin Delete removes cards for good, elsewhere it moves them to the bin.
    DeleteSelectedCards(doc_.GetState().folderId == kFolderRecycleBin);
    return true;
  }
  if (keyCode == WXK_RETURN || keyCode == WXK_NUMPAD_ENTER) {
    OnItemDoubleClick();
    return false;
  }
  if (control && (keyCode == 'A' || keyCode == 'a')) {
    SelectAll();
    return true;
  }
  return false;
}

void CCardsExploreView::SelectAll() {
  // Item -1 stands for all rows, so one call does it.
  if (rows_.Size() > 0) SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  ShowCounts();
}

void CCardsExploreView::OnItemRightClick() {
  const long first = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  // A right click with nothing selected opens no menu. It just clears the current card, if there
  // is one.
  if (first < 0) {
    if (doc_.GetState().card.CardID != 0) {
      doc_.SetCurrentCard(CCardRecord());
      doc_.UpdateAllViews(this, 0);
      EnableEditButton(false);
    }
    return;
  }
  EnableEditButton(true);
  CCardRecord card;
  CGlobalCardDb::LoadCardById(rows_.Row(static_cast<size_t>(first)).cardId, card);
  MakeCurrent(card);
  std::unique_ptr<wxMenu> menu;
  // This view owns the menu and frees it on return; moveTo is a submenu inside it and must not be
  // deleted separately.
  if (doc_.GetState().folderId == kFolderRecycleBin) {
    menu.reset(res::RecycledMenu());
  } else {
    wxMenu* moveTo = nullptr;
    menu.reset(res::CardListMenu(&moveTo));
    AddFolderMenuItems(*moveTo);
  }
  // The tracker returns the chosen id, so the command runs after the menu has closed; 0 means
  // nothing was chosen.
  RunListCommand(host_.TrackPopupMenu(*menu, this, wxGetMousePosition()));
}

// Gives consecutive ids to the user's folders and notes in folderMoves_ which folder each stands
// for, which RunListCommand looks up. Cleared first, because the same ids may mean other folders
// the next time.
void CCardsExploreView::AddFolderMenuItems(wxMenu& moveTo) {
  folderMoves_.clear();
  std::vector<FolderItem> folders;
  if (!CGlobalCardDb::ListFolders(folders, 0)) return;
  int id = res::kFirstUserFolderMoveId;
  for (const FolderItem& f : folders) {
    // Folders beyond the reserved id range get no item, as their ids could collide with other
    // commands.
    if (id > res::kLastUserFolderMoveId) break;
    moveTo.Append(id, wxString(f.OptionName));
    folderMoves_.emplace_back(id, f.OptionID);
    ++id;
  }
}

void CCardsExploreView::RunListCommand(int commandId) {
  if (commandId == 0) return;
  const int folder = doc_.GetState().folderId;
  using namespace res;
  if (commandId == CommandId(kCmdBrowseImage)) {
    BrowseFrontImage();
  } else if (commandId == CommandId(kCmdDeleteCards)) {
    DeleteSelectedCards(false);
  } else if (commandId == CommandId(kCmdEditCards)) {
    host_.SendCommand(kEditCardCommand);
  } else if (commandId == CommandId(kCmdLocalBackupCards)) {
    LocalBackupSelected();
  } else if (commandId == CommandId(kCmdNetBackup)) {
    host_.BackupSelectedCards();
  } else if (commandId == CommandId(kCmdMoveToFriends)) {
    // These three moves have fixed folder ids; other targets come from folderMoves_ in the last
    // branch.
    MoveSelectedToFolder(folder, 2);
  } else if (commandId == CommandId(kCmdMoveToColleagues)) {
    MoveSelectedToFolder(folder, 3);
  } else if (commandId == CommandId(kCmdMoveToBusiness)) {
    MoveSelectedToFolder(folder, 4);
  } else if (commandId == CommandId(kCmdRestoreCards)) {
    RestoreSelectedCards();
  } else if (commandId == CommandId(kCmdRestoreAllCards)) {
    RestoreAllCards();
  } else if (commandId == CommandId(kCmdPurgeCards)) {
    DeleteSelectedCards(true);
  } else if (commandId == CommandId(kCmdPurgeAllCards)) {
    PurgeAllCards();
  } else {
    for (const auto& [id, target] : folderMoves_)
      if (id == commandId) MoveSelectedToFolder(folder, target);
  }
}

// Changes the database first and the list only on success, so a failure leaves rows and selection
// as they were. With nothing selected the database is not called, but the current card is still
// cleared.
bool CCardsExploreView::DeleteSelectedCards(bool purge) {
  wxBusyCursor wait;
  std::vector<uint32_t> rows, ids;
  SelectedRows(rows, ids);
  if (!ids.empty()) {
    const int ok = purge ? CGlobalCardDb::PurgeFromRecycleBin(ids)
                         : CQXCARDDoc::BinCards(ids, doc_.GetState().folderId);
    if (!ok) {
      ShowCommandFailure(kCommandFailed);
      return false;
    }
  }
  // `rows` is given away here and must not be used after this.
  DropListedRows(std::move(rows));
  MakeCurrent(CCardRecord());
  return true;
}

bool CCardsExploreView::PurgeAllCards() {
  wxBusyCursor wait;
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < rows_.Size(); ++i) ids.push_back(static_cast<uint32_t>(rows_.Row(i).cardId));
  // An empty list skips the database call and still counts as success.
  if (!ids.empty() && !CGlobalCardDb::PurgeFromRecycleBin(ids)) {
    ShowCommandFailure(kCommandFailed);
    return false;
  }
  ClearSelection();
  rows_.Clear();
  SetItemCount(0);
  Refresh();
  ShowCounts();
  return true;
}

bool CCardsExploreView::RestoreSelectedCards() {
  wxBusyCursor wait;
  std::vector<uint32_t> rows, ids;
  SelectedRows(rows, ids);
  // Filled by the restore call; nothing here reads it.
  int32_t foldersBack = 0;
  if (!ids.empty() && !CGlobalCardDb::RestoreFromRecycleBin(ids, foldersBack)) {
    ShowCommandFailure(kRestoreFailed);
    return false;
  }
  DropListedRows(std::move(rows));
  return true;
}

bool CCardsExploreView::RestoreAllCards() {
  wxBusyCursor wait;
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < rows_.Size(); ++i) ids.push_back(static_cast<uint32_t>(rows_.Row(i).cardId));
  int32_t foldersBack = 0;
  if (!ids.empty() && !CGlobalCardDb::RestoreFromRecycleBin(ids, foldersBack)) {
    ShowCommandFailure(kRestoreFailed);
    return false;
  }
  ClearSelection();
  rows_.Clear();
  SetItemCount(0);
  Refresh();
  ShowCounts();
  return true;
}

bool CCardsExploreView::MoveSelectedToFolder(int fromFolder, int toFolder) {
  // Tested before anything is read, so a move onto the same folder does not take the cards off the
  // list.
  if (fromFolder == toFolder) return true;
  wxBusyCursor wait;
  std::vector<uint32_t> rows, ids;
  SelectedRows(rows, ids);
  if (!ids.empty() && !CGlobalCardDb::MoveToFolder(ids, fromFolder, toFolder)) {
    ShowCommandFailure(kCommandFailed);
    return false;
  }
  // The list of all cards still holds the moved cards, so its rows and selection stay. In a single
  // folder they have left and are dropped.
  if (doc_.GetState().folderId == kFolderAllCards) return true;
  DropListedRows(std::move(rows));
  MakeCurrent(CCardRecord());
  return true;
}

void CCardsExploreView::LocalBackupSelected() {
  std::vector<uint32_t> rows, ids;
  {
    // Limited to this block, so the normal cursor is back before the host takes over.
    wxBusyCursor wait;
    SelectedRows(rows, ids);
  }
  host_.LocalBackupCards(ids);
}

// ---- the filler ----

void CCardsExploreView::StartFiller(std::unique_ptr<plat::db::Connection> connection,
                                    std::string sql, plat::db::Params params) {
  // Needs the previous filler to be ended: assigning to a std::thread that is still joinable
  // terminates the program. The number stamps this run's batches.
  const unsigned generation = ++generation_;
  // Each run has its own flag, shared with its thread, so stopping one run cannot affect the next.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stopFiller_ = stop;
  filling_ = true;
  const auto cards = cards_;
  const ColumnVisibility visible = visible_;
  const int32_t folderId = doc_.GetState().folderId;
  // The thread only reads its own copies and hands rows over by queued calls; it never
  // touches the control and never waits for the main thread.
  filler_ = std::thread([this, cards, visible, folderId, stop, generation,
                         connection = std::move(connection), sql = std::move(sql),
                         params = std::move(params)] {
    std::vector<CardRow> batch;
    size_t limit = kFirstBatch;
    std::unique_ptr<CCardRecord> first;
    bool firstSent = false;
    // Queues the batch for the main thread. The rows go through a shared_ptr so that the queued
    // call does not copy them, and the first card goes along once, with the first batch handed
    // over.
    auto hand = [&](bool done) {
      auto rows = std::make_shared<std::vector<CardRow>>(std::move(batch));
      std::shared_ptr<CCardRecord> firstCard;
      if (!firstSent && first) firstCard = std::move(first);
      firstSent = firstSent || firstCard;
      CallAfter([this, generation, done, rows, firstCard] {
        OnFillerRows(generation, *rows, done, firstCard.get(), firstCard ? 1 : 0);
      });
      // A moved-from vector has no defined content, so it is set anew before it is filled again.
      batch = {};
      batch.reserve(kBatch);
    };
    // Takes one card and returns false to end the reading once a stop is asked for.
    auto add = [&](const CCardRecord& card) {
      if (stop->load(std::memory_order_relaxed)) return false;
      // The first card is kept even when it is not in the folder; SelectFirstCard then falls back
      // to row 0.
      if (!firstSent && !first) first = std::make_unique<CCardRecord>(card);
      if (CardInFolder(card, folderId)) batch.push_back(MakeCardRow(card, visible));
      // With 20000 cards that all belong to the folder, the batches are 48, 16384 and a last one
      // of 3568.
      if (batch.size() >= limit) {
        hand(false);
        limit = kBatch;
      }
      return true;
    };
    if (connection) {
      CGlobalCardDb::ReadCardList(*connection, sql, params,
                                  [&](CCardRecord& card) { return add(card); });
    } else if (cards) {
      for (const CCardRecord& card : *cards)
        if (!add(card)) break;
    }
    // Sent even when the batch is empty, because `done` is what makes the main thread join and
    // clear filling_. A stopped run sends nothing more, as EndFiller does that itself.
    if (!stop->load()) hand(true);
  });
}

// Can be called with no filler running. The join waits until the thread next looks at the flag;
// that can't deadlock, because the thread does not wait for this one.
void CCardsExploreView::EndFiller() {
  if (stopFiller_) stopFiller_->store(true);
  if (filler_.joinable()) filler_.join();
  // Rows of the ended filler that are still queued are dropped by their generation.
  ++generation_;
  filling_ = false;
}

void CCardsExploreView::OnFillerRows(unsigned generation, std::vector<CardRow>& rows, bool done,
                                     const CCardRecord* first, size_t count) {
  if (generation != generation_) return;
  for (CardRow& r : rows) rows_.Append(std::move(r));
  SetItemCount(static_cast<long>(rows_.Size()));
  // Comes after the rows are in and counted, since it looks for the card's row.
  if (first) SelectFirstCard(*first, count);
  Update();
  ShowCounts();
  if (done) {
    // The last batch is the thread's final act, so this join returns almost at once.
    if (filler_.joinable()) filler_.join();
    filling_ = false;
  }
  if (onRowsAdded) onRowsAdded(rows_.Size(), done);
}
