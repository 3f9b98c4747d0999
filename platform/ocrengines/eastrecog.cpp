// The outside Japanese/Korean recogniser over Tesseract: the text of one rectangle of a 1-bit
// page read as one block with the jpn or kor data, the trailing line end stripped.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "ocrengines/tess_layer.h"
#include "plat/textconv.h"

// Both exports differ only in the language name they pass to Recognise, which clips the rectangle,
// crops it, has the engine read it and copies the text out; 0 means the call went through, even
// with no text, and 1 means bad arguments or no engine.
#define EASTRECOG_API extern "C" __attribute__((visibility("default")))

namespace {

int32_t Recognise(const char* language, uint8_t** rows, int32_t width, int32_t height,
                  int32_t left, int32_t top, int32_t right, int32_t bottom, wchar_t* out,
                  int32_t capacity) {
  if (!out || capacity <= 0) return 1;
  // Done before the other checks, so every later return, failures included, leaves a terminated
  // string.
  out[0] = 0;
  if (!rows || width <= 0 || height <= 0) return 1;
  // On a page 100 wide, left -5 and right 120 become 0 and 100; a rectangle wholly off the page
  // ends up empty.
  ocrtess::Box area{std::max(left, 0), std::max(top, 0), std::min(right, width),
                    std::min(bottom, height)};
  if (area.Empty()) return 0;
  ocrtess::Engine* engine = ocrtess::Engine::Get(language);
  if (!engine) return 1;
  ocrtess::BitPage page{width, height, rows};
  ocrtess::Crop crop = ocrtess::Crop::FromBits(page, area, ocrtess::MarginFor(area.Height()));
  if (crop.Empty()) return 0;
  std::string text = engine->ReadText(crop, ocrtess::Segmentation::SingleBlock, "");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::wstring wide = plat::Utf8ToWide(text);
  // Capacity counts wchar_t, not bytes, and one is kept for the terminator: 10 takes at most 9,
  // and longer text is cut without an error.
  const size_t n = std::min(wide.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(wide.data(), n, out);
  out[n] = 0;
  return 0;
}

}  // namespace

EASTRECOG_API int32_t JapRecogOneRegion(uint8_t** rows, int32_t width, int32_t height,
                                        int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        wchar_t* out, int32_t capacity) {
  return Recognise("jpn", rows, width, height, left, top, right, bottom, out, capacity);
}

EASTRECOG_API int32_t KorRecogOneRegion(uint8_t** rows, int32_t width, int32_t height,
                                        int32_t left, int32_t top, int32_t right, int32_t bottom,
                                        wchar_t* out, int32_t capacity) {
  return Recognise("kor", rows, width, height, left, top, right, bottom, out, capacity);
}
