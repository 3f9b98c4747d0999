/*
 * Keeps a copy of the document's current card and paints its one or two images from cached
 * bitmaps. A document hint refreshes the copy, marks both sides stale and asks for a repaint;
 * painting then loads what is missing, scales it and records where each image landed. Those
 * recorded rectangles are what a double-click is tested against, so hit testing depends on an
 * earlier paint. The clipboard copy is separate and shares no state with the pane.
 */
#include "imageviews/card_image_pane.h"

#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/utils.h>

#include "imagelib/wx_draw.h"
#include "imageviews/stored_images.h"
#include "views/card_list_view.h"

using imageviews::IRect;

namespace {

const wxColour kPaneBackground(0xC0, 0xC0, 0xC0);

// A 24-bit raster (blue, green, red) as a wx image.
wxImage ToWxImage(const imagecodec::Raster& r) {
  // The false leaves the new pixels uninitialised, which is fine because the loop writes each one.
  // wxImage wants red, green, blue, so the bytes swap ends: pixel x = 1 takes its red from row[5]
  // and its blue from row[3].
  wxImage image(r.width, r.height, false);
  unsigned char* out = image.GetData();
  for (int y = 0; y < r.height; ++y) {
    const uint8_t* row = r.Row(y);
    for (int x = 0; x < r.width; ++x, out += 3) {
      out[0] = row[3 * x + 2];
      out[1] = row[3 * x + 1];
      out[2] = row[3 * x];
    }
  }
  return image;
}

}  // namespace

bool CopyCardImageToClipboard(const std::wstring& dataFolder, const std::filesystem::path& path) {
  wxBusyCursor busy;
  CRasterImage image;
  image.LoadStoredFile(path.wstring());
  if (image.IsEmpty()) return false;
  CRasterImage mark;
  mark.LoadFile((std::filesystem::path(dataFolder) / "mark.bmp").wstring());
  imagecodec::Raster copy;
  if (!imageviews::MakeClipboardImage(image, mark, copy)) return false;
  // The clipboard is opened only once the picture is ready, so a failure before this leaves its
  // old content alone. The locker closes it again on return.
  wxClipboardLocker locker;
  if (!locker) return false;
  wxTheClipboard->Clear();
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  return wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(ToWxImage(copy), 24)));
}

CCardImageView::CCardImageView(wxWindow* parent, CQXCARDDoc& doc, IImageViewHost& host)
    : wxWindow(parent, wxID_ANY), doc_(doc), host_(host) {
  // wxAutoBufferedPaintDC needs this style. The system then erases nothing, so OnPaint has to fill
  // the whole client area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CCardImageView::OnPaint, this);
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { LeftDoubleClick(e.GetPosition()); });
  Bind(wxEVT_RIGHT_DCLICK, [this](wxMouseEvent& e) {
    RightDoubleClick(e.GetPosition());
    e.Skip();
  });
  // The picture takes no keys: a click on it leaves the card list the active pane, so the
  // arrow keys and commands keep working on the list.
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    if (auto* list = dynamic_cast<wxWindow*>(doc_.Panes().Get(PaneRole::kCardList))) list->SetFocus();
    e.Skip();
  });
  doc_.AddView(this);
  doc_.Panes().Set(PaneRole::kCardImage, this);
}

CCardImageView::~CCardImageView() { doc_.RemoveView(this); }

void CCardImageView::OnUpdate(int hint) {
  if (hint != kReqChooseFolder && hint != kReqMakeCurrent && hint != kReqEditDone && hint != kReqUncategorised) return;
  card_ = doc_.GetState().card;
  hasImage_ = !card_.FirstImage.empty();
  // Each showing reads the files again: a side may have been turned meanwhile.
  front_.stale = back_.stale = true;
  // Only the front is loaded here; the back waits for the next paint.
  if (hasImage_) LoadSide(front_, card_.FirstImage);
  Refresh(false);
}

bool CCardImageView::LoadSide(Side& side, const std::wstring& name) {
  const std::filesystem::path path = imageviews::StoredImagePath(host_.DataFolder(), name);
  if (path.empty()) return false;
  // An image that came out empty is tried again on each call, while a good one is reused until a
  // hint marks it stale or the name changes.
  if (side.stale || side.image.IsEmpty() || side.image.FileName() != path.wstring()) {
    side.stale = false;
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return false;
    side.image.LoadStoredFile(path.wstring());
    // DrawSide compares only sizes, so without this reset a new image fitting to the same size
    // would show the old picture.
    side.shown = wxBitmap();
    ++loads_;
  }
  return !side.image.IsEmpty();
}

// Fits the image in coordinates local to its half and adds offset afterwards, so area.left is not
// used. The scaled bitmap is redrawn only when the fitted size changes or LoadSide dropped it; hit
// receives the drawn rectangle in client coordinates.
void CCardImageView::DrawSide(wxDC& dc, Side& side, const IRect& area, int offset, IRect& hit) {
  const IRect at = imageviews::FitInPaneRect({0, area.top, area.Width(), area.bottom}, side.image.width, side.image.height);
  if (at.IsEmpty()) return;
  const wxSize size(at.Width(), at.Height());
  if (!side.shown.IsOk() || side.shownSize != size) {
    side.shown = wxBitmap(size.x, size.y, 24);
    wxMemoryDC memory(side.shown);
    DrawOnDC(side.image, memory, 0, 0, size.x, size.y);
    side.shownSize = size;
  }
  dc.DrawBitmap(side.shown, offset + at.left, at.top);
  hit = {offset + at.left, at.top, offset + at.right, at.bottom};
}

void CCardImageView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  dc.SetBackground(wxBrush(kPaneBackground));
  dc.Clear();
  const CCardRecord& card = card_;
  if (!hasImage_ || card.FirstImage.empty()) return;
  const bool hasBack = !card.SecondImage.empty();
  IRect front{0, 0, hasBack ? client.x / 2 : client.x, client.y};
  if (LoadSide(front_, card.FirstImage)) DrawSide(dc, front_, front, 0, rectFront_);
  if (hasBack && LoadSide(back_, card.SecondImage)) {
    // The back half starts two pixels right of the middle.
    const int left = client.x / 2 + 2;
    // With a client width of 401 the front gets 0 to 199 and the back starts at 202 with a width
    // of 199.
    DrawSide(dc, back_, {0, 0, client.x - left, client.y}, left, rectBack_);
  }
}

void CCardImageView::Browse(wxPoint p) {
  auto* list = dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList));
  if (!list) return;
  // Right and bottom are exclusive, as in IRect, so a rectangle not yet drawn contains no point.
  auto inside = [&p](const IRect& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
  if (inside(rectFront_))
    list->BrowseFrontImage();
  else if (inside(rectBack_))
    list->BrowseBackImage();
}

void CCardImageView::LeftDoubleClick(wxPoint p) {
  if (hasImage_) Browse(p);
}

void CCardImageView::RightDoubleClick(wxPoint p) { Browse(p); }
