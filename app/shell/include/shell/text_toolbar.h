#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "shell/tool_layout.h"

// The main window's tool bar: text buttons beside their pictures, all as wide as the widest and
// 35 pixels high (LayoutToolBar), an optional drop-down arrow, and gaps that controls are placed
// over. Drawn in its paint handler only; hover and press repaint the button's rectangle. A click
// sends wxEVT_TOOL with the button's id, a click on the arrow wxEVT_TOOL_DROPDOWN; both travel up
// to the frame. Enable state comes from wxEVT_UPDATE_UI handlers as with the toolkit's bars.
class CTextToolBar : public wxWindow {
 public:
  explicit CTextToolBar(wxWindow* parent);

  // Appends a button or a gap; Realize lays the bar out again afterwards.
  void AddTool(int id, const wxString& text, const wxBitmap& bitmap, bool dropDown = false);
  void AddGap(int id, int width);
  // Measures every button and lays the bar out; called after adding tools or changing texts.
  void Realize();

  void SetToolText(int id, const wxString& text);
  wxString GetToolText(int id) const;
  void EnableTool(int id, bool enable);
  bool IsToolEnabled(int id) const;
  // The slot of `id` in bar coordinates; an empty rectangle for an unknown id.
  wxRect GetToolRect(int id) const;
  int ButtonWidth() const { return layout_.buttonWidth; }

  void UpdateWindowUI(long flags = wxUPDATE_UI_NONE) override;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  struct Tool {
    int id = 0;
    ToolKind kind = ToolKind::kButton;
    wxString text;
    wxBitmap bitmap;
    int gapWidth = 0;
    bool enabled = true;
  };

  int HitTest(const wxPoint& at) const;
  void RefreshTool(int index);
  void SetHot(int index);
  void OnPaint(wxPaintEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  std::vector<Tool> tools_;
  ToolBarLayout layout_;
  int hot_ = -1;
  int pressed_ = -1;
  bool pressedArrow_ = false;
};
