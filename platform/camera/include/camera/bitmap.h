#pragma once
// Frames travel as 24-bit BGR pixels, rows bottom-up, each row padded to a multiple of 4 bytes,
// described by the 40-byte bitmap information header that BMP files carry.
#include <cstdint>
#include <vector>

namespace camera {

#pragma pack(push, 1)
struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // positive: rows bottom-up
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;  // image byte count
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// Bytes of one row: (planes x bits x width + 31) / 32 x 4.
inline uint32_t RowBytes(int width, int bitCount = 24, int planes = 1) {
  return (static_cast<uint32_t>(planes) * static_cast<uint32_t>(bitCount) * static_cast<uint32_t>(width) + 31) / 32 * 4;
}

// The header of a 24-bit BGR picture of width x height, image byte count filled in.
inline BitmapInfoHeader Bgr24Header(int width, int height) {
  BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.sizeImage = RowBytes(width) * static_cast<uint32_t>(height);
  return h;
}

// One frame: the header and its pixels (header.sizeImage bytes).
struct Frame {
  BitmapInfoHeader header;
  std::vector<uint8_t> pixels;
};

}  // namespace camera
