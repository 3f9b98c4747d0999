// The main window's network backup commands: backing up all or the selected cards, restoring,
// and the status records of the running job.
#include <wx/statusbr.h>

#include "account/saved_account.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "shell/main_frame.h"
#include "shell/net_backup.h"
#include "shell/progress_bar.h"
#include "ui/library_bindings.h"

namespace {

constexpr unsigned kCheckingCompany = 14527;
constexpr unsigned kCheckingUser = 14528;
constexpr unsigned kLoginRefused = 14530;
constexpr unsigned kNoNetwork = 61484;
constexpr int kStatusPane = 2;
constexpr int kProgressPane = 3;

}  // namespace

void CMainFrame::OnNetBackup() { StartNetJob(CSavedAccount::kBackup, false); }
void CMainFrame::OnNetRestore() { StartNetJob(CSavedAccount::kRestore, false); }
void CMainFrame::BackupSelectedCards() { StartNetJob(CSavedAccount::kBackup, true); }

void CMainFrame::SetStatusPane(int pane, const std::wstring& text) {
  if (wxStatusBar* status = GetStatusBar()) status->SetStatusText(wxString(text.c_str()), pane);
}

void CMainFrame::StartNetJob(int job, bool selectedOnly) {
  // One start at a time: a command while the library initialises or logs in is ignored.
  if (netStarting_ || closing_ || !account_) return;
  if (!account_->IsLoggedIn()) {
    account_->pending = job;
    wxCommandEvent login(wxEVT_MENU, res::CommandId(res::kCmdLogin));
    login.SetEventObject(this);
    GetEventHandler()->ProcessEvent(login);
    return;
  }
  CVaultLinkBinding* link = backupLink_.get();
  if (!link) return;
  // The library takes one job at a time and refuses to initialise while one runs; asking it
  // would end in "no network", which is not what happened. The running job goes on.
  if (link->IsOngoing()) return;
  netStarting_ = 1;
  SetStatusPane(kStatusPane, plat::LoadStr(kCheckingCompany));
  const std::wstring user = account_->user;
  const std::wstring password = account_->password;
  // Initialising and logging in wait on the service: they run aside so that the window keeps
  // answering. The frame joins the worker before it lets the library go.
  netStarter_ = std::jthread([this, link, user, password, job, selectedOnly] {
    NetStartResult result = kNetUnreachable;
    if (link->Initialize(&MainFrameBackupStatusCallback)) {
      CallAfter([this] { SetStatusPane(kStatusPane, plat::LoadStr(kCheckingUser)); });
      result = link->Login(user, password) ? kNetLoggedIn : kNetRefused;
    }
    CallAfter([this, result, job, selectedOnly] { FinishNetStart(result, job, selectedOnly); });
  });
}

void CMainFrame::FinishNetStart(NetStartResult result, int job, bool selectedOnly) {
  if (netStarter_.joinable()) netStarter_.join();
  netStarting_ = 0;
  if (closing_) return;
  if (result == kNetUnreachable) {
    SetStatusPane(kStatusPane, plat::LoadStr(kNoNetwork) + L"!");
    return;
  }
  if (result == kNetRefused) {
    SetStatusPane(kStatusPane, plat::LoadStr(kLoginRefused));
    return;
  }
  CVaultLinkBinding* link = backupLink_.get();
  if (!link) return;
  if (job == CSavedAccount::kRestore) {
    link->DownLoad(0);
  } else {
    if (selectedOnly)
      if (ICardRows* rows = doc_.Panes().CardRows()) rows->FlagSelectedForBackup();
    link->Upload();
  }
  if (account_) account_->ForgetUnlessRemembered();
}

void CMainFrame::JoinNetStart() {
  if (netStarter_.joinable()) netStarter_.join();
  netStarting_ = 0;
}

void CMainFrame::OnBackupStatus(wxThreadEvent& event) {
  lastStatus_ = event.GetPayload<BackupStatusCopy>();
  const BackupStatusEffect effect = DescribeBackupStatus(lastStatus_);
  switch (effect.bar) {
    case BackupStatusEffect::kBarCreate:
      backupProgress_ = std::make_unique<CProgressBar>();
      backupProgress_->Create(wxString(effect.barText.c_str()), 60, effect.barMaximum, false,
                              kProgressPane);
      break;
    case BackupStatusEffect::kBarUpdate:
      if (backupProgress_) {
        backupProgress_->SetRange(0, lastStatus_.rangeTotal, 1);
        backupProgress_->SetPos(lastStatus_.rangeDone);
        backupProgress_->SetText(wxString(effect.barText.c_str()));
      }
      break;
    case BackupStatusEffect::kBarFinish:
      if (backupProgress_) backupProgress_->SetPos(lastStatus_.rangeDone);
      break;
    case BackupStatusEffect::kBarNone:
      break;
  }
  if (effect.setPane) SetStatusPane(kStatusPane, effect.paneText);
  if (effect.bar == BackupStatusEffect::kBarFinish) backupProgress_.reset();
  if (effect.reloadCardId > 0) ReloadCard(effect.reloadCardId, effect.reloadWhat);
  if (effect.addFolders)
    if (IFolderList* folders = doc_.Panes().FolderList()) folders->AddMissingFolders();
  if (backupStatusView_) backupStatusView_->OnBackupStatus(lastStatus_);
}
