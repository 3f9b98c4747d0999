#pragma once
// The search box of the main tool bar: Enter asks for a search, Tab and the up and down
// arrows go to the parent, the clipboard keys and undo work whatever accelerators say, and the
// box keeps the focus once after gaining it (from the other panes of its own window).
#include <wx/textctrl.h>

class CSearchEdit : public wxTextCtrl {
 public:
  CSearchEdit(wxWindow* parent, wxWindowID id, const wxSize& size);

  bool searchOnEnter = false;
  // Set: the request goes to the parent; clear: to the main window.
  bool notifyParent = true;
  // The window that receives the search request when notifyParent is clear.
  wxWindow* mainWindow = nullptr;

  // A key pressed in the box; true when the box handled it.
  bool HandleKey(int keyCode, bool control);

 private:
  void SendSearchRequest();
  bool refocusPending_ = false;
};
