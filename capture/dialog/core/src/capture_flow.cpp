/*
 * Takes a capture from the grabbed still through recognition to the notice to the host, keeping
 * the controls' state as plain data in ui_. Capture saves the still and hands a RecognitionJob to
 * the startWorker hook. CRecognitionWorker can run such a job on a thread of its own and reports
 * each step through a callback. OnRecogStepDone takes these reports back into the flow, where a
 * step is either finished or rewound. singleSide_ and nextSide_ decide what the next capture
 * means, and LoadState builds on the values Start has given them.
 */
#include "capcore/capture_flow.h"

#include <filesystem>
#include <system_error>

namespace capture {

namespace {

// The error code overload is used, so a file that is missing or can't be removed doesn't stop the
// step with an exception.
void RemoveFile(const wchar_t* name) {
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(name), ignored);
}

}  // namespace

// A control without an entry counts as enabled, so only controls that were switched need one.
bool CaptureUi::Enabled(int id) const {
  auto it = enabled.find(id);
  return it == enabled.end() || it->second;
}

// The other way round from Enabled: a control without an entry counts as unchecked.
bool CaptureUi::Checked(int id) const {
  auto it = checked.find(id);
  return it != checked.end() && it->second;
}

// ---- worker ----

CRecognitionWorker::~CRecognitionWorker() { Join(); }

// After this returns, no delivery of the job can still be under way. It can't be called from
// within the delivery callback, because a thread can't join itself.
void CRecognitionWorker::Join() {
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

// Waits for an earlier job first, as assigning to a thread that is still joinable ends the
// program. The job is copied into the thread, but the recognizer is held by reference and must
// outlive the run.
void CRecognitionWorker::Start(IRecognizer& recognizer, const RecognitionJob& job, Deliver deliver) {
  Join();
  // Set before the thread exists; set afterwards, it could overwrite the false of a job that has
  // already finished.
  running_ = true;
  thread_ = std::thread([this, &recognizer, job, deliver = std::move(deliver)] {
    Run(recognizer, job, deliver);
    running_ = false;
  });
}

// Runs the job on the calling thread. Each result is cut down to 0 or 1, whatever non-zero answer
// the recognizer gives. A two-sided job delivers the front before it starts on the back.
void CRecognitionWorker::Run(IRecognizer& recognizer, const RecognitionJob& job, const Deliver& deliver) {
  auto recognise = [&](bool captureOnly, const wchar_t* image, const wchar_t* result, int language) {
    const int answer = captureOnly ? recognizer.RecgOnlyCapture(image, result, language, job.portrait)
                                   : recognizer.Recg(image, result, language, job.portrait);
    return answer != 0 ? 1 : 0;
  };
  switch (job.step) {
    // Both jobs recognise the front alone; the step code sent along makes OnRecogStepDone end them
    // differently.
    case kStepOneSide:
    case kStepSkippedBack:
      deliver(recognise(job.frontCaptureOnly, kFrontBmp, kFrontResult, job.frontLanguage), job.step);
      break;
    case kStepTwoSides: {
      if (!recognise(job.frontCaptureOnly, kFrontBmp, kFrontResult, job.frontLanguage)) {
        deliver(0, kStepFront);
        break;
      }
      // A false answer means that nobody wants further steps, so the back is not recognised.
      if (!deliver(1, kStepFront)) break;
      deliver(recognise(job.backCaptureOnly, kBackBmp, kBackResult, job.backLanguage), kStepBack);
      break;
    }
    default:
      break;
  }
}

// ---- flow ----

CCaptureFlow::CCaptureFlow(IStillSource& camera, Hooks hooks) : camera_(camera), hooks_(std::move(hooks)) {}

// Switched together: on once a front still waits for its back, off when the flow returns to the
// front.
void CCaptureFlow::SideControls(bool on) {
  Enable(kCtlRetake, on);
  Enable(kCtlSkipBack, on);
  Enable(kCtlCaptureOnly, on);
}

// This includes the three side controls, so FinishStep has to switch those off again afterwards.
// The back language is in neither this list nor that of DisableAll, because it depends on the
// mode.
void CCaptureFlow::EnableAll() {
  for (int id : {kCtlPreview, kCtlFormat, kCtlDevice, kCtlVideo, kCtlCapture, kCtlExit, kCtlCaptureOnly,
                 kCtlPortrait, kCtlOneSide, kCtlTwoSides, kCtlRetake, kCtlSkipBack, kCtlLight})
    Enable(id, true);
}

void CCaptureFlow::DisableAll() {
  for (int id : {kCtlPreview, kCtlFormat, kCtlDevice, kCtlVideo, kCtlCapture, kCtlExit, kCtlLight,
                 kCtlOneSide, kCtlTwoSides, kCtlRetake, kCtlSkipBack, kCtlCaptureOnly, kCtlPortrait})
    Enable(id, false);
}

// Sets nextSide_ to 0, which LoadState relies on: it only ever raises it to 1.
void CCaptureFlow::Start() {
  Check(kCtlOneSide, true);
  Check(kCtlTwoSides, false);
  Enable(kCtlBackLanguage, false);
  SideControls(false);
  singleSide_ = true;
  nextSide_ = 0;
  ShowFront(true);
  ShowPreviewIn(0);
  Hint(kTextPlaceFront, true);
}

// Light, mode and capture-only are taken from the check marks, not from singleSide_ or
// captureOnly_, so the marks must be right before this is called.
bool CCaptureFlow::SaveState() {
  CaptureState state;
  state.light = ui_.Checked(kCtlLight) ? 1 : 0;
  state.mode = ui_.Checked(kCtlOneSide) ? 1 : 2;
  state.curIndex = nextSide_;
  state.onlyCap = ui_.Checked(kCtlCaptureOnly) ? 1 : 0;
  return WriteStateFiles(kResultXml, kCaptureXml, state);
}

void CCaptureFlow::LoadState() {
  const std::optional<LoadedCaptureState> state = ReadCaptureState(kCaptureXml);
  if (!state) return;
  if (state->light) {
    const bool on = *state->light == L"1";
    Check(kCtlLight, on);
    if (hooks_.enableLed) hooks_.enableLed(on ? 1 : 0);
  }
  // A state without a mode is taken as a one-sided one.
  if (!state->mode || *state->mode == L"1") {
    SideControls(false);
    singleSide_ = true;
    Check(kCtlOneSide, true);
    Check(kCtlTwoSides, false);
    Enable(kCtlBackLanguage, false);
    return;
  }
  // An exclusive dialog takes over the two-sided mode below, but neither a waiting back nor
  // capture-only.
  if (!exclusive_) {
    if (state->curIndex && *state->curIndex == L"1") {
      // The back is next only while the front still is still there to go with it.
      if (ReadStillBmp(kFrontBmp, ui_.front)) {
        ui_.frontStill = true;
        nextSide_ = 1;
        SideControls(true);
      }
    }
    if (state->onlyCap && *state->onlyCap == L"1") {
      Check(kCtlCaptureOnly, true);
      captureOnly_ = true;
    }
  }
  singleSide_ = false;
  Check(kCtlTwoSides, true);
  Check(kCtlOneSide, false);
  Enable(kCtlBackLanguage, true);
  if (nextSide_ == 1) {
    Hint(kTextPlaceBack, false);
    ShowFront(false);
    ShowPreviewIn(1);
  }
}

// The settings are copied into the job, so later changes don't reach a running one. Portrait is
// read only here and therefore applies to both sides of a two-sided job.
void CCaptureFlow::StartJob(int step) {
  RecognitionJob job;
  job.step = step;
  job.frontLanguage = frontLanguage_;
  job.backLanguage = backLanguage_;
  job.frontCaptureOnly = frontCaptureOnly_;
  job.backCaptureOnly = backCaptureOnly_;
  job.portrait = ui_.Checked(kCtlPortrait) ? 1 : 0;
  if (hooks_.startWorker) hooks_.startWorker(job);
}

void CCaptureFlow::Capture() {
  // Saved before the grab, so CurIndex names the side about to be taken.
  SaveState();
  Still frame;
  const bool grabbed = camera_.Grab(frame);
  camera_.PlayShutter();
  if (!grabbed) {
    ui_.messages.push_back(kTextNotReady);
    captureOnly_ = false;
    return;
  }
  if (singleSide_) {
    // Kept per side, because the toggle may change between the front and the back while the job
    // starts only after the back.
    frontCaptureOnly_ = captureOnly_;
    ui_.progress = true;
    DisableAll();
    ui_.front = frame;
    ui_.frontStill = true;
    ui_.previewShown = false;
    ui_.drawFrontNow = true;
    Hint(kTextFrontStarted, true);
    // A still that can't be saved takes the same way back as a failed recognition, without
    // starting a job.
    if (camera_.SaveStill(frame, 0))
      StartJob(kStepOneSide);
    else
      OnRecogStepDone(0, kStepOneSide);
  } else if (nextSide_ == 0) {
    frontCaptureOnly_ = captureOnly_;
    ShowFront(false);
    ShowPreviewIn(1);
    ui_.front = frame;
    ui_.frontStill = true;
    if (camera_.SaveStill(frame, 0)) {
      SideControls(true);
      nextSide_ = 1;
      Hint(kTextPlaceBack, false);
    } else {
      // The front could not be kept: the front is still next.
      ShowFront(true);
      ShowPreviewIn(0);
      ui_.frontStill = false;
      ui_.messages.push_back(kTextFrontFailed);
    }
  } else {
    backCaptureOnly_ = captureOnly_;
    Check(kCtlCaptureOnly, false);
    ui_.previewShown = false;
    ui_.progress = true;
    ShowFront(true);
    ui_.back = frame;
    ui_.backStill = true;
    Hint(kTextFrontStarted, true);
    DisableAll();
    // Must come before the job starts: the hook may deliver the steps at once, and a failed back
    // then sets nextSide_ to 1, which a later reset would undo.
    nextSide_ = 0;
    if (camera_.SaveStill(frame, 1))
      StartJob(kStepTwoSides);
    else
      OnRecogStepDone(0, kStepBack);
  }
  captureOnly_ = false;
}

// The front was saved when it was captured, so nothing is grabbed here. nextSide_ changes only
// when the step's result arrives.
void CCaptureFlow::SkipBack() {
  DisableAll();
  ui_.progress = true;
  ShowFront(true);
  ui_.hint = kTextPlaceFront;
  StartJob(kStepSkippedBack);
}

void CCaptureFlow::Retake() {
  ShowFront(true);
  ShowPreviewIn(0);
  ui_.frontStill = ui_.backStill = false;
  nextSide_ = 0;
  SideControls(false);
  Hint(kTextPlaceFront, true);
  Check(kCtlRetake, false);
}

void CCaptureFlow::OneSide() {
  Check(kCtlOneSide, true);
  Check(kCtlTwoSides, false);
  if (!singleSide_) {
    singleSide_ = true;
    SideControls(false);
    ShowFront(true);
    ShowPreviewIn(0);
    Hint(kTextPlaceFront, true);
    ui_.frontStill = ui_.backStill = false;
  }
  Enable(kCtlBackLanguage, false);
}

// The sides are reset only on a real change of mode, so choosing two sides again keeps a front
// that waits for its back.
void CCaptureFlow::TwoSides() {
  Check(kCtlTwoSides, true);
  Check(kCtlOneSide, false);
  if (singleSide_) {
    singleSide_ = false;
    SideControls(false);
    // Needed here because OneSide leaves nextSide_ as it was.
    nextSide_ = 0;
    ShowFront(true);
    ShowPreviewIn(0);
    Hint(kTextPlaceFront, true);
    ui_.frontStill = ui_.backStill = false;
  }
  Enable(kCtlBackLanguage, true);
}

void CCaptureFlow::ToggleCaptureOnly() { captureOnly_ = !captureOnly_; }

void CCaptureFlow::FinishStep(int step, bool success) {
  ui_.progress = false;
  EnableAll();
  // After a failed back the side controls stay on, so the user can still retake the front or skip
  // the back.
  if (!(step == kStepBack && !success)) SideControls(false);
  Enable(kCtlPortrait, true);
  if (singleSide_) Enable(kCtlBackLanguage, false);
}

// Rewinds to where the failed side can be taken again. A failed front starts over; a failed back
// keeps the front still and makes the back next.
bool CCaptureFlow::StepFailed(int step) {
  switch (step) {
    case kStepOneSide:
      ui_.frontStill = false;
      ui_.previewShown = true;
      Hint(kTextPlaceFront, true);
      ui_.messages.push_back(kTextFrontFailed);
      return true;
    case kStepFront:
      ShowFront(true);
      ShowPreviewIn(0);
      ui_.frontStill = ui_.backStill = false;
      Hint(kTextPlaceFront, true);
      nextSide_ = 0;
      ui_.messages.push_back(kTextFrontFailed);
      return true;
    case kStepBack:
      ShowFront(false);
      ShowPreviewIn(1);
      ui_.backStill = false;
      Hint(kTextPlaceBack, false);
      nextSide_ = 1;
      ui_.messages.push_back(kTextBackFailed);
      return true;
    case kStepSkippedBack:
      ShowFront(true);
      ShowPreviewIn(0);
      Check(kCtlSkipBack, false);
      Hint(kTextPlaceFront, true);
      nextSide_ = 0;
      ui_.messages.push_back(kTextFrontFailed);
      return true;
    default:
      return false;
  }
}

void CCaptureFlow::OnRecogStepDone(int success, int step) {
  ui_.drawFrontNow = false;
  bool ok = success != 0;
  switch (step) {
    case kStepOneSide:
      // A capture is delivered only with its JPEG copy.
      ok = ok && ConvertBmpToJpeg(kFrontBmp, kFrontJpg);
      if (!ok) break;
      // Back files of an earlier two-sided capture must not be taken for part of this one.
      RemoveFile(kBackJpg);
      RemoveFile(kBackBmp);
      RemoveFile(kBackResult);
      // result.xml has to be written before the notice, so that the host finds the new mode in it.
      SaveState();
      ui_.frontStill = false;
      ui_.previewShown = true;
      Hint(kTextPlaceFront, true);
      if (hooks_.notifyHost) hooks_.notifyHost(false);
      break;
    case kStepFront:
      if (!ok) break;
      ShowFront(false);
      Hint(kTextBackStarted, false);
      return;  // the back is recognised next; the controls stay as they are
    case kStepBack:
      ok = ok && ConvertBmpToJpeg(kFrontBmp, kFrontJpg) && ConvertBmpToJpeg(kBackBmp, kBackJpg);
      if (!ok) break;
      ShowFront(true);
      ShowPreviewIn(0);
      Hint(kTextPlaceFront, true);
      ui_.frontStill = ui_.backStill = false;
      SaveState();
      if (hooks_.notifyHost) hooks_.notifyHost(false);
      break;
    case kStepSkippedBack: {
      ok = ok && ConvertBmpToJpeg(kFrontBmp, kFrontJpg);
      // The host must see mode 1 although the controls say two sides. The SaveState after the
      // notice writes mode 2 again, so the host has to read the file while notifyHost runs.
      CaptureState frontOnly;
      frontOnly.mode = 1;
      ok = ok && WriteResultXml(kResultXml, frontOnly);
      if (!ok) break;
      if (hooks_.notifyHost) hooks_.notifyHost(true);
      // Reset before SaveState, which otherwise would store the back as the next side.
      nextSide_ = 0;
      SaveState();
      ShowFront(true);
      ShowPreviewIn(0);
      Hint(kTextPlaceFront, true);
      Check(kCtlSkipBack, false);
      break;
    }
    default:
      return;
  }
  if (!ok && !StepFailed(step)) return;
  FinishStep(step, ok);
}

}  // namespace capture
