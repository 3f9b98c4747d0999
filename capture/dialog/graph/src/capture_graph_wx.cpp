/*
 * Shows the live camera picture inside a wx panel and offers the dialogs for frame size and camera
 * settings. AttachVideoWindow creates a preview child on the panel. From then on a timer in that
 * child pulls the latest frame from the graph, scales it to the client area and repaints. The
 * child holds a reference to the graph and the graph holds a plain pointer to the child, so the
 * child must go first and the pointer is cleared whenever it is destroyed.
 */
#include "graph/capture_graph_wx.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "graph/preview.h"
#include "plat/profile.h"

namespace capture {

CVideoWindow::CVideoWindow(wxWindow* panel, CCaptureGraphCore& graph)
    : wxWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE),
      graph_(graph),
      timer_(this) {
  // With this style the system does not erase the background, which avoids flicker but leaves
  // OnPaint to fill the window itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CVideoWindow::OnPaint, this);
  Bind(wxEVT_TIMER, &CVideoWindow::OnTimer, this);
  // One pull every 40 ms caps the preview at 25 pictures a second.
  timer_.Start(40);
}

CVideoWindow::~CVideoWindow() { timer_.Stop(); }

// Any failed step returns before bitmap_ is replaced, so the last good picture stays on screen.
bool CVideoWindow::Pull() {
  if (!graph_.LatestFrame(frame_)) return false;
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return false;
  rgb_.resize(static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 3);
  if (!ScaleFrameForPreview(frame_, size.x, size.y, rgb_.data())) return false;
  // The final true lets the image borrow rgb_ without freeing it. The wxBitmap made next has its
  // own pixels, so rgb_ can be reused by the next pull.
  wxImage image(size.x, size.y, rgb_.data(), true);
  bitmap_ = wxBitmap(image);
  Refresh(false);
  return true;
}

void CVideoWindow::OnTimer(wxTimerEvent&) { Pull(); }

// Heights are in window pixels. Negative values become 0, and a band of height 0 is not drawn.
void CVideoWindow::SetCoverBands(int top, int bottom) {
  coverTop_ = std::max(top, 0);
  coverBottom_ = std::max(bottom, 0);
  Refresh(false);
}

void CVideoWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (bitmap_.IsOk()) {
    dc.DrawBitmap(bitmap_, 0, 0);
  } else {
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
  }
  const wxSize size = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  if (coverTop_ > 0) dc.DrawRectangle(0, 0, size.x, coverTop_);
  if (coverBottom_ > 0) dc.DrawRectangle(0, size.y - coverBottom_, size.x, coverBottom_);
}

// The preview refers back to this graph and its destroy handler captures this, so it cannot be
// left to the panel to delete later.
CCaptureGraph::~CCaptureGraph() { ReleaseVideoWindow(); }

void CCaptureGraph::ReleaseVideoWindow() {
  if (video_) {
    video_->Hide();
    video_->Destroy();
    video_ = nullptr;
  }
}

void CCaptureGraph::Place(wxWindow* panel) {
  const wxSize client = panel->GetClientSize();
  const PreviewRect r = PreviewPlacement(client.x, client.y, AspectRatio());
  video_->SetSize(r.left, r.top, r.width, r.height);
}

int CCaptureGraph::AttachVideoWindow(wxWindow* panel) {
  if (!panel || !Running()) {
    Release();
    return kGraphFail;
  }
  if (!video_) {
    video_ = new CVideoWindow(panel, *this);
    // A panel destroyed with its children takes the preview along.
    video_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
      // Destroy events can propagate up from child windows, so the sender is compared before the
      // pointer is dropped.
      if (event.GetEventObject() == video_) video_ = nullptr;
      event.Skip();
    });
  }
  // An existing preview is moved to the new panel, keeping its handlers and its last bitmap.
  if (video_->GetParent() != panel) video_->Reparent(panel);
  Place(panel);
  video_->Show();
  // Pulling at once spares the user a wait for the first timer tick, and it must follow Place
  // because scaling uses the new size.
  video_->Pull();
  return kGraphOk;
}

int CCaptureGraph::MoveVideoWindow(wxWindow* panel) {
  if (!video_ || !panel) return kGraphFail;
  if (video_->GetParent() != panel) video_->Reparent(panel);
  Place(panel);
  return kGraphOk;
}

int CCaptureGraph::ChangeResolution(wxWindow* owner) {
  const std::vector<camera::FrameSize> sizes = Formats();
  if (sizes.empty()) return kGraphFail;
  wxArrayString labels;
  int selected = 0;
  int w = 0, h = 0;
  camera::BitmapInfoHeader header;
  GetConnectedFormat(w, h, header);
  for (size_t i = 0; i < sizes.size(); ++i) {
    labels.Add(wxString::Format("%d x %d", sizes[i].width, sizes[i].height));
    // Entry 0 stays selected when the connected size is not in the list.
    if (sizes[i].width == w && sizes[i].height == h) selected = static_cast<int>(i);
  }
  wxSingleChoiceDialog page(owner, "Capture format", "Format", labels);
  page.SetSelection(selected);
  page.SetPosition(owner ? owner->ClientToScreen(wxPoint(30, 30)) : wxPoint(30, 30));
  if (page.ShowModal() != wxID_OK) return kGraphOk;
  // Labels were added in the order of sizes, so the chosen index serves both.
  const int hr = ApplyResolution(sizes[static_cast<size_t>(page.GetSelection())]);
  // A new format can change the aspect ratio, so the preview is laid out again.
  if (hr >= 0 && video_ && video_->GetParent()) Place(video_->GetParent());
  return hr;
}

int CCaptureGraph::ShowCameraPropertyPages(wxWindow* owner) {
  const camera::DeviceInfo* info = CurrentCamera();
  if (!info) return kGraphFail;
  wxDialog page(owner, wxID_ANY, wxString(info->friendlyName), owner ? owner->ClientToScreen(wxPoint(30, 30)) : wxPoint(30, 30));
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* where = new wxStaticText(&page, wxID_ANY, wxString::FromUTF8(info->path));
  column->Add(where, 0, wxALL, 8);
  if (info->backend == camera::Backend::File) {
    auto* choose = new wxButton(&page, wxID_ANY, "Picture folder...");
    // Capturing the dialog by reference works because it lives on this stack frame until ShowModal
    // returns.
    choose->Bind(wxEVT_BUTTON, [&page, where](wxCommandEvent&) {
      wxDirDialog pick(&page, "Picture folder", where->GetLabel());
      if (pick.ShowModal() != wxID_OK) return;
      plat::AppProfile().WriteString(L"Camera", L"ImageFolder", pick.GetPath().ToStdWstring());
      where->SetLabel(pick.GetPath());
    });
    column->Add(choose, 0, wxALL, 8);
  }
  const wxString hz[] = {"50 Hz", "60 Hz"};
  auto* frequency = new wxRadioBox(&page, wxID_ANY, "Power line", wxDefaultPosition, wxDefaultSize, 2, hz);
  // Takes effect on the click, without waiting for OK. V4L2 numbers 50 Hz as 1 and 60 Hz as 2,
  // hence the added one.
  frequency->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { SetPowerLineFrequency(e.GetSelection() + 1); });
  column->Add(frequency, 0, wxALL, 8);
  column->Add(page.CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 8);
  page.SetSizerAndFit(column);
  page.ShowModal();
  return kGraphOk;
}

}  // namespace capture
