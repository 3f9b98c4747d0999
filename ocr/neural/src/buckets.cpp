#include "neuralocr/buckets.h"

#include <algorithm>

namespace neuralocr {

int ScaledWidth(int width, int height) {
  const long long scaled = (static_cast<long long>(width) * kInputHeight + height - 1) / height;
  return static_cast<int>(std::max(1LL, scaled));
}

int BucketFor(int scaledWidth) {
  if (scaledWidth > kWidestBucket) return 0;
  const int padded = (scaledWidth + kTrailingBlank + kWidthStep - 1) / kWidthStep * kWidthStep;
  return std::clamp(padded, kNarrowestBucket, kWidestBucket);
}

std::vector<Span> CutAtGaps(const std::vector<int>& ink, int height, int reach) {
  const int columns = static_cast<int>(ink.size());
  // The most columns a piece may have: its scaled width must stay within the widest bucket.
  int room = std::max(1, static_cast<int>(static_cast<long long>(kWidestBucket) * height /
                                          kInputHeight));
  if (columns > room) room -= 2 * std::clamp(reach, 0, room / 4);
  std::vector<Span> pieces;
  int begin = 0;
  while (columns - begin > room) {
    // The next piece starts at a column of [from, to), so that this one keeps at most `room`.
    const int from = begin + std::max(1, room / 2);
    const int to = begin + room;
    auto empty = [&](int x) { return ink[static_cast<size_t>(x)] == 0; };
    int cut = -1;
    int widest = 0;
    for (int x = from; x < to;) {
      if (!empty(x)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < to && empty(end)) ++end;
      if (end - x >= widest) {
        widest = end - x;
        cut = x + (end - x) / 2;
      }
      x = end;
    }
    if (cut < 0) {
      cut = from;
      for (int x = from; x < to; ++x)
        if (ink[static_cast<size_t>(x)] <= ink[static_cast<size_t>(cut)]) cut = x;
    }
    pieces.push_back({begin, cut});
    begin = cut;
  }
  if (begin < columns || pieces.empty()) pieces.push_back({begin, columns});
  return pieces;
}

}  // namespace neuralocr
