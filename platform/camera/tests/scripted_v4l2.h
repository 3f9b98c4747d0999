#pragma once
// A scripted V4L2 seam for tests: USB cameras that answer the calls the backend makes, deliver
// a known pattern, can be unplugged and plugged in again, and log every call.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/v4l2_seam.h"

struct ScriptedCamera {
  camera::UdevVideoNode node;
  std::string card = "Scripted camera";
  bool capture = true;
  std::vector<camera::FrameSize> sizes = {{640, 480}, {1280, 1024}, {1600, 1200}};
};

class ScriptedV4l2 : public camera::V4l2Seam {
 public:
  // A USB camera /dev/video<n> with the given ids on bus path 1-<n+1>.
  static ScriptedCamera Usb(int n, unsigned vendor, unsigned product);
  // The pattern pixel (blue, green, red) at x, y counted from the top.
  static void Pattern(int x, int y, uint8_t bgr[3]);

  int Add(ScriptedCamera camera);           // index
  void Unplug(int index);                   // calls fail with ENODEV; a "remove" event follows
  void Plug(int index);                     // listed again; an "add" event follows
  std::atomic<int> failEnumerations{0};     // the next so many listings fail
  std::vector<std::string> Calls() const;   // "open /dev/video0", "S_CTRL 0x980918 2", ...
  void ClearCalls();
  int Enumerations() const { return enumerations_; }

  bool EnumerateVideoNodes(std::vector<camera::UdevVideoNode>& nodes) override;
  std::vector<camera::UdevEvent> ReceiveEvents(int timeoutMs) override;
  int Open(const std::string& devnode) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(size_t length, int fd, int64_t offset) override;
  int Munmap(void* address, size_t length) override;
  int WaitReadable(int fd, int timeoutMs) override;

 private:
  struct State {
    ScriptedCamera camera;
    bool present = true;
    camera::FrameSize format{640, 480};
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<bool> queued;
    bool streaming = false;
  };
  void Log(std::string line);
  State* ByFd(int fd);

  mutable std::mutex mutex_;
  std::vector<State> cams_;
  std::map<int, int> fds_;  // fd -> camera index
  int nextFd_ = 100;
  std::vector<camera::UdevEvent> events_;
  std::vector<std::string> calls_;
  int enumerations_ = 0;
};
