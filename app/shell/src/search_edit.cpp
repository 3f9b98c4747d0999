#include "shell/search_edit.h"

#include <wx/toplevel.h>

#include "shell/main_frame.h"

CSearchEdit::CSearchEdit(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, size,
                 wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxHSCROLL | wxBORDER_SUNKEN) {
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (!HandleKey(e.GetKeyCode(), e.ControlDown())) e.Skip();
  });
  // Enter is taken on its key press; the control's own Enter event must not ask again.
  Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent&) {});
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    refocusPending_ = true;
    e.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    if (refocusPending_) {
      refocusPending_ = false;
      CallAfter([this] {
        // Only a focus that moved to another window of the same top-level window is taken
        // back. When the top-level window itself lost the focus (a popup menu's grab, another
        // program, a dialog), taking it back would bring the main window to the front, over
        // the popup menu or whatever the user turned to.
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
        if (top && top->IsActive()) SetFocus();
        refocusPending_ = false;
      });
    }
  });
}

void CSearchEdit::SendSearchRequest() {
  wxWindow* target = notifyParent ? GetParent() : mainWindow;
  if (!target) return;
  wxCommandEvent request(wxEVT_MENU, kMsgSearchRequest);
  request.SetEventObject(this);
  target->GetEventHandler()->ProcessEvent(request);
}

bool CSearchEdit::HandleKey(int keyCode, bool control) {
  if ((keyCode == WXK_RETURN || keyCode == WXK_NUMPAD_ENTER) && searchOnEnter) {
    SendSearchRequest();
    return true;
  }
  if (keyCode == WXK_TAB || keyCode == WXK_UP || keyCode == WXK_DOWN) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = keyCode;
    key.SetEventObject(GetParent());
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(key);
    return true;
  }
  if (!control) return false;
  switch (keyCode) {
    case 'V':
      Paste();
      return true;
    case 'C':
      Copy();
      return true;
    case 'X':
      Cut();
      return true;
    case 'Z':
      Undo();
      return true;
    default:
      return false;
  }
}
