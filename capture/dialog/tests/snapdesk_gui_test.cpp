// Snapdesk.so in a host window on a real (virtual) display: the image-file camera, the real
// recognition front end. SNAPDESK_TEST_EXCLUSIVE=1 runs the library in exclusive-device mode
// (no DisplayMode.xml), which it reads once per process.
#include <gtest/gtest.h>

#include <wx/bookctrl.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plat/dynlib.h"
#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// Event id under which Host hears of a finished capture; the tests wait on the count it raises.
constexpr int kCaptureDone = 0x4C7;
// The dialog's control numbers above 32767 are window ids number - 30000.
constexpr int WxId(int control) { return control > 32767 ? control - 30000 : control; }

// Only the exact value 1 selects exclusive mode; an unset variable or other text means shared
// mode.
bool Exclusive() {
  const char* e = std::getenv("SNAPDESK_TEST_EXCLUSIVE");
  return e && std::string(e) == "1";
}

// A missing file reads as an empty string, so a search in it finds nothing and the expectation
// fails instead of the helper.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Join(const std::vector<std::wstring>& texts) {
  std::string all;
  for (const std::wstring& t : texts) all += wxString(t).utf8_string() + "; ";
  return all;
}

// Runs the pending window events on this thread between checks, since no main loop runs during a
// test: without it neither timers nor events posted by workers would arrive. The condition is
// tested after each pump and once more at the deadline, so a change in the last sleep still
// counts.
template <typename Pred>
bool PumpUntil(Pred pred, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// The condition never holds, so this handles events for the full time.
void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

// A printed card: white, a name and a telephone line in large type.
void WriteCard(const fs::path& file, const wxString& name, const wxString& phone) {
  wxBitmap bitmap(1000, 620);
  {
    // The inner block ends the drawing context, which lets go of the bitmap before it is converted
    // and saved.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(wxFontInfo(40).Family(wxFONTFAMILY_SWISS).Bold());
    dc.DrawText(name, 80, 180);
    dc.SetFont(wxFontInfo(28).Family(wxFONTFAMILY_SWISS));
    dc.DrawText(phone, 80, 320);
  }
  // A fatal assertion needs a function returning void, and it leaves only this helper; the caller
  // carries on.
  ASSERT_TRUE(bitmap.ConvertToImage().SaveFile(file.string(), wxBITMAP_TYPE_JPEG));
}

// Does nothing unless CARD_SCREENSHOT_DIR is set, so ordinary runs write no pictures.
void Screenshot(wxWindow* window, const char* name) {
  const char* dir = std::getenv("CARD_SCREENSHOT_DIR");
  if (!dir) return;
  window->Update();
  // Gives outstanding paint events time to reach the screen, from which the pixels are copied
  // below.
  Pump(200);
  wxBitmap shot(window->GetClientSize());
  {
    wxMemoryDC mem(shot);
    wxClientDC dc(window);
    mem.Blit(0, 0, shot.GetWidth(), shot.GetHeight(), &dc, 0, 0);
  }
  fs::create_directories(dir);
  shot.SaveFile((fs::path(dir) / name).string(), wxBITMAP_TYPE_PNG);
}

class Host : public wxFrame {
 public:
  Host() : wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(300, 200)) {
    Bind(wxEVT_THREAD, [this](wxThreadEvent&) {
      ++done;
      // Read at the moment of the event because the file can be rewritten afterwards: the
      // two-sided test expects mode 1 here and mode 2 in the file later.
      resultAtDone = Read("result.xml");
    }, kCaptureDone);
  }
  int done = 0;
  std::string resultAtDone;
};

class SnapdeskTest : public ::testing::Test {
 protected:
  // Loads the library once for the whole suite, as its start-up runs once per process. The folder,
  // the profile and both XML files must therefore be in place before capInit_ is called at the
  // end.
  static void SetUpTestSuite() {
    folder_ = new TempProgramFolder(true);
    old_ = fs::current_path();
    // The tests name files such as result.xml without a folder, so they resolve against this one.
    fs::current_path(folder_->Path());
    plat::SetProgramFolderOverride(TempProgramFolder::BuildProgramFolder());
    plat::OpenAppProfile(folder_->Path() / "profile.ini");
    pictures_ = folder_->Path() / "Pictures";
    fs::create_directories(pictures_);
    WriteCard(pictures_ / "a.jpg", "John Smith", "Tel 010-62345678");
    WriteCard(pictures_ / "b.jpg", "Mary Brown", "Tel 021-55501234");
    plat::AppProfile().WriteString(L"Camera", L"ImageFolder", pictures_.wstring());
    folder_->WriteFile("DeviceSel.xml", "<device><pid>vid_fake&amp;pid_0001</pid></device>");
    // The flag is read once during start-up, so one process can test only one of the two modes.
    if (Exclusive())
      fs::remove(folder_->Path() / "DisplayMode.xml");
    else
      folder_->WriteFile("DisplayMode.xml",
                         "<result><ExclusiveDevice>0</ExclusiveDevice><lWidth>1280</lWidth><lHeight>1024</lHeight></result>");
    reporter_ = std::make_shared<plat::RecordingReporter>();
    plat::SetReporter(reporter_);
    // Ownership passes to the static raw pointer, which TearDownTestSuite deletes.
    library_ = plat::DynamicLibrary::Load(L"Snapdesk.so").release();
    ASSERT_NE(library_, nullptr);
    capInit_ = library_->Get<void (*)()>("CapInit");
    capDoModal_ = library_->Get<void (*)(void*)>("CapDoModal");
    capUnInit_ = library_->Get<void (*)()>("CapUnInit");
    ASSERT_TRUE(capInit_ && capDoModal_ && capUnInit_);
    capInit_();
  }
  static void TearDownTestSuite() {
    delete library_;  // the library stays mapped; its dialog is gone by now
    plat::SetReporter(nullptr);
    fs::current_path(old_);
    delete folder_;
  }
  void SetUp() override {
    host_ = new Host;
    host_->Show();
    // The recorder is shared by the suite; without this, messages of an earlier test would count
    // against the next one.
    reporter_->Clear();
    // Results of an earlier test are removed, so a file found later proves that this test made it.
    for (const char* f : {"cardjpg1.bmp", "cardjpg2.bmp", "cardjpg1.jpg", "cardjpg2.jpg", "result.xml",
                          "result1.xml", "result2.xml", "capture.xml"})
      fs::remove(f);
  }
  void TearDown() override {
    // The dialog goes before the host window it was opened with. The call returns at once when no
    // dialog is left, so a test may already have made it. The pumping lets window deletions that
    // wx puts off take place.
    capUnInit_();
    Pump(100);
    host_->Destroy();
    Pump(100);
  }

  // The capture dialog among the top-level windows, once shown.
  static wxDialog* Dialog() {
    // A hidden dialog is passed over, so in exclusive mode a closed dialog counts as gone although
    // its object lives on. The cast sorts out the host frame.
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == wxString(L"拍摄名片")) return d;
    return nullptr;
  }
  // Uses EXPECT because a function with a return value cannot hold ASSERT; callers check the
  // result for null themselves.
  wxDialog* OpenReady() {
    capDoModal_(host_);
    wxDialog* d = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (d = Dialog()) != nullptr; }, 5000));
    if (!d) return nullptr;
    // The capture button comes alive 3 s after the start.
    EXPECT_TRUE(PumpUntil([&] { return d->FindWindow(1005)->IsEnabled(); }, 6000));
    return d;
  }
  // Acts as a click would, without the mouse: the event goes straight to the control's handler
  // and, being a command event, travels on up to the dialog. The handlers have run when this
  // returns.
  static void Command(wxDialog* d, int id, wxEventType type = wxEVT_BUTTON) {
    wxWindow* control = d->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    // SetValue sends no event of its own, so the state is changed first and the event below then
    // announces it.
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) box->SetValue(!box->GetValue());
    if (auto* radio = dynamic_cast<wxRadioButton*>(control)) radio->SetValue(true);
    wxCommandEvent e(type, id);
    e.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(e);
  }
  // The cast is unchecked: control 1013 has to be a static text.
  static wxString Status(wxDialog* d) { return static_cast<wxStaticText*>(d->FindWindow(1013))->GetLabel(); }

  static TempProgramFolder* folder_;
  static fs::path old_;
  static fs::path pictures_;
  static std::shared_ptr<plat::RecordingReporter> reporter_;
  static plat::DynamicLibrary* library_;
  static void (*capInit_)();
  static void (*capDoModal_)(void*);
  static void (*capUnInit_)();
  Host* host_ = nullptr;
};

TempProgramFolder* SnapdeskTest::folder_ = nullptr;
fs::path SnapdeskTest::old_;
fs::path SnapdeskTest::pictures_;
std::shared_ptr<plat::RecordingReporter> SnapdeskTest::reporter_;
plat::DynamicLibrary* SnapdeskTest::library_ = nullptr;
void (*SnapdeskTest::capInit_)() = nullptr;
void (*SnapdeskTest::capDoModal_)(void*) = nullptr;
void (*SnapdeskTest::capUnInit_)() = nullptr;

TEST_F(SnapdeskTest, OneSidedCaptureIsRecognisedAndDelivered) {
  wxDialog* d = OpenReady();
  ASSERT_NE(d, nullptr);
  Screenshot(d, "snapdesk_preview.png");
  Command(d, 1005);
  // The long limit leaves room for real recognition; on a timeout the recorded messages are
  // printed, as they may name the cause.
  ASSERT_TRUE(PumpUntil([&] { return host_->done == 1; }, 30000)) << Join(reporter_->Texts());
  EXPECT_NE(host_->resultAtDone.find("<mode>1</mode>"), std::string::npos);
  for (const char* f : {"cardjpg1.bmp", "cardjpg1.jpg", "result1.xml"}) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_NE(Read("result1.xml").find("<rgat"), std::string::npos);
  EXPECT_TRUE(reporter_->Texts().empty()) << Join(reporter_->Texts());
  // After delivery the button is live again, ready for the next card.
  EXPECT_TRUE(d->FindWindow(1005)->IsEnabled());
}

TEST_F(SnapdeskTest, TwoSidesWithTheBackSkippedAndEnterNeverCaptures) {
  wxDialog* d = OpenReady();
  ASSERT_NE(d, nullptr);
  // Enter goes to the dialog and is swallowed.
  d->Raise();
  d->FindWindow(1005)->SetFocus();
  wxUIActionSimulator sim;
  sim.Char(WXK_RETURN);
  // The key is sent a second time straight to the dialog, so the check does not depend on the
  // simulated key reaching the focused window.
  wxKeyEvent enter(wxEVT_CHAR_HOOK);
  enter.m_keyCode = WXK_RETURN;
  d->GetEventHandler()->ProcessEvent(enter);
  Pump(500);
  // SetUp deleted this file, so its absence shows that neither key press took a picture.
  EXPECT_FALSE(fs::exists("cardjpg1.bmp"));

  Command(d, 1009, wxEVT_RADIOBUTTON);
  Command(d, 1005);
  Pump(300);
  // The front is saved at once, but nothing is delivered while the dialog waits for the back.
  EXPECT_TRUE(fs::exists("cardjpg1.bmp"));
  EXPECT_EQ(host_->done, 0);
  EXPECT_TRUE(d->FindWindow(1007)->IsEnabled());
  Screenshot(d, "snapdesk_front_waiting_for_back.png");
  // Ticking this box gives up the back, and delivery follows without a second capture.
  Command(d, 1007, wxEVT_CHECKBOX);
  ASSERT_TRUE(PumpUntil([&] { return host_->done == 1; }, 30000)) << Join(reporter_->Texts());
  EXPECT_NE(host_->resultAtDone.find("<mode>1</mode>"), std::string::npos);
  EXPECT_NE(Read("result.xml").find("<mode>2</mode>"), std::string::npos);
}

TEST_F(SnapdeskTest, PreviewOnlyWhileActiveAndArrowKeysStayOnTheTabs) {
  // No capture here: the dialog need not wait for its capture button.
  capDoModal_(host_);
  wxDialog* d = nullptr;
  wxWindow* preview = nullptr;
  // Both assignments happen inside the condition, and the preview is looked up only once the
  // dialog exists, within that dialog alone.
  ASSERT_TRUE(PumpUntil([&] { return (d = Dialog()) && (preview = wxWindow::FindWindowByName("preview", d)); }, 5000));
  // The activation event is made by hand, so the result does not hang on which window the display
  // really activates. It is processed before the call returns, so the visibility can be read at
  // once.
  auto activate = [&](bool active) {
    wxActivateEvent e(wxEVT_ACTIVATE, active, d->GetId());
    e.SetEventObject(d);
    d->GetEventHandler()->ProcessEvent(e);
    return preview->IsShown();
  };
  EXPECT_FALSE(activate(false));
  EXPECT_TRUE(activate(true));
  // The one tab stays selected; the arrow keys are used up by the tab control.
  auto* tab = d->FindWindow(1000);
  ASSERT_NE(tab, nullptr);
  for (int key : {WXK_LEFT, WXK_RIGHT, WXK_UP, WXK_DOWN}) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = key;
    e.SetEventObject(tab);
    // True means that a handler consumed the key; one that skipped it would let the event go
    // unprocessed.
    EXPECT_TRUE(tab->GetEventHandler()->ProcessEvent(e)) << key;
    EXPECT_EQ(static_cast<wxBookCtrlBase*>(tab)->GetSelection(), 0);
  }
  // The language button is there, hidden, with its menu mark.
  wxWindow* language = d->FindWindow(2004);
  ASSERT_NE(language, nullptr);
  EXPECT_FALSE(language->IsShown());
  EXPECT_EQ(language->GetLabel(), wxString(L"语言选择 ▼"));
}

TEST_F(SnapdeskTest, CameraPulledOutAndBack) {
  wxDialog* d = OpenReady();
  ASSERT_NE(d, nullptr);
  const fs::path away = pictures_.string() + ".away";
  // Moving the picture folder away plays the part of unplugging the camera; the pictures survive
  // for the return.
  fs::rename(pictures_, away);
  ASSERT_TRUE(PumpUntil([&] { return Status(d) == wxString(L"设备状态：脱机状态"); }, 8000));
  EXPECT_FALSE(d->FindWindow(1005)->IsEnabled());
  // Exit must stay usable while capture is disabled.
  EXPECT_TRUE(d->FindWindow(2)->IsEnabled());
  Screenshot(d, "snapdesk_offline.png");
  fs::rename(away, pictures_);
  ASSERT_TRUE(PumpUntil([&] { return Status(d) == wxString(L"设备状态：联机状态"); }, 10000));
  EXPECT_TRUE(PumpUntil([&] { return d->FindWindow(1005)->IsEnabled(); }, 6000));
  // A second time.
  fs::rename(pictures_, away);
  // The repeated round shows that loss and return are still noticed after the first recovery.
  EXPECT_TRUE(PumpUntil([&] { return Status(d) == wxString(L"设备状态：脱机状态"); }, 8000));
  fs::rename(away, pictures_);
  EXPECT_TRUE(PumpUntil([&] { return Status(d) == wxString(L"设备状态：联机状态"); }, 10000));
}

TEST_F(SnapdeskTest, UnInitDuringRecognitionWaitsForTheWorker) {
  wxDialog* d = OpenReady();
  ASSERT_NE(d, nullptr);
  Command(d, 1005);
  Pump(20);  // recognition runs on its worker
  capUnInit_();
  EXPECT_EQ(Dialog(), nullptr);
  // Leaves time for a late event from the finished worker to reach the host before the count is
  // checked.
  Pump(1500);
  EXPECT_EQ(host_->done, 0);  // a closed dialog delivers nothing
  // The library opens a working dialog again.
  wxDialog* again = OpenReady();
  ASSERT_NE(again, nullptr);
  Command(again, 1005);
  EXPECT_TRUE(PumpUntil([&] { return host_->done == 1; }, 30000)) << Join(reporter_->Texts());
}

TEST_F(SnapdeskTest, ClosingFollowsTheDeviceMode) {
  wxDialog* d = OpenReady();
  ASSERT_NE(d, nullptr);
  wxWindowID firstId = d->GetId();
  Command(d, 2);  // exit
  Pump(300);
  EXPECT_EQ(Dialog(), nullptr);
  capDoModal_(host_);
  wxDialog* again = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (again = Dialog()) != nullptr; }, 5000));
  // In exclusive mode closing only hides the window, so the next call finds the same live object
  // with its button still enabled. In shared mode closing ends the dialog, and the new one starts
  // with the button disabled.
  if (Exclusive()) {
    EXPECT_EQ(again, d);  // the same dialog, only shown again
    EXPECT_TRUE(again->FindWindow(1005)->IsEnabled());  // the camera kept running
  } else {
    EXPECT_FALSE(again->FindWindow(1005)->IsEnabled());  // a new dialog: the 3 s delay again
  }
  (void)firstId;
  // A second CapDoModal brings the open dialog forward.
  capDoModal_(host_);
  Pump(100);
  // The same pointer shows that no second dialog was opened.
  EXPECT_EQ(Dialog(), again);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // wx takes over the application object and deletes it in wxEntryCleanup.
  wxApp::SetInstance(new wxApp);
  // Starts wx without entering its main loop; the tests pump events themselves.
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // Needed before the cards can be saved as JPEG and the screenshots as PNG.
  wxInitAllImageHandlers();
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
