/*
 * Cuts the pane down to the bar's rectangle: the label off the left, the unused share off the
 * right, then a tenth off top and bottom.
 */
#include "shell/progress_layout.h"

PaneRect PlaceProgressBar(PaneRect pane, int labelWidth, int blankWidth, bool hasLabel,
                          int sizePercent) {
  PaneRect r = pane;
  if (hasLabel) r.left += labelWidth + 4 * blankWidth;
  // Pane 0 to 200, label 40, blank 5, 50 percent: left is 60, 70 of the remaining 140 go, right is
  // 130.
  r.right -= (r.right - r.left) * (100 - sizePercent) / 100;
  // A label wider than the pane gives an empty bar, not a reversed one.
  if (r.right < r.left) r.right = r.left;
  const int tenth = (r.bottom - r.top) / 10;
  r.top += tenth;
  r.bottom -= tenth;
  return r;
}
