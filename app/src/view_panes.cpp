#include "app/view_panes.h"

#include "app/card_list_host.h"
#include "app/frame_commands.h"
#include "shell/main_frame.h"
#include "shell/panes.h"
#include "views/button_strip.h"
#include "views/card_list_view.h"
#include "views/folder_panel.h"

namespace {

// The strip as the main frame's backup status pane.
class ProgramButtonStrip : public CCardPressButtonView, public IBackupStatusView {
 public:
  ProgramButtonStrip(wxWindow* parent, CQXCARDDoc& doc)
      : CCardPressButtonView(parent, doc, MainFrameCommands()) {
    if (CMainFrame* f = CMainFrame::Instance()) f->SetBackupStatusView(this);
  }
  ~ProgramButtonStrip() override {
    if (CMainFrame* f = CMainFrame::Instance()) f->SetBackupStatusView(nullptr);
  }
  void OnBackupStatus(const BackupStatusCopy& status) override {
    CCardPressButtonView::OnBackupStatus(status);
  }
};

}  // namespace

void RegisterViewPanes() {
  RegisterPane(PaneKind::kButtonStrip, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return new ProgramButtonStrip(parent, doc);
  });
  RegisterPane(PaneKind::kFolderPanel, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return new CCardsOptionView(parent, doc, MainFrameCommands());
  });
  RegisterPane(PaneKind::kBrowseLayout, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return CreateCardListPane(parent, doc, MakeMainFrameCardListHost(doc));
  });
}
