#pragma once
// Records shared by the Chinese region recogniser (Charsplit) and the per-line character
// recogniser it drives (Kerfchar): the recogniser's context, the per-line request, the result
// ring entries and the piece boxes. Records without pointers keep their exact byte layout;
// records with pointers keep their field order, with offsets following the pointer size.
#include <cstddef>
#include <cstdint>

#include "ocrapi/records.h"
#include "ocrapi/zq_records.h"

#define CUTLINE_API extern "C" __attribute__((visibility("default")))

typedef int32_t (*RegionProgressCallback)(int32_t code, int32_t value, RecogSink* user);

// The recogniser's handle, from the caller's pool.
struct ChineseRecogContext {
  void* pool;
  RecogOptions* options;  // options->language is the language code
  int32_t regionTop;      // page row of the current region
  int32_t regionLeft;     // page column of the current region, a multiple of 8
  int32_t reserved16;
  int32_t regionType;     // region type byte of the current request
  _zq_image* image;       // current region image, NULL between regions
  uint8_t** grayRows;     // one entry per region row, advanced to regionLeft; or NULL
  uint8_t keepImage;      // 0: the region image is released after each region
  uint8_t* workArea;      // 2048 bytes for the line recogniser
  int32_t reserved40;
  RecogSink* user;
  RegionProgressCallback progress;
  LineBreakCallback lineBreak;
  SpaceCallback space;
  CharacterCallback character;
  int32_t last;
  void* recogniserBlock;  // released at the end when set (the line recogniser's)
  uint8_t reserved72[8];
};

constexpr uint32_t kWorkAreaBytes = 2048;

// One piece of the current line, in region-image coordinates.
struct CutPieceBox {
  int32_t left, top, right, bottom;
  int32_t width, height;
  int32_t gap;  // this piece's left minus the previous piece's right; 0 for the first
};
static_assert(sizeof(CutPieceBox) == 28);

// Entry kinds of the result ring.
enum : int32_t {
  kEntryCharacter = 1,       // 1 or 2: one character with candidates
  kEntryCharacter2 = 2,
  kEntryCharacters = 3,      // 3 or 4: several characters with candidates
  kEntryCharacters2 = 4,
  kEntryCode = 6,            // one code without candidates
  kEntrySkip = 7,            // passed over
  kEntryLineBreak = 8,
  kEntryCodes = 9,           // several codes without candidates
};

constexpr int kEntrySlots = 32;
constexpr uint16_t kListEnd = 0xffff;

// One result of the line recogniser.
struct CutResultEntry {
  int32_t kind;
  int32_t reserved4;
  uint8_t value;      // passed to the character callback
  uint8_t attribute;  // bit 0 is cleared before reporting
  uint8_t reserved10[2];
  int32_t left, top, right, bottom;  // region-image coordinates, then page coordinates
  int16_t spaces;                    // spaces before the entry
  int16_t reserved30;
  int32_t count;  // characters or codes (kinds 3, 4 and 9)
  uint16_t codes[kEntrySlots];
  uint8_t extra[22];    // kinds 1-4: the score of slot k at extra[2k]; kind 8: four i16 values
  uint8_t block[192];   // handed to the character callback by address
  uint8_t reserved314[2];
};
static_assert(sizeof(CutResultEntry) == 316);
static_assert(offsetof(CutResultEntry, left) == 12 && offsetof(CutResultEntry, spaces) == 28 &&
              offsetof(CutResultEntry, count) == 32 && offsetof(CutResultEntry, codes) == 36 &&
              offsetof(CutResultEntry, extra) == 100 && offsetof(CutResultEntry, block) == 122);

// The score byte of slot k (offset 100 + 2k of the entry).
inline uint8_t& EntryScore(CutResultEntry& e, int k) {
  return reinterpret_cast<uint8_t*>(&e)[offsetof(CutResultEntry, extra) + 2 * size_t(k)];
}

constexpr int kRingEntries = 200;
// Both ring indices return to 0 after this one; a line writes at most this many entries.
constexpr int kRingLast = 199;

// The request for one line, handed to RecogOneLine.
struct CutLineRequest {
  int32_t language;
  int32_t pageWidth;
  int32_t pageHeight;
  uint8_t** rows;      // row table of the region image
  uint8_t** grayRows;  // the caller's gray table holding the region's gray rows, or NULL
  int32_t left, top, right, bottom;  // the current line in region-image coordinates
  uint8_t type[4];     // the request's region type byte and the three after it
  int16_t one;         // 1
  int16_t reserved42;
  int32_t zero44;
  int32_t zero48;
  int32_t constant38;  // 38
  int32_t constant18;  // 18
  int32_t zero60;
  CutPieceBox* pieces;
  int32_t pieceCount;
  int32_t writeIndex;  // advanced by the line recogniser
  int32_t readIndex;   // advanced by the region recogniser
  CutResultEntry* ring;
  int32_t constant7;   // 7
  int32_t constant5;   // 5
};

// The line recogniser.
CUTLINE_API int32_t LoadCutLibrary(ChineseRecogContext* context);
CUTLINE_API int32_t RecogOneLine(CutLineRequest* request, ChineseRecogContext* context);
CUTLINE_API int32_t FreeCutLibrary(ChineseRecogContext* context);
// Which reader horizontal simplified Chinese lines go to: "neural line model (loaded in N ms)",
// or "Tesseract chi_sim (why)" when the model can't be loaded, fails or is turned off (said once
// on standard error too). The first call settles it, loading the model; the text stays valid.
CUTLINE_API const char* ChineseLineReaderName();

// The region recogniser's entry points beside those of ocrapi/recognisers.h.
CUTLINE_API int32_t RecogStart(RecogOptions* options);
CUTLINE_API int32_t RecogOneRegion(RecogRequest* request);
CUTLINE_API int32_t RecogEnd();
