#pragma once
// The camera layer: one device list over every backend (V4L2 cameras and the image-file
// camera), frame sources, the camera chip's light and register controls, and device events.
// One shared object, so every library of the process sees the same devices and events.
//
// Settings (profile section "Camera"):
//   ImageFolder     the image-file camera's folder (default: "Pallwick camera" in the user's
//                   picture folder)
//   ChipLog         a file to which the image-file camera's chip appends one line per call
//                   (no log when unset)
//   ChipKind        the kind the image-file camera's chip answers (0 when unset)
//   LightUnit, LightSelector, RegisterUnit, RegisterSelector
//                   the UVC extension unit and selector of a V4L2 camera's light property and
//                   register writes; a path whose unit or selector is unset is not available
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/bitmap.h"
#include "plat/export.h"

namespace camera {

enum class Backend { File, V4l2 };

struct DeviceInfo {
  std::wstring displayName;   // wholly lower case; the name devices are found by
  std::wstring friendlyName;  // as the device reports it
  std::string path;           // the real folder or device node, case kept
  Backend backend = Backend::File;
};

struct FrameSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The sizes every image-file camera offers, smallest first.
PLAT_API const std::vector<FrameSize>& FileCameraSizes();

// A frame source on one device. Not thread-safe, but LatestFrame may be called while a capture
// thread delivers frames; the lost handler runs on whichever thread noticed the loss.
class PLAT_API CameraDevice {
 public:
  CameraDevice();
  virtual ~CameraDevice();
  virtual const DeviceInfo& Info() const = 0;
  // The frame sizes the device offers in 24-bit BGR.
  virtual std::vector<FrameSize> Formats() = 0;
  // Sets the capture size; false when the device refuses that size (nothing changes then).
  virtual bool SetFormat(FrameSize size) = 0;
  virtual FrameSize CurrentFormat() const = 0;
  // Starts and stops delivering frames; Start while running restarts with the current format.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // A copy of the latest frame; false when there is none yet.
  virtual bool LatestFrame(Frame& out) = 0;
  // V4L2 power-line frequency menu value: 1 for 50 Hz, 2 for 60 Hz.
  virtual bool SetPowerLineFrequency(int value) = 0;
  // A still was taken from the latest frame (the image-file camera moves to its next picture).
  virtual void StillTaken() {}

  // Called once, on the first sign that the device is gone.
  void SetLostHandler(std::function<void()> handler);
  bool Lost() const;
  // Marks the device gone; the handler runs on the first call only.
  void MarkLost();

 private:
  struct LostState;
  std::shared_ptr<LostState> lost_;
};

// The camera chip behind a device: the light's property path and register writes.
class PLAT_API CameraChip {
 public:
  virtual ~CameraChip();
  // Reaches the chip; false when the camera cannot be opened.
  virtual bool Open() = 0;
  // The kind the chip reports of itself: 1 or 2, 0 when it reports neither.
  virtual int QueryKind() = 0;
  // The light through the property path (value 2 on, 0 off); false when not available.
  virtual bool SetLightProperty(int value) = 0;
  // Writes one chip register; false when not available.
  virtual bool WriteRegister(unsigned reg, unsigned value) = 0;
};

// Every device of every backend: V4L2 capture nodes first, in node order, then the image-file
// camera when its folder exists. Empty when there is none or the listing failed.
PLAT_API std::vector<DeviceInfo> EnumerateDevices();
// Opens the device of that display name (exact match); null when there is none.
PLAT_API std::unique_ptr<CameraDevice> OpenDevice(const std::wstring& displayName);
// The chip of the device of that display name (exact match); null when there is none.
PLAT_API std::unique_ptr<CameraChip> OpenChip(const std::wstring& displayName);

struct DeviceEvent {
  enum Kind { Arrived, Removed } kind = Arrived;
  std::wstring displayName;
};

// While a watch lives, a monitor thread reports devices that come and go, and marks open
// devices lost when they are removed. The callback runs on the monitor thread.
class PLAT_API DeviceWatch {
 public:
  explicit DeviceWatch(std::function<void(const DeviceEvent&)> callback);
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

 private:
  int id_;
};

// The image-file camera's folder as the settings name it.
PLAT_API std::string FileCameraFolder();
// Lower-case copy: ASCII letters always, other letters as the locale in use maps them.
PLAT_API std::wstring LowerCase(const std::wstring& text);

}  // namespace camera
