#pragma once
// Format workers of the codec; only codec.cpp calls them.
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "imagecodec/codec.h"
#include "imagecodec/raster.h"

namespace imagecodec::detail {

struct PaletteEntry {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A picture in memory read from the front, for the libraries that read through a callback.
struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Builds a raster from one palette index a pixel (width * height bytes, rows top first).
// `twoColourFile` (a 1-bit file) gives a 1-bit raster whose ink is the darker entry; a palette
// of greys only gives 8 bits; any other palette 24 bits. Transparent entries are composited on
// white first. Indices beyond the palette read as black.
bool FromIndexed(const uint8_t* indices, int width, int height, std::vector<PaletteEntry> palette,
                 bool twoColourFile, Raster& out);

// Pictures larger than this are refused: a damaged header must not make us allocate and
// touch gigabytes (8192 x 16384 pixels).
constexpr long long kMaxPixels = 1ll << 27;
inline bool SizeAllowed(long long width, long long height) {
  return width > 0 && height > 0 && width <= 0x7fffffff / 4 && height <= 0x7fffffff / 4 &&
         width * height <= kMaxPixels;
}

// Runs a decoding step that may allocate; an allocation that fails is "not loaded", never an
// exception out of the codec. Workers that own a library handle guard the step that holds it.
template <class Step>
bool Guarded(Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// Composites one channel value with its alpha on white.
inline uint8_t OnWhite(unsigned c, unsigned a) {
  return static_cast<uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// Truncated dots per inch from dots per metre, rounded to the nearest whole dot first, so
// 11811 dots per metre reads as 300.
inline int DpiFromPerMetre(double perMetre) {
  if (!(perMetre > 0)) return 0;
  double dpi = perMetre * 0.0254;
  return static_cast<int>(dpi + 0.5);
}
inline int PerMetreFromDpi(int dpi) { return dpi > 0 ? static_cast<int>(dpi / 0.0254 + 0.5) : 0; }

bool DecodeBmp(const uint8_t* data, size_t size, Raster& out);
// `minWidth`/`minHeight` > 0 lets the decoder reduce by 1/2, 1/4 or 1/8 while staying at
// least that large (for thumbnails).
bool DecodeJpeg(const uint8_t* data, size_t size, Raster& out, int minWidth = 0, int minHeight = 0);
bool JpegSize(const uint8_t* data, size_t size, int& width, int& height);
bool DecodePng(const uint8_t* data, size_t size, Raster& out);
bool DecodeGif(const uint8_t* data, size_t size, Raster& out);
bool DecodeTiff(const uint8_t* data, size_t size, Raster& out);
int GifFrameCount(const uint8_t* data, size_t size);
int TiffFrameCount(const uint8_t* data, size_t size);

bool EncodeBmp(const Raster& image, std::vector<uint8_t>& bytes);
bool EncodeJpeg(const Raster& image, int quality, std::vector<uint8_t>& bytes);
bool EncodeGif(const Raster& image, std::vector<uint8_t>& bytes);
bool EncodeTiff(const Raster& image, Compression compression, std::vector<uint8_t>& bytes);

}  // namespace imagecodec::detail
