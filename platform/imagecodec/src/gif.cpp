// GIF through giflib: the first frame on the logical screen, transparency on white.
#include <cstring>

#include <gif_lib.h>

#include "internal.h"

namespace imagecodec::detail {
namespace {

int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* m = static_cast<MemoryReader*>(gif->UserData);
  size_t want = n < 0 ? 0 : static_cast<size_t>(n);
  size_t left = m->size - m->pos;
  if (want > left) want = left;
  std::memcpy(out, m->data + m->pos, want);
  m->pos += want;
  return static_cast<int>(want);
}

GifFileType* OpenSlurped(const uint8_t* data, size_t size, MemoryReader& reader) {
  reader = MemoryReader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
  if (!gif) return nullptr;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    DGifCloseFile(gif, &error);
    return nullptr;
  }
  return gif;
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
  MemoryReader reader;
  GifFileType* gif = OpenSlurped(data, size, reader);
  if (!gif) return 0;
  int frames = gif->ImageCount;
  int error = 0;
  DGifCloseFile(gif, &error);
  return frames;
}

bool DecodeGif(const uint8_t* data, size_t size, Raster& out) {
  MemoryReader reader;
  GifFileType* gif = OpenSlurped(data, size, reader);
  if (!gif) return false;
  const SavedImage& frame = gif->SavedImages[0];
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  int transparent = -1;
  GraphicsControlBlock gcb;
  if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) transparent = gcb.TransparentColor;

  const int sw = gif->SWidth > 0 ? gif->SWidth : frame.ImageDesc.Width;
  const int sh = gif->SHeight > 0 ? gif->SHeight : frame.ImageDesc.Height;
  bool ok = SizeAllowed(sw, sh) && map && frame.RasterBits;
  std::vector<PaletteEntry> palette;
  std::vector<uint8_t> indices;
  bool twoColour = false;
  if (ok) {
    for (int i = 0; i < map->ColorCount; ++i)
      palette.push_back(PaletteEntry{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255});
    const PaletteEntry paper{255, 255, 255, 255};
    const int count = static_cast<int>(palette.size());
    if (transparent >= 0 && transparent < count) palette[static_cast<size_t>(transparent)] = paper;
    twoColour = map->BitsPerPixel == 1 && count <= 2;
    // Screen pixels that the first frame does not cover show paper.
    int fill;
    if (transparent >= 0 && transparent < count) {
      fill = transparent;
    } else if (twoColour) {
      const auto luma = [&](int i) {
        const PaletteEntry& e = palette[static_cast<size_t>(i)];
        return 299 * e.r + 587 * e.g + 114 * e.b;
      };
      fill = count < 2 || luma(0) >= luma(1) ? 0 : 1;
    } else if (count < 256) {
      palette.push_back(paper);
      fill = count;
    } else {
      fill = gif->SBackGroundColor;
    }
    indices.assign(static_cast<size_t>(sw) * sh, static_cast<uint8_t>(fill));
    const int fl = frame.ImageDesc.Left, ft = frame.ImageDesc.Top;
    const int fw = frame.ImageDesc.Width, fh = frame.ImageDesc.Height;
    for (int y = 0; y < fh; ++y) {
      int ty = ft + y;
      if (ty < 0 || ty >= sh) continue;
      for (int x = 0; x < fw; ++x) {
        int tx = fl + x;
        if (tx < 0 || tx >= sw) continue;
        indices[static_cast<size_t>(ty) * sw + tx] = frame.RasterBits[static_cast<size_t>(y) * fw + x];
      }
    }
  }
  int error = 0;
  DGifCloseFile(gif, &error);
  if (!ok) return false;
  Raster r;
  if (!FromIndexed(indices.data(), sw, sh, std::move(palette), twoColour, r)) return false;
  out = std::move(r);
  return true;
}

bool EncodeGif(const Raster& im, std::vector<uint8_t>& bytes) {
  const int w = im.width, h = im.height;
  if (w > 65535 || h > 65535) return false;
  GifColorType colours[256] = {};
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
          int r = (p[2] + 25) / 51, g = (p[1] + 25) / 51, b = (p[0] + 25) / 51;
          line[x] = static_cast<GifByteType>(r * 36 + g * 6 + b);
        }
      }
      ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  }
  GifFreeMapObject(map);
  if (!ok) return false;
  bytes.swap(result);
  return true;
}

}  // namespace imagecodec::detail
