#pragma once
// Removing the dark frame a scanner leaves around a 1-bit page.
#include <vector>

#include "raster/image_core.h"

// Votes of points for straight lines x cos(theta) + y sin(theta) = distance.
class CHoughAccumulator {
 public:
  virtual ~CHoughAccumulator() = default;
  // `angles` angles from smallest to largest; `bins` distance bins over -maxDistance ..
  // maxDistance, or with 0 bins of 1 pixel.
  void Setup(int angles, int bins, double maxDistance, double smallest, double largest);
  // One vote for every line through (x, y); a distance outside the table is not counted.
  void Vote(int x, int y);
  // The line with the most votes (a later one wins a tie); returns its votes.
  int FindPeak(double* angle, double* distance) const;

 private:
  int angles_ = 0, bins_ = 0;
  double smallest_ = 0, step_ = 0, binSize_ = 1;
  std::vector<double> cos_, sin_;
  std::vector<uint32_t> votes_;  // bins_ rows of angles_ counters
};

// With a target the page is cut out inside the first ring (walking inward) that is almost
// free of ink. In place the page is cleaned: the inner edge of the frame on each side is found
// by a line vote, everything outside it is painted paper, components touching the edges are
// erased and dense bands along the edges cleared; a blank page is left alone. Both answer 0
// (nothing done) for a source that is not a 1-bit image with pixels, else 1.
class CBorderRemoval : public CImageAlgorithm {
 public:
  explicit CBorderRemoval(CImageCore* source);
  int Run(CImageCore* target) override { return CutFrame(target); }
  int RunInPlace() override { return CleanBorders(); }

  int CutFrame(CImageCore* target);
  int CleanBorders();
  // Sides: 0 top, 1 right, 2 bottom, 3 left.
  void FindBorderLine(int side);
  // Paints paper everything outside the side's line through intercepts a (at the start) and b
  // (at the end), inside the image.
  void ClearOutside(int side, int a, int b);
  // Whether a box lies within `distance` of the side's line.
  bool NearBorder(int left, int top, int right, int bottom, int side, int distance) const;
  void RemoveBorderComponents();
  void ClearMargins();
  void ClearCorners();
  // The line of a side: y at x = 0 and at x = width - 1 (top, bottom), x at y = 0 and at
  // y = height - 1 (right, left).
  int Intercept(int side, int end) const { return lines_[side][end]; }

 private:
  bool Usable() const;
  int lines_[4][2];
};
