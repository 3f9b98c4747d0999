/*
 * Switches a camera's light and focus by display name, with the supported pids and the hide value
 * read from two XML files in the current directory. Start must run first, because an empty pid
 * list matches no camera. A switching call that gets past its early checks lists the devices anew,
 * filters them by pid, finds the exact name and opens its chip, so no chip object is kept between
 * calls.
 */
#include "device/device_control.h"

#include <chrono>
#include <thread>

#include "common/xml_document.h"
#include "plat/reporter.h"

namespace {

constexpr unsigned kLightRegister = 0xB030;
constexpr unsigned kFocusRegister = 0xB086;

}  // namespace

void CDeviceControl::Start() {
  pids_.clear();
  hide_ = 0;
  CXmlDocument devices;
  if (!devices.LoadFile(L"DeviceSel.xml")) {
    plat::ShowMessage(L"Can't load DeviceSel.xml!", L"Message");
  } else if (devices.FindElement(L"device") && devices.EnterElement()) {
    while (devices.FindElement(L"pid")) pids_.push_back(devices.GetText());
  }
  CXmlDocument led;
  if (!led.LoadFile(L"led.xml")) {
    plat::ShowMessage(L"Can't load Led.xml!", L"Message");
  } else if (led.FindElement(L"led") && led.EnterElement() && led.FindElement(L"hide")) {
    // std::stoi throws on text without a leading number and on overflow; either way the light
    // stays switchable.
    try {
      hide_ = std::stoi(led.GetText());
    } catch (...) {
      hide_ = 0;
    }
  }
}

std::vector<camera::DeviceInfo> CDeviceControl::EnumerateVideoInputs() const {
  std::vector<camera::DeviceInfo> devices = camera::EnumerateDevices();
  if (devices.empty()) {
    for (int i = 0; i < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    devices = camera::EnumerateDevices();
  }
  // The cut comes before the pid filter, so unsupported cameras use up places too.
  if (devices.size() > kMaxCameras) devices.resize(kMaxCameras);
  return devices;
}

std::vector<camera::DeviceInfo> CDeviceControl::FilterBySelectedPids(
    const std::vector<camera::DeviceInfo>& devices) const {
  std::vector<camera::DeviceInfo> kept;
  for (const camera::DeviceInfo& d : devices) {
    const std::wstring name = camera::LowerCase(d.displayName);
    for (const std::wstring& pid : pids_) {
      if (name.find(camera::LowerCase(pid)) != std::wstring::npos) {
        kept.push_back(d);
        // One match is enough; going on would list a device twice when two pids fit its name.
        break;
      }
    }
  }
  return kept;
}

bool CDeviceControl::FindCamera(const wchar_t* displayName, camera::DeviceInfo& found) const {
  // Saves the listing and its 100 ms of waits when no camera could match.
  if (pids_.empty()) return false;
  for (const camera::DeviceInfo& d : FilterBySelectedPids(EnumerateVideoInputs())) {
    if (d.displayName == displayName) {
      found = d;
      return true;
    }
  }
  return false;
}

int CDeviceControl::ChipKind(camera::CameraChip& chip, const camera::DeviceInfo& info) {
  if (!chip.Open()) return 0;
  const int reported = chip.QueryKind();
  if (reported == 1 || reported == 2) return reported;
  const std::wstring name = camera::LowerCase(info.displayName);
  // A substring test, so pid_342 also covers a name with pid_3420.
  for (const wchar_t* id : {L"vid_0ac8&pid_342", L"vid_0ac8&pid_343", L"vid_0ac8&pid_346"})
    if (name.find(id) != std::wstring::npos) return 3;
  return 0;
}

int CDeviceControl::EnableLed(int on, const wchar_t* displayName) {
  if (!displayName) return 0;
  // Comes before the lookup, so even an unknown name gives 1; a hide value other than 1 does not
  // hide the light.
  if (hide_ == 1) return 1;
  camera::DeviceInfo info;
  if (!FindCamera(displayName, info)) return 0;
  std::unique_ptr<camera::CameraChip> chip = camera::OpenChip(info.displayName);
  if (!chip) return 0;
  if (ChipKind(*chip, info) == 1) return chip->SetLightProperty(on ? 2 : 0) ? 1 : 0;
  chip->Open();  // the register is written whether or not the camera opened
  chip->WriteRegister(kLightRegister, on ? 0x20 : 0x22);
  return 1;
}

int CDeviceControl::SetCameraFocus(int mode, const wchar_t* displayName) {
  if (!displayName) return 0;
  camera::DeviceInfo info;
  if (!FindCamera(displayName, info)) return 0;
  std::unique_ptr<camera::CameraChip> chip = camera::OpenChip(info.displayName);
  if (!chip || !chip->Open()) return 0;
  chip->WriteRegister(kFocusRegister, mode ? 0x20 : 0x22);
  return 1;
}
