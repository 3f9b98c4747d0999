#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// LZARI (LZ77 over a 4096-byte ring with adaptive arithmetic coding, 1989): compresses and
// expands between two files or from a memory buffer into a buffer the codec owns.
//
// Stream: the uncompressed length as 4 bytes, least significant first, then the code bits,
// most significant bit first.
//
// Errors ("Read Error", "Write Error") are written to the console as "\n%s\n" and end the
// operation by throwing the int 1; callers catch it and treat the operation as failed. What
// was written before stays in the output. Expansion refuses a header beyond
// kMaxExpandedLength and input that ends before the length is reached; memory-mode compression
// refuses an input longer than that, so that all it writes expands again.
class CLzariCodec {
 public:
  static constexpr uint32_t kMaxExpandedLength = 64u << 20;

  CLzariCodec();
  virtual ~CLzariCodec();
  CLzariCodec(const CLzariCodec&) = delete;
  CLzariCodec& operator=(const CLzariCodec&) = delete;

  // Memory mode. The output stays valid until Reset or destruction. Expansion appends one zero
  // byte after the expanded bytes (not counted).
  uint32_t CompressBuffer(const uint8_t* input, uint32_t size, uint8_t** out, uint32_t* outLength);
  void DecompressBuffer(const uint8_t* input, uint32_t size, uint8_t** out, uint32_t* outLength);

  // File mode: opens the source, then creates the target; stops when either cannot be opened.
  void CompressFileToFile(const char* source, const char* target);
  void DecompressFileToFile(const char* source, const char* target);

  // Empties the output buffer and returns the codec to its initial state.
  void Reset();

  // Where progress lines and error messages go (standard output unless changed; none: silent).
  void SetConsole(FILE* console) { console_ = console; }

 private:
  static constexpr int N = 4096;
  static constexpr int F = 60;
  static constexpr int THRESHOLD = 2;
  static constexpr int NIL = N;
  static constexpr int N_CHAR = 256 - THRESHOLD + F;  // 314

  void InitState();
  [[noreturn]] void Error(const char* message);
  int GetByte();
  void PutByte(int c);
  void PutBit(int bit);
  void FlushBitBuffer();
  int GetBit();
  void InitTree();
  void InsertNode(int r);
  void DeleteNode(int p);
  void StartModel();
  void UpdateModel(int sym);
  void Output(int bit);
  void Renormalize();
  void EncodeChar(int ch);
  void EncodePosition(int position);
  void EncodeEnd();
  int BinarySearchSym(unsigned x) const;
  int BinarySearchPos(unsigned x) const;
  void StartDecode();
  void DecodeRenormalize();
  int DecodeChar();
  int DecodePosition();
  void Encode(uint32_t length);
  void Decode();
  void CloseFiles();

  FILE* inFile_ = nullptr;
  FILE* outFile_ = nullptr;
  uint32_t textSize_ = 0;
  uint32_t codeSize_ = 0;
  uint32_t printCount_ = 0;
  uint8_t textBuf_[N + F - 1];
  int matchPosition_ = 0;
  int matchLength_ = 0;
  int lson_[N + 1];
  int rson_[N + 257];
  int dad_[N + 1];
  uint32_t low_ = 0;
  uint32_t high_ = 0;
  uint32_t value_ = 0;
  int shifts_ = 0;
  int charToSym_[N_CHAR];
  int symToChar_[N_CHAR + 1];
  unsigned symFreq_[N_CHAR + 1];
  unsigned symCum_[N_CHAR + 1];
  unsigned positionCum_[N + 1];
  bool memoryMode_ = false;
  std::vector<uint8_t> output_;
  uint32_t expandedLength_ = 0;
  const uint8_t* input_ = nullptr;
  uint32_t inputSize_ = 0;
  uint32_t readPos_ = 0;
  uint32_t pastEnd_ = 0;  // bytes asked for after the end of the input
  unsigned putBuffer_ = 0;
  unsigned putMask_ = 128;
  unsigned getBuffer_ = 0;
  unsigned getMask_ = 0;
  FILE* console_ = stdout;
};
