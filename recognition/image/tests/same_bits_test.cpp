// The main program's image and the recognition front end's binarise through one dispatch.
#include <gtest/gtest.h>

#include <vector>

#include "imagelib/raster_image.h"
#include "recogimage/recog_image.h"

namespace {

// A grey page of the size with every pixel from the generator.
template <class F>
CRasterImage GreyPage(int w, int h, F value) {
  CRasterImage im;
  EXPECT_EQ(im.Create(w, h, 8, 200), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.Row(y)[x] = static_cast<uint8_t>(value(x, y));
  return im;
}

// The main program's image and the recognition front end's give the same bits for every method,
// in place and into a target; the methods that find ink find it on a page of lines.
TEST(Binarize, EveryMethodGivesTheFrontEndsBits) {
  CRasterImage page = GreyPage(260, 240, [](int x, int y) {
    const bool ink = (x % 37 == 5) || (y % 23 < 3 && x > 20 && x < 230) || (x + y) % 97 == 0;
    return ink ? 30 + (x * y) % 40 : 200 + (x + 3 * y) % 50;
  });
  CRecogImage recog;
  ASSERT_EQ(recog.CopyFrom(page), 1);
  for (int method = -1; method <= 7; ++method) {
    SCOPED_TRACE(method);
    CRasterImage mine, mineInPlace(page);
    CRecogImage theirs, theirsInPlace(recog);
    EXPECT_EQ(page.Binarize(&mine, method), 1);
    EXPECT_EQ(recog.Binarise(&theirs, method), 1);
    mineInPlace.Binarize(nullptr, method);
    theirsInPlace.Binarise(nullptr, method);
    ASSERT_EQ(mine.bitsPerPixel, 1);
    EXPECT_EQ(mine.pixels, theirs.pixels);
    EXPECT_EQ(mineInPlace.pixels, theirsInPlace.pixels);
    EXPECT_EQ(mineInPlace.pixels, mine.pixels);
    const bool blank = mine.pixels == std::vector<uint8_t>(mine.pixels.size(), 0);
    EXPECT_EQ(blank, method < 0 || method == 3 || method == 4 || method == 7);
  }
}

}  // namespace
