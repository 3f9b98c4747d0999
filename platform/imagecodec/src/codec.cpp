/*
 * Turns image files or bytes in memory into rasters, and rasters back into files. On the way in, a
 * file is read whole, its leading bytes choose the decoder, and the result reaches the caller's
 * raster only after success. On the way out, the image is encoded completely in memory before a
 * temporary file is written and renamed over the target. Thumbnails and frame counts build on the
 * same reading path. FromIndexed, at the end, turns palette images into the smallest raster depth
 * that their colours allow.
 */
#include "imagecodec/codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <random>

#include "imagecodec/ops.h"
#include "internal.h"
#include "plat/textconv.h"

namespace imagecodec {

// Judges by content alone, so a wrong file extension does not matter. Each test checks the length
// before it touches the bytes, so short or empty input ends as Unknown.
Format Sniff(const uint8_t* d, size_t n) {
  if (!d) return Format::Unknown;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return Format::Gif;
  // TIFF comes in both byte orders, II low byte first and MM high byte first; 42 marks the classic
  // form and 43 BigTIFF.
  if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                 (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42) ||
                 (d[0] == 'I' && d[1] == 'I' && d[2] == 43 && d[3] == 0) ||
                 (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 43)))
    return Format::Tiff;
  if (n >= 18 && d[0] == 'B' && d[1] == 'M') return Format::Bmp;
  return Format::Unknown;
}

std::string PathFromWide(const std::wstring& path) { return plat::WideToUtf8(path); }

// Collects the file in a local buffer and swaps it in at the end, so `bytes` keeps its old content
// on failure. An empty file counts as success with no bytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      // A signal can interrupt a read before any data arrives; that is no error, so the read is
      // repeated.
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    // Growing the buffer runs under Guarded so that a failure comes back as false and the
    // descriptor is still closed.
    if (!detail::Guarded([&] {
          data.insert(data.end(), chunk, chunk + got);
          return true;
        })) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  bytes.swap(data);
  return true;
}

// Decodes into a local raster, so a decoder that fails halfway leaves nothing in `out`.
bool DecodeMemory(const uint8_t* data, size_t size, Raster& out) {
  Raster r;
  const bool ok = detail::Guarded([&] {
    switch (Sniff(data, size)) {
      case Format::Jpeg: return detail::DecodeJpeg(data, size, r);
      case Format::Png: return detail::DecodePng(data, size, r);
      case Format::Gif: return detail::DecodeGif(data, size, r);
      case Format::Tiff: return detail::DecodeTiff(data, size, r);
      case Format::Bmp: return detail::DecodeBmp(data, size, r);
      case Format::Unknown: break;
    }
    return false;
  });
  // A decoder may report success and still leave no pixels; that counts as failure too.
  if (!ok || r.IsEmpty()) return false;
  // One known axis is enough to set the flag; 0 on both means that the file stated no resolution.
  r.resolutionFlag = (r.dpiX != 0 || r.dpiY != 0) ? 1 : 0;
  // Hands over the pixel buffer with its geometry; the resolution is not part of Adopt and has to
  // be set afterwards.
  out.Adopt(std::move(r.pixels), r.width, r.height, r.bitsPerPixel, r.stride);
  out.dpiX = r.dpiX;
  out.dpiY = r.dpiY;
  out.resolutionFlag = r.resolutionFlag;
  return true;
}

bool DecodeFile(const std::string& path, Raster& out) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  return DecodeMemory(bytes.data(), bytes.size(), out);
}

// Only GIF and TIFF are asked for a count; other known formats have one frame and unknown data has
// 0. The count is stored from inside the guarded call, so it stays 0 if counting does not finish.
static int FramesOf(const uint8_t* data, size_t size) {
  int frames = 0;
  detail::Guarded([&] {
    switch (Sniff(data, size)) {
      case Format::Gif: frames = detail::GifFrameCount(data, size); break;
      case Format::Tiff: frames = detail::TiffFrameCount(data, size); break;
      case Format::Unknown: break;
      default: frames = 1; break;
    }
    return true;
  });
  return frames;
}

// Decodes the image first, so a file with a valid signature but unusable content gives 0 and not a
// frame count.
int FrameCount(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return 0;
  Raster r;
  if (!DecodeMemory(bytes.data(), bytes.size(), r)) return 0;
  return FramesOf(bytes.data(), bytes.size());
}

// Counts as FrameCount does and also prints the result. The dimension printed is the time one for
// GIF and the other one for every other format; a file that cannot be read or decoded prints
// nothing.
int FrameCountTraced(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return 0;
  Raster r;
  if (!DecodeMemory(bytes.data(), bytes.size(), r)) return 0;
  const int frames = FramesOf(bytes.data(), bytes.size());
  const bool time = Sniff(bytes.data(), bytes.size()) == Format::Gif;
  std::printf("The number of dimensions is %d.\n", 1);
  std::printf("The first (and only) dimension ID is %s.\n",
              time ? "{6AEDBD6D-3FB5-418A-83A6-7F45229DC872}" : "{7462DC86-6180-4C7E-8E3F-EE7333A7A483}");
  std::printf("The number of frames in that dimension is %d.\n", frames);
  return frames;
}

// Fills `info` only after the decode has succeeded, so a failure leaves it unchanged. The depth is
// that of the decoded raster, which can differ from the depth stored in the file.
bool ReadFileInfo(const std::string& path, FileInfo& info) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  Raster r;
  if (!DecodeMemory(bytes.data(), bytes.size(), r)) return false;
  info.width = r.width;
  info.height = r.height;
  info.bitsPerPixel = r.bitsPerPixel;
  info.dpiX = r.dpiX;
  info.dpiY = r.dpiY;
  info.frames = FramesOf(bytes.data(), bytes.size());
  return true;
}

// Fits w x h into mw x mh with the proportions kept, enlarging small images too. For 400 x 300
// into 100 x 100 the width ratio 0.25 is below 0.333, so the width limits and the result is 100 x
// 75. Sizes that are not positive give 0 x 0, which LoadThumbnail takes as failure.
void ThumbnailSize(int w, int h, int mw, int mh, int& ow, int& oh) {
  if (w <= 0 || h <= 0 || mw <= 0 || mh <= 0) {
    ow = oh = 0;
    return;
  }
  if (static_cast<double>(mw) / w >= static_cast<double>(mh) / h) {
    oh = mh;
    // The product is formed in 64 bits because two large sides could overflow an int.
    ow = static_cast<int>(static_cast<long long>(mh) * w / h);
  } else {
    ow = mw;
    oh = static_cast<int>(static_cast<long long>(mw) * h / w);
  }
  // Very long images would round to nothing: 1000 x 10 into 50 x 50 gives a height of 0, raised
  // here to 1.
  ow = std::max(ow, 1);
  oh = std::max(oh, 1);
}

// Stretches the whole source to exactly dw x dh; keeping the proportions is the caller's task. The
// canvas is a separate raster, so `src` is still intact while it is being read.
bool ScaleToBgr(const Raster& src, int dw, int dh, Raster& out) {
  if (src.IsEmpty() || dw <= 0 || dh <= 0 || src.width <= 0 || src.height <= 0) return false;
  Raster r;
  if (!r.Create(dw, dh, 24, 0)) return false;
  StretchToBgr(src, 0, 0, src.width, src.height, r, 0, 0, dw, dh);
  out.Adopt(std::move(r.pixels), r.width, r.height, 24, r.stride);
  return true;
}

bool LoadThumbnail(const std::string& path, int mw, int mh, Raster& out) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  Raster full;
  if (Sniff(bytes.data(), bytes.size()) == Format::Jpeg) {
    // The header gives the size; the decoder may then reduce by 1/2 .. 1/8 while staying at
    // least as large as the thumbnail.
    int w = 0, h = 0, tw = 0, th = 0;
    if (!detail::JpegSize(bytes.data(), bytes.size(), w, h)) return false;
    ThumbnailSize(w, h, mw, mh, tw, th);
    // The steps run in order and stop at the first failure. The target size comes from the
    // header's full size, and the final scaling makes up whatever difference the decoder's coarse
    // reduction leaves.
    return tw > 0 &&
           detail::Guarded([&] { return detail::DecodeJpeg(bytes.data(), bytes.size(), full, tw, th); }) &&
           ScaleToBgr(full, tw, th, out);
  }
  if (!DecodeMemory(bytes.data(), bytes.size(), full)) return false;
  int tw = 0, th = 0;
  ThumbnailSize(full.width, full.height, mw, mh, tw, th);
  return tw > 0 && ScaleToBgr(full, tw, th, out);
}

// Takes the format from the last three characters of the path, in either case, and the details
// from the flags: the top byte is the mode, the low byte its value, and the bits between are
// ignored. For 1 bit, 0x01000003 selects CCITT G4; 0x0200005A selects JPEG quality 90. A name
// ending in "jpeg" is not recognised, because only "peg" is compared.
bool EncodingFromFlags(const std::wstring& path, int bpp, unsigned flags, EncodeOptions& o) {
  o = EncodeOptions{};
  if (path.size() >= 3) {
    std::wstring end = path.substr(path.size() - 3);
    for (auto& ch : end) ch = static_cast<wchar_t>(std::towlower(ch));
    if (end == L"jpg") o.format = Format::Jpeg;
    else if (end == L"tif") o.format = Format::Tiff;
    else if (end == L"bmp") o.format = Format::Bmp;
    else if (end == L"gif") o.format = Format::Gif;
  }
  if (o.format == Format::Unknown) return false;
  const unsigned mode = flags >> 24, value = flags & 0xFF;
  if (bpp == 1) {
    if (mode == 2) o.jpegQuality = static_cast<int>(value);
    else if (mode == 1) o.compression = value == 3 ? Compression::CcittG4 : value == 9 ? Compression::CcittG3 : Compression::None;
    else o.compression = Compression::None;
  } else if (bpp == 8 || bpp == 24) {
    if (mode == 2) {
      o.jpegQuality = static_cast<int>(value);
      // For 8 and 24 bits a quality request overrides the format taken from the path; a 1-bit
      // image keeps the path's format.
      o.format = Format::Jpeg;
    } else {
      o.compression = mode == 1 && value == 2 ? Compression::Lzw : Compression::None;
    }
  }
  return true;
}

// Accepts only the three raster depths and the four formats that have an encoder here; PNG can be
// read but not written.
bool EncodeMemory(const Raster& image, const EncodeOptions& o, std::vector<uint8_t>& bytes) {
  if (image.IsEmpty() || image.width <= 0 || image.height <= 0) return false;
  if (image.bitsPerPixel != 1 && image.bitsPerPixel != 8 && image.bitsPerPixel != 24) return false;
  switch (o.format) {
    // A negative quality means that none was chosen and becomes 75; values above 100 are cut to
    // 100.
    case Format::Jpeg: return detail::EncodeJpeg(image, o.jpegQuality < 0 ? 75 : std::min(o.jpegQuality, 100), bytes);
    case Format::Bmp: return detail::EncodeBmp(image, bytes);
    case Format::Gif: return detail::EncodeGif(image, bytes);
    case Format::Tiff: return detail::EncodeTiff(image, o.compression, bytes);
    default: return false;
  }
}

// Writes a temporary file beside the target and renames it into place, so other readers see either
// the old file or the complete new one. The same directory matters because a rename cannot cross
// file systems.
bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
  if (path.empty()) return false;
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
    tmp = path + suffix;
    // O_EXCL refuses a name that already exists, so another writer's temporary file is not
    // overwritten. Only that case is retried, up to 16 names; other errors end at once.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    done += static_cast<size_t>(put);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete content.
  if (ok && ::fsync(fd) != 0) ok = false;
  // Some write errors are reported only on closing, so the result counts before the target is
  // replaced.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Encodes everything before touching the disk, so an image that cannot be encoded leaves an
// existing file as it is.
bool SaveFile(const Raster& image, const std::string& path, const EncodeOptions& options) {
  std::vector<uint8_t> bytes;
  if (!EncodeMemory(image, options, bytes)) return false;
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

namespace detail {

// Expects one index byte a pixel, rows top first without padding. Two-colour images become 1 bit,
// all-grey palettes 8 bits and the rest 24 bits. The palette is passed by value because it is
// changed here. The resolution is left at 0 for the caller to set.
bool FromIndexed(const uint8_t* idx, int w, int h, std::vector<PaletteEntry> pal, bool twoColour,
                 Raster& out) {
  if (w <= 0 || h <= 0) return false;
  if (pal.empty()) pal.push_back(PaletteEntry{});
  // The raster has no alpha, so translucent entries are blended onto white first; the tests for
  // ink and grey below then see the final colours.
  for (auto& e : pal) {
    if (e.a != 255) {
      e.r = OnWhite(e.r, e.a);
      e.g = OnWhite(e.g, e.a);
      e.b = OnWhite(e.b, e.a);
      e.a = 255;
    }
  }
  // With 256 entries every byte value is a valid index, so the loops below need no range check.
  pal.resize(256, PaletteEntry{});  // indices beyond the palette read as black
  const size_t W = static_cast<size_t>(w);
  if (twoColour) {
    // Integer weights that add up to 1000 make the comparison exact. With white at index 0 and
    // black at index 1 the values are 255000 and 0, so index 1 is ink.
    auto luma = [](const PaletteEntry& e) { return 299 * e.r + 587 * e.g + 114 * e.b; };
    // Ink is the darker of the two entries; with equal entries index 0 is paper.
    int inkIndex = luma(pal[1]) <= luma(pal[0]) ? 1 : 0;
    if (!out.Create(w, h, 1, 0)) return false;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = idx + W * y;
      uint8_t* d = out.Row(y);
      for (int x = 0; x < w; ++x)
        if ((s[x] & 1) == inkIndex) SetInk(d, x);
    }
    return true;
  }
  // Looks at the whole palette, not at the indices in use, so one coloured entry that no pixel
  // needs still leads to 24 bits. The black padding is grey and does not affect the outcome.
  bool grey = true;
  for (const auto& e : pal)
    if (e.r != e.g || e.g != e.b) { grey = false; break; }
  if (grey) {
    if (!out.Create(w, h, 8, 0)) return false;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = idx + W * y;
      uint8_t* d = out.Row(y);
      // Red, green and blue are equal in every entry here, so any one of them is the grey level.
      for (int x = 0; x < w; ++x) d[x] = pal[s[x]].r;
    }
    return true;
  }
  if (!out.Create(w, h, 24, 0)) return false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = idx + W * y;
    uint8_t* d = out.Row(y);
    for (int x = 0; x < w; ++x) {
      const PaletteEntry& e = pal[s[x]];
      d[3 * x] = e.b;
      d[3 * x + 1] = e.g;
      d[3 * x + 2] = e.r;
    }
  }
  return true;
}

}  // namespace detail
}  // namespace imagecodec
