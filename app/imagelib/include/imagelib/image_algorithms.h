#pragma once
// The algorithm classes behind the main program's raster image operations: geometry and pixel
// depth, region painting, tone and colour measurement, and the two neighbourhood filters.
//
// Each class is built on the stack over the image it works on, given its parameters, run once
// (Run with a target, RunInPlace without one) and destroyed. Results are 1 for success and 0
// for failure. Rectangles are [x0, x1) x [y0, y1). Fill values are ink values: 0 paints paper.
#include <cstdint>

#include "raster/image_core.h"

// ---- geometry and pixel depth --------------------------------------------------------------

// The rectangle cut to the image; x0 > x1 or y0 > y1 after cutting fails, an empty rectangle
// gives an image of zero width or height.
class CCropImage : public CImageAlgorithm {
 public:
  CCropImage(CImageCore* source, int x0, int y0, int x1, int y1)
      : CImageAlgorithm(source), x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}
  int Run(CImageCore* target) override;

 private:
  int x0_, y0_, x1_, y1_;
};

// Left and right exchanged.
class CMirrorImage : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Run(CImageCore* target) override;
};

// Top and bottom exchanged.
class CFlipImage : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Run(CImageCore* target) override;
};

// Paints an image of the same depth into the one the class was built on, its top-left pixel at
// (x, y), clipped to the destination. Images of other depths change nothing. 1 whenever the
// destination has pixels.
class CPasteImage : public CImageAlgorithm {
 public:
  CPasteImage(CImageCore* destination, int x, int y) : CImageAlgorithm(destination), x_(x), y_(y) {}
  int Run(CImageCore* pasted) override;
  int RunInPlace() override { return 0; }

 private:
  int x_, y_;
};

// Two images of one depth side by side: direction 0 the second below the first (equal widths),
// 1 the second to the right (equal heights); any other direction leaves the target alone.
class CImageJoiner : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Join(CImageCore* second, CImageCore* target, int direction);
  int Run(CImageCore*) override { return 0; }
  int RunInPlace() override { return 0; }
};

// Reduces the image by box sums to fit maxWidth x maxHeight, then spreads its levels (automatic
// levels). A 1-bit source is first made 8-bit in place. A box larger than the image keeps the
// scale at 1.
class CShrinkToFit : public CImageAlgorithm {
 public:
  CShrinkToFit(CImageCore* source, int maxWidth, int maxHeight)
      : CImageAlgorithm(source), maxWidth_(maxWidth), maxHeight_(maxHeight) {}
  int Run(CImageCore* target) override;

 private:
  int maxWidth_, maxHeight_;
};

// 1 bit to 8 bits: ink 0, paper 255.
class CBitonalToGrey : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Run(CImageCore* target) override;
};

// 1 bit to 24 bits: ink black, paper white.
class CBitonalToColour : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Run(CImageCore* target) override;
};

// 8 bits to 24 bits: grey g becomes (g, g, g).
class CGreyToColour : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Run(CImageCore* target) override;
};

// ---- region painting -----------------------------------------------------------------------
// The rectangle is cut to the image. The in-place forms work on the image directly.

// Ink and paper exchanged (1 bit), bytes complemented (8 and 24 bits); all four 0 is the whole
// image. With a target the image itself is inverted and the target becomes a copy of it.
class CInvertRegion : public CImageAlgorithm {
 public:
  CInvertRegion(CImageCore* image, int x0, int y0, int x1, int y1)
      : CImageAlgorithm(image), x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}
  int Run(CImageCore* target) override;
  int RunInPlace() override;

 private:
  int x0_, y0_, x1_, y1_;
};

// Paints the ink value: 8 bits 255 - (v & 0xFF); 24 bits the complement of the colour word
// red | green << 8 | blue << 16; 1 bit v & 1. With a target the image itself is painted and
// the target becomes a copy of it.
class CFillRegion : public CImageAlgorithm {
 public:
  CFillRegion(CImageCore* image, int x0, int y0, int x1, int y1, int value)
      : CImageAlgorithm(image), x0_(x0), y0_(y0), x1_(x1), y1_(y1), value_(value) {}
  int Run(CImageCore* target) override;
  int RunInPlace() override;

 private:
  int x0_, y0_, x1_, y1_, value_;
};

// Tiles the rectangle from its top-left corner into block x block squares and paints every
// whole square with its mean (1 bit: ink when at least half is ink). Columns right of a row's
// last whole square take its value; rows below the last row of squares take the value of the
// last square painted. Parts with no whole square before them keep their pixels. With a target
// only the target (a copy of the image) is painted.
class CMosaicRegion : public CImageAlgorithm {
 public:
  CMosaicRegion(CImageCore* image, int x0, int y0, int x1, int y1, int block)
      : CImageAlgorithm(image), x0_(x0), y0_(y0), x1_(x1), y1_(y1), block_(block) {}
  int Run(CImageCore* target) override;
  int RunInPlace() override;

 private:
  int x0_, y0_, x1_, y1_, block_;
};

// ---- tone and colour -----------------------------------------------------------------------

// Modes: 0 automatic levels, 1 brightness (amount -100..100, halved, added), 2 contrast
// (halved amount a: (v - a) * 255 / (255 - 2a)), 3 lookup table (channel 0 every byte; 1, 2, 3
// the red, green or blue bytes of a 24-bit image). 1-bit images and other modes change nothing.
class CToneAdjuster : public CImageAlgorithm {
 public:
  CToneAdjuster(CImageCore* source, int mode, int amount, const uint8_t* table, int channel)
      : CImageAlgorithm(source), mode_(mode), amount_(amount), table_(table), channel_(channel) {}
  // The target becomes a copy of the source, then is adjusted.
  int Run(CImageCore* target) override;
  int RunInPlace() override;

 private:
  int Adjust(CImageCore& image) const;
  int mode_, amount_;
  const uint8_t* table_;
  int channel_;
};

// Mean paper and ink colours (colour words) of a rectangle of a 24-bit image, judged by the
// block-threshold binarisation of its grey. An output is written only when all three of its
// sums are non-zero. 0 for an empty image or one that is not 24-bit.
class CColourEstimator : public CImageAnalyzer {
 public:
  CColourEstimator(CImageCore* source, int x0, int y0, int x1, int y1)
      : CImageAnalyzer(source), x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}
  int Estimate(uint32_t* paper, uint32_t* ink);
  int Analyze(void*) override { return 0; }

 private:
  int x0_, y0_, x1_, y1_;
};

// Mean red, green and blue of one column (row) of a 24-bit image, the index cut to the image.
// 0 for an image that is empty or not 24-bit.
class CColumnColour : public CImageAnalyzer {
 public:
  using CImageAnalyzer::CImageAnalyzer;
  int Measure(int* red, int* green, int* blue, int column);
  int Analyze(void*) override { return 0; }
};
class CRowColour : public CImageAnalyzer {
 public:
  using CImageAnalyzer::CImageAnalyzer;
  int Measure(int* red, int* green, int* blue, int row);
  int Analyze(void*) override { return 0; }
};

// Splits a 24-bit colour scan into a mask of red pixels (red above 1.1 times blue and green)
// and a mask of dark pixels (at or below a threshold found in the grey histogram, red pixels
// counted by their red). Returns the number of red pixels; 0, the masks untouched, for a source
// that is not 24-bit or masks that cannot be created.
class CRedInkSplitter : public CImageAnalyzer {
 public:
  using CImageAnalyzer::CImageAnalyzer;
  int Split(CImageCore* redMask, CImageCore* darkMask);
  int Analyze(void*) override { return 0; }
  // The valley between the paper peak and the dark peak of a 256-level histogram.
  static int HistogramThreshold(const int histogram[256]);
};

// ---- neighbourhood filters -----------------------------------------------------------------

// Filters of 8-bit grey images; other depths answer 0 and change nothing. Without a target the
// image itself receives the result.
class CNeighbourhoodFilter : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Run(CImageCore*) override { return 1; }
  int RunInPlace() override { return 1; }
  // Prewitt edge magnitude: kind 0 vertical edges, 1 horizontal, 2 both, others 0; values
  // above 255 become 255; a border of 3 pixels becomes 0. 0 also when the target cannot be
  // created.
  int DetectEdges(CImageCore* target, int kind);
  // Mean of the (2r + 1)^2 window from an integral image, integer division, for the pixels at
  // least r + 1 from every edge (r + 2 from the right and bottom); the others keep their values.
  int SmoothMean(CImageCore* target, int radius);
};
