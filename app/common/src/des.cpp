/*
 * Implements DES on 8-byte blocks. SetKey spreads the key into 16 pairs of subkey words in
 * schedule_, which ProcessBlock then uses for 16 rounds between the initial and the final
 * permutation, so a key must be set before blocks are processed. Deciphering runs the same rounds
 * over a schedule stored in reverse. The buffer functions set the key themselves and work in
 * place, block by block with no chaining; the padded pair also adds and strips a tail that marks
 * the data's length.
 */
#include "common/des.h"

#include <array>

namespace {

// Bit positions below follow the standard's numbering: bit 1 is the most significant.
constexpr uint8_t kPc1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Counts from 1 into the 56 rotated key bits. Each run of six entries feeds one S-box; the first
// 24 entries draw on the first half (1 to 28), the rest on the second.
constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Cumulative left rotation of the two key halves before each round.
constexpr uint8_t kTotalRotation[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

// Output bit i + 1 is input bit kP[i], so output bit 1 comes from input bit 16.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Stops the build when a mistyped entry repeats a value within a row; two values exchanged within
// one row would still pass.
constexpr bool EveryRowIsAPermutation() {
  for (const auto& box : kSBox) {
    for (int row = 0; row < 4; ++row) {
      unsigned seen = 0;
      for (int col = 0; col < 16; ++col) seen |= 1u << box[row * 16 + col];
      if (seen != 0xFFFFu) return false;
    }
  }
  return true;
}
static_assert(EveryRowIsAPermutation());

// One S-box combined with the P permutation: for each 6-bit input, the 32-bit round output
// bits that the box contributes.
using SpTables = std::array<std::array<uint32_t, 64>, 8>;

constexpr SpTables MakeSpTables() {
  SpTables sp{};
  for (int box = 0; box < 8; ++box) {
    for (int v = 0; v < 64; ++v) {
      // The outer two bits of v choose the row and the middle four the column: v = 37 (100101)
      // gives row 3, column 2, which is 8 in the first box.
      int row = ((v >> 4) & 2) | (v & 1);
      int col = (v >> 1) & 15;
      // The first box's nibble goes to the top four bits and the last box's to the lowest four,
      // the order in which P numbers its input.
      uint32_t s = uint32_t(kSBox[box][row * 16 + col]) << (28 - 4 * box);
      uint32_t out = 0;
      for (int i = 0; i < 32; ++i) {
        if (s & (0x80000000u >> (kP[i] - 1))) out |= 0x80000000u >> i;
      }
      sp[box][v] = out;
    }
  }
  return sp;
}

constexpr SpTables kSp = MakeSpTables();

// Both rotations need n from 1 to 31, because shifting a 32-bit value by 32 is undefined.
inline uint32_t Rotr(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }
inline uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Exchanges the bits of b selected by mask with the bits of a selected by mask << n.
inline void SwapMove(uint32_t& a, uint32_t& b, int n, uint32_t mask) {
  uint32_t t = ((a >> n) ^ b) & mask;
  b ^= t;
  a ^= t << n;
}

// Five masked exchanges permute all 64 bits without moving them singly. Each step works on the
// result of the one before, so the order matters.
inline void InitialPermutation(uint32_t& l, uint32_t& r) {
  SwapMove(l, r, 4, 0x0f0f0f0fu);
  SwapMove(l, r, 16, 0x0000ffffu);
  SwapMove(r, l, 2, 0x33333333u);
  SwapMove(r, l, 8, 0x00ff00ffu);
  SwapMove(l, r, 1, 0x55555555u);
}

// The inverse of InitialPermutation: the same steps in reverse order.
inline void FinalPermutation(uint32_t& l, uint32_t& r) {
  SwapMove(l, r, 1, 0x55555555u);
  SwapMove(r, l, 8, 0x00ff00ffu);
  SwapMove(r, l, 2, 0x33333333u);
  SwapMove(l, r, 16, 0x0000ffffu);
  SwapMove(l, r, 4, 0x0f0f0f0fu);
}

inline uint32_t RoundFunction(uint32_t r, uint32_t k1, uint32_t k2) {
  // The expansion puts the groups of S-boxes 1, 3, 5, 7 at the low bits of the bytes of r
  // rotated right by 3, and those of S-boxes 2, 4, 6, 8 likewise in r rotated left by 1.
  uint32_t a = Rotr(r, 3) ^ k1;
  uint32_t b = Rotl(r, 1) ^ k2;
  // P sends the four output bits of each box to places of their own, so OR joins the eight results
  // without overlap. The mask 63 drops the two neighbouring bits of r in each byte.
  return kSp[0][(a >> 24) & 63] | kSp[2][(a >> 16) & 63] | kSp[4][(a >> 8) & 63] |
         kSp[6][a & 63] | kSp[1][(b >> 24) & 63] | kSp[3][(b >> 16) & 63] |
         kSp[5][(b >> 8) & 63] | kSp[7][b & 63];
}

// Big-endian loading makes the top bit of the first byte bit 1 in the tables' numbering on every
// host.
inline uint32_t LoadBe(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void StoreBe(uint32_t v, uint8_t* p) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

}  // namespace

// Mode 1 stores the subkeys for deciphering, any other mode for enciphering. kPc1 names no
// multiple of 8, so the lowest bit of each key byte has no effect.
void CDesCipher::SetKey(const uint8_t key[8], int mode) {
  // Key bit n (1..64) is bit 7 - (n - 1) % 8 of byte (n - 1) / 8.
  auto keyBit = [&](int n) { return (key[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1; };
  uint8_t cd[56];
  for (int i = 0; i < 56; ++i) cd[i] = uint8_t(keyBit(kPc1[i]));

  for (int round = 0; round < 16; ++round) {
    int rot = kTotalRotation[round];
    uint8_t shifted[56];
    // Each 28-bit half rotates on its own, starting from the unrotated cd because the rotations
    // are cumulative. With rot = 4, shifted[0] is cd[4] and shifted[27] wraps to cd[3].
    for (int i = 0; i < 28; ++i) {
      shifted[i] = cd[(i + rot) % 28];
      shifted[28 + i] = cd[28 + (i + rot) % 28];
    }
    uint8_t groups[8] = {};
    for (int i = 0; i < 48; ++i) {
      groups[i / 6] = uint8_t(groups[i / 6] << 1 | shifted[kPc2[i] - 1]);
    }
    // Groups are split between the two words in the layout RoundFunction expects: boxes 1, 3, 5, 7
    // in k1 and 2, 4, 6, 8 in k2.
    uint32_t k1 = uint32_t(groups[0]) << 24 | uint32_t(groups[2]) << 16 |
                  uint32_t(groups[4]) << 8 | groups[6];
    uint32_t k2 = uint32_t(groups[1]) << 24 | uint32_t(groups[3]) << 16 |
                  uint32_t(groups[5]) << 8 | groups[7];
    int slot = mode == 1 ? 15 - round : round;
    schedule_[2 * slot] = k1;
    schedule_[2 * slot + 1] = k2;
  }
}

// Both halves are loaded before anything is stored, so input and output may be the same block.
void CDesCipher::ProcessBlock(const uint8_t* input, uint8_t* output) {
  uint32_t l = LoadBe(input);
  uint32_t r = LoadBe(input + 4);
  InitialPermutation(l, r);
  for (int round = 0; round < 16; ++round) {
    uint32_t t = l ^ RoundFunction(r, schedule_[2 * round], schedule_[2 * round + 1]);
    l = r;
    r = t;
  }
  // The halves leave the last round swapped.
  FinalPermutation(r, l);
  StoreBe(r, output);
  StoreBe(l, output + 4);
}

int CDesCipher::ProcessBlocks(const uint8_t* input, uint8_t* output, int blockCount) {
  for (int i = 0; i < blockCount; ++i) ProcessBlock(input + 8 * i, output + 8 * i);
  return blockCount;
}

// Returns 1 when done and 0, with the data untouched, when there is no buffer or no whole block.
// The call replaces any schedule set earlier.
int CDesCipher::EncryptBlocks(const uint8_t key[8], uint8_t* data, int blockCount) {
  if (!data || blockCount < 1) return 0;
  SetKey(key, 0);
  ProcessBlocks(data, data, blockCount);
  return 1;
}

int CDesCipher::DecryptBlocks(const uint8_t key[8], uint8_t* data, int blockCount) {
  if (!data || blockCount < 1) return 0;
  SetKey(key, 1);
  ProcessBlocks(data, data, blockCount);
  return 1;
}

int CDesCipher::EncryptPadded(const uint8_t key[8], uint8_t* data, int length, int capacity) {
  // The upper limit on length keeps 8 * blocks within an int: 0x7FFFFFF0 gives at most 0x7FFFFFF8.
  if (!data || length < 1 || length > 0x7FFFFFF0 || capacity < PaddedSize(length)) return 0;
  // Padding adds 1 to 8 bytes: length 13 gives 2 blocks with 3 pad bytes, and length 8 also gives
  // 2 blocks, the second all padding.
  int blocks = length / 8 + 1;
  // The complement of the last data byte must differ from it, which lets DecryptPadded find where
  // the data ends. Data ending in 0x41 is padded with 0xBE.
  uint8_t pad = uint8_t(~data[length - 1]);
  for (int i = length; i < 8 * blocks; ++i) data[i] = pad;
  return EncryptBlocks(key, data, blocks);
}

int CDesCipher::DecryptPadded(const uint8_t key[8], uint8_t* data, int blockCount,
                              int* lengthOut) {
  if (!data || blockCount < 1) return 0;
  // The buffer is deciphered before the padding is checked, so a return of 0 from that check
  // leaves it changed.
  DecryptBlocks(key, data, blockCount);
  if (!lengthOut) return 1;
  int last = 8 * blockCount - 1;
  uint8_t c = data[last];
  int i = last;
  while (i > 0 && data[i] == c) --i;
  // The byte before the trailing run must be the run's complement. A buffer of one repeated value
  // stops at i = 0 and fails here.
  if (data[i] != uint8_t(~c)) return 0;
  *lengthOut = i + 1;
  return 1;
}
