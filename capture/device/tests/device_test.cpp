// Fill light and focus of the supported cameras: an image-file camera whose chip kind the test
// sets and scripted V4L2 cameras, one of them not in DeviceSel.xml.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "device/device_control.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "scripted_v4l2.h"
#include "temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// Contains vid_0ac8&pid_342, so it passes the DeviceSel.xml filter and also falls under the kind 3
// names.
constexpr const wchar_t* kKind3 = L"usb#vid_0ac8&pid_3420#1-1#/dev/video0";
constexpr const wchar_t* kOther = L"usb#vid_046d&pid_0825#1-2#/dev/video1";
// The pids are written with &amp; because a bare & is not valid in XML; the parsed text has the
// plain & of the display names.
constexpr const char* kDeviceSel =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<device><pid>vid_fake&amp;pid_0001</pid>"
    "<pid>vid_0ac8&amp;pid_342</pid><pid>vid_0ac8&amp;pid_343</pid><pid>vid_0ac8&amp;pid_346</pid></device>";

// Gives each test its own folder as the current directory, since Start opens both XML files by
// relative name. It holds one image-file camera, whose chip calls go to chip.log, and two scripted
// cameras, whose calls the seam records. led.xml is left to the tests.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(folder_.Path());
    plat::OpenAppProfile(folder_ / "profile.ini");
    pictures_ = folder_ / "Pictures";
    fs::create_directories(pictures_);
    plat::Profile& p = plat::AppProfile();
    p.WriteString(L"Camera", L"ImageFolder", pictures_.wstring());
    p.WriteString(L"Camera", L"ChipLog", (folder_ / "chip.log").wstring());
    // Unit 4 and selector 9 come back in the expected "UVC unit 4 selector 9" lines.
    for (const wchar_t* key : {L"LightUnit", L"RegisterUnit"}) p.WriteInt(L"Camera", key, 4);
    p.WriteInt(L"Camera", L"LightSelector", 3);
    p.WriteInt(L"Camera", L"RegisterSelector", 9);
    // The numbers and ids have to agree with kKind3 and kOther, which are matched as whole names.
    seam_->Add(ScriptedV4l2::Usb(0, 0x0AC8, 0x3420));
    seam_->Add(ScriptedV4l2::Usb(1, 0x046D, 0x0825));
    camera::SetV4l2Seam(seam_);
    folder_.WriteFile("DeviceSel.xml", kDeviceSel);
  }
  // The seam, the current directory and the profile outlive the fixture object, so they are put
  // back or redirected before the next test.
  void TearDown() override {
    camera::SetV4l2Seam(nullptr);
    fs::current_path(old_);
    plat::OpenAppProfile(folder_ / "other.ini");
  }
  // Lower-cased as a whole, so a case that changes one letter differs from the listed name in case
  // alone.
  std::wstring FileName() const { return camera::LowerCase(L"file#vid_fake&pid_0001#" + pictures_.wstring()); }
  std::vector<std::string> ChipLog() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_ / "chip.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // rfind from position 0 tests for the prefix; it drops the other recorded calls, such as
  // listings.
  std::vector<std::string> UvcCalls() const {
    std::vector<std::string> lines;
    for (const std::string& call : seam_->Calls())
      if (call.rfind("UVC ", 0) == 0) lines.push_back(call);
    return lines;
  }

  TempProgramFolder folder_;
  fs::path old_;
  fs::path pictures_;
  std::shared_ptr<ScriptedV4l2> seam_ = std::make_shared<ScriptedV4l2>();
  // Declared before scoped_, because members are initialised in order of declaration and scoped_
  // takes this pointer.
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
};

// Each row sets the hide value and the chip kind of the image-file camera, makes one call and
// compares the result with the traces of both cameras. A light call on kind 0 or 2 logs "open"
// twice, once from ChipKind and once before the register write; kind 1 logs it once. Focus does
// not ask for the kind. In the UVC lines the register goes low byte first: 0xB030 with value 0x20
// reads "30 b0 20".
TEST_F(DeviceTest, LightAndFocusTakeEachCamerasPath) {
  enum Call { Light, Focus };
  enum Target { File, FileUpper, Kind3, Other, Null };
  const struct {
    const char* label;
    int hide;
    int fileKind;
    Call call;
    int value;
    Target target;
    int result;
    std::vector<std::string> chipLog;
    std::vector<std::string> uvc;
  } cases[] = {
      {"hidden light: no chip call", 1, 1, Light, 1, File, 1, {}, {}},
      {"hidden light: focus still works", 1, 1, Focus, 1, File, 1, {"open", "register 0xb086 0x20"}, {}},
      {"kind 1: property path", 0, 1, Light, 1, File, 1, {"open", "kind 1", "light property 0x34 1 0x13 2"}, {}},
      {"kind 1: property path, off", 0, 1, Light, 0, File, 1, {"open", "kind 1", "light property 0x34 1 0x13 0"}, {}},
      {"kind 0: register", 0, 0, Light, 0, File, 1, {"open", "kind 0", "open", "register 0xb030 0x22"}, {}},
      {"kind 2: register", 0, 2, Light, 1, File, 1, {"open", "kind 2", "open", "register 0xb030 0x20"}, {}},
      // The image-file camera is of kind 1 here: the other supported camera keeps its own path.
      {"kind 3 beside a kind 1 camera: register", 0, 1, Light, 1, Kind3, 1, {},
       {"UVC unit 4 selector 9 query 1 data 30 b0 20"}},
      {"focus always writes 0xB086", 0, 1, Focus, 0, Kind3, 1, {}, {"UVC unit 4 selector 9 query 1 data 86 b0 22"}},
      {"focus of kind 1", 0, 1, Focus, 7, File, 1, {"open", "register 0xb086 0x20"}, {}},
      {"a name differing only in case", 0, 1, Light, 1, FileUpper, 0, {}, {}},
      {"focus of a name differing only in case", 0, 1, Focus, 1, FileUpper, 0, {}, {}},
      {"a camera not in DeviceSel.xml", 0, 1, Light, 1, Other, 0, {}, {}},
      {"focus of a camera not in DeviceSel.xml", 0, 1, Focus, 1, Other, 0, {}, {}},
      {"no name", 0, 1, Light, 1, Null, 0, {}, {}},
      {"no name, focus", 0, 1, Focus, 1, Null, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    folder_.WriteFile("led.xml", "<led><hide>" + std::to_string(c.hide) + "</hide></led>");
    plat::AppProfile().WriteInt(L"Camera", L"ChipKind", c.fileKind);
    // Keeps earlier rows out of the comparison; when a call writes no log, the missing file reads
    // as an empty list.
    fs::remove(folder_ / "chip.log");
    seam_->ClearCalls();
    // A new object per row, because led.xml is read in Start and not at each call.
    CDeviceControl control;
    control.Start();
    std::wstring name;
    switch (c.target) {
      case File: name = FileName(); break;
      // The camera itself is listed and passes the filter; the exact comparison in FindCamera then
      // refuses the name.
      case FileUpper: name = FileName(); name[0] = L'F'; break;
      case Kind3: name = kKind3; break;
      case Other: name = kOther; break;
      case Null: break;
    }
    // An empty string would still give a non-null pointer, so the null case needs its own
    // argument.
    const wchar_t* arg = c.target == Null ? nullptr : name.c_str();
    EXPECT_EQ(c.call == Light ? control.EnableLed(c.value, arg) : control.SetCameraFocus(c.value, arg), c.result);
    EXPECT_EQ(ChipLog(), c.chipLog);
    EXPECT_EQ(UvcCalls(), c.uvc);
    // The hidden light returns before the lookup, so not even a listing reaches the seam.
    if (c.hide == 1 && c.call == Light) {
      EXPECT_TRUE(seam_->Calls().empty());
    }
  }
  EXPECT_TRUE(reporter_->Texts().empty());
}

TEST_F(DeviceTest, AFailedListingIsTriedOnceMore) {
  // Without the picture folder the image-file camera must not appear, or a failed scripted listing
  // would not come out empty and there would be no second try.
  fs::remove_all(pictures_);
  folder_.WriteFile("led.xml", "<led><hide>0</hide></led>");
  CDeviceControl control;
  control.Start();
  for (int failures : {1, 2}) {
    SCOPED_TRACE(failures);
    seam_->failEnumerations = failures;
    const int before = seam_->Enumerations();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(control.SetCameraFocus(1, kKind3), failures == 1 ? 1 : 0);
    // Two listings to find the camera; opening its chip lists once more.
    EXPECT_EQ(seam_->Enumerations() - before, failures == 1 ? 3 : 2);
    // Both runs go through the ten 10 ms waits: with one failure the second listing finds the
    // camera, with two it is empty as well.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  }
}

// Of 16 supported cameras, number 14 is the fifteenth and still found, while number 15 is cut off
// before the filter.
TEST_F(DeviceTest, FifteenCamerasAreListed) {
  fs::remove_all(pictures_);
  folder_.WriteFile("led.xml", "<led><hide>0</hide></led>");
  // A new seam leaves out the two cameras of SetUp, which would otherwise take places in the
  // table.
  seam_ = std::make_shared<ScriptedV4l2>();
  for (int i = 0; i < 16; ++i) seam_->Add(ScriptedV4l2::Usb(i, 0x0AC8, 0x3460));
  camera::SetV4l2Seam(seam_);
  CDeviceControl control;
  control.Start();
  EXPECT_EQ(control.SetCameraFocus(1, L"usb#vid_0ac8&pid_3460#1-15#/dev/video14"), 1);
  EXPECT_EQ(control.SetCameraFocus(1, L"usb#vid_0ac8&pid_3460#1-16#/dev/video15"), 0);
}

// led.xml was not written either, so both messages are due, in the order Start loads the files.
// Hide stays 0, so EnableLed goes on to the lookup and fails on the empty pid list instead of
// answering 1.
TEST_F(DeviceTest, MissingFilesAreReportedAndLeaveNothingSwitchable) {
  fs::remove(folder_ / "DeviceSel.xml");
  CDeviceControl control;
  control.Start();
  EXPECT_EQ(reporter_->Texts(), (std::vector<std::wstring>{L"Can't load DeviceSel.xml!", L"Can't load Led.xml!"}));
  EXPECT_EQ(reporter_->Messages()[0].caption, L"Message");
  EXPECT_EQ(control.Hide(), 0);
  EXPECT_EQ(control.EnableLed(1, FileName().c_str()), 0);
  EXPECT_EQ(control.SetCameraFocus(1, FileName().c_str()), 0);
  EXPECT_TRUE(ChipLog().empty());
}

// The deliverable: its start-up runs at the first call, and its COM server has nothing to
// register.
TEST_F(DeviceTest, DeliverableExports) {
  // Has to be in place before the first exported call, since the library reads its files just
  // once.
  folder_.WriteFile("led.xml", "<led><hide>0</hide></led>");
  plat::AppProfile().WriteInt(L"Camera", L"ChipKind", 1);
  void* lib = dlopen((TempProgramFolder::BuildProgramFolder() / "device.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(lib) << dlerror();
  EXPECT_TRUE(reporter_->Texts().empty());
  using Switch = int (*)(int, const wchar_t*);
  using NoArgs = int (*)();
  using ClassObject = int (*)(const void*, const void*, void**);
  auto enableLed = reinterpret_cast<Switch>(dlsym(lib, "EnableLed"));
  auto setFocus = reinterpret_cast<Switch>(dlsym(lib, "SetCameraFocus"));
  ASSERT_TRUE(enableLed && setFocus);
  EXPECT_EQ(enableLed(1, FileName().c_str()), 1);
  EXPECT_EQ(setFocus(0, kKind3), 1);
  EXPECT_EQ(enableLed(1, nullptr), 0);
  // The focus call went to the scripted camera, so the log holds the light call alone.
  EXPECT_EQ(ChipLog(), (std::vector<std::string>{"open", "kind 1", "light property 0x34 1 0x13 2"}));
  for (const char* name : {"DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
    auto fn = reinterpret_cast<NoArgs>(dlsym(lib, name));
    ASSERT_TRUE(fn) << name;
    EXPECT_EQ(fn(), 0) << name;
  }
  auto getClass = reinterpret_cast<ClassObject>(dlsym(lib, "DllGetClassObject"));
  ASSERT_TRUE(getClass);
  // Starts non-null, so the null check below proves that the call wrote to it.
  void* object = &object;
  EXPECT_EQ(static_cast<unsigned>(getClass(nullptr, nullptr, &object)), 0x80040111u);
  EXPECT_EQ(object, nullptr);
  // The mangled name of CDeviceControl::Start().
  EXPECT_EQ(dlsym(lib, "_ZN14CDeviceControl5StartEv"), nullptr) << "only the entry points are exported";
  dlclose(lib);
}

}  // namespace
