/*
 * Lets the user edit a card's fields in a scrolling column of rows, each a category label beside a
 * text box, with an image pane next to it. The panel's model_ holds the rows, and windows_ shows
 * them, matched by index. Typed text lives in the boxes until SyncTexts copies it into the model,
 * so the row edits sync first, then change the model, then call Rebuild. The form around the panel
 * loads the document's current card into it, reads it back, compares and commits it, and then
 * brings the card list up to date. Rows that leave the shown folder through an edit are only
 * noted, and the list drops them when the edit ends.
 */
#include "views/card_edit_view.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <wx/clipbrd.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/wupdlock.h>

#include "carddb/global_card_db.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "views/card_list_view.h"
#include "views/card_rows.h"
#include "views/image_button.h"

namespace {

// Goes through c_str(), so anything after an embedded null character is lost.
wxString W(const std::wstring& s) { return wxString(s.c_str()); }
// Pixels: the label covers x 2 to 119, the grey strip in OnPaint is 123 wide, and the box starts
// at kEditLeft - 1 = 124. The two constants have to change together, or label and box overlap.
constexpr int kLabelWidth = 120;
constexpr int kEditLeft = 125;

// The command number of a row menu item's id, 0 for none.
int RowMenuCommand(int id) {
  if (id == 0) return 0;
  // The bounds must take in the commands FillRowMenu offers: one numbered below kCmdRowDelete or
  // above kCmdRowAddFirst + kCatRemark would come back as 0 and do nothing when chosen.
  for (int command = kCmdRowDelete; command <= kCmdRowAddFirst + kCatRemark; ++command)
    if (res::CommandId(command) == id) return command;
  return 0;
}

// Menu 167 of a row: add a value, delete, make first, change the category, re-sort. On the
// panel's background (`addOnly`) only the add items are enabled.
void FillRowMenu(wxMenu& menu, int category, bool withDelete, bool addOnly) {
  // Both submenus pass to `menu` in AppendSubMenu and are deleted with it, so there is no delete
  // here.
  auto* add = new wxMenu;
  auto* change = new wxMenu;
  // Indexed by category number from 0 to kCatRemark, so a new category needs a name at the same
  // position in both tables.
  static const char* const kAddNames[] = {"姓名", "单位名称", "职务", "部门", "手机", "电话", "传真",
                                           "电子邮件", "公司主页", "即时通信", "通讯地址", "邮政编码", "备注"};
  // Differs from the add names in the fourth entry alone.
  static const char* const kChangeNames[] = {"姓名", "单位名称", "职务", "部门名称", "手机", "电话", "传真",
                                              "电子邮件", "公司主页", "即时通信", "通讯地址", "邮政编码", "备注"};
  for (int c = 0; c <= kCatRemark; ++c) {
    add->Append(res::CommandId(kCmdRowAddFirst + c), wxString::FromUTF8(kAddNames[c]));
    change->AppendCheckItem(res::CommandId(kCmdRowChangeFirst + c), wxString::FromUTF8(kChangeNames[c]));
  }
  // A category outside the range, such as the -1 passed for the panel's background, has no item
  // here, and checking its id would look for an item that does not exist.
  if (category >= 0 && category <= kCatRemark) change->Check(res::CommandId(kCmdRowChangeFirst + category), true);
  menu.AppendSubMenu(add, wxString::FromUTF8("增加条目"));
  if (withDelete) menu.Append(res::CommandId(kCmdRowDelete), wxString::FromUTF8("删除"))->Enable(!addOnly);
  menu.Append(res::CommandId(kCmdRowMakeFirst), wxString::FromUTF8("移到本项目中第一位置"))->Enable(!addOnly);
  menu.AppendSeparator();
  menu.AppendSubMenu(change, wxString::FromUTF8("更改"))->Enable(!addOnly);
  menu.AppendSeparator();
  menu.Append(res::CommandId(kCmdRowResort), wxString::FromUTF8("重新排序"))->Enable(!addOnly);
}

}  // namespace

// ---- the value box ----

// The box's scroll bar shows when its text does not fit, as a row of two or more units needs.
wxColour CSkinnedEdit::FocusBackground() {
  // A light wash of the theme's selection colour over the box's own background: the text keeps
  // the colour it has without focus, so it stays readable whatever the theme (a tool-tip colour
  // is dark in some themes).
  const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  const wxColour mark = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  // Blends one channel, 18 percent of `over` on `under`: a highlight channel of 0 over a window
  // channel of 255 gives 255 - 0.18 * 255 = 209.1, cut to 209.
  auto mix = [](unsigned char over, unsigned char under) {
    return static_cast<unsigned char>(wxColour::AlphaBlend(over, under, 0.18));
  };
  return wxColour(mix(mark.Red(), window.Red()), mix(mark.Green(), window.Green()),
                  mix(mark.Blue(), window.Blue()));
}

// A multi-line box that holds at most kRowTextLimit characters. accepted_ is the last text known
// to fit, and OnText falls back on it when a change goes over the limit.
CSkinnedEdit::CSkinnedEdit(wxWindow* parent, wxWindowID id, const wxString& text)
    : wxTextCtrl(parent, id, text, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_PROCESS_ENTER | wxBORDER_NONE),
      accepted_(text.Left(kRowTextLimit)) {
  // Overlong starting text is cut in the control too, so that box and accepted_ agree from the
  // start.
  if (accepted_ != text) ChangeValue(accepted_);
  // Three stages guard the box: the hook sees keys first and takes Tab and the clipboard keys,
  // OnChar refuses typed characters that don't fit, and OnText deals with text that arrived
  // without either.
  Bind(wxEVT_CHAR_HOOK, &CSkinnedEdit::OnCharHook, this);
  Bind(wxEVT_TEXT, &CSkinnedEdit::OnText, this);
  Bind(wxEVT_CHAR, &CSkinnedEdit::OnChar, this);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    SetBackgroundColour(FocusBackground());
    // GTK's text control also paints the colour behind text typed from now on; the box's own
    // background is enough, and text so marked would keep the wash after the focus leaves.
    SetDefaultStyle(wxTextAttr());
    Refresh();
    if (onFocus) onFocus(true);
    // The native control does work of its own on focus events, such as showing the caret, so they
    // have to be passed on.
    e.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetDefaultStyle(wxTextAttr());
    Refresh();
    if (onFocus) onFocus(false);
    e.Skip();
  });
}

// ChangeValue sends no text event, so OnText does not run and accepted_ has to be set by hand. For
// the same reason filling a box from the model does not look like typing.
void CSkinnedEdit::SetText(const wxString& text) {
  accepted_ = text.Left(kRowTextLimit);
  ChangeValue(accepted_);
}

// Pastes as much of the clipboard's text as fits. The control's own paste would insert the whole
// text and OnText would then undo all of it.
void CSkinnedEdit::PasteLimited() {
  wxString text;
  // If the clipboard can't be opened or holds no text, `text` stays empty and the early return
  // below leaves box and selection as they are.
  if (wxTheClipboard->Open()) {
    wxTextDataObject data;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT))
      if (wxTheClipboard->GetData(data)) text = data.GetText();
    wxTheClipboard->Close();
  }
  long from = 0, to = 0;
  GetSelection(&from, &to);
  // The selection counts as room because the pasted text takes its place: 3 characters below the
  // limit with 5 selected leaves room for 8.
  const long room = static_cast<long>(kRowTextLimit) - (GetLastPosition() - (to - from));
  if (room <= 0 || text.empty()) return;
  WriteText(text.Left(static_cast<size_t>(room)));
}

void CSkinnedEdit::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // Ctrl with Alt is let through, since AltGr arrives as that pair on some keyboards and types
  // characters.
  if (event.ControlDown() && !event.AltDown()) {
    switch (key) {
      case 'V': PasteLimited(); return;
      case 'C': Copy(); return;
      case 'X': Cut(); return;
      case 'Z': Undo(); return;
      default: break;
    }
  }
  // Tab is swallowed even when onTab is not set, so the key puts no tab character into a field.
  if (key == WXK_TAB && !event.ControlDown()) {
    if (onTab) onTab();
    return;
  }
  // Enter is reported and then still passed on, so the box handles it as a normal key as well.
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && onEnter) onEnter();
  event.Skip();
}

void CSkinnedEdit::OnChar(wxKeyEvent& event) {
  // A character typed into a full box is refused (a selection it replaces makes room).
  const wxChar ch = event.GetUnicodeKey();
  // Codes below 32, such as Backspace (8), don't count as inserting, so a full box can still be
  // shortened. Return is named separately because its code, 13, is below 32 and yet adds a line
  // break.
  const bool inserts = (ch != WXK_NONE && ch >= 32) || event.GetKeyCode() == WXK_RETURN;
  long from = 0, to = 0;
  GetSelection(&from, &to);
  // In a full box with nothing selected the length equals the limit and the key is refused. With
  // one character selected the difference is one less, and the key passes.
  if (inserts && !event.ControlDown() && GetLastPosition() - (to - from) >= static_cast<long>(kRowTextLimit))
    return;
  event.Skip();
}

void CSkinnedEdit::OnText(wxCommandEvent& event) {
  // Text that came another way (an input method, a drop) is cut back once the toolkit has
  // finished changing the buffer.
  const wxString now = GetValue();
  if (now.length() > kRowTextLimit) {
    // By the time the call runs the text may have been shortened or replaced by SetText, so the
    // length is tested again.
    CallAfter([this] {
      if (GetValue().length() <= kRowTextLimit) return;
      // The whole change is taken back, not trimmed to the limit. Replacing the text loses the
      // caret's place, hence the move to the end.
      ChangeValue(accepted_);
      SetInsertionPointEnd();
    });
    // No Skip here, so handlers further up don't hear of a text that is about to be taken back.
    return;
  }
  accepted_ = now;
  event.Skip();
}

// ---- the row ----

CCardFieldRow::CCardFieldRow(CCardFieldPanel& panel, size_t index, const FieldRowData& data)
    : wxPanel(&panel, wxID_ANY, wxPoint(0, data.top), wxSize(panel.GetClientSize().x, data.height)),
      panel_(panel), index_(index), category_(data.category) {
  // wxAutoBufferedPaintDC needs this style, and with it OnPaint alone is responsible for the
  // background.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  label_ = new CImageButton(this, 2134, wxEmptyString, wxPoint(2, 2), wxSize(kLabelWidth - 2, 22));
  label_->OffsetColor(kColourHotBack, 30);
  label_->SetColor(kColourHotText, wxColour(0, 128, 0));
  edit_ = new CSkinnedEdit(this, 2135, wxEmptyString);
  // The callbacks read index_ when they run, not when they are set, because Reset can give this
  // window to another row.
  edit_->onTab = [this] { panel_.MoveFocus(index_, +1); };
  edit_->onFocus = [this](bool in) { panel_.RowFocused(index_, in); };
  edit_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // Up and Down leave the box at its first and last line.
    const int key = e.GetKeyCode();
    long col = 0, line = 0;
    edit_->PositionToXY(edit_->GetInsertionPoint(), &col, &line);
    if (key == WXK_UP && line == 0) {
      panel_.MoveFocus(index_, -1);
      return;
    }
    if (key == WXK_DOWN && line >= edit_->GetNumberOfLines() - 1) {
      panel_.MoveFocus(index_, +1);
      return;
    }
    e.Skip();
  });
  label_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    ShowRowMenu(ClientToScreen(wxPoint(kLabelWidth, 0)));
  });
  label_->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
    ShowRowMenu(label_->ClientToScreen(e.GetPosition()));
  });
  Bind(wxEVT_PAINT, &CCardFieldRow::OnPaint, this);
  Bind(wxEVT_SIZE, &CCardFieldRow::OnSize, this);
  Reset(index, data);
}

// Gives this window another model row, so that Rebuild can reuse windows instead of creating them.
// data.top must already be a scrolled client position, not the model's own top.
void CCardFieldRow::Reset(size_t index, const FieldRowData& data) {
  index_ = index;
  category_ = data.category;
  label_->SetLabel(W(data.ShownLabel()));
  // English name and company share the name's and company's icons; the date row the name's.
  int iconIndex = data.category;
  if (iconIndex == kCatEnglishName || iconIndex == kDateRowCategory) iconIndex = kCatName;
  if (iconIndex == kCatEnglishCompany) iconIndex = kCatCompany;
  const std::vector<wxBitmap>& icons = panel_.Icons();
  // A category with no picture in the strip gets an empty icon; without the test it would index
  // past the vector.
  label_->SetIcon(iconIndex >= 0 && static_cast<size_t>(iconIndex) < icons.size()
                      ? icons[static_cast<size_t>(iconIndex)]
                      : wxNullBitmap);
  edit_->SetText(W(data.entry.Contents));
  SetSize(0, data.top, panel_.GetClientSize().x, data.height);
  // SetSize need not send a size event when the size stays the same, so the children are placed
  // here as well.
  PlaceChildren();
}

// The minimum of 10 keeps the sizes positive while the row is still narrow: at a width of 100 the
// box would get 100 - 125 = -25. A -1 would not even be taken as a size, since SetSize reads it as
// a default.
void CCardFieldRow::PlaceChildren() {
  const wxSize size = GetClientSize();
  edit_->SetSize(kEditLeft - 1, 2, std::max(10, size.x - kEditLeft), std::max(10, size.y - 4));
  label_->SetSize(2, 2, kLabelWidth - 2, std::max(10, size.y - 4));
  Refresh();
}

std::wstring CCardFieldRow::GetText() const { return edit_->GetValue().ToStdWstring(); }

void CCardFieldRow::OnSize(wxSizeEvent& event) {
  PlaceChildren();
  event.Skip();
}

// Paints the full client area, as nothing else erases it: white, then the grey strip under the
// label, then a line below the box that marks the row's end.
void CCardFieldRow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(0, 0, kLabelWidth + 3, size.y);
  dc.SetPen(wxPen(wxColour(128, 128, 128)));
  dc.DrawLine(kLabelWidth + 1, size.y - 1, size.x, size.y - 1);
}

void CCardFieldRow::ShowRowMenu(const wxPoint& screenPos) {
  // The date row has no menu, so none of the row commands can reach it from here.
  if (category_ == kDateRowCategory) return;
  wxMenu menu;
  // Delete is left out altogether, not greyed, when the panel reports exactly two rows.
  FillRowMenu(menu, category_, panel_.RowCount() != 2, false);
  const int command = RowMenuCommand(panel_.Host().TrackPopupMenu(menu, this, screenPos));
  // The values needed after the panel changed its rows are taken before.
  CCardFieldPanel& panel = panel_;
  const size_t index = index_;
  if (command >= kCmdRowAddFirst && command <= kCmdRowAddFirst + kCatRemark)
    panel.AddValue(index, command - kCmdRowAddFirst);
  else if (command == kCmdRowDelete)
    panel.RemoveRowAndBox(index);
  else if (command == kCmdRowMakeFirst)
    panel.MakeFirst(index);
  else if (command == kCmdRowResort)
    panel.Resort();
  else if (command >= kCmdRowChangeFirst && command <= kCmdRowChangeFirst + kCatRemark)
    panel.ChangeCategory(index, command - kCmdRowChangeFirst);
}

// ---- the panel ----

CCardFieldPanel::CCardFieldPanel(wxWindow* parent, CQXCARDDoc& doc, ICardEditHost& host)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL),
      doc_(doc), host_(host), icons_(res::StripImages(1029)) {
  SetBackgroundColour(*wxWHITE);
  // Positions in pixels: a line is one row unit, a page the client height.
  SetScrollRate(0, 1);
  Bind(wxEVT_SIZE, &CCardFieldPanel::OnSize, this);
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    FollowClientWidth();
    e.Skip();
  });
  const std::pair<wxEventTypeTag<wxScrollWinEvent>, FormScroll> requests[] = {
      {wxEVT_SCROLLWIN_LINEUP, FormScroll::kLineUp},     {wxEVT_SCROLLWIN_LINEDOWN, FormScroll::kLineDown},
      {wxEVT_SCROLLWIN_PAGEUP, FormScroll::kPageUp},     {wxEVT_SCROLLWIN_PAGEDOWN, FormScroll::kPageDown},
      {wxEVT_SCROLLWIN_THUMBTRACK, FormScroll::kThumb},  {wxEVT_SCROLLWIN_THUMBRELEASE, FormScroll::kThumb},
      {wxEVT_SCROLLWIN_BOTTOM, FormScroll::kBottom},     {wxEVT_SCROLLWIN_TOP, FormScroll::kOther}};
  // C++17 does not let a lambda capture a structured binding by name, hence the copy in the
  // capture below. It is by value because the table is gone once the constructor returns.
  for (const auto& [type, request] : requests)
    Bind(type, [this, request = request](wxScrollWinEvent& e) {
      // Vertical events are handled without Skip, so the window's default scrolling, one pixel a
      // line at this scroll rate, does not run on top of ScrollForm.
      if (e.GetOrientation() != wxVERTICAL) return e.Skip();
      ScrollForm(request, e.GetPosition());
    });
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
    // Three line steps for a wheel notch: a rotation of 240 with a delta of 120 is 2 notches, so 6
    // steps up. The max keeps a delta of 0 from dividing by zero.
    const int lines = e.GetWheelRotation() / std::max(e.GetWheelDelta(), 1);
    for (int i = 0; i < std::abs(lines) * 3; ++i) ScrollForm(lines > 0 ? FormScroll::kLineUp : FormScroll::kLineDown);
  });
  Bind(wxEVT_RIGHT_DOWN, &CCardFieldPanel::OnBackgroundMenu, this);
  Bind(wxEVT_LEFT_DOWN, &CCardFieldPanel::OnBackgroundMenu, this);
}

// Replaces all rows without syncing, so text still in the boxes is lost. The card is not const
// because loading may write into it, and a caller that needs those changes has to keep its copy.
void CCardFieldPanel::LoadCard(CCardRecord& card) {
  model_.LoadCard(card, Mode(), LocalNow());
  Rebuild(model_.rows.empty() ? -1 : 0);
}

void CCardFieldPanel::ClearRows() {
  model_.rows.clear();
  Rebuild(-1);
}

// Relies on window i showing model row i, which holds only from one Rebuild to the next change of
// model_.rows. Called between the two it would write texts into the wrong rows. Windows beyond the
// row count are hidden spares and are passed over.
void CCardFieldPanel::SyncTexts() {
  for (size_t i = 0; i < windows_.size() && i < model_.rows.size(); ++i)
    model_.rows[i].entry.Contents = windows_[i]->GetText();
}

int CCardFieldPanel::PanelToCard(CCardRecord& card) {
  SyncTexts();
  return model_.PanelToCard(card);
}

// Brings the windows in line with model_.rows and then focuses focusRow, or nothing for -1. Must
// follow each change to the set or order of rows. Box texts are overwritten from the model, so
// SyncTexts has to come before that change.
void CCardFieldPanel::Rebuild(int focusRow) {
  wxWindowUpdateLocker frozen(this);
  // The old index may name another row now, or none. FocusRow sets it again.
  focused_ = -1;
  const int width = GetClientSize().x;
  // Comes before the positions are worked out, as a new virtual size can move the scroll offset
  // that CalcScrolledPosition uses.
  SetVirtualSize(width, model_.ContentHeight(Mode()));
  for (size_t i = 0; i < model_.rows.size(); ++i) {
    FieldRowData shown = model_.rows[i];
    // Model tops count from the top of the content, child windows from the top of the client area:
    // a top of 300 scrolled by 120 stands at 180.
    shown.top = CalcScrolledPosition(wxPoint(0, shown.top)).y;
    if (i < windows_.size())
      windows_[i]->Reset(i, shown);
    else
      windows_.push_back(new CCardFieldRow(*this, i, shown));
    windows_[i]->Show();
  }
  // Spare windows are hidden and kept. Destroying them here could free a row whose own menu
  // handler is still running, as when Delete is chosen from its menu.
  for (size_t i = model_.rows.size(); i < windows_.size(); ++i) windows_[i]->Hide();
  if (focusRow >= 0) FocusRow(focusRow);
}

void CCardFieldPanel::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  // Fitting works on the model and says which scroll offset belongs to the result; the windows are
  // moved to match further down.
  const FormFit fit = model_.FitToHeight(client.y, GetViewStart().y, Mode());
  SetVirtualSize(client.x, model_.ContentHeight(Mode()));
  // The -1 leaves the horizontal position alone.
  if (GetViewStart().y != fit.offset) Scroll(-1, fit.offset);
  // Every row spans the width (the scroll bar may have come or gone) and stands where the model
  // has it, scrolled by the offset.
  const int width = GetClientSize().x;
  // Both bounds are needed: SetVirtualSize in Rebuild can cause a size event while the model
  // already has rows whose windows are not yet made.
  for (size_t i = 0; i < model_.rows.size() && i < windows_.size(); ++i)
    windows_[i]->SetSize(0, CalcScrolledPosition(wxPoint(0, model_.rows[i].top)).y, width,
                         model_.rows[i].height);
  event.Skip();
}

void CCardFieldPanel::FollowClientWidth() {
  // GTK may show or hide the scroll bar after the size event, which changes the client width
  // without a size event of its own: the rows follow it when the panel is next idle.
  const int width = GetClientSize().x;
  // Hidden spares are included. The width test keeps this from resizing rows on each idle event.
  for (CCardFieldRow* row : windows_)
    if (row->GetSize().x != width) row->SetSize(width, row->GetSize().y);
}

// Positions and heights are all pixels here, since the scroll unit is one pixel. `thumb` carries
// the position of a dragged scroll bar.
void CCardFieldPanel::ScrollForm(FormScroll request, int thumb) {
  const int position = GetViewStart().y;
  const int target = FormScrollTarget(request, position, GetClientSize().y, model_.ContentHeight(Mode()), thumb);
  if (target != position) Scroll(-1, target);
}

void CCardFieldPanel::FocusRow(int i) {
  // Takes in -1 as well as an index past the end. windows_ is indexed unchecked below, so Rebuild
  // must have run for the present rows.
  if (i < 0 || static_cast<size_t>(i) >= model_.rows.size()) return;
  focused_ = i;
  windows_[static_cast<size_t>(i)]->Edit()->SetFocus();
  // Keep the row in sight.
  const FieldRowData& row = model_.rows[static_cast<size_t>(i)];
  int unitY = 0;
  GetScrollPixelsPerUnit(nullptr, &unitY);
  const int viewTop = GetViewStart().y * (unitY ? unitY : 1);
  // A row wholly in view leaves the scroll position alone, otherwise its top goes to the top of
  // the view: with 100 to 300 in view, a row from 290 to 320 scrolls to 290.
  if (row.top < viewTop || row.Bottom() > viewTop + GetClientSize().y)
    Scroll(-1, row.top / (unitY ? unitY : 1));
}

// Writes both model and box: the next SyncTexts reads the box, and the next Rebuild fills the box
// from the model.
void CCardFieldPanel::ShowDate(const std::wstring& text) {
  for (size_t i = 0; i < model_.rows.size() && i < windows_.size(); ++i) {
    if (model_.rows[i].category != kDateRowCategory) continue;
    model_.rows[i].entry.Contents = text;
    windows_[i]->Edit()->SetText(W(text));
  }
}

void CCardFieldPanel::RowFocused(size_t i, bool focused) {
  // Losing the focus leaves focused_ as it is, so it goes on naming the last row used while the
  // focus is elsewhere.
  if (focused) focused_ = static_cast<int>(i);
}

void CCardFieldPanel::MoveFocus(size_t from, int step) {
  // Signed, so that one step up from row 0 gives -1 and is refused; as size_t it would wrap to a
  // huge index.
  const long target = static_cast<long>(from) + step;
  if (target < 0 || target >= static_cast<long>(model_.rows.size())) return;
  FocusRow(static_cast<int>(target));
}

void CCardFieldPanel::RemoveRow(size_t i) {
  SyncTexts();
  // The model answers with the row to focus after the removal.
  Rebuild(model_.Remove(i));
}

void CCardFieldPanel::MakeFirst(size_t i) {
  SyncTexts();
  const int first = model_.MakeFirst(i, Mode(), LocalNow());
  Rebuild(first);
}

void CCardFieldPanel::Resort() {
  SyncTexts();
  // When the model reports no change, the windows still match the rows and moving the focus is
  // enough.
  if (model_.Resort(Mode(), LocalNow()))
    Rebuild(0);
  else
    FocusRow(0);
}

void CCardFieldPanel::ChangeCategory(size_t i, int category) {
  SyncTexts();
  model_.ChangeCategory(i, category);
  // Focus goes to the same index, which still exists because a change of category here is followed
  // by a full Rebuild of the rows.
  Rebuild(static_cast<int>(i));
}

void CCardFieldPanel::AddValue(size_t from, int category) {
  SyncTexts();
  Rebuild(static_cast<int>(model_.AddValue(from, category)));
}

void CCardFieldPanel::InsertFieldRow(int category, const CFieldEntry& entry) {
  SyncTexts();
  Rebuild(static_cast<int>(model_.InsertField(category, entry, Mode())));
}

void CCardFieldPanel::RemoveRowAndBox(size_t i) {
  if (i >= model_.rows.size()) return;
  // What finds the box is noted before the row goes.
  const FieldRowData noted = model_.rows[i];
  // isFirst picks the image pane, front or back. The cast gives null when no such pane is
  // registered or it has no field boxes, and then just the row is removed.
  IFieldBoxes* boxes =
      dynamic_cast<IFieldBoxes*>(doc_.Panes().Get(noted.entry.isFirst != 0 ? PaneRole::kFrontImage : PaneRole::kBackImage));
  const int box = boxes ? boxes->FindBox(noted.category, noted.entry) : -1;
  RemoveRow(i);
  if (boxes && box >= 0) boxes->ForgetBox(noted.category, box);
}

void CCardFieldPanel::OnBackgroundMenu(wxMouseEvent& event) {
  // Only the add items act on the background; where the value goes follows the click's height.
  wxMenu menu;
  // Delete is listed but greyed with the others, as there is no row under the click to act on.
  FillRowMenu(menu, -1, true, true);
  // The model needs a height within the content, not the client area: a click at 40 with the form
  // scrolled by 200 is 240.
  const int y = CalcUnscrolledPosition(event.GetPosition()).y;
  const int command = RowMenuCommand(host_.TrackPopupMenu(menu, this, ClientToScreen(event.GetPosition())));
  if (command >= kCmdRowAddFirst && command <= kCmdRowAddFirst + kCatRemark) {
    SyncTexts();
    Rebuild(static_cast<int>(model_.AddValueAt(y, command - kCmdRowAddFirst)));
  }
  event.Skip();
}

// ---- the edit form ----

CCardDetailEditView::CCardDetailEditView(wxWindow* parent, CQXCARDDoc& doc, ICardEditHost& host,
                                         ICardStore& store)
    : wxPanel(parent, wxID_ANY), doc_(doc), host_(host), store_(store) {
  panel_ = new CCardFieldPanel(this, doc_, host_);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(panel_, 1, wxEXPAND);
  SetSizer(box);
  doc_.AddView(this);
  doc_.Panes().Set(PaneRole::kEditForm, this);
}

// Without this the document would go on sending updates to a destroyed view.
CCardDetailEditView::~CCardDetailEditView() { doc_.RemoveView(this); }

void CCardDetailEditView::OnUpdate(int hint) {
  if (hint != kReqEditCard && hint != kReqNewCard) return;
  // A copy, since LoadCard may write into the card; it goes back to the document at the end so
  // that a later comparison finds no difference.
  CCardRecord card = doc_.GetState().card;
  panel_->ClearRows();
  panel_->LoadCard(card);
  // The new-card form wrote its time into the card: the form starts unchanged.
  doc_.SetCurrentCard(card);
}

// Starts from the document's current card and puts the rows' texts over it. Returns false when the
// result is empty, and `card` is overwritten in that case too; IsCardModified relies on that.
bool CCardDetailEditView::GetEditedCard(CCardRecord& card) {
  card = StartEditedCard(doc_.GetState().card);
  panel_->PanelToCard(card);
  if (card.IsEmpty()) return false;
  SetEditedFolder(card, doc_.GetState().folderId);
  return true;
}

// Compares with a copy of the document's card and stores that copy back afterwards, so the
// document keeps any change the comparison makes to it.
bool CCardDetailEditView::IsModified(const CCardRecord& card) {
  CCardRecord current = doc_.GetState().card;
  const bool modified = CardModified(card, current);
  doc_.SetCurrentCard(current);
  return modified;
}

bool CCardDetailEditView::IsCardModified() {
  CCardRecord card;
  // The result is ignored on purpose of the comparison: an emptied form must still be compared
  // with the current card.
  GetEditedCard(card);
  return IsModified(card);
}

// Returns false when the store refuses or fails, and the form then keeps its texts for another
// try. An unchanged card counts as success. committed_ is 1 only after a success.
bool CCardDetailEditView::CommitCard() {
  committed_ = 0;
  CCardRecord card;
  const bool filled = GetEditedCard(card);
  CCardRecord current = doc_.GetState().card;
  const CommitResult result = CommitEditedCard(card, !filled, current, store_, LocalNow(),
                                               host_.FrontDirection(), host_.BackDirection());
  if (result == CommitResult::kRefused || result == CommitResult::kFailed) return false;
  // The form shows the date as it was stored, so that it equals the current card again.
  if (result != CommitResult::kUnchanged) panel_->ShowDate(card.firsttime);
  if (result == CommitResult::kInserted) {
    // The document gets the stored card before the list hears of it, because AddNewCard sends a
    // request to the document's views.
    doc_.SetCurrentCard(card);
    if (CCardsExploreView* list = CardList()) list->AddNewCard(card, false);
  } else if (result == CommitResult::kUpdated) {
    doc_.SetCurrentCard(card);
    UpdateListRow(card);
  } else {
    doc_.SetCurrentCard(current);
  }
  committed_ = 1;
  return true;
}

CCardsExploreView* CCardDetailEditView::CardList() const {
  return dynamic_cast<CCardsExploreView*>(doc_.Panes().Get(PaneRole::kCardList));
}

void CCardDetailEditView::UpdateListRow(const CCardRecord& card) {
  CCardsExploreView* list = CardList();
  if (!list) return;
  const int row = list->Rows().FindCardRow(card.CardID);
  if (row < 0) return;
  const int folder = doc_.GetState().folderId;
  // A card does not leave the list of all cards by changing folders, so redrawing the row is
  // enough.
  if (folder == kFolderAllCards) {
    list->RefreshCardRow(row, card);
    return;
  }
  // Rows to go are noted here and removed when the list gets kReqEditDone. Removed at once, the
  // card would no longer be found by LoadAdjacentCard, and stepping to the next one would fail.
  std::vector<uint32_t>& drop = host_.RowsToDrop();
  const auto listed = std::find(drop.begin(), drop.end(), static_cast<uint32_t>(row));
  if (!CardInFolder(card, folder)) {
    if (listed == drop.end()) drop.push_back(static_cast<uint32_t>(row));
  } else if (listed != drop.end()) {
    // An earlier commit took the card out of the folder and this one brought it back, so its row
    // stays.
    drop.erase(listed);
  } else {
    list->RefreshCardRow(row, card);
  }
}

// Steps through the list in its displayed order, sorting included. False when there is no list,
// the current card is not in it, the step leaves either end, or the load fails.
bool CCardDetailEditView::LoadAdjacentCard(CCardRecord& out, bool forward) {
  CCardsExploreView* list = CardList();
  if (!list) return false;
  const auto n = static_cast<int>(list->Rows().Size());
  int r = list->Rows().FindCardRow(doc_.GetState().card.CardID);
  if (r < 0) return false;
  r += forward ? 1 : -1;
  if (r < 0 || r >= n) return false;
  const int32_t id = list->Rows().Row(static_cast<size_t>(r)).cardId;
  return CGlobalCardDb::LoadCardById(id, out) != 0;
}

void CCardDetailEditView::ShowAdjacentCard(bool forward) {
  CCardRecord card;
  if (GetEditedCard(card)) {
    if (IsModified(card)) {
      // Yes goes on only if the commit succeeds, No drops the changes, and Cancel or closing the
      // box stays on this card.
      switch (plat::ShowMessage(plat::LoadStr(14495), plat::LoadStr(16481),
                                plat::kYesNoCancel | plat::kIconInformation)) {
        case plat::kAnswerYes:
          if (!CommitCard()) return;
          break;
        case plat::kAnswerNo:
          break;
        default:
          return;
      }
    }
    card.Reset();
    if (LoadAdjacentCard(card, forward)) {
      // Starts from the whole state so that folder and view data survive. kReqEditCard makes
      // OnUpdate load the new card into the form.
      CDocRequest request = doc_.GetState();
      request.card = card;
      request.kind = kReqEditCard;
      doc_.ApplyRequest(request);
    }
    return;
  }
  if (!IsModified(card))
    plat::ShowMessage(plat::LoadStr(14494) + L"!", plat::LoadStr(16481), plat::kIconInformation);
}

// ---- the edit layout ----

CCardEditRightView::CCardEditRightView(wxWindow* parent, CQXCARDDoc& doc,
                                       std::unique_ptr<ICardEditHost> host,
                                       const std::function<wxWindow*(wxWindow*)>& makeImagePane)
    : wxPanel(parent, wxID_ANY), doc_(doc), host_(std::move(host)) {
  splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_LIVE_UPDATE | wxSP_3DSASH);
  // The form keeps a reference to the host this view owns. Child windows are destroyed by the base
  // class after host_ is gone, so their destructors must not use the host.
  form_ = new CCardDetailEditView(splitter_, doc_, *host_);
  image_ = makeImagePane ? makeImagePane(splitter_) : nullptr;
  // The splitter needs a second window even when there is no image pane to make.
  if (!image_) image_ = new wxPanel(splitter_, wxID_ANY);
  splitter_->SetSashGravity(0.5);
  splitter_->SetMinimumPaneSize(10);
  splitter_->SplitVertically(form_, image_);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(splitter_, 1, wxEXPAND);
  SetSizer(box);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    // Put off until the sizer has given the splitter its new width; set at once, the sash would be
    // placed against the old one. A width of 800 puts it at 400.
    CallAfter([this] {
      if (!formOnly_ && splitter_->IsSplit()) splitter_->SetSashPosition(GetClientSize().x / 2);
    });
  });
  doc_.Panes().SetEditLayout(this);
  doc_.Panes().Set(PaneRole::kEditLayout, form_);
}

CCardEditRightView::~CCardEditRightView() { doc_.Panes().ForgetEditLayout(this); }

void CCardEditRightView::SetFormOnly(bool formOnly) {
  formOnly_ = formOnly;
  if (formOnly) {
    // Unsplit hides the image pane without destroying it, which is why it is shown again before
    // the next split.
    if (splitter_->IsSplit()) splitter_->Unsplit(image_);
  } else if (!splitter_->IsSplit()) {
    image_->Show();
    splitter_->SplitVertically(form_, image_, GetClientSize().x / 2);
  }
  Layout();
}
