#pragma once
// The raster image of the main program and its codec.
//
// CRasterImageCore holds the pixels (the shared imagecodec::Raster: rows, pixels, width,
// height, bitsPerPixel, stride, resolutionFlag, dpiX, dpiY), the name of the file loaded last
// and the codec; CRasterImage adds the image operations, each run by one algorithm object.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imagecodec/ops.h"
#include "imagecodec/raster.h"

class CRasterImageCore;
class CRasterImage;

// Moves pixels between an image and files. Every operation works on the image it is given.
class CImageCodec {
 public:
  virtual ~CImageCodec() = default;
  virtual int GetFrameCount(const std::wstring& path) = 0;
  virtual int Probe(const std::wstring& path) = 0;
  virtual int Load(CRasterImageCore* image, const std::wstring& path, int reserved) = 0;
  // Reads a stored card image that may be scrambled; the file itself is never changed.
  virtual int LoadScrambled(CRasterImageCore* image, const std::wstring& path, int reserved) = 0;
  virtual int Save(CRasterImageCore* image, const std::wstring& path, unsigned flags) = 0;
  virtual int LoadThumbnail(CRasterImageCore*, const std::wstring&, int, int) { return 0; }
};

// The codec of every image: the program's one image codec (imagecodec).
class CGdiplusImageCodec : public CImageCodec {
 public:
  int GetFrameCount(const std::wstring& path) override;
  int Probe(const std::wstring& path) override;
  int Load(CRasterImageCore* image, const std::wstring& path, int reserved) override;
  int LoadScrambled(CRasterImageCore* image, const std::wstring& path, int reserved) override;
  // 1 when written; 0 for an empty image, a path without a known ending ("jpg", "tif", "bmp",
  // "gif") or a file that could not be written (the old file is then left as it was).
  int Save(CRasterImageCore* image, const std::wstring& path, unsigned flags) override;
  int LoadThumbnail(CRasterImageCore* image, const std::wstring& path, int maxWidth, int maxHeight) override;
  // Width, height, depth (1, 8 or 24) and resolution of a file; 1 when read, else 0.
  int GetImageFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel, int* dpiX,
                       int* dpiY, int reserved);
};

// A rectangle of a region; right and bottom exclusive.
struct RegionRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class CRasterImageCore : public imagecodec::Raster {
 public:
  CRasterImageCore();
  CRasterImageCore(const CRasterImageCore& other);
  CRasterImageCore& operator=(const CRasterImageCore&) = delete;
  ~CRasterImageCore() override;

  bool IsEmpty() const { return Raster::IsEmpty(); }
  int Create(int width, int height, int bitsPerPixel, int dpi);
  int CopyFrom(const CRasterImageCore& source);
  void FreePixels() { Raster::FreePixels(); }

  // Load a plain picture / a stored card image (scrambled or plain). Always 0: a failed load
  // leaves the image empty. The path is kept whole as the file name.
  int LoadFile(const std::wstring& path);
  int LoadFile(const char* path);  // UTF-8; null loads nothing
  int LoadStoredFile(const std::wstring& path);
  // 1 when the file was written, 0 otherwise (see CGdiplusImageCodec::Save).
  int SaveFile(const std::wstring& path, unsigned flags);
  int SaveFile(const char* path, unsigned flags);
  int LoadThumbnail(const std::wstring& path, int maxWidth, int maxHeight);

  // Paints the whole image into (x, y, width, height) of a 24-bit canvas; -1 when empty.
  int Draw(imagecodec::Raster& canvas, int x, int y, int width, int height) const;
  // Paints the source rectangle [left, right) x [top, bottom) into the destination; a 1-bit
  // image in the two colours (bits 16-23 red, 8-15 blue, 0-7 green of each word).
  int DrawRect(imagecodec::Raster& canvas, int x, int y, int width, int height, int left, int top, int right,
               int bottom, unsigned colour0, unsigned colour1) const;

  // This image becomes the part of `source` inside the region (a list of rectangles).
  int CopyRegion(const CRasterImageCore& source, const std::vector<RegionRect>& region);
  // The target becomes this image reduced by `factor` in both directions (block averages).
  void Downscale(CRasterImageCore& target, int factor) const;

  const std::wstring& FileName() const { return fileName_; }
  CImageCodec* Codec() const { return codec_.get(); }

 private:
  void ApplyResolutionRule();

  std::wstring fileName_;
  std::unique_ptr<CImageCodec> codec_;
};

// Frames of the file's first frame dimension.
int GetImageFrameCount(const std::wstring& path);
int GetImageFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel, int* dpiX, int* dpiY,
                     int reserved);

// ---- algorithm bases ---------------------------------------------------------------------

// An operation that produces an image. Run writes into the target (never the source);
// RunInPlace makes the source the result.
class CImageAlgorithm {
 public:
  explicit CImageAlgorithm(CRasterImage* source) : source_(source) {}
  virtual ~CImageAlgorithm() = default;
  virtual int Run(CRasterImage* target) = 0;
  virtual int RunInPlace() = 0;

 protected:
  CRasterImage* source_;
};

// An operation that measures an image into a caller-owned result.
class CImageAnalyzer {
 public:
  explicit CImageAnalyzer(CRasterImage* source) : source_(source) {}
  virtual ~CImageAnalyzer() = default;
  virtual int Analyze(void* result) = 0;

 protected:
  CRasterImage* source_;
};

class CImageRotator : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  void SetTangent(double tangent) { tangent_ = tangent; }
  void SetMode(int mode) { mode_ = mode; }
  int Run(CRasterImage* target) override;
  int RunInPlace() override;

 private:
  double tangent_ = 0.0;
  int mode_ = 0;
};

class CGreyConversion : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  void SetMode(int mode) { mode_ = mode; }
  int Run(CRasterImage* target) override;
  int RunInPlace() override;

 private:
  int mode_ = 0;
};

class CBinarization : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  void SetMethod(int method) { method_ = method; }
  int Run(CRasterImage* target) override;
  int RunInPlace() override;

 private:
  int method_ = 0;
};

class CRasterImage : public CRasterImageCore {
 public:
  CRasterImage() = default;
  CRasterImage(const CRasterImage& other) = default;

  // Modes 1 (quarter turn clockwise), 2 (anticlockwise), 3 (half turn); other modes turn by
  // the angle of `tangent`, bits 8-15 selecting the background. Null target: in place.
  int Rotate(CRasterImage* target, int mode, double tangent);
  // 24-bit to 8-bit grey by mode (0 luminance). Always 1.
  int ConvertToGrey(CRasterImage* target, int mode);
  // 8-bit grey to 1 bit: method 6 block threshold; 3 and 4 give a blank page. Always 1.
  int Binarize(CRasterImage* target, int method);
};
