#pragma once
// The page engine's binary interface: the context size limits and the exported functions of
// lexcore32.so. The records and result codes it shares with its callers and with the libraries
// it drives are those of ocrapi/records.h, included here.
#include <cstdint>

#include "ocrapi/records.h"

#define LEXCORE_API extern "C" __attribute__((visibility("default")))

constexpr int32_t kContextMinimumBytes = static_cast<int32_t>(sizeof(OcrEngineContext));
constexpr int32_t kContextPoolThreshold = 2000000;
constexpr int32_t kOcrVersion = 2006110801;

// Exported functions.
LEXCORE_API int32_t VQOCRInit(int32_t initValue, uint32_t flags, int32_t unused,
                              OcrEngineContext* buffer, int32_t bufferSize);
LEXCORE_API void VQOCRTerm(OcrEngineContext* context);
LEXCORE_API int32_t GetOCRVersion();
LEXCORE_API int32_t VQ_SetImage(uint8_t** rows, uint32_t width, uint32_t height, uint32_t type,
                                OcrEngineContext* context);
LEXCORE_API void VQ_FreeImage(OcrEngineContext* context);
LEXCORE_API int32_t VQ_CallBackAddress(ProgressCallback callback, uint32_t userValue,
                                       OcrEngineContext* context);
LEXCORE_API int32_t VQ_Layout(int32_t maximum, int32_t* count, LayoutRegion* regions,
                              OcrEngineContext* context);
LEXCORE_API int32_t VQ_RecogRegions(RegionRecord* regions, int32_t regionCount, CharResult* chars,
                                    int32_t* count, OcrEngineContext* context);
LEXCORE_API int32_t VQ_RecogOneRegion(RegionRecord* region, CharResult* chars, int32_t* count,
                                      OcrEngineContext* context);
LEXCORE_API int32_t VQ_RecogImage(int32_t language, CharResult* chars, int32_t* count,
                                  OcrEngineContext* context);
// Reads the card on the current page into field records, written one after another into
// `fieldBuffer` (room for kNameCardMaxFields records of 91 words); their number goes to
// `fieldCount`.
LEXCORE_API int32_t VQ_RecogNameCard(int32_t language, uint32_t fieldMask, int16_t* fieldBuffer,
                                     int32_t* fieldCount, OcrEngineContext* context);
LEXCORE_API int32_t VQ_ClassifyOneRegion(int32_t, int32_t, int32_t, const void* block,
                                         OcrEngineContext* context);
