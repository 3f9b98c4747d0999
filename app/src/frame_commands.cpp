/*
 * Gives the views one shared object for acting on the main window without holding the frame. Apart
 * from popup menus, which go to the skin layer, each call fetches the current frame and does
 * nothing, or answers false, when there is none.
 */
#include "app/frame_commands.h"

#include <wx/menu.h>

#include "res/resources.h"
#include "shell/main_frame.h"
#include "shell/skin.h"
#include "ui/library_bindings.h"

namespace {

class MainFrameCommandsImpl : public IFrameCommands {
 public:
  void SwitchViewMode(ViewMode mode) override {
    if (CMainFrame* f = CMainFrame::Instance()) f->SwitchViewMode(mode);
  }
  void SendCommand(int command) override {
    CMainFrame* f = CMainFrame::Instance();
    if (!f) return;
    // Processed at once in the frame's handler, so the command has run when this returns. The id
    // is mapped as it is where handlers are bound.
    wxCommandEvent event(wxEVT_MENU, res::CommandId(command));
    event.SetEventObject(f);
    f->GetEventHandler()->ProcessEvent(event);
  }
  int TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos) override {
    return SkinLayer::Instance().TrackPopupMenu(menu, owner, screenPos);
  }
  bool BackupOngoing() override {
    CMainFrame* f = CMainFrame::Instance();
    return f && f->BackupLink() && f->BackupLink()->IsOngoing() != 0;
  }
  void StopBackup() override {
    CMainFrame* f = CMainFrame::Instance();
    if (f && f->BackupLink()) f->BackupLink()->Stop();
  }
  void ClearPrintPending() override {
    if (CMainFrame* f = CMainFrame::Instance()) f->ClearPrintPending();
  }
};

}  // namespace

IFrameCommands& MainFrameCommands() {
  static MainFrameCommandsImpl commands;
  return commands;
}
