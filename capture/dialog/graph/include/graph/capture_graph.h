#pragma once
// The camera half of the capture dialog, without windows (CCaptureGraph adds the preview and
// the pages): finds the document camera among the devices by the
// pids of DeviceSel.xml, runs it in the format of DisplayMode.xml, hands out copies of its
// latest frame, writes stills, switches cameras and formats and reports the camera's loss.
// Everything here runs on the dialog's thread but the event window's PostGraphMessage.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/camera.h"

namespace capture {

constexpr unsigned WM_GRAPHNOTIFY = 0x4CE;        // posted: graph events are queued
constexpr unsigned WM_CAPTUREDEVICELOST = 0x4CF;  // sent by HandleGraphEvents: camera removed
constexpr unsigned WM_DEVICECHANGE = 0x219;       // posted: a camera arrived

// Where the graph's messages go. PostGraphMessage may be called on any thread and must only
// queue; SendGraphMessage is called on the dialog's thread from HandleGraphEvents.
class IGraphEventWindow {
 public:
  virtual ~IGraphEventWindow();
  virtual void PostGraphMessage(unsigned message) = 0;
  virtual void SendGraphMessage(unsigned message) = 0;
};

// Results: 0 success, negative failure.
constexpr int kGraphOk = 0;
constexpr int kGraphFail = -1;
constexpr int kGraphNoEvents = static_cast<int>(0x80004003);  // no event source yet

class CCaptureGraphCore {
 public:
  // Tables of matched cameras; further devices and matches are ignored.
  static constexpr int kMaxCameras = 10;

  // Reads the pid list from DeviceSel.xml in the current directory (root `device`, every `pid`).
  CCaptureGraphCore();
  virtual ~CCaptureGraphCore();
  CCaptureGraphCore(const CCaptureGraphCore&) = delete;
  CCaptureGraphCore& operator=(const CCaptureGraphCore&) = delete;

  // The build steps, in this order; BuildGraph runs them all and stops at the first failure
  // (ApplyDisplayMode cannot fail), releasing what was built from BindFirstCamera on.
  int CreateGraph();
  // Lists up to 10 devices and keeps, pid by pid in file order, those whose lower-case display
  // name contains the lower-case pid (up to 10). -1 when there is no device, the pid list is
  // empty ("no device" message only when devices exist but none matched).
  int EnumerateCameras();
  int BindFirstCamera();
  int AddFilters();
  int SetGrabberMediaType();
  // The format from DisplayMode.xml (`lWidth` then `lHeight`, 1280 and 800 when missing); the
  // largest format the camera offers when the file is missing or the camera refuses the size.
  void ApplyDisplayMode();
  int RenderCapture();
  // Starts the frames and reads the current format ("GetFormat!" and -1 when it can't).
  int StartGrabbing();
  int BuildGraph();

  // A copy of the latest frame's pixels; empty when there is no camera or no frame yet.
  std::vector<uint8_t> GrabCurrentBuffer();
  // The current format's size and its 40-byte header (all zero without a camera).
  void GetConnectedFormat(int& width, int& height, camera::BitmapInfoHeader& header) const;
  // Writes cardjpg1.bmp (side 0) or cardjpg2.bmp (side 1) in the current directory (see
  // BuildStillBmp); false for a short frame, another side or a file that cannot be written.
  // A written still tells the camera (the image-file camera moves to its next picture).
  bool SaveStill(const std::vector<uint8_t>& pixels, int side, const camera::BitmapInfoHeader& header);

  // Rebuilds on matched camera n (1-based); "设备初始化失败!" when a step after binding fails.
  int SelectCamera(int n);
  // The core of the format change: stops, sets the size, starts again and reads the format;
  // "设备初始化失败!" when the camera does not start again.
  int ApplyResolution(camera::FrameSize size);
  // V4L2 power-line frequency: 1 for 50 Hz, 2 for 60 Hz.
  bool SetPowerLineFrequency(int value);

  // Camera loss is queued and announced with WM_GRAPHNOTIFY; a camera's arrival is posted as
  // WM_DEVICECHANGE. Null stops both.
  int SetEventWindow(IGraphEventWindow* window);
  // Drains the queue: every device-lost event sends WM_CAPTUREDEVICELOST to `window`.
  int HandleGraphEvents(IGraphEventWindow* window);

  // Friendly names of the matched cameras.
  int GetCameraNames(std::array<std::wstring, kMaxCameras>& names) const;
  // The current camera's display name (lower case), empty without one.
  std::wstring GetCurrentDisplayName() const;

  // Stops and drops the camera (the matched tables stay); ReleaseAll also clears the tables.
  void Release();
  void ReleaseAll();

  // For the preview and the format page.
  bool LatestFrame(camera::Frame& frame);
  float AspectRatio() const { return aspect_; }
  std::vector<camera::FrameSize> Formats();
  const camera::DeviceInfo* CurrentCamera() const;
  bool Running() const { return device_ != nullptr; }
  int MatchedCount() const { return static_cast<int>(matched_.size()); }
  const std::vector<std::wstring>& Pids() const { return pids_; }

 protected:
  // The preview's part of a release.
  virtual void ReleaseVideoWindow() {}

 private:
  int BindCamera(int index);
  void ApplyLargestFormat();
  int ReadCurrentFormat();
  void WatchCurrentDevice();

  std::vector<std::wstring> pids_;
  std::vector<camera::DeviceInfo> matched_;
  int current_ = 0;
  bool created_ = false;
  std::unique_ptr<camera::CameraDevice> device_;
  uint32_t sampleSize_ = 0;
  int width_ = 0;
  int height_ = 0;
  float aspect_ = 1.25f;

  struct EventQueue {
    std::mutex mutex;
    IGraphEventWindow* window = nullptr;
    int lostEvents = 0;
  };
  std::shared_ptr<EventQueue> events_ = std::make_shared<EventQueue>();
  std::unique_ptr<camera::DeviceWatch> watch_;
};

// The graph's message texts: the string table's text when one is loaded, else the built-in one.
std::wstring GraphText(unsigned id);

}  // namespace capture
