#pragma once
// Call shapes of the libraries the page engine calls: the European recogniser (Kerfline), the
// Chinese region recogniser (Charsplit), the layout library (Folio32) and the table library
// (Tablux). Each library exports the functions below by these names.
#include "ocrapi/records.h"

// A recogniser: start with the options block inside the engine context and the engine's pool,
// recognise one region at a time, end with the address of the handle (set to NULL).
typedef void* (*RecogStartFn)(RecogOptions* options, void* pool);
typedef int32_t (*RecogSetParameterFn)(void* handle, int32_t parameter, uint8_t value);
typedef int32_t (*RecogOneRegionFn)(RecogRequest* request, void* handle);
typedef int32_t (*RecogEndFn)(void** handle);

typedef int32_t (*AutoLayoutFn)(LayoutParams* params);

typedef int32_t (*DetectLineFn)(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                TableRecord* table, OcrEngineContext* context);
typedef int32_t (*GetCellImageFn)(uint8_t*** bitRows, uint8_t*** grayRows, int32_t* height,
                                  int32_t* width, int32_t one, int32_t cell, TableRecord* table,
                                  OcrEngineContext* context);
typedef int32_t (*FreeCellImageFn)(uint8_t** bitRows, uint8_t** grayRows,
                                   OcrEngineContext* context);

// Kerfline
OCRAPI_EXPORT void* EuropeanRecogStart(RecogOptions* options, void* pool);
OCRAPI_EXPORT int32_t EuropeanSetParameter(void* handle, int32_t parameter, uint8_t value);
OCRAPI_EXPORT int32_t EuropeanRecogOneRegion(RecogRequest* request, void* handle);
OCRAPI_EXPORT int32_t EuropeanRecogEnd(void** handle);

// Charsplit
OCRAPI_EXPORT void* ChineseRecogStart(RecogOptions* options, void* pool);
OCRAPI_EXPORT int32_t ChineseRecogOneRegion(RecogRequest* request, void* handle);
OCRAPI_EXPORT int32_t ChineseRecogEnd(void** handle);

// Folio32: 0 on success, with params->count regions (at most params->maximum) written.
OCRAPI_EXPORT int32_t AutoLayout(LayoutParams* params);

// Tablux
OCRAPI_EXPORT int32_t VQ_DetectLine(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  TableRecord* table, OcrEngineContext* context);
OCRAPI_EXPORT int32_t VQ_GetCellImage(uint8_t*** bitRows, uint8_t*** grayRows, int32_t* height,
                                    int32_t* width, int32_t one, int32_t cell, TableRecord* table,
                                    OcrEngineContext* context);
OCRAPI_EXPORT int32_t VQ_FreeCellImage(uint8_t** bitRows, uint8_t** grayRows,
                                     OcrEngineContext* context);
