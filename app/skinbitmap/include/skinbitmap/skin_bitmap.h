#pragma once
// A bitmap for owner-drawn controls: loaded from a picture file through the program's image
// codec, drawn plainly, stretched, tiled or with one colour transparent, and turned into a
// window region of the pixels that are not of a given colour.
#include <string>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/region.h>

class wxDC;

class CSkinBitmap {
 public:
  CSkinBitmap() = default;
  // Loads the file when the path is not empty.
  explicit CSkinBitmap(const std::wstring& path);

  // Any picture the codec reads (BMP, JPEG, PNG, GIF, TIFF). 1 on success; 0 leaves the
  // bitmap empty.
  int LoadPictureFile(const std::wstring& path);
  // Empties the bitmap; 1.
  int Release();
  // A fresh bitmap of the size for drawing into; 0 when it can't be made.
  int CreateCompatible(wxDC& dc, int width, int height);
  bool IsValid() const { return width_ > 0 && height_ > 0; }
  // (0, 0, width, height).
  wxRect GetRect();
  const wxBitmap& Bitmap() const { return bitmap_; }

  // The bitmap from (srcX, srcY) (-1 is 0) at (x, y); a width or height of 0 is the bitmap's
  // own. 0 when there is nothing to draw.
  int Draw(wxDC& dest, int x, int y, int width = 0, int height = 0, int srcX = -1, int srcY = -1);
  int DrawAt(wxDC& dest, int x, int y) { return Draw(dest, x, y); }
  // The whole bitmap scaled into `rect`; nothing without a context.
  void DrawStretched(wxDC* dest, const wxRect& rect);
  // Tiles of `source` (a part of the bitmap) side by side over `destination`, cut at its right
  // and bottom edges. 0 when there is nothing to draw.
  int DrawTiled(wxDC& dest, const wxRect& source, const wxRect& destination);
  // The bitmap (or the part `source` of it) at (x, y), its pixels of `transparent` leaving the
  // destination as it was.
  int DrawTransparent(wxDC& dest, int x, int y, const wxColour& transparent);
  int DrawTransparent(wxDC& dest, int x, int y, const wxColour& transparent, const wxRect& source);
  int FillSolid(wxDC& dc, const wxRect& rect, const wxColour& colour);
  // The region of the pixels whose colour is not `colour`; kept in the object.
  const wxRegion& MakeRegion(const wxColour& colour);

 private:
  wxBitmap bitmap_;
  int width_ = 0;
  int height_ = 0;
  wxRegion region_;
  wxRect rect_;
};
