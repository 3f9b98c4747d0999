/*
 * Shows a gauge inside one field of the main frame's status bar, with a label as that field's
 * text. Create makes or reuses the gauge and saves the field's text, SetPos and StepIt move it,
 * and Clear hides it and writes a text back. The status bar is looked up on each use and not
 * stored. Callers count positions from 1, the gauge from 0.
 */
#include "shell/progress_bar.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/statusbr.h>

#include "plat/strtable.h"
#include "shell/progress_layout.h"

namespace {
constexpr unsigned kIdleMessage = 57345;
}

CProgressBar::~CProgressBar() {
  Clear();
  if (gauge_) gauge_->Destroy();
}

wxStatusBar* CProgressBar::FindStatusBar() {
  auto* frame = wxTheApp ? dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow()) : nullptr;
  return frame ? frame->GetStatusBar() : nullptr;
}

// Returns false and changes nothing when there is no status bar or no such field. An existing
// gauge is reused, so `smooth` counts only on the first successful call.
bool CProgressBar::Create(const wxString& label, int sizePercent, int maximum, bool smooth,
                          int pane) {
  wxStatusBar* bar = FindStatusBar();
  if (!bar || pane < 0 || pane >= bar->GetFieldsCount()) return false;
  if (!gauge_) {
    wxRect rect;
    bar->GetFieldRect(pane, rect);
    gauge_ = new wxGauge(bar, 1, maximum, rect.GetPosition(), rect.GetSize(),
                         wxGA_HORIZONTAL | (smooth ? wxGA_SMOOTH : 0));
  }
  SetRange(1, maximum, 1);
  // Place writes the label only while the gauge is shown, so this has to come first.
  gauge_->Show();
  label_ = label;
  size_ = sizePercent;
  pane_ = pane;
  // Must be read before Place overwrites the field with the label.
  savedText_ = bar->GetStatusText(pane);
  last_ = wxRect();
  Place();
  return true;
}

void CProgressBar::SetText(const wxString& label) {
  label_ = label;
  Place();
}

void CProgressBar::Place() {
  wxStatusBar* bar = FindStatusBar();
  if (!gauge_ || !bar) return;
  if (gauge_->IsShown()) {
    bar->SetStatusText(label_, pane_);
    bar->Update();
  }
  wxClientDC dc(bar);
  dc.SetFont(bar->GetFont());
  const int labelWidth = dc.GetTextExtent(label_).x;
  const int blankWidth = dc.GetTextExtent(" ").x;
  wxRect field;
  bar->GetFieldRect(pane_, field);
  // GetRight and GetBottom name the last pixel inside, while PaneRect ends one past it. A field at
  // 100 that is 50 wide has GetRight 149 and is passed as 100 to 150, so plain subtraction gives
  // the width again.
  const PaneRect r = PlaceProgressBar({field.GetLeft(), field.GetTop(), field.GetRight() + 1,
                                       field.GetBottom() + 1},
                                      labelWidth, blankWidth, !label_.empty(), size_);
  const wxRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (rect != last_) {
    gauge_->SetSize(rect);
    last_ = rect;
  }
}

// Both ends count: 1 to 10 gives a range of 10. An empty or reversed span still gives 1.
bool CProgressBar::SetRange(int lower, int upper, int step) {
  if (!gauge_) return false;
  // The control counts from 0: positions are kept relative to `lower`.
  gauge_->SetRange(std::max(1, upper - lower + 1));
  step_ = step;
  return true;
}

// Position 4 sets the gauge to 3, and values outside the range are clamped. Returns the previous
// position in the caller's count, or 0 without a gauge.
int CProgressBar::SetPos(int position) {
  if (!gauge_) return 0;
  gauge_->Show();
  const int old = gauge_->GetValue();
  gauge_->SetValue(std::clamp(position - 1, 0, gauge_->GetRange()));
  return old + 1;
}

int CProgressBar::SetStep(int step) {
  if (!gauge_) return 0;
  gauge_->Show();
  const int old = step_;
  step_ = step;
  return old;
}

int CProgressBar::StepIt() {
  if (!gauge_) return 0;
  gauge_->Show();
  const int old = gauge_->GetValue();
  int next = old + step_;
  // With range 10 and step 3, a gauge at 9 would reach 12 and so goes to 0; the call returns 10.
  if (next > gauge_->GetRange()) next = 0;  // the control wraps round as the system's does
  gauge_->SetValue(next);
  return old + 1;
}

void CProgressBar::Clear() {
  if (!gauge_) return;
  gauge_->Hide();
  if (wxStatusBar* bar = FindStatusBar()) {
    bar->SetStatusText(pane_ != 0 ? savedText_ : wxString(plat::LoadStr(kIdleMessage).c_str()),
                       pane_);
    bar->Update();
  }
}
