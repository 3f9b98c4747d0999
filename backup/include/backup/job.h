#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "backup/proxies.h"
#include "backup/settings.h"
#include "backup/strings.h"
#include "ui/backup_status.h"

namespace backup {

// One of the library's two jobs (upload 2234, download 2235): runs its worker on a thread of
// its own, reports through the status callback on that thread and writes LastErrorOfBackup.xml
// when the worker fails.
class CBackupJob {
 public:
  // `cancel` is the library's shut-down flag: it ends the transfer in flight and the waits.
  CBackupJob(int32_t kind, const CBackupStrings& strings, const std::atomic<bool>& cancel);
  // Ends a run still under way (stop request, cancel, join) before anything is freed.
  ~CBackupJob();
  CBackupJob(const CBackupJob&) = delete;
  CBackupJob& operator=(const CBackupJob&) = delete;

  using Worker = std::function<int(CBackupJob&)>;

  // Wiring, set while no run is under way.
  void Wire(BackupStatusCallback callback, CBackupT* proxy, const CBackupSettings* settings,
            CData* data);
  void SetData(CData* data) { data_ = data; }
  void SetSessionKey(const std::wstring& key) { sessionKey_ = key; }
  const std::wstring& SessionKey() const { return sessionKey_; }
  void SetControlCode(const std::wstring& code) { controlCode_ = code; }
  const std::wstring& ControlCode() const { return controlCode_; }

  bool Idle() const { return idle_.load(); }
  // Marks the job busy and starts `worker` on a new thread when this job and `other` are idle.
  bool Start(CBackupJob& other, Worker worker);
  void RequestStop() { stop_.store(true); }
  bool StopRequested() const { return stop_.load(); }
  // Waits for a finished run's thread (the run has reported 2226 already or is about to).
  void Join();

  // For the workers.
  int32_t Kind() const { return status_.jobKind; }
  BackupStatus& Status() { return status_; }
  void SetMessage(std::wstring text) { message_ = std::move(text); }
  void SetMessageId(unsigned id) { message_ = strings_.Load(id); }
  const std::wstring& Message() const { return message_; }
  void SetErrorText(std::wstring text) { errorText_ = std::move(text); }
  const std::wstring& ErrorText() const { return errorText_; }
  std::wstring Text(unsigned id) const { return strings_.Load(id); }
  void Report();
  // Waits `ms`, ending early at shut-down; false when shut down.
  bool Pause(std::chrono::milliseconds ms);
  bool Cancelled() const { return cancel_.load(); }

  CBackupT* Proxy() const { return proxy_; }
  CSaveDataT* ImageProxy() const { return imageProxy_.get(); }
  const CBackupSettings* Settings() const { return settings_; }
  CData* Data() const { return data_; }

  // The image proxy's call time-out, set again after each endpoint change.
  std::chrono::milliseconds imageTimeout{60000};

  // `info` inside `error` of the Backup service's GetLastError answer; empty on any failure.
  std::wstring GetServiceErrorInfo();
  // Writes LastErrorOfBackup.xml in the program folder (FF FE, UTF-16LE, through a temporary
  // file renamed over the old one); false when it could not be written.
  bool WriteErrorLog();
  // The log's text, as WriteErrorLog writes it.
  std::wstring ErrorLogText();

 private:
  void ThreadProc(Worker worker);

  const CBackupStrings& strings_;
  const std::atomic<bool>& cancel_;
  std::atomic<bool> idle_{true};
  std::atomic<bool> stop_{false};
  BackupStatus status_{};
  std::wstring message_;
  std::wstring errorText_;
  BackupStatusCallback callback_ = nullptr;
  CBackupT* proxy_ = nullptr;
  const CBackupSettings* settings_ = nullptr;
  CData* data_ = nullptr;
  std::wstring sessionKey_;
  std::wstring controlCode_;
  std::unique_ptr<CSaveDataT> imageProxy_;
  std::thread thread_;
  std::mutex waitMutex_;
  std::condition_variable waitCv_;

 public:
  // Wakes a Pause at shut-down.
  void WakeWaits() { waitCv_.notify_all(); }
};

// Writes `text` as the error log: FF FE and UTF-16LE, replacing `file` only once fully written.
bool WriteUtf16File(const std::filesystem::path& file, const std::wstring& text);

}  // namespace backup
