// BMP read and written by hand: 1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8, bottom-up and
// top-down rows, bit-field masks, resolution from pixels per metre.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace imagecodec::detail {
namespace {

// Combines the bytes low end first, as BMP stores numbers, so the result does not depend on the
// machine's byte order or on alignment. The caller must have checked that two bytes are there.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Puts the low byte first; Put32 builds on it by sending the low half before the high one, so
// 0x01020304 goes out as 04 03 02 01.
void Put16(std::vector<uint8_t>& v, unsigned x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// One colour channel inside a packed 16- or 32-bit pixel. Set finds where the mask's lowest run of
// ones starts and how long it is; Get uses both to widen the channel to 8 bits. For 0x7C00 the
// shift is 10 and the width 5.
struct Mask {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    bits = 0;
    // A zero mask has no set bit, so the search for the lowest one below would never end.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint8_t Get(uint32_t px) const {
    // An absent channel reads as 0; this also keeps the division below from having a zero divisor.
    if (!mask) return 0;
    uint32_t v = (px & mask) >> shift;
    // Shifting a 32-bit one by 32 is undefined in C++, so a full-width mask gets its maximum
    // separately.
    uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // Scales with rounding, so the full value reaches exactly 255. With 5 bits, 31 gives 255 and
    // 16 gives (16 * 255 + 15) / 31 = 132. The product needs 64 bits when masks are wide.
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
  }
};

// Expands RLE8/RLE4 data to one index a pixel, rows in file order (bottom-up). Pixels the
// data skips stay index 0. Stops at the end of the data or the end-of-bitmap code.
void ExpandRle(const uint8_t* p, size_t n, bool four, int w, int h, std::vector<uint8_t>& idx) {
  idx.assign(static_cast<size_t>(w) * h, 0);
  int x = 0, y = 0;
  size_t i = 0;
  // Advances x even when the pixel falls outside the picture, so an overlong run is cut at the
  // right edge and does not wrap into the next row.
  auto put = [&](int v) {
    if (x < w && y < h) idx[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
    ++x;
  };
  // Codes come in pairs of bytes, so a lone last byte is ignored.
  while (i + 1 < n && y < h) {
    int count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) {
      // An RLE4 run alternates the two halves of the value byte, high half first: count 3 with
      // value 0x12 gives 1, 2, 1.
      for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) { x = 0; ++y; continue; }      // end of line
    if (value == 1) break;                         // end of bitmap
    if (value == 2) {                              // delta
      if (i + 1 >= n) break;
      // The offsets are unsigned, so a delta only moves right and on to later file rows; the
      // pixels passed over keep index 0.
      x += p[i];
      y += p[i + 1];
      i += 2;
      continue;
    }
    // Absolute run of `value` pixels, padded to a 16-bit boundary.
    size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : static_cast<size_t>(value);
    // Data that ends inside the run is cut to the bytes present, and the loop below stops there.
    if (i + bytes > n) bytes = n - i;
    for (int k = 0; k < value; ++k) {
      size_t at = four ? i + static_cast<size_t>(k / 2) : i + static_cast<size_t>(k);
      if (at >= i + bytes) break;
      put(four ? ((k & 1) ? p[at] & 15 : p[at] >> 4) : p[at]);
    }
    // Skips the padding as well: an RLE4 run of 5 pixels has 3 data bytes and moves i by 4.
    i += (bytes + 1) & ~static_cast<size_t>(1);
  }
}

}  // namespace

// Reads the headers, palette and masks first, then unpacks up to 8 bits a pixel through an index
// plane and FromIndexed, and deeper pixels straight into a 24-bit raster. Missing pixel data is
// tolerated, but a bad header fails. The result is built in a local raster, so `out` is untouched
// whenever false is returned.
bool DecodeBmp(const uint8_t* d, size_t n, Raster& out) {
  // 26 bytes cover the 14-byte file header and the smallest, 12-byte, info header, so the fixed
  // reads of the short form stay inside the data.
  if (n < 26 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t dataOffset = U32(d + 10);
  const uint32_t headerSize = U32(d + 14);
  if (headerSize < 12 || 14 + static_cast<size_t>(headerSize) > n) return false;
  const uint8_t* h = d + 14;
  long long width, height;
  int bpp;
  uint32_t compression = kRgb, coloursUsed = 0;
  int ppmX = 0, ppmY = 0;
  // Headers shorter than 40 bytes are read in the old layout: 16-bit sizes, three-byte palette
  // entries, no compression and no resolution.
  const bool core = headerSize < 40;
  if (core) {
    width = U16(h + 4);
    height = static_cast<int16_t>(U16(h + 6));
    bpp = U16(h + 10);
  } else {
    width = static_cast<int32_t>(U32(h + 4));
    height = static_cast<int32_t>(U32(h + 8));
    bpp = U16(h + 14);
    compression = U32(h + 16);
    ppmX = static_cast<int32_t>(U32(h + 24));
    ppmY = static_cast<int32_t>(U32(h + 28));
    coloursUsed = U32(h + 32);
  }
  const bool topDown = height < 0;
  // The height is held in 64 bits, so even the most negative 32-bit value can be negated without
  // overflow.
  if (topDown) height = -height;
  if (!SizeAllowed(width, height)) return false;
  const int w = static_cast<int>(width), ht = static_cast<int>(height);

  // Palette.
  std::vector<PaletteEntry> palette;
  const size_t entrySize = core ? 3 : 4;
  // Only a plain 40-byte header has its masks stored after it, three or four of 4 bytes, which
  // push the palette back by 12 or 16.
  const size_t paletteAt = 14 + static_cast<size_t>(headerSize) +
                           ((!core && headerSize == 40 && (compression == kBitFields || compression == kAlphaBitFields))
                                ? (compression == kAlphaBitFields ? 16 : 12) : 0);
  if (bpp <= 8) {
    // A stated count of 0 means the full palette of the depth, such as 16 entries for 4 bits. The
    // cap of 256 bounds the loop whatever the file claims.
    size_t count = coloursUsed ? coloursUsed : (1u << bpp);
    count = std::min<size_t>(count, 256);
    for (size_t i = 0; i < count; ++i) {
      size_t at = paletteAt + i * entrySize;
      if (at + 3 > n) break;
      palette.push_back(PaletteEntry{d[at + 2], d[at + 1], d[at], 255});
    }
  }

  Mask red, green, blue;
  if (bpp == 16 || bpp == 32) {
    if (compression == kBitFields || compression == kAlphaBitFields) {
      // The masks follow the 40-byte header (in V4/V5 headers they are part of it).
      if (14 + 40 + 12 > n) return false;
      red.Set(U32(h + 40));
      green.Set(U32(h + 44));
      blue.Set(U32(h + 48));
    } else if (bpp == 16) {
      // The default 16-bit layout is 5 bits a channel, with the top bit unused.
      red.Set(0x7C00); green.Set(0x03E0); blue.Set(0x001F);
    } else {
      red.Set(0xFF0000); green.Set(0xFF00); blue.Set(0xFF);
    }
  } else if (compression != kRgb && !(compression == kRle8 && bpp == 8) && !(compression == kRle4 && bpp == 4)) {
    return false;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Ensures that at least one byte of pixel data exists and that the subtraction below cannot
  // wrap.
  if (dataOffset >= n) return false;
  const uint8_t* bits = d + dataOffset;
  const size_t available = n - dataOffset;

  Raster r;
  const auto fileRow = [&](int y) { return topDown ? y : ht - 1 - y; };  // file row of picture row y
  if (bpp <= 8) {
    std::vector<uint8_t> idx;
    if (compression == kRle8 || compression == kRle4) {
      std::vector<uint8_t> fileOrder;
      ExpandRle(bits, available, compression == kRle4, w, ht, fileOrder);
      idx.resize(fileOrder.size());
      // ExpandRle leaves the rows in file order, so they are put into picture order here.
      for (int y = 0; y < ht; ++y)
        std::memcpy(idx.data() + static_cast<size_t>(y) * w, fileOrder.data() + static_cast<size_t>(fileRow(y)) * w,
                    static_cast<size_t>(w));
    } else {
      // File rows are padded to 4 bytes: 33 pixels of 1 bit take 8 bytes.
      const size_t rowBytes = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
      idx.assign(static_cast<size_t>(w) * ht, 0);
      for (int y = 0; y < ht; ++y) {
        size_t at = rowBytes * static_cast<size_t>(fileRow(y));
        if (at >= available) continue;  // a short file leaves the missing rows at index 0
        const uint8_t* s = bits + at;
        const size_t have = std::min(rowBytes, available - at);
        uint8_t* o = idx.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
          size_t bit = static_cast<size_t>(x) * bpp;
          if (bit / 8 >= have) break;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12, so
          // byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is taken.
          o[x] = static_cast<uint8_t>((s[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1));
        }
      }
    }
    if (!FromIndexed(idx.data(), w, ht, std::move(palette), bpp == 1, r)) return false;
  } else {
    // Create fills the rows with zeros, so pixels that a short file lacks stay black.
    if (!r.Create(w, ht, 24, 0)) return false;
    const size_t rowBytes = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    const int bytesPer = bpp / 8;
    for (int y = 0; y < ht; ++y) {
      size_t at = rowBytes * static_cast<size_t>(fileRow(y));
      if (at >= available) continue;
      const uint8_t* s = bits + at;
      const size_t have = std::min(rowBytes, available - at);
      uint8_t* o = r.Row(y);
      // Counts only pixels whose bytes are all present, so a pixel cut off by the end of the file
      // is not read.
      const int usable = static_cast<int>(std::min<size_t>(static_cast<size_t>(w), have / bytesPer));
      if (bpp == 24) {
        // The file's blue, green, red order is the raster's own, so whole rows can be copied.
        std::memcpy(o, s, static_cast<size_t>(usable) * 3);
      } else {
        for (int x = 0; x < usable; ++x) {
          uint32_t px = bpp == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
          o[3 * x] = blue.Get(px);
          o[3 * x + 1] = green.Get(px);
          o[3 * x + 2] = red.Get(px);
        }
      }
    }
  }
  r.dpiX = DpiFromPerMetre(ppmX);
  r.dpiY = DpiFromPerMetre(ppmY);
  out = std::move(r);
  return true;
}

// Writes the 14-byte file header, a 40-byte info header, the palette and then the rows from the
// bottom up, always uncompressed. Appending in exactly this order is what makes the stored offset
// right: 62 for 1 bit, 1078 for 8 bits and 54 for 24 bits.
bool EncodeBmp(const Raster& im, std::vector<uint8_t>& v) {
  const int bpp = im.bitsPerPixel;
  const uint32_t paletteEntries = bpp == 1 ? 2 : bpp == 8 ? 256 : 0;
  const uint32_t rowBytes = static_cast<uint32_t>(Raster::StrideFor(im.width, bpp));
  const uint64_t imageBytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(im.height);
  const uint64_t offset = 14 + 40 + 4ull * paletteEntries;
  // The file size field has 32 bits. The test comes before v is cleared, so a refused image leaves
  // the caller's buffer as it was.
  if (offset + imageBytes > 0xFFFFFFFFull) return false;
  v.clear();
  v.reserve(static_cast<size_t>(offset + imageBytes));
  v.push_back('B');
  v.push_back('M');
  Put32(v, static_cast<uint32_t>(offset + imageBytes));
  Put32(v, 0);
  Put32(v, static_cast<uint32_t>(offset));
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(im.width));
  Put32(v, static_cast<uint32_t>(im.height));  // bottom-up
  Put16(v, 1);
  Put16(v, static_cast<unsigned>(bpp));
  Put32(v, kRgb);
  Put32(v, static_cast<uint32_t>(imageBytes));
  Put32(v, static_cast<uint32_t>(PerMetreFromDpi(im.dpiX)));
  Put32(v, static_cast<uint32_t>(PerMetreFromDpi(im.dpiY)));
  Put32(v, paletteEntries);
  Put32(v, 0);
  // 1 bit: entry 0 black, entry 1 white, so the file's bits are the complement of ink bits.
  for (uint32_t i = 0; i < paletteEntries; ++i) {
    uint8_t g = bpp == 1 ? static_cast<uint8_t>(i ? 255 : 0) : static_cast<uint8_t>(i);
    v.push_back(g); v.push_back(g); v.push_back(g); v.push_back(0);
  }
  for (int y = im.height - 1; y >= 0; --y) {
    const uint8_t* s = im.Row(y);
    if (bpp == 1) {
      const int used = (im.width + 7) / 8;
      for (uint32_t i = 0; i < rowBytes; ++i)
        v.push_back(static_cast<int>(i) < used ? static_cast<uint8_t>(~s[i]) : 0);
      // Inverting also set the unused bits of the last pixel byte, and this clears them. At width
      // 10 two bytes are used and the mask 0xC0 keeps the top two bits of the second.
      if (im.width % 8) v[v.size() - rowBytes + used - 1] &= static_cast<uint8_t>(0xFF << (8 - im.width % 8));
    } else {
      // Raster rows have the same 4-byte padding as BMP rows, so they go out whole, padding
      // included.
      v.insert(v.end(), s, s + rowBytes);
    }
  }
  return true;
}

}  // namespace imagecodec::detail
