#pragma once
// The camera device library's logic: the fill light and the lens focus of the supported
// cameras (DeviceSel.xml), reached through the camera chip.
#include <string>
#include <vector>

#include "camera/camera.h"

class CDeviceControl {
 public:
  // The camera table of one call.
  static constexpr size_t kMaxCameras = 15;

  // Reads the pid list from DeviceSel.xml (root `device`, every `pid`) and the hide value from
  // led.xml (root `led`, `hide`, 0 when missing) in the current directory; a file that cannot
  // be loaded is reported ("Can't load DeviceSel.xml!", "Can't load Led.xml!"; "Message").
  void Start();

  // Switches the light of the supported camera of exactly that display name: chip kind 1
  // through the light property (2 on, 0 off), the other kinds through register 0xB030 (0x20
  // on, 0x22 off). 1 when switched, or at once when led.xml hides the light; 0 for a null or
  // unknown name, or when the property path fails.
  int EnableLed(int on, const wchar_t* displayName);
  // Writes register 0xB086 (0x20 for a non-zero mode, else 0x22) of that camera. 1 when
  // written; 0 for a null or unknown name, or when the camera cannot be opened.
  int SetCameraFocus(int mode, const wchar_t* displayName);

  const std::vector<std::wstring>& Pids() const { return pids_; }
  int Hide() const { return hide_; }

 private:
  // Up to 15 devices; when the listing fails (or finds nothing) it is tried once more after
  // 10 waits of 10 ms.
  std::vector<camera::DeviceInfo> EnumerateVideoInputs() const;
  // The listed devices whose lower-case display name contains a lower-case pid, in order.
  std::vector<camera::DeviceInfo> FilterBySelectedPids(const std::vector<camera::DeviceInfo>& devices) const;
  bool FindCamera(const wchar_t* displayName, camera::DeviceInfo& found) const;
  // 0 when the camera cannot be opened; the chip's own kind (1, 2); 3 for the
  // vid_0ac8&pid_342/343/346 cameras; else 0.
  static int ChipKind(camera::CameraChip& chip, const camera::DeviceInfo& info);

  std::vector<std::wstring> pids_;
  int hide_ = 0;
};
