#pragma once
// Text-line segmentation of one 1-bit text region: the region's text lines (bands of a
// horizontal region, columns of a vertical one) in reading order, each cut into pieces at empty
// columns (rows), each piece holding its connected components. Everything is allocated from the
// segmenter's toolbox pool.
#include <cstdint>

#include <zq/zqtoolbox.h>

#define ROWSPLIT_API extern "C" __attribute__((visibility("default")))

struct RegionNode;
struct BlockNode;
struct LineNode;

// Region flags: 0x10 cut into bands, 0x20 into columns; 1 bands top to bottom, 2 bottom to top,
// 4 columns (pieces) left to right, 8 right to left.
enum : uint8_t {
  kRegionBands = 0x10,
  kRegionColumns = 0x20,
  kRegionHorizontal = 0x15,  // bands top to bottom, pieces left to right
  kRegionVertical = 0x29,    // columns right to left, pieces top to bottom
};

// Piece orders of a text line.
enum : uint8_t {
  kOrderTopToBottom = 1,
  kOrderBottomToTop = 2,
  kOrderLeftToRight = 4,
  kOrderRightToLeft = 8,
};

constexpr int32_t kMaxLinesPerRegion = 1000;
constexpr int32_t kMaxPiecesPerLine = 1000;

struct RegionSegmenter {
  void* pool;
  _zq_image* image;     // the region's 1-bit image
  uint8_t** grayRows;   // carried for the caller, not read here
  int32_t reserved;
  int32_t regionType;   // 1 vertical; 4 and 5 a single band; 6 a single text line; else ordinary
  int32_t language;     // the recogniser's language code
  _zq_rect box;         // the region inside the image
  RegionNode* tree;     // result of the last RegionSegment, owned here
};

struct RegionNode {
  _zq_rect box;
  uint8_t flags;
  int32_t lineCount;
  int32_t widestGap;
  int32_t narrowestGap;
  int32_t gapThreshold;
  _zq_cc_line* strays;  // components taken out of lines and not re-attached
  BlockNode* first;
  RegionSegmenter* segmenter;
};

// One text line.
struct BlockNode {
  _zq_rect box;
  uint8_t order;
  int32_t pieceCount;
  int32_t dropMark;  // 2 when the noise pass drops the line
  int32_t tallestPiece;
  int32_t typicalHeight;
  int32_t typicalWidth;
  int32_t strokeWidth;
  _zq_cc_line* components;
  LineNode* first;
  BlockNode* next;
  BlockNode* prev;
  RegionSegmenter* segmenter;
};

// One piece of a line: a character or a group of touching characters.
struct LineNode {
  _zq_rect box;
  int32_t gap;  // to the next piece, 0-20
  _zq_cc_line* components;
  LineNode* next;
  LineNode* prev;
  RegionSegmenter* segmenter;
};

// A new segmenter from `pool` (NULL: the C heap), every field zero but the pool; the caller sets
// image, box, regionType and language before each RegionSegment. NULL when memory runs out.
ROWSPLIT_API RegionSegmenter* RegionSegmentStart(void* pool);

// Segments segmenter->box of segmenter->image into text lines and their pieces and returns the
// tree. The segmenter owns it, with all its nodes and component lines from its pool, until the
// next RegionSegment (which releases it first) or RegionSegmentEnd; the image stays the
// caller's. NULL for a NULL segmenter or when the region node cannot be had; without an image,
// for an empty box or when memory runs short on the way, the tree holds fewer lines or none.
ROWSPLIT_API RegionNode* RegionSegment(RegionSegmenter* segmenter);

// Releases the segmenter and its last tree to the segmenter's pool and sets *segmenter to NULL.
// NULL, or a pointer to NULL, is ignored.
ROWSPLIT_API void RegionSegmentEnd(RegionSegmenter** segmenter);
