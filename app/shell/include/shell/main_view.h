#pragma once
#include <wx/panel.h>

#include "shell/document.h"

class CFixedSplitter;
class CMainFrame;

// The card column: a two-column splitter with the browse layout on the left and the edit layout
// on the right, one of them at full width.
class CQXCARDView : public wxPanel, public IDocView {
 public:
  CQXCARDView(wxWindow* parent, CQXCARDDoc& doc, CMainFrame& frame);
  ~CQXCARDView() override;

  // TRUE gives the browse layout the whole width, FALSE the edit layout.
  void ShowBrowseLayout(bool browse);
  void OnUpdate(int) override {}

  CFixedSplitter* Splitter() const { return splitter_; }
  wxWindow* BrowseLayout() const;
  wxWindow* EditLayout() const;

 private:
  void OnSize(wxSizeEvent& event);
  CQXCARDDoc& doc_;
  CMainFrame& frame_;
  CFixedSplitter* splitter_ = nullptr;
};
