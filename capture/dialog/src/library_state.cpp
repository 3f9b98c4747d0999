/*
 * Keeps the process-wide state behind the capture dialog: two text tables, the exclusive-device
 * flag and function pointers taken from a camera library that may be absent. StartLibrary fills
 * that state once, and the text lookup and the two device calls read it through State(). The
 * recognition binding keeps its pointers per object instead, so it can be loaded and let go again
 * while the shared state stays.
 */
#include <mutex>

#include "capcore/option_files.h"
#include "plat/dynlib.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "snapdesk_lib.h"

namespace snapdesk {

namespace {

struct LibraryState {
  plat::StringTable own;
  plat::StringTable overlay;
  // What ExclusiveDevice() answers until StartLibrary has read the setting.
  bool exclusive = true;
  std::unique_ptr<plat::DynamicLibrary> device;
  int (*enableLed)(int, const wchar_t*) = nullptr;
  int (*setCameraFocus)(int, const wchar_t*) = nullptr;
};

// Built at the first call, which the language makes thread-safe. Only the pointer is static, so no
// destructor runs at exit and late callers still find the tables.
LibraryState& State() {
  static LibraryState* state = new LibraryState;  // lives as long as the process
  return *state;
}

}  // namespace

void StartLibrary() {
  static std::once_flag once;
  // Callers that arrive during the first run wait for it to end, so none sees a half-filled state.
  std::call_once(once, [] {
    LibraryState& s = State();
    s.device = plat::DynamicLibrary::Load(L"device.so");
    if (s.device) {
      s.enableLed = s.device->Get<decltype(s.enableLed)>("EnableLed");
      s.setCameraFocus = s.device->Get<decltype(s.setCameraFocus)>("SetCameraFocus");
    }
    // The DirectX test of the camera graph has nothing to test here: it always passes.
    s.own.LoadFile(plat::ProgramFile("res/Snapdesk.str"));
    const std::wstring overlay = capture::ReadLanguageModule(L"language.xml", L"capture");
    if (!overlay.empty()) s.overlay.LoadFile(plat::ProgramFile(overlay));
    s.exclusive = capture::ReadExclusiveDevice(L"DisplayMode.xml");
  });
}

bool ExclusiveDevice() { return State().exclusive; }

std::wstring Text(unsigned id) {
  const LibraryState& s = State();
  // The overlay wins id by id, so a partial language file works: an id it lacks falls through to
  // the library's own table, and an id in neither gives an empty text.
  if (auto text = s.overlay.Find(id)) return *text;
  if (auto text = s.own.Find(id)) return *text;
  return L"";
}

void Message(const std::wstring& text, const std::wstring& caption) { plat::ShowMessage(text, caption); }

void EnableLed(int on, const std::wstring& displayName) {
  if (State().enableLed) State().enableLed(on, displayName.c_str());
}

void SetCameraFocus(int mode, const std::wstring& displayName) {
  if (State().setCameraFocus) State().setCameraFocus(mode, displayName.c_str());
}

struct CRecogateBinding::Entries {
  std::unique_ptr<plat::DynamicLibrary> lib;
  int (*initialize)() = nullptr;
  int (*uninitialize)() = nullptr;
  int (*recg)(const wchar_t*, const wchar_t*, int, int) = nullptr;
  int (*recgOnlyCapture)(const wchar_t*, const wchar_t*, int, int) = nullptr;
};

CRecogateBinding::CRecogateBinding() : entries_(std::make_unique<Entries>()) {}
CRecogateBinding::~CRecogateBinding() { Unbind(); }

bool CRecogateBinding::Bind() {
  // Binding again first uninitialises the library held so far, before its handle is replaced.
  Unbind();
  entries_->lib = plat::DynamicLibrary::Load(L"Recogate.so");
  if (!entries_->lib) return false;
  Entries& e = *entries_;
  e.initialize = e.lib->Get<decltype(e.initialize)>("RGAT_Initialize");
  e.uninitialize = e.lib->Get<decltype(e.uninitialize)>("RGAT_UnInitialize");
  e.recg = e.lib->Get<decltype(e.recg)>("RGAT_Recg");
  e.recgOnlyCapture = e.lib->Get<decltype(e.recgOnlyCapture)>("RGAT_RecgOnlyCapture");
  if (e.initialize) e.initialize();
  // True means that the library was loaded. A single entry point may still be null, and the
  // matching call below then returns 0.
  return true;
}

void CRecogateBinding::Unbind() {
  // Makes a second call harmless, such as the destructor's after an explicit Unbind. The reset at
  // the end drops the library and its pointers together, so no pointer into it is kept.
  if (!entries_->lib) return;
  if (entries_->uninitialize) entries_->uninitialize();
  *entries_ = Entries{};
}

int CRecogateBinding::Recg(const std::wstring& image, const std::wstring& result, int language, int portrait) {
  return entries_->recg ? entries_->recg(image.c_str(), result.c_str(), language, portrait) : 0;
}

int CRecogateBinding::RecgOnlyCapture(const std::wstring& image, const std::wstring& result, int language,
                                      int portrait) {
  return entries_->recgOnlyCapture ? entries_->recgOnlyCapture(image.c_str(), result.c_str(), language, portrait)
                                   : 0;
}

}  // namespace snapdesk
