#pragma once
#include <vector>

// The wanted size of one column (or row) of a splitter grid.
struct SplitInfo {
  int ideal = 0;
  int min = 0;
};

// Fits the columns of a splitter into `size` pixels with `gap` pixels between two of them:
// every column but the last starts at its ideal size (0 when the ideal is below its minimum)
// and the last takes the rest; a column for which nothing is left gets 0; a later column whose
// minimum exceeds what is left gets 0 and the previous one receives the rest plus 2; a column
// larger than what is left is cut to it; after each column but the last the gap is taken off
// when more than the gap remains, else the column receives the rest and gives back gap - 2
// when it is then wider than that.
std::vector<int> FitSplitSizes(const std::vector<SplitInfo>& infos, int size, int gap);
