/*
 * Shares out the pixels in one pass from left to right, with `size` holding what is still left;
 * once it is 0, the remaining columns get 0.
 */
#include "shell/splitter_layout.h"

#include <climits>

std::vector<int> FitSplitSizes(const std::vector<SplitInfo>& infos, int size, int gap) {
  const int n = static_cast<int>(infos.size());
  std::vector<int> cur(n, 0);
  if (n == 0) return cur;
  if (size < 0) size = 0;
  for (int i = 0; i < n - 1; ++i) cur[i] = infos[i].ideal < infos[i].min ? 0 : infos[i].ideal;
  // Larger than any remainder, so the last column is cut to exactly what is left.
  cur[n - 1] = INT_MAX;

  for (int i = 0; i < n; ++i) {
    if (size == 0) {
      cur[i] = 0;
      continue;
    }
    if (size < infos[i].min && i != 0) {
      cur[i] = 0;
      cur[i - 1] += size + 2;
      size = 0;
    } else if (cur[i] == 0) {
      // too small to show
    } else if (size < cur[i]) {
      cur[i] = size;
      size = 0;
    } else {
      size -= cur[i];
    }
    if (i != n - 1) {
      if (size > gap) {
        size -= gap;
      } else {
        // Ideal 100, size 105, gap 6: 5 pixels remain, so the column grows to 105 and gives back
        // 4, ending at 101.
        cur[i] += size;
        if (cur[i] > gap - 2) cur[i] -= gap - 2;
        size = 0;
      }
    }
  }
  return cur;
}
