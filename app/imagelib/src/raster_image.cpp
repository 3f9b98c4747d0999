#include "imagelib/raster_image.h"

#include <algorithm>
#include <cstring>

#include "common/card_image_crypt.h"
#include "imagecodec/codec.h"
#include "plat/textconv.h"

namespace {

std::string Narrow(const std::wstring& path) { return imagecodec::PathFromWide(path); }

// Takes over the decoded pixels and the file's resolution.
void Fill(CRasterImageCore* image, imagecodec::Raster& decoded) {
  image->Adopt(std::move(decoded.pixels), decoded.width, decoded.height, decoded.bitsPerPixel, decoded.stride);
  image->dpiX = decoded.dpiX;
  image->dpiY = decoded.dpiY;
  image->resolutionFlag = decoded.resolutionFlag;
}

}  // namespace

// ---- codec -------------------------------------------------------------------------------

int CGdiplusImageCodec::GetFrameCount(const std::wstring& path) { return imagecodec::FrameCountTraced(Narrow(path)); }

int CGdiplusImageCodec::Probe(const std::wstring&) { return 1; }

int CGdiplusImageCodec::Load(CRasterImageCore* image, const std::wstring& path, int) {
  if (!image) return 0;
  imagecodec::Raster decoded;
  if (!imagecodec::DecodeFile(Narrow(path), decoded)) return 0;
  Fill(image, decoded);
  return 1;
}

int CGdiplusImageCodec::LoadScrambled(CRasterImageCore* image, const std::wstring& path, int) {
  if (!image) return 0;
  std::vector<uint8_t> bytes;
  if (!imagecodec::ReadWholeFile(Narrow(path), bytes)) return 0;
  // A plain JPEG is decoded as it stands; anything else has its head deciphered in memory.
  cardimage::DecipherForLoading(bytes.data(), bytes.size());
  imagecodec::Raster decoded;
  if (!imagecodec::DecodeMemory(bytes.data(), bytes.size(), decoded)) return 0;
  Fill(image, decoded);
  return 1;
}

int CGdiplusImageCodec::Save(CRasterImageCore* image, const std::wstring& path, unsigned flags) {
  if (!image || image->IsEmpty()) return 0;
  imagecodec::EncodeOptions options;
  if (!imagecodec::EncodingFromFlags(path, image->bitsPerPixel, flags, options)) return 0;
  return imagecodec::SaveFile(*image, Narrow(path), options) ? 1 : 0;
}

int CGdiplusImageCodec::LoadThumbnail(CRasterImageCore* image, const std::wstring& path, int maxWidth,
                                      int maxHeight) {
  if (!image) return 0;
  imagecodec::Raster thumb;
  if (!imagecodec::LoadThumbnail(Narrow(path), maxWidth, maxHeight, thumb)) return 0;
  image->Adopt(std::move(thumb.pixels), thumb.width, thumb.height, thumb.bitsPerPixel, thumb.stride);
  return 1;
}

int CGdiplusImageCodec::GetImageFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel,
                                         int* dpiX, int* dpiY, int) {
  imagecodec::FileInfo info;
  if (!imagecodec::ReadFileInfo(Narrow(path), info)) return 0;
  if (width) *width = info.width;
  if (height) *height = info.height;
  if (bitsPerPixel) *bitsPerPixel = info.bitsPerPixel;
  if (dpiX) *dpiX = info.dpiX;
  if (dpiY) *dpiY = info.dpiY;
  return 1;
}

int GetImageFrameCount(const std::wstring& path) {
  CGdiplusImageCodec codec;
  return codec.GetFrameCount(path);
}

int GetImageFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel, int* dpiX, int* dpiY,
                     int reserved) {
  CGdiplusImageCodec codec;
  return codec.GetImageFileInfo(path, width, height, bitsPerPixel, dpiX, dpiY, reserved);
}

// ---- image -------------------------------------------------------------------------------

CRasterImageCore::CRasterImageCore() : codec_(std::make_unique<CGdiplusImageCodec>()) {}

CRasterImageCore::CRasterImageCore(const CRasterImageCore& other)
    : Raster(), codec_(std::make_unique<CGdiplusImageCodec>()) {
  if (!other.IsEmpty()) Raster::CopyFrom(other);
}

CRasterImageCore::~CRasterImageCore() { Raster::FreePixels(); }

int CRasterImageCore::Create(int width, int height, int bitsPerPixel, int dpi) {
  return Raster::Create(width, height, bitsPerPixel, dpi) ? 1 : 0;
}

int CRasterImageCore::CopyFrom(const CRasterImageCore& source) {
  if (source.IsEmpty()) return 0;
  return Raster::CopyFrom(source) ? 1 : 0;
}

void CRasterImageCore::ApplyResolutionRule() {
  if (dpiX < 75 || dpiX > 1200) dpiX = dpiY = 300;
}

int CRasterImageCore::LoadFile(const std::wstring& path) {
  FreePixels();
  codec_->Load(this, path, 0);
  fileName_ = path;
  ApplyResolutionRule();
  return 0;
}

int CRasterImageCore::LoadFile(const char* path) {
  if (!path) {
    FreePixels();
    fileName_.clear();
    ApplyResolutionRule();
    return 0;
  }
  return LoadFile(plat::Utf8ToWide(path));
}

int CRasterImageCore::LoadStoredFile(const std::wstring& path) {
  FreePixels();
  codec_->LoadScrambled(this, path, 0);
  fileName_ = path;
  ApplyResolutionRule();
  return 0;
}

int CRasterImageCore::SaveFile(const std::wstring& path, unsigned flags) { return codec_->Save(this, path, flags); }

int CRasterImageCore::SaveFile(const char* path, unsigned flags) {
  if (!path) return 0;
  return SaveFile(plat::Utf8ToWide(path), flags);
}

int CRasterImageCore::LoadThumbnail(const std::wstring& path, int maxWidth, int maxHeight) {
  return codec_->LoadThumbnail(this, path, maxWidth, maxHeight);
}

int CRasterImageCore::CopyRegion(const CRasterImageCore& source, const std::vector<RegionRect>& region) {
  if (source.IsEmpty() || region.empty()) return 0;
  RegionRect box{region[0].left, region[0].top, region[0].right, region[0].bottom};
  for (const auto& r : region) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  // The box is cut to the source so that nothing is read outside it.
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  box.right = std::min(box.right, source.width);
  box.bottom = std::min(box.bottom, source.height);
  if (box.right - box.left <= 1 || box.bottom - box.top <= 1) return 0;
  const int bpp = source.bitsPerPixel;
  const int h = box.bottom - box.top;
  const int w = bpp == 1 ? (box.right / 8 - box.left / 8) * 8 + 8 : box.right - box.left;
  if (!Create(w, h, bpp, source.dpiX)) return 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.Row(box.top + y);
    uint8_t* d = Row(y);
    if (bpp == 1) {
      const int first = box.left / 8, last = std::min((box.right - 1) / 8, (source.width + 7) / 8 - 1);
      std::memcpy(d, s + first, static_cast<size_t>(last - first + 1));
      // Bits left of the box in the first byte and right of it in the last byte are cleared.
      d[0] &= static_cast<uint8_t>(0xFF >> (box.left % 8));
      const int endBit = box.right - first * 8;  // bits of the copy inside the box end here
      for (int x = endBit; x < (last - first + 1) * 8; ++x) d[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    } else {
      const int n = bpp / 8;
      std::memcpy(d, s + static_cast<size_t>(box.left) * n, static_cast<size_t>(w) * n);
    }
  }
  if (region.size() > 1) {
    auto inside = [&](int x, int y) {
      for (const auto& r : region)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
      return false;
    };
    const int x0 = bpp == 1 ? (box.left / 8) * 8 : box.left;
    for (int y = 0; y < h; ++y) {
      uint8_t* d = Row(y);
      for (int x = 0; x < w; ++x) {
        if (inside(x0 + x, box.top + y)) continue;
        if (bpp == 1) d[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        else if (bpp == 8) d[x] = 255;
        else d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = 255;
      }
    }
  }
  return 1;
}

void CRasterImageCore::Downscale(CRasterImageCore& target, int factor) const {
  if (IsEmpty() || factor < 1 || &target == this) return;
  const int tw = width / factor, th = height / factor;
  const int tb = bitsPerPixel == 1 ? 8 : bitsPerPixel;
  if (!target.Create(tw, th, tb, dpiX)) return;
  const int area = factor * factor;
  for (int r = 0; r < th; ++r) {
    uint8_t* d = target.Row(r);
    for (int c = 0; c < tw; ++c) {
      if (bitsPerPixel == 1) {
        int black = 0;
        for (int y = r * factor; y < r * factor + factor; ++y)
          for (int x = c * factor; x < c * factor + factor; ++x) black += imagecodec::InkAt(Row(y), x);
        d[c] = static_cast<uint8_t>(255 - (255 / area) * black);
      } else {
        const int n = bitsPerPixel / 8;
        for (int k = 0; k < n; ++k) {
          int sum = 0;
          for (int y = r * factor; y < r * factor + factor; ++y)
            for (int x = c * factor; x < c * factor + factor; ++x) sum += Row(y)[x * n + k];
          d[c * n + k] = static_cast<uint8_t>(sum / area);
        }
      }
    }
  }
}

// ---- operations --------------------------------------------------------------------------

int CImageRotator::Run(CRasterImage* target) {
  if (!source_ || !target || target == source_) return 0;
  return imagecodec::Rotate(*source_, *target, mode_, tangent_);
}

int CImageRotator::RunInPlace() {
  CRasterImage copy(*source_);
  CImageRotator rotator(&copy);
  rotator.SetMode(mode_);
  rotator.SetTangent(tangent_);
  rotator.Run(source_);
  return 1;
}

int CGreyConversion::Run(CRasterImage* target) {
  if (!source_ || !target || target == source_) return 0;
  return imagecodec::ConvertToGrey(*source_, *target, mode_);
}

int CGreyConversion::RunInPlace() {
  CRasterImage copy(*source_);
  CGreyConversion grey(&copy);
  grey.SetMode(mode_);
  grey.Run(source_);
  return 1;
}

int CBinarization::Run(CRasterImage* target) {
  if (!source_ || !target || target == source_) return 0;
  if (source_->IsEmpty() || source_->bitsPerPixel != 8) return 0;
  if (!target->Create(source_->width, source_->height, 1, source_->dpiX)) return 0;
  switch (method_) {
    case 3:
    case 4: return 1;
    case 6: return imagecodec::BlockThreshold(*source_, *target);
    default: return 0;  // other methods leave the page blank
  }
}

int CBinarization::RunInPlace() {
  CRasterImage copy(*source_);
  CBinarization binarization(&copy);
  binarization.SetMethod(method_);
  binarization.Run(source_);
  return 1;
}

int CRasterImage::Rotate(CRasterImage* target, int mode, double tangent) {
  CImageRotator rotator(this);
  rotator.SetTangent(tangent);
  rotator.SetMode(mode);
  return target ? rotator.Run(target) : rotator.RunInPlace();
}

int CRasterImage::ConvertToGrey(CRasterImage* target, int mode) {
  CGreyConversion grey(this);
  grey.SetMode(mode);
  if (target) grey.Run(target);
  else grey.RunInPlace();
  return 1;
}

int CRasterImage::Binarize(CRasterImage* target, int method) {
  CBinarization binarization(this);
  binarization.SetMethod(method);
  if (target) binarization.Run(target);
  else binarization.RunInPlace();
  return 1;
}
