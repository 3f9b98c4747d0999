#pragma once
// Still images of a captured frame: the crop that drops the rows under the preview's cover bars,
// and the BMP file recognition reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/bitmap.h"

namespace capture {

// Rows dropped at the top and at the bottom of a frame 1024 or 1200 rows high.
constexpr int kCoverRows = 112;

// Builds the BMP file of a still from a frame of 24-bit bottom-up rows described by `header`:
//   height 1024 (any width): rows 112 .. 911 (from the top) stretched to 1280 x 800;
//   1600 x 1200: rows 112 .. 1087 stretched to 1600 x 1000;
//   anything else: the header and its image byte count of pixels, unchanged.
// Stretching takes the nearest source pixel (colour-on-colour); the new header keeps every
// field of the source header but width, height and image byte count (height x row bytes).
// False, and `file` left empty, when the frame is shorter than the header's byte count or than
// the rows the crop reads, or the header is not a 24-bit picture.
bool BuildStillBmp(const uint8_t* pixels, size_t size, const camera::BitmapInfoHeader& header,
                   std::vector<uint8_t>& file);

// BuildStillBmp, then the file written to a temporary file beside `path` and renamed over it.
// False when the frame is short (nothing is written) or the file cannot be written.
bool WriteStillBmp(const std::string& path, const uint8_t* pixels, size_t size,
                   const camera::BitmapInfoHeader& header);

}  // namespace capture
