// The table-detection library: it finds no table.
#include "ocrapi/recognisers.h"

OCRAPI_EXPORT int32_t VQ_DetectLine(int32_t, int32_t, int32_t, int32_t, TableRecord* table,
                                  OcrEngineContext*) {
  // Resets the caller's record to its default values, so nothing from an earlier call stays in it.
  if (table != nullptr) *table = TableRecord{};
  return 1;
}

OCRAPI_EXPORT int32_t VQ_GetCellImage(uint8_t*** bitRows, uint8_t*** grayRows, int32_t* height,
                                    int32_t* width, int32_t, int32_t, TableRecord*,
                                    OcrEngineContext*) {
  // Each output pointer is optional: a null one is skipped and the others are still cleared.
  if (bitRows) *bitRows = nullptr;
  if (grayRows) *grayRows = nullptr;
  if (height) *height = 0;
  if (width) *width = 0;
  return 1;
}

// Has nothing to release, since VQ_GetCellImage allocates no rows and hands out only null
// pointers.
OCRAPI_EXPORT int32_t VQ_FreeCellImage(uint8_t**, uint8_t**, OcrEngineContext*) { return 0; }
