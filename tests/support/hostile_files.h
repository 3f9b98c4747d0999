#pragma once
// Small picture files made by hand to break decoders: each holds little data but asks for much
// work or memory, or lies in its headers. The bytes are built here so that the tests that show
// a fault and the mutation run use the same ones.
#include <cstdint>
#include <vector>

namespace hostile {

using Bytes = std::vector<uint8_t>;

// A progressive grey JPEG of the given frame size whose scans are all empty: `scans` repeats
// of the same DC scan with no coded data. A real picture has a dozen scans or so; each scan
// costs a walk over the whole frame.
Bytes ProgressiveJpeg(int width, int height, int scans);

// One frame of a GIF: its place and size as declared, and either a whole LZW stream of
// `pixels` pixels of index 0 (`complete`) or a single small data block that decodes to nothing
// like the declared size.
struct GifFrame {
  int left = 0, top = 0, width = 1, height = 1;
  bool complete = true;
};
// A GIF89a of the given screen with a two-colour global palette and the frames in order.
Bytes Gif(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames);

// A PNG signature and header chunk of the given size and colour type (8 bits a channel),
// followed by the start of an image data chunk and nothing more: decoders learn the size and
// allocate for it before they find the data missing.
Bytes PngHeaderOnly(int width, int height, int colourType);

// A little-endian TIFF of the given size, 8-bit RGB in one strip of `stripBytes` bytes of 0x80.
Bytes TiffRgb(int width, int height, int stripBytes);

// An uncompressed BMP (40-byte info header, bottom-up) of the given depth, width and height;
// every pixel byte is `fill`.
Bytes Bmp(int bitsPerPixel, int width, int height, uint8_t fill);

}  // namespace hostile
