#pragma once
// The recognition front end's raster image.
//
// The pixels, the file name, loading, saving, the turns, the grey conversion and the
// binarisation come from the shared raster image core (CImageCore); CRecogImage adds the
// operations of its own: inverting a rectangle, counting ink and the photograph operations.
#include "raster/image_core.h"

class CRecogImage;

// ---- operations --------------------------------------------------------------------------

class CInvertOperation : public CImageAlgorithm {
 public:
  CInvertOperation(CImageCore* source, int left, int top, int right, int bottom)
      : CImageAlgorithm(source), left_(left), top_(top), right_(right), bottom_(bottom) {}
  // Inverts the source; the target becomes a copy of the inverted source.
  int Run(CImageCore* target) override;
  // Inverts the source directly, without a copy.
  int RunInPlace() override;

 private:
  int left_, top_, right_, bottom_;
};

class CInkCountOperation : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  int Run(CImageCore*) override { return 0; }
  int RunInPlace() override { return 0; }
  void Count(int* black, int* white, int left, int top, int right, int bottom);
};

class CRecogImage : public CImageCore {
 public:
  CRecogImage() = default;
  CRecogImage(const CRecogImage& other) = default;

  // Inverts [left, right) x [top, bottom), cut to the image; all four 0: the whole image.
  // 1 done, 0 for an empty source.
  int InvertRect(CImageCore* target, int left, int top, int right, int bottom);
  // Adds the ink pixels of the rectangle to *black and sets *white to the rest; always 1.
  int CountInk(int* black, int* white, int left, int top, int right, int bottom);
  // 8-bit grey to 1 bit in place with the block threshold suited to a photographed card
  // (small, blurred text); 0 when the image is not grey or memory is short. The threshold
  // takes a block without contrast for paper; with `darkPaper` (light type on a dark card)
  // such a block stays dark, so the card comes out as one even dark ground with light type.
  int BinarisePhotograph(bool darkPaper = false);
  // 8-bit grey only: unsharp masking in place, for dense strokes that blur has run together.
  void Sharpen();
  // 1-bit only: makes paper of the dark frame that a desk leaves around a photographed card;
  // the number of pixels cleared.
  long ClearEdgeFrame();
  // 1-bit only: the slope of the text lines in degrees, anticlockwise positive, within
  // +-3 degrees in tenths; 0 when there is none to speak of.
  double MeasureSkew();
};
