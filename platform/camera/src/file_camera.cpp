// The image-file camera: a folder of pictures standing in for a camera. The frame is the current
// picture scaled to the format; each still moves on to the next picture.
#include <algorithm>
#include <chrono>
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

// Scales a decoded picture to the frame size, rows bottom-up.
void ToFrame(const imagecodec::Raster& picture, FrameSize size, Frame& frame) {
  imagecodec::Raster canvas;
  canvas.Create(size.width, size.height, 24, 0);
  imagecodec::StretchToBgr(picture, 0, 0, picture.width, picture.height, canvas, 0, 0, size.width,
                           size.height);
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
