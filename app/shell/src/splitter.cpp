/*
 * Arranges child windows in a grid with bars between them and paints a border round each cell.
 * SetPane and the column and row setters only record wished sizes; RecalcLayout turns these into
 * current sizes, places the panes and repaints. Painting and hit testing read the current sizes,
 * so they follow the last RecalcLayout. CFixedSplitter adds dragging, which writes a new wished
 * size and lays out again, while CPlainSplitter only draws white outlines.
 */
#include "shell/splitter.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

CSplitterGrid::CSplitterGrid(wxWindow* parent, int rows, int cols, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      colInfo_(cols),
      rowInfo_(rows),
      panes_(static_cast<size_t>(rows * cols), nullptr) {
  Bind(wxEVT_PAINT, &CSplitterGrid::OnPaint, this);
  Bind(wxEVT_SIZE, &CSplitterGrid::OnSize, this);
}

void CSplitterGrid::SetPane(int row, int col, wxWindow* pane, const wxSize& initial) {
  // Panes are stored row by row: in a grid of 2 rows and 3 columns, row 1, column 2 is index 1 * 3
  // + 2 = 5. Row and column must lie inside the grid.
  panes_[row * Cols() + col] = pane;
  // The whole column and row share these sizes, so the last pane set in them decides; their
  // minimums stay as they were.
  colInfo_[col].ideal = initial.x;
  rowInfo_[row].ideal = initial.y;
}

wxWindow* CSplitterGrid::GetPane(int row, int col) const { return panes_[row * Cols() + col]; }

void CSplitterGrid::DeletePane(int row, int col) {
  // A reference to the slot, so that clearing it below makes RecalcLayout pass over the cell.
  wxWindow*& p = panes_[row * Cols() + col];
  if (p) p->Destroy();
  p = nullptr;
}

void CSplitterGrid::SetColumnInfo(int col, int ideal, int min) { colInfo_[col] = {ideal, min}; }
void CSplitterGrid::SetRowInfo(int row, int ideal, int min) { rowInfo_[row] = {ideal, min}; }

// Adds up the current widths and bars to the left, so it needs the sizes from a RecalcLayout.
int CSplitterGrid::ColumnStart(int col) const {
  int x = kBorder;
  for (int c = 0; c < col; ++c) x += colCur_[c] + kBar;
  return x;
}

int CSplitterGrid::RowStart(int row) const {
  int y = kBorder;
  for (int r = 0; r < row; ++r) y += rowCur_[r] + kBar;
  return y;
}

void CSplitterGrid::RecalcLayout() {
  const wxSize client = GetClientSize();
  colCur_ = FitSplitSizes(colInfo_, client.x - 2 * kBorder, kBar);
  rowCur_ = FitSplitSizes(rowInfo_, client.y - 2 * kBorder, kBar);
  for (int c = 0; c < Cols(); ++c) {
    for (int r = 0; r < Rows(); ++r) {
      wxWindow* pane = GetPane(r, c);
      if (!pane) continue;
      wxRect rect(ColumnStart(c), RowStart(r), colCur_[c], rowCur_[r]);
      // A pane squeezed to nothing is hidden, and the Show below brings it back once there is room
      // again.
      if (rect.width <= 0 || rect.height <= 0) {
        if (pane->IsShown()) pane->Hide();
        continue;
      }
      // A pane with its own edge, or a nested grid, covers the pane border.
      if (pane->GetWindowStyleFlag() & wxBORDER_SUNKEN || dynamic_cast<CSplitterGrid*>(pane))
        rect.Inflate(1);
      if (pane->GetRect() != rect) pane->SetSize(rect);
      if (!pane->IsShown()) pane->Show();
    }
  }
  Refresh();
}

// Sets at most one of col and row, leaving the other at -1. Columns are tested first, so where two
// bars cross the column bar wins. The last column and row have no bar after them, and before the
// first layout the size lists may be empty, hence the second loop condition.
bool CSplitterGrid::HitBar(const wxPoint& p, int& col, int& row) const {
  col = row = -1;
  for (int c = 0; c + 1 < Cols() && c < (int)colCur_.size(); ++c) {
    const int x = ColumnStart(c) + colCur_[c];
    if (p.x >= x && p.x < x + kBar) {
      col = c;
      return true;
    }
  }
  for (int r = 0; r + 1 < Rows() && r < (int)rowCur_.size(); ++r) {
    const int y = RowStart(r) + rowCur_[r];
    if (p.y >= y && p.y < y + kBar) {
      row = r;
      return true;
    }
  }
  return false;
}

void CSplitterGrid::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  DrawBackground(dc);
  for (int c = 0; c < Cols() && c < (int)colCur_.size(); ++c)
    for (int r = 0; r < Rows() && r < (int)rowCur_.size(); ++r)
      if (colCur_[c] > 0 && rowCur_[r] > 0)
        DrawPaneBorder(dc, wxRect(ColumnStart(c), RowStart(r), colCur_[c], rowCur_[r]));
}

void CSplitterGrid::OnSize(wxSizeEvent& event) {
  RecalcLayout();
  event.Skip();
}

CFixedSplitter::CFixedSplitter(wxWindow* parent, int rows, int cols, wxWindowID id)
    : CSplitterGrid(parent, rows, cols, id) {
  Bind(wxEVT_MOTION, &CFixedSplitter::OnMouse, this);
  Bind(wxEVT_LEFT_DOWN, &CFixedSplitter::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CFixedSplitter::OnMouse, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CFixedSplitter::OnCaptureLost, this);
}

void CFixedSplitter::DrawBackground(wxDC& dc) {
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  dc.SetBackground(wxBrush(face));
  dc.Clear();
}

void CFixedSplitter::DrawPaneBorder(wxDC& dc, const wxRect& r) {
  // The border lies one pixel outside the pane's cell, where a pane of exactly that size does not
  // cover it. Dark top and left edges with light bottom and right ones make the pane look sunken.
  const wxRect o = wxRect(r).Inflate(1);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.DrawLine(o.GetLeft(), o.GetTop(), o.GetRight(), o.GetTop());
  dc.DrawLine(o.GetLeft(), o.GetTop(), o.GetLeft(), o.GetBottom());
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
  // DrawLine leaves out its end point, so the extra pixel fills the bottom right corner.
  dc.DrawLine(o.GetLeft(), o.GetBottom(), o.GetRight() + 1, o.GetBottom());
  dc.DrawLine(o.GetRight(), o.GetTop(), o.GetRight(), o.GetBottom());
}

void CFixedSplitter::OnMouse(wxMouseEvent& event) {
  if (!dragEnabled_) {
    SetCursor(wxNullCursor);
    event.Skip();
    return;
  }
  const wxPoint p = event.GetPosition();
  if (event.LeftDown()) {
    int col, row;
    if (HitBar(p, col, row)) {
      dragCol_ = col;
      dragRow_ = row;
      // Capturing keeps the motion and release events coming when the pointer leaves the window
      // during a drag.
      CaptureMouse();
    }
  } else if (event.LeftUp()) {
    if (HasCapture()) ReleaseMouse();
    dragCol_ = dragRow_ = -1;
  } else if (event.Dragging() && (dragCol_ >= 0 || dragRow_ >= 0)) {
    if (dragCol_ >= 0) {
      SplitInfo info = ColumnInfo(dragCol_);
      // With the column starting at 100 and the pointer at 260 the wished width becomes 160; a
      // pointer left of the start gives 0. The setter overwrites both values, so the old minimum
      // is passed back in.
      SetColumnInfo(dragCol_, std::max(0, p.x - ColumnStart(dragCol_)), info.min);
    } else {
      SplitInfo info = RowInfo(dragRow_);
      SetRowInfo(dragRow_, std::max(0, p.y - RowStart(dragRow_)), info.min);
    }
    RecalcLayout();
  }
  int col, row;
  // During a drag the dragged bar decides the cursor, even if the pointer is no longer over it.
  if (dragCol_ >= 0 || (HitBar(p, col, row) && col >= 0))
    SetCursor(wxCursor(wxCURSOR_SIZEWE));
  else if (dragRow_ >= 0 || (HitBar(p, col, row) && row >= 0))
    SetCursor(wxCursor(wxCURSOR_SIZENS));
  else
    SetCursor(wxNullCursor);
}

// wxWidgets demands this handler from a window that captures the mouse. Forgetting the bar keeps
// later motion from continuing the drag.
void CFixedSplitter::OnCaptureLost(wxMouseCaptureLostEvent&) { dragCol_ = dragRow_ = -1; }

CPlainSplitter::CPlainSplitter(wxWindow* parent, int rows, int cols, wxWindowID id)
    : CSplitterGrid(parent, rows, cols, id) {}

void CPlainSplitter::DrawBackground(wxDC&) {}

void CPlainSplitter::DrawPaneBorder(wxDC& dc, const wxRect& r) {
  dc.SetPen(*wxWHITE_PEN);
  // Without the transparent brush the rectangle would be filled and not just outlined.
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(wxRect(r).Inflate(1));
}
