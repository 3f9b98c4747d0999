#pragma once
// The owner-drawn panel of the folder column: a caption band, the folders, the recycle bin and
// "add a folder", and scroll buttons when the items don't fit.
#include <vector>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/window.h>

#include "shell/document.h"
#include "views/panel_layout.h"

class COfficeXPView : public wxWindow, public IDocView {
 public:
  COfficeXPView(wxWindow* parent, CQXCARDDoc& doc);
  ~COfficeXPView() override;

  void OnUpdate(int) override {}

  // Lays the panel out again from its client size (after items were added or removed).
  void LayoutPanel();
  PanelItemRef HitTestItem(int x, int y) const { return layout_.HitTest(x, y); }
  int FindItemById(int id) const { return layout_.FindItemById(id); }

  const PanelLayout& Panel() const { return layout_; }
  PanelItemRef HotItem() const { return hot_; }
  PanelItemRef SelectedItem() const { return selected_; }
  // Whether the hot item is drawn underlined.
  bool HotUnderlined() const { return hotUnderlined_; }

  // A click on an item, as the panel sends it to itself after the button is released: the
  // edit-card button goes off, a folder other than the shown one is asked of the document, and
  // OnItemClicked follows for either group.
  void PanelItemClick(PanelItemRef item);

  static const wxColour kBackground;
  static const wxColour kSelectedText;
  static const wxColour kItemText;

 protected:
  virtual void OnItemClicked(PanelItemRef) {}
  virtual void OnItemRightClicked(PanelItemRef) {}

  PanelLayout layout_;
  PanelItemRef selected_{1, 0};
  CQXCARDDoc& doc_;

 private:
  PanelRect ClientRect() const;
  wxRect ToRect(const PanelRect& r) const { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  // The item drawn for `ref`: a hot index past the end of the folders is drawn as the last.
  PanelItemRef Drawn(PanelItemRef ref) const;
  void RefreshItem(PanelItemRef ref);
  void DrawItems(wxDC& dc, int group);
  void DrawGroupHeader(wxDC& dc, int group);
  void DrawScrollButton(wxDC& dc, bool up, bool hot);
  void DrawCaption(wxDC& dc);

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnMouseLeave(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnWheel(wxMouseEvent& event);

  std::wstring caption_;
  std::vector<wxBitmap> firstIcons_, secondIcons_, arrows_;
  wxFont bold_, normal_, underlined_;
  PanelItemRef hot_{1, 0};
  bool hotUnderlined_ = false;
  int hotButton_ = 0;  // 1 up, 2 down
  bool layoutPending_ = true;
};
