/*
 * Keeps one bitmap and paints it onto device contexts in several ways. The pixels come from a
 * decoded picture file or from an empty surface made to match a context; both paths release the
 * old bitmap first, so a failure leaves the object empty. The stored width and height are set only
 * after success and serve as the validity test that the drawing methods make before they touch the
 * bitmap. Plain, stretched and tiled drawing copy through a temporary memory context, while
 * transparent drawing works on a masked part.
 */
#include "skinbitmap/skin_bitmap.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "imagecodec/codec.h"
#include "plat/textconv.h"

CSkinBitmap::CSkinBitmap(const std::wstring& path) {
  if (!path.empty()) LoadPictureFile(path);
}

int CSkinBitmap::Release() {
  bitmap_ = wxBitmap();
  width_ = height_ = 0;
  return 1;
}

int CSkinBitmap::LoadPictureFile(const std::wstring& path) {
  Release();
  imagecodec::Raster decoded;
  imagecodec::Raster bgr;
  if (!imagecodec::DecodeFile(plat::WideToUtf8(path), decoded) || decoded.width <= 0 || decoded.height <= 0 ||
      !imagecodec::ScaleToBgr(decoded, decoded.width, decoded.height, bgr))
    return 0;
  // The false skips clearing the new image, since the loops below write every byte of it.
  wxImage image(bgr.width, bgr.height, false);
  unsigned char* rgb = image.GetData();
  for (int y = 0; y < bgr.height; ++y) {
    const uint8_t* row = bgr.Row(y);
    for (int x = 0; x < bgr.width; ++x, rgb += 3) {
      // The codec delivers blue, green, red and wxImage wants red, green, blue, so the outer two
      // bytes change places.
      rgb[0] = row[3 * x + 2];
      rgb[1] = row[3 * x + 1];
      rgb[2] = row[3 * x];
    }
  }
  bitmap_ = wxBitmap(image, 24);
  // Release returns 1, so the comma drops that value and the failure is reported as 0.
  if (!bitmap_.IsOk()) return Release(), 0;
  width_ = bitmap_.GetWidth();
  height_ = bitmap_.GetHeight();
  return 1;
}

int CSkinBitmap::CreateCompatible(wxDC& dc, int width, int height) {
  Release();
  if (width <= 0 || height <= 0 || !bitmap_.Create(width, height, dc)) return 0;
  width_ = width;
  height_ = height;
  return 1;
}

wxRect CSkinBitmap::GetRect() {
  if (bitmap_.IsOk()) {
    width_ = bitmap_.GetWidth();
    height_ = bitmap_.GetHeight();
  }
  rect_ = wxRect(0, 0, width_, height_);
  return rect_;
}

int CSkinBitmap::Draw(wxDC& dest, int x, int y, int width, int height, int srcX, int srcY) {
  if (!IsValid()) return 0;
  wxMemoryDC source(bitmap_);
  if (!source.IsOk()) return 0;
  dest.Blit(x, y, width ? width : width_, height ? height : height_, &source, std::max(srcX, 0),
            std::max(srcY, 0), wxCOPY);
  return 1;
}

void CSkinBitmap::DrawStretched(wxDC* dest, const wxRect& rect) {
  if (!dest || !IsValid()) return;
  wxMemoryDC source(bitmap_);
  dest->StretchBlit(rect.x, rect.y, rect.width, rect.height, &source, 0, 0, width_, height_, wxCOPY);
}

int CSkinBitmap::DrawTiled(wxDC& dest, const wxRect& source, const wxRect& destination) {
  if (!IsValid() || source.width <= 0 || source.height <= 0) return 0;
  wxMemoryDC from(bitmap_);
  // Rounded up so that a partial tile still counts: a width of 5 with tiles of 2 gives (5 + 1) / 2
  // = 3 columns.
  const int columns = (destination.width + source.width - 1) / source.width;
  const int rows = (destination.height + source.height - 1) / source.height;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      const int x = std::max(destination.x + i * source.width, 0);
      const int y = std::max(destination.y + j * source.height, 0);
      // GetRight is the last pixel inside the rectangle, so adding 1 gives the edge; the third
      // tile of that example is cut to 1 pixel.
      const int w = std::min(source.width, destination.GetRight() + 1 - x);
      const int h = std::min(source.height, destination.GetBottom() + 1 - y);
      if (w > 0 && h > 0) dest.Blit(x, y, w, h, &from, source.x, source.y, wxCOPY);
    }
  }
  return 1;
}

int CSkinBitmap::DrawTransparent(wxDC& dest, int x, int y, const wxColour& transparent) {
  return DrawTransparent(dest, x, y, transparent, wxRect(0, 0, width_, height_));
}

int CSkinBitmap::DrawTransparent(wxDC& dest, int x, int y, const wxColour& transparent,
                                 const wxRect& source) {
  if (!IsValid()) return 0;
  // The mask keeps every pixel but those of the transparent colour.
  wxBitmap masked = bitmap_.GetSubBitmap(source.Intersect(wxRect(0, 0, width_, height_)));
  // The mask is set on the part taken out, which then owns it, so bitmap_ stays unmasked for the
  // other drawing methods.
  masked.SetMask(new wxMask(masked, transparent));
  dest.DrawBitmap(masked, x, y, true);
  return 1;
}

int CSkinBitmap::FillSolid(wxDC& dc, const wxRect& rect, const wxColour& colour) {
  dc.SetBrush(wxBrush(colour));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  dc.SetBrush(wxNullBrush);
  dc.SetPen(wxNullPen);
  return 1;
}

// The reference returned is to region_, so the next call changes what an earlier caller still
// holds.
const wxRegion& CSkinBitmap::MakeRegion(const wxColour& colour) {
  if (width_ < 1 || height_ < 1) GetRect();
  region_ = IsValid() ? wxRegion(bitmap_, colour) : wxRegion(wxRect(0, 0, width_, height_));
  return region_;
}
