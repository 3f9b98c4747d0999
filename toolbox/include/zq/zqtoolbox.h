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
  uint32_t size;              /* block size, header included */
  uint32_t magic;             /* ZQ_MEM_FREE_MAGIC or ZQ_MEM_USED_MAGIC */
  struct _zq_mem_block* next; /* next block of the free or used list */
  struct _zq_mem_block* prev; /* previous block of that list */
} _zq_mem_block;

/* Chunk header at the start of each chunk; the pool handle is the first chunk. */
typedef struct _zq_mem_chunk {
  uint32_t size;               /* chunk size, header included */
  uint32_t freeBytes;          /* sum of the free blocks' sizes */
  uint32_t largestSize;        /* size of the recorded largest free block */
  _zq_mem_block* largestBlock; /* the recorded largest free block */
  uint32_t freeCount;
  uint32_t usedCount;
  _zq_mem_block* freeList;    /* descending address order */
  _zq_mem_block* usedList;    /* newest first */
  struct _zq_mem_chunk* next; /* next chunk, NULL in the last */
} _zq_mem_chunk;

#define ZQ_MEM_FREE_MAGIC 0x55aa55aaU
#define ZQ_MEM_USED_MAGIC 0xaa55aa55U
#define ZQ_MEM_CHUNK_HEADER ((uint32_t)sizeof(_zq_mem_chunk))
#define ZQ_MEM_BLOCK_HEADER ((uint32_t)sizeof(_zq_mem_block))
/* User areas are rounded up to this many bytes (keeps records with pointers aligned). */
#define ZQ_MEM_ALIGN 8U
/* Chunks added when a pool runs short have at least this many bytes. */
#define ZQ_MEM_CHUNK_STEP 300000U

/* Formats `buffer` (`size` bytes, suitably aligned) as a pool's first chunk and returns it as
 * the pool handle; the caller keeps the buffer. NULL when `buffer` is NULL or `size` cannot hold
 * a chunk header and one block (the callers then work on the C heap with a NULL pool). */
ZQ_API void* ZQMemInit(uint32_t size, void* buffer);

/* Allocates `size` bytes, zero-filled, from `pool`, adding a heap chunk of at least
 * ZQ_MEM_CHUNK_STEP bytes when no chunk has room (or from the C heap when `pool` is NULL).
 * NULL for size 0, for a request too large for one chunk or when memory runs out. */
ZQ_API void* ZQMemAlloc(uint32_t size, void* pool);

/* Returns `pointer` to `pool` (to the C heap when `pool` is NULL), merging it with its free
 * neighbours. NULL, a pointer of no chunk of the pool or one that is not a used block is
 * ignored. */
ZQ_API void ZQMemFree(void* pointer, void* pool);

/* Frees the heap chunks the pool added; the first chunk (the caller's buffer) stays, and
 * every block it held stays as it was. NULL is ignored. */
ZQ_API void FreeGlobalMemery(void* pool);

/* ---------------------------------------------------------------- debug facility */

#define ZQ_DEBUG_SWITCHES 150
#define ZQ_DEBUG_NAME_LEN 260
#define ZQ_DEBUG_TEXT_LEN 512
/* Environment variable naming the folder that receives debug files; unset: none are written. */
#define ZQ_DEBUG_DIR_ENV "CARD_DEBUG_DIR"

/* Sets debug switch `number` (below ZQ_DEBUG_SWITCHES; others are ignored) to `value`.
 * Switch 1 saves every resized image as ~ZQIMAGESMALL.BMP, switch 51 silences ZQDebugInfoOutput. */
ZQ_API void ZQDebugSet(uint8_t number, uint8_t value);

/* The value of debug switch `number`; 0 for a number out of range. */
ZQ_API uint8_t ZQDebugGet(uint8_t number);

/* Sets the debug file name (cut to ZQ_DEBUG_NAME_LEN - 1 characters); NULL chooses ZQDEBUG.TIF
 * in the debug folder (ZQ_DEBUG_DIR_ENV), or in the current folder when that is unset. */
ZQ_API void ZQDebugFileNameSet(const char* name);

/* The debug file name with "_nnn" added to its base name when `number` >= 0 and its
 * extension replaced by `extension` when not NULL (a missing dot is added). Returns a static
 * buffer that the next call overwrites. */
ZQ_API char* ZQDebugFileNameChange(int16_t number, const char* extension);

/* The static debug text buffer (ZQ_DEBUG_TEXT_LEN characters and a terminator), cleared. */
ZQ_API char* ZQDebugInfoArrayGet(void);

/* Appends `text` (or, for NULL, the debug text buffer, which is then cleared) as one line to
 * ZQDEBUG.LOG in the debug folder. Writes nothing when switch 51 is set, the folder variable is
 * unset or the file cannot be opened. */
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
#define ZQ_POS_ABOVE_LEFT 13  /* wholly above b, not sharing its width, not reaching as far right \
                               */
#define ZQ_POS_BELOW_LEFT 14  /* wholly below b, likewise */

/* Makes `a` the empty rectangle (left = top = 0x7fff, right = bottom = 0). NULL is ignored. */
ZQ_API void ZQRectInit(_zq_rect* a);

/* Copies `source` into `destination` (they may be the same); with `align` set, widens the
 * copy to whole bytes: left down and right up to multiples of 8. Either NULL: nothing happens. */
ZQ_API void ZQRectAssign(_zq_rect* destination, const _zq_rect* source, uint8_t align);

/* Grows `destination` to hold `source`; a destination with no area (top == bottom and
 * left == right) counts as empty. Either NULL: nothing happens. */
ZQ_API void ZQRectMerge(_zq_rect* destination, const _zq_rect* source);

/* 1 when the four edges are equal, else 0. Both rectangles must be given. */
ZQ_API uint8_t ZQRectEqu(const _zq_rect* a, const _zq_rect* b);

/* The length of the overlap of [aStart, aEnd) and [bStart, bEnd), 0 when they do not
 * overlap. The percentages, where asked for, give the overlap against the union and against
 * each interval (0 for an empty one, at most 255); a union percentage that rounds to 0 while
 * either other one exceeds 50 is given as 1. */
ZQ_API uint16_t ZQLineOverlap(uint16_t aStart, uint16_t aEnd, uint16_t bStart, uint16_t bEnd,
                              uint8_t* unionPercent, uint8_t* aPercent, uint8_t* bPercent);

/* ZQLineOverlap of the two rectangles' columns (ZQ_OVERLAP_HORIZONTAL) or rows
 * (ZQ_OVERLAP_VERTICAL); 0, with no percentage written, for any other direction. */
ZQ_API uint16_t ZQRectOverlap(const _zq_rect* a, const _zq_rect* b, uint8_t direction,
                              uint8_t* unionPercent, uint8_t* aPercent, uint8_t* bPercent);

/* The overlap of the two rectangles' rows over the smaller height; 0 without overlap. */
ZQ_API float VEdgeOverlapRatio(ZQ_REF(_zq_rect) a, ZQ_REF(_zq_rect) b);

/* The overlap of the two rectangles' columns over the smaller width; 0 without overlap. */
ZQ_API float HEdgeOverlapRatio(ZQ_REF(_zq_rect) a, ZQ_REF(_zq_rect) b);

/* 1 when `a` lies within `b` across (ZQ_IN_HORIZONTAL), down (any mode with bit 2 set other
 * than 3, such as ZQ_IN_VERTICAL) or both (ZQ_IN_BOTH); 0 otherwise and for other modes. */
ZQ_API uint8_t ZQRectIn(const _zq_rect* a, const _zq_rect* b, uint8_t mode);

/* How much two rectangles differ by one of the ZQ_DIFF_ kinds: the difference in percent of
 * the measure of `a` and of `b` (written where asked for; 255 against an empty measure, at most
 * 255), returning the larger. 0, with nothing written, for an unknown kind. */
ZQ_API uint8_t ZQRectDifference(const _zq_rect* a, const _zq_rect* b, uint8_t kind,
                                uint8_t* aPercent, uint8_t* bPercent);

/* Where `a` lies against `b`: one of the ZQ_POS_ results. Above or below b comes first; then,
 * with `strict` and both overlaps, a rectangle 80 % covered across and down is within the other;
 * then a's centre against b's top and bottom quarters and its left and right edges; a centre
 * inside b gives ZQ_POS_COVERS for the larger (or equal) area and ZQ_POS_WITHIN otherwise. */
ZQ_API uint8_t ZQRectPosition(const _zq_rect* a, const _zq_rect* b, uint8_t strict);

/* Gaps between two rectangles: `horizontalGap` between their columns and `verticalGap`
 * between their rows (0 where they overlap, both 0 when they intersect) and the rounded distance
 * of their centres. Each output is optional; returns the sum of the gaps when either gap is
 * asked for, else the centre distance, else 0. */
ZQ_API uint32_t ZQRectDistance(const _zq_rect* a, const _zq_rect* b, uint16_t* horizontalGap,
                               uint16_t* verticalGap, uint16_t* centreDistance);

/* ---------------------------------------------------------------- queue and stack */

typedef struct _zq_queue {
  int32_t capacity;
  int32_t count;
  int32_t head; /* next element to take */
  int32_t tail; /* next free slot */
  void** slots; /* capacity slots, directly behind the header */
} _zq_queue;

typedef struct _zq_stack {
  int32_t capacity;
  int32_t count;
  void** slots;
} _zq_stack;

/* A queue of `capacity` pointer slots in one block from `pool`; NULL for a negative capacity
 * or when memory runs out. Release it with ZQQueueDestroy. */
ZQ_API _zq_queue* ZQQueueInit(int32_t capacity, void* pool);

/* Releases the queue to `pool` (the pool that made it). The elements are not touched. */
ZQ_API void ZQQueueDestroy(_zq_queue* queue, void* pool);

/* Adds `element` at the tail; nothing happens when the queue is NULL or full. */
ZQ_API void ZQQueueElementPush(void* element, _zq_queue* queue);

/* Takes the element at the head; NULL when the queue is NULL or empty. */
ZQ_API void* ZQQueueElementPop(_zq_queue* queue);

/* The number of elements; 0 for NULL. */
ZQ_API int32_t ZQQueueElementNumber(const _zq_queue* queue);

/* Element `index` counted from the head, not removed; NULL when out of range. */
ZQ_API void* ZQQueueElementGet(int32_t index, const _zq_queue* queue);

/* A stack of `capacity` pointer slots in one block from `pool`; NULL for a negative capacity
 * or when memory runs out. Release it with ZQStackDestroy. */
ZQ_API _zq_stack* ZQStackInit(int32_t capacity, void* pool);

/* Releases the stack to `pool` (the pool that made it). The elements are not touched. */
ZQ_API void ZQStackDestroy(_zq_stack* stack, void* pool);

/* Pushes `element`; nothing happens when the stack is NULL or full. */
ZQ_API void ZQStackElementPush(void* element, _zq_stack* stack);

/* Pops the top element; NULL when the stack is NULL or empty. */
ZQ_API void* ZQStackElementPop(_zq_stack* stack);

/* The top element, not removed; NULL when the stack is NULL or empty. */
ZQ_API void* ZQStackElementGetTop(const _zq_stack* stack);

/* Element `index` counted from the bottom, not removed; NULL when out of range. */
ZQ_API void* ZQStackElementGet(int32_t index, const _zq_stack* stack);

/* The number of elements; 0 for NULL. */
ZQ_API int32_t ZQStackElementNumber(const _zq_stack* stack);

/* ---------------------------------------------------------------- images */

/* _zq_image and the image types ZQ_IMAGE_*: see ocrapi/zq_records.h. */

/* A new image from `pool` holding the rectangle `rect` of a source raster: row pointers
 * (`stride` 0) or rows `stride` bytes apart. `kind` 0: 1-bit source, the image widened to whole
 * bytes; 2: 24-bit; 3 and 4: 8-bit, left blank; 5: an 8-bit source whose non-zero bytes become
 * black in a 1-bit image; 1 and any other: 8-bit. `invert` flips every byte; the resolutions are
 * stored. NULL for a NULL rectangle or source, a rectangle with right < left or bottom < top, or
 * when memory runs out. The caller keeps `rect` within the source. */
ZQ_API _zq_image* ZQImageGenerate(const _zq_rect* rect, uint8_t kind, void* source, void* pool,
                                  uint16_t stride, uint8_t invert, uint16_t xRes, uint16_t yRes);

/* A new image of the given size and type (ZQ_IMAGE_) from `pool`, all bytes 0 (white for
 * 1 bit); NULL when memory runs out. Release it with ZQImageFree and the same pool. */
ZQ_API _zq_image* ZQImageGenerateEmpty(uint16_t width, uint16_t height, void* pool, uint8_t type,
                                       uint16_t xRes, uint16_t yRes);

/* Releases the image, its rows and its pixels to `pool`. NULL is ignored. */
ZQ_API void ZQImageFree(_zq_image* image, void* pool);

/* A new 1-bit image of newWidth x newHeight from `pool`: a target pixel is black when the black
 * share of the source area it covers exceeds `threshold`. Unless `exactFactors`, the picture is
 * never enlarged (the smaller factor is raised to 1); `keepRatio` uses the smaller factor both
 * ways. A picture that does not fill the target is centred. The resolutions scale with it.
 * NULL for a source that is NULL, empty or not 1-bit, a zero target size, or when memory runs
 * out. */
ZQ_API _zq_image* ZQImageResize(const _zq_image* image, uint16_t newWidth, uint16_t newHeight,
                                void* pool, float threshold, uint8_t keepRatio,
                                uint8_t exactFactors);

/* The width; 0 for NULL. */
ZQ_API uint16_t ZQImageWidthGet(const _zq_image* image);

/* The height; 0 for NULL. */
ZQ_API uint16_t ZQImageHeightGet(const _zq_image* image);

/* The bytes per row; 0 for NULL. */
ZQ_API uint16_t ZQImageLineBytesGet(const _zq_image* image);

/* The image's row pointers (owned by the image); NULL for NULL. */
ZQ_API uint8_t** ZQImageLineArrayGet(const _zq_image* image);

/* Row `n`; NULL for NULL or a row out of range. */
ZQ_API uint8_t* ZQImageLineNGet(const _zq_image* image, uint16_t n);

/* Writes the resolutions to the non-NULL outputs (0 for a NULL image). */
ZQ_API void ZQImageResGet(const _zq_image* image, uint16_t* xRes, uint16_t* yRes);

/* Sets the resolutions. NULL is ignored. */
ZQ_API void ZQImageResSet(_zq_image* image, uint16_t xRes, uint16_t yRes);

/* Copies `name` (NULL as empty) into the image's name, cut to ZQ_NAME_LEN - 1 characters. */
ZQ_API void ZQImageNameSet(_zq_image* image, const char* name);

/* The bit of pixel (x, y) of a 1-bit image; 0 for NULL or a point outside. */
ZQ_API uint8_t ZQImagePixelGet(const _zq_image* image, uint16_t x, uint16_t y);

/* Sets pixel (x, y) of a 1-bit image black for value 1 and white for any other value; a NULL
 * image or a point outside is ignored. */
ZQ_API void ZQImagePixelSet(_zq_image* image, uint16_t x, uint16_t y, uint8_t value);

/* Byte `byte` of row y; 0 when out of range. */
ZQ_API uint8_t ZQImageByteGet(const _zq_image* image, uint16_t byte, uint16_t y);

/* The address of byte `byte` of row y (inside the image); NULL when out of range. */
ZQ_API uint8_t* ZQImageByteAddressGet(const _zq_image* image, uint16_t byte, uint16_t y);

/* Sets `length` pixels of row y of a 1-bit image from x on, black for a non-zero value; nothing
 * happens when the stripe does not fit in the image. */
ZQ_API void ZQImageStripeSet(_zq_image* image, uint16_t x, uint16_t y, uint16_t length,
                             uint8_t value);

/* As ZQImageStripeSet on a bare 1-bit row; the caller guarantees the row is long enough. */
ZQ_API void ImageStripeSet(uint8_t* row, uint16_t x, uint16_t length, uint8_t value);

/* Combines a block of `rows` rows of `length` bytes (packed, from `data`) into the image at
 * byte `byte` of row y: operation 0 copies, 1 xor, 2 and, 3 or, 4 inverts the image bytes
 * (`data` unused). Nothing happens for another operation, missing data or a block that does not
 * fit. */
ZQ_API void ZQImageRectSet(_zq_image* image, uint16_t byte, uint16_t y, const uint8_t* data,
                           uint16_t length, uint16_t rows, uint16_t operation);

/* Copies the rectangle of a 1-bit image into `buffer` as packed rows of whole bytes, the
 * pixels outside the requested columns cleared. `rect` is widened to whole bytes in place and
 * `buffer` must hold its height x width / 8 bytes. Nothing happens for a rectangle beyond the
 * image or with right < left. */
ZQ_API void ZQImageRectGet(const _zq_image* image, _zq_rect* rect, uint8_t* buffer);

/* Sets every byte of the image to `value`. NULL is ignored. */
ZQ_API void ZQImageSet(_zq_image* image, uint8_t value);

/* Cuts `left` pixels off the left and `right` off the right of a 1-bit image in place; the row
 * bytes stay as they are and the freed columns at the right are cleared. Nothing happens when
 * nothing would remain. */
ZQ_API void ZQImageLeftRightCut(_zq_image* image, uint16_t left, uint16_t right);

/* Kind 1: the number of white pixels before the first black one (8 for 0); kind 2: the number
 * of black pixels; any other kind: the byte itself. 0 for NULL. */
ZQ_API uint8_t ImageBytePropertyGet(const uint8_t* byte, uint8_t kind);

/* Writes a 1-bit image to `path` as a bottom-up 1-bit BMP (white palette entry first, the
 * width rounded up to whole bytes), using a buffer from `pool`. Failures (not 1 bit, no memory,
 * no file) are silent. */
ZQ_API void ZQImageSaveBMP(const _zq_image* image, const char* path, void* pool);

/* Reads a 1-, 8-, 24- or 32-bit uncompressed BMP into a new image from `pool` (1-bit stays
 * 1-bit, 8-bit is gray, 24 and 32 bits become colour); the resolutions are in dots per inch.
 * NULL for a missing file, another format, or a header that does not fit the file's data. */
ZQ_API _zq_image* ZQImageReadBMP(const char* path, void* pool);

/* Writes the rectangle of a 1-bit image (NULL: the whole image) as one glyph record with
 * `label` to `path`, appended or as a new file; width and height, the width widened to whole
 * bytes, must be below 256. Uses a buffer from `pool`. Failures are silent. */
ZQ_API void ZQImageRectSavePNT(const _zq_image* image, const _zq_rect* rect, int16_t label,
                               const char* path, uint8_t append, void* pool);

/* Writes the whole 1-bit image as one glyph record whose label is the image's yRes. */
ZQ_API void ZQImageSavePNT(const _zq_image* image, const char* path, uint8_t append);

/* Writes `rowCount` packed rows of `bytesPerRow` bytes as one glyph record; the record's
 * width is bytesPerRow, or 8 x bytesPerRow unless `keepWidth`. Nothing is written when a size
 * does not fit in one byte or rows are missing. */
ZQ_API void ImageSavePNT(const uint8_t* rows, uint16_t bytesPerRow, uint16_t rowCount,
                         int16_t label, uint8_t keepWidth, const char* path, uint8_t append);

/* Reads glyph record `index` (from 0) of `path` into a new 1-bit image from `pool`; the
 * record's label goes to yRes and the path to the name. NULL for a missing file or record, or a
 * record shorter than its header or than its rows. */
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

/* Sort keys of ZQCCInsert, ZQCCLineSort and ZQCCLineMerge. ZQ_SORT_NONE keeps no order: an
 * insert goes to the head, a sort does nothing. Keys 101-112 order by one measure; equal
 * heights and equal widths then go by the left edge. */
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

/* The connected components of `option->image` (1 bit) within `option->area`, of black
 * (ZQ_CC_BLACK) or white (ZQ_CC_WHITE) pixels, eight-connected unless `fourConnected`. The
 * reductions scale the image down first (x to a multiple of 8, at most 32); ZQ_CC_TWO_PASS finds
 * the black components of the reduced image and then the exact ones inside each. Boxes are in
 * image coordinates. The new line and its components come from `pool`; release them with
 * ZQCCLineFree. `option` is written back with the reductions used. NULL for a bad option, no
 * component, or when memory runs out. */
ZQ_API _zq_cc_line* ZQCCLineGet(_zq_getcc_option* option, void* pool);

/* A new empty line from `pool` with `box` (NULL: the empty rectangle); NULL when memory runs
 * out. */
ZQ_API _zq_cc_line* ZQCCLineNew(void* pool, const _zq_rect* box);

/* Releases the line and all its components with their runs to `pool`. NULL is ignored. */
ZQ_API void ZQCCLineFree(_zq_cc_line* line, void* pool);

/* A copy of the line from `pool`, every component copied by ZQCCCopy; NULL when memory runs
 * out (nothing is left behind). */
ZQ_API _zq_cc_line* ZQCCLineCopy(const _zq_cc_line* line, void* pool, uint8_t deep);

/* A copy of the component from `pool`, unlinked; with `deep`, its row and column runs and run
 * list are copied too, without, they are left out. NULL for NULL or when memory runs out. */
ZQ_API _zq_cc* ZQCCCopy(const _zq_cc* component, void* pool, uint8_t deep);

/* Links the component into the line: before the first component that does not precede it under
 * the sort key `key`, or at the head for ZQ_SORT_NONE or an unknown key. The line's box and
 * statistics are recomputed. The line takes ownership. Either NULL: nothing happens. */
ZQ_API void ZQCCInsert(_zq_cc_line* line, _zq_cc* component, uint8_t key);

/* Unlinks the component from the line (only if it belongs to it) and recomputes the line; with
 * `release`, frees it to `pool`. */
ZQ_API void ZQCCRemove(_zq_cc_line* line, _zq_cc* component, void* pool, uint8_t release);

/* Moves every component of `source` to the end of `destination`, combining the statistics,
 * then sorts by `key`; `source` is left empty. Either NULL, or the same line: nothing happens. */
ZQ_API void ZQCCLineMerge(_zq_cc_line* destination, _zq_cc_line* source, uint8_t key, void* pool);

/* Sorts the line by `key`; components equal under the key end in the reverse of their former
 * order (the order ZQCCInsert would give them one after another). An unknown non-zero key
 * reverses the whole order; ZQ_SORT_NONE does nothing. The line's statistics are recomputed. */
ZQ_API void ZQCCLineSort(_zq_cc_line* line, uint8_t key);

/* The component's row runs (kind 1) or column runs (kind 2), built from its run list on first
 * use with memory from `pool` and kept in the component (its run list is then released). NULL
 * for another kind, an inverted box or when memory runs out. */
ZQ_API _zq_run_region* ZQCCRunRegionGet(_zq_cc* component, uint8_t kind, void* pool);

/* Paints the component black into a 1-bit image, shifted by (-dx, -dy); runs that do not fit
 * are skipped. */
ZQ_API void ZQImageCCSet(_zq_image* image, const _zq_cc* component, int32_t dx, int32_t dy);

/* As ZQImageCCSet, painting white. */
ZQ_API void ZQImageCCClear(_zq_image* image, const _zq_cc* component, int32_t dx, int32_t dy);

/* 0 when `a` lies wholly above `b`; -1 when it does not lie above it (or their columns do not
 * meet or the ink touches); otherwise the smallest vertical ink gap over their shared columns.
 * May build run regions from `pool`. */
ZQ_API int16_t ZQCCAboveCC(_zq_cc* a, _zq_cc* b, void* pool);

/* As ZQCCAboveCC, across: `a` left of `b`. */
ZQ_API int16_t ZQCCLeftCC(_zq_cc* a, _zq_cc* b, void* pool);

/* The ink distance between two components across (direction 1) or down (direction 2), whichever
 * lies first; 0 when neither lies before the other, for another direction or NULL. May build
 * run regions from `pool`. */
ZQ_API uint16_t ZQCCDistance(_zq_cc* a, _zq_cc* b, uint8_t direction, void* pool);

/* The smallest distance from the component to any component of the line: the vertical ink
 * distance when `vertical`, else the sum of the box gaps. 0x7fff for a NULL or empty line. */
ZQ_API uint16_t ZQCCLineDistance(_zq_cc* component, const _zq_cc_line* line, uint8_t vertical,
                                 void* pool);

/* The widest row span of the component in percent of its height, at most 255; 0 when its height
 * is 0 or its runs cannot be built. */
ZQ_API uint8_t ZQCCWHRatio(_zq_cc* component, void* pool);

/* The most frequent run length over the line's components: row runs with flag 1, column runs
 * with flag 2, both with 3. 0 for NULL or no runs. */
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
  int32_t kind; /* 1024 valley, 2048 peak */
  int32_t plateauStart;
  int32_t plateauEnd; /* inclusive */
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

/* The runs of `value` (0 white, otherwise black) of a 1-bit image within `box` (cut to the
 * image), one line per row (ZQ_RUN_ROWS) or per column (ZQ_RUN_COLUMNS), from `pool`. Release it
 * with ZQRunRegionFree. NULL for another direction, an image that is not 1-bit, a box outside
 * or when memory runs out. */
ZQ_API _zq_run_region* ZQRunRegionGet(const _zq_image* image, const _zq_rect* box, uint8_t value,
                                      uint16_t direction, void* pool);

/* Releases the region, its lines and their runs to `pool`. NULL is ignored. */
ZQ_API void ZQRunRegionFree(_zq_run_region* region, void* pool);

/* Adds to `profile` the black pixels of each row (ZQ_PROJ_ROWS; one entry per row of the box,
 * cut to the image) or each column (ZQ_PROJ_COLUMNS) of a 1-bit image. The caller sizes and
 * clears the profile. */
ZQ_API void ZQImageProjection(const _zq_image* image, const _zq_rect* box, uint8_t flags,
                              uint16_t* profile, void* pool);

/* Adds the line's components to `profile` (one entry per row or column from the line's box
 * edge) for ZQ_PROJ_ROWS or ZQ_PROJ_COLUMNS: with flag 1 a count of components, with 2 their
 * widths or heights, with 4 alone their ink. Components starting before the line's box are
 * skipped. */
ZQ_API void ZQCCLineProjection(const _zq_cc_line* line, uint8_t flags, uint16_t* profile,
                               void* pool);

/* Finds the segments of `profile` whose values exceed `threshold` (`mode` non-zero) or do not
 * (`mode` 0), merging a segment into the previous one when the gap is below `mergeGap`; writes
 * start and end (exclusive) pairs to `segments` (room for (length + 1) / 2 pairs) and returns
 * their number. `pool` is not used. */
ZQ_API uint16_t ZQRunsGet(const uint16_t* profile, uint16_t length, uint16_t* segments, void* pool,
                          uint8_t mode, uint16_t threshold, uint16_t mergeGap);

/* ZQRunsGet over the row (ZQ_PROJ_ROWS) or column (ZQ_PROJ_COLUMNS) projection of a 1-bit
 * image within `box` (cut to the image); the segments are in image coordinates. The profile
 * comes from `pool`. 0 when nothing is found, without a direction, for a box outside or when
 * memory runs out. */
ZQ_API uint16_t ZQImageFindCutPoint(const _zq_image* image, const _zq_rect* box, uint8_t flags,
                                    uint16_t* segments, void* pool, uint8_t mode,
                                    uint16_t threshold, uint16_t mergeGap);

/* The segments where the line's component projection (flags as ZQCCLineProjection) is
 * above 0, in image coordinates. 0 for an empty line or when memory runs out. */
ZQ_API uint16_t ZQCCLineFindCutPoint(const _zq_cc_line* line, uint8_t flags, uint16_t* segments,
                                     void* pool);

/* A new peak record from `pool`, empty (plateau -1 to -1); NULL when memory runs out. */
ZQ_API _zq_peak* ZQPeakAlloc(void* pool);

/* Releases a peak record to `pool`. */
ZQ_API void ZQPeakFree(_zq_peak* peak, void* pool);

/* A new array of `count` empty peak records from `pool`; NULL when memory runs out. */
ZQ_API _zq_peak_array* ZQPeakArrayAlloc(uint16_t count, void* pool);

/* Releases the array and its records to `pool`. NULL is ignored. */
ZQ_API void ZQPeakArrayFree(_zq_peak_array* array, void* pool);

/* The valleys (ZQ_PEAK_VALLEY) or peaks (ZQ_PEAK_PEAK) of `profile` whose plateau ends within
 * [from, to), strict with ZQ_PEAK_STRICT (both sides must rise or fall); -1 values are gaps. A new
 * array from `pool`; NULL without a kind, for an empty profile or when memory runs out. */
ZQ_API _zq_peak_array* ZQPeakArrayFind(const int32_t* profile, int32_t length, int32_t from,
                                       int32_t to, uint16_t flags, void* pool);

/* Sorts the records by value, ascending (stable). */
ZQ_API void ZQPeakArraySort(_zq_peak_array* array);

/* The first strict extremum of the profile (valleys tested first) as a new record from `pool`;
 * NULL when there is none. */
ZQ_API _zq_peak* ZQPeakFindFirst(const int32_t* profile, int32_t length, void* pool);

/* The first strict extremum from the right flank of `peak` on; NULL when there is none. */
ZQ_API _zq_peak* ZQPeakFindNext(const int32_t* profile, int32_t length, const _zq_peak* peak,
                                void* pool);

/* Flattens small extrema of `profile` in place: walking the extrema from the left, one whose
 * value lies within `threshold` of its right flank is cut back to the level of its flanks (at
 * the ends of the profile the choice follows the flanks present), and the walk starts again
 * until a walk changes nothing (or a generous cap on walks is reached). Peak records come from
 * `pool` and go back to it. */
ZQ_API void ZQArrayRemoveSmallPeak(int32_t* profile, int32_t length, uint16_t threshold,
                                   void* pool);

/* ---------------------------------------------------------------- frame measures, noise */

/* The topmost and bottommost ink (first and last rows) over columns [start, end) of a column
 * run region; returns their distance. Without ink, or for a range outside the region, top is
 * 0xffff, bottom 0 and the result 0. */
ZQ_API uint16_t ZQFrameTopBottom(const _zq_run_region* region, uint16_t start, uint16_t end,
                                 uint16_t* top, uint16_t* bottom);

/* The columns of the topmost and bottommost ink over [start, end) and their distance; both
 * 0xffff and 0 returned without ink or for a range outside the region. */
ZQ_API uint16_t ZQFrameTopBottomPosition(const _zq_run_region* region, uint16_t start, uint16_t end,
                                         uint16_t* topColumn, uint16_t* bottomColumn);

/* The ink of columns [start, end) in percent of the box from the topmost to the bottommost ink,
 * rounded; 0 without ink or for a range outside the region. */
ZQ_API int32_t ZQFrameDensity(const _zq_run_region* region, uint16_t start, uint16_t end);

/* 1 when no run of columns [start, end) covers `row`; 0 when one does or the range lies
 * outside the region. */
ZQ_API uint8_t ZQFrameHollow(const _zq_run_region* region, uint16_t start, uint16_t end,
                             uint16_t row);

/* With `under`: the first column from `start` whose ink begins above `row`; without: the
 * first column that is empty or whose ink ends below `row`. `end` when every column passes,
 * `start` for a range outside the region. */
ZQ_API uint16_t ZQFrameUnderOrAboveLine(const _zq_run_region* region, uint8_t under, uint16_t start,
                                        uint16_t end, uint16_t row);

/* Walks columns [start, end) of the region (cut to it) to the first inked column whose first
 * ink row (flag 1) or last (flag 2) lies below `row` (with neither flag no column stops). With
 * flag 0x10 the walk goes from the left and returns the column before the stop, or end - 1;
 * otherwise from the right, returning the column after the stop, or start. A range outside the
 * region gives end - 1 or start as passed. */
ZQ_API int16_t ZQFrameAboveLine(const _zq_run_region* region, uint8_t flags, uint16_t start,
                                uint16_t end, int16_t row);

/* As ZQFrameAboveLine, stopping at the first inked column whose measure lies above `row`. */
ZQ_API int16_t ZQFrameUnderLine(const _zq_run_region* region, uint8_t flags, uint16_t start,
                                uint16_t end, int16_t row);

/* Writes the first ink row of every column of the region to `contour` (one entry per
 * column, -1 for an empty one). */
ZQ_API void ZQFrameTopContourGet(const _zq_run_region* region, int32_t* contour);

/* As ZQFrameTopContourGet with the end of the last run of every column. */
ZQ_API void ZQFrameBtmContourGet(const _zq_run_region* region, int32_t* contour);

/* 1 when `column` is a valley (ZQ_PEAK_VALLEY) or peak (ZQ_PEAK_PEAK) of the top contour
 * (flag 1) or bottom contour of the region, under the ZQ_PEAK_ position flags; 0 otherwise, for
 * a column outside the region or when the contour cannot be had from `pool`. */
ZQ_API uint8_t ZQFramePointIsPeak(const _zq_run_region* region, uint16_t column, uint16_t flags,
                                  void* pool);

/* Clears, in place and until none is left, every black pixel of a 1-bit image with no black
 * neighbour; images below 100 x 100 are left alone. */
ZQ_API void DeleteDotNoise(_zq_image* image);

/* Clears the small components (area up to 100) of the 1-bit image within `box` whose mean
 * gray edge strength (Sobel, from `grayRows`, which match the image) is below the box's mean.
 * Boxes smaller than 101 x 101 are left alone; work memory comes from `pool` and the heap. */
ZQ_API void DeleteOtherNoiseByT(_zq_image* image, uint8_t** grayRows, _zq_rect box, void* pool);

#endif
