#pragma once

// A rectangle of a status bar pane, right and bottom edges outside it.
struct PaneRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PaneRect&) const = default;
};

// Where the status bar's progress bar goes in `pane`: after the label and four blanks when
// there is a label, taking `sizePercent` of what remains from the left, a tenth of the pane's
// height left free above and below.
PaneRect PlaceProgressBar(PaneRect pane, int labelWidth, int blankWidth, bool hasLabel,
                          int sizePercent);
