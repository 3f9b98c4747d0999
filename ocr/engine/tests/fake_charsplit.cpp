// A stand-in Chinese region recogniser for the run-time binding test: it answers every region
// with a line break and the two characters 中文 splitting the region's box.
#include "ocrapi/recognisers.h"

namespace {
int handleStorage;
}

OCRAPI_EXPORT void* ChineseRecogStart(RecogOptions* options, void*) {
  return options && options->language < kLanguageEuropeanFirst ? &handleStorage : nullptr;
}

OCRAPI_EXPORT int32_t ChineseRecogOneRegion(RecogRequest* r, void* handle) {
  if (handle != &handleStorage) return 99;
  r->lineBreak(0, 0, 0, 0, r->sink);
  int middle = (r->left + r->right) / 2;
  CandidateBlock first{{0x4E2D, 0x7533, 0, 0, 0}, {5, 40, 255, 255, 255}};
  CandidateBlock second{{0x6587, 0, 0, 0, 0}, {7, 255, 255, 255, 255}};
  r->character(0, r->left, r->top, middle, r->bottom, &first, nullptr, 0, 0, r->sink);
  r->character(0, middle, r->top, r->right, r->bottom, &second, nullptr, 0, 0, r->sink);
  return 0;
}

OCRAPI_EXPORT int32_t ChineseRecogEnd(void** handle) {
  if (handle) *handle = nullptr;
  return 0;
}
