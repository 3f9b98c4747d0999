#include "ui/cover_dialog.h"

#include <filesystem>
#include <random>
#include <vector>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/time.h>

#include "plat/textconv.h"
#include "ui/xml_seam.h"

std::wstring PickCoverFile(unsigned seed) {
  const std::wstring fallback = L"cover.jpg";
  ConfigXml xml;
  if (!xml.LoadFile(L"Start.xml")) return fallback;
  if (!xml.FindElement(L"start") || !xml.EnterElement()) return fallback;
  int count = 0;
  while (xml.FindElement(L"file")) ++count;
  if (count == 0) return fallback;
  std::minstd_rand generator(seed);
  const int k = static_cast<int>(generator() % static_cast<unsigned>(count));
  ConfigXml again;
  again.LoadFile(L"Start.xml");
  again.FindElement(L"start");
  again.EnterElement();
  for (int i = 0; i <= k; ++i) again.FindElement(L"file");
  return again.GetText();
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
  wxImage image;
  {
    wxLogNull quiet;
    if (std::filesystem::is_regular_file(path)) image.LoadFile(wxString(path.string()));
  }
  if (!image.IsOk()) {
    SetSize(0, 0, 0, 0);
    shown_ = 0;
    return 1;
  }
  picture_ = wxBitmap(image);
  SetSize(0, 0, image.GetWidth(), image.GetHeight());
  SetClientSize(image.GetWidth(), image.GetHeight());
  Centre(wxBOTH);
  shown_ = 1;
  return 1;
}

void CCoverDialog::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0);
}
