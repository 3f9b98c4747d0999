#pragma once
// Two of the line model's layers done faster than OpenCV 4.6 does them on one core.
// - Hard swish, x * min(max(x / 6 + 1/2, 0), 1), after about half of the model's layers: OpenCV
//   computes it one value at a time with a branch per value, which on a line's values cost about
//   a quarter of the model's time; this one gives the same values without branches, several at
//   a time.
// - The depthwise 5 x 5 convolutions: OpenCV has a fast path for 3 x 3 kernels only; this one
//   runs the 5 x 5 kernel directly, several columns at a time.
// - The last product, from each frame's 120 features to its 6,625 class scores: OpenCV takes a
//   dot product for every score; this one keeps blocks of the weights in the cache and uses
//   fused multiply-adds (same values to float rounding).
#include <cstddef>
#include <vector>

namespace neuralocr {

// Writes hard swish of src[0 .. n), times `scale` plus `shift`, to dst[0 .. n), each value exactly
// as OpenCV's own hard swish layer followed by its layers for a product and a sum by one number
// computes it. dst may be src; otherwise the two must not overlap.
void HardSwish(const float* src, float* dst, size_t n, float scale = 1.0f, float shift = 0.0f);

// One plane of a depthwise 5 x 5 convolution with 2 blank (0) rows and columns around the input,
// stepping `strideY` rows (1 or more) and one column: out[y][x] = bias + the sum over the kernel's
// rows ky and columns kx (each in 0..4) of kernel[ky * 5 + kx] * in[y * strideY + ky - 2][x + kx - 2],
// summed row by row, column by column. `in` holds `height` x `width` values, `out`
// (height - 1) / strideY + 1 rows of `width`; both row after row without gaps. The two must not
// overlap.
void DepthwiseConv5x5(const float* in, int height, int width, const float* kernel, float bias,
                      int strideY, float* out);

// A matrix product with a wide right-hand side, whose transpose is packed once.
class WideProduct {
 public:
  // Whether the processor can run it (AVX2 with fused multiply-add); nothing else works without.
  static bool Available();

  // transposed: `columns` rows of `inner` values each (the right-hand side's columns), row after
  // row. columns and inner must be above 0.
  WideProduct(const float* transposed, int columns, int inner);

  // out (rows x columns) = left (rows x inner) times the right-hand side, both row after row
  // without gaps; the two must not overlap. Needs Available().
  void Multiply(const float* left, int rows, float* out) const;

  int columns() const { return columns_; }
  int inner() const { return inner_; }

 private:
  int columns_, inner_;
  // Blocks of kBlock columns: block b holds, for each of the inner values in turn, its kBlock
  // weights; the columns after the last whole block stay as given (one row each).
  std::vector<float> blocks_, rest_;
};

// From now on, OpenCV's dnn module builds the layers of the graphs it reads with the above:
// every "HardSwish" layer (with the attributes `scale` and `shift`, default 1 and 0, which only
// this layer knows), and every depthwise "Convolution" layer with a 5 x 5 kernel, 2 blank
// rows and columns on each side, one column a step and no dilation (other convolutions stay
// OpenCV's). Both still take the activation after a convolution into it, as OpenCV's own layers do.
// And, where WideProduct is available, every "InnerProduct" layer without a bias, with at least
// 1,024 outputs, over the last axis of its input.
// Graphs read before keep the layers they have. Thread-safe; later calls do nothing.
void UseFastLayers();

}  // namespace neuralocr
