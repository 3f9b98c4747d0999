/*
 * Paints a raster image on a wxWidgets device context by drawing it into a temporary 24-bit
 * canvas, which Blit converts to a bitmap and puts at the wanted position.
 */
#include "imagelib/wx_draw.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

#include "imagelib/raster_image.h"

namespace {

void Blit(const imagecodec::Raster& canvas, wxDC& dc, int x, int y) {
  // The pixels need no clearing because the loops fill them all.
  wxImage image(canvas.width, canvas.height, false);
  unsigned char* rgb = image.GetData();
  for (int row = 0; row < canvas.height; ++row) {
    const uint8_t* s = canvas.Row(row);
    for (int col = 0; col < canvas.width; ++col, rgb += 3) {
      // The canvas stores blue first and wxImage red first, so the outer bytes swap.
      rgb[0] = s[3 * col + 2];
      rgb[1] = s[3 * col + 1];
      rgb[2] = s[3 * col];
    }
  }
  dc.DrawBitmap(wxBitmap(image), x, y, false);
}

}  // namespace

int DrawOnDC(const CRasterImageCore& image, wxDC& dc, int x, int y, int width, int height) {
  // An empty image gives -1 here but 0 in DrawRectOnDC.
  if (image.IsEmpty()) return -1;
  imagecodec::Raster canvas;
  if (width <= 0 || height <= 0 || !canvas.Create(width, height, 24, 0)) return 0;
  const int result = image.Draw(canvas, 0, 0, width, height);
  Blit(canvas, dc, x, y);
  return result;
}

int DrawRectOnDC(const CRasterImageCore& image, wxDC& dc, int x, int y, int width, int height, int left, int top,
                 int right, int bottom, unsigned colour0, unsigned colour1) {
  imagecodec::Raster canvas;
  if (image.IsEmpty() || width <= 0 || height <= 0 || !canvas.Create(width, height, 24, 0)) return 0;
  const int result = image.DrawRect(canvas, 0, 0, width, height, left, top, right, bottom, colour0, colour1);
  Blit(canvas, dc, x, y);
  return result;
}
