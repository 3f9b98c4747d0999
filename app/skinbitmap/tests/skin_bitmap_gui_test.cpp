// The skin bitmap drawn on memory contexts: plain, from a source point, stretched, tiled,
// with a transparent colour, and its region.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "skinbitmap/skin_bitmap.h"
#include "temp_program_folder.h"

namespace {

const wxColour kMagenta(255, 0, 255);
const wxColour kRed(255, 0, 0);
const wxColour kBlue(0, 0, 255);

// A 4 x 3 picture: red, with a blue pixel at (1, 0) and magenta at (0, 2) and (3, 2).
std::wstring WritePicture(const TempProgramFolder& folder) {
  // Each colour sits at a known pixel, so the tests can follow it to its place on the canvas. PNG
  // keeps colours exactly, which the equality checks rely on, and saving it needs the image
  // handlers registered in main.
  wxImage image(4, 3);
  image.SetRGB(wxRect(0, 0, 4, 3), 255, 0, 0);
  image.SetRGB(1, 0, 0, 0, 255);
  image.SetRGB(0, 2, 255, 0, 255);
  image.SetRGB(3, 2, 255, 0, 255);
  const wxString path = wxString((folder / "skin.png").wstring());
  EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
  return path.ToStdWstring();
}

// A white surface to draw on, so a pixel that is still white was not touched. bitmap_ is declared
// before dc_ because the context is built on it.
class Canvas {
 public:
  Canvas(int w, int h) : bitmap_(w, h, 24), dc_(bitmap_) {
    dc_.SetBackground(*wxWHITE_BRUSH);
    dc_.Clear();
  }
  wxDC& Dc() { return dc_; }
  wxColour At(int x, int y) {
    wxColour c;
    dc_.GetPixel(x, y, &c);
    return c;
  }

 private:
  wxBitmap bitmap_;
  wxMemoryDC dc_;
};

TEST(SkinBitmapTest, LoadsThroughTheCodecAndFailsCleanly) {
  TempProgramFolder folder;
  CSkinBitmap skin(WritePicture(folder));
  ASSERT_TRUE(skin.IsValid());
  EXPECT_EQ(skin.GetRect(), wxRect(0, 0, 4, 3));
  folder.WriteFile("broken.png", "not a picture");
  // Loading over a valid picture shows that a failed load does not keep the old one.
  EXPECT_EQ(skin.LoadPictureFile((folder / "broken.png").wstring()), 0);
  EXPECT_FALSE(skin.IsValid());
  EXPECT_EQ(skin.LoadPictureFile((folder / "missing.bmp").wstring()), 0);
  Canvas canvas(8, 8);
  EXPECT_EQ(skin.Draw(canvas.Dc(), 0, 0), 0);
  EXPECT_EQ(canvas.At(0, 0), *wxWHITE);
  // The object is usable again after a failure; the new size replaces the empty one.
  EXPECT_EQ(skin.CreateCompatible(canvas.Dc(), 5, 2), 1);
  EXPECT_EQ(skin.GetRect(), wxRect(0, 0, 5, 2));
}

TEST(SkinBitmapTest, PlainSourcePointAndStretched) {
  TempProgramFolder folder;
  CSkinBitmap skin(WritePicture(folder));
  Canvas canvas(12, 12);
  ASSERT_EQ(skin.DrawAt(canvas.Dc(), 2, 3), 1);
  EXPECT_EQ(canvas.At(3, 3), kBlue);
  EXPECT_EQ(canvas.At(2, 5), kMagenta);
  EXPECT_EQ(canvas.At(6, 3), *wxWHITE) << "nothing beyond the bitmap";
  // From (1, 0), two pixels wide: blue then red.
  ASSERT_EQ(skin.Draw(canvas.Dc(), 8, 8, 2, 1, 1, 0), 1);
  EXPECT_EQ(canvas.At(8, 8), kBlue);
  EXPECT_EQ(canvas.At(9, 8), kRed);
  EXPECT_EQ(canvas.At(10, 8), *wxWHITE);
  // 16 x 12 is four times the picture each way, so source pixel (1, 0) covers x 4 to 7 and y 0 to
  // 3, and (0, 2) covers x 0 to 3 and y 8 to 11.
  Canvas big(16, 12);
  skin.DrawStretched(&big.Dc(), wxRect(0, 0, 16, 12));
  EXPECT_EQ(big.At(5, 1), kBlue) << "pixel (1, 0) becomes 4 x 4";
  EXPECT_EQ(big.At(1, 10), kMagenta);
  skin.DrawStretched(nullptr, wxRect(0, 0, 4, 4));
}

TEST(SkinBitmapTest, TilesAreCutAtTheDestinationEdges) {
  TempProgramFolder folder;
  CSkinBitmap skin(WritePicture(folder));
  Canvas canvas(12, 8);
  // Tiles of the top-left 2 x 1 part (red, blue) over 5 x 3 at (1, 1).
  ASSERT_EQ(skin.DrawTiled(canvas.Dc(), wxRect(0, 0, 2, 1), wxRect(1, 1, 5, 3)), 1);
  // Tiles start at x 1, 3 and 5, the last cut to its red half, so odd columns are red and even
  // ones blue in all three rows.
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 5; ++x) EXPECT_EQ(canvas.At(x, y), (x - 1) % 2 == 0 ? kRed : kBlue) << x << "," << y;
  EXPECT_EQ(canvas.At(6, 1), *wxWHITE);
  EXPECT_EQ(canvas.At(1, 4), *wxWHITE);
}

TEST(SkinBitmapTest, TransparentColourAndRegion) {
  TempProgramFolder folder;
  CSkinBitmap skin(WritePicture(folder));
  Canvas canvas(8, 8);
  // Everything moves by (1, 1): the magenta pixels (0, 2) and (3, 2) would land on (1, 3) and (4,
  // 3), and the blue one lands on (2, 1).
  ASSERT_EQ(skin.DrawTransparent(canvas.Dc(), 1, 1, kMagenta), 1);
  EXPECT_EQ(canvas.At(1, 3), *wxWHITE) << "magenta leaves the white";
  EXPECT_EQ(canvas.At(4, 3), *wxWHITE);
  EXPECT_EQ(canvas.At(2, 1), kBlue);
  EXPECT_EQ(canvas.At(2, 3), kRed);
  // A part of the bitmap: its bottom row from x = 2.
  ASSERT_EQ(skin.DrawTransparent(canvas.Dc(), 5, 6, kMagenta, wxRect(2, 2, 2, 1)), 1);
  EXPECT_EQ(canvas.At(5, 6), kRed);
  EXPECT_EQ(canvas.At(6, 6), *wxWHITE);

  const wxRegion& region = skin.MakeRegion(kMagenta);
  EXPECT_EQ(region.Contains(0, 0), wxInRegion);
  EXPECT_EQ(region.Contains(1, 2), wxInRegion);
  EXPECT_EQ(region.Contains(0, 2), wxOutRegion);
  EXPECT_EQ(region.Contains(3, 2), wxOutRegion);
  // The box is still the full picture, because leaving out two corner pixels empties no outer row
  // or column.
  EXPECT_EQ(region.GetBox(), wxRect(0, 0, 4, 3));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The application object must exist before wxEntryStart, and the toolkit must be running before
  // a test creates a bitmap or a context.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  // The result is kept so that the toolkit is shut down before the program returns it.
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
