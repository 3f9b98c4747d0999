#pragma once
// Event settling and screenshots for the main program's window tests.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/toplevel.h>
#include <wx/window.h>

// Handles events until `pred` holds or `ms` milliseconds have passed; whether it holds.
template <typename Pred>
bool PumpUntil(Pred pred, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

// Handles events for `ms` milliseconds.
inline void Pump(int ms) { PumpUntil([] { return false; }, ms); }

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
  std::filesystem::create_directories(dir);
  return shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// Closes a main window the way the program's own close does, letting every event it leaves run
// out before the test goes on.
inline void CloseAndSettle(wxTopLevelWindow* window) {
  window->Hide();
  Settle();
  window->Close(true);
  Settle();
  wxTheApp->ProcessIdle();
}
