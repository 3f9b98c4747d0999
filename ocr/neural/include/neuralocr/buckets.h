#pragma once
// The input sizes of the line model: a line is scaled to the model's height and padded on the
// right to an input width; a line wider than the widest input is cut between characters. The
// graph runs at any multiple of the model's 8 columns a frame and its time grows with the width,
// so a line is padded only to the next such multiple that leaves it two blank frames. Lines
// padded to the very next multiple read a few characters worse (a Han character at the start of
// a small company line dropped); with two blank frames the benchmark's cards read about as well
// as with the wider fixed widths used before.
#include <vector>

namespace neuralocr {

constexpr int kInputHeight = 48;
constexpr int kWidthStep = 8;
// Short lines (names, titles) read the same at this width as at wider ones.
constexpr int kNarrowestBucket = 160;
constexpr int kWidestBucket = 960;
// The blank columns a line gets at least after its last column, within kWidestBucket.
constexpr int kTrailingBlank = 2 * kWidthStep;

// The width of a width x height line scaled to kInputHeight rows, rounded up; at least 1.
// height must be above 0.
int ScaledWidth(int width, int height);

// The input width for a line of `scaledWidth` columns: the next multiple of kWidthStep from
// scaledWidth + kTrailingBlank, at least kNarrowestBucket and at most kWidestBucket; 0 when the
// line is wider than kWidestBucket.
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
// With `reach` above 0, the pieces of a line that doesn't fit leave room for `reach` columns
// more on either side (read with a piece from its neighbours, reach at most a quarter of the
// room); a line that fits is still one piece.
std::vector<Span> CutAtGaps(const std::vector<int>& ink, int height, int reach = 0);

}  // namespace neuralocr
