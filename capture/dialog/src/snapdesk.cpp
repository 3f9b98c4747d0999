// Snapdesk.so: the capture dialog library's three entry points. The dialog lives in the host's
// wx and runs on the host's user-interface thread; the library start-up runs at the first call.
#include <type_traits>

#include "capture_dialog.h"
#include "snapdesk_lib.h"

#include <wx/weakref.h>

#define SNAPDESK_API extern "C" __attribute__((visibility("default")))

namespace {

using snapdesk::CCaptureDialog;

// The one capture dialog. A destroyed dialog window takes its object along, which clears this.
wxWeakRef<CCaptureDialog>& Current() {
  static wxWeakRef<CCaptureDialog> dialog;
  return dialog;
}

// A dialog whose graph was built and whose window was made, or null (message shown).
CCaptureDialog* OpenDialog(bool exclusive, wxWindow* host) {
  auto* dialog = new CCaptureDialog(exclusive);
  if (dialog->InitGraph() != 0) {
    snapdesk::Message(L"InitGraph初始化失败！");
    dialog->TeardownGraph();
    delete dialog;
    return nullptr;
  }
  if (!dialog->CreateWindow(host)) {
    dialog->TeardownGraph();
    delete dialog;
    return nullptr;
  }
  return dialog;
}

}  // namespace

SNAPDESK_API void CapInit() { snapdesk::StartLibrary(); }

SNAPDESK_API void CapDoModal(void* parent) {
  snapdesk::StartLibrary();
  wxWindow* host = static_cast<wxWindow*>(parent);
  CCaptureDialog* dialog = Current().get();
  if (dialog && dialog->WindowLive()) {
    // Open (or, exclusive, hidden): brought forward; the window told of captures stays.
    dialog->Show();
    dialog->Raise();
    return;
  }
  Current() = OpenDialog(snapdesk::ExclusiveDevice(), host);
  if (CCaptureDialog* opened = Current().get()) opened->Show();
}

SNAPDESK_API void CapUnInit() {
  CCaptureDialog* dialog = Current().get();
  if (!dialog) return;
  if (dialog->Exclusive()) dialog->SetQuitting();
  dialog->TeardownGraph();
  dialog->DestroyWindow();
  Current() = nullptr;
}
