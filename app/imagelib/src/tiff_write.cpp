// Writing TIFF pages.
#include "imagelib/tiff_stream.h"

int CTiffStream::WriteImage(std::uint32_t, std::uint32_t, ImageBlock&) {
  if (HasError()) return 0;
  if (!(openFlags_ & (modeWrite | modeReadWrite | modeCreate))) return Fail("File writing not allowed .");
  return Fail("compression method not supported .");
}
