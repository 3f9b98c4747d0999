/*
 * Registers the factories that build the views' panes, and holds the adapters through which those
 * views reach the main frame. The strip and the two layouts also announce themselves to the frame
 * when constructed and withdraw when destroyed, so the frame has no pointer or callback into a
 * view that is gone. The layouts build their image panes through the same registry, so those
 * factories have to be registered before a layout asks for them.
 */
#include "app/view_panes.h"

#include "app/card_list_host.h"
#include "app/frame_commands.h"
#include "imageviews/card_image_pane.h"
#include "imageviews/image_views.h"
#include "shell/main_frame.h"
#include "shell/panes.h"
#include "views/button_strip.h"
#include "views/card_detail_view.h"
#include "views/card_edit_view.h"
#include "views/card_list_view.h"
#include "views/folder_panel.h"
#include "views/thumbnail_save.h"

namespace {

// The strip as the main frame's backup status pane.
class ProgramButtonStrip : public CCardPressButtonView, public IBackupStatusView {
 public:
  // The frame gets the strip only in the body, after the base class is fully built and can take a
  // status.
  ProgramButtonStrip(wxWindow* parent, CQXCARDDoc& doc)
      : CCardPressButtonView(parent, doc, MainFrameCommands()) {
    if (CMainFrame* f = CMainFrame::Instance()) f->SetBackupStatusView(this);
  }
  ~ProgramButtonStrip() override {
    if (CMainFrame* f = CMainFrame::Instance()) f->SetBackupStatusView(nullptr);
  }
  void OnBackupStatus(const BackupStatusCopy& status) override {
    // The qualified name matters: a plain OnBackupStatus call would resolve to this override and
    // recurse.
    CCardPressButtonView::OnBackupStatus(status);
  }
};

// The edit form's view of the main frame.
class MainFrameEditHost : public ICardEditHost {
 public:
  // Direction 1 is the answer while there is no frame, for either side.
  int FrontDirection() const override { return Frame() ? Frame()->FrontDirection() : 1; }
  int BackDirection() const override { return Frame() ? Frame()->BackDirection() : 1; }
  // Without a frame the caller still gets a vector it can write to, but its content stays in this
  // host.
  std::vector<uint32_t>& RowsToDrop() override { return Frame() ? Frame()->rowsToDrop : spare_; }
  int TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos) override {
    return MainFrameCommands().TrackPopupMenu(menu, owner, screenPos);
  }

 private:
  static CMainFrame* Frame() { return CMainFrame::Instance(); }
  std::vector<uint32_t> spare_;
};

// The edit layout as the main frame's edit form.
class ProgramEditLayout : public CCardEditRightView {
 public:
  // The nested image pane is made by a callback, so the edit view does not depend on the class of
  // that pane. The document is captured by reference and has to outlive the layout.
  ProgramEditLayout(wxWindow* parent, CQXCARDDoc& doc)
      : CCardEditRightView(parent, doc, std::make_unique<MainFrameEditHost>(),
                           [&doc](wxWindow* p) { return CreatePane(PaneKind::kImageEdit, p, doc); }) {
    if (CMainFrame* f = CMainFrame::Instance()) f->SetEditForm(Form());
  }
  ~ProgramEditLayout() override {
    // Withdraws only its own form. If a second layout has registered its form before this one is
    // destroyed, the comparison fails and the newer form stays in place.
    if (CMainFrame* f = CMainFrame::Instance(); f && f->EditForm() == Form()) f->SetEditForm(nullptr);
  }
};

// The browse layout, whose card list holds the thumbnail list the frame saves at close.
class ProgramBrowseLayout : public CCardExploreRightView {
 public:
  // The card list gets its host here, and the image pane comes from the registry when the base
  // class calls the factory.
  ProgramBrowseLayout(wxWindow* parent, CQXCARDDoc& doc)
      : CCardExploreRightView(parent, doc, MakeMainFrameCardListHost(doc), [&doc](wxWindow* p) {
          return CreatePane(PaneKind::kCardImage, p, doc);
        }) {
    if (CMainFrame* f = CMainFrame::Instance()) {
      // The list, its thumbnails and the data folder are looked up when the frame calls the saver,
      // not now, so later changes to them are seen.
      f->SetThumbnailSaver([this, f] {
        CThumbnailSaveDialog wait(nullptr, CardList()->Thumbnails(), f->DataFolder());
        wait.Run();
      });
      // The frame passes the mode as a plain int; the cast turns it back into the list's enum.
      f->SetListColumnsReset([this](int mode) { CardList()->ResetColumns(static_cast<ViewMode>(mode)); });
    }
  }
  ~ProgramBrowseLayout() override {
    if (CMainFrame* f = CMainFrame::Instance()) {
      // Both callbacks captured this layout, so they are taken back while its card list still
      // exists.
      f->SetThumbnailSaver(nullptr);
      f->SetListColumnsReset(nullptr);
    }
  }
};

// The image views' view of the main frame.
class MainFrameImageHost : public IImageViewHost {
 public:
  std::wstring DataFolder() const override {
    if (CMainFrame* f = Frame()) return f->DataFolder();
    return GetCardDbHost().dataFolder;
  }
  int Direction(int side) const override {
    // Side 1 is the front and every other value counts as the back.
    if (CMainFrame* f = Frame()) return side == 1 ? f->FrontDirection() : f->BackDirection();
    return 1;
  }
  void SetDirection(int side, int direction) override {
    // SetDirections takes both sides at once, so the side not being changed is sent again with its
    // current value. With the front at 1, setting side 2 to 3 calls SetDirections(1, 3).
    if (CMainFrame* f = Frame())
      side == 1 ? f->SetDirections(direction, f->BackDirection()) : f->SetDirections(f->FrontDirection(), direction);
  }
  void SetImageCommandState(int rotateFront, int rotateBack, int scaleFront, int scaleBack, int previous,
                            int next) override {
    if (CMainFrame* f = Frame()) f->SetImageCommandState(rotateFront, rotateBack, scaleFront, scaleBack, previous, next);
  }
  int TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos) override {
    return MainFrameCommands().TrackPopupMenu(menu, owner, screenPos);
  }

 private:
  static CMainFrame* Frame() { return CMainFrame::Instance(); }
};

IImageViewHost& ImageHost() {
  // Built on first use and kept until the program ends, because the image views are handed a
  // reference to it.
  static MainFrameImageHost host;
  return host;
}

}  // namespace

void RegisterViewPanes() {
  RegisterPane(PaneKind::kCardImage, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    // The parent window owns the new view, as with any wxWidgets child, so nothing here deletes
    // it.
    return new CCardImageView(parent, doc, ImageHost());
  });
  RegisterPane(PaneKind::kImageEdit, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return new CImageEditView(parent, doc, ImageHost());
  });
  RegisterPane(PaneKind::kButtonStrip, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return new ProgramButtonStrip(parent, doc);
  });
  RegisterPane(PaneKind::kFolderPanel, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return new CCardsOptionView(parent, doc, MainFrameCommands());
  });
  RegisterPane(PaneKind::kBrowseLayout, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return new ProgramBrowseLayout(parent, doc);
  });
  RegisterPane(PaneKind::kEditLayout, [](wxWindow* parent, CQXCARDDoc& doc) -> wxWindow* {
    return new ProgramEditLayout(parent, doc);
  });
}
