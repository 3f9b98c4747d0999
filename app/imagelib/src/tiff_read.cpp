// Reading a TIFF page's pixels: whole pages, regions and single lines, and the strip decoders
// that need no code tables (PackBits, LZW).
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "imagelib/tiff_stream.h"

namespace {

// Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes.
std::size_t RowBytesOf(int w, int bits) { return (static_cast<std::size_t>(w) * bits + 7) / 8; }

// Swaps pixels from both ends towards the middle of a one-bit row. Two bits that differ are
// swapped by flipping both, and equal ones need no change. The padding bits after pixel w - 1 stay
// where they are.
void MirrorBits(std::uint8_t* row, int w) {
  for (int i = 0, j = w - 1; i < j; ++i, --j) {
    const int a = (row[i >> 3] >> (7 - (i & 7))) & 1;
    const int b = (row[j >> 3] >> (7 - (j & 7))) & 1;
    if (a != b) {
      row[i >> 3] ^= static_cast<std::uint8_t>(0x80 >> (i & 7));
      row[j >> 3] ^= static_cast<std::uint8_t>(0x80 >> (j & 7));
    }
  }
}

}  // namespace

// Common gate for the reading methods. It sets an error for a closed file or one opened with the
// write or create flag; an error already pending is left as it is.
bool CTiffStream::ReadingAllowed() {
  if (HasError()) return false;
  if (!IsOpen()) return Fail("no file opened ."), false;
  if (openFlags_ & (modeWrite | modeCreate)) return Fail("file reading not allowed ."), false;
  return true;
}

// Fetches element i of a directory array, which may be stored in the entry itself or elsewhere in
// the file. In the second case the file position moves, so callers must seek before they read
// anything else.
bool CTiffStream::ArrayValue(std::uint32_t field, int type, std::uint32_t count, std::uint32_t i,
                             std::uint32_t* value) {
  if (count <= 1) {
    *value = field;
    return i == 0;
  }
  // Type 4 has 4-byte elements; other types are read as 2-byte ones.
  const std::uint32_t size = type == 4 ? 4 : 2;
  if (count * size <= 4) {
    if (i >= count) return false;
    // Two shorts share the field, which was read as one 32-bit number in the file's byte order.
    // The bytes 10 00 20 00 in a little-endian file give 0x00200010, so element 0 is the low half.
    // In a big-endian file 00 10 00 20 gives 0x00100020, and element 0 is the high half.
    const std::uint16_t low = static_cast<std::uint16_t>(field & 0xFFFF), high = static_cast<std::uint16_t>(field >> 16);
    *value = (i == 0) == (littleEndian != 0) ? low : high;
    return true;
  }
  if (i >= count) return false;
  // Computed in 64 bits so that a large offset plus index can't wrap round to a valid position.
  const std::uint64_t at = static_cast<std::uint64_t>(field) + static_cast<std::uint64_t>(i) * size;
  if (at + size > static_cast<std::uint64_t>(fileLength_) || !SeekTo(static_cast<std::uint32_t>(at))) return false;
  bool ok = true;
  *value = size == 4 ? Read32(&ok) : Read16(&ok);
  return ok;
}

// The range is checked against the file length before the buffer grows, so a damaged count can't
// ask for more memory than the file has bytes. On success the file position is just past the data,
// which line reading relies on.
bool CTiffStream::ReadBytesAt(std::uint32_t offset, std::uint32_t count, std::vector<std::uint8_t>& data) {
  if (static_cast<std::uint64_t>(offset) + count > static_cast<std::uint64_t>(fileLength_) || !SeekTo(offset))
    return false;
  data.resize(count);
  return Read(data.data(), count) == count;
}

// Copies three bytes per entry from the palette ReadDirectory loaded; out must have room for 3 *
// 2^bitsPerPixel bytes.
bool CTiffStream::ReadPalette(std::uint8_t* out) {
  std::memcpy(out, palette, 3u << bitsPerPixel);
  return true;
}

// Decodes one row from the current file position and leaves the position right after the bytes it
// used, so that calls in sequence yield successive rows.
int CTiffStream::DecodePackBitsRow(std::uint8_t* destination, int rowBytes) {
  const std::int64_t start = GetPosition();
  // Single-byte literals are the least compact form at two input bytes per pixel byte, and set the
  // size of this read-ahead.
  std::vector<std::uint8_t> in(2 * static_cast<std::size_t>(rowBytes) + 2);
  const std::size_t got = Read(in.data(), in.size());
  std::size_t i = 0;
  int filled = 0;
  while (filled < rowBytes) {
    if (i >= got) return Fail("error reading file .");
    const int n = in[i++];
    if (n < 128) {
      // A literal: 2 is followed by 3 bytes to copy. All of them must be in the buffer, even if
      // the row needs fewer.
      const int len = n + 1;
      if (i + static_cast<std::size_t>(len) > got) return Fail("error reading file .");
      const int take = std::min(len, rowBytes - filled);
      std::memcpy(destination + filled, &in[i], static_cast<std::size_t>(take));
      filled += take;
      // Skips the whole literal, including bytes cut off at the row end.
      i += static_cast<std::size_t>(len);
    } else if (n > 128) {
      if (i >= got) return Fail("error reading file .");
      // A run: 254 repeats the next byte 257 - 254 = 3 times. The value 128 matches neither branch
      // and is skipped as a no-op.
      const int take = std::min(257 - n, rowBytes - filled);
      std::memset(destination + filled, in[i++], static_cast<std::size_t>(take));
      filled += take;
    }
  }
  // The buffer usually holds the beginning of later rows, so the position goes back to the first
  // unused byte.
  Seek(start + static_cast<std::int64_t>(i), SEEK_SET);
  return 1;
}

// Decodes one strip or tile of variable-width codes. Output past capacity is dropped without
// error, and input that ends early still returns 1 with the rest of the destination untouched. The
// predictor is undone here too, so callers receive finished pixels.
int CTiffStream::DecodeLzw(const std::uint8_t* input, std::size_t size, std::uint8_t* destination,
                           std::size_t capacity, int stripWidth) {
  // Each code's string is its prefix's string plus one byte, and it already lies in the
  // destination: where the prefix was written, followed by the first byte of the string after
  // it. So a code is kept as that place and a length, and its string is one copy from there.
  struct Table {
    std::size_t offset[4096];
    std::uint16_t length[4096];
  };
  // Kept off the stack, one per thread. Old entries survive between calls but are not reached,
  // because a code above nextCode is refused and entries below it have been rewritten since the
  // last reset.
  static thread_local Table table;
  std::size_t* const offset = table.offset;
  std::uint16_t* const length = table.length;
  // Literals get a length but no offset, as they have no fixed place in the output; they are
  // written directly further down.
  for (int c = 0; c < 256; ++c) length[c] = 1;
  std::size_t out = 0, previousAt = 0, in = 0;
  // The unread bits, the next one in the top bit.
  std::uint64_t bits = 0;
  int count = 0;
  int codeWidth = 9, nextCode = 258, previous = -1;
  for (;;) {
    // Tops the buffer up to at least 57 bits while input lasts, which is more than the longest
    // code of 12 bits needs.
    while (count <= 56 && in < size) {
      bits |= static_cast<std::uint64_t>(input[in++]) << (56 - count);
      count += 8;
    }
    // Too few bits for another code ends the data, so a missing end code is tolerated.
    if (count < codeWidth) break;
    const int code = static_cast<int>(bits >> (64 - codeWidth));
    bits <<= codeWidth;
    count -= codeWidth;
    // The reset code empties the table. With previous at -1, the next code adds no entry, since
    // there is no string to extend.
    if (code == 256) {
      codeWidth = 9;
      nextCode = 258;
      previous = -1;
      continue;
    }
    if (code == 257) break;
    // A code may be at most one ahead of the table, and then only if there is a previous string to
    // build it from.
    if (code > nextCode || (code == nextCode && previous < 0)) return Fail("Error decode LZW data.");
    // Example: the codes 65, 258, 257 right after a reset. 65 writes "A"; 258 equals nextCode, so
    // its string is "A" plus its own first byte, "AA"; 257 ends the data, with "AAA" written.
    const bool repeat = code == nextCode;  // the previous string plus its own first byte
    const std::size_t len = repeat ? std::size_t{length[previous]} + 1 : length[code];
    // What lies past the destination is dropped; everything before `out` below it is written,
    // and every source below lies before `out`.
    const std::size_t room = out < capacity ? std::min(len, capacity - out) : 0;
    if (room) {
      std::uint8_t* to = destination + out;
      if (code < 256) {
        *to = static_cast<std::uint8_t>(code);
      } else if (repeat) {
        // The previous string ends exactly where the new one begins, so source and target touch
        // but do not overlap.
        std::memcpy(to, destination + previousAt, std::min(room, len - 1));
        if (room == len) to[len - 1] = destination[previousAt];
      } else {
        std::memcpy(to, destination + offset[code], room);
      }
    }
    // Adds the previous string plus the first byte of the current one, by place and length alone.
    // With 4096 entries the table is full and decoding goes on with it unchanged until a reset.
    if (previous >= 0 && nextCode < 4096) {
      offset[nextCode] = previousAt;
      length[nextCode] = static_cast<std::uint16_t>(length[previous] + 1);
      ++nextCode;
      // The width grows one code early: to 10 bits when nextCode reaches 511 rather than 512, then
      // at 1023 and 2047. The limit is 12 bits.
      if (nextCode >= (1 << codeWidth) - 1 && codeWidth < 12) ++codeWidth;
    }
    previousAt = out;
    // Advances by the full length even when output was dropped, so the sum may exceed capacity. It
    // is limited again before the predictor runs.
    out += len;
    previous = code;
  }
  if (predictor == 2) {
    if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
      return Fail("BitsPerPixel not supported.");
    UndoPredictor(destination, std::min(out, capacity), stripWidth);
  }
  return 1;
}

// Turns stored differences back into pixel values, row by row, each row starting afresh. A partial
// row at the end of the data is left as it is.
void CTiffStream::UndoPredictor(std::uint8_t* data, std::size_t size, int stripWidth) {
  const std::size_t r = RowBytesOf(stripWidth, bitsPerPixel);
  if (r == 0) return;
  for (std::size_t row = 0; row + r <= size; row += r) {
    std::uint8_t* p = data + row;
    if (bitsPerPixel == 8 || bitsPerPixel == 24) {
      const std::size_t step = bitsPerPixel / 8;
      // Adds the same component of the pixel to the left, modulo 256. In 24-bit data a blue of 30
      // followed by a difference of 255 gives 285 - 256 = 29.
      for (std::size_t i = step; i < r; ++i) p[i] = static_cast<std::uint8_t>(p[i] + p[i - step]);
      continue;
    }
    const int bits = bitsPerPixel, mask = (1 << bits) - 1, perByte = 8 / bits;
    int prev = 0;
    for (int x = 0; x < stripWidth; ++x) {
      // Pixels are packed from the top bit down. With 4 bits, pixel 0 has shift 4 and pixel 1
      // shift 0, so 0x31 becomes 0x34: 3, then 3 + 1.
      const int shift = 8 - bits * (x % perByte + 1);
      std::uint8_t& b = p[x / perByte];
      int v = (b >> shift) & mask;
      if (x > 0) v = (v + prev) & mask;  // modulo 2 addition is XOR for one bit
      b = static_cast<std::uint8_t>((b & ~(mask << shift)) | (v << shift));
      prev = v;
    }
  }
}

// Decodes the given number of rows from offset into destination, whichever compression the page
// uses. Where consumed is set to 0, the file position already stands right after the data used.
// The Huffman decoder is handed the pointer instead, because its input is read in one block.
int CTiffStream::DecodeStrip(std::uint8_t* destination, std::size_t capacity, std::uint32_t offset,
                             std::uint32_t byteCount, int stripWidth, int rows, std::uint32_t* consumed) {
  if (HasError()) return 0;
  const std::size_t r = photometric == 2 ? 3 * static_cast<std::size_t>(stripWidth) : RowBytesOf(stripWidth, bitsPerPixel);
  const std::size_t need = r * static_cast<std::size_t>(rows);
  // Checked once for the whole strip, before any decoder writes to the destination.
  if (need > capacity) return Fail("inbytes error .");
  const bool bilevel = photometric <= 1 && bitsPerPixel == 1;
  std::vector<std::uint8_t> data;
  auto reverse = [this](std::uint8_t* p, std::size_t n) {
    if (fillOrder == 2)
      for (std::size_t i = 0; i < n; ++i) p[i] = bitReverse[p[i]];
  };
  if (photometric == 2 && planarConfig == 2 && compression == kCompressNone) return Fail("planar not support .");
  switch (compression) {
    case kCompressNone:
      // For one-bit images the stated byte count is not compared with the size needed; the read
      // below still fails if the file is too short.
      if (!bilevel && byteCount < need) return Fail("inbytes error .");
      if (!ReadBytesAt(offset, static_cast<std::uint32_t>(need), data)) return Fail("error reading file .");
      if (need) std::memcpy(destination, data.data(), need);
      reverse(destination, need);
      if (consumed) *consumed = 0;
      return 1;
    case kCompressPackBits:
      if (!SeekTo(offset)) return Fail("error reading file .");
      // Each row is decoded by its own call, so a run is cut at the row end and does not carry on
      // into the next row.
      for (int y = 0; y < rows; ++y)
        if (!DecodePackBitsRow(destination + static_cast<std::size_t>(y) * r, static_cast<int>(r))) return 0;
      if (consumed) *consumed = 0;
      return 1;
    case kCompressLzw:
      if (!ReadBytesAt(offset, byteCount, data)) return Fail("Error reading file.");
      if (!DecodeLzw(data.data(), data.size(), destination, need, stripWidth)) return Fail("Error decode LZW data.");
      return 1;
    case kCompressHuffman:
    case kCompressGroup3:
    case kCompressGroup4: {
      if (!bilevel) return Fail(photometric == 2 ? "compression method not fit ." : "Compression method not supported.");
      // Limits the count to what the file holds. Huffman accepts the shorter amount because
      // ReadLine passes an estimate as byteCount; the Group 3 and Group 4 methods treat a
      // shortfall as an error.
      const std::uint32_t avail =
          static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(byteCount, fileLength_ - offset)));
      if (avail == 0 || (compression != kCompressHuffman && avail < byteCount) || !ReadBytesAt(offset, avail, data))
        return Fail("error reading file .");
      // Here the compressed bytes are reversed, before decoding, as the codes themselves are
      // stored low bit first. Uncompressed data is reversed after copying instead.
      reverse(data.data(), data.size());
      std::memset(destination, 0, need);
      if (compression == kCompressHuffman) return DecodeHuffmanRows(data.data(), data.size(), destination, stripWidth, rows, consumed);
      if (compression == kCompressGroup3) return DecodeGroup3(data.data(), data.size(), destination, stripWidth, rows);
      return DecodeGroup4(data.data(), data.size(), destination, stripWidth, rows);
    }
    default:
      return Fail("compression method not supported .");
  }
}

// Decodes the whole page into a new block laid out as header, rows, then palette. Any strip or
// tile that fails gives null.
ImageBlockPtr CTiffStream::ReadImage() {
  if (!ReadingAllowed()) return nullptr;
  // Drops the stream's hold on the previous page before the new one is allocated, so the two need
  // not be in memory together.
  lastBlock_.reset();
  const std::size_t r = photometric == 2 ? 3 * static_cast<std::size_t>(width) : RowBytesOf(width, bitsPerPixel);
  const std::size_t pixels = r * static_cast<std::size_t>(height);
  const std::size_t paletteSize = photometric == 3 ? (3u << bitsPerPixel) : 0;
  auto block = std::make_shared<ImageBlock>(ImageBlock::kHeaderSize + pixels + paletteSize);
  WriteBlockHeader(*block);
  std::uint8_t* dest = block->Pixels();
  if (!tiled) {
    // 0xFFFFFFFF means that one strip holds the whole image.
    const std::uint32_t perStrip = rowsPerStrip == 0xFFFFFFFF ? static_cast<std::uint32_t>(height) : rowsPerStrip;
    for (std::uint32_t s = 0; s < stripCount; ++s) {
      std::uint32_t off = 0, count = 0;
      // Type 0 marks a missing byte count array. The value ReadDirectory worked out then covers
      // strip 0 alone, and any further strip is an error.
      if (!ArrayValue(stripOffsets, stripOffsetsType, stripOffsetsN, s, &off) ||
          !(stripByteCountsType == 0 ? (count = stripByteCounts, s == 0) : ArrayValue(stripByteCounts, stripByteCountsType, stripByteCountsN, s, &count))) {
        Fail("error reading file .");
        return nullptr;
      }
      const std::uint32_t first = s * perStrip;
      // The last strip may be short: with 100 rows and 32 per strip, strip 3 begins at row 96 and
      // has 4 rows.
      const int rows = static_cast<int>(std::min<std::uint32_t>(perStrip, static_cast<std::uint32_t>(height) - first));
      std::uint32_t consumed = 0;
      if (!DecodeStrip(dest + first * r, pixels - first * r, off, count, width, rows, &consumed)) return nullptr;
    }
  } else {
    const std::size_t tileRow = RowBytesOf(static_cast<int>(tileWidth), photometric == 2 ? 24 : bitsPerPixel);
    // The tile size is independent of the image size, which ReadDirectory has already limited, so
    // it needs a limit of its own.
    if (tileRow * tileLength > kMaxPixelBytes) {
      Fail("error allocating memory .");
      return nullptr;
    }
    std::vector<std::uint8_t> tile(tileRow * tileLength);
    for (std::uint32_t ty = 0; ty < tilesDown; ++ty)
      for (std::uint32_t tx = 0; tx < tilesAcross; ++tx) {
        const std::uint32_t t = ty * tilesAcross + tx;
        std::uint32_t off = 0, count = 0;
        if (!ArrayValue(tileOffsets, tileOffsetsType, tileOffsetsN, t, &off) ||
            !ArrayValue(tileByteCounts, tileByteCountsType, tileByteCountsN, t, &count)) {
          Fail("error reading file .");
          return nullptr;
        }
        std::uint32_t consumed = 0;
        // Edge tiles are stored at full size, so each is decoded whole into a buffer and just the
        // part inside the image is copied.
        if (!DecodeStrip(tile.data(), tile.size(), off, count, static_cast<int>(tileWidth), static_cast<int>(tileLength),
                         &consumed))
          return nullptr;
        const std::uint32_t rows = std::min(tileLength, static_cast<std::uint32_t>(height) - ty * tileLength);
        const std::size_t x0 = tx * tileRow;
        // For 8-bit pixels, width 100 and tile width 64, the second tile starts at byte 64 and
        // gives min(64, 36) = 36 bytes per row.
        const std::size_t bytes = std::min(tileRow, r - x0);
        for (std::uint32_t y = 0; y < rows; ++y)
          std::memcpy(dest + (ty * tileLength + y) * r + x0, &tile[y * tileRow], bytes);
      }
  }
  if (paletteSize) ReadPalette(dest + pixels);
  // Orientation is applied to one-bit images: 2 mirrors each row, 4 reverses the order of the
  // rows, and 3 does both, which is a half turn. With an odd height the middle row stays in place.
  if (bitsPerPixel == 1 && orientation >= 2) {
    if (orientation <= 3)
      for (int y = 0; y < height; ++y) MirrorBits(dest + static_cast<std::size_t>(y) * r, width);
    if (orientation >= 3)
      for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(dest + static_cast<std::size_t>(y) * r, dest + static_cast<std::size_t>(y + 1) * r,
                         dest + static_cast<std::size_t>(height - 1 - y) * r);
  }
  // The stream shares ownership of the block with the caller until the next ReadImage, a new file
  // or FreeBlock.
  lastBlock_ = block;
  return block;
}

// Reads the next line from the top down and returns its zero-based number. linesRead_ and
// linePosition_ carry the state between calls, and ResetLineReading begins again. The buffer must
// hold one full row.
int CTiffStream::ReadLine(std::uint8_t* buffer, int* lineNumber) {
  if (HasError()) return 0;
  // The page's layout is checked once, on the first line; later calls check that nothing else has
  // moved the file position.
  if (linesRead_ == 0) {
    if (!ReadingAllowed()) return 0;
    if (tiled) return Fail("tiled image not support line reading .");
    // These methods let each row be decoded on its own from a known position, which line reading
    // depends on.
    if (compression != kCompressNone && compression != kCompressPackBits && compression != kCompressHuffman)
      return Fail("Compression method not support line reading .");
    if (bitsPerPixel > 8 && photometric != 2) return Fail("Compression method not support line reading .");
  } else if (GetPosition() != linePosition_) {
    return Fail("file pointer changed .");
  }
  if (linesRead_ >= height) return Fail("no more line in image .");
  const std::size_t r = photometric == 2 ? 3 * static_cast<std::size_t>(width) : RowBytesOf(width, bitsPerPixel);
  std::uint32_t start = static_cast<std::uint32_t>(linePosition_);
  if (stripCount > 1 && static_cast<std::uint32_t>(linesRead_) % rowsPerStrip == 0) {
    if (!ArrayValue(stripOffsets, stripOffsetsType, stripOffsetsN, static_cast<std::uint32_t>(linesRead_) / rowsPerStrip,
                    &start))
      return Fail("error reading file .");
  } else if (stripCount == 1 && linesRead_ == 0) {
    start = stripOffsets;
  }
  std::uint32_t consumed = 0;
  // The size of one coded row isn't known in advance, so ten times the decoded size is allowed as
  // input. The Huffman decoder reads up to that much, cut at the end of the file.
  const std::uint32_t budget = static_cast<std::uint32_t>(std::min<std::size_t>(r * 10, 0xFFFFFFFFu));
  if (!DecodeStrip(buffer, r, start, budget, width, 1, &consumed)) return 0;
  *lineNumber = linesRead_++;
  // Huffman input was read beyond this row, so the position is set to the first unused byte. With
  // 0 the position is already right.
  if (consumed) Seek(static_cast<std::int64_t>(start) + consumed, SEEK_SET);
  linePosition_ = GetPosition();
  return 1;
}

// Reads a rectangle by way of ReadLine, so it shares that method's limits on compression. Lines
// above y are decoded and discarded, and the time taken grows with y + h. The block is not kept in
// lastBlock_.
ImageBlockPtr CTiffStream::ReadRegion(int x, int y, int w, int h) {
  if (!ReadingAllowed()) return nullptr;
  if (tiled) {
    Fail("tiled image not support such read .");
    return nullptr;
  }
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > width || y + h > height) {
    Fail("image not so large .");
    return nullptr;
  }
  const int bits = photometric == 2 ? 24 : bitsPerPixel;
  const std::size_t outRow = RowBytesOf(w, bits);
  const std::size_t paletteSize = photometric == 3 ? (3u << bitsPerPixel) : 0;
  auto block = std::make_shared<ImageBlock>(ImageBlock::kHeaderSize + outRow * static_cast<std::size_t>(h) + paletteSize);
  WriteBlockHeader(*block);
  // Replaces the page size that WriteBlockHeader stored with the size of the region.
  block->Put32(8, static_cast<std::uint32_t>(w) | static_cast<std::uint32_t>(h) << 16);
  const std::size_t r = RowBytesOf(width, bits);
  // The shift below looks one byte ahead and may step past the end of the row; the extra zero
  // bytes cover that.
  std::vector<std::uint8_t> row(r + 2, 0);
  const std::size_t bitX = static_cast<std::size_t>(x) * bits;
  const std::size_t b = bitX / 8;
  // The region may start inside a byte. For x = 5 with 1 bit per pixel, b is 0 and m is 5, so the
  // first output byte is row[0] << 5 | row[1] >> 3.
  const int m = static_cast<int>(bitX % 8);
  ResetLineReading();
  int number = -1;
  while (number < y + h - 1) {
    if (!ReadLine(row.data(), &number)) {
      ResetLineReading();
      return nullptr;
    }
    if (number < y) continue;
    std::uint8_t* out = block->Pixels() + static_cast<std::size_t>(number - y) * outRow;
    for (std::size_t i = 0; i < outRow; ++i)
      out[i] = m == 0 ? row[b + i]
                      : static_cast<std::uint8_t>((row[b + i] << m) | (row[b + i + 1] >> (8 - m)));
  }
  if (paletteSize) ReadPalette(block->Pixels() + outRow * static_cast<std::size_t>(h));
  ResetLineReading();
  return block;
}
