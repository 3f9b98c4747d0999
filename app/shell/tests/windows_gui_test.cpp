// The splitter grid and the cover window, on a real (virtual) display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/thread.h>

#include "plat/reporter.h"
#include "plat/strtable.h"
#include "shell/document.h"
#include "shell/main_frame.h"
#include "shell/main_view.h"
#include "shell/panes.h"
#include "shell/progress_bar.h"
#include "shell/splitter.h"
#include "shell/window_reporter.h"
#include "temp_program_folder.h"
#include "ui/cover_dialog.h"

namespace {

// Handling one event can queue others, such as a resize after a show, hence several rounds. The
// argument true makes a nested Yield return quietly.
void Settle() {
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
}

// ProcessEvent runs the handlers before it returns, so results can be checked straight after the
// call. The button state has to be set by hand, since it is what tells a drag from a plain move.
void Mouse(wxWindow* w, wxEventType type, int x, int y, bool leftDown) {
  wxMouseEvent e(type);
  e.m_x = x;
  e.m_y = y;
  e.m_leftDown = leftDown;
  e.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(e);
}

// One row of three columns that covers the three kinds of pane: without an edge, with its own
// edge, and a nested grid. The windows belong to the frame and go with it.
class SplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "splitter", wxDefaultPosition, wxSize(640, 420));
    grid_ = new CFixedSplitter(frame_, 1, 3);
    plain_ = new wxPanel(grid_, wxID_ANY);
    edged_ = new wxPanel(grid_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN);
    nested_ = new CPlainSplitter(grid_, 2, 1);
    grid_->SetPane(0, 0, plain_, wxSize(100, 50));
    grid_->SetPane(0, 1, edged_, wxSize(150, 50));
    grid_->SetPane(0, 2, nested_, wxSize(0, 50));
    grid_->SetColumnInfo(0, 100, 10);
    frame_->Show();
    // Set by hand so that the expected numbers don't depend on the frame's client area: 602 x 402
    // less the 1-pixel border on each side leaves 600 x 400.
    grid_->SetSize(0, 0, 602, 402);
    grid_->RecalcLayout();
    Settle();
  }
  void TearDown() override {
    // Destroy only queues a frame for deletion; Settle runs the events that let it go before the
    // next test.
    frame_->Destroy();
    Settle();
  }
  wxFrame* frame_;
  CFixedSplitter* grid_;
  wxPanel* plain_;
  wxPanel* edged_;
  CPlainSplitter* nested_;
};

TEST_F(SplitterTest, PanesSitInTheGridAndEdgesCoverTheBorder) {
  // The column starts right after the border, at x = 1.
  EXPECT_EQ(plain_->GetRect(), wxRect(1, 1, 100, 400));
  // A pane with its own edge, and a nested grid, reach over the 1-pixel border.
  EXPECT_EQ(edged_->GetRect(), wxRect(105, 0, 152, 402));
  // The second column starts at 1 + 100 + 5 = 106 and the third at 106 + 150 + 5 = 261; each
  // reaches one pixel further on both sides. The last is 600 - 100 - 5 - 150 - 5 = 340 wide, plus
  // 2 = 342, and ends at 602.
  EXPECT_EQ(nested_->GetRect(), wxRect(260, 0, 342, 402));
}

TEST_F(SplitterTest, ColumnGivenNoWidthStaysHidden) {
  grid_->SetColumnInfo(1, 0, 10);
  grid_->RecalcLayout();
  EXPECT_FALSE(edged_->IsShown());
  EXPECT_EQ(grid_->ColumnWidth(1), 0);
  // The hidden column gives up its width but its bar still counts, so both 5-pixel bars are taken
  // off: 490.
  EXPECT_EQ(grid_->ColumnWidth(2), 600 - 100 - 5 - 5);
  grid_->SetColumnInfo(1, 150, 10);
  grid_->RecalcLayout();
  EXPECT_TRUE(edged_->IsShown());
}

TEST_F(SplitterTest, LockedBarsIgnoreTheMouseUntilUnlocked) {
  // The middle of the 5-pixel bar, which covers x = 101 to 105.
  const int barX = 1 + 100 + 2;
  // The cursor is read after the plain move and before the button goes down, so it shows whether
  // hovering alone offers a drag.
  auto drag = [&] {
    Mouse(grid_, wxEVT_MOTION, barX, 200, false);
    const bool splitCursor = grid_->GetCursor().IsOk();
    Mouse(grid_, wxEVT_LEFT_DOWN, barX, 200, true);
    Mouse(grid_, wxEVT_MOTION, barX + 60, 200, true);
    Mouse(grid_, wxEVT_LEFT_UP, barX + 60, 200, false);
    return splitCursor;
  };
  grid_->SetDragEnabled(false);
  EXPECT_FALSE(drag());
  EXPECT_EQ(grid_->ColumnWidth(0), 100);

  grid_->SetDragEnabled(true);
  // The flag alone changes nothing on screen.
  EXPECT_EQ(grid_->ColumnWidth(0), 100);
  EXPECT_TRUE(drag());
  // The bar's left edge goes to where the pointer is let go: 163 less the 1-pixel border gives a
  // width of 162, so the column grows by 62 although the pointer moved 60.
  EXPECT_EQ(grid_->ColumnWidth(0), barX + 60 - 1);
  EXPECT_EQ(plain_->GetSize().x, barX + 60 - 1);
}

TEST_F(SplitterTest, PlainSplitterNeverMovesItsBar) {
  auto* top = new wxPanel(nested_, wxID_ANY);
  auto* bottom = new wxPanel(nested_, wxID_ANY);
  nested_->SetPane(0, 0, top, wxSize(100, 120));
  nested_->SetPane(1, 0, bottom, wxSize(100, 0));
  nested_->RecalcLayout();
  const int height = nested_->RowHeight(0);
  EXPECT_EQ(height, 120);
  // Pressed at y = 123, in the bar below the 120-pixel row, and dragged to 201; the row must keep
  // its height.
  Mouse(nested_, wxEVT_LEFT_DOWN, 20, 1 + 120 + 2, true);
  Mouse(nested_, wxEVT_MOTION, 20, 1 + 120 + 80, true);
  Mouse(nested_, wxEVT_LEFT_UP, 20, 1 + 120 + 80, false);
  EXPECT_EQ(nested_->RowHeight(0), height);
}

// The cover finds Start.xml and its picture through the current folder, which is shared by the
// whole process. TearDown therefore puts the old one back, and does so before folder_ is
// destroyed.
class CoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    wxImage picture(400, 250);
    picture.SetRGB(wxRect(0, 0, 400, 250), 30, 110, 190);
    // Saving as PNG needs the image handlers that main() registers before the tests run.
    ASSERT_TRUE(picture.SaveFile(wxString((folder_ / "blue.png").string()), wxBITMAP_TYPE_PNG));
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  TempProgramFolder folder_;
  std::filesystem::path old_;
};

TEST_F(CoverTest, PictureSizesAndCentresTheWindow) {
  folder_.WriteFile("Start.xml", "<start><file>blue.png</file></start>");
  auto* cover = new CCoverDialog(nullptr);
  EXPECT_EQ(cover->OnInitDialog(), 1);
  EXPECT_TRUE(cover->PictureShown());
  EXPECT_EQ(cover->GetSize(), wxSize(400, 250));
  const wxRect screen = wxDisplay(0u).GetGeometry();
  // One pixel of tolerance allows for rounding when the space left over is odd.
  EXPECT_NEAR(cover->GetPosition().x, screen.x + (screen.width - 400) / 2, 1);
  EXPECT_NEAR(cover->GetPosition().y, screen.y + (screen.height - 250) / 2, 1);
  cover->Destroy();
}

TEST_F(CoverTest, MissingListedPictureLeavesAnEmptyWindow) {
  // cover.jpg exists, but the list names another picture.
  std::filesystem::copy_file(folder_ / "blue.png", folder_ / "cover.jpg");
  folder_.WriteFile("Start.xml", "<start><file>gone.jpg</file></start>");
  auto* cover = new CCoverDialog(nullptr);
  // A missing picture is not a failure of the dialog: the answer is the same 1 as with a picture.
  EXPECT_EQ(cover->OnInitDialog(), 1);
  EXPECT_FALSE(cover->PictureShown());
  // The toolkit keeps windows at least 1 x 1; the window is not shown at all.
  EXPECT_LE(cover->GetSize().x, 1);
  EXPECT_LE(cover->GetSize().y, 1);
  EXPECT_FALSE(cover->IsShown());
  cover->Destroy();
}

// An edit layout that records what the frame and the main view ask of it.
class RecordingEditLayout : public wxPanel, public IDocView, public IEditLayout {
 public:
  // Enters itself in three places: the broadcast list, the pane role and the edit layout slot. The
  // destructor has to undo all three, as the document holds plain pointers.
  RecordingEditLayout(wxWindow* parent, CQXCARDDoc& doc) : wxPanel(parent), doc_(doc) {
    doc_.AddView(this);
    doc_.Panes().Set(PaneRole::kEditLayout, this);
    doc_.Panes().SetEditLayout(this);
    last = this;
  }
  ~RecordingEditLayout() override {
    doc_.Panes().ForgetEditLayout(this);
    // RemoveView also empties the pane role, so no separate call is needed for it. The document
    // must still exist here.
    doc_.RemoveView(this);
    // A newer layout may have taken `last` already; then it must stay.
    if (last == this) last = nullptr;
  }
  void OnUpdate(int) override {}
  void SetFormOnly(bool formOnly) override { calls.push_back(formOnly); }
  std::vector<bool> calls;
  // The frame makes the layout through the registered function, so this is how a test gets hold of
  // it.
  static RecordingEditLayout* last;

 private:
  CQXCARDDoc& doc_;
};
RecordingEditLayout* RecordingEditLayout::last = nullptr;

// The frame uses doc_ until it is gone, so TearDown closes it before the members are destroyed.
// scoped_ is built from reporter_ and must stay declared after it.
class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto table = std::make_shared<plat::StringTable>();
    table->LoadFile(TempProgramFolder::SourceRoot() / "app/res/strings/main.str");
    plat::StringTables::Instance().AddTable("main", table);
    // Registered before the frame is made, so that the frame gets the recording layout when it
    // asks for this kind of pane.
    RegisterPane(PaneKind::kEditLayout, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
      return new RecordingEditLayout(parent, doc);
    });
    frame_ = new CMainFrame(doc_, wxNullIcon, folder_.Path());
    // A failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(frame_->CreatedOk());
    frame_->SetSize(900, 600);
    frame_->Show();
    Settle();
  }
  void TearDown() override {
    // true means the close can't be vetoed. The registered pane and the string tables outlive the
    // fixture, so they are cleared afterwards.
    frame_->Close(true);
    Settle();
    RegisterPane(PaneKind::kEditLayout, nullptr);
    plat::StringTables::Instance().Clear();
  }
  // Resizes the card column as a change of the main splitter would.
  void ResizeMainView(int width) {
    frame_->MainView()->SetSize(width, 300);
    Settle();
  }

  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  CQXCARDDoc doc_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(MainFrameTest, EveryResizeMakesTheFolderPanelAnew) {
  wxWindow* old = frame_->LeftSplitter()->GetPane(1, 0);
  ASSERT_NE(old, nullptr);
  // The window and its IDocView part can have different addresses, so the cast is needed before
  // the pointers are compared.
  ASSERT_EQ(doc_.Panes().Get(PaneRole::kFolderPanel), dynamic_cast<IDocView*>(old));
  bool oldGone = false;
  // Destroy events of child windows travel up to their parents, so the sender is checked. Skip
  // leaves the event to the other handlers.
  old->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == old) oldGone = true;
    e.Skip();
  });
  ResizeMainView(450);
  wxWindow* now = frame_->LeftSplitter()->GetPane(1, 0);
  // The event is the proof, not a comparison of pointers: the new panel may be given the address
  // the old one had.
  EXPECT_TRUE(oldGone);
  EXPECT_NE(now, nullptr);
  EXPECT_EQ(doc_.Panes().Get(PaneRole::kFolderPanel), dynamic_cast<IDocView*>(now));
}

TEST_F(MainFrameTest, VisibleLayoutTakesTheWideWidth) {
  CFixedSplitter* split = frame_->MainView()->Splitter();
  // The two widths lie on either side of a switch: at 99 the ideal is 99 x 500 = 49500, at 100 it
  // is 100000.
  ResizeMainView(99);
  EXPECT_EQ(split->ColumnInfo(0).ideal, 49500);
  EXPECT_EQ(split->ColumnInfo(1).ideal, 0);
  ResizeMainView(100);
  EXPECT_EQ(split->ColumnInfo(0).ideal, 100000);
}

TEST_F(MainFrameTest, ResizingWhileANewCardIsEnteredKeepsTheFormAlone) {
  frame_->SwitchViewMode(kModeNewCard);
  ASSERT_NE(RecordingEditLayout::last, nullptr);
  // Drops the calls made by the mode switch, so what is checked below comes from the resize.
  RecordingEditLayout::last->calls.clear();
  ResizeMainView(500);
  CFixedSplitter* split = frame_->MainView()->Splitter();
  EXPECT_EQ(split->ColumnInfo(0).ideal, 0);
  EXPECT_EQ(split->ColumnInfo(1).ideal, 100000);
  ASSERT_FALSE(RecordingEditLayout::last->calls.empty());
  EXPECT_TRUE(RecordingEditLayout::last->calls.back());
  // The edit bars replace the search bar and the folder column closes.
  EXPECT_FALSE(frame_->BrowseBarsShown());
  EXPECT_EQ(frame_->MainSplitter()->ColumnInfo(0).ideal, 0);
}

// Columns 1 and 2 take turns: whichever is shown, the other has width 0.
TEST_F(MainFrameTest, PageColumnUntilTheCardColumnIsAsked) {
  EXPECT_EQ(frame_->MainSplitter()->ColumnWidth(1), 0);
  EXPECT_GT(frame_->MainSplitter()->ColumnWidth(2), 0);
  frame_->ShowCardColumn();
  EXPECT_GT(frame_->MainSplitter()->ColumnWidth(1), 0);
  EXPECT_EQ(frame_->MainSplitter()->ColumnWidth(2), 0);
  frame_->ShowPageColumn();
  EXPECT_EQ(frame_->MainSplitter()->ColumnWidth(1), 0);
  EXPECT_GT(frame_->MainSplitter()->ColumnWidth(2), 0);
}

TEST(ProgressBarTest, SitsInItsPaneShowsOnPositionAndGivesTheTextBack) {
  auto table = std::make_shared<plat::StringTable>();
  table->LoadFile(TempProgramFolder::SourceRoot() / "app/res/strings/main.str");
  plat::StringTables::Instance().AddTable("main", table);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "progress", wxDefaultPosition, wxSize(800, 300));
  wxStatusBar* status = frame->CreateStatusBar(3);
  status->SetStatusText("pane one", 1);
  // Create is given no window, so the frame is made the top window first for its status bar to be
  // found.
  wxTheApp->SetTopWindow(frame);
  frame->Show();
  Settle();
  {
    // The inner block ends this bar before a second one is made on the same status bar.
    CProgressBar bar;
    ASSERT_TRUE(bar.Create("", 95, 10, true, 1));
    wxRect field;
    status->GetFieldRect(1, field);
    const wxRect rect = bar.Gauge()->GetRect();
    EXPECT_EQ(rect.x, field.x);
    // 95 percent of the pane, rounded up: a width of 210 gives 19950 / 100 = 199 and a remainder,
    // so 200; a width of 200 gives exactly 190.
    EXPECT_EQ(rect.width, (field.width * 95) / 100 + (field.width * 95 % 100 ? 1 : 0));
    EXPECT_EQ(rect.y, field.y + field.height / 10);
    bar.Clear();
    EXPECT_FALSE(bar.Gauge()->IsShown());
    EXPECT_EQ(status->GetStatusText(1), "pane one");
    bar.SetPos(5);
    EXPECT_TRUE(bar.Gauge()->IsShown());
    // The gauge stands one below the position here, 4 for 5, and setting a position shows it again
    // after Clear.
    EXPECT_EQ(bar.Gauge()->GetValue(), 4);
    // Positions below the range show as its lowest.
    bar.SetPos(-3);
    EXPECT_EQ(bar.Gauge()->GetValue(), 0);
  }
  CProgressBar idle;
  ASSERT_TRUE(idle.Create(wxString::FromUTF8("备份"), 40, 10, true, 0));
  EXPECT_EQ(status->GetStatusText(0), wxString::FromUTF8("备份"));
  idle.Clear();
  // Pane 0 ends with the ready text, while pane 1 above got back the text it had before.
  EXPECT_EQ(status->GetStatusText(0), wxString::FromUTF8("就绪"));
  frame->Destroy();
  Settle();
  plat::StringTables::Instance().Clear();
}

}  // namespace

// Takes the place of the toolkit's own main: the application is started without its event loop, so
// events are handled only when a test yields. Tests further down are registered before main starts
// and run as well.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  // The result is kept so that the toolkit can be shut down before returning it.
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}

namespace {

// The box itself is the toolkit's; what is checked is where it is shown and who waits.
class RecordingWindowReporter : public WindowMessageReporter {
 public:
  // Atomic because the worker thread and the main thread both use these fields.
  std::atomic<int> shown{0};
  std::atomic<bool> onMainThread{false};
  std::atomic<bool> callerWaiting{false};

 protected:
  // Takes the place of the real box. The answer depends on the text, so a worker that gets
  // kAnswerYes must have received the result of this very call.
  int ShowHere(const std::wstring& text, const std::wstring&, unsigned) override {
    onMainThread = wxIsMainThread();
    callerWaiting = waiting.load();
    ++shown;
    return text == L"yes?" ? plat::kAnswerYes : plat::kAnswerOk;
  }

 public:
  // Set by the test's worker around its call of Show; ShowHere copies it to learn whether the
  // worker was still inside.
  std::atomic<bool> waiting{false};
};

TEST(WindowReporterTest, AWorkersMessageIsShownOnTheMainThreadWhileTheWorkerWaits) {
  RecordingWindowReporter reporter;
  std::atomic<int> answer{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    reporter.waiting = true;
    answer = reporter.Show(L"yes?", L"caption", plat::kYesNo);
    reporter.waiting = false;
    done = true;
  });
  // The main thread has to keep handling events, or the worker's message could not be shown here.
  // It gives up after about 2000 x 5 ms = 10 seconds.
  for (int i = 0; i < 2000 && !done; ++i) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.join();
  EXPECT_EQ(reporter.shown, 1);
  EXPECT_TRUE(reporter.onMainThread);
  EXPECT_TRUE(reporter.callerWaiting);
  EXPECT_EQ(answer, plat::kAnswerYes);

  // On the main thread it is shown at once.
  EXPECT_EQ(reporter.Show(L"ok", L"caption", plat::kOk), plat::kAnswerOk);
  // Counts on from the worker's message: 1 + 1.
  EXPECT_EQ(reporter.shown, 2);
  EXPECT_TRUE(reporter.onMainThread);
}

}  // namespace
