// VaultLinkU.so: the backup library's twelve entry points, a thin shell over CVaultLink. The
// library object is made when the library is loaded and freed when it is unloaded.
#include <memory>

#include "backup/vaultlink.h"

// extern "C" keeps the names unmangled so they can be looked up as written, and default visibility
// exports them even if the build hides symbols.
#define VAULTLINK_API extern "C" __attribute__((visibility("default")))

namespace {

// A static inside a function is built at its first use, so the load function below can rely on it
// whatever the order of static initialisation.
std::unique_ptr<backup::CVaultLink>& Library() {
  static std::unique_ptr<backup::CVaultLink> library;
  return library;
}

__attribute__((constructor)) void LoadLibraryObjects() {
  Library() = std::make_unique<backup::CVaultLink>();
}

// reset() leaves the pointer null, which Call answers with 0.
__attribute__((destructor)) void FreeLibraryObjects() { Library().reset(); }

// The gate for every entry point: 0 if there is no usable library object or if f throws, otherwise
// f's own result. No exception may cross the C boundary into the caller.
template <typename F>
int Call(F f) {
  auto& library = Library();
  if (!library || !library->Usable()) return 0;
  try {
    return f(*library);
  } catch (...) {
    return 0;
  }
}

}  // namespace

VAULTLINK_API int ConnectDatabase() {
  return Call([](backup::CVaultLink& l) { return l.ConnectDatabase(); });
}
VAULTLINK_API int CloseDatabase() {
  return Call([](backup::CVaultLink& l) { return l.CloseDatabase(); });
}
VAULTLINK_API int Initialize(BackupStatusCallback callback) {
  return Call([callback](backup::CVaultLink& l) { return l.Initialize(callback); });
}
VAULTLINK_API int CheckConnect() {
  return Call([](backup::CVaultLink& l) { return l.CheckConnect(); });
}
// The lambda copies the pointers, not the text; null is passed on to Login as it is.
VAULTLINK_API int Login(const wchar_t* user, const wchar_t* password) {
  return Call([=](backup::CVaultLink& l) { return l.Login(user, password); });
}
VAULTLINK_API int Logout() {
  return Call([](backup::CVaultLink& l) { return l.Logout(); });
}
VAULTLINK_API int Upload() {
  return Call([](backup::CVaultLink& l) { return l.Upload(); });
}
// Arguments a caller passes are ignored.
VAULTLINK_API int DownLoad() {
  return Call([](backup::CVaultLink& l) { return l.DownLoad(); });
}
VAULTLINK_API int Stop() {
  return Call([](backup::CVaultLink& l) { return l.Stop(); });
}
VAULTLINK_API int IsOngoing() {
  return Call([](backup::CVaultLink& l) { return l.IsOngoing(); });
}
VAULTLINK_API int SetUrl(const wchar_t* url) {
  return Call([url](backup::CVaultLink& l) { return l.SetUrl(url); });
}
VAULTLINK_API int Test() {
  return Call([](backup::CVaultLink& l) { return l.Test(); });
}
