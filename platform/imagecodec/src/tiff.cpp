// TIFF through libtiff, read from and written to memory.
#include <algorithm>
#include <cstring>

#include <tiffio.h>

#include "internal.h"

namespace imagecodec::detail {
namespace {

// State behind libtiff's client callbacks. A reader sets readData, a writer sets writeData; both
// buffers belong to the caller. size is the logical length of the file, and pos may lie beyond it
// while writing.
struct MemoryFile {
  const uint8_t* readData = nullptr;
  std::vector<uint8_t>* writeData = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

// Returns a short count near the end and 0 at the end. On a file being written it serves the bytes
// already stored.
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  if (n <= 0 || m->pos >= m->size) return 0;
  size_t k = std::min(static_cast<size_t>(n), m->size - m->pos);
  const uint8_t* src = m->readData ? m->readData : m->writeData->data();
  std::memcpy(buf, src + m->pos, k);
  m->pos += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  if (!m->writeData || n < 0) return -1;
  // After a seek past the end, resize fills the gap with zeros before the new bytes are copied in.
  size_t end = m->pos + static_cast<size_t>(n);
  if (end > m->writeData->size()) m->writeData->resize(end);
  std::memcpy(m->writeData->data() + m->pos, buf, static_cast<size_t>(n));
  m->pos = end;
  m->size = std::max(m->size, end);
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemoryFile*>(h);
  long long base = whence == SEEK_CUR ? static_cast<long long>(m->pos)
                   : whence == SEEK_END ? static_cast<long long>(m->size) : 0;
  // toff_t is unsigned, so a backward step arrives as a huge number; the signed cast makes it
  // negative again.
  long long p = base + static_cast<long long>(off);
  if (p < 0) return static_cast<toff_t>(-1);
  // A reader is held at the end of its data, while a writer may move past it and grow the file
  // with the next write.
  if (!m->writeData && static_cast<size_t>(p) > m->size) p = static_cast<long long>(m->size);
  m->pos = static_cast<size_t>(p);
  return static_cast<toff_t>(p);
}
// Nothing to release: the buffers belong to the callers.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<toff_t>(static_cast<MemoryFile*>(h)->size); }
// Returning 0 reports that mapping is unavailable, so libtiff fetches the data through MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

void Silent(const char*, const char*, va_list) {}

TIFF* OpenRead(MemoryFile& m) {
  TIFFSetErrorHandler(Silent);
  TIFFSetWarningHandler(Silent);
  // The "m" in the mode turns off memory mapping. libtiff keeps the address of m, so m must
  // outlive the handle.
  return TIFFClientOpen("memory", "rm", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

int Dpi(float value, uint16_t unit) {
  // Written as a negation so that NaN is refused too.
  if (!(value > 0) || value > 1e6f) return 0;
  // 118.11 dots per centimetre is 299.9994 per inch, which the added 0.5 turns into 300.
  if (unit == RESUNIT_CENTIMETER) return static_cast<int>(value * 2.54 + 0.5);
  if (unit == RESUNIT_INCH) return static_cast<int>(value);
  return 0;
}

// Reads the rows top to bottom into one buffer and gives up at the first row that fails. lineBytes
// is the packed row length in the file, so callers must step through buf by it and not by the
// raster's stride.
bool ReadScanlines(TIFF* tif, int w, int h, std::vector<uint8_t>& buf, size_t& lineBytes) {
  lineBytes = static_cast<size_t>(TIFFScanlineSize(tif));
  if (lineBytes == 0) return false;
  buf.assign(lineBytes * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    if (TIFFReadScanline(tif, buf.data() + lineBytes * y, static_cast<uint32_t>(y), 0) < 0) return false;
  (void)w;
  return true;
}

bool Decode(TIFF* tif, Raster& out) {
  uint32_t w32 = 0, h32 = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w32);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h32);
  // The dimensions come from the file, so they are checked before any buffer is sized from them. A
  // missing tag leaves 0.
  if (!SizeAllowed(w32, h32)) return false;
  const int w = static_cast<int>(w32), h = static_cast<int>(h32);
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
  if (!hasPhotometric) photometric = PHOTOMETRIC_MINISWHITE;
  // Only untiled files with one sample per pixel are unpacked here; the rest go through libtiff's
  // RGBA conversion below and come out as 24 bits.
  const bool plain = !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG && spp == 1;
  Raster r;
  bool done = false;
  std::vector<uint8_t> buf;
  size_t lineBytes = 0;
  if (plain && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
      (bps == 1 || bps == 8)) {
    if (!ReadScanlines(tif, w, h, buf, lineBytes)) return false;
    if (!r.Create(w, h, bps == 1 ? 1 : 8, 0)) return false;
    const bool blackIsZero = photometric == PHOTOMETRIC_MINISBLACK;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = buf.data() + lineBytes * y;
      uint8_t* d = r.Row(y);
      if (bps == 1) {
        const size_t n = static_cast<size_t>((w + 7) / 8);
        // In memory a set bit is ink: min-is-white files already store ink as 1.
        for (size_t i = 0; i < n; ++i) d[i] = blackIsZero ? static_cast<uint8_t>(~s[i]) : s[i];
        // Clears the padding bits after the last pixel, which the inversion may have set. At w 10
        // there are two bytes, and the mask 0xC0 keeps the top two bits of the second.
        if (w % 8) d[n - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
      } else {
        // Grey rasters hold 0 as black, so min-is-white samples are inverted: 0 becomes 255.
        for (int x = 0; x < w; ++x) d[x] = blackIsZero ? s[x] : static_cast<uint8_t>(255 - s[x]);
      }
    }
    done = true;
  } else if (plain && photometric == PHOTOMETRIC_PALETTE && (bps == 1 || bps == 2 || bps == 4 || bps == 8)) {
    // The three tables belong to libtiff and must not be freed here. Their entries are 16 bits
    // wide, and the high byte is kept: 0xFFFF becomes 255.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return false;
    if (!ReadScanlines(tif, w, h, buf, lineBytes)) return false;
    const int entries = 1 << bps;
    std::vector<PaletteEntry> palette(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i)
      palette[static_cast<size_t>(i)] = PaletteEntry{uint8_t(red[i] >> 8), uint8_t(green[i] >> 8), uint8_t(blue[i] >> 8), 255};
    std::vector<uint8_t> idx(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = buf.data() + lineBytes * y;
      for (int x = 0; x < w; ++x) {
        long bit = static_cast<long>(x) * bps;
        // The first pixel sits in the highest bits. At 4 bits, x 1 starts at bit 4, so the shift
        // is 0 and the low half of byte 0 is taken.
        int v = (s[bit >> 3] >> (8 - bps - (bit & 7))) & (entries - 1);
        idx[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
      }
    }
    if (!FromIndexed(idx.data(), w, h, std::move(palette), bps == 1, r)) return false;
    done = true;
  }
  if (!done) {
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
    // Top-left orientation delivers the top row first, so rows copy straight across. The final 0
    // lets libtiff carry on after a read error instead of stopping.
    if (!TIFFReadRGBAImageOriented(tif, w32, h32, rgba.data(), ORIENTATION_TOPLEFT, 0)) return false;
    if (!r.Create(w, h, 24, 0)) return false;
    for (int y = 0; y < h; ++y) {
      const uint32_t* s = rgba.data() + static_cast<size_t>(y) * w;
      uint8_t* d = r.Row(y);
      for (int x = 0; x < w; ++x) {
        // The pixels come associated with their alpha: paper shows through by 255 - a.
        uint32_t p = s[x];
        unsigned a = TIFFGetA(p), paper = 255 - a;
        // With alpha 128 and a blue of 64, paper is 127 and the result 191. The cap stops a
        // component larger than its alpha from wrapping around.
        d[3 * x] = static_cast<uint8_t>(std::min(255u, TIFFGetB(p) + paper));
        d[3 * x + 1] = static_cast<uint8_t>(std::min(255u, TIFFGetG(p) + paper));
        d[3 * x + 2] = static_cast<uint8_t>(std::min(255u, TIFFGetR(p) + paper));
      }
    }
  }
  float xr = 0, yr = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr)) r.dpiX = Dpi(xr, unit);
  if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr)) r.dpiY = Dpi(yr, unit);
  // Assigned only here, so every failure above leaves the caller's raster as it was.
  out = std::move(r);
  return true;
}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, Raster& out) {
  MemoryFile m;
  m.readData = data;
  m.size = size;
  TIFF* tif = OpenRead(m);
  if (!tif) return false;
  // Decodes the directory that is current after opening, the first one.
  bool ok = Guarded([&] { return Decode(tif, out); });
  TIFFClose(tif);
  return ok;
}

// Counts by following the chain of directories without decoding pixels; data that cannot be opened
// counts as 0.
int TiffFrameCount(const uint8_t* data, size_t size) {
  MemoryFile m;
  m.readData = data;
  m.size = size;
  TIFF* tif = OpenRead(m);
  if (!tif) return 0;
  int n = TIFFNumberOfDirectories(tif);
  TIFFClose(tif);
  return n;
}

// Writes into a local vector and swaps it into bytes only on success, so a failure leaves bytes
// unchanged.
bool EncodeTiff(const Raster& im, Compression compression, std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> result;
  MemoryFile m;
  m.writeData = &result;
  TIFFSetErrorHandler(Silent);
  TIFFSetWarningHandler(Silent);
  TIFF* tif = TIFFClientOpen("memory", "w", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  if (!tif) return false;
  const int w = im.width, h = im.height;
  // A compression that does not suit the depth falls back to none: CCITT applies to 1 bit only,
  // and LZW to 8 and 24 bits only.
  uint16_t comp = COMPRESSION_NONE;
  if (im.bitsPerPixel == 1) {
    if (compression == Compression::CcittG4) comp = COMPRESSION_CCITTFAX4;
    else if (compression == Compression::CcittG3) comp = COMPRESSION_CCITTFAX3;
  } else if (compression == Compression::Lzw) {
    comp = COMPRESSION_LZW;
  }
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(im.bitsPerPixel == 1 ? 1 : 8));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(im.bitsPerPixel == 24 ? 3 : 1));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // In 1-bit rasters a set bit is ink, which is what min-is-white means, so those rows are written
  // without inversion.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               im.bitsPerPixel == 1 ? PHOTOMETRIC_MINISWHITE
               : im.bitsPerPixel == 8 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, comp);
  // The default strip size depends on the row length and the codec, so the tags above must be set
  // first.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (im.dpiX > 0 && im.dpiY > 0) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(im.dpiX));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(im.dpiY));
  }
  // TIFFWriteScanline takes a writable buffer and the image is const, so each row goes through
  // this copy.
  std::vector<uint8_t> line(static_cast<size_t>(im.stride) + 4);
  bool ok = true;
  for (int y = 0; ok && y < h; ++y) {
    const uint8_t* s = im.Row(y);
    if (im.bitsPerPixel == 24) {
      for (int x = 0; x < w; ++x) {
        // Rasters store blue first and TIFF expects red first, so the outer two bytes trade
        // places.
        line[3 * x] = s[3 * x + 2];
        line[3 * x + 1] = s[3 * x + 1];
        line[3 * x + 2] = s[3 * x];
      }
    } else {
      std::memcpy(line.data(), s, static_cast<size_t>(im.stride));
    }
    ok = TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  // Closing flushes the last strip and writes the directory, so result is complete only after this
  // call.
  TIFFClose(tif);
  if (!ok) return false;
  result.resize(m.size);
  bytes.swap(result);
  return true;
}

}  // namespace imagecodec::detail
