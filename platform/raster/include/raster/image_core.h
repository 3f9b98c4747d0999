#pragma once
// The raster image core shared by the main program's image (CRasterImage) and the recognition
// front end's (CRecogImage).
//
// CImageCore holds the pixels (the shared imagecodec::Raster: rows, pixels, width, height,
// bitsPerPixel, stride, resolutionFlag, dpiX, dpiY), the name of the file loaded last and the
// codec, and offers the operations both image classes have: turns, grey conversion and
// binarisation, each run by one algorithm object. The two image classes derive from it and add
// only what is their own.
#include <memory>
#include <string>

#include "imagecodec/raster.h"

class CImageCore;

// Moves pixels between an image and files through the program's one image codec. Every
// operation works on the image it is given. A refined codec may take over Load and Save (the
// image library's TIFF-only codec does); the image reaches them through this class.
class CImageFileCodec {
 public:
  virtual ~CImageFileCodec() = default;
  // Frames of the file's first frame dimension (the three trace lines are written to standard
  // output); 0 when the file cannot be read.
  int GetFrameCount(const std::wstring& path);
  int Probe(const std::wstring& path);
  // 1 when the file decoded: the image takes its pixels and resolution. 0 otherwise, the image
  // left as it was.
  virtual int Load(imagecodec::Raster* image, const std::wstring& path, int reserved);
  // 1 when written; 0 for an empty image, a path without a known ending ("jpg", "tif", "bmp",
  // "gif") or a file that could not be written (the old file is then left as it was).
  virtual int Save(imagecodec::Raster* image, const std::wstring& path, unsigned flags);
  // The picture reduced into maxWidth x maxHeight (24-bit); the image's resolution is kept.
  // 1 when done, 0 when the file cannot be decoded.
  int LoadThumbnail(imagecodec::Raster* image, const std::wstring& path, int maxWidth, int maxHeight);
  // Width, height, depth (1, 8 or 24) and resolution of a file; 1 when read, else 0.
  int GetImageFileInfo(const std::wstring& path, int* width, int* height, int* bitsPerPixel, int* dpiX,
                       int* dpiY, int reserved);

 protected:
  // The image takes over the decoded pixels and the file's resolution.
  static void Fill(imagecodec::Raster& image, imagecodec::Raster& decoded);
};

class CImageCore : public imagecodec::Raster {
 public:
  CImageCore();
  // A copy of the pixels made by Create with the source's dpiX (so dpiY follows dpiX and the
  // resolution flag is 0), an empty file name and a codec of its own. The copy of an empty
  // image is empty with zero sizes.
  CImageCore(const CImageCore& other);
  CImageCore& operator=(const CImageCore&) = delete;
  ~CImageCore() override;

  // 1 when created, 0 for an unsupported depth or short memory (see Raster::Create).
  int Create(int w, int h, int bpp, int dpi);
  // 0 for an empty source (this image is then left as it was), else 1 when copied.
  int CopyFrom(const CImageCore& source);

  // Loads a picture. Always 0: a failed load leaves the image empty (sizes kept). The path is
  // kept whole as the file name; a resolution outside 75..1200 dpi becomes 300 x 300.
  int LoadFile(const std::wstring& path);
  // 1 when the file was written, 0 otherwise (see CImageFileCodec::Save).
  int SaveFile(const std::wstring& path, unsigned flags);
  int LoadThumbnail(const std::wstring& path, int maxWidth, int maxHeight);

  // Modes 1 (quarter turn clockwise), 2 (anticlockwise), 3 (half turn); other modes turn by
  // the angle of `tangent`, bits 8-15 selecting the background. Null target: in place, always
  // 1. With a target: 1 done, 0 for an empty source or a target that cannot be created.
  int Rotate(CImageCore* target, int mode, double tangent);
  // 24-bit to 8-bit grey by mode (0 luminance); anything else leaves the target (or this
  // image) as it was. Always 1.
  int ConvertToGrey(CImageCore* target, int mode);
  // 8-bit grey to 1 bit by method (imagecodec::Binarise: 6 the block threshold, 3 and 4 a
  // blank page); a source that is not 8-bit leaves the target as it was. Always 1.
  int Binarise(CImageCore* target, int method);

  const std::wstring& FileName() const { return fileName_; }
  CImageFileCodec* Codec() const { return codec_.get(); }

 protected:
  // An image whose codec is a refinement of the plain one.
  explicit CImageCore(std::unique_ptr<CImageFileCodec> codec);
  CImageCore(const CImageCore& other, std::unique_ptr<CImageFileCodec> codec);
  // What every load ends with: the path becomes the file name and the resolution rule applies.
  void FinishLoad(const std::wstring& path);

 private:
  std::wstring fileName_;
  std::unique_ptr<CImageFileCodec> codec_;
};

// ---- algorithm bases ---------------------------------------------------------------------

// An operation that produces an image. Run writes into the target (never the source);
// RunInPlace makes the source the result: by default it runs the operation from a copy of the
// source into the source and returns 1 whatever Run returned.
class CImageAlgorithm {
 public:
  explicit CImageAlgorithm(CImageCore* source) : source_(source) {}
  virtual ~CImageAlgorithm() = default;
  virtual int Run(CImageCore* target) = 0;
  virtual int RunInPlace();

 protected:
  CImageCore* source_;
};

// An operation that measures an image into a caller-owned result.
class CImageAnalyzer {
 public:
  explicit CImageAnalyzer(CImageCore* source) : source_(source) {}
  virtual ~CImageAnalyzer() = default;
  virtual int Analyze(void* result) = 0;

 protected:
  CImageCore* source_;
};

class CImageRotator : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  void SetTangent(double tangent) { tangent_ = tangent; }
  void SetMode(int mode) { mode_ = mode; }
  int Run(CImageCore* target) override;

 private:
  double tangent_ = 0.0;
  int mode_ = 0;
};

class CGreyConversion : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  void SetMode(int mode) { mode_ = mode; }
  int Run(CImageCore* target) override;

 private:
  int mode_ = 0;
};

class CBinarization : public CImageAlgorithm {
 public:
  using CImageAlgorithm::CImageAlgorithm;
  void SetMethod(int method) { method_ = method; }
  int Run(CImageCore* target) override;

 private:
  int method_ = 0;
};
