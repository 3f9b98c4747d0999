// PNG through libpng, with the pHYs resolution.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "internal.h"

namespace imagecodec::detail {
namespace {

// libpng expects exactly n bytes or an error, so a short read goes to png_error, which does not
// return. Comparing n with what is left avoids overflow in pos + n: with size 100 and pos 96, a
// request for 8 exceeds 4 and fails.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* m = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (n > m->size - m->pos) png_error(png, "truncated");
  std::memcpy(out, m->data + m->pos, n);
  m->pos += n;
}
// libpng does not allow an error handler to return; the jump lands at the setjmp in Run, which
// then returns false.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

enum class Kind { OneBit, Indexed, Grey, GreyAlpha, Bgr, Bgra };

// All state that crosses setjmp is in this plain struct.
struct Job {
  png_structp png;
  png_infop info;
  MemoryReader reader;
  // The three vectors belong to DecodePng, outside the frames a longjmp skips, so they are still
  // destroyed normally after an error.
  std::vector<uint8_t>* work;        // whole picture after libpng's transforms
  std::vector<png_bytep>* rowPtrs;
  std::vector<PaletteEntry>* palette;
  Kind kind;
  int width, height;
  int dpiX, dpiY;
  size_t rowBytes;
};

bool Run(Job& j) {
  if (setjmp(png_jmpbuf(j.png))) return false;
  png_set_read_fn(j.png, &j.reader, ReadFromMemory);
  png_read_info(j.png, j.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(j.png, j.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  // Checked before the casts to int and before any buffer is sized from w and h.
  if (!SizeAllowed(w, h)) return false;
  j.width = static_cast<int>(w);
  j.height = static_cast<int>(h);
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  // Without a pHYs chunk in metres, both dpi values stay at the 0 that DecodePng's Job{} gave
  // them.
  if (png_get_pHYs(j.png, j.info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
    j.dpiX = DpiFromPerMetre(resX);
    j.dpiY = DpiFromPerMetre(resY);
  }
  const bool trns = png_get_valid(j.png, j.info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_colorp pal = nullptr;
    int count = 0;
    png_get_PLTE(j.png, j.info, &pal, &count);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (trns) png_get_tRNS(j.png, j.info, &alpha, &alphaCount, nullptr);
    for (int i = 0; i < count; ++i) {
      // tRNS may be shorter than the palette, and the remaining entries are opaque: with 4 colours
      // and 2 alphas, entries 2 and 3 get 255.
      PaletteEntry e{pal[i].red, pal[i].green, pal[i].blue,
                     static_cast<uint8_t>(i < alphaCount ? alpha[i] : 255)};
      j.palette->push_back(e);
    }
    // Packing widens samples to bytes without scaling them, so they remain valid palette indices.
    png_set_packing(j.png);
    j.kind = depth == 1 ? Kind::OneBit : Kind::Indexed;
  } else if (colour == PNG_COLOR_TYPE_GRAY && depth == 1 && !trns) {
    png_set_packing(j.png);
    // One-bit grey becomes a two-colour palette picture, sample 0 black and 1 white, and shares
    // the OneBit path.
    j.palette->push_back(PaletteEntry{0, 0, 0, 255});
    j.palette->push_back(PaletteEntry{255, 255, 255, 255});
    j.kind = Kind::OneBit;
  } else if ((colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) && depth <= 8) {
    // Unlike packing, this scales the samples: 2-bit values 0, 1, 2, 3 become 0, 85, 170, 255.
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(j.png);
    if (trns) png_set_tRNS_to_alpha(j.png);
    j.kind = (colour == PNG_COLOR_TYPE_GRAY_ALPHA || trns) ? Kind::GreyAlpha : Kind::Grey;
  } else {
    // Colour, and 16-bit grey, read as BGR(A) 8 bits a channel.
    png_set_strip_16(j.png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(j.png);
    if (trns) png_set_tRNS_to_alpha(j.png);
    png_set_bgr(j.png);
    j.kind = (colour & PNG_COLOR_MASK_ALPHA) || trns ? Kind::Bgra : Kind::Bgr;
  }
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(j.png);
  // All transforms must be requested before this call. Afterwards the row size describes the
  // converted output, so a BGRA row 10 pixels wide reports 40 bytes.
  png_read_update_info(j.png, j.info);
  j.rowBytes = png_get_rowbytes(j.png, j.info);
  j.work->resize(j.rowBytes * h);
  j.rowPtrs->resize(h);
  // Pointers are taken only once work has its final size, as a later resize could move the buffer.
  for (png_uint_32 y = 0; y < h; ++y) (*j.rowPtrs)[y] = j.work->data() + j.rowBytes * y;
  png_read_image(j.png, j.rowPtrs->data());
  png_read_end(j.png, nullptr);
  return true;
}

}  // namespace

// The result is built in a local raster and moved to out at the end, so a failed decode leaves out
// unchanged.
bool DecodePng(const uint8_t* data, size_t size, Raster& out) {
  std::vector<uint8_t> work;
  std::vector<png_bytep> rowPtrs;
  std::vector<PaletteEntry> palette;
  Job j{};
  j.reader = MemoryReader{data, size, 0};
  j.work = &work;
  j.rowPtrs = &rowPtrs;
  j.palette = &palette;
  j.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!j.png) return false;
  j.info = png_create_info_struct(j.png);
  bool ok = j.info && Guarded([&] { return Run(j); });
  // Runs on success and failure alike. The pixels live in work, so the libpng structures are no
  // longer needed for the conversion below.
  png_destroy_read_struct(&j.png, j.info ? &j.info : nullptr, nullptr);
  if (!ok) return false;

  Raster r;
  const int w = j.width, h = j.height;
  switch (j.kind) {
    case Kind::OneBit:
    case Kind::Indexed: {
      // After png_set_packing every row holds one index a byte.
      if (!FromIndexed(work.data(), w, h, palette, j.kind == Kind::OneBit, r)) return false;
      break;
    }
    case Kind::Grey:
    case Kind::GreyAlpha: {
      if (!r.Create(w, h, 8, 0)) return false;
      // Copied row by row because raster rows are padded to four bytes and libpng's are not: a
      // grey row 5 pixels wide takes 5 bytes in work but 8 in the raster.
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = work.data() + j.rowBytes * y;
        uint8_t* d = r.Row(y);
        if (j.kind == Kind::Grey) std::memcpy(d, s, static_cast<size_t>(w));
        else
          for (int x = 0; x < w; ++x) d[x] = OnWhite(s[2 * x], s[2 * x + 1]);
      }
      break;
    }
    case Kind::Bgr:
    case Kind::Bgra: {
      if (!r.Create(w, h, 24, 0)) return false;
      for (int y = 0; y < h; ++y) {
        const uint8_t* s = work.data() + j.rowBytes * y;
        uint8_t* d = r.Row(y);
        if (j.kind == Kind::Bgr) std::memcpy(d, s, static_cast<size_t>(w) * 3);
        else
          for (int x = 0; x < w; ++x) {
            // Four source bytes, B, G, R and alpha, become three; p[3] weights each channel and is
            // not stored.
            const uint8_t* p = s + 4 * x;
            d[3 * x] = OnWhite(p[0], p[3]);
            d[3 * x + 1] = OnWhite(p[1], p[3]);
            d[3 * x + 2] = OnWhite(p[2], p[3]);
          }
      }
      break;
    }
  }
  // Set after the pixels are made, because Create overwrites both resolutions.
  r.dpiX = j.dpiX;
  r.dpiY = j.dpiY;
  out = std::move(r);
  return true;
}

}  // namespace imagecodec::detail
