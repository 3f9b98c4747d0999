/*
 * Picks a cover name from a list, loads that picture, converts it to a toolkit bitmap and paints
 * it in a window of the same size. OnInitDialog has to run before the caller shows the window,
 * because it fills the bitmap the paint handler draws and sets the flag that PictureShown reports.
 * When the load fails, the flag is 0 and the window is hidden with no size.
 */
#include "ui/cover_dialog.h"

#include <filesystem>
#include <random>
#include <vector>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/time.h>

#include "plat/textconv.h"
#include "common/xml_document.h"
#include "imagelib/raster_image.h"

std::wstring PickCoverFile(unsigned seed) {
  const std::wstring fallback = L"cover.jpg";
  CXmlDocument xml;
  if (!xml.LoadFile(L"Start.xml")) return fallback;
  if (!xml.FindElement(L"start") || !xml.EnterElement()) return fallback;
  int count = 0;
  while (xml.FindElement(L"file")) ++count;
  if (count == 0) return fallback;
  std::minstd_rand generator(seed);
  // The remainder keeps k between 0 and count - 1: with 3 entries and a draw of 8, k is 2 and the
  // loop below stops at the third entry.
  const int k = static_cast<int>(generator() % static_cast<unsigned>(count));
  // Counting ran past the last entry, so the search must restart from the first sibling.
  xml.RewindSiblings();
  for (int i = 0; i <= k; ++i) xml.FindElement(L"file");
  return xml.GetText();
}

CCoverDialog::CCoverDialog(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(281, 163),
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP) {
  Bind(wxEVT_PAINT, &CCoverDialog::OnPaint, this);
}

int CCoverDialog::OnInitDialog() {
  const std::filesystem::path path =
      std::filesystem::current_path() /
      plat::WideToUtf8(PickCoverFile(static_cast<unsigned>(wxGetLocalTimeMillis().GetLo())));
  CRasterImage picture;
  picture.LoadFile(path.wstring());
  if (picture.IsEmpty() || picture.width <= 0 || picture.height <= 0) {
    SetSize(0, 0, 0, 0);
    Hide();
    shown_ = 0;
    return 1;
  }
  // The picture as the window shows it: drawn into a 24-bit canvas, handed to the toolkit.
  imagecodec::Raster canvas;
  canvas.Create(picture.width, picture.height, 24, 96);
  picture.Draw(canvas, 0, 0, picture.width, picture.height);
  wxImage image(picture.width, picture.height, false);
  unsigned char* rgb = image.GetData();
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* bgr = canvas.Row(y);
    for (int x = 0; x < picture.width; ++x, rgb += 3) {
      // Canvas rows hold blue, green, red; wxImage wants red, green, blue, so the outer two bytes
      // swap.
      rgb[0] = bgr[3 * x + 2];
      rgb[1] = bgr[3 * x + 1];
      rgb[2] = bgr[3 * x];
    }
  }
  picture_ = wxBitmap(image);
  SetSize(0, 0, picture.width, picture.height);
  SetClientSize(picture.width, picture.height);
  Centre(wxBOTH);
  shown_ = 1;
  return 1;
}

void CCoverDialog::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0);
}
