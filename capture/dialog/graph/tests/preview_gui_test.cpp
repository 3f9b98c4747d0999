// The preview window on a real (virtual) display, fed by the image-file camera.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "graph/capture_graph_wx.h"
#include "imagecodec/codec.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// A card-like test picture: white card, a dark blue band at the top, a red block at the left.
void WriteCardPicture(const fs::path& file) {
  imagecodec::Raster image;
  ASSERT_TRUE(image.Create(800, 500, 24, 96));
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 800; ++x) {
      // Pixels are stored blue first: 120, 40, 20 is the dark blue band and 30, 30, 210 the red
      // block.
      uint8_t* p = image.Row(y) + 3 * x;
      p[0] = p[1] = p[2] = 245;
      if (y < 100) {
        p[0] = 120;
        p[1] = 40;
        p[2] = 20;
      } else if (x > 60 && x < 260 && y > 180 && y < 420) {
        p[0] = 30;
        p[1] = 30;
        p[2] = 210;
      } else if (x > 320 && x < 740 && (y / 30) % 2 == 0 && y > 180) {
        p[0] = p[1] = p[2] = 60;  // lines of "text"
      }
    }
  imagecodec::EncodeOptions options;
  options.format = imagecodec::Format::Jpeg;
  ASSERT_TRUE(imagecodec::SaveFile(image, file.string(), options));
}

// Pumps events for the full time given, even when nothing is pending. No main loop runs around the
// tests, so queued paint, size and destroy events get their turn here.
void Settle(int ms = 300) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(folder_.Path());
    plat::OpenAppProfile(folder_ / "profile.ini");
    const fs::path pictures = folder_ / "Pictures";
    fs::create_directories(pictures);
    WriteCardPicture(pictures / "card.jpg");
    plat::AppProfile().WriteString(L"Camera", L"ImageFolder", pictures.wstring());
    folder_.WriteFile("DeviceSel.xml", "<device><pid>vid_fake&amp;pid_0001</pid></device>");
    folder_.WriteFile("DisplayMode.xml", "<result><lWidth>1280</lWidth><lHeight>1024</lHeight></result>");
    frame_ = new wxFrame(nullptr, wxID_ANY, "Preview", wxDefaultPosition, wxSize(900, 460));
    left_ = new wxPanel(frame_, wxID_ANY, wxPoint(0, 0), wxSize(400, 400));
    right_ = new wxPanel(frame_, wxID_ANY, wxPoint(420, 0), wxSize(440, 300));
    left_->SetBackgroundColour(*wxLIGHT_GREY);
    right_->SetBackgroundColour(*wxLIGHT_GREY);
    frame_->Show();
    Settle();
    graph_ = std::make_unique<capture::CCaptureGraph>();  // reads DeviceSel.xml here
  }
  void TearDown() override {
    // The graph goes first because its video window may still be a child of one of the frame's
    // panels. The directory is restored here because folder_ is destroyed after TearDown, when the
    // process should no longer stand inside it.
    graph_.reset();
    frame_->Destroy();
    Settle(100);
    fs::current_path(old_);
  }

  TempProgramFolder folder_;
  fs::path old_;
  // wxWidgets owns the windows: Destroy() on the frame deletes it together with the panels, so
  // these pointers are never deleted by hand.
  wxFrame* frame_ = nullptr;
  wxPanel* left_ = nullptr;
  wxPanel* right_ = nullptr;
  std::unique_ptr<capture::CCaptureGraph> graph_;
};

TEST_F(PreviewTest, PreviewFillsThePanelWidthAndShowsThePicture) {
  ASSERT_EQ(graph_->BuildGraph(), 0);
  ASSERT_EQ(graph_->AttachVideoWindow(left_), 0);
  Settle();
  capture::CVideoWindow* video = graph_->VideoWindow();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetParent(), left_);
  // The full width of 400 gives a height of 400 / 1.25 = 320, and (400 - 320) / 2 = 40 centres it.
  EXPECT_EQ(video->GetRect(), wxRect(0, 40, 400, 320));  // 1280 x 1024: aspect 1.25

  EXPECT_TRUE(video->Pull());
  video->Update();
  Settle();
  wxBitmap shot(left_->GetClientSize());
  {
    // The scope ends the memory DC before the conversion below, as a bitmap must not be used
    // elsewhere while a DC holds it.
    wxMemoryDC mem(shot);
    wxClientDC dc(left_);
    mem.Blit(0, 0, shot.GetWidth(), shot.GetHeight(), &dc, 0, 0);
  }
  // With the 800 x 500 picture stretched over the 400 x 320 preview, panel point (200, 50) is
  // picture point (400, 15), inside the band, and (80, 240) is (160, 312), inside the red block.
  const wxImage image = shot.ConvertToImage();
  // The band at the top of the picture is blue-ish, the block at the left red.
  EXPECT_GT(image.GetBlue(200, 50), 80);
  EXPECT_LT(image.GetRed(200, 50), 60);
  EXPECT_GT(image.GetRed(80, 240), 150);
  EXPECT_LT(image.GetBlue(80, 240), 80);
  if (const char* dir = std::getenv("CARD_SCREENSHOT_DIR")) {
    fs::create_directories(dir);
    EXPECT_TRUE(shot.SaveFile((fs::path(dir) / "capture_preview.png").string(), wxBITMAP_TYPE_PNG));
  }

  ASSERT_EQ(graph_->MoveVideoWindow(right_), 0);
  EXPECT_EQ(video->GetParent(), right_);
  // Here 440 / 1.25 = 352 is taller than the panel's 300, so the top lands at -26 and 26 rows are
  // cut off at each end.
  EXPECT_EQ(video->GetRect(), wxRect(0, (300 - 352) / 2, 440, 352));
  ASSERT_EQ(graph_->ApplyResolution({1600, 1200}), 0);
  // Moving to the same panel again lays the window out with the new 4:3 aspect.
  graph_->MoveVideoWindow(right_);
  EXPECT_EQ(video->GetSize().x, 440);
  EXPECT_NEAR(video->GetSize().y, 330, 1);  // 440 / (4 / 3) in single precision
  graph_->Release();
  EXPECT_EQ(graph_->VideoWindow(), nullptr);
  EXPECT_LT(graph_->AttachVideoWindow(left_), 0);
}

TEST_F(PreviewTest, APanelDestroyedFirstTakesThePreviewAlong) {
  ASSERT_EQ(graph_->BuildGraph(), 0);
  ASSERT_EQ(graph_->AttachVideoWindow(left_), 0);
  // left_ dangles once this is carried out. The video window is its child and dies with it, so the
  // graph has to forget its own pointer and still be able to build again.
  left_->Destroy();
  Settle(100);
  EXPECT_EQ(graph_->VideoWindow(), nullptr);
  graph_->Release();
  ASSERT_EQ(graph_->BuildGraph(), 0);
  EXPECT_EQ(graph_->AttachVideoWindow(right_), 0);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The tests create real windows, so wxWidgets has to be running before the first one starts.
  // SetInstance hands the application object over, and wxEntryCleanup deletes it.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // Saving the screenshot as PNG needs the image handlers.
  wxInitAllImageHandlers();
  plat::SetReporter(std::make_shared<plat::RecordingReporter>());
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
