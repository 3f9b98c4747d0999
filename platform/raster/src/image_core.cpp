/*
 * Forwards file access and pixel operations to the imagecodec library and turns its outcomes into
 * the 1 and 0 results the image classes promise. An image owns one codec object and passes itself
 * to it. Loading decodes into a scratch raster first and then moves the pixels across. Each pixel
 * operation builds a short-lived algorithm object bound to the image, which writes into a separate
 * target or, without one, back into the image by way of a temporary copy.
 */
#include "raster/image_core.h"

#include <utility>
#include <vector>

#include "imagecodec/codec.h"
#include "imagecodec/ops.h"

namespace {

std::string Narrow(const std::wstring& path) { return imagecodec::PathFromWide(path); }

// Every operation runs its algorithm into the target when there is one, else in place.
int RunAlgorithm(CImageAlgorithm& algorithm, CImageCore* target) {
  return target ? algorithm.Run(target) : algorithm.RunInPlace();
}

}  // namespace

// ---- codec -------------------------------------------------------------------------------

void CImageFileCodec::Fill(imagecodec::Raster& image, imagecodec::Raster& decoded) {
  // The pixel buffer is moved, not copied, so the caller must not use the pixels of `decoded`
  // afterwards.
  image.Adopt(std::move(decoded.pixels), decoded.width, decoded.height, decoded.bitsPerPixel, decoded.stride);
  image.dpiX = decoded.dpiX;
  image.dpiY = decoded.dpiY;
  image.resolutionFlag = decoded.resolutionFlag;
}

int CImageFileCodec::GetFrameCount(const std::wstring& path) { return imagecodec::FrameCountTraced(Narrow(path)); }

int CImageFileCodec::Probe(const std::wstring&) { return 1; }

int CImageFileCodec::Load(imagecodec::Raster* image, const std::wstring& path, int) {
  if (!image) return 0;
  // Decoding goes into a scratch raster, so a file that fails halfway can't damage the image.
  imagecodec::Raster decoded;
  if (!imagecodec::DecodeFile(Narrow(path), decoded)) return 0;
  Fill(*image, decoded);
  return 1;
}

int CImageFileCodec::Save(imagecodec::Raster* image, const std::wstring& path, unsigned flags) {
  if (!image || image->IsEmpty()) return 0;
  imagecodec::EncodeOptions options;
  // The format is settled before the file is touched, so an unknown ending never reaches the
  // writer.
  if (!imagecodec::EncodingFromFlags(path, image->bitsPerPixel, flags, options)) return 0;
  return imagecodec::SaveFile(*image, Narrow(path), options) ? 1 : 0;
}

int CImageFileCodec::LoadThumbnail(imagecodec::Raster* image, const std::wstring& path, int maxWidth,
                                   int maxHeight) {
  if (!image) return 0;
  imagecodec::Raster thumb;
  if (!imagecodec::LoadThumbnail(Narrow(path), maxWidth, maxHeight, thumb)) return 0;
  // Unlike Fill, this takes over only pixels and sizes, not the resolution found in the thumbnail.
  image->Adopt(std::move(thumb.pixels), thumb.width, thumb.height, thumb.bitsPerPixel, thumb.stride);
  return 1;
}

int CImageFileCodec::GetImageFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel,
                                      int* dpiX, int* dpiY, int) {
  imagecodec::FileInfo info;
  if (!imagecodec::ReadFileInfo(Narrow(path), info)) return 0;
  // Callers may pass null for values they don't need; when the file can't be read, none of the
  // outputs is written.
  if (width) *width = info.width;
  if (height) *height = info.height;
  if (bitsPerPixel) *bitsPerPixel = info.bitsPerPixel;
  if (dpiX) *dpiX = info.dpiX;
  if (dpiY) *dpiY = info.dpiY;
  return 1;
}

// ---- image -------------------------------------------------------------------------------

CImageCore::CImageCore() : CImageCore(std::make_unique<CImageFileCodec>()) {}

CImageCore::CImageCore(std::unique_ptr<CImageFileCodec> codec) : codec_(std::move(codec)) {}

CImageCore::CImageCore(const CImageCore& other) : CImageCore(other, std::make_unique<CImageFileCodec>()) {}

// The base starts as an empty Raster instead of a copy. A source that lost its pixels in a failed
// load may still state 300 x 200; its copy then has 0 x 0.
CImageCore::CImageCore(const CImageCore& other, std::unique_ptr<CImageFileCodec> codec)
    : Raster(), codec_(std::move(codec)) {
  if (!other.IsEmpty()) Raster::CopyFrom(other);
}

CImageCore::~CImageCore() = default;

int CImageCore::Create(int w, int h, int bpp, int dpi) { return Raster::Create(w, h, bpp, dpi) ? 1 : 0; }

int CImageCore::CopyFrom(const CImageCore& source) {
  if (source.IsEmpty()) return 0;
  return Raster::CopyFrom(source) ? 1 : 0;
}

void CImageCore::FinishLoad(const std::wstring& path) {
  fileName_ = path;
  // Only dpiX is tested, but both values are replaced: 600 x 72 stays as it is, while 72 x 600
  // becomes 300 x 300.
  if (dpiX < 75 || dpiX > 1200) dpiX = dpiY = 300;
}

int CImageCore::LoadFile(const std::wstring& path) {
  // The old pixels go first and the codec's result is dropped, so callers learn of a failed load
  // from IsEmpty, not from the return value.
  FreePixels();
  codec_->Load(this, path, 0);
  FinishLoad(path);
  return 0;
}

int CImageCore::SaveFile(const std::wstring& path, unsigned flags) { return codec_->Save(this, path, flags); }

int CImageCore::LoadThumbnail(const std::wstring& path, int maxWidth, int maxHeight) {
  return codec_->LoadThumbnail(this, path, maxWidth, maxHeight);
}

int CImageCore::Rotate(CImageCore* target, int mode, double tangent) {
  CImageRotator rotator(this);
  rotator.SetTangent(tangent);
  rotator.SetMode(mode);
  return RunAlgorithm(rotator, target);
}

int CImageCore::ConvertToGrey(CImageCore* target, int mode) {
  CGreyConversion grey(this);
  grey.SetMode(mode);
  // The algorithm's result is dropped. A caller who must know whether the conversion took place
  // has to look at the image's bitsPerPixel.
  RunAlgorithm(grey, target);
  return 1;
}

int CImageCore::Binarise(CImageCore* target, int method) {
  CBinarization binarization(this);
  binarization.SetMethod(method);
  RunAlgorithm(binarization, target);
  return 1;
}

// ---- operations --------------------------------------------------------------------------

int CImageAlgorithm::RunInPlace() {
  // The source is read from a copy while the result is written into it.
  CImageCore copy(*source_);
  // Run refuses a target equal to source_, so source_ points at the copy during the run and is put
  // back afterwards. When Run declines the work, the image keeps its content.
  CImageCore* const image = source_;
  source_ = &copy;
  Run(image);
  source_ = image;
  return 1;
}

int CImageRotator::Run(CImageCore* target) {
  if (!source_ || !target || target == source_) return 0;
  return imagecodec::Rotate(*source_, *target, mode_, tangent_);
}

int CGreyConversion::Run(CImageCore* target) {
  if (!source_ || !target || target == source_) return 0;
  return imagecodec::ConvertToGrey(*source_, *target, mode_);
}

int CBinarization::Run(CImageCore* target) {
  if (!source_ || !target || target == source_) return 0;
  // The depth is checked before Create, because Create would already replace what the target
  // holds.
  if (source_->IsEmpty() || source_->bitsPerPixel != 8) return 0;
  if (!target->Create(source_->width, source_->height, 1, source_->dpiX)) return 0;
  return imagecodec::Binarise(*source_, *target, method_);
}
