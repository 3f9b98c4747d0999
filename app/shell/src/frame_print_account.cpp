// The main window's print, settings, login and log-out commands, and its saved account.
#include <wx/statusbr.h>

#include "account/saved_account.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "print/printout.h"
#include "res/resources.h"
#include "shell/main_frame.h"

namespace {

// Looks the string up in the table and uses the fallback when the table gives back an empty one,
// so a caption or message built from it is not blank.
std::wstring Str(unsigned id, const wchar_t* fallback) {
  std::wstring text = plat::LoadStr(id);
  return text.empty() ? std::wstring(fallback) : text;
}

// The sealing key beside the profile; beside the account file when no profile is open.
std::filesystem::path AccountKeyFile(const std::filesystem::path& dataFolder) {
  // The profile's folder wins over the data folder, so the key file follows the profile when one
  // is open.
  const std::filesystem::path profile = plat::AppProfile().File();
  return (profile.empty() ? dataFolder : profile.parent_path()) / "account.key";
}

}  // namespace

// The two update handlers use one rule: print and preview are enabled only while browsing or
// showing a result.
void CMainFrame::BindPrintAndAccountCommands() {
  const auto browsingOrResult = [this](wxUpdateUIEvent& e) {
    e.Enable(modes_.viewMode == kModeBrowse || modes_.viewMode == kModeResult);
  };
  for (int command : {static_cast<int>(res::kCmdPrintCard), 57607, 57608}) {
    // An id that maps to wxID_ANY must be skipped: bound with it, the print handler would answer
    // every menu command of the frame.
    if (res::CommandId(command) == wxID_ANY) continue;
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPrint(); }, res::CommandId(command));
  }
  for (int command : {static_cast<int>(res::kCmdPrintPreview), 57609})
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPrintPreview(); }, res::CommandId(command));
  Bind(wxEVT_UPDATE_UI, browsingOrResult, res::CommandId(res::kCmdPrintCard));
  Bind(wxEVT_UPDATE_UI, browsingOrResult, res::CommandId(res::kCmdPrintPreview));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSettings(); }, res::CommandId(res::kCmdSettings));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLogin(); }, res::CommandId(res::kCmdLogin));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLogout(); }, res::CommandId(res::kCmdLogout));
  // The account object is gone once SaveAccountAtClose has run, so the pointer is tested before it
  // is asked.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(account_ && account_->IsLoggedIn()); },
       res::CommandId(res::kCmdLogout));
}

// Made on first use and then kept, so printing and previewing work on the same layout object.
CQXCardPrint& CMainFrame::PrintLayout() {
  if (!print_) print_ = std::make_unique<CQXCardPrint>();
  return *print_;
}

// Outside browsing and results, or without a card list, the id list stays empty and the command
// still runs. OnEditCard and OnNewCard put printPending_ back to 0.
void CMainFrame::OnPrint() {
  printPending_ = 1;
  std::vector<uint32_t> ids;
  if (ICardRows* rows = doc_.Panes().CardRows();
      rows && (modes_.viewMode == kModeBrowse || modes_.viewMode == kModeResult))
    rows->GetSelectedCardIds(ids);
  RunCardPrintCommand(PrintLayout(), printStyle_, ids, false, this);
}

void CMainFrame::OnPrintPreview() {
  printPending_ = 1;
  std::vector<uint32_t> ids;
  if (ICardRows* rows = doc_.Panes().CardRows();
      rows && (modes_.viewMode == kModeBrowse || modes_.viewMode == kModeResult))
    rows->GetSelectedCardIds(ids);
  // The fourth argument is the only difference from OnPrint: true asks for the preview.
  RunCardPrintCommand(PrintLayout(), printStyle_, ids, true, this);
}

void CMainFrame::OnSettings() {
  CProperty sheet(nullptr, *this);
  sheet.ShowModal();
}

void CMainFrame::SetUserStatus(const std::wstring& text) {
  if (wxStatusBar* status = GetStatusBar()) status->SetStatusText(wxString(text.c_str()), 1);
}

// Needs the status bar and the splitter, so the constructor calls it after both exist. A saved
// login puts the user's name in pane 1 and shows the card column in place of the login page.
void CMainFrame::LoadSavedAccount() {
  account_ = std::make_unique<CSavedAccount>(dataFolder_ / "UserMgr.dat", AccountKeyFile(dataFolder_));
  account_->Load();
  if (account_->IsLoggedIn()) {
    SetUserStatus(Str(14519, L"用户:") + account_->user);
    ShowCardColumn();
  }
}

// Letting the account go after saving makes a second call do nothing and stops StartNetJob from
// starting another job.
void CMainFrame::SaveAccountAtClose() {
  if (!account_) return;
  account_->Save();
  account_.reset();
}

// Only brings the login page into view. StartNetJob sends this command when a job is asked for and
// nobody is logged in.
void CMainFrame::OnLogin() { ShowPageColumn(); }

void CMainFrame::OnLogout() {
  if (account_) {
    account_->Clear();
    // Saved at once, so that the cleared account is what gets stored and not the earlier one.
    account_->Save();
  }
  SetUserStatus(L"");
  plat::ShowMessage(Str(14531, L"已经清空您的帐号与密码信息!") + L"!", Str(16481, L"提示"), plat::kOk);
}
