// The main frame's commands of the edit tool bar that act on the edit form.
#include <memory>

#include <wx/menu.h>

#include "shell/skin.h"
#include "res/resources.h"
#include "shell/main_frame.h"
#include "shell/text_toolbar.h"

// Side 1 is the front and side 2 the back in the image commands; the handlers choose their
// direction, button and pane call by it.
void CMainFrame::BindEditCommands() {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSaveForm(); }, res::CommandId(res::kCmdSaveForm));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCloseForm(); }, res::CommandId(res::kCmdCloseForm));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAdjacentCard(false); }, res::CommandId(res::kCmdPrevCard));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAdjacentCard(true); }, res::CommandId(res::kCmdNextCard));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRotateImage(1); }, res::CommandId(res::kCmdRotateFront));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRotateImage(2); }, res::CommandId(res::kCmdRotateBack));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDisplayScale(1); }, res::CommandId(res::kCmdScaleFront));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDisplayScale(2); }, res::CommandId(res::kCmdScaleBack));
  // Counts on six consecutive command ids from kCmdRotateFront, in the order of the flags in
  // SetImageCommandState: rotate front and back, scale front and back, previous, next. Renumbering
  // one would enable the wrong button.
  for (int i = 0; i < 6; ++i)
    Bind(wxEVT_UPDATE_UI, [this, i](wxUpdateUIEvent& e) { e.Enable(ImageCommandFlag(i) != 0); },
         res::CommandId(res::kCmdRotateFront + i));
}

// Stores the flags even without an edit bar, and sets an existing bar's buttons at once instead of
// waiting for the next update event.
void CMainFrame::SetImageCommandState(int rotateFront, int rotateBack, int scaleFront, int scaleBack, int previous,
                                      int next) {
  imageCommandFlags_ = {rotateFront, rotateBack, scaleFront, scaleBack, previous, next};
  if (editBar_)
    for (int i = 0; i < 6; ++i) editBar_->EnableTool(res::CommandId(res::kCmdRotateFront + i), imageCommandFlags_[static_cast<size_t>(i)] != 0);
}

namespace {

// Null when the pane is absent or doesn't take image commands; callers then skip the call.
IImageEditCommands* ImageEditPane(CQXCARDDoc& doc) {
  return dynamic_cast<IImageEditCommands*>(doc.Panes().Get(PaneRole::kImageEdit));
}

}  // namespace

void CMainFrame::OnRotateImage(int side) {
  int& direction = side == 1 ? frontDirection_ : backDirection_;
  // Steps through 1 to 4 and wraps, so 3 becomes 4 and 4 becomes 1. The step is kept even when no
  // pane is there to turn.
  direction = direction >= 4 ? 1 : direction + 1;
  if (IImageEditCommands* pane = ImageEditPane(doc_)) pane->RotateImage(side, direction);
}

void CMainFrame::OnDisplayScale(int side) {
  if (!editBar_) return;
  const int command = side == 1 ? res::kCmdScaleFront : res::kCmdScaleBack;
  // Below the button's bottom right corner, 30 pixels to the left.
  const wxRect button = editBar_->GetToolRect(res::CommandId(command));
  // GetRight and GetBottom are the last pixels inside, hence the + 1. A button at x 100 and 80
  // wide has its right at 179, so the menu starts at 150 in the bar, moved by the bar's position
  // to frame coordinates.
  const wxPoint at = editBar_->GetPosition() + wxPoint(button.GetRight() + 1 - 30, button.GetBottom() + 1);
  std::unique_ptr<wxMenu> menu(res::ScaleMenu());
  ApplyDisplayScale(side, SkinLayer::Instance().TrackPopupMenu(*menu, this, ClientToScreen(at)));
}

// A command that is no scale entry gives a negative index and changes nothing.
void CMainFrame::ApplyDisplayScale(int side, int commandId) {
  const int index = res::ScaleIndexOfCommand(commandId);
  if (index < 0) return;
  if (IImageEditCommands* pane = ImageEditPane(doc_)) pane->SetDisplayScale(side, index);
}

void CMainFrame::OnSaveForm() {
  if (editForm_) editForm_->CommitCard();
}

// An existing card is left only if a form is there and its commit succeeds; in the other edit
// modes ConfirmLeaveEdit decides.
void CMainFrame::OnCloseForm() {
  const bool leave = doc_.EditMode() == kCardEditExisting
                         ? editForm_ && editForm_->CommitCard()
                         : ConfirmLeaveEdit(modes_.viewMode);
  if (leave) SwitchViewMode(kModeBrowse);
}

// An existing card is committed before moving on, and a failed commit keeps it on the form. Other
// edit modes move without committing here.
void CMainFrame::OnAdjacentCard(bool forward) {
  if (!editForm_) return;
  if (doc_.EditMode() == kCardEditExisting && !editForm_->CommitCard()) return;
  editForm_->ShowAdjacentCard(forward);
}
