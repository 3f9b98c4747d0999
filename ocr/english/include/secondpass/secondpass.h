#pragma once
// The English re-recognition wrapper (Secondpass.so): reads one rectangle of a 1-bit page with
// the second English engine and returns its text as 8-bit characters in the code page of the
// engine's language, with the letters' rectangles on request.
#include <cstdint>

#include "lexcore/lexcore.h"

#define SECONDPASS_API extern "C" __attribute__((visibility("default")))

// A letter's rectangle relative to the zone's left and top edges (right = left + width).
struct LetterRect {
  int32_t left, top, right, bottom;
};
static_assert(sizeof(LetterRect) == 16);

// Results of ScansoftReRecogEnglish besides 0 and VQ_ERR_MEMORY; the records stay unchanged.
enum : int32_t {
  kMergeTooManyZones = 1,  // more than 499 Latin zones on the page
  kMergeBadZone = 3,       // the engine answered for a zone it was not given
};

// Starts the engine (reference-counted): 0 started, 1 failed (the code has been shown).
SECONDPASS_API int32_t ScansoftSDKStart();
// Always 0; the end that balances the first start stops the engine.
SECONDPASS_API int32_t ScansoftSDKEnd();

// Reads the rectangle (page pixels, right and bottom exclusive; cut to the page) of the page
// whose row pointers are `rows`. Writes at most capacity - 1 characters, zero-terminated, after
// clearing the whole buffer, and returns their number. When nothing is found, the capacity is
// 0 or less or the rectangle holds no pixels of the page, returns 0 and leaves `out` as it was;
// an engine failure returns its (negative) code and also leaves `out` as it was.
// The language is that of the last ScanSoftRecogOneRegionEx since the start (else English).
SECONDPASS_API int32_t ScanSoftRecogOneRegion(uint8_t** rows, int32_t width, int32_t height,
                                              int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, char* out, int32_t capacity);
// As above with the engine's language index (-1 for all; see kernelapi.h) and the zone setting;
// `rects` and `letterBytes` (each with room for `capacity` entries) receive, per character, its
// rectangle relative to the rectangle's given left and top and the engine's score byte.
SECONDPASS_API int32_t ScanSoftRecogOneRegionEx(int32_t language, uint8_t** rows, int32_t width,
                                                int32_t height, int32_t left, int32_t top,
                                                int32_t right, int32_t bottom, int32_t zoneSetting,
                                                char* out, int32_t capacity, LetterRect* rects,
                                                uint8_t* letterBytes);

// Gives the readings above the 8-bit grey image (0 black, 255 white; `height` row pointers of
// `width` bytes) that the 1-bit pages of the same size were binarised from: their rectangles
// are then read from the grey, in the 1-bit page's polarity. NULL rows (or a side of 0) forget
// it. The rows stay the caller's and must live until they are forgotten.
SECONDPASS_API void ScanSoftSetGrey(uint8_t* const* rows, int32_t width, int32_t height);

// 1 when the engine's English word list holds `utf8` (one word in UTF-8), else 0.
SECONDPASS_API int32_t ScanSoftKnownWord(const char* utf8);

// Re-reads the Latin runs of the page engine's records with the second engine and puts its
// letters in their place: `records` holds `*count` records in and the merged records out (never
// more than came in). 0 done, VQ_ERR_MEMORY, or one of the merge results above.
SECONDPASS_API int32_t ScansoftReRecogEnglish(uint8_t** rows, int32_t height, int32_t width,
                                              int32_t resolutionX, int32_t resolutionY,
                                              CharResult* records, int32_t* count);
