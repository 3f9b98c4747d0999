#pragma once
// The program's owner-drawn push button: an icon beside its text, a raised edge while the
// pointer is over it, sunk while pressed, a second (or grey) icon while the pointer is away,
// and its colours per state from a table of six.
#include <array>
#include <string>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/window.h>

// Colour table indexes.
enum ImageButtonColour : int {
  kColourHotBack = 0,    // background while hovered or pressed
  kColourHotText = 1,    // text while hovered or pressed
  kColourBack = 2,       // background otherwise
  kColourText = 3,       // text otherwise
  kColourFocusBack = 4,  // background while focused
  kColourFocusText = 5,  // kept, not drawn
};

// Adds one amount to the three channels of `colour`: the offset, cut so that no channel leaves
// 0..255. 0 done; 5 for an offset outside -255..255 (the colour is kept).
int OffsetColour(wxColour& colour, int offset);

// The grey copy of a picture: every pixel that is not black becomes its grey value
// (0.299 R + 0.587 G + 0.114 B, the fraction cut off); black stays black, the mask stays.
wxImage GreyImage(const wxImage& image);

class CImageButton : public wxWindow {
 public:
  static constexpr int kGreyCopy = -2;

  CImageButton(wxWindow* parent, wxWindowID id, const wxString& text,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // The pointer-in picture and the pointer-out one: none (a null bitmap) or the grey copy of
  // the first (`greyCopy`). Repaints.
  void SetIcon(const wxBitmap& pointerIn, const wxBitmap& pointerOut = wxNullBitmap,
               bool greyCopy = false);
  // 0 done, 3 for an index above 5.
  int SetColor(int index, const wxColour& colour, bool repaint = true);
  // 0 done, 3 for an index above 5, 5 for an offset outside -255..255.
  int OffsetColor(int index, int offset, bool repaint = true);
  void SetTooltipText(const wxString& text, bool activate = true);

  const wxColour& Colour(int index) const { return colours_[static_cast<size_t>(index)]; }
  bool Hover() const { return hover_; }
  // The picture the button shows now.
  const wxBitmap& ShownIcon() const;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  wxSize DoGetBestSize() const override;

  std::array<wxColour, 6> colours_;
  wxBitmap in_, out_;
  bool hover_ = false;
  bool pressed_ = false;
};
