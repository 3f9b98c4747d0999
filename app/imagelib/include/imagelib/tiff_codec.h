#pragma once
// The TIFF-only codec: TIFF files through the library's own TIFF stream, every other file
// through the shared codec. Also the first-page query of a TIFF file and the call into the
// optional splitting library.
#include <string>

#include "imagelib/raster_image.h"
#include "imagelib/tiff_stream.h"

class CTiffImageCodec : public CGdiplusImageCodec {
 public:
  int GetFrameCount(const std::wstring&) { return 0; }
  int Probe(const std::wstring&) { return 0; }
  // Paths not ending in "tif" (any case) load through the shared codec. A TIFF's first page
  // fills the image: bilevel pages as ink bits, grey pages as 8-bit grey (white high), palette
  // pages expanded (grey palettes to 8 bits, others to 24), RGB pages in the image's blue,
  // green, red order. A TIFF that cannot be opened reports "load err" and leaves the image
  // empty. Always 1.
  int Load(imagecodec::Raster* image, const std::wstring& path, int reserved) override;
  // Stored card images are never read by this codec: 1, the image untouched.
  int LoadScrambled(imagecodec::Raster*, const std::wstring&, int) override { return 1; }
  // 0 for an empty image or a failed write (the old file is kept); -1 for a depth other than 1,
  // 8 and 24; 1 when written, or for a path not ending in "tif" (nothing written). 1-bit images
  // go out with Group 4 (PackBits when Group 4 would not be smaller) as white-is-zero, 8-bit with
  // LZW as black-is-zero, 24-bit with LZW as RGB; the image's DPI with ResolutionUnit 2.
  int Save(imagecodec::Raster* image, const std::wstring& path, unsigned flags) override;

  // The block of an image (header and rows as the TIFF page is to be written); null when empty.
  static ImageBlockPtr ImageToBlock(const imagecodec::Raster& image);
  // The image of a block read from a TIFF page; 0 when its depth cannot be shown.
  static int BlockToImage(imagecodec::Raster& image, const ImageBlock& block);
};

// The first page's width, height, bits per pixel, DPI and compression code of a TIFF file; 0 when
// the path does not end in "tif" or the file cannot be read.
int GetTiffFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel, int* dpiX, int* dpiY,
                    int* compression);

// Calls SplitTiffShell(first, second) of <program folder>/ZOduroRode.so and answers its result;
// without the library or the export, reports "Can not find the ZOduroRode.so" and answers 0.
int CallSplitTiffShell(int first, int second);
