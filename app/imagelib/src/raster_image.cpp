/*
 * Connects the image class to its file codecs and offers the image operations as plain method
 * calls. CRasterImageCore picks a codec when it is constructed, loads and saves files, and can cut
 * out a region or shrink an image. Most CRasterImage methods build a short-lived algorithm object
 * on this image and run it at once, so no state is kept between calls except the pixels. Where a
 * target is optional, RunOn decides between writing to it and changing this image. Several methods
 * return a fixed 1, so their result says nothing about success.
 */
#include "imagelib/raster_image.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>

#include "common/card_image_crypt.h"
#include "imagecodec/codec.h"
#include "imagelib/border_removal.h"
#include "imagelib/components.h"
#include "imagelib/image_algorithms.h"
#include "imagelib/morphology.h"
#include "imagelib/page_cleanup.h"
#include "imagelib/skew.h"
#include "imagelib/stitcher.h"
#include "imagelib/tiff_codec.h"
#include "plat/textconv.h"

namespace {

std::string Narrow(const std::wstring& path) { return imagecodec::PathFromWide(path); }

}  // namespace

// ---- codec -------------------------------------------------------------------------------

int CGdiplusImageCodec::LoadScrambled(imagecodec::Raster* image, const std::wstring& path, int) {
  if (!image) return 0;
  std::vector<uint8_t> bytes;
  if (!imagecodec::ReadWholeFile(Narrow(path), bytes)) return 0;
  // A plain JPEG is decoded as it stands; anything else has its head deciphered in memory.
  cardimage::DecipherForLoading(bytes.data(), bytes.size());
  // Decoding goes into a local raster, so a file that cannot be read or decoded leaves the
  // caller's image untouched. The deciphering changes only the bytes in memory, not the file.
  imagecodec::Raster decoded;
  if (!imagecodec::DecodeMemory(bytes.data(), bytes.size(), decoded)) return 0;
  Fill(*image, decoded);
  return 1;
}

int GetImageFrameCount(const std::wstring& path) {
  CGdiplusImageCodec codec;
  return codec.GetFrameCount(path);
}

int GetImageFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel, int* dpiX, int* dpiY,
                     int reserved) {
  CGdiplusImageCodec codec;
  return codec.GetImageFileInfo(path, width, height, bitsPerPixel, dpiX, dpiY, reserved);
}

// ---- image -------------------------------------------------------------------------------

CRasterImageCore::CRasterImageCore() : CImageCore(std::make_unique<CGdiplusImageCodec>()) {}

namespace {

// Only the exact lower-case word selects the TIFF codec; null and any other text give the general
// one.
std::unique_ptr<CImageFileCodec> CodecForMode(const wchar_t* mode) {
  if (mode && std::wcscmp(mode, L"quick") == 0) return std::make_unique<CTiffImageCodec>();
  return std::make_unique<CGdiplusImageCodec>();
}

}  // namespace

CRasterImageCore::CRasterImageCore(const wchar_t* mode) : CImageCore(CodecForMode(mode)) {}

// The copy gets the general codec even if other was built with the "quick" mode, so the choice of
// codec does not travel with the pixels.
CRasterImageCore::CRasterImageCore(const CRasterImageCore& other)
    : CImageCore(other, std::make_unique<CGdiplusImageCodec>()) {}

int CRasterImageCore::LoadFile(const char* path) {
  // A null path still empties the image and finishes the load with an empty name, so no earlier
  // picture remains.
  if (!path) {
    FreePixels();
    FinishLoad(std::wstring());
    return 0;
  }
  return LoadFile(plat::Utf8ToWide(path));
}

// The old pixels go first, so a failed load does not leave the previous picture behind. The return
// value is 0 either way; callers must look at the image to learn whether it loaded.
int CRasterImageCore::LoadStoredFile(const std::wstring& path) {
  FreePixels();
  Codec()->LoadScrambled(this, path, 0);
  FinishLoad(path);
  return 0;
}

int CRasterImageCore::SaveFile(const char* path, unsigned flags) {
  if (!path) return 0;
  return SaveFile(plat::Utf8ToWide(path), flags);
}

// Copies the bounding box of all rectangles and then turns whatever lies in none of them to paper.
// Right and bottom are exclusive. One-bit images are copied by whole bytes without shifting, so
// the box begins at bit left % 8 of the result, not at column 0.
int CRasterImageCore::CopyRegion(const CImageCore& source, const std::vector<RegionRect>& region) {
  if (source.IsEmpty() || region.empty()) return 0;
  RegionRect box{region[0].left, region[0].top, region[0].right, region[0].bottom};
  for (const auto& r : region) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  // The box is cut to the source so that nothing is read outside it.
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  box.right = std::min(box.right, source.width);
  box.bottom = std::min(box.bottom, source.height);
  // After cutting to the source, the box must be at least 2 pixels in each direction.
  if (box.right - box.left <= 1 || box.bottom - box.top <= 1) return 0;
  const int bpp = source.bitsPerPixel;
  const int h = box.bottom - box.top;
  // One-bit widths cover whole bytes: left 10 and right 30 give (3 - 1) * 8 + 8 = 24, which stands
  // for source columns 8 to 31.
  const int w = bpp == 1 ? (box.right / 8 - box.left / 8) * 8 + 8 : box.right - box.left;
  if (!Create(w, h, bpp, source.dpiX)) return 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.Row(box.top + y);
    uint8_t* d = Row(y);
    if (bpp == 1) {
      // right is exclusive, so the last byte comes from right - 1: a right edge of 32 ends in byte
      // 3, not 4.
      const int first = box.left / 8, last = std::min((box.right - 1) / 8, (source.width + 7) / 8 - 1);
      std::memcpy(d, s + first, static_cast<size_t>(last - first + 1));
      // Bits left of the box in the first byte and right of it in the last byte are cleared.
      d[0] &= static_cast<uint8_t>(0xFF >> (box.left % 8));
      // With left 10 and right 30, first is 1 and endBit is 22, so bits 22 and 23 of the copy are
      // cleared.
      const int endBit = box.right - first * 8;  // bits of the copy inside the box end here
      for (int x = endBit; x < (last - first + 1) * 8; ++x) d[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    } else {
      const int n = bpp / 8;
      std::memcpy(d, s + static_cast<size_t>(box.left) * n, static_cast<size_t>(w) * n);
    }
  }
  // A single rectangle is its own bounding box and needs no masking.
  if (region.size() > 1) {
    auto inside = [&](int x, int y) {
      for (const auto& r : region)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
      return false;
    };
    // Column 0 of a one-bit result is the byte boundary at or before the box: a left edge of 10
    // gives 8. Without this the mask would be shifted against the pixels.
    const int x0 = bpp == 1 ? (box.left / 8) * 8 : box.left;
    for (int y = 0; y < h; ++y) {
      uint8_t* d = Row(y);
      for (int x = 0; x < w; ++x) {
        if (inside(x0 + x, box.top + y)) continue;
        // Paper is a cleared bit in one-bit images but 255 in each channel of the others.
        if (bpp == 1) d[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        else if (bpp == 8) d[x] = 255;
        else d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = 255;
      }
    }
  }
  return 1;
}

// Each target pixel is the average of a factor by factor block. Returns without touching the
// target if this image is empty, factor is below 1 or the target is this image, whose pixels are
// still needed while writing.
void CRasterImageCore::Downscale(CImageCore& target, int factor) const {
  if (IsEmpty() || factor < 1 || &target == this) return;
  // Columns and rows that do not fill a block are left out: a width of 1003 with factor 4 gives
  // 250 and drops the last 3.
  const int tw = width / factor, th = height / factor;
  // One-bit input becomes 8-bit grey, since an average of ink and paper needs shades.
  const int tb = bitsPerPixel == 1 ? 8 : bitsPerPixel;
  if (!target.Create(tw, th, tb, dpiX)) return;
  const int area = factor * factor;
  for (int r = 0; r < th; ++r) {
    uint8_t* d = target.Row(r);
    for (int c = 0; c < tw; ++c) {
      if (bitsPerPixel == 1) {
        int black = 0;
        for (int y = r * factor; y < r * factor + factor; ++y)
          for (int x = c * factor; x < c * factor + factor; ++x) black += imagecodec::InkAt(Row(y), x);
        // More ink means darker: with factor 2, 0 to 4 ink pixels give 255, 192, 129, 66 and 3.
        d[c] = static_cast<uint8_t>(255 - (255 / area) * black);
      } else {
        const int n = bitsPerPixel / 8;
        // Channels are averaged separately and rounded down: 10, 11, 11 and 11 give 10.
        for (int k = 0; k < n; ++k) {
          int sum = 0;
          for (int y = r * factor; y < r * factor + factor; ++y)
            for (int x = c * factor; x < c * factor + factor; ++x) sum += Row(y)[x * n + k];
          d[c * n + k] = static_cast<uint8_t>(sum / area);
        }
      }
    }
  }
}

// ---- operations --------------------------------------------------------------------------

namespace {
// A null target means that this image itself is changed.
int RunOn(CImageAlgorithm& algorithm, CImageCore* target) {
  return target ? algorithm.Run(target) : algorithm.RunInPlace();
}
}  // namespace

int CRasterImage::Binarize(CImageCore* target, int method) { return Binarise(target, method); }

int CRasterImage::Crop(CImageCore* target, int x0, int y0, int x1, int y1) {
  CCropImage crop(this, x0, y0, x1, y1);
  return RunOn(crop, target);
}

int CRasterImage::Mirror(CImageCore* target) {
  CMirrorImage mirror(this);
  return RunOn(mirror, target);
}

int CRasterImage::Flip(CImageCore* target) {
  CFlipImage flip(this);
  return RunOn(flip, target);
}

// Run receives the source here, whereas the wrappers around RunOn pass it the target.
int CRasterImage::Paste(CImageCore* source, int x, int y) { return CPasteImage(this, x, y).Run(source); }

int CRasterImage::Join(CImageCore* second, CImageCore* target, int direction) {
  return CImageJoiner(this).Join(second, target, direction);
}

int CRasterImage::ShrinkToFit(CImageCore* target, int maxWidth, int maxHeight) {
  CShrinkToFit shrink(this, maxWidth, maxHeight);
  return RunOn(shrink, target);
}

int CRasterImage::BitonalToGrey(CImageCore* target) {
  CBitonalToGrey convert(this);
  return RunOn(convert, target);
}

int CRasterImage::BitonalToColour(CImageCore* target) {
  CBitonalToColour convert(this);
  return RunOn(convert, target);
}

int CRasterImage::GreyToColour(CImageCore* target) {
  CGreyToColour convert(this);
  return RunOn(convert, target);
}

int CRasterImage::InvertRegion(CImageCore* target, int x0, int y0, int x1, int y1) {
  CInvertRegion invert(this, x0, y0, x1, y1);
  return RunOn(invert, target);
}

int CRasterImage::FillRegion(CImageCore* target, int x0, int y0, int x1, int y1, int value) {
  CFillRegion fill(this, x0, y0, x1, y1, value);
  return RunOn(fill, target);
}

int CRasterImage::Mosaic(const RegionRect* rect, int block, CImageCore* target) {
  if (!rect) return 0;
  CMosaicRegion mosaic(this, rect->left, rect->top, rect->right, rect->bottom, block);
  return RunOn(mosaic, target);
}

// Returns 1 whatever the adjuster reports.
int CRasterImage::AdjustTone(CImageCore* target, int mode, int amount, const uint8_t* table, int channel) {
  CToneAdjuster tone(this, mode, amount, table, channel);
  RunOn(tone, target);
  return 1;
}

int CRasterImage::EstimateColours(int x0, int y0, int x1, int y1, uint32_t* paper, uint32_t* ink) {
  return CColourEstimator(this, x0, y0, x1, y1).Estimate(paper, ink);
}

int CRasterImage::GetColumnColour(int* red, int* green, int* blue, int column) {
  CColumnColour(this).Measure(red, green, blue, column);
  return 1;
}

int CRasterImage::GetRowColour(int* red, int* green, int* blue, int row) {
  CRowColour(this).Measure(red, green, blue, row);
  return 1;
}

int CRasterImage::SplitRedInk(CImageCore* redMask, CImageCore* darkMask) {
  return CRedInkSplitter(this).Split(redMask, darkMask);
}

// Both arguments are ignored, and the filter is given a null target.
int CRasterImage::DetectEdges(int, int) { return CNeighbourhoodFilter(this).DetectEdges(nullptr, 0); }

int CRasterImage::SmoothMean(int, int radius) { return CNeighbourhoodFilter(this).SmoothMean(nullptr, radius); }

// ---- components, runs and page clean-up ------------------------------------------------------

int CRasterImage::GetLargestComponent(int* pixelCount) {
  CComponentFinder finder(this);
  finder.Clear();
  finder.Label();
  int largest = 0;
  for (const ComponentRecord& r : finder.Records()) largest = std::max(largest, r.pixelCount);
  if (pixelCount) *pixelCount = largest;
  return largest;
}

// Passes the target straight to Run, even when it is null, instead of switching to RunInPlace as
// RunOn does. The second argument is not used.
int CRasterImage::RemoveSpeckles(CImageCore* target, int) {
  CSpeckleRemover remover(this);
  return remover.Run(target);
}

// minSize and maxSize are pixels at 300 dpi, and inkRatio is the least ink per paper pixel inside
// a hole.
int CRasterImage::RemovePunchHoles(CImageCore* target, int minSize, int maxSize, int inkRatio) {
  CPunchHoleRemover remover(this, minSize, maxSize, inkRatio);
  return RunOn(remover, target);
}

// rect is both input and output: set it to the area to search before the call, as it is clamped to
// the image and then overwritten.
int CRasterImage::FindContentBounds(RegionRect* rect) {
  if (!rect) return 0;
  return CContentBounds(this).Find(&rect->left, &rect->top, &rect->right, &rect->bottom);
}

int CRasterImage::IsBlank(int referenceDpi, int areaLimit, int paperToInk) {
  return CBlankPageTest(this).Test(referenceDpi, areaLimit, paperToInk);
}

// Direction 1 works on columns, 2 on rows and 3 on both; other values do nothing and return 1. Ink
// grows to the left and upwards only: with length 3, a row run that starts at column 10 then
// starts at 8.
int CRasterImage::DilateRuns(int, int direction, int length) {
  CRunMorphology runs(this);
  switch (direction) {
    case 1: return runs.DilateColumns(length);
    case 2: runs.DilateRows(length); return 1;
    case 3: runs.DilateColumns(length); return runs.DilateRows(length);
    default: return 1;
  }
}

// Wears ink away from the left and from the top, the same sides on which DilateRuns adds it, so
// the two undo each other's shift. Runs that touch the left or top edge are not shortened there.
int CRasterImage::ErodeRuns(int, int direction, int length) {
  CRunMorphology runs(this);
  switch (direction) {
    case 1: return runs.ErodeColumns(length);
    case 2: return runs.ErodeRows(length);
    case 3: runs.ErodeColumns(length); return runs.ErodeRows(length);
    default: return 1;
  }
}

// Fills gaps shorter than length: with length 3, row runs 10..12 and 14..16 (ends exclusive) grow
// into 8..16 and are worn back to 10..16.
int CRasterImage::CloseRuns(int, int direction, int length) {
  CRunMorphology runs(this);
  switch (direction) {
    case 1: return runs.CloseColumns(length);
    case 2: return runs.CloseRows(length);
    // Both dilations come before both erosions, which is not the same as closing the columns and
    // then the rows.
    case 3: DilateRuns(0, 3, length); return ErodeRuns(0, 3, length);
    default: return 1;
  }
}

int CRasterImage::OpenRuns(int, int direction, int length) {
  CRunMorphology runs(this);
  switch (direction) {
    case 1: return runs.OpenColumns(length);
    case 2: return runs.OpenRows(length);
    case 3: ErodeRuns(0, 3, length); return DilateRuns(0, 3, length);
    default: return 1;
  }
}

// If the image is empty or not one-bit, the counts are not written although 1 is returned, so set
// them before the call.
int CRasterImage::CountPixels(int* ink, int* paper) {
  CPixelCounter(this).Count(ink, paper);
  return 1;
}

// Returns 1 even when nothing was filled, which happens if the seed lies outside the image or
// already has the wanted colour.
int CRasterImage::SeedFill(int x, int y, int value, int eightConnected) {
  CSeedFill(this).Fill(x, y, value, eightConnected);
  return 1;
}

int CRasterImage::Stitch(CImageCore* first, CImageCore* second, int direction) {
  // The current time is passed in, so this input differs from run to run even for the same two
  // images.
  CImageStitcher stitcher(this, static_cast<uint32_t>(std::time(nullptr)));
  return stitcher.Stitch(first, second, direction);
}

double CRasterImage::EstimateSkew() {
  // The result of Analyze is not checked; 0.0 is returned if it leaves slope unwritten.
  double slope = 0.0;
  CSkewEstimation(this).Analyze(&slope);
  return slope;
}

int CRasterImage::RemoveBorder(CImageCore* target) {
  CBorderRemoval removal(this);
  return RunOn(removal, target);
}
