/*
 * Draws a push button with an icon, a label and separate colours for rest, focus and hover, and
 * sends wxEVT_BUTTON when clicked. The mouse handlers keep two flags, hover_ and pressed_, and ask
 * for a repaint when they change. OnPaint derives the colours, the edge and the icon from those
 * flags, and ShownIcon picks the bitmap. A click counts only if the press began on the button and
 * the pointer has not left it before the release.
 */
#include "views/image_button.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "plat/strtable.h"

namespace {
constexpr unsigned kFontFace = 14486;
}

// Shifts all channels by the same amount, reduced until none leaves 0 to 255, so the differences
// between them survive. (200, 100, 240) with 30 can rise by only 15 and becomes (215, 115, 255).
// Returns 0, or 5 for an offset beyond 255 either way, with the colour unchanged.
int OffsetColour(wxColour& colour, int offset) {
  if (offset < -255 || offset > 255) return 5;
  const int channels[3] = {colour.Red(), colour.Green(), colour.Blue()};
  int amount = offset;
  for (int c : channels) {
    if (offset > 0 && c + offset > 255) amount = std::min(amount, 255 - c);
    if (offset <= 0 && c + offset < 0) amount = std::max(amount, -c);
  }
  colour.Set(static_cast<unsigned char>(channels[0] + amount),
             static_cast<unsigned char>(channels[1] + amount),
             static_cast<unsigned char>(channels[2] + amount), colour.Alpha());
  return 0;
}

wxImage GreyImage(const wxImage& image) {
  // wxImage shares its pixel data between copies, so a real copy is needed before writing into it.
  wxImage grey = image.Copy();
  unsigned char* p = grey.GetData();
  const long pixels = static_cast<long>(grey.GetWidth()) * grey.GetHeight();
  for (long i = 0; i < pixels; ++i, p += 3) {
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
    // Masked pixels keep their mask colour, so the mask stays as it was.
    if (grey.HasMask() && p[0] == grey.GetMaskRed() && p[1] == grey.GetMaskGreen() &&
        p[2] == grey.GetMaskBlue())
      continue;
    // The weights add up to 1000, so the result stays within a byte; pure red (255, 0, 0) becomes
    // 76.
    const auto g = static_cast<unsigned char>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
    p[0] = p[1] = p[2] = g;
  }
  return grey;
}

CImageButton::CImageButton(wxWindow* parent, wxWindowID id, const wxString& text,
                           const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE | wxTAB_TRAVERSAL) {
  SetLabel(text);
  // Required for wxAutoBufferedPaintDC; OnPaint then has to fill the whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  // Backgrounds and text colours alternate, so all states look alike until SetColor or OffsetColor
  // changes one.
  colours_ = {face, ink, face, ink, face, ink};
  SetFont(wxFont(wxFontInfo(wxSize(0, 12)).FaceName(wxString(plat::LoadStr(kFontFace).c_str()))));
  Bind(wxEVT_PAINT, &CImageButton::OnPaint, this);
  Bind(wxEVT_ENTER_WINDOW, &CImageButton::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &CImageButton::OnLeave, this);
  Bind(wxEVT_LEFT_DOWN, &CImageButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CImageButton::OnLeftUp, this);
  // Comes after the label and font because the best size is measured from them. No icon is set yet
  // at this point, so it does not count.
  SetInitialSize(size);
}

// A 30 pixel wide text needs 46 pixels without an icon and 66 with one of 16 pixels.
wxSize CImageButton::DoGetBestSize() const {
  const wxSize text = GetTextExtent(GetLabel());
  return wxSize(text.x + (in_.IsOk() ? in_.GetWidth() + 12 : 8) + 8, std::max(text.y, 16) + 12);
}

// With greyCopy set, pointerOut is ignored and the icon at rest is made from pointerIn. Without a
// valid pointerIn there is no icon at all.
void CImageButton::SetIcon(const wxBitmap& pointerIn, const wxBitmap& pointerOut, bool greyCopy) {
  in_ = pointerIn;
  out_ = wxNullBitmap;
  if (in_.IsOk() && greyCopy)
    out_ = wxBitmap(GreyImage(in_.ConvertToImage()));
  else if (in_.IsOk())
    out_ = pointerOut;
  Refresh();
}

// Returns 3 for an index outside 0 to 5, otherwise 0.
int CImageButton::SetColor(int index, const wxColour& colour, bool repaint) {
  if (index < 0 || index > 5) return 3;
  colours_[static_cast<size_t>(index)] = colour;
  if (repaint) Refresh();
  return 0;
}

// Changes the stored colour, so repeated calls add up. Returns 3 for a bad index or the result of
// OffsetColour.
int CImageButton::OffsetColor(int index, int offset, bool repaint) {
  if (index < 0 || index > 5) return 3;
  const int result = OffsetColour(colours_[static_cast<size_t>(index)], offset);
  if (result == 0 && repaint) Refresh();
  return result;
}

void CImageButton::SetTooltipText(const wxString& text, bool activate) {
  if (activate)
    SetToolTip(text);
  else
    UnsetToolTip();
}

const wxBitmap& CImageButton::ShownIcon() const {
  // Falls back to in_ when there is no separate icon for rest; in_ may itself be invalid, which
  // OnPaint checks.
  if (pressed_ || hover_ || !out_.IsOk()) return in_;
  return out_;
}

void CImageButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect r(GetClientSize());
  const bool focused = HasFocus();
  // Hover and press take precedence over focus.
  const wxColour back = hover_ || pressed_ ? colours_[kColourHotBack]
                        : focused          ? colours_[kColourFocusBack]
                                           : colours_[kColourBack];
  dc.SetBrush(wxBrush(back));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(r);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  if (pressed_ || hover_) {
    // Swapping light and shadow makes the edge look sunken while pressed and raised while
    // hovering.
    const wxColour& topLeft = pressed_ ? shadow : light;
    const wxColour& bottomRight = pressed_ ? light : shadow;
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetLeft(), r.GetBottom());
    dc.SetPen(wxPen(bottomRight));
    // DrawLine leaves out its end point, so the extra pixel fills the corner.
    dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
    dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
  }
  const int shift = pressed_ ? 1 : 0;
  const wxString text = GetLabel();
  int textLeft = 0;
  const wxBitmap& icon = ShownIcon();
  if (icon.IsOk()) {
    const int x = text.empty() ? (r.width - icon.GetWidth()) / 2 : 3;
    const wxBitmap drawn = IsEnabled() ? icon : icon.ConvertToDisabled();
    dc.DrawBitmap(drawn, x + shift, (r.height - icon.GetHeight()) / 2 + shift, true);
    textLeft = icon.GetWidth() + 3;
  }
  if (text.empty()) return;
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // Starting 4 pixels higher with 4 more in height lifts the centred text by 2 pixels.
  wxRect area(textLeft + 2 + shift, shift - 4, r.width - textLeft - 2, r.height + 4);
  if (!IsEnabled()) {
    dc.SetTextForeground(light);
    // A light copy one pixel down and right, under the shadow-coloured text, gives the engraved
    // look of a disabled label.
    dc.DrawLabel(text, wxRect(area.x + 1, area.y + 1, area.width, area.height), wxALIGN_CENTER);
    dc.SetTextForeground(shadow);
  } else {
    dc.SetTextForeground(hover_ || pressed_ ? colours_[kColourHotText] : colours_[kColourText]);
  }
  dc.DrawLabel(text, area, wxALIGN_CENTER);
}

void CImageButton::OnEnter(wxMouseEvent& event) {
  event.Skip();
  // A pointer dragged in with the button already held does not light the button up.
  if (event.LeftIsDown() && !hover_) return;
  if (!hover_) {
    hover_ = true;
    Refresh();
  }
}

void CImageButton::OnLeave(wxMouseEvent& event) {
  event.Skip();
  if (hover_ || pressed_) {
    hover_ = false;
    // Clearing the press here means that leaving cancels the click, even if the pointer returns
    // before the release.
    pressed_ = false;
    Refresh();
  }
}

void CImageButton::OnLeftDown(wxMouseEvent&) {
  pressed_ = true;
  // The capture brings the release to this window even when it happens outside; OnLeftUp gives it
  // back.
  CaptureMouse();
  Refresh();
}

void CImageButton::OnLeftUp(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  // Must be worked out before pressed_ is cleared.
  const bool click = pressed_ && wxRect(GetClientSize()).Contains(event.GetPosition());
  pressed_ = false;
  Refresh();
  if (!click || !IsEnabled()) return;
  SetFocus();
  wxCommandEvent clicked(wxEVT_BUTTON, GetId());
  clicked.SetEventObject(this);
  // Sent last, after all state is settled, because the handler may close the window that holds the
  // button.
  ProcessWindowEvent(clicked);
}
