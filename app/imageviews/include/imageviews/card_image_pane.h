#pragma once
// The card image pane of the browse layout: the current card's front image, or front and back
// side by side, fitted on a silver background. A double-click opens the browse dialog on that
// side through the card list. The copy of a card image to the clipboard lives here too.
#include <filesystem>
#include <string>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "imagelib/raster_image.h"
#include "imageviews/image_geometry.h"
#include "imageviews/image_views.h"
#include "shell/document.h"

// Puts the image of `path` (a stored card image, scrambled or plain) on the clipboard as a
// 640 x 400 bitmap stamped with the data folder's mark.bmp (the image alone when the mark
// can't be read). False when the image can't be read or the clipboard can't be opened.
bool CopyCardImageToClipboard(const std::wstring& dataFolder, const std::filesystem::path& path);

class CCardImageView : public wxWindow, public IDocView {
 public:
  CCardImageView(wxWindow* parent, CQXCARDDoc& doc, IImageViewHost& host);
  ~CCardImageView() override;

  // Hints 2, 4, 6 and 11 show the document's current card; others change nothing.
  void OnUpdate(int hint) override;
  bool CopyImageToClipboard(const std::filesystem::path& path) {
    return CopyCardImageToClipboard(host_.DataFolder(), path);
  }

  // Double-clicks at a client point: the left one only while the card has a front image.
  void LeftDoubleClick(wxPoint p);
  void RightDoubleClick(wxPoint p);

  const imageviews::IRect& FrontRect() const { return rectFront_; }
  const imageviews::IRect& BackRect() const { return rectBack_; }
  bool HasImage() const { return hasImage_; }
  // Loads of stored files so far (drawing reuses what it loaded).
  int Loads() const { return loads_; }

 private:
  struct Side {
    CRasterImage image;
    wxBitmap shown;
    wxSize shownSize;
    bool stale = true;  // the file may have changed since it was loaded
  };
  void OnPaint(wxPaintEvent& event);
  // The side's image of the card, loaded when it is not the file the side holds; false when
  // there is none.
  bool LoadSide(Side& side, const std::wstring& name);
  void DrawSide(wxDC& dc, Side& side, const imageviews::IRect& area, int offset, imageviews::IRect& hit);
  void Browse(wxPoint p);

  CQXCARDDoc& doc_;
  IImageViewHost& host_;
  CCardRecord card_;
  bool hasImage_ = false;
  Side front_, back_;
  imageviews::IRect rectFront_, rectBack_;
  int loads_ = 0;
};
