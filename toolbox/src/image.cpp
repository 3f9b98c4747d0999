// The toolbox image: construction, resampling, pixel, byte and row access.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The bytes of one line; 0 for a colour line that does not fit the 16-bit line length.
uint32_t LineBytesFor(uint16_t width, uint8_t type) {
  // Binary lines are rounded up to whole bytes: 9 pixels take 2 bytes.
  if (type == ZQ_IMAGE_BINARY) return (uint32_t(width) + 7) / 8;
  if (type == ZQ_IMAGE_COLOR) return uint32_t(width) * 3 <= 0xffff ? uint32_t(width) * 3 : 0;
  return width;
}

constexpr uint8_t kSwitchSaveResized = 1;

}  // namespace

namespace zq {

// Entry b is the number of set bits in b. Each macro level covers two more bits, whose four values
// add 0, 1, 1 or 2 to the count n so far: entry 5 is the second value of B2(1), which is 2.
const uint8_t kBitCount[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B2
#undef B4
#undef B6
};

void StripeFill(uint8_t* row, uint32_t x, uint32_t length, bool value) {
  // The stripe is filled in three parts: single bits up to a byte border, whole bytes, then the
  // remaining bits. For x 5 and length 14 these are pixels 5 to 7, 8 to 15 and 16 to 18. Nothing
  // is checked against the row's size, so callers must do that.
  uint32_t end = x + length;
  while (x < end && (x & 7)) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = value ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
    ++x;
  }
  while (x + 8 <= end) {
    row[x >> 3] = value ? 0xff : 0;
    x += 8;
  }
  while (x < end) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = value ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
    ++x;
  }
}

}  // namespace zq

ZQ_API _zq_image* ZQImageGenerateEmpty(uint16_t width, uint16_t height, void* pool, uint8_t type,
                                       uint16_t xRes, uint16_t yRes) {
  // A colour image wider than 21,845 pixels has lines longer than the line length can hold:
  // refused, so that no row copy writes past its line.
  const uint32_t lineBytes = LineBytesFor(width, type);
  // A width of 0 also gives 0 bytes but is allowed, so the width has to be tested too.
  if (width && !lineBytes) return nullptr;
  auto* img = zq::New<_zq_image>(pool);
  if (!img) return nullptr;
  img->width = width;
  img->height = height;
  img->type = type;
  img->lineBytes = static_cast<uint16_t>(lineBytes);
  img->xRes = xRes;
  img->yRes = yRes;
  // At least one element is requested, so an image without rows or columns still gets both blocks
  // and is not taken for a failed allocation.
  img->lines = zq::New<uint8_t*>(pool, height ? height : 1);
  img->pixels = zq::New<uint8_t>(pool, std::max<size_t>(size_t(height) * img->lineBytes, 1));
  if (!img->lines || !img->pixels) {
    ZQImageFree(img, pool);
    return nullptr;
  }
  // All rows lie in one block without gaps. ZQImageGenerate relies on this when it inverts the
  // pixels in a single loop.
  for (uint32_t y = 0; y < height; ++y) img->lines[y] = img->pixels + size_t(y) * img->lineBytes;
  return img;
}

ZQ_API void ZQImageFree(_zq_image* image, void* pool) {
  if (!image) return;
  // The two blocks go before the structure, because their pointers are read from it.
  ZQMemFree(image->pixels, pool);
  ZQMemFree(image->lines, pool);
  ZQMemFree(image, pool);
}

ZQ_API _zq_image* ZQImageGenerate(const _zq_rect* rect, uint8_t kind, void* source, void* pool,
                                  uint16_t stride, uint8_t invert, uint16_t xRes, uint16_t yRes) {
  if (!rect || !source || rect->right < rect->left || rect->bottom < rect->top) return nullptr;
  const uint16_t left = rect->left, right = rect->right;
  const uint16_t h = static_cast<uint16_t>(rect->bottom - rect->top);
  uint16_t width = static_cast<uint16_t>(right - left);
  uint8_t type = ZQ_IMAGE_GRAY;
  if (kind == 0) {
    // Packed bits are copied as whole bytes, so the range is widened to byte borders instead of
    // shifting bits: 10 to 21 becomes 8 to 24, a width of 16. The image can therefore be wider
    // than the rectangle asked for.
    const uint32_t first = left & ~7u;
    width = static_cast<uint16_t>(((uint32_t(right) + 7) & ~7u) - first);
    type = ZQ_IMAGE_BINARY;
  } else if (kind == 2) {
    type = ZQ_IMAGE_COLOR;
  } else if (kind == 5) {
    type = ZQ_IMAGE_BINARY;
  }
  _zq_image* img = ZQImageGenerateEmpty(width, h, pool, type, xRes, yRes);
  if (!img) return nullptr;
  auto rowOf = [&](uint32_t y) -> const uint8_t* {
    // With stride 0 the source is an array of row pointers; otherwise it is one block with stride
    // bytes per row. Rows are counted from the top of the source, not of the rectangle.
    if (stride == 0) return static_cast<uint8_t**>(source)[y];
    return static_cast<const uint8_t*>(source) + size_t(y) * stride;
  };
  for (uint32_t i = 0; i < h; ++i) {
    const uint8_t* src = rowOf(rect->top + i);
    uint8_t* dst = img->lines[i];
    switch (kind) {
      case 0:
        std::memcpy(dst, src + left / 8, width / 8);
        break;
      case 2:
        std::memcpy(dst, src + 3 * size_t(left), size_t(width) * 3);
        break;
      case 3:
      case 4:
        break;
      case 5:
        // One source byte per pixel becomes one bit, set for any nonzero value. The OR only adds
        // bits, so the row has to start out as zero.
        for (uint32_t x = 0; x < width; ++x)
          if (src[left + x]) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
      default:
        std::memcpy(dst, src + left, width);
        break;
    }
  }
  if (invert) {
    // Whole bytes are inverted whatever the image type, so gray 10 becomes 245.
    for (size_t i = 0; i < size_t(h) * img->lineBytes; ++i)
      img->pixels[i] = static_cast<uint8_t>(~img->pixels[i]);
  }
  return img;
}

ZQ_API _zq_image* ZQImageResize(const _zq_image* image, uint16_t newWidth, uint16_t newHeight,
                                void* pool, float threshold, uint8_t keepRatio,
                                uint8_t exactFactors) {
  if (!image || image->type != ZQ_IMAGE_BINARY || !newWidth || !newHeight || !image->width ||
      !image->height)
    return nullptr;
  // The factors are source pixels per output pixel, so a value below 1 means enlargement.
  double sx = double(image->width) / newWidth;
  double sy = double(image->height) / newHeight;
  const double m = std::min(sx, sy);
  // Unless exact factors are wanted, both are scaled until the smaller is 1, so nothing is
  // enlarged and their proportion stays. From 100 by 100 to 200 by 50, the factors 0.5 and 2
  // become 1 and 4; without keepRatio the content is then 100 by 25, placed at offsets 50 and 12.
  if (!exactFactors && m < 1) {
    sx /= m;
    sy /= m;
  }
  if (keepRatio) sx = sy = std::min(sx, sy);
  const long contentW = std::lround(image->width / sx);
  const long contentH = std::lround(image->height / sy);
  const long offX = std::max((long(newWidth) - contentW) / 2, 0L);
  const long offY = std::max((long(newHeight) - contentH) / 2, 0L);
  // The resolution shrinks with the pixel count, so the physical size is kept: 300 with factor 2
  // becomes 150.
  _zq_image* out = ZQImageGenerateEmpty(newWidth, newHeight, pool, image->type,
                                        static_cast<uint16_t>(std::lround(image->xRes / sx)),
                                        static_cast<uint16_t>(std::lround(image->yRes / sy)));
  if (!out) return nullptr;
  const double W = image->width, H = image->height;
  double y0 = 0;
  // A cell is produced while its far edge, rounded, stays within the source.
  for (long k = offY; k < newHeight && y0 + sy - 0.5 < H; ++k, y0 += sy) {
    // The last cell may reach past the source and is cut at its edge; the area below is computed
    // from the cut cell.
    const double y1 = std::min(y0 + sy, H);
    double x0 = 0;
    for (long i = offX; i < newWidth && x0 + sx - 0.5 < W; ++i, x0 += sx) {
      const double x1 = std::min(x0 + sx, W);
      double black = 0;
      for (long y = long(y0); y < y1; ++y) {
        // Source rows count by how much of them the cell covers: a cell from 1.5 to 3 takes row 1
        // with weight 0.5 and row 2 with weight 1. Columns are weighted the same way, so black
        // adds up to a covered area.
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        if (wy <= 0) continue;
        const uint8_t* row = image->lines[y];
        for (long x = long(x0); x < x1; ++x) {
          if (!(row[x >> 3] & (0x80 >> (x & 7)))) continue;
          const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
          if (wx > 0) black += wx * wy;
        }
      }
      const double area = (x1 - x0) * (y1 - y0);
      // The black share must exceed the threshold: at 0.5, a cell that is exactly half black stays
      // white.
      if (area > 0 && black / area > threshold)
        out->lines[k][i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
    }
  }
  if (ZQDebugGet(kSwitchSaveResized)) {
    // The saved copy is a side output; the resized image is returned whether or not it could be
    // written.
    char path[1024];
    if (zq::DebugPath("~ZQIMAGESMALL.BMP", path, sizeof path)) ZQImageSaveBMP(out, path, pool);
  }
  return out;
}

ZQ_API uint16_t ZQImageWidthGet(const _zq_image* image) { return image ? image->width : 0; }
ZQ_API uint16_t ZQImageHeightGet(const _zq_image* image) { return image ? image->height : 0; }
ZQ_API uint16_t ZQImageLineBytesGet(const _zq_image* image) { return image ? image->lineBytes : 0; }
ZQ_API uint8_t** ZQImageLineArrayGet(const _zq_image* image) {
  return image ? image->lines : nullptr;
}

ZQ_API uint8_t* ZQImageLineNGet(const _zq_image* image, uint16_t n) {
  return image && n < image->height ? image->lines[n] : nullptr;
}

ZQ_API void ZQImageResGet(const _zq_image* image, uint16_t* xRes, uint16_t* yRes) {
  // Without an image both values are set to 0, so the caller never reads stale ones.
  if (xRes) *xRes = image ? image->xRes : 0;
  if (yRes) *yRes = image ? image->yRes : 0;
}

ZQ_API void ZQImageResSet(_zq_image* image, uint16_t xRes, uint16_t yRes) {
  if (!image) return;
  image->xRes = xRes;
  image->yRes = yRes;
}

ZQ_API void ZQImageNameSet(_zq_image* image, const char* name) {
  if (!image) return;
  if (!name) name = "";
  // Longer names are cut so that the terminator always fits; a null name stores an empty one.
  const size_t n = std::min(std::strlen(name), size_t(ZQ_NAME_LEN - 1));
  std::memcpy(image->name, name, n);
  image->name[n] = 0;
}

ZQ_API uint8_t ZQImagePixelGet(const _zq_image* image, uint16_t x, uint16_t y) {
  // A position outside the image reads as 0, just like a clear pixel. The type is not looked at:
  // the line is read as packed bits.
  if (!image || x >= image->width || y >= image->height) return 0;
  return (image->lines[y][x >> 3] >> (7 - (x & 7))) & 1;
}

ZQ_API void ZQImagePixelSet(_zq_image* image, uint16_t x, uint16_t y, uint8_t value) {
  if (!image || x >= image->width || y >= image->height) return;
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  uint8_t& b = image->lines[y][x >> 3];
  // Only the value 1 sets the pixel; any other value, 2 for example, clears it. The stripe
  // functions differ, as they set on any nonzero value.
  b = value == 1 ? (b | bit) : (b & ~bit);
}

ZQ_API uint8_t ZQImageByteGet(const _zq_image* image, uint16_t byte, uint16_t y) {
  // The limit is the line length in bytes, not the width in pixels, so the unused bits at a line's
  // end can be reached too.
  if (!image || byte >= image->lineBytes || y >= image->height) return 0;
  return image->lines[y][byte];
}

ZQ_API uint8_t* ZQImageByteAddressGet(const _zq_image* image, uint16_t byte, uint16_t y) {
  if (!image || byte >= image->lineBytes || y >= image->height) return nullptr;
  return image->lines[y] + byte;
}

ZQ_API void ZQImageStripeSet(_zq_image* image, uint16_t x, uint16_t y, uint16_t length,
                             uint8_t value) {
  // A stripe that crosses the right edge is refused as a whole, not shortened. The sum is taken in
  // 32 bits so that it cannot wrap.
  if (!image || y >= image->height || uint32_t(x) + length > image->width) return;
  zq::StripeFill(image->lines[y], x, length, value != 0);
}

ZQ_API void ImageStripeSet(uint8_t* row, uint16_t x, uint16_t length, uint8_t value) {
  // There is no image to check against here, so the row must be long enough for x + length pixels.
  if (row) zq::StripeFill(row, x, length, value != 0);
}

ZQ_API void ZQImageRectSet(_zq_image* image, uint16_t byte, uint16_t y, const uint8_t* data,
                           uint16_t length, uint16_t rows, uint16_t operation) {
  if (!image || operation > 4 || (operation != 4 && !data)) return;
  // Position and length are in bytes, and a block that does not fit entirely leaves the image
  // unchanged.
  if (uint32_t(byte) + length > image->lineBytes || uint32_t(y) + rows > image->height) return;
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* dst = image->lines[y + r] + byte;
    // The data rows follow each other directly, length bytes apart. Operation 4 inverts the image
    // bytes in place and reads no data, so it may be null.
    const uint8_t* src = data ? data + size_t(r) * length : nullptr;
    for (uint32_t i = 0; i < length; ++i) {
      switch (operation) {
        case 0:
          dst[i] = src[i];
          break;
        case 1:
          dst[i] ^= src[i];
          break;
        case 2:
          dst[i] &= src[i];
          break;
        case 3:
          dst[i] |= src[i];
          break;
        case 4:
          dst[i] = static_cast<uint8_t>(~dst[i]);
          break;
      }
    }
  }
}

ZQ_API void ZQImageRectGet(const _zq_image* image, _zq_rect* rect, uint8_t* buffer) {
  if (!image || !rect || !buffer) return;
  if (rect->right > image->width || rect->bottom > image->height || rect->right < rect->left)
    return;
  // The requested edges are saved first, because the next call writes its result into the caller's
  // own rectangle. The buffer is laid out by that new rectangle.
  const uint16_t reqLeft = rect->left, reqRight = rect->right;
  ZQRectAssign(rect, rect, 1);
  const uint32_t n = rect->right / 8 - rect->left / 8;
  for (uint32_t y = rect->top; y < rect->bottom; ++y) {
    uint8_t* dst = buffer + size_t(y - rect->top) * n;
    std::memcpy(dst, image->lines[y] + rect->left / 8, n);
    // Bits outside the requested edges are cleared. If 10 to 21 was asked for and the rectangle
    // now spans 8 to 24, each row has 2 bytes and bits 0, 1 and 13 to 15 become 0.
    for (uint32_t x = rect->left; x < reqLeft; ++x)
      dst[(x - rect->left) >> 3] &= ~(0x80 >> ((x - rect->left) & 7));
    for (uint32_t x = reqRight; x < rect->right; ++x)
      dst[(x - rect->left) >> 3] &= ~(0x80 >> ((x - rect->left) & 7));
  }
}

ZQ_API void ZQImageSet(_zq_image* image, uint8_t value) {
  if (!image) return;
  // The value fills whole bytes, so in a binary image 0xff sets every pixel, while 1 sets only the
  // last one of each eight.
  for (uint32_t y = 0; y < image->height; ++y)
    std::memset(image->lines[y], value, image->lineBytes);
}

ZQ_API void ZQImageLeftRightCut(_zq_image* image, uint16_t left, uint16_t right) {
  // A cut that would leave no column is refused.
  if (!image || uint32_t(left) + right >= image->width) return;
  const uint32_t newWidth = image->width - left - right;
  for (uint32_t y = 0; y < image->height; ++y) {
    uint8_t* row = image->lines[y];
    for (uint32_t x = 0; x < newWidth; ++x) {
      // The source bit is never left of the target bit, so shifting from left to right within the
      // same row reads no bit already overwritten.
      const uint32_t s = x + left;
      const bool v = (row[s >> 3] >> (7 - (s & 7))) & 1;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = v ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
    }
    // The freed end of the line is cleared, while the line length stays as it was. Cutting 3 and 5
    // from 20 pixels leaves 12, and pixels 12 to 23 of the 3 bytes become 0.
    zq::StripeFill(row, newWidth, image->lineBytes * 8u - newWidth, false);
  }
  image->width = static_cast<uint16_t>(newWidth);
}

ZQ_API uint8_t ImageBytePropertyGet(const uint8_t* byte, uint8_t kind) {
  if (!byte) return 0;
  const uint8_t b = *byte;
  // Kind 1 counts the clear bits before the first set one from the left: 0x10 gives 3 and 0 gives
  // 8. Kind 2 counts the set bits, and any other kind returns the byte itself.
  if (kind == 1) {
    uint8_t n = 0;
    while (n < 8 && !(b & (0x80 >> n))) ++n;
    return n;
  }
  if (kind == 2) return zq::kBitCount[b];
  return b;
}
