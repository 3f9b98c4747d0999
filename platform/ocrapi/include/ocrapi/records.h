#pragma once
// The records and callback types that cross between the page engine, its callers and the
// libraries it drives (the European and Chinese recognisers, the layout and table libraries):
// result codes, language codes, region records, character results, card field records, the
// recogniser request and sink, the layout and table records and the engine context.
//
// Records without pointers keep their exact byte layout (checked below). Records that hold
// pointers keep their field order; their offsets follow the platform's pointer size.
#include <cstddef>
#include <cstdint>

// Marks a function a library exports by its plain name.
#define OCRAPI_EXPORT extern "C" __attribute__((visibility("default")))

// Result codes of the engine's entry points, also returned to it by the recognisers.
enum VQ_ERRCODE : int32_t {
  VQ_OK = 0,
  VQ_ERR_RECOGNISER_START = 1,  // the recogniser for a region's language could not be started
  VQ_ERR_STOPPED = 4,           // the progress callback asked to stop
  VQ_ERR_MEMORY = 4097,         // out of memory
  VQ_ERR_CONTEXT_SIZE = 4098,   // the context buffer is too small
  VQ_ERR_IMAGE = 8193,          // bad image type or size
  VQ_ERR_NO_PAGE = 8194,        // no page set
};

// Language codes: below 256 the Chinese region recogniser, 256 and above the European one.
enum : int32_t {
  // A horizontal line read by the neural line model alone, its Latin letters, digits and signs
  // as the model gives them (word spaces mostly lost); nothing at all when the model isn't
  // loaded. A second opinion on contact lines that Tesseract has already read. The region is
  // read whole, as the model's line image: the caller leaves the room it wants around the line.
  kLanguageLineModel = 16,
  kLanguageEuropeanFirst = 256,
  kLanguageEuropean = 256,   // the general European character set
  kLanguageDigits = 512,     // digits and ()+-._/
  kLanguageEmail = 1024,     // e-mail address characters
  kLanguageWeb = 2048,       // web address characters
};

// Region types of RegionRecord::type.
enum : int16_t {
  kRegionText = 0,
  kRegionTable = 2,
  kRegionSkipped = 3,
  kRegionTextLine = 6,  // binarised with 50 extra rows above and below
};

struct OcrEngineContext;
struct RecogSink;

// Options handed to the recognisers' start functions (inside the context).
struct RecogOptions {
  int32_t initValue;
  int32_t language;      // -1 when no recogniser is open
  uint8_t noConversion;  // full-width forms are not folded
  uint8_t unused[3];
};
static_assert(sizeof(RecogOptions) == 12);

// The unit of recognition.
struct RegionRecord {
  uint16_t left, top, right, bottom;  // right and bottom exclusive
  int16_t type;
  int16_t reserved;  // 1 in regions built for a card, 0 for a page; never read
  int32_t language;
  int32_t reserved2;
};
static_assert(sizeof(RegionRecord) == 20);
static_assert(offsetof(RegionRecord, type) == 8 && offsetof(RegionRecord, language) == 12);

// One region found by the layout library. The low byte of `kind` is the region type
// (0 text, 1 image, 2 table, 3 rule line); its second byte is the invert flag.
struct LayoutRegion {
  int32_t left, top, right, bottom;
  int32_t kind;
};
static_assert(sizeof(LayoutRegion) == 20);

// One recognised character or line break (code 10).
struct CharResult {
  uint16_t code;
  uint16_t region;
  int16_t left, top, right, bottom;
  int16_t spaces;     // spaces before this character
  int16_t attribute;  // low byte of the recogniser's attribute; 0 = a sure, upright reading
  uint16_t candidates[5];
  uint8_t scores[5];  // smaller is surer
  uint8_t value;
};
static_assert(sizeof(CharResult) == 32);
static_assert(offsetof(CharResult, candidates) == 16 && offsetof(CharResult, scores) == 26 &&
              offsetof(CharResult, value) == 31);

// The candidate block a recogniser passes with each character.
struct CandidateBlock {
  uint16_t codes[5];
  uint8_t scores[5];
};
static_assert(offsetof(CandidateBlock, scores) == 10);

// One card field, the result of VQ_RecogNameCard (91 16-bit words).
struct EngineFieldRecord {
  char16_t text[80];  // zero-terminated, at most 79 characters
  uint16_t notWritten80;
  uint16_t left, top, right, bottom;
  uint16_t type;
  uint16_t moreTypes[3];
  uint16_t notWritten89[2];
};
static_assert(sizeof(EngineFieldRecord) == 182);
static_assert(offsetof(EngineFieldRecord, left) == 162 && offsetof(EngineFieldRecord, type) == 170);
// The most field records VQ_RecogNameCard writes; the caller's buffer holds this many.
constexpr int32_t kNameCardMaxFields = 254;

// Callbacks. All return an int.
// Progress: code 1 (index 0) when a layout starts, 3 (region index) before each region,
// 4 (characters so far) at each line break. Non-zero asks the engine to stop.
typedef int32_t (*ProgressCallback)(int32_t code, int32_t index, uint32_t userValue);
typedef int32_t (*LineBreakCallback)(int32_t, int32_t, int32_t, int32_t, RecogSink* sink);
typedef int32_t (*SpaceCallback)(int32_t spaces, RecogSink* sink);
typedef int32_t (*CharacterCallback)(int32_t code, int32_t left, int32_t top, int32_t right,
                                     int32_t bottom, const CandidateBlock* candidates,
                                     const void* ignored, int32_t attribute, int32_t value,
                                     RecogSink* sink);

// The engine's request to a recogniser for one region.
struct RecogRequest {
  int32_t width;
  int32_t height;
  uint8_t** bitRows;   // 1-bit rows: 8 pixels a byte, leftmost in the top bit, 1 = black
  uint8_t** grayRows;  // or NULL
  int32_t left, top, right, bottom;
  uint8_t type[4];  // type[0]: the region type byte; the rest not set
  int32_t regionCount;
  int32_t regionIndex;
  RecogSink* sink;  // user value for the three callbacks
  void* progress;   // always NULL
  LineBreakCallback lineBreak;
  SpaceCallback space;
  CharacterCallback character;
  int32_t last;  // 0
};

// State shared by the callbacks of one request.
struct RecogSink {
  int32_t regionCount;
  int32_t regionIndex;
  int32_t count;
  int32_t capacity;
  int32_t xOffset;
  int32_t yOffset;
  int32_t noConversion;
  CharResult* chars;
  OcrEngineContext* context;
};

// The single argument of the layout library's AutoLayout.
struct LayoutClip {
  int32_t left, top, right, bottom;  // right and bottom inclusive
};
struct LayoutParams {
  int32_t width;
  int32_t height;
  int32_t one;  // 1
  uint8_t** bitRows;
  int32_t resolutionX;  // 200
  int32_t resolutionY;  // 200
  LayoutClip* clip;
  int32_t count;  // out: regions found
  int32_t maximum;
  LayoutRegion* regions;
  int32_t reserved[3];
  void* pool;
};

// Filled by the table library's VQ_DetectLine; the engine reads only the cell count.
struct TableRecord {
  int32_t word0;
  int32_t word1;
  int32_t cellCount;
  int32_t word3;
  int32_t word4;
  int32_t word5;
};
static_assert(sizeof(TableRecord) == 24 && offsetof(TableRecord, cellCount) == 8);

// The engine context: a caller-owned buffer that VQOCRInit formats. The buffer must be at
// least sizeof(OcrEngineContext) bytes and suitably aligned; from 2,000,000 bytes on, the rest
// of it holds the first chunk of the engine's memory pool.
struct OcrEngineContext {
  int32_t initValue;
  uint8_t imageType;  // 0 1-bit, 1 gray, 2 or 3 24-bit colour (turned gray in place)
  uint16_t width;
  uint16_t height;
  uint8_t** grayRows;  // a 1-bit page: NULL, or the gray VQ_SetReadingGray gave
  uint8_t** bitRows;   // the caller's rows (1-bit page) or the engine's buffer
  int32_t skew;        // degrees, from the last binarisation
  uint8_t noConversion;
  uint8_t flag1;
  uint8_t wholeBinarised;
  uint8_t flag3;  // parameter 7 of the European recogniser
  int32_t flag2;
  RecogOptions options;
  ProgressCallback progress;
  uint32_t userValue;
  void* europeanHandle;
  void* chineseHandle;
  void* pool;  // NULL when the buffer is too small for one
};
