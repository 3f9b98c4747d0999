// device.so: the fill light and the lens focus of the document camera. The start-up (DeviceSel.xml,
// led.xml) runs once, at the first call. The COM server entry points have nothing to register.
#include "device/device_control.h"

#define DEVICE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kOk = 0;
constexpr int kClassNotAvailable = static_cast<int>(0x80040111);

// Started at the first call; freed when the library is unloaded.
CDeviceControl& Control() {
  static CDeviceControl control = [] {
    CDeviceControl c;
    c.Start();
    return c;
  }();
  return control;
}

}  // namespace

DEVICE_API int EnableLed(int on, const wchar_t* displayName) { return Control().EnableLed(on, displayName); }

DEVICE_API int SetCameraFocus(int mode, const wchar_t* displayName) {
  return Control().SetCameraFocus(mode, displayName);
}

DEVICE_API int DllGetClassObject(const void* /*classId*/, const void* /*interfaceId*/, void** object) {
  if (object) *object = nullptr;
  return kClassNotAvailable;
}

DEVICE_API int DllCanUnloadNow() { return kOk; }
DEVICE_API int DllRegisterServer() { return kOk; }
DEVICE_API int DllUnregisterServer() { return kOk; }
