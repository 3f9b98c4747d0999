// The per-line Chinese character recogniser over Tesseract: reads the line box of the region
// image that the region recogniser painted the line into, and writes a line break followed by
// one entry per character into the result ring, from the write index on.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "charsplit/cutline.h"
#include "ocrengines/tess_layer.h"

namespace {

constexpr uint8_t kVerticalRegion = 1;

std::string LanguagesFor(int32_t language, bool vertical) {
  if (vertical) return "chi_sim_vert";
  switch (language) {
    case 1: return "chi_sim";
    case 2: return "chi_tra";
    default: return "chi_sim+eng";
  }
}

int Next(int i) { return i >= kRingLast ? 0 : i + 1; }

bool IsHan(char16_t c) { return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF); }

struct Reading {
  int symbols = 0;
  int han = 0;
  int unsure = 0;     // symbols of words below the sure word confidence
  long scoreSum = 0;  // first-candidate scores, smaller meaning surer
  double MeanScore() const { return symbols ? double(scoreSum) / symbols : 255.0; }
};

Reading Summarise(const std::vector<ocrtess::TextLine>& lines) {
  Reading r;
  for (const ocrtess::TextLine& line : lines)
    for (const ocrtess::Symbol& s : line.symbols) {
      ++r.symbols;
      r.han += IsHan(s.code);
      r.unsure += s.attribute != 0;
      r.scoreSum += s.scores[0];
    }
  return r;
}

// The mixed Chinese and English model reads large or bold Han characters as a few Latin
// letters with a low confidence. A line read without any Han character and with unsure words
// is read again with the Chinese model alone, whose reading is kept when it holds Han
// characters and is clearly surer.
bool PreferChineseOnly(const Reading& mixed, const Reading& chinese) {
  if (mixed.han > 0 || mixed.unsure == 0 || chinese.han == 0) return false;
  if (chinese.han * 2 < chinese.symbols) return false;
  return chinese.MeanScore() + 10.0 < mixed.MeanScore();
}

}  // namespace

CUTLINE_API int32_t LoadCutLibrary(ChineseRecogContext* context) {
  if (!context) return 1;
  const int32_t language = context->options ? context->options->language : 0;
  return ocrtess::Engine::Get(LanguagesFor(language, false)) ? 0 : 1;
}

CUTLINE_API int32_t RecogOneLine(CutLineRequest* request, ChineseRecogContext* context) {
  if (!request || !context || !context->image || !request->rows || !request->ring) return 1;
  const bool vertical = request->type[0] == kVerticalRegion;
  ocrtess::Engine* engine = ocrtess::Engine::Get(LanguagesFor(request->language, vertical));
  if (!engine) return 1;
  const ocrtess::BitPage page{context->image->width, context->image->height, request->rows};
  const ocrtess::Box area{request->left, request->top, request->right, request->bottom};
  const int size = vertical ? area.Width() : area.Height();
  const ocrtess::Crop crop = ocrtess::Crop::FromBits(page, area, ocrtess::MarginFor(size));
  // Single column (vertical block) for a vertical region, single line otherwise.
  const auto mode = vertical ? static_cast<ocrtess::Segmentation>(5) : ocrtess::Segmentation::SingleLine;
  auto lines = engine->Read(crop, mode, "");
  if (!vertical && LanguagesFor(request->language, false) == "chi_sim+eng") {
    const Reading mixed = Summarise(lines);
    if (mixed.han == 0 && mixed.unsure > 0) {
      if (ocrtess::Engine* chinese = ocrtess::Engine::Get("chi_sim")) {
        auto again = chinese->Read(crop, mode, "");
        if (PreferChineseOnly(mixed, Summarise(again))) lines = std::move(again);
      }
    }
  }

  // The ring holds 200 entries and both indices start the line at the same place: a line
  // writes at most 199, so that the write index never comes round to the read index.
  int written = 0;
  int w = std::clamp(request->writeIndex, 0, kRingLast);
  auto put = [&](const CutResultEntry& e) {
    if (written >= kRingLast) return false;
    request->ring[w] = e;
    w = Next(w);
    ++written;
    return true;
  };

  CutResultEntry lineBreak{};
  lineBreak.kind = kEntryLineBreak;
  lineBreak.left = request->left;
  lineBreak.top = request->top;
  lineBreak.right = request->right;
  lineBreak.bottom = request->bottom;
  const int16_t values[4] = {int16_t(request->top), int16_t(request->bottom),
                             int16_t(request->left), int16_t(request->right)};
  std::memcpy(lineBreak.extra, values, sizeof values);
  put(lineBreak);

  bool lineStart = true;
  for (const ocrtess::TextLine& line : lines) {
    for (const ocrtess::Symbol& s : line.symbols) {
      CutResultEntry e{};
      e.kind = kEntryCharacter;
      e.attribute = s.attribute;
      e.left = s.box.left;
      e.top = s.box.top;
      e.right = s.box.right;
      e.bottom = s.box.bottom;
      e.spaces = (s.startsWord && !lineStart) ? 1 : 0;
      lineStart = false;
      std::fill(std::begin(e.codes), std::end(e.codes), kListEnd);
      for (int k = 0; k < 5 && s.candidates[k] != 0; ++k) {
        e.codes[k] = s.candidates[k];
        EntryScore(e, k) = s.scores[k];
      }
      if (!put(e)) break;
    }
  }
  request->writeIndex = w;
  return 0;
}

CUTLINE_API int32_t FreeCutLibrary(ChineseRecogContext* /*context*/) { return 0; }
