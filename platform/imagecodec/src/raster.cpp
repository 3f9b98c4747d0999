/*
 * Manages a raster's memory: one contiguous pixel buffer plus a table of pointers to the start of
 * each row. Create and Adopt settle the buffer first and then build the table, since replacing the
 * buffer would leave old row pointers dangling. CopyFrom goes through Create before copying the
 * bytes.
 */
#include "imagecodec/raster.h"

#include <climits>
#include <algorithm>
#include <new>
#include <stdexcept>

namespace imagecodec {

// Rounds a row up to four bytes: 10 pixels at 24 bits need 30 bytes and get 32. Returns 0 for a
// negative width, another depth or a result above INT_MAX.
int Raster::StrideFor(int width, int bitsPerPixel) {
  if (width < 0) return 0;
  long long w = width;
  long long s = 0;
  switch (bitsPerPixel) {
    case 1: s = ((w + 31) / 32) * 4; break;
    case 8: s = ((w + 3) / 4) * 4; break;
    case 24: s = ((3 * w + 3) / 4) * 4; break;
    default: return 0;
  }
  return s > INT_MAX ? 0 : static_cast<int>(s);
}

void Raster::BuildRowTable() {
  rows.resize(static_cast<size_t>(height));
  for (int i = 0; i < height; ++i) rows[static_cast<size_t>(i)] = pixels.data() + static_cast<size_t>(i) * stride;
}

bool Raster::Create(int w, int h, int bpp, int dpi) {
  const int s = StrideFor(w, bpp);
  // A stride of 0 is legitimate only for width 0; otherwise it means StrideFor refused.
  const bool valid = (bpp == 1 || bpp == 8 || bpp == 24) && w >= 0 && h >= 0 && (w == 0 || s != 0);
  const size_t bytes = valid ? static_cast<size_t>(h) * static_cast<size_t>(s) : 0;
  // A buffer of about the same size is reused (an image made again and again for the pages of a
  // run does not fault in fresh memory each time); anything else is freed first.
  if (!valid || pixels.capacity() < bytes || pixels.capacity() / 2 > bytes) FreePixels();
  width = w;
  height = h;
  bitsPerPixel = bpp;
  if (!valid) return false;
  stride = s;
  try {
    // Also zeroes a reused buffer, so no old pixels show through.
    pixels.assign(bytes, 0);
    BuildRowTable();
  } catch (const std::bad_alloc&) {
    FreePixels();
    return false;
  } catch (const std::length_error&) {
    FreePixels();
    return false;
  }
  dpiX = dpiY = dpi;
  return true;
}

bool Raster::CopyFrom(const Raster& source) {
  // Copying onto itself must stop here, as Create would zero the source.
  if (source.IsEmpty() || &source == this) return !source.IsEmpty();
  if (!Create(source.width, source.height, source.bitsPerPixel, source.dpiX)) return false;
  size_t n = static_cast<size_t>(source.height) * static_cast<size_t>(source.stride);
  if (n > pixels.size()) n = pixels.size();
  std::copy(source.pixels.begin(), source.pixels.begin() + static_cast<std::ptrdiff_t>(n), pixels.begin());
  return true;
}

void Raster::FreePixels() {
  // Swapping with a temporary releases the memory; clear() would keep the capacity.
  std::vector<uint8_t*>().swap(rows);
  std::vector<uint8_t>().swap(pixels);
}

// Takes over the caller's buffer without copying or checking it, so px must hold at least h * s
// bytes.
void Raster::Adopt(std::vector<uint8_t>&& px, int w, int h, int bpp, int s) {
  FreePixels();
  pixels = std::move(px);
  width = w;
  height = h;
  bitsPerPixel = bpp;
  stride = s;
  BuildRowTable();
}

}  // namespace imagecodec
