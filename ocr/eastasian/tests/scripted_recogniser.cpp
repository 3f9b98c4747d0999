// Answers "J<left>,<top>,<right>,<bottom>" (Japanese) or "K..." (Korean) followed by full-width
// letters and digits and markup characters.
#include <cstdint>
#include <cwchar>

namespace {
int32_t Answer(wchar_t kind, int32_t l, int32_t t, int32_t r, int32_t b, wchar_t* out,
               int32_t capacity) {
  // Only the box is echoed, so the text shows what the caller passed after clamping. The two
  // full-width characters should come back as A1, while U+3000 lies outside the folded range.
  swprintf(out, static_cast<size_t>(capacity), L"%lc%d,%d,%d,%d \xFF21\xFF11<&>\x3000", kind, l,
           t, r, b);
  return 0;
}
}  // namespace

// C linkage keeps the name unmangled, because the program looks it up by this exact string.
extern "C" __attribute__((visibility("default"))) int32_t JapRecogOneRegion(
    uint8_t**, int32_t, int32_t, int32_t l, int32_t t, int32_t r, int32_t b, wchar_t* out,
    int32_t capacity) {
  return Answer(L'J', l, t, r, b, out, capacity);
}
extern "C" __attribute__((visibility("default"))) int32_t KorRecogOneRegion(
    uint8_t**, int32_t, int32_t, int32_t l, int32_t t, int32_t r, int32_t b, wchar_t* out,
    int32_t capacity) {
  return Answer(L'K', l, t, r, b, out, capacity);
}
