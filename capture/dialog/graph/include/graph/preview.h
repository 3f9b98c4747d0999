#pragma once
// The preview's geometry and its frame scaling.
#include <cstdint>

#include "camera/bitmap.h"

namespace capture {

struct PreviewRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The picture fills the panel's width and is centred vertically: left 0, width W, height
// W / aspect, top (H - W / aspect) / 2 (negative when the picture is taller than the panel).
PreviewRect PreviewPlacement(int clientWidth, int clientHeight, float aspect);

// Scales a frame (24-bit BGR, rows bottom-up) to width x height by the nearest pixel into
// `rgb`: 3 x width x height bytes, red, green, blue, rows top-down. False (nothing written)
// for an empty target size or a frame shorter than its header says.
bool ScaleFrameForPreview(const camera::Frame& frame, int width, int height, uint8_t* rgb);

}  // namespace capture
