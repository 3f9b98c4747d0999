#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include "imagelib/raster_image.h"
#include "imagelib/wx_draw.h"

namespace {

// The canvas reaches the device context where it was asked to go, with its colours.
TEST(WxDraw, ImageLandsInTheDestinationRectangle) {
  int argc = 1;
  char name[] = "wx_draw_test";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp());
  ASSERT_TRUE(wxEntryStart(argc, argv));
  CRasterImage bits;
  ASSERT_EQ(bits.Create(8, 8, 1, 300), 1);
  for (int y = 0; y < 8; ++y) bits.Row(y)[0] = 0xF0;  // left half ink
  wxBitmap target(40, 20, 24);
  {
    wxMemoryDC dc(target);
    dc.SetBackground(*wxBLUE_BRUSH);
    dc.Clear();
    EXPECT_EQ(DrawOnDC(bits, dc, 10, 2, 16, 16), 0);
    CRasterImage empty;
    EXPECT_EQ(DrawOnDC(empty, dc, 0, 0, 5, 5), -1);
  }
  wxImage shot = target.ConvertToImage();
  EXPECT_EQ(shot.GetRed(12, 5), 0);      // ink
  EXPECT_EQ(shot.GetBlue(12, 5), 0);
  EXPECT_EQ(shot.GetRed(22, 5), 255);    // paper
  EXPECT_EQ(shot.GetGreen(22, 5), 255);
  EXPECT_EQ(shot.GetRed(5, 5), 0);       // outside: the blue background
  EXPECT_EQ(shot.GetBlue(5, 5), 255);
  wxEntryCleanup();
}

}  // namespace
