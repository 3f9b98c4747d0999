#pragma once
// One run of the Japanese/Korean recognition program: read the request in the exchange file,
// recognise each requested field with the outside recogniser, write the texts back.
#include <cstdint>
#include <string>

namespace tallyocr {

// The outside recogniser's entry point: rows, width, height, left, top, right, bottom, text
// out, capacity (wide characters).
using RecogniseRegion = int32_t (*)(uint8_t**, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t, wchar_t*, int32_t);

struct Recognisers {
  RecogniseRegion japanese = nullptr;
  RecogniseRegion korean = nullptr;
};

// Every character from U+FF01 to U+FF5E becomes its ASCII form.
void ToHalfWidthAscii(std::wstring& text);

// Answers the request in the exchange file; 1 when the answer was saved, 0 when the file could
// not be read or parsed, names another language, or could not be saved.
int AnswerRequest(const std::wstring& exchangeFile, const Recognisers& recognisers);

}  // namespace tallyocr
