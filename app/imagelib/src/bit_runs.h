#pragma once
// Helpers of the image library's 1-bit operations: scanning packed rows for runs, painting
// spans, the scanline fill and the run labelling shared by every component finder.
//
// Rows are packed eight pixels a byte, the leftmost in the most significant bit, a set bit is
// ink. Every helper reads only the bytes that hold the columns it is asked about.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imagecodec/raster.h"
#include "imagelib/components.h"

namespace imagelib_detail {

// The first column in [x, end) whose pixel is ink (wantInk) or paper; `end` when there is none.
inline int NextBit(const uint8_t* row, int x, int end, bool wantInk) {
  if (x >= end) return end;
  const uint8_t flip = wantInk ? 0x00 : 0xFF;
  int byte = x >> 3;
  uint8_t v = static_cast<uint8_t>((row[byte] ^ flip) & (0xFFu >> (x & 7)));
  if (v) {
    const int found = (byte << 3) + std::countl_zero(v);
    return found < end ? found : end;
  }
  const int lastByte = (end - 1) >> 3;
  ++byte;
  const uint64_t flip64 = wantInk ? 0 : ~uint64_t{0};
  while (byte + 8 <= lastByte + 1) {
    uint64_t w;
    std::memcpy(&w, row + byte, 8);
    w ^= flip64;
    if (w) {
      const int found = (byte << 3) + std::countl_zero(__builtin_bswap64(w));
      return found < end ? found : end;
    }
    byte += 8;
  }
  for (; byte <= lastByte; ++byte) {
    v = static_cast<uint8_t>(row[byte] ^ flip);
    if (v) {
      const int found = (byte << 3) + std::countl_zero(v);
      return found < end ? found : end;
    }
  }
  return end;
}

// The last column in [begin, x] whose pixel is ink (wantInk) or paper; begin - 1 when none.
inline int PrevBit(const uint8_t* row, int x, int begin, bool wantInk) {
  const uint8_t flip = wantInk ? 0x00 : 0xFF;
  while (x >= begin) {
    const int byte = x >> 3;
    const uint8_t v = static_cast<uint8_t>((row[byte] ^ flip) & (0xFF00u >> ((x & 7) + 1)));
    if (v) {
      const int found = (byte << 3) + 7 - std::countr_zero(v);
      return found >= begin ? found : begin - 1;
    }
    x = (byte << 3) - 1;
  }
  return begin - 1;
}

// Sets (ink) or clears the columns [x0, x1) of a row; the caller keeps them inside the row.
inline void PaintSpan(uint8_t* row, int x0, int x1, bool ink) {
  if (x0 >= x1) return;
  const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const uint8_t head = static_cast<uint8_t>(0xFFu >> (x0 & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFF00u >> (((x1 - 1) & 7) + 1));
  if (b0 == b1) {
    const uint8_t m = head & tail;
    row[b0] = ink ? (row[b0] | m) : (row[b0] & static_cast<uint8_t>(~m));
    return;
  }
  row[b0] = ink ? (row[b0] | head) : (row[b0] & static_cast<uint8_t>(~head));
  if (b1 > b0 + 1) std::memset(row + b0 + 1, ink ? 0xFF : 0x00, static_cast<size_t>(b1 - b0 - 1));
  row[b1] = ink ? (row[b1] | tail) : (row[b1] & static_cast<uint8_t>(~tail));
}

// Calls f(s, e) for every ink run [s, e) of the row inside [x0, x1), left to right.
template <class F>
inline void ForEachRun(const uint8_t* row, int x0, int x1, F&& f) {
  int x = x0;
  while (x < x1) {
    const int s = NextBit(row, x, x1, true);
    if (s >= x1) return;
    const int e = NextBit(row, s + 1, x1, false);
    f(s, e);
    x = e + 1;
  }
}

// The scanline fill: turns the 4- or 8-connected region of pixels that share the seed's value
// into the other value, keeping pending seeds on a stack. The callback, when given, sees every
// painted pixel (counter, x, y) left to right within each span. The seed must lie inside.
using PixelCallback = int (*)(int, int, int, int);
void FillFromSeed(imagecodec::Raster& image, int x, int y, bool eightConnected, PixelCallback callback,
                  int user);

// Labels the ink runs of a search rectangle 8-connected: a run touching runs of the row above
// (diagonally included) joins their components, two components meeting merge into the one
// met first (the lower index), and a record is appended for every run that touches nothing.
// Rows are fed one at a time: BeginRow, AddRun for each run left to right, then the next row.
// Records already in the list stay as they are; new ones are appended after them.
class RunLabeller {
 public:
  explicit RunLabeller(std::vector<ComponentRecord>& records) : records_(records), base_(records.size()) {}

  void BeginRow(int y) {
    prev_.swap(cur_);
    cur_.clear();
    prevAt_ = 0;
    y_ = y;
  }

  // Adds the run [s, e) of the current row; returns the index of the record it now belongs to.
  int AddRun(int s, int e) {
    int label = -1;
    // Runs of the row above that reach columns s - 1 .. e.
    while (prevAt_ < prev_.size() && prev_[prevAt_].e < s) ++prevAt_;
    for (size_t k = prevAt_; k < prev_.size() && prev_[k].s <= e; ++k) {
      const int other = Find(prev_[k].label);
      if (label < 0) {
        label = other;
        ComponentRecord& r = records_[static_cast<size_t>(label)];
        if (s < r.left) r.left = s;
        if (e > r.right) r.right = e;
        r.bottom = y_ + 1;
        r.pixelCount += e - s;
      } else if (other != label) {
        label = Merge(label, other);
      }
    }
    if (label < 0) {
      label = static_cast<int>(records_.size());
      ComponentRecord r;
      r.left = s;
      r.top = y_;
      r.right = e;
      r.bottom = y_ + 1;
      r.pixelCount = e - s;
      r.kind = 0;
      r.startX = s;
      r.startY = y_;
      records_.push_back(r);
      parent_.push_back(label);  // index label - base_
    }
    cur_.push_back({s, e, label});
    return label;
  }

  int Find(int i) {
    while (Parent(i) != i) {
      const int up = Parent(Parent(i));
      Parent(i) = up;
      i = up;
    }
    return i;
  }

  // Removes the merged records (kind 7) and sets every other kind to `finalKind`; when `renumber`
  // is given it receives, for every record index used while labelling, its new index.
  void Finish(uint8_t finalKind, std::vector<int>* renumber) {
    std::vector<int> newIndex(records_.size(), -1);
    size_t out = base_;
    for (size_t i = base_; i < records_.size(); ++i) {
      if (records_[i].kind == 7) continue;
      newIndex[i] = static_cast<int>(out);
      records_[out] = records_[i];
      records_[out].kind = finalKind;
      ++out;
    }
    if (renumber) {
      for (size_t i = base_; i < newIndex.size(); ++i) newIndex[i] = newIndex[static_cast<size_t>(Find(static_cast<int>(i)))];
      renumber->swap(newIndex);
    }
    records_.resize(out);
  }

 private:
  struct Run {
    int s, e, label;
  };

  // Merges two components; the lower index survives and keeps its start point.
  int Merge(int a, int b) {
    const int keep = a < b ? a : b, drop = a < b ? b : a;
    ComponentRecord& k = records_[static_cast<size_t>(keep)];
    ComponentRecord& d = records_[static_cast<size_t>(drop)];
    if (d.left < k.left) k.left = d.left;
    if (d.top < k.top) k.top = d.top;
    if (d.right > k.right) k.right = d.right;
    k.bottom = y_ + 1;
    k.pixelCount += d.pixelCount;
    d.kind = 7;
    Parent(drop) = keep;
    return keep;
  }

  int& Parent(int i) { return parent_[static_cast<size_t>(i) - base_]; }

  std::vector<ComponentRecord>& records_;
  const size_t base_;        // records before this labelling
  std::vector<int> parent_;  // of the records from base_ on
  std::vector<Run> prev_, cur_;
  size_t prevAt_ = 0;
  int y_ = 0;
};

}  // namespace imagelib_detail
