// The CCITT bilevel decoders: modified Huffman rows, Group 3 (one- and two-dimensional) and
// Group 4. Runs are decoded by walking a binary code tree one bit at a time. Every decoder
// stops at the end of its input and never writes past rows x row bytes: a run or mode that
// would pass the row's width ends at the width.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imagelib/tiff_stream.h"
#include "tiff_ccitt_tables.h"

namespace {

struct Node {
  int value = -1;  // run length at a leaf
  int next[2] = {0, 0};
};

struct Tree {
  std::vector<Node> nodes{Node{}};
  void Add(const char* code, int value) {
    int at = 0;
    for (const char* c = code; *c; ++c) {
      const int bit = *c - '0';
      if (nodes[static_cast<std::size_t>(at)].next[bit] == 0) {
        nodes[static_cast<std::size_t>(at)].next[bit] = static_cast<int>(nodes.size());
        nodes.push_back(Node{});
      }
      at = nodes[static_cast<std::size_t>(at)].next[bit];
    }
    nodes[static_cast<std::size_t>(at)].value = value;
  }
};

std::array<Tree, 2> BuildTrees() {
  std::array<Tree, 2> t;
  for (int i = 0; i < 64; ++i) {
    t[0].Add(ccitt::kWhiteTerm[i], i);
    t[1].Add(ccitt::kBlackTerm[i], i);
  }
  for (int i = 0; i < 40; ++i) {
    t[0].Add(ccitt::kWhiteMakeUp[i], 64 * (i + 1));
    t[1].Add(ccitt::kBlackMakeUp[i], 64 * (i + 1));
  }
  // Eight zeros are no code: that path leads back to the root, so fill zeros are skipped.
  for (Tree& tree : t) {
    int at = 0;
    for (int k = 0; k < 7; ++k) at = tree.nodes[static_cast<std::size_t>(at)].next[0];
    tree.nodes[static_cast<std::size_t>(at)].next[0] = 0;
  }
  return t;
}

const std::array<Tree, 2>& Trees() {
  static const std::array<Tree, 2> trees = BuildTrees();
  return trees;
}

class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), end_(size * 8) {}
  // 0 or 1; -1 past the end of the input.
  int Get() {
    if (pos_ >= end_) {
      exhausted_ = true;
      return -1;
    }
    const int bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return bit;
  }
  // The next n bits (n <= 16) without consuming them; -1 when fewer are left.
  int Peek(int n) const {
    if (pos_ + static_cast<std::size_t>(n) > end_) {
      exhausted_ = true;
      return -1;
    }
    int v = 0;
    for (int k = 0; k < n; ++k) {
      const std::size_t p = pos_ + static_cast<std::size_t>(k);
      v = v << 1 | ((data_[p >> 3] >> (7 - (p & 7))) & 1);
    }
    return v;
  }
  void Skip(int n) { pos_ += static_cast<std::size_t>(n); }
  void Align() { pos_ = (pos_ + 7) & ~static_cast<std::size_t>(7); }
  std::size_t BytesUsed() const { return (pos_ + 7) / 8; }
  // True once a read wanted more bits than the input holds.
  bool AtEnd() const { return pos_ >= end_ || exhausted_; }

 private:
  const std::uint8_t* data_;
  std::size_t pos_ = 0;
  std::size_t end_;
  mutable bool exhausted_ = false;
};

// One code of the colour's tree; -1 at the end of the input.
int DecodeRunCode(BitReader& in, int colour) {
  const std::vector<Node>& nodes = Trees()[static_cast<std::size_t>(colour)].nodes;
  int at = 0;
  for (;;) {
    const int bit = in.Get();
    if (bit < 0) return -1;
    at = nodes[static_cast<std::size_t>(at)].next[bit];
    if (nodes[static_cast<std::size_t>(at)].value >= 0) return nodes[static_cast<std::size_t>(at)].value;
    if (at == 0 && bit == 1) return -2;  // a path that is no code
  }
}

// A whole run: make-up codes are added up to the first terminating code. -1 on bad input.
int ReadRun(BitReader& in, int colour) {
  int run = 0;
  for (;;) {
    const int code = DecodeRunCode(in, colour);
    if (code < 0) return -1;
    run += code;
    if (code < 64) return run;
    if (run > (1 << 20)) return -1;
  }
}

// Sets bits [from, to) of a row (most significant bit first).
void FillBlack(std::uint8_t* row, int from, int to) {
  if (from >= to) return;
  int a = from;
  while (a < to && (a & 7)) {
    row[a >> 3] |= static_cast<std::uint8_t>(0x80 >> (a & 7));
    ++a;
  }
  if (to - a >= 8) {
    std::memset(row + (a >> 3), 0xFF, static_cast<std::size_t>((to - a) >> 3));
    a += (to - a) & ~7;
  }
  while (a < to) {
    row[a >> 3] |= static_cast<std::uint8_t>(0x80 >> (a & 7));
    ++a;
  }
}

// One-dimensional row: alternating runs from white until the width is reached. The changing
// elements go to `changes`. `lastColour` receives the colour of the last run. 0 on bad input.
bool DecodeRow1D(BitReader& in, std::uint8_t* row, int width, std::vector<int>& changes, int* lastColour) {
  changes.clear();
  int a0 = 0, colour = 0;
  *lastColour = 0;
  while (a0 < width) {
    const int run = ReadRun(in, colour);
    if (run < 0) return false;
    const int a1 = std::min(width, a0 + run);
    if (colour) FillBlack(row, a0, a1);
    *lastColour = colour;
    a0 = a1;
    changes.push_back(a0);
    colour ^= 1;
  }
  return true;
}

// Two-dimensional row against `ref` (changing elements followed by sentinels at the width).
// Answers 1, 0 on bad input, -1 at an end-of-facsimile block.
int DecodeRow2D(BitReader& in, std::uint8_t* row, int width, const std::vector<int>& ref, std::vector<int>& cur) {
  cur.clear();
  int a0 = -1, colour = 0;
  std::size_t i = 0;
  while (a0 < width) {
    // b1: the first changing element right of a0 whose colour is opposite to a0's.
    while (i < ref.size() && (ref[i] <= a0 || static_cast<int>(i & 1) != colour)) ++i;
    const int b1 = i < ref.size() ? ref[i] : width;
    const int b2 = i + 1 < ref.size() ? ref[i + 1] : width;
    const int start = std::max(a0, 0);
    int mode = -1;
    // Modes: 1 V0, 011 VR1, 010 VL1, 000011 VR2, 000010 VL2, 0000011 VR3, 0000010 VL3, 001 H, 0001 P.
    if (in.Get() == 1) {
      mode = 0;
    } else {
      const int b = in.Peek(2);
      if (b < 0) return 0;
      if (b == 3) { in.Skip(2); mode = 1; }
      else if (b == 2) { in.Skip(2); mode = -1 - 10; }
      else if (b == 1) { in.Skip(2); mode = 100; }
      else {
        in.Skip(2);
        const int c = in.Get();
        if (c == 1) mode = 200;
        else if (c < 0) return 0;
        else {
          const int d = in.Peek(2);
          if (d < 0) return 0;
          in.Skip(2);
          if (d == 3) mode = 2;
          else if (d == 2) mode = -12;
          else if (d == 1) {
            const int e = in.Get();
            if (e < 0) return 0;
            mode = e ? 3 : -13;
          } else {
            // 000000: only the end-of-facsimile block may follow: 000001 000000000001.
            if (in.Peek(6) == 1 && (in.Skip(6), in.Peek(12)) == 1) {
              in.Skip(12);
              return -1;
            }
            return 0;
          }
        }
      }
    }
    if (mode == 100) {
      const int r1 = ReadRun(in, colour);
      const int r2 = r1 < 0 ? -1 : ReadRun(in, colour ^ 1);
      if (r2 < 0) return 0;
      const int a1 = std::min(width, start + r1);
      const int a2 = std::min(width, a1 + r2);
      if (colour) FillBlack(row, start, a1); else FillBlack(row, a1, a2);
      cur.push_back(a1);
      cur.push_back(a2);
      a0 = a2;
    } else if (mode == 200) {
      const int end = std::min(width, b2);
      if (colour) FillBlack(row, start, end);
      a0 = std::max(end, start);
      if (a0 >= width) break;
    } else {
      const int d = mode <= -11 ? -(-mode - 10) : mode;
      int a1 = b1 + d;
      if (a1 < start) return 0;
      a1 = std::min(a1, width);
      if (colour) FillBlack(row, start, a1);
      cur.push_back(a1);
      colour ^= 1;
      a0 = a1;
    }
    // The next b1 may lie one element back after a vertical mode to the left.
    if (i > 0) --i;
  }
  return 1;
}

void AsReference(std::vector<int>& ref, int width) {
  for (int k = 0; k < 3; ++k) ref.push_back(width);
}

}  // namespace

int CTiffStream::DecodeHuffmanRows(const std::uint8_t* input, std::size_t size, std::uint8_t* destination,
                                   int stripWidth, int rows, std::uint32_t* consumed) {
  const std::size_t r = (static_cast<std::size_t>(stripWidth) + 7) / 8;
  BitReader in(input, size);
  std::vector<int> changes;
  int last = 0;
  for (int y = 0; y < rows; ++y) {
    if (!DecodeRow1D(in, destination + static_cast<std::size_t>(y) * r, stripWidth, changes, &last))
      return Fail("error decode data .");
    in.Align();
  }
  if (consumed) *consumed = static_cast<std::uint32_t>(in.BytesUsed());
  return 1;
}

int CTiffStream::DecodeGroup3(const std::uint8_t* input, std::size_t size, std::uint8_t* destination,
                              int stripWidth, int rows) {
  const std::size_t r = (static_cast<std::size_t>(stripWidth) + 7) / 8;
  BitReader in(input, size);
  const bool twoD = (t4Options & 1) != 0;
  std::vector<int> ref, cur;
  AsReference(ref, stripWidth);  // a 2-D row with no 1-D row before it reads against white
  for (int y = 0; y < rows; ++y) {
    int zeros = 0;
    int bit;
    while ((bit = in.Get()) == 0) ++zeros;
    if (bit < 0) return Fail("error decode data .");
    if (zeros < 11) return Fail("error decode data .");
    std::uint8_t* row = destination + static_cast<std::size_t>(y) * r;
    const int tag = twoD ? in.Get() : 1;
    if (tag < 0) return Fail("error decode data .");
    if (tag == 1) {
      int last = 0;
      if (!DecodeRow1D(in, row, stripWidth, cur, &last)) return Fail("error decompressing image .");
      // Some writers end a row that ends black with a white run of 0.
      if (last == 1 && in.Peek(8) == 0x35) in.Skip(8);
    } else {
      const int got = DecodeRow2D(in, row, stripWidth, ref, cur);
      if (got == 0) return Fail("error decompressing image .");
      if (got < 0) return 1;
    }
    ref.swap(cur);
    AsReference(ref, stripWidth);
  }
  return 1;
}

int CTiffStream::DecodeGroup4(const std::uint8_t* input, std::size_t size, std::uint8_t* destination,
                              int stripWidth, int rows) {
  const std::size_t r = (static_cast<std::size_t>(stripWidth) + 7) / 8;
  BitReader in(input, size);
  std::vector<int> ref, cur;
  AsReference(ref, stripWidth);
  for (int y = 0; y < rows; ++y) {
    const int got = DecodeRow2D(in, destination + static_cast<std::size_t>(y) * r, stripWidth, ref, cur);
    if (got < 0) return 1;
    if (got == 0) {
      // Input that ends early leaves the remaining rows white.
      if (in.AtEnd()) return 1;
      return Fail("error decompressing image .");
    }
    ref.swap(cur);
    AsReference(ref, stripWidth);
  }
  return 1;
}
