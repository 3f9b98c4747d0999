/*
 * Applies imagecodec's pixel routines to an image's own pixels. Inversion and ink counting go
 * through short-lived operation objects that point back at the image, while the other methods call
 * the routines directly. The int results are 1 for done and 0 for refused or failed.
 */
#include "recogimage/recog_image.h"

#include <algorithm>
#include <cstring>

#include "imagecodec/ops.h"

// ---- operations --------------------------------------------------------------------------

int CInvertOperation::Run(CImageCore* target) {
  if (!source_ || source_->IsEmpty()) return 0;
  // Create on the source itself would run before the copy, so an aliased target is inverted in
  // place instead.
  if (!target || target == source_) return RunInPlace();
  // The source is changed too, and stays inverted even if creating the target then fails.
  imagecodec::InvertRect(*source_, left_, top_, right_, bottom_);
  // The target becomes a copy of the inverted source.
  if (!target->Create(source_->width, source_->height, source_->bitsPerPixel, source_->dpiX)) return 0;
  std::memcpy(target->pixels.data(), source_->pixels.data(), std::min(target->pixels.size(), source_->pixels.size()));
  return 1;
}

int CInvertOperation::RunInPlace() {
  if (!source_ || source_->IsEmpty()) return 0;
  imagecodec::InvertRect(*source_, left_, top_, right_, bottom_);
  return 1;
}

void CInkCountOperation::Count(int* black, int* white, int left, int top, int right, int bottom) {
  if (!source_ || !black || !white) return;
  imagecodec::CountInk(*source_, *black, *white, left, top, right, bottom);
}

int CRecogImage::InvertRect(CImageCore* target, int left, int top, int right, int bottom) {
  CInvertOperation op(this, left, top, right, bottom);
  return target ? op.Run(target) : op.RunInPlace();
}

int CRecogImage::CountInk(int* black, int* white, int left, int top, int right, int bottom) {
  CInkCountOperation op(this);
  op.Count(black, white, left, top, right, bottom);
  return 1;
}

long CRecogImage::ClearEdgeFrame() { return imagecodec::ClearEdgeFrame(*this); }

double CRecogImage::MeasureSkew() { return imagecodec::MeasureSkew(*this, 3.0, 0.1); }

int CRecogImage::BinarisePhotograph(bool darkPaper) {
  if (IsEmpty() || bitsPerPixel != 8) return 0;
  // The grey pixels are copied first because Create below turns this same image into the 1-bit
  // result.
  CImageCore grey(*this);
  if (darkPaper) imagecodec::InvertRect(grey, 0, 0, 0, 0);
  if (!Create(grey.width, grey.height, 1, grey.dpiX)) return 0;
  if (!imagecodec::PhotoThreshold(grey, *this)) return 0;
  // Undoes the earlier inversion, so dark paper comes out dark again in the 1-bit image.
  if (darkPaper) imagecodec::InvertRect(*this, 0, 0, 0, 0);
  return 1;
}

void CRecogImage::Sharpen() { imagecodec::Sharpen(*this); }
