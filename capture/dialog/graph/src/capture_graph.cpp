/*
 * Keeps a table of cameras matched by pid and runs one of them through a fixed chain of steps:
 * list, bind, set the format, start, read back the size. The steps after binding rest on device_,
 * and a null device_ means no camera. The size and aspect ratio read back after a start serve the
 * frame headers and the preview. Camera loss and arrival come in through callbacks that touch
 * nothing but the shared event queue, under its mutex; HandleGraphEvents later drains the losses
 * on the dialog's thread.
 */
#include "graph/capture_graph.h"

#include <algorithm>
#include <utility>

#include "common/xml_document.h"
#include "graph/still_image.h"
#include "plat/reporter.h"
#include "plat/strtable.h"

namespace capture {

IGraphEventWindow::~IGraphEventWindow() = default;

std::wstring GraphText(unsigned id) {
  if (std::optional<std::wstring> text = plat::StringTables::Instance().Find(id)) return *text;
  switch (id) {
    case 2004: return L"找不到设备的PidVid！";
    case 2005: return L"找不到与.XML中匹配的PIDVID";
    case 2017: return L"没有找到合适的设备！";
    default: return L"";
  }
}

namespace {

void Report(const std::wstring& text) { plat::ShowMessage(text); }

// Text that is not a number or does not fit an int makes stoi throw and gives the fallback, as a
// missing element does. Trailing characters are ignored, so "1280px" reads as 1280.
int ReadInt(CXmlDocument& xml, const wchar_t* name, int fallback) {
  if (!xml.FindElement(name)) return fallback;
  try {
    return std::stoi(xml.GetText());
  } catch (...) {
    return fallback;
  }
}

}  // namespace

// A missing or different file leaves pids_ empty, and EnumerateCameras then fails without a
// message.
CCaptureGraphCore::CCaptureGraphCore() {
  CXmlDocument xml;
  if (xml.LoadFile(L"DeviceSel.xml") && xml.FindElement(L"device") && xml.EnterElement()) {
    while (xml.FindElement(L"pid")) pids_.push_back(xml.GetText());
  }
}

CCaptureGraphCore::~CCaptureGraphCore() {
  // The window is detached before the camera goes, so a loss reported during the shutdown is not
  // posted to it. Release is not used here because a virtual call in this destructor would reach
  // only the empty base ReleaseVideoWindow; a derived class must drop its preview itself.
  SetEventWindow(nullptr);
  device_.reset();
}

int CCaptureGraphCore::CreateGraph() {
  created_ = true;
  return kGraphOk;
}

int CCaptureGraphCore::EnumerateCameras() {
  // Cleared first, so every failure below leaves an empty table.
  matched_.clear();
  std::vector<camera::DeviceInfo> devices = camera::EnumerateDevices();
  if (devices.empty()) return kGraphFail;
  if (devices.size() > static_cast<size_t>(kMaxCameras)) devices.resize(kMaxCameras);
  if (pids_.empty()) return kGraphFail;
  // The pid is the outer loop, so the file order sets the priority and the first match is what
  // BindFirstCamera opens. A device whose name contains two of the pids takes two entries.
  for (const std::wstring& pid : pids_) {
    const std::wstring lowerPid = camera::LowerCase(pid);
    for (const camera::DeviceInfo& d : devices) {
      if (matched_.size() == static_cast<size_t>(kMaxCameras)) break;
      if (camera::LowerCase(d.displayName).find(lowerPid) != std::wstring::npos) {
        matched_.push_back(d);
        matched_.back().displayName = camera::LowerCase(d.displayName);
      }
    }
  }
  if (matched_.empty()) {
    Report(GraphText(2017));
    return kGraphFail;
  }
  return kGraphOk;
}

int CCaptureGraphCore::BindCamera(int index) {
  // CreateGraph must have run since the last Release, which resets created_. A bad index leaves
  // device_ and current_ as they were.
  if (!created_ || index < 0 || index >= static_cast<int>(matched_.size())) return kGraphFail;
  device_ = camera::OpenDevice(matched_[static_cast<size_t>(index)].displayName);
  if (!device_) return kGraphFail;
  current_ = index;
  WatchCurrentDevice();
  return kGraphOk;
}

void CCaptureGraphCore::WatchCurrentDevice() {
  // The handler holds a weak pointer to the queue rather than to this object, so a call that comes
  // after the graph is gone finds nothing to lock and returns.
  std::weak_ptr<EventQueue> weak = events_;
  device_->SetLostHandler([weak] {
    std::shared_ptr<EventQueue> q = weak.lock();
    if (!q) return;
    std::lock_guard<std::mutex> guard(q->mutex);
    ++q->lostEvents;
    // Posted with the mutex held, so SetEventWindow cannot detach the window in the middle of the
    // call. The window must only queue here: handling the message at once would lock the same
    // mutex again in HandleGraphEvents.
    if (q->window) q->window->PostGraphMessage(WM_GRAPHNOTIFY);
  });
}

int CCaptureGraphCore::BindFirstCamera() { return BindCamera(0); }

// This step, SetGrabberMediaType and RenderCapture only confirm that a camera is bound; they set
// nothing on it.
int CCaptureGraphCore::AddFilters() { return device_ ? kGraphOk : kGraphFail; }

int CCaptureGraphCore::SetGrabberMediaType() { return device_ ? kGraphOk : kGraphFail; }

void CCaptureGraphCore::ApplyLargestFormat() {
  if (!device_) return;
  const std::vector<camera::FrameSize> sizes = device_->Formats();
  // Compares areas, so 1600 x 1200 (1,920,000) beats 1280 x 1024 (1,310,720); of equal areas the
  // first listed wins. An empty list leaves the format alone.
  auto largest = std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
    return static_cast<long>(a.width) * a.height < static_cast<long>(b.width) * b.height;
  });
  if (largest != sizes.end()) device_->SetFormat(*largest);
}

void CCaptureGraphCore::ApplyDisplayMode() {
  if (!device_) return;
  CXmlDocument xml;
  if (!xml.LoadFile(L"DisplayMode.xml") || !xml.FindElement(L"result") || !xml.EnterElement()) {
    ApplyLargestFormat();
    return;
  }
  const int width = ReadInt(xml, L"lWidth", 1280);
  const int height = ReadInt(xml, L"lHeight", 800);
  if (!device_->SetFormat({width, height})) ApplyLargestFormat();
}

int CCaptureGraphCore::RenderCapture() { return device_ ? kGraphOk : kGraphFail; }

int CCaptureGraphCore::ReadCurrentFormat() {
  const camera::FrameSize size = device_ ? device_->CurrentFormat() : camera::FrameSize{};
  // Checked before the division below; on failure the previous size and aspect stay.
  if (size.width <= 0 || size.height <= 0) {
    Report(L"GetFormat!");
    return kGraphFail;
  }
  width_ = size.width;
  height_ = size.height;
  aspect_ = static_cast<float>(width_) / static_cast<float>(height_);
  return kGraphOk;
}

int CCaptureGraphCore::StartGrabbing() {
  if (!device_ || !device_->Start()) return kGraphFail;
  return ReadCurrentFormat();
}

int CCaptureGraphCore::BuildGraph() {
  if (CreateGraph() < 0 || EnumerateCameras() < 0) return kGraphFail;
  if (BindFirstCamera() < 0 || AddFilters() < 0 || SetGrabberMediaType() < 0) {
    Release();
    return kGraphFail;
  }
  // The format is chosen between binding and starting, because it needs an open device and
  // StartGrabbing reads back the size in use.
  ApplyDisplayMode();
  if (RenderCapture() < 0 || StartGrabbing() < 0) {
    Release();
    return kGraphFail;
  }
  return kGraphOk;
}

std::vector<uint8_t> CCaptureGraphCore::GrabCurrentBuffer() {
  camera::Frame frame;
  if (!device_ || !device_->LatestFrame(frame) || frame.pixels.empty()) return {};
  sampleSize_ = static_cast<uint32_t>(frame.pixels.size());
  // The explicit move is needed because a member of a local is not moved on return by itself;
  // without it the whole picture would be copied.
  return std::move(frame.pixels);
}

void CCaptureGraphCore::GetConnectedFormat(int& width, int& height, camera::BitmapInfoHeader& header) const {
  // width_ and height_ keep the last camera's values after a release, so device_ decides whether
  // they count.
  width = device_ ? width_ : 0;
  height = device_ ? height_ : 0;
  header = width > 0 && height > 0 ? camera::Bgr24Header(width, height) : camera::BitmapInfoHeader{};
}

bool CCaptureGraphCore::SaveStill(const std::vector<uint8_t>& pixels, int side, const camera::BitmapInfoHeader& header) {
  if (side != 0 && side != 1) return false;
  const std::string name = side == 0 ? "cardjpg1.bmp" : "cardjpg2.bmp";
  if (!WriteStillBmp(name, pixels.data(), pixels.size(), header)) return false;
  // Told only after the file is written, so a failed save leaves the image-file camera on the same
  // picture.
  if (device_) device_->StillTaken();
  return true;
}

int CCaptureGraphCore::SelectCamera(int n) {
  // Release keeps the matched table, so n still refers to the same list, but it resets created_,
  // hence the CreateGraph that follows. n = 2 binds index 1; n = 0 becomes -1 and fails without a
  // message.
  Release();
  if (CreateGraph() < 0) return kGraphFail;
  if (BindCamera(n - 1) < 0) return kGraphFail;
  int hr = AddFilters();
  if (hr >= 0) hr = SetGrabberMediaType();
  if (hr >= 0) {
    ApplyDisplayMode();
    hr = RenderCapture();
  }
  if (hr >= 0) hr = StartGrabbing();
  if (hr < 0) Report(L"设备初始化失败!");
  return hr;
}

int CCaptureGraphCore::ApplyResolution(camera::FrameSize size) {
  if (!device_) return kGraphFail;
  // Frames are stopped before the size changes, and StartGrabbing then refreshes width_, height_
  // and aspect_ from what the camera reports.
  device_->Stop();
  device_->SetFormat(size);
  const int hr = StartGrabbing();
  if (hr < 0) Report(L"设备初始化失败!");
  return hr;
}

bool CCaptureGraphCore::SetPowerLineFrequency(int value) {
  return device_ && device_->SetPowerLineFrequency(value);
}

int CCaptureGraphCore::SetEventWindow(IGraphEventWindow* window) {
  {
    // Once this lock is released after setting null, neither callback can still be using the old
    // window.
    std::lock_guard<std::mutex> guard(events_->mutex);
    events_->window = window;
  }
  if (!window) {
    watch_.reset();
    return kGraphOk;
  }
  // One watch serves later windows too, since its callback reads the window from the queue at each
  // event.
  if (!watch_) {
    std::weak_ptr<EventQueue> weak = events_;
    watch_ = std::make_unique<camera::DeviceWatch>([weak](const camera::DeviceEvent& e) {
      if (e.kind != camera::DeviceEvent::Arrived) return;
      std::shared_ptr<EventQueue> q = weak.lock();
      if (!q) return;
      std::lock_guard<std::mutex> guard(q->mutex);
      if (q->window) q->window->PostGraphMessage(WM_DEVICECHANGE);
    });
  }
  return kGraphOk;
}

int CCaptureGraphCore::HandleGraphEvents(IGraphEventWindow* window) {
  int lost = 0;
  {
    std::lock_guard<std::mutex> guard(events_->mutex);
    if (!events_->window) return kGraphNoEvents;
    // The count is taken and reset under the lock, but the messages are sent after it is released,
    // so the receiver may call back into SetEventWindow or release the camera without a deadlock.
    lost = std::exchange(events_->lostEvents, 0);
  }
  for (int i = 0; i < lost; ++i)
    if (window) window->SendGraphMessage(WM_CAPTUREDEVICELOST);
  return kGraphOk;
}

int CCaptureGraphCore::GetCameraNames(std::array<std::wstring, kMaxCameras>& names) const {
  int n = 0;
  for (std::wstring& name : names) name.clear();
  for (const camera::DeviceInfo& d : matched_) {
    // Stopping at the first empty name keeps names[i] in step with matched camera i + 1, the
    // number SelectCamera takes. The table's limit of 10 keeps the index inside the array.
    if (d.friendlyName.empty()) break;
    names[static_cast<size_t>(n++)] = d.friendlyName;
  }
  return n;
}

std::wstring CCaptureGraphCore::GetCurrentDisplayName() const {
  return current_ < static_cast<int>(matched_.size()) ? matched_[static_cast<size_t>(current_)].displayName
                                                      : std::wstring();
}

void CCaptureGraphCore::Release() {
  // The preview goes first, as it draws its frames from this graph.
  ReleaseVideoWindow();
  if (device_) device_->Stop();
  device_.reset();
  created_ = false;
}

void CCaptureGraphCore::ReleaseAll() {
  Release();
  matched_.clear();
}

bool CCaptureGraphCore::LatestFrame(camera::Frame& frame) { return device_ && device_->LatestFrame(frame); }

std::vector<camera::FrameSize> CCaptureGraphCore::Formats() {
  return device_ ? device_->Formats() : std::vector<camera::FrameSize>{};
}

// The pointer leads into matched_, so it holds only until the next EnumerateCameras or ReleaseAll.
const camera::DeviceInfo* CCaptureGraphCore::CurrentCamera() const {
  return device_ && current_ < static_cast<int>(matched_.size()) ? &matched_[static_cast<size_t>(current_)] : nullptr;
}

}  // namespace capture
