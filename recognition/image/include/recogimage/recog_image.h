#pragma once
// The recognition front end's raster image, shared by the front end library and the
// Japanese/Korean recognition program.
//
// CRecogImageCore holds the pixels (the shared imagecodec::Raster: rows, pixels, width,
// height, bitsPerPixel, stride, dpiX, dpiY), the name of the file loaded last and the codec;
// CRecogImage adds the operations, each carried out by one operation object.
#include <memory>
#include <string>

#include "imagecodec/raster.h"

class CRecogImageCore;
class CRecogImage;

class CRecogImageCodec {
 public:
  virtual ~CRecogImageCodec() = default;
  virtual int GetFrameCount(const std::wstring& path) = 0;
  virtual int Probe(const std::wstring& path) = 0;
  virtual int Load(CRecogImageCore* image, const std::wstring& path, int flags) = 0;
  virtual int Save(CRecogImageCore* image, const std::wstring& path, unsigned flags) = 0;
  virtual int LoadThumbnail(CRecogImageCore*, const std::wstring&, int, int) { return 0; }
};

class CRecogGdiplusCodec : public CRecogImageCodec {
 public:
  int GetFrameCount(const std::wstring& path) override;
  int Probe(const std::wstring& path) override;
  int Load(CRecogImageCore* image, const std::wstring& path, int flags) override;
  // 1 when written; 0 for an empty image, a path without a known ending or a failed write.
  int Save(CRecogImageCore* image, const std::wstring& path, unsigned flags) override;
  int LoadThumbnail(CRecogImageCore* image, const std::wstring& path, int maxWidth, int maxHeight) override;
};

class CRecogImageCore : public imagecodec::Raster {
 public:
  CRecogImageCore();
  CRecogImageCore(const CRecogImageCore& other);
  CRecogImageCore& operator=(const CRecogImageCore&) = delete;
  ~CRecogImageCore() override;

  bool IsEmpty() const { return Raster::IsEmpty(); }
  void FreePixels() { Raster::FreePixels(); }
  int Create(int width, int height, int bitsPerPixel, int dpi);
  int CopyFrom(const CRecogImageCore& source);
  // Always 0: a failed load leaves the image empty. The path is kept whole.
  int LoadFile(const std::wstring& path);
  // 1 when the file was written, else 0.
  int SaveFile(const std::wstring& path, unsigned flags);

  const std::wstring& FileName() const { return fileName_; }
  CRecogImageCodec* Codec() const { return codec_.get(); }

 private:
  std::wstring fileName_;
  std::unique_ptr<CRecogImageCodec> codec_;
};

// ---- operations --------------------------------------------------------------------------

class CImageOperation {
 public:
  explicit CImageOperation(CRecogImage* source) : source_(source) {}
  virtual ~CImageOperation() = default;
  virtual int Apply(CRecogImage* target) = 0;
  virtual int ApplyInPlace() = 0;

 protected:
  CRecogImage* source_;
};

class CRotateOperation : public CImageOperation {
 public:
  CRotateOperation(CRecogImage* source, double tangent, int mode)
      : CImageOperation(source), tangent_(tangent), mode_(mode) {}
  int Apply(CRecogImage* target) override;
  int ApplyInPlace() override;

 private:
  double tangent_;
  int mode_;
};

class CGreyOperation : public CImageOperation {
 public:
  CGreyOperation(CRecogImage* source, int mode) : CImageOperation(source), mode_(mode) {}
  int Apply(CRecogImage* target) override;
  int ApplyInPlace() override;

 private:
  int mode_;
};

class CBinariseOperation : public CImageOperation {
 public:
  CBinariseOperation(CRecogImage* source, int method) : CImageOperation(source), method_(method) {}
  int Apply(CRecogImage* target) override;
  int ApplyInPlace() override;

 private:
  int method_;
};

class CInvertOperation : public CImageOperation {
 public:
  CInvertOperation(CRecogImage* source, int left, int top, int right, int bottom)
      : CImageOperation(source), left_(left), top_(top), right_(right), bottom_(bottom) {}
  int Apply(CRecogImage* target) override;
  int ApplyInPlace() override;

 private:
  int left_, top_, right_, bottom_;
};

class CInkCountOperation : public CImageOperation {
 public:
  using CImageOperation::CImageOperation;
  int Apply(CRecogImage*) override { return 0; }
  int ApplyInPlace() override { return 0; }
  void Count(int* black, int* white, int left, int top, int right, int bottom);
};

class CRecogImage : public CRecogImageCore {
 public:
  CRecogImage() = default;
  CRecogImage(const CRecogImage& other) = default;

  // Null target: in place (always 1). With a target: 1 done, 0 for an empty source or a
  // target that cannot be created.
  int Rotate(CRecogImage* target, int mode, double tangent);
  // 24-bit to 8-bit grey by mode; always 1.
  int ConvertToGrey(CRecogImage* target, int mode);
  // 8-bit grey to 1 bit: method 6 block threshold, 3 and 4 a blank page; always 1.
  int Binarise(CRecogImage* target, int method);
  // Inverts [left, right) x [top, bottom), cut to the image; all four 0: the whole image.
  // 1 done, 0 for an empty source.
  int InvertRect(CRecogImage* target, int left, int top, int right, int bottom);
  // Adds the ink pixels of the rectangle to *black and sets *white to the rest; always 1.
  int CountInk(int* black, int* white, int left, int top, int right, int bottom);
  // 8-bit grey to 1 bit in place with the block threshold suited to a photographed card
  // (small, blurred text); 0 when the image is not grey or memory is short.
  int BinarisePhotograph();
  // 8-bit grey only: unsharp masking in place, for dense strokes that blur has run together.
  void Sharpen();
  // 1-bit only: makes paper of the dark frame that a desk leaves around a photographed card;
  // the number of pixels cleared.
  long ClearEdgeFrame();
  // 1-bit only: the slope of the text lines in degrees, anticlockwise positive, within
  // +-3 degrees in tenths; 0 when there is none to speak of.
  double MeasureSkew();
};
