/*
 * Plays the part of the kernel driver from memory: each camera keeps its format, frame buffers and
 * streaming flag, and descriptors map to cameras by index. The backend opens a node, sets the
 * size, requests and maps buffers, queues them and starts the stream; WaitReadable then reports a
 * frame and the dequeue paints it. The size must be set before the buffers are requested, since it
 * decides their length. Unplugging and plugging change a camera's presence and queue a udev event
 * in the same step. One mutex guards this state, because test and backend threads use it together.
 */
#include "scripted_v4l2.h"

#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

ScriptedCamera ScriptedV4l2::Usb(int n, unsigned vendor, unsigned product) {
  ScriptedCamera c;
  c.node.devnode = "/dev/video" + std::to_string(n);
  c.node.vendor = vendor;
  c.node.product = product;
  c.node.busPath = "1-" + std::to_string(n + 1);
  return c;
}

// The casts keep the low eight bits: (300, 10) gives blue 2110 mod 256 = 62, green 30 and red 294
// mod 256 = 38. The three channels depend on x and y in different ways, so swapped colours or axes
// show up.
void ScriptedV4l2::Pattern(int x, int y, uint8_t bgr[3]) {
  bgr[0] = static_cast<uint8_t>(x * 7 + y);
  bgr[1] = static_cast<uint8_t>(y * 3);
  bgr[2] = static_cast<uint8_t>(x ^ y);
}

// The camera is present at once and no "add" event is queued. The index stays valid, as cameras
// are never removed from the list.
int ScriptedV4l2::Add(ScriptedCamera camera) {
  std::lock_guard<std::mutex> guard(mutex_);
  State s;
  s.camera = std::move(camera);
  cams_.push_back(std::move(s));
  return static_cast<int>(cams_.size()) - 1;
}

void ScriptedV4l2::Unplug(int index) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Descriptors stay in the table, so calls on an open one fail with ENODEV and not with EBADF.
  // Whoever receives the event finds the node already missing from the listing.
  cams_[static_cast<size_t>(index)].present = false;
  events_.push_back({"remove", cams_[static_cast<size_t>(index)].camera.node});
}

void ScriptedV4l2::Plug(int index) {
  std::lock_guard<std::mutex> guard(mutex_);
  State& s = cams_[static_cast<size_t>(index)];
  s.present = true;
  // A descriptor from before the removal still leads to this camera; no frame is reported until
  // the next STREAMON.
  s.streaming = false;
  events_.push_back({"add", s.camera.node});
}

std::vector<std::string> ScriptedV4l2::Calls() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return calls_;
}

void ScriptedV4l2::ClearCalls() {
  std::lock_guard<std::mutex> guard(mutex_);
  calls_.clear();
}

// The caller holds `mutex_`; it isn't recursive, so locking here would deadlock.
void ScriptedV4l2::Log(std::string line) { calls_.push_back(std::move(line)); }

// The caller holds `mutex_` for as long as it uses the pointer: Add may move the cameras in
// memory.
ScriptedV4l2::State* ScriptedV4l2::ByFd(int fd) {
  auto it = fds_.find(fd);
  return it == fds_.end() ? nullptr : &cams_[static_cast<size_t>(it->second)];
}

bool ScriptedV4l2::EnumerateVideoNodes(std::vector<camera::UdevVideoNode>& nodes) {
  std::lock_guard<std::mutex> guard(mutex_);
  ++enumerations_;
  Log("enumerate");
  // A failing listing is counted and logged too, and leaves `nodes` as it was.
  if (failEnumerations > 0) {
    --failEnumerations;
    return false;
  }
  for (const State& s : cams_)
    if (s.present) nodes.push_back(s.camera.node);
  return true;
}

std::vector<camera::UdevEvent> ScriptedV4l2::ReceiveEvents(int timeoutMs) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Hands over all waiting events at once and leaves the queue empty, so each is delivered to
    // one call.
    if (!events_.empty()) return std::exchange(events_, {});
  }
  // Sleeps without the lock, so Plug and Unplug can go on, and for at most 20 ms, so their events
  // are picked up soon.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 20)));
  return {};
}

int ScriptedV4l2::Open(const std::string& devnode) {
  std::lock_guard<std::mutex> guard(mutex_);
  Log("open " + devnode);
  for (size_t i = 0; i < cams_.size(); ++i) {
    if (cams_[i].camera.node.devnode != devnode) continue;
    // An unplugged camera fails like an unknown node, with ENODEV.
    if (!cams_[i].present) break;
    // Numbers only count up from 100, so a closed descriptor is never handed out again. Several
    // descriptors may share one camera and its format.
    fds_[nextFd_] = static_cast<int>(i);
    return nextFd_++;
  }
  errno = ENODEV;
  return -1;
}

int ScriptedV4l2::Close(int fd) {
  std::lock_guard<std::mutex> guard(mutex_);
  fds_.erase(fd);
  return 0;
}

int ScriptedV4l2::Ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard<std::mutex> guard(mutex_);
  State* s = ByFd(fd);
  if (!s) {
    errno = EBADF;
    return -1;
  }
  if (!s->present) {
    errno = ENODEV;
    return -1;
  }
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(arg);
      std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s", s->camera.card.c_str());
      // A metadata node offers no video capture, which is how the backend can tell it from the
      // picture node.
      cap->device_caps = s->camera.capture ? (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) : V4L2_CAP_META_CAPTURE;
      cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* e = static_cast<v4l2_frmsizeenum*>(arg);
      // EINVAL past the last size is how V4L2 ends an enumeration.
      if (e->index >= s->camera.sizes.size()) {
        errno = EINVAL;
        return -1;
      }
      e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      e->discrete.width = static_cast<uint32_t>(s->camera.sizes[e->index].width);
      e->discrete.height = static_cast<uint32_t>(s->camera.sizes[e->index].height);
      return 0;
    }
    case VIDIOC_S_FMT:
    case VIDIOC_G_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (request == VIDIOC_S_FMT) {
        camera::FrameSize want{static_cast<int>(f->fmt.pix.width), static_cast<int>(f->fmt.pix.height)};
        bool known = false;
        for (const auto& size : s->camera.sizes) known = known || size == want;
        // The call succeeds all the same, as with a real driver that adjusts the format; `sizes`
        // must hold at least one entry.
        s->format = known ? want : s->camera.sizes.front();  // an unknown size: the driver's first
        Log("S_FMT " + std::to_string(want.width) + "x" + std::to_string(want.height));
      }
      // Both requests report the format now in force, after S_FMT possibly not the one asked for.
      f->fmt.pix.width = static_cast<uint32_t>(s->format.width);
      f->fmt.pix.height = static_cast<uint32_t>(s->format.height);
      f->fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
      f->fmt.pix.bytesperline = static_cast<uint32_t>(s->format.width) * 3;
      f->fmt.pix.sizeimage = f->fmt.pix.bytesperline * static_cast<uint32_t>(s->format.height);
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      // The buffers take the length of the current format, 640 x 480 x 3 = 921600 bytes, and
      // replace the old ones, so pointers mapped earlier are no longer valid.
      s->buffers.assign(r->count, std::vector<uint8_t>(static_cast<size_t>(s->format.width) * 3 * static_cast<size_t>(s->format.height)));
      s->queued.assign(r->count, false);
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->index >= s->buffers.size()) {
        errno = EINVAL;
        return -1;
      }
      b->length = static_cast<uint32_t>(s->buffers[b->index].size());
      // The offset is only a label that Mmap divides back into the index: buffer 2 gets 0x200000.
      // Buffers may be longer than the step, since nothing is laid out by it.
      b->m.offset = b->index * 0x100000u;
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      s->queued[b->index] = true;
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      // Takes the queued buffer with the lowest index, whatever the order of queueing, and paints
      // it just before handing it out.
      for (size_t i = 0; i < s->queued.size(); ++i) {
        if (!s->queued[i]) continue;
        s->queued[i] = false;
        uint8_t* p = s->buffers[i].data();
        for (int y = 0; y < s->format.height; ++y)
          for (int x = 0; x < s->format.width; ++x, p += 3) Pattern(x, y, p);
        b->index = static_cast<uint32_t>(i);
        b->bytesused = static_cast<uint32_t>(s->buffers[i].size());
        return 0;
      }
      errno = EAGAIN;
      return -1;
    }
    case VIDIOC_STREAMON:
      s->streaming = true;
      Log("STREAMON");
      return 0;
    case VIDIOC_STREAMOFF:
      s->streaming = false;
      Log("STREAMOFF");
      return 0;
    case VIDIOC_S_CTRL: {
      auto* c = static_cast<v4l2_control*>(arg);
      char line[64];
      std::snprintf(line, sizeof line, "S_CTRL 0x%x %d", c->id, c->value);
      Log(line);
      return 0;
    }
    case UVCIOC_CTRL_QUERY: {
      auto* q = static_cast<uvc_xu_control_query*>(arg);
      std::string line = "UVC unit " + std::to_string(q->unit) + " selector " + std::to_string(q->selector) +
                         " query " + std::to_string(q->query) + " data";
      for (int i = 0; i < q->size; ++i) {
        // A blank, two digits and the closing zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", q->data[i]);
        line += hex;
      }
      Log(line);
      return 0;
    }
    default:
      errno = ENOTTY;
      return -1;
  }
}

void* ScriptedV4l2::Mmap(size_t length, int fd, int64_t offset) {
  std::lock_guard<std::mutex> guard(mutex_);
  State* s = ByFd(fd);
  // Reverses the offset given by VIDIOC_QUERYBUF; the length must match the buffer exactly.
  const size_t index = static_cast<size_t>(offset / 0x100000);
  if (!s || index >= s->buffers.size() || length != s->buffers[index].size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  // The caller gets the buffer itself, so a frame painted by VIDIOC_DQBUF shows without copying.
  return s->buffers[index].data();
}

int ScriptedV4l2::Munmap(void*, size_t) { return 0; }

int ScriptedV4l2::WaitReadable(int fd, int timeoutMs) {
  // Sleeps before taking the lock, so an unplugging during the wait is noticed below.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
  std::lock_guard<std::mutex> guard(mutex_);
  State* s = ByFd(fd);
  if (!s) {
    errno = EBADF;
    return -1;
  }
  if (!s->present) {
    errno = ENODEV;
    return -1;
  }
  // Readable means that a dequeue would succeed on a running stream; 0 is a timeout, as with poll.
  for (bool q : s->queued)
    if (q && s->streaming) return 1;
  return 0;
}
