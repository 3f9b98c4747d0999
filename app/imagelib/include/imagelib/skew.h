#pragma once
// How much a scanned page is tilted: the page is reduced to a small grey image, smoothed and
// binarised, its text lines smeared into bars, and a line fitted through each long flat bar;
// the estimate is the mean slope (dy / dx with y growing downward).
#include "raster/image_core.h"

class CSkewEstimation : public CImageAnalyzer {
 public:
  using CImageAnalyzer::CImageAnalyzer;
  // result: a double, 0.0 when no bar qualified. 1 when it ran; 0 for an empty source or a
  // reduced image that could not be smoothed.
  int Analyze(void* result) override;
  // 6 without a stated resolution, 1 below 100 dpi, else 4.
  int ChooseReduction() const;
  // The source reduced by k into an 8-bit image of block means (1 bit: ink counted as black,
  // the padding bits of the rows as paper). 0 only for an empty source.
  int ReduceToGrey(int k);
  const CImageCore& Reduced() const { return reduced_; }

 private:
  CImageCore reduced_, bars_;
};
