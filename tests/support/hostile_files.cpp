/*
 * Builds JPEG, GIF, PNG, TIFF and BMP files in memory, mostly small ones whose headers declare
 * more pixels or passes than their data supports. Each builder appends fields in file order to one
 * byte vector and returns it, using the byte-order helpers (big-endian for JPEG and PNG,
 * little-endian for the others). Lengths, offsets and the PNG header checksum are kept correct, so
 * a reader gets past the header and meets the mismatch in the pixel data. No state is shared
 * between calls.
 */
#include "hostile_files.h"

#include <algorithm>
#include <string_view>

namespace hostile {
namespace {

// Only the low 16 bits are kept, so a JPEG side above 65535 would wrap silently.
void Put16Be(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32Be(Bytes& b, uint32_t v) {
  Put16Be(b, v >> 16);
  Put16Be(b, v & 0xFFFF);
}
void Put16Le(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32Le(Bytes& b, uint32_t v) {
  Put16Le(b, v & 0xFFFF);
  Put16Le(b, v >> 16);
}
void Append(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// LZW codes packed least significant bit first, cut into data sub-blocks.
struct GifCodes {
  Bytes packed;
  uint32_t bits = 0;
  int used = 0;
  // Fewer than 8 bits stay pending between calls. Codes 4, 0, 5 at 3 bits each make 0x144: byte
  // 0x44 goes out and a single 1 bit waits.
  void Put(unsigned code, int width) {
    bits |= code << used;
    used += width;
    while (used >= 8) {
      packed.push_back(uint8_t(bits));
      bits >>= 8;
      used -= 8;
    }
  }
  // Pads the last byte with zero bits, then writes sub-blocks of at most 255 bytes, each after its
  // length, and a closing zero. The pending bits are not cleared, so each frame needs its own
  // object.
  void Finish(Bytes& out) {
    if (used > 0) packed.push_back(uint8_t(bits));
    for (size_t at = 0; at < packed.size(); at += 255) {
      const size_t n = std::min<size_t>(255, packed.size() - at);
      out.push_back(uint8_t(n));
      out.insert(out.end(), packed.begin() + long(at), packed.begin() + long(at + n));
    }
    out.push_back(0);
  }
};

}  // namespace

Bytes ProgressiveJpeg(int width, int height, int scans) {
  Bytes b{0xFF, 0xD8};
  // One quantisation table of ones.
  b.insert(b.end(), {0xFF, 0xDB, 0x00, 67, 0x00});
  b.insert(b.end(), 64, 1);
  // Progressive frame, one component.
  b.insert(b.end(), {0xFF, 0xC2, 0x00, 11, 8});
  Put16Be(b, unsigned(height));
  Put16Be(b, unsigned(width));
  b.insert(b.end(), {1, 1, 0x11, 0});
  // A DC table whose one code, the single bit 0, means "no difference".
  b.insert(b.end(), {0xFF, 0xC4, 0x00, 20, 0x00, 1});
  b.insert(b.end(), 15, 0);
  b.push_back(0);
  // The same DC scan again and again, each with one byte of data.
  for (int i = 0; i < scans; ++i) b.insert(b.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, 0, 0, 0x00, 0x00});
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

Bytes Gif(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames) {
  Bytes b;
  Append(b, "GIF89a");
  Put16Le(b, unsigned(screenWidth));
  Put16Le(b, unsigned(screenHeight));
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // two colours: black, white
  for (const GifFrame& f : frames) {
    b.push_back(0x2C);
    Put16Le(b, unsigned(f.left));
    Put16Le(b, unsigned(f.top));
    Put16Le(b, unsigned(f.width));
    Put16Le(b, unsigned(f.height));
    b.push_back(0);
    b.push_back(2);  // minimum code size: clear 4, end 5, codes of 3 bits
    GifCodes codes;
    // A complete frame codes every pixel, so its size grows with the area. The other kind stops
    // after one pixel without an end code, which keeps even a 60000 x 60000 frame tiny.
    if (f.complete) {
      // A clear code before every two pixels keeps the codes 3 bits wide.
      const long long pixels = (long long)f.width * f.height;
      for (long long i = 0; i < pixels; ++i) {
        if (i % 2 == 0) codes.Put(4, 3);
        codes.Put(0, 3);
      }
      codes.Put(5, 3);
    } else {
      codes.Put(4, 3);
      codes.Put(0, 3);
    }
    codes.Finish(b);
  }
  b.push_back(0x3B);
  return b;
}

Bytes PngHeaderOnly(int width, int height, int colourType) {
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Built apart because the checksum covers the chunk's type and data but not its length field.
  Bytes chunk;
  Append(chunk, "IHDR");
  Put32Be(chunk, uint32_t(width));
  Put32Be(chunk, uint32_t(height));
  chunk.insert(chunk.end(), {8, uint8_t(colourType), 0, 0, 0});
  Put32Be(b, 13);
  b.insert(b.end(), chunk.begin(), chunk.end());
  Put32Be(b, Crc32(chunk.data(), chunk.size()));
  // Declares 1000 bytes of image data, but the file ends after the two-byte zlib header.
  Put32Be(b, 1000);
  Append(b, "IDAT");
  b.insert(b.end(), {0x78, 0x9C});
  return b;
}

Bytes TiffRgb(int width, int height, int stripBytes) {
  Bytes b{'I', 'I', 42, 0};
  Put32Le(b, 8);
  // Must equal the number of entry() calls below, since both offsets are derived from it: bitsAt
  // is 134 and dataAt 140.
  constexpr uint32_t kEntries = 10;
  const uint32_t bitsAt = 8 + 2 + kEntries * 12 + 4;
  const uint32_t dataAt = bitsAt + 6;
  Put16Le(b, kEntries);
  auto entry = [&](unsigned tag, unsigned type, uint32_t count, uint32_t value) {
    Put16Le(b, tag);
    Put16Le(b, type);
    Put32Le(b, count);
    if (type == 3 && count == 1) {
      Put16Le(b, value);
      Put16Le(b, 0);
    } else {
      Put32Le(b, value);
    }
  };
  entry(256, 4, 1, uint32_t(width));
  entry(257, 4, 1, uint32_t(height));
  // Three 16-bit values do not fit the four-byte value field, so the entry holds their offset.
  entry(258, 3, 3, bitsAt);
  entry(259, 3, 1, 1);  // no compression
  entry(262, 3, 1, 2);  // RGB
  entry(273, 4, 1, dataAt);
  entry(277, 3, 1, 3);
  // All rows are put in one strip, whose declared length is just stripBytes: 64 bytes where 4096 x
  // 4096 RGB needs 50331648.
  entry(278, 4, 1, uint32_t(height));
  entry(279, 4, 1, uint32_t(stripBytes));
  entry(284, 3, 1, 1);
  Put32Le(b, 0);
  for (int i = 0; i < 3; ++i) Put16Le(b, 8);
  b.insert(b.end(), size_t(stripBytes), 0x80);
  return b;
}

Bytes Bmp(int bitsPerPixel, int width, int height, uint8_t fill) {
  // Rows are padded to four bytes: 21846 pixels of 24 bits take 65538 bytes, padded to 65540, just
  // more than 16 bits can hold.
  const uint32_t row = (uint32_t(width) * uint32_t(bitsPerPixel) + 31) / 32 * 4;
  const uint32_t palette = bitsPerPixel <= 8 ? 4u << bitsPerPixel : 0;
  const uint32_t offset = 54 + palette;
  Bytes b{'B', 'M'};
  Put32Le(b, offset + row * uint32_t(height));
  Put32Le(b, 0);
  Put32Le(b, offset);
  Put32Le(b, 40);
  Put32Le(b, uint32_t(width));
  Put32Le(b, uint32_t(height));
  Put16Le(b, 1);
  Put16Le(b, unsigned(bitsPerPixel));
  Put32Le(b, 0);  // no compression
  Put32Le(b, row * uint32_t(height));
  b.insert(b.end(), 16, 0);
  for (uint32_t i = 0; i < palette / 4; ++i) {
    // Two-colour palettes run white, then black; larger ones are an even grey ramp, in steps of 17
    // for 4 bits and 1 for 8.
    const uint8_t level = uint8_t(palette == 8 ? (i ? 0 : 255) : i * 255 / (palette / 4 - 1));
    b.insert(b.end(), {level, level, level, 0});
  }
  b.insert(b.end(), size_t(row) * size_t(height), fill);
  return b;
}

}  // namespace hostile
