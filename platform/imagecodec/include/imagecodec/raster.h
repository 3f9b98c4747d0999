#pragma once
// The pixel store shared by every raster image class of the program.
//
// Rows top first in one buffer with a row table; the stride is a multiple of 4.
//   1 bit : eight pixels a byte, leftmost in the most significant bit, a set bit is ink (black).
//   8 bits: one grey level a pixel, 0 black .. 255 white, no palette.
//   24 bits: three bytes a pixel, blue, green, red.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagecodec {

class Raster {
 public:
  Raster() = default;
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;
  Raster(Raster&&) noexcept = default;
  Raster& operator=(Raster&&) noexcept = default;
  virtual ~Raster() = default;

  // Bytes per row for a depth: ((w+31)/32)*4, ((w+3)/4)*4, ((3w+3)/4)*4; 0 for other depths.
  static int StrideFor(int width, int bitsPerPixel);

  // Drops the old pixels, records width, height and depth, and makes zero-filled rows (in the
  // old buffer when it is about the right size).
  // Returns false (image left empty, the new sizes recorded) for a depth other than 1, 8, 24,
  // for negative sizes or when memory is short. Sets dpiX = dpiY = dpi; the resolution flag
  // is kept.
  bool Create(int width, int height, int bitsPerPixel, int dpi);
  // Create with the source's width, height, depth and dpiX, then a copy of the pixels.
  // False when the source is empty (this image is then left as it was).
  bool CopyFrom(const Raster& source);
  // Frees rows and pixels; the sizes, resolution and flag stay as they were.
  void FreePixels();
  // Takes over a pixel buffer of height x stride bytes (stride a multiple of 4).
  void Adopt(std::vector<uint8_t>&& pixels, int width, int height, int bitsPerPixel, int stride);

  bool IsEmpty() const { return rows.empty() || pixels.empty(); }
  uint8_t* Row(int y) { return rows[static_cast<size_t>(y)]; }
  const uint8_t* Row(int y) const { return rows[static_cast<size_t>(y)]; }

  std::vector<uint8_t*> rows;     // entry i = pixels.data() + i * stride
  std::vector<uint8_t> pixels;    // height * stride bytes
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int stride = 0;
  int resolutionFlag = 0;         // 1 when the file loaded last stated a resolution
  int dpiX = 0;
  int dpiY = 0;

 private:
  void BuildRowTable();
};

// Bit helpers for 1-bit rows.
inline bool InkAt(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void SetInk(uint8_t* row, int x) { row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

}  // namespace imagecodec
