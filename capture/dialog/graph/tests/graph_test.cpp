// The capture graph over the image-file camera and scripted V4L2 cameras.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "graph/capture_graph.h"
#include "graph/still_image.h"
#include "imagecodec/codec.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "scripted_v4l2.h"
#include "temp_program_folder.h"

namespace {

namespace fs = std::filesystem;
using capture::CCaptureGraphCore;

// Writes a 64 x 48 BMP of one colour, given in the blue, green, red order of the pixels. A failed
// ASSERT leaves only this helper, while the calling test runs on with the failure recorded.
void WritePicture(const fs::path& file, uint8_t b, uint8_t g, uint8_t r) {
  imagecodec::Raster image;
  ASSERT_TRUE(image.Create(64, 48, 24, 96));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      image.Row(y)[3 * x] = b;
      image.Row(y)[3 * x + 1] = g;
      image.Row(y)[3 * x + 2] = r;
    }
  imagecodec::EncodeOptions options;
  options.format = imagecodec::Format::Bmp;
  ASSERT_TRUE(imagecodec::SaveFile(image, file.string(), options));
}

// Polls every 10 ms, so the default 5000 means 500 tries. The last call after the loop catches a
// condition that came true during the final sleep.
template <typename Pred>
bool WaitFor(Pred pred, int ms = 5000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// Keeps the two kinds of message apart. Posted ones are locked because a test polls for them while
// the graph is running; sent ones are read without a lock, which relies on them arriving within a
// call to HandleGraphEvents on the test's own thread.
class RecordingWindow : public capture::IGraphEventWindow {
 public:
  void PostGraphMessage(unsigned message) override {
    std::lock_guard<std::mutex> guard(mutex);
    posted.push_back(message);
  }
  void SendGraphMessage(unsigned message) override { sent.push_back(message); }
  int Posted(unsigned message) {
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(std::count(posted.begin(), posted.end(), message));
  }
  std::mutex mutex;
  std::vector<unsigned> posted;
  std::vector<unsigned> sent;
};

// Gives each test its own program folder, profile, picture folder, scripted V4L2 layer and message
// recorder. No cameras or pictures exist until a test adds them.
class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The XML settings and the stills are looked up in this folder by the tests, so it has to be
    // the working folder while the graph runs.
    fs::current_path(folder_.Path());
    plat::OpenAppProfile(folder_ / "profile.ini");
    pictures_ = folder_ / "Pictures";
    plat::AppProfile().WriteString(L"Camera", L"ImageFolder", pictures_.wstring());
    camera::SetV4l2Seam(seam_);
  }
  void TearDown() override {
    camera::SetV4l2Seam(nullptr);
    // Leaves the temporary folder before folder_ is destroyed, so the next test does not start in
    // a deleted directory.
    fs::current_path(old_);
    plat::OpenAppProfile(folder_ / "other.ini");
  }
  // Writes the list of name fragments by which cameras are chosen; their order decides the order
  // of the matches.
  void Pids(const std::vector<const char*>& pids) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<device>";
    for (std::string pid : pids) {
      // A bare ampersand is not valid XML. The search resumes one past each hit, so the ampersand
      // of the inserted entity is not escaped again: vid_fake&pid_0001 becomes
      // vid_fake&amp;pid_0001.
      for (size_t at = pid.find('&'); at != std::string::npos; at = pid.find('&', at + 1)) pid.replace(at, 1, "&amp;");
      xml += "<pid>" + pid + "</pid>";
    }
    folder_.WriteFile("DeviceSel.xml", xml + "</device>");
  }
  // The red byte tells the two apart: 200 in the first picture and 0 in the second.
  void Pictures() {
    fs::create_directories(pictures_);
    WritePicture(pictures_ / "1.bmp", 0, 0, 200);
    WritePicture(pictures_ / "2.bmp", 0, 200, 0);
  }
  // The name contains the picture folder, which is known only at run time, and is lower-cased as
  // the graph's display names are.
  std::wstring FileName() const { return camera::LowerCase(L"file#vid_fake&pid_0001#" + pictures_.wstring()); }

  TempProgramFolder folder_;
  fs::path old_;
  fs::path pictures_;
  std::shared_ptr<ScriptedV4l2> seam_ = std::make_shared<ScriptedV4l2>();
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  // Initialised from reporter_, so it must stay declared after it.
  plat::ScopedReporter scoped_{reporter_};
};

// Walks the match table through its limits: case is ignored, a camera is listed once for each pid
// it matches, and devices beyond the tenth are not considered. That is why the fragments #1-11#
// and #1-12#, which name the eleventh and twelfth cameras, find nothing. Only that failure reports
// a message; having no device or no pid list fails silently.
TEST_F(GraphTest, CamerasAreMatchedByPidIgnoringCase) {
  const struct {
    const char* label;
    int usbCameras;              // vid_0ac8&pid_3420, _3421, ... then one vid_046d&pid_0825
    bool filePictures;
    std::vector<const char*> pids;
    int result;
    std::vector<std::wstring> matched;  // display names, in table order
    const wchar_t* message;
  } cases[] = {
      {"upper-case pid", 0, true, {"VID_FAKE&PID_0001"}, 0, {L"file"}, nullptr},
      {"one of two cameras", 1, false, {"vid_0ac8&pid_342"}, 0,
       {L"usb#vid_0ac8&pid_3420#1-1#/dev/video0"}, nullptr},
      {"two pids in one name", 1, false, {"PID_3420", "vid_0ac8"}, 0,
       {L"usb#vid_0ac8&pid_3420#1-1#/dev/video0", L"usb#vid_0ac8&pid_3420#1-1#/dev/video0"}, nullptr},
      {"twelve devices: ten kept", 12, false, {"vid_0ac8&pid_34"}, 0,
       {L"/dev/video0", L"/dev/video1", L"/dev/video2", L"/dev/video3", L"/dev/video4", L"/dev/video5",
        L"/dev/video6", L"/dev/video7", L"/dev/video8", L"/dev/video9"}, nullptr},
      {"twelve devices: the last two ignored", 12, false, {"#1-11#", "#1-12#"}, -1, {}, L"没有找到合适的设备！"},
      {"no device", 0, false, {"vid_0ac8"}, -1, {}, nullptr},
      {"no pid list", 1, false, {}, -1, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh layer for each case, so cameras from the previous case do not carry over.
    seam_ = std::make_shared<ScriptedV4l2>();
    camera::SetV4l2Seam(seam_);
    for (int i = 0; i < c.usbCameras; ++i)
      seam_->Add(ScriptedV4l2::Usb(i, 0x0AC8, 0x3420 + static_cast<unsigned>(i)));
    // A second camera that no fragment in the table matches, to show that the list really filters.
    if (c.usbCameras == 1) seam_->Add(ScriptedV4l2::Usb(1, 0x046D, 0x0825));
    fs::remove_all(pictures_);
    if (c.filePictures) Pictures();
    fs::remove(folder_ / "DeviceSel.xml");
    if (!c.pids.empty()) Pids(c.pids);
    // Reports from the previous case would otherwise count against this one.
    reporter_->Clear();

    CCaptureGraphCore graph;
    ASSERT_EQ(graph.CreateGraph(), 0);
    EXPECT_EQ(graph.EnumerateCameras(), c.result);
    ASSERT_EQ(graph.MatchedCount(), static_cast<int>(c.matched.size()));
    std::array<std::wstring, CCaptureGraphCore::kMaxCameras> names;
    EXPECT_EQ(graph.GetCameraNames(names), static_cast<int>(c.matched.size()));
    if (c.message) {
      EXPECT_EQ(reporter_->Texts(), std::vector<std::wstring>{c.message});
    } else {
      EXPECT_TRUE(reporter_->Texts().empty());
    }
    // The remaining checks need at least one matched camera.
    if (c.result < 0) continue;
    ASSERT_EQ(graph.BindFirstCamera(), 0);
    const std::wstring current = graph.GetCurrentDisplayName();
    EXPECT_EQ(current, camera::LowerCase(current));
    // The table's word file stands for the name built from the run's own picture folder.
    const std::wstring want = c.matched[0] == L"file" ? FileName() : c.matched[0];
    EXPECT_NE(current.find(want), std::wstring::npos) << plat::WideToUtf8(current);
    for (size_t i = 1; i < c.matched.size(); ++i) {
      // Cameras are numbered from 1, so the second match is selected with 2.
      EXPECT_EQ(graph.SelectCamera(static_cast<int>(i) + 1), 0);
      EXPECT_NE(graph.GetCurrentDisplayName().find(c.matched[i]), std::wstring::npos) << i;
    }
    // Both ends of the range are refused: with ten matches, 11 and 0 fail.
    EXPECT_LT(graph.SelectCamera(static_cast<int>(c.matched.size()) + 1), 0);
    EXPECT_LT(graph.SelectCamera(0), 0);
  }
}

// The size must sit under a result element and be one the camera offers. Without a file, with
// another root element or with the unlisted 1024 x 768, the graph settles on 1600 x 1200. Element
// order matters too: height before width gives 1280 x 800, the same as an empty result.
TEST_F(GraphTest, DisplayModeChoosesTheFormat) {
  Pictures();
  Pids({"vid_fake&pid_0001"});
  const struct {
    const char* xml;  // nullptr: no DisplayMode.xml
    int width, height;
  } cases[] = {
      {nullptr, 1600, 1200},
      {"<other><lWidth>640</lWidth><lHeight>480</lHeight></other>", 1600, 1200},
      {"<result><lWidth>640</lWidth><lHeight>480</lHeight></result>", 640, 480},
      {"<result><ExclusiveDevice>0</ExclusiveDevice><lWidth>1280</lWidth><lHeight>1024</lHeight></result>", 1280, 1024},
      {"<result><lHeight>1024</lHeight><lWidth>1280</lWidth></result>", 1280, 800},
      {"<result></result>", 1280, 800},
      {"<result><lWidth>1024</lWidth><lHeight>768</lHeight></result>", 1600, 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml ? c.xml : "no file");
    // Removed each time, so a case without XML does not read the file of the case before.
    fs::remove(folder_ / "DisplayMode.xml");
    if (c.xml) folder_.WriteFile("DisplayMode.xml", c.xml);
    CCaptureGraphCore graph;
    ASSERT_EQ(graph.BuildGraph(), 0);
    int w = 0, h = 0;
    camera::BitmapInfoHeader header;
    graph.GetConnectedFormat(w, h, header);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // Rows are counted with their padding; at 640 x 480 this is 1920 * 480 = 921600 bytes.
    EXPECT_EQ(header.sizeImage, camera::RowBytes(w) * static_cast<uint32_t>(h));
    EXPECT_FLOAT_EQ(graph.AspectRatio(), static_cast<float>(c.width) / static_cast<float>(c.height));
    // The picture-file camera has a frame ready right after BuildGraph, so no waiting is needed
    // here.
    EXPECT_EQ(graph.GrabCurrentBuffer().size(), header.sizeImage);
  }
}

// Writes the whole frame as a BMP for the oracle.
void WriteFrame(const fs::path& file, const std::vector<uint8_t>& pixels, const camera::BitmapInfoHeader& h) {
  std::ofstream out(file, std::ios::binary);
  // Two letters and three 4-byte fields make 14 bytes, and the 40-byte info header brings the
  // pixel offset to 54.
  const uint32_t size = 54 + h.sizeImage, zero = 0, offset = 54;
  out.write("BM", 2);
  out.write(reinterpret_cast<const char*>(&size), 4);
  out.write(reinterpret_cast<const char*>(&zero), 4);
  out.write(reinterpret_cast<const char*>(&offset), 4);
  out.write(reinterpret_cast<const char*>(&h), 40);
  out.write(reinterpret_cast<const char*>(pixels.data()), h.sizeImage);
}

// Saves a still from a scripted USB camera and has an external Python script compare it with the
// uncropped frame, so the expected pixels do not come from the code being tested.
TEST_F(GraphTest, StillsAreCroppedAsPillowCropsAndResizes) {
  seam_->Add(ScriptedV4l2::Usb(0, 0x0AC8, 0x3460));
  Pids({"vid_0ac8&pid_346"});
  // Sizes are 54 header bytes plus the pixels kept: 1280 * 3 * 800 = 3072000, 1600 * 3 * 1000 =
  // 4800000 and, uncropped, 640 * 3 * 480 = 921600.
  const struct {
    int width, height;
    int side;
    uintmax_t fileSize;
  } cases[] = {{1280, 1024, 0, 3'072'054}, {1600, 1200, 1, 4'800'054}, {640, 480, 0, 921'654}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Width is written before height, since the reverse order would not select the requested size.
    folder_.WriteFile("DisplayMode.xml", "<result><lWidth>" + std::to_string(c.width) + "</lWidth><lHeight>" +
                                             std::to_string(c.height) + "</lHeight></result>");
    CCaptureGraphCore graph;
    ASSERT_EQ(graph.BuildGraph(), 0);
    std::vector<uint8_t> pixels;
    // The buffer can be empty until the camera delivers its first frame. The lambda keeps the one
    // that ended the wait.
    ASSERT_TRUE(WaitFor([&] { return !(pixels = graph.GrabCurrentBuffer()).empty(); }));
    int w = 0, h = 0;
    camera::BitmapInfoHeader header;
    graph.GetConnectedFormat(w, h, header);
    ASSERT_EQ(w, c.width);
    ASSERT_TRUE(graph.SaveStill(pixels, c.side, header));
    // Side 0 is saved as cardjpg1.bmp and side 1 as cardjpg2.bmp.
    const fs::path still = folder_ / (c.side == 0 ? "cardjpg1.bmp" : "cardjpg2.bmp");
    EXPECT_EQ(fs::file_size(still), c.fileSize);
    WriteFrame(folder_ / "frame.bmp", pixels, header);
    const std::string command = std::string("/usr/bin/python3 ") + STILL_ORACLE + " '" +
                                (folder_ / "frame.bmp").string() + "' '" + still.string() + "'";
    // The script signals a match by exiting with status 0.
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

// A frame that fails a check must leave the earlier still intact. Each case breaks one condition:
// the buffer is one byte short, the header's byte count covers 800 of 1024 rows, it is only 100
// bytes, or the depth is 32 bits.
TEST_F(GraphTest, ShortFramesWriteNothing) {
  // 3840 * 1024 = 3932160 bytes, a full frame at 1280 x 1024.
  std::vector<uint8_t> pixels(camera::RowBytes(1280) * 1024, 7);
  folder_.WriteFile("cardjpg1.bmp", "earlier still");
  const struct {
    const char* label;
    camera::BitmapInfoHeader header;
    size_t size;
  } cases[] = {
      {"buffer shorter than the byte count", camera::Bgr24Header(1280, 1024), pixels.size() - 1},
      {"byte count short of the crop rows", [] {
         auto h = camera::Bgr24Header(1280, 1024);
         h.sizeImage = camera::RowBytes(1280) * 800;
         return h;
       }(), pixels.size()},
      {"byte count short of the picture", [] {
         auto h = camera::Bgr24Header(1600, 1200);
         h.sizeImage = 100;
         return h;
       }(), pixels.size()},
      {"not 24-bit", [] {
         auto h = camera::Bgr24Header(640, 480);
         h.bitCount = 32;
         return h;
       }(), pixels.size()},
  };
  // No graph is built, because SaveStill takes the pixels and the header as arguments.
  CCaptureGraphCore graph;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> frame(pixels.begin(), pixels.begin() + static_cast<long>(c.size));
    EXPECT_FALSE(graph.SaveStill(frame, 0, c.header));
    EXPECT_EQ(folder_.ReadFile("cardjpg1.bmp"), "earlier still");
  }
  // The frame itself is acceptable here; only side 2 is out of range.
  EXPECT_FALSE(graph.SaveStill(pixels, 2, camera::Bgr24Header(640, 480)));
  EXPECT_FALSE(fs::exists(folder_ / "cardjpg3.bmp"));
  // Stills go through an atomic file write, so a leftover temporary file would show that a refused
  // save had started writing.
  for (const auto& entry : fs::directory_iterator(folder_.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Saving is what advances the camera, and after the last picture it returns to the first. With two
// pictures, three stills give red values of 200, 0 and 200.
TEST_F(GraphTest, FileCameraMovesToTheNextPictureAfterEachStill) {
  Pictures();
  Pids({"vid_fake&pid_0001"});
  folder_.WriteFile("DisplayMode.xml", "<result><lWidth>640</lWidth><lHeight>480</lHeight></result>");
  CCaptureGraphCore graph;
  ASSERT_EQ(graph.BuildGraph(), 0);
  int w = 0, h = 0;
  camera::BitmapInfoHeader header;
  graph.GetConnectedFormat(w, h, header);
  std::vector<int> reds;
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> pixels = graph.GrabCurrentBuffer();
    ASSERT_EQ(pixels.size(), header.sizeImage);
    // Byte 2 is the red of the first pixel in memory, as pixels are stored blue, green, red.
    reds.push_back(pixels[2]);
    ASSERT_TRUE(graph.SaveStill(pixels, 0, header));
  }
  EXPECT_EQ(reds, (std::vector<int>{200, 0, 200}));
}

// A card photo in the picture folder reaches the still whole: its first and last rows (red and
// green bands) lie inside the rows the still keeps of a 1024-row frame, at every size.
TEST_F(GraphTest, FileCameraCardKeepsItsTopAndBottomInTheStill) {
  fs::create_directories(pictures_);
  {
    imagecodec::Raster card;
    ASSERT_TRUE(card.Create(170, 102, 24, 96));
    for (int y = 0; y < 102; ++y)
      for (int x = 0; x < 170; ++x) {
        uint8_t* p = card.Row(y) + 3 * x;
        // Rows 6 to 95 are blue, rows 96 to 101 green and rows 0 to 5 red, so each edge band is
        // six rows high.
        p[0] = y >= 6 && y < 96 ? 255 : 0;
        p[1] = y >= 96 ? 255 : 0;
        p[2] = y < 6 ? 255 : 0;
      }
    imagecodec::EncodeOptions options;
    options.format = imagecodec::Format::Bmp;
    ASSERT_TRUE(imagecodec::SaveFile(card, (pictures_ / "card.bmp").string(), options));
  }
  Pids({"vid_fake&pid_0001"});
  // Spelling out the type of the first pair lets the plain braces after it convert to the same
  // type.
  for (const auto& [width, height] : {std::pair{1280, 1024}, {1600, 1200}, {640, 480}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    folder_.WriteFile("DisplayMode.xml", "<result><lWidth>" + std::to_string(width) + "</lWidth><lHeight>" +
                                             std::to_string(height) + "</lHeight></result>");
    CCaptureGraphCore graph;
    ASSERT_EQ(graph.BuildGraph(), 0);
    int w = 0, h = 0;
    camera::BitmapInfoHeader header;
    graph.GetConnectedFormat(w, h, header);
    const std::vector<uint8_t> pixels = graph.GrabCurrentBuffer();
    ASSERT_TRUE(graph.SaveStill(pixels, 0, header));
    imagecodec::Raster still;
    ASSERT_TRUE(imagecodec::DecodeFile((folder_ / "cardjpg1.bmp").string(), still));
    int red = 0, green = 0;
    for (int y = 0; y < still.height; ++y) {
      // One sample per row in the middle column is enough, because the bands run across the whole
      // card.
      const uint8_t* p = still.Row(y) + 3 * (still.width / 2);
      // Adds 1 for each row whose red byte is exactly 255. The blue and green parts of the card
      // have red 0 and do not count.
      red += p[2] == 255;
      green += p[1] == 255;
    }
    EXPECT_GT(red, 0) << "the card's top was cut off";
    EXPECT_GT(green, 0) << "the card's bottom was cut off";
  }
}

// Changes size and camera on a running graph, and expects the format, the aspect ratio and the
// delivered frames to follow.
TEST_F(GraphTest, PowerLineAndFormatChanges) {
  seam_->Add(ScriptedV4l2::Usb(0, 0x0AC8, 0x3430));
  Pictures();
  // The order of the list makes the USB camera number 1 and the picture folder number 2.
  Pids({"vid_0ac8&pid_343", "vid_fake&pid_0001"});
  CCaptureGraphCore graph;
  ASSERT_EQ(graph.BuildGraph(), 0);
  EXPECT_TRUE(graph.SetPowerLineFrequency(2));
  char want[40];
  std::snprintf(want, sizeof want, "S_CTRL 0x%x 2", V4L2_CID_POWER_LINE_FREQUENCY);
  // Value 2 is V4L2's setting for 60 Hz. It must reach the driver as the last recorded call.
  EXPECT_EQ(seam_->Calls().back(), want);

  const struct {
    int camera;
    camera::FrameSize size;
  } steps[] = {{1, {640, 480}}, {1, {1600, 1200}}, {2, {1280, 800}}, {2, {640, 480}}, {1, {1280, 1024}}};
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.camera) + ": " + std::to_string(s.size.width));
    // Switches only when the current name does not already start with the wanted kind, so some
    // steps change the size alone and others change the camera first.
    if (graph.GetCurrentDisplayName().find(s.camera == 1 ? L"usb#" : L"file#") != 0) {
      ASSERT_EQ(graph.SelectCamera(s.camera), 0);
    }
    ASSERT_EQ(graph.ApplyResolution(s.size), 0);
    int w = 0, h = 0;
    camera::BitmapInfoHeader header;
    graph.GetConnectedFormat(w, h, header);
    EXPECT_EQ(w, s.size.width);
    EXPECT_EQ(h, s.size.height);
    EXPECT_FLOAT_EQ(graph.AspectRatio(), static_cast<float>(w) / static_cast<float>(h));
    camera::Frame frame;
    // A frame of the old size may still be waiting. Neighbouring steps differ in width, so the
    // width is enough to recognise a new one.
    ASSERT_TRUE(WaitFor([&] { return graph.LatestFrame(frame) && frame.header.width == w; }));
    EXPECT_EQ(frame.header.height, h);
  }
}

// Takes the camera away and brings it back, once as a USB device and once as a picture folder. The
// loss must reach the window as a single sent message however often events are handled, and the
// graph must deliver frames again after Release and BuildGraph.
TEST_F(GraphTest, UnpluggingSendsDeviceLostOnceAndPluggingInRebuilds) {
  const int usb = seam_->Add(ScriptedV4l2::Usb(0, 0x0AC8, 0x3420));
  Pictures();
  for (const char* pid : {"vid_0ac8&pid_342", "vid_fake&pid_0001"}) {
    SCOPED_TRACE(pid);
    Pids({pid});
    const bool isFile = std::string(pid).find("fake") != std::string::npos;
    // Declared before the graph, so it is destroyed after it and the pointer given to
    // SetEventWindow stays valid throughout.
    RecordingWindow window;
    CCaptureGraphCore graph;
    ASSERT_EQ(graph.BuildGraph(), 0);
    ASSERT_EQ(graph.SetEventWindow(&window), 0);
    // Frames must be flowing first, so that the loss happens to a working camera.
    ASSERT_TRUE(WaitFor([&] { return !graph.GrabCurrentBuffer().empty(); }));

    if (isFile) {
      // Renaming the folder is the picture camera's form of unplugging.
      fs::rename(pictures_, folder_ / "away");
    } else {
      seam_->Unplug(usb);
    }
    ASSERT_TRUE(WaitFor([&] { return window.Posted(capture::WM_GRAPHNOTIFY) > 0; }));
    // Leaves time for further loss notices to pile up, so the check that only one message is sent
    // also covers repeats.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(graph.HandleGraphEvents(&window), 0);
    EXPECT_EQ(window.sent, std::vector<unsigned>{capture::WM_CAPTUREDEVICELOST});
    // A second call still succeeds but has nothing new to send.
    EXPECT_EQ(graph.HandleGraphEvents(&window), 0);
    EXPECT_EQ(window.sent.size(), 1u);

    if (isFile) {
      fs::rename(folder_ / "away", pictures_);
    } else {
      seam_->Plug(usb);
    }
    // The return is announced exactly once, as a posted message; rebuilding is left to the
    // receiver.
    ASSERT_TRUE(WaitFor([&] { return window.Posted(capture::WM_DEVICECHANGE) == 1; }));
    graph.Release();
    ASSERT_EQ(graph.BuildGraph(), 0);
    EXPECT_TRUE(WaitFor([&] { return !graph.GrabCurrentBuffer().empty(); }));
    // The count staying at 1 shows that no loss from before the rebuild is reported again.
    EXPECT_EQ(graph.HandleGraphEvents(&window), 0);
    EXPECT_EQ(window.sent.size(), 1u);
  }
  // A graph that was never built answers with a code of its own, distinct from the 0 of a built
  // graph with nothing to report.
  CCaptureGraphCore idle;
  RecordingWindow window;
  EXPECT_EQ(idle.HandleGraphEvents(&window), capture::kGraphNoEvents);
}

}  // namespace
