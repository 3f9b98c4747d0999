/*
 * Computes x * clamp(x / 6 + 0.5, 0, 1) over floats and puts that in the place of OpenCV's
 * HardSwish layer. UseFastHardSwish registers the layer's constructor; a net then sends its values
 * to HardSwish either as whole blobs through forward or, when the activation is fused into another
 * layer, channel by channel through forwardSlice. A net uses the constructor registered when it
 * creates its layer objects, so registration has to come before that.
 */
#include "neuralocr/activation.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

namespace neuralocr {

void HardSwish(const float* src, float* dst, size_t n) {
  size_t i = 0;
#if CV_SIMD
  const cv::v_float32 zero = cv::vx_setzero_f32(), one = cv::vx_setall_f32(1.0f),
                      half = cv::vx_setall_f32(0.5f), six = cv::vx_setall_f32(6.0f);
  constexpr size_t kLanes = cv::v_float32::nlanes;
  // Each block is loaded before it is stored, so src and dst may be the same array. For x = 3 the
  // factor is 3 / 6 + 0.5 = 1 and the value stays 3; from -3 down the factor is 0.
  for (; i + kLanes <= n; i += kLanes) {
    const cv::v_float32 x = cv::vx_load(src + i);
    cv::v_store(dst + i, x * cv::v_max(zero, cv::v_min(one, x / six + half)));
  }
#endif
  // Takes the values left over after the last whole vector, or all of them in a build without
  // CV_SIMD.
  for (; i < n; ++i) dst[i] = src[i] * std::max(0.0f, std::min(1.0f, src[i] / 6.0f + 0.5f));
}

namespace {

// An activation layer as OpenCV's own: in place, and fused into the layer before it through
// forwardSlice.
class HardSwishLayer final : public cv::dnn::ActivationLayer {
 public:
  explicit HardSwishLayer(const cv::dnn::LayerParams& params) { setParamsFrom(params); }

  static cv::Ptr<cv::dnn::Layer> Create(cv::dnn::LayerParams& params) {
    return cv::makePtr<HardSwishLayer>(params);
  }

  bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int requiredOutputs,
                       std::vector<cv::dnn::MatShape>& outputs,
                       std::vector<cv::dnn::MatShape>& internals) const override {
    // The base class gives the outputs the shape of the input.
    cv::dnn::Layer::getMemoryShapes(inputs, requiredOutputs, outputs, internals);
    return true;  // in place
  }

  void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs,
               cv::OutputArrayOfArrays) override {
    std::vector<cv::Mat> in, out;
    inputs.getMatVector(in);
    outputs.getMatVector(out);
    for (size_t k = 0; k < in.size() && k < out.size(); ++k) {
      CV_Assert(in[k].type() == CV_32F && in[k].isContinuous() && out[k].isContinuous() &&
                in[k].total() == out[k].total());
      HardSwish(in[k].ptr<float>(), out[k].ptr<float>(), in[k].total());
    }
  }

  using cv::dnn::ActivationLayer::forwardSlice;
  // Channels cn0 to cn1 of a layer's output, planeSize values apart, len values of each.
  void forwardSlice(const float* src, float* dst, int len, size_t planeSize, int cn0,
                    int cn1) const override {
    // src and dst already point at channel cn0, so c only counts the channels.
    for (int c = cn0; c < cn1; ++c, src += planeSize, dst += planeSize)
      HardSwish(src, dst, static_cast<size_t>(len));
  }
};

}  // namespace

void UseFastHardSwish() {
  static std::once_flag once;
  // OpenCV builds a layer type with the constructor registered last.
  std::call_once(once, [] { cv::dnn::LayerFactory::registerLayer("HardSwish", HardSwishLayer::Create); });
}

}  // namespace neuralocr
