// The European region recogniser over Tesseract: the language code of the options block picks
// the language data and, for the narrow codes, a character whitelist; a region is read from the
// request's 1-bit rows and reported through the request's callbacks in reading order.
#include <string>

#include "ocrapi/recognisers.h"
#include "ocrengines/tess_layer.h"

namespace {

struct KerflineHandle {
  ocrtess::Engine* engine = nullptr;
  std::string whitelist;
  uint8_t parameter7 = 0;
};

const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string WhitelistFor(int32_t language) {
  const std::string digits = "0123456789";
  switch (language) {
    case kLanguageDigits: return digits + "()+-._/";
    case kLanguageEmail: return std::string(kLetters) + digits + "@._-+";
    case kLanguageWeb: return std::string(kLetters) + digits + ":/._-~?=&%#+";
    default: return {};
  }
}

}  // namespace

OCRAPI_EXPORT void* EuropeanRecogStart(RecogOptions* options, void* /*pool*/) {
  if (options == nullptr || options->language < kLanguageEuropeanFirst) return nullptr;
  ocrtess::Engine* engine = ocrtess::Engine::Get("eng");
  if (engine == nullptr) return nullptr;
  auto* handle = new KerflineHandle;
  handle->engine = engine;
  handle->whitelist = WhitelistFor(options->language);
  return handle;
}

OCRAPI_EXPORT int32_t EuropeanSetParameter(void* handle, int32_t parameter, uint8_t value) {
  if (handle == nullptr) return 1;
  if (parameter == 7) static_cast<KerflineHandle*>(handle)->parameter7 = value;
  return 0;
}

OCRAPI_EXPORT int32_t EuropeanRecogOneRegion(RecogRequest* request, void* handle) {
  if (request == nullptr || handle == nullptr || request->bitRows == nullptr) return 1;
  auto* self = static_cast<KerflineHandle*>(handle);
  ocrtess::BitPage page{request->width, request->height, request->bitRows};
  ocrtess::Box area{request->left, request->top, request->right, request->bottom};
  ocrtess::Crop crop = ocrtess::Crop::FromBits(page, area, ocrtess::MarginFor(area.Height()));
  auto lines = self->engine->Read(crop, ocrtess::Segmentation::SingleBlock, self->whitelist);
  for (const ocrtess::TextLine& line : lines) {
    // A break before every line, never after; a zero answer means the caller wants to stop.
    if (request->lineBreak && request->lineBreak(0, 0, 0, 0, request->sink) == 0) return 0;
    const ocrtess::Symbol* previous = nullptr;
    for (const ocrtess::Symbol& s : line.symbols) {
      if (ocrtess::SpaceBefore(previous, s) && request->space) request->space(1, request->sink);
      previous = &s;
      CandidateBlock block{};
      for (int i = 0; i < 5; ++i) {
        block.codes[i] = s.candidates[i];
        block.scores[i] = s.scores[i];
      }
      if (request->character)
        request->character(s.code, s.box.left, s.box.top, s.box.right, s.box.bottom, &block,
                           nullptr, s.attribute, 0, request->sink);
    }
  }
  return 0;
}

OCRAPI_EXPORT int32_t EuropeanRecogEnd(void** handle) {
  if (handle == nullptr) return 0;
  delete static_cast<KerflineHandle*>(*handle);
  *handle = nullptr;
  return 0;
}
