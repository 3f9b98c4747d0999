/*
 * Turns a captured 24-bit frame into a BMP file image, in memory or on disk. Frames 1024 rows
 * high, and those of 1600 x 1200, lose kCoverRows rows at top and bottom and are resampled to 1280
 * x 800 or 1600 x 1000. Other sizes are copied unchanged. Both the input and the output rows run
 * bottom-up.
 */
#include "graph/still_image.h"

#include <algorithm>
#include <cstring>

#include "imagecodec/codec.h"

namespace capture {

namespace {

// Writes the low byte first, as BMP requires, whatever the host's byte order.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool BuildStillBmp(const uint8_t* pixels, size_t size, const camera::BitmapInfoHeader& header,
                   std::vector<uint8_t>& file) {
  // Cleared before the checks, so a rejected frame leaves an empty vector instead of an earlier
  // still.
  file.clear();
  if (!pixels || header.width <= 0 || header.height <= 0 || header.bitCount != 24 || header.planes != 1 ||
      size < header.sizeImage)
    return false;
  const int srcW = header.width, srcH = header.height;
  int dstW = srcW, dstH = srcH;
  if (srcH == 1024) {
    dstW = 1280;
    dstH = 800;
  } else if (srcW == 1600 && srcH == 1200) {
    dstH = 1000;
  }
  const bool crop = dstH != srcH;
  const size_t srcRow = camera::RowBytes(srcW, header.bitCount, header.planes);
  // The crop reads every row of the frame's area between the cover bars; ask for all rows.
  if (crop && header.sizeImage < srcRow * static_cast<size_t>(srcH)) return false;

  camera::BitmapInfoHeader out = header;
  if (crop) {
    out.width = dstW;
    out.height = dstH;
    out.sizeImage = camera::RowBytes(dstW, out.bitCount, out.planes) * static_cast<uint32_t>(dstH);
  }
  // The pixels start at 54: 14 bytes of file header followed by the 40-byte info header.
  file.resize(54 + static_cast<size_t>(out.sizeImage));
  uint8_t* f = file.data();
  f[0] = 'B';
  f[1] = 'M';
  Put32(f + 2, 54 + out.sizeImage);
  Put32(f + 6, 0);
  Put32(f + 10, 54);
  std::memcpy(f + 14, &out, sizeof out);
  uint8_t* dst = f + 54;
  if (!crop) {
    // The size check at the top guarantees that pixels holds at least this many bytes.
    std::memcpy(dst, pixels, out.sizeImage);
    return true;
  }

  const size_t dstRow = camera::RowBytes(dstW);
  const int cropH = srcH - 2 * kCoverRows;
  // Source positions are stepped from the centre of the first pixel, in double precision.
  const double yScale = static_cast<double>(cropH) / dstH;
  const double xScale = static_cast<double>(srcW) / dstW;
  std::vector<int> xs;
  // Left empty when the width is unchanged, which lets the row loop copy whole rows. A 1024-row
  // frame of another width than 1280 needs the table.
  if (dstW != srcW) {
    xs.resize(static_cast<size_t>(dstW));
    double xo = xScale * 0.5;
    for (int x = 0; x < dstW; ++x, xo += xScale) xs[static_cast<size_t>(x)] = std::min(static_cast<int>(xo), srcW - 1);
  }
  double yo = yScale * 0.5;
  for (int y = 0; y < dstH; ++y, yo += yScale) {
    // The clamp keeps a rounding error in the running sum from stepping into the lower cover rows.
    const int srcTop = kCoverRows + std::min(static_cast<int>(yo), cropH - 1);  // counted from the top
    // Row srcTop counts from the top while row 0 in memory is the bottom one, so the index is
    // mirrored here and for the target.
    const uint8_t* s = pixels + srcRow * static_cast<size_t>(srcH - 1 - srcTop);
    uint8_t* d = dst + dstRow * static_cast<size_t>(dstH - 1 - y);
    if (xs.empty()) {
      std::memcpy(d, s, static_cast<size_t>(dstW) * 3);
    } else {
      for (int x = 0; x < dstW; ++x) std::memcpy(d + 3 * x, s + 3 * xs[static_cast<size_t>(x)], 3);
    }
    // Zeroes the padding up to the row's aligned length.
    std::memset(d + static_cast<size_t>(dstW) * 3, 0, dstRow - static_cast<size_t>(dstW) * 3);
  }
  return true;
}

bool WriteStillBmp(const std::string& path, const uint8_t* pixels, size_t size,
                   const camera::BitmapInfoHeader& header) {
  std::vector<uint8_t> file;
  // A rejected frame returns before the file is touched, so an earlier still at this path
  // survives.
  if (!BuildStillBmp(pixels, size, header, file)) return false;
  return imagecodec::WriteFileAtomically(path, file.data(), file.size());
}

}  // namespace capture
