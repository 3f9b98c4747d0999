// From the capture command to a card in the list: the main window with the program's panes,
// the capture dialog library, the image-file camera showing rendered cards and the real
// recognition front end. Prints how long a capture click takes to become a listed card.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "app/capture_commands.h"
#include "app/view_panes.h"
#include "carddb/card_database.h"
#include "carddb/global_card_db.h"
#include "gui_helpers.h"
#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "shell/main_frame.h"
#include "shell/panes.h"
#include "temp_program_folder.h"
#include "views/card_list_view.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A printed card: a name, a company and a telephone line in large type on white.
void WriteCard(const fs::path& file, const wxString& name, const wxString& company, const wxString& phone) {
  wxBitmap bitmap(1000, 620);
  {
    // The block ends the device context before the bitmap is converted: a bitmap still selected
    // into a context must not be used elsewhere.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(wxFontInfo(40).Family(wxFONTFAMILY_SWISS).Bold());
    dc.DrawText(name, 80, 170);
    dc.SetFont(wxFontInfo(26).Family(wxFONTFAMILY_SWISS));
    dc.DrawText(company, 80, 270);
    dc.DrawText(phone, 80, 360);
  }
  // A failed assertion leaves only this helper. SetUp goes on, but the test body is then not run.
  ASSERT_TRUE(bitmap.ConvertToImage().SaveFile(file.string(), wxBITMAP_TYPE_JPEG));
}

// Ids above 32767, the largest signed 16-bit value, are lowered by 30000: 32768 becomes 2768,
// while 1005 stays 1005.
constexpr int WxId(int control) { return control > 32767 ? control - 30000 : control; }

// Builds a working program in a temporary folder: database, settings, three card pictures for the
// camera, and the main window with its panes and capture commands. Tests then press controls of
// the capture dialog and watch the list, the database and the folder.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current folder belongs to the whole process, so it is kept here and put back in
    // TearDown.
    old_ = fs::current_path();
    for (const char* f : {"kelva.mdb", "res", "DeviceSel.xml", "led.xml", "ocrlanguage.xml", "language.xml"})
      folder_.CopyFromBuild(f);
    // Written after the copy loop, because that loop brings a DeviceSel.xml too and would replace
    // this one.
    folder_.WriteFile("DeviceSel.xml", "<device><pid>vid_fake&amp;pid_0001</pid></device>");
    folder_.WriteFile("DisplayMode.xml",
                      "<result><ExclusiveDevice>0</ExclusiveDevice><lWidth>1280</lWidth><lHeight>1024</lHeight></result>");
    fs::current_path(folder_.Path());
    // The sibling libraries and the string files come from the build's program folder; the
    // card database, the Image folder and the capture files are in the test's folder.
    plat::SetProgramFolderOverride(TempProgramFolder::BuildProgramFolder());
    // Has to follow the override above, since the string files are found through the program
    // folder.
    ASSERT_TRUE(res::LoadMainStrings());
    plat::OpenAppProfile(folder_ / "profile.ini");
    const fs::path pictures = folder_ / "Pictures";
    fs::create_directories(pictures);
    WriteCard(pictures / "1.jpg", "John Smith", "Acme Trading Ltd", "Tel 010-62345678");
    WriteCard(pictures / "2.jpg", "Mary Brown", "Beta Systems Inc", "Tel 021-55501234");
    WriteCard(pictures / "3.jpg", "Peter Green", "Cargo Lines Co", "Tel 020-87654321");
    // The camera shows the pictures of this folder. One test renames the folder to make the camera
    // disappear.
    plat::AppProfile().WriteString(L"Camera", L"ImageFolder", pictures.wstring());
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    // The frame does not exist yet, so the host starts with a null window. It is set again with
    // the frame once that has been created.
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    // Comes before the frame is constructed, so the factories are there when the window asks for
    // its panes.
    RegisterViewPanes();
    frame_ = new CMainFrame(doc_, wxNullIcon, folder_.Path());
    ASSERT_TRUE(frame_->CreatedOk());
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), frame_});
    InstallCaptureCommands(*frame_);
    frame_->SetSize(1000, 700);
    frame_->Show();
    frame_->ShowCardColumn();
    // Chooses a folder by its name from the string table; the id keeps its default value.
    CDocRequest all;
    all.kind = kReqChooseFolder;
    all.folderName = plat::LoadStr(14535);
    doc_.ApplyRequest(all);
    Pump(300);
    // Drops whatever was reported while starting up, so a test that expects no messages sees only
    // its own.
    reporter_->Clear();
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that failed early, when there may be no frame yet.
    if (frame_) {
      frame_->Hide();
      frame_->Close(true);  // unbinds the capture library, which closes its dialog
    }
    Pump(200);
    // wxWidgets deletes closed top-level windows in idle time. Doing that here lets the views go
    // while the document and the database are still there.
    wxTheApp->ProcessIdle();
    // Replaces these factories with null ones until the next SetUp registers them again.
    for (PaneKind kind : {PaneKind::kButtonStrip, PaneKind::kFolderPanel, PaneKind::kBrowseLayout})
      RegisterPane(kind, nullptr);
    // Closed only after the windows are gone, since the views read from it.
    CGlobalCardDb::CloseDatabase();
    SetCardDbHost(CardDbHost());
    plat::StringTables::Instance().Clear();
    plat::ClearProgramFolderOverride();
    fs::current_path(old_);
  }

  CCardsExploreView* List() const {
    return dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList));
  }
  // Gives 0 while there is no card list, so the waiting loops can poll it at any time.
  size_t Rows() const { return List() ? List()->Rows().Size() : 0; }
  // The capture library hands out no pointer to its dialog, so it is searched for among the
  // top-level windows by its title. A hidden dialog does not count.
  static wxDialog* Dialog() {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == wxString(L"拍摄名片")) return d;
    return nullptr;
  }
  // Command 32771, as the menu and the strip's capture button send it.
  wxDialog* OpenCapture() {
    wxCommandEvent command(wxEVT_MENU, res::CommandId(32771));
    command.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(command);
    wxDialog* d = nullptr;
    // The command returns with the dialog still open, so the test polls: up to 5 s for the dialog
    // to show, then up to 6 s for its capture button, 1005, to be enabled.
    EXPECT_TRUE(PumpUntil([&] { return (d = Dialog()) != nullptr; }, 5000));
    if (d) {
      EXPECT_TRUE(PumpUntil([&] { return d->FindWindow(1005)->IsEnabled(); }, 6000));
    }
    return d;
  }
  // Acts as a user's click would. wxWidgets sends no event when code changes a check box or radio
  // button, so the value is set first and the matching event is sent after it.
  static void Click(wxDialog* d, int control) {
    wxWindow* w = d->FindWindow(WxId(control));
    ASSERT_NE(w, nullptr) << control;
    wxEventType type = wxEVT_BUTTON;
    if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
      // A click toggles, so clicking the same box twice restores its state.
      box->SetValue(!box->GetValue());
      type = wxEVT_CHECKBOX;
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
      radio->SetValue(true);
      type = wxEVT_RADIOBUTTON;
    }
    wxCommandEvent e(type, w->GetId());
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
  }
  // Waits for the list to hold `rows` rows; the time from the call in milliseconds, -1 on time-out.
  long WaitForRows(size_t rows, Clock::time_point since) {
    // More rows than asked for also end the wait, so callers pass the exact total they expect
    // next.
    if (!PumpUntil([&] { return Rows() >= rows; }, 60000)) return -1;
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
  }
  // Loads the card from the database by the id in its list row, so a test checks what was stored
  // and not what the list shows. Rows count from 0.
  CCardRecord StoredCard(size_t row) {
    CCardRecord card;
    CCardDatabase db(frame_);
    EXPECT_EQ(db.LoadCardById(List()->Rows().Row(row).cardId, card), 1);
    return card;
  }
  // A JPEG file starts with the bytes FF D8. The stored image must not, which shows that it was
  // not written as a plain JPEG. Only these two bytes are looked at.
  void ExpectScrambled(const std::wstring& image) {
    ASSERT_FALSE(image.empty());
    std::ifstream in(folder_ / "Image" / image, std::ios::binary);
    unsigned char head[2] = {0, 0};
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(head), 2)) << fs::path(image);
    EXPECT_FALSE(head[0] == 0xFF && head[1] == 0xD8);
  }
  static int CountFields(const CCardRecord& card, int isFirst) {
    int n = 0;
    // Both flags are reduced to true or false before they are compared, so any nonzero isFirst
    // counts as the front side. CountFields(card, 0) gives the fields of the back.
    for (const CFieldEntryList& list : card.Entries)
      for (const CFieldEntry& e : list) n += (e.isFirst != 0) == (isFirst != 0);
    return n;
  }
  // These are the pictures and recognition results of the two sides; an import has to remove them
  // once the card is stored.
  void ExpectWorkingFilesGone() {
    for (const char* f : {"cardjpg1.bmp", "cardjpg1.jpg", "cardjpg2.bmp", "cardjpg2.jpg", "result1.xml", "result2.xml"})
      EXPECT_FALSE(fs::exists(folder_ / f)) << f;
  }

  // Members are destroyed in reverse order, so the folder, declared first, outlasts the document
  // and everything else that may use its files.
  TempProgramFolder folder_;
  fs::path old_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  // Built from reporter_, so it has to stay declared after it.
  plat::ScopedReporter scoped_{reporter_};
  CQXCARDDoc doc_;
  // Not owned here: wxWidgets deletes the frame after TearDown closes it.
  CMainFrame* frame_ = nullptr;
};

// Runs four captures through one dialog, so each starts from the state the one before left. Once
// two-sided mode is chosen, it holds for the rest of the test, and the expected row count rises by
// one per card.
TEST_F(CaptureTest, EachKindOfCaptureBecomesACardInTheList) {
  wxDialog* d = OpenCapture();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Rows(), 0u);

  // One side.
  auto start = Clock::now();
  // The clock was started before the click, so work done inside the click's own handler is part of
  // the time.
  Click(d, 1005);
  const long oneSided = WaitForRows(1, start);
  ASSERT_GE(oneSided, 0) << "no card after a one-sided capture";
  std::printf("capture click to card in list (one side): %ld ms\n", oneSided);
  ExpectWorkingFilesGone();
  EXPECT_FALSE(fs::exists(folder_ / "result.xml"));
  CCardRecord card = StoredCard(0);
  EXPECT_GT(CountFields(card, 1), 0);
  // A one-sided card has no fields from a back.
  EXPECT_EQ(CountFields(card, 0), 0);
  ExpectScrambled(card.FirstImage);
  EXPECT_TRUE(card.SecondImage.empty());
  EXPECT_EQ(card.SourceWhere, L"摄像头");

  // Two sides.
  Click(d, 1009);
  // Takes the front. No card is due yet, and the pause lets the dialog handle its events before
  // the back is taken.
  Click(d, 1005);
  Pump(200);
  // Timing starts at the second click, so the figure covers the back and the import but not the
  // front.
  start = Clock::now();
  Click(d, 1005);
  const long twoSided = WaitForRows(2, start);
  ASSERT_GE(twoSided, 0) << "no card after a two-sided capture";
  std::printf("capture click to card in list (back of two sides): %ld ms\n", twoSided);
  ExpectWorkingFilesGone();
  card = StoredCard(1);
  EXPECT_GT(CountFields(card, 1), 0);
  EXPECT_GT(CountFields(card, 0), 0);
  ExpectScrambled(card.FirstImage);
  ExpectScrambled(card.SecondImage);

  // The back skipped.
  Click(d, 1005);
  Pump(200);
  // Control 1007 ends the capture without a back, so the card comes from the front alone.
  Click(d, 1007);
  ASSERT_GE(WaitForRows(3, Clock::now()), 0) << "no card after skipping the back";
  card = StoredCard(2);
  EXPECT_TRUE(card.SecondImage.empty());
  ExpectWorkingFilesGone();
  // The dialog wrote its own state again after the import: two sides.
  EXPECT_NE(wxString::FromUTF8(folder_.ReadFile("result.xml")).Find("<mode>2</mode>"), wxNOT_FOUND);

  // The front taken again before the back.
  Click(d, 1005);
  Pump(200);
  // Control 1006 discards the front just taken. The next click on 1005 is therefore a front again,
  // and the one after it the back: three pictures, but one new card.
  Click(d, 1006);
  Click(d, 1005);
  Pump(200);
  Click(d, 1005);
  ASSERT_GE(WaitForRows(4, Clock::now()), 0) << "no card after a retaken front";
  card = StoredCard(3);
  EXPECT_FALSE(card.SecondImage.empty());
  // Covers the whole test: none of the four captures may have reported anything.
  EXPECT_TRUE(reporter_->Texts().empty());
  Screenshot(frame_, "capture_cards_in_list");
}

TEST_F(CaptureTest, AFailedFrontIsReportedAndAddsNoCard) {
  wxDialog* d = OpenCapture();
  ASSERT_NE(d, nullptr);
  // The front end can't write its result where a folder stands.
  fs::create_directory(folder_ / "result1.xml");
  Click(d, 1005);
  ASSERT_TRUE(PumpUntil([&] { return !reporter_->Texts().empty(); }, 60000));
  EXPECT_EQ(reporter_->Texts().front(), L"识别正面有误\n请重新拍摄");
  // Gives a card that might still arrive time to show up; without the wait, zero rows would prove
  // little.
  Pump(500);
  EXPECT_EQ(Rows(), 0u);
  // The failure must leave the dialog ready for another try.
  EXPECT_TRUE(d->FindWindow(1005)->IsEnabled());
  fs::remove(folder_ / "result1.xml");
}

// Inside the main window: Enter never captures, and a camera pulled out and put back is
// followed by the dialog, whose capture then still becomes a card.
TEST_F(CaptureTest, EnterAndACameraPulledOutAndBackInsideTheMainWindow) {
  wxDialog* d = OpenCapture();
  ASSERT_NE(d, nullptr);
  // Reads the label afresh on each call, so it can serve as a polled condition.
  auto status = [&] { return static_cast<wxStaticText*>(d->FindWindow(WxId(1013)))->GetLabel(); };
  // wxWidgets sends this event to a window before its usual key handling, so the dialog gets Enter
  // where it could trigger a default button.
  wxKeyEvent enter(wxEVT_CHAR_HOOK);
  enter.m_keyCode = WXK_RETURN;
  enter.SetEventObject(d);
  d->GetEventHandler()->ProcessEvent(enter);
  // Waits before checking that nothing happened, so that a capture started by mistake would have
  // left its file.
  Pump(500);
  EXPECT_FALSE(fs::exists(folder_ / "cardjpg1.bmp"));
  EXPECT_EQ(Rows(), 0u);

  const fs::path pictures = folder_ / "Pictures";
  const fs::path away = folder_ / "Pictures.away";
  // Moving the picture folder away stands for pulling out the camera. The dialog should notice by
  // itself, so the test only waits for the status text.
  fs::rename(pictures, away);
  ASSERT_TRUE(PumpUntil([&] { return status() == wxString(L"设备状态：脱机状态"); }, 8000));
  EXPECT_FALSE(d->FindWindow(WxId(1005))->IsEnabled());
  fs::rename(away, pictures);
  ASSERT_TRUE(PumpUntil([&] { return status() == wxString(L"设备状态：联机状态"); }, 10000));
  // The online text may appear before the button can be used, so the button gets its own wait.
  ASSERT_TRUE(PumpUntil([&] { return d->FindWindow(WxId(1005))->IsEnabled(); }, 6000));
  Click(d, 1005);
  EXPECT_GE(WaitForRows(1, Clock::now()), 0) << "no card after the camera came back";
  EXPECT_TRUE(reporter_->Texts().empty());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Set before wxEntryStart, which would otherwise create an application object itself.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // Saving the card pictures as JPEG needs the image handlers registered.
  wxInitAllImageHandlers();
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
