/*
 * Turns typed calls into SOAP requests for the two services, Backup and SaveData. Each operation
 * method pairs its arguments with their element names in wire order and passes them to Str or Int,
 * depending on whether the answer is text or a number; these call the shared client and hand out
 * its result. The operation and parameter names are part of the protocol, odd spelling and case
 * included, so a changed literal still compiles but sends a different request.
 */
#include "backup/proxies.h"

#include "plat/textconv.h"

namespace backup {

namespace {
using P = SoapParam;

// `path` brings its own leading slash; nothing is put between it and the host.
std::wstring Url(std::string_view host, std::string_view path) {
  return plat::Utf8ToWide("http://" + std::string(host) + std::string(path));
}

}  // namespace

// `out` is written only on kOk, so a caller's old value survives a failed call, and a null `out`
// drops the answer. kOk may still come with empty text, since ParseAnswer gives that for a missing
// child; callers that need content test for it.
SoapStatus CSoapProxy::Str(std::string_view op, std::initializer_list<SoapParam> params,
                           std::wstring* out) {
  std::wstring value;
  const SoapStatus status = client_.Call(op, params, value);
  if (status == SoapStatus::kOk && out) *out = std::move(value);
  return status;
}

// An answer that is no xsd:int arrives as kBadAnswer and leaves `out` as it was.
SoapStatus CSoapProxy::Int(std::string_view op, std::initializer_list<SoapParam> params,
                           int* out) {
  int value = 0;
  const SoapStatus status = client_.CallInt(op, params, value);
  if (status == SoapStatus::kOk && out) *out = value;
  return status;
}

// The cancel flag is handed on as a pointer, so it has to outlive the proxy.
CBackupT::CBackupT(const std::atomic<bool>* cancel)
    : CSoapProxy(Namespace(), BuiltInEndpoint(), cancel) {}

std::wstring CBackupT::BuiltInEndpoint() { return Url(kServiceHost, "/Jbybbaly/services/Backup"); }
// The namespace has its own host constant, so moving the service host leaves the namespace of the
// requests as it was.
std::string CBackupT::Namespace() {
  return "http://" + std::string(kNamespaceHost) + "/BackupPallwick";
}

SoapStatus CBackupT::Delinfo(int nRec, S key, int* out) {
  return Int("Delinfo", {P::Int("nRec", nRec), P::Str("key", key)}, out);
}
SoapStatus CBackupT::SearchQs(S username, S ctrlcode, std::wstring* out) {
  return Str("SearchQs", {P::Str("username", username), P::Str("Ctrlcode", ctrlcode)}, out);
}
SoapStatus CBackupT::delimginfo(S username, int* out) {
  return Int("delimginfo", {P::Str("username", username)}, out);
}
SoapStatus CBackupT::DeleteCard(int nCard, S key, int* out) {
  return Int("DeleteCard", {P::Int("nCard", nCard), P::Str("key", key)}, out);
}
// The element names here are strUsername and strPassword, while SearchQs and CheckQa send a plain
// username.
SoapStatus CBackupT::Login(S username, S password, S ctrlcode, std::wstring* out) {
  return Str("Login",
             {P::Str("strUsername", username), P::Str("strPassword", password),
              P::Str("Ctrlcode", ctrlcode)},
             out);
}
SoapStatus CBackupT::AddFolder(S folder, S key, int* out) {
  return Int("AddFolder", {P::Str("strFolder", folder), P::Str("key", key)}, out);
}
SoapStatus CBackupT::Register(S detail, S ctrlcode, int* out) {
  return Int("Register", {P::Str("strDetail", detail), P::Str("Ctrlcode", ctrlcode)}, out);
}
// The answer is the ticket that ParseUploadInfo takes apart for the image transfer.
SoapStatus CBackupT::UploadCard(S key, std::wstring* out) {
  return Str("UploadCard", {P::Str("key", key)}, out);
}
// `nCard` is the service's number of the card, the `nc` of the card list, not the local cardID.
SoapStatus CBackupT::GetCardDetail(int nCard, S key, std::wstring* out) {
  return Str("GetCardDetail", {P::Int("nCard", nCard), P::Str("key", key)}, out);
}
SoapStatus CBackupT::Initialize(S comcode, std::wstring* out) {
  return Str("Initialize", {P::Str("strComcode", comcode)}, out);
}
SoapStatus CBackupT::ChangePassword(S oldPassword, S newPassword, S key, int* out) {
  return Int("ChangePassword",
             {P::Str("strOldPassword", oldPassword), P::Str("strNewPassword", newPassword),
              P::Str("key", key)},
             out);
}
SoapStatus CBackupT::Logout(S key, int* out) { return Int("Logout", {P::Str("key", key)}, out); }
SoapStatus CBackupT::GetUserInfo(std::wstring* out) { return Str("GetUserInfo", {}, out); }
SoapStatus CBackupT::AddCard(S card, S key, int* out) {
  return Int("AddCard", {P::Str("strCard", card), P::Str("key", key)}, out);
}
SoapStatus CBackupT::getImginfo(S savedata, S key, int* out) {
  return Int("getImginfo", {P::Str("savedata", savedata), P::Str("key", key)}, out);
}
SoapStatus CBackupT::UpdateFolder(int nFolder, S folder, S key, int* out) {
  return Int("UpdateFolder",
             {P::Int("nFolder", nFolder), P::Str("strFolder", folder), P::Str("key", key)}, out);
}
SoapStatus CBackupT::infoStat(S ctrlcode, std::wstring* out) {
  return Str("infoStat", {P::Str("Ctrlcode", ctrlcode)}, out);
}
// ErrorLogText asks for this after a failed run; when the call fails too, that part of the log
// just stays empty.
SoapStatus CBackupT::GetLastError(S key, std::wstring* out) {
  return Str("GetLastError", {P::Str("key", key)}, out);
}
SoapStatus CBackupT::SetUserInfo(S userInfo, S key, int* out) {
  return Int("SetUserInfo", {P::Str("strUserInfo", userInfo), P::Str("key", key)}, out);
}
SoapStatus CBackupT::GetFileinfo(S servername, S ctrlcode, std::wstring* out) {
  return Str("GetFileinfo", {P::Str("servername", servername), P::Str("Ctrlcode", ctrlcode)},
             out);
}
SoapStatus CBackupT::UnInitialize(int* out) { return Int("UnInitialize", {}, out); }
SoapStatus CBackupT::GetFolderList(S key, std::wstring* out) {
  return Str("GetFolderList", {P::Str("key", key)}, out);
}
// `search` is an XML text of its own, sent as one string parameter; its curpage and pagesize
// choose the part of the list.
SoapStatus CBackupT::GetCardList(S search, S key, std::wstring* out) {
  return Str("GetCardList", {P::Str("strSearch", search), P::Str("key", key)}, out);
}
SoapStatus CBackupT::DeleteFolder(int nFolder, S key, int* out) {
  return Int("DeleteFolder", {P::Int("nFolder", nFolder), P::Str("key", key)}, out);
}
SoapStatus CBackupT::UpdateCard(int nCard, S card, S key, int* out) {
  return Int("UpdateCard", {P::Int("nCard", nCard), P::Str("strCard", card), P::Str("key", key)},
             out);
}
SoapStatus CBackupT::CheckQa(S qa, S username, S ctrlcode, std::wstring* out) {
  return Str("CheckQa",
             {P::Str("qa", qa), P::Str("username", username), P::Str("Ctrlcode", ctrlcode)}, out);
}

CSaveDataT::CSaveDataT(const std::atomic<bool>* cancel)
    : CSoapProxy(Namespace(), BuiltInEndpoint(), cancel) {}

std::wstring CSaveDataT::BuiltInEndpoint() {
  return Url(kServiceHost, "/SaveData/services/SaveData");
}
std::string CSaveDataT::Namespace() {
  return "http://" + std::string(kNamespaceHost) + "/DataAccept";
}

SoapStatus CSaveDataT::SaveStart(int userid, S pap, std::wstring* out) {
  return Str("SaveStart", {P::Int("userid", userid), P::Str("pap", pap)}, out);
}
// The chunk grows on the wire, as base64 makes 4 characters of every 3 bytes begun: 4096 bytes
// become 1366 groups, 5464 characters.
SoapStatus CSaveDataT::SaveData(const uint8_t* chunk, size_t size, S datainfo, S pap,
                                std::wstring* out) {
  return Str("SaveData",
             {P::Bytes("fContext", chunk, size), P::Str("datainfo", datainfo), P::Str("pap", pap)},
             out);
}
// The number is the image's id, which UploadImageFile returns to its caller.
SoapStatus CSaveDataT::SaveEnd(S datainfo, S pap, S key, int* out) {
  return Int("SaveEnd", {P::Str("datainfo", datainfo), P::Str("pap", pap), P::Str("key", key)},
             out);
}
SoapStatus CSaveDataT::GetLastError(std::wstring* out) { return Str("GetLastError", {}, out); }
SoapStatus CSaveDataT::DiskFree(S pap, std::wstring* out) {
  return Str("DiskFree", {P::Str("pap", pap)}, out);
}

}  // namespace backup
