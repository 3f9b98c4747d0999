#pragma once
// Every ioctl, mmap and udev call of the V4L2 backend goes through this seam, so tests can
// script a device. The system seam uses libv4l2 (whose conversion hands out BGR24 whatever the
// camera sends) and libudev.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/export.h"

namespace camera {

// A video4linux node with its USB parent.
struct UdevVideoNode {
  std::string devnode;    // /dev/videoN
  unsigned vendor = 0;    // idVendor of the USB device, 0 when not on USB
  unsigned product = 0;   // idProduct
  std::string busPath;    // the USB device's name on its bus, such as 1-1.2
};

struct UdevEvent {
  std::string action;  // "add", "remove", ...
  UdevVideoNode node;
};

class PLAT_API V4l2Seam {
 public:
  virtual ~V4l2Seam();
  // The video4linux nodes; false when udev could not be asked.
  virtual bool EnumerateVideoNodes(std::vector<UdevVideoNode>& nodes) = 0;
  // Waits up to timeoutMs for video4linux events and returns those that came.
  virtual std::vector<UdevEvent> ReceiveEvents(int timeoutMs) = 0;
  // As open(2), close(2), ioctl(2), mmap(2) (shared, read-write), munmap(2): -1 or
  // MAP_FAILED with errno set on failure.
  virtual int Open(const std::string& devnode) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int fd, int64_t offset) = 0;
  virtual int Munmap(void* address, size_t length) = 0;
  // Waits up to timeoutMs until a buffer can be taken: >0 ready, 0 timed out, -1 with errno.
  virtual int WaitReadable(int fd, int timeoutMs) = 0;
};

// The seam in use: the system's, or the one a test installed.
PLAT_API std::shared_ptr<V4l2Seam> CurrentV4l2Seam();
// Installs a seam; null puts the system's back.
PLAT_API void SetV4l2Seam(std::shared_ptr<V4l2Seam> seam);

}  // namespace camera
