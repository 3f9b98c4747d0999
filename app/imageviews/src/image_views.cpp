/*
 * Shows the two sides of a card while it is edited, and ties regions of the images to the field
 * rows of the edit form. The edit view loads both images when the document announces a card, works
 * out the layout and hands each side view its file, displayed size and pane; scaling and turning
 * pass through the same LayoutViews. A side view paints its image with a box for each marked
 * field, and a click on a box focuses that field's row. Dragging marks a new region, which is
 * recognised and added as a row and a box. Box rectangles are kept in image pixels in boxes_ and
 * converted to displayed pixels at each paint.
 */
#include "imageviews/image_views.h"

#include <memory>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "carddb/card_database.h"
#include "carddb/global_card_db.h"
#include "imagelib/wx_draw.h"
#include "imageviews/stored_images.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "ui/library_bindings.h"
#include "views/card_list_view.h"

using imageviews::FieldBox;
using imageviews::IPoint;
using imageviews::IRect;

namespace {

constexpr unsigned kRotateFailedText = 55090;
constexpr unsigned kErrorCaption = 54043;
// Pixels one scroll step moves.
constexpr int kScrollStep = 20;
const wxColour kViewBackground(249, 249, 249);
const wxColour kBoxColour(0, 255, 128);
const wxColour kBandColour(192, 192, 192);

// Lives as long as the program, so Boxes and DisplayBoxes can return a reference for an invalid
// category too.
const std::vector<FieldBox>& NoBoxes() {
  static const std::vector<FieldBox> none;
  return none;
}

bool ValidCategory(int category) { return category >= 0 && category < imageviews::kBoxCategories; }

IRect BoxOf(const CFieldEntry& e) { return {e.left, e.top, e.right, e.bottom}; }

}  // namespace

// ---- one side ----

CCardSideView::CCardSideView(wxWindow* parent, CQXCARDDoc& doc, IImageViewHost& host, int side)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 48), wxHSCROLL | wxVSCROLL),
      doc_(doc), host_(host), side_(side) {
  // wxAutoBufferedPaintDC in OnPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetScrollRate(kScrollStep, kScrollStep);
  Bind(wxEVT_PAINT, &CCardSideView::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CCardSideView::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CCardSideView::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CCardSideView::OnLeftUp, this);
  Bind(wxEVT_RIGHT_DOWN, &CCardSideView::OnRightDown, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CCardSideView::OnCaptureLost, this);
  doc_.AddView(this);
  doc_.Panes().Set(side_ == imageviews::kFrontSide ? PaneRole::kFrontImage : PaneRole::kBackImage, this);
}

CCardSideView::~CCardSideView() {
  // A window must not be destroyed while it holds the mouse, which is the case when it goes in the
  // middle of a drag.
  if (HasCapture()) ReleaseMouse();
  doc_.RemoveView(this);
}

// W_ and H_ are the displayed size, not the file's. With load at 0 the pixels stay and only the
// scaled bitmap is dropped if the size differs. The path is kept either way, because recognition
// reads the file from it.
void CCardSideView::LoadImageFile(const std::wstring& path, int displayWidth, int displayHeight, int load) {
  path_ = path;
  if (displayWidth != W_ || displayHeight != H_) shownValid_ = false;
  W_ = displayWidth;
  H_ = displayHeight;
  if (load) {
    image_.LoadStoredFile(path);
    shownValid_ = false;
  }
}

// Places the view in its pane and sets the scroll range. It relies on W_ and H_, so LoadImageFile
// has to run first; two empty rectangles stand for a side without an image and turn scrolling off.
void CCardSideView::SetLayout(const IRect& display, const IRect& pane) {
  display_ = display;
  pane_ = pane;
  placement_ = imageviews::PlaceInPane(display, pane);
  if (display.IsEmpty() && pane.IsEmpty()) {
    scrollBars_ = false;
  } else {
    scrollBars_ = pane.Width() < W_ || pane.Height() < H_;
  }
  SetVirtualSize(scrollBars_ ? wxSize(W_, H_) : wxSize(0, 0));
  // The number of steps is rounded up so the last pixels can be reached: a width of 510 gives 26
  // steps of 20.
  SetScrollbars(kScrollStep, kScrollStep, scrollBars_ ? (W_ + kScrollStep - 1) / kScrollStep : 0,
                scrollBars_ ? (H_ + kScrollStep - 1) / kScrollStep : 0);
  SetSize(placement_.left, placement_.top, placement_.Width(), placement_.Height());
  Refresh();
}

void CCardSideView::OnUpdate(int hint) {
  // A new card has no marked fields yet, so the boxes of the card before must go.
  if (hint == kReqNewCard) {
    for (auto& list : boxes_) list.clear();
    for (auto& list : displayBoxes_) list.clear();
    Refresh();
    return;
  }
  if (hint != kReqEditCard) return;
  const CCardRecord card = doc_.GetState().card;
  const bool front = side_ == imageviews::kFrontSide;
  // A side never turned (no stored direction) is shown as stored: whatever the card before
  // was turned to doesn't carry over.
  const int direction = CGlobalCardDb::GetImageDirection(card.CardID, front ? 1 : 0);
  host_.SetDirection(side_, direction > 0 ? direction : 1);
  if (card.CardID == 0) return;
  for (size_t c = 0; c < boxes_.size(); ++c) {
    boxes_[c].clear();
    for (const CFieldEntry& e : card.Entries[c]) {
      // A nonzero isFirst puts the entry on the front; each view keeps only the entries of its own
      // side.
      if ((e.isFirst != 0) != front) continue;
      const IRect r = BoxOf(e);
      // An all-zero rectangle means the field has no place on the image, so it gets no box.
      if (r == IRect{}) continue;
      // The ordinal counts the boxes kept, not the entries: if the second of three entries is
      // skipped, the third gets 1.
      boxes_[c].push_back({r, static_cast<int>(boxes_[c].size())});
    }
  }
  Refresh();
}

int CCardSideView::FindBox(int category, const CFieldEntry& entry) const {
  if (!ValidCategory(category)) return -1;
  const auto& list = boxes_[static_cast<size_t>(category)];
  // Searches from the end, so among boxes with equal rectangles the one added last is found. The
  // test before the decrement keeps the unsigned index from wrapping on an empty list.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i].rect == BoxOf(entry)) return static_cast<int>(i);
  return -1;
}

// Removes the box from both lists. Each size is checked on its own, because the display list is
// empty while boxes aren't shown. The -1 of a failed FindBox is ignored.
void CCardSideView::ForgetBox(int category, int index) {
  if (!ValidCategory(category) || index < 0) return;
  auto& list = boxes_[static_cast<size_t>(category)];
  auto& shown = displayBoxes_[static_cast<size_t>(category)];
  if (static_cast<size_t>(index) < list.size()) list.erase(list.begin() + index);
  if (static_cast<size_t>(index) < shown.size()) shown.erase(shown.begin() + index);
  Refresh();
}

const std::vector<FieldBox>& CCardSideView::Boxes(int category) const {
  return ValidCategory(category) ? boxes_[static_cast<size_t>(category)] : NoBoxes();
}

const std::vector<FieldBox>& CCardSideView::DisplayBoxes(int category) const {
  return ValidCategory(category) ? displayBoxes_[static_cast<size_t>(category)] : NoBoxes();
}

// Boxes belong to the image in direction 1, the one OnUpdate assumes when none is stored; in
// another direction their coordinates wouldn't match the picture.
bool CCardSideView::BoxesShown() const { return host_.Direction(side_) == 1 && !image_.IsEmpty(); }

// Keeps category, order and ordinal, so that RowOfBox can get from a display box back to its image
// box.
void CCardSideView::RebuildDisplayBoxes() {
  for (size_t c = 0; c < boxes_.size(); ++c) {
    displayBoxes_[c].clear();
    for (const FieldBox& b : boxes_[c])
      displayBoxes_[c].push_back({imageviews::ImageToDisplay(b.rect, W_, H_, image_.width, image_.height), b.ordinal});
  }
}

void CCardSideView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  // Shifts the DC by the scroll position, so the image and boxes below are drawn in unscrolled
  // coordinates.
  DoPrepareDC(dc);
  const wxSize client = GetClientSize();
  const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(kViewBackground));
  dc.DrawRectangle(origin.x, origin.y, std::max(client.x, W_) + 1, std::max(client.y, H_) + 1);
  if (!image_.IsEmpty() && W_ > 0 && H_ > 0) {
    // Scaling is costly, so it is done again only after LoadImageFile has marked the bitmap as out
    // of date.
    if (!shownValid_) {
      shown_ = wxBitmap(W_, H_, 24);
      wxMemoryDC memory(shown_);
      DrawOnDC(image_, memory, 0, 0, W_, H_);
      shownValid_ = true;
    }
    dc.DrawBitmap(shown_, 0, 0);
  }
  if (!BoxesShown()) {
    // Boxes not drawn can't be clicked either.
    for (auto& list : displayBoxes_) list.clear();
  } else {
    // Done at paint time, so mouse clicks are tested against the boxes that are on screen.
    RebuildDisplayBoxes();
    dc.SetPen(wxPen(kBoxColour));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const auto& list : displayBoxes_)
      for (const FieldBox& b : list) dc.DrawRectangle(b.rect.left, b.rect.top, b.rect.Width(), b.rect.Height());
  }
  if (!band_.IsEmpty()) {
    // The band is kept in client coordinates.
    dc.SetPen(wxPen(kBandColour));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Adding the origin undoes the DC's shift: scrolled by 100, a band at client x 20 is drawn at
    // 120 and shows up at 20.
    dc.DrawRectangle(origin.x + band_.left, origin.y + band_.top, band_.Width(), band_.Height());
  }
}

IPoint CCardSideView::Unscrolled(wxPoint client) const {
  const wxPoint q = CalcUnscrolledPosition(client);
  return {q.x, q.y};
}

// Null when no edit form is registered with the document or the pane has another type; callers
// have to check.
CCardFieldPanel* CCardSideView::FieldPanel() const {
  auto* form = dynamic_cast<CCardDetailEditView*>(doc_.Panes().Get(PaneRole::kEditForm));
  return form ? form->Panel() : nullptr;
}

// Finds the field row behind a box: the ordinal leads to the image rectangle, and the row has to
// have the same category, side and exact rectangle. The display rectangle can't be compared, since
// scaling has truncated it. The result is null without a form or when no row matches.
CCardFieldRow* CCardSideView::RowOfBox(int category, const FieldBox& box) const {
  CCardFieldPanel* panel = FieldPanel();
  if (!panel || !ValidCategory(category)) return nullptr;
  // The box's rectangle in image pixels: the display box carries the ordinal of its image box.
  const auto& list = boxes_[static_cast<size_t>(category)];
  const auto it = std::find_if(list.begin(), list.end(), [&box](const FieldBox& b) { return b.ordinal == box.ordinal; });
  if (it == list.end()) return nullptr;
  const bool front = side_ == imageviews::kFrontSide;
  const auto& rows = panel->Model().rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].category != category || (rows[i].entry.isFirst != 0) != front) continue;
    if (BoxOf(rows[i].entry) == it->rect) return panel->Row(i);
  }
  return nullptr;
}

// Accepts null, so the result of RowOfBox can be passed straight on.
void CCardSideView::FocusRow(CCardFieldRow* row) {
  if (!row) return;
  row->Edit()->SetFocus();
  focusedEdit_ = static_cast<int>(row->Index());
  focusedRow_ = static_cast<int>(row->Index());
}

// Gives the keyboard back to the row focused last, which a click on the image would otherwise take
// away. The index is checked against the current rows because some may have been removed since.
void CCardSideView::RestoreRowFocus() {
  CCardFieldPanel* panel = FieldPanel();
  if (!panel || focusedRow_ < 0 || focusedEdit_ < 0) return;
  if (static_cast<size_t>(focusedEdit_) < panel->RowCount()) panel->Row(static_cast<size_t>(focusedEdit_))->Edit()->SetFocus();
}

void CCardSideView::ButtonDown(wxPoint client) {
  RestoreRowFocus();
  const IPoint q = Unscrolled(client);
  for (int c = 0; c < imageviews::kBoxCategories; ++c) {
    for (const FieldBox& b : displayBoxes_[static_cast<size_t>(c)]) {
      if (q.x < b.rect.left || q.x >= b.rect.right || q.y < b.rect.top || q.y >= b.rect.bottom) continue;
      FocusRow(RowOfBox(c, b));
      // Leaves only the inner loop: one box per category is taken, and if boxes of several
      // categories overlap, the last category with a row ends up with the focus.
      break;
    }
  }
  if (q.x >= 0 && q.x < W_ && q.y >= 0 && q.y < H_) {
    dragging_ = true;
    // Keeps the mouse events coming when the drag leaves the window, which the scrolling in DragTo
    // depends on.
    if (!HasCapture()) CaptureMouse();
    dragStart_ = q;
    dragPoint_ = q;
  }
}

void CCardSideView::DragTo(wxPoint client) {
  if (!dragging_) return;
  dragPoint_ = Unscrolled(client);
  // Scrolls along when the drag leaves the shown part of a larger image.
  const wxPoint s = CalcUnscrolledPosition(wxPoint(0, 0));
  const wxSize v = GetClientSize();
  // -1 leaves an axis alone, for Scroll as well. With 200 pixels in view, s.y at 40 and the drag
  // at 300, 241 < 300 gives sy = 100, which is scroll step 5.
  int sx = -1, sy = -1;
  if (s.y > 0 && dragPoint_.y > 0 && dragPoint_.y < s.y)
    sy = dragPoint_.y;
  else if (v.y + s.y + 1 < dragPoint_.y && dragPoint_.y <= H_)
    sy = dragPoint_.y - v.y;
  if (s.x > 0 && dragPoint_.x > 0 && dragPoint_.x < s.x)
    sx = dragPoint_.x;
  else if (v.x + s.x + 1 < dragPoint_.x && dragPoint_.x <= W_)
    sx = dragPoint_.x - v.x;
  if (sx >= 0 || sy >= 0) Scroll(sx >= 0 ? sx / kScrollStep : -1, sy >= 0 ? sy / kScrollStep : -1);
  // Clamped only after the scroll decision, which needs to know how far outside the view the point
  // lies.
  dragPoint_ = imageviews::ClampDragPoint(dragPoint_, W_, H_);
  // Read again because Scroll may have moved the origin; with the old one the band would be drawn
  // off its place.
  const wxPoint now = CalcUnscrolledPosition(wxPoint(0, 0));
  band_ = imageviews::BandRect(dragStart_, dragPoint_, {now.x, now.y}, v.x, v.y);
  Refresh();
}

// Ends the drag and, for a large enough region, asks for the kind of field and has it recognised.
// The capture is released before the menu opens, as a popup needs the mouse itself.
void CCardSideView::ButtonUp(wxPoint client, wxPoint screen) {
  if (!dragging_) return;
  if (HasCapture()) ReleaseMouse();
  dragging_ = false;
  dragPoint_ = imageviews::ClampDragEnd(Unscrolled(client), W_, H_);
  const IRect region = imageviews::NormalizeRect(dragStart_, dragPoint_);
  // A plain click ends here too: its region has no size, so no menu appears.
  if (!imageviews::IsMarkableRegion(region, W_, H_, image_.IsEmpty())) {
    band_ = {};
    Refresh();
    return;
  }
  std::unique_ptr<wxMenu> menu(res::RegionMenu());
  // A negative class means no region command was chosen; the band is then simply removed. It stays
  // visible while the menu is open, because it is cleared only afterwards.
  const int classId = res::RegionClassOfCommand(host_.TrackPopupMenu(*menu, this, screen));
  if (classId >= 0)
    RecogniseMarkedRegion(res::kCmdRegionFirst + classId,
                          imageviews::DisplayToImage(region, W_, H_, image_.width, image_.height));
  band_ = {};
  Refresh();
}

void CCardSideView::RightButtonDown(wxPoint client, wxPoint screen) {
  (void)screen;
  RestoreRowFocus();
  const IPoint q = Unscrolled(client);
  // The hits are taken first: a row menu may remove boxes.
  std::vector<std::pair<int, FieldBox>> hits;
  for (int c = 0; c < imageviews::kBoxCategories; ++c)
    for (const FieldBox& b : displayBoxes_[static_cast<size_t>(c)])
      if (q.x >= b.rect.left && q.x < b.rect.right && q.y >= b.rect.top && q.y < b.rect.bottom) hits.emplace_back(c, b);
  const wxPoint s = CalcUnscrolledPosition(wxPoint(0, 0));
  for (const auto& [category, box] : hits) {
    // Looked up for each hit in turn rather than beforehand, since an earlier row's menu may have
    // changed the rows. A box whose row is gone is skipped.
    CCardFieldRow* row = RowOfBox(category, box);
    if (!row) continue;
    FocusRow(row);
    // The row's menu opens at the box's top edge, across its middle.
    const wxPoint at(box.rect.left - s.x + box.rect.Width() / 2, box.rect.top - s.y);
    row->ShowRowMenu(ClientToScreen(at));
  }
}

void CCardSideView::OnLeftDown(wxMouseEvent& event) {
  ButtonDown(event.GetPosition());
  event.Skip();
}

void CCardSideView::OnMotion(wxMouseEvent& event) {
  if (dragging_) DragTo(event.GetPosition());
  event.Skip();
}

void CCardSideView::OnLeftUp(wxMouseEvent& event) {
  ButtonUp(event.GetPosition(), ClientToScreen(event.GetPosition()));
  event.Skip();
}

void CCardSideView::OnRightDown(wxMouseEvent& event) {
  RightButtonDown(event.GetPosition(), ClientToScreen(event.GetPosition()));
  event.Skip();
}

// wxWidgets requires this handler of a window that captures the mouse. The capture is already
// gone, so the drag is dropped without releasing anything.
void CCardSideView::OnCaptureLost(wxMouseCaptureLostEvent&) {
  dragging_ = false;
  band_ = {};
  Refresh();
}

// Reads the text in one region of the side's file and adds it as a field row and a box. The
// rectangle is in image pixels, not displayed ones. False means the command is out of range, the
// recogniser read nothing or an exception was caught; the first two add nothing.
bool CCardSideView::RecogniseMarkedRegion(int command, const IRect& imageRect) {
  const int classId = command - res::kCmdRegionFirst;
  if (classId < 0 || classId > res::kCmdRegionLast - res::kCmdRegionFirst) return false;
  try {
    wxBusyCursor busy;
    const std::wstring dataFolder = host_.DataFolder();
    const CCardRecord card = doc_.GetState().card;
    int32_t languageFront = 0, languageBack = 0;
    {
      CCardDatabase db((std::filesystem::path(dataFolder) / "kelva.mdb").wstring());
      // A card without stored languages is read with 0 for both sides. The inner block closes the
      // database before the recognition starts.
      if (!db.GetOcrLanguages(card.CardID, 1, 1, languageFront, languageBack)) languageFront = languageBack = 0;
    }
    const int language = imageviews::SideLanguage(side_, languageFront, languageBack);
    // The recogniser takes 16-bit coordinates, which hold values up to 32767.
    const short rect[4] = {static_cast<short>(imageRect.left), static_cast<short>(imageRect.top),
                           static_cast<short>(imageRect.right), static_cast<short>(imageRect.bottom)};
    std::vector<wchar_t> answer(kOneRegionAnswerChars, L'\0');
    int read = 0;
    {
      // The front end reads a plain copy; the stored file stays scrambled.
      imageviews::PlainWorkingCopy copy(dataFolder, path_);
      const std::wstring handed = copy.Path().empty() ? path_ : copy.Path().wstring();
      read = RecogniseOneRegion(handed.c_str(), rect, classId, answer.data(), language);
    }
    if (!read) return false;
    // Ends the text inside the buffer even if the answer fills it, so that building the string
    // can't run past the end.
    answer.back() = L'\0';
    CFieldEntry entry;
    entry.Contents = imageviews::ReadFieldAnswer(std::wstring(answer.data()));
    // The same image rectangle goes into the row's entry and the box; RowOfBox later pairs the two
    // by comparing it.
    entry.left = imageRect.left;
    entry.top = imageRect.top;
    entry.right = imageRect.right;
    entry.bottom = imageRect.bottom;
    entry.isFirst = side_ == imageviews::kFrontSide ? 1 : 0;
    entry.IsDeleted = 0;
    entry.IsPrimary = 0;
    if (CCardFieldPanel* panel = FieldPanel()) panel->InsertFieldRow(classId, entry);
    // The class chosen in the menu is also the box's category. The box is added even when no form
    // is open to take the row.
    auto& list = boxes_[static_cast<size_t>(classId)];
    list.push_back({imageRect, static_cast<int>(list.size())});
    Refresh();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- the edit view ----

CImageEditView::CImageEditView(wxWindow* parent, CQXCARDDoc& doc, IImageViewHost& host)
    : wxPanel(parent, wxID_ANY), doc_(doc), host_(host) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  front_ = new CFirstImageView(this, doc_, host_);
  back_ = new CSecondImageView(this, doc_, host_);
  // Bound only after both side views exist, because OnSize leads to LayoutViews, which uses them
  // without a check.
  Bind(wxEVT_SIZE, &CImageEditView::OnSize, this);
  Bind(wxEVT_PAINT, &CImageEditView::OnPaint, this);
  doc_.AddView(this);
  doc_.Panes().Set(PaneRole::kImageEdit, this);
}

CImageEditView::~CImageEditView() { doc_.RemoveView(this); }

void CImageEditView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
}

void CImageEditView::OnSize(wxSizeEvent& event) {
  LayoutViews(event.GetSize().x, event.GetSize().y);
  event.Skip();
}

// Loads both sides of the document's card, resets the scales and sets the commands. The order
// counts: the commands and the layout depend on which images turned out to be loaded.
void CImageEditView::OnUpdate(int hint) {
  if (hint != kReqEditCard && hint != kReqNewCard) return;
  const CCardRecord card = doc_.GetState().card;
  const std::wstring folder = host_.DataFolder();
  auto load = [&folder](CRasterImage& image, const std::wstring& name, int& reload) {
    const std::filesystem::path path = imageviews::StoredImagePath(folder, name);
    if (path.empty()) {
      image.LoadFile(static_cast<const char*>(nullptr));
      return;
    }
    image.LoadStoredFile(path.wstring());
    // Tells the next LayoutViews to have the side view read the file again, even if its displayed
    // size stays the same.
    reload = 1;
  };
  load(frontImage_, card.FirstImage, frontReload_);
  load(backImage_, card.SecondImage, backReload_);
  frontScale_ = backScale_ = 0;
  // Previous and next stay off unless an existing card is being edited and is found in the open
  // list. In a list of five, row 0 gives 0 and 1, row 4 gives 1 and 0.
  previousEnabled_ = nextEnabled_ = 0;
  if (doc_.EditMode() == kCardEditExisting) {
    if (auto* list = dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList))) {
      int row = -1;
      if (list->FindCardRow(card, row)) {
        previousEnabled_ = row >= 1 ? 1 : 0;
        nextEnabled_ = row < list->GetItemCount() - 1 ? 1 : 0;
      }
    }
  }
  const auto state = imageviews::LoadedCommandState(!frontImage_.IsEmpty(), !backImage_.IsEmpty());
  host_.SetImageCommandState(state.rotateFront, state.rotateBack, state.scaleFront, state.scaleBack, previousEnabled_,
                             nextEnabled_);
  // A new card lays the views out too, so that no image of the card shown before stays.
  LayoutViews();
}

// Gives the size the image is drawn at: at scale 0 the fitted size, otherwise the image's own size
// times the scale. The latter may exceed the pane, and the side view then scrolls.
IRect CImageEditView::DisplayRect(int side, const imageviews::FitRects& fit) const {
  const CRasterImage& image = side == imageviews::kFrontSide ? frontImage_ : backImage_;
  const int scale = Scale(side);
  if (scale == 0) {
    const IRect& f = side == imageviews::kFrontSide ? fit.front : fit.back;
    return {0, 0, f.Width(), f.Height()};
  }
  return {0, 0, imageviews::ScaledLength(image.width, scale), imageviews::ScaledLength(image.height, scale)};
}

void CImageEditView::LayoutViews() {
  // Prefers the size of the last layout; the window is asked only before there has been one.
  const wxSize size = client_.x > 0 || client_.y > 0 ? client_ : GetClientSize();
  LayoutViews(size.x, size.y);
}

void CImageEditView::LayoutViews(int cx, int cy) {
  client_ = wxSize(cx, cy);
  const bool frontLoaded = !frontImage_.IsEmpty(), backLoaded = !backImage_.IsEmpty();
  const imageviews::FitRects fit = imageviews::ComputeFitRects(
      cx, cy, frontLoaded, imageviews::ScaledLength(frontImage_.width, frontScale_),
      imageviews::ScaledLength(frontImage_.height, frontScale_), backLoaded,
      imageviews::ScaledLength(backImage_.width, backScale_), imageviews::ScaledLength(backImage_.height, backScale_));
  const bool both = frontLoaded && backLoaded;
  const IRect whole{0, 0, cx, cy};
  // Sets up one side. LoadImageFile has to come before SetLayout, which compares the pane with the
  // new displayed size to decide on scroll bars. The reload flag is cleared at the end, so a mere
  // resize doesn't read the file again.
  auto place = [&](CCardSideView* view, int side, bool loaded, const CRasterImage& image, int& reload,
                   const IRect& fitRect, const IRect& half) {
    if (!loaded) {
      view->SetLayout({}, {});
      return;
    }
    const IRect display = DisplayRect(side, fit);
    view->LoadImageFile(image.FileName(), display.Width(), display.Height(), reload);
    view->SetLayout({0, 0, fitRect.Width(), fitRect.Height()}, both ? half : whole);
    reload = 0;
  };
  // The front gets the upper half and the back the lower when both are loaded. For a height of 301
  // that is 0 to 150 and 150 to 301, so the odd pixel goes to the back.
  place(front_, imageviews::kFrontSide, frontLoaded, frontImage_, frontReload_, fit.front, {0, 0, cx, cy / 2});
  place(back_, imageviews::kBackSide, backLoaded, backImage_, backReload_, fit.back, {0, cy / 2, cx, cy});
  front_->Show(frontLoaded);
  back_->Show(backLoaded);
  Refresh();
}

void CImageEditView::SetDisplayScale(int side, int scaleIndex) {
  int& reload = side == imageviews::kFrontSide ? frontReload_ : backReload_;
  reload = 1;
  // An index outside 0 to 3, such as the -1 of ScaleIndexOfCommand, changes neither the scale nor
  // the commands.
  if (scaleIndex < 0 || scaleIndex > 3) return;
  (side == imageviews::kFrontSide ? frontScale_ : backScale_) = scaleIndex;
  LayoutViews();
  // A side's number plus 2 is its kind for scale changes; RotateImage passes the bare number. The
  // flag is 1 at the fitted scale.
  UpdateImageCommands(side + 2, scaleIndex == 0 ? 1 : 0);
}

// Turns the image in memory, then writes it back to its stored file. Mode 0 or an empty image
// skips the turn, but the commands are updated all the same. The direction saved with the card is
// the one the host reports; it isn't advanced here.
void CImageEditView::RotateImage(int side, int action) {
  if (side != imageviews::kFrontSide && side != imageviews::kBackSide) return;
  CRasterImage& image = ImageOf(side);
  const int mode = imageviews::RotationMode(action, host_.Direction(side));
  if (mode != 0 && !image.IsEmpty()) {
    // Taken before the turn, since both storing and reloading need it afterwards.
    const std::wstring path = image.FileName();
    image.Rotate(nullptr, mode, 0);
    if (imageviews::StoreTurnedImage(image, path)) {
      // The file has turned: its direction is kept with the card at once.
      const CCardRecord card = doc_.GetState().card;
      if (card.CardID != 0)
        CGlobalCardDb::SetImageDirection(card.CardID, side == imageviews::kFrontSide ? 1 : 0, host_.Direction(side));
    } else {
      // The file was not replaced, so the turned pixels are dropped and the stored ones read
      // again; otherwise the screen and the file would disagree.
      image.LoadStoredFile(path);
      plat::ShowMessage(plat::LoadStr(kRotateFailedText), plat::LoadStr(kErrorCaption), plat::kOk);
    }
    (side == imageviews::kFrontSide ? frontReload_ : backReload_) = 1;
    // Needed after a failure as well, as the reload flag set above takes effect only here.
    LayoutViews();
  }
  UpdateImageCommands(side, 1);
}

// Leaves the host's commands alone when the kind doesn't suit the loaded sides. The host takes all
// six values at once, so the previous and next states remembered from OnUpdate are passed along
// unchanged.
void CImageEditView::UpdateImageCommands(int kind, int flag) {
  imageviews::ImageCommandState state;
  if (!imageviews::UpdateImageCommands(kind, flag, !frontImage_.IsEmpty(), !backImage_.IsEmpty(), frontScale_,
                                       backScale_, state))
    return;
  host_.SetImageCommandState(state.rotateFront, state.rotateBack, state.scaleFront, state.scaleBack, previousEnabled_,
                             nextEnabled_);
}
