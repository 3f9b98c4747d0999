/*
 * Builds a three-page settings dialog and carries its values between the controls, the profile and
 * the host's address-book style. The pages fill their controls while they are constructed, so
 * stored values must be in place before the dialog is made. OK and Apply run through one routine
 * that applies only the pages opened so far, each page copying its controls back to where they
 * came from. The backup page is the exception, since its box writes to the profile at every click.
 * The host must outlive the sheet, because two pages keep a reference to it.
 */
#include "settings/settings_sheet.h"

#include <cwctype>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"

// The position in this table is the index used by Box and Click and by the boxes_, loaded_ and
// saved_ arrays. Inserting or moving a row therefore shifts those indexes, and kZipColumn must
// follow the ZIP row.
const std::array<ColumnBox, 18> kColumnBoxes = {{
    {L"BACKUP", 35494, "备份", 1},
    {L"PERSONNAME", 1012, "姓名[A]", 1},
    {L"PERSONNAMEENGLISH", 1025, "姓名[B]", 0},
    {L"COMPANYNAME", 1013, "公司[A]", 1},
    {L"COMPANYNAMEENGLISH", 1026, "公司[B]", 0},
    {L"JOBNAME", 1014, "职务", 1},
    {L"MOBILE", 1016, "手机", 1},
    {L"PHONE", 1017, "电话", 1},
    {L"EMAIL", 1018, "电子邮件", 1},
    {L"HOMEPAGE", 1020, "公司主页", 0},
    {L"DEPARTNAME", 1015, "部门名称", 0},
    {L"ONTIMEMSG", 1027, "即时通信", 0},
    {L"REMARK", 1019, "备注", 1},
    {L"FAX", 1024, "传真", 1},
    {L"ZIP", 1022, "邮政编码", 0},
    {L"ADDRESS", 1021, "通讯地址", 1},
    {L"CREATETIME", 34492, "创建时间", 1},
    {L"MODIFYTIME", 35493, "修改时间", 1},
}};

namespace {

// Counted from zero in kColumnBoxes: BACKUP is 0, FAX is 13 and ZIP is 14.
constexpr size_t kZipColumn = 14;
constexpr wchar_t kColumnSection[] = L"COLUMSHOW";

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// CmpNoCase returns 0 for equal texts, so labels that differ only in letter case count as the same
// item.
bool SameIgnoringCase(const wxString& a, const wxString& b) { return a.CmpNoCase(b) == 0; }

}  // namespace

// --- column page -------------------------------------------------------------------------------

CProPageColumShow::CProPageColumShow(wxWindow* parent, ISettingsHost& host)
    : wxPanel(parent, 163), host_(host) {
  auto* grid = new wxGridSizer(3, 8, 16);
  const plat::Profile& profile = plat::AppProfile();
  for (size_t i = 0; i < kColumnBoxes.size(); ++i) {
    const ColumnBox& s = kColumnBoxes[i];
    // Ids beyond the toolkit's window id range go without one.
    boxes_[i] = new wxCheckBox(this, s.boxId < 32767 ? s.boxId : wxID_ANY, U(s.text));
    // A missing entry falls back to the page default from the table. The post code ignores the
    // profile and loads as 0, the same value OnApply saves for it, so it can't make the two arrays
    // differ.
    loaded_[i] = i == kZipColumn ? 0 : profile.GetInt(kColumnSection, s.entry, s.pageDefault);
    boxes_[i]->SetValue(loaded_[i] != 0);
    // Any click makes the page due for writing again, even one that brings a box back to its
    // earlier state.
    boxes_[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { applied_ = false; });
    grid->Add(boxes_[i]);
  }
  saved_ = loaded_;
  // The post code column is never shown.
  boxes_[kZipColumn]->Hide();
  // Showing the page could bring the hidden box back, so it is hidden again at each show event.
  // Skip passes the event on to the toolkit's own handling.
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    boxes_[kZipColumn]->Hide();
    e.Skip();
  });
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxALL, 16);
  SetSizer(box);
}

// SetValue changes the box without sending an event, so the click event is built and sent by hand.
// Without it the handler that clears applied_ would not run and the next OnApply would write
// nothing.
void CProPageColumShow::Click(int index) {
  wxCheckBox* b = Box(index);
  b->SetValue(!b->GetValue());
  wxCommandEvent event(wxEVT_CHECKBOX, b->GetId());
  event.SetEventObject(b);
  event.SetInt(b->GetValue() ? 1 : 0);
  b->GetEventHandler()->ProcessEvent(event);
}

// Since applied_ starts as false, the first call writes all the entries even if no box was
// touched. Later calls return early until a click clears the flag.
bool CProPageColumShow::OnApply() {
  if (applied_) return true;
  plat::Profile& profile = plat::AppProfile();
  for (size_t i = 0; i < kColumnBoxes.size(); ++i) {
    // The condition groups as (not the post code and ticked) ? 1 : 0, so the post code is written
    // as 0 whatever its box holds.
    saved_[i] = i != kZipColumn && boxes_[i]->GetValue() ? 1 : 0;
    profile.WriteInt(kColumnSection, kColumnBoxes[i].entry, saved_[i]);
  }
  applied_ = true;
  const int mode = host_.CurrentViewMode();
  // The comparison is with the values read in the constructor, not with the previous Apply.
  // Unticking FAX gives 0 against a loaded 1 and rebuilds the list; ticking it again before
  // applying gives 1 against 1 and leaves the list alone. The entries are written first because
  // the host rebuilds its columns from the profile.
  if (saved_ != loaded_ && (mode == 0 || mode == 3 || mode == 4)) host_.ResetListColumns(mode);
  return true;
}

// --- address-book print page ---------------------------------------------------------------------

CProPageNewsLetter::CProPageNewsLetter(wxWindow* parent, ISettingsHost& host)
    : wxPanel(parent, 161), host_(host) {
  // The left list offers every field label, while the right one starts with the labels the host's
  // style holds now, in their printing order.
  const AddressBookStyle& style = host_.PrintSettings();
  wxArrayString labels;
  for (const std::wstring& label : FieldLabelTexts()) labels.Add(wxString(label.c_str()));
  wxArrayString chosen;
  for (const std::wstring& label : style.fieldLabels) chosen.Add(wxString(label.c_str()));
  all_ = new wxListBox(this, 1049, wxDefaultPosition, wxSize(160, 260), labels, wxLB_SINGLE);
  chosen_ = new wxListBox(this, 1050, wxDefaultPosition, wxSize(160, 260), chosen, wxLB_SINGLE);
  chosen_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { modified_ = true; });

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  const std::pair<Button, const char*> buttonTexts[] = {{kAdd, ">"}, {kAddAll, ">>"}, {kRemove, "删除"},
                                                        {kUp, "向上"}, {kTop, "最上"}, {kDown, "向下"},
                                                        {kBottom, "最下"}};
  for (const auto& [id, text] : buttonTexts) {
    auto* b = new wxButton(this, id, U(text), wxDefaultPosition, wxSize(70, -1));
    // The id is copied into the lambda under a new name, because the loop's binding is gone by the
    // time a button is pressed.
    b->Bind(wxEVT_BUTTON, [this, button = id](wxCommandEvent&) { Press(button); });
    buttons->Add(b, 0, wxBOTTOM, 4);
  }

  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, wxID_ANY, U("所有的名片项:")));
  left->Add(all_, 1, wxEXPAND);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(this, wxID_ANY, U("选定打印的名片项:")));
  right->Add(chosen_, 1, wxEXPAND);
  lists->Add(left, 1, wxEXPAND | wxRIGHT, 8);
  lists->Add(buttons, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  lists->Add(right, 1, wxEXPAND);

  header_ = new wxTextCtrl(this, 1004, wxString(style.header.c_str()));
  header_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { modified_ = true; });
  auto* headerRow = new wxBoxSizer(wxHORIZONTAL);
  headerRow->Add(new wxStaticText(this, wxID_ANY, U("自定义页眉:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  headerRow->Add(header_, 1);

  // The order top, bottom, left, right is shared with Margin(index) and OnApply, which read the
  // controls back by position.
  const int values[4] = {style.topMargin, style.bottomMargin, style.leftMargin, style.rightMargin};
  const char* names[4] = {"上:", "下:", "左:", "右:"};
  auto* marginRow = new wxBoxSizer(wxHORIZONTAL);
  for (size_t i = 0; i < 4; ++i) {
    // The ids run from 1005 to 1008, just below the spacing control's 1009. The control itself
    // holds the value within 0 to 1000.
    margins_[i] = new wxSpinCtrl(this, 1005 + static_cast<int>(i), wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxSP_ARROW_KEYS, 0, 1000, values[i]);
    margins_[i]->Bind(wxEVT_SPINCTRL, [this](wxCommandEvent&) { modified_ = true; });
    marginRow->Add(new wxStaticText(this, wxID_ANY, U(names[i])), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    marginRow->Add(margins_[i], 0, wxRIGHT, 10);
  }
  // The card spacing is kept but not offered.
  spacing_ = new wxSpinCtrl(this, 1009, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxSP_ARROW_KEYS, 0, 1000, style.spacing);
  marginRow->Add(spacing_);
  spacing_->Hide();

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(lists, 1, wxEXPAND | wxALL, 12);
  box->Add(headerRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  box->Add(new wxStaticText(this, wxID_ANY, U("页边距")), 0, wxLEFT, 12);
  box->Add(marginRow, 0, wxALL, 12);
  SetSizer(box);
}

// The target is the item's final position, counted after the deletion. With three items, moving 0
// to 2 first leaves two, and inserting at 2 then puts the item at the end. The selection follows
// the item, so repeated presses keep moving the same one.
void CProPageNewsLetter::Move(int from, int to) {
  const wxString item = chosen_->GetString(static_cast<unsigned>(from));
  chosen_->Delete(static_cast<unsigned>(from));
  chosen_->Insert(item, static_cast<unsigned>(to));
  chosen_->SetSelection(to);
  modified_ = true;
}

void CProPageNewsLetter::Press(Button button) {
  const int selected = chosen_->GetSelection();
  // An empty list gives -1 here.
  const int last = static_cast<int>(chosen_->GetCount()) - 1;
  switch (button) {
    case kAdd: {
      const int pick = all_->GetSelection();
      if (pick == wxNOT_FOUND) return;
      const wxString item = all_->GetString(static_cast<unsigned>(pick));
      // An item already on the print list is left where it is, and nothing is marked as modified.
      for (unsigned i = 0; i < chosen_->GetCount(); ++i)
        if (SameIgnoringCase(chosen_->GetString(i), item)) return;
      chosen_->Append(item);
      modified_ = true;
      return;
    }
    case kAddAll:
      // This replaces the print list rather than adding to it, so nothing appears twice, but any
      // order the user had arranged is lost.
      chosen_->Set(all_->GetStrings());
      modified_ = true;
      return;
    case kRemove:
      if (selected != wxNOT_FOUND) {
        chosen_->Delete(static_cast<unsigned>(selected));
        modified_ = true;
      }
      return;
    case kUp:
      if (selected != wxNOT_FOUND && selected > 0) Move(selected, selected - 1);
      return;
    case kTop:
      if (selected != wxNOT_FOUND && selected > 0) Move(selected, 0);
      return;
    case kDown:
      // The wxNOT_FOUND test matters here: it is -1, which is below last whenever the list has
      // items, so without it Move would be called with no valid item.
      if (selected != wxNOT_FOUND && selected < last) Move(selected, selected + 1);
      return;
    case kBottom:
      if (selected != wxNOT_FOUND && selected < last) Move(selected, last);
      return;
  }
}

bool CProPageNewsLetter::OnApply() {
  const int top = margins_[0]->GetValue();
  const int bottom = margins_[1]->GetValue();
  // The check comes before anything is stored, so a refusal leaves the style and the profile as
  // they were. Only the vertical margins take part in it.
  if (!AddressBookStyle::MarginsLeaveBody(top, bottom)) {
    plat::ShowMessage(L"上下页边距过大,页面上已没有打印名片的位置!", plat::LoadStr(54043), plat::kOk);
    return false;
  }
  // This is a reference to the host's own object, so the assignments below take effect in the main
  // window at once.
  AddressBookStyle& style = host_.PrintSettings();
  std::vector<std::wstring> items;
  for (unsigned i = 0; i < chosen_->GetCount(); ++i) items.push_back(chosen_->GetString(i).ToStdWstring());
  // An empty list keeps the items printed so far.
  if (!items.empty()) style.fieldLabels = items;
  style.header = header_->GetValue().ToStdWstring();
  style.topMargin = top;
  style.bottomMargin = bottom;
  style.leftMargin = margins_[2]->GetValue();
  style.rightMargin = margins_[3]->GetValue();
  style.spacing = spacing_->GetValue();
  plat::Profile& profile = plat::AppProfile();
  // Of the values taken above, only the four margins go to the profile; the labels, header and
  // spacing are set in the host's style alone.
  profile.WriteInt(L"PrintStyle", L"PrintUpEdge", style.topMargin);
  profile.WriteInt(L"PrintStyle", L"PrintDownEdge", style.bottomMargin);
  profile.WriteInt(L"PrintStyle", L"PrintLeftEdge", style.leftMargin);
  profile.WriteInt(L"PrintStyle", L"PrintRightEdge", style.rightMargin);
  modified_ = false;
  return true;
}

// --- backup page -------------------------------------------------------------------------------

CProPageEnvelope::CProPageEnvelope(wxWindow* parent) : wxPanel(parent, 162) {
  box_ = new wxCheckBox(this, 1007, U("自动备份"));
  // With no stored entry the backup counts as switched on.
  box_->SetValue(plat::AppProfile().GetInt(L"BACKUP", L"select", 1) != 0);
  // The box's new state is written at once, before OK or Apply.
  box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    // The toolkit has already flipped the box when this runs, so the old state is the opposite of
    // what it shows. A box just unticked gives wasOn true and writes 0.
    const bool wasOn = !box_->GetValue();
    plat::AppProfile().WriteInt(L"BACKUP", L"select", wasOn ? 0 : 1);
    // Reading the entry back makes the box show what the profile now holds.
    box_->SetValue(plat::AppProfile().GetInt(L"BACKUP", L"select", 1) != 0);
  });
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(box_, 0, wxALL, 16);
  SetSizer(box);
}

void CProPageEnvelope::Click() {
  box_->SetValue(!box_->GetValue());
  wxCommandEvent event(wxEVT_CHECKBOX, box_->GetId());
  event.SetEventObject(box_);
  box_->GetEventHandler()->ProcessEvent(event);
}

// --- sheet -------------------------------------------------------------------------------------

CProperty::CProperty(wxWindow* parent, ISettingsHost& host) {
  std::wstring caption = plat::LoadStr(61481);
  // The built-in caption is used when the string table yields no text.
  if (caption.empty()) caption = L"系统属性设置";
  // The book control and the buttons fetched below exist only after this call and CreateButtons,
  // so the order must stay.
  Create(parent, wxID_ANY, wxString(caption.c_str()), wxDefaultPosition, wxSize(620, 500));
  CreateButtons(wxOK | wxCANCEL | wxAPPLY);
  for (auto [id, text] : {std::pair{wxID_OK, "确定"}, std::pair{wxID_CANCEL, "取消"}, std::pair{wxID_APPLY, "应用"}})
    if (wxWindow* button = FindWindow(id)) button->SetLabel(U(text));
  wxBookCtrlBase* book = GetBookCtrl();
  columns_ = new CProPageColumShow(book, host);
  print_ = new CProPageNewsLetter(book, host);
  backup_ = new CProPageEnvelope(book);
  // This page is selected from the start, which matches opened_ beginning with true for index 0.
  book->AddPage(columns_, U("显示列设置"), true);
  book->AddPage(print_, U("通讯薄风格打印设置"));
  book->AddPage(backup_, U("备份设置"));
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    // The selection can be -1 when no page is selected, so the range is checked before it is used
    // as an index.
    if (e.GetSelection() >= 0 && e.GetSelection() < 3) opened_[static_cast<size_t>(e.GetSelection())] = true;
    e.Skip();
  });
  // The event is not skipped, so the toolkit's own OK handling doesn't close the dialog and
  // PressOk can keep it open when a page refuses.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOk(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressApply(); }, wxID_APPLY);
  LayoutDialog();
}

void CProperty::OpenPage(int index) {
  GetBookCtrl()->SetSelection(static_cast<size_t>(index));
  // Set directly as well, because selecting the page that is already current need not raise a page
  // change.
  opened_[static_cast<size_t>(index)] = true;
}

bool CProperty::ApplyOpened() {
  bool ok = true;
  // OnApply stands before "&& ok" so that it runs even after another page has failed. The print
  // page, the one that can refuse, comes last, so the columns are already written when it does.
  if (opened_[0]) ok = columns_->OnApply() && ok;
  if (opened_[2]) ok = backup_->OnApply() && ok;
  if (opened_[1]) ok = print_->OnApply() && ok;
  return ok;
}

void CProperty::PressOk() {
  if (!ApplyOpened()) return;
  // EndModal is valid only for a dialog run modally; one opened with Show is hidden and stays
  // alive for its owner.
  if (IsModal())
    EndModal(wxID_OK);
  else
    Hide();
}

bool CProperty::PressApply() { return ApplyOpened(); }
