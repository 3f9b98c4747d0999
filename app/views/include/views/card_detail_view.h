#pragma once
// The browse layout: the card list over the card detail list beside the card image pane.
#include <functional>
#include <memory>
#include <string>

#include <wx/listctrl.h>
#include <wx/panel.h>

#include "shell/document.h"
#include "views/card_list_view.h"
#include "views/detail_rows.h"

class wxSplitterWindow;

// Read-only list of the current card's values: label and value per row, an icon per category.
// Rows copy to the clipboard as text; e-mail and home-page rows open the mail program or the
// browser.
class CCardDetailView : public wxListCtrl, public IDocView {
 public:
  CCardDetailView(wxWindow* parent, CQXCARDDoc& doc, ICardListHost& host);
  ~CCardDetailView() override;

  void OnUpdate(int hint) override;
  void FillRows(const CCardRecord& card);
  // The selected rows as "label\tvalue\r\n" each; puts it on the clipboard.
  std::wstring SelectedText() const;
  void CopySelectionToClipboard();
  // The address a click on `row` opens, empty for none; opening goes to the desktop's handler.
  std::wstring LinkOf(long row) const;
  // Replaces the desktop's handler (tests).
  std::function<void(const std::wstring&)> openLink;

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  CQXCARDDoc& doc_;
  ICardListHost& host_;
  std::vector<DetailRow> rows_;
};

// The browse layout. `makeImagePane` makes the card image pane (null: a plain placeholder).
class CCardExploreRightView : public wxPanel, public IDocView {
 public:
  CCardExploreRightView(wxWindow* parent, CQXCARDDoc& doc, std::unique_ptr<ICardListHost> host,
                        const std::function<wxWindow*(wxWindow*)>& makeImagePane);
  ~CCardExploreRightView() override;
  void OnUpdate(int) override {}
  CCardsExploreView* CardList() const { return list_; }
  CCardDetailView* DetailList() const { return detail_; }

 private:
  CQXCARDDoc& doc_;
  std::unique_ptr<ICardListHost> host_;
  CCardsExploreView* list_;
  CCardDetailView* detail_;
  bool placedRows_ = false;
  bool placedColumns_ = false;
};
