/*
 * Compresses and expands data with a sliding window followed by adaptive arithmetic coding, from
 * memory or between files. Encode replaces repeated strings, found through search trees over the
 * ring textBuf_, by a length and a distance, and codes the result as bits; Decode rebuilds the
 * same ring and symbol model from those bits. Both sides must start from the same state and update
 * it in the same order, or all later output goes wrong. Each public operation therefore begins
 * with InitState, and memoryMode_ decides where GetByte and PutByte work. Failures end in Error,
 * which throws.
 */
#include "common/lzari.h"

#include <cstring>

namespace {

constexpr uint32_t Q1 = 1u << 15;
constexpr uint32_t Q2 = 2 * Q1;
constexpr uint32_t Q3 = 3 * Q1;
constexpr uint32_t Q4 = 4 * Q1;
// Keeps range * cumulative count within 32 bits: 131072 * 32767 is just below 2^32. After
// renormalizing, the range exceeds Q1, so each symbol still gets a non-empty slice.
constexpr unsigned MAX_CUM = Q1 - 1;

// The code bits read ahead of the symbol being decoded reach at most 15 bits past the last
// bit the encoder wrote, so a complete stream is never read more than 2 bytes past its end.
constexpr uint32_t kReadAheadBytes = 2;

}  // namespace

CLzariCodec::CLzariCodec() { InitState(); }

CLzariCodec::~CLzariCodec() {
  Reset();
  CloseFiles();
}

// Leaves output_, the files and console_ alone. A getMask_ of 0 makes the first GetBit load a
// byte, while putMask_ starts at the highest bit.
void CLzariCodec::InitState() {
  textSize_ = codeSize_ = printCount_ = 0;
  std::memset(textBuf_, 0, sizeof textBuf_);
  matchPosition_ = matchLength_ = 0;
  low_ = 0;
  high_ = Q4;
  value_ = 0;
  shifts_ = 0;
  memoryMode_ = false;
  expandedLength_ = 0;
  input_ = nullptr;
  inputSize_ = readPos_ = pastEnd_ = 0;
  putBuffer_ = 0;
  putMask_ = 128;
  getBuffer_ = 0;
  getMask_ = 0;
}

void CLzariCodec::Reset() {
  if (output_.empty()) return;
  output_.clear();
  InitState();
}

void CLzariCodec::CloseFiles() {
  if (inFile_) std::fclose(inFile_);
  if (outFile_) std::fclose(outFile_);
  inFile_ = outFile_ = nullptr;
}

// Does not return: callers rely on the throw to abandon the run. The files are closed first, so
// the object can be used again.
void CLzariCodec::Error(const char* message) {
  if (console_) std::fprintf(console_, "\n%s\n", message);
  CloseFiles();
  throw 1;
}

// ---------------------------------------------------------------------------------------------
// Byte and bit I/O

int CLzariCodec::GetByte() {
  if (memoryMode_) {
    if (readPos_ < inputSize_) return input_[readPos_++];
    return EOF;
  }
  return std::getc(inFile_);
}

void CLzariCodec::PutByte(int c) {
  if (memoryMode_) {
    output_.push_back(uint8_t(c));
  } else if (std::putc(c, outFile_) == EOF) {
    Error("Write Error");
  }
}

void CLzariCodec::PutBit(int bit) {
  if (bit) putBuffer_ |= putMask_;
  if ((putMask_ >>= 1) == 0) {
    PutByte(int(putBuffer_));
    putBuffer_ = 0;
    putMask_ = 128;
    codeSize_++;
  }
}

void CLzariCodec::FlushBitBuffer() {
  // Seven zeros complete any partial byte. With 3 bits pending, 5 zeros fill the byte and the
  // other 2 are never written.
  for (int i = 0; i < 7; i++) PutBit(0);
}

int CLzariCodec::GetBit() {
  if ((getMask_ >>= 1) == 0) {
    int c = GetByte();
    if (c == EOF) {
      // Past the end the bits read as 1; a stream that needs more than the read-ahead has
      // ended early.
      if (++pastEnd_ > kReadAheadBytes) Error("Read Error");
      getBuffer_ = ~0u;
    } else {
      getBuffer_ = unsigned(c);
    }
    getMask_ = 128;
  }
  return (getBuffer_ & getMask_) != 0;
}

// ---------------------------------------------------------------------------------------------
// Search tree over the ring: longest match of the string at r against earlier strings

void CLzariCodec::InitTree() {
  // The right links of these 256 extra nodes are the roots of the trees, one for each first byte.
  for (int i = N + 1; i <= N + 256; i++) rson_[i] = NIL;
  // A NIL parent marks a string as not in a tree, which DeleteNode tests first.
  for (int i = 0; i < N; i++) dad_[i] = NIL;
}

// Adds the string at r to its tree and, on the way down, leaves the longest match seen in
// matchLength_ and its distance back in matchPosition_.
void CLzariCodec::InsertNode(int r) {
  int cmp = 1;
  const uint8_t* key = &textBuf_[r];
  int p = N + 1 + key[0];
  rson_[r] = lson_[r] = NIL;
  matchLength_ = 0;
  for (;;) {
    if (cmp >= 0) {
      if (rson_[p] != NIL) {
        p = rson_[p];
      } else {
        rson_[p] = r;
        dad_[r] = p;
        return;
      }
    } else {
      if (lson_[p] != NIL) {
        p = lson_[p];
      } else {
        lson_[p] = r;
        dad_[r] = p;
        return;
      }
    }
    int i;
    // Starts at 1 because all strings in one tree share their first byte.
    for (i = 1; i < F; i++) {
      if ((cmp = key[i] - textBuf_[p + i]) != 0) break;
    }
    if (i > THRESHOLD) {
      if (i > matchLength_) {
        matchPosition_ = (r - p) & (N - 1);
        if ((matchLength_ = i) >= F) break;
      } else if (i == matchLength_) {
        // Among equally long matches the nearest wins, since the position model gives short
        // distances larger slices and so fewer bits.
        int distance = (r - p) & (N - 1);
        if (distance < matchPosition_) matchPosition_ = distance;
      }
    }
  }
  // A full-length match: r takes p's place in the tree.
  dad_[r] = dad_[p];
  lson_[r] = lson_[p];
  rson_[r] = rson_[p];
  dad_[lson_[p]] = r;
  dad_[rson_[p]] = r;
  if (rson_[dad_[p]] == p) {
    rson_[dad_[p]] = r;
  } else {
    lson_[dad_[p]] = r;
  }
  // With its parent cleared, p is skipped when the window later reaches it and calls DeleteNode.
  dad_[p] = NIL;
}

void CLzariCodec::DeleteNode(int p) {
  if (dad_[p] == NIL) return;
  int q;
  if (rson_[p] == NIL) {
    q = lson_[p];
  } else if (lson_[p] == NIL) {
    q = rson_[p];
  } else {
    // With two children, p is replaced by the largest node of its left subtree, which keeps the
    // tree's order. If that node lies deeper than the left child, its own left subtree first moves
    // up into its place.
    q = lson_[p];
    if (rson_[q] != NIL) {
      do {
        q = rson_[q];
      } while (rson_[q] != NIL);
      rson_[dad_[q]] = lson_[q];
      dad_[lson_[q]] = dad_[q];
      lson_[q] = lson_[p];
      dad_[lson_[p]] = q;
    }
    rson_[q] = rson_[p];
    dad_[rson_[p]] = q;
  }
  dad_[q] = dad_[p];
  if (rson_[dad_[p]] == p) {
    rson_[dad_[p]] = q;
  } else {
    lson_[dad_[p]] = q;
  }
  dad_[p] = NIL;
}

// ---------------------------------------------------------------------------------------------
// Models and arithmetic coder

void CLzariCodec::StartModel() {
  // Cumulative counts fall as the symbol number rises: symbol sym owns the counts from
  // symCum_[sym] up to, but not including, symCum_[sym - 1], and symCum_[0] is the total.
  symCum_[N_CHAR] = 0;
  for (int sym = N_CHAR; sym >= 1; sym--) {
    int ch = sym - 1;
    charToSym_[ch] = sym;
    symToChar_[sym] = ch;
    symFreq_[sym] = 1;
    symCum_[sym - 1] = symCum_[sym] + symFreq_[sym];
  }
  symFreq_[0] = 0;  // sentinel: never equal to symFreq_[1]
  positionCum_[N] = 0;
  // Position weights are fixed and shrink with distance: 10000 / 201 = 49 for i = 1 and 25 for i =
  // 200.
  for (int i = N; i >= 1; i--) positionCum_[i - 1] = positionCum_[i] + 10000 / (i + 200);
}

void CLzariCodec::UpdateModel(int sym) {
  if (symCum_[0] >= MAX_CUM) {
    unsigned c = 0;
    for (int i = N_CHAR; i > 0; i--) {
      symCum_[i] = c;
      // Halving rounds up, so 5 becomes 3 and 1 stays 1; a count of 0 would leave a symbol that
      // cannot be coded.
      c += (symFreq_[i] = (symFreq_[i] + 1) >> 1);
    }
    symCum_[0] = c;
  }
  int i;
  // Symbols stay sorted by falling frequency. With frequencies 5, 3, 3, 3, raising symbol 4 first
  // swaps it with symbol 2, giving 5, 4, 3, 3.
  for (i = sym; symFreq_[i] == symFreq_[i - 1]; i--) {
  }
  if (i < sym) {
    int chI = symToChar_[i];
    int chSym = symToChar_[sym];
    symToChar_[i] = chSym;
    symToChar_[sym] = chI;
    charToSym_[chI] = sym;
    charToSym_[chSym] = i;
  }
  symFreq_[i]++;
  while (--i >= 0) symCum_[i]++;
}

void CLzariCodec::Output(int bit) {
  PutBit(bit);
  // Settles the bits postponed by Renormalize, which are the opposite of the one just decided: bit
  // 1 with two pending writes 100.
  for (; shifts_ > 0; shifts_--) PutBit(!bit);
}

void CLzariCodec::Renormalize() {
  for (;;) {
    if (high_ <= Q2) {
      Output(0);
    } else if (low_ >= Q2) {
      Output(1);
      low_ -= Q2;
      high_ -= Q2;
    } else if (low_ >= Q1 && high_ <= Q3) {
      // The interval straddles the middle, so the next bit is still unknown; it is counted here
      // and written once a later bit decides it.
      shifts_++;
      low_ -= Q1;
      high_ -= Q1;
    } else {
      break;
    }
    low_ += low_;
    high_ += high_;
  }
}

void CLzariCodec::EncodeChar(int ch) {
  int sym = charToSym_[ch];
  uint32_t range = high_ - low_;
  // high_ comes first because both formulas need the old low_. With low_ 0, range 131072 and a
  // slice of 1 to 2 out of 4, the new interval is 32768 to 65536.
  high_ = low_ + (range * symCum_[sym - 1]) / symCum_[0];
  low_ += (range * symCum_[sym]) / symCum_[0];
  Renormalize();
  UpdateModel(sym);
}

void CLzariCodec::EncodePosition(int position) {
  uint32_t range = high_ - low_;
  high_ = low_ + (range * positionCum_[position]) / positionCum_[0];
  low_ += (range * positionCum_[position + 1]) / positionCum_[0];
  Renormalize();
}

void CLzariCodec::EncodeEnd() {
  shifts_++;
  // Together with the extra pending bit this writes 01 or 10, choosing a quarter that lies wholly
  // inside the final interval.
  Output(low_ < Q1 ? 0 : 1);
  FlushBitBuffer();
}

// Finds the symbol whose slice holds x, the first i with symCum_[i] <= x. For cumulative counts 4,
// 3, 1, 0 and x = 2 it returns 2.
int CLzariCodec::BinarySearchSym(unsigned x) const {
  int i = 1, j = N_CHAR;
  while (i < j) {
    int k = (i + j) / 2;
    if (symCum_[k] > x) {
      i = k + 1;
    } else {
      j = k;
    }
  }
  return i;
}

int CLzariCodec::BinarySearchPos(unsigned x) const {
  int i = 1, j = N;
  while (i < j) {
    int k = (i + j) / 2;
    if (positionCum_[k] > x) {
      i = k + 1;
    } else {
      j = k;
    }
  }
  return i - 1;
}

void CLzariCodec::StartDecode() {
  // Q4 is 2^17, so value_ needs 17 bits before the first symbol can be decoded.
  for (int i = 0; i < 15 + 2; i++) value_ = 2 * value_ + uint32_t(GetBit());
}

void CLzariCodec::DecodeRenormalize() {
  // Mirrors Renormalize, moving value_ along with the interval. When high_ is at most Q2 nothing
  // is subtracted and the values are only doubled.
  for (;;) {
    if (low_ >= Q2) {
      value_ -= Q2;
      low_ -= Q2;
      high_ -= Q2;
    } else if (low_ >= Q1 && high_ <= Q3) {
      value_ -= Q1;
      low_ -= Q1;
      high_ -= Q1;
    } else if (high_ > Q2) {
      break;
    }
    low_ += low_;
    high_ += high_;
    value_ = 2 * value_ + uint32_t(GetBit());
  }
}

int CLzariCodec::DecodeChar() {
  uint32_t range = high_ - low_;
  // Scales value_ back to a cumulative count, undoing the encoder's division: with low_ 0, range
  // 131072, total 4 and value_ 50000 the result is 1.
  int sym = BinarySearchSym(unsigned(((value_ - low_ + 1) * symCum_[0] - 1) / range));
  high_ = low_ + (range * symCum_[sym - 1]) / symCum_[0];
  low_ += (range * symCum_[sym]) / symCum_[0];
  DecodeRenormalize();
  // The character must be looked up before UpdateModel, which may give this symbol number to
  // another character.
  int ch = symToChar_[sym];
  UpdateModel(sym);
  return ch;
}

int CLzariCodec::DecodePosition() {
  uint32_t range = high_ - low_;
  int position =
      BinarySearchPos(unsigned(((value_ - low_ + 1) * positionCum_[0] - 1) / range));
  high_ = low_ + (range * positionCum_[position]) / positionCum_[0];
  low_ += (range * positionCum_[position + 1]) / positionCum_[0];
  DecodeRenormalize();
  return position;
}

// ---------------------------------------------------------------------------------------------
// Compression and expansion

void CLzariCodec::Encode(uint32_t length) {
  // The header is the expanded length, lowest byte first: 1000 is stored as E8 03 00 00. Empty
  // input produces the header alone.
  for (int k = 0; k < 4; ++k) PutByte(int((length >> (8 * k)) & 0xFF));
  codeSize_ += 4;
  if (length == 0) return;
  textSize_ = 0;
  StartModel();
  InitTree();
  int s = 0, r = N - F;
  for (int i = s; i < r; i++) textBuf_[i] = ' ';
  int len, c;
  for (len = 0; len < F && (c = GetByte()) != EOF; len++) textBuf_[r + len] = uint8_t(c);
  textSize_ = uint32_t(len);
  // Strings starting in the blank area before r are entered too, so leading spaces in the input
  // can already match.
  for (int i = 1; i <= F; i++) InsertNode(r - i);
  InsertNode(r);
  do {
    // Near the end of the input a match may run into stale ring bytes, so it is cut to the bytes
    // that remain.
    if (matchLength_ > len) matchLength_ = len;
    if (matchLength_ <= THRESHOLD) {
      matchLength_ = 1;
      EncodeChar(textBuf_[r]);
    } else {
      // Match lengths share the alphabet with plain bytes: the shortest match, THRESHOLD + 1,
      // becomes 256.
      EncodeChar(255 - THRESHOLD + matchLength_);
      EncodePosition(matchPosition_ - 1);
    }
    int lastMatchLength = matchLength_;
    int i;
    for (i = 0; i < lastMatchLength && (c = GetByte()) != EOF; i++) {
      // The oldest string must leave the tree before its byte is overwritten, because the search
      // compares ring contents.
      DeleteNode(s);
      textBuf_[s] = uint8_t(c);
      // Repeats the first F - 1 bytes beyond the ring's end, so InsertNode can compare F bytes
      // without wrapping.
      if (s < F - 1) textBuf_[s + N] = uint8_t(c);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(r);
    }
    if ((textSize_ += uint32_t(i)) > printCount_) {
      if (console_) std::fprintf(console_, "%12ld\r", long(textSize_));
      printCount_ += 1024;
    }
    // Once input runs out, the window still advances past the rest of the match; len shrinks until
    // the outer loop ends.
    while (i++ < lastMatchLength) {
      DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  EncodeEnd();
  if (console_) {
    std::fprintf(console_, "In : %lu bytes\n", (unsigned long)textSize_);
    std::fprintf(console_, "Out: %lu bytes\n", (unsigned long)codeSize_);
    std::fprintf(console_, "Out/In: %.3f\n", double(codeSize_) / textSize_);
  }
}

void CLzariCodec::Decode() {
  uint32_t length = 0;
  for (int k = 0; k < 4; ++k) {
    int c = GetByte();
    if (c == EOF) Error("Read Error");
    length |= uint32_t(c) << (8 * k);
  }
  textSize_ = length;
  if (memoryMode_) {
    // The length is checked before memory is reserved for it, so a damaged header cannot demand an
    // arbitrary amount.
    if (length > kMaxExpandedLength) Error("Read Error");
    expandedLength_ = length;
    output_.reserve(size_t(length) + 1);
  }
  if (length == 0) return;
  StartDecode();
  StartModel();
  for (int i = 0; i < N - F; i++) textBuf_[i] = ' ';
  int r = N - F;
  for (uint32_t count = 0; count < length;) {
    int c = DecodeChar();
    if (c < 256) {
      PutByte(c);
      textBuf_[r++] = uint8_t(c);
      r &= (N - 1);
      count++;
    } else {
      // The encoder stored the distance less one: with r = 10 and a decoded position of 2, the
      // copy starts at 7.
      int i = (r - DecodePosition() - 1) & (N - 1);
      int j = c - 255 + THRESHOLD;
      // A damaged stream may ask for more bytes than the header promised; they are not
      // written.
      for (int k = 0; k < j && count < length; k++) {
        // Copying byte by byte lets a match overlap its own output: distance 1 repeats the last
        // byte.
        c = textBuf_[(i + k) & (N - 1)];
        PutByte(c);
        textBuf_[r++] = uint8_t(c);
        r &= (N - 1);
        count++;
      }
    }
    if (count > printCount_) {
      if (console_) std::fprintf(console_, "%12lu\r", (unsigned long)count);
      printCount_ += 1024;
    }
  }
  if (console_) std::fprintf(console_, "%12lu\n", (unsigned long)length);
}

uint32_t CLzariCodec::CompressBuffer(const uint8_t* input, uint32_t size, uint8_t** out,
                                     uint32_t* outLength) {
  output_.clear();
  InitState();
  memoryMode_ = true;
  input_ = input;
  inputSize_ = input ? size : 0;
  // What expansion would refuse is not compressed either.
  if (inputSize_ > kMaxExpandedLength) Error("Read Error");
  Encode(inputSize_);
  // The caller gets a pointer into output_, valid only until the next buffer call, Reset or
  // destruction.
  if (out) *out = output_.data();
  if (outLength) *outLength = uint32_t(output_.size());
  return uint32_t(output_.size());
}

void CLzariCodec::DecompressBuffer(const uint8_t* input, uint32_t size, uint8_t** out,
                                   uint32_t* outLength) {
  output_.clear();
  InitState();
  memoryMode_ = true;
  input_ = input;
  inputSize_ = input ? size : 0;
  if (inputSize_ < 4) Error("Read Error");
  Decode();
  // A zero byte follows the data but is not counted in outLength.
  output_.push_back(0);
  if (out) *out = output_.data();
  if (outLength) *outLength = expandedLength_;
}

void CLzariCodec::CompressFileToFile(const char* source, const char* target) {
  CloseFiles();
  InitState();
  inFile_ = std::fopen(source, "rb");
  // A source that cannot be opened ends the call silently, before an existing target is truncated.
  if (!inFile_) return;
  outFile_ = std::fopen(target, "wb");
  if (!outFile_) return CloseFiles();
  long length = -1;
  if (std::fseek(inFile_, 0, SEEK_END) == 0) length = std::ftell(inFile_);
  std::rewind(inFile_);
  if (length < 0 || (unsigned long)length > 0xFFFFFFFFul) Error("Read Error");
  Encode(uint32_t(length));
  if (std::fflush(outFile_) != 0) Error("Write Error");
  FILE* o = outFile_;
  // Clearing outFile_ first keeps CloseFiles from closing it twice. The result of fclose counts
  // because the last write can fail there.
  outFile_ = nullptr;
  bool closed = std::fclose(o) == 0;
  CloseFiles();
  if (!closed) Error("Write Error");
}

void CLzariCodec::DecompressFileToFile(const char* source, const char* target) {
  CloseFiles();
  InitState();
  inFile_ = std::fopen(source, "rb");
  if (!inFile_) return;
  outFile_ = std::fopen(target, "wb");
  if (!outFile_) return CloseFiles();
  // A damaged stream throws from here, leaving in the target whatever was already written.
  Decode();
  if (std::fflush(outFile_) != 0) Error("Write Error");
  FILE* o = outFile_;
  outFile_ = nullptr;
  bool closed = std::fclose(o) == 0;
  CloseFiles();
  if (!closed) Error("Write Error");
}
