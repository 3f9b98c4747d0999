// The image-file camera: a folder of pictures standing in for a camera. The frame is the current
// picture scaled to the format with its proportions kept; each still moves on to the next picture.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "backends.h"
#include "imagecodec/codec.h"
#include "imagecodec/ops.h"
#include "plat/profile.h"
#include "plat/textconv.h"

namespace camera {

const std::vector<FrameSize>& FileCameraSizes() {
  static const std::vector<FrameSize> sizes = {{640, 480}, {1280, 800}, {1280, 1024}, {1600, 1200}};
  return sizes;
}

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kFilePrefix[] = L"file#vid_fake&pid_0001#";

std::vector<fs::path> PictureFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Placement {
  int left = 0, top = 0, width = 0, height = 0;
};

// Where a picture of pw x ph lands in a frame of the size: as large as fits with its proportions
// kept, centred. A camera does not distort what lies under it, and the capture dialog keeps only
// the middle rows of a tall frame, so a picture stretched to the frame would come out both
// squeezed and cut.
Placement PlacePicture(int pw, int ph, FrameSize size) {
  if (pw <= 0 || ph <= 0 || size.width <= 0 || size.height <= 0) return {};
  Placement p;
  // Compare pw / ph with width / height without rounding: the side that limits the scale fills.
  if (static_cast<int64_t>(pw) * size.height >= static_cast<int64_t>(ph) * size.width) {
    p.width = size.width;
    p.height = static_cast<int>(std::max<int64_t>(1, (static_cast<int64_t>(ph) * size.width + pw / 2) / pw));
  } else {
    p.height = size.height;
    p.width = static_cast<int>(std::max<int64_t>(1, (static_cast<int64_t>(pw) * size.height + ph / 2) / ph));
  }
  p.left = (size.width - p.width) / 2;
  p.top = (size.height - p.height) / 2;
  return p;
}

// The picture placed in the frame, rows bottom-up. The margin around it repeats the picture's
// outer rows and columns, so that the frame adds no edge the picture does not have.
void ToFrame(const imagecodec::Raster& picture, FrameSize size, Frame& frame) {
  imagecodec::Raster canvas;
  canvas.Create(size.width, size.height, 24, 0);
  const Placement p = PlacePicture(picture.width, picture.height, size);
  imagecodec::StretchToBgr(picture, 0, 0, picture.width, picture.height, canvas, p.left, p.top, p.width,
                           p.height);
  if (p.width > 0 && p.height > 0) {
    const int right = p.left + p.width;
    for (int y = p.top; y < p.top + p.height; ++y) {
      uint8_t* r = canvas.Row(y);
      for (int x = 0; x < p.left; ++x) std::copy_n(r + 3 * p.left, 3, r + 3 * x);
      for (int x = right; x < size.width; ++x) std::copy_n(r + 3 * (right - 1), 3, r + 3 * x);
    }
    const size_t used = static_cast<size_t>(size.width) * 3;
    for (int y = 0; y < p.top; ++y) std::copy_n(canvas.Row(p.top), used, canvas.Row(y));
    for (int y = p.top + p.height; y < size.height; ++y)
      std::copy_n(canvas.Row(p.top + p.height - 1), used, canvas.Row(y));
  }
  frame.header = Bgr24Header(size.width, size.height);
  const size_t row = RowBytes(size.width);
  frame.pixels.resize(frame.header.sizeImage);
  for (int y = 0; y < size.height; ++y)
    std::copy_n(canvas.Row(y), row, frame.pixels.data() + row * static_cast<size_t>(size.height - 1 - y));
}

class FileCamera : public CameraDevice {
 public:
  explicit FileCamera(DeviceInfo info) : info_(std::move(info)) {}
  ~FileCamera() override { detail::UntrackDevice(this); }

  const DeviceInfo& Info() const override { return info_; }
  std::vector<FrameSize> Formats() override { return FileCameraSizes(); }

  bool SetFormat(FrameSize size) override {
    const auto& sizes = FileCameraSizes();
    if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!(size == format_)) frame_.pixels.clear();
    format_ = size;
    return true;
  }
  FrameSize CurrentFormat() const override { return format_; }

  bool Start() override {
    std::lock_guard<std::mutex> guard(mutex_);
    running_ = true;
    return true;
  }
  void Stop() override {
    std::lock_guard<std::mutex> guard(mutex_);
    running_ = false;
  }

  bool LatestFrame(Frame& out) override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!running_ || Lost()) return false;
    if (frame_.pixels.empty()) {
      // A folder without pictures is looked at again at most once a second.
      const auto now = std::chrono::steady_clock::now();
      if (now < retryAfter_) return false;
      if (!Render()) {
        retryAfter_ = now + std::chrono::seconds(1);
        return false;
      }
    }
    out.header = frame_.header;
    out.pixels = frame_.pixels;
    return true;
  }

  bool SetPowerLineFrequency(int value) override { return value == 1 || value == 2; }

  void StillTaken() override {
    std::lock_guard<std::mutex> guard(mutex_);
    ++index_;
    frame_.pixels.clear();
  }

 private:
  // The picture at the current index, skipping files that are no pictures.
  bool Render() {
    const std::vector<fs::path> files = PictureFiles(info_.path);
    for (size_t tried = 0; tried < files.size(); ++tried) {
      const fs::path& file = files[(index_ + tried) % files.size()];
      imagecodec::Raster picture;
      if (!imagecodec::DecodeFile(file.string(), picture) || picture.IsEmpty()) continue;
      index_ = (index_ + tried) % files.size();
      ToFrame(picture, format_, frame_);
      return true;
    }
    return false;
  }

  DeviceInfo info_;
  std::mutex mutex_;
  FrameSize format_{1280, 1024};
  bool running_ = false;
  size_t index_ = 0;
  Frame frame_;
  std::chrono::steady_clock::time_point retryAfter_{};
};

// The chip of the image-file camera: answers the kind from the settings and logs every call.
class FileChip : public CameraChip {
 public:
  explicit FileChip(DeviceInfo info) : info_(std::move(info)) {
    log_ = plat::WideToUtf8(plat::AppProfile().GetString(L"Camera", L"ChipLog", L""));
  }
  bool Open() override {
    std::error_code ec;
    const bool ok = fs::is_directory(info_.path, ec);
    Log(ok ? "open" : "open failed");
    return ok;
  }
  int QueryKind() override {
    const int kind = plat::AppProfile().GetInt(L"Camera", L"ChipKind", 0);
    Log("kind " + std::to_string(kind));
    return kind == 1 || kind == 2 ? kind : 0;
  }
  bool SetLightProperty(int value) override {
    Log("light property 0x34 1 0x13 " + std::to_string(value));
    return true;
  }
  bool WriteRegister(unsigned reg, unsigned value) override {
    char line[64];
    std::snprintf(line, sizeof line, "register 0x%x 0x%x", reg, value);
    Log(line);
    return true;
  }

 private:
  void Log(const std::string& line) const {
    if (log_.empty()) return;
    std::ofstream out(log_, std::ios::app);
    out << line << '\n';
  }
  DeviceInfo info_;
  std::string log_;
};

}  // namespace

namespace detail {

std::optional<DeviceInfo> FileCameraDevice() {
  const std::string folder = FileCameraFolder();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  DeviceInfo info;
  info.displayName = LowerCase(kFilePrefix + plat::Utf8ToWide(folder));
  info.friendlyName = L"Image-file camera";
  info.path = folder;
  info.backend = Backend::File;
  return info;
}

std::unique_ptr<CameraDevice> OpenFileCamera(const DeviceInfo& info) {
  return std::make_unique<FileCamera>(info);
}

std::unique_ptr<CameraChip> OpenFileChip(const DeviceInfo& info) { return std::make_unique<FileChip>(info); }

}  // namespace detail
}  // namespace camera
