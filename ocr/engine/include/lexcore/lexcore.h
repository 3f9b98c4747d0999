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

// Exported functions. Every function but VQOCRInit and GetOCRVersion takes a context that
// VQOCRInit formatted; the engine's temporary memory comes from the context's pool (the C heap
// when it has none) and goes back to it before the call returns.

// Formats the caller's `buffer` (bufferSize bytes, at least kContextMinimumBytes, suitably
// aligned) as an engine context: flag bit 0 keeps full-width forms (no folding), bits 1-3 set
// flag1, flag2 and flag3. From kContextPoolThreshold bytes on, the rest of the buffer becomes
// the first chunk of the engine's pool; below that the engine works on the C heap. The buffer
// stays the caller's. VQ_OK, or VQ_ERR_CONTEXT_SIZE for a missing or too small buffer.
LEXCORE_API int32_t VQOCRInit(int32_t initValue, uint32_t flags, int32_t unused,
                              OcrEngineContext* buffer, int32_t bufferSize);

// Ends the open recogniser, releases the page's buffer and the heap chunks the pool added.
// NULL is ignored; the context must be formatted again before further use.
LEXCORE_API void VQOCRTerm(OcrEngineContext* context);

// kOcrVersion.
LEXCORE_API int32_t GetOCRVersion();

// Sets the page: `rows` of width x height pixels of type 0 (1 bit: the rows are used as they
// are), 1 (8-bit gray) or 2 and 3 (24-bit colour, turned into gray in place by keeping each
// pixel's middle byte). Gray pages get a 1-bit buffer from the pool, binarised on demand. The
// rows stay the caller's and must live until the page is replaced or freed. The previous page
// goes first, whatever the outcome. VQ_OK; VQ_ERR_IMAGE for a bad type, no rows or a side of 0
// or above 65535; VQ_ERR_MEMORY when the buffer cannot be had (no page is set then).
LEXCORE_API int32_t VQ_SetImage(uint8_t** rows, uint32_t width, uint32_t height, uint32_t type,
                                OcrEngineContext* context);

// Gives the current 1-bit page the gray image it was binarised from (`rows` of width x height
// pixels, 0 black, 255 white, lying over the page pixel for pixel): the recognisers get it with
// each region (RecogRequest::grayRows) and may read their lines from it. The rows stay the
// caller's and must live until the page is replaced or this is called again; NULL forgets
// them. VQ_OK; VQ_ERR_NO_PAGE when the page is not a 1-bit page; VQ_ERR_IMAGE when the size
// is not the page's (the page is then left without gray).
LEXCORE_API int32_t VQ_SetReadingGray(uint8_t** rows, uint32_t width, uint32_t height,
                                      OcrEngineContext* context);

// Forgets a gray or colour page and releases its 1-bit buffer; a 1-bit page (or NULL) is left
// as it is.
LEXCORE_API void VQ_FreeImage(OcrEngineContext* context);

// Installs the progress callback (NULL: none) and the value passed to it. Always VQ_OK.
LEXCORE_API int32_t VQ_CallBackAddress(ProgressCallback callback, uint32_t userValue,
                                       OcrEngineContext* context);

// Lays the page out through the layout library, binarising a gray page as a whole first: at
// most `maximum` regions go to `regions` and their number to `count` (0 on the library's
// failure). VQ_OK; VQ_ERR_STOPPED when the progress callback asks to stop at the start;
// VQ_ERR_NO_PAGE; or the layout library's own non-zero result.
LEXCORE_API int32_t VQ_Layout(int32_t maximum, int32_t* count, LayoutRegion* regions,
                              OcrEngineContext* context);

// Recognises the regions in order (skipped regions passed over, table regions through the
// table library) with the recogniser of each region's language, binarising each region of a
// gray page first unless the whole page is. `count` holds the room of `chars` on entry and the
// characters and line breaks written on return, after the word and character clean-up; the
// call stops when the room is full. VQ_OK; VQ_ERR_NO_PAGE; VQ_ERR_STOPPED when the progress
// callback asks to stop before a region; VQ_ERR_RECOGNISER_START when a region's recogniser
// cannot be started; or a recogniser's non-zero result. What was read before stays written.
LEXCORE_API int32_t VQ_RecogRegions(RegionRecord* regions, int32_t regionCount, CharResult* chars,
                                    int32_t* count, OcrEngineContext* context);

// Starts the recogniser of `language` now and keeps it open (as a region of that language
// would), so that its models load here rather than inside the first page read. The open
// recogniser of another language is ended first. VQ_OK; VQ_ERR_RECOGNISER_START when it cannot
// be started or the context is NULL (no recogniser is open then).
LEXCORE_API int32_t VQ_StartRecogniser(int32_t language, OcrEngineContext* context);

// VQ_RecogRegions of the one region.
LEXCORE_API int32_t VQ_RecogOneRegion(RegionRecord* region, CharResult* chars, int32_t* count,
                                      OcrEngineContext* context);

// Lays the page out (at most 100 regions) and recognises every region found in `language`, as
// VQ_Layout and VQ_RecogRegions; VQ_ERR_MEMORY when the region lists cannot be had.
LEXCORE_API int32_t VQ_RecogImage(int32_t language, CharResult* chars, int32_t* count,
                                  OcrEngineContext* context);

// Reads the card on the current page into field records, written one after another into
// `fieldBuffer` (room for kNameCardMaxFields records of 91 words); their number goes to
// `fieldCount` (0 when the layout or the recognition fails or the layout finds no region).
// `language` is the recogniser's language for the card's regions; `fieldMask` selects the
// field bits whose keywords are looked for. VQ_OK; VQ_ERR_MEMORY when the work areas cannot
// be had (`fieldCount` is then not written); or the result of the layout, the recognition or
// a second reading of a field (the fields are written all the same).
LEXCORE_API int32_t VQ_RecogNameCard(int32_t language, uint32_t fieldMask, int16_t* fieldBuffer,
                                     int32_t* fieldCount, OcrEngineContext* context);

// 1 when the 91-word field record `block` has words 82, 84 and 85 (top, bottom and type) all
// set, else 0; also 0 for a NULL block or context or a context without a pool. The first three
// arguments are not read.
LEXCORE_API int32_t VQ_ClassifyOneRegion(int32_t, int32_t, int32_t, const void* block,
                                         OcrEngineContext* context);
