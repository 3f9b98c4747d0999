// Start, end and the two region readings of the English re-recognition wrapper.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernelapi/kernelapi.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "secondpass/secondpass.h"

namespace {

// Number of unbalanced starts. The callers serialise every call of this library.
int32_t startCount = 0;

constexpr int32_t kResolution = 300;
constexpr int32_t kDefaultZoneSetting = 31;
constexpr int32_t kZoneRightGrowth = 3;

// The grey page ScanSoftSetGrey gave: read in place of the 1-bit page of its size.
struct GreyPage {
  uint8_t* const* rows = nullptr;
  int32_t width = 0, height = 0;
} grey;

int32_t ReadRegion(uint8_t** rows, int32_t width, int32_t height, int32_t left, int32_t top,
                   int32_t right, int32_t bottom, int32_t zoneSetting, char* out,
                   int32_t capacity, LetterRect* rects, uint8_t* letterBytes) {
  if (rows == nullptr || out == nullptr || capacity <= 0) return 0;
  int32_t l = std::max(left, 0), t = std::max(top, 0);
  int32_t r = std::min(right, width), b = std::min(bottom, height);
  if (r <= l || b <= t) return 0;

  // The engine image starts at the byte that holds the left edge and ends with the byte that
  // holds the last column, so a partial last byte is read too.
  int32_t firstByte = l / 8, endByte = (r + 7) / 8;
  std::vector<uint8_t*> imageRows;
  imageRows.reserve(b - t);
  for (int32_t y = t; y < b; ++y) imageRows.push_back(rows[y] + firstByte);
  KernelImage image{8 * (endByte - firstByte), b - t, kResolution, kResolution,
                    endByte - firstByte, 8 * firstByte, t, imageRows.data()};
  // The zone keeps the rectangle as given, its right edge grown a little and kept on the page.
  int32_t zoneRight = static_cast<int32_t>(std::min<int64_t>(int64_t(right) + kZoneRightGrowth, width));
  KernelZone zone{left, top, zoneRight, bottom, zoneSetting};

  // The grey of the same page goes with the engine image, laid over it the same way, for this
  // reading only.
  std::vector<uint8_t*> greyRows;
  if (grey.rows != nullptr && grey.width == width && grey.height == height) {
    greyRows.reserve(b - t);
    for (int32_t y = t; y < b; ++y) greyRows.push_back(grey.rows[y] + 8 * firstByte);
    KernelSetGrey(greyRows.data(), width - 8 * firstByte, b - t);
  }
  struct ForgetGrey {
    bool given;
    ~ForgetGrey() {
      if (given) KernelSetGrey(nullptr, 0, 0);
    }
  } forget{!greyRows.empty()};

  KernelLetter* letters = nullptr;
  int32_t count = 0;
  int32_t status = KernelRecognise(&image, &zone, 1, &letters, &count);
  if (status == kKernelNothingFound) return 0;
  if (status != kKernelOk) return status;

  std::memset(out, 0, static_cast<size_t>(capacity));
  int32_t n = std::min(count, capacity - 1);
  for (int32_t i = 0; i < n; ++i) {
    const KernelLetter& letter = letters[i];
    out[i] = static_cast<char>(letter.code);
    if (rects != nullptr)
      rects[i] = {letter.left, letter.top, letter.left + letter.width,
                  letter.top + letter.height};
    if (letterBytes != nullptr) letterBytes[i] = letter.score;
  }
  KernelFree(letters);
  return n;
}

}  // namespace

SECONDPASS_API int32_t ScansoftSDKStart() {
  if (startCount > 0) {
    ++startCount;
    return 0;
  }
  int32_t status = KernelStart();
  if (status == kKernelOk || status == kKernelAlreadyRunning) {
    startCount = 1;
    return 0;
  }
  plat::ShowMessage(plat::FormatW(L"%d", status), L"", plat::kOk);
  KernelStop();
  return 1;
}

SECONDPASS_API int32_t ScansoftSDKEnd() {
  if (startCount == 0) return 0;
  if (--startCount <= 0) {
    KernelStop();
    startCount = 0;
  }
  return 0;
}

SECONDPASS_API void ScanSoftSetGrey(uint8_t* const* rows, int32_t width, int32_t height) {
  if (rows == nullptr || width <= 0 || height <= 0)
    grey = {};
  else
    grey = {rows, width, height};
}

SECONDPASS_API int32_t ScanSoftKnownWord(const char* utf8) { return KernelKnownWord(utf8); }

SECONDPASS_API int32_t ScanSoftRecogOneRegion(uint8_t** rows, int32_t width, int32_t height,
                                              int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, char* out, int32_t capacity) {
  return ReadRegion(rows, width, height, left, top, right, bottom, kDefaultZoneSetting, out,
                    capacity, nullptr, nullptr);
}

SECONDPASS_API int32_t ScanSoftRecogOneRegionEx(int32_t language, uint8_t** rows, int32_t width,
                                                int32_t height, int32_t left, int32_t top,
                                                int32_t right, int32_t bottom, int32_t zoneSetting,
                                                char* out, int32_t capacity, LetterRect* rects,
                                                uint8_t* letterBytes) {
  // -1 enables every language; an index outside the engine's range enables none (English).
  int32_t flags[kKernelLanguages] = {};
  for (int32_t i = 0; i < kKernelLanguages; ++i)
    flags[i] = language == -1 || language == i ? 1 : 0;
  KernelSetLanguages(flags);
  return ReadRegion(rows, width, height, left, top, right, bottom, zoneSetting, out, capacity,
                    rects, letterBytes);
}
