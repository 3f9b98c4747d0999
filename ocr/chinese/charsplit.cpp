// The Chinese region recogniser: cuts a region out of the page, has it segmented into text
// lines, paints each line alone into the region image, has the line recogniser read it into the
// result ring and reports the ring's entries through the page engine's callbacks.
#include <algorithm>
#include <cstring>
#include <iterator>

#include <rowsplit/rowsplit.h>
#include <zq/zqtoolbox.h>

#include "charsplit_internal.h"
#include "ocrapi/recognisers.h"

namespace charsplit {

// Turns one region of a page into character, space and line-break callbacks. ChineseRecogStart
// builds a context that lives from region to region, ChineseRecogOneRegion works with it, and
// ChineseRecogEnd frees it. Inside a region all boxes count from the corner of a cropped image;
// ToPage shifts the finished ring entries back to page coordinates just before ReportEntry passes
// them on. RecogStart, RecogOneRegion and RecogEnd wrap the same three steps around a single
// process-wide context and have to be called in that order.
int gFailAllocationAfter = -1;

namespace {

// A negative counter leaves allocation alone. A positive one lets that many calls through and then
// fails all later ones, because it stays at 0: with 2, the third call and those after it return
// null. Memory taken by the image and segmenter calls is not counted.
void* Alloc(uint32_t bytes, void* pool) {
  if (gFailAllocationAfter == 0) return nullptr;
  if (gFailAllocationAfter > 0) --gFailAllocationAfter;
  return ZQMemAlloc(bytes, pool);
}

int NextIndex(int i) { return i >= kRingLast ? 0 : i + 1; }

// Adds the crop's corner in place, so it must run exactly once per entry. A line break also keeps
// a row in the first two bytes of extra, which has to move with the box.
void ToPage(CutResultEntry& e, const ChineseRecogContext* ctx) {
  e.left += ctx->regionLeft;
  e.right += ctx->regionLeft;
  e.top += ctx->regionTop;
  e.bottom += ctx->regionTop;
  if (e.kind == kEntryLineBreak) {
    int16_t row;
    std::memcpy(&row, e.extra, sizeof row);
    row = static_cast<int16_t>(row + ctx->regionTop);
    std::memcpy(e.extra, &row, sizeof row);
  }
}

// The block lives on the caller's stack, so the pointer the callback receives is valid only during
// the call.
void Character(const ChineseRecogContext* ctx, const CutResultEntry& e, uint16_t code,
               const CandidateBlock& block) {
  if (ctx->character)
    ctx->character(code, e.left, e.top, e.right, e.bottom, &block, e.block, e.attribute, e.value,
                   ctx->user);
}

CandidateBlock EmptyBlock() {
  CandidateBlock b{};
  std::fill(std::begin(b.scores), std::end(b.scores), uint8_t(255));
  return b;
}

// One candidate: the code with score 0, the other four empty.
CandidateBlock SingleBlock(uint16_t code) {
  CandidateBlock b = EmptyBlock();
  b.codes[0] = code;
  b.scores[0] = 0;
  return b;
}

}  // namespace

// Changes the entry while reporting it. Pending spaces go out before the entry itself, even for a
// kind the switch does not know; a skipped entry reports nothing, not even its spaces.
void ReportEntry(const ChineseRecogContext* ctx, CutResultEntry& e) {
  if (e.kind == kEntrySkip) return;
  if (e.spaces > 0 && ctx->space) ctx->space(e.spaces, ctx->user);
  // Clears bit 0 before any callback sees the attribute: 5 becomes 4.
  e.attribute = static_cast<uint8_t>(e.attribute & ~1u);
  // The count bounds the reads from codes below, so it is held to the array's size.
  const int count = std::clamp(e.count, 0, kEntrySlots);
  switch (e.kind) {
    case kEntryCharacter:
    case kEntryCharacter2: {
      CandidateBlock block = EmptyBlock();
      // Candidates end at kListEnd or after five; the rest keep code 0 and score 255.
      for (int k = 0; k < 5 && e.codes[k] != kListEnd; ++k) {
        block.codes[k] = e.codes[k];
        block.scores[k] = EntryScore(e, k);
      }
      Character(ctx, e, e.codes[0], block);
      break;
    }
    case kEntryCharacters:
    case kEntryCharacters2:
      for (int i = 0; i < count; ++i) {
        CandidateBlock block = EmptyBlock();
        std::memset(e.block, 0, sizeof e.block);
        for (int j = 0; j < 5; ++j) {
          // Candidates are stored rank by rank: first all first choices, then all second choices.
          // With a count of 3, character 1 has its candidates in slots 1, 4, 7, 10 and 13.
          const int slot = i + j * count;
          if (slot >= kEntrySlots) break;
          const uint16_t code = e.codes[slot];
          // A zero ends the list only from the second choice on; a zero first choice is still
          // entered.
          if (code == kListEnd || (j > 0 && code == 0)) break;
          block.codes[j] = code;
          block.scores[j] = EntryScore(e, slot);
        }
        Character(ctx, e, e.codes[i], block);
      }
      break;
    case kEntryCode:
      std::memset(e.block, 0, sizeof e.block);
      Character(ctx, e, e.codes[0], SingleBlock(e.codes[0]));
      break;
    case kEntryLineBreak: {
      int16_t v[4];
      // The first value is the row that ToPage has already moved to the page.
      std::memcpy(v, e.extra, sizeof v);
      if (ctx->lineBreak) ctx->lineBreak(v[0], v[1], v[2], v[3], ctx->user);
      break;
    }
    case kEntryCodes:
      std::memset(e.block, 0, sizeof e.block);
      // Each code gets its own callback, all with the box of the whole entry.
      for (int i = 0; i < count; ++i) Character(ctx, e, e.codes[i], SingleBlock(e.codes[i]));
      break;
    default:
      break;
  }
}

}  // namespace charsplit

using namespace charsplit;

namespace {

constexpr int32_t kOutOfMemory = VQ_ERR_MEMORY;

// What one region holds while it is recognised; released on every way out, and the caller's
// gray row table is put back from its copy.
struct RegionWork {
  // Request and context are borrowed and have to outlive this object.
  RecogRequest* request;
  ChineseRecogContext* ctx;
  CutResultEntry* ring = nullptr;
  uint8_t** savedGray = nullptr;
  RegionSegmenter* segmenter = nullptr;
  CutPieceBox* pieces = nullptr;

  // There is no destructor, so once a RegionWork exists every return has to pass through here. The
  // result is handed straight back to allow a one-line return.
  int32_t Finish(int32_t result) {
    void* pool = ctx->pool;
    // Goes first, because the segmenter points at the image and gray rows freed below.
    if (segmenter) RegionSegmentEnd(&segmenter);
    ZQMemFree(pieces, pool);
    pieces = nullptr;
    ZQMemFree(ctx->grayRows, pool);
    ctx->grayRows = nullptr;
    // A kept image stays in the context until the next region starts or ChineseRecogEnd runs.
    if (!ctx->keepImage && ctx->image) {
      ZQImageFree(ctx->image, pool);
      ctx->image = nullptr;
    }
    ZQMemFree(ring, pool);
    ring = nullptr;
    if (savedGray) {
      // Recognition overwrites the start of the caller's row table, so the caller gets its own
      // pointers back even after a failure.
      std::memcpy(request->grayRows, savedGray, sizeof(uint8_t*) * size_t(request->height));
      ZQMemFree(savedGray, pool);
      savedGray = nullptr;
    }
    return result;
  }
};

// Code 0 opens a region with the page height, code 1 follows each text line with its bottom edge,
// and code 2 closes the region.
void Progress(const ChineseRecogContext* ctx, int32_t code, int32_t value) {
  if (ctx->progress) ctx->progress(code, value, ctx->user);
}

ChineseRecogContext* gProcessHandle = nullptr;

}  // namespace

// Returns null on failure, after giving back what it had taken. The options are kept by pointer
// and read again for each region, so they must live as long as the context.
OCRAPI_EXPORT void* ChineseRecogStart(RecogOptions* options, void* pool) {
  auto* ctx = static_cast<ChineseRecogContext*>(Alloc(sizeof(ChineseRecogContext), pool));
  if (!ctx) return nullptr;
  // Later code tests fields such as image and recogniserBlock for null, so they must start out
  // cleared.
  std::memset(ctx, 0, sizeof *ctx);
  ctx->workArea = static_cast<uint8_t*>(Alloc(kWorkAreaBytes, pool));
  if (!ctx->workArea) {
    ZQMemFree(ctx, pool);
    return nullptr;
  }
  ctx->pool = pool;
  ctx->options = options;
  if (LoadCutLibrary(ctx) != 0) {
    ZQMemFree(ctx->workArea, pool);
    ZQMemFree(ctx, pool);
    return nullptr;
  }
  return ctx;
}

// A null argument or an empty rectangle returns 0, the same as success.
OCRAPI_EXPORT int32_t ChineseRecogOneRegion(RecogRequest* request, void* handle) {
  auto* ctx = static_cast<ChineseRecogContext*>(handle);
  if (!request || !ctx) return 0;
  if (request->left >= request->right || request->top >= request->bottom) return 0;
  void* pool = ctx->pool;
  const int32_t language = ctx->options ? ctx->options->language : 0;

  CutLineRequest line{};
  line.language = language;
  line.pageWidth = request->width;
  line.pageHeight = request->height;
  line.grayRows = request->grayRows;
  std::memcpy(line.type, request->type, sizeof line.type);
  line.one = 1;
  line.constant38 = 38;
  line.constant18 = 18;
  line.constant7 = 7;
  line.constant5 = 5;

  RegionWork work{request, ctx};
  work.ring = static_cast<CutResultEntry*>(Alloc(sizeof(CutResultEntry) * kRingEntries, pool));
  if (!work.ring) return work.Finish(kOutOfMemory);
  line.ring = work.ring;
  if (request->grayRows) {
    // Saves the row pointers only, not the pixels.
    work.savedGray = static_cast<uint8_t**>(Alloc(sizeof(uint8_t*) * uint32_t(request->height), pool));
    if (!work.savedGray) return work.Finish(kOutOfMemory);
    std::memcpy(work.savedGray, request->grayRows, sizeof(uint8_t*) * size_t(request->height));
  }

  ctx->user = request->sink;
  ctx->progress = reinterpret_cast<RegionProgressCallback>(request->progress);
  ctx->lineBreak = request->lineBreak;
  ctx->space = request->space;
  ctx->character = request->character;
  ctx->last = request->last;
  ctx->regionType = request->type[0];
  if (ctx->image) {
    ZQImageFree(ctx->image, pool);
    ctx->image = nullptr;
  }

  if (request->type[0] == kRegionTextLine) {
    // A text-line region is replaced by a band of up to 100 rows around its middle: 200 to 240 has
    // centre 220 and becomes 170 to 270, cut at the page's edges. The request itself is changed.
    const int32_t centre = (request->top + request->bottom) / 2;
    request->top = std::max(centre - 50, 0);
    request->bottom = std::min(centre + 50, request->height);
  }
  // Rounds down to a multiple of 8, so 13 becomes 8; the right edge is rounded up below, 101 to
  // 104.
  const int32_t left = request->left & ~7;
  const int32_t top = request->top;
  const int32_t rows = request->bottom - top;
  ctx->regionLeft = left;
  ctx->regionTop = top;
  // The band can end up empty when the region lies below the page: centre 400 on 300 rows gives
  // top 350 and bottom 300.
  if (rows <= 0) return work.Finish(0);
  if (request->grayRows) {
    ctx->grayRows = static_cast<uint8_t**>(Alloc(sizeof(uint8_t*) * uint32_t(rows), pool));
    if (!ctx->grayRows) return work.Finish(kOutOfMemory);
    // These rows point into the caller's pixels, shifted so that column 0 matches the cropped
    // image.
    for (int32_t i = 0; i < rows; ++i) ctx->grayRows[i] = request->grayRows[top + i] + left;
  }
  const _zq_rect area{uint16_t(left), uint16_t(top), uint16_t((request->right + 7) & ~7),
                      uint16_t(request->bottom)};
  ctx->image = ZQImageGenerate(&area, 0, request->bitRows, pool, 0, 0, 0, 0);
  if (!ctx->image) return work.Finish(kOutOfMemory);
  line.rows = ZQImageLineArrayGet(ctx->image);

  Progress(ctx, 0, request->height);

  work.segmenter = RegionSegmentStart(pool);
  if (!work.segmenter) return work.Finish(kOutOfMemory);
  work.segmenter->language = language;
  work.segmenter->regionType = request->type[0];
  work.segmenter->image = ctx->image;
  work.segmenter->grayRows = ctx->grayRows;
  // The true left edge inside the widened crop: 13 - 8 = 5.
  const _zq_rect box{uint16_t(request->left - left), 0, uint16_t(request->right - left),
                     uint16_t(rows)};
  ZQRectAssign(&work.segmenter->box, &box, 0);
  RegionNode* tree = RegionSegment(work.segmenter);
  if (!tree) return work.Finish(kOutOfMemory);

  for (BlockNode* text = tree->first; text; text = text->next) {
    line.writeIndex = line.readIndex = 0;
    if (ctx->grayRows)
      for (int32_t i = 0; i < rows; ++i) request->grayRows[i] = ctx->grayRows[i];

    // Wipes the image and paints back this line's components only, so neighbouring lines cannot be
    // read along with it. The components belong to the segmenter's tree, which therefore has to
    // last until the loop ends.
    ZQImageSet(ctx->image, 0);
    for (const LineNode* p = text->first; p; p = p->next)
      for (const _zq_cc* c = p->components ? p->components->first : nullptr; c; c = c->next)
        ZQImageCCSet(ctx->image, c, 0, 0);

    line.left = text->box.left;
    line.top = text->box.top;
    line.right = text->box.right;
    line.bottom = text->box.bottom;
    line.pieceCount = text->pieceCount;
    // Room for twice the pieces, but at least 300: 10 pieces get 300 places, 200 get 400.
    const uint32_t room = uint32_t(std::max(2 * text->pieceCount, 300));
    work.pieces = static_cast<CutPieceBox*>(Alloc(room * sizeof(CutPieceBox), pool));
    if (!work.pieces) return work.Finish(kOutOfMemory);
    int n = 0;
    for (const LineNode* p = text->first; p; p = p->next, ++n) {
      CutPieceBox& b = work.pieces[n];
      // The last value is the gap to the piece before: a left edge of 46 after a right edge of 40
      // gives 6. It is negative when pieces overlap and 0 for the first.
      b = {p->box.left, p->box.top, p->box.right, p->box.bottom, p->box.right - p->box.left,
           p->box.bottom - p->box.top, p->prev ? p->box.left - p->prev->box.right : 0};
    }
    line.pieces = work.pieces;

    RecogOneLine(&line, ctx);

    // NextIndex yields only 0 to kRingLast, so the loops below would never meet an index outside
    // that range and would not end.
    line.writeIndex = std::clamp(line.writeIndex, 0, kRingLast);
    // All remaining entries are moved before the first callback runs.
    for (int i = line.readIndex; i != line.writeIndex; i = NextIndex(i)) ToPage(work.ring[i], ctx);
    for (int i = line.readIndex; i != line.writeIndex; i = NextIndex(i)) ReportEntry(ctx, work.ring[i]);
    line.readIndex = line.writeIndex;

    Progress(ctx, 1, text->box.bottom);
    ZQMemFree(work.pieces, pool);
    // Cleared so that Finish does not free the same array again.
    work.pieces = nullptr;
  }
  RegionSegmentEnd(&work.segmenter);
  Progress(ctx, 2, 0);
  return work.Finish(0);
}

// Also clears the caller's handle, so a second call finds null and returns 0.
OCRAPI_EXPORT int32_t ChineseRecogEnd(void** handle) {
  if (!handle || !*handle) return 0;
  auto* ctx = static_cast<ChineseRecogContext*>(*handle);
  void* pool = ctx->pool;
  FreeCutLibrary(ctx);
  if (ctx->recogniserBlock) ZQMemFree(ctx->recogniserBlock, pool);
  if (ctx->image) ZQImageFree(ctx->image, pool);
  ZQMemFree(ctx->workArea, pool);
  ZQMemFree(ctx, pool);
  *handle = nullptr;
  return 0;
}

// Replaces the language index in the caller's options by its code: 3 becomes 4, and anything
// outside 0 to 8 becomes 0. Since this is done in place, the index must be set afresh before
// another start. The result is 0 even when no context could be made; RecogOneRegion then returns
// VQ_ERR_RECOGNISER_START.
CUTLINE_API int32_t RecogStart(RecogOptions* options) {
  static const int32_t kCodes[] = {1, 2, 256, 4, 0, 1, 2, 8, 3};
  if (!options) return 0;
  const int32_t index = options->language;
  options->language = (index >= 0 && index < 9) ? kCodes[index] : 0;
  gProcessHandle = static_cast<ChineseRecogContext*>(ChineseRecogStart(options, nullptr));
  return 0;
}

CUTLINE_API int32_t RecogOneRegion(RecogRequest* request) {
  if (!gProcessHandle) return VQ_ERR_RECOGNISER_START;
  return ChineseRecogOneRegion(request, gProcessHandle);
}

CUTLINE_API int32_t RecogEnd() {
  void* handle = gProcessHandle;
  ChineseRecogEnd(&handle);
  gProcessHandle = nullptr;
  return 0;
}
