#ifndef ZQ_ZQTOOLBOX_H
#define ZQ_ZQTOOLBOX_H
/*
 * Image toolbox: memory pool, debug output, 1-bit/gray/colour images and their files,
 * rectangles, queue, stack, connected components, run regions, projections, cut points,
 * peaks, frame measures and noise removal.
 *
 * Built twice from one source tree: Glyphbenchd.so (debug build, symbol version
 * GLYPHBENCHD_1) and Glyphbench.so (release build, GLYPHBENCH_1). Both have the same exports
 * and the same pool layout, so a pool formatted by one build may be used by the other.
 *
 * Geometry: rectangles have exclusive right and bottom; the empty rectangle is
 * left = top = 0x7fff, right = bottom = 0. 1-bit rows pack 8 pixels per byte, the leftmost
 * pixel in the most significant bit, bit value 1 = black.
 *
 * Every allocating operation takes an optional pool (NULL: the C heap). Objects go back to
 * the pool that made them.
 */
#include <stdint.h>

#include "ocrapi/zq_records.h"

#ifdef __cplusplus
#define ZQ_API extern "C" __attribute__((visibility("default")))
#define ZQ_REF(T) const T&
#else
#define ZQ_API extern __attribute__((visibility("default")))
#define ZQ_REF(T) const T*
#endif

/* ---------------------------------------------------------------- memory pool */

/* Block header in front of every user area. */
typedef struct _zq_mem_block {
    uint32_t size;                 /* block size, header included */
    uint32_t magic;                /* ZQ_MEM_FREE_MAGIC or ZQ_MEM_USED_MAGIC */
    struct _zq_mem_block* next;    /* next block of the free or used list */
    struct _zq_mem_block* prev;    /* previous block of that list */
} _zq_mem_block;

/* Chunk header at the start of each chunk; the pool handle is the first chunk. */
typedef struct _zq_mem_chunk {
    uint32_t size;                 /* chunk size, header included */
    uint32_t freeBytes;            /* sum of the free blocks' sizes */
    uint32_t largestSize;          /* size of the recorded largest free block */
    _zq_mem_block* largestBlock;   /* the recorded largest free block */
    uint32_t freeCount;
    uint32_t usedCount;
    _zq_mem_block* freeList;       /* descending address order */
    _zq_mem_block* usedList;       /* newest first */
    struct _zq_mem_chunk* next;    /* next chunk, NULL in the last */
} _zq_mem_chunk;

#define ZQ_MEM_FREE_MAGIC 0x55aa55aaU
#define ZQ_MEM_USED_MAGIC 0xaa55aa55U
#define ZQ_MEM_CHUNK_HEADER ((uint32_t)sizeof(_zq_mem_chunk))
#define ZQ_MEM_BLOCK_HEADER ((uint32_t)sizeof(_zq_mem_block))
/* User areas are rounded up to this many bytes (keeps records with pointers aligned). */
#define ZQ_MEM_ALIGN 8U
/* Chunks added when a pool runs short have at least this many bytes. */
#define ZQ_MEM_CHUNK_STEP 300000U

ZQ_API void* ZQMemInit(uint32_t size, void* buffer);
ZQ_API void* ZQMemAlloc(uint32_t size, void* pool);
ZQ_API void ZQMemFree(void* pointer, void* pool);
ZQ_API void FreeGlobalMemery(void* pool);

/* ---------------------------------------------------------------- debug facility */

#define ZQ_DEBUG_SWITCHES 150
#define ZQ_DEBUG_NAME_LEN 260
#define ZQ_DEBUG_TEXT_LEN 512
/* Environment variable naming the folder that receives debug files; unset: none are written. */
#define ZQ_DEBUG_DIR_ENV "CARD_DEBUG_DIR"

ZQ_API void ZQDebugSet(uint8_t number, uint8_t value);
ZQ_API uint8_t ZQDebugGet(uint8_t number);
ZQ_API void ZQDebugFileNameSet(const char* name);
ZQ_API char* ZQDebugFileNameChange(int16_t number, const char* extension);
ZQ_API char* ZQDebugInfoArrayGet(void);
ZQ_API void ZQDebugInfoOutput(const char* text);

/* ---------------------------------------------------------------- rectangles */

/* _zq_rect: see ocrapi/zq_records.h. */

/* Directions of ZQRectOverlap: along the x axis (left-right extents) or the y axis. */
#define ZQ_OVERLAP_HORIZONTAL 1
#define ZQ_OVERLAP_VERTICAL 2

/* Modes of ZQRectIn: a within b across, down, or both. */
#define ZQ_IN_HORIZONTAL 1
#define ZQ_IN_VERTICAL 2
#define ZQ_IN_BOTH 3

/* Kinds of ZQRectDifference: the heights, the widths, the centres across (measured against the
 * widths) or the centres down (against the heights). */
#define ZQ_DIFF_HEIGHT 72
#define ZQ_DIFF_WIDTH 87
#define ZQ_DIFF_CENTRE_X 165
#define ZQ_DIFF_CENTRE_Y 166

/* Results of ZQRectPosition: where a lies against b. */
#define ZQ_POS_UPPER_RIGHT 1  /* a's centre in b's top quarter, at or right of b's centre */
#define ZQ_POS_LOWER_RIGHT 2  /* in b's bottom quarter, at or right of b's centre */
#define ZQ_POS_UPPER_LEFT 3   /* in b's top quarter, left of b's centre */
#define ZQ_POS_LOWER_LEFT 4   /* in b's bottom quarter, left of b's centre */
#define ZQ_POS_ABOVE 5        /* wholly above b, sharing part of its width */
#define ZQ_POS_LEFT 6         /* centre left of b's left edge */
#define ZQ_POS_BELOW 7        /* wholly below b, sharing part of its width */
#define ZQ_POS_RIGHT 8        /* centre right of b's right edge */
#define ZQ_POS_COVERS 9       /* a over b, the larger of the two */
#define ZQ_POS_WITHIN 10      /* a over b, the smaller of the two */
#define ZQ_POS_ABOVE_RIGHT 11 /* wholly above b, not sharing its width, reaching further right */
#define ZQ_POS_BELOW_RIGHT 12 /* wholly below b, likewise */
#define ZQ_POS_ABOVE_LEFT 13  /* wholly above b, not sharing its width, not reaching as far right */
#define ZQ_POS_BELOW_LEFT 14  /* wholly below b, likewise */

ZQ_API void ZQRectInit(_zq_rect* a);
ZQ_API void ZQRectAssign(_zq_rect* destination, const _zq_rect* source, uint8_t align);
ZQ_API void ZQRectMerge(_zq_rect* destination, const _zq_rect* source);
ZQ_API uint8_t ZQRectEqu(const _zq_rect* a, const _zq_rect* b);
ZQ_API uint16_t ZQLineOverlap(uint16_t aStart, uint16_t aEnd, uint16_t bStart, uint16_t bEnd,
                              uint8_t* unionPercent, uint8_t* aPercent, uint8_t* bPercent);
ZQ_API uint16_t ZQRectOverlap(const _zq_rect* a, const _zq_rect* b, uint8_t direction,
                              uint8_t* unionPercent, uint8_t* aPercent, uint8_t* bPercent);
ZQ_API float VEdgeOverlapRatio(ZQ_REF(_zq_rect) a, ZQ_REF(_zq_rect) b);
ZQ_API float HEdgeOverlapRatio(ZQ_REF(_zq_rect) a, ZQ_REF(_zq_rect) b);
ZQ_API uint8_t ZQRectIn(const _zq_rect* a, const _zq_rect* b, uint8_t mode);
ZQ_API uint8_t ZQRectDifference(const _zq_rect* a, const _zq_rect* b, uint8_t kind,
                                uint8_t* aPercent, uint8_t* bPercent);
ZQ_API uint8_t ZQRectPosition(const _zq_rect* a, const _zq_rect* b, uint8_t strict);
ZQ_API uint32_t ZQRectDistance(const _zq_rect* a, const _zq_rect* b, uint16_t* horizontalGap,
                               uint16_t* verticalGap, uint16_t* centreDistance);

/* ---------------------------------------------------------------- queue and stack */

typedef struct _zq_queue {
    int32_t capacity;
    int32_t count;
    int32_t head;    /* next element to take */
    int32_t tail;    /* next free slot */
    void** slots;    /* capacity slots, directly behind the header */
} _zq_queue;

typedef struct _zq_stack {
    int32_t capacity;
    int32_t count;
    void** slots;
} _zq_stack;

ZQ_API _zq_queue* ZQQueueInit(int32_t capacity, void* pool);
ZQ_API void ZQQueueDestroy(_zq_queue* queue, void* pool);
ZQ_API void ZQQueueElementPush(void* element, _zq_queue* queue);
ZQ_API void* ZQQueueElementPop(_zq_queue* queue);
ZQ_API int32_t ZQQueueElementNumber(const _zq_queue* queue);
ZQ_API void* ZQQueueElementGet(int32_t index, const _zq_queue* queue);
ZQ_API _zq_stack* ZQStackInit(int32_t capacity, void* pool);
ZQ_API void ZQStackDestroy(_zq_stack* stack, void* pool);
ZQ_API void ZQStackElementPush(void* element, _zq_stack* stack);
ZQ_API void* ZQStackElementPop(_zq_stack* stack);
ZQ_API void* ZQStackElementGetTop(const _zq_stack* stack);
ZQ_API void* ZQStackElementGet(int32_t index, const _zq_stack* stack);
ZQ_API int32_t ZQStackElementNumber(const _zq_stack* stack);

/* ---------------------------------------------------------------- images */

/* _zq_image and the image types ZQ_IMAGE_*: see ocrapi/zq_records.h. */

ZQ_API _zq_image* ZQImageGenerate(const _zq_rect* rect, uint8_t kind, void* source, void* pool,
                                  uint16_t stride, uint8_t invert, uint16_t xRes, uint16_t yRes);
ZQ_API _zq_image* ZQImageGenerateEmpty(uint16_t width, uint16_t height, void* pool, uint8_t type,
                                       uint16_t xRes, uint16_t yRes);
ZQ_API void ZQImageFree(_zq_image* image, void* pool);
ZQ_API _zq_image* ZQImageResize(const _zq_image* image, uint16_t newWidth, uint16_t newHeight,
                                void* pool, float threshold, uint8_t keepRatio, uint8_t exactFactors);
ZQ_API uint16_t ZQImageWidthGet(const _zq_image* image);
ZQ_API uint16_t ZQImageHeightGet(const _zq_image* image);
ZQ_API uint16_t ZQImageLineBytesGet(const _zq_image* image);
ZQ_API uint8_t** ZQImageLineArrayGet(const _zq_image* image);
ZQ_API uint8_t* ZQImageLineNGet(const _zq_image* image, uint16_t n);
ZQ_API void ZQImageResGet(const _zq_image* image, uint16_t* xRes, uint16_t* yRes);
ZQ_API void ZQImageResSet(_zq_image* image, uint16_t xRes, uint16_t yRes);
ZQ_API void ZQImageNameSet(_zq_image* image, const char* name);
ZQ_API uint8_t ZQImagePixelGet(const _zq_image* image, uint16_t x, uint16_t y);
ZQ_API void ZQImagePixelSet(_zq_image* image, uint16_t x, uint16_t y, uint8_t value);
ZQ_API uint8_t ZQImageByteGet(const _zq_image* image, uint16_t byte, uint16_t y);
ZQ_API uint8_t* ZQImageByteAddressGet(const _zq_image* image, uint16_t byte, uint16_t y);
ZQ_API void ZQImageStripeSet(_zq_image* image, uint16_t x, uint16_t y, uint16_t length, uint8_t value);
ZQ_API void ImageStripeSet(uint8_t* row, uint16_t x, uint16_t length, uint8_t value);
ZQ_API void ZQImageRectSet(_zq_image* image, uint16_t byte, uint16_t y, const uint8_t* data,
                           uint16_t length, uint16_t rows, uint16_t operation);
ZQ_API void ZQImageRectGet(const _zq_image* image, _zq_rect* rect, uint8_t* buffer);
ZQ_API void ZQImageSet(_zq_image* image, uint8_t value);
ZQ_API void ZQImageLeftRightCut(_zq_image* image, uint16_t left, uint16_t right);
ZQ_API uint8_t ImageBytePropertyGet(const uint8_t* byte, uint8_t kind);
ZQ_API void ZQImageSaveBMP(const _zq_image* image, const char* path, void* pool);
ZQ_API _zq_image* ZQImageReadBMP(const char* path, void* pool);
ZQ_API void ZQImageRectSavePNT(const _zq_image* image, const _zq_rect* rect, int16_t label,
                               const char* path, uint8_t append, void* pool);
ZQ_API void ZQImageSavePNT(const _zq_image* image, const char* path, uint8_t append);
ZQ_API void ImageSavePNT(const uint8_t* rows, uint16_t bytesPerRow, uint16_t rowCount, int16_t label,
                         uint8_t keepWidth, const char* path, uint8_t append);
ZQ_API _zq_image* ZQImageReadPNT(const char* path, uint16_t index, void* pool);

/* ---------------------------------------------------------------- run regions */

typedef struct _zq_span {
    uint16_t start;
    uint16_t end; /* exclusive */
} _zq_span;

typedef struct _zq_run_line {
    uint16_t runCount;
    uint16_t position; /* row (row region) or column (column region) */
    uint16_t first;    /* start of the first run, 0 when none */
    uint16_t last;     /* end of the last run, 0 when none */
    uint16_t total;    /* pixels of the region's value in the line */
    uint16_t span;     /* last - first */
    _zq_span* runs;
} _zq_run_line;

typedef struct _zq_run_region {
    _zq_rect box;
    uint16_t lineCount;
    int16_t direction; /* 0: one line per row; 90: one line per column */
    uint8_t value;     /* 0: white runs; otherwise black runs */
    _zq_run_line* lines;
} _zq_run_region;

/* ---------------------------------------------------------------- connected components */

typedef struct _zq_run {
    uint16_t start;
    uint16_t end; /* exclusive */
    uint16_t row;
    struct _zq_run* next;
} _zq_run;

struct _zq_getcc_option;

typedef struct _zq_cc {
    _zq_rect box;
    uint16_t height;
    uint16_t width;
    uint16_t pixelCount;
    _zq_run_region* rowRuns;
    _zq_run_region* colRuns;
    uint16_t runCount;
    _zq_run* runHead;
    _zq_run* runTail;
    struct _zq_cc* prev;
    struct _zq_cc* next;
    uint16_t user[2];
} _zq_cc;

typedef struct _zq_cc_line {
    _zq_rect box;
    uint16_t count;
    uint16_t maxHeight;
    uint16_t meanHeight;
    uint16_t maxWidth;
    uint16_t meanWidth;
    _zq_cc* first;
    _zq_cc* last;
    struct _zq_getcc_option* option;
} _zq_cc_line;

/* Sort keys of ZQCCInsert, ZQCCLineSort and ZQCCLineMerge. 0 leaves the order alone. Keys
 * 101-112 order by one measure; equal heights and equal widths then go by the left edge. */
#define ZQ_SORT_NONE 0
#define ZQ_SORT_LEFT_ASC 101
#define ZQ_SORT_LEFT_DESC 102
#define ZQ_SORT_TOP_ASC 103
#define ZQ_SORT_TOP_DESC 104
#define ZQ_SORT_HEIGHT_ASC 105
#define ZQ_SORT_HEIGHT_DESC 106
#define ZQ_SORT_WIDTH_ASC 107
#define ZQ_SORT_WIDTH_DESC 108
#define ZQ_SORT_AREA_ASC 109
#define ZQ_SORT_AREA_DESC 110
#define ZQ_SORT_PIXELS_ASC 111
#define ZQ_SORT_PIXELS_DESC 112
/* Keys 10-89 whose units digit is 1-4 order by two edges. The units digit picks them: 1 left and
 * top, 2 left and bottom, 3 right and top, 4 right and bottom. Tens 1-4 take the left or right
 * edge first, 5-8 the top or bottom edge first; (tens - 1) % 4 gives the directions of the first
 * and second edge: 0 descending and descending, 1 descending and ascending, 2 ascending and
 * descending, 3 ascending and ascending. The keys in use: */
#define ZQ_SORT_RIGHT_DESC_TOP_ASC 23
#define ZQ_SORT_LEFT_ASC_TOP_ASC 41
#define ZQ_SORT_BOTTOM_DESC_LEFT_ASC 62
#define ZQ_SORT_TOP_ASC_LEFT_ASC 81

#define ZQ_CC_BLACK 1
#define ZQ_CC_WHITE 2
#define ZQ_CC_TWO_PASS 4

typedef struct _zq_getcc_option {
    _zq_image* image;
    _zq_rect area;
    uint8_t xReduction;
    uint8_t yReduction;
    uint8_t mode;
    uint8_t fourConnected;
    _zq_cc* closed;
} _zq_getcc_option;

ZQ_API _zq_cc_line* ZQCCLineGet(_zq_getcc_option* option, void* pool);
ZQ_API _zq_cc_line* ZQCCLineNew(void* pool, const _zq_rect* box);
ZQ_API void ZQCCLineFree(_zq_cc_line* line, void* pool);
ZQ_API _zq_cc_line* ZQCCLineCopy(const _zq_cc_line* line, void* pool, uint8_t deep);
ZQ_API _zq_cc* ZQCCCopy(const _zq_cc* component, void* pool, uint8_t deep);
ZQ_API void ZQCCInsert(_zq_cc_line* line, _zq_cc* component, uint8_t key);
ZQ_API void ZQCCRemove(_zq_cc_line* line, _zq_cc* component, void* pool, uint8_t release);
ZQ_API void ZQCCLineMerge(_zq_cc_line* destination, _zq_cc_line* source, uint8_t key, void* pool);
ZQ_API void ZQCCLineSort(_zq_cc_line* line, uint8_t key);
ZQ_API _zq_run_region* ZQCCRunRegionGet(_zq_cc* component, uint8_t kind, void* pool);
ZQ_API void ZQImageCCSet(_zq_image* image, const _zq_cc* component, int32_t dx, int32_t dy);
ZQ_API void ZQImageCCClear(_zq_image* image, const _zq_cc* component, int32_t dx, int32_t dy);
ZQ_API int16_t ZQCCAboveCC(_zq_cc* a, _zq_cc* b, void* pool);
ZQ_API int16_t ZQCCLeftCC(_zq_cc* a, _zq_cc* b, void* pool);
ZQ_API uint16_t ZQCCDistance(_zq_cc* a, _zq_cc* b, uint8_t direction, void* pool);
ZQ_API uint16_t ZQCCLineDistance(_zq_cc* component, const _zq_cc_line* line, uint8_t vertical, void* pool);
ZQ_API uint8_t ZQCCWHRatio(_zq_cc* component, void* pool);
ZQ_API uint16_t ZQCCLineStrokeWidth(const _zq_cc_line* line, uint8_t flags, void* pool);

/* ---------------------------------------------------------------- runs, projections, peaks */

#define ZQ_RUN_ROWS 0
#define ZQ_RUN_COLUMNS 90
#define ZQ_PROJ_ROWS 0x10
#define ZQ_PROJ_COLUMNS 0x20

#define ZQ_PEAK_VALLEY 0x400
#define ZQ_PEAK_PEAK 0x800
#define ZQ_PEAK_FIRST 0x1000
#define ZQ_PEAK_LAST 0x2000
#define ZQ_PEAK_INSIDE 0x4000
#define ZQ_PEAK_STRICT 0x8000

typedef struct _zq_peak {
    int32_t kind;          /* 1024 valley, 2048 peak */
    int32_t plateauStart;
    int32_t plateauEnd;    /* inclusive */
    int32_t leftFirst;
    int32_t leftLast;
    int32_t rightFirst;
    int32_t rightLast;
    int32_t value;
    int32_t leftValue;
    int32_t rightValue;
} _zq_peak;

typedef struct _zq_peak_array {
    uint16_t count;
    _zq_peak* peaks;
} _zq_peak_array;

ZQ_API _zq_run_region* ZQRunRegionGet(const _zq_image* image, const _zq_rect* box, uint8_t value,
                                      uint16_t direction, void* pool);
ZQ_API void ZQRunRegionFree(_zq_run_region* region, void* pool);
ZQ_API void ZQImageProjection(const _zq_image* image, const _zq_rect* box, uint8_t flags,
                              uint16_t* profile, void* pool);
ZQ_API void ZQCCLineProjection(const _zq_cc_line* line, uint8_t flags, uint16_t* profile, void* pool);
ZQ_API uint16_t ZQRunsGet(const uint16_t* profile, uint16_t length, uint16_t* segments, void* pool,
                          uint8_t mode, uint16_t threshold, uint16_t mergeGap);
ZQ_API uint16_t ZQImageFindCutPoint(const _zq_image* image, const _zq_rect* box, uint8_t flags,
                                    uint16_t* segments, void* pool, uint8_t mode,
                                    uint16_t threshold, uint16_t mergeGap);
ZQ_API uint16_t ZQCCLineFindCutPoint(const _zq_cc_line* line, uint8_t flags, uint16_t* segments,
                                     void* pool);
ZQ_API _zq_peak* ZQPeakAlloc(void* pool);
ZQ_API void ZQPeakFree(_zq_peak* peak, void* pool);
ZQ_API _zq_peak_array* ZQPeakArrayAlloc(uint16_t count, void* pool);
ZQ_API void ZQPeakArrayFree(_zq_peak_array* array, void* pool);
ZQ_API _zq_peak_array* ZQPeakArrayFind(const int32_t* profile, int32_t length, int32_t from,
                                       int32_t to, uint16_t flags, void* pool);
ZQ_API void ZQPeakArraySort(_zq_peak_array* array);
ZQ_API _zq_peak* ZQPeakFindFirst(const int32_t* profile, int32_t length, void* pool);
ZQ_API _zq_peak* ZQPeakFindNext(const int32_t* profile, int32_t length, const _zq_peak* peak,
                                void* pool);
ZQ_API void ZQArrayRemoveSmallPeak(int32_t* profile, int32_t length, uint16_t threshold, void* pool);

/* ---------------------------------------------------------------- frame measures, noise */

ZQ_API uint16_t ZQFrameTopBottom(const _zq_run_region* region, uint16_t start, uint16_t end,
                                 uint16_t* top, uint16_t* bottom);
ZQ_API uint16_t ZQFrameTopBottomPosition(const _zq_run_region* region, uint16_t start, uint16_t end,
                                         uint16_t* topColumn, uint16_t* bottomColumn);
ZQ_API int32_t ZQFrameDensity(const _zq_run_region* region, uint16_t start, uint16_t end);
ZQ_API uint8_t ZQFrameHollow(const _zq_run_region* region, uint16_t start, uint16_t end, uint16_t row);
ZQ_API uint16_t ZQFrameUnderOrAboveLine(const _zq_run_region* region, uint8_t under, uint16_t start,
                                        uint16_t end, uint16_t row);
ZQ_API int16_t ZQFrameAboveLine(const _zq_run_region* region, uint8_t flags, uint16_t start,
                                uint16_t end, int16_t row);
ZQ_API int16_t ZQFrameUnderLine(const _zq_run_region* region, uint8_t flags, uint16_t start,
                                uint16_t end, int16_t row);
ZQ_API void ZQFrameTopContourGet(const _zq_run_region* region, int32_t* contour);
ZQ_API void ZQFrameBtmContourGet(const _zq_run_region* region, int32_t* contour);
ZQ_API uint8_t ZQFramePointIsPeak(const _zq_run_region* region, uint16_t column, uint16_t flags,
                                  void* pool);
ZQ_API void DeleteDotNoise(_zq_image* image);
ZQ_API void DeleteOtherNoiseByT(_zq_image* image, uint8_t** grayRows, _zq_rect box, void* pool);

#endif
