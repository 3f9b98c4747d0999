#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "backup/job.h"
#include "backup/proxies.h"
#include "backup/settings.h"
#include "backup/strings.h"
#include "ui/backup_status.h"

namespace backup {

// The backup library as one object: what VaultLinkU.so makes when it is loaded and frees when
// it is unloaded, with its twelve entry points as members (results 1 success, 0 failure).
class CVaultLink {
 public:
  // Start-up: the HTTP layer (on failure string 101 is shown and every entry point answers 0),
  // the language overlay, the settings from CBackupConfig.xml in the program folder, the Backup
  // proxy (endpoint from the settings, `timeout` a call) and both jobs.
  explicit CVaultLink(std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));
  // Shut-down: saves the settings, stops a running job, ends the transfer in flight and joins
  // the job's thread before anything it uses is freed.
  ~CVaultLink();
  CVaultLink(const CVaultLink&) = delete;
  CVaultLink& operator=(const CVaultLink&) = delete;

  // 1 when the library's connection is open afterwards (an open one is kept).
  int ConnectDatabase();
  // Closes the connection; 1.
  int CloseDatabase();
  // GetUserInfo (dropped), then Initialize with the company code (profile BACKUP/Comcode); on
  // success the download job keeps the answer as control code and both jobs are wired. 0 while
  // a job runs.
  int Initialize(BackupStatusCallback callback);
  // 1 when GetUserInfo answers, on the first or the second try.
  int CheckConnect();
  // On an answer with a session key: both jobs keep it, 1. 0 (old key kept) otherwise, and
  // while a job runs.
  int Login(const wchar_t* user, const wchar_t* password);
  int Logout();
  // Starts the upload job when both jobs are idle and the library has settings and a
  // connection.
  int Upload();
  // The restore job is not part of this library yet: 0.
  int DownLoad();
  int Stop();
  int IsOngoing();
  // 1 when the URL (http or https) became the Backup endpoint; 0 otherwise and while a job runs.
  int SetUrl(const wchar_t* url);
  int Test() { return 1; }

  bool Usable() const { return usable_; }
  bool HasSettings() const { return settings_ != nullptr; }
  CBackupT* Proxy() { return proxy_.get(); }
  CBackupJob& UploadJob() { return *upload_; }
  CBackupJob& DownloadJob() { return *download_; }

 private:
  bool Busy() const { return !upload_->Idle() || !download_->Idle(); }

  bool usable_ = false;
  std::atomic<bool> cancel_{false};
  CBackupStrings strings_;
  std::unique_ptr<CBackupSettings> settings_;
  std::unique_ptr<CBackupT> proxy_;
  std::unique_ptr<CData> data_;
  std::unique_ptr<CBackupJob> upload_;
  std::unique_ptr<CBackupJob> download_;
};

}  // namespace backup
