#pragma once
// The capture flow of the capture dialog without windows: which still is taken for which side,
// one- and two-sided capture with retake and skip, capture-only mode, the recognition worker
// and the completion of each recognition step. The dialog keeps its controls in step with
// `Ui()` after every call, and hands each worker step back to its own thread.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capcore/option_files.h"

namespace capture {

// Control ids of the dialog that the flow changes.
enum CaptureControl : int {
  kCtlPreview = 1001,
  kCtlDevice = 1002,
  kCtlFormat = 1003,
  kCtlVideo = 1004,
  kCtlCapture = 1005,
  kCtlRetake = 1006,
  kCtlSkipBack = 1007,
  kCtlOneSide = 1008,
  kCtlTwoSides = 1009,
  kCtlLight = 1012,
  kCtlExit = 2,
  kCtlPortrait = 32792,
  kCtlFrontLanguage = 32793,
  kCtlBackLanguage = 32796,
  kCtlCaptureOnly = 32795,
};

// Steps of the recognition worker and of the completion.
enum CaptureStep : int {
  kStepOneSide = 1225,
  kStepTwoSides = 1226,
  kStepFront = 1227,
  kStepBack = 1228,
  kStepSkippedBack = 1229,
};

// Text ids the flow shows.
enum CaptureText : unsigned {
  kTextPlaceFront = 2007,
  kTextPlaceBack = 2008,
  kTextFrontStarted = 2009,
  kTextFrontFailed = 2010,
  kTextCaption = 2011,
  kTextBackStarted = 2012,
  kTextBackFailed = 2013,
  kTextNotReady = 1,  // "Camera was not ready yet, Please try again！" (no string id)
};

// What the dialog shows, as the flow leaves it.
struct CaptureUi {
  bool frontPanelShown = true;  // the back panel is shown when false
  int previewPanel = 0;         // the panel that holds the preview: 0 front, 1 back
  bool previewShown = true;
  Still front, back;            // the panels' stills
  bool frontStill = false, backStill = false;
  bool drawFrontNow = false;    // the one-sided still was just taken: draw it at once
  unsigned hint = kTextPlaceFront;
  bool indicatorFront = true;
  bool progress = false;
  std::map<int, bool> enabled;  // by control id; a missing id is enabled
  std::map<int, bool> checked;  // by control id; a missing id is unchecked
  std::vector<unsigned> messages;  // texts shown in message boxes, in order

  bool Enabled(int id) const;
  bool Checked(int id) const;
};

// The camera as the flow takes stills from it.
class IStillSource {
 public:
  virtual ~IStillSource() = default;
  // A copy of the latest frame with its format; false without a camera or a frame.
  virtual bool Grab(Still& still) = 0;
  // Writes cardjpg1.bmp (side 0) or cardjpg2.bmp (side 1); false when it can't be written.
  virtual bool SaveStill(const Still& still, int side) = 0;
  // The shutter sound of every capture, with or without a frame; may do nothing.
  virtual void PlayShutter() {}
};

// The recognition front end. Both calls return non-zero when the result file was written;
// an entry point that is not bound answers 0.
class IRecognizer {
 public:
  virtual ~IRecognizer() = default;
  virtual int Recg(const std::wstring& image, const std::wstring& result, int language, int portrait) = 0;
  virtual int RecgOnlyCapture(const std::wstring& image, const std::wstring& result, int language,
                              int portrait) = 0;
};

// What one recognition run needs; fixed before the worker starts.
struct RecognitionJob {
  int step = 0;
  int frontLanguage = 0;
  int backLanguage = 0;
  bool frontCaptureOnly = false;
  bool backCaptureOnly = false;
  int portrait = 0;
};

// The worker: one thread per recognition, joined before the next one starts and on
// destruction. `deliver` (success, step) must have the step handled on the dialog's thread and
// return once it has been, as a sent message would; it returns false when the dialog no longer
// listens, and the worker then stops.
class CRecognitionWorker {
 public:
  using Deliver = std::function<bool(int success, int step)>;
  ~CRecognitionWorker();
  void Start(IRecognizer& recognizer, const RecognitionJob& job, Deliver deliver);
  void Join();
  bool Running() const { return running_.load(); }

  // The worker's body, run on the calling thread.
  static void Run(IRecognizer& recognizer, const RecognitionJob& job, const Deliver& deliver);

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
};

// The flow's state and operations. Runs on the dialog's thread.
class CCaptureFlow {
 public:
  // `notifyHost` (sent) delivers the finished-capture message: posted when false, handled at
  // once when true. `startWorker` runs the job (the dialog hands it to its CRecognitionWorker).
  struct Hooks {
    std::function<void(bool sent)> notifyHost;
    std::function<void(const RecognitionJob&)> startWorker;
    std::function<void(int on)> enableLed;
  };
  CCaptureFlow(IStillSource& camera, Hooks hooks);

  CaptureUi& Ui() { return ui_; }
  const CaptureUi& Ui() const { return ui_; }
  bool SingleSide() const { return singleSide_; }
  int NextSide() const { return nextSide_; }
  bool CaptureOnlyFlag() const { return captureOnly_; }
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
  // The language codes of the entries selected in the two lists, taken at each capture.
  void SetLanguages(int front, int back) { frontLanguage_ = front; backLanguage_ = back; }

  // Start-up: the controls' first state (one side, front next).
  void Start();
  // Restores the state from capture.xml; no change when it can't be read.
  void LoadState();
  // Writes result.xml and capture.xml from the controls.
  bool SaveState();

  void Capture();       // 1005
  void Retake();        // 1006
  void SkipBack();      // 1007
  void OneSide();       // 1008
  void TwoSides();      // 1009
  void ToggleCaptureOnly();  // 32795
  // The completion of one worker step.
  void OnRecogStepDone(int success, int step);

  void EnableAll();
  void DisableAll();

 private:
  void Enable(int id, bool on) { ui_.enabled[id] = on; }
  void Check(int id, bool on) { ui_.checked[id] = on; }
  void Hint(unsigned text, bool front) {
    ui_.hint = text;
    ui_.indicatorFront = front;
  }
  void ShowFront(bool front) { ui_.frontPanelShown = front; }
  void ShowPreviewIn(int panel) {
    ui_.previewPanel = panel;
    ui_.previewShown = true;
  }
  void SideControls(bool on);
  void FinishStep(int step, bool success);
  void StartJob(int step);
  bool StepFailed(int step);

  IStillSource& camera_;
  Hooks hooks_;
  CaptureUi ui_;
  bool singleSide_ = true;
  int nextSide_ = 0;
  bool captureOnly_ = false;
  bool frontCaptureOnly_ = false;
  bool backCaptureOnly_ = false;
  bool exclusive_ = false;
  int frontLanguage_ = 0;
  int backLanguage_ = 0;
};

}  // namespace capture
