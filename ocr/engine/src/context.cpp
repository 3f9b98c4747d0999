// The engine context, the page and the exported housekeeping entry points.
#include <cstring>

#include "engine_internal.h"

using namespace lexcore;

namespace {

// The pool's first chunk starts behind the context, on a 16-byte boundary.
constexpr int32_t kPoolOffset = (kContextMinimumBytes + 15) / 16 * 16;
// Width and height are kept in 16 bits; a side of 65536 would be stored as 0.
constexpr uint32_t kLargestSide = 65535;

// Only pages of a non-zero type own their 1-bit rows; those of type 0 belong to the caller. All
// rows lie in one block that starts at bitRows[0], so the block has to go before the array that
// holds its address.
void ReleaseBitBuffer(OcrEngineContext* context) {
  if (context->imageType != 0 && context->bitRows != nullptr) {
    Give(context, context->bitRows[0]);
    Give(context, context->bitRows);
  }
  context->bitRows = nullptr;
}

// The buffer is released first because ReleaseBitBuffer reads imageType to tell whether the rows
// are the engine's; clearing the type earlier would leak them.
void ClearPage(OcrEngineContext* context) {
  ReleaseBitBuffer(context);
  context->grayRows = nullptr;
  context->imageType = 0;
  context->width = 0;
  context->height = 0;
  context->wholeBinarised = 0;
  context->skew = 0;
}

}  // namespace

// Builds the context inside the caller's buffer, which must therefore outlive it. Language -1
// means that no recogniser is running. The low four bits of flags become separate fields: flags 9
// sets noConversion and flag3 and leaves flag1 and flag2 at 0.
LEXCORE_API int32_t VQOCRInit(int32_t initValue, uint32_t flags, int32_t /*unused*/,
                              OcrEngineContext* buffer, int32_t bufferSize) {
  if (buffer == nullptr || bufferSize < kContextMinimumBytes) return VQ_ERR_CONTEXT_SIZE;
  std::memset(buffer, 0, sizeof(OcrEngineContext));
  buffer->initValue = initValue;
  buffer->options.initValue = initValue;
  buffer->options.language = -1;
  buffer->noConversion = flags & 1;
  buffer->options.noConversion = flags & 1;
  buffer->flag1 = (flags >> 1) & 1;
  buffer->flag2 = (flags >> 2) & 1;
  buffer->flag3 = (flags >> 3) & 1;
  // A buffer that reaches the threshold gives its part behind the context to the pool as first
  // chunk; a smaller one starts the pool without a chunk.
  if (bufferSize >= kContextPoolThreshold)
    buffer->pool = ZQMemInit(static_cast<uint32_t>(bufferSize - kPoolOffset),
                             reinterpret_cast<uint8_t*>(buffer) + kPoolOffset);
  else
    buffer->pool = ZQMemInit(0, nullptr);
  return VQ_OK;
}

// The pool goes last, because the page's buffer is given back to it. The context itself is not
// freed, as its memory is the caller's.
LEXCORE_API void VQOCRTerm(OcrEngineContext* context) {
  if (context == nullptr) return;
  EndRecogniser(context);
  ClearPage(context);
  if (context->pool != nullptr) FreeGlobalMemery(context->pool);
}

LEXCORE_API int32_t GetOCRVersion() { return kOcrVersion; }

LEXCORE_API int32_t VQ_SetImage(uint8_t** rows, uint32_t width, uint32_t height, uint32_t type,
                                OcrEngineContext* context) {
  // The previous page's buffer goes whatever happens; a refused page leaves no page set.
  ClearPage(context);
  if (type > 3 || rows == nullptr || width == 0 || height == 0 || width > kLargestSide ||
      height > kLargestSide)
    return VQ_ERR_IMAGE;
  // The caller's 1-bit rows are used directly, not copied, so they must stay valid as long as the
  // page is set.
  if (type == 0) {
    context->imageType = 0;
    context->width = static_cast<uint16_t>(width);
    context->height = static_cast<uint16_t>(height);
    context->bitRows = rows;
    return VQ_OK;
  }
  if (type >= 2) {  // 24-bit colour: keep the middle byte of every pixel, in place
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = rows[y];
      // Working in place is possible because the read index 3x+1 stays ahead of the write index x:
      // pixel 1 is read from byte 4 and written to byte 1. The caller's rows hold gray afterwards
      // and cannot be passed in again as colour.
      for (uint32_t x = 0; x < width; ++x) row[x] = row[3 * x + 1];
    }
  }
  // Rounded up to whole bytes: a width of 17 takes 3 bytes a row.
  const size_t stride = (width + 7) / 8;
  auto** bitRows = static_cast<uint8_t**>(Take(context, height * sizeof(uint8_t*)));
  auto* block = bitRows ? static_cast<uint8_t*>(Take(context, height * stride)) : nullptr;
  if (block == nullptr) {
    Give(context, bitRows);
    return VQ_ERR_MEMORY;
  }
  for (uint32_t y = 0; y < height; ++y) bitRows[y] = block + y * stride;
  // The fields are set only once both allocations have succeeded, so a failure leaves the page
  // cleared. The 1-bit rows are still unfilled here; BinariseArea writes them when layout or
  // recognition needs them.
  context->imageType = static_cast<uint8_t>(type);
  context->width = static_cast<uint16_t>(width);
  context->height = static_cast<uint16_t>(height);
  context->grayRows = rows;
  context->bitRows = bitRows;
  return VQ_OK;
}

// Adds gray rows to a page of type 0, which has only 1-bit rows; other types already bring their
// own. The rows are borrowed, not copied.
LEXCORE_API int32_t VQ_SetReadingGray(uint8_t** rows, uint32_t width, uint32_t height,
                                      OcrEngineContext* context) {
  if (context == nullptr || context->imageType != 0 || context->bitRows == nullptr)
    return VQ_ERR_NO_PAGE;
  // Dropped before the checks, so null rows remove the gray and a wrong size leaves the page
  // without it.
  context->grayRows = nullptr;
  if (rows == nullptr) return VQ_OK;
  if (width != context->width || height != context->height) return VQ_ERR_IMAGE;
  context->grayRows = rows;
  return VQ_OK;
}

// A page of type 0 stays set, since the engine allocated nothing for it.
LEXCORE_API void VQ_FreeImage(OcrEngineContext* context) {
  if (context == nullptr || context->imageType == 0) return;
  // The gray rows without their 1-bit buffer are no page any more.
  ClearPage(context);
}

LEXCORE_API int32_t VQ_CallBackAddress(ProgressCallback callback, uint32_t userValue,
                                       OcrEngineContext* context) {
  context->progress = callback;
  context->userValue = userValue;
  return VQ_OK;
}

LEXCORE_API int32_t VQ_ClassifyOneRegion(int32_t, int32_t, int32_t, const void* block,
                                         OcrEngineContext* context) {
  if (block == nullptr || context == nullptr || context->pool == nullptr) return 0;
  // Copies the two bytes out, so the block needs no particular alignment.
  auto word = [block](size_t offset) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, sizeof v);
    return v;
  };
  // The last word read ends at byte 172, so the block must be at least that long.
  return word(164) != 0 && word(168) != 0 && word(170) != 0 ? 1 : 0;
}
