#pragma once
#include <cstdint>

// DES (FIPS 46) in electronic-codebook mode: every 8-byte block is transformed on its own.
// Bytes 0-3 of a block are its first 32-bit half, bytes 4-7 the second, most significant byte
// first. The key is 8 bytes; the low bit of each key byte (the parity bit) is ignored.
// Results are 1 for success and 0 for failure.
class CDesCipher {
 public:
  // mode 1 builds the deciphering schedule, any other value the enciphering one.
  void SetKey(const uint8_t key[8], int mode);

  // Enciphers / deciphers blockCount consecutive blocks in place. No data or blockCount < 1:
  // 0, nothing changed.
  int EncryptBlocks(const uint8_t key[8], uint8_t* data, int blockCount);
  int DecryptBlocks(const uint8_t key[8], uint8_t* data, int blockCount);

  // Pads data[0, length) to length / 8 + 1 whole blocks with the complement of the last data
  // byte and enciphers them in place. The padded form needs PaddedSize(length) bytes; a
  // capacity smaller than that is refused (0) and nothing is written.
  static int PaddedSize(int length) { return (length / 8 + 1) * 8; }
  int EncryptPadded(const uint8_t key[8], uint8_t* data, int length, int capacity);
  // Deciphers blockCount blocks in place; with length out, checks the padding and stores the
  // unpadded length (0 when the padding is wrong; the buffer stays deciphered).
  int DecryptPadded(const uint8_t key[8], uint8_t* data, int blockCount, int* lengthOut);

  // Transforms blocks with the current schedule; input and output may be the same buffer.
  int ProcessBlocks(const uint8_t* input, uint8_t* output, int blockCount);
  void ProcessBlock(const uint8_t* input, uint8_t* output);

 private:
  // Two words per round, in the order the rounds use them: the round's subkey as eight 6-bit
  // groups, one in the low bits of each byte (S-boxes 1, 3, 5, 7, then 2, 4, 6, 8).
  uint32_t schedule_[32];
};
