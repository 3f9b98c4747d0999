#pragma once
// The working objects of the binarisation methods: each holds the source grey image (8 bits)
// and the 1-bit target of the same size with its parameters and the state of its steps, over
// the kernels of imagecodec/ops.h. CBinarization (raster/image_core.h) runs the methods by
// number through imagecodec::Binarise; these objects offer the methods' steps and variants.
#include <cstdint>
#include <vector>

#include "imagecodec/raster.h"

// Method 6: the block threshold over 8 x 8 blocks of smoothed levels.
class CBlockThresholdBinarizer {
 public:
  void Clear() { source_ = nullptr; target_ = nullptr; }
  void SetSource(const imagecodec::Raster* grey) { source_ = grey; }
  void SetTarget(imagecodec::Raster* bits) { target_ = bits; }
  // 1 done; 0 without images of one size or when a work buffer cannot be had. Weighting 16 is
  // the method's pixel test; 12 the lighter one (centre 4, neighbours 1).
  int Run(int weighting = 16);

 private:
  const imagecodec::Raster* source_ = nullptr;
  imagecodec::Raster* target_ = nullptr;
};

// Method 1: one threshold from the flat stretches of the light-to-dark transition histogram.
class CHistogramThreshold {
 public:
  void SetSource(const imagecodec::Raster* grey) { source_ = grey; }
  // Also clears the target's rows.
  void SetTarget(imagecodec::Raster* bits);
  void SetFlag(int flag) { flag_ = flag; }
  int GetFlag() const { return flag_; }
  void GetSize(int* width, int* height) const;

  void CountTransitions();
  void BuildFlatnessProfile();
  // The threshold; the surviving candidates are kept for the run statistics.
  int SelectThreshold();
  // The three steps, then every pixel below the threshold is ink. Returns 1.
  int Run();

  // Dark-run histograms of the candidates and their most frequent lengths (0 without a run of
  // 2 to 255).
  void CountRunLengths();
  // Statistics of candidate k's dark runs, as ratios to the count at its peak length.
  double ShortRunRatio(int k) const;
  double PeakRatio(int k) const;
  double UnitRunRatio(int k) const;
  double LongRunRatio(int k) const;

  const std::vector<int>& Candidates() const { return candidates_; }
  const int64_t* Transitions() const { return transitions_; }
  int ProfileValid() const { return valid_; }

 private:
  double PeakCount(int k) const;
  const imagecodec::Raster* source_ = nullptr;
  imagecodec::Raster* target_ = nullptr;
  int64_t transitions_[256] = {};
  float profile_[256] = {};
  int valid_ = 1;
  int flag_ = 0;
  std::vector<int> candidates_;
  std::vector<std::vector<int64_t>> runs_;
  std::vector<int> peaks_;
};

// Method 2 and its relatives: tests of each pixel against the means of the windows around it.
class CLocalWindowBinarizer {
 public:
  void SetSource(imagecodec::Raster* grey) { source_ = grey; }
  // Also clears the target's rows.
  void SetTarget(imagecodec::Raster* bits);
  // The computed flag: while it is 1 the tests return 1 at once.
  void SetFlag(int flag) { computed_ = flag; }
  int GetFlag() const { return computed_; }
  void GetSize(int* width, int* height) const;
  // The grey histogram of the source; returns the height.
  int CountLevels();
  const int64_t* Levels() const { return levels_; }

  // The eight-direction test with half-size s and contrast c (32-bit window sums, any s).
  int RunDirectional(int s, double c);
  // The Niblack-kind test within the transition-histogram threshold of the whole image.
  int RunNiblack(int s, double c);
  // 0 directional, 1 Niblack, any other mode does nothing; returns 1.
  int RunMode(int mode, int s, double c);
  // The two tests that also write the source with its ink made white into `greyOut` (8 bits,
  // the source's size): the directional one over the whole image, the Niblack one with
  // half-size 7 inside its margins (255 elsewhere).
  int RemoveInkDirectional(int s, double c, imagecodec::Raster* greyOut);
  int RemoveInkNiblack(imagecodec::Raster* greyOut);
  // Standard deviation of the (2s + 1)^2 window around (x, y); 0 outside the image.
  double LocalDeviation(int x, int y, int s) const;

  // Grey filters that change the source in place (imagecodec/ops.h); 1 when done.
  int RemoveImpulseNoise();
  int MarkEdges(int s, double limit);
  int MaxMinFilter(int s);

  int LastHalfSize() const { return lastHalfSize_; }
  double LastContrast() const { return lastContrast_; }

 private:
  bool Ready() const;
  imagecodec::Raster* source_ = nullptr;
  imagecodec::Raster* target_ = nullptr;
  int computed_ = 0;
  int lastHalfSize_ = 3;
  double lastContrast_ = 20.0;
  int64_t levels_[256] = {};
};

// Method 0: the peak walk of the grey histogram, and the block estimate of a large scan.
class CPeakWalkBinarizer {
 public:
  void Clear() { source_ = nullptr; target_ = nullptr; }
  void SetSource(const imagecodec::Raster* grey) { source_ = grey; }
  void SetTarget(imagecodec::Raster* bits) { target_ = bits; }
  // Method 0; returns 1 (0 without images of one size).
  int Run();
  // Pixels at or below 128 + the block offset of the whole image become ink; returns 1.
  int RunBlockEstimate();
  // The block offset over `rect` (left, top, right, bottom) or, when null, over the bright
  // bounds; returns 0.
  int EstimateBlockOffset(const int* rect, int* offset) const;
  static void FindBrightBounds(const imagecodec::Raster& grey, int* rect);
  // The level a block's histogram of n pixels suggests, or 0 (a grey level, not the method-6
  // kernel of the same family name).
  static int BlockThreshold(int n, const int64_t histogram[256]) ;

 private:
  bool Ready() const;
  const imagecodec::Raster* source_ = nullptr;
  imagecodec::Raster* target_ = nullptr;
};

// Method 5: two Otsu levels judged by the dark runs each produces.
class COtsuRunBinarizer {
 public:
  void SetSource(const imagecodec::Raster* grey) { source_ = grey; }
  void SetTarget(imagecodec::Raster* bits) { target_ = bits; }
  void CountLevels();
  // t1 and t2; the candidate count becomes 2.
  void OtsuPair();
  void CountRunLengths();
  // The steps, then every pixel below the chosen level is ink; returns 1 (0 without images).
  int Run();

  int CandidateCount() const { return candidates_; }
  int First() const { return t1_; }
  int Second() const { return t2_; }
  int Chosen() const { return chosen_; }
  const int64_t* Runs(int k) const { return k == 0 ? runs1_ : runs2_; }

 private:
  const imagecodec::Raster* source_ = nullptr;
  imagecodec::Raster* target_ = nullptr;
  int64_t levels_[256] = {};
  int64_t runs1_[256] = {}, runs2_[256] = {};
  int candidates_ = 0, t1_ = 0, t2_ = 0, chosen_ = 0;
};
