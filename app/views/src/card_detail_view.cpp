/*
 * Shows the values of the document's current card as a two-column list, and builds the browse pane
 * that holds this list, the card list and an image pane. Each document update refills the list
 * from the card. The filled rows are kept beside the list items under the same indexes, and
 * copying and link clicks read them instead of the cell text. The browse pane owns the host object
 * that both lists refer to, which fixes the order of its destruction.
 */
#include "views/card_detail_view.h"

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/utils.h>

#include "res/resources.h"

namespace {

wxString W(const std::wstring& s) { return wxString(s.c_str()); }
constexpr int kCmdCopyRows = 32810;

}  // namespace

CCardDetailView::CCardDetailView(wxWindow* parent, CQXCARDDoc& doc, ICardListHost& host)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_NO_HEADER | wxLC_HRULES | wxLC_VRULES),
      doc_(doc), host_(host) {
  AppendColumn(wxEmptyString, wxLIST_FORMAT_CENTRE, 100);
  AppendColumn(wxEmptyString, wxLIST_FORMAT_LEFT, 300);
  SetBackgroundColour(wxColour(255, 251, 247));
  auto* icons = new wxImageList(16, 16, true);
  for (const wxBitmap& icon : res::StripImages(1029)) icons->Add(icon);
  // Assigning hands the image list over to the control, which deletes it; SetImageList would leave
  // that to this class.
  AssignImageList(icons, wxIMAGE_LIST_SMALL);
  Bind(wxEVT_KEY_DOWN, &CCardDetailView::OnKeyDown, this);
  Bind(wxEVT_RIGHT_DOWN, &CCardDetailView::OnRightDown, this);
  Bind(wxEVT_LEFT_UP, &CCardDetailView::OnLeftUp, this);
  // The list never keeps the focus: whatever gives it the focus activates the card list.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    // The move waits until the current focus event is finished, since changing the focus inside
    // its own handler is unreliable. With no visible card list the focus stays here.
    CallAfter([this] {
      if (auto* list = dynamic_cast<wxWindow*>(doc_.Panes().Get(PaneRole::kCardList)))
        if (list->IsShownOnScreen()) list->SetFocus();
    });
  });
  // Kept as a replaceable function; OnLeftUp checks it, so an empty one turns link clicks off.
  openLink = [](const std::wstring& address) { wxLaunchDefaultBrowser(W(address)); };
  doc_.AddView(this);
  doc_.Panes().Set(PaneRole::kDetailList, this);
  FillRows(doc_.GetState().card);
}

CCardDetailView::~CCardDetailView() { doc_.RemoveView(this); }

void CCardDetailView::OnUpdate(int) { FillRows(doc_.GetState().card); }

void CCardDetailView::FillRows(const CCardRecord& card) {
  // List item i must stay rows_[i], because SelectedText and LinkOf look rows up by item index.
  // Any change to the order or number of items has to be made in both.
  rows_ = FillDetailRows(card);
  Freeze();
  DeleteAllItems();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const DetailRow& row = rows_[i];
    const long item = InsertItem(static_cast<long>(i), W(row.label), row.icon);
    SetItem(item, 1, W(DetailCellText(row.value)));
    SetItemData(item, row.itemData);
  }
  Thaw();
}

std::wstring CCardDetailView::SelectedText() const {
  std::vector<DetailRow> chosen;
  // Starting from -1 includes the first item, and -1 comes back when no selected item is left.
  // Rows are therefore copied in list order, not in the order they were selected.
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    if (static_cast<size_t>(i) < rows_.size()) chosen.push_back(rows_[static_cast<size_t>(i)]);
  return DetailCopyText(chosen);
}

void CCardDetailView::CopySelectionToClipboard() {
  const std::wstring text = SelectedText();
  if (!wxTheClipboard->Open()) return;
  // The clipboard takes ownership of the data object, so it is not deleted here. Flush then asks
  // for the text to stay available after the program ends.
  wxTheClipboard->SetData(new wxTextDataObject(W(text)));
  wxTheClipboard->Flush();
  wxTheClipboard->Close();
}

std::wstring CCardDetailView::LinkOf(long row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return {};
  const DetailRow& r = rows_[static_cast<size_t>(row)];
  return DetailLinkTarget(r.itemData, r.value);
}

void CCardDetailView::OnKeyDown(wxKeyEvent& event) {
  // Key-down events report letters as capitals whether or not Shift is held, so comparing with 'A'
  // and 'C' is enough.
  if (event.ControlDown() && event.GetKeyCode() == 'A') {
    for (long i = 0; i < GetItemCount(); ++i) SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    event.Skip();
    return;
  }
  if (event.ControlDown() && event.GetKeyCode() == 'C') {
    CopySelectionToClipboard();
    return;
  }
  event.Skip();
}

void CCardDetailView::OnRightDown(wxMouseEvent& event) {
  // Without a selection there is nothing to copy, so no menu appears.
  if (GetSelectedItemCount() == 0) return;
  wxMenu menu;
  menu.Append(res::CommandId(kCmdCopyRows), wxString::FromUTF8("复制"));
  // The host answers with the id as CommandId maps it, so the comparison needs the same mapping as
  // the menu entry.
  if (host_.TrackPopupMenu(menu, this, ClientToScreen(event.GetPosition())) == res::CommandId(kCmdCopyRows))
    CopySelectionToClipboard();
}

void CCardDetailView::OnLeftUp(wxMouseEvent& event) {
  int flags = 0;
  const long row = HitTest(event.GetPosition(), flags);
  // A click anywhere on a row counts, in the label as well as the value. LinkOf gives an empty
  // address for rows that are no links, which leaves them inert.
  if (row >= 0 && (flags & wxLIST_HITTEST_ONITEM)) {
    const std::wstring address = LinkOf(row);
    if (!address.empty() && openLink) openLink(address);
  }
  event.Skip();
}

CCardExploreRightView::CCardExploreRightView(wxWindow* parent, CQXCARDDoc& doc,
                                             std::unique_ptr<ICardListHost> host,
                                             const std::function<wxWindow*(wxWindow*)>& makeImagePane)
    : wxPanel(parent, wxID_ANY), doc_(doc), host_(std::move(host)) {
  auto* outer = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxSP_LIVE_UPDATE | wxSP_3DSASH);
  list_ = new CCardsExploreView(outer, doc_, *host_);
  auto* inner = new wxSplitterWindow(outer, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxSP_LIVE_UPDATE | wxSP_3DSASH);
  detail_ = new CCardDetailView(inner, doc_, *host_);
  // The factory may be empty or answer null; a plain panel then fills the place, as the splitter
  // needs two windows.
  wxWindow* image = makeImagePane ? makeImagePane(inner) : nullptr;
  if (!image) image = new wxPanel(inner, wxID_ANY);
  inner->SetMinimumPaneSize(10);
  inner->SplitVertically(detail_, image);
  outer->SetMinimumPaneSize(10);
  outer->SplitHorizontally(list_, inner);
  // The list 350 pixels high and the detail list 420 wide once the layout has its size, less
  // when the window is small; after that the user's bars stay where they are put.
  Bind(wxEVT_SIZE, [this, outer, inner](wxSizeEvent& e) {
    e.Skip();
    const wxSize size = GetClientSize();
    // Each bar is placed once, at the first size large enough for it. A client area of 1000 x 500
    // puts the horizontal bar at min(350, 300) = 300 and the vertical one at min(420, 500) = 420.
    if (!placedRows_ && size.y >= 200) {
      placedRows_ = true;
      outer->SetSashPosition(std::min(350, size.y * 3 / 5));
    }
    if (!placedColumns_ && size.x >= 400) {
      placedColumns_ = true;
      inner->SetSashPosition(std::min(420, size.x / 2));
    }
  });
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(outer, 1, wxEXPAND);
  SetSizer(box);
  doc_.AddView(this);
  doc_.Panes().Set(PaneRole::kBrowseLayout, this);
}

// Members are destroyed before the base class deletes the remaining child windows. Left to that,
// the lists would outlive host_ and hold a dangling reference, so they are destroyed explicitly
// while it still exists.
CCardExploreRightView::~CCardExploreRightView() {
  // The lists go before their host.
  detail_->Destroy();
  list_->Destroy();
  doc_.RemoveView(this);
}
