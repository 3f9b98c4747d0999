/*
 * Holds the browse and edit layouts side by side and shows one by giving the other no width. The
 * frame's mode decides which: each size event, real or sent by SwitchViewMode, asks for it and
 * lays the columns out again.
 */
#include "shell/main_view.h"

#include "shell/main_frame.h"
#include "shell/panes.h"
#include "shell/splitter.h"

CQXCARDView::CQXCARDView(wxWindow* parent, CQXCARDDoc& doc, CMainFrame& frame)
    : wxPanel(parent, wxID_ANY), doc_(doc), frame_(frame) {
  // Paired with RemoveView in the destructor, so the document keeps no pointer to a dead view.
  doc_.AddView(this);
  splitter_ = new CFixedSplitter(this, 1, 2);
  splitter_->SetPane(0, 0, CreatePane(PaneKind::kBrowseLayout, splitter_, doc_), wxSize(200, 200));
  splitter_->SetPane(0, 1, CreatePane(PaneKind::kEditLayout, splitter_, doc_), wxSize(200, 200));
  splitter_->RecalcLayout();
  splitter_->SetDragEnabled(false);
  Bind(wxEVT_SIZE, &CQXCARDView::OnSize, this);
}

CQXCARDView::~CQXCARDView() { doc_.RemoveView(this); }

wxWindow* CQXCARDView::BrowseLayout() const { return splitter_->GetPane(0, 0); }
wxWindow* CQXCARDView::EditLayout() const { return splitter_->GetPane(0, 1); }

void CQXCARDView::ShowBrowseLayout(bool browse) {
  if (doc_.Panes().Get(PaneRole::kFolderPanel)) {
    // The folder panel is made anew, so it reads its folders afresh. The old one may be the
    // window whose click got here: it is hidden now and destroyed once its handler is done.
    if (CFixedSplitter* left = frame_.LeftSplitter()) {
      // Emptied before the new panel is made, so the role does not go on naming the old one.
      doc_.Panes().Set(PaneRole::kFolderPanel, nullptr);
      wxWindow* old = left->GetPane(1, 0);
      left->SetPane(1, 0, CreatePane(PaneKind::kFolderPanel, left, doc_), wxSize(120, 120));
      left->RecalcLayout();
      if (old) {
        old->Hide();
        CallAfter([old] { old->Destroy(); });
      }
    }
  }
  const int wide = WideColumnWidth(GetClientSize().x, 100);
  // One column gets the full width and the other 0; both are set before the layout is
  // recalculated.
  splitter_->SetColumnInfo(browse ? 0 : 1, wide, 10);
  splitter_->SetColumnInfo(browse ? 1 : 0, 0, 0);
  splitter_->RecalcLayout();
}

void CQXCARDView::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (!splitter_) return;
  const wxSize client = GetClientSize();
  // Larger than the panel by 2 pixels on each side, which puts the splitter's border out of sight:
  // a client width of 800 gives 804, starting at -2.
  splitter_->SetSize(-2, -2, client.x + 4, client.y + 4);
  switch (frame_.ViewMode()) {
    case kModeEdit:
      ShowBrowseLayout(false);
      break;
    case kModeNewCard:
      ShowBrowseLayout(false);
      if (IEditLayout* edit = doc_.Panes().EditLayout()) edit->SetFormOnly(true);
      break;
    default:
      ShowBrowseLayout(true);
      break;
  }
}
