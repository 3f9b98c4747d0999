// The system's V4L2 seam: libv4l2 for the device calls, libudev for nodes and events.
#include <fcntl.h>
#include <libudev.h>
#include <libv4l2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "camera/v4l2_seam.h"

namespace camera {

// Carries the seam's device calls to libv4l2 and its discovery calls to libudev, and holds the
// process-wide seam pointer. Both enumeration and events turn a udev device into a UdevVideoNode
// through NodeOf. The udev monitor is created by the first ReceiveEvents call and then kept.
// CurrentV4l2Seam creates the system seam on demand, and callers share ownership of what it
// returns.
V4l2Seam::~V4l2Seam() = default;

namespace {

// Sysfs gives these as bare hex text: "1a2b" becomes 0x1a2b, 6699. A null device or an absent
// attribute gives 0.
unsigned HexAttribute(udev_device* device, const char* name) {
  const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
  return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 16)) : 0;
}

UdevVideoNode NodeOf(udev_device* device) {
  UdevVideoNode node;
  if (const char* devnode = udev_device_get_devnode(device)) node.devnode = devnode;
  // The parent is borrowed from the child device, so it is not unreferenced and must not be used
  // after the child is released.
  udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
  if (usb) {
    node.vendor = HexAttribute(usb, "idVendor");
    node.product = HexAttribute(usb, "idProduct");
    if (const char* name = udev_device_get_sysname(usb)) node.busPath = name;
  }
  return node;
}

class SystemSeam : public V4l2Seam {
 public:
  // udev_new may return null; enumeration then reports false and ReceiveEvents only waits.
  SystemSeam() : udev_(udev_new()) {}
  ~SystemSeam() override {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
  }

  bool EnumerateVideoNodes(std::vector<UdevVideoNode>& nodes) override {
    if (!udev_) return false;
    udev_enumerate* e = udev_enumerate_new(udev_);
    if (!e) return false;
    udev_enumerate_add_match_subsystem(e, "video4linux");
    if (udev_enumerate_scan_devices(e) < 0) {
      udev_enumerate_unref(e);
      return false;
    }
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
      udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
      // The device may have gone between the scan and this lookup.
      if (!d) continue;
      UdevVideoNode node = NodeOf(d);
      if (!node.devnode.empty()) nodes.push_back(std::move(node));
      udev_device_unref(d);
    }
    udev_enumerate_unref(e);
    // Shorter names first gives numeric order: /dev/video2 (11 characters) comes before
    // /dev/video10 (12), which plain string order would reverse.
    std::sort(nodes.begin(), nodes.end(), [](const UdevVideoNode& a, const UdevVideoNode& b) {
      return a.devnode.size() != b.devnode.size() ? a.devnode.size() < b.devnode.size() : a.devnode < b.devnode;
    });
    return true;
  }

  // Events from before the first call are not seen. The mutex is held during the wait, so
  // concurrent callers take turns.
  std::vector<UdevEvent> ReceiveEvents(int timeoutMs) override {
    std::vector<UdevEvent> events;
    std::lock_guard<std::mutex> guard(monitorMutex_);
    if (!monitor_ && udev_) {
      // The "udev" source delivers events after udev has processed its rules, unlike "kernel". The
      // filter is set before receiving is enabled, so that other subsystems' events do not queue
      // up.
      monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
      if (monitor_) {
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "video4linux", nullptr);
        udev_monitor_enable_receiving(monitor_);
      }
    }
    if (!monitor_) {
      // Waits as long as a poll would, so that a caller looping on this method does not spin.
      usleep(static_cast<useconds_t>(timeoutMs) * 1000);
      return events;
    }
    pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return events;
    // Takes every queued event, until libudev returns null.
    while (udev_device* d = udev_monitor_receive_device(monitor_)) {
      UdevEvent e;
      if (const char* action = udev_device_get_action(d)) e.action = action;
      e.node = NodeOf(d);
      events.push_back(std::move(e));
      udev_device_unref(d);
    }
    return events;
  }

  int Open(const std::string& devnode) override {
    // Non-blocking, so that dequeuing without a filled buffer gives EAGAIN instead of hanging the
    // capture thread.
    const int fd = ::open(devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (v4l2_fd_open(fd, 0) < 0) {
      // close may overwrite errno, which callers test for ENODEV.
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    return fd;
  }
  int Close(int fd) override { return v4l2_close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return v4l2_ioctl(fd, request, arg); }
  void* Mmap(size_t length, int fd, int64_t offset) override {
    return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  }
  int Munmap(void* address, size_t length) override { return v4l2_munmap(address, length); }
  // An error without POLLIN is reported as ENODEV, which the capture loop takes as device loss;
  // with POLLIN set, the waiting buffer is still taken first. V4L2 also signals POLLERR on a queue
  // that is not streaming, so wait only after STREAMON.
  int WaitReadable(int fd, int timeoutMs) override {
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, timeoutMs);
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLIN)) {
      errno = ENODEV;
      return -1;
    }
    return r;
  }

 private:
  udev* udev_;
  std::mutex monitorMutex_;
  udev_monitor* monitor_ = nullptr;
};

std::mutex& SeamMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<V4l2Seam>& Installed() {
  // Never destroyed, so threads still running at exit can use it. Touch it only with SeamMutex
  // held.
  static std::shared_ptr<V4l2Seam>* seam = new std::shared_ptr<V4l2Seam>;
  return *seam;
}

}  // namespace

std::shared_ptr<V4l2Seam> CurrentV4l2Seam() {
  std::lock_guard<std::mutex> guard(SeamMutex());
  if (!Installed()) Installed() = std::make_shared<SystemSeam>();
  return Installed();
}

// Reaches later CurrentV4l2Seam calls only; objects that already hold a seam keep it. After null,
// the next call makes a new system seam.
void SetV4l2Seam(std::shared_ptr<V4l2Seam> seam) {
  std::lock_guard<std::mutex> guard(SeamMutex());
  Installed() = std::move(seam);
}

}  // namespace camera
