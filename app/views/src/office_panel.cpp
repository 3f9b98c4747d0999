/*
 * Draws a side panel with two groups of clickable items, a caption and scroll buttons, and turns
 * mouse input into selections and document requests. layout_ holds the items and their rectangles;
 * painting and hit testing both read it, so a pending layout is done before either. Mouse handlers
 * update hot_, hotButton_ and selected_ and invalidate what changed, and OnPaint draws from that
 * state. Clicks pass through PanelItemClick, which requests a newly chosen folder and then calls
 * OnItemClicked for the derived panel.
 */
#include "views/office_panel.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "plat/strtable.h"
#include "res/resources.h"

namespace {

constexpr unsigned kCaptionText = 14533;
constexpr unsigned kFontFace = 14486;
constexpr int kEditCardButton = 8028;

const wxColour kSeparator(132, 130, 132);
const wxColour kButtonFace(214, 211, 206);
const wxColour kButtonHotFace(181, 190, 214);
const wxColour kButtonHotFrame(8, 32, 107);

wxString W(const std::wstring& s) { return wxString(s.c_str()); }

// A width of 0 lets the system pick the one that fits the pixel height.
wxFont PanelFont(int pixelHeight, bool bold, bool underlined) {
  wxFontInfo info(wxSize(0, pixelHeight));
  info.FaceName(W(plat::LoadStr(kFontFace))).Bold(bold).Underlined(underlined);
  return wxFont(info);
}

}  // namespace

const wxColour COfficeXPView::kBackground(255, 251, 247);
const wxColour COfficeXPView::kSelectedText(255, 0, 0);
const wxColour COfficeXPView::kItemText(0, 0, 255);

// Fills both groups with the built-in items and registers with the document; the destructor must
// undo that registration. The base adds its items first, so a derived panel's own entries follow
// them.
COfficeXPView::COfficeXPView(wxWindow* parent, CQXCARDDoc& doc)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      doc_(doc),
      firstIcons_(res::StripImages(159)),
      secondIcons_(res::StripImages(1027)),
      arrows_(res::StripImages(160)),
      bold_(PanelFont(12, true, false)),
      normal_(PanelFont(12, false, false)),
      underlined_(PanelFont(12, false, true)) {
  // Needed by wxAutoBufferedPaintDC in OnPaint, which clears the background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  caption_ = plat::LoadStr(kCaptionText);
  struct Entry {
    bool first;
    int icon;
    int id;
    unsigned text;
  };
  // The columns are group, icon, id and string id. The ids in the first group are folder ids that
  // requests and OnUpdate use, so they must stay in line with the document's.
  for (const Entry& e : {Entry{true, 0, 0, 14534}, Entry{true, 1, 1, 14535},
                         Entry{true, 1, 2, 14536}, Entry{true, 1, 3, 14537},
                         Entry{true, 1, 4, 14538}, Entry{false, 0, 5, 61504},
                         Entry{false, 1, 0, 14539}}) {
    PanelItem item;
    item.icon = e.icon;
    item.id = e.id;
    item.text = plat::LoadStr(e.text);
    (e.first ? layout_.first : layout_.second).items.push_back(std::move(item));
  }
  doc_.AddView(this);
  Bind(wxEVT_PAINT, &COfficeXPView::OnPaint, this);
  Bind(wxEVT_SIZE, &COfficeXPView::OnSize, this);
  Bind(wxEVT_MOTION, &COfficeXPView::OnMouseMove, this);
  Bind(wxEVT_LEAVE_WINDOW, &COfficeXPView::OnMouseLeave, this);
  Bind(wxEVT_LEFT_UP, &COfficeXPView::OnLeftUp, this);
  Bind(wxEVT_RIGHT_UP, &COfficeXPView::OnRightUp, this);
  Bind(wxEVT_MOUSEWHEEL, &COfficeXPView::OnWheel, this);
  // The press only starts a click; the release does the work.
  Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent&) {});
}

COfficeXPView::~COfficeXPView() { doc_.RemoveView(this); }

PanelRect COfficeXPView::ClientRect() const {
  const wxSize size = GetClientSize();
  return {0, 0, size.x, size.y};
}

// Must run after items are added or removed, since it gives them their rectangles.
void COfficeXPView::LayoutPanel() {
  layout_.Layout(ClientRect());
  layoutPending_ = false;
}

// Limits a stored first-group index to the list as it is now: index 7 becomes 6 once only seven
// items are left. Other references pass through unchanged.
PanelItemRef COfficeXPView::Drawn(PanelItemRef ref) const {
  if (ref.group == 1 && ref.index >= static_cast<int>(layout_.first.items.size()))
    ref.index = static_cast<int>(layout_.first.items.size()) - 1;
  return ref;
}

// Invalidates only the item's own rectangle, and does nothing if the reference matches no item.
void COfficeXPView::RefreshItem(PanelItemRef ref) {
  if (const PanelItem* item = layout_.Item(Drawn(ref))) RefreshRect(ToRect(item->bounds), false);
}

// ---- painting ----

void COfficeXPView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const PanelRect client = ClientRect();
  dc.SetBackground(wxBrush(kBackground));
  dc.Clear();
  // Comes before the drawing because the rectangles used below come from the layout.
  if (layoutPending_) LayoutPanel();
  {
    const PanelRect area = layout_.ItemArea(client);
    // Scrolled items may reach beyond the item area, so they are clipped. The block ends the
    // clipping before the buttons and caption are drawn, since a later clip region would be
    // intersected with this one.
    wxDCClipper clip(dc, ToRect(area));
    DrawItems(dc, 1);
    DrawGroupHeader(dc, 1);
    DrawGroupHeader(dc, 2);
    DrawItems(dc, 2);
  }
  if (layout_.upShown) DrawScrollButton(dc, true, hotButton_ == 1);
  if (layout_.downShown) DrawScrollButton(dc, false, hotButton_ == 2);
  {
    wxDCClipper clip(dc, ToRect(layout_.caption));
    DrawCaption(dc);
  }
}

// An item whose icon index is outside the strip is drawn with text only.
void COfficeXPView::DrawItems(wxDC& dc, int group) {
  const PanelGroup& g = group == 1 ? layout_.first : layout_.second;
  const std::vector<wxBitmap>& icons = group == 1 ? firstIcons_ : secondIcons_;
  const PanelItemRef hot = Drawn(hot_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  for (size_t i = 0; i < g.items.size(); ++i) {
    const PanelItem& item = g.items[i];
    const PanelItemRef ref{group, static_cast<int>(i)};
    if (item.icon >= 0 && static_cast<size_t>(item.icon) < icons.size())
      dc.DrawBitmap(icons[static_cast<size_t>(item.icon)], item.bounds.left + 9, item.bounds.top + 4,
                    true);
    // The font is set before Ellipsize, which measures the text with the DC's current font.
    dc.SetFont(hotUnderlined_ && ref == hot ? underlined_ : normal_);
    // Only the first group can show a selection; the second keeps the plain colour.
    dc.SetTextForeground(group == 1 && ref == selected_ ? kSelectedText : kItemText);
    // Text starts 31 pixels in, past the icon, so an item 120 pixels wide leaves 89 for it. In a
    // very narrow panel this goes negative, hence the max below.
    const wxRect text(item.bounds.left + 31, item.bounds.top, item.bounds.right - item.bounds.left - 31,
                      item.bounds.bottom - item.bounds.top);
    const wxString label =
        wxControl::Ellipsize(W(item.text), dc, wxELLIPSIZE_END, std::max(0, text.width));
    dc.DrawLabel(label, text, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
  }
}

void COfficeXPView::DrawGroupHeader(wxDC& dc, int group) {
  const PanelRect& h = (group == 1 ? layout_.first : layout_.second).header;
  dc.SetPen(wxPen(kSeparator, 1));
  // The two groups place their line differently: 30 pixels below the header for the first, at the
  // header's top edge for the second.
  const int y = group == 1 ? h.bottom + 30 : h.top;
  dc.DrawLine(h.left + 7, y, h.right - 7, y);
}

void COfficeXPView::DrawScrollButton(wxDC& dc, bool up, bool hot) {
  const wxRect r = ToRect(up ? layout_.upButton : layout_.downButton);
  dc.SetPen(*wxWHITE_PEN);
  dc.SetBrush(wxBrush(hot ? kButtonHotFace : kButtonFace));
  dc.DrawRectangle(r);
  dc.SetPen(wxPen(hot ? kButtonHotFrame : kSeparator));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(wxRect(r).Deflate(1));
  // The strip holds the down arrow first and the up arrow second.
  const wxBitmap& arrow = arrows_[up ? 1 : 0];
  dc.DrawBitmap(arrow, (r.width - 9) / 2, r.y + 5, true);
}

void COfficeXPView::DrawCaption(wxDC& dc) {
  const wxRect r = ToRect(layout_.caption);
  dc.SetPen(*wxWHITE_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(r);
  dc.SetFont(bold_);
  dc.SetTextForeground(*wxBLACK);
  // Leaves 50 pixels on the left and 7 on the right, so a caption 150 pixels wide has 93 for its
  // text.
  const wxRect text(r.x + 50, r.y, std::max(0, r.width - 57), r.height);
  dc.DrawLabel(wxControl::Ellipsize(W(caption_), dc, wxELLIPSIZE_END, text.width), text,
               wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

// ---- mouse ----

void COfficeXPView::OnSize(wxSizeEvent& event) {
  event.Skip();
  LayoutPanel();
  Refresh(false);
}

// Scroll buttons are tested before items, and while the pointer is on one, the hot item stays as
// it is. Only the rectangles whose look changes are invalidated.
void COfficeXPView::OnMouseMove(wxMouseEvent& event) {
  if (layoutPending_) LayoutPanel();
  const int x = event.GetX();
  const int y = event.GetY();
  int button = 0;
  if (layout_.upShown && layout_.upButton.Contains(x, y)) button = 1;
  else if (layout_.downShown && layout_.downButton.Contains(x, y)) button = 2;
  if (button != hotButton_) {
    if (hotButton_) RefreshRect(ToRect(hotButton_ == 1 ? layout_.upButton : layout_.downButton), false);
    hotButton_ = button;
    if (button) RefreshRect(ToRect(button == 1 ? layout_.upButton : layout_.downButton), false);
  }
  if (button) {
    SetCursor(wxNullCursor);
    return;
  }
  const PanelRect area = layout_.ItemArea(ClientRect());
  // Outside the item area nothing is hit, so the parts of items that are clipped away do not
  // become hot. An empty reference has group 0.
  const PanelItemRef under = area.Contains(x, y) ? layout_.HitTest(x, y) : PanelItemRef{};
  if (under == hot_) return;
  // The old item has to be invalidated before hot_ moves on, or its underline would stay on
  // screen.
  if (hotUnderlined_) RefreshItem(hot_);
  hotUnderlined_ = under.group != 0;
  hot_ = under;
  if (hotUnderlined_) RefreshItem(hot_);
  SetCursor(hotUnderlined_ ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
}

void COfficeXPView::OnMouseLeave(wxMouseEvent&) {
  // The hot item stays: coming back onto it underlines it only after another item.
  hotUnderlined_ = false;
  hotButton_ = 0;
  Refresh(false);
}

// The scroll buttons get the click first, and one they use never reaches the items.
void COfficeXPView::OnLeftUp(wxMouseEvent& event) {
  if (layoutPending_) LayoutPanel();
  if (layout_.ClickScrollButton(event.GetX(), event.GetY(), ClientRect())) {
    Refresh(false);
    return;
  }
  const PanelItemRef item = layout_.HitTest(event.GetX(), event.GetY());
  // Items of the second group are commands, so clicking one leaves the selected folder red.
  if (item.group == 1 && item != selected_) {
    RefreshItem(selected_);
    selected_ = item;
    RefreshItem(selected_);
    SetCursor(wxCursor(wxCURSOR_HAND));
  }
  // Also called when nothing was hit; PanelItemClick then only disables the edit button.
  PanelItemClick(item);
}

void COfficeXPView::PanelItemClick(PanelItemRef item) {
  // There may be no button strip, so the pointer is tested first.
  if (IButtonStrip* strip = doc_.Panes().ButtonStrip()) strip->EnableButton(kEditCardButton, false);
  if (item.group == 0) return;
  if (item.group == 1) {
    const PanelItem* p = layout_.Item(item);
    // Clicking the folder already shown sends no request, so the current card stays.
    if (p && p->id != doc_.GetState().folderId) {
      CDocRequest request = doc_.GetState();
      // The request starts as a copy of the current state, so the card of the previous folder has
      // to be cleared.
      request.card = CCardRecord();
      request.folderId = p->id;
      request.folderName = p->text;
      request.kind = kReqChooseFolder;
      doc_.ApplyRequest(request);
    }
  }
  // Runs after the request, so the derived panel finds the new folder already applied for.
  OnItemClicked(item);
}

void COfficeXPView::OnRightUp(wxMouseEvent& event) {
  if (layoutPending_) LayoutPanel();
  hot_ = layout_.HitTest(event.GetX(), event.GetY());
  // The first item, index 0, has no context menu.
  if (hot_.group == 1 && hot_.index > 0) OnItemRightClicked(hot_);
}

void COfficeXPView::OnWheel(wxMouseEvent& event) {
  if (layoutPending_) LayoutPanel();
  const bool towardsUser = event.GetWheelRotation() < 0;
  // The wheel is used up only when the pointer is over the panel and the layout really scrolled;
  // otherwise the event is skipped for others to handle.
  if (ClientRect().Contains(event.GetX(), event.GetY()) &&
      layout_.Wheel(towardsUser, ClientRect())) {
    Refresh(false);
    return;
  }
  event.Skip();
}
