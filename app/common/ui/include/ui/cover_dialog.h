#pragma once
#include <string>

#include <wx/bitmap.h>
#include <wx/frame.h>

// The name of the cover picture to show at start-up: one of the `file` entries of Start.xml in
// the current folder, drawn with a generator seeded by `seed`; "cover.jpg" without a list.
std::wstring PickCoverFile(unsigned seed);

// The borderless start-up window that shows the cover picture at its own size, centred. A
// picture that can't be loaded leaves an empty window that is never shown; no message.
class CCoverDialog : public wxFrame {
 public:
  explicit CCoverDialog(wxWindow* parent = nullptr);
  // Picks and loads the picture and sizes the window; 1.
  int OnInitDialog();
  bool PictureShown() const { return shown_ != 0; }

 private:
  void OnPaint(wxPaintEvent& event);
  wxBitmap picture_;
  int shown_ = 0;
};
