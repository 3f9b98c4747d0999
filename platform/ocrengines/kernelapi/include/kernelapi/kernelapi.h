#pragma once
// The second English engine (KernelAPI.so): recognises zones of a 1-bit image and returns one
// letter per output character, spaces included, as 8-bit text in the code page of the chosen
// language. Backed by Tesseract.
//
// Language indexes 0 to 122 (kKernelLanguages); each chooses the recognition data and the code
// page of the letters:
//   0, 1 English; 2 German; 3 French; 4 Spanish; 5 Italian; 6 Portuguese; 7 Dutch (CP1252)
//   14 (CP1253); 15, 16, 18, 20, 22, 28 (CP1250); 23, 24 (CP1254); 25, 26 (CP1257);
//   29, 31, 33, 34 (CP1251); every other index reads Latin letters in CP1252.
// Several enabled languages read with the first of them; none enabled reads English.
#include <cstdint>

#define KERNEL_API extern "C" __attribute__((visibility("default")))

enum : int32_t {
  kKernelOk = 0,
  kKernelAlreadyRunning = 0x0004C404,  // a start while running; the engine runs
  kKernelNothingFound = 0x0004C902,    // the zones hold no text
  kKernelNotStarted = static_cast<int32_t>(0x8004C001),
  kKernelBadArgument = static_cast<int32_t>(0x8004C002),
  kKernelNoLanguageData = static_cast<int32_t>(0x8004C003),
  kKernelOutOfMemory = static_cast<int32_t>(0x8004C004),
};

constexpr int32_t kKernelLanguages = 123;

// A 1-bit image: 8 pixels a byte, leftmost in the top bit, 1 = black.
struct KernelImage {
  int32_t width;  // pixels, at most 8 * bytesPerRow
  int32_t height;
  int32_t resolutionX, resolutionY;  // dpi
  int32_t bytesPerRow;
  int32_t originX, originY;  // page position of the image's first pixel
  uint8_t* const* rows;      // height row pointers, top to bottom
};

// A zone to read, in page coordinates, right and bottom exclusive. Only its part inside the
// image is read.
struct KernelZone {
  int32_t left, top, right, bottom;
  int32_t setting;  // passed through; the engine reads every zone alike
};

// One output character.
struct KernelLetter {
  uint16_t left, top, width, height;  // relative to the zone's left and top edges
  uint16_t zone;                      // index into the zones given
  uint8_t code;                       // the character in the language's code page
  uint8_t score;                      // 0 surest to 100
  uint8_t alternativeCount;           // further readings, best first
  uint8_t alternatives[3];
};
static_assert(sizeof(KernelLetter) == 16);

// Starts the engine: kKernelOk, kKernelAlreadyRunning, or an error (the recognition data cannot
// be loaded). A start resets the languages to English.
KERNEL_API int32_t KernelStart(void);
KERNEL_API int32_t KernelStop(void);
// Chooses the languages: kKernelLanguages flags, 1 enables a language.
KERNEL_API int32_t KernelSetLanguages(const int32_t* flags);
// Reads the zones of the image. On kKernelOk `*letters` holds `*count` letters (at least one)
// to be released with KernelFree; kKernelNothingFound when no zone holds text.
KERNEL_API int32_t KernelRecognise(const KernelImage* image, const KernelZone* zones,
                                   int32_t zoneCount, KernelLetter** letters, int32_t* count);
KERNEL_API void KernelFree(KernelLetter* letters);
// Gives the engine the 8-bit grey image (0 black, 255 white) the next images were binarised
// from: `rows` are `height` row pointers of `width` bytes lying over the image pixel for pixel
// from its first pixel. KernelRecognise then reads the zones from the grey, in the polarity of
// the 1-bit image, where it covers them. NULL rows (or a side of 0) forgets it. The rows stay
// the caller's and must live until they are forgotten. Always kKernelOk.
KERNEL_API int32_t KernelSetGrey(uint8_t* const* rows, int32_t width, int32_t height);
// 1 when the English word list holds `utf8` (a word in UTF-8), 0 when it does not, the word is
// empty or NULL, or the list cannot be loaded. Needs no start.
KERNEL_API int32_t KernelKnownWord(const char* utf8);
