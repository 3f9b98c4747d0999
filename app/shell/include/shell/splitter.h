#pragma once
#include <vector>

#include <wx/window.h>

#include "shell/splitter_layout.h"

// A static grid of panes with fixed bars between them, laid out by the splitter fit rule.
// Panes are created as children of the grid and placed with SetPane.
class CSplitterGrid : public wxWindow {
 public:
  static constexpr int kBar = 5;     // width of a bar, and gap between two panes
  static constexpr int kBorder = 1;  // border around each pane

  CSplitterGrid(wxWindow* parent, int rows, int cols, wxWindowID id = wxID_ANY);

  int Rows() const { return static_cast<int>(rowInfo_.size()); }
  int Cols() const { return static_cast<int>(colInfo_.size()); }

  // Places `pane` (a child of this grid) at (row, col); the initial size becomes the column's
  // ideal width and the row's ideal height, as a created view's size does.
  void SetPane(int row, int col, wxWindow* pane, const wxSize& initial);
  wxWindow* GetPane(int row, int col) const;
  // Destroys the pane at (row, col) and leaves the cell empty.
  void DeletePane(int row, int col);

  void SetColumnInfo(int col, int ideal, int min);
  void SetRowInfo(int row, int ideal, int min);
  SplitInfo ColumnInfo(int col) const { return colInfo_[col]; }
  SplitInfo RowInfo(int row) const { return rowInfo_[row]; }
  // The widths (heights) the last layout gave.
  int ColumnWidth(int col) const { return col < (int)colCur_.size() ? colCur_[col] : 0; }
  int RowHeight(int row) const { return row < (int)rowCur_.size() ? rowCur_[row] : 0; }

  virtual void RecalcLayout();

 protected:
  // Draws the frame around one pane (the 1-pixel ring just outside `paneRect`).
  virtual void DrawPaneBorder(wxDC& dc, const wxRect& paneRect) = 0;
  virtual void DrawBackground(wxDC& dc) = 0;
  // Whether (x, y) lies on a vertical bar (sets col) or a horizontal bar (sets row).
  bool HitBar(const wxPoint& p, int& col, int& row) const;
  int ColumnStart(int col) const;
  int RowStart(int row) const;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);

  std::vector<SplitInfo> colInfo_, rowInfo_;
  std::vector<int> colCur_, rowCur_;
  std::vector<wxWindow*> panes_;  // row-major
};

// The splitter of the main frame and the main view: bars in the button face colour, sunken
// pane frames, bars the user can drag unless the owner locks them.
class CFixedSplitter : public CSplitterGrid {
 public:
  CFixedSplitter(wxWindow* parent, int rows, int cols, wxWindowID id = wxID_ANY);
  // Stores the drag flag; no layout, no repaint.
  void SetDragEnabled(bool enabled) { dragEnabled_ = enabled; }
  bool DragEnabled() const { return dragEnabled_; }

 protected:
  void DrawPaneBorder(wxDC& dc, const wxRect& paneRect) override;
  void DrawBackground(wxDC& dc) override;

 private:
  void OnMouse(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  bool dragEnabled_ = true;
  int dragCol_ = -1;
  int dragRow_ = -1;
};

// The splitter of the image rows: white pane frames, bars that never move and are never painted.
class CPlainSplitter : public CSplitterGrid {
 public:
  CPlainSplitter(wxWindow* parent, int rows, int cols, wxWindowID id = wxID_ANY);

 protected:
  void DrawPaneBorder(wxDC& dc, const wxRect& paneRect) override;
  void DrawBackground(wxDC& dc) override;
};
