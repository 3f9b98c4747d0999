// The one device list of the process, open-device tracking and the device monitor.
#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "backends.h"
#include "plat/profile.h"
#include "plat/textconv.h"

namespace camera {

// Keeps the set of open cameras, lists and opens devices by display name, and reports arrivals and
// removals from one background thread. The thread runs while at least one DeviceWatch exists: it
// takes udev events from the current seam and polls the image folder, marks open devices lost,
// then calls the watches. A process-wide Registry holds the shared state under separate mutexes
// for devices, watches and the thread. Loss is latched per device in LostState, so its handler
// runs at most once.
struct CameraDevice::LostState {
  std::mutex mutex;
  bool lost = false;
  std::function<void()> handler;
};

CameraDevice::CameraDevice() : lost_(std::make_shared<LostState>()) {}

// Runs after the derived destructor. Erasing an absent pointer does nothing, so a backend may
// already have untracked itself.
CameraDevice::~CameraDevice() { detail::UntrackDevice(this); }

// Only stores the handler: one set after the loss is not called, so a caller that sets it late
// must also ask Lost().
void CameraDevice::SetLostHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(lost_->mutex);
  lost_->handler = std::move(handler);
}

bool CameraDevice::Lost() const {
  std::lock_guard<std::mutex> guard(lost_->mutex);
  return lost_->lost;
}

void CameraDevice::MarkLost() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(lost_->mutex);
    if (lost_->lost) return;
    lost_->lost = true;
    // Copied so that it runs outside the lock; a handler that calls Lost() or SetLostHandler()
    // would otherwise deadlock.
    handler = lost_->handler;
  }
  if (handler) handler();
}

CameraChip::~CameraChip() = default;

std::wstring LowerCase(const std::wstring& text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  // Second pass for ASCII capitals that towlower leaves alone in the current locale, so that names
  // compare alike everywhere.
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

namespace {

// The user's picture folder: XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures.
std::string PictureFolder() {
  const char* homeEnv = std::getenv("HOME");
  const std::string home = homeEnv && *homeEnv ? homeEnv : "/tmp";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::ifstream dirs((config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The size check rejects a line that ends at the opening quote, where that quote would also
    // pass as the closing one.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    // With HOME=/home/u, XDG_PICTURES_DIR="$HOME/Bilder" has 31 characters and an 18-character
    // key, so 12 remain: $HOME/Bilder, which becomes /home/u/Bilder. An empty or relative value is
    // passed over.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return home + "/Pictures";
}

}  // namespace

std::string FileCameraFolder() {
  const std::wstring set = plat::AppProfile().GetString(L"Camera", L"ImageFolder", L"");
  if (!set.empty()) return plat::WideToUtf8(set);
  return PictureFolder() + "/Pallwick camera";
}

namespace {

struct Registry {
  std::mutex devicesMutex;
  std::set<CameraDevice*> devices;

  std::mutex watchMutex;  // held while callbacks run, so a finished watch is never called
  std::map<int, std::function<void(const DeviceEvent&)>> watches;
  int nextId = 1;
  // Guards monitor. Where both are held, threadMutex is taken before watchMutex.
  std::mutex threadMutex;
  std::jthread monitor;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static user
  return *registry;
}

// Runs lost handlers with devicesMutex held, so a handler must not open or destroy a camera:
// tracking takes the same mutex.
void MarkRemoved(const std::wstring& displayName, const std::string& path) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.devicesMutex);
  for (CameraDevice* d : r.devices) {
    const DeviceInfo& info = d->Info();
    // The path is a second key, for an event whose name differs from the one built at enumeration.
    if (info.displayName == displayName || (!path.empty() && info.path == path)) d->MarkLost();
  }
}

void Announce(const DeviceEvent& event) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.watchMutex);
  for (auto& [id, callback] : r.watches) callback(event);
}

void MonitorLoop(std::stop_token stop) {
  // The starting state only: a folder that exists already is not announced.
  std::optional<DeviceInfo> file = detail::FileCameraDevice();
  while (!stop.stop_requested()) {
    // Fetched anew each round, so a seam installed later reaches the running thread; the shared
    // pointer keeps it alive during the call.
    std::shared_ptr<V4l2Seam> seam = CurrentV4l2Seam();
    // The 100 ms wait paces the folder check below and bounds how long a stop request goes unseen
    // here.
    for (const UdevEvent& e : seam->ReceiveEvents(100)) {
      const std::wstring name = detail::V4l2DisplayName(e.node);
      if (e.action == "remove") {
        // Marked before the announcement, so callbacks already find the open device lost.
        MarkRemoved(name, e.node.devnode);
        Announce({DeviceEvent::Removed, name});
      } else if (e.action == "add") {
        Announce({DeviceEvent::Arrived, name});
      }
    }
    std::optional<DeviceInfo> now = detail::FileCameraDevice();
    // A folder setting changed from A to B gives Removed for A, then Arrived for B.
    if (file && (!now || now->displayName != file->displayName)) {
      MarkRemoved(file->displayName, file->path);
      Announce({DeviceEvent::Removed, file->displayName});
    }
    if (now && (!file || now->displayName != file->displayName))
      Announce({DeviceEvent::Arrived, now->displayName});
    file = std::move(now);
  }
}

}  // namespace

namespace detail {

void TrackDevice(CameraDevice* device) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.devicesMutex);
  r.devices.insert(device);
}

void UntrackDevice(CameraDevice* device) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.devicesMutex);
  r.devices.erase(device);
}

}  // namespace detail

std::vector<DeviceInfo> EnumerateDevices() {
  std::vector<DeviceInfo> devices;
  // The result is ignored: without udev the image-file camera is still listed.
  detail::V4l2Devices(*CurrentV4l2Seam(), devices);
  if (std::optional<DeviceInfo> file = detail::FileCameraDevice()) devices.push_back(*file);
  return devices;
}

std::unique_ptr<CameraDevice> OpenDevice(const std::wstring& displayName) {
  // Enumerates afresh, so the name must match a device present now, in the lower case the backends
  // build.
  for (const DeviceInfo& info : EnumerateDevices()) {
    if (info.displayName != displayName) continue;
    std::unique_ptr<CameraDevice> device = info.backend == Backend::File
                                               ? detail::OpenFileCamera(info)
                                               : detail::OpenV4l2Device(info);
    if (device) detail::TrackDevice(device.get());
    return device;
  }
  return nullptr;
}

std::unique_ptr<CameraChip> OpenChip(const std::wstring& displayName) {
  for (const DeviceInfo& info : EnumerateDevices()) {
    if (info.displayName != displayName) continue;
    return info.backend == Backend::File ? detail::OpenFileChip(info) : detail::OpenV4l2Chip(info);
  }
  return nullptr;
}

// The callback runs on the monitor thread with watchMutex held, possibly before this constructor
// returns. It must not create or destroy a DeviceWatch, which needs that mutex.
DeviceWatch::DeviceWatch(std::function<void(const DeviceEvent&)> callback) {
  Registry& r = TheRegistry();
  {
    std::lock_guard<std::mutex> guard(r.watchMutex);
    id_ = r.nextId++;
    r.watches.emplace(id_, std::move(callback));
  }
  std::lock_guard<std::mutex> guard(r.threadMutex);
  if (!r.monitor.joinable()) r.monitor = std::jthread(MonitorLoop);
}

DeviceWatch::~DeviceWatch() {
  Registry& r = TheRegistry();
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(r.watchMutex);
    r.watches.erase(id_);
    last = r.watches.empty();
  }
  if (!last) return;
  std::lock_guard<std::mutex> guard(r.threadMutex);
  {
    // Checked again under threadMutex: a watch registered after this check waits for that mutex,
    // then finds no joinable thread and starts a new one. The inner lock must end before the join,
    // because Announce takes watchMutex.
    std::lock_guard<std::mutex> watchGuard(r.watchMutex);
    if (!r.watches.empty()) return;  // a new watch came meanwhile and uses the running thread
  }
  if (r.monitor.joinable()) {
    r.monitor.request_stop();
    r.monitor.join();
    r.monitor = std::jthread();
  }
}

}  // namespace camera
