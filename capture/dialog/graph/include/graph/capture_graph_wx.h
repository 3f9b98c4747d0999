#pragma once
// The capture graph with its windows: the preview child that paints the latest frame inside a
// panel, and the camera's property and format pages.
#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <vector>

#include "graph/capture_graph.h"

namespace capture {

// A preview child of a panel: paints the graph's latest frame, scaled to its own size, on a
// main-thread timer. The capture thread only hands over copies.
class CVideoWindow : public wxWindow {
 public:
  CVideoWindow(wxWindow* panel, CCaptureGraphCore& graph);
  ~CVideoWindow() override;
  // Takes the latest frame and repaints; false when there was none.
  bool Pull();
  // Black bands of these heights over the top and the bottom of the picture (the rows a
  // cropped still loses); 0 for none.
  void SetCoverBands(int top, int bottom);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnTimer(wxTimerEvent& event);

  CCaptureGraphCore& graph_;
  wxTimer timer_;
  camera::Frame frame_;
  std::vector<uint8_t> rgb_;
  wxSize scaledSize_;
  wxBitmap bitmap_;
  int coverTop_ = 0;
  int coverBottom_ = 0;
};

class CCaptureGraph : public CCaptureGraphCore {
 public:
  ~CCaptureGraph() override;
  // Puts the preview into the panel (filling its width, centred vertically) and shows it.
  // -1 and the graph released when there is no camera.
  int AttachVideoWindow(wxWindow* panel);
  // Moves the preview into another panel without restarting; -1 without a preview.
  int MoveVideoWindow(wxWindow* panel);
  // The format page: a choice of the camera's sizes; the chosen one is applied.
  int ChangeResolution(wxWindow* owner);
  // The camera's property page: the image-file camera's folder, the power-line frequency.
  int ShowCameraPropertyPages(wxWindow* owner);
  CVideoWindow* VideoWindow() const { return video_; }

 protected:
  void ReleaseVideoWindow() override;

 private:
  void Place(wxWindow* panel);
  CVideoWindow* video_ = nullptr;
};

}  // namespace capture
