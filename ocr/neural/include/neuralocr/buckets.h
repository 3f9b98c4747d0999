#pragma once
// The input sizes of the line model: a line is scaled to the model's height and padded to the
// next of a few input widths; a line wider than the widest is cut between characters. The graph
// runs at any multiple of the model's 8 columns a frame; padding a line only to the next of those
// read a few fields worse on the benchmark's cards than these widths do. The narrow widths save
// time on short lines (names, titles), which read the same as at 320.
#include <array>
#include <vector>

namespace neuralocr {

constexpr int kInputHeight = 48;
constexpr int kWidthStep = 8;
constexpr std::array<int, 7> kBucketWidths{160, 240, 320, 480, 640, 800, 960};
constexpr int kNarrowestBucket = kBucketWidths.front();
constexpr int kWidestBucket = kBucketWidths.back();

// The width of a width x height line scaled to kInputHeight rows, rounded up; at least 1.
// height must be above 0.
int ScaledWidth(int width, int height);

// The narrowest of kBucketWidths that holds a line of `scaledWidth` columns; 0 when none does.
int BucketFor(int scaledWidth);

// Columns [begin, end) of a line.
struct Span {
  int begin = 0;
  int end = 0;
  bool operator==(const Span&) const = default;
};

// Cuts a line of `ink.size()` columns and `height` rows (ink[x] = black pixels in column x) into
// pieces that each fit kWidestBucket once scaled, never squeezing a piece. A line that fits
// is one piece. Otherwise the next piece starts among the last half of the columns the current one
// has room for: at the middle of the widest run of empty columns there (the later run on a tie),
// or, with no empty column there, at the column with the least ink (the later on a tie). Pieces
// are consecutive and cover every column. height must be above 0.
std::vector<Span> CutAtGaps(const std::vector<int>& ink, int height);

}  // namespace neuralocr
