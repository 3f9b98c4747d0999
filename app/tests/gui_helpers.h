#pragma once
// Event settling and screenshots for the main program's window tests.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

// Saves what the screen shows of `window` as <CARD_SCREENSHOT_DIR>/<name>.png; false (and
// nothing written) when the variable is unset.
inline bool Screenshot(wxWindow* window, const char* name) {
  const char* dir = std::getenv("CARD_SCREENSHOT_DIR");
  if (!dir) return false;
  window->Raise();
  window->Refresh();
  window->Update();
  for (int i = 0; i < 10; ++i) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The toolkit draws a window and its children into the top-level window's surface.
  const wxSize size = window->GetClientSize();
  wxBitmap shot(size);
  wxMemoryDC mem(shot);
  wxWindowDC own(window);
  mem.Blit(0, 0, size.x, size.y, &own, 0, 0);
  mem.SelectObject(wxNullBitmap);
  return shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}
