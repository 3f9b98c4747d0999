/*
 * Shows one side of a card's image in a resizable dialog and pages through a card list by button,
 * arrow key or wheel. These inputs meet in Page, which fetches the neighbour's record through
 * GetAdjacentCard and hands it to ShowCard; that loads the image, sizes the window and repaints.
 * The card's place is looked up by its CardID at each step, so the list has to know the card shown
 * for paging to work. Painting works from shown_, a scaled copy of image_ that LoadSide drops
 * whenever the picture may have changed.
 */
#include "imageviews/image_browse_dialog.h"

#include <memory>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include "carddb/global_card_db.h"
#include "imagelib/wx_draw.h"
#include "imageviews/card_image_pane.h"
#include "imageviews/stored_images.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "shell/skin.h"
#include "views/image_button.h"

using imageviews::IRect;

namespace {

constexpr unsigned kTitle = 14511;
constexpr unsigned kNextTip = 61471;
constexpr unsigned kPreviousTip = 61470;
// The band at the top that holds the buttons.
constexpr int kButtonBand = 35;

}  // namespace

// An index outside the rows gives 0, which GetAdjacentCard takes as "no card" and refuses.
int32_t CardListBrowse::CardIdAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= list_.Rows().Size()) return 0;
  return list_.Rows().Row(static_cast<size_t>(index)).cardId;
}

CImageBrowseDialog::CImageBrowseDialog(wxWindow* parent, const IBrowseList& list, const std::wstring& dataFolder,
                                       const CCardRecord& card, int side)
    : wxDialog(parent, wxID_ANY, wxString(plat::LoadStr(kTitle)), wxDefaultPosition, wxSize(458, 322),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      list_(list), dataFolder_(dataFolder), card_(card), side_(side) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The image comes first: SizeWindow works out the window from its width and height.
  LoadSide();
  SizeWindow();
  const int count = list_.ItemCount();
  const int idx = list_.FindCard(card_.CardID);
  if (idx >= 0) index_ = idx;

  previous_ = new CImageButton(this, kPreviousButton, wxString::FromUTF8("  上一张名片"), wxPoint(0, 0), wxSize(110, 30));
  next_ = new CImageButton(this, kNextButton, wxString::FromUTF8("  下一张名片"), wxPoint(112, 0), wxSize(110, 30));
  for (CImageButton* b : {previous_, next_}) {
    b->OffsetColor(kColourHotBack, 30);
    b->SetColor(kColourHotText, wxColour(0, 0x80, 0));
  }
  next_->SetIcon(res::ButtonIcon(130));
  previous_->SetIcon(res::ButtonIcon(131));
  next_->SetTooltipText(wxString(plat::LoadStr(kNextTip)));
  previous_->SetTooltipText(wxString(plat::LoadStr(kPreviousTip)));
  // With three cards and the first one shown, idx is 0: previous is off, and next is on because 1
  // != 3.
  EnableButtons(idx != 0, idx + 1 != count);
  // The side switch and the information line exist for the dialog's layout only: the switch
  // stays hidden, the line empty.
  auto* sideSwitch = new wxButton(this, kSideButton, wxString::FromUTF8("正/反面"), wxPoint(168, 0),
                                  wxSize(64, 30));
  sideSwitch->Hide();
  new wxStaticText(this, kInfoLine, wxString(), wxPoint(234, 8), wxSize(100, 14),
                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);

  Bind(wxEVT_PAINT, &CImageBrowseDialog::OnPaint, this);
  Bind(wxEVT_CHAR_HOOK, &CImageBrowseDialog::OnCharHook, this);
  Bind(wxEVT_LEFT_DCLICK, &CImageBrowseDialog::OnLeftDoubleClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CImageBrowseDialog::OnRightDown, this);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Page(true); }, kNextButton);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Page(false); }, kPreviousButton);
  // Wheel and key releases reach the dialog wherever the focus is.
  for (wxWindow* w : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(previous_), static_cast<wxWindow*>(next_)}) {
    w->Bind(wxEVT_MOUSEWHEEL, &CImageBrowseDialog::OnWheel, this);
    // wxWidgets doesn't pass key events from a child up to its parent, so without a binding on
    // each button the arrows would stop paging once a button has the focus.
    w->Bind(wxEVT_KEY_UP, &CImageBrowseDialog::OnKeyUp, this);
  }
}

bool CImageBrowseDialog::PreviousEnabled() const { return previous_->IsEnabled(); }
bool CImageBrowseDialog::NextEnabled() const { return next_->IsEnabled(); }

void CImageBrowseDialog::EnableButtons(bool previous, bool next) {
  previous_->Enable(previous);
  next_->Enable(next);
  previous_->Refresh();
  next_->Refresh();
}

// Tries the side's stored file, then empty.jpg in the data folder, then a null load, each only
// when the step before left the image empty. Callers have to set card_ and side_ first, as the
// file name is taken from them.
void CImageBrowseDialog::LoadSide() {
  const std::filesystem::path path =
      imageviews::StoredImagePath(dataFolder_, side_ == imageviews::kFrontSide ? card_.FirstImage : card_.SecondImage);
  image_.LoadStoredFile(path.wstring());
  if (image_.IsEmpty()) {
    fallbackPath_ = (std::filesystem::path(dataFolder_) / "empty.jpg").wstring();
    image_.LoadFile(fallbackPath_);
    if (image_.IsEmpty()) image_.LoadFile(static_cast<const char*>(nullptr));
  }
  // OnPaint compares only sizes, so the old picture would stay on screen if the next image were
  // painted at the same size.
  shown_ = wxBitmap();
}

void CImageBrowseDialog::SizeWindow() {
  const wxSize screen = wxGetDisplaySize();
  windowRect_ = imageviews::BrowseWindowRect(image_.width, image_.height, screen.x, screen.y);
  firstPaint_ = true;
  // The window takes its place at once as well; the next paint does it again, as it always has.
  SetSize(windowRect_.left, windowRect_.top, windowRect_.Width(), windowRect_.Height());
}

void CImageBrowseDialog::UpdateNavigation() {
  const int idx = list_.FindCard(card_.CardID);
  // A card that is not in the list leaves index_ and both buttons as they were.
  if (idx < 0) return;
  index_ = idx;
  EnableButtons(idx != 0, idx != list_.ItemCount() - 1);
}

// Steps from the place of the card shown, found anew by its ID rather than read from index_. It
// returns false at either end of the list, for an unlisted card, for an ID of 0 and when the
// record can't be loaded, so the caller may use out only after true.
bool CImageBrowseDialog::GetAdjacentCard(CCardRecord& out, bool next) {
  const int count = list_.ItemCount();
  int idx = list_.FindCard(card_.CardID);
  if (idx < 0) return false;
  if (next) {
    if (idx == count - 1) return false;
    ++idx;
  } else {
    if (idx == 0) return false;
    --idx;
  }
  // idx is already the neighbour's place here: a step from 1 to 2 among three cards turns next
  // off, since 2 + 1 equals the count.
  EnableButtons(idx != 0, idx + 1 != count);
  // The side switch and the information line exist for the dialog's layout only: the switch
  // stays hidden, the line empty.
  auto* sideSwitch = new wxButton(this, kSideButton, wxString::FromUTF8("正/反面"), wxPoint(168, 0),
                                  wxSize(64, 30));
  sideSwitch->Hide();
  new wxStaticText(this, kInfoLine, wxString(), wxPoint(234, 8), wxSize(100, 14),
                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  const int32_t id = list_.CardIdAt(idx);
  if (id == 0) return false;
  index_ = idx;
  return CGlobalCardDb::LoadCardById(id, out) != 0;
}

bool CImageBrowseDialog::Page(bool next) {
  CCardRecord card;
  // The record goes into a local first, so a step that fails leaves the card and image shown
  // untouched.
  if (!GetAdjacentCard(card, next)) return false;
  ShowCard(card);
  SetFocus();
  return true;
}

// The order matters: LoadSide takes the file name from the new card_, and SizeWindow takes its
// measures from the image LoadSide has read.
void CImageBrowseDialog::ShowCard(const CCardRecord& card) {
  card_ = card;
  LoadSide();
  SizeWindow();
  Refresh();
}

bool CImageBrowseDialog::CopyImage() {
  std::filesystem::path path =
      imageviews::StoredImagePath(dataFolder_, side_ == imageviews::kFrontSide ? card_.FirstImage : card_.SecondImage);
  // The overload with an error code doesn't throw; a path that can't be checked counts as missing.
  std::error_code ignored;
  if (path.empty() || !std::filesystem::exists(path, ignored)) {
    // Without a stored file kelva.jpg from the data folder is copied in its place; if that is
    // missing too, nothing is copied and the result is false.
    path = std::filesystem::path(dataFolder_) / "kelva.jpg";
    if (!std::filesystem::exists(path, ignored)) return false;
  }
  return CopyCardImageToClipboard(dataFolder_, path);
}

void CImageBrowseDialog::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  SetTitle(wxString(plat::LoadStr(kTitle)));
  if (firstPaint_) {
    firstPaint_ = false;
    SetSize(windowRect_.left, windowRect_.top, windowRect_.Width(), windowRect_.Height());
  }
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  // Read after the SetSize above, so that the first paint scales to the window's new size.
  const wxSize client = GetClientSize();
  // A client area of 450 x 290 leaves 450 x 255 for the image, drawn from y = 35 down. A window no
  // taller than the band shows no image.
  const wxSize area(client.x, client.y - kButtonBand);
  if (image_.IsEmpty() || area.x <= 0 || area.y <= 0) return;
  if (!shown_.IsOk() || shown_.GetSize() != area) {
    shown_ = wxBitmap(area.x, area.y, 24);
    // Its scope ends before shown_ is drawn below; a bitmap should not be drawn while it is still
    // selected into a memory DC.
    wxMemoryDC memory(shown_);
    DrawOnDC(image_, memory, 0, 0, area.x, area.y);
  }
  dc.DrawBitmap(shown_, 0, kButtonBand);
}

void CImageBrowseDialog::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    // The dialog stays open on Enter and Escape; the arrows page on their release.
    case WXK_ESCAPE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_UP:
    case WXK_DOWN:
      // Without Skip the key ends here, so wxDialog's own handling of Escape and Enter never gets
      // it.
      return;
    default:
      event.Skip();
  }
}

void CImageBrowseDialog::OnKeyUp(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_DOWN)
    Page(true);
  else if (event.GetKeyCode() == WXK_UP)
    Page(false);
}

// A turn toward the user is negative, so -120 pages to the next card and 120 to the previous one.
void CImageBrowseDialog::OnWheel(wxMouseEvent& event) { Page(event.GetWheelRotation() < 0); }

void CImageBrowseDialog::OnLeftDoubleClick(wxMouseEvent& event) {
  // Below the button row: the dialog closes.
  if (event.GetPosition().y > next_->GetClientSize().y) {
    // EndModal is valid only while the dialog runs modally; shown modelessly it is hidden instead,
    // and the object lives on.
    if (IsModal())
      EndModal(wxID_OK);
    else
      Hide();
  }
  event.Skip();
}

void CImageBrowseDialog::OnRightDown(wxMouseEvent& event) {
  std::unique_ptr<wxMenu> menu(res::CopyImageMenu());
  if (SkinLayer::Instance().TrackPopupMenu(*menu, this) == res::CommandId(res::kCmdCopyImage)) CopyImage();
  event.Skip();
}
