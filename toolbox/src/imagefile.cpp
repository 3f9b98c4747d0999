// Image files: 1-bit BMP writer, BMP reader, glyph record files (PNT).
// The readers check every header field against the data actually present and refuse a file
// whose header does not fit it.
#include "internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Writes binary images as 1-bit BMP files, loads uncompressed BMP files of 1, 8, 24 or 32 bits,
// and stores and fetches glyph records in PNT files. The readers check the header first, then load
// the pixel bytes into a temporary vector and pass them to ZQImageGenerate. The functions that
// save PNT data end in WritePnt, whose records begin with their own total length, so
// ZQImageReadPNT can hop from one to the next. File handles live in a File owner, so an early
// return closes them.
constexpr uint32_t kBmpHeaders = 62;  // file header, info header, two palette entries
constexpr uint32_t kPntHeader = 6;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Stores the low 16 bits, low byte first, whatever the host's byte order; higher bits are dropped,
// which Put32 relies on when it passes the whole value for its lower half.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
// Assembles the value byte by byte, so p needs no alignment. Widening to uint32_t before shifting
// keeps the shift by 16 in Get32 out of the sign bit of an int.
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// One inch is 0.0254 m, so 2835 pixels per metre gives 72. The fraction is dropped (11811 gives
// 299), zero or negative input gives 0, and large values stop at 65535.
uint16_t DotsPerInch(int32_t pixelsPerMetre) {
  if (pixelsPerMetre <= 0) return 0;
  const double dpi = pixelsPerMetre * 2.54 / 100;
  return dpi > 65535 ? 65535 : static_cast<uint16_t>(dpi);
}

// Leaves the position at the start, so the caller's next read begins with the header. A failure
// gives -1, which the caller's signed comparison with the header size turns into a refusal.
long FileSize(FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

// Appending adds a record behind the existing ones; otherwise the file is replaced. Callers keep
// height and width within a byte, so even 255 * 255 + 6 = 65031 fits the 16-bit length field.
void WritePnt(const char* path, uint8_t append, int16_t label, uint8_t height, uint8_t width,
              const uint8_t* rows, uint32_t rowBytes) {
  if (!path) return;
  File f(std::fopen(path, append ? "ab" : "wb"));
  if (!f) return;
  uint8_t header[kPntHeader];
  Put16(header, kPntHeader + rowBytes);
  Put16(header + 2, static_cast<uint16_t>(label));
  header[4] = height;
  header[5] = width;
  std::fwrite(header, 1, sizeof header, f.get());
  // rows may be null when the record has no pixel bytes, so it is touched only for a non-zero
  // count.
  if (rowBytes) std::fwrite(rows, 1, rowBytes, f.get());
}

}  // namespace

ZQ_API void ZQImageSaveBMP(const _zq_image* image, const char* path, void* pool) {
  if (!image || !path || image->type != ZQ_IMAGE_BINARY) return;
  // Width is rounded up to whole bytes, then each row to a multiple of four bytes as BMP requires.
  // A width of 35 gives w8 = 40 and s = 8, of which 5 bytes are copied; the header records 40 as
  // the width.
  const uint32_t w8 = (uint32_t(image->width) + 7) & ~7u;
  const uint32_t s = (w8 + 31) / 32 * 4;
  const uint32_t dataSize = s * image->height;
  const uint32_t total = kBmpHeaders + dataSize;
  // The memory arrives zeroed, so the compression field, the black palette entry and the row
  // padding need no writes of their own.
  auto* buf = static_cast<uint8_t*>(ZQMemAlloc(total, pool));
  if (!buf) return;
  buf[0] = 'B';
  buf[1] = 'M';
  Put32(buf + 2, total);
  Put32(buf + 10, kBmpHeaders);
  Put32(buf + 14, 40);
  Put32(buf + 18, w8);
  Put32(buf + 22, image->height);
  Put16(buf + 26, 1);
  Put16(buf + 28, 1);
  Put32(buf + 34, dataSize);
  buf[54] = buf[55] = buf[56] = 255;  // palette entry 0 white, entry 1 black
  for (uint32_t y = 0; y < image->height; ++y)
    std::memcpy(buf + kBmpHeaders + size_t(image->height - 1 - y) * s, image->lines[y], w8 / 8);
  if (File f{std::fopen(path, "wb+")}) std::fwrite(buf, 1, total, f.get());
  ZQMemFree(buf, pool);
}

ZQ_API _zq_image* ZQImageReadBMP(const char* path, void* pool) {
  if (!path) return nullptr;
  File f(std::fopen(path, "rb"));
  if (!f) return nullptr;
  const long fileSize = FileSize(f.get());
  uint8_t h[54];
  if (fileSize < long(sizeof h) || std::fread(h, 1, sizeof h, f.get()) != sizeof h) return nullptr;
  if (h[0] != 'B' || h[1] != 'M') return nullptr;
  const uint32_t offset = Get32(h + 10);
  // Accepts only the 40-byte info header with compression 0; the field offsets read below depend
  // on that layout.
  if (Get32(h + 14) != 40 || Get32(h + 30) != 0) return nullptr;
  const int32_t width = static_cast<int32_t>(Get32(h + 18));
  const int32_t rawHeight = static_cast<int32_t>(Get32(h + 22));
  const uint32_t bits = Get16(h + 28);
  // Bounding the height before it is negated avoids overflow on the most negative value, and both
  // sizes then fit the 16-bit rectangle edges.
  if (width <= 0 || width > 0xffff || rawHeight == 0 || rawHeight < -0xffff || rawHeight > 0xffff)
    return nullptr;
  const uint32_t height = static_cast<uint32_t>(rawHeight < 0 ? -rawHeight : rawHeight);
  const bool topDown = rawHeight < 0;

  uint8_t kind;
  uint64_t rowSize;
  if (bits == 1) {
    kind = 0;
    rowSize = (uint64_t(width) + 31) / 32 * 4;
  } else if (bits == 8) {
    kind = 1;
    rowSize = (uint64_t(width) * 8 + 31) / 32 * 4;
  } else if (bits == 24 || bits == 32) {
    // Three bytes are kept per pixel even for 32-bit input, so the widest accepted line is 21845
    // pixels, exactly 65535 bytes.
    if (uint32_t(width) * 3 > 0xffff) return nullptr;  // a line longer than an image line holds
    kind = 2;
    rowSize = (uint64_t(width) * bits + 31) / 32 * 4;
  } else {
    return nullptr;
  }
  // Needs 64 bits: 21845 pixels at 32 bits make rows of 87380 bytes, and 65535 such rows exceed
  // the 32-bit range.
  const uint64_t needed = rowSize * height;
  uint64_t imageSize = Get32(h + 34);
  // Uncompressed files may leave the size field at 0, so the size is then derived from the
  // dimensions. A larger stated size is accepted if the file really holds that much.
  if (imageSize == 0) imageSize = needed;
  if (imageSize < needed || offset < sizeof h ||
      uint64_t(offset) + imageSize > uint64_t(fileSize) || imageSize > UINT32_MAX)
    return nullptr;

  // Allocated only after the size was checked against the file, so a header cannot demand more
  // memory than the file has bytes.
  std::vector<uint8_t> data(static_cast<size_t>(imageSize));
  if (std::fseek(f.get(), offset, SEEK_SET) != 0 ||
      std::fread(data.data(), 1, data.size(), f.get()) != data.size())
    return nullptr;
  if (bits == 32) {  // keep three of every four bytes, in place
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = data.data() + y * rowSize;
      // Going forward works because the target 3 * x never passes the source 4 * x. The ranges can
      // overlap (x = 1 moves bytes 4..6 to 3..5), hence memmove. Rows keep their original spacing.
      for (int32_t x = 0; x < width; ++x) std::memmove(row + 3 * x, row + 4 * x, 3);
    }
  }
  // Entry 0 is the top line whichever way the file is ordered, so a bottom-up file is flipped
  // through pointers without moving pixels.
  std::vector<uint8_t*> rows(height);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = data.data() + (topDown ? y : height - 1 - y) * rowSize;
  const _zq_rect r{0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  return ZQImageGenerate(&r, kind, rows.data(), pool, 0, 0,
                         DotsPerInch(static_cast<int32_t>(Get32(h + 38))),
                         DotsPerInch(static_cast<int32_t>(Get32(h + 42))));
}

ZQ_API void ZQImageRectSavePNT(const _zq_image* image, const _zq_rect* rect, int16_t label,
                               const char* path, uint8_t append, void* pool) {
  if (!image || image->type != ZQ_IMAGE_BINARY) return;
  _zq_rect r = rect ? *rect : _zq_rect{0, 0, image->width, image->height};
  if (r.right < r.left || r.bottom < r.top || r.right > image->width || r.bottom > image->height)
    return;
  // The byte count comes from a copy widened to byte boundaries: columns 5 to 18 become 0 to 24,
  // three bytes per row. The range check above applies to the rectangle as given.
  _zq_rect wide;
  ZQRectAssign(&wide, &r, 1);
  const uint32_t height = r.bottom - r.top;
  const uint32_t width = wide.right - wide.left;
  if (height >= 256 || width >= 256) return;
  const uint32_t rowBytes = height * width / 8;
  // An empty rectangle still yields a record, consisting of the header alone; buf stays null and
  // ZQMemFree ignores it.
  uint8_t* buf = nullptr;
  if (rowBytes) {
    buf = static_cast<uint8_t*>(ZQMemAlloc(rowBytes, pool));
    if (!buf) return;
    ZQImageRectGet(image, &r, buf);
  }
  WritePnt(path, append, label, static_cast<uint8_t>(height), static_cast<uint8_t>(width), buf,
           rowBytes);
  ZQMemFree(buf, pool);
}

// Uses yRes as the label, the same field into which ZQImageReadPNT puts the label back.
ZQ_API void ZQImageSavePNT(const _zq_image* image, const char* path, uint8_t append) {
  if (!image) return;
  ZQImageRectSavePNT(image, nullptr, static_cast<int16_t>(image->yRes), path, append, nullptr);
}

ZQ_API void ImageSavePNT(const uint8_t* rows, uint16_t bytesPerRow, uint16_t rowCount,
                         int16_t label, uint8_t keepWidth, const char* path, uint8_t append) {
  if (bytesPerRow > 255 || rowCount > 255) return;
  // The header's width is either the byte count itself or the pixel count. In pixels, 31 bytes per
  // row (248) is the most that fits; 32 would need 256.
  const uint32_t width = keepWidth ? bytesPerRow : 8u * bytesPerRow;
  if (width > 255) return;  // the width field is one byte
  const uint32_t rowBytes = uint32_t(rowCount) * bytesPerRow;
  if (rowBytes && !rows) return;
  WritePnt(path, append, label, static_cast<uint8_t>(rowCount), static_cast<uint8_t>(width), rows,
           rowBytes);
}

ZQ_API _zq_image* ZQImageReadPNT(const char* path, uint16_t index, void* pool) {
  if (!path) return nullptr;
  File f(std::fopen(path, "rb"));
  if (!f) return nullptr;
  uint8_t h[kPntHeader];
  // Records are counted from 0 and have no directory, so each earlier one is skipped by its
  // length. An index past the end is noticed when the next header cannot be read in full.
  for (uint32_t i = 0;; ++i) {
    if (std::fread(h, 1, sizeof h, f.get()) != sizeof h) return nullptr;
    const uint32_t length = Get16(h);
    if (length < kPntHeader) return nullptr;  // a record can never be shorter than its header
    if (i == index) break;
    if (std::fseek(f.get(), long(length - kPntHeader), SEEK_CUR) != 0) return nullptr;
  }
  const uint32_t length = Get16(h);
  const uint32_t height = h[4], width = h[5];
  const uint32_t stride = (width + 7) / 8;
  // The loop refused lengths below the header size, so the subtraction cannot wrap. Payload beyond
  // height * stride is allowed.
  if (uint64_t(height) * stride > length - kPntHeader) return nullptr;
  std::vector<uint8_t> data(length - kPntHeader);
  if (!data.empty() && std::fread(data.data(), 1, data.size(), f.get()) != data.size())
    return nullptr;
  const _zq_rect r{0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  // An empty payload has no storage to point at, so ZQImageGenerate gets the address of one zero
  // byte instead, with a stride of at least 1.
  uint8_t dummy = 0;
  _zq_image* img = ZQImageGenerate(&r, 0, data.empty() ? &dummy : data.data(), pool,
                                   static_cast<uint16_t>(stride ? stride : 1), 0, 0, 0);
  if (!img) return nullptr;
  img->yRes = static_cast<uint16_t>(Get16(h + 2));
  ZQImageNameSet(img, path);
  return img;
}
