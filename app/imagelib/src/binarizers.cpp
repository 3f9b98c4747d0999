/*
 * Turns an 8-bit grey raster into a 1-bit ink raster by one of several methods. Each run first
 * checks that source and target fit, then has imagecodec operations derive a threshold or judge
 * local windows and write the target. The classes hold the raster pointers and the tables passed
 * from one stage to the next, so stages can also be called singly, but only in order. For the
 * histogram method this means transitions, profile, threshold, then run lengths, and only after
 * these do its ratios have data. For the Otsu method it means levels, pair, run lengths, choice.
 */
#include "imagelib/binarizers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imagecodec/ops.h"

namespace {

// Null and empty rasters give false, so one call covers both pointers before either is
// dereferenced. Strides are not compared, which is why pixels have to be reached through Row.
bool SameSize(const imagecodec::Raster* grey, const imagecodec::Raster* bits) {
  return grey && bits && !grey->IsEmpty() && !bits->IsEmpty() && grey->bitsPerPixel == 8 &&
         bits->bitsPerPixel == 1 && grey->width == bits->width && grey->height == bits->height;
}

// Clears only the bytes that hold pixels, counted for one bit a pixel: a width of 17 clears (17 +
// 7) / 8 = 3 bytes a row, and padding after them keeps its value.
void ClearRows(imagecodec::Raster* bits) {
  if (!bits || bits->IsEmpty()) return;
  const size_t bytes = static_cast<size_t>((bits->width + 7) / 8);
  for (int y = 0; y < bits->height; ++y) std::memset(bits->Row(y), 0, bytes);
}

}  // namespace

// ---- method 6 --------------------------------------------------------------------------------

int CBlockThresholdBinarizer::Run(int weighting) {
  if (!SameSize(source_, target_)) return 0;
  return imagecodec::BlockThresholdWeighted(*source_, *target_, weighting);
}

// ---- method 1 --------------------------------------------------------------------------------

void CHistogramThreshold::SetTarget(imagecodec::Raster* bits) {
  // The target is blanked as soon as it is set, so a Run that then finds the rasters unequal
  // leaves blank rows rather than old pixels.
  target_ = bits;
  ClearRows(bits);
}

void CHistogramThreshold::GetSize(int* width, int* height) const {
  if (width) *width = source_ ? source_->width : 0;
  if (height) *height = source_ ? source_->height : 0;
}

void CHistogramThreshold::CountTransitions() {
  if (source_ && !source_->IsEmpty()) imagecodec::CountTransitions(*source_, transitions_);
}

void CHistogramThreshold::BuildFlatnessProfile() { valid_ = imagecodec::BuildFlatnessProfile(transitions_, profile_); }

// Needs transitions_, profile_ and valid_ from the two stages before it, and fills candidates_ for
// CountRunLengths as a second result. An empty source gives 0 and leaves the candidates as they
// were.
int CHistogramThreshold::SelectThreshold() {
  if (!source_ || source_->IsEmpty()) return 0;
  return imagecodec::SelectThreshold(*source_, transitions_, profile_, valid_, &candidates_);
}

int CHistogramThreshold::Run() {
  // A mismatch answers 1 just as success does, so the return value does not tell whether the
  // target was written.
  if (!SameSize(source_, target_)) return 1;
  CountTransitions();
  BuildFlatnessProfile();
  imagecodec::ApplyThreshold(*source_, *target_, SelectThreshold());
  return 1;
}

// Builds one table of 256 run lengths for each candidate threshold and notes the length at its
// peak. The tables are sized before the source is checked, so with an empty source the ratios read
// zeros instead of stale counts.
void CHistogramThreshold::CountRunLengths() {
  runs_.assign(candidates_.size(), std::vector<int64_t>(256, 0));
  peaks_.assign(candidates_.size(), 0);
  if (!source_ || source_->IsEmpty()) return;
  for (size_t k = 0; k < candidates_.size(); ++k) {
    imagecodec::CountRunLengths(*source_, candidates_[k], runs_[k].data());
    peaks_[k] = imagecodec::PeakRunLength(runs_[k].data());
  }
}

// An index outside the tables gives 0, which the ratios treat as no data. PeakRatio relies on this
// when it asks for candidate -1.
double CHistogramThreshold::PeakCount(int k) const {
  if (k < 0 || static_cast<size_t>(k) >= runs_.size()) return 0.0;
  return static_cast<double>(runs_[static_cast<size_t>(k)][static_cast<size_t>(peaks_[static_cast<size_t>(k)])]);
}

// The ratios of a candidate without runs at its peak length are 0.
double CHistogramThreshold::ShortRunRatio(int k) const {
  const double peak = PeakCount(k);
  if (peak <= 0) return 0.0;
  const std::vector<int64_t>& runs = runs_[static_cast<size_t>(k)];
  const int p = peaks_[static_cast<size_t>(k)];
  if (p == 2) return 0.5;
  // Looks for the smallest non-zero count among lengths shorter than the peak. With counts 40, 12
  // and 30 for lengths 1 to 3 and a peak of 90 at length 4, least falls from 40 to 12 and the
  // ratio is 12 / 90, about 0.13. A peak at length 1 skips the loop and gives 1.
  int64_t least = runs[1];
  for (int L = 1; L < p; ++L)
    if (runs[static_cast<size_t>(L)] > 0 && runs[static_cast<size_t>(L)] < least) least = runs[static_cast<size_t>(L)];
  return static_cast<double>(least) / peak;
}

double CHistogramThreshold::PeakRatio(int k) const {
  // Compares the peak with that of the candidate before it; the first candidate has none and gets
  // 0.
  const double before = PeakCount(k - 1);
  return before > 0 ? PeakCount(k) / before : 0.0;
}

double CHistogramThreshold::UnitRunRatio(int k) const {
  const double peak = PeakCount(k);
  return peak > 0 ? static_cast<double>(runs_[static_cast<size_t>(k)][1]) / peak : 0.0;
}

double CHistogramThreshold::LongRunRatio(int k) const {
  const double peak = PeakCount(k);
  if (peak <= 0) return 0.0;
  double sum = 0;
  // Counts as long the runs at least 10 above the peak length: a peak at 5 sums lengths 15 to 255,
  // and a peak at 246 or more leaves the sum at 0.
  for (int L = peaks_[static_cast<size_t>(k)] + 10; L < 256; ++L)
    sum += static_cast<double>(runs_[static_cast<size_t>(k)][static_cast<size_t>(L)]);
  return sum / peak;
}

// ---- method 2 --------------------------------------------------------------------------------

void CLocalWindowBinarizer::SetTarget(imagecodec::Raster* bits) {
  target_ = bits;
  ClearRows(bits);
}

void CLocalWindowBinarizer::GetSize(int* width, int* height) const {
  if (width) *width = source_ ? source_->width : 0;
  if (height) *height = source_ ? source_->height : 0;
}

bool CLocalWindowBinarizer::Ready() const { return SameSize(source_, target_); }

// Fills levels_ and answers the source height, not a number of levels.
int CLocalWindowBinarizer::CountLevels() {
  if (!source_ || source_->IsEmpty()) return 0;
  imagecodec::GreyHistogram(*source_, levels_);
  return source_->height;
}

int CLocalWindowBinarizer::RunDirectional(int s, double c) {
  // While computed_ is set a call returns at once, whatever s and c are, and the last values stay
  // those of the run that set it. The flag is also set when the rasters did not fit.
  if (computed_) return 1;
  if (Ready()) imagecodec::LocalWindowBinarise(*source_, *target_, s, c);
  computed_ = 1;
  lastHalfSize_ = s;
  lastContrast_ = c;
  return 1;
}

int CLocalWindowBinarizer::RunNiblack(int s, double c) {
  if (computed_) return 1;
  // The level comes from TransitionThreshold over the whole source; c is only recorded. The null
  // argument means that no grey output is wanted.
  if (Ready()) imagecodec::NiblackBinarise(*source_, *target_, s, imagecodec::TransitionThreshold(*source_), nullptr);
  computed_ = 1;
  lastHalfSize_ = s;
  lastContrast_ = c;
  return 1;
}

int CLocalWindowBinarizer::RunMode(int mode, int s, double c) {
  if (mode == 0) return RunDirectional(s, c);
  if (mode == 1) return RunNiblack(s, c);
  // An unknown mode does nothing and leaves computed_ alone, so a later call with a known mode
  // still runs.
  return 1;
}

int CLocalWindowBinarizer::RemoveInkDirectional(int s, double c, imagecodec::Raster* greyOut) {
  if (computed_) return 1;
  // Ready has already matched the target to the source, so comparing greyOut with the source is
  // enough for all three.
  const bool fits = Ready() && greyOut && !greyOut->IsEmpty() && greyOut->bitsPerPixel == 8 &&
                    greyOut->width == source_->width && greyOut->height == source_->height;
  if (fits) {
    imagecodec::LocalWindowBinarise(*source_, *target_, s, c);
    for (int y = 0; y < source_->height; ++y) {
      const uint8_t* in = source_->Row(y);
      const uint8_t* ink = target_->Row(y);
      uint8_t* out = greyOut->Row(y);
      // Ink turns white and other pixels keep their grey value. The binarisation is finished by
      // now, so the result depends only on the pixel at the same place.
      for (int x = 0; x < source_->width; ++x) out[x] = imagecodec::InkAt(ink, x) ? 255 : in[x];
    }
  }
  computed_ = 1;
  lastHalfSize_ = s;
  lastContrast_ = c;
  return 1;
}

int CLocalWindowBinarizer::RemoveInkNiblack(imagecodec::Raster* greyOut) {
  if (computed_) return 1;
  if (Ready() && greyOut)
    imagecodec::NiblackBinarise(*source_, *target_, 7, imagecodec::TransitionThreshold(*source_), greyOut);
  computed_ = 1;
  lastHalfSize_ = 7;
  lastContrast_ = 20.0;
  return 1;
}

double CLocalWindowBinarizer::LocalDeviation(int x, int y, int s) const {
  // The window has to lie wholly inside the image; nearer to an edge the deviation is given as 0,
  // not taken from a smaller window.
  if (!source_ || source_->IsEmpty() || s < 0 || x - s < 0 || y - s < 0 || x + s >= source_->width ||
      y + s >= source_->height)
    return 0.0;
  int64_t sum = 0, squares = 0;
  for (int r = y - s; r <= y + s; ++r)
    for (int q = x - s; q <= x + s; ++q) {
      const int v = source_->Row(r)[q];
      sum += v;
      squares += v * v;
    }
  // Variance as the mean of squares minus the square of the mean. For s = 1 with eight pixels of
  // 100 and one of 190, n is 9, the mean 110, the mean square 12900, and the result is the root of
  // 800, about 28.3. The max keeps a rounding error on a flat window from reaching sqrt as a
  // negative number.
  const double n = (2.0 * s + 1) * (2.0 * s + 1), mean = static_cast<double>(sum) / n;
  return std::sqrt(std::max(0.0, static_cast<double>(squares) / n - mean * mean));
}

int CLocalWindowBinarizer::RemoveImpulseNoise() { return source_ ? imagecodec::RemoveImpulseNoise(*source_) : 0; }

int CLocalWindowBinarizer::MarkEdges(int s, double limit) { return source_ ? imagecodec::MarkEdges(*source_, s, limit) : 0; }

int CLocalWindowBinarizer::MaxMinFilter(int s) { return source_ ? imagecodec::MaxMinFilter(*source_, s) : 0; }

// ---- method 0 --------------------------------------------------------------------------------

bool CPeakWalkBinarizer::Ready() const { return SameSize(source_, target_); }

int CPeakWalkBinarizer::Run() {
  if (!Ready()) return 0;
  ClearRows(target_);
  imagecodec::ApplyThreshold(*source_, *target_, imagecodec::PeakWalkThreshold(*source_));
  return 1;
}

int CPeakWalkBinarizer::RunBlockEstimate() {
  if (!Ready()) return 0;
  ClearRows(target_);
  const int whole[4] = {0, 0, source_->width, source_->height};
  int offset = 0;
  // The estimate is relative to 128: an offset of -10 makes T = 118, so ApplyThreshold receives
  // 119 and a pixel of 118 is still ink.
  EstimateBlockOffset(whole, &offset);
  // At or below T is ink: below T + 1.
  imagecodec::ApplyThreshold(*source_, *target_, offset + 128 + 1);
  return 1;
}

int CPeakWalkBinarizer::EstimateBlockOffset(const int* rect, int* offset) const {
  // The result travels through offset alone; the return value is 0 in both cases.
  if (offset) *offset = source_ && !source_->IsEmpty() ? imagecodec::EstimateBlockOffset(*source_, rect) : 0;
  return 0;
}

void CPeakWalkBinarizer::FindBrightBounds(const imagecodec::Raster& grey, int* rect) {
  if (rect) imagecodec::FindBrightBounds(grey, rect[0], rect[1], rect[2], rect[3]);
}

int CPeakWalkBinarizer::BlockThreshold(int n, const int64_t histogram[256]) { return imagecodec::BlockLevel(n, histogram); }

// ---- method 5 --------------------------------------------------------------------------------

void COtsuRunBinarizer::CountLevels() {
  if (source_ && !source_->IsEmpty()) imagecodec::GreyHistogram(*source_, levels_);
}

void COtsuRunBinarizer::OtsuPair() {
  imagecodec::OtsuPair(levels_, t1_, t2_);
  candidates_ = 2;
}

void COtsuRunBinarizer::CountRunLengths() {
  if (!source_ || source_->IsEmpty()) return;
  imagecodec::CountRunLengths(*source_, t1_, runs1_);
  imagecodec::CountRunLengths(*source_, t2_, runs2_);
}

int COtsuRunBinarizer::Run() {
  if (!SameSize(source_, target_)) return 0;
  CountLevels();
  OtsuPair();
  CountRunLengths();
  // The choice needs the run lengths at both thresholds, so it comes after CountRunLengths;
  // chosen_ keeps the threshold that was applied.
  chosen_ = imagecodec::OtsuRunChoice(t1_, t2_, runs1_, runs2_);
  imagecodec::ApplyThreshold(*source_, *target_, chosen_);
  return 1;
}
