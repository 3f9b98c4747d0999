#pragma once
// Internal operations of the page engine, shared by its source files and its tests.
#include <zq/zqtoolbox.h>

#include <cstddef>

#include "lexcore/lexcore.h"
#include "ocrapi/recognisers.h"

namespace lexcore {

// The libraries the engine calls. The defaults are the real libraries: the layout, European
// and table libraries linked by import, the Chinese region recogniser bound at its first start
// from <program folder>/Charsplit.so. Tests replace entries with scripted stand-ins.
struct EngineBindings {
  RecogStartFn europeanStart;
  RecogSetParameterFn europeanSetParameter;
  RecogOneRegionFn europeanOneRegion;
  RecogEndFn europeanEnd;
  RecogStartFn chineseStart;
  RecogOneRegionFn chineseOneRegion;
  RecogEndFn chineseEnd;
  AutoLayoutFn autoLayout;
  DetectLineFn detectLine;
  GetCellImageFn getCellImage;
  FreeCellImageFn freeCellImage;
};
EngineBindings& Bindings();
EngineBindings DefaultBindings();

// Temporary memory of one call, from the context's pool (the C heap without a pool).
inline void* Take(OcrEngineContext* context, size_t bytes) {
  return bytes > UINT32_MAX ? nullptr : ZQMemAlloc(static_cast<uint32_t>(bytes), context->pool);
}
inline void Give(OcrEngineContext* context, void* p) { ZQMemFree(p, context->pool); }

// Recogniser state.
int32_t StartRecogniser(OcrEngineContext* context, int32_t language);
int32_t EndRecogniser(OcrEngineContext* context);
int32_t RecogniseRegion(RecogRequest* request, CharResult* chars, int32_t capacity,
                        int32_t* count, const RegionRecord& region, int32_t xOffset,
                        int32_t yOffset, int32_t noConversion, OcrEngineContext* context);

// Callbacks handed to the recognisers.
int32_t OnLineBreak(int32_t, int32_t, int32_t, int32_t, RecogSink* sink);
int32_t OnSpace(int32_t spaces, RecogSink* sink);
int32_t OnCharacter(int32_t code, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const CandidateBlock* candidates, const void* ignored, int32_t attribute,
                    int32_t value, RecogSink* sink);

// U+FF01-U+FF5D become U+0021-U+007D; every other code is unchanged.
uint16_t FoldFullWidth(uint16_t code);

// Keyword character k against text character t: 0 when they match, 1 when not. Equal codes,
// ASCII letters of either case, '*' against anything, 'I' against 'l', '0' against 'O'/'o'
// either way.
int32_t CharactersMatch(uint16_t k, uint16_t t);

// Clean-up of the characters of one recognition call.
void CorrectWords(CharResult* chars, int32_t first, int32_t count, void* pool);
void FixCharacters(CharResult* chars, int32_t* count);
int32_t RecogniseTable(RegionRecord region, CharResult* chars, int32_t capacity, int32_t* count,
                       OcrEngineContext* context);

// Binarisation of a gray page into the engine's 1-bit buffer: 0 done, 2 empty area, 4097 out
// of memory.
enum : int32_t { kBinariseDone = 0, kBinariseEmpty = 2 };
int32_t BinariseArea(const RegionRecord& area, OcrEngineContext* context);
int32_t AdaptiveThreshold(uint8_t** gray, uint8_t** bits, int32_t height, int32_t width,
                          int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t type,
                          uint8_t contrast, uint8_t inverted, void* pool);
// The skew vote of the block method over components in block units; 0 when no bin has 3 votes.
int32_t EstimateSkew(_zq_cc_line* blobs, void* pool);
// Shears the gray rows (fill value `fill`) and the 1-bit rows by `skew` degrees.
void ShearPage(uint8_t** gray, uint8_t** bits, int32_t height, int32_t width, int32_t skew,
               uint8_t fill);

}  // namespace lexcore
