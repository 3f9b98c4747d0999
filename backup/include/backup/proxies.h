#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backup/soap.h"

namespace backup {

// What both service clients share: the SOAP client with its endpoint and time-out.
class CSoapProxy {
 public:
  bool SetEndpoint(const std::wstring& url) { return client_.SetEndpoint(url); }
  std::wstring Endpoint() const { return client_.Endpoint(); }
  void SetTimeout(std::chrono::milliseconds t) { client_.SetTimeout(t); }

 protected:
  CSoapProxy(std::string ns, std::wstring endpoint, const std::atomic<bool>* cancel)
      : client_(std::move(ns), std::move(endpoint), cancel) {}
  SoapStatus Str(std::string_view op, std::initializer_list<SoapParam> params, std::wstring* out);
  SoapStatus Int(std::string_view op, std::initializer_list<SoapParam> params, int* out);
  CSoapClient client_;
};

// The Backup service: one method per operation, parameters in wire order, the answer in `out`
// (left as it was unless the call succeeded). One object is shared by the entry points and the
// running job; its calls never overlap.
class CBackupT : public CSoapProxy {
 public:
  explicit CBackupT(const std::atomic<bool>* cancel = nullptr);
  static std::wstring BuiltInEndpoint();
  static std::string Namespace();

  using S = std::wstring_view;
  SoapStatus Delinfo(int nRec, S key, int* out);
  SoapStatus SearchQs(S username, S ctrlcode, std::wstring* out);
  SoapStatus delimginfo(S username, int* out);
  SoapStatus DeleteCard(int nCard, S key, int* out);
  SoapStatus Login(S username, S password, S ctrlcode, std::wstring* out);
  SoapStatus AddFolder(S folder, S key, int* out);
  SoapStatus Register(S detail, S ctrlcode, int* out);
  SoapStatus UploadCard(S key, std::wstring* out);
  SoapStatus GetCardDetail(int nCard, S key, std::wstring* out);
  SoapStatus Initialize(S comcode, std::wstring* out);
  SoapStatus ChangePassword(S oldPassword, S newPassword, S key, int* out);
  SoapStatus Logout(S key, int* out);
  SoapStatus GetUserInfo(std::wstring* out);
  SoapStatus AddCard(S card, S key, int* out);
  SoapStatus getImginfo(S savedata, S key, int* out);
  SoapStatus UpdateFolder(int nFolder, S folder, S key, int* out);
  SoapStatus infoStat(S ctrlcode, std::wstring* out);
  SoapStatus GetLastError(S key, std::wstring* out);
  SoapStatus SetUserInfo(S userInfo, S key, int* out);
  SoapStatus GetFileinfo(S servername, S ctrlcode, std::wstring* out);
  SoapStatus UnInitialize(int* out);
  SoapStatus GetFolderList(S key, std::wstring* out);
  SoapStatus GetCardList(S search, S key, std::wstring* out);
  SoapStatus DeleteFolder(int nFolder, S key, int* out);
  SoapStatus UpdateCard(int nCard, S card, S key, int* out);
  SoapStatus CheckQa(S qa, S username, S ctrlcode, std::wstring* out);
};

// The image service, owned and used by the upload job only.
class CSaveDataT : public CSoapProxy {
 public:
  explicit CSaveDataT(const std::atomic<bool>* cancel = nullptr);
  static std::wstring BuiltInEndpoint();
  static std::string Namespace();

  using S = std::wstring_view;
  SoapStatus SaveStart(int userid, S pap, std::wstring* out);
  SoapStatus SaveData(const uint8_t* chunk, size_t size, S datainfo, S pap, std::wstring* out);
  SoapStatus SaveEnd(S datainfo, S pap, S key, int* out);
  SoapStatus GetLastError(std::wstring* out);
  SoapStatus DiskFree(S pap, std::wstring* out);
};

}  // namespace backup
