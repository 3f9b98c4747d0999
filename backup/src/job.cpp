/*
 * Runs one backup job on its own thread and passes its progress to a callback. Start claims the
 * idle flag and launches ThreadProc, which reports the start, runs the worker, logs a failure,
 * reports the end and only then gives the flag back. Wire stores bare pointers, so what they name
 * has to outlive the run. WriteUtf16File puts the collected error text on disk without leaving a
 * half-written target.
 */
#include "backup/job.h"

#include <unistd.h>

#include <cstdio>

#include "common/xml_document.h"
#include "plat/progdir.h"
#include "plat/textconv.h"

namespace backup {

CBackupJob::CBackupJob(int32_t kind, const CBackupStrings& strings,
                       const std::atomic<bool>& cancel)
    : strings_(strings), cancel_(cancel) {
  status_.jobKind = kind;
  status_.messageText = L"";
  if (kind == kBackupJobUpload) imageProxy_ = std::make_unique<CSaveDataT>(&cancel);
}

CBackupJob::~CBackupJob() {
  // Join waits for ThreadProc, so a worker has to notice the stop or cancel flag before the
  // destructor can return.
  stop_.store(true);
  WakeWaits();
  Join();
}

void CBackupJob::Wire(BackupStatusCallback callback, CBackupT* proxy,
                      const CBackupSettings* settings, CData* data) {
  callback_ = callback;
  proxy_ = proxy;
  settings_ = settings;
  data_ = data;
}

bool CBackupJob::Start(CBackupJob& other, Worker worker) {
  if (!other.Idle()) return false;
  bool expected = true;
  if (!idle_.compare_exchange_strong(expected, false)) return false;
  // Looked at again after the claim: when both jobs start at once, each may have found the other
  // idle before claiming. One or both then back off, but they never run together.
  if (!other.Idle()) {
    idle_.store(true);
    return false;
  }
  Join();  // the thread of the run before, which has ended
  stop_.store(false);
  try {
    thread_ = std::thread(&CBackupJob::ThreadProc, this, std::move(worker));
  } catch (...) {
    idle_.store(true);
    return false;
  }
  return true;
}

void CBackupJob::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CBackupJob::ThreadProc(Worker worker) {
  status_.eventCode = kBackupJobStarted;
  Report();
  int result = 0;
  try {
    result = worker(*this);
  } catch (const std::exception& e) {
    errorText_ = plat::Utf8ToWide(e.what());
    result = 0;
  }
  // After a cancellation no log is written, as ErrorLogText would have to call the services first.
  if (result == 0 && !Cancelled()) WriteErrorLog();
  status_.eventCode = kBackupJobFinished;
  Report();
  stop_.store(false);
  idle_.store(true);
}

void CBackupJob::Report() {
  status_.messageText = message_.c_str();
  if (callback_) callback_(&status_);
}

bool CBackupJob::Pause(std::chrono::milliseconds ms) {
  std::unique_lock lock(waitMutex_);
  // Only the cancel flag ends the wait early and gives false; a stop request does not shorten it.
  return !waitCv_.wait_for(lock, ms, [this] { return cancel_.load(); });
}

std::wstring CBackupJob::GetServiceErrorInfo() {
  std::wstring answer;
  if (!proxy_ || proxy_->GetLastError(sessionKey_, &answer) != SoapStatus::kOk) return {};
  CXmlDocument doc;
  if (!doc.SetText(answer) || !doc.FindElement(L"error") || !doc.EnterElement() ||
      !doc.FindElement(L"info"))
    return {};
  return doc.GetText();
}

std::wstring CBackupJob::ErrorLogText() {
  std::wstring backupError;
  if (proxy_ && proxy_->GetLastError(sessionKey_, &backupError) != SoapStatus::kOk)
    backupError.clear();
  std::wstring text = L"Backup : \r\n" + backupError;
  if (imageProxy_) {
    std::wstring imageError;
    if (imageProxy_->GetLastError(&imageError) != SoapStatus::kOk) imageError.clear();
    text += L"\r\n\r\nSaveData:\r\n" + imageError;
  }
  text += L"\r\n\r\nTip Info:\r\n" + message_;
  text += L"\r\n\r\nLast Info:\r\n" + errorText_;
  return text;
}

bool CBackupJob::WriteErrorLog() {
  return WriteUtf16File(plat::ProgramFile("LastErrorOfBackup.xml"), ErrorLogText());
}

bool WriteUtf16File(const std::filesystem::path& file, const std::wstring& text) {
  const std::string bytes = plat::WideToUtf16Le(text, true);
  std::filesystem::path temp = file;
  temp += ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The call stands left of && so that the flush and the close run even after a failed write.
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, file, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace backup
