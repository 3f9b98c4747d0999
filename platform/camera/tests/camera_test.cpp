// The camera layer: the image-file camera, the scripted V4L2 backend, chips and device events.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "camera/camera.h"
#include "imagecodec/codec.h"
#include "plat/profile.h"
#include "plat/textconv.h"
#include "scripted_v4l2.h"
#include "temp_program_folder.h"

namespace {

namespace fs = std::filesystem;
using camera::FrameSize;

// A solid picture of one colour.
void WritePicture(const fs::path& file, int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  imagecodec::Raster image;
  // ASSERT_TRUE inside a helper leaves only the helper, so after a failure here the calling test
  // goes on without its picture.
  ASSERT_TRUE(image.Create(w, h, 24, 96));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Three bytes a pixel in the order blue, green, red: the colour arguments 0, 0, 255 make a
      // red picture.
      image.Row(y)[3 * x] = b;
      image.Row(y)[3 * x + 1] = g;
      image.Row(y)[3 * x + 2] = r;
    }
  imagecodec::EncodeOptions options;
  options.format = imagecodec::Format::Bmp;
  ASSERT_TRUE(imagecodec::SaveFile(image, file.string(), options));
}

// A blue picture whose top-left quarter (w / 4 x h / 4) is red.
void WriteMarkedPicture(const fs::path& file, int w, int h) {
  imagecodec::Raster image;
  ASSERT_TRUE(image.Create(w, h, 24, 96));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Integer division drops the remainder: a 1063 x 638 picture gets a mark of 265 x 159
      // pixels, slightly less than a true quarter.
      const bool red = x < w / 4 && y < h / 4;
      image.Row(y)[3 * x] = red ? 0 : 255;
      image.Row(y)[3 * x + 1] = 0;
      image.Row(y)[3 * x + 2] = red ? 255 : 0;
    }
  imagecodec::EncodeOptions options;
  options.format = imagecodec::Format::Bmp;
  ASSERT_TRUE(imagecodec::SaveFile(image, file.string(), options));
}

// Polls `pred` about every 10 ms, ms / 10 times (500 by default), and once more after the last
// pause, so that a condition met during that pause still counts. Time spent inside `pred` comes on
// top of the limit.
template <typename Pred>
bool WaitFor(Pred pred, int ms = 5000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// Gives each test its own folder with a profile and a picture folder, and has the camera layer
// talk to the scripted backend while the test runs.
class CameraLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::OpenAppProfile(folder_ / "profile.ini");
    // The capitals matter: display names are lower-cased, so a path rebuilt from a name would miss
    // this folder on a case-sensitive file system.
    pictures_ = folder_ / "My Cards";
    fs::create_directories(pictures_);
    plat::AppProfile().WriteString(L"Camera", L"ImageFolder", pictures_.wstring());
    camera::SetV4l2Seam(seam_);
  }
  void TearDown() override {
    camera::SetV4l2Seam(nullptr);
    plat::OpenAppProfile(folder_ / "other.ini");
  }
  // The display name the file camera must have: a fixed prefix and the folder path, all in lower
  // case. A folder /tmp/x/My Cards gives file#vid_fake&pid_0001#/tmp/x/my cards.
  std::wstring FileName() const { return camera::LowerCase(L"file#vid_fake&pid_0001#" + pictures_.wstring()); }

  TempProgramFolder folder_;
  fs::path pictures_;
  std::shared_ptr<ScriptedV4l2> seam_ = std::make_shared<ScriptedV4l2>();
};

TEST_F(CameraLayerTest, DeviceListKeepsRealPathsBesideLowerCaseNames) {
  seam_->Add(ScriptedV4l2::Usb(0, 0x0AC8, 0x342A));
  ScriptedCamera meta = ScriptedV4l2::Usb(1, 0x0AC8, 0x342A);
  meta.capture = false;  // the metadata node of the same camera
  seam_->Add(meta);
  const auto devices = camera::EnumerateDevices();
  // Three candidates give two entries, the capture node and then the picture folder; the metadata
  // node is left out.
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].displayName, L"usb#vid_0ac8&pid_342a#1-1#/dev/video0");
  EXPECT_EQ(devices[0].friendlyName, L"Scripted camera");
  EXPECT_EQ(devices[1].displayName, FileName());
  EXPECT_NE(devices[1].displayName.find(L"my cards"), std::wstring::npos);
  // The path keeps the capitals that the display name has lost, so the folder can still be opened.
  EXPECT_EQ(devices[1].path, pictures_.string());

  // Without its folder the file camera leaves the list and can't be opened by name either.
  fs::remove_all(pictures_);
  EXPECT_EQ(camera::EnumerateDevices().size(), 1u);
  EXPECT_FALSE(camera::OpenDevice(FileName()));
  // One extra letter must be enough to miss: a name has to match as a whole, not by its beginning.
  EXPECT_FALSE(camera::OpenDevice(camera::LowerCase(devices[0].displayName) + L"x"));
}

TEST_F(CameraLayerTest, FileCameraFolderDefaultsToOneInThePictureFolder) {
  const char* oldHome = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", folder_.Path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
  // An empty setting is what selects the default folder.
  plat::AppProfile().WriteString(L"Camera", L"ImageFolder", L"");
  EXPECT_EQ(camera::FileCameraFolder(), (folder_ / "Pictures/Pallwick camera").string());
  // The desktop's own setting for the picture folder wins over the plain "Pictures", and its $HOME
  // has to be expanded.
  folder_.WriteFile("config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(camera::FileCameraFolder(), (folder_ / "Bilder/Pallwick camera").string());
  setenv("HOME", savedHome.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(CameraLayerTest, FileCameraShowsEachPictureScaledAndMovesOnAtEveryStill) {
  WritePicture(pictures_ / "a.bmp", 320, 240, 0, 0, 255);
  // Sorts between the two pictures: the still taken after a.bmp must move on to c.bmp and not stop
  // at this file.
  std::ofstream(pictures_ / "b.txt") << "not a picture";
  WritePicture(pictures_ / "c.bmp", 100, 80, 0, 255, 0);
  auto device = camera::OpenDevice(FileName());
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Formats(), camera::FileCameraSizes());
  EXPECT_FALSE(device->SetFormat({1024, 768}));
  camera::Frame frame;
  EXPECT_FALSE(device->LatestFrame(frame)) << "no frame before the start";
  ASSERT_TRUE(device->Start());

  // Each step changes the size of the running device, reads a frame and takes a still. The stills
  // move from the red a.bmp to the green c.bmp and then wrap round to a.bmp, hence red, green,
  // red.
  const struct {
    FrameSize size;
    uint8_t green, red;
  } steps[] = {{{640, 480}, 0, 255}, {{1600, 1200}, 255, 0}, {{1280, 800}, 0, 255}};
  for (const auto& step : steps) {
    ASSERT_TRUE(device->SetFormat(step.size));
    ASSERT_TRUE(device->LatestFrame(frame));
    EXPECT_EQ(frame.header.width, step.size.width);
    EXPECT_EQ(frame.header.height, step.size.height);
    ASSERT_EQ(frame.pixels.size(), frame.header.sizeImage);
    EXPECT_EQ(frame.header.sizeImage, camera::RowBytes(step.size.width) * static_cast<uint32_t>(step.size.height));
    // Rows are stored bottom row first, so the last three bytes are the top right pixel. This
    // needs rows without padding: the widths 640, 1600 and 1280 make 1920, 4800 and 3840 bytes,
    // all multiples of four.
    const size_t last = frame.pixels.size() - 3;
    EXPECT_EQ(frame.pixels[last + 1], step.green);
    EXPECT_EQ(frame.pixels[last + 2], step.red);
    device->StillTaken();
  }
}

// A picture of other proportions than the frame is scaled as a whole, centred, and the margin
// repeats its outer rows and columns: stretched to the frame, a card came out squeezed, and the
// capture dialog, which keeps only the middle 800 of 1024 rows, cut off its top and bottom lines.
TEST_F(CameraLayerTest, FileCameraKeepsThePicturesProportions) {
  // The marks follow from the smaller of the two scale factors. For 200 x 100 in 1280 x 1024 that
  // is min(6.4, 10.24) = 6.4: the picture becomes 1280 x 640, its top margin is (1024 - 640) / 2 =
  // 192, and the 50 x 25 mark ends at column 320 and row 192 + 160.
  const struct {
    int w, h;
    FrameSize size;
    int markRight, markBottom;  // where the red quarter ends in the frame
  } cases[] = {
      {200, 100, {1280, 1024}, 320, 192 + 160},  // wide: 1280 x 640 from row 192
      {100, 200, {1280, 1024}, 384 + 128, 256},  // tall: 512 x 1024 from column 384
      {1063, 638, {1600, 1200}, 400, 120 + 240}, // a card photo: 1600 x 960 from row 120
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // Emptied for each case, so that the newly opened device finds this one picture and no card of
    // the case before.
    fs::remove_all(pictures_);
    fs::create_directories(pictures_);
    WriteMarkedPicture(pictures_ / "card.bmp", c.w, c.h);
    auto device = camera::OpenDevice(FileName());
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->SetFormat(c.size));
    ASSERT_TRUE(device->Start());
    camera::Frame frame;
    ASSERT_TRUE(device->LatestFrame(frame));
    ASSERT_EQ(frame.header.width, c.size.width);
    ASSERT_EQ(frame.header.height, c.size.height);
    const size_t row = camera::RowBytes(c.size.width);
    // Row y from the top is stored as row height - 1 - y. The lambda also checks that the pixel is
    // pure red or pure blue, so scaling that blends neighbouring pixels fails here.
    auto red = [&](int x, int y) {  // counted from the top left
      const uint8_t* p = frame.pixels.data() + row * static_cast<size_t>(c.size.height - 1 - y) + 3 * static_cast<size_t>(x);
      EXPECT_TRUE((p[0] == 0 && p[2] == 255) || (p[0] == 255 && p[2] == 0)) << "a pure colour at " << x << "," << y;
      return p[2] == 255;
    };
    const int w = c.size.width, h = c.size.height;
    // The probes keep two pixels away from the edge because the mark is rounded: 265 columns of
    // the 1063 wide card, scaled by 1600 / 1063, end near column 398.9 and not at 400.
    EXPECT_TRUE(red(c.markRight - 2, c.markBottom - 2));
    EXPECT_FALSE(red(c.markRight + 2, c.markBottom - 2));
    EXPECT_FALSE(red(c.markRight - 2, c.markBottom + 2));
    EXPECT_TRUE(red(0, 0)) << "the margin repeats the picture's corner";
    // The other three corners are blue, which fails if the picture is mirrored or upside down.
    EXPECT_FALSE(red(0, h - 1));
    EXPECT_FALSE(red(w - 1, 0));
    EXPECT_FALSE(red(w - 1, h - 1));
  }
}

TEST_F(CameraLayerTest, ScriptedStreamDeliversBottomUpFramesAndSizes) {
  seam_->Add(ScriptedV4l2::Usb(0, 0x0AC8, 0x3420));
  auto device = camera::OpenDevice(L"usb#vid_0ac8&pid_3420#1-1#/dev/video0");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Formats(), (std::vector<FrameSize>{{640, 480}, {1280, 1024}, {1600, 1200}}));
  // The scripted driver answers an unknown size with its first one, 640 x 480, and reports
  // success; the backend has to compare the answer with what it asked for.
  EXPECT_FALSE(device->SetFormat({1280, 800})) << "a size the driver changes is refused";
  ASSERT_TRUE(device->SetFormat({1280, 1024}));
  ASSERT_TRUE(device->Start());
  camera::Frame frame;
  ASSERT_TRUE(WaitFor([&] { return device->LatestFrame(frame); }));
  ASSERT_EQ(frame.header.width, 1280);
  ASSERT_EQ(frame.header.height, 1024);
  const size_t row = camera::RowBytes(1280);
  // Three corners and an inner point. At (1279, 0) the pattern is blue 249, green 0, red 255, so a
  // flipped, mirrored or shifted frame doesn't match.
  for (auto [x, y] : {std::pair{0, 0}, {1279, 0}, {5, 17}, {1279, 1023}}) {
    uint8_t want[3];
    ScriptedV4l2::Pattern(x, y, want);
    const uint8_t* got = frame.pixels.data() + row * static_cast<size_t>(1023 - y) + 3 * static_cast<size_t>(x);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(want, want + 3)) << x << "," << y;
  }
  ASSERT_TRUE(device->SetFormat({640, 480}));
  // Waits for the width as well, since a frame of the old size may still be delivered after the
  // change.
  ASSERT_TRUE(WaitFor([&] { return device->LatestFrame(frame) && frame.header.width == 640; }));
  EXPECT_EQ(frame.header.sizeImage, 640u * 480u * 3u);
  device->Stop();
  const auto calls = seam_->Calls();
  // Two of each: the size change stops the running stream and starts it again, and Stop ends the
  // second run.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "STREAMON"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "STREAMOFF"), 2);
}

TEST_F(CameraLayerTest, PowerLineFrequencyAndChipRequests) {
  seam_->Add(ScriptedV4l2::Usb(0, 0x0AC8, 0x3420));
  const std::wstring name = L"usb#vid_0ac8&pid_3420#1-1#/dev/video0";
  auto device = camera::OpenDevice(name);
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->SetPowerLineFrequency(2));
  // The control number is printed from the kernel's constant in the format of the scripted log.
  EXPECT_EQ(seam_->Calls().back(), "S_CTRL 0x" + [] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", V4L2_CID_POWER_LINE_FREQUENCY);
    return std::string(hex);
  }() + " 2");

  auto chip = camera::OpenChip(name);
  ASSERT_TRUE(chip);
  // The log starts afresh, so the calls counted below belong to the chip and not to the device
  // opened above.
  seam_->ClearCalls();
  EXPECT_FALSE(chip->SetLightProperty(2)) << "no extension unit configured";
  EXPECT_FALSE(chip->WriteRegister(0xB030, 0x20));
  EXPECT_TRUE(seam_->Calls().empty());
  // Written while the chip is already open: the settings must be looked up when a call needs them,
  // not once in OpenChip.
  plat::AppProfile().WriteInt(L"Camera", L"LightUnit", 4);
  plat::AppProfile().WriteInt(L"Camera", L"LightSelector", 3);
  plat::AppProfile().WriteInt(L"Camera", L"RegisterUnit", 4);
  plat::AppProfile().WriteInt(L"Camera", L"RegisterSelector", 9);
  EXPECT_TRUE(chip->SetLightProperty(2));
  EXPECT_TRUE(chip->WriteRegister(0xB086, 0x22));
  // With no ChipKind in the profile the kind is 0, and asking for it adds no call to the log.
  EXPECT_EQ(chip->QueryKind(), 0);
  const auto calls = seam_->Calls();
  ASSERT_EQ(calls.size(), 3u);
  // The node is opened by the first request that needs it and stays open for the second, hence a
  // single open.
  EXPECT_EQ(calls[0], "open /dev/video0");
  // Three 32-bit values, low byte first: 1, 0x13 and the argument 2.
  EXPECT_EQ(calls[1], "UVC unit 4 selector 3 query 1 data 01 00 00 00 13 00 00 00 02 00 00 00");
  // The register address goes low byte first, 0xB086 as 86 b0, and the value 0x22 follows in one
  // byte.
  EXPECT_EQ(calls[2], "UVC unit 4 selector 9 query 1 data 86 b0 22");
}

TEST_F(CameraLayerTest, FileChipLogsEveryCallToTheNamedLog) {
  const fs::path log = folder_ / "chip.log";
  plat::AppProfile().WriteString(L"Camera", L"ChipLog", log.wstring());
  plat::AppProfile().WriteInt(L"Camera", L"ChipKind", 2);
  auto chip = camera::OpenChip(FileName());
  ASSERT_TRUE(chip);
  EXPECT_TRUE(chip->Open());
  EXPECT_EQ(chip->QueryKind(), 2);
  EXPECT_TRUE(chip->SetLightProperty(0));
  EXPECT_TRUE(chip->WriteRegister(0xB030, 0x20));
  // Read while the chip is still open, so each call must have reached the file by the time it
  // returns.
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"open", "kind 2", "light property 0x34 1 0x13 0",
                                             "register 0xb030 0x20"}));
  // The log belongs in the named file alone; anything found in the picture folder fails the test.
  for (const auto& entry : fs::directory_iterator(pictures_)) ADD_FAILURE() << entry.path();
}

TEST_F(CameraLayerTest, RemovalMarksTheOpenDeviceLostOnceAndReturnIsAnnounced) {
  const int usb = seam_->Add(ScriptedV4l2::Usb(0, 0x0AC8, 0x3420));
  const std::wstring usbName = L"usb#vid_0ac8&pid_3420#1-1#/dev/video0";
  // Guards `events`, which the watch's callback fills while the test polls it.
  std::mutex m;
  std::vector<std::pair<camera::DeviceEvent::Kind, std::wstring>> events;
  camera::DeviceWatch watch([&](const camera::DeviceEvent& e) {
    std::lock_guard<std::mutex> guard(m);
    events.emplace_back(e.kind, e.displayName);
  });
  // Waits until the event has been seen exactly once. A duplicate that arrives between two polls
  // takes the count past 1, and the wait then fails.
  auto seen = [&](camera::DeviceEvent::Kind kind, const std::wstring& name) {
    return WaitFor([&] {
      std::lock_guard<std::mutex> guard(m);
      return std::count(events.begin(), events.end(), std::pair{kind, name}) == 1;
    });
  };
  for (const std::wstring& name : {usbName, FileName()}) {
    SCOPED_TRACE(plat::WideToUtf8(name));
    auto device = camera::OpenDevice(name);
    ASSERT_TRUE(device);
    std::atomic<int> lost{0};
    device->SetLostHandler([&] { ++lost; });
    ASSERT_TRUE(device->Start());
    const bool isFile = name == FileName();
    if (isFile) {
      // Renaming takes the folder away and keeps it for the return below.
      fs::rename(pictures_, folder_ / "away");
    } else {
      seam_->Unplug(usb);  // the capture thread and udev both notice
    }
    EXPECT_TRUE(seen(camera::DeviceEvent::Removed, name));
    EXPECT_TRUE(WaitFor([&] { return lost == 1; }));
    // Leaves time for a second notice to arrive; without the pause a handler called twice could go
    // unseen.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(device->Lost());
    if (isFile) {
      fs::rename(folder_ / "away", pictures_);
    } else {
      seam_->Plug(usb);
    }
    EXPECT_TRUE(seen(camera::DeviceEvent::Arrived, name));
    // The return is tested with a newly opened device under the same name; the lost one is not
    // used again.
    auto again = camera::OpenDevice(name);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->Lost());
  }
}

}  // namespace
