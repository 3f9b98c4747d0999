// TIFF directory reading and page reading.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "imagelib/tiff_stream.h"

namespace {

// TIFF field type for 16-bit values.
constexpr int kShort = 3;

// A short fills just the first two of the field's four bytes. In a big-endian file a 5 reads as
// 0x00050000 when taken as 32 bits, so the separately extracted value is used for that type.
std::uint32_t ValueOf(int type, std::uint32_t field, std::uint16_t asShort) {
  return type == kShort ? asShort : field;
}

}  // namespace

CTiffStream::CTiffStream() { ownExtension_ = L"TIF"; }

// A constructor can't return a result, so callers must ask HasError afterwards. The extension is
// set before ReadDirectory, which compares the path with it.
CTiffStream::CTiffStream(const std::wstring& path, unsigned flags, int page, const std::wstring* noteText)
    : CImageStream(path, flags) {
  ownExtension_ = L"TIF";
  if (!HasError()) ReadDirectory(page, noteText);
}

CTiffStream::~CTiffStream() = default;

// Pages count from 1. On failure the file may still be open, with the error set.
int CTiffStream::OpenPage(const std::wstring& path, unsigned flags, int page, const std::wstring* noteText) {
  if (!OpenFile(path, flags)) return 0;
  ReadDirectory(page, noteText);
  if (HasError()) return 0;
  lastBlock_.reset();
  return 1;
}

// Uses the byte order found in the file header. After a short read the missing bytes count as 0,
// so callers who care must pass ok; each call overwrites it.
std::uint16_t CTiffStream::Read16(bool* ok) {
  std::uint8_t b[2] = {};
  const bool got = Read(b, 2) == 2;
  if (ok) *ok = got;
  return littleEndian ? static_cast<std::uint16_t>(b[0] | b[1] << 8) : static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::uint32_t CTiffStream::Read32(bool* ok) {
  std::uint8_t b[4] = {};
  const bool got = Read(b, 4) == 4;
  if (ok) *ok = got;
  if (littleEndian)
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

// Seeking past the end would succeed on a POSIX file, so the offset is checked against
// fileLength_, which ReadDirectory must have set. An offset equal to the length is allowed, and
// the next read then fails.
bool CTiffStream::SeekTo(std::uint32_t offset) {
  if (static_cast<std::int64_t>(offset) > fileLength_) return false;
  return Seek(offset, SEEK_SET) == static_cast<std::int64_t>(offset);
}

// Finds the wanted page, reads its entries and derives the values that the reading methods use.
// Order matters: the byte order must be known before any number is read, and checks that combine
// several tags must wait until all entries are in.
int CTiffStream::ReadDirectory(int page, const std::wstring* noteText) {
  HasOwnExtension();
  // Tags may be missing and the object may have held another page, so fields are first set to
  // defaults. The default resolution is 300/1 per inch, and the array counts of 1 make ArrayValue
  // take the field itself as the value.
  width = height = 0;
  samplesPerPixel = 1;
  bitsPerSample = 1;
  planarConfig = 1;
  rowsPerStrip = 0xFFFFFFFF;
  tiled = 0;
  tileWidth = tileLength = tilesAcross = tilesDown = tileCount = 0;
  photometricRead = 0;
  newSubfileType = 0;
  compression = kCompressNone;
  resolutionUnit = 2;
  xResNum = yResNum = 300;
  xResDen = yResDen = 1;
  xResOffset = yResOffset = 0;
  orientation = 1;
  t4Options = 0;
  fillOrder = 1;
  predictor = 1;
  stripByteCounts = 0;
  stripOffsets = 0;
  stripOffsetsN = stripByteCountsN = tileOffsetsN = tileByteCountsN = 1;
  stripCount = 1;
  colorMapOffset = 0;
  note = noteText ? *noteText : std::wstring();

  fileLength_ = GetLength();
  // An empty file is accepted as a page with no size.
  if (fileLength_ == 0) return 1;
  if (Seek(0, SEEK_SET) != 0) return Fail("file seek error .");
  std::uint8_t mark[2] = {};
  if (Read(mark, 2) < 2) return Fail("error reading file .");
  if (mark[0] == 'I' && mark[1] == 'I')
    littleEndian = 1;
  else if (mark[0] == 'M' && mark[1] == 'M')
    littleEndian = 0;
  else
    return Fail("not valid tiff file .");
  bool ok = true;
  if (Read16(&ok) != 42 || !ok) return Fail("not valid tiff file . ");
  std::uint32_t offset = Read32(&ok);
  if (!ok) return Fail("error reading file .");
  if (!SeekTo(offset)) return Fail("file seek error .");
  // Walk the chain to the wanted page; a directory seen twice is a loop, not another page.
  std::set<std::uint32_t> seen{offset};
  // Page 3 means following two links. A page of 0 or less walks the chain until it ends, loops or
  // reaches the limit, so it always finishes with an error.
  const int steps = page <= 0 ? kMaxPages + 1 : page - 1;
  for (int p = 0; p < steps; ++p) {
    if (p >= kMaxPages) return Fail("no more image in file .");
    const std::uint16_t count = Read16(&ok);
    if (!ok) return Fail("error reading file .");
    // The link to the next directory follows the 2-byte count and the 12-byte entries: at offset 8
    // with 10 entries it is at 8 + 2 + 120 = 130.
    const std::uint32_t entries = offset + 2u + 12u * count;
    if (!SeekTo(entries)) return Fail("file seek error .");
    offset = Read32(&ok);
    if (!ok) return Fail("error reading file .");
    if (offset == 0 || !seen.insert(offset).second) return Fail("no more image in file .");
    if (!SeekTo(offset)) return Fail("file seek error .");
  }
  if (page <= 0) return Fail("no more image in file .");
  if (!ReadEntries()) return 0;

  // Resolutions are stored elsewhere as numerator and denominator. They are fetched after the
  // entry loop, which needs its file position undisturbed.
  if (xResOffset) {
    if (!SeekTo(xResOffset)) return Fail("file seek error .");
    xResNum = Read32();
    xResDen = Read32();
  }
  if (yResOffset) {
    if (!SeekTo(yResOffset)) return Fail("file seek error .");
    yResNum = Read32();
    yResDen = Read32();
  }
  // The value is a divisor in the next step and in ReadLine.
  if (rowsPerStrip == 0) return Fail("RowsPerStrip error .");
  // Rounds up: 100 rows at 32 per strip give 4 strips. An image without rows still counts as one
  // strip.
  stripCount = rowsPerStrip == 0xFFFFFFFF ? 1 : (static_cast<std::uint32_t>(height) + rowsPerStrip - 1) / rowsPerStrip;
  if (stripCount == 0) stripCount = 1;
  // Without stated byte counts a single strip is taken to run to the end of the file.
  if (stripCount == 1 && stripByteCountsType == 0)
    stripByteCounts = static_cast<std::uint32_t>(std::max<std::int64_t>(0, fileLength_ - stripOffsets));
  bitsPerPixel = bitsPerSample * samplesPerPixel;
  photometric = photometricRead;
  // Both sizes must fit in the 16-bit halves of GetSizeWord. Together with the 64-bit product
  // below, this keeps the memory limit from being passed by overflow.
  if (width > 65535 || height > 65535)
    return Fail("image too large .");
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitsPerPixel + 7) / 8;
  if (rowBytes * static_cast<std::uint64_t>(height) > kMaxPixelBytes) return Fail("image too large .");
  static const int kDepths[] = {1, 2, 4, 8, 16};
  if (std::find(std::begin(kDepths), std::end(kDepths), bitsPerSample) == std::end(kDepths) ||
      (samplesPerPixel == 3 && bitsPerSample != 8))
    return Fail("BitsPerSample not supported .");
  if (photometric == 3) {
    if (bitsPerPixel > 8) return Fail("palette not supported .");
    if (!SeekTo(colorMapOffset)) return Fail("file seek error .");
    const int entries = 1 << bitsPerPixel;
    std::memset(palette, 0, sizeof palette);
    // The file stores all reds, then all greens, then all blues, as 16-bit values. The palette
    // keeps the high byte of each and puts the three components of one entry side by side, so
    // 0xFF00 becomes 255.
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < entries; ++j) {
        const std::uint16_t v = Read16(&ok);
        if (!ok) return Fail("error reading file .");
        palette[3 * j + c] = static_cast<std::uint8_t>(v >> 8);
      }
  }
  if (fillOrder == 2) {
    // Reversed bit order is accepted for one-bit images with the methods in which DecodeStrip
    // applies the table.
    const bool fits = bitsPerPixel == 1 && photometric <= 1 &&
                      (compression == kCompressNone || compression == kCompressGroup4 ||
                       compression == kCompressHuffman || compression == kCompressGroup3);
    if (!fits) return Fail("FillOrder error .");
    // Builds the mirrored value of every byte: 0x03 becomes 0xC0.
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int k = 0; k < 8; ++k)
        if (i & (1 << k)) r |= 0x80 >> k;
      bitReverse[i] = static_cast<std::uint8_t>(r);
    }
  }
  // The predictor is undone inside DecodeLzw and nowhere else, so other methods can't be combined
  // with it.
  if (predictor == 2 && (bitsPerSample > 8 || compression != kCompressLzw)) return Fail("Difference not supported.");
  auto dpi = [this](std::uint32_t num, std::uint32_t den) {
    if (den == 0) return 300;
    if (resolutionUnit == 2) return static_cast<int>(num / den);
    // Dots per centimetre to dots per inch, cut to a whole number: 118 gives 299.72 and so 299.
    if (resolutionUnit == 3) return static_cast<int>(num * 2.54 / den);
    return 300;
  };
  dpiX = dpi(xResNum, xResDen);
  dpiY = dpi(yResNum, yResDen);
  return 1;
}

// Expects the file position at the entry count of a directory. Entries are handled in file order,
// and several of them use values from earlier ones, which fits TIFF's rule that tags are sorted in
// ascending order.
int CTiffStream::ReadEntries() {
  bool ok = true;
  const std::uint16_t count = Read16(&ok);
  if (!ok) return Fail("error reading file .");
  stripByteCountsType = 0;  // 0: no StripByteCounts tag
  for (int e = 0; e < count; ++e) {
    const std::uint16_t tag = Read16(&ok);
    const int type = Read16(&ok);
    const std::uint32_t n = Read32(&ok);
    const std::uint32_t field = Read32(&ok);
    // One test after four reads is enough: once a read hits the end of the file, the later ones
    // come up short too.
    if (!ok) return Fail("error reading file .");
    const std::uint16_t s = ShortOf(field);
    const std::uint32_t v = ValueOf(type, field, s);
    switch (tag) {
      case 254: newSubfileType = v; break;
      // Limited so that a huge value doesn't turn negative as an int; ReadDirectory then refuses
      // it as too large.
      case 256: width = static_cast<int>(std::min<std::uint32_t>(v, 0x7FFFFFFF)); break;
      case 257: height = static_cast<int>(std::min<std::uint32_t>(v, 0x7FFFFFFF)); break;
      case 258:
        if (n <= 1) {
          bitsPerSample = s;
        } else {
          // The values lie elsewhere in the file, so the place in the directory is saved and
          // restored for the next entry.
          const std::int64_t back = GetPosition();
          if (!SeekTo(field)) return Fail("file seek error .");
          bitsPerSample = Read16(&ok);
          for (int i = 1; i < samplesPerPixel && ok; ++i)
            if (Read16(&ok) != bitsPerSample) return Fail("multi_bitspersample not supported .");
          if (Seek(back, SEEK_SET) != back) return Fail("file seek error .");
        }
        break;
      case 259:
        switch (s) {
          case 1: compression = kCompressNone; break;
          case 5: compression = kCompressLzw; break;
          case 4: compression = kCompressGroup4; break;
          case 32773: compression = kCompressPackBits; break;
          case 2: compression = kCompressHuffman; break;
          case 3: compression = kCompressGroup3; break;
          default: return Fail("compression method not supported .");
        }
        break;
      case 262:
        // The accepted values 0 to 3 fit the two bits GetFormatWord has for them.
        if (v >= 4) return Fail("multi_image not supported .");
        photometricRead = static_cast<int>(v);
        break;
      case 266: fillOrder = static_cast<int>(v); break;
      case 273:
        // With several elements the raw field is kept, because ArrayValue needs it as an offset or
        // as two packed shorts. A single value is stored already narrowed to its type.
        stripOffsets = n > 1 ? field : v;
        stripOffsetsType = type;
        stripOffsetsN = n;
        break;
      case 274:
        // Values 5 to 8 exchange rows and columns, which ReadImage does not do, so they are
        // refused.
        if (v > 4 || v == 0) return Fail("Orientation Value not supported .");
        orientation = static_cast<int>(v);
        break;
      case 277:
        // Three samples go with photometric 2 and one sample with the others, so the photometric
        // tag must already have been read.
        if ((v == 1 && photometricRead != 2) || (v == 3 && photometricRead == 2))
          samplesPerPixel = static_cast<int>(v);
        else
          return Fail("extra samples not support .");
        break;
      case 278: rowsPerStrip = v; break;
      case 279:
        stripByteCounts = n > 1 ? field : v;
        // Type 0 is reserved here for a missing tag, so an entry that really has type 0 is stored
        // as 4.
        stripByteCountsType = type == 0 ? 4 : type;
        stripByteCountsN = n;
        break;
      case 282: xResOffset = field; break;
      case 283: yResOffset = field; break;
      case 284: planarConfig = static_cast<int>(v); break;
      case 292:
        t4Options = field;
        if (field & 2) return Fail("uncompressed mode not support .");
        break;
      case 293:
        if (field & 2) return Fail("uncompressed mode not support .");
        break;
      case 296: resolutionUnit = static_cast<int>(v); break;
      case 317:
        if (s != 1 && s != 2) return Fail("Differencing mode not supported.");
        predictor = s;
        break;
      case 320: colorMapOffset = field; break;
      case 322:
        if (v == 0) return Fail("tile size error .");
        tiled = 1;
        tileWidth = v;
        break;
      case 323:
        if (v == 0 || tileWidth == 0) return Fail("tile size error .");
        tileLength = v;
        // Rounds up so that partly filled edge tiles count: width 100 with tile width 64 gives 2.
        // Needs the image size and tile width from earlier entries.
        tilesAcross = (static_cast<std::uint32_t>(width) + tileWidth - 1) / tileWidth;
        tilesDown = (static_cast<std::uint32_t>(height) + tileLength - 1) / tileLength;
        tileCount = tilesAcross * tilesDown;
        break;
      case 324:
        tileOffsets = n > 1 ? field : v;
        tileOffsetsType = type;
        tileOffsetsN = n;
        break;
      case 325:
        tileByteCounts = n > 1 ? field : v;
        tileByteCountsType = type;
        tileByteCountsN = n;
        break;
      default: break;
    }
  }
  // A tile width without a tile length would leave the tile counts at 0, and ReadImage would
  // decode nothing.
  if (tiled && (tileLength == 0 || tileWidth > 65535 || tileLength > 65535)) return Fail("tile size error .");
  return 1;
}

// Adds the resolution to the common header: the unit at 12, then numerator and denominator for
// each axis from 16 on. BlockToDib reads the same places, so 300/1 with unit 2 comes out as 300
// dpi.
int CTiffStream::WriteBlockHeader(ImageBlock& block) const {
  if (!CImageStream::WriteBlockHeader(block)) return 0;
  block.Put32(12, static_cast<std::uint32_t>(resolutionUnit));
  block.Put32(16, xResNum);
  block.Put32(20, xResDen);
  block.Put32(24, yResNum);
  block.Put32(28, yResDen);
  return 1;
}
