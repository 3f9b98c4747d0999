/*
 * Draws a bar of flat buttons with pictures and text, some with a drop-down arrow, and turns
 * clicks into wx tool events. AddTool and AddGap only collect entries; Realize must follow, since
 * it measures them and computes the rectangles used for painting and hit testing. Tools and
 * rectangles match by index, and loops over both stop at the shorter list, so a tool added after
 * Realize is neither drawn nor hit until the next one. The mouse handlers keep a hot and a pressed
 * index, -1 for none, from which OnPaint picks each button's look.
 */
#include "shell/text_toolbar.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

namespace {

constexpr int kPadding = 6;     // inside a button, left and right
constexpr int kPictureGap = 4;  // between the picture and the text

wxRect ToRect(const PaneRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

CTextToolBar::CTextToolBar(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL) {
  // wxAutoBufferedPaintDC in OnPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CTextToolBar::OnPaint, this);
  Bind(wxEVT_MOTION, &CTextToolBar::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &CTextToolBar::OnLeave, this);
  Bind(wxEVT_LEFT_DOWN, &CTextToolBar::OnLeftDown, this);
  // The second press of a double click arrives as its own event type. Handling it as a normal
  // press lets two quick clicks count as two.
  Bind(wxEVT_LEFT_DCLICK, &CTextToolBar::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CTextToolBar::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTextToolBar::OnCaptureLost, this);
}

void CTextToolBar::AddTool(int id, const wxString& text, const wxBitmap& bitmap, bool dropDown) {
  Tool tool;
  tool.id = id;
  tool.kind = dropDown ? ToolKind::kDropDown : ToolKind::kButton;
  tool.text = text;
  tool.bitmap = bitmap;
  tools_.push_back(tool);
}

void CTextToolBar::AddGap(int id, int width) {
  Tool tool;
  tool.id = id;
  tool.kind = ToolKind::kGap;
  tool.gapWidth = width;
  tools_.push_back(tool);
}

void CTextToolBar::Realize() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  std::vector<ToolMeasure> measures;
  for (const Tool& tool : tools_) {
    if (tool.kind == ToolKind::kGap) {
      measures.push_back({tool.kind, tool.gapWidth});
      continue;
    }
    // A 16 pixel picture with a 40 pixel text gives 12 + 16 + 4 + 40 = 72, and the text alone 52.
    // The arrow of a drop-down is not counted here; the layout receives the tool's kind along with
    // the width.
    int width = 2 * kPadding;
    if (tool.bitmap.IsOk()) width += tool.bitmap.GetWidth();
    if (!tool.text.empty()) width += (tool.bitmap.IsOk() ? kPictureGap : 0) + dc.GetTextExtent(tool.text).x;
    measures.push_back({tool.kind, width});
  }
  layout_ = LayoutToolBar(measures);
  SetMinSize(wxSize(-1, layout_.height));
  // The cached best size has to go before the parent lays out, or the parent would use the old
  // one.
  InvalidateBestSize();
  if (GetParent()) GetParent()->Layout();
  Refresh();
}

wxSize CTextToolBar::DoGetBestSize() const { return wxSize(layout_.width, layout_.height); }

// Neither measures nor repaints: the button keeps its old rectangle until Realize runs again.
void CTextToolBar::SetToolText(int id, const wxString& text) {
  for (Tool& tool : tools_)
    if (tool.id == id) tool.text = text;
}

wxString CTextToolBar::GetToolText(int id) const {
  for (const Tool& tool : tools_)
    if (tool.id == id) return tool.text;
  return wxString();
}

// Repaints only on a real change, so the repeated calls from UpdateWindowUI cause no needless
// drawing.
void CTextToolBar::EnableTool(int id, bool enable) {
  for (size_t i = 0; i < tools_.size(); ++i)
    if (tools_[i].id == id && tools_[i].enabled != enable) {
      tools_[i].enabled = enable;
      RefreshTool(static_cast<int>(i));
    }
}

bool CTextToolBar::IsToolEnabled(int id) const {
  for (const Tool& tool : tools_)
    if (tool.id == id) return tool.enabled;
  return false;
}

wxRect CTextToolBar::GetToolRect(int id) const {
  for (size_t i = 0; i < tools_.size() && i < layout_.rects.size(); ++i)
    if (tools_[i].id == id) return ToRect(layout_.rects[i]);
  return wxRect();
}

// The tools are not windows of their own, so each button's update event is sent from here under
// the tool's id. A tool keeps its state unless a handler has explicitly set the enabled flag.
void CTextToolBar::UpdateWindowUI(long flags) {
  wxWindow::UpdateWindowUI(flags);
  for (const Tool& tool : tools_) {
    if (tool.kind == ToolKind::kGap) continue;
    wxUpdateUIEvent event(tool.id);
    event.SetEventObject(this);
    if (GetEventHandler()->ProcessEvent(event) && event.GetSetEnabled())
      EnableTool(tool.id, event.GetEnabled());
  }
}

// Returns an index into tools_, not a tool id, or -1 for a gap or empty space.
int CTextToolBar::HitTest(const wxPoint& at) const {
  for (size_t i = 0; i < tools_.size() && i < layout_.rects.size(); ++i)
    if (tools_[i].kind != ToolKind::kGap && ToRect(layout_.rects[i]).Contains(at)) return static_cast<int>(i);
  return -1;
}

// Accepts -1 and does nothing then, so callers can pass the hot or pressed index unchecked.
void CTextToolBar::RefreshTool(int index) {
  if (index >= 0 && static_cast<size_t>(index) < layout_.rects.size())
    RefreshRect(ToRect(layout_.rects[static_cast<size_t>(index)]), false);
}

void CTextToolBar::SetHot(int index) {
  if (index == hot_) return;
  RefreshTool(hot_);
  hot_ = index;
  RefreshTool(hot_);
}

void CTextToolBar::OnMotion(wxMouseEvent& event) {
  const int hit = HitTest(event.GetPosition());
  // A disabled tool counts as no tool, so it never becomes hot by pointing at it.
  SetHot(hit >= 0 && tools_[static_cast<size_t>(hit)].enabled ? hit : -1);
  event.Skip();
}

void CTextToolBar::OnLeave(wxMouseEvent& event) {
  if (pressed_ < 0) SetHot(-1);
  event.Skip();
}

void CTextToolBar::OnLeftDown(wxMouseEvent& event) {
  const int hit = HitTest(event.GetPosition());
  if (hit < 0 || !tools_[static_cast<size_t>(hit)].enabled) return;
  pressed_ = hit;
  // Whether the arrow was hit is settled at the press: pressing on the arrow and releasing over
  // the text of the same button still sends the drop-down event.
  pressedArrow_ = tools_[static_cast<size_t>(hit)].kind == ToolKind::kDropDown &&
                  OnDropArrow(layout_.rects[static_cast<size_t>(hit)], event.GetX());
  // With the mouse captured, the release arrives here even when the pointer has left the bar.
  if (!HasCapture()) CaptureMouse();
  RefreshTool(pressed_);
}

void CTextToolBar::OnLeftUp(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  // The press is copied and cleared, and the capture released, before the event goes out, so a
  // handler that opens a menu or dialog finds the bar at rest.
  const int pressed = pressed_;
  const bool arrow = pressedArrow_;
  pressed_ = -1;
  pressedArrow_ = false;
  RefreshTool(pressed);
  // A click counts only if the button is released over the tool where it was pressed, so dragging
  // off cancels it.
  if (pressed < 0 || HitTest(event.GetPosition()) != pressed) return;
  const Tool& tool = tools_[static_cast<size_t>(pressed)];
  if (!tool.enabled) return;
  wxCommandEvent command(arrow ? wxEVT_TOOL_DROPDOWN : wxEVT_TOOL, tool.id);
  command.SetEventObject(this);
  ProcessWindowEvent(command);
}

void CTextToolBar::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // The repaint is only queued, so it can be asked for while the old index is still known and will
  // draw the button as released. No tool event is sent.
  RefreshTool(pressed_);
  pressed_ = -1;
  pressedArrow_ = false;
}

void CTextToolBar::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  dc.SetBackground(wxBrush(face));
  dc.Clear();
  dc.SetFont(GetFont());
  for (size_t i = 0; i < tools_.size() && i < layout_.rects.size(); ++i) {
    const Tool& tool = tools_[i];
    if (tool.kind == ToolKind::kGap) continue;
    const wxRect r = ToRect(layout_.rects[i]);
    const bool pressed = static_cast<int>(i) == pressed_;
    // The pressed button keeps its raised or sunken frame even when the pointer has moved off it.
    const bool hot = static_cast<int>(i) == hot_ || pressed;
    if (hot && tool.enabled) {
      // A flat button rises when hot and sinks while pressed.
      dc.SetBrush(wxBrush(pressed ? face.ChangeLightness(92) : face.ChangeLightness(106)));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(r);
      dc.SetPen(wxPen(pressed ? shadow : light));
      dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
      dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
      dc.SetPen(wxPen(pressed ? light : shadow));
      dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
      dc.DrawLine(r.GetRight(), r.GetBottom(), r.GetLeft(), r.GetBottom());
    }
    // Picture and text move one pixel right and down with a pressed button; the arrow stays put.
    const int shift = pressed ? 1 : 0;
    int x = r.x + kPadding + shift;
    if (tool.bitmap.IsOk()) {
      const wxBitmap picture = tool.enabled ? tool.bitmap : tool.bitmap.ConvertToDisabled();
      dc.DrawBitmap(picture, x, r.y + (r.height - picture.GetHeight()) / 2 + shift, true);
      // Steps by the same gap that Realize counted, so the text ends inside the measured width.
      x += picture.GetWidth() + kPictureGap;
    }
    if (!tool.text.empty()) {
      dc.SetTextForeground(wxSystemSettings::GetColour(tool.enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
      const wxSize extent = dc.GetTextExtent(tool.text);
      dc.DrawText(tool.text, x, r.y + (r.height - extent.y) / 2 + shift);
    }
    if (tool.kind == ToolKind::kDropDown) {
      const int left = r.GetRight() + 1 - kToolDropArrowWidth;
      if (hot && tool.enabled) {
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(left, r.GetTop() + 3, left, r.GetBottom() - 2);
      }
      const int cx = left + kToolDropArrowWidth / 2;
      const int cy = r.y + r.height / 2;
      // A triangle pointing down: with cx 50 and cy 12 the corners are (47, 11), (54, 11) and (50,
      // 15).
      const wxPoint arrow[] = {{cx - 3, cy - 1}, {cx + 4, cy - 1}, {cx, cy + 3}};
      const wxColour ink = wxSystemSettings::GetColour(tool.enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT);
      dc.SetPen(wxPen(ink));
      dc.SetBrush(wxBrush(ink));
      dc.DrawPolygon(3, arrow);
    }
  }
}
