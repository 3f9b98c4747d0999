/*
 * Runs a card-capture dialog on top of a capture flow and a camera graph. Commands change the
 * flow's CaptureUi record, and Sync then copies that record to the panels, the preview, the
 * controls and the message boxes, so lasting state belongs in the record and not in the widgets.
 * Camera events arrive as graph messages that mark the device lost or build the graph again.
 * Recognition runs on a worker thread that hands each step to the GUI thread and waits for it.
 * InitGraph has to succeed before CreateWindow for the preview to appear, and teardown ends the
 * worker before it unbinds the recogniser.
 */
#include "capture_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "graph/preview.h"

namespace snapdesk {

namespace {

using namespace capture;

wxString W(const std::wstring& s) { return wxString(s.c_str()); }

constexpr int kCameraMenuFirst = 1126;  // camera n (1-based) is 1125 + n
// WxId brings 32804 down to 2804; the popup's answer is compared with this mapped value.
constexpr int kFrequency50 = WxId(32804);
constexpr int kFrequency60 = WxId(32805);
constexpr int kCtlFrequency = 32794;
constexpr int kCtlLanguageMenu = 2004;

// The side indicator: a letter on a 50 x 25 bitmap.
wxBitmap SideBitmap(bool front) {
  wxBitmap bitmap(50, 25);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetTextForeground(front ? wxColour(0, 80, 200) : wxColour(200, 60, 0));
  dc.SetFont(wxFontInfo(14).Bold());
  const wxString letter = front ? "A" : "B";
  const wxSize extent = dc.GetTextExtent(letter);
  dc.DrawText(letter, (50 - extent.x) / 2, (25 - extent.y) / 2);
  // The bitmap has to leave the DC before it is handed out, since a selected bitmap can't be used
  // elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

// ---- picture panel ----

CPicDlg::CPicDlg(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE) {
  // With this style nothing erases the background first, so OnPaint has to fill the whole area
  // itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPicDlg::OnPaint, this);
}

// Keeps its own scaled copy, so the still is needed only during the call. Null, an empty buffer or
// a size of zero or less clears the panel.
void CPicDlg::SetStill(const Still* still) {
  if (!still || still->pixels.empty() || still->width <= 0 || still->height <= 0) {
    if (bitmap_.IsOk()) Refresh();
    bitmap_ = wxNullBitmap;
    return;
  }
  // 24-bit BGR rows, bottom-up, to a picture.
  const int w = still->width, h = still->height;
  const size_t stride = camera::RowBytes(w);
  // A buffer too short for h rows would be read past its end, so the panel keeps what it had.
  if (still->pixels.size() < stride * static_cast<size_t>(h)) return;
  wxImage image(w, h, false);
  unsigned char* rgb = image.GetData();
  for (int y = 0; y < h; ++y) {
    // The last stored row is the top of the picture: with h = 480, y = 0 reads row 479.
    const uint8_t* row = still->pixels.data() + stride * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x, rgb += 3) {
      rgb[0] = row[3 * x + 2];
      rgb[1] = row[3 * x + 1];
      rgb[2] = row[3 * x];
    }
  }
  // The still's own size is kept because OnPaint works out the placement again from it. The bitmap
  // is scaled for the present client size, so after a resize SetStill has to run again, which Sync
  // does.
  stillWidth_ = w;
  stillHeight_ = h;
  const wxSize size = GetClientSize();
  const PanelRect r = StillPlacement(size.x, size.y, w, h);
  // A panel without any area gives an empty rectangle, and Scale needs positive sizes, so the
  // picture then stays at its own size.
  bitmap_ = r.width > 0 && r.height > 0 ? wxBitmap(image.Scale(r.width, r.height)) : wxBitmap(image);
  Refresh();
}

void CPicDlg::SetCovered(bool covered) {
  covered_ = covered;
  Refresh();
}

void CPicDlg::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  // The still is kept while covered and shows again once the cover is lifted.
  if (covered_) return;
  if (bitmap_.IsOk()) {
    const wxSize size = GetClientSize();
    const PanelRect r = StillPlacement(size.x, size.y, stillWidth_, stillHeight_);
    dc.DrawBitmap(bitmap_, r.x, r.y);
  }
}

// ---- the dialog ----

struct CCaptureDialog::StepChannel {
  // Guards `cancelled` and the done flag of the step in progress.
  std::mutex mutex;
  // Wakes the waiting worker, either because its step was handled or because StopWorker cancelled
  // the run.
  std::condition_variable handled;
  // Once set it stays set. Every run gets a new channel, so a late call queued by an old run still
  // finds its own cancelled one.
  bool cancelled = false;
};

// The flow takes stills from the dialog and calls back through three hooks: telling the host,
// starting recognition and switching the light. worker_ is declared after flow_, so the
// recognition hook must not fire before construction is over.
CCaptureDialog::CCaptureDialog(bool exclusive)
    : exclusive_(exclusive),
      flow_(*this, CCaptureFlow::Hooks{
                       [this](bool sent) { NotifyHost(sent); },
                       [this](const RecognitionJob& job) { StartWorker(job); },
                       [this](int on) {
                         // Kept in step here so that the next click on the light box toggles from
                         // the lamp's last commanded state.
                         lightOn_ = on != 0;
                         EnableLed(on, graph_.GetCurrentDisplayName());
                       }}) {
  flow_.SetExclusive(exclusive);
}

CCaptureDialog::~CCaptureDialog() {
  // The worker's callback uses this object, so the thread has to end before any member goes away.
  StopWorker();
  graph_.SetEventWindow(nullptr);
}

// Does nothing once the graph is ready. Otherwise the steps run in a fixed order and the first
// negative result is returned; OnRebuild goes through the same camera steps.
int CCaptureDialog::InitGraph() {
  if (graphReady_) return 0;
  int hr = graph_.CreateGraph();
  if (hr < 0) return hr;
  // A missing camera is not an error: the window can still open, and StartWindow disables its
  // controls because graphReady_ is false.
  if (graph_.EnumerateCameras() < 0) {
    graphReady_ = false;
    return 0;
  }
  for (auto step : {&CCaptureGraphCore::BindFirstCamera, &CCaptureGraphCore::AddFilters,
                    &CCaptureGraphCore::SetGrabberMediaType}) {
    hr = (graph_.*step)();
    if (hr < 0) return hr;
  }
  graph_.ApplyDisplayMode();
  if ((hr = graph_.RenderCapture()) < 0) return hr;
  if ((hr = graph_.StartGrabbing()) < 0) return hr;
  // The recogniser is bound last, and recogBound_ records it so that TeardownGraph unbinds only
  // what was bound.
  if (!recogate_.Bind()) return -1;
  recogBound_ = true;
  graphReady_ = true;
  return 0;
}

// Returns null for a number that was never registered in controls_.
wxWindow* CCaptureDialog::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void CCaptureDialog::BuildControls() {
  SetClientSize(830, 540);
  tab_ = new wxNotebook(this, 1000, wxPoint(8, 8), wxSize(540, 524));
  area_ = new wxPanel(tab_, wxID_ANY);
  tab_->AddPage(area_, W(Text(32782)));
  area_->SetBackgroundColour(*wxBLACK);
  // Disabled tabs can't be chosen.
  tab_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
    // GetSelection() is the page about to open; the veto keeps the present one.
    if (!tabs_.ClickAllowed(e.GetSelection())) e.Veto();
  });
  // Left and Up the previous enabled tab, Right and Down the next, wrapping; the key is used up.
  tab_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    const bool back = key == WXK_LEFT || key == WXK_UP;
    if (!back && key != WXK_RIGHT && key != WXK_DOWN) return e.Skip();
    // ChangeSelection sends no page-changing event, so the veto handler above is not asked again.
    if (tabs_.SelectByKey(!back)) tab_->ChangeSelection(static_cast<size_t>(tabs_.Selected()));
  });
  front_ = new CPicDlg(area_);
  back_ = new CPicDlg(area_);

  const int x = 560;
  auto button = [&](int id, const wchar_t* text, wxPoint at, wxSize size = wxSize(110, 30)) {
    auto* b = new wxButton(this, WxId(id), text, at, size);
    // The map is keyed by control number while the window carries the mapped id: 32794 becomes
    // window id 2794, and ControlNumber turns it back in OnCommand.
    controls_[id] = b;
    return b;
  };
  auto check = [&](int id, const wchar_t* text, wxPoint at) {
    auto* c = new wxCheckBox(this, WxId(id), text, at);
    controls_[id] = c;
    return c;
  };
  new wxStaticBox(this, wxID_ANY, L"识别语言", wxPoint(x - 8, 8), wxSize(262, 96));
  frontList_ = new wxChoice(this, WxId(kCtlFrontLanguage), wxPoint(x, 32), wxSize(240, -1));
  backList_ = new wxChoice(this, WxId(kCtlBackLanguage), wxPoint(x, 66), wxSize(240, -1));
  controls_[kCtlFrontLanguage] = frontList_;
  controls_[kCtlBackLanguage] = backList_;

  new wxStaticBox(this, wxID_ANY, L"拍摄状态", wxPoint(x - 8, 110), wxSize(262, 140));
  // wxRB_GROUP opens the group and the next radio button joins it, so checking one clears the
  // other.
  controls_[kCtlOneSide] = new wxRadioButton(this, kCtlOneSide, L"单面", wxPoint(x, 134), wxDefaultSize, wxRB_GROUP);
  controls_[kCtlTwoSides] = new wxRadioButton(this, kCtlTwoSides, L"双面", wxPoint(x + 110, 134));
  check(kCtlSkipBack, L"忽略背面", wxPoint(x, 164));
  check(kCtlRetake, L"重拍", wxPoint(x + 110, 164))->Hide();
  indicator_ = new wxStaticBitmap(this, WxId(32791), SideBitmap(true), wxPoint(x, 200), wxSize(50, 25));
  hint_ = new wxStaticText(this, 1014, L"提示信息", wxPoint(x + 60, 196), wxSize(180, 44));
  statusLabel_ = new wxStaticText(this, 1013, L"设备状态：", wxPoint(x, 228), wxSize(240, 20));
  statusLabel_->Hide();

  new wxStaticBox(this, wxID_ANY, L"拍摄功能", wxPoint(x - 8, 256), wxSize(262, 176));
  button(kCtlDevice, L"设备选择", wxPoint(x, 280));
  button(kCtlFormat, L"分辨率", wxPoint(x + 125, 280));
  button(kCtlFrequency, L"调整频率", wxPoint(x, 316));
  check(kCtlLight, L"补光灯", wxPoint(x, 354));
  check(kCtlPortrait, L"竖拍模式", wxPoint(x, 380));
  check(kCtlCaptureOnly, L"只拍模式", wxPoint(x, 406));
  button(kCtlPreview, L"预览", wxPoint(x + 125, 316))->Hide();
  button(kCtlVideo, L"视频调整", wxPoint(x + 125, 352))->Hide();
  button(kCtlLanguageMenu, L"语言选择 ▼", wxPoint(x + 125, 388))->Hide();

  button(kCtlCapture, L"拍摄", wxPoint(x, 446), wxSize(240, 36))->SetDefault();
  button(kCtlExit, L"退出", wxPoint(x, 490), wxSize(240, 30));
  gauge_ = new wxGauge(this, 1011, 100, wxPoint(8, 520), wxSize(540, 12));
  gauge_->Hide();

  Bind(wxEVT_BUTTON, &CCaptureDialog::OnCommand, this);
  Bind(wxEVT_CHECKBOX, &CCaptureDialog::OnCommand, this);
  Bind(wxEVT_RADIOBUTTON, &CCaptureDialog::OnCommand, this);
  Bind(wxEVT_THREAD, &CCaptureDialog::OnThreadMessage, this);
  Bind(wxEVT_CHAR_HOOK, &CCaptureDialog::OnCharHook, this);
  // The preview is hidden while another window is active. Skip lets wxWidgets do its own
  // activation work.
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    active_ = e.GetActive();
    ShowPreview();
    e.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, &CCaptureDialog::OnClose, this);
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    // Ids 1126 to 1134 give cameras 1 to 9, which is why ShowCameraMenu lists no more than nine.
    const int n = e.GetId() - 1125;
    if (graph_.SelectCamera(n) < 0) {
      Message(Text(2014), Text(2011));
      return;
    }
    graph_.AttachVideoWindow(front_);
    if (!flow_.SingleSide()) flow_.Retake();
    Sync();
  }, kCameraMenuFirst, kCameraMenuFirst + 8);
  // Each timer gets an id of its own from SetOwner, and the single handler below tells them apart
  // by it.
  captureDelay_.SetOwner(this);
  rebuildDelay_.SetOwner(this);
  progressTimer_.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent& e) {
    if (e.GetTimer().GetId() == captureDelay_.GetId()) {
      // A tick may already be queued when the window is torn down, so the record is touched only
      // while the window is live.
      if (windowLive_) {
        flow_.Ui().enabled[kCtlCapture] = true;
        Sync();
      }
    } else if (e.GetTimer().GetId() == rebuildDelay_.GetId()) {
      OnRebuild();
    } else if (++progress_ > 100) {
      // The bar starts over after 100. At 10 ms a tick one sweep takes about a second; it shows
      // activity, not how far recognition has got.
      progress_ = 0;
    } else {
      gauge_->SetValue(progress_);
    }
  });
  area_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    Sync();
    e.Skip();
  });
}

bool CCaptureDialog::CreateWindow(wxWindow* host) {
  host_ = host;
  const std::wstring caption = Text(2002).empty() ? L"拍摄名片" : Text(2002);
  if (!wxDialog::Create(nullptr, wxID_ANY, W(caption), wxDefaultPosition, wxDefaultSize,
                        wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX))
    return false;
  // The controls come first because StartWindow looks them up and fills them. Camera trouble found
  // there is shown as a message and doesn't make this call fail.
  BuildControls();
  StartWindow();
  Centre();
  return true;
}

void CCaptureDialog::StartWindow() {
  flow_.Start();
  if (graphReady_) {
    // Graph events need a window to go to, so this waits until the dialog exists.
    if (graph_.SetEventWindow(this) < 0) {
      Message(Text(2020));
      flow_.DisableAll();
      Sync();
      return;
    }
    flow_.LoadState();
  }
  led_ = ReadLedOptions(L"led.xml");
  if (led_.hideLight) Control(kCtlLight)->Hide();
  if (led_.hideFrequency) Control(kCtlFrequency)->Hide();
  if (graphReady_) {
    const wxSize size = area_->GetClientSize();
    // The panels get their size before the video window is attached, since the preview is placed
    // by the panel's size.
    front_->SetSize(0, 0, size.x, std::max(size.y - 5, 0));
    back_->SetSize(0, 0, size.x, size.y);
    if (graph_.AttachVideoWindow(flow_.NextSide() == 1 ? back_ : front_) < 0) {
      Message(Text(2021));
      flow_.DisableAll();
    }
  }
  initialised_ = true;
  if (!graphReady_) flow_.DisableAll();
  // Set before the delay starts, because the timer's handler ignores ticks while this is false.
  windowLive_ = true;
  StartCaptureDelay();
  FillLanguageLists();
  if (led_.lens) SetCameraFocus(0, graph_.GetCurrentDisplayName());
  Sync();
}

void CCaptureDialog::FillLanguageLists() {
  const auto list = ReadOcrLanguages(kOcrLanguageXml);
  if (!list) {
    Message(L"Can not find ocrlanguage.xml!");
    return;
  }
  // Entries are appended in this order, so a list position is also the index into languages_ when
  // a capture looks up its code.
  languages_ = *list;
  for (const OcrLanguage& l : languages_) {
    frontList_->Append(W(l.text));
    backList_->Append(W(l.text));
  }
  const OcrSelection selection = ReadOcrSelection(kOcrSelXml);
  // A saved position outside the present list is dropped and the choice stays unselected.
  if (selection.front >= 0 && selection.front < static_cast<int>(languages_.size()))
    frontList_->SetSelection(selection.front);
  if (selection.back >= 0 && selection.back < static_cast<int>(languages_.size()))
    backList_->SetSelection(selection.back);
}

void CCaptureDialog::SaveOcrSelection() {
  // The lists don't exist before BuildControls. With nothing chosen GetSelection is -1, which is
  // saved as 0.
  if (!frontList_) return;
  WriteOcrSelection(kOcrSelXml, {std::max(frontList_->GetSelection(), 0), std::max(backList_->GetSelection(), 0)});
}

// Keeps the capture button off for 3 seconds. A call during the wait starts the 3 seconds again.
void CCaptureDialog::StartCaptureDelay() {
  flow_.Ui().enabled[kCtlCapture] = false;
  Sync();
  captureDelay_.StartOnce(3000);
}

void CCaptureDialog::PushTexts() {
  hint_->SetLabel(W(Text(flow_.Ui().hint)));
  statusLabel_->SetLabel(W(status_));
  // Hidden until the camera's state has something to say.
  if (!status_.empty()) statusLabel_->Show();
}

void CCaptureDialog::PlaceCoverBars() {
  CVideoWindow* video = graph_.VideoWindow();
  if (!video || !video->GetParent()) return;
  const wxSize size = video->GetParent()->GetClientSize();
  const double aspect = graph_.AspectRatio();
  const CoverBars bars = capture::PlaceCoverBars(0, 0, size.x, size.y, aspect);
  const PreviewRect r = PreviewPlacement(size.x, size.y, static_cast<float>(aspect));
  // The bars are in panel coordinates and the bands in the video window's own, so r.top is taken
  // off. With the preview at 40 and 320 high, a top bar ending at 60 covers 60 - 40 = 20 rows, and
  // a bottom bar starting at 340 covers 360 - 340 = 20.
  video->SetCoverBands(bars.top.y + bars.top.height - r.top, r.top + r.height - bars.bottom.y);
}

void CCaptureDialog::Sync() {
  // Device messages can get here before the window has been built.
  if (!front_) return;
  CaptureUi& ui = flow_.Ui();
  const wxSize size = area_->GetClientSize();
  front_->SetSize(0, 0, size.x, std::max(size.y - 5, 0));
  back_->SetSize(0, 0, size.x, size.y);
  front_->Show(ui.frontPanelShown);
  back_->Show(!ui.frontPanelShown);
  front_->SetStill(ui.frontStill ? &ui.front : nullptr);
  back_->SetStill(ui.backStill ? &ui.back : nullptr);
  if (graph_.VideoWindow()) {
    graph_.MoveVideoWindow(ui.previewPanel == 1 ? back_ : front_);  // also follows the panel's size
    ShowPreview();
    PlaceCoverBars();
  }
  indicator_->SetBitmap(SideBitmap(ui.indicatorFront));
  PushTexts();
  // The timer is touched only when the progress state changes, so other Sync calls during
  // recognition don't set the bar back to zero.
  if (ui.progress && !progressTimer_.IsRunning()) {
    progress_ = 0;
    gauge_->Show();
    progressTimer_.Start(10);
  } else if (!ui.progress && progressTimer_.IsRunning()) {
    progressTimer_.Stop();
    gauge_->Hide();
    progress_ = 0;
  }
  for (const auto& [id, window] : controls_) {
    window->Enable(ui.Enabled(id));
    // SetValue raises no checkbox event, so this doesn't lead back into RunCommand.
    if (auto* box = dynamic_cast<wxCheckBox*>(window)) box->SetValue(ui.Checked(id));
    if (auto* radio = dynamic_cast<wxRadioButton*>(window)) {
      // Only the checked button is set; the group clears the other one by itself.
      if (ui.Checked(id)) radio->SetValue(true);
    }
  }
  Refresh();
  if (!ui.messages.empty()) {
    // The list is emptied before anything is shown. If a message box handles events meanwhile and
    // Sync runs again, it finds no messages to repeat.
    const std::vector<unsigned> messages = std::move(ui.messages);
    ui.messages.clear();
    for (unsigned text : messages) {
      if (text == kTextNotReady)
        Message(L"Camera was not ready yet, Please try again！");
      else
        Message(Text(text), Text(kTextCaption));
    }
  }
}

void CCaptureDialog::ShowPreview() {
  CVideoWindow* video = graph_.VideoWindow();
  if (!video || !front_) return;
  const CaptureUi& ui = flow_.Ui();
  video->SetName("preview");
  // A panel that shows a still shows it instead of the preview.
  const bool stillShown = ui.previewPanel == 1 ? ui.backStill : ui.frontStill;
  // Three things must hold: the dialog is active, the flow wants a preview, and the panel under it
  // holds no still. With previewPanel 1 it is the back still that counts.
  video->Show(active_ && ui.previewShown && !stillShown);
}

void CCaptureDialog::OnCommand(wxCommandEvent& event) { RunCommand(ControlNumber(event.GetId())); }

void CCaptureDialog::RunCommand(int id) {
  CaptureUi& ui = flow_.Ui();
  // A click changes the widget but not the record. The value has to be copied into the record
  // before Sync, which would otherwise set the box back.
  auto checked = [&](int control) {
    auto* box = dynamic_cast<wxCheckBox*>(Control(control));
    return box && box->GetValue();
  };
  switch (id) {
    case kCtlCapture: {
      SaveOcrSelection();
      // Gives code 0 when nothing is selected or the language file could not be read.
      auto code = [&](wxChoice* list) {
        const int i = list->GetSelection();
        return i >= 0 && i < static_cast<int>(languages_.size()) ? languages_[static_cast<size_t>(i)].code : 0;
      };
      flow_.SetLanguages(code(frontList_), code(backList_));
      ui.checked[kCtlPortrait] = checked(kCtlPortrait);
      flow_.Capture();
      break;
    }
    case kCtlRetake: flow_.Retake(); break;
    case kCtlSkipBack: flow_.SkipBack(); break;
    case kCtlOneSide: flow_.OneSide(); break;
    case kCtlTwoSides: flow_.TwoSides(); break;
    case kCtlCaptureOnly:
      ui.checked[kCtlCaptureOnly] = checked(kCtlCaptureOnly);
      flow_.ToggleCaptureOnly();
      break;
    case kCtlPortrait: ui.checked[kCtlPortrait] = checked(kCtlPortrait); break;
    case kCtlLight:
      // The lamp's own flag is flipped rather than the box read, because the flow can switch the
      // light too.
      lightOn_ = !lightOn_;
      ui.checked[kCtlLight] = lightOn_;
      EnableLed(lightOn_ ? 1 : 0, graph_.GetCurrentDisplayName());
      break;
    // Menus and property pages leave the record alone, so they return without the Sync at the end;
    // picking a camera syncs in its own menu handler.
    case kCtlDevice: ShowCameraMenu(); return;
    case kCtlFormat:
      graph_.ChangeResolution(this);
      graph_.AttachVideoWindow(front_);
      if (!flow_.SingleSide()) flow_.Retake();
      break;
    case kCtlVideo: graph_.ShowCameraPropertyPages(this); return;
    case kCtlPreview:
      // Pauses the preview behind black panels, or lets it run again.
      paused_ = !paused_;
      front_->SetCovered(paused_);
      back_->SetCovered(paused_);
      if (paused_) {
        flow_.DisableAll();
        // While paused the preview button has to stay usable to end the pause, and the exit button
        // to close the dialog.
        ui.enabled[kCtlPreview] = ui.enabled[kCtlExit] = true;
        ui.previewShown = false;
      } else {
        flow_.EnableAll();
        // EnableAll turns on more than fits here: in one-sided mode, or while the front is next,
        // these three go off again.
        if (flow_.SingleSide() || flow_.NextSide() == 0)
          for (int side : {kCtlRetake, kCtlSkipBack, kCtlCaptureOnly}) ui.enabled[side] = false;
        ui.previewShown = true;
      }
      break;
    case kCtlFrequency: ShowFrequencyMenu(); return;
    case kCtlLanguageMenu: ShowLanguageMenu(); return;
    case kCtlExit: CloseDialog(false); return;
    default: return;
  }
  Sync();
}

void CCaptureDialog::ShowCameraMenu() {
  if (graph_.EnumerateCameras() < 0) return;
  std::array<std::wstring, CCaptureGraphCore::kMaxCameras> names;
  const int count = std::min(graph_.MatchedCount(), 9);
  graph_.GetCameraNames(names);
  wxMenu menu;
  const camera::DeviceInfo* current = graph_.CurrentCamera();
  // Appended from the highest number down, so camera 1 is at the bottom of the menu.
  for (int n = count; n >= 1; --n) {
    wxMenuItem* item = menu.AppendCheckItem(1125 + n, W(names[static_cast<size_t>(n - 1)]));
    if (current && current->friendlyName == names[static_cast<size_t>(n - 1)]) item->Check(true);
  }
  wxWindow* b = Control(kCtlDevice);
  // The choice arrives as a menu event at the handler bound in BuildControls, not as a result
  // here.
  PopupMenu(&menu, b->GetPosition() + wxPoint(0, b->GetSize().y));
}

void CCaptureDialog::ShowFrequencyMenu() {
  wxMenu menu;
  menu.Append(kFrequency50, "50Hz");
  menu.Append(kFrequency60, "60Hz");
  wxWindow* b = Control(kCtlFrequency);
  // A dismissed menu returns an id that matches neither entry, so the frequency stays as it was.
  const int choice = GetPopupMenuSelectionFromUser(menu, b->GetPosition() + wxPoint(0, b->GetSize().y));
  if (choice == kFrequency50) graph_.SetPowerLineFrequency(1);
  if (choice == kFrequency60) graph_.SetPowerLineFrequency(2);
}

void CCaptureDialog::ShowLanguageMenu() {
  // The choice only changes the button's text.
  wxMenu menu;
  const std::vector<LanguageMenuItem> items = LanguageMenuItems(chosenLanguage_);
  for (const LanguageMenuItem& item : items) {
    // Command 0 marks a separator, which is also why the search below passes over it.
    if (item.command == 0) {
      menu.AppendSeparator();
      continue;
    }
    menu.AppendCheckItem(WxId(item.command), W(item.text))->Check(item.checked);
  }
  wxWindow* b = Control(kCtlLanguageMenu);
  const int choice = GetPopupMenuSelectionFromUser(menu, b->GetPosition() + wxPoint(0, b->GetSize().y));
  for (const LanguageMenuItem& item : items)
    if (item.command != 0 && WxId(item.command) == choice) {
      chosenLanguage_ = item.command;
      b->SetLabel(W(LanguageButtonText(item.text)));
    }
}

void CCaptureDialog::PlayShutter() {
  // Played when there is an audio device; silently nothing otherwise.
  wxLogNull quiet;
  // Held as a member because asynchronous playing goes on after the return. If loading failed, the
  // next shot tries again.
  if (!shutter_) shutter_ = std::make_unique<wxSound>();
  if (shutter_->IsOk() || shutter_->Create("snap.wav")) shutter_->Play(wxSOUND_ASYNC);
}

// ---- worker ----

void CCaptureDialog::StartWorker(const RecognitionJob& job) {
  // One run at a time: an earlier one is cancelled and joined before its channel is replaced.
  StopWorker();
  auto channel = std::make_shared<StepChannel>();
  channel_ = channel;
  // This callback runs on the worker thread. It queues the step for the GUI thread and blocks
  // until it is handled, so steps reach the flow in order; false means the run was cancelled
  // first.
  worker_.Start(recogate_, job, [this, channel](int success, int step) {
    // Shared with the queued call, which may outlive this callback when the run is cancelled.
    auto done = std::make_shared<bool>(false);
    {
      std::lock_guard<std::mutex> guard(channel->mutex);
      if (channel->cancelled) return false;
    }
    CallAfter([this, channel, done, success, step] {
      {
        std::lock_guard<std::mutex> guard(channel->mutex);
        // The run may have been cancelled between queueing and now, and its step must then not
        // reach the flow.
        if (channel->cancelled) return;
      }
      // The mutex is not held here, so if handling the step leads to StopWorker, that can take it
      // and wake the worker.
      flow_.OnRecogStepDone(success, step);
      Sync();
      {
        std::lock_guard<std::mutex> guard(channel->mutex);
        *done = true;
      }
      channel->handled.notify_all();
    });
    std::unique_lock<std::mutex> lock(channel->mutex);
    // The condition also covers a step handled before the wait began, when the notification has
    // already passed.
    channel->handled.wait(lock, [&] { return *done || channel->cancelled; });
    return *done;
  });
}

void CCaptureDialog::StopWorker() {
  // Cancelling has to come before the join. The worker may be waiting for the GUI thread to handle
  // a step, and joining from that thread first would leave both waiting for ever.
  if (channel_) {
    {
      std::lock_guard<std::mutex> guard(channel_->mutex);
      channel_->cancelled = true;
    }
    channel_->handled.notify_all();
  }
  worker_.Join();
  channel_.reset();
}

void CCaptureDialog::NotifyHost(bool sent) {
  if (!host_) return;
  // Sent means the host has handled the event before this returns; otherwise it is queued, and the
  // queue takes over the heap-allocated event.
  if (sent) {
    wxThreadEvent event(wxEVT_THREAD, kMsgCaptureDone);
    host_->GetEventHandler()->ProcessEvent(event);
  } else {
    wxQueueEvent(host_->GetEventHandler(), new wxThreadEvent(wxEVT_THREAD, kMsgCaptureDone));
  }
}

// ---- camera ----

bool CCaptureDialog::Grab(Still& still) {
  std::vector<uint8_t> pixels = graph_.GrabCurrentBuffer();
  // An empty buffer means no picture, and the caller's still is left untouched.
  if (pixels.empty()) return false;
  graph_.GetConnectedFormat(still.width, still.height, still.header);
  still.pixels = std::move(pixels);
  return true;
}

bool CCaptureDialog::SaveStill(const Still& still, int side) { return graph_.SaveStill(still.pixels, side, still.header); }

void CCaptureDialog::PostGraphMessage(unsigned message) {
  // Queueing is allowed from any thread. The message number travels as the event id, which
  // OnThreadMessage switches on.
  wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, static_cast<int>(message)));
}

void CCaptureDialog::SendGraphMessage(unsigned message) {
  // Handled at once in the caller's thread, without the event queue; other messages are ignored.
  if (message == WM_CAPTUREDEVICELOST) OnDeviceLost();
}

void CCaptureDialog::OnThreadMessage(wxThreadEvent& event) {
  switch (event.GetId()) {
    case static_cast<int>(WM_GRAPHNOTIFY):
      graph_.HandleGraphEvents(this);
      break;
    case static_cast<int>(WM_CAPTUREDEVICELOST):
      OnDeviceLost();
      break;
    case static_cast<int>(WM_DEVICECHANGE):
      // Matters only after a loss. Each notice starts the 2 seconds again, so notices at 0 and 1.5
      // s lead to one rebuild at 3.5 s.
      if (initialised_ && deviceLost_) rebuildDelay_.StartOnce(2000);
      break;
    case kMsgGraphRebuild:
      OnRebuild();
      break;
    default:
      break;
  }
}

void CCaptureDialog::OnDeviceLost() {
  // A loss may be reported more than once, both posted and sent; later reports change nothing.
  if (deviceLost_) return;
  deviceLost_ = true;
  status_ = Text(2015);
  flow_.DisableAll();
  // Exit has to stay enabled, as OnClose refuses to close while it is off.
  flow_.Ui().enabled[kCtlExit] = true;
  graph_.ReleaseAll();
  graphReady_ = false;
  Sync();
}

// Each step runs only if the one before succeeded. After a failure deviceLost_ stays true, so the
// next device change schedules another try.
void CCaptureDialog::OnRebuild() {
  graph_.Release();
  int hr = graph_.CreateGraph();
  if (hr >= 0) hr = graph_.EnumerateCameras();
  if (hr >= 0) hr = graph_.BindFirstCamera();
  if (hr >= 0) hr = graph_.AddFilters();
  if (hr >= 0) hr = graph_.SetGrabberMediaType();
  if (hr >= 0) {
    graph_.ApplyDisplayMode();
    hr = graph_.RenderCapture();
  }
  if (hr >= 0) hr = graph_.StartGrabbing();
  if (hr >= 0) hr = graph_.SetEventWindow(this);
  // The preview goes back to the panel it was on, so a back side in progress carries on there.
  if (hr >= 0) hr = graph_.AttachVideoWindow(flow_.Ui().previewPanel == 1 ? back_ : front_);
  if (hr < 0) return;
  status_ = Text(2006);
  flow_.EnableAll();
  if (flow_.SingleSide() || flow_.NextSide() == 0)
    for (int id : {kCtlRetake, kCtlSkipBack, kCtlCaptureOnly}) flow_.Ui().enabled[id] = false;
  deviceLost_ = false;
  graphReady_ = true;
  // Its Sync also brings the new status text and the enabled controls to the screen.
  StartCaptureDelay();
}

// ---- keyboard and closing ----

void CCaptureDialog::OnCharHook(wxKeyEvent& event) {
  // Capture is the default button, so Enter would press it if the event were passed on.
  if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) return;  // never captures
  event.Skip();
}

void CCaptureDialog::OnClose(wxCloseEvent& event) {
  // While Exit is disabled a close request is turned down, unless it is one that can't be vetoed.
  if (!flow_.Ui().Enabled(kCtlExit) && event.CanVeto()) {
    event.Veto();
    return;
  }
  SetCameraFocus(1, graph_.GetCurrentDisplayName());
  // An exclusive dialog is only hidden, so it can be shown again with its graph in place;
  // SetQuitting lifts this.
  if (exclusive_ && !quitting_ && event.CanVeto()) {
    event.Veto();
    Hide();
    return;
  }
  CloseDialog(true);
}

void CCaptureDialog::CloseDialog(bool /*fromSystemMenu*/) {
  Hide();
  if (exclusive_ && !quitting_) return;  // camera, graph and front end stay
  TeardownGraph();
  DestroyWindow();
}

void CCaptureDialog::TeardownGraph() {
  // The worker uses the recogniser, so it has to end before the unbinding.
  StopWorker();
  if (recogBound_) {
    recogate_.Unbind();
    recogBound_ = false;
  }
  // The lens call needs the current camera's name, so it comes before the graph is released.
  if (led_.lens) SetCameraFocus(1, graph_.GetCurrentDisplayName());
  // Detached first, so that releasing the graph has no window to send events to.
  graph_.SetEventWindow(nullptr);
  if (graphReady_) {
    graph_.ReleaseAll();
    graphReady_ = false;
  }
}

void CCaptureDialog::DestroyWindow() {
  // Makes a second call harmless, and does nothing for a window that never finished starting.
  if (!windowLive_) return;
  StopWorker();
  captureDelay_.Stop();
  rebuildDelay_.Stop();
  progressTimer_.Stop();
  initialised_ = false;
  deviceLost_ = false;
  EnableLed(0, graph_.GetCurrentDisplayName());
  // Reads the choice lists, so it has to run while the widgets still exist.
  SaveOcrSelection();
  flow_.SaveState();
  windowLive_ = false;
  Destroy();
}

}  // namespace snapdesk
