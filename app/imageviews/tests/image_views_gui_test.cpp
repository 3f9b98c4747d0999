// The card image views on a virtual display, over a card database and scrambled card images in
// a temporary program folder, with a scripted recognition front end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "carddb/card_database.h"
#include "carddb/global_card_db.h"
#include "common/card_image_crypt.h"
#include "imagecodec/codec.h"
#include "imageviews/card_image_pane.h"
#include "imageviews/image_browse_dialog.h"
#include "imageviews/image_views.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "res/resources.h"
#include "temp_program_folder.h"
#include "ui/library_bindings.h"
#include "views/card_edit_view.h"
#include "views/card_list_view.h"

namespace fs = std::filesystem;
using imageviews::IRect;

namespace {

// Handling one event can queue others, so several rounds are run. The tests call this themselves
// because no main loop is running to drain the queue.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

// A card picture: white, a red block at the top left, a dark line where the phone number is.
imagecodec::Raster CardPicture(int w, int h) {
  imagecodec::Raster r;
  r.Create(w, h, 24, 96);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = r.Row(y) + 3 * x;
      // At 1000 x 600 the red block covers x below 250 and y below 150, and the ink runs from x
      // 101 to 499 and y 301 to 329, across the phone box that StoreCard stores.
      const bool red = x < w / 4 && y < h / 4;
      const bool ink = y > h / 2 && y < h / 2 + h / 20 && x > w / 10 && x < w / 2;
      // The bytes of a pixel run blue, green, red, so red is 0, 0, 255.
      p[0] = red ? 0 : ink ? 30 : 255;
      p[1] = red ? 0 : ink ? 30 : 255;
      p[2] = red ? 255 : ink ? 30 : 255;
    }
  return r;
}

// Follows the order of StoreTurnedImage: encode to JPEG, then encipher the start of the bytes. The
// ASSERT leaves this helper alone; the calling test goes on.
void WriteScrambled(const fs::path& path, const imagecodec::Raster& picture) {
  imagecodec::EncodeOptions o;
  o.format = imagecodec::Format::Jpeg;
  o.jpegQuality = 90;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(imagecodec::EncodeMemory(picture, o, bytes));
  cardimage::EncipherHead(bytes.data(), bytes.size());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Gives the first two bytes as four hex digits. A plain JPEG reads FFD8, so any other value for a
// stored image shows that it was not left readable. The buffer starts at zero, so a file that
// cannot be read gives 0000.
std::string Head(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[2] = {0, 0};
  in.read(reinterpret_cast<char*>(b), 2);
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X", b[0], b[1]);
  return text;
}

// A log that does not exist gives an empty list, which then fails the callers' size checks.
std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Plays the part of the surrounding frame: it keeps the direction of either side, records the
// command states reported to it and answers popup menus without showing them. Side 1 is the front
// and any other value is the back.
class TestImageHost : public IImageViewHost {
 public:
  std::wstring DataFolder() const override { return folder; }
  int Direction(int side) const override { return side == 1 ? front : back; }
  void SetDirection(int side, int direction) override { (side == 1 ? front : back) = direction; }
  void SetImageCommandState(int rf, int rb, int sf, int sb, int prev, int next) override {
    // Reports are appended rather than overwritten, so a test can read the latest one or compare
    // the count to show that nothing was reported. The order is rotate front, rotate back, scale
    // front, scale back, previous, next.
    states.push_back({rf, rb, sf, sb, prev, next});
  }
  int TrackPopupMenu(wxMenu& menu, wxWindow*, const wxPoint&) override {
    ++popups;
    // With no answer set the result is 0, the same as a menu closed without a choice.
    return answer ? answer(menu) : 0;
  }
  std::wstring folder;
  int front = 1, back = 1;
  std::vector<std::array<int, 6>> states;
  std::function<int(wxMenu&)> answer;
  int popups = 0;
};

// The edit layout's counterpart of TestImageHost. The layout takes ownership of it, so the fixture
// holds a plain pointer.
class TestEditHost : public ICardEditHost {
 public:
  std::vector<uint32_t>& RowsToDrop() override { return rows; }
  int TrackPopupMenu(wxMenu& menu, wxWindow*, const wxPoint&) override { return answer ? answer(menu) : 0; }
  std::vector<uint32_t> rows;
  std::function<int(wxMenu&)> answer;
};

// Builds a fresh program folder, database and edit window for each test. The usual course is
// StoreCard, then Edit, then acting on the views and looking at what reached imageHost_, the
// panel, the files and the front end's log.
class ImageViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"kelva.mdb", "res", "mark.bmp", "kelva.jpg", "empty.jpg"}) folder_.CopyFromBuild(f);
    fs::create_directories(folder_ / "Image");
    // The scripted library stands in for the real front end under the name Recogate.so, so it has
    // to be in place before LoadRecogate below.
    fs::copy_file(SCRIPTED_RECOGATE_PATH, folder_ / "Recogate.so");
    setenv("SCRIPTED_LOG", (folder_ / "recogate.log").c_str(), 1);
    // Environment variables outlive a test within the same process, so what an earlier test set
    // for the front end is cleared here.
    unsetenv("SCRIPTED_ANSWER");
    unsetenv("SCRIPTED_RESULT");
    ASSERT_EQ(LoadRecogate(), 1);
    ASSERT_TRUE(res::LoadMainStrings());
    plat::OpenAppProfile(folder_ / "profile.ini");
    CardDbHost host;
    host.dataFolder = folder_.Path().wstring();
    host.profile = &plat::AppProfile();
    SetCardDbHost(host);
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    imageHost_.folder = folder_.Path().wstring();
    reporter_ = std::make_shared<plat::RecordingReporter>();
    plat::SetReporter(reporter_);
    frame_ = new wxFrame(nullptr, wxID_ANY, "edit", wxDefaultPosition, wxSize(1000, 700));
    auto editHost = std::make_unique<TestEditHost>();
    // The pointer is taken before the move below, which leaves editHost empty.
    editHost_ = editHost.get();
    // The layout calls the lambda to create its image view, and that is where edit_ gets its
    // value.
    layout_ = new CCardEditRightView(frame_, doc_, std::move(editHost), [this](wxWindow* p) {
      edit_ = new CImageEditView(p, doc_, imageHost_);
      return edit_;
    });
    frame_->Show();
    Settle();
  }
  void TearDown() override {
    // A top-level window is normally deleted later, from event processing, so Settle runs before
    // the front end is freed and the database closed under the views.
    frame_->Destroy();
    Settle();
    FreeRecogate();
    CGlobalCardDb::CloseDatabase();
    // Replaces the host that points at this test's folder, which goes away with the fixture.
    SetCardDbHost(CardDbHost());
  }

  // Stores a card with the given images (1000 x 600 front, 600 x 400 back when named), a name and
  // a phone number boxed on the front, a company boxed on the back; recognition languages 2 / 4.
  // The database names the images after the card; `front` and `back` only say whether there
  // is one.
  int32_t StoreCard(const std::wstring& front, const std::wstring& back, int w = 1000, int h = 600) {
    CCardRecord card;
    card.FolderIds = {1};
    card.FirstImage = front;
    card.SecondImage = back;
    // One entry is reused for all four fields, so whatever is not set again carries over. isFirst
    // keeps its default, the front, until the company sets it to 0.
    CFieldEntry e;
    e.Contents = L"Ann Lee";
    e.left = 100, e.top = 50, e.right = 400, e.bottom = 120;
    card.Entries[kCatName].push_back(e);
    e.Contents = L"010-1234";
    e.left = 100, e.top = 310, e.right = 500, e.bottom = 330;
    card.Entries[kCatTelephone].push_back(e);
    e.Contents = L"no box";
    // Four zeros mean that the field has no box; the edit view test expects none to be made for
    // it.
    e.left = e.top = e.right = e.bottom = 0;
    card.Entries[kCatFax].push_back(e);
    e.Contents = L"Back Ltd";
    e.isFirst = 0;
    e.left = 50, e.top = 50, e.right = 300, e.bottom = 100;
    card.Entries[kCatCompany].push_back(e);
    // Has to come before the images are written, because it fills in the CardID by which ImageFile
    // finds their names.
    EXPECT_EQ(CGlobalCardDb::InsertCard(card), 1);
    if (!front.empty()) WriteScrambled(ImageFile(card.CardID, true), CardPicture(w, h));
    if (!back.empty()) WriteScrambled(ImageFile(card.CardID, false), CardPicture(600, 400));
    CCardDatabase db((folder_ / "kelva.mdb").wstring());
    // 2 is the front's language and 4 the back's; the region tests look for these numbers in the
    // front end's log.
    db.SetOcrLanguages(card.CardID, 2, 4, 1, 1);
    return card.CardID;
  }
  // Loads the card again on every call, because the names in the record passed to StoreCard are
  // not the ones the database ends up holding.
  fs::path ImageFile(int32_t id, bool front) const {
    CCardRecord card;
    EXPECT_EQ(CGlobalCardDb::LoadCardById(id, card), 1);
    return folder_ / "Image" / (front ? card.FirstImage : card.SecondImage);
  }

  // Takes a card through the document as the program does: edit mode first, then the request.
  // Tests read display sizes and boxes right afterwards, so layout and painting are forced here
  // and not left to a later event.
  void Edit(int32_t id) {
    CCardRecord card;
    ASSERT_EQ(CGlobalCardDb::LoadCardById(id, card), 1);
    doc_.SetEditMode(kCardEditExisting);
    CDocRequest r;
    r.card = card;
    r.kind = kReqEditCard;
    doc_.ApplyRequest(r);
    Settle();
    edit_->LayoutViews();
    PaintAll();
  }
  // Refresh merely marks the window as needing paint; Update paints it at once. DisplayBoxes is
  // read after this.
  void PaintAll() {
    frame_->Refresh();
    frame_->Update();
    Settle();
  }
  CCardFieldPanel* Panel() const { return layout_->Form()->Panel(); }
  int RowsOf(int category) const { return Panel()->Model().CountRows(category); }
  // Answers the region menu with class `classId`.
  void AnswerRegion(int classId) {
    // Command ids for regions run in step with the class ids, so adding the class to the first id
    // names its menu item. classId is captured by value because the answer is used after this call
    // has returned.
    imageHost_.answer = [classId](wxMenu&) { return res::CommandId(res::kCmdRegionFirst + classId); };
  }
  // A drag in the view from a to b (client coordinates), released there.
  void Drag(CCardSideView* v, wxPoint a, wxPoint b) {
    v->ButtonDown(a);
    v->DragTo(b);
    // The release takes the same point twice, in client and in screen coordinates.
    v->ButtonUp(b, v->ClientToScreen(b));
    Settle();
  }

  TempProgramFolder folder_;
  // The views work on doc_ and imageHost_ directly, so these must outlive them; TearDown destroys
  // the frame while the members still exist.
  CQXCARDDoc doc_;
  TestImageHost imageHost_;
  TestEditHost* editHost_ = nullptr;
  std::shared_ptr<plat::RecordingReporter> reporter_;
  wxFrame* frame_ = nullptr;
  CCardEditRightView* layout_ = nullptr;
  CImageEditView* edit_ = nullptr;
};

TEST_F(ImageViewsTest, EditViewShowsBothSidesWithTheBoxesOfEachSide) {
  const int32_t id = StoreCard(L"f.jpg", L"b.jpg");
  // The card shown before was turned; this one never was.
  imageHost_.front = 3;
  Edit(id);
  EXPECT_EQ(imageHost_.front, 1);
  CFirstImageView* front = edit_->FrontView();
  CSecondImageView* back = edit_->BackView();
  EXPECT_TRUE(front->BoxesShown());
  ASSERT_FALSE(front->Image().IsEmpty());
  ASSERT_FALSE(back->Image().IsEmpty());
  EXPECT_EQ(front->Image().width, 1000);
  // Each image keeps its aspect ratio inside its half.
  const wxSize client = edit_->GetClientSize();
  EXPECT_LE(front->Placement().bottom, client.y / 2);
  EXPECT_GE(back->Placement().top, client.y / 2);
  // The display size is in whole pixels, so the ratio can be slightly off; 0.02 allows for that.
  EXPECT_NEAR(static_cast<double>(front->DisplayWidth()) / front->DisplayHeight(), 1000.0 / 600, 0.02);
  EXPECT_NEAR(static_cast<double>(back->DisplayWidth()) / back->DisplayHeight(), 600.0 / 400, 0.02);
  // Front boxes: name and phone; the empty box makes none. The back: its company alone.
  EXPECT_EQ(front->Boxes(kCatName).size(), 1u);
  EXPECT_EQ(front->Boxes(kCatTelephone).size(), 1u);
  EXPECT_TRUE(front->Boxes(kCatFax).empty());
  EXPECT_TRUE(front->Boxes(kCatCompany).empty());
  EXPECT_EQ(back->Boxes(kCatCompany).size(), 1u);
  EXPECT_TRUE(back->Boxes(kCatName).empty());
  // Drawn at the display size.
  ASSERT_EQ(front->DisplayBoxes(kCatName).size(), 1u);
  // Boxes are stored in image pixels and scaled for drawing. At a display of 500 x 300, for
  // example, {100, 50, 400, 120} becomes {50, 25, 200, 60}.
  EXPECT_EQ(front->DisplayBoxes(kCatName)[0].rect,
            imageviews::ImageToDisplay({100, 50, 400, 120}, front->DisplayWidth(), front->DisplayHeight(), 1000, 600));
  ASSERT_FALSE(imageHost_.states.empty());
  // Rotate and scale are enabled for both sides; the two paging commands at the end are off in the
  // edit view.
  EXPECT_EQ(imageHost_.states.back(), (std::array<int, 6>{1, 1, 1, 1, 0, 0}));
  // The stored files were never written.
  EXPECT_NE(Head(ImageFile(id, true)), "FFD8");
  EXPECT_NE(Head(ImageFile(id, false)), "FFD8");
}

TEST_F(ImageViewsTest, FrontOnlyCardFillsThePane) {
  Edit(StoreCard(L"only.jpg", L""));
  const wxSize client = edit_->GetClientSize();
  const IRect p = edit_->FrontView()->Placement();
  // Which side of the pane is reached depends on its shape: a 1000 x 600 image is limited by the
  // width unless the scaled height would not fit.
  EXPECT_TRUE(p.Width() == client.x || p.Height() == client.y) << p.Width() << "x" << p.Height();
  EXPECT_FALSE(edit_->BackView()->IsShown());
  EXPECT_EQ(imageHost_.states.back(), (std::array<int, 6>{1, 0, 1, 0, 0, 0}));
}

TEST_F(ImageViewsTest, NewCardShowsNothingOfTheCardBefore) {
  Edit(StoreCard(L"f.jpg", L"b.jpg"));
  ASSERT_TRUE(edit_->FrontView()->IsShown());
  // Same order as in Edit, the mode before the request, but this request carries no card.
  doc_.SetEditMode(kCardEditNew);
  CDocRequest r;
  r.kind = kReqNewCard;
  doc_.ApplyRequest(r);
  Settle();
  EXPECT_FALSE(edit_->FrontView()->IsShown());
  EXPECT_FALSE(edit_->BackView()->IsShown());
  // Boxes left behind would be drawn over the next image, so they must go along with the picture.
  EXPECT_TRUE(edit_->FrontView()->Boxes(kCatName).empty());
  EXPECT_EQ(imageHost_.states.back(), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
}

TEST_F(ImageViewsTest, MarkedRegionIsReReadIntoARowAndABox) {
  const int32_t id = StoreCard(L"f.jpg", L"b.jpg");
  Edit(id);
  CFirstImageView* front = edit_->FrontView();
  const int phonesBefore = RowsOf(kCatTelephone);
  AnswerRegion(kCatTelephone);
  const int W = front->DisplayWidth(), H = front->DisplayHeight();
  // Over the phone line, dragged up and to the left.
  const wxPoint from(W / 2, H * 55 / 100), to(W / 10 + 1, H / 2 - 2);
  Drag(front, from, to);
  EXPECT_EQ(imageHost_.popups, 1);
  EXPECT_TRUE(front->Band().IsEmpty());
  // One call: the class, the front's language, the region in image pixels, a plain 0600 copy.
  const auto log = Lines(folder_ / "recogate.log");
  // The second line belongs to the region read; the first was there before it.
  ASSERT_EQ(log.size(), 2u);
  // At 500 x 300 the drag runs from (250, 165) to (51, 148). Sorted, that is {51, 148, 250, 165},
  // and scaled by two it is {102, 296, 500, 330}.
  const IRect sent = imageviews::DisplayToImage(imageviews::NormalizeRect({from.x, from.y}, {to.x, to.y}), W, H, 1000, 600);
  std::istringstream call(log[1]);
  std::string word, head, mode, path;
  int classId = 0, language = 0, l = 0, t = 0, r = 0, b = 0;
  // Reads the fields in the order the scripted front end logs them; the head, mode and path
  // describe the file it was given.
  call >> word >> classId >> language >> l >> t >> r >> b >> head >> mode >> path;
  EXPECT_EQ(classId, kCatTelephone);
  EXPECT_EQ(language, 2);
  EXPECT_EQ((IRect{l, t, r, b}), sent);
  EXPECT_EQ(head, "FFD8");
  EXPECT_EQ(mode, "600");
  EXPECT_EQ(fs::path(path).parent_path(), folder_ / "work");
  // The destructor of PlainWorkingCopy has removed the copy by the time the drag is over, while
  // the stored file stays enciphered.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_NE(Head(ImageFile(id, true)), "FFD8");
  // The row holds the answer's text with the region as its box; the box is added and drawn.
  EXPECT_EQ(RowsOf(kCatTelephone), phonesBefore + 1);
  // This refers to the panel's live rows, so the iterator found below is good only until the row
  // is removed.
  const auto& rows = Panel()->Model().rows;
  const auto row = std::find_if(rows.begin(), rows.end(), [](const FieldRowData& d) { return d.entry.Contents == L"scripted"; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(row->category, kCatTelephone);
  EXPECT_EQ(row->entry.isFirst, 1);
  EXPECT_EQ((IRect{row->entry.left, row->entry.top, row->entry.right, row->entry.bottom}), sent);
  ASSERT_EQ(front->Boxes(kCatTelephone).size(), 2u);
  // New boxes go behind the stored ones, so the phone box from StoreCard keeps index 0 and the
  // marked region gets index 1.
  EXPECT_EQ(front->Boxes(kCatTelephone)[1], (imageviews::FieldBox{sent, 1}));
  PaintAll();
  EXPECT_EQ(front->DisplayBoxes(kCatTelephone).size(), 2u);

  // Deleting the row takes its box away; the other box of the category stays.
  Panel()->RemoveRowAndBox(static_cast<size_t>(row - rows.begin()));
  ASSERT_EQ(front->Boxes(kCatTelephone).size(), 1u);
  // The box that remains is the one from StoreCard, which shows that the right one of the two was
  // taken out.
  EXPECT_EQ(front->Boxes(kCatTelephone)[0].rect, (IRect{100, 310, 500, 330}));
  PaintAll();
  EXPECT_EQ(front->DisplayBoxes(kCatTelephone).size(), 1u);
}

TEST_F(ImageViewsTest, BackRegionUsesTheBackLanguageAndSide) {
  const int32_t id = StoreCard(L"f.jpg", L"b.jpg");
  Edit(id);
  CSecondImageView* back = edit_->BackView();
  // An answer without a field still adds an empty row and a box.
  folder_.WriteFile("answer.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rgat></rgat>");
  setenv("SCRIPTED_ANSWER", (folder_ / "answer.xml").c_str(), 1);
  const int before = RowsOf(kCatPostCode);
  AnswerRegion(kCatPostCode);
  // 50 x 30 pixels, well above the 4 x 4 that a region needs.
  Drag(back, {10, 10}, {60, 40});
  const auto log = Lines(folder_ / "recogate.log");
  ASSERT_EQ(log.size(), 2u);
  // Class 11 with language 4, the one StoreCard gave the back; the front would have sent 2.
  EXPECT_EQ(log[1].rfind("RecgOneRegion 11 4 ", 0), 0u) << log[1];
  EXPECT_EQ(RowsOf(kCatPostCode), before + 1);
  // The new row is next to last in the model, and isFirst 0 ties it to the back image.
  EXPECT_EQ(Panel()->Model().rows[Panel()->Model().rows.size() - 2].entry.isFirst, 0);
  EXPECT_EQ(back->Boxes(kCatPostCode).size(), 1u);
  EXPECT_NE(Head(ImageFile(id, false)), "FFD8");
}

TEST_F(ImageViewsTest, RegionsTooSmallOrFailedReadsAddNothing) {
  Edit(StoreCard(L"f.jpg", L""));
  CFirstImageView* front = edit_->FrontView();
  AnswerRegion(kCatName);
  const size_t rows = Panel()->RowCount();
  Drag(front, {20, 20}, {23, 80});  // 3 pixels wide: no menu
  EXPECT_EQ(imageHost_.popups, 0);
  imageHost_.answer = nullptr;  // the menu closed without a choice
  Drag(front, {20, 20}, {80, 80});
  EXPECT_EQ(imageHost_.popups, 1);
  EXPECT_TRUE(front->Band().IsEmpty());
  setenv("SCRIPTED_RESULT", "0", 1);  // the front end fails
  AnswerRegion(kCatName);
  Drag(front, {20, 20}, {80, 80});
  // The failed call is logged as the second line. The narrow drag and the cancelled menu before it
  // never reached the front end, or there would be more.
  EXPECT_EQ(Lines(folder_ / "recogate.log").size(), 2u);
  EXPECT_EQ(Panel()->RowCount(), rows);
  // The one box is the name's own from StoreCard; a failed read must leave neither a row nor a
  // box.
  EXPECT_EQ(front->Boxes(kCatName).size(), 1u);
  // Beyond the right edge the drag is held to the image and still opens the menu.
  unsetenv("SCRIPTED_RESULT");
  Drag(front, {20, 20}, {front->DisplayWidth() + 50, 60});
  // The third menu: one was cancelled, one led to the failed read, and this is the last. The
  // narrow drag opened none.
  EXPECT_EQ(imageHost_.popups, 3);
  EXPECT_EQ(front->Boxes(kCatName).size(), 2u);
  // Stops the test before the division by the display width below.
  ASSERT_GT(front->DisplayWidth(), 0);
  // The end of the drag is held to the last pixel column. At a width of 500 that is 499, and 1000
  // * 499 / 500 gives 998.
  EXPECT_EQ(front->Boxes(kCatName)[1].rect.right, 1000 * (front->DisplayWidth() - 1) / front->DisplayWidth());
  // Forgetting boxes outside the lists changes nothing.
  front->ForgetBox(kCatName, 7);
  front->ForgetBox(-1, 0);
  front->ForgetBox(40, 0);
  EXPECT_EQ(front->Boxes(kCatName).size(), 2u);
}

TEST_F(ImageViewsTest, FourTurnsBringTheImageAndItsBoxesBack) {
  const int32_t id = StoreCard(L"f.jpg", L"b.jpg");
  Edit(id);
  CFirstImageView* front = edit_->FrontView();
  EXPECT_TRUE(front->BoxesShown());
  for (int turn = 1; turn <= 4; ++turn) {
    // The directions run in a cycle of four, so after the fourth turn the host is back at 1, the
    // unturned state.
    imageHost_.front = imageviews::NextDirection(imageHost_.front);  // as the frame's command does
    edit_->RotateImage(1, imageHost_.front);
    PaintAll();
    const CRasterImage& shown = front->Image();
    // An odd number of quarter turns swaps the sides, so 1000 x 600 shows as 600 wide.
    EXPECT_EQ(shown.width, turn % 2 ? 600 : 1000) << turn;
    EXPECT_NE(Head(ImageFile(id, true)), "FFD8") << turn;
    // The direction is stored with every turn, so the database and the image file keep telling the
    // same story.
    EXPECT_EQ(CGlobalCardDb::GetImageDirection(id, 1), imageHost_.front) << turn;
    // The boxes are in coordinates of the unturned image, so they are hidden until the picture is
    // upright again.
    EXPECT_EQ(front->BoxesShown(), turn == 4) << turn;
    EXPECT_EQ(front->DisplayBoxes(kCatName).empty(), turn != 4) << turn;
    EXPECT_EQ(imageHost_.states.back(), (std::array<int, 6>{1, 1, 1, 1, 0, 0}));
  }
  // Back as it was: the red block at the top left again.
  const CRasterImage& back = front->Image();
  ASSERT_EQ(back.bitsPerPixel, 24);
  // Pixel (20, 20) lies well inside the 250 x 150 red block. The checks are thresholds, not exact
  // values, because repeated JPEG encoding shifts the colours.
  const uint8_t* p = back.Row(20) + 3 * 20;
  EXPECT_GT(p[2], 200);
  EXPECT_LT(p[1], 60);
  EXPECT_FALSE(fs::exists(folder_ / "temp.BMP"));
  // Nothing but the card's two images may be in the folder, so a temporary file left by a rewrite
  // would show up here.
  for (const auto& entry : fs::directory_iterator(folder_ / "Image"))
    EXPECT_TRUE(entry.path() == ImageFile(id, true) || entry.path() == ImageFile(id, false)) << entry.path();
}

TEST_F(ImageViewsTest, ScaleFiftyPercentDisablesThatSidesRotate) {
  Edit(StoreCard(L"f.jpg", L"b.jpg"));
  // The arguments are side and scale. Scale 1 is 50 %, so the 1000 pixel front is shown 500 wide.
  edit_->SetDisplayScale(1, 1);
  EXPECT_EQ(imageHost_.states.back(), (std::array<int, 6>{0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(edit_->FrontView()->DisplayWidth(), 500);
  EXPECT_TRUE(edit_->FrontView()->ScrollBarsShown());
  edit_->SetDisplayScale(2, 3);
  EXPECT_EQ(imageHost_.states.back(), (std::array<int, 6>{0, 0, 1, 1, 0, 0}));
  // Scale 0 fits the image again and brings back the front's rotate, while the back, still at
  // scale 3, keeps its own disabled.
  edit_->SetDisplayScale(1, 0);
  EXPECT_EQ(imageHost_.states.back(), (std::array<int, 6>{1, 0, 1, 1, 0, 0}));
  const size_t reported = imageHost_.states.size();
  edit_->SetDisplayScale(1, 7);  // no such scale
  // An ignored scale sends no report, so the count stays as it was.
  EXPECT_EQ(imageHost_.states.size(), reported);
}

TEST_F(ImageViewsTest, FailedRotationKeepsTheOldFileAndSaysSo) {
  const int32_t id = StoreCard(L"f.jpg", L"");
  Edit(id);
  const fs::path file = ImageFile(id, true);
  // ReadFile takes a path relative to the program folder, hence the conversion.
  const std::string before = folder_.ReadFile(file.lexically_relative(folder_.Path()));
  // The folder can't take the new file.
  fs::rename(folder_ / "Image", folder_ / "Moved");
  // The host already has the new direction when the view is asked to turn the image, the same
  // order as in the four turns test.
  imageHost_.front = 2;
  edit_->RotateImage(1, 2);
  // Moved back before the comparison, which reads the file under its old path.
  fs::rename(folder_ / "Moved", folder_ / "Image");
  EXPECT_EQ(folder_.ReadFile(file.lexically_relative(folder_.Path())), before);
  EXPECT_EQ(reporter_->Texts().size(), 1u);
  // If the database said 2 while the file was still unturned, the direction would no longer match
  // the picture.
  EXPECT_NE(CGlobalCardDb::GetImageDirection(id, 1), 2);
}

TEST_F(ImageViewsTest, ImageNamesThatAreNotBareCountAsMissing) {
  WriteScrambled(folder_ / "outside.jpg", CardPicture(300, 200));
  fs::create_directories(folder_ / "Image" / "sub");
  WriteScrambled(folder_ / "Image" / "sub" / "x.jpg", CardPicture(300, 200));
  CDocRequest r;
  // Both names lead to images that really exist, so an empty view can't be put down to a missing
  // file: StoredImagePath refuses names with a slash.
  r.card.FirstImage = L"../outside.jpg";
  r.card.SecondImage = L"sub/x.jpg";
  r.kind = kReqEditCard;
  doc_.SetEditMode(kCardEditExisting);
  doc_.ApplyRequest(r);
  Settle();
  EXPECT_TRUE(edit_->FrontImage().IsEmpty());
  EXPECT_TRUE(edit_->BackImage().IsEmpty());
  EXPECT_EQ(imageHost_.states.back(), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
}

// ---- the browse side: pane and dialog ----

class ListHost : public ICardListHost {
 public:
  ::ViewMode ViewMode() const override { return kModeBrowse; }
  bool CardColumnVisible() const override { return true; }
  void SwitchViewMode(::ViewMode) override {}
  std::vector<CCardRecord>& SearchResults() override { return results; }
  std::vector<uint32_t>& RowsToDrop() override { return rows; }
  void ShowCardCounts(const wxString&) override {}
  void SetCurrentCard(const CCardRecord& card) override { current.push_back(card.CardID); }
  // Notes the card and the side instead of opening a dialog, and hands back the same card as the
  // one shown last.
  bool BrowseImages(CCardsExploreView&, const CCardRecord& card, int side, CCardRecord& shown) override {
    browsed.emplace_back(card.CardID, side);
    shown = card;
    return true;
  }
  std::vector<CCardRecord> results;
  std::vector<uint32_t> rows;
  std::vector<int> current;
  std::vector<std::pair<int, int>> browsed;
};

// Adds a second frame with the card list and the image pane. They share doc_ with the edit view,
// so one request reaches the views of both frames.
class BrowseTest : public ImageViewsTest {
 protected:
  void SetUp() override {
    ImageViewsTest::SetUp();
    browseFrame_ = new wxFrame(nullptr, wxID_ANY, "browse", wxDefaultPosition, wxSize(900, 600));
    list_ = new CCardsExploreView(browseFrame_, doc_, listHost_);
    list_->SetSize(0, 0, 900, 200);
    pane_ = new CCardImageView(browseFrame_, doc_, imageHost_);
    // A pane of 800 x 300 makes each half 400 wide, the figure behind the rectangles checked in
    // the pane test.
    pane_->SetSize(0, 200, 800, 300);
    browseFrame_->Show();
  }
  void TearDown() override {
    // The browse views go first, while the database and the host that the base class sets up are
    // still there.
    browseFrame_->Destroy();
    ImageViewsTest::TearDown();
  }
  void ShowAll() {
    CDocRequest r;
    r.kind = kReqChooseFolder;
    r.folderId = 0;
    r.folderName = L"all";
    doc_.ApplyRequest(r);
    // The list fills in the background, so this waits for it. The limit of 2000 rounds ends the
    // wait if filling never finishes, and the checks that follow then fail instead of the test
    // hanging.
    for (int i = 0; i < 2000 && list_->Filling(); ++i) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Settle();
  }
  // Loads the card from the database, makes it current through the document and paints the pane at
  // once, so the caller sees its finished state.
  void MakeCurrent(int32_t id) {
    CDocRequest r;
    ASSERT_EQ(CGlobalCardDb::LoadCardById(id, r.card), 1);
    r.kind = kReqMakeCurrent;
    doc_.ApplyRequest(r);
    pane_->Refresh();
    pane_->Update();
    Settle();
  }
  wxFrame* browseFrame_ = nullptr;
  ListHost listHost_;
  CCardsExploreView* list_ = nullptr;
  CCardImageView* pane_ = nullptr;
};

TEST_F(BrowseTest, PaneShowsFrontAndBackAndOpensTheDialogOnTheSideClicked) {
  const int32_t both = StoreCard(L"f.jpg", L"b.jpg");
  const int32_t single = StoreCard(L"s.jpg", L"", 600, 1000);
  ShowAll();
  MakeCurrent(both);
  const IRect f = pane_->FrontRect(), b = pane_->BackRect();
  // The front in the left half, the back from the middle plus two pixels.
  EXPECT_EQ(f.left, 0);
  EXPECT_LE(f.right, 400);
  // 1000 x 600 in a half of 400 x 300 is limited by the width: 400 wide gives a height of 240,
  // which fits.
  EXPECT_EQ(f.Width(), 400);
  EXPECT_GE(b.left, 402);
  EXPECT_NEAR(static_cast<double>(b.Width()) / b.Height(), 1.5, 0.02);
  // A point just inside a rectangle picks its side; the host then gets 1 for the front and 2 for
  // the back.
  pane_->LeftDoubleClick({f.left + 5, f.top + 5});
  pane_->LeftDoubleClick({b.left + 5, b.top + 5});
  EXPECT_EQ(listHost_.browsed, (std::vector<std::pair<int, int>>{{both, 1}, {both, 2}}));
  // A portrait front alone: fitted by height, centred across the whole pane.
  MakeCurrent(single);
  const IRect s = pane_->FrontRect();
  // 600 x 1000 at a height of 300 is 180 wide, so it starts at 310 and its middle is at 400. The
  // tolerance of 1 is for rounding.
  EXPECT_EQ(s.Height(), 300);
  EXPECT_NEAR(s.left + s.Width() / 2, 400, 1);
  // Hints other than 2, 4, 6 and 11 leave the pane alone.
  const int loads = pane_->Loads();
  doc_.UpdateAllViews(nullptr, kReqEditCard);
  pane_->Update();
  EXPECT_EQ(pane_->Loads(), loads);
  // Showing the card again reads its file again (it may have been turned); painting doesn't.
  MakeCurrent(single);
  EXPECT_EQ(pane_->Loads(), loads + 1);
  pane_->Refresh();
  pane_->Update();
  EXPECT_EQ(pane_->Loads(), loads + 1);
  // A card without a back: the list does not open the dialog on the back.
  listHost_.browsed.clear();
  // The current card is still the one with a front alone.
  list_->BrowseBackImage();
  EXPECT_TRUE(listHost_.browsed.empty());
}

TEST_F(BrowseTest, DialogPagesThroughTheListAndKeepsFilesScrambled) {
  const int32_t a = StoreCard(L"a.jpg", L"");
  const int32_t b = StoreCard(L"b.jpg", L"", 800, 400);
  const int32_t c = StoreCard(L"", L"");
  ShowAll();
  ASSERT_EQ(list_->Rows().Size(), 3u);
  CardListBrowse cards(*list_);
  const int first = cards.FindCard(a), middle = cards.FindCard(b), last = cards.FindCard(c);
  // The dialog checks below rely on the list showing the cards in the order they were stored.
  ASSERT_EQ(first, 0);
  ASSERT_EQ(middle, 1);
  ASSERT_EQ(last, 2);
  CCardRecord card;
  ASSERT_EQ(CGlobalCardDb::LoadCardById(b, card), 1);
  // Opened on the middle card, so both directions can be paged at first. The dialog is not run
  // modally here; the test sends events straight to its handler.
  CImageBrowseDialog dialog(browseFrame_, cards, folder_.Path().wstring(), card, 1);
  EXPECT_TRUE(dialog.PreviousEnabled());
  EXPECT_TRUE(dialog.NextEnabled());
  EXPECT_EQ(dialog.Image().width, 800);
  const wxSize screen = wxGetDisplaySize();
  EXPECT_EQ(dialog.WindowRect(), imageviews::BrowseWindowRect(800, 400, screen.x, screen.y));
  // Wheel toward the user: the next card, which has no image: the fallback picture.
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  // A turn of 120 is one notch of the wheel, and the negative sign means toward the user.
  wheel.m_wheelRotation = -120;
  dialog.GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(dialog.Card().CardID, c);
  EXPECT_EQ(dialog.Index(), 2);
  EXPECT_FALSE(dialog.NextEnabled());
  EXPECT_TRUE(dialog.PreviousEnabled());
  EXPECT_EQ(dialog.Image().width, 600);  // empty.jpg
  EXPECT_EQ(fs::path(dialog.FallbackPath()).filename(), "empty.jpg");
  // At the last card Page returns false and the dialog stays where it is.
  EXPECT_FALSE(dialog.Page(true));
  // Up released: back twice to the first.
  wxKeyEvent up(wxEVT_KEY_UP);
  // Paging acts on the release of the key. Two releases lead from index 2 to index 0.
  up.m_keyCode = WXK_UP;
  dialog.GetEventHandler()->ProcessEvent(up);
  dialog.GetEventHandler()->ProcessEvent(up);
  EXPECT_EQ(dialog.Card().CardID, a);
  EXPECT_FALSE(dialog.PreviousEnabled());
  EXPECT_TRUE(dialog.NextEnabled());
  wxKeyEvent down(wxEVT_KEY_UP);
  down.m_keyCode = WXK_DOWN;
  dialog.GetEventHandler()->ProcessEvent(down);
  EXPECT_EQ(dialog.Card().CardID, b);
  // Showing an image must not write the deciphered bytes back to its file.
  EXPECT_NE(Head(ImageFile(a, true)), "FFD8");
  EXPECT_NE(Head(ImageFile(b, true)), "FFD8");
  // A card appended while the dialog is open: the last card is no longer the last.
  dialog.Page(true);
  EXPECT_FALSE(dialog.NextEnabled());
  // While registered, the dialog hears of cards added to the list; that is how its next button
  // comes back on after AddNewCard.
  list_->SetImageBrowser(&dialog);
  CCardRecord added;
  ASSERT_EQ(CGlobalCardDb::LoadCardById(StoreCard(L"", L""), added), 1);
  list_->AddNewCard(added, false);
  EXPECT_TRUE(dialog.NextEnabled());
  // The list outlives this local dialog, so it must let go of the pointer before the dialog is
  // destroyed.
  list_->SetImageBrowser(nullptr);
}

TEST_F(BrowseTest, DialogOfACardNotListedPagesNowhere) {
  StoreCard(L"a.jpg", L"");
  ShowAll();
  CardListBrowse cards(*list_);
  CCardRecord stranger;
  stranger.CardID = 9999;
  CImageBrowseDialog dialog(browseFrame_, cards, folder_.Path().wstring(), stranger, 1);
  // A card that is not in the list has no neighbours to judge by: both buttons stay enabled, yet
  // Page refuses in either direction.
  EXPECT_TRUE(dialog.PreviousEnabled());
  EXPECT_TRUE(dialog.NextEnabled());
  EXPECT_FALSE(dialog.Page(true));
  EXPECT_FALSE(dialog.Page(false));
}

TEST_F(BrowseTest, EnterAndEscapeLeaveTheDialogOpen) {
  const int32_t a = StoreCard(L"a.jpg", L"");
  ShowAll();
  CardListBrowse cards(*list_);
  CCardRecord card;
  ASSERT_EQ(CGlobalCardDb::LoadCardById(a, card), 1);
  CImageBrowseDialog dialog(browseFrame_, cards, folder_.Path().wstring(), card, 1);
  bool openAfterKeys = false;
  // ShowModal blocks, so the key presses are queued beforehand and run inside its event loop. The
  // captured locals are still alive then, because ShowModal returns after the double-click at the
  // end.
  dialog.CallAfter([&] {
    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
      // A dialog sees keys through this event before its controls do, and by default wxWidgets
      // lets Escape and Enter end a dialog there.
      wxKeyEvent press(wxEVT_CHAR_HOOK);
      press.m_keyCode = key;
      press.SetEventObject(&dialog);
      dialog.GetEventHandler()->ProcessEvent(press);
      // Gives a close that a key might have started the chance to take effect before the state is
      // read.
      wxTheApp->Yield(true);
    }
    openAfterKeys = dialog.IsModal() && dialog.IsShown();
    // A double-click on the image closes it.
    wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
    dbl.m_x = 20;
    dbl.m_y = 100;
    dialog.GetEventHandler()->ProcessEvent(dbl);
  });
  // The result comes from the double-click; had a key closed the dialog, openAfterKeys would be
  // false.
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_TRUE(openAfterKeys);
}

}  // namespace

// wxWidgets has to be running before a test creates a window, so the usual gtest main is replaced
// by this one.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The application object is set first, so that wxEntryStart uses it and does not look for one of
  // its own.
  wxApp::SetInstance(new wxApp);
  // Without a usable display the start fails, and the program ends with 1 before running a test.
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  // The result is kept until the toolkit has been shut down, so failed tests still decide the exit
  // code.
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
