// The card image views in the main window: the program's panes, the real recognition front end
// on rendered cards, the frame's rotate and scale commands, the browse pane and the browse
// dialog with its copy read back by another process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "app/view_panes.h"
#include "carddb/card_database.h"
#include "carddb/global_card_db.h"
#include "common/card_image_crypt.h"
#include "gui_helpers.h"
#include "imageviews/card_image_pane.h"
#include "imageviews/image_browse_dialog.h"
#include "imageviews/image_views.h"
#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "shell/main_frame.h"
#include "shell/panes.h"
#include "shell/skin.h"
#include "temp_program_folder.h"
#include "ui/library_bindings.h"
#include "views/card_edit_view.h"
#include "views/card_list_view.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


// A printed card side: a name, a company and a telephone line in large type on white.
void WriteScrambledCard(const fs::path& file, const wxString& name, const wxString& company, const wxString& phone) {
  // The pixel size and text positions matter elsewhere: Store saves boxes around the lines drawn
  // at y 170 and 270, and the edit test drags around the line at y 360 and expects widths of 1000
  // and 620 as the back turns.
  wxBitmap bitmap(1000, 620);
  {
    // The device context lives in its own block because the bitmap must be released from it before
    // it is converted to an image.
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
  const fs::path plain = file.string() + ".plain.jpg";
  ASSERT_TRUE(bitmap.ConvertToImage().SaveFile(plain.string(), wxBITMAP_TYPE_JPEG));
  std::ifstream in(plain, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(plain);
  // Enciphering works in place on the whole JPEG, so the file written next has the same length as
  // the plain one. The plain copy is already gone, and only the scrambled form stays in the image
  // folder.
  cardimage::EncipherHead(bytes.data(), bytes.size());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A JPEG starts with the bytes FF D8, so any other first two bytes count as scrambled. A file that
// is missing or shorter than two bytes fails the read and gives false, so the check cannot pass on
// an absent image.
bool Scrambled(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[2] = {0, 0};
  in.read(reinterpret_cast<char*>(head), 2);
  return in && !(head[0] == 0xFF && head[1] == 0xD8);
}

// Keeps only the ASCII digits, so spaces and dashes in recognised text do not matter: "Tel
// 010-62345678" becomes "01062345678".
std::string Digits(const std::wstring& text) {
  std::string d;
  for (wchar_t c : text)
    if (c >= L'0' && c <= L'9') d.push_back(static_cast<char>(c));
  return d;
}

// Gives each test its own folder with a copied database, three stored cards with scrambled images,
// and a shown main window listing them. Set-up runs from global services to database, cards and
// frame, and TearDown undoes it with the window going first. The browse test pages through the
// cards, and the edit test changes the first one.
class ImageViewsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown goes back to this directory, so the process has left the test's folder before the
    // folder_ member is destroyed.
    old_ = fs::current_path();
    for (const char* f : {"kelva.mdb", "res", "mark.bmp", "kelva.jpg", "empty.jpg"}) folder_.CopyFromBuild(f);
    fs::create_directories(folder_ / "Image");
    fs::current_path(folder_.Path());
    // The recognition front end and the string files come from the build's program folder; the
    // card database and the images are in the test's folder.
    plat::SetProgramFolderOverride(TempProgramFolder::BuildProgramFolder());
    plat::SetReporter(reporter_);
    // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs. It must
    // therefore cope with a half-finished set-up, such as a null frame_.
    ASSERT_TRUE(res::LoadMainStrings());
    plat::OpenAppProfile(folder_ / "profile.ini");
    ASSERT_EQ(LoadRecogate(), 1);
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    // The host has no window yet because the cards are stored before the frame exists; it is set
    // again with the frame once that is created.
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    RegisterViewPanes();
    // The first and third cards have a back image and the second has none, so both kinds are paged
    // through. The rotation test needs the back of the first.
    ids_[0] = Store(L"John Smith", L"Acme Trading Ltd", L"Tel 010-62345678", true);
    ids_[1] = Store(L"Mary Brown", L"Beta Systems Inc", L"Tel 021-55501234", false);
    ids_[2] = Store(L"Peter Green", L"Cargo Lines Co", L"Tel 020-87654321", true);
    frame_ = new CMainFrame(doc_, wxNullIcon, folder_.Path());
    ASSERT_TRUE(frame_->CreatedOk());
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), frame_});
    frame_->SetSize(1200, 800);
    frame_->Show();
    frame_->ShowCardColumn();
    CDocRequest all;
    all.kind = kReqChooseFolder;
    all.folderName = plat::LoadStr(14535);
    doc_.ApplyRequest(all);
    // Three rows alone are not enough, since the list may still be filling when the last one
    // appears. The null check covers the time before the pane exists.
    ASSERT_TRUE(PumpUntil([this] { return List() && List()->Rows().Size() == 3 && !List()->Filling(); }, 20000));
    Pump(200);
  }
  void TearDown() override {
    // The answer function may hold references to a test's local variables, which are gone by now,
    // so it is dropped before closing the window can open a menu.
    SkinLayer::Instance().popupAnswer = nullptr;
    if (frame_) {
      frame_->Hide();
      frame_->Close(true);
    }
    Pump(200);
    // wxWidgets deletes closed top-level windows during idle processing. Running it here lets the
    // frame go while the database, strings and panes it may use are still there.
    wxTheApp->ProcessIdle();
    for (PaneKind kind : {PaneKind::kButtonStrip, PaneKind::kFolderPanel, PaneKind::kBrowseLayout,
                          PaneKind::kEditLayout, PaneKind::kCardImage, PaneKind::kImageEdit})
      RegisterPane(kind, nullptr);
    FreeRecogate();
    CGlobalCardDb::CloseDatabase();
    SetCardDbHost(CardDbHost());
    plat::StringTables::Instance().Clear();
    plat::ClearProgramFolderOverride();
    fs::current_path(old_);
  }

  // Inserts the card first and then reads it back, because every card asks for the same image
  // names and the files must be written under the names the database actually stored. The back
  // shows the company and name swapped, with a fax number.
  int32_t Store(const wxString& name, const wxString& company, const wxString& phone, bool back) {
    CCardRecord card;
    card.FolderIds = {1};
    card.FirstImage = L"front.jpg";
    if (back) card.SecondImage = L"back.jpg";
    CFieldEntry e;
    e.Contents = name.ToStdWstring();
    // Boxes are in pixels of the 1000 x 620 card image. Only the name and company get one; the
    // telephone line has none, so the edit test can count the box it adds.
    e.left = 80, e.top = 170, e.right = 500, e.bottom = 230;
    card.Entries[kCatName].push_back(e);
    e.Contents = company.ToStdWstring();
    e.left = 80, e.top = 270, e.right = 560, e.bottom = 310;
    card.Entries[kCatCompany].push_back(e);
    EXPECT_EQ(CGlobalCardDb::InsertCard(card), 1);
    CCardRecord stored;
    EXPECT_EQ(CGlobalCardDb::LoadCardById(card.CardID, stored), 1);
    WriteScrambledCard(folder_ / "Image" / stored.FirstImage, name, company, phone);
    if (back) WriteScrambledCard(folder_ / "Image" / stored.SecondImage, company, name, L"Fax 010-99990000");
    return card.CardID;
  }
  CCardRecord Stored(int32_t id) const {
    CCardRecord card;
    EXPECT_EQ(CGlobalCardDb::LoadCardById(id, card), 1);
    return card;
  }
  // Run after viewing, re-reading and rotating, to show that none of these left a plain JPEG in
  // the image folder.
  void ExpectAllScrambled() const {
    for (int32_t id : ids_) {
      const CCardRecord card = Stored(id);
      EXPECT_TRUE(Scrambled(folder_ / "Image" / card.FirstImage)) << id;
      if (!card.SecondImage.empty()) {
        EXPECT_TRUE(Scrambled(folder_ / "Image" / card.SecondImage)) << id;
      }
    }
  }
  CCardsExploreView* List() const { return dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList)); }
  CCardImageView* Pane() const { return dynamic_cast<CCardImageView*>(doc_.Panes().Get(PaneRole::kCardImage)); }
  CImageEditView* EditPane() const { return dynamic_cast<CImageEditView*>(doc_.Panes().Get(PaneRole::kImageEdit)); }
  // The user clicks the card's row.
  void ClickCard(int32_t id) {
    // Only the id is filled in, which is enough for the list to find the row. The ASSERTs here
    // leave just this helper; the calling test goes on after a failure.
    int row = -1;
    CCardRecord card;
    card.CardID = id;
    ASSERT_TRUE(List()->FindCardRow(card, row));
    List()->ClearSelection();
    List()->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    List()->OnItemClick();
    Pump(100);
    ASSERT_EQ(doc_.GetState().card.CardID, id);
  }
  // The event is processed before ProcessEvent returns, so a menu opened by the command is
  // answered by popupAnswer within this call. The short pump then handles what the command queued.
  void Command(int command) {
    wxCommandEvent e(wxEVT_MENU, res::CommandId(command));
    e.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(e);
    Pump(50);
  }
  // Reduces each flag to 0 or 1, so a whole state can be compared with one literal array.
  std::array<int, 6> Flags() const {
    std::array<int, 6> f{};
    for (int i = 0; i < 6; ++i) f[static_cast<size_t>(i)] = frame_->ImageCommandFlag(i) != 0;
    return f;
  }
  // Hidden dialogs are passed over and null means none is open, which lets the caller poll until
  // the dialog appears.
  static CImageBrowseDialog* BrowseDialog() {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<CImageBrowseDialog*>(w); d && d->IsShown()) return d;
    return nullptr;
  }

  // Declared first and so destroyed last, after the document that works on files in it.
  TempProgramFolder folder_;
  fs::path old_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  CQXCARDDoc doc_;
  CMainFrame* frame_ = nullptr;
  std::array<int32_t, 3> ids_{};
};

TEST_F(ImageViewsProgramTest, BrowsePaneAndDialog) {
  ClickCard(ids_[0]);
  CCardImageView* pane = Pane();
  ASSERT_NE(pane, nullptr);
  pane->Refresh();
  pane->Update();
  Pump(100);
  // Front in the left half, back from the middle on.
  const int half = pane->GetClientSize().x / 2;
  EXPECT_FALSE(pane->FrontRect().IsEmpty());
  EXPECT_LE(pane->FrontRect().right, half);
  EXPECT_GE(pane->BackRect().left, half + 2);
  Screenshot(frame_, "image_views_browse_pane");

  // A double-click on the front opens the dialog; it pages with its buttons, the wheel and the
  // arrow keys, copies its image, and closes by a double-click on the image.
  std::string clip;
  std::array<bool, 8> seen{};
  std::vector<int32_t> shown;
  // The double-click below runs the dialog modally and does not return until it closes, so the
  // steps that drive it are queued beforehand and run inside its event loop. They only record
  // results: an ASSERT would leave this function early with the dialog still open and the test
  // stuck.
  pane->CallAfter([&] {
    CImageBrowseDialog* d = nullptr;
    if (!PumpUntil([&] { return (d = BrowseDialog()) != nullptr; }, 5000)) return;
    Pump(200);
    Screenshot(d, "image_views_browse_dialog");
    shown.push_back(d->Card().CardID);
    seen[0] = !d->PreviousEnabled() && d->NextEnabled();
    wxCommandEvent next(wxEVT_BUTTON, CImageBrowseDialog::kNextButton);
    d->GetEventHandler()->ProcessEvent(next);
    shown.push_back(d->Card().CardID);
    seen[1] = d->PreviousEnabled() && d->NextEnabled();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // One wheel notch is 120, and a negative value turns it towards the user, which pages forward.
    wheel.m_wheelRotation = -120;
    d->GetEventHandler()->ProcessEvent(wheel);
    shown.push_back(d->Card().CardID);
    seen[2] = d->PreviousEnabled() && !d->NextEnabled();
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = WXK_UP;
    d->GetEventHandler()->ProcessEvent(up);
    shown.push_back(d->Card().CardID);
    // Escape and Enter leave it open.
    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
      // The character hook is where wxDialog itself handles Escape, so the event is sent there to
      // prove that the default closing does not happen.
      wxKeyEvent press(wxEVT_CHAR_HOOK);
      press.m_keyCode = key;
      press.SetEventObject(d);
      d->GetEventHandler()->ProcessEvent(press);
    }
    Pump(100);
    seen[3] = d->IsShown() && d->IsModal();
    // The copy, read by another process while this one serves the clipboard.
    seen[4] = d->CopyImage();
    // Reading must happen off the main thread. xclip gets its data from this process, which
    // answers only while its event loop runs, so a blocking read here would wait until the
    // timeout.
    std::thread reader([&clip] {
      if (FILE* p = popen("timeout 10 xclip -selection clipboard -t image/png -o", "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) clip.append(buf, n);
        pclose(p);
      }
    });
    std::atomic<bool> done{false};
    // Joins the reader and then raises the flag, so the main thread can pump events instead of
    // blocking in join. The 15 second limit is longer than xclip's own 10, and clip is read only
    // after both threads have ended.
    std::thread watch([&] {
      reader.join();
      done = true;
    });
    PumpUntil([&] { return done.load(); }, 15000);
    watch.join();
    wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
    dbl.m_x = 20;
    dbl.m_y = d->GetClientSize().y - 20;
    d->GetEventHandler()->ProcessEvent(dbl);
  });
  // Blocks until the queued steps above close the dialog, so the variables they capture by
  // reference are still alive.
  pane->LeftDoubleClick({pane->FrontRect().left + 10, pane->FrontRect().top + 10});
  Pump(100);
  // Stays empty if the dialog never opened. Otherwise the order is the opening card, the next
  // button, the wheel, and the up key going back one.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown, (std::vector<int32_t>{ids_[0], ids_[1], ids_[2], ids_[1]}));
  EXPECT_TRUE(seen[0]);
  EXPECT_TRUE(seen[1]);
  EXPECT_TRUE(seen[2]);
  EXPECT_TRUE(seen[3]);
  EXPECT_TRUE(seen[4]);
  // 640 x 400 on the clipboard: the PNG header's size fields.
  ASSERT_GT(clip.size(), 24u);
  // PNG stores its numbers with the high byte first. The width 640 is 00 00 02 80, or 2 * 256 +
  // 128. The casts keep bytes from 80 up from turning negative.
  auto be32 = [&clip](size_t at) {
    return (static_cast<unsigned char>(clip[at]) << 24) | (static_cast<unsigned char>(clip[at + 1]) << 16) |
           (static_cast<unsigned char>(clip[at + 2]) << 8) | static_cast<unsigned char>(clip[at + 3]);
  };
  // The signature's first byte is not a letter, so the comparison starts at the second.
  EXPECT_EQ(clip.substr(1, 3), "PNG");
  EXPECT_EQ(be32(16), 640);
  EXPECT_EQ(be32(20), 400);
  // The card shown last is current and selected.
  EXPECT_EQ(doc_.GetState().card.CardID, ids_[1]);
  EXPECT_EQ(List()->ImageBrowser(), nullptr);
  EXPECT_FALSE(fs::exists(folder_ / "temp.BMP"));
  EXPECT_FALSE(fs::exists(TempProgramFolder::BuildProgramFolder() / "temp.BMP"));
  ExpectAllScrambled();
}

TEST_F(ImageViewsProgramTest, EditViewRereadsRotatesAndScales) {
  ClickCard(ids_[0]);
  Command(res::kCmdEditCard);
  // Waits for the image as well as the pane, since the pane can exist before its front image is
  // loaded.
  ASSERT_TRUE(PumpUntil([this] { return EditPane() && !EditPane()->FrontImage().IsEmpty(); }, 5000));
  CImageEditView* edit = EditPane();
  Pump(200);
  CFirstImageView* front = edit->FrontView();
  EXPECT_EQ(front->Boxes(kCatName).size(), 1u);
  EXPECT_EQ(Flags(), (std::array<int, 6>{1, 1, 1, 1, 0, 1}));
  Screenshot(frame_, "image_views_edit_boxes");

  // Drag a box over the telephone line and choose 电话: the real front end reads it.
  const int W = front->DisplayWidth(), H = front->DisplayHeight();
  // Turns card image pixels into display pixels: with the 1000 pixel card shown 500 wide, x 60
  // becomes 30. The corners used below enclose the telephone line drawn at (80, 360).
  auto display = [&](int x, int y) { return wxPoint(x * W / 1000, y * H / 620); };
  // The button stays down until ButtonUp further on, so the screenshot can catch the selection
  // band.
  front->ButtonDown(display(60, 350));
  front->DragTo(display(640, 415));
  Pump(50);
  Screenshot(frame_, "image_views_edit_band");
  int offered = 0;
  const int telephone = res::CommandId(int{res::kCmdRegionFirst} + int{kCatTelephone});
  // Stands in for the user at the popup menu. The telephone command is returned only if the menu
  // really offers it; 0 means dismissed.
  SkinLayer::Instance().popupAnswer = [&offered, telephone](wxMenu& menu) {
    ++offered;
    return menu.FindItem(telephone) ? telephone : 0;
  };
  const auto started = Clock::now();
  // The menu, the recognition and the new form row are all done when this returns, so the time
  // taken covers the whole re-read and the results can be checked at once.
  front->ButtonUp(display(640, 415), front->ClientToScreen(display(640, 415)));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  std::printf("one re-read through the real front end: %lld ms\n", static_cast<long long>(took));
  EXPECT_EQ(offered, 1);
  auto* form = dynamic_cast<CCardDetailEditView*>(doc_.Panes().Get(PaneRole::kEditForm));
  ASSERT_NE(form, nullptr);
  const auto& rows = form->Panel()->Model().rows;
  // The iterator points into the form's live rows. It is turned into an index for the removal and
  // must not be used afterwards.
  const auto row = std::find_if(rows.begin(), rows.end(), [](const FieldRowData& d) { return d.category == kCatTelephone; });
  ASSERT_NE(row, rows.end());
  // Looks only for the eight digits after the area code, so a misread prefix does not fail the
  // test.
  EXPECT_NE(Digits(row->entry.Contents).find("62345678"), std::string::npos) << wxString(row->entry.Contents);
  ASSERT_EQ(front->Boxes(kCatTelephone).size(), 1u);
  Pump(100);
  EXPECT_EQ(front->DisplayBoxes(kCatTelephone).size(), 1u);
  // Holds when the work folder is absent or empty, so the re-read left no temporary files there.
  EXPECT_FALSE(fs::exists(folder_ / "work") && !fs::is_empty(folder_ / "work"));
  Screenshot(frame_, "image_views_edit_reread");
  // Deleting the row removes the box.
  form->Panel()->RemoveRowAndBox(static_cast<size_t>(row - rows.begin()));
  EXPECT_TRUE(front->Boxes(kCatTelephone).empty());
  ExpectAllScrambled();

  // 50 % on the front disables its rotate command; best fit brings it back.
  SkinLayer::Instance().popupAnswer = [](wxMenu&) { return res::CommandId(res::kCmdScale50); };
  Command(res::kCmdScaleFront);
  EXPECT_EQ(Flags(), (std::array<int, 6>{0, 1, 1, 1, 0, 1}));
  SkinLayer::Instance().popupAnswer = [](wxMenu&) { return res::CommandId(res::kCmdScaleBestFit); };
  Command(res::kCmdScaleFront);
  EXPECT_EQ(Flags(), (std::array<int, 6>{1, 1, 1, 1, 0, 1}));

  // Four turns of the back: its original orientation and its boxes come back.
  const CCardRecord card = Stored(ids_[0]);
  // Each quarter turn swaps width and height, giving 620 after odd turns and 1000 after even ones.
  // The direction runs 2, 3, 4 and back to 1, and the boxes show again only then. The stored file
  // must be scrambled after every turn, not just the last.
  for (int turn = 1; turn <= 4; ++turn) {
    const auto t0 = Clock::now();
    Command(res::kCmdRotateBack);
    if (turn == 1)
      std::printf("one rotation: %lld ms\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()));
    EXPECT_EQ(edit->BackImage().width, turn % 2 ? 620 : 1000) << turn;
    EXPECT_EQ(frame_->BackDirection(), turn == 4 ? 1 : turn + 1);
    EXPECT_EQ(edit->BackView()->BoxesShown(), turn == 4);
    EXPECT_TRUE(Scrambled(folder_ / "Image" / card.SecondImage)) << turn;
  }
  EXPECT_EQ(CGlobalCardDb::GetImageDirection(ids_[0], 0), 1);
  ExpectAllScrambled();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The application object must be set before wxEntryStart, which then uses it. InitGoogleTest has
  // run first and taken its own options out of the arguments.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // Without the handlers the JPEG cards could not be saved, nor the PNG screenshots.
  wxInitAllImageHandlers();
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
