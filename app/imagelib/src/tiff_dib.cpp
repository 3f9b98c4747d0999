// Conversion between image blocks and packed device-independent bitmaps.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "imagelib/tiff_stream.h"

namespace {

// Builds the value from single bytes, so the result does not depend on the host's byte order or on
// the alignment of p. The caller must have checked that four bytes are there.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void SetLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads the unit at offset 12 and the fraction at `at` and `at + 4`. Unit 2 is per inch and unit 3
// per centimetre, so 120/1 with unit 3 gives 304.8, cut to 304. A zero denominator or an unknown
// unit falls back to 300.
int DotsPerInch(const ImageBlock& block, std::size_t at) {
  const int unit = static_cast<int>(block.Get32(12));
  const std::uint32_t num = block.Get32(at), den = block.Get32(at + 4);
  if (unit == 5) return static_cast<int>(num);
  if (den == 0) return 300;
  if (unit == 2) return static_cast<int>(num / den);
  if (unit == 3) return static_cast<int>(num * 2.54 / den);
  return 300;
}

}  // namespace

// Returns an empty vector for a block it can't convert and sets no error, so callers must test for
// empty.
std::vector<std::uint8_t> BlockToDib(const ImageBlock& block) {
  if (block.Size() < ImageBlock::kHeaderSize || block.Data()[0] != 0x43 || block.Data()[1] != 0x4C) return {};
  const int bits = block.BitsPerPixel(), photo = block.Photometric(), w = block.Width(), h = block.Height();
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 24) return {};
  const std::size_t r = block.RowBytes();
  const std::size_t palBytes = photo == 3 && bits <= 8 ? (3u << bits) : 0;
  // The palette sits behind the pixel rows, so a palette image must be long enough for both before
  // either is copied.
  if (block.Size() < ImageBlock::kHeaderSize + r * static_cast<std::size_t>(h) + palBytes) return {};
  const std::size_t table = bits <= 8 ? (4u << bits) : 0;
  // DIB rows are padded to whole 32-bit words. For 33 pixels of 1 bit, (33 + 31) / 32 * 4 gives 8
  // bytes.
  const std::size_t dibRow = (static_cast<std::size_t>(bits) * static_cast<std::size_t>(w) + 31) / 32 * 4;
  // The zero fill matters: header fields not set below, the fourth byte of each colour entry and
  // the row padding all stay 0.
  std::vector<std::uint8_t> dib(40 + table + dibRow * static_cast<std::size_t>(h), 0);
  std::uint8_t* hd = dib.data();
  SetLe32(hd, 40);
  SetLe32(hd + 4, static_cast<std::uint32_t>(w));
  SetLe32(hd + 8, static_cast<std::uint32_t>(h));
  hd[12] = 1;
  hd[14] = static_cast<std::uint8_t>(bits);
  // Unit 5 means the block already holds dots per metre, as DibToBlock writes it, and is passed
  // through without rounding. Otherwise 300 dots per inch becomes 300 / 0.0254, cut to 11811.
  auto perMetre = [&block](std::size_t at) {
    if (block.Get32(12) == 5) return block.Get32(at);
    return static_cast<std::uint32_t>(DotsPerInch(block, at) / 0.0254);
  };
  SetLe32(hd + 24, perMetre(16));
  SetLe32(hd + 28, perMetre(24));
  std::uint8_t* colours = hd + 40;
  const int entries = bits <= 8 ? 1 << bits : 0;
  for (int j = 0; j < entries; ++j) {
    std::uint8_t rgb[3];
    if (photo == 3) {
      std::memcpy(rgb, block.Pixels() + r * static_cast<std::size_t>(h) + 3 * j, 3);
    } else {
      // Grey images carry no palette, so a ramp is made up. With 4 bits the step is 16 and entry 3
      // becomes 48; with 1 bit the two entries are 0 and 255. Photometric 0 inverts the ramp, so
      // its entry 0 is 255.
      int v = bits == 1 ? j * 255 : j * (1 << (8 - bits));
      if (photo == 0) v = 255 - v;
      rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(v);
    }
    // A DIB colour entry is stored blue, green, red, while the block's palette is red, green,
    // blue.
    colours[4 * j] = rgb[2];
    colours[4 * j + 1] = rgb[1];
    colours[4 * j + 2] = rgb[0];
  }
  std::uint8_t* rows = colours + table;
  for (int k = 0; k < h; ++k) {
    // A positive DIB height means bottom-up rows, so block row 0 lands in the last DIB row.
    std::uint8_t* out = rows + static_cast<std::size_t>(h - 1 - k) * dibRow;
    std::memcpy(out, block.Pixels() + static_cast<std::size_t>(k) * r, r);
    if (bits == 24)
      for (int x = 0; x < w; ++x) std::swap(out[3 * x], out[3 * x + 2]);
  }
  return dib;
}

// Reverse of BlockToDib. Returns null with the stream's error set on bad input, and also refuses
// to run while an earlier error is still pending.
ImageBlockPtr CImageStream::DibToBlock(const std::vector<std::uint8_t>& dib) {
  if (HasError()) return nullptr;
  if (dib.size() < 40 || Le32(dib.data()) != 40) {
    Fail("Not valid DIB structure.");
    return nullptr;
  }
  const std::uint8_t* hd = dib.data();
  const int w = static_cast<int>(Le32(hd + 4));
  const int signedHeight = static_cast<int>(Le32(hd + 8));
  const int bits = hd[14] | hd[15] << 8;
  if (bits == 16 || bits == 32) {
    Fail("Bits per pixel not supported.");
    return nullptr;
  }
  // The sign of the height gives the row order and not the size: negative means the top row is
  // stored first. The sign is used again when the rows are copied.
  const int h = std::abs(signedHeight);
  // Width and height must each fit in 16 bits because they share one 32-bit word of the block
  // header. A height of 0 passes and gives a block without pixel rows.
  if ((bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 24) || w <= 0 || w > 65535 || h > 65535) {
    Fail("Not valid DIB structure.");
    return nullptr;
  }
  const std::size_t table = bits <= 8 ? (4u << bits) : 0;
  const std::size_t dibRow = (static_cast<std::size_t>(bits) * static_cast<std::size_t>(w) + 31) / 32 * 4;
  if (dib.size() < 40 + table + dibRow * static_cast<std::size_t>(h)) {
    Fail("Not valid DIB structure.");
    return nullptr;
  }
  const std::uint8_t* colours = hd + 40;
  // Weighted brightness of table entry j, whose bytes are blue, green, red. Pure red gives 0.299 *
  // 255, about 76.
  auto bright = [colours](int j) {
    return 0.299 * colours[4 * j + 2] + 0.587 * colours[4 * j + 1] + 0.114 * colours[4 * j];
  };
  int photo = 2;
  if (bits == 1) {
    // One-bit images keep no palette, just which of the two entries is brighter. Black then white
    // gives 1; white then black, or two equal entries, gives 0.
    photo = bright(1) > bright(0) ? 1 : 0;
  } else if (bits <= 8) {
    const int n = 1 << bits;
    // A table counts as a plain grey scale when each entry has equal components and the values
    // strictly rise or strictly fall. One repeated value clears both flags, and the image then
    // keeps its palette as photometric 3.
    bool grey = true, up = true, down = true;
    for (int j = 0; j < n; ++j) {
      const std::uint8_t* c = colours + 4 * j;
      if (c[0] != c[1] || c[1] != c[2]) grey = false;
      if (j > 0) {
        if (c[0] <= colours[4 * (j - 1)]) up = false;
        if (c[0] >= colours[4 * (j - 1)]) down = false;
      }
    }
    photo = grey && (up || down) ? (colours[0] < 5 ? 1 : 0) : 3;
  }
  const std::size_t r = (static_cast<std::size_t>(bits) * static_cast<std::size_t>(w) + 7) / 8;
  const std::size_t palBytes = photo == 3 ? (3u << bits) : 0;
  auto block = std::make_shared<ImageBlock>(ImageBlock::kHeaderSize + r * static_cast<std::size_t>(h) + palBytes);
  block->Data()[0] = 0x43;
  block->Data()[1] = 0x4C;
  // Same bit layout as GetFormatWord, with the sample count in the two lowest bits. A 24-bit image
  // gives 3 | 96 | 512 = 611.
  block->Put32(4, static_cast<std::uint32_t>((bits == 24 ? 3 : 1) | bits << 2 | photo << 8));
  block->Put32(8, static_cast<std::uint32_t>(w) | static_cast<std::uint32_t>(h) << 16);
  block->Put32(12, 5);
  block->Put32(16, Le32(hd + 24));
  block->Put32(24, Le32(hd + 28));
  const std::uint8_t* rows = colours + table;
  for (int k = 0; k < h; ++k) {
    // With three rows and a positive height, block row 0 comes from stored row 2. With a negative
    // height the rows are taken in stored order.
    const std::uint8_t* in = rows + static_cast<std::size_t>(signedHeight > 0 ? h - 1 - k : k) * dibRow;
    std::uint8_t* out = block->Pixels() + static_cast<std::size_t>(k) * r;
    std::memcpy(out, in, r);
    if (bits == 24)
      for (int x = 0; x < w; ++x) std::swap(out[3 * x], out[3 * x + 2]);
  }
  if (palBytes) {
    std::uint8_t* pal = block->Pixels() + r * static_cast<std::size_t>(h);
    for (int j = 0; j < (1 << bits); ++j) {
      pal[3 * j] = colours[4 * j + 2];
      pal[3 * j + 1] = colours[4 * j + 1];
      pal[3 * j + 2] = colours[4 * j];
    }
  }
  return block;
}
