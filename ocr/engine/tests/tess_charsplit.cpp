// A Tesseract-backed stand-in for the Chinese region recogniser, for the card tests: language
// code 0 reads chi_sim+eng, 1 chi_sim, 2 chi_tra. It reports like the European stand-in: a line
// break before every line, then the characters, with a space only before a word that starts
// or follows a narrow character (Chinese text has no spaces between its characters).
#include "ocrapi/recognisers.h"
#include "ocrengines/tess_layer.h"

OCRAPI_EXPORT void* ChineseRecogStart(RecogOptions* options, void* /*pool*/) {
  if (options == nullptr || options->language < 0 || options->language > 2) return nullptr;
  const char* languages[] = {"chi_sim+eng", "chi_sim", "chi_tra"};
  return ocrtess::Engine::Get(languages[options->language]);
}

OCRAPI_EXPORT int32_t ChineseRecogOneRegion(RecogRequest* request, void* handle) {
  if (request == nullptr || handle == nullptr || request->bitRows == nullptr) return 1;
  ocrtess::BitPage page{request->width, request->height, request->bitRows};
  ocrtess::Box area{request->left, request->top, request->right, request->bottom};
  ocrtess::Crop crop = ocrtess::Crop::FromBits(page, area, ocrtess::MarginFor(area.Height()));
  auto lines = static_cast<ocrtess::Engine*>(handle)->Read(crop, ocrtess::Segmentation::SingleBlock, "");
  for (const ocrtess::TextLine& line : lines) {
    if (request->lineBreak(0, 0, 0, 0, request->sink) == 0) return 0;
    char16_t previous = 0;
    for (const ocrtess::Symbol& s : line.symbols) {
      if (s.startsWord && previous != 0 && (previous < 128 || s.code < 128))
        request->space(1, request->sink);
      previous = s.code;
      CandidateBlock block{};
      for (int i = 0; i < 5; ++i) {
        block.codes[i] = s.candidates[i];
        block.scores[i] = s.scores[i];
      }
      request->character(s.code, s.box.left, s.box.top, s.box.right, s.box.bottom, &block,
                         nullptr, s.attribute, 0, request->sink);
    }
  }
  return 0;
}

OCRAPI_EXPORT int32_t ChineseRecogEnd(void** handle) {
  if (handle) *handle = nullptr;
  return 0;
}
