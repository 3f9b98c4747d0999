// The main frame's commands of the edit tool bar that act on the edit form.
#include "res/resources.h"
#include "shell/main_frame.h"

void CMainFrame::BindEditCommands() {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSaveForm(); }, res::CommandId(res::kCmdSaveForm));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCloseForm(); }, res::CommandId(res::kCmdCloseForm));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAdjacentCard(false); }, res::CommandId(res::kCmdPrevCard));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAdjacentCard(true); }, res::CommandId(res::kCmdNextCard));
}

void CMainFrame::OnSaveForm() {
  if (editForm_) editForm_->CommitCard();
}

void CMainFrame::OnCloseForm() {
  const bool leave = doc_.EditMode() == kCardEditExisting
                         ? editForm_ && editForm_->CommitCard()
                         : ConfirmLeaveEdit(modes_.viewMode);
  if (leave) SwitchViewMode(kModeBrowse);
}

void CMainFrame::OnAdjacentCard(bool forward) {
  if (!editForm_) return;
  if (doc_.EditMode() == kCardEditExisting && !editForm_->CommitCard()) return;
  editForm_->ShowAdjacentCard(forward);
}
