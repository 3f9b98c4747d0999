#pragma once
// The raster image of the main program.
//
// The pixels, the file name, the codec, loading, saving, thumbnails and the image operations
// come from the shared raster image core (CImageCore). CRasterImageCore adds what only the main
// program's image has: stored card images that may be scrambled on disk, narrow-string paths,
// drawing, region copies and downscaling; CRasterImage adds its binarisation.
#include <cstdint>
#include <string>
#include <vector>

#include "imagecodec/raster.h"
#include "raster/image_core.h"

// The codec of every image of the main program: the shared codec and stored card images.
class CGdiplusImageCodec : public CImageFileCodec {
 public:
  // Reads a stored card image that may be scrambled; the file itself is never changed. 1 when
  // it decoded, else 0 with the image left as it was.
  virtual int LoadScrambled(imagecodec::Raster* image, const std::wstring& path, int reserved);
};

// A rectangle of a region; right and bottom exclusive.
struct RegionRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class CRasterImageCore : public CImageCore {
 public:
  CRasterImageCore();
  // Mode "quick" (exactly): the image's codec is the TIFF-only codec (tiff_codec.h), which
  // loads and saves TIFF files through the library's own TIFF stream. Any other mode, or none:
  // the plain codec. A copy always gets the plain codec.
  explicit CRasterImageCore(const wchar_t* mode);
  CRasterImageCore(const CRasterImageCore& other);

  using CImageCore::LoadFile;
  using CImageCore::SaveFile;
  // UTF-8 paths; a null path loads nothing (the image is emptied, the file name cleared) and
  // saves nothing (0).
  int LoadFile(const char* path);
  int SaveFile(const char* path, unsigned flags);
  // Loads a stored card image (scrambled or plain). Always 0: a failed load leaves the image
  // empty. The path is kept whole as the file name.
  int LoadStoredFile(const std::wstring& path);

  // Paints the whole image into (x, y, width, height) of a 24-bit canvas; -1 when empty.
  int Draw(imagecodec::Raster& canvas, int x, int y, int w, int h) const;
  // Paints the source rectangle [left, right) x [top, bottom) into the destination; a 1-bit
  // image in the two colours (bits 16-23 red, 8-15 blue, 0-7 green of each word).
  int DrawRect(imagecodec::Raster& canvas, int x, int y, int w, int h, int left, int top, int right, int bottom,
               unsigned colour0, unsigned colour1) const;

  // This image becomes the part of `source` inside the region (a list of rectangles).
  int CopyRegion(const CImageCore& source, const std::vector<RegionRect>& region);
  // The target becomes this image reduced by `factor` in both directions (block averages).
  void Downscale(CImageCore& target, int factor) const;

  CGdiplusImageCodec* Codec() const { return static_cast<CGdiplusImageCodec*>(CImageCore::Codec()); }
};

// Frames of the file's first frame dimension.
int GetImageFrameCount(const std::wstring& path);
int GetImageFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel, int* dpiX, int* dpiY,
                     int reserved);

class CRasterImage : public CRasterImageCore {
 public:
  CRasterImage() = default;
  // See CRasterImageCore: "quick" gives the TIFF-only codec.
  explicit CRasterImage(const wchar_t* mode) : CRasterImageCore(mode) {}
  CRasterImage(const CRasterImage& other) = default;

  // The operations below write into the target when one is given, else into this image; in
  // place they report 1 whatever the run gave, unless said otherwise.

  // 8-bit grey to 1 bit by method (0 peak walk, 1 transition histogram, 2 local window,
  // 3 and 4 a blank page, 5 Otsu with run lengths, 6 block threshold), the same bits as the
  // recognition front end's image. A source that is not 8-bit leaves the target as it was.
  // Always 1.
  int Binarize(CImageCore* target, int method);

  // Geometry and depth (see image_algorithms.h). Paste has no target and Join needs one.
  int Crop(CImageCore* target, int x0, int y0, int x1, int y1);
  int Mirror(CImageCore* target);
  int Flip(CImageCore* target);
  int Paste(CImageCore* source, int x, int y);
  int Join(CImageCore* second, CImageCore* target, int direction);
  int ShrinkToFit(CImageCore* target, int maxWidth, int maxHeight);
  int BitonalToGrey(CImageCore* target);
  int BitonalToColour(CImageCore* target);
  int GreyToColour(CImageCore* target);

  // Region painting; these report the class's own result in place as well.
  int InvertRegion(CImageCore* target, int x0, int y0, int x1, int y1);
  int FillRegion(CImageCore* target, int x0, int y0, int x1, int y1, int value);
  int Mosaic(const RegionRect* rect, int block, CImageCore* target);

  // Tone: always 1.
  int AdjustTone(CImageCore* target, int mode, int amount, const uint8_t* table, int channel);
  // Paper and ink colours of a rectangle; 0 when the image is empty or not 24-bit.
  int EstimateColours(int x0, int y0, int x1, int y1, uint32_t* paper, uint32_t* ink);
  // Always 1.
  int GetColumnColour(int* red, int* green, int* blue, int column);
  int GetRowColour(int* red, int* green, int* blue, int row);
  // The number of red pixels.
  int SplitRedInk(CImageCore* redMask, CImageCore* darkMask);

  // Neighbourhood filters of an 8-bit image, in place: vertical Prewitt edges (the arguments
  // are not used) and the box mean of radius `radius`. 0 for an image that is not 8-bit.
  int DetectEdges(int unused1, int unused2);
  int SmoothMean(int unused, int radius);

  // Components and page clean-up of 1-bit pages (components.h, page_cleanup.h).
  // The pixel count of the largest ink component, also written out; 0 when there is none.
  int GetLargestComponent(int* pixelCount);
  // 1 done, 0 when the image is not 1-bit. The int is not used.
  int RemoveSpeckles(CImageCore* target, int unused);
  // Sizes for 300 dpi. 1, or 0 when the image is empty.
  int RemovePunchHoles(CImageCore* target, int minSize, int maxSize, int inkRatio);
  // The rectangle (right and bottom exclusive) becomes the content's bounds, inclusive on all
  // sides. 1, or 0 when the image is empty.
  int FindContentBounds(RegionRect* rect);
  // 1 blank, 0 not.
  int IsBlank(int referenceDpi, int areaLimit, int paperToInk);

  // Run morphology of a 1-bit image in place (morphology.h); the first int is not used.
  // Directions: 1 columns, 2 rows, 3 columns then rows; any other does nothing and gives 1.
  // Results are those of the last step, except 1 for a dilation of rows alone.
  int DilateRuns(int unused, int direction, int length);
  int ErodeRuns(int unused, int direction, int length);
  // Dilation then erosion (opening: erosion then dilation); direction 3 does each in both.
  int CloseRuns(int unused, int direction, int length);
  int OpenRuns(int unused, int direction, int length);
  // Always 1; the counts are written only for a 1-bit image with pixels.
  int CountPixels(int* ink, int* paper);
  // Always 1 (see CSeedFill).
  int SeedFill(int x, int y, int value, int eightConnected);

  // This image becomes the two overlapping scans joined (stitcher.h); direction 0 the second
  // to the right, else below. 1 when joined, else 0 with this image left as it was.
  int Stitch(CImageCore* first, CImageCore* second, int direction);
  // The mean slope of the text lines (skew.h); 0.0 when no line qualified.
  double EstimateSkew();
  // With a target the page cut out inside its frame, else the frame cleaned away
  // (border_removal.h).
  int RemoveBorder(CImageCore* target);
};
