/*
 * Backs the backup library's entry points with one object that owns the settings, the service
 * proxy, the database connection and two jobs, which share one cancel flag with the proxy.
 * Initialize hands the callback, proxy, settings and data to both jobs and stores the control code
 * that Login sends next; Login then gives both jobs the session key. Upload needs loaded settings,
 * an open database and a wired proxy before it starts its worker.
 */
#include "backup/vaultlink.h"

#include "backup/upload.h"
#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "web/web_util.h"

namespace backup {

namespace {
constexpr char kConfigFile[] = "CBackupConfig.xml";
constexpr wchar_t kDefaultComcode[] = L"jbybbaly";
}  // namespace

CVaultLink::CVaultLink(std::chrono::milliseconds timeout) {
  strings_.LoadLanguageOverlay();
  StartXmlParser();
  if (!CHttpConnection::StartNetwork()) {
    plat::ShowMessage(strings_.Load(kStrNetworkStart), L"", plat::kOk);
  } else {
    usable_ = true;
  }
  auto settings = std::make_unique<CBackupSettings>();
  // settings_ stays null when the file does not load. The database and upload calls then answer 0,
  // and the destructor leaves the file alone.
  if (settings->Load(plat::ProgramFile(kConfigFile))) settings_ = std::move(settings);
  proxy_ = std::make_unique<CBackupT>(&cancel_);
  if (settings_ && !settings_->webservice.empty()) proxy_->SetEndpoint(settings_->webservice);
  proxy_->SetTimeout(timeout);
  upload_ = std::make_unique<CBackupJob>(kBackupJobUpload, strings_, cancel_);
  upload_->imageTimeout = timeout;
  download_ = std::make_unique<CBackupJob>(kBackupJobDownload, strings_, cancel_);
}

CVaultLink::~CVaultLink() {
  if (settings_) settings_->Save(plat::ProgramFile(kConfigFile));
  upload_->RequestStop();
  download_->RequestStop();
  // The proxy and both jobs watch this flag, so it is set before the waits are woken; a woken wait
  // then finds it already true.
  cancel_.store(true);
  upload_->WakeWaits();
  download_->WakeWaits();
  // The jobs go before the data and the proxy because they were handed plain pointers to both.
  upload_.reset();
  download_.reset();
  data_.reset();
  proxy_.reset();
}

int CVaultLink::ConnectDatabase() {
  if (!usable_ || !settings_) return 0;
  if (data_) return 1;
  auto data = std::make_unique<CData>();
  if (!data->Connect(settings_->database)) return 0;
  data_ = std::move(data);
  upload_->SetData(data_.get());
  download_->SetData(data_.get());
  return 1;
}

int CVaultLink::CloseDatabase() {
  if (data_ && Busy()) return 1;  // the running job still needs it; unloading stops it first
  // Both jobs drop their pointers before the connection behind them is destroyed.
  upload_->SetData(nullptr);
  download_->SetData(nullptr);
  data_.reset();
  return 1;
}

int CVaultLink::Initialize(BackupStatusCallback callback) {
  if (!usable_ || Busy()) return 0;
  proxy_->GetUserInfo(nullptr);
  const std::wstring comcode =
      plat::AppProfile().GetString(L"BACKUP", L"Comcode", kDefaultComcode);
  std::wstring control;
  if (proxy_->Initialize(comcode, &control) != SoapStatus::kOk) return 0;
  download_->SetControlCode(control);
  for (CBackupJob* job : {upload_.get(), download_.get()})
    job->Wire(callback, proxy_.get(), settings_.get(), data_.get());
  return 1;
}

int CVaultLink::CheckConnect() {
  if (!usable_) return 0;
  for (int attempt = 0; attempt < 2; ++attempt)
    if (proxy_->GetUserInfo(nullptr) == SoapStatus::kOk) return 1;
  return 0;
}

int CVaultLink::Login(const wchar_t* user, const wchar_t* password) {
  if (!usable_ || Busy()) return 0;
  proxy_->GetUserInfo(nullptr);
  std::wstring key;
  // Null arguments are sent as empty strings, and an empty key counts as a refusal even with kOk.
  // The jobs' keys change only after this check, so a refused login keeps the old one.
  if (proxy_->Login(user ? user : L"", password ? password : L"", download_->ControlCode(),
                    &key) != SoapStatus::kOk ||
      key.empty())
    return 0;
  upload_->SetSessionKey(key);
  download_->SetSessionKey(key);
  return 1;
}

int CVaultLink::Logout() {
  if (!usable_) return 0;
  proxy_->GetUserInfo(nullptr);
  int out = 0;
  return proxy_->Logout(download_->SessionKey(), &out) == SoapStatus::kOk && out != 0 ? 1 : 0;
}

int CVaultLink::Upload() {
  if (!usable_ || !settings_ || !data_ || !upload_->Proxy()) return 0;  // Initialize first
  return upload_->Start(*download_, [](CBackupJob& job) { return UploadWorker(job); }) ? 1 : 0;
}

int CVaultLink::DownLoad() { return 0; }

int CVaultLink::Stop() {
  if (!download_->Idle())
    download_->RequestStop();
  else if (!upload_->Idle())
    upload_->RequestStop();
  return 1;
}

int CVaultLink::IsOngoing() { return Busy() ? 1 : 0; }

int CVaultLink::SetUrl(const wchar_t* url) {
  if (!usable_ || Busy() || !url) return 0;
  return proxy_->SetEndpoint(url) ? 1 : 0;
}

}  // namespace backup
