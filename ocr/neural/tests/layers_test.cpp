#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "neuralocr/layers.h"

using neuralocr::DepthwiseConv5x5;
using neuralocr::HardSwish;
using neuralocr::WideProduct;

namespace {

// OpenCV's own hard swish, value by value.
float Reference(float x) { return x * std::max(0.0f, std::min(1.0f, x / 6.0f + 0.5f)); }

// The convolution as written down, blank outside the input, summed in the same order.
std::vector<float> ReferenceConv(const std::vector<float>& in, int height, int width,
                                 const float* kernel, float bias, int strideY) {
  std::vector<float> out;
  for (int y = 0; y < height; y += strideY)
    for (int x = 0; x < width; ++x) {
      float sum = bias;
      for (int ky = 0; ky < 5; ++ky)
        for (int kx = 0; kx < 5; ++kx) {
          const int iy = y + ky - 2, ix = x + kx - 2;
          if (iy >= 0 && iy < height && ix >= 0 && ix < width)
            sum = sum + kernel[ky * 5 + kx] * in[size_t(iy) * size_t(width) + size_t(ix)];
        }
      out.push_back(sum);
    }
  return out;
}

}  // namespace

// Around the bends at -3 and 3, at 0 and far out: the exact values.
TEST(HardSwish, GivesOpenCVsValues) {
  const struct {
    float x, expected;
  } cases[] = {
      {-100.0f, 0.0f}, {-3.0f, 0.0f},   {-2.999f, Reference(-2.999f)},
      {-1.5f, -0.375f}, {0.0f, 0.0f}, {1.5f, 1.125f}, {2.999f, Reference(2.999f)},
      {3.0f, 3.0f},    {7.25f, 7.25f}, {1e30f, 1e30f},
  };
  // Each value at every position of a row longer than one vector, so that both the vector loop
  // and the loop over the last values see it.
  for (const auto& c : cases) {
    for (size_t at = 0; at < 19; ++at) {
      std::vector<float> in(19, 1.0f), out(19, -7.0f);
      in[at] = c.x;
      HardSwish(in.data(), out.data(), in.size());
      EXPECT_EQ(out[at], c.expected) << c.x << " at " << at;
      EXPECT_EQ(out[(at + 1) % 19], Reference(1.0f)) << c.x << " at " << at;
    }
  }
}

// Bit for bit the reference over random rows of every length up to a few vectors, in place or
// not, alone or with a product and a sum after it (as two more layers would give them); nothing
// written past the row.
TEST(HardSwish, MatchesTheReferenceAtEveryLengthInPlaceOrNot) {
  std::mt19937 random(7);
  std::normal_distribution<float> value(0.0f, 3.0f);
  const struct {
    float scale, shift;
  } affines[] = {{1.0f, 0.0f}, {0.18280847f, -0.20085478f}, {-2.5f, 0.0f}};
  for (const auto& a : affines)
    for (size_t n = 0; n <= 37; ++n) {
      std::vector<float> in(n + 1);
      for (float& v : in) v = value(random);
      std::vector<float> out(n + 1, 42.0f), inPlace = in;
      HardSwish(in.data(), out.data(), n, a.scale, a.shift);
      HardSwish(inPlace.data(), inPlace.data(), n, a.scale, a.shift);
      for (size_t i = 0; i < n; ++i) {
        const float expected = Reference(in[i]) * a.scale + a.shift;
        ASSERT_EQ(out[i], expected) << a.scale << " " << a.shift << " length " << n << " at " << i;
        ASSERT_EQ(inPlace[i], expected) << a.scale << " " << a.shift << " length " << n << " at " << i;
      }
      EXPECT_EQ(out[n], 42.0f) << n;
      EXPECT_EQ(inPlace[n], in[n]) << n;
    }
}

// Bit for bit the convolution as written down, for planes from narrower than the kernel to
// wider than several vectors of columns, one or two rows a step, the widths growing and then
// shrinking (each size twice in a row at the turn); nothing written past the plane.
TEST(DepthwiseConv5x5, MatchesTheReferenceOnEveryPlaneSize) {
  std::mt19937 random(11);
  std::normal_distribution<float> value(0.0f, 1.0f);
  float kernel[25];
  for (float& k : kernel) k = value(random);
  std::vector<int> widths;
  for (int width = 1; width <= 45; ++width) widths.push_back(width);
  for (int width = 45; width >= 1; --width) widths.push_back(width);
  for (int strideY : {1, 2})
    for (int height : {1, 2, 3, 5, 8})
      for (int width : widths) {
        std::vector<float> in(size_t(height) * size_t(width));
        for (float& v : in) v = value(random);
        const float bias = value(random);
        const std::vector<float> expected = ReferenceConv(in, height, width, kernel, bias, strideY);
        std::vector<float> out(expected.size() + 1, 42.0f);
        DepthwiseConv5x5(in.data(), height, width, kernel, bias, strideY, out.data());
        for (size_t i = 0; i < expected.size(); ++i)
          ASSERT_EQ(out[i], expected[i]) << height << " x " << width << " step " << strideY << " at " << i;
        EXPECT_EQ(out.back(), 42.0f) << height << " x " << width << " step " << strideY;
      }
}

// The product against one in double precision, for sizes around the block of columns and the four
// rows done together; nothing written past the result.
TEST(WideProduct, MatchesTheProductToFloatRounding) {
  if (!WideProduct::Available()) GTEST_SKIP() << "the processor lacks AVX2 with FMA";
  std::mt19937 random(5);
  std::normal_distribution<float> value(0.0f, 1.0f);
  for (int columns : {1, 15, 16, 17, 33, 50})
    for (int inner : {1, 7, 120})
      for (int rows : {1, 3, 4, 5, 9}) {
        std::vector<float> left(size_t(rows) * size_t(inner)), transposed(size_t(columns) * size_t(inner));
        for (float& v : left) v = value(random);
        for (float& v : transposed) v = value(random);
        const WideProduct product(transposed.data(), columns, inner);
        std::vector<float> out(size_t(rows) * size_t(columns) + 1, 42.0f);
        product.Multiply(left.data(), rows, out.data());
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < columns; ++c) {
            double expected = 0, size = 0;
            for (int k = 0; k < inner; ++k) {
              const double term = double(left[size_t(r) * size_t(inner) + size_t(k)]) *
                                  transposed[size_t(c) * size_t(inner) + size_t(k)];
              expected += term;
              size += std::fabs(term);
            }
            ASSERT_NEAR(out[size_t(r) * size_t(columns) + size_t(c)], expected, 1e-6 * size + 1e-30)
                << rows << " x " << inner << " x " << columns << " at " << r << ", " << c;
          }
        EXPECT_EQ(out.back(), 42.0f) << rows << " x " << inner << " x " << columns;
      }
}
