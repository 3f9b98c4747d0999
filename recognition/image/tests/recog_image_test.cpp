// The recognition front end's own operations: inverting a rectangle and counting ink.
#include <gtest/gtest.h>

#include "recogimage/recog_image.h"

namespace {

TEST(RecogImage, InvertRectAndCountInk) {
  CRecogImage page;
  page.Create(40, 12, 1, 300);
  int black = 0, white = 0;
  EXPECT_EQ(page.CountInk(&black, &white, 0, 3, 40, 6), 1);
  EXPECT_EQ(black, 0);
  EXPECT_EQ(white, 120);
  // A block grown by 5 pixels beyond the image is cut to it.
  EXPECT_EQ(page.InvertRect(nullptr, -5, -5, 10, 4), 1);
  black = 0;
  page.CountInk(&black, &white, -5, -5, 45, 17);
  EXPECT_EQ(black, 40);
  // With a target: the source and the target both end up inverted.
  CRecogImage target;
  EXPECT_EQ(page.InvertRect(&target, 0, 0, 0, 0), 1);
  EXPECT_EQ(target.pixels, page.pixels);
  black = 0;
  page.CountInk(&black, &white, 0, 0, 40, 12);
  EXPECT_EQ(black, 480 - 40);
  page.InvertRect(nullptr, 0, 0, 0, 0);
  page.InvertRect(nullptr, 0, 0, 10, 4);
  black = 0;
  page.CountInk(&black, &white, 0, 0, 40, 12);
  EXPECT_EQ(black, 0);
  CRecogImage empty;
  EXPECT_EQ(empty.InvertRect(nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(empty.InvertRect(&target, 0, 0, 0, 0), 0);
  black = 5;
  white = 5;
  EXPECT_EQ(empty.CountInk(&black, &white, 0, 0, 4, 4), 1);
  EXPECT_EQ(black, 5);
}

}  // namespace

// A photographed card of light type on dark, unevenly lit ground, binarised with `darkPaper`:
// the ground is ink all over, the type paper.
TEST(RecogImage, PhotographOfADarkCard) {
  CRecogImage grey;
  ASSERT_NE(grey.Create(256, 128, 8, 300), 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) grey.Row(y)[x] = static_cast<uint8_t>(30 + x / 3 + (x * 7 + y * 13) % 5);
  for (int y = 90; y < 104; ++y)  // a line of light strokes
    for (int x = 20; x < 236; ++x)
      if (x % 10 < 3) grey.Row(y)[x] = 220;
  CRecogImage bits;
  bits.CopyFrom(grey);
  ASSERT_EQ(bits.BinarisePhotograph(true), 1);
  ASSERT_EQ(bits.bitsPerPixel, 1);
  struct Case {
    int left, top, right, bottom;
    bool ink;
  } const cases[] = {
      {0, 0, 256, 60, true},     // the ground above the line
      {0, 110, 256, 128, true},  // and below it, to the edge
      {21, 93, 22, 100, false},  // inside a light stroke
      {231, 93, 232, 100, false},
  };
  for (const Case& c : cases) {
    int black = 0, white = 0;
    bits.CountInk(&black, &white, c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(black, c.ink ? (c.right - c.left) * (c.bottom - c.top) : 0) << c.left << "," << c.top;
  }
  CRecogImage empty;
  EXPECT_EQ(empty.BinarisePhotograph(true), 0);
}
