/*
 * Shows the card folders in a side panel and lets the user choose, add, rename and delete them.
 * The base class draws the panel and handles the mouse, then calls OnItemClicked or
 * OnItemRightClicked here. Adding and renaming ask for a name through askName, normally a
 * CFolderNameDialog that closes with OK only once CheckFolderName accepts the text. The database
 * is changed first and the panel's list only after that succeeded. A change of the shown folder
 * goes to the document as a request, and OnUpdate follows the document's hints to move the
 * selection.
 */
#include "views/folder_panel.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "carddb/global_card_db.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "views/image_button.h"

namespace {

constexpr unsigned kAddCaption = 14483;
constexpr unsigned kOkTip = 14489;
constexpr unsigned kCancelTip = 14490;
constexpr unsigned kEmptyName = 14491;
constexpr unsigned kTakenWhenAdding = 14492;
constexpr unsigned kTakenWhenRenaming = 14493;
constexpr unsigned kAddFailed = 14504;
constexpr unsigned kDeleteFailed = 14505;
constexpr unsigned kBuiltInFolder = 14506;
constexpr unsigned kRenameCaption = 14507;
constexpr unsigned kRenameFailed = 14508;
constexpr unsigned kRecycleBinName = 61504;
constexpr unsigned kNotice = 16481;
constexpr unsigned kWarning = 16482;
constexpr unsigned kError = 54043;
// Index into the icon strip of the first group; the base class gives its own entries icons 0 and
// 1.
constexpr int kUserFolderIcon = 3;

wxString W(const std::wstring& s) { return wxString(s.c_str()); }

}  // namespace

// ---- the folder name dialog ----

FolderNameVerdict CheckFolderName(const std::wstring& name) {
  // The order matters: the database is asked about a name only after it is non-empty and has
  // passed IsValidSearchText.
  if (name.empty()) return FolderNameVerdict::kEmpty;
  if (!CGlobalCardDb::IsValidSearchText(name)) return FolderNameVerdict::kRejected;
  if (CGlobalCardDb::FolderNameInUse(name)) return FolderNameVerdict::kTaken;
  return FolderNameVerdict::kAccept;
}

// Builds the controls and binds both ways of confirming to TryAccept. The dialog owns the controls
// and, through SetSizerAndFit, the sizers, so nothing is deleted by hand.
CFolderNameDialog::CFolderNameDialog(const std::wstring& caption, wxWindow* parent)
    : wxDialog(parent, 132, W(caption)), caption_(caption) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(this, wxID_ANY, res::AppIcon()), 0, wxALL, 8);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("请输入名片夹:")), 0, wxBOTTOM, 4);
  // wxTE_PROCESS_ENTER is required for wxEVT_TEXT_ENTER to be sent at all.
  edit_ = new wxTextCtrl(this, 1000, wxEmptyString, wxDefaultPosition, wxSize(260, -1),
                         wxTE_PROCESS_ENTER);
  edit_->SetMaxLength(kMaxName);
  right->Add(edit_, 0, wxEXPAND);
  row->Add(right, 1, wxALL | wxEXPAND, 8);
  box->Add(row, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new CImageButton(this, wxID_OK, wxString::FromUTF8("确定"), wxDefaultPosition,
                              wxSize(90, 30));
  auto* cancel = new CImageButton(this, wxID_CANCEL, wxString::FromUTF8("取消"),
                                  wxDefaultPosition, wxSize(90, 30));
  // The last argument asks for a grey copy as the icon at rest, so no second bitmap is passed.
  ok->SetIcon(res::ButtonIcon(173), wxNullBitmap, true);
  ok->OffsetColor(kColourHotBack, 30);
  ok->SetColor(kColourHotText, wxColour(0, 128, 0));
  ok->SetTooltipText(W(plat::LoadStr(kOkTip)));
  cancel->SetIcon(res::ButtonIcon(174), wxNullBitmap, true);
  cancel->OffsetColor(kColourHotBack, 30);
  cancel->SetColor(kColourHotText, wxColour(204, 0, 0));
  cancel->SetTooltipText(W(plat::LoadStr(kCancelTip)));
  // Enter in the name field presses OK.
  edit_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { TryAccept(); });
  buttons->Add(ok, 0, wxALL, 6);
  buttons->Add(cancel, 0, wxALL, 6);
  box->Add(buttons, 0, wxALIGN_CENTER);
  SetSizerAndFit(box);
  // The handler does not skip the event, so the dialog's default OK handling cannot close it with
  // an unchecked name. Cancel has no handler here and is left to wxDialog, which closes with
  // wxID_CANCEL.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); });
  CentreOnParent();
  edit_->SetFocus();
}

// Returns true only when the name was accepted and the dialog closed. name_ is overwritten on each
// attempt, so Name() is meaningful only after wxID_OK.
bool CFolderNameDialog::TryAccept() {
  name_ = edit_->GetValue().ToStdWstring();
  switch (CheckFolderName(name_)) {
    case FolderNameVerdict::kEmpty:
      plat::ShowMessage(plat::LoadStr(kEmptyName), plat::LoadStr(kNotice),
                        plat::kOk | plat::kIconInformation);
      return false;
    case FolderNameVerdict::kRejected:
      // No message is shown here for this verdict; the dialog stays open with the text in place.
      return false;
    case FolderNameVerdict::kTaken:
      plat::ShowMessage(
          plat::LoadStr(caption_ == plat::LoadStr(kAddCaption) ? kTakenWhenAdding
                                                               : kTakenWhenRenaming) + L"!",
          plat::LoadStr(kNotice), plat::kOk | plat::kIconInformation);
      edit_->Clear();
      return false;
    case FolderNameVerdict::kAccept:
      break;
  }
  SetReturnCode(wxID_OK);
  // EndModal may be called only on a dialog running modally; otherwise it is just hidden, with the
  // return code already set.
  if (IsModal())
    EndModal(wxID_OK);
  else
    Hide();
  return true;
}

// ---- the folder panel ----

CCardsOptionView::CCardsOptionView(wxWindow* parent, CQXCARDDoc& doc, IFrameCommands& frame)
    : COfficeXPView(parent, doc), frame_(frame) {
  // The base constructor has already put the five built-in folders into the first group, so the
  // user's folders start at index 5. If the listing fails, the panel shows the built-in ones
  // alone.
  std::vector<FolderItem> folders;
  if (CGlobalCardDb::ListFolders(folders, 0))
    for (const FolderItem& f : folders) AppendFolder(f.OptionID, f.OptionName);
  // Kept as a callable member, so the source of the name can be replaced; an empty one makes
  // AddFolder and RenameFolder do nothing.
  askName = [this](const std::wstring& caption, std::wstring& name) {
    CFolderNameDialog dlg(caption, this);
    if (dlg.ShowModal() != wxID_OK) return false;
    name = dlg.Name();
    return true;
  };
  // A panel made anew (every resize of the card column makes one) keeps the shown folder red.
  const int shown = doc_.GetState().folderId;
  for (size_t i = 0; i < layout_.first.items.size(); ++i)
    if (layout_.first.items[i].id == shown) selected_ = {1, static_cast<int>(i)};
  doc_.Panes().Set(PaneRole::kFolderPanel, this);
  doc_.Panes().SetFolderList(this);
}

// The document outlives this registration, so the pointer set in the constructor must be
// withdrawn.
CCardsOptionView::~CCardsOptionView() { doc_.Panes().ForgetFolderList(this); }

// Only extends the list. Once the panel is on show, the caller must also call LayoutPanel and
// Refresh, or the new item has no position.
void CCardsOptionView::AppendFolder(int id, const std::wstring& name) {
  PanelItem item;
  item.icon = kUserFolderIcon;
  item.id = id;
  item.text = name;
  layout_.first.items.push_back(std::move(item));
}

// Compares by name, not by id, and only adds: entries that have gone from the database stay
// listed.
void CCardsOptionView::AddMissingFolders() {
  std::vector<FolderItem> folders;
  if (!CGlobalCardDb::ListFolders(folders, 0)) return;
  for (const FolderItem& f : folders) {
    const std::wstring name = f.OptionName;
    bool listed = false;
    for (const PanelItem& item : layout_.first.items) listed = listed || item.text == name;
    if (listed) continue;
    AppendFolder(f.OptionID, name);
    LayoutPanel();
    Refresh(false);
  }
}

// The index counts the built-in folders too. id and name are left untouched when it is out of
// range.
bool CCardsOptionView::FolderEntry(size_t index, int& id, std::wstring& name) const {
  if (index >= layout_.first.items.size()) return false;
  id = layout_.first.items[index].id;
  name = layout_.first.items[index].text;
  return true;
}

// Only moves the red selection to match what the document shows; no request is sent from here. The
// fixed ids 0 and 1 are those of the first two built-in items.
void CCardsOptionView::OnUpdate(int hint) {
  int id;
  switch (hint) {
    case kReqShowFolder:
    case kReqEditDone:
    case kReqNewCardDone:
      id = doc_.GetState().folderId;
      break;
    case kReqSearchFullText:
      id = 0;
      break;
    case kReqUncategorised:
      id = 1;
      break;
    default:
      return;
  }
  selected_ = {1, FindItemById(id)};
  Refresh(false);
}

// For the first group the base class has already sent the folder request, so only the view mode is
// left to set. The second group gets no request from the base class, so the bin's is built here.
void CCardsOptionView::OnItemClicked(PanelItemRef item) {
  if (item.group == 1) {
    frame_.SwitchViewMode(kModeBrowse);
  } else if (item.group == 2 && item.index == 0) {
    const PanelItem* bin = layout_.Item(item);
    if (!bin || doc_.GetState().folderId == bin->id) return;
    frame_.SwitchViewMode(kModeBrowse);
    // The state is copied after the mode switch, so whatever the switch changed is carried into
    // the request.
    CDocRequest request = doc_.GetState();
    request.card = CCardRecord();
    request.folderId = bin->id;
    request.folderName = bin->text;
    request.kind = kReqChooseFolder;
    doc_.ApplyRequest(request);
  } else if (item.group == 2 && item.index == 1) {
    AddFolder();
  }
}

void CCardsOptionView::OnItemRightClicked(PanelItemRef item) {
  if (item.group != 1) return;
  // RenameFolder and DeleteFolder act on this index, so it must be set before the menu can call
  // them.
  contextIndex_ = item.index;
  const PanelItem* p = layout_.Item(item);
  if (!p || p->text == plat::LoadStr(kRecycleBinName)) return;
  std::unique_ptr<wxMenu> menu(res::FolderMenu());
  // Ids 1 to 4 are built-in folders and cannot be deleted; the other commands stay available.
  menu->Enable(res::CommandId(res::kCmdDeleteFolder), !(p->id >= 1 && p->id <= 4));
  const int chosen = frame_.TrackPopupMenu(*menu, this, wxGetMousePosition() + wxPoint(10, -60));
  if (chosen == res::CommandId(res::kCmdDeleteFolder))
    DeleteFolder();
  else if (chosen == res::CommandId(res::kCmdAddFolder))
    AddFolder();
  else if (chosen == res::CommandId(res::kCmdRenameFolder))
    RenameFolder();
}

void CCardsOptionView::AddFolder() {
  std::wstring name;
  if (!askName || !askName(plat::LoadStr(kAddCaption), name)) return;
  // The highest id ever used, deleted folders included. Without it no id is safe to give.
  int32_t maxId = 0;
  // The short circuit keeps AddFolder from running without a known maximum. With 9 as the highest
  // id, the new folder gets 10, in the database and in the panel alike.
  if (!CGlobalCardDb::GetMaxFolderId(maxId) || !CGlobalCardDb::AddFolder(maxId + 1, name)) {
    plat::ShowMessage(plat::LoadStr(kAddFailed) + L"!", plat::LoadStr(kWarning), plat::kOk);
    return;
  }
  AppendFolder(maxId + 1, name);
  LayoutPanel();
  Refresh(false);
}

void CCardsOptionView::RenameFolder() {
  PanelItem* item = layout_.Item({1, contextIndex_});
  if (!item) return;
  std::wstring name;
  if (!askName || !askName(plat::LoadStr(kRenameCaption), name)) return;
  // The panel's text changes only after the database has accepted the name, so the two agree after
  // a failure.
  if (!CGlobalCardDb::RenameFolder(item->id, name)) {
    plat::ShowMessage(plat::LoadStr(kRenameFailed), plat::LoadStr(kWarning), plat::kOk);
    return;
  }
  item->text = name;
  Refresh(false);
}

void CCardsOptionView::DeleteFolder() {
  const PanelItem* item = layout_.Item({1, contextIndex_});
  if (!item) return;
  // Copied because item points into the list that is erased from further down.
  const int id = item->id;
  const int result = CGlobalCardDb::DeleteFolder(id);
  // -1 means a built-in folder and 0 a failed deletion; in both cases the panel stays as it was.
  if (result == -1) {
    plat::ShowMessage(plat::LoadStr(kBuiltInFolder), plat::LoadStr(kError), plat::kOk);
    return;
  }
  if (result == 0) {
    plat::ShowMessage(plat::LoadStr(kDeleteFailed), plat::LoadStr(kError), plat::kOk);
    return;
  }
  if (doc_.GetState().folderId == id) {
    // The shown folder no longer exists, so the document moves to the built-in folder at index 1.
    // This comes before the erase, while the reference into the list is still valid.
    const PanelItem& fallback = layout_.first.items[1];
    CDocRequest request = doc_.GetState();
    request.folderId = fallback.id;
    request.folderName = fallback.text;
    request.kind = kReqChooseFolder;
    doc_.ApplyRequest(request);
  }
  layout_.first.items.erase(layout_.first.items.begin() + contextIndex_);
  selected_ = {1, 1};
  LayoutPanel();
  Refresh(false);
}
