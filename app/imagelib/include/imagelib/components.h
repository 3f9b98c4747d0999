#pragma once
// Connected ink components of 1-bit images and of 8-bit pixel buffers.
//
// Every finder labels 8-connected: pixels touching at a corner belong to one component.
// Components are numbered in the order their first pixel is met scanning rows top to bottom,
// left to right. Rectangles are [left, right) x [top, bottom) unless said otherwise.
#include <cstdint>
#include <vector>

#include "raster/image_core.h"

// One component: its box, its ink pixels, a kind byte (0 new, 7 merged into another record,
// 6 final; callers use other values as marks) and its first pixel in raster order.
struct ComponentRecord {
  int left = 0, top = 0, right = 0, bottom = 0;
  int pixelCount = 0;
  uint8_t kind = 0;
  int startX = 0, startY = 0;
};

// Callbacks see (counter, x, y, user value).
using ComponentPixelCallback = int (*)(int, int, int, int);

// The component engine of the 1-bit page operations.
class CComponentFinder : public CImageAnalyzer {
 public:
  // The search rectangle covers the whole image; no records.
  explicit CComponentFinder(CImageCore* image);

  // Labels the search rectangle (cut to the image), appending one record per component, every
  // kind 6. 0 when the image is empty or not 1-bit, else 1.
  int Label();
  int Analyze(void*) override { return Label(); }
  void Clear() { records_.clear(); }
  // Drops the records whose kind equals `kind`, keeping the order of the rest.
  void RemoveKind(uint8_t kind);

  // Follows the outer contour from (x, y), first moving up to the topmost ink pixel of its
  // column, calling back for every point (counter 0) until it is back at the start. The
  // outermost rows and columns count as paper. 0 when the start is paper, outside or on the
  // outermost rows and columns, or when the walk does not close; 1 otherwise (a lone pixel is
  // its own contour).
  int TraceContour(int x, int y, ComponentPixelCallback callback, int user);
  // Turns the 4- or 8-connected ink through the seed into paper, calling back for every pixel
  // erased (counter 0, 1, 2, ...). 0 when the image is empty or the seed is outside or paper.
  int EraseFrom(int x, int y, int eightConnected, ComponentPixelCallback callback, int user);
  // Erases the component of a record from its first pixel; always 1.
  int EraseComponent(int index);
  // Sets (value non-zero) or clears columns [x0, x1) of a row, cut to the image; 0 when
  // nothing lies inside.
  int SetSpan(int row, int x0, int x1, int value);
  // The least-squares slope of the midline of a thin component (the middle of its contour in
  // every column). 0, the slope untouched, when the start point is outside, on the outermost
  // rows and columns or paper, when the component is thicker than a tenth of its width, when
  // the fit is degenerate or its residual sum divided by (points x intercept) exceeds
  // `maxResidual` (an intercept of 0 fails unless the fit is exact).
  int FitLine(int index, double* slope, double maxResidual);

  const std::vector<ComponentRecord>& Records() const { return records_; }
  std::vector<ComponentRecord>& Records() { return records_; }
  int Count() const { return static_cast<int>(records_.size()); }

  // The search rectangle: columns searchX0 .. searchX1 - 1 of rows searchY0 .. searchY1 - 1.
  int searchX0 = 0, searchY0 = 0, searchX1 = 0, searchY1 = 0;

 private:
  bool InnerInk(int x, int y) const;
  std::vector<ComponentRecord> records_;
};

// The same labelling over a table of packed 1-bit rows, with size tests. The rows are not
// owned; nothing outside the search rectangle is read.
class CRunComponentFinder {
 public:
  CRunComponentFinder(uint8_t* const* rows, int x0, int y0, int x1, int y1)
      : rows_(rows), x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}

  void Clear() { records_.clear(); }
  // Labels as CComponentFinder does; returns the number of records.
  int Label();
  void RemoveKind(uint8_t kind);
  // 1 as soon as a component of more than `limit` ink pixels shows (the records are then
  // cleared), else 0 with the records as labelled, merged ones (kind 7) included.
  int HasComponentOver(int limit);
  // Mode 0: components whose box is narrower and lower than `size` are cleared; mode 1:
  // those whose box is wider or taller. The whole box is painted paper (with any other ink in
  // it) and the record removed. Always 1.
  int RemoveBySize(int size, int mode);
  // Paints columns [left, right) of rows [top, bottom) paper, cut to the search rectangle.
  void ClearBox(int left, int top, int right, int bottom);

  const std::vector<ComponentRecord>& Records() const { return records_; }

 private:
  int LabelWithLimit(long long limit);
  uint8_t* const* rows_;
  int x0_, y0_, x1_, y1_;
  std::vector<ComponentRecord> records_;
};

// Components of one pixel value in an 8-bit buffer (one byte a pixel), with a label per pixel.
class CComponentLabeler {
 public:
  // Box of a component, inclusive on all sides.
  struct Stats {
    uint32_t pixelCount, left, right, top, bottom;
  };

  void SetImage(unsigned width, unsigned height, int stride, unsigned char foreground, unsigned char background,
                unsigned char* pixels);
  // Sets the outermost rows and columns to the background (they are never labelled), numbers
  // the components of the foreground value 1, 2, ... and collects their statistics.
  void Label();
  // Rebuilds the statistics from the labels; the largest and smallest counts are widened,
  // never reset.
  void CollectStatistics();
  // Low byte of the flag 0: components of fewer than `threshold` pixels become background;
  // otherwise those of more. Labels and statistics stay until the next Label.
  void FilterBySize(unsigned threshold, int removeLarger);
  // Components whose (bottom - top) / (right - left) is not at least `minRatio` become
  // background (a single pixel included; a one-column stroke is kept).
  void FilterByShape(float minRatio);

  int ComponentCount() const { return componentCount_; }
  const std::vector<Stats>& Statistics() const { return stats_; }
  const std::vector<int>& Labels() const { return labels_; }
  int Largest() const { return largest_; }
  int Smallest() const { return smallest_; }

 private:
  void EraseWhere(const std::vector<bool>& erase);
  unsigned width_ = 0, height_ = 0;
  int stride_ = 0;
  unsigned char foreground_ = 0, background_ = 0;
  unsigned char* pixels_ = nullptr;
  std::vector<int> labels_;
  std::vector<Stats> stats_;
  int componentCount_ = 0;
  int largest_ = 0;
  int smallest_ = 1000000000;
};
