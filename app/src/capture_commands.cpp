/*
 * Ties the main window's capture command to the capture dialog, and the thread event of a finished
 * capture to the import that stores its card. The command leaves the recycle bin before the dialog
 * opens. The import runs later and takes whichever folder the document has current at that moment,
 * so switching folders between the two decides where the card goes.
 */
#include "app/capture_commands.h"

#include "capimport/capture_import.h"
#include "res/resources.h"
#include "shell/main_frame.h"
#include "ui/library_bindings.h"
#include "views/card_list_view.h"
#include "views/folder_panel.h"

namespace {

void OnCapture(CMainFrame& frame) {
  frame.SwitchViewMode(kModeBrowse);
  CQXCARDDoc& doc = frame.Document();
  if (doc.GetState().folderId == kFolderRecycleBin) {
    // The recycle bin takes no new cards: the default folder is shown first.
    if (IButtonStrip* strip = doc.Panes().ButtonStrip()) strip->EnableButton(kStripEditCardButton, false);
    CDocRequest request;
    request.kind = kReqChooseFolder;
    if (const IFolderList* folders = doc.Panes().FolderList())
      folders->FolderEntry(1, request.folderId, request.folderName);
    doc.ApplyRequest(request);
    if (auto* panel = dynamic_cast<CCardsOptionView*>(doc.Panes().Get(PaneRole::kFolderPanel)))
      panel->PanelItemClick(PanelItemRef{1, 0});
  }
  if (CapDoModalFn capDoModal = BoundCapDoModal()) capDoModal(&frame);
}

void ImportCaptureResult(CMainFrame& frame) {
  CQXCARDDoc& doc = frame.Document();
  const CCaptureImport::Result result = CCaptureImport(frame).Import(doc.GetState().folderId);
  // Any other outcome leaves both the document's folder and the list as they were.
  if (result.outcome != CCaptureImport::Outcome::kStored) return;
  // Set before the row is added, so the document already names the default folder when the list
  // takes the card.
  if (result.currentFolderToDefault) doc.SetCurrentFolderId(kFolderDefault);
  if (auto* list = dynamic_cast<CCardsExploreView*>(doc.Panes().Get(PaneRole::kCardList)))
    list->AddNewCard(result.card, true);
}

}  // namespace

void InstallCaptureCommands(CMainFrame& frame) {
  // Both lambdas hold the frame by reference, which works because they are bound to that same
  // frame and go with it.
  frame.Bind(wxEVT_MENU, [&frame](wxCommandEvent&) { OnCapture(frame); }, res::CommandId(res::kCmdCapture));
  frame.Bind(wxEVT_THREAD, [&frame](wxThreadEvent&) { ImportCaptureResult(frame); }, kMsgCaptureDone);
}
