#pragma once
// What the left column's panes ask of the main window. The program implements it over its
// main frame; tests record the calls.
#include <wx/gdicmn.h>

#include "shell/view_modes.h"

class wxMenu;
class wxWindow;

class IFrameCommands {
 public:
  virtual ~IFrameCommands() = default;
  virtual void SwitchViewMode(ViewMode mode) = 0;
  // Sends a command to the main window and returns when it has been handled.
  virtual void SendCommand(int command) = 0;
  // Shows `menu` at `screenPos` for `owner`; the chosen command id (as CommandId gives it),
  // 0 for none.
  virtual int TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos) = 0;
  // The network backup: whether a job runs, and the request to stop it.
  virtual bool BackupOngoing() = 0;
  virtual void StopBackup() = 0;
  // A new or edited card clears a pending print.
  virtual void ClearPrintPending() = 0;
};
