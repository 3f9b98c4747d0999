/*
 * Estimates the tilt of a page as the mean slope of its long flat marks. Analyze has ReduceToGrey
 * shrink the source into reduced_, smooths and binarises that into bars_, reshapes the bits by run
 * morphology, then fits lines through the components that are wide and low enough. Both images are
 * members, so a later step reads what the step before it left there.
 */
#include "imagelib/skew.h"

#include <vector>

#include "imagecodec/ops.h"
#include "imagelib/components.h"
#include "imagelib/image_algorithms.h"
#include "imagelib/morphology.h"

int CSkewEstimation::ChooseReduction() const {
  if (source_->resolutionFlag == 0) return 6;
  return source_->dpiX < 100 ? 1 : 4;
}

// Averages blocks of k by k pixels. The answer is 1 even when Create fails or the depth is not 1,
// 8 or 24, so reduced_ itself has to be checked, as Analyze does.
int CSkewEstimation::ReduceToGrey(int k) {
  const CImageCore& src = *source_;
  if (src.IsEmpty()) return 0;
  if (k < 1) k = 1;
  const int bpp = src.bitsPerPixel;
  if (bpp == 24 || bpp == 8) {
    if (k == 1) {
      if (bpp == 24) const_cast<CImageCore&>(src).ConvertToGrey(&reduced_, 0);
      else reduced_.CopyFrom(src);
      return 1;
    }
    const int w = src.width / k, h = src.height / k;
    if (!reduced_.Create(w, h, 8, src.dpiX)) return 1;
    for (int y = 0; y < h; ++y) {
      uint8_t* out = reduced_.Row(y);
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int j = 0; j < k; ++j) {
          const uint8_t* row = src.Row(y * k + j);
          for (int i = 0; i < k; ++i) {
            const int sx = x * k + i;
            sum += bpp == 8 ? row[sx] : imagecodec::LumaGrey(row[3 * sx], row[3 * sx + 1], row[3 * sx + 2]);
          }
        }
        out[x] = static_cast<uint8_t>(sum / k / k);
      }
    }
    return 1;
  }
  if (bpp == 1) {
    const int w = (src.stride * 8 + 7) / k, h = src.height / k;
    if (!reduced_.Create(w, h, 8, src.dpiX)) return 1;
    for (int y = 0; y < h; ++y) {
      uint8_t* out = reduced_.Row(y);
      for (int x = 0; x < w; ++x) {
        int count = 0;
        for (int j = 0; j < k; ++j) {
          const uint8_t* row = src.Row(y * k + j);
          for (int i = 0; i < k; ++i) {
            const int sx = x * k + i;
            // The output width comes from the stride, so sx can pass the last real pixel; such
            // columns count as paper.
            if (sx < src.width) count += imagecodec::InkAt(row, sx);
          }
        }
        // With k = 4, 4 ink pixels of 16 give 255 - 63 = 192.
        out[x] = static_cast<uint8_t>(255 - count * 255 / (k * k));
      }
    }
  }
  return 1;
}

int CSkewEstimation::Analyze(void* result) {
  double* estimate = static_cast<double*>(result);
  if (estimate) *estimate = 0.0;
  if (source_->IsEmpty()) return 0;
  ReduceToGrey(ChooseReduction());
  if (reduced_.IsEmpty() || reduced_.bitsPerPixel != 8) return 0;
  if (!CNeighbourhoodFilter(&reduced_).SmoothMean(nullptr, 2)) return 0;
  reduced_.Binarise(&bars_, 6);
  if (bars_.IsEmpty() || bars_.bitsPerPixel != 1) return 1;
  CRunMorphology smear(&bars_);
  smear.OpenColumns(2);
  smear.OpenRows(16);
  smear.CloseRows(4);
  smear.RemoveLongColumnRuns(24);
  CComponentFinder finder(&bars_);
  finder.Label();
  std::vector<double> slopes;
  for (int i = 0; i < finder.Count(); ++i) {
    const ComponentRecord& c = finder.Records()[static_cast<size_t>(i)];
    const int w = c.right - c.left, h = c.bottom - c.top;
    // On bars 800 wide, a component 150 wide passes at height 49 but not at 50, where 150 <= 150.
    if (w <= bars_.width / 8 || w <= 3 * h) continue;
    double slope = 0.0;
    if (finder.FitLine(i, &slope, 0.01)) slopes.push_back(slope);
  }
  if (!slopes.empty() && estimate) {
    double sum = 0.0;
    for (double s : slopes) sum += s;
    *estimate = sum / static_cast<double>(slopes.size());
  }
  return 1;
}
