/*
 * Works out where the preview sits in its panel and resamples bottom-up BGR frames to the top-down
 * RGB that wxImage expects.
 */
#include "graph/preview.h"

#include <cstddef>
#include <vector>

namespace capture {

PreviewRect PreviewPlacement(int clientWidth, int clientHeight, float aspect) {
  PreviewRect r;
  if (aspect <= 0) aspect = 1.25f;
  // The full width is used and the height follows. A 400 x 300 panel at 1.25 gives height 320 and
  // top -10, so a tall picture loses equal strips above and below.
  const int h = static_cast<int>(static_cast<float>(clientWidth) / aspect);
  r.left = 0;
  r.top = (clientHeight - h) / 2;
  r.width = clientWidth;
  r.height = h;
  return r;
}

bool ScaleFrameForPreview(const camera::Frame& frame, int width, int height, uint8_t* rgb) {
  const auto& h = frame.header;
  if (width <= 0 || height <= 0 || h.width <= 0 || h.height <= 0 || h.bitCount != 24) return false;
  const size_t srcRow = camera::RowBytes(h.width);
  if (frame.pixels.size() < srcRow * static_cast<size_t>(h.height)) return false;
  // Byte offsets of the source column under each target pixel's centre, computed once for all
  // rows. Scaling 8 columns to 4 picks 1, 3, 5 and 7; the result stays below the source width, so
  // no clamp is needed.
  std::vector<uint32_t> xs(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x)
    xs[static_cast<size_t>(x)] = static_cast<uint32_t>((static_cast<uint64_t>(2 * x + 1) * static_cast<uint64_t>(h.width)) / (2 * static_cast<uint64_t>(width))) * 3;
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((static_cast<int64_t>(2 * y + 1) * h.height) / (2 * static_cast<int64_t>(height)));
    const uint8_t* s = frame.pixels.data() + srcRow * static_cast<size_t>(h.height - 1 - sy);
    uint8_t* d = rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    for (int x = 0; x < width; ++x, d += 3) {
      const uint8_t* p = s + xs[static_cast<size_t>(x)];
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
    }
  }
  return true;
}

}  // namespace capture
