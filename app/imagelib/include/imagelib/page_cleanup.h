#pragma once
// Judging and cleaning the ink of scanned pages: speckles, punch holes, the bounds of the
// content and the blank-page test. Sizes are in a unit tied to the scan resolution, so one
// set of constants serves every resolution.
#include <vector>

#include "imagelib/components.h"
#include "raster/image_core.h"

// Paints out small isolated specks of a 1-bit page while keeping dots and strokes of text
// (u = horizontal dpi / 100, at least 2). Painting goes into the image; with a target the
// target then becomes a copy of it (left as it was when nothing is painted). 0 when the image
// is not 1-bit, else 1.
class CSpeckleRemover : public CImageAlgorithm {
 public:
  explicit CSpeckleRemover(CImageCore* image) : CImageAlgorithm(image), finder_(image) {}
  int Run(CImageCore* target) override { return Remove(target); }
  int RunInPlace() override { return Remove(nullptr); }

 private:
  int Remove(CImageCore* target);
  CComponentFinder finder_;
  int unit_ = 2;
};

// Paints paper over solid round blobs of minimum .. maximum pixels (given for 300 dpi) in the
// four border bands (the outer quarters), found in a 1-bit version of the image (block
// threshold for grey and colour). A blob is solid when its middle (a sixth in from each side)
// holds at least `inkRatio` times as much ink as paper. Painting goes into the image; with a
// target the target then becomes a copy of it. 0 when the image is empty, else 1.
class CPunchHoleRemover : public CImageAlgorithm {
 public:
  CPunchHoleRemover(CImageCore* image, int minSize, int maxSize, int inkRatio)
      : CImageAlgorithm(image), minSize_(minSize), maxSize_(maxSize), inkRatio_(inkRatio) {}
  int Run(CImageCore* target) override { return Remove(target); }
  int RunInPlace() override { return Remove(nullptr); }

 private:
  int Remove(CImageCore* target);
  int minSize_, maxSize_, inkRatio_;
};

// The rectangle of a region (cut to the image) that holds its ink: the first and last rows and
// columns with enough ink, inclusive, widened by 4 pixels within the image; (0, 0, 0, 0) when
// no row has enough ink or the result is tiny. Grey and colour regions are judged after the
// transition-histogram threshold; a region that does not come out 1-bit is left as it was.
// 0 when the image is empty, else 1.
class CContentBounds : public CImageAnalyzer {
 public:
  using CImageAnalyzer::CImageAnalyzer;
  // rect: left, top, right (exclusive on input), bottom (exclusive on input); read and written.
  int Find(int* left, int* top, int* right, int* bottom);
  int Analyze(void*) override { return 0; }
  // The ink a scan line of `length` pixels needs to count as content.
  static int LineThreshold(int length);
};

// Whether a page is blank: 1 when it has no ink (or only ink), else 0 when a component is
// larger than `areaLimit` pixels at `referenceDpi` (below 50 means 300) or paper is fewer than
// `ratio` times the ink (the minority colour counting as ink); 1 otherwise.
class CBlankPageTest : public CImageAnalyzer {
 public:
  using CImageAnalyzer::CImageAnalyzer;
  int Test(int referenceDpi, int areaLimit, int ratio);
  int Analyze(void*) override { return 0; }
};

// A 1-bit version of an image: a copy of a 1-bit one, the block threshold of a grey one, of the
// luminance of a colour one. False when none can be made.
bool MakeBitonal(CImageCore& source, CImageCore& work);
