// GIF through giflib: the first frame on the logical screen, transparency on white. Only that
// frame is decoded; the others are skipped (and counted) without decoding.
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include "internal.h"

namespace imagecodec::detail {
namespace {

// Walks GIF records in a memory buffer, turns the first image into one palette index per screen
// pixel, and writes a raster out as a single-image GIF. Decoding copies the palette and indices
// out of giflib's handle, closes it, and only then builds the raster with FromIndexed. Counting
// follows the same records but steps over the image data. giflib reaches memory through callbacks
// that find their state in UserData, so the reader or writer object must outlive the handle.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* m = static_cast<MemoryReader*>(gif->UserData);
  size_t want = n < 0 ? 0 : static_cast<size_t>(n);
  size_t left = m->size - m->pos;
  if (want > left) want = left;
  std::memcpy(out, m->data + m->pos, want);
  m->pos += want;
  return static_cast<int>(want);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

GifHandle Open(const uint8_t* data, size_t size, MemoryReader& reader) {
  // DGifOpen already reads the file signature through the callback, so the reader must be filled
  // before the call.
  reader = MemoryReader{data, size, 0};
  int error = 0;
  return GifHandle(DGifOpen(&reader, ReadFromMemory, &error));
}

// Skips the rest of a frame's compressed data without decoding it.
bool SkipCodes(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
  // A null block marks the end of the data; stopping sooner would leave the next record read in
  // the middle of it.
  while (block)
    if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
  return true;
}

// Reads an extension; a graphic control block is kept in `gcb`.
bool ReadExtension(GifFileType* gif, GraphicsControlBlock& gcb, bool& haveGcb) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  // The block begins with its length byte, so the payload starts at block + 1; a graphic control
  // payload is 4 bytes long.
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 &&
      DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
    haveGcb = true;
  while (block)
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  return true;
}

// The first frame's pixels, read line by line onto the screen. Its size and the screen's are
// checked against the pixel cap before anything is decoded or allocated for them.
struct FirstFrame {
  int screenW = 0, screenH = 0;
  int transparent = -1;
  std::vector<PaletteEntry> palette;
  bool twoColour = false;
  std::vector<uint8_t> indices;  // screenW * screenH
};

bool ReadFirstFrame(GifFileType* gif, FirstFrame& f) {
  GraphicsControlBlock gcb;
  bool haveGcb = false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif, gcb, haveGcb)) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return false;  // the file ends before any frame
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    break;
  }
  const GifImageDesc& desc = gif->Image;
  const int fw = desc.Width, fh = desc.Height;
  // A screen size of 0 falls back to the frame's size, and both sizes must pass the cap because
  // the frame may be larger than the screen.
  const int sw = gif->SWidth > 0 ? gif->SWidth : fw;
  const int sh = gif->SHeight > 0 ? gif->SHeight : fh;
  if (!SizeAllowed(fw, fh) || !SizeAllowed(sw, sh)) return false;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) return false;
  f.screenW = sw;
  f.screenH = sh;
  // giflib reports -1 when the block names no transparent colour. Of several blocks before the
  // frame, the last one read wins.
  if (haveGcb) f.transparent = gcb.TransparentColor;

  for (int i = 0; i < map->ColorCount; ++i)
    f.palette.push_back(PaletteEntry{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255});
  const PaletteEntry paper{255, 255, 255, 255};
  const int count = static_cast<int>(f.palette.size());
  const int transparent = f.transparent;
  // Painting the transparent entry white lets its pixels keep their index and still come out as
  // paper.
  if (transparent >= 0 && transparent < count) f.palette[static_cast<size_t>(transparent)] = paper;
  f.twoColour = map->BitsPerPixel == 1 && count <= 2;
  // Screen pixels that the first frame does not cover show paper.
  int fill;
  if (transparent >= 0 && transparent < count) {
    fill = transparent;
  } else if (f.twoColour) {
    const auto luma = [&](int i) {
      const PaletteEntry& e = f.palette[static_cast<size_t>(i)];
      return 299 * e.r + 587 * e.g + 114 * e.b;
    };
    // The lighter entry serves as paper: with black at 0 and white at 1 the lumas are 0 and
    // 255000, so fill is 1.
    fill = count < 2 || luma(0) >= luma(1) ? 0 : 1;
  } else if (count < 256) {
    // There is a free index, so white is added after the file's own colours: a 16-colour palette
    // gets it at index 16.
    f.palette.push_back(paper);
    fill = count;
  } else {
    // All 256 indices are taken and none is transparent, so the screen's background index is used
    // instead.
    fill = gif->SBackGroundColor;
  }
  f.indices.assign(static_cast<size_t>(sw) * sh, static_cast<uint8_t>(fill));

  // Interlaced frames store rows 0, 8, 16 ..., then 4, 12 ..., then 2, 6 ..., then the odd ones.
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  std::vector<GifPixelType> line(static_cast<size_t>(fw));
  const int passes = desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int first = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
    // For an interlaced frame of 10 rows the passes visit 0 8, then 4, then 2 6, then 1 3 5 7 9.
    for (int y = first; y < fh; y += step) {
      if (DGifGetLine(gif, line.data(), fw) != GIF_OK) return false;
      const int ty = desc.Top + y;
      // Tested only after the line is decoded: the compressed rows form one stream, so a row off
      // the screen must still be read to reach the next.
      if (ty < 0 || ty >= sh) continue;
      for (int x = 0; x < fw; ++x) {
        const int tx = desc.Left + x;
        if (tx >= 0 && tx < sw) f.indices[static_cast<size_t>(ty) * sw + tx] = line[static_cast<size_t>(x)];
      }
    }
  }
  return true;
}

struct GifWriter {
  std::vector<uint8_t>* bytes;
};
int WriteToMemory(GifFileType* gif, const GifByteType* in, int n) {
  auto* w = static_cast<GifWriter*>(gif->UserData);
  w->bytes->insert(w->bytes->end(), in, in + n);
  return n;
}

}  // namespace

int GifFrameCount(const uint8_t* data, size_t size) {
  // Frames are counted by walking the records; their pixels are skipped, never decoded.
  MemoryReader reader;
  GifHandle gif = Open(data, size, reader);
  if (!gif) return 0;
  int frames = 0;
  GraphicsControlBlock gcb;
  bool haveGcb = false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      // A frame counts once its data has been walked to the end, so a truncated file yields the
      // number of complete frames before the damage.
      if (DGifGetImageDesc(gif.get()) != GIF_OK || !SkipCodes(gif.get())) break;
      ++frames;
    } else if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), gcb, haveGcb)) break;
    } else {
      break;  // the trailer, or a record that is none
    }
  }
  return frames;
}

bool DecodeGif(const uint8_t* data, size_t size, Raster& out) {
  MemoryReader reader;
  FirstFrame frame;
  {
    // The inner scope closes the handle before the raster is built; `frame` holds its own copies,
    // so nothing refers to giflib's memory afterwards.
    GifHandle gif = Open(data, size, reader);
    if (!gif || !ReadFirstFrame(gif.get(), frame)) return false;
  }
  Raster r;
  if (!FromIndexed(frame.indices.data(), frame.screenW, frame.screenH, std::move(frame.palette),
                   frame.twoColour, r))
    return false;
  out = std::move(r);
  return true;
}

bool EncodeGif(const Raster& im, std::vector<uint8_t>& bytes) {
  const int w = im.width, h = im.height;
  // GIF stores its dimensions in 16 bits.
  if (w > 65535 || h > 65535) return false;
  GifColorType colours[256] = {};
  // GifMakeMapObject accepts only powers of two, so the 216-colour cube also uses a 256-entry
  // table, its tail left black.
  int count = 256;
  std::vector<GifByteType> line(static_cast<size_t>(w));
  if (im.bitsPerPixel == 1) {
    count = 2;
    colours[0] = GifColorType{0, 0, 0};
    colours[1] = GifColorType{255, 255, 255};
  } else if (im.bitsPerPixel == 8) {
    for (int i = 0; i < 256; ++i) colours[i] = GifColorType{GifByteType(i), GifByteType(i), GifByteType(i)};
  } else {
    // Colour goes to the 6 x 6 x 6 cube of web-safe colours, nearest level per channel.
    for (int i = 0; i < 216; ++i)
      colours[i] = GifColorType{GifByteType((i / 36) * 51), GifByteType(((i / 6) % 6) * 51), GifByteType((i % 6) * 51)};
  }
  ColorMapObject* map = GifMakeMapObject(count, colours);
  if (!map) return false;
  std::vector<uint8_t> result;
  GifWriter writer{&result};
  int error = 0;
  GifFileType* gif = EGifOpen(&writer, WriteToMemory, &error);
  bool ok = gif != nullptr;
  if (ok) {
    EGifSetGifVersion(gif, true);
    ok = EGifPutScreenDesc(gif, w, h, map->BitsPerPixel, 0, map) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) {
      const uint8_t* s = im.Row(y);
      for (int x = 0; x < w; ++x) {
        if (im.bitsPerPixel == 1) line[x] = InkAt(s, x) ? 0 : 1;
        else if (im.bitsPerPixel == 8) line[x] = s[x];
        else {
          const uint8_t* p = s + 3 * x;
          // Levels are 51 apart and adding 25 rounds to the nearest: 25 gives 0, 26 gives 1, 255
          // gives 5. Pixels are stored B, G, R, so red is p[2]; pure red becomes index 180, which
          // the table above holds as 255, 0, 0.
          int r = (p[2] + 25) / 51, g = (p[1] + 25) / 51, b = (p[0] + 25) / 51;
          line[x] = static_cast<GifByteType>(r * 36 + g * 6 + b);
        }
      }
      ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    // Closing runs even after a failed write because it releases the handle; it also writes the
    // trailer, so its own failure spoils the result.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  }
  GifFreeMapObject(map);
  if (!ok) return false;
  bytes.swap(result);
  return true;
}

}  // namespace imagecodec::detail
