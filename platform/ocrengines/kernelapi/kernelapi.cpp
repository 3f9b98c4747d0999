// The second English engine over Tesseract: each zone is read as a block of lines; every symbol
// becomes a letter, a space letter boxed by the gap goes between words and between lines, and
// the characters are encoded in the code page of the chosen language.
#include "kernelapi/kernelapi.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ocrengines/tess_layer.h"
#include "plat/textconv.h"

namespace {

struct Language {
  const char* data;      // Tesseract language data
  const char* codePage;  // iconv name of the letters' code page
};

// English and the other Latin-script languages without data of their own are read with the
// Latin-script model: the English model knows hardly any accented letters ("Martínez" comes
// back as "Martinez", "ß" as "B"), and names and streets on English cards carry them.
constexpr char kLatinScript[] = "Latin";

Language LanguageAt(int index) {
  switch (index) {
    case 2: return {"deu", "CP1252"};
    case 3: return {"fra", "CP1252"};
    case 4: return {"spa", "CP1252"};
    case 5: return {"ita", "CP1252"};
    case 6: return {"por", "CP1252"};
    case 7: return {"nld", "CP1252"};
    case 14: return {"eng", "CP1253"};
    case 15: case 16: case 18: case 20: case 22: case 28: return {kLatinScript, "CP1250"};
    case 23: case 24: return {kLatinScript, "CP1254"};
    case 25: case 26: return {kLatinScript, "CP1257"};
    case 29: case 31: case 33: case 34: return {"eng", "CP1251"};
    default: return {kLatinScript, "CP1252"};
  }
}

// The Tesseract instance for a language; the English model where the Latin-script model is not
// installed.
ocrtess::Engine* EngineFor(const Language& language) {
  ocrtess::Engine* engine = ocrtess::Engine::Get(language.data);
  if (engine == nullptr && std::string(language.data) == kLatinScript)
    engine = ocrtess::Engine::Get("eng");
  return engine;
}

std::mutex stateLock;
bool running = false;
int language = 0;
ocrtess::GreyPage readingGrey;

// The character's byte in the code page; false when the code page has no code for it ('?').
bool Encode(char16_t code, const char* codePage, uint8_t& byte) {
  auto bytes = plat::WideToCodePage(std::wstring(1, static_cast<wchar_t>(code)), codePage, '?');
  byte = bytes && bytes->size() == 1 ? static_cast<uint8_t>((*bytes)[0]) : '?';
  return byte != '?' || code == u'?';
}

uint16_t Clamp16(long v) { return static_cast<uint16_t>(std::clamp(v, 0L, 65535L)); }

struct ZoneReader {
  const KernelZone& zone;
  uint16_t index;
  int originX, originY;
  const char* codePage;
  std::vector<KernelLetter>& out;

  void Add(const ocrtess::Box& box, uint8_t code, uint8_t score) {
    KernelLetter letter{};
    letter.left = Clamp16(long(box.left) + originX - zone.left);
    letter.top = Clamp16(long(box.top) + originY - zone.top);
    letter.width = Clamp16(box.Width());
    letter.height = Clamp16(box.Height());
    letter.zone = index;
    letter.code = code;
    letter.score = score;
    out.push_back(letter);
  }

  void AddSymbol(const ocrtess::Symbol& s) {
    uint8_t code;
    Encode(s.code, codePage, code);
    Add(s.box, code, std::min<uint8_t>(s.scores[0], 100));
    KernelLetter& letter = out.back();
    for (int i = 1; i < 5 && s.candidates[i] != 0 && letter.alternativeCount < 3; ++i) {
      uint8_t alternative;
      if (Encode(s.candidates[i], codePage, alternative) && alternative != code)
        letter.alternatives[letter.alternativeCount++] = alternative;
    }
  }

  // A space between two words covers the gap between them; one that ends a line covers a third
  // of the line's height after its last letter.
  void AddSpace(const ocrtess::Box& before, const ocrtess::Box* after) {
    ocrtess::Box gap{before.right, before.top, before.right + std::max(1, before.Height() / 3),
                     before.bottom};
    if (after != nullptr) {
      gap.right = std::max(before.right, after->left);
      gap.top = std::min(before.top, after->top);
      gap.bottom = std::max(before.bottom, after->bottom);
    }
    Add(gap, ' ', 0);
  }
};

}  // namespace

KERNEL_API int32_t KernelStart(void) {
  std::lock_guard<std::mutex> hold(stateLock);
  if (running) return kKernelAlreadyRunning;
  if (EngineFor(LanguageAt(0)) == nullptr) return kKernelNoLanguageData;
  ocrtess::Engine::Get("eng");  // the word list of KernelKnownWord, loaded before any reading
  running = true;
  language = 0;
  return kKernelOk;
}

KERNEL_API int32_t KernelStop(void) {
  std::lock_guard<std::mutex> hold(stateLock);
  running = false;  // the Tesseract instances stay loaded for a later start
  return kKernelOk;
}

KERNEL_API int32_t KernelSetLanguages(const int32_t* flags) {
  if (flags == nullptr) return kKernelBadArgument;
  std::lock_guard<std::mutex> hold(stateLock);
  if (!running) return kKernelNotStarted;
  language = 0;
  for (int i = 0; i < kKernelLanguages; ++i)
    if (flags[i] == 1) {
      language = i;
      break;
    }
  return kKernelOk;
}

KERNEL_API int32_t KernelRecognise(const KernelImage* image, const KernelZone* zones,
                                   int32_t zoneCount, KernelLetter** letters, int32_t* count) {
  if (image == nullptr || zones == nullptr || letters == nullptr || count == nullptr ||
      image->rows == nullptr || image->width < 0 || image->height < 0 ||
      image->width > 8L * image->bytesPerRow || zoneCount < 0 || zoneCount > 65535)
    return kKernelBadArgument;
  Language chosen;
  ocrtess::GreyPage grey;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (!running) return kKernelNotStarted;
    chosen = LanguageAt(language);
    grey = readingGrey;
  }
  ocrtess::Engine* engine = EngineFor(chosen);
  if (engine == nullptr) return kKernelNoLanguageData;

  ocrtess::BitPage page{image->width, image->height, const_cast<uint8_t* const*>(image->rows)};
  std::vector<KernelLetter> found;
  for (int32_t z = 0; z < zoneCount; ++z) {
    const KernelZone& zone = zones[z];
    ocrtess::Box area{zone.left - image->originX, zone.top - image->originY,
                      zone.right - image->originX, zone.bottom - image->originY};
    int visibleHeight = std::min(area.bottom, page.height) - std::max(area.top, 0);
    ocrtess::Crop crop =
        grey.rows ? ocrtess::Crop::FromGrey(page, grey, area, ocrtess::MarginFor(visibleHeight))
                  : ocrtess::Crop::FromBits(page, area, ocrtess::MarginFor(visibleHeight));
    if (crop.Empty()) continue;
    ZoneReader reader{zone, static_cast<uint16_t>(z), image->originX, image->originY,
                      chosen.codePage, found};
    auto lines = engine->Read(crop, ocrtess::Segmentation::SingleBlock, "");
    const ocrtess::Symbol* previous = nullptr;
    for (const ocrtess::TextLine& line : lines) {
      if (previous != nullptr) reader.AddSpace(previous->box, nullptr);
      for (const ocrtess::Symbol& s : line.symbols) {
        if (&s != &line.symbols.front() && ocrtess::SpaceBefore(previous, s))
          reader.AddSpace(previous->box, &s.box);
        reader.AddSymbol(s);
        previous = &s;
      }
    }
  }
  if (found.empty()) return kKernelNothingFound;
  auto* block = static_cast<KernelLetter*>(std::malloc(found.size() * sizeof(KernelLetter)));
  if (block == nullptr) return kKernelOutOfMemory;
  std::copy(found.begin(), found.end(), block);
  *letters = block;
  *count = static_cast<int32_t>(found.size());
  return kKernelOk;
}

KERNEL_API void KernelFree(KernelLetter* letters) { std::free(letters); }

KERNEL_API int32_t KernelKnownWord(const char* utf8) {
  if (utf8 == nullptr || *utf8 == 0) return 0;
  // The English model's list, not the Latin-script model's: that one holds misreads of English
  // words ("tegai", "Suke") as words of other languages.
  ocrtess::Engine* engine = ocrtess::Engine::Get("eng");
  return engine != nullptr && engine->KnownWord(utf8) ? 1 : 0;
}

KERNEL_API int32_t KernelSetGrey(uint8_t* const* rows, int32_t width, int32_t height) {
  std::lock_guard<std::mutex> hold(stateLock);
  if (rows == nullptr || width <= 0 || height <= 0)
    readingGrey = {};
  else
    readingGrey = {width, height, rows};
  return kKernelOk;
}
