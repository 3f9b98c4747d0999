// Writing one image block as a page of a little-endian TIFF file: uncompressed, LZW (with
// horizontal differencing for 8-bit grey and 24-bit pages), Group 4 or PackBits, in one strip.
// The strip is coded in memory first; the page is then written at the end of the file and only
// after that is the previous directory's next offset (or the file header) pointed at it, so a
// failed write never leaves an earlier page unreadable.
#include <unistd.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "imagelib/tiff_stream.h"
#include "tiff_ccitt_tables.h"

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Packs bits most significant first. It goes on accepting bits past the limit and only raises a
// flag, which the caller polls, so single codes need no error path.
class BitWriter {
 public:
  explicit BitWriter(std::size_t limit) : limit_(limit) {}
  void Put(std::uint32_t code, int bits) {
    for (int k = bits - 1; k >= 0; --k) PutBit((code >> k) & 1);
  }
  void PutBit(unsigned bit) {
    // bit_ is the place of the next bit in the last byte; at 0 that byte is full or absent, so a
    // zero byte is opened.
    if (bit_ == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> bit_);
    bit_ = (bit_ + 1) & 7;
    if (bytes_.size() > limit_) full_ = true;
  }
  // Appends a "0"/"1" code string.
  void PutCode(const char* code) {
    for (const char* c = code; *c; ++c) PutBit(*c == '1');
  }
  bool Full() const { return full_; }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int bit_ = 0;
  std::size_t limit_;
  bool full_ = false;
};

// A run is make-up codes for multiples of 64, then one terminating code, sent even for remainder 0
// because it ends the run. 200 gives makeUp[2] for 192 and term[8]; 2560 gives makeUp[39] and
// term[0].
void PutRunLength(BitWriter& out, int length, int colour) {
  const char* const* makeUp = colour ? ccitt::kBlackMakeUp : ccitt::kWhiteMakeUp;
  const char* const* term = colour ? ccitt::kBlackTerm : ccitt::kWhiteTerm;
  while (length >= 2560) {
    out.PutCode(makeUp[39]);
    length -= 2560;
  }
  if (length >= 64) out.PutCode(makeUp[length / 64 - 1]);
  out.PutCode(term[length % 64]);
}

// Positions where a pixel differs from the one before it (white before the row), then three
// copies of the width.
void Changes(const std::uint8_t* row, int width, std::vector<int>& out) {
  out.clear();
  int colour = 0;
  const int bytes = (width + 7) / 8;
  for (int i = 0; i < bytes; ++i) {
    const std::uint8_t same = colour ? 0xFF : 0x00;
    if (row[i] == same) continue;
    for (int k = 0; k < 8; ++k) {
      const int x = 8 * i + k;
      if (x >= width) break;
      const int bit = (row[i] >> (7 - k)) & 1;
      if (bit != colour) {
        out.push_back(x);
        colour = bit;
      }
    }
  }
  // Three consecutive indices cover both parities and leave one for b2, so a1, b1 and b2 exist
  // even on a blank row.
  for (int k = 0; k < 3; ++k) out.push_back(width);
}

// The first element of `line` right of a0 with the parity of the colour, searched from `from`
// (elements before it lie at or left of a0).
int FirstAfter(const std::vector<int>& line, int a0, int parity, std::size_t from) {
  // Even elements turn the row black and odd ones white, so an index with the parity of the
  // current colour is a change to the opposite colour.
  for (std::size_t i = from; i < line.size(); ++i)
    if (line[i] > a0 && static_cast<int>(i & 1) == parity) return static_cast<int>(i);
  return static_cast<int>(line.size()) - 1;
}

// T.6 coding of the rows; false when the code would not be smaller than the raw pixels.
bool EncodeGroup4(const std::uint8_t* pixels, int width, int height, std::vector<std::uint8_t>& coded) {
  const std::size_t r = (static_cast<std::size_t>(width) + 7) / 8;
  // The limit leaves out row padding. The closing code alone takes 3 bytes, so a 16 x 1 image,
  // with a limit of 2, is refused whatever it holds.
  BitWriter out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 8);
  std::vector<int> ref, cur;
  // The first row is coded against an imaginary white row, whose only elements are the sentinels.
  for (int k = 0; k < 3; ++k) ref.push_back(width);
  std::vector<std::uint8_t> row(r);
  for (int y = 0; y < height && !out.Full(); ++y) {
    std::memcpy(row.data(), pixels + static_cast<std::size_t>(y) * r, r);
    if (width & 7) row[r - 1] &= static_cast<std::uint8_t>(0xFF << (8 - (width & 7)));
    Changes(row.data(), width, cur);
    // a0 starts left of the row so that a change at pixel 0 still lies right of it.
    int a0 = -1, colour = 0;
    std::size_t ia = 0, from = 0;
    while (a0 < width) {
      while (ia < cur.size() - 1 && cur[ia] <= a0) ++ia;
      const int a1 = cur[ia];
      const int ib = FirstAfter(ref, a0, colour, from);
      // a0 only moves right, so the next search may start one element before this b1.
      from = ib > 0 ? static_cast<std::size_t>(ib) - 1 : 0;
      const int b1 = ref[static_cast<std::size_t>(ib)];
      const int b2 = ref[std::min(static_cast<std::size_t>(ib) + 1, ref.size() - 1)];
      // Pass mode: the reference run b1 to b2 ends before a1, so a0 moves under b2 and the colour
      // stays.
      if (b2 < a1) {
        out.PutCode("0001");
        a0 = b2;
      } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
        // With a1 = 10 and b1 = 12 the index is 1. This mode ends one run, hence the colour flip.
        static const char* const kVertical[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
        out.PutCode(kVertical[a1 - b1 + 3]);
        a0 = a1;
        colour ^= 1;
      } else {
        const int a2 = cur[std::min(ia + 1, cur.size() - 1)];
        out.PutCode("001");
        // Clamped because a0 is -1 at the row's start, while the run counts from pixel 0. Two runs
        // are coded, so the colour ends up unchanged.
        PutRunLength(out, a1 - std::max(a0, 0), colour);
        PutRunLength(out, a2 - a1, colour ^ 1);
        a0 = a2;
      }
    }
    ref.swap(cur);
  }
  out.PutCode("000000000001000000000001");
  if (out.Full()) return false;
  coded.swap(out.Bytes());
  return true;
}

// Repeats hold 2 to 126 bytes and literals up to 127, so the count byte 128, a no-operation in
// PackBits, does not occur.
void EncodePackBitsRow(const std::uint8_t* row, std::size_t n, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> literal;
  auto flush = [&] {
    if (literal.empty()) return;
    out.push_back(static_cast<std::uint8_t>(literal.size() - 1));
    out.insert(out.end(), literal.begin(), literal.end());
    literal.clear();
  };
  std::size_t i = 0;
  while (i < n) {
    std::size_t same = 0;
    while (i + 1 + same < n && same < 125 && row[i + 1 + same] == row[i]) ++same;
    if (same >= 1) {
      // Pending literals go out first to keep the byte order. Three equal bytes then give the
      // count 254, which is -2 as a signed byte and means 3 copies.
      flush();
      out.push_back(static_cast<std::uint8_t>(257 - (same + 1)));
      out.push_back(row[i]);
      i += same + 1;
    } else {
      literal.push_back(row[i++]);
      if (literal.size() == 127) flush();
    }
  }
  flush();
}

// Code 256 clears the table and 257 ends the data. Strings are looked up in an open-addressed hash
// table by prefix code and next byte. Reset leaves the bit accumulator and the output alone, so it
// can run in mid-stream, and one object serves one Encode call.
class LzwWriter {
 public:
  void Encode(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out) {
    Reset();
    PutCode(256);
    if (n > 0) {
      int prefix = data[0];
      for (std::size_t k = 1; k < n; ++k) {
        const int c = data[k];
        int slot = ((c << 5) ^ prefix) % 5003;
        int step = 1;
        bool found = false;
        // Codes start at 258, so 0 marks a free slot; the one that ends the search is where the
        // new string is stored.
        while (codes_[static_cast<std::size_t>(slot)] != 0) {
          if (prefixes_[static_cast<std::size_t>(slot)] == prefix && suffixes_[static_cast<std::size_t>(slot)] == c) {
            found = true;
            break;
          }
          slot = (slot + step) % 5003;
          step += 2;
        }
        if (found) {
          prefix = codes_[static_cast<std::size_t>(slot)];
          continue;
        }
        PutCode(prefix);
        if (next_ <= 4095) {
          codes_[static_cast<std::size_t>(slot)] = static_cast<std::uint16_t>(next_);
          prefixes_[static_cast<std::size_t>(slot)] = prefix;
          suffixes_[static_cast<std::size_t>(slot)] = c;
          // next_ is raised before Grow runs, so the 258 set by a reset inside it survives.
          Grow(next_++);
        }
        prefix = c;
      }
      PutCode(prefix);
      // The decoder adds an entry on reading the last code too. With next_ at 511, the last code
      // has 9 bits and the end code 10.
      if (next_ == limit_ - 1) Grow(next_);
    }
    PutCode(257);
    if (bit_) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bit_)));
    out.swap(out_);
  }

 private:
  void Reset() {
    codes_.fill(0);
    width_ = 9;
    next_ = 258;
    limit_ = 512;
  }
  void Grow(int given) {
    // Storing code 511 moves the width to 10 bits at once. At 12 bits, storing 4095 sends a 12-bit
    // clear code, and only then does Reset return to 9.
    if (given != limit_ - 1) return;
    if (width_ < 12) {
      ++width_;
      limit_ <<= 1;
    } else {
      PutCode(256);
      Reset();
    }
  }
  void PutCode(int code) {
    // At most 7 bits are left from the previous call, so acc_ holds no more than 19 here.
    acc_ = (acc_ << width_) | static_cast<std::uint32_t>(code);
    bit_ += width_;
    while (bit_ >= 8) {
      bit_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> bit_));
    }
    acc_ &= (1u << bit_) - 1;
  }

  std::array<std::uint16_t, 5003> codes_{};
  std::array<int, 5003> prefixes_{};
  std::array<int, 5003> suffixes_{};
  int width_ = 9, next_ = 258, limit_ = 512;
  std::uint32_t acc_ = 0;
  int bit_ = 0;
  std::vector<std::uint8_t> out_;
};

}  // namespace

// Checks the block against the two argument words, codes the strip, builds the page in `out` with
// offsets worked out beforehand, then appends and links it. A formatWord of 2144 means 24 bits per
// pixel (bits 2 to 7) and code 2, LZW (bits 10 to 15).
int CTiffStream::WriteImage(std::uint32_t sizeWord, std::uint32_t formatWord, ImageBlock& block) {
  if (HasError()) return 0;
  if (!IsOpen()) return Fail("no file opened .");
  if (!(openFlags_ & (modeWrite | modeReadWrite | modeCreate))) return Fail("File writing not allowed .");
  const std::int64_t length = GetLength();
  if (length < 0) return Fail("error get file status.");
  if (length > 0 && !littleEndian) return Fail("write multi-image in MM_TIFF file not supported.");

  // Check the block against the arguments.
  if (block.Size() < ImageBlock::kHeaderSize || block.Data()[0] != 0x43 || block.Data()[1] != 0x4C)
    return Fail("error data format .");
  if (((block.FormatWord() >> 2) & 0x3F) != ((formatWord >> 2) & 0x3F)) return Fail("bits per pixel not fit .");
  if (block.Get32(8) != sizeWord) return Fail("image size not fit .");
  const int code = static_cast<int>((formatWord >> 10) & 0x3F);
  if (code < 1 || code > 4) return Fail("compression method not support .");
  const int w = static_cast<int>(sizeWord & 0xFFFF), h = static_cast<int>(sizeWord >> 16);
  const int bits = static_cast<int>((formatWord >> 2) & 0x3F);
  const int photo = block.Photometric();
  const bool rgb = bits == 24;
  const bool pal = photo == 3 && bits <= 8;
  const std::size_t r = (static_cast<std::size_t>(w) * bits + 7) / 8;
  const std::size_t pixelBytes = r * static_cast<std::size_t>(h);
  const std::size_t palBytes = pal ? (3u << bits) : 0;
  // Pixels and palette are read straight from the block below, so both must fit; an 8-bit palette
  // adds 768 bytes.
  if (block.Size() < ImageBlock::kHeaderSize + pixelBytes + palBytes) return Fail("memory size not fit .");
  const std::uint8_t* px = block.Pixels();

  // The strip, coded in memory.
  std::vector<std::uint8_t> strip;
  // Palette pages are left out because neighbouring indices need not be close in value.
  const bool predict = code == 2 && (bits == 24 || (bits == 8 && photo != 3));
  if (code == 1) {
    strip.assign(px, px + pixelBytes);
  } else if (code == 2) {
    std::vector<std::uint8_t> data(px, px + pixelBytes);
    if (predict) {
      const std::size_t step = bits == 24 ? 3 : 1;
      for (int y = 0; y < h; ++y) {
        std::uint8_t* row = data.data() + static_cast<std::size_t>(y) * r;
        // Runs from the right so that each left neighbour is still the original value: 10, 12, 15
        // becomes 10, 2, 3. Differences wrap modulo 256, which the reader's addition undoes.
        for (std::size_t i = r; i-- > step;) row[i] = static_cast<std::uint8_t>(row[i] - row[i - step]);
      }
    }
    LzwWriter().Encode(data.data(), data.size(), strip);
  } else if (code == 3) {
    if (bits != 1) return Fail("Group4 must be bi_level image .");
    if (!EncodeGroup4(px, w, h, strip)) return Fail("Group4 can't benefit this image .");
  } else {
    for (int y = 0; y < h; ++y) EncodePackBitsRow(px + static_cast<std::size_t>(y) * r, r, strip);
  }

  // The page: directory, rationals, BitsPerSample or ColorMap, strip.
  const std::uint32_t page = length == 0 ? 8 : static_cast<std::uint32_t>((length + 1) & ~1LL);
  const std::uint32_t count = (rgb || pal) ? 15 : 14;
  // Entry count, 12-byte entries and next offset come before the rationals. A 24-bit first page
  // has them at 8 + 2 + 180 + 4 = 194, extra at 210 and the strip at 216. These sums must match
  // the order of the writes to `out`.
  const std::uint32_t rational = page + 2 + 12 * count + 4;
  const std::uint32_t extra = rational + 16;
  const std::uint32_t stripAt = extra + (rgb ? 6 : 0) + static_cast<std::uint32_t>(2 * palBytes);
  int unit = static_cast<int>(block.Get32(12));
  std::uint32_t xr[2] = {block.Get32(16), block.Get32(20)}, yr[2] = {block.Get32(24), block.Get32(28)};
  if (unit < 1 || unit > 3) {
    unit = 1;
    xr[0] = yr[0] = 300;
    xr[1] = yr[1] = 1;
  }
  std::vector<std::uint8_t> out;
  if (length == 0) {
    out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  } else {
    // `out` begins at the old end of the file, so it carries the padding byte, if one is needed.
    out.assign(static_cast<std::size_t>(page - length), 0);
  }
  auto entry = [&out](std::uint32_t tag, std::uint32_t type, std::uint32_t n, std::uint32_t value) {
    Put16(out, tag);
    Put16(out, type);
    Put32(out, n);
    Put32(out, value);  // a SHORT sits in the first two bytes (little-endian)
  };
  Put16(out, count);
  // TIFF wants entries in ascending tag order, and their number must equal count: 14, plus 284 for
  // 24-bit or 320 for palette pages.
  entry(254, 4, 1, 0);
  entry(256, 3, 1, static_cast<std::uint32_t>(w));
  entry(257, 3, 1, static_cast<std::uint32_t>(h));
  entry(258, 3, rgb ? 3 : 1, rgb ? extra : static_cast<std::uint32_t>(bits));
  static const std::uint32_t kTiffCode[5] = {0, 1, 5, 4, 32773};
  entry(259, 3, 1, kTiffCode[code]);
  entry(262, 3, 1, static_cast<std::uint32_t>(photo));
  entry(273, 4, 1, stripAt);
  entry(277, 3, 1, rgb ? 3 : 1);
  // The largest value makes the whole image one strip.
  entry(278, 4, 1, 0xFFFFFFFF);
  entry(279, 4, 1, static_cast<std::uint32_t>(strip.size()));
  entry(282, 5, 1, rational);
  entry(283, 5, 1, rational + 8);
  if (rgb) entry(284, 3, 1, 1);
  entry(296, 3, 1, static_cast<std::uint32_t>(unit));
  entry(317, 3, 1, predict ? 2 : 1);
  if (pal) entry(320, 3, static_cast<std::uint32_t>(3u << bits), extra);
  // A next offset of 0 marks the last page; the search for the link below stops at it.
  Put32(out, 0);
  Put32(out, xr[0]);
  Put32(out, xr[1]);
  Put32(out, yr[0]);
  Put32(out, yr[1]);
  if (rgb)
    for (int k = 0; k < 3; ++k) Put16(out, 8);
  if (pal) {
    const std::uint8_t* palette_ = px + pixelBytes;
    const std::size_t entries = 1u << bits;
    // The block stores colour triplets, while ColorMap wants one whole channel after another in
    // 16-bit values, so 0xFF becomes 0xFF00.
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t j = 0; j < entries; ++j) Put16(out, static_cast<std::uint32_t>(palette_[3 * j + c]) << 8);
  }
  out.insert(out.end(), strip.begin(), strip.end());

  // The page goes to the end of the file; the link to it is written last.
  std::int64_t link = -1;
  if (length > 0) {
    // The walk ends with an error on a directory met twice, so a looping chain cannot hang it. It
    // runs before the first write, so a bad chain leaves the file unchanged.
    std::set<std::uint32_t> seen;
    if (Seek(4, SEEK_SET) != 4) return Fail("error seek file.");
    std::uint32_t at = 4;
    for (;;) {
      bool ok = true;
      const std::uint32_t next = Read32(&ok);
      if (!ok) return Fail("error seek file.");
      if (next == 0) {
        link = at;
        break;
      }
      if (!seen.insert(next).second || seen.size() > static_cast<std::size_t>(kMaxPages) ||
          Seek(next, SEEK_SET) != static_cast<std::int64_t>(next))
        return Fail("error seek file.");
      const std::uint16_t n = Read16(&ok);
      if (!ok) return Fail("error seek file.");
      // Position of the next-offset field: a directory at 8 with 14 entries has it at 178.
      at = next + 2u + 12u * n;
      if (Seek(at, SEEK_SET) != static_cast<std::int64_t>(at)) return Fail("error seek file.");
    }
  }
  if (Seek(length, SEEK_SET) != length || Write(out.data(), out.size()) != out.size()) {
    SetLength(length);
    return Fail("error writing file .");
  }
  // A new file skips this, as its header already points at 8.
  if (link >= 0) {
    std::vector<std::uint8_t> ptr;
    Put32(ptr, page);
    if (Seek(link, SEEK_SET) != link || Write(ptr.data(), 4) != 4) {
      SetLength(length);
      return Fail("error writing file .");
    }
  }
  fileLength_ = GetLength();
  // The byte order is not checked for an empty file, so it is recorded here for later appends.
  littleEndian = 1;
  return 1;
}
