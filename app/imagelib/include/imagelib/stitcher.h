#pragma once
// Joining two overlapping scans of one document, the second below (vertical) or to the right
// of (horizontal) the first.
//
// The offset between the scans is found by sequential similarity detection: a textured
// 400 x 100 window (100 x 400 horizontally) is picked at random in the second scan and looked
// for in the first, comparing 1200 random sample points and dropping a position at its 17th
// difference. A seam inside the overlap is then chosen, and the output takes the first scan up
// to the seam and the second after it.
#include <cstdint>

#include "raster/image_core.h"

// The 15-bit generator of the stitcher (0 .. 32767), seeded explicitly.
class CStitchRandom {
 public:
  explicit CStitchRandom(uint32_t seed) : state_(seed) {}
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

class CImageStitcher : public CImageAlgorithm {
 public:
  // Where the template window of the second scan was found in the first.
  struct Match {
    int bestX = 0, bestY = 0, templateX = 0, templateY = 0, mismatches = 0;
  };

  // The output is the image the stitcher is built on; the seed drives the random choices.
  CImageStitcher(CImageCore* output, uint32_t seed) : CImageAlgorithm(output), random_(seed) {}
  int Run(CImageCore*) override { return 0; }
  int RunInPlace() override { return 0; }

  // Direction 0 horizontal, anything else vertical. 1 when the output was composed (1-, 8- or
  // 24-bit like the scans, 300 dpi); 0 with the output untouched when the scans differ in depth
  // or are not 1, 8 or 24 bits, are too small for the window and search ranges, have no
  // textured window (reported as "Error!"), or have no seam with ink.
  int Stitch(CImageCore* first, CImageCore* second, int direction);

  const Match& LastMatch() const { return match_; }
  int Seam() const { return seam_; }
  int OffsetX() const { return match_.bestX - match_.templateX; }
  int OffsetY() const { return match_.bestY - match_.templateY; }

 private:
  bool FindMatch(const CImageCore& a, const CImageCore& b, bool vertical);
  bool ChooseSeam(const CImageCore& a, const CImageCore& b, bool vertical);
  void Compose(const CImageCore& a, const CImageCore& b, bool vertical);

  CStitchRandom random_;
  Match match_;
  int seam_ = 0;
};
