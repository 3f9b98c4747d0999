/*
 * Gives OpenCV's dnn module faster forms of three layer types: hard swish, 5 x 5 depthwise
 * convolution and the product by a wide constant matrix. UseFastLayers registers their
 * constructors, which has to happen before a net creates its layer objects. For convolutions and
 * products the constructor looks at the layer's parameters and hands whatever doesn't fit to
 * OpenCV's own layer. The layer classes only check shapes and walk over the planes or rows; the
 * arithmetic is in the free functions and WideProduct, which use AVX code where the processor has
 * it.
 */
#include "neuralocr/layers.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// The eight-lane code is compiled through per-function target attributes, so the rest of the
// program needs no AVX flags. In return, a caller must ask the processor first, through HasAvx or
// WideProduct::Available: running such a function without the support ends in an illegal
// instruction.
#define NEURAL_AVX_PATH 1
#else
#define NEURAL_AVX_PATH 0
#endif

namespace neuralocr {
namespace {

#if NEURAL_AVX_PATH
// The eight-lane forms of the loops below, for processors that have them; the same operations
// in the same order (a product, then a sum: no fused multiply-add), so the same values.
bool HasAvx() {
  // A static local is set once, even with several threads, so the processor is asked only on the
  // first call.
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

// Works through whole groups of eight and returns how many values it has done; the caller finishes
// the rest. With n = 20 it does 16 and leaves 4.
__attribute__((target("avx"))) size_t HardSwishAvx(const float* src, float* dst, size_t n,
                                                   float scale, float shift) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f),
               six = _mm256_set1_ps(6.0f), a = _mm256_set1_ps(scale), b = _mm256_set1_ps(shift);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(src + i);
    const __m256 t = _mm256_add_ps(_mm256_div_ps(x, six), half);
    const __m256 y = _mm256_mul_ps(x, _mm256_max_ps(zero, _mm256_min_ps(one, t)));
    _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_mul_ps(y, a), b));
  }
  return i;
}

// DepthwiseConv5x5 on one plane, eight columns at a time over the whole width: the input rows are
// copied with two blank columns before them and enough after, so that no column needs a bound
// check; the sums run over the same kernel values in the same order as the written-down form (the
// blank columns add nothing).
__attribute__((target("avx"))) void DepthwisePlaneAvx(const float* in, int height, int width,
                                                     const float* kernel, float bias, int strideY,
                                                     float* out) {
  // Kept per thread, so that the planes of a layer reuse the memory and calls on different threads
  // don't write into each other's buffers.
  thread_local std::vector<float> padded, row;
  const int vectors = (width + 7) / 8;
  // The eight extra columns hold the two blank ones in front and the overrun of the last load.
  // With width 10 there are 2 vectors and a span of 24: the second vector starts at 8, and its
  // load for kx = 4 reads columns 12 to 19, still inside the row.
  const size_t span = static_cast<size_t>(vectors) * 8 + 8;  // a padded row
  // assign clears the whole buffer, also what the plane before left there; the columns around the
  // input must be zero for the sums to come out right.
  padded.assign(static_cast<size_t>(height) * span, 0.0f);
  for (int y = 0; y < height; ++y)
    std::copy(in + static_cast<size_t>(y) * static_cast<size_t>(width),
              in + static_cast<size_t>(y + 1) * static_cast<size_t>(width),
              padded.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * span + 2));
  // Sums are made for whole vectors, which may be more than the plane's columns. They go here
  // first, since storing them straight into out would run over into the next row, or past the end
  // on the last one: with width 10, 16 sums are made and 10 copied.
  row.resize(static_cast<size_t>(vectors) * 8);
  // With two blank rows above and below, a kernel of 5 rows fits (height + 4 - 5) / strideY + 1
  // times, which is this. Height 48 with stride 2 gives 47 / 2 + 1 = 24 rows.
  const int rows = (height - 1) / strideY + 1;
  for (int y = 0; y < rows; ++y) {
    // top is the input row under the kernel's first row and may lie outside the plane. For y = 0
    // it is -2, so only kernel rows 2 to 4 count; for height 6, stride 1 and y = 5 it is 3, so
    // only rows 0 to 2 do.
    const int top = y * strideY - 2;
    const int firstRow = std::max(0, -top), endRow = std::min(5, height - top);
    int v = 0;
    // Four vectors at once while they fit, so that their sums don't wait on each other.
    for (; v + 4 <= vectors; v += 4) {
      __m256 s0 = _mm256_set1_ps(bias), s1 = s0, s2 = s0, s3 = s0;
      for (int ky = firstRow; ky < endRow; ++ky) {
        // The input was copied two columns to the right, so p + kx is input column v * 8 + kx - 2,
        // which centres the kernel on the output column.
        const float* p = padded.data() + static_cast<size_t>(top + ky) * span + static_cast<size_t>(v) * 8;
        for (int kx = 0; kx < 5; ++kx) {
          const __m256 w = _mm256_set1_ps(kernel[ky * 5 + kx]);
          s0 = _mm256_add_ps(s0, _mm256_mul_ps(w, _mm256_loadu_ps(p + kx)));
          s1 = _mm256_add_ps(s1, _mm256_mul_ps(w, _mm256_loadu_ps(p + kx + 8)));
          s2 = _mm256_add_ps(s2, _mm256_mul_ps(w, _mm256_loadu_ps(p + kx + 16)));
          s3 = _mm256_add_ps(s3, _mm256_mul_ps(w, _mm256_loadu_ps(p + kx + 24)));
        }
      }
      float* o = row.data() + static_cast<size_t>(v) * 8;
      _mm256_storeu_ps(o, s0);
      _mm256_storeu_ps(o + 8, s1);
      _mm256_storeu_ps(o + 16, s2);
      _mm256_storeu_ps(o + 24, s3);
    }
    // Then two, then one.
    for (; v + 2 <= vectors; v += 2) {
      __m256 s0 = _mm256_set1_ps(bias), s1 = s0;
      for (int ky = firstRow; ky < endRow; ++ky) {
        const float* p = padded.data() + static_cast<size_t>(top + ky) * span + static_cast<size_t>(v) * 8;
        for (int kx = 0; kx < 5; ++kx) {
          const __m256 w = _mm256_set1_ps(kernel[ky * 5 + kx]);
          s0 = _mm256_add_ps(s0, _mm256_mul_ps(w, _mm256_loadu_ps(p + kx)));
          s1 = _mm256_add_ps(s1, _mm256_mul_ps(w, _mm256_loadu_ps(p + kx + 8)));
        }
      }
      _mm256_storeu_ps(row.data() + static_cast<size_t>(v) * 8, s0);
      _mm256_storeu_ps(row.data() + static_cast<size_t>(v) * 8 + 8, s1);
    }
    for (; v < vectors; ++v) {
      __m256 s0 = _mm256_set1_ps(bias);
      for (int ky = firstRow; ky < endRow; ++ky) {
        const float* p = padded.data() + static_cast<size_t>(top + ky) * span + static_cast<size_t>(v) * 8;
        for (int kx = 0; kx < 5; ++kx)
          s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_set1_ps(kernel[ky * 5 + kx]), _mm256_loadu_ps(p + kx)));
      }
      _mm256_storeu_ps(row.data() + static_cast<size_t>(v) * 8, s0);
    }
    std::copy(row.begin(), row.begin() + width, out + static_cast<size_t>(y) * static_cast<size_t>(width));
  }
}

// WideProduct stores its weights in groups of this size and BlockProduct reads two vectors from
// each group, so the two must change together.
constexpr int kBlock = 16;  // columns of WideProduct's blocks: two eight-lane vectors

// Rows [0, rows) of out for the columns of one block of WideProduct: four rows at a time while
// they last, then one; all sums over the inner values in order.
__attribute__((target("avx2,fma"))) void BlockProduct(const float* left, int rows, int inner,
                                                     const float* block, float* out,
                                                     size_t outStride) {
  int r = 0;
  // Each of the four rows has two sums of eight columns. The eight sums, the two weight vectors
  // and the broadcast value make 11 registers, which fit in the 16 that x86-64 has, and each pair
  // of weight vectors is loaded once for four rows.
  for (; r + 4 <= rows; r += 4) {
    const float* a = left + static_cast<size_t>(r) * static_cast<size_t>(inner);
    __m256 s00 = _mm256_setzero_ps(), s01 = s00, s10 = s00, s11 = s00, s20 = s00, s21 = s00,
           s30 = s00, s31 = s00;
    for (int k = 0; k < inner; ++k) {
      const __m256 w0 = _mm256_loadu_ps(block + k * kBlock), w1 = _mm256_loadu_ps(block + k * kBlock + 8);
      __m256 v = _mm256_broadcast_ss(a + k);
      // The fused form rounds once instead of twice, so a sum can differ in its last bits from one
      // made with a separate product and addition.
      s00 = _mm256_fmadd_ps(v, w0, s00);
      s01 = _mm256_fmadd_ps(v, w1, s01);
      v = _mm256_broadcast_ss(a + inner + k);
      s10 = _mm256_fmadd_ps(v, w0, s10);
      s11 = _mm256_fmadd_ps(v, w1, s11);
      v = _mm256_broadcast_ss(a + 2 * inner + k);
      s20 = _mm256_fmadd_ps(v, w0, s20);
      s21 = _mm256_fmadd_ps(v, w1, s21);
      v = _mm256_broadcast_ss(a + 3 * inner + k);
      s30 = _mm256_fmadd_ps(v, w0, s30);
      s31 = _mm256_fmadd_ps(v, w1, s31);
    }
    // outStride is the width of the whole result, not of the block: the block fills only its own
    // 16 columns in each row.
    float* o = out + static_cast<size_t>(r) * outStride;
    _mm256_storeu_ps(o, s00);
    _mm256_storeu_ps(o + 8, s01);
    _mm256_storeu_ps(o + outStride, s10);
    _mm256_storeu_ps(o + outStride + 8, s11);
    _mm256_storeu_ps(o + 2 * outStride, s20);
    _mm256_storeu_ps(o + 2 * outStride + 8, s21);
    _mm256_storeu_ps(o + 3 * outStride, s30);
    _mm256_storeu_ps(o + 3 * outStride + 8, s31);
  }
  for (; r < rows; ++r) {
    const float* a = left + static_cast<size_t>(r) * static_cast<size_t>(inner);
    __m256 s0 = _mm256_setzero_ps(), s1 = s0;
    for (int k = 0; k < inner; ++k) {
      const __m256 v = _mm256_broadcast_ss(a + k);
      s0 = _mm256_fmadd_ps(v, _mm256_loadu_ps(block + k * kBlock), s0);
      s1 = _mm256_fmadd_ps(v, _mm256_loadu_ps(block + k * kBlock + 8), s1);
    }
    float* o = out + static_cast<size_t>(r) * outStride;
    _mm256_storeu_ps(o, s0);
    _mm256_storeu_ps(o + 8, s1);
  }
}
#endif

}  // namespace

// Multiply doesn't ask this itself, so it must be true before Multiply is called. Without the AVX
// path in the build it is false, and Multiply leaves out untouched.
bool WideProduct::Available() {
#if NEURAL_AVX_PATH
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
#else
  return false;
#endif
}

// Rearranges the weights for BlockProduct. `transposed` has one row of `inner` weights for each
// output column; a block holds, for each inner index, the weights of 16 neighbouring columns side
// by side. With inner = 120, weight 3 of column 18 moves from 18 * 120 + 3 = 2163 to block 1,
// place 2: (120 + 3) * 16 + 2 = 1970.
WideProduct::WideProduct(const float* transposed, int columns, int inner)
    : columns_(columns), inner_(inner) {
  const int whole = columns / kBlock;
  blocks_.resize(static_cast<size_t>(whole) * kBlock * static_cast<size_t>(inner));
  for (int b = 0; b < whole; ++b)
    for (int k = 0; k < inner; ++k)
      for (int j = 0; j < kBlock; ++j)
        blocks_[(static_cast<size_t>(b) * static_cast<size_t>(inner) + static_cast<size_t>(k)) * kBlock + j] =
            transposed[static_cast<size_t>(b * kBlock + j) * static_cast<size_t>(inner) + static_cast<size_t>(k)];
  // The columns after the last whole block keep their order, the weights of one column in a run.
  // Of 1030 columns, 64 blocks take 1024 and 6 end up here.
  rest_.assign(transposed + static_cast<size_t>(whole) * kBlock * static_cast<size_t>(inner),
               transposed + static_cast<size_t>(columns) * static_cast<size_t>(inner));
}

void WideProduct::Multiply(const float* left, int rows, float* out) const {
#if NEURAL_AVX_PATH
  const int whole = columns_ / kBlock;
  const size_t stride = static_cast<size_t>(columns_);
  // Block by block, so that a block's weights stay in the cache over all the rows.
  for (int b = 0; b < whole; ++b)
    BlockProduct(left, rows, inner_, blocks_.data() + static_cast<size_t>(b) * kBlock * static_cast<size_t>(inner_),
                 out + static_cast<size_t>(b) * kBlock, stride);
  // These columns are plain dot products, one for each row; c counts in the whole result, so the
  // first column kept in rest_ is found by taking off those in the blocks.
  for (int c = whole * kBlock; c < columns_; ++c) {
    const float* w = rest_.data() + static_cast<size_t>(c - whole * kBlock) * static_cast<size_t>(inner_);
    for (int r = 0; r < rows; ++r) {
      const float* a = left + static_cast<size_t>(r) * static_cast<size_t>(inner_);
      float sum = 0.0f;
      for (int k = 0; k < inner_; ++k) sum = sum + a[k] * w[k];
      out[static_cast<size_t>(r) * stride + static_cast<size_t>(c)] = sum;
    }
  }
#else
  (void)left;
  (void)rows;
  (void)out;
#endif
}

// scale and shift are applied after the curve, so 1 and 0 give the plain function. With scale 2
// and shift 1, x = 3 gives 3 * 1 * 2 + 1 = 7, and x = -6 gives just the shift, 1. src and dst may
// be the same array, since each value depends only on the one in its own place.
void HardSwish(const float* src, float* dst, size_t n, float scale, float shift) {
  size_t i = 0;
#if NEURAL_AVX_PATH
  // i carries on from one loop to the next: the vector loop below takes the whole vectors that AVX
  // left, and the last loop the single values.
  if (HasAvx()) i = HardSwishAvx(src, dst, n, scale, shift);
#endif
#if CV_SIMD
  const cv::v_float32 zero = cv::vx_setzero_f32(), one = cv::vx_setall_f32(1.0f),
                      half = cv::vx_setall_f32(0.5f), six = cv::vx_setall_f32(6.0f),
                      a = cv::vx_setall_f32(scale), b = cv::vx_setall_f32(shift);
  constexpr size_t kLanes = cv::v_float32::nlanes;
  for (; i + kLanes <= n; i += kLanes) {
    const cv::v_float32 x = cv::vx_load(src + i);
    cv::v_store(dst + i, x * cv::v_max(zero, cv::v_min(one, x / six + half)) * a + b);
  }
#endif
  for (; i < n; ++i)
    dst[i] = src[i] * std::max(0.0f, std::min(1.0f, src[i] / 6.0f + 0.5f)) * scale + shift;
}

// Convolves one plane, with blanks two wide on all sides, into (height - 1) / strideY + 1 rows of
// the same width. out must not overlap in: output rows already written would be read as input for
// the rows after them.
void DepthwiseConv5x5(const float* in, int height, int width, const float* kernel, float bias,
                      int strideY, float* out) {
#if NEURAL_AVX_PATH
  if (HasAvx()) return DepthwisePlaneAvx(in, height, width, kernel, bias, strideY, out);
#endif
  const int rows = (height - 1) / strideY + 1;
  for (int y = 0; y < rows; ++y) {
    float* o = out + static_cast<size_t>(y) * static_cast<size_t>(width);
    // The kernel rows that fall inside the input.
    const int top = y * strideY - 2;
    const int firstRow = std::max(0, -top), endRow = std::min(5, height - top);
    int x = 0;
    // Columns whose five inputs all lie inside the row, several at a time: four vectors of
    // columns at once while they fit, so that their sums don't wait on each other, then one.
    x = std::min(2, width);
#if CV_SIMD
    constexpr int kLanes = cv::v_float32::nlanes;
    // The last column of the group, x + 4 * kLanes - 1, reads two further to the right, hence the
    // + 2. With four lanes and width 40, this loop covers columns 2 to 33, the next one 34 to 37,
    // and 38 and 39 are left for the single form.
    for (; x + 4 * kLanes + 2 <= width; x += 4 * kLanes) {
      cv::v_float32 s0 = cv::vx_setall_f32(bias), s1 = s0, s2 = s0, s3 = s0;
      for (int ky = firstRow; ky < endRow; ++ky) {
        // Starts two columns left of x, so that kx = 2 is the column itself.
        const float* row = in + static_cast<size_t>(top + ky) * static_cast<size_t>(width) + x - 2;
        const float* k = kernel + ky * 5;
        for (int kx = 0; kx < 5; ++kx) {
          const cv::v_float32 w = cv::vx_setall_f32(k[kx]);
          s0 = s0 + w * cv::vx_load(row + kx);
          s1 = s1 + w * cv::vx_load(row + kx + kLanes);
          s2 = s2 + w * cv::vx_load(row + kx + 2 * kLanes);
          s3 = s3 + w * cv::vx_load(row + kx + 3 * kLanes);
        }
      }
      cv::v_store(o + x, s0);
      cv::v_store(o + x + kLanes, s1);
      cv::v_store(o + x + 2 * kLanes, s2);
      cv::v_store(o + x + 3 * kLanes, s3);
    }
    for (; x + kLanes + 2 <= width; x += kLanes) {
      cv::v_float32 sum = cv::vx_setall_f32(bias);
      for (int ky = firstRow; ky < endRow; ++ky) {
        const float* row = in + static_cast<size_t>(top + ky) * static_cast<size_t>(width) + x - 2;
        const float* k = kernel + ky * 5;
        for (int kx = 0; kx < 5; ++kx) sum = sum + cv::vx_setall_f32(k[kx]) * cv::vx_load(row + kx);
      }
      cv::v_store(o + x, sum);
    }
#endif
    // The rest, one at a time; the first two columns are done here too.
    auto one = [&](int column) {
      float sum = bias;
      for (int ky = firstRow; ky < endRow; ++ky) {
        const float* row = in + static_cast<size_t>(top + ky) * static_cast<size_t>(width);
        for (int kx = 0; kx < 5; ++kx) {
          const int ix = column + kx - 2;
          // Leaving out a column beyond the row is the same as reading a zero there.
          if (ix >= 0 && ix < width) sum = sum + kernel[ky * 5 + kx] * row[ix];
        }
      }
      o[column] = sum;
    };
    for (int column = 0; column < std::min(2, width); ++column) one(column);
    // Goes on where the vectors stopped, or at column 2 where none ran; for a row of one or two
    // columns the loop above has already done everything.
    for (x = std::max(x, std::min(2, width)); x < width; ++x) one(x);
  }
}

namespace {

// An activation layer as OpenCV's own: in place, and fused into the layer before it through
// forwardSlice.
class HardSwishLayer final : public cv::dnn::ActivationLayer {
 public:
  // A model that gives no scale or shift gets 1 and 0, the plain curve.
  explicit HardSwishLayer(const cv::dnn::LayerParams& params)
      : scale_(params.get<float>("scale", 1.0f)), shift_(params.get<float>("shift", 0.0f)) {
    setParamsFrom(params);
  }

  static cv::Ptr<cv::dnn::Layer> Create(cv::dnn::LayerParams& params) {
    return cv::makePtr<HardSwishLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int requiredOutputs,
                       std::vector<cv::dnn::MatShape>& outputs,
                       std::vector<cv::dnn::MatShape>& internals) const override {
    cv::dnn::Layer::getMemoryShapes(inputs, requiredOutputs, outputs, internals);
    return true;  // in place
  }

  void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> in, out;
    inputs.getMatVector(in);
    outputs.getMatVector(out);
    for (size_t k = 0; k < in.size() && k < out.size(); ++k) {
      // HardSwish runs over each blob as one flat array, which is right only when it is float,
      // without gaps, and of the same size on both sides.
      CV_Assert(in[k].type() == CV_32F && in[k].isContinuous() && out[k].isContinuous() &&
                in[k].total() == out[k].total());
      HardSwish(in[k].ptr<float>(), out[k].ptr<float>(), in[k].total(), scale_, shift_);
    }
  }

  using cv::dnn::ActivationLayer::forwardSlice;
  // Channels cn0 to cn1 of a layer's output, planeSize values apart, len values of each.
  void forwardSlice(const float* src, float* dst, int len, size_t planeSize, int cn0,
                    int cn1) const override {
    // src and dst already stand at channel cn0; c only counts how many planes to step through.
    for (int c = cn0; c < cn1; ++c, src += planeSize, dst += planeSize)
      HardSwish(src, dst, static_cast<size_t>(len), scale_, shift_);
  }

 private:
  float scale_, shift_;
};

// The input and output of a layer with one of each, float, whole and apart (not in place).
void TakeOneInOneOut(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs,
                     std::vector<cv::Mat>& in, std::vector<cv::Mat>& out) {
  // The Mats are headers over the net's own memory, so what a layer writes into out[0] lands in
  // its output blob.
  inputs.getMatVector(in);
  outputs.getMatVector(out);
  CV_Assert(in.size() == 1 && out.size() == 1 && in[0].type() == CV_32F && in[0].isContinuous() &&
            out[0].isContinuous() && in[0].data != out[0].data);
}

// The values of an integer list parameter (a single value stands for all), or empty.
std::vector<int> Ints(const cv::dnn::LayerParams& params, const char* name) {
  std::vector<int> values;
  // Reading a missing parameter without a default raises an error in OpenCV, so its presence is
  // checked first.
  if (!params.has(name)) return values;
  const cv::dnn::DictValue& v = params.get(name);
  for (int i = 0; i < v.size(); ++i) values.push_back(v.get<int>(i));
  return values;
}

// A depthwise 5 x 5 convolution (see UseFastLayers), with the activation after it when OpenCV
// hands that over.
class DepthwiseConv5x5Layer final : public cv::dnn::Layer {
 public:
  // Taking the first value needs a stride list that isn't empty, which Fits has checked; the layer
  // is to be made through Fits.
  explicit DepthwiseConv5x5Layer(const cv::dnn::LayerParams& params) : strideY_(Ints(params, "stride")[0]) {
    setParamsFrom(params);
  }

  // The layer for `params` when it is such a convolution, else null.
  static cv::Ptr<cv::dnn::Layer> Fits(const cv::dnn::LayerParams& params) {
    // A parameter that is missing gives an empty list and so fails the length check; such a layer
    // goes to OpenCV's convolution.
    auto all = [](const std::vector<int>& v, int n, int value) {
      return static_cast<int>(v.size()) == n &&
             std::all_of(v.begin(), v.end(), [&](int x) { return x == value; });
    };
    const std::vector<int> stride = Ints(params, "stride");
    // These checks come first because the sizes read below exist only in a blob of four
    // dimensions. The first blob holds the kernels, the second, where there is one, the biases.
    if (params.blobs.empty() || params.blobs.size() > 2 || params.blobs[0].dims != 4 ||
        params.blobs[0].type() != CV_32F)
      return nullptr;
    const int channels = params.blobs[0].size[0];
    // One 5 x 5 kernel for each channel, with as many groups as channels, is what makes it
    // depthwise: 120 channels have a blob of 120 x 1 x 5 x 5. The stride across must be 1, because
    // DepthwiseConv5x5 writes as many columns as it reads; the stride down may be any from 1. A
    // bias blob must hold one value for each channel.
    if (params.blobs[0].size[1] != 1 || params.blobs[0].size[2] != 5 || params.blobs[0].size[3] != 5 ||
        params.get<int>("group", 1) != channels ||
        params.get<int>("num_output", channels) != channels ||
        !all(Ints(params, "kernel_size"), 2, 5) || !all(Ints(params, "pad"), 4, 2) ||
        (params.has("dilation") && !all(Ints(params, "dilation"), 2, 1)) || stride.size() != 2 ||
        stride[0] < 1 || stride[1] != 1 ||
        (params.blobs.size() == 2 && params.blobs[1].total() != static_cast<size_t>(channels)))
      return nullptr;
    return cv::makePtr<DepthwiseConv5x5Layer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int,
                       std::vector<cv::dnn::MatShape>& outputs,
                       std::vector<cv::dnn::MatShape>&) const override {
    CV_Assert(inputs.size() == 1 && inputs[0].size() == 4 && inputs[0][1] == blobs[0].size[0]);
    cv::dnn::MatShape shape = inputs[0];
    // Must agree with the row count in DepthwiseConv5x5, which writes that many rows into the blob
    // sized here: 12 rows with stride 2 become 11 / 2 + 1 = 6.
    shape[2] = (shape[2] - 1) / strideY_ + 1;
    outputs.assign(1, shape);
    // Not in place: the kernel still needs input rows that the output would have overwritten, and
    // TakeOneInOneOut insists on separate memory.
    return false;
  }

  // One activation, as OpenCV's convolution takes; an empty one drops it.
  bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override {
    if (layer.empty()) {
      activation_.reset();
      return false;
    }
    // Returning true tells OpenCV that this layer now applies the activation, and the net no
    // longer runs it separately. A second one is refused and stays a layer of its own.
    if (!activation_.empty()) return false;
    activation_ = layer;
    return true;
  }

  void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> in, out;
    TakeOneInOneOut(inputs, outputs, in, out);
    const int images = in[0].size[0], channels = in[0].size[1], height = in[0].size[2],
              width = in[0].size[3];
    const size_t inPlane = size_t(height) * size_t(width);
    const size_t outPlane = size_t(out[0].size[2]) * size_t(out[0].size[3]);
    const float* kernels = blobs[0].ptr<float>();
    for (int n = 0; n < images; ++n)
      for (int c = 0; c < channels; ++c) {
        // Planes lie one after another, image by image: channel 3 of image 1 with 120 channels is
        // plane 123. The kernel and the bias depend on the channel alone and are shared by the
        // images.
        const size_t plane = size_t(n) * size_t(channels) + size_t(c);
        float* o = out[0].ptr<float>() + plane * outPlane;
        DepthwiseConv5x5(in[0].ptr<float>() + plane * inPlane, height, width, kernels + 25 * c,
                         blobs.size() == 2 ? blobs[1].ptr<float>()[c] : 0.0f, strideY_, o);
        if (activation_) activation_->forwardSlice(o, o, static_cast<int>(outPlane), outPlane, 0, 1);
      }
  }

 private:
  int strideY_;
  cv::Ptr<cv::dnn::ActivationLayer> activation_;
};

// A product by a constant matrix over the last axis, without a bias, with WideProduct.
class WideProductLayer final : public cv::dnn::Layer {
 public:
  // The blob has a row of weights for each output, so its first size is the number of columns of
  // the result and its second the length of the rows multiplied. WideProduct rearranges them once
  // here, not on every run.
  explicit WideProductLayer(const cv::dnn::LayerParams& params)
      : product_(params.blobs[0].ptr<float>(), params.blobs[0].size[0], params.blobs[0].size[1]),
        axis_(params.get<int>("axis", 1)) {
    setParamsFrom(params);
  }

  // The layer for `params` when it is such a product and WideProduct is available, else null.
  static cv::Ptr<cv::dnn::Layer> Fits(const cv::dnn::LayerParams& params) {
    // Availability is part of the test because Multiply relies on it. bias_term counts as true
    // when it is missing, so only a layer that plainly says it has no bias is taken. Products with
    // fewer than 1024 outputs stay with OpenCV's layer.
    if (!WideProduct::Available() || params.blobs.size() != 1 || params.blobs[0].dims != 2 ||
        params.blobs[0].type() != CV_32F || !params.blobs[0].isContinuous() ||
        params.get<bool>("bias_term", true) || params.get<bool>("transB", false) ||
        params.get<int>("num_output", 0) != params.blobs[0].size[0] || params.blobs[0].size[0] < 1024 ||
        params.blobs[0].size[1] < 1)
      return nullptr;
    return cv::makePtr<WideProductLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int,
                       std::vector<cv::dnn::MatShape>& outputs,
                       std::vector<cv::dnn::MatShape>&) const override {
    CV_Assert(inputs.size() == 1 && !inputs[0].empty() && inputs[0].back() == product_.inner());
    const int rank = static_cast<int>(inputs[0].size());
    // A negative axis counts from the end: -1 with three dimensions is axis 2. It must be the last
    // one, since Multiply takes each run of inner() consecutive values as a row.
    const int axis = axis_ < 0 ? axis_ + rank : axis_;
    CV_Assert(axis == rank - 1);
    outputs.assign(1, inputs[0]);
    // Only the last size changes: with inner() 120 and columns() 1040, an input of 1 x 40 x 120
    // gives 1 x 40 x 1040.
    outputs[0].back() = product_.columns();
    return false;
  }

  void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> in, out;
    TakeOneInOneOut(inputs, outputs, in, out);
    // All the axes before the last are taken together as rows: 1 x 40 x 120 holds 4800 values,
    // which makes 40 rows of 120.
    const int rows = static_cast<int>(in[0].total() / static_cast<size_t>(product_.inner()));
    product_.Multiply(in[0].ptr<float>(), rows, out[0].ptr<float>());
  }

 private:
  WideProduct product_;
  int axis_;  // the first axis of the values multiplied: must be the last
};

cv::Ptr<cv::dnn::Layer> CreateInnerProduct(cv::dnn::LayerParams& params) {
  // A null pointer from Fits means that the layer isn't of the special kind.
  if (cv::Ptr<cv::dnn::Layer> layer = WideProductLayer::Fits(params)) return layer;
  // OpenCV's class is created directly: asking the factory for an InnerProduct would lead back to
  // this function.
  return cv::dnn::InnerProductLayer::create(params);
}

cv::Ptr<cv::dnn::Layer> CreateConvolution(cv::dnn::LayerParams& params) {
  if (cv::Ptr<cv::dnn::Layer> layer = DepthwiseConv5x5Layer::Fits(params)) return layer;
  // Called directly for the same reason as in CreateInnerProduct, since Convolution is registered
  // to this function.
  return cv::dnn::ConvolutionLayer::create(params);
}

}  // namespace

void UseFastLayers() {
  // Further calls, also from other threads, do nothing, so each type is registered here once. The
  // registry belongs to the whole process: nets used elsewhere in it get these layers too.
  static std::once_flag once;
  // OpenCV builds a layer type with the constructor registered last.
  std::call_once(once, [] {
    cv::dnn::LayerFactory::registerLayer("HardSwish", HardSwishLayer::Create);
    cv::dnn::LayerFactory::registerLayer("Convolution", CreateConvolution);
    cv::dnn::LayerFactory::registerLayer("InnerProduct", CreateInnerProduct);
  });
}

}  // namespace neuralocr
