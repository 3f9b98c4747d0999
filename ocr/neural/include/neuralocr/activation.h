#pragma once
// The line model's activation, hard swish: x * min(max(x / 6 + 1/2, 0), 1), about half of the
// model's layers. OpenCV 4.6 computes it one value at a time with a branch per value, which on
// a line's values costs about a quarter of the model's time; this one gives the same values
// without branches, several at a time.
#include <cstddef>

namespace neuralocr {

// Writes hard swish of src[0 .. n) to dst[0 .. n), each value exactly as OpenCV's own layer
// computes it. dst may be src; otherwise the two must not overlap.
void HardSwish(const float* src, float* dst, size_t n);

// From now on, OpenCV's dnn module builds every "HardSwish" layer of a graph it reads with
// HardSwish above (the layer still runs inside the convolution before it, as OpenCV's own does).
// Graphs read before keep the layers they have. Thread-safe; later calls do nothing.
void UseFastHardSwish();

}  // namespace neuralocr
