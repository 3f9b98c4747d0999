// Layout, recogniser dispatch and the callbacks that collect recognised characters.
#include <algorithm>
#include <cstring>

#include "engine_internal.h"

using namespace lexcore;

namespace lexcore {

namespace {

// Turns a page into character records in the caller's array. VQ_RecogRegions walks the regions,
// has the recogniser for each one's language started, and the recogniser reports back through
// OnCharacter, OnSpace and OnLineBreak, which append through a RecogSink. At most one recogniser
// runs at a time, and options.language tells which, with -1 for none. While there is room, the
// record at the current count is kept cleared, because spaces are added to it before its character
// arrives. A page must be set first, and a non-zero answer from the progress callback stops the
// work.
bool Stop(OcrEngineContext* context, int32_t code, int32_t index) {
  return context->progress != nullptr && context->progress(code, index, context->userValue) != 0;
}

// Prepares the record that the next callback will fill; a full array has none left to prepare.
void ClearRecord(RecogSink* sink) {
  if (sink->count < sink->capacity) sink->chars[sink->count] = CharResult{};
}

bool HasPage(const OcrEngineContext* context) {
  return context->grayRows != nullptr || context->bitRows != nullptr;
}

}  // namespace

// For example 0xFF21 (full-width A) less 0xFEE0 gives 0x41, while 0xFF5E lies outside the range
// and stays.
uint16_t FoldFullWidth(uint16_t code) {
  return code > 0xFF00 && code < 0xFF5E ? static_cast<uint16_t>(code - 0xFEE0) : code;
}

// Returns 0 when the recogniser for the language is running, 1 when it could not be started.
// Asking for the current language costs nothing; any other language ends the running recogniser
// first, even if both belong to the same library.
int32_t StartRecogniser(OcrEngineContext* context, int32_t language) {
  if (language == context->options.language) return 0;
  if (context->options.language != -1) EndRecogniser(context);
  const EngineBindings& b = Bindings();
  // Set before the start call, which receives these options and may read the language from them.
  context->options.language = language;
  void* handle = nullptr;
  if (language >= kLanguageEuropeanFirst) {
    handle = b.europeanStart ? b.europeanStart(&context->options, context->pool) : nullptr;
    context->europeanHandle = handle;
    if (handle != nullptr && b.europeanSetParameter)
      b.europeanSetParameter(handle, 7, context->flag3);
  } else {
    handle = b.chineseStart ? b.chineseStart(&context->options, context->pool) : nullptr;
    context->chineseHandle = handle;
  }
  // Back to -1, so that the next request tries again and EndRecogniser does not try to end a
  // recogniser that never started.
  if (handle == nullptr) {
    context->options.language = -1;
    return 1;
  }
  return 0;
}

// The test for -1 makes a repeated call harmless. The handle is cleared here whatever the library
// does with the address it gets.
int32_t EndRecogniser(OcrEngineContext* context) {
  int32_t language = context->options.language;
  if (language == -1) return 0;
  const EngineBindings& b = Bindings();
  if (language >= kLanguageEuropeanFirst) {
    if (b.europeanEnd) b.europeanEnd(&context->europeanHandle);
    context->europeanHandle = nullptr;
  } else {
    if (b.chineseEnd) b.chineseEnd(&context->chineseHandle);
    context->chineseHandle = nullptr;
  }
  context->options.language = -1;
  return 0;
}

// Reads one region with a recogniser the caller has already started; it is chosen by
// region.language, not started here. The offsets are taken off the rectangle and added back by
// OnCharacter: with region.left 120 and xOffset 100 the recogniser sees 20, and a character it
// finds at 25 is stored at 125. New records follow the *count already present.
int32_t RecogniseRegion(RecogRequest* request, CharResult* chars, int32_t capacity,
                        int32_t* count, const RegionRecord& region, int32_t xOffset,
                        int32_t yOffset, int32_t noConversion, OcrEngineContext* context) {
  RecogSink sink{request->regionCount, request->regionIndex, *count, capacity, xOffset, yOffset,
                 noConversion, chars, context};
  ClearRecord(&sink);
  request->sink = &sink;
  request->progress = nullptr;
  request->lineBreak = OnLineBreak;
  request->space = OnSpace;
  request->character = OnCharacter;
  request->last = 0;
  request->left = region.left - xOffset;
  request->top = region.top - yOffset;
  request->right = region.right - xOffset;
  request->bottom = region.bottom - yOffset;
  // Types 4 and 5 are passed to the recogniser as 0, other types unchanged.
  request->type[0] = (region.type == 4 || region.type == 5) ? 0 : static_cast<uint8_t>(region.type);
  const EngineBindings& b = Bindings();
  int32_t result;
  if (region.language >= kLanguageEuropeanFirst)
    result = b.europeanOneRegion(request, context->europeanHandle);
  else
    result = b.chineseOneRegion(request, context->chineseHandle);
  *count = sink.count;
  // The sink lives on this call's stack, so the request must not keep its address.
  request->sink = nullptr;
  return result;
}

// A break takes a record of its own with code 10, and spaces reported just before it stay on that
// record. Returns 0 only when the progress callback asks to stop; a full array drops the break and
// still returns 1.
int32_t OnLineBreak(int32_t, int32_t, int32_t, int32_t, RecogSink* sink) {
  if (Stop(sink->context, 4, sink->count)) return 0;
  if (sink->count < sink->capacity) {
    CharResult& r = sink->chars[sink->count];
    r.code = 10;
    r.region = static_cast<uint16_t>(sink->regionIndex);
    ++sink->count;
    ClearRecord(sink);
  }
  return 1;
}

// Adds to the record not yet filled, so the count means spaces before the next character; reports
// of 2 and 1 give 3.
int32_t OnSpace(int32_t spaces, RecogSink* sink) {
  if (sink->count < sink->capacity)
    sink->chars[sink->count].spaces = static_cast<int16_t>(sink->chars[sink->count].spaces + spaces);
  return 1;
}

int32_t OnCharacter(int32_t, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const CandidateBlock* candidates, const void*, int32_t attribute,
                    int32_t value, RecogSink* sink) {
  // Characters beyond the capacity are dropped without stopping the recogniser; VQ_RecogRegions
  // ends its loop once the region returns.
  if (sink->count >= sink->capacity || candidates == nullptr) return 1;
  CharResult& r = sink->chars[sink->count];
  r.region = static_cast<uint16_t>(sink->regionIndex);
  r.left = static_cast<int16_t>(left + sink->xOffset);
  r.right = static_cast<int16_t>(right + sink->xOffset);
  r.top = static_cast<int16_t>(top + sink->yOffset);
  r.bottom = static_cast<int16_t>(bottom + sink->yOffset);
  r.attribute = static_cast<int16_t>(attribute & 0xFF);
  r.value = static_cast<uint8_t>(value & 0xFF);
  for (int i = 0; i < 5; ++i) {
    r.candidates[i] = sink->noConversion ? candidates->codes[i] : FoldFullWidth(candidates->codes[i]);
    r.scores[i] = candidates->scores[i];
  }
  // Taken after the folding above, so code and first candidate agree.
  r.code = r.candidates[0];
  ++sink->count;
  ClearRecord(sink);
  return 1;
}

}  // namespace lexcore

LEXCORE_API int32_t VQ_Layout(int32_t maximum, int32_t* count, LayoutRegion* regions,
                              OcrEngineContext* context) {
  if (Stop(context, 1, 0)) return VQ_ERR_STOPPED;
  if (!HasPage(context)) return VQ_ERR_NO_PAGE;
  // The whole page is binarised only once; the flag also spares VQ_RecogRegions from doing it
  // again region by region.
  if (context->imageType != 0 && !context->wholeBinarised) {
    RegionRecord page{0, 0, context->width, context->height, 0, 0, 0, 0};
    BinariseArea(page, context);
    context->wholeBinarised = 1;
  }
  maximum = std::max(maximum, 0);
  // The clip's right and bottom are the last pixel, while a region's lie one past it: a page 1000
  // wide has region right 1000 and clip right 999.
  LayoutClip clip{0, 0, context->width - 1, context->height - 1};
  LayoutParams params{context->width, context->height, 1, context->bitRows, 200, 200, &clip,
                      0, maximum, regions, {0, 0, 0}, context->pool};
  int32_t result = Bindings().autoLayout(&params);
  if (result != 0) {
    *count = 0;
    return result;
  }
  // Never more than the caller's room, whatever the layout library says.
  *count = std::clamp(params.count, 0, maximum);
  return VQ_OK;
}

// On entry *count is the room in chars, on return the number of records written. A stop or a
// failed region ends the loop, but the text read up to then is still cleaned up and handed over
// with the error code.
LEXCORE_API int32_t VQ_RecogRegions(RegionRecord* regions, int32_t regionCount, CharResult* chars,
                                    int32_t* count, OcrEngineContext* context) {
  if (!HasPage(context)) return VQ_ERR_NO_PAGE;
  const int32_t capacity = std::max(*count, 0);
  int32_t written = 0;
  int32_t result = VQ_OK;
  const bool grayPage = context->imageType != 0;
  for (int32_t i = 0; i < regionCount; ++i) {
    const RegionRecord& region = regions[i];
    if (region.type == kRegionSkipped) continue;
    RecogRequest request{};
    if (grayPage) {
      if (!context->wholeBinarised) {
        // Without a binarised page, each region is converted just before it is read. One as large
        // as the page covers it all, so the flag then saves the work for the regions that follow.
        BinariseArea(region, context);
        if (region.bottom - region.top == context->height &&
            region.right - region.left == context->width)
          context->wholeBinarised = 1;
      }
    }
    // A 1-bit page's gray, when it was given one, goes with its regions too.
    request.grayRows = context->grayRows;
    request.bitRows = context->bitRows;
    request.width = context->width;
    request.height = context->height;
    request.regionCount = regionCount;
    request.regionIndex = i;
    if (Stop(context, 3, i)) {
      result = VQ_ERR_STOPPED;
      break;
    }
    if (region.type == kRegionTable) {
      // Tables append to the same array through written and make no use of the request built
      // above.
      RecogniseTable(region, chars, capacity, &written, context);
      continue;
    }
    // Neighbouring regions of one language share the running recogniser; a list that alternates
    // between languages restarts it at each change.
    if (StartRecogniser(context, region.language) != 0) {
      result = VQ_ERR_RECOGNISER_START;
      break;
    }
    RegionRecord copy = region;
    result = RecogniseRegion(&request, chars, capacity, &written, copy, 0, 0,
                             context->noConversion, context);
    // A full array ends the loop too, with the result still 0.
    if (result != 0 || written >= capacity) break;
  }
  // Runs over the records of all regions together. FixCharacters gets the count by address and may
  // change it, so *count is set only afterwards.
  CorrectWords(chars, 0, written, context->pool);
  FixCharacters(chars, &written);
  *count = written;
  return result;
}

// Starting ahead of time saves the wait later: regions in this language then find the recogniser
// running.
LEXCORE_API int32_t VQ_StartRecogniser(int32_t language, OcrEngineContext* context) {
  if (context == nullptr) return VQ_ERR_RECOGNISER_START;
  return StartRecogniser(context, language) == 0 ? VQ_OK : VQ_ERR_RECOGNISER_START;
}

LEXCORE_API int32_t VQ_RecogOneRegion(RegionRecord* region, CharResult* chars, int32_t* count,
                                      OcrEngineContext* context) {
  return VQ_RecogRegions(region, 1, chars, count, context);
}

// Layout and recognition in one call, for at most 100 regions. Both working arrays come from the
// context's pool and are given back on each way out.
LEXCORE_API int32_t VQ_RecogImage(int32_t language, CharResult* chars, int32_t* count,
                                  OcrEngineContext* context) {
  constexpr int32_t kRegions = 100;
  auto* layout = static_cast<LayoutRegion*>(Take(context, kRegions * sizeof(LayoutRegion)));
  if (layout == nullptr) return VQ_ERR_MEMORY;
  int32_t n = 0;
  int32_t result = VQ_Layout(kRegions, &n, layout, context);
  if (result != 0) {
    Give(context, layout);
    return result;
  }
  // Stays null when layout finds nothing; VQ_RecogRegions then has no region to visit.
  RegionRecord* list = nullptr;
  if (n > 0) {
    list = static_cast<RegionRecord*>(Take(context, n * sizeof(RegionRecord)));
    if (list == nullptr) {
      Give(context, layout);
      return VQ_ERR_MEMORY;
    }
  }
  // Only the rectangles are carried over from the layout. All regions get the same language, so
  // the recogniser is started at most once.
  for (int32_t i = 0; i < n; ++i)
    list[i] = RegionRecord{static_cast<uint16_t>(layout[i].left),
                           static_cast<uint16_t>(layout[i].top),
                           static_cast<uint16_t>(layout[i].right),
                           static_cast<uint16_t>(layout[i].bottom), 0, 0, language, 0};
  result = VQ_RecogRegions(list, n, chars, count, context);
  Give(context, list);
  Give(context, layout);
  return result;
}
