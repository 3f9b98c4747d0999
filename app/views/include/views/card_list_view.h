#pragma once
// The card list: a virtual report list over a row model, filled by a worker thread.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include "plat/database.h"
#include "shell/document.h"
#include "views/card_rows.h"

// The list's base: report view with grid lines, a sort arrow on the sorted header, and a sort
// of the rows by the clicked column (first click descending, then alternating per column).
class CMultiColumnSortListView : public wxListCtrl {
 public:
  CMultiColumnSortListView(wxWindow* parent, long extraStyle);

  // Sorts by one column in the column's next direction; false while a sort is running.
  bool SortColumn(int column);
  void RemoveAllSortImages();
  bool GetColumnDirection(int column) const { return directions_.Get(column); }
  void SetColumnDirection(int column, bool ascending) { directions_.Set(column, ascending); }
  const SortDirections& Directions() const { return directions_; }

 protected:
  virtual void SortRows(int column, bool ascending) = 0;

 private:
  void OnHeaderItemClick(wxListEvent& event);
  SortDirections directions_;
  bool sorting_ = false;
};

// The image browse dialog while it is open, as the card list reaches it.
class IImageBrowser {
 public:
  virtual ~IImageBrowser() = default;
  // The list changed (a card was appended): the dialog finds its card again and sets its
  // paging buttons.
  virtual void UpdateNavigation() = 0;
};

class CCardsExploreView;

// What the card list needs of the main window.
class ICardListHost {
 public:
  virtual ~ICardListHost() = default;
  virtual ::ViewMode ViewMode() const = 0;  // browsing, or a search result shown
  virtual bool CardColumnVisible() const = 0;
  virtual void SwitchViewMode(::ViewMode mode) = 0;
  virtual std::vector<CCardRecord>& SearchResults() = 0;
  virtual std::vector<uint32_t>& RowsToDrop() = 0;
  // The card counts for the status bar ("  mark  /  selected  /  rows").
  virtual void ShowCardCounts(const wxString& text) = 0;
  // The card the user made current: the main window makes it the document's current card.
  virtual void SetCurrentCard(const CCardRecord& card) = 0;
  // Sends a command to the main window (the edit-card command).
  virtual void SendCommand(int) {}
  // Shows a popup at `screenPos` and answers the chosen command id, 0 for none.
  virtual int TrackPopupMenu(wxMenu&, wxWindow*, const wxPoint&) { return 0; }
  // The backups of the selected cards.
  virtual void LocalBackupCards(const std::vector<uint32_t>&) {}
  virtual void BackupSelectedCards() {}
  // Runs the image browse dialog on side 1 (front) or 2 (back) of `card` over the list's cards;
  // false when none was shown, else `shown` is the card the dialog showed last.
  virtual bool BrowseImages(CCardsExploreView&, const CCardRecord&, int, CCardRecord&) { return false; }
};

class CCardsExploreView : public CMultiColumnSortListView, public IDocView, public ICardRows {
 public:
  CCardsExploreView(wxWindow* parent, CQXCARDDoc& doc, ICardListHost& host);
  ~CCardsExploreView() override;

  void LoadColumnSettings();
  void BuildColumns();
  // Reads the column settings again and lists the folder (browsing) or the result (a result
  // shown) with the new columns.
  void ResetColumns(::ViewMode viewMode);
  void LoadFolder(int folderId);
  void AppendCardItem(const CCardRecord& card) override;
  void AddNewCard(const CCardRecord& card, bool select);
  void RefreshCardRow(int row, const CCardRecord& card);
  void UpdateBackupMark(const CCardRecord& card) override;
  void GetSelectedCardIds(std::vector<uint32_t>& ids) const override;
  bool FlagSelectedForBackup() override;
  bool FindCardRow(const CCardRecord& card, int& row) const;
  void ClearSelection();
  void RenumberItemRecords();
  void OnUpdate(int kind) override;

  // The user's ways on the list: a click (selection already made), a double click or Enter,
  // a right click with its popup, a key pressed (true when the list handled it) and released.
  void OnItemClick();
  void OnItemDoubleClick();
  void OnItemRightClick();
  bool OnKeyDown(int keyCode, bool control);
  void OnKeyUp();
  // A command of the popups; user folders come by their own ids.
  void RunListCommand(int commandId);
  // Appends the user's folders to the "将此名片移动到" popup.
  void AddFolderMenuItems(wxMenu& moveTo);
  // The list commands on the selected rows (or all rows); false when the database refused.
  bool DeleteSelectedCards(bool purge);
  bool PurgeAllCards();
  bool RestoreSelectedCards();
  bool RestoreAllCards();
  bool MoveSelectedToFolder(int fromFolder, int toFolder);
  void LocalBackupSelected();
  void SelectAll();
  // The image browse dialog on the current card's front or back image; nothing when the card
  // has no such image. Afterwards the card the dialog showed last is selected and current.
  void BrowseFrontImage() { BrowseImage(1); }
  void BrowseBackImage() { BrowseImage(2); }
  void BrowseImage(int side);
  // The browse dialog registers itself while it is open.
  void SetImageBrowser(IImageBrowser* browser) { imageBrowser_ = browser; }
  IImageBrowser* ImageBrowser() const { return imageBrowser_; }

  const CardRowModel& Rows() const { return rows_; }
  // The main window's thumbnail image list, saved when the window closes.
  const std::vector<wxImage>& Thumbnails() const { return thumbnails_; }
  const ColumnVisibility& Visibility() const { return visible_; }
  // True while a filler is running or its rows are still on the way to the main thread.
  bool Filling() const { return filling_; }
  // Called on the main thread after each handful of rows the filler added (tests, benchmark).
  std::function<void(size_t rows, bool done)> onRowsAdded;

 protected:
  void SortRows(int column, bool ascending) override;
  wxString OnGetItemText(long item, long column) const override;
  int OnGetItemImage(long item) const override;
  int OnGetItemColumnImage(long item, long column) const override;

 private:
  CardRow RowOf(const CCardRecord& card) const { return MakeCardRow(card, visible_); }
  bool SelectFirstCard(const CCardRecord& card, size_t count);
  void SelectRow(int row);
  // Selects the current card's row, or `fallback` (read from the database) when it is not
  // listed; makes that card current. -1: no fallback (an empty card when not found).
  void ReselectCurrent(int fallback);
  // Starts a filler over the card array, or, when `connection` is given, over the cards that
  // `sql` reads on that connection (the filler's own, to the card database file).
  void StartFiller(std::unique_ptr<plat::db::Connection> connection = nullptr,
                   std::string sql = {}, plat::db::Params params = {});
  void EndFiller();
  void OnFillerRows(unsigned generation, std::vector<CardRow>& rows, bool done,
                    const CCardRecord* first, size_t count);
  void ShowCounts();
  void MakeCurrent(const CCardRecord& card);

  void SelectedRows(std::vector<uint32_t>& rows, std::vector<uint32_t>& ids) const;
  // Drops rows after a command took their cards away.
  void DropListedRows(std::vector<uint32_t> rows);
  void EnableEditButton(bool enable);
  void ShowCommandFailure(unsigned text);

  CQXCARDDoc& doc_;
  ICardListHost& host_;
  // The "将此名片移动到" items of the user's folders: command id -> folder id.
  std::vector<std::pair<int, int>> folderMoves_;
  ColumnVisibility visible_{};
  wxImageList backupIcons_;
  std::vector<wxImage> thumbnails_;
  CardRowModel rows_;
  // The filler's input: replaced only after the filler has ended.
  std::shared_ptr<const std::vector<CCardRecord>> cards_;
  std::thread filler_;
  std::shared_ptr<std::atomic<bool>> stopFiller_;
  unsigned generation_ = 0;
  bool filling_ = false;
  int hadSelection_ = 0;
  IImageBrowser* imageBrowser_ = nullptr;
};
