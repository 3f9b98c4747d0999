#pragma once
// The modeless capture dialog: the preview in a picture panel inside one tab, the capture
// controls on the right, the capture flow of capcore behind them.
#include <wx/dialog.h>
#include <wx/sound.h>
#include <wx/timer.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "capcore/capture_flow.h"
#include "capcore/option_files.h"
#include "capcore/panel_rules.h"
#include "graph/capture_graph_wx.h"

#include "snapdesk_lib.h"

class wxChoice;
class wxGauge;
class wxNotebook;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;
class wxThreadEvent;

namespace snapdesk {

// Window ids: control numbers above the largest window id travel as number - 30000.
constexpr int WxId(int control) { return control > 32767 ? control - 30000 : control; }
constexpr int ControlNumber(int id) { return id >= 2767 && id < 2999 ? id + 30000 : id; }

// Message numbers of the library.
inline constexpr int kMsgCaptureDone = 0x4C7;
inline constexpr int kMsgRecogStepDone = 0x4C8;
inline constexpr int kMsgGraphRebuild = 0x4D0;

// A picture panel: black, the still (full width, centred vertically) when it holds one, all
// black while covered.
class CPicDlg : public wxWindow {
 public:
  explicit CPicDlg(wxWindow* parent);
  void SetStill(const capture::Still* still);  // null: no still
  void SetCovered(bool covered);
  bool HasStill() const { return bitmap_.IsOk(); }

 private:
  void OnPaint(wxPaintEvent& event);
  wxBitmap bitmap_;
  int stillWidth_ = 0;
  int stillHeight_ = 0;
  bool covered_ = false;
};

class CCaptureDialog : public wxDialog, public capture::IGraphEventWindow, public capture::IStillSource {
 public:
  explicit CCaptureDialog(bool exclusive);
  ~CCaptureDialog() override;

  // Builds the camera graph and binds the front end: 0, or negative on failure. No camera
  // matched: 0 with the graph not ready.
  int InitGraph();
  // Creates the window; `host` receives the finished-capture message.
  bool CreateWindow(wxWindow* host);
  // Releases the front end (after the worker ends), the lens and the graph.
  void TeardownGraph();
  // Exit button / closing: hide (exclusive) or tear down and destroy.
  void CloseDialog(bool fromSystemMenu);
  void SetQuitting() { quitting_ = true; }
  bool Exclusive() const { return exclusive_; }
  bool WindowLive() const { return windowLive_; }
  wxWindow* Host() const { return host_; }
  capture::CCaptureFlow& Flow() { return flow_; }
  capture::CCaptureGraph& Graph() { return graph_; }
  bool GraphReady() const { return graphReady_; }
  bool DeviceLost() const { return deviceLost_; }
  const std::wstring& StatusText() const { return status_; }
  // Destroys the window (options saved first); the object stays.
  void DestroyWindow();

  // IGraphEventWindow
  void PostGraphMessage(unsigned message) override;
  void SendGraphMessage(unsigned message) override;
  // IStillSource
  bool Grab(capture::Still& still) override;
  bool SaveStill(const capture::Still& still, int side) override;
  void PlayShutter() override;

 private:
  struct StepChannel;
  void BuildControls();
  void StartWindow();
  void Sync();
  void PushTexts();
  void PlaceCoverBars();
  void FillLanguageLists();
  void SaveOcrSelection();
  void StartCaptureDelay();
  void RunCommand(int id);
  void OnCommand(wxCommandEvent& event);
  void OnThreadMessage(wxThreadEvent& event);
  void OnDeviceLost();
  void OnRebuild();
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);
  void StartWorker(const capture::RecognitionJob& job);
  void StopWorker();
  void NotifyHost(bool sent);
  void ShowCameraMenu();
  void ShowFrequencyMenu();
  void ShowLanguageMenu();
  void ShowPreview();
  wxWindow* Control(int id) const;

  bool exclusive_;
  bool quitting_ = false;
  bool recogBound_ = false;
  bool graphReady_ = false;
  bool deviceLost_ = false;
  bool initialised_ = false;
  bool windowLive_ = false;
  bool lightOn_ = false;
  bool paused_ = false;
  bool active_ = true;  // the preview shows only while the dialog is the active window
  int chosenLanguage_ = 0;
  std::unique_ptr<wxSound> shutter_;
  capture::LedOptions led_;
  wxWindow* host_ = nullptr;
  std::wstring status_;
  capture::CCaptureGraph graph_;
  CRecogateBinding recogate_;
  capture::CCaptureFlow flow_;
  capture::CRecognitionWorker worker_;
  std::shared_ptr<StepChannel> channel_;
  std::vector<capture::OcrLanguage> languages_;
  capture::CTabRules tabs_{1};
  wxTimer captureDelay_;
  wxTimer rebuildDelay_;
  wxTimer progressTimer_;
  int progress_ = 0;

  wxNotebook* tab_ = nullptr;
  wxPanel* area_ = nullptr;
  CPicDlg* front_ = nullptr;
  CPicDlg* back_ = nullptr;
  wxGauge* gauge_ = nullptr;
  wxStaticText* hint_ = nullptr;
  wxStaticText* statusLabel_ = nullptr;
  wxStaticBitmap* indicator_ = nullptr;
  wxChoice* frontList_ = nullptr;
  wxChoice* backList_ = nullptr;
  std::map<int, wxWindow*> controls_;
};

}  // namespace snapdesk
