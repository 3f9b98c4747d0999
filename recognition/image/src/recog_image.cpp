#include "recogimage/recog_image.h"

#include <algorithm>
#include <cstring>

#include "imagecodec/codec.h"
#include "imagecodec/ops.h"

namespace {
std::string Narrow(const std::wstring& path) { return imagecodec::PathFromWide(path); }
}  // namespace

// ---- codec -------------------------------------------------------------------------------

int CRecogGdiplusCodec::GetFrameCount(const std::wstring& path) { return imagecodec::FrameCountTraced(Narrow(path)); }

int CRecogGdiplusCodec::Probe(const std::wstring&) { return 1; }

int CRecogGdiplusCodec::Load(CRecogImageCore* image, const std::wstring& path, int) {
  if (!image) return 0;
  imagecodec::Raster decoded;
  if (!imagecodec::DecodeFile(Narrow(path), decoded)) return 0;
  image->Adopt(std::move(decoded.pixels), decoded.width, decoded.height, decoded.bitsPerPixel, decoded.stride);
  image->dpiX = decoded.dpiX;
  image->dpiY = decoded.dpiY;
  image->resolutionFlag = decoded.resolutionFlag;
  return 1;
}

int CRecogGdiplusCodec::Save(CRecogImageCore* image, const std::wstring& path, unsigned flags) {
  if (!image || image->IsEmpty()) return 0;
  imagecodec::EncodeOptions options;
  if (!imagecodec::EncodingFromFlags(path, image->bitsPerPixel, flags, options)) return 0;
  return imagecodec::SaveFile(*image, Narrow(path), options) ? 1 : 0;
}

int CRecogGdiplusCodec::LoadThumbnail(CRecogImageCore* image, const std::wstring& path, int maxWidth, int maxHeight) {
  if (!image) return 0;
  imagecodec::Raster thumb;
  if (!imagecodec::LoadThumbnail(Narrow(path), maxWidth, maxHeight, thumb)) return 0;
  image->Adopt(std::move(thumb.pixels), thumb.width, thumb.height, thumb.bitsPerPixel, thumb.stride);
  return 1;
}

// ---- image -------------------------------------------------------------------------------

CRecogImageCore::CRecogImageCore() : codec_(std::make_unique<CRecogGdiplusCodec>()) {}

CRecogImageCore::CRecogImageCore(const CRecogImageCore& other)
    : Raster(), codec_(std::make_unique<CRecogGdiplusCodec>()) {
  if (!other.IsEmpty()) Raster::CopyFrom(other);
}

CRecogImageCore::~CRecogImageCore() { Raster::FreePixels(); }

int CRecogImageCore::Create(int width, int height, int bitsPerPixel, int dpi) {
  return Raster::Create(width, height, bitsPerPixel, dpi) ? 1 : 0;
}

int CRecogImageCore::CopyFrom(const CRecogImageCore& source) {
  if (source.IsEmpty()) return 0;
  return Raster::CopyFrom(source) ? 1 : 0;
}

int CRecogImageCore::LoadFile(const std::wstring& path) {
  FreePixels();
  codec_->Load(this, path, 0);
  fileName_ = path;
  if (dpiX < 75 || dpiX > 1200) dpiX = dpiY = 300;
  return 0;
}

int CRecogImageCore::SaveFile(const std::wstring& path, unsigned flags) { return codec_->Save(this, path, flags); }

// ---- operations --------------------------------------------------------------------------

int CRotateOperation::Apply(CRecogImage* target) {
  if (!source_ || !target || target == source_) return 0;
  return imagecodec::Rotate(*source_, *target, mode_, tangent_);
}

int CRotateOperation::ApplyInPlace() {
  CRecogImage copy(*source_);
  CRotateOperation(&copy, tangent_, mode_).Apply(source_);
  return 1;
}

int CGreyOperation::Apply(CRecogImage* target) {
  if (!source_ || !target || target == source_) return 0;
  return imagecodec::ConvertToGrey(*source_, *target, mode_);
}

int CGreyOperation::ApplyInPlace() {
  CRecogImage copy(*source_);
  CGreyOperation(&copy, mode_).Apply(source_);
  return 1;
}

int CBinariseOperation::Apply(CRecogImage* target) {
  if (!source_ || !target || target == source_) return 0;
  if (source_->IsEmpty() || source_->bitsPerPixel != 8) return 0;
  if (!target->Create(source_->width, source_->height, 1, source_->dpiX)) return 0;
  return imagecodec::Binarise(*source_, *target, method_);
}

int CBinariseOperation::ApplyInPlace() {
  CRecogImage copy(*source_);
  CBinariseOperation(&copy, method_).Apply(source_);
  return 1;
}

int CInvertOperation::Apply(CRecogImage* target) {
  if (!source_ || source_->IsEmpty()) return 0;
  if (!target || target == source_) return ApplyInPlace();
  imagecodec::InvertRect(*source_, left_, top_, right_, bottom_);
  // The target becomes a copy of the inverted source.
  if (!target->Create(source_->width, source_->height, source_->bitsPerPixel, source_->dpiX)) return 0;
  std::memcpy(target->pixels.data(), source_->pixels.data(), std::min(target->pixels.size(), source_->pixels.size()));
  return 1;
}

int CInvertOperation::ApplyInPlace() {
  if (!source_ || source_->IsEmpty()) return 0;
  imagecodec::InvertRect(*source_, left_, top_, right_, bottom_);
  return 1;
}

void CInkCountOperation::Count(int* black, int* white, int left, int top, int right, int bottom) {
  if (!source_ || !black || !white) return;
  imagecodec::CountInk(*source_, *black, *white, left, top, right, bottom);
}

int CRecogImage::Rotate(CRecogImage* target, int mode, double tangent) {
  CRotateOperation op(this, tangent, mode);
  return target ? op.Apply(target) : op.ApplyInPlace();
}

int CRecogImage::ConvertToGrey(CRecogImage* target, int mode) {
  CGreyOperation op(this, mode);
  if (target) op.Apply(target);
  else op.ApplyInPlace();
  return 1;
}

int CRecogImage::Binarise(CRecogImage* target, int method) {
  CBinariseOperation op(this, method);
  if (target) op.Apply(target);
  else op.ApplyInPlace();
  return 1;
}

int CRecogImage::InvertRect(CRecogImage* target, int left, int top, int right, int bottom) {
  CInvertOperation op(this, left, top, right, bottom);
  return target ? op.Apply(target) : op.ApplyInPlace();
}

int CRecogImage::CountInk(int* black, int* white, int left, int top, int right, int bottom) {
  CInkCountOperation op(this);
  op.Count(black, white, left, top, right, bottom);
  return 1;
}

long CRecogImage::ClearEdgeFrame() { return imagecodec::ClearEdgeFrame(*this); }

double CRecogImage::MeasureSkew() { return imagecodec::MeasureSkew(*this, 3.0, 0.1); }

int CRecogImage::BinarisePhotograph() {
  if (IsEmpty() || bitsPerPixel != 8) return 0;
  CRecogImage grey(*this);
  if (!Create(grey.width, grey.height, 1, grey.dpiX)) return 0;
  return imagecodec::PhotoThreshold(grey, *this);
}

void CRecogImage::Sharpen() { imagecodec::Sharpen(*this); }
