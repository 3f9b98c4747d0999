// The card image views' speed: a card with two 2-megapixel images shown in the edit view, one
// field re-read through the build's recognition front end, one quarter turn of a stored image.
// Run under a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "carddb/global_card_db.h"
#include "common/card_image_crypt.h"
#include "imageviews/image_views.h"
#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "res/resources.h"
#include "temp_program_folder.h"
#include "ui/library_bindings.h"
#include "views/card_edit_view.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 1732 x 1155: two megapixels.
constexpr int kWidth = 1732, kHeight = 1155;

// Nothing here runs the wx main loop, so queued events move only when this is called. It goes
// round three times because handling one event can queue others. Passing true to Yield makes a
// nested call return quietly instead of raising an assertion.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

// A photographed card side: a grey gradient with a printed telephone line.
void WriteScrambledSide(const fs::path& file, const wxString& line) {
  wxBitmap bitmap(kWidth, kHeight);
  {
    // The inner scope ends the device context, which releases the bitmap before ConvertToImage
    // reads it.
    wxMemoryDC dc(bitmap);
    // A pen 4 pixels wide every 4 rows leaves no gaps. The grey runs from 235 at the top to 254 at
    // y = 1152 (1152 * 20 / 1155 gives 19), so it stays within a byte; blue is 10 lower.
    for (int y = 0; y < kHeight; y += 4) {
      const unsigned char v = static_cast<unsigned char>(235 + (y * 20) / kHeight);
      dc.SetPen(wxPen(wxColour(v, v, static_cast<unsigned char>(v - 10)), 4));
      dc.DrawLine(0, y, kWidth, y);
    }
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(wxFontInfo(70).Family(wxFONTFAMILY_SWISS).Bold());
    dc.DrawText("Ann Lee", 140, 300);
    dc.SetFont(wxFontInfo(46).Family(wxFONTFAMILY_SWISS));
    dc.DrawText(line, 140, 640);
  }
  wxImage image = bitmap.ConvertToImage();
  image.SetOption(wxIMAGE_OPTION_QUALITY, 85);
  // The JPEG goes through a temporary file beside the target, is read back as bytes and removed,
  // so that only the enciphered copy stays in the image folder.
  const fs::path plain = file.string() + ".plain.jpg";
  image.SaveFile(plain.string(), wxBITMAP_TYPE_JPEG);
  std::ifstream in(plain, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(plain);
  cardimage::EncipherHead(bytes.data(), bytes.size());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Keeps a direction for side 1 only. Other sides report 1, and a direction set for them is
// dropped. The rotation benchmark also changes front directly.
class BenchHost : public IImageViewHost {
 public:
  std::wstring DataFolder() const override { return folder; }
  int Direction(int side) const override { return side == 1 ? front : 1; }
  void SetDirection(int side, int direction) override {
    if (side == 1) front = direction;
  }
  void SetImageCommandState(int, int, int, int, int, int) override {}
  // Answers 0 without showing the menu, so a run can't stop to wait for a click.
  int TrackPopupMenu(wxMenu&, wxWindow*, const wxPoint&) override { return 0; }
  std::wstring folder;
  int front = 1;
};

class EditHost : public ICardEditHost {
 public:
  std::vector<uint32_t>& RowsToDrop() override { return rows; }
  int TrackPopupMenu(wxMenu&, wxWindow*, const wxPoint&) override { return 0; }
  std::vector<uint32_t> rows;
};

// The edit layout over a card with two 2-megapixel images, in a throw-away program folder.
class Stage {
 public:
  Stage() {
    for (const char* f : {"kelva.mdb", "res"}) folder_.CopyFromBuild(f);
    fs::create_directories(folder_ / "Image");
    // Program files are looked up in the build's folder, while the database, profile and images
    // used below are the ones in the temporary folder.
    plat::SetProgramFolderOverride(TempProgramFolder::BuildProgramFolder());
    res::LoadMainStrings();
    plat::OpenAppProfile(folder_ / "profile.ini");
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring());
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    host_.folder = folder_.Path().wstring();
    CCardRecord card;
    card.FolderIds = {1};
    card.FirstImage = L"a.jpg";
    card.SecondImage = L"b.jpg";
    CFieldEntry e;
    e.Contents = L"Ann Lee";
    e.left = 140, e.top = 300, e.right = 600, e.bottom = 400;
    card.Entries[kCatName].push_back(e);
    CGlobalCardDb::InsertCard(card);
    // The card is read back by the CardID it has after the insert, and the image files are then
    // written under the names in the loaded record, so the files and the record agree.
    CGlobalCardDb::LoadCardById(card.CardID, card_);
    WriteScrambledSide(folder_ / "Image" / card_.FirstImage, "Tel 010-62345678");
    WriteScrambledSide(folder_ / "Image" / card_.SecondImage, "Fax 021-55501234");
    frame_ = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1200, 800));
    // The layout calls the lambda with the parent window for the image view. That call fills
    // edit_, which ShowCard and the benchmarks dereference.
    layout_ = new CCardEditRightView(frame_, doc_, std::make_unique<EditHost>(), [this](wxWindow* p) {
      edit_ = new CImageEditView(p, doc_, host_);
      return edit_;
    });
    frame_->Show();
    Settle();
    doc_.SetEditMode(kCardEditExisting);
  }
  ~Stage() {
    // Destroy only schedules a top-level window for deletion. Settle lets the deletion happen
    // while doc_ and host_, which the views were given, still exist.
    frame_->Destroy();
    Settle();
    CGlobalCardDb::CloseDatabase();
    SetCardDbHost(CardDbHost());
    plat::ClearProgramFolderOverride();
  }
  // The card to edit, up to both sides painted.
  void ShowCard() {
    CDocRequest r;
    r.card = card_;
    r.kind = kReqEditCard;
    doc_.ApplyRequest(r);
    edit_->FrontView()->Refresh();
    edit_->BackView()->Refresh();
    // Refresh only marks a view as dirty; Update paints it before returning, which brings the
    // painting inside the caller's timed span.
    edit_->FrontView()->Update();
    edit_->BackView()->Update();
  }
  CImageEditView* Edit() const { return edit_; }
  BenchHost& Host() { return host_; }

 private:
  TempProgramFolder folder_;
  CQXCARDDoc doc_;
  BenchHost host_;
  CCardRecord card_;
  wxFrame* frame_ = nullptr;
  CCardEditRightView* layout_ = nullptr;
  CImageEditView* edit_ = nullptr;
};

void BM_ShowCardInEditView(benchmark::State& state) {
  Stage stage;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    stage.ShowCard();
    // Per side: the card has two.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count() / 2);
    // Leftover events are handled after the time is taken, so they don't count towards this
    // iteration or spill into the next.
    Settle();
  }
  state.SetLabel("per side, 2 MP");
}
BENCHMARK(BM_ShowCardInEditView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RereadOneField(benchmark::State& state) {
  Stage stage;
  // Tried after Stage is built, because its constructor sets the program folder. On failure the
  // early return still runs the Stage destructor.
  if (!LoadRecogate()) {
    state.SkipWithError("no recognition front end in the program folder");
    return;
  }
  stage.ShowCard();
  CFirstImageView* front = stage.Edit()->FrontView();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The region starts 20 pixels left of and above the telephone line, which WriteScrambledSide
    // draws at 140, 640. The command is the first region command plus the field category.
    front->RecogniseMarkedRegion(int{res::kCmdRegionFirst} + int{kCatTelephone}, {120, 620, 1000, 720});
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  FreeRecogate();
}
BENCHMARK(BM_RereadOneField)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RotateOneSide(benchmark::State& state) {
  Stage stage;
  stage.ShowCard();
  for (auto _ : state) {
    // Steps 1, 2, 3, 4 and back to 1, outside the timed span. From the initial 1, the eight
    // iterations use 2, 3, 4, 1 twice.
    stage.Host().front = stage.Host().front >= 4 ? 1 : stage.Host().front + 1;
    const auto t0 = Clock::now();
    stage.Edit()->RotateImage(1, stage.Host().front);
    stage.Edit()->FrontView()->Update();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}
BENCHMARK(BM_RotateOneSide)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // WriteScrambledSide needs the JPEG handler to save its pictures, so the handlers are registered
  // before a benchmark runs.
  wxInitAllImageHandlers();
  plat::SetReporter(std::make_shared<plat::RecordingReporter>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The counterpart of CallOnInit, called by hand because wxEntry isn't used. By now each Stage
  // has been destroyed, so no window outlives the toolkit.
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
