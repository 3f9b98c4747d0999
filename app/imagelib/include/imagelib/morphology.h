#pragma once
// Pixel-level operations of 1-bit images: run morphology with a line element, ink counts and
// the seed fill. Each works on the image it is built on; none has a target image.
#include "raster/image_core.h"

// Dilation, erosion, closing and opening with a horizontal (rows) or vertical (columns) line of
// L pixels, and the removal of long vertical runs. Each returns 0 (nothing done) for an image
// without pixels or not 1-bit, else 1. Dilations and erosions with L <= 1 change nothing.
class CRunMorphology : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Run(CImageCore*) override { return 0; }
  int RunInPlace() override { return 0; }

  // Ink where any pixel of columns j .. j + L - 1 of the row was ink.
  int DilateRows(int length);
  // Ink where all pixels of columns j - L + 1 .. j were ink; columns left of 0 do not count.
  int ErodeRows(int length);
  // Ink where any pixel of rows i .. i + L - 1 of the column was ink.
  int DilateColumns(int length);
  // Ink where all pixels of rows i - L + 1 .. i were ink; rows above 0 do not count.
  int ErodeColumns(int length);
  int CloseRows(int length);
  int OpenRows(int length);
  int CloseColumns(int length);
  int OpenColumns(int length);
  // Every vertical run of ink longer than L pixels becomes paper.
  int RemoveLongColumnRuns(int length);

 private:
  bool Usable() const;
};

// Ink and paper pixels of a 1-bit image (padding bits beyond the width never count). 0, the
// outputs untouched, for an image without pixels or not 1-bit.
class CPixelCounter : public CImageAnalyzer {
 public:
  using CImageAnalyzer::CImageAnalyzer;
  int Count(int* ink, int* paper);
  int Analyze(void*) override { return 0; }
};

// Flood fill from a seed pixel: the 4- or 8-connected region of the seed's value takes the new
// value (0 paper, anything else ink). 0, nothing done, when the image is not 1-bit, the seed is
// outside or already has the value.
class CSeedFill : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Fill(int x, int y, int value, int eightConnected);
  int Run(CImageCore*) override { return 0; }
  int RunInPlace() override { return 0; }
};
