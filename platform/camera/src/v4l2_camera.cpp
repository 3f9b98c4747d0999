// V4L2 cameras: capture nodes found through udev, mmap streaming of BGR24 frames on a capture
// thread, the power-line control, and chip requests through UVC extension units.
#include <linux/uvcvideo.h>
#include <linux/usb/video.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "backends.h"
#include "plat/profile.h"
#include "plat/textconv.h"

namespace camera {
namespace {

// Finds capture nodes, streams frames from them and sends chip requests, all through the V4l2Seam.
// V4l2Device opens its node on first need, negotiates an exact BGR24 size, maps the driver's
// buffers and runs a thread that waits, dequeues, copies and requeues. The thread publishes into
// one latest frame under a mutex, and LatestFrame copies it out. Format, stride and buffers have
// no lock: they change only while the capture thread is not running. An ENODEV from opening,
// starting or capturing marks the device lost.
constexpr unsigned kBufferCount = 4;

// Repeats a call that a signal interrupted. On failure errno is left as the seam set it, and
// callers test it.
int Xioctl(V4l2Seam& seam, int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = seam.Ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

bool IsCaptureNode(V4l2Seam& seam, int fd, std::string& card) {
  v4l2_capability cap{};
  if (Xioctl(seam, fd, VIDIOC_QUERYCAP, &cap) == -1) return false;
  // capabilities covers the whole physical device, device_caps just this node. A camera's metadata
  // node can thus show capture in the first but not in the second.
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  // The field may be filled without a terminating zero, so the length is bounded by its size.
  card.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// The control methods are meant for one thread at a time; only LatestFrame and the lost state are
// guarded against the capture thread.
class V4l2Device : public CameraDevice {
 public:
  explicit V4l2Device(DeviceInfo info) : info_(std::move(info)), seam_(CurrentV4l2Seam()) {}
  ~V4l2Device() override {
    // Must come first: MarkRemoved calls Info() on tracked devices, which needs this class's part
    // of the object still alive.
    detail::UntrackDevice(this);
    // The thread, the stream and the mappings all use fd_, so they end before it is closed.
    Stop();
    if (fd_ >= 0) seam_->Close(fd_);
  }

  const DeviceInfo& Info() const override { return info_; }

  std::vector<FrameSize> Formats() override {
    std::vector<FrameSize> sizes;
    if (!EnsureOpen()) return sizes;
    v4l2_frmsizeenum e{};
    e.pixel_format = V4L2_PIX_FMT_BGR24;
    for (e.index = 0; Xioctl(*seam_, fd_, VIDIOC_ENUM_FRAMESIZES, &e) == 0; ++e.index) {
      if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        sizes.push_back({static_cast<int>(e.discrete.width), static_cast<int>(e.discrete.height)});
      } else {
        // A range of sizes is offered as its largest only: 160x120 up to 1920x1080 yields
        // 1920x1080. A range has a single entry, hence the break.
        sizes.push_back({static_cast<int>(e.stepwise.max_width), static_cast<int>(e.stepwise.max_height)});
        break;
      }
    }
    return sizes;
  }

  bool SetFormat(FrameSize size) override {
    if (!EnsureOpen()) return false;
    // Also true when the capture loop has ended by itself, since the thread stays joinable until
    // Stop().
    const bool wasRunning = thread_.joinable();
    // Drivers refuse a new format with EBUSY while buffers are allocated, and Deliver reads
    // format_ without a lock.
    if (wasRunning) Stop();
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = static_cast<uint32_t>(size.width);
    f.fmt.pix.height = static_cast<uint32_t>(size.height);
    f.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    // S_FMT adjusts a size instead of failing: asking for 1280x1024 may succeed with 1280x960.
    // Only an exact match counts.
    const bool ok = Xioctl(*seam_, fd_, VIDIOC_S_FMT, &f) == 0 && f.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24 &&
                    static_cast<int>(f.fmt.pix.width) == size.width &&
                    static_cast<int>(f.fmt.pix.height) == size.height;
    if (ok) {
      format_ = size;
      // Drivers may pad lines, so the stride they report is used; if it is 0, lines are taken as
      // packed, 1920 bytes for a width of 640.
      bytesPerLine_ = f.fmt.pix.bytesperline ? f.fmt.pix.bytesperline : f.fmt.pix.width * 3;
    } else if (format_.width > 0) {
      // The driver may have taken another size: put the one in use back.
      v4l2_format back{};
      back.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      back.fmt.pix.width = static_cast<uint32_t>(format_.width);
      back.fmt.pix.height = static_cast<uint32_t>(format_.height);
      back.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
      back.fmt.pix.field = V4L2_FIELD_NONE;
      Xioctl(*seam_, fd_, VIDIOC_S_FMT, &back);
    }
    // Resumes with the new format or the restored one. The return value speaks of the format
    // alone.
    if (wasRunning) Start();
    return ok;
  }

  FrameSize CurrentFormat() const override { return format_; }

  bool Start() override {
    // A repeated Start begins again with fresh buffers.
    Stop();
    if (!EnsureOpen() || Lost()) return false;
    if (format_.width == 0 && !AdoptCurrentFormat()) return false;
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(*seam_, fd_, VIDIOC_REQBUFS, &req) == -1 || req.count == 0) return Fail();
    // The driver may grant another number than asked for, so the loop follows req.count.
    for (unsigned i = 0; i < req.count; ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (Xioctl(*seam_, fd_, VIDIOC_QUERYBUF, &b) == -1) return Fail();
      void* p = seam_->Mmap(b.length, fd_, b.m.offset);
      if (p == MAP_FAILED) return Fail();
      // Recorded before queuing, so that Fail() unmaps this buffer too if QBUF fails.
      buffers_.push_back({p, b.length});
      if (Xioctl(*seam_, fd_, VIDIOC_QBUF, &b) == -1) return Fail();
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(*seam_, fd_, VIDIOC_STREAMON, &type) == -1) return Fail();
    streaming_ = true;
    // Stop() above left this true, and the loop would end at once.
    stop_ = false;
    thread_ = std::thread([this] { CaptureLoop(); });
    return true;
  }

  // Does no harm when nothing runs. The order matters: the thread reads the mapped buffers, so it
  // is joined before streaming is turned off and the memory unmapped. The join can take up to one
  // 200 ms wait, and longer if a lost handler is running.
  void Stop() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (streaming_) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Xioctl(*seam_, fd_, VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    ReleaseBuffers();
  }

  // Stop() and SetFormat() leave the last frame in place, so take the size from out.header, not
  // from CurrentFormat().
  bool LatestFrame(Frame& out) override {
    std::lock_guard<std::mutex> guard(frameMutex_);
    if (latest_.pixels.empty()) return false;
    out.header = latest_.header;
    out.pixels = latest_.pixels;
    return true;
  }

  bool SetPowerLineFrequency(int value) override {
    if (!EnsureOpen()) return false;
    v4l2_control c{};
    c.id = V4L2_CID_POWER_LINE_FREQUENCY;
    c.value = value;
    return Xioctl(*seam_, fd_, VIDIOC_S_CTRL, &c) == 0;
  }

 private:
  struct Mapped {
    void* address;
    size_t length;
  };

  bool EnsureOpen() {
    if (fd_ >= 0) return true;
    fd_ = seam_->Open(info_.path);
    // Other errors, such as a busy node, leave fd_ negative, and the next call tries again.
    if (fd_ < 0 && errno == ENODEV) MarkLost();
    return fd_ >= 0;
  }

  // Goes through SetFormat because the driver's current format need not be BGR24. Start() calls
  // this after Stop(), so SetFormat finds no thread and does not call Start() again.
  bool AdoptCurrentFormat() {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(*seam_, fd_, VIDIOC_G_FMT, &f) == -1) return false;
    return SetFormat({static_cast<int>(f.fmt.pix.width), static_cast<int>(f.fmt.pix.height)});
  }

  bool Fail() {
    // Read errno first, because the calls in ReleaseBuffers may overwrite it. Call Fail() directly
    // after the failing request.
    if (errno == ENODEV) MarkLost();
    ReleaseBuffers();
    return false;
  }

  void ReleaseBuffers() {
    for (const Mapped& m : buffers_) seam_->Munmap(m.address, m.length);
    // A count of 0 asks the driver to free its buffers. It follows the unmapping, as a driver may
    // refuse while they are mapped.
    if (!buffers_.empty()) {
      v4l2_requestbuffers req{};
      req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      req.memory = V4L2_MEMORY_MMAP;
      Xioctl(*seam_, fd_, VIDIOC_REQBUFS, &req);
    }
    buffers_.clear();
  }

  // MarkLost runs the lost handler on this thread, so the handler must not stop or destroy the
  // device: Stop() would join the thread it runs on.
  void CaptureLoop() {
    while (!stop_) {
      // The timeout lets the loop look at stop_ when no frames come.
      const int ready = seam_->WaitReadable(fd_, 200);
      if (ready < 0) {
        if (errno == EINTR) continue;
        if (errno == ENODEV) MarkLost();
        return;
      }
      if (ready == 0) continue;
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      if (Xioctl(*seam_, fd_, VIDIOC_DQBUF, &b) == -1) {
        // The node is non-blocking, so this means no buffer was ready after all.
        if (errno == EAGAIN) continue;
        if (errno == ENODEV) {
          MarkLost();
          return;
        }
        continue;
      }
      // Copied before the buffer is requeued below; from then on the driver may overwrite it.
      if (b.index < buffers_.size()) Deliver(static_cast<const uint8_t*>(buffers_[b.index].address), b.bytesused);
      if (Xioctl(*seam_, fd_, VIDIOC_QBUF, &b) == -1 && errno == ENODEV) {
        MarkLost();
        return;
      }
    }
  }

  // Copies a top-down BGR24 buffer into the latest frame, rows bottom-up; short buffers are
  // dropped.
  void Deliver(const uint8_t* data, size_t bytes) {
    const int w = format_.width, h = format_.height;
    if (w <= 0 || h <= 0) return;
    const size_t line = static_cast<size_t>(w) * 3;
    // The last line needs no padding: 640x480 with a stride of 2048 needs 2048 * 479 + 1920 =
    // 982912 bytes. A shorter buffer leaves the previous frame in place.
    if (bytes < static_cast<size_t>(bytesPerLine_) * static_cast<size_t>(h - 1) + line) return;
    const size_t row = RowBytes(w);
    std::lock_guard<std::mutex> guard(frameMutex_);
    latest_.header = Bgr24Header(w, h);
    latest_.pixels.resize(latest_.header.sizeImage);
    // Reverses the rows: with h = 480, source row 0 goes to row 479. Source and target strides may
    // differ, so only the pixel bytes of each line are copied.
    for (int y = 0; y < h; ++y)
      std::memcpy(latest_.pixels.data() + row * static_cast<size_t>(h - 1 - y),
                  data + static_cast<size_t>(bytesPerLine_) * static_cast<size_t>(y), line);
  }

  DeviceInfo info_;
  std::shared_ptr<V4l2Seam> seam_;
  int fd_ = -1;
  // A width of 0 means that no format has been set; Start() then adopts the driver's.
  FrameSize format_;
  uint32_t bytesPerLine_ = 0;
  std::vector<Mapped> buffers_;
  bool streaming_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex frameMutex_;
  Frame latest_;
};

// Chip requests as UVC extension-unit SET_CUR requests, unit and selector from the settings.
class V4l2Chip : public CameraChip {
 public:
  explicit V4l2Chip(DeviceInfo info) : info_(std::move(info)), seam_(CurrentV4l2Seam()) {}
  ~V4l2Chip() override {
    if (fd_ >= 0) seam_->Close(fd_);
  }
  // Keeps one descriptor of its own, apart from any V4l2Device on the node. Repeated calls reuse
  // it, and a failed open can be retried.
  bool Open() override {
    if (fd_ < 0) fd_ = seam_->Open(info_.path);
    return fd_ >= 0;
  }
  // UVC cameras report no vendor kind.
  int QueryKind() override { return 0; }
  bool SetLightProperty(int value) override {
    uint8_t data[12] = {};
    const uint32_t words[3] = {1, 0x13, static_cast<uint32_t>(value)};
    // Little-endian whatever the host: value 5 gives 01 00 00 00, 13 00 00 00, 05 00 00 00.
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 4; ++b) data[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return Query(L"LightUnit", L"LightSelector", data, sizeof data);
  }
  bool WriteRegister(unsigned reg, unsigned value) override {
    // Low register byte first: register 0x1234 with value 0x56 is sent as 34 12 56. Higher bits of
    // either are dropped.
    uint8_t data[3] = {static_cast<uint8_t>(reg & 0xFF), static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(value)};
    return Query(L"RegisterUnit", L"RegisterSelector", data, sizeof data);
  }

 private:
  bool Query(const wchar_t* unitKey, const wchar_t* selectorKey, uint8_t* data, uint16_t size) {
    plat::Profile& p = plat::AppProfile();
    // Without both settings the request is refused before the device is opened, since there is no
    // default unit or selector to address.
    if (!p.Has(L"Camera", unitKey) || !p.Has(L"Camera", selectorKey)) return false;
    if (!Open()) return false;
    uvc_xu_control_query q{};
    q.unit = static_cast<uint8_t>(p.GetInt(L"Camera", unitKey, 0));
    q.selector = static_cast<uint8_t>(p.GetInt(L"Camera", selectorKey, 0));
    q.query = UVC_SET_CUR;
    q.size = size;
    q.data = data;
    return Xioctl(*seam_, fd_, UVCIOC_CTRL_QUERY, &q) == 0;
  }
  DeviceInfo info_;
  std::shared_ptr<V4l2Seam> seam_;
  int fd_ = -1;
};

}  // namespace

namespace detail {

// Vendor 0x1a2b, product 0x3c4d on 1-1.2 as /dev/video0 gives
// usb#vid_1a2b&pid_3c4d#1-1.2#/dev/video0. The node is part of the name, so two nodes of one
// camera stay distinct.
std::wstring V4l2DisplayName(const UdevVideoNode& node) {
  char head[64];
  std::snprintf(head, sizeof head, "usb#vid_%04x&pid_%04x#", node.vendor & 0xFFFF, node.product & 0xFFFF);
  return LowerCase(plat::Utf8ToWide(head + node.busPath + "#" + node.devnode));
}

bool V4l2Devices(V4l2Seam& seam, std::vector<DeviceInfo>& out) {
  std::vector<UdevVideoNode> nodes;
  if (!seam.EnumerateVideoNodes(nodes)) return false;
  for (const UdevVideoNode& node : nodes) {
    const int fd = seam.Open(node.devnode);
    // A node that cannot be opened is left out; the rest are still listed.
    if (fd < 0) continue;
    std::string card;
    const bool capture = IsCaptureNode(seam, fd, card);
    seam.Close(fd);
    if (!capture) continue;
    DeviceInfo info;
    info.displayName = V4l2DisplayName(node);
    info.friendlyName = plat::Utf8ToWide(card);
    info.path = node.devnode;
    info.backend = Backend::V4l2;
    out.push_back(std::move(info));
  }
  return true;
}

// Does not open the node, so a failure to open shows only at the first call that needs it, such as
// Formats() or Start().
std::unique_ptr<CameraDevice> OpenV4l2Device(const DeviceInfo& info) { return std::make_unique<V4l2Device>(info); }
std::unique_ptr<CameraChip> OpenV4l2Chip(const DeviceInfo& info) { return std::make_unique<V4l2Chip>(info); }

}  // namespace detail
}  // namespace camera
