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
