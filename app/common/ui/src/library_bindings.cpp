/*
 * Loads three libraries at run time, looks up their entry points by name and forwards calls
 * through the stored pointers. Each library has one file-level record holding its handle and
 * pointers, shared by all callers. Loading resets the record, resolves the names and then runs the
 * library's start-up entry if it has one. Releasing runs the closing entry first and resets the
 * record last, since the reset drops the library that holds the code.
 */
#include "ui/library_bindings.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "plat/dynlib.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"

namespace {

constexpr unsigned kErrorCaption = 54043;

// Reports a failed load to the user and returns null, so callers need only test the pointer and
// show no message of their own.
std::unique_ptr<plat::DynamicLibrary> LoadSibling(const wchar_t* file) {
  auto lib = plat::DynamicLibrary::Load(file, false);
  if (!lib)
    plat::ShowMessage(plat::FormatW(L"Can't found %ls", file), plat::LoadStr(kErrorCaption),
                      plat::kOk);
  return lib;
}

// Deliberate leak: a backup job that did not stop still runs code of the library and uses its
// connection, so the library must stay loaded for the rest of the process. The holder made here
// is never freed; the leak check of the tests suppresses it (and what it holds) by this
// function's name. The empty asm keeps the compiler from dropping the unused allocation.
__attribute__((noinline)) void AbandonRunningLibrary(std::unique_ptr<plat::DynamicLibrary> lib) {
  auto* holder = new std::unique_ptr<plat::DynamicLibrary>(std::move(lib));
  asm volatile("" : : "r"(holder) : "memory");
}

// ---- backup library ----
struct VaultLinkEntries {
  // Owns the library the pointers below lead into; none of them may be called once it is released.
  // A lookup by name checks no signature, so each pointer type has to match the library's function
  // exactly.
  std::unique_ptr<plat::DynamicLibrary> lib;
  int (*initialize)(BackupStatusCallback) = nullptr;
  int (*test)() = nullptr;
  int (*upload)() = nullptr;
  int (*download)() = nullptr;
  int (*stop)() = nullptr;
  int (*logout)() = nullptr;
  int (*isOngoing)() = nullptr;
  int (*checkConnect)() = nullptr;
  int (*setUrl)(const wchar_t*) = nullptr;
  int (*login)(const wchar_t*, const wchar_t*) = nullptr;
  int (*connectDatabase)() = nullptr;
  int (*closeDatabase)() = nullptr;
};
VaultLinkEntries g_vault;

// ---- capture dialog library ----
struct SnapdeskEntries {
  std::unique_ptr<plat::DynamicLibrary> lib;
  void (*capInit)() = nullptr;
  void (*capUnInit)() = nullptr;
  CapDoModalFn capDoModal = nullptr;
};
SnapdeskEntries g_snap;

// ---- recognition front end ----
struct RecogateEntries {
  std::unique_ptr<plat::DynamicLibrary> lib;
  int (*initialize)() = nullptr;
  int (*uninitialize)() = nullptr;
  int (*recg)(const wchar_t*, const wchar_t*, int, int) = nullptr;  // bound, not called here
  int (*recgOneRegion)(const wchar_t*, const short*, int, int, wchar_t*) = nullptr;
};
RecogateEntries g_recog;

}  // namespace

// An entry that can't be resolved is not reported here; its wrapper tests the pointer and answers
// 0. The record is shared, not held by the object, so constructing a second binding would replace
// the pointers the first one uses.
CVaultLinkBinding::CVaultLinkBinding() {
  g_vault = VaultLinkEntries{};
  g_vault.lib = LoadSibling(kVaultLinkFile);
  if (!g_vault.lib) return;
  auto& l = *g_vault.lib;
  g_vault.initialize = l.Get<decltype(g_vault.initialize)>("Initialize");
  g_vault.test = l.Get<decltype(g_vault.test)>("Test");
  g_vault.upload = l.Get<decltype(g_vault.upload)>("Upload");
  g_vault.download = l.Get<decltype(g_vault.download)>("DownLoad");
  g_vault.stop = l.Get<decltype(g_vault.stop)>("Stop");
  g_vault.logout = l.Get<decltype(g_vault.logout)>("Logout");
  g_vault.isOngoing = l.Get<decltype(g_vault.isOngoing)>("IsOngoing");
  g_vault.checkConnect = l.Get<decltype(g_vault.checkConnect)>("CheckConnect");
  g_vault.setUrl = l.Get<decltype(g_vault.setUrl)>("SetUrl");
  g_vault.login = l.Get<decltype(g_vault.login)>("Login");
  g_vault.connectDatabase = l.Get<decltype(g_vault.connectDatabase)>("ConnectDatabase");
  g_vault.closeDatabase = l.Get<decltype(g_vault.closeDatabase)>("CloseDatabase");
  if (g_vault.connectDatabase) g_vault.connectDatabase();
}

std::chrono::milliseconds CVaultLinkBinding::stopWait{15000};

// The job must be idle before the database closes, and the database must close before the record
// is reset, because closeDatabase is code inside the library. If the wait runs out, the database
// stays open and the library loaded.
CVaultLinkBinding::~CVaultLinkBinding() {
  if (!g_vault.lib) return;
  if (!StopAndWait(stopWait)) {
    // The job did not stop: its thread still runs in the library and uses its connection.
    AbandonRunningLibrary(std::move(g_vault.lib));
    // The handle has been moved away but the pointers are still set; clearing them makes the
    // wrappers answer 0 again.
    g_vault = VaultLinkEntries{};
    return;
  }
  if (g_vault.closeDatabase) g_vault.closeDatabase();
  g_vault = VaultLinkEntries{};
}

bool CVaultLinkBinding::IsBound() const { return g_vault.lib != nullptr; }

// Returns at once when the library is idle or has no IsOngoing entry. Otherwise it requests the
// stop once and polls; without a Stop entry it just waits for the job to end by itself. It blocks
// the calling thread for about `limit` at most.
bool CVaultLinkBinding::StopAndWait(std::chrono::milliseconds limit) {
  if (!g_vault.isOngoing || !g_vault.isOngoing()) return true;
  if (g_vault.stop) g_vault.stop();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The job state is tested before the deadline, so even a limit of 0 gives the job one more check
  // after the stop request. At 20 ms a step, the default 15000 ms allows roughly 750 polls.
  while (g_vault.isOngoing()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int CVaultLinkBinding::Initialize(BackupStatusCallback callback) {
  return g_vault.initialize ? g_vault.initialize(callback) : 0;
}
int CVaultLinkBinding::Test() { return g_vault.test ? g_vault.test() : 0; }
int CVaultLinkBinding::Upload() { return g_vault.upload ? g_vault.upload() : 0; }
// The library's entry takes no argument, so the value passed in is dropped.
int CVaultLinkBinding::DownLoad(int) { return g_vault.download ? g_vault.download() : 0; }
int CVaultLinkBinding::Stop() { return g_vault.stop ? g_vault.stop() : 0; }
int CVaultLinkBinding::Logout() { return g_vault.logout ? g_vault.logout() : 0; }
int CVaultLinkBinding::IsOngoing() { return g_vault.isOngoing ? g_vault.isOngoing() : 0; }
int CVaultLinkBinding::CheckConnect() {
  return g_vault.checkConnect ? g_vault.checkConnect() : 0;
}
int CVaultLinkBinding::SetUrl(const std::wstring& url) {
  // The library gets a pointer into the caller's string, good only while that string lives
  // unchanged.
  return g_vault.setUrl ? g_vault.setUrl(url.c_str()) : 0;
}
int CVaultLinkBinding::Login(const std::wstring& user, const std::wstring& password) {
  return g_vault.login ? g_vault.login(user.c_str(), password.c_str()) : 0;
}

// Returns 1 once the library is loaded, even if an entry is missing, so callers still have to test
// BoundCapDoModal for null. Call FreeSnapdesk before loading again: the reset here does not run
// CapUnInit.
int LoadSnapdesk() {
  g_snap = SnapdeskEntries{};
  g_snap.lib = LoadSibling(kSnapdeskFile);
  if (!g_snap.lib) return 0;
  g_snap.capInit = g_snap.lib->Get<decltype(g_snap.capInit)>("CapInit");
  g_snap.capUnInit = g_snap.lib->Get<decltype(g_snap.capUnInit)>("CapUnInit");
  g_snap.capDoModal = g_snap.lib->Get<CapDoModalFn>("CapDoModal");
  if (g_snap.capInit) g_snap.capInit();
  return 1;
}

// Can be called when nothing is loaded, and answers 1 then too. A pointer obtained earlier from
// BoundCapDoModal must not be used afterwards.
int FreeSnapdesk() {
  if (g_snap.lib && g_snap.capUnInit) g_snap.capUnInit();
  g_snap = SnapdeskEntries{};
  return 1;
}

CapDoModalFn BoundCapDoModal() { return g_snap.capDoModal; }

// Follows the same order as LoadSnapdesk; the result of RGAT_Initialize is not passed on, so 1
// means loaded, not initialised.
int LoadRecogate() {
  g_recog = RecogateEntries{};
  g_recog.lib = LoadSibling(kRecogateFile);
  if (!g_recog.lib) return 0;
  g_recog.initialize = g_recog.lib->Get<decltype(g_recog.initialize)>("RGAT_Initialize");
  g_recog.uninitialize = g_recog.lib->Get<decltype(g_recog.uninitialize)>("RGAT_UnInitialize");
  g_recog.recg = g_recog.lib->Get<decltype(g_recog.recg)>("RGAT_Recg");
  g_recog.recgOneRegion = g_recog.lib->Get<decltype(g_recog.recgOneRegion)>("RGAT_RecgOneRegion");
  if (g_recog.initialize) g_recog.initialize();
  return 1;
}

int FreeRecogate() {
  if (g_recog.lib && g_recog.uninitialize) g_recog.uninitialize();
  g_recog = RecogateEntries{};
  return 1;
}

// Looks the name up in the library on each call instead of using the stored pointers; the address
// is good only until FreeRecogate.
void* BoundRecogateEntry(const char* name) {
  return g_recog.lib ? g_recog.lib->Symbol(name) : nullptr;
}

// The buffer must hold the full kOneRegionAnswerChars, since all of it is overwritten whatever the
// answer's length. The entry takes the language before the answer, the reverse of the order here.
int RecogniseOneRegion(const wchar_t* imagePath, const short* rect, int classId, wchar_t* answer, int language) {
  if (!g_recog.recgOneRegion || !answer) return 0;
  std::fill(answer, answer + kOneRegionAnswerChars, L'\0');
  return g_recog.recgOneRegion(imagePath, rect, classId, language, answer);
}
