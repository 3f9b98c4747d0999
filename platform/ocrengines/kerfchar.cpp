// The per-line Chinese character recogniser: reads the line box of the region image that the
// region recogniser painted the line into, and writes a line break followed by one entry per
// character into the result ring, from the write index on. Horizontal simplified Chinese lines
// are read by the neural line model when it is loaded; everything else, and every line when it
// can't be loaded, by Tesseract.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "neuralocr/lexicon.h"
#include "neuralocr/line_reader.h"
#include "neuralocr/places.h"
#include "ocrapi/cutline.h"
#include "ocrengines/tess_layer.h"
#include "plat/progdir.h"

namespace {

constexpr uint8_t kVerticalRegion = 1;
constexpr int kLargeType = 36;  // line height in pixels from which a line is also read at half size

std::string LanguagesFor(int32_t language, bool vertical) {
  if (vertical) return "chi_sim_vert";
  switch (language) {
    case 1: return "chi_sim";
    case 2: return "chi_tra";
    default: return "chi_sim+eng";
  }
}

int Next(int i) { return i >= kRingLast ? 0 : i + 1; }

using ocrtess::IsHan;
using Symbols = std::vector<ocrtess::Symbol>;

Symbols Flatten(const std::vector<ocrtess::TextLine>& lines) {
  Symbols out;
  for (const ocrtess::TextLine& line : lines) out.insert(out.end(), line.symbols.begin(), line.symbols.end());
  return out;
}

struct Tally {
  int symbols = 0;
  int han = 0;
  long scoreSum = 0;  // first-candidate scores, smaller meaning surer
  void Add(const ocrtess::Symbol& s) {
    ++symbols;
    han += IsHan(s.code);
    scoreSum += s.scores[0];
  }
  double MeanScore() const { return symbols ? double(scoreSum) / symbols : 255.0; }
};

// A run of consecutive words of the mixed reading that hold no Han character and are unsure
// or shaped like Han characters: symbols [first, last) and the page columns [from, to) it
// answers for.
struct SuspectRun {
  size_t first, last;
  int from, to;
  bool shaped;  // a word of the run looks like Han characters or a label
};

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Latin letters and digits are clearly narrower than high; Han characters are about square. A
// word whose letters are mostly as wide as high was read from Han characters.
bool ShapedLikeHan(const Symbols& symbols, size_t first, size_t last) {
  std::vector<int> widths, heights;
  for (size_t i = first; i < last; ++i)
    if (IsAsciiLetterOrDigit(symbols[i].code)) {
      widths.push_back(symbols[i].box.Width());
      heights.push_back(symbols[i].box.Height());
    }
  if (widths.empty()) return false;
  auto median = [](std::vector<int>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  return median(widths) * 5 >= median(heights) * 4;
}

// The first word of a line ending in a colon, before a number or an address: a label.
bool LabelWord(const Symbols& symbols, size_t first, size_t last) {
  if (first != 0 || last >= symbols.size() || last - first < 2) return false;
  const char16_t end = symbols[last - 1].code;
  return end == u':' || end == u'\uFF1A';
}

// The word starts of a reading, with the end as the last entry.
std::vector<size_t> WordStarts(const Symbols& symbols) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < symbols.size(); ++i)
    if (i == 0 || symbols[i].startsWord) starts.push_back(i);
  starts.push_back(symbols.size());
  return starts;
}

std::vector<SuspectRun> SuspectRuns(const Symbols& symbols, bool largeType) {
  const auto starts = WordStarts(symbols);
  const size_t words = starts.size() - 1;
  std::vector<bool> suspect(words, false), shaped(words, false);
  for (size_t w = 0; w < words; ++w) {
    bool han = false, unsure = false;
    for (size_t i = starts[w]; i < starts[w + 1]; ++i) {
      han |= IsHan(symbols[i].code);
      unsure |= symbols[i].attribute != 0;
    }
    shaped[w] = !han && (largeType || ShapedLikeHan(symbols, starts[w], starts[w + 1]) ||
                         LabelWord(symbols, starts[w], starts[w + 1]));
    suspect[w] = !han && (unsure || shaped[w]);
  }
  std::vector<SuspectRun> runs;
  for (size_t w = 0; w < words;) {
    if (!suspect[w]) {
      ++w;
      continue;
    }
    size_t e = w;
    bool anyShaped = false;
    for (; e < words && suspect[e]; ++e) anyShaped |= shaped[e];
    SuspectRun run{starts[w], starts[e], INT32_MIN, INT32_MAX, anyShaped};
    // Columns up to half-way to the neighbouring sure words belong to the run.
    if (w > 0) run.from = (symbols[run.first - 1].box.right + symbols[run.first].box.left) / 2;
    if (e < words) run.to = (symbols[run.last - 1].box.right + symbols[run.last].box.left) / 2;
    runs.push_back(run);
    w = e;
  }
  return runs;
}

// The mixed Chinese and English model reads large or bold Han characters, and short labels
// before a number or an address, as a few Latin letters or digits. Such runs without Han
// characters take the Chinese model's reading of the same columns when that reading is mostly
// Han characters and surer (for runs shaped like Han characters: not much less sure).
Symbols MendLatinRuns(const Symbols& mixed, const Symbols& chinese, bool largeType) {
  Symbols out;
  size_t next = 0;
  for (const SuspectRun& run : SuspectRuns(mixed, largeType)) {
    Tally was, now;
    for (size_t i = run.first; i < run.last; ++i) was.Add(mixed[i]);
    Symbols taken;
    for (const ocrtess::Symbol& s : chinese) {
      const int centre = (s.box.left + s.box.right) / 2;
      if (centre < run.from || centre >= run.to) continue;
      taken.push_back(s);
      now.Add(s);
    }
    // Where the shapes speak for Han characters, the Chinese reading need not be surer, only
    // not much less sure.
    const double margin = run.shaped ? -20.0 : 10.0;
    if (now.han == 0 || now.han * 2 < now.symbols || now.MeanScore() + margin >= was.MeanScore())
      continue;
    out.insert(out.end(), mixed.begin() + next, mixed.begin() + run.first);
    taken.front().startsWord = mixed[run.first].startsWord;
    out.insert(out.end(), taken.begin(), taken.end());
    next = run.last;
  }
  out.insert(out.end(), mixed.begin() + next, mixed.end());
  return out;
}

// The crop at half size, each pixel the mean of four: Tesseract's Chinese model reads heavy
// strokes of large type better from the smaller, smoothed picture.
ocrtess::Crop HalfSize(const ocrtess::Crop& crop) {
  ocrtess::Crop half;
  half.width = crop.width / 2;
  half.height = crop.height / 2;
  half.pixels.resize(size_t(half.width) * size_t(half.height));
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x) {
      const size_t at = size_t(2 * y) * size_t(crop.width) + size_t(2 * x);
      const int sum = crop.pixels[at] + crop.pixels[at + 1] + crop.pixels[at + size_t(crop.width)] +
                      crop.pixels[at + size_t(crop.width) + 1];
      half.pixels[size_t(y) * size_t(half.width) + size_t(x)] = uint8_t(sum / 4);
    }
  return half;
}

// Back from the half-size crop's pixels to the page.
void FromHalfSize(Symbols& symbols, const ocrtess::Crop& crop) {
  for (ocrtess::Symbol& s : symbols) {
    s.box.left = crop.originX + 2 * s.box.left;
    s.box.right = crop.originX + 2 * s.box.right;
    s.box.top = crop.originY + 2 * s.box.top;
    s.box.bottom = crop.originY + 2 * s.box.bottom;
  }
}

Tally Count(const Symbols& symbols) {
  Tally t;
  for (const ocrtess::Symbol& s : symbols) t.Add(s);
  return t;
}

// Simplified Chinese horizontal lines (codes 0 and 1) go to the neural model, and so does the
// code that asks for the model's reading alone.
bool NeuralLanguage(int32_t language) {
  return language == 0 || language == 1 || language == kLanguageLineModel;
}

// Which reader takes horizontal simplified Chinese lines, settled once for the process.
struct ChineseLines {
  std::unique_ptr<neuralocr::LineReader> reader;  // null: Tesseract
  std::unique_ptr<neuralocr::Lexicon> words;  // null: the model's readings stand as read
  std::string name;  // for ChineseLineReaderName
  // Set when the model failed on a line: Tesseract from then on. `failedName` is written
  // before the flag, once.
  std::atomic<bool> failed{false};
  std::string failedName;
};

std::string TesseractLines(const std::string& why) {
  std::fprintf(stderr, "Kerfchar: %s; Chinese lines are read with Tesseract chi_sim instead\n",
               why.c_str());
  return "Tesseract chi_sim (" + why + ")";
}

// The neural line model, loaded once for the process from the program folder with the Chinese
// word list that mends its unsure characters (without the list, which is said on standard error,
// its readings stand as read); null when the model can't be loaded, or when CARD_CHINESE_LINES=tesseract keeps every line on Tesseract (for
// comparing the two), which is said once on standard error either way.
ChineseLines& Lines() {
  static ChineseLines lines;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* choice = std::getenv("CARD_CHINESE_LINES");
    if (choice && std::string(choice) == "tesseract") {
      lines.name = TesseractLines("CARD_CHINESE_LINES=tesseract is set");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
      lines.reader = std::make_unique<neuralocr::LineReader>(plat::ProgramFolder() / "models" / "ppocr");
    } catch (const std::exception& e) {
      lines.name = TesseractLines(e.what());
      return;
    }
    std::string words = ", unsure characters mended by a word list";
    try {
      lines.words = std::make_unique<neuralocr::Lexicon>(
          neuralocr::Lexicon::Load(plat::ProgramFolder() / "models" / "words" / "dict.txt"));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Kerfchar: %s; the line model's readings stand as read\n", e.what());
      words = ", without a word list";
    }
    // The words the Chinese field rules look for (titles, departments, company forms) join the
    // list: a card's fields are made of them.
    if (lines.words) {
      try {
        lines.words->AddPatternWordsOf(plat::ProgramFolder() / "rules" / "chinese_simplified.xml");
        words += " and the field rules' words";
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Kerfchar: %s; the word list lacks the field rules' words\n", e.what());
      }
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start).count();
    lines.name = "neural line model (loaded in " + std::to_string(ms) + " ms)" + words;
  });
  return lines;
}

neuralocr::LineReader* NeuralReader() {
  ChineseLines& lines = Lines();
  return lines.failed.load() ? nullptr : lines.reader.get();
}

// The model failed on a line: this line and every later one go to Tesseract.
void NeuralReaderFailed(const std::exception& e) {
  static std::once_flag once;
  std::call_once(once, [&] {
    ChineseLines& lines = Lines();
    lines.failedName = TesseractLines(std::string("the line model failed: ") + e.what());
    lines.failed.store(true);
  });
}

// Line and character probabilities from which a reading counts as sure (attribute 0). Upright
// printed lines read at 0.95 and more; a line turned upside down reads as a few characters at
// 0.5 to 0.85, which must not count for that orientation.
constexpr float kSureLine = 0.9f;
constexpr float kSureCharacter = 0.7f;

uint8_t ScoreOf(float probability) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>(100.0f - 100.0f * probability), 0, 254));
}

// How far from the line's own ink its grey is taken: the region image holds that line's ink
// alone, and whatever else lies in its box (an icon, a rule, a piece of the next line) stays out.
int GreyReach(const ocrtess::Box& area) { return std::max(3, area.Height() / 4); }

// The grey the model reads has the line's mean ink at this level, not at black: at black, the
// ink darker than the mean and the soft grey between the close strokes of a blurred photograph
// all come out black, and dense characters run together (执行董事 read as 执行旅事).
constexpr int kNeuralInkLevel = 160;

// A small mark beside a line (a company's rising bars after a name, before a title) is read as
// 山, whose upright strokes it has. At either end of a line with two other Han characters or
// more, such a 山 goes when its ink stands apart, a blank of a tenth of the line's height or more
// between it and the rest of the line, and is under two thirds as high as the rest's ink: the
// character itself is about as high as any.
void DropSmallMarksAtEnds(std::vector<neuralocr::LineChar>& chars, const ocrtess::Crop& crop) {
  std::vector<size_t> marks;  // the characters other than spaces
  for (size_t i = 0; i < chars.size(); ++i)
    if (chars[i].decoded.code != U' ') marks.push_back(i);
  size_t han = 0;
  for (size_t i : marks) han += neuralocr::IsHanCode(chars[i].decoded.code);
  constexpr char32_t kShan = U'\u5C71';  // 山
  if (han < 3 || (chars[marks.front()].decoded.code != kShan && chars[marks.back()].decoded.code != kShan)) return;
  // Each column's ink, top and bottom; the line's ink height.
  std::vector<int> top(size_t(crop.width), crop.height), bottom(size_t(crop.width), 0);
  for (int y = 0; y < crop.height; ++y)
    for (int x = 0; x < crop.width; ++x)
      if (crop.pixels[size_t(y) * size_t(crop.width) + size_t(x)] == 0) {
        top[size_t(x)] = std::min(top[size_t(x)], y);
        bottom[size_t(x)] = y + 1;
      }
  auto inkHeight = [&](int from, int to) {
    int t = crop.height, b = 0;
    for (int x = std::max(0, from); x < std::min(crop.width, to); ++x)
      t = std::min(t, top[size_t(x)]), b = std::max(b, bottom[size_t(x)]);
    return std::max(0, b - t);
  };
  const int gap = std::max(2, inkHeight(0, crop.width) / 10);
  auto blank = [&](int from, int to) {  // no ink in columns [from, to)
    for (int x = std::max(0, from); x < std::min(crop.width, to); ++x)
      if (bottom[size_t(x)] > 0) return false;
    return true;
  };
  // Whether the character chars[i], whose neighbour is chars[j], is such a mark: a blank of
  // `gap` columns lies between the two, and its side of the blank is low.
  auto small = [&](size_t i, size_t j) {
    const char32_t code = chars[i].decoded.code;
    if (code != kShan) return false;
    const bool after = j < i;
    const int lo = after ? chars[j].right : chars[i].right, hi = after ? chars[i].left : chars[j].left;
    for (int x = lo; x + gap <= hi; ++x) {
      if (!blank(x, x + gap)) continue;
      const int mark = after ? inkHeight(x + gap, crop.width) : inkHeight(0, x);
      const int rest = after ? inkHeight(0, x) : inkHeight(x + gap, crop.width);
      return 3 * mark < 2 * rest;
    }
    return false;
  };
  const size_t n = marks.size();
  const bool last = small(marks[n - 1], marks[n - 2]), first = small(marks[0], marks[1]);
  if (last) chars.erase(chars.begin() + long(marks[n - 1]));
  if (first) chars.erase(chars.begin() + long(marks[0]));
}

// The neural model's reading of a line as symbols in page coordinates. Each character's box is
// the ink inside the columns its frames cover (those columns and the line's rows without ink).
// A space the model reads starts a word; the model's full-width brackets, colon and at sign
// become ASCII. With `words`, unsure characters that form no word take a candidate that does,
// the place names an address starts with take the candidates that make them one within another
// (a city of the province, a district of the city), a look-alike before an address's number one
// that ends a road's or a building's name, and an unsure exclamation mark between two Han
// characters its bar candidate; a small mark read as a Han character at either end goes.
// The model reads `area` with `margin` pixels around it, the grey within `reach` of ink (all of
// it when -1; see Crop::FromGrey).
Symbols NeuralSymbols(neuralocr::LineReader& reader, const neuralocr::Lexicon* words,
                      const ocrtess::BitPage& page, const ocrtess::GreyPage& grey,
                      const ocrtess::Box& area, int reach, int margin) {
  Symbols out;
  // The boxes come from the bits; the model reads the grey where there is one (it learnt on
  // grey photographs, whose soft edges binarising runs together).
  const ocrtess::Crop crop = ocrtess::Crop::FromBits(page, area, margin);
  if (crop.Empty()) return out;
  const ocrtess::Crop read =
      grey.rows ? ocrtess::Crop::FromGrey(page, grey, area, margin, reach, kNeuralInkLevel)
                : crop;
  std::vector<neuralocr::LineChar> chars =
      reader.Read({read.width, read.height, read.width, read.pixels.data()});
  std::vector<neuralocr::DecodedChar> decoded;
  for (const neuralocr::LineChar& c : chars) decoded.push_back(c.decoded);
  // How sure the model was of the line as read, before any character is mended.
  const float line = neuralocr::MeanProbability(decoded);
  if (words) {
    neuralocr::MendWithLexicon(chars, *words);
    neuralocr::MendPlaceNames(chars);
    neuralocr::MendAddressWords(chars);
    neuralocr::MendBarsBetweenWords(chars);
    DropSmallMarksAtEnds(chars, crop);
  }
  auto black = [&](int x, int y) { return crop.pixels[size_t(y) * size_t(crop.width) + size_t(x)] == 0; };
  auto inked = [&](int x) {
    for (int y = 0; y < crop.height; ++y)
      if (black(x, y)) return true;
    return false;
  };
  // The frames a character is read from lie over part of its ink, mostly its left part (a final
  // "t" or "0" is read from its left half), and a zone cut at a letter's box would cut the letter.
  // A Latin letter's or a digit's columns run on over the ink that follows without a blank
  // column, up to half-way to the next character's frames (to the crop's edge after the last
  // character), and likewise to the left.
  auto letter = [&](size_t i) { return chars[i].decoded.code != U' '; };
  std::vector<std::pair<int, int>> columns(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    size_t p = i, q = i + 1;
    while (p > 0 && !letter(p - 1)) --p;
    while (q < chars.size() && !letter(q)) ++q;
    // Across a space the blank columns between the words stop the run.
    const int before = p == 0 ? 0 : p < i ? chars[p - 1].right : (chars[p - 1].right + chars[i].left + 1) / 2;
    const int after = q == chars.size() ? crop.width
                      : q > i + 1    ? chars[q].left
                                     : (chars[i].right + chars[q].left + 1) / 2;
    int from = std::clamp(chars[i].left, 0, crop.width);
    int to = std::clamp(chars[i].right, from, crop.width);
    columns[i] = {from, to};
    const char32_t code = neuralocr::FoldFullWidth(chars[i].decoded.code);
    if (code > 0xFFFF || !IsAsciiLetterOrDigit(char16_t(code))) continue;
    while (from > before && inked(from - 1)) --from;
    while (to < after && inked(to)) ++to;
    columns[i] = {from, to};
  }
  bool startsWord = true;
  for (size_t i = 0; i < chars.size(); ++i) {
    const neuralocr::LineChar& c = chars[i];
    if (c.decoded.code == U' ') {
      startsWord = true;
      continue;
    }
    ocrtess::Symbol s;
    int n = 0;
    for (int k = 0; k < c.decoded.candidateCount && n < 5; ++k) {
      const char32_t code = neuralocr::FoldFullWidth(c.decoded.candidates[size_t(k)].code);
      if (code == 0 || code > 0xFFFF || code == U' ') continue;
      if (std::find(s.candidates, s.candidates + n, char16_t(code)) != s.candidates + n) continue;
      s.candidates[n] = char16_t(code);
      s.scores[n] = ScoreOf(n == 0 ? c.decoded.probability : c.decoded.candidates[size_t(k)].probability);
      ++n;
    }
    if (n == 0) continue;
    for (int k = n; k < 5; ++k) s.candidates[k] = 0, s.scores[k] = 255;
    s.code = s.candidates[0];
    s.startsWord = startsWord;
    startsWord = false;
    s.attribute = c.decoded.probability >= kSureCharacter && line >= kSureLine ? 0 : 2;
    int left = crop.width, right = 0, top = crop.height, bottom = 0;
    for (int x = columns[i].first; x < columns[i].second; ++x)
      for (int y = 0; y < crop.height; ++y)
        if (black(x, y)) {
          left = std::min(left, x);
          right = std::max(right, x + 1);
          top = std::min(top, y);
          bottom = std::max(bottom, y + 1);
        }
    if (left >= right) left = c.left, right = c.right, top = 0, bottom = crop.height;
    s.box = {crop.originX + left, crop.originY + top, crop.originX + right, crop.originY + bottom};
    s.box.top = std::max(s.box.top, area.top);
    s.box.bottom = std::max(std::min(s.box.bottom, area.bottom), s.box.top + 1);
    out.push_back(s);
  }
  return out;
}

// A logo mark before a line of Han characters (a company line beside the company's mark) is read
// as a few letters or digits ("nll", "Z", "2") that reach well above or below the characters.
// Up to three such symbols before the first Han character go when their ink stands at least a
// third taller than the line's Han characters (median) and two Han characters or more follow.
void DropMarkBeforeHan(Symbols& symbols) {
  constexpr size_t kMostMarkSymbols = 3;
  const auto first = std::find_if(symbols.begin(), symbols.end(),
                                  [](const ocrtess::Symbol& s) { return IsHan(s.code); });
  const size_t lead = static_cast<size_t>(first - symbols.begin());
  if (lead == 0 || lead > kMostMarkSymbols) return;
  std::vector<int> heights;
  for (auto it = first; it != symbols.end(); ++it)
    if (IsHan(it->code)) heights.push_back(it->box.Height());
  if (heights.size() < 2) return;
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const int han = heights[heights.size() / 2];
  int top = INT32_MAX, bottom = INT32_MIN;
  for (size_t i = 0; i < lead; ++i) {
    top = std::min(top, symbols[i].box.top);
    bottom = std::max(bottom, symbols[i].box.bottom);
  }
  if (3 * (bottom - top) < 4 * han) return;
  symbols.erase(symbols.begin(), first);
  symbols.front().startsWord = true;
}

// The edge of a mark or a panel beside a line, a thin upright stroke, is read as a bar (丨, |, ｜)
// at the line's start or end. There it is no text (between two words it parts them): at either
// end of a line with two Han characters or more, it goes.
void DropBarsAtEnds(Symbols& symbols) {
  auto bar = [](const ocrtess::Symbol& s) { return s.code == 0x4E28 || s.code == u'|' || s.code == 0xFF5C; };
  auto han = [](const ocrtess::Symbol& s) { return IsHan(s.code) && s.code != 0x4E28; };
  if (std::count_if(symbols.begin(), symbols.end(), han) < 2) return;
  while (!symbols.empty() && bar(symbols.back())) symbols.pop_back();
  if (symbols.empty() || !bar(symbols.front())) return;
  while (!symbols.empty() && bar(symbols.front())) symbols.erase(symbols.begin());
  if (!symbols.empty()) symbols.front().startsWord = true;
}

bool AnyHan(const Symbols& symbols) {
  return std::any_of(symbols.begin(), symbols.end(), [](const ocrtess::Symbol& s) { return IsHan(s.code); });
}

int Words(const Symbols& symbols) {
  return static_cast<int>(std::count_if(symbols.begin(), symbols.end(),
                                        [](const ocrtess::Symbol& s) { return s.startsWord; }));
}

// Tesseract's reading of a line, with the mixed model's Latin runs mended and large type read
// again at half size; both second readings look for Han characters, so they are left out when
// the neural model has read the line and found none (`latinOnly`).
Symbols TesseractSymbols(ocrtess::Engine& engine, const ocrtess::Crop& crop, int32_t language,
                         bool vertical, bool largeType, bool latinOnly) {
  // Single column (vertical block) for a vertical region, single line otherwise.
  auto mode = vertical ? static_cast<ocrtess::Segmentation>(5) : ocrtess::Segmentation::SingleLine;
  Symbols symbols = Flatten(engine.Read(crop, mode, ""));
  // Now and then the line finder inside Tesseract finds no line in a clear line of large
  // characters; the crop is then read as one raw line.
  if (!vertical && symbols.empty()) {
    mode = ocrtess::Segmentation::RawLine;
    symbols = Flatten(engine.Read(crop, mode, ""));
  }
  if (latinOnly) return symbols;
  if (!vertical && LanguagesFor(language, false) == "chi_sim+eng" &&
      !SuspectRuns(symbols, largeType).empty()) {
    if (ocrtess::Engine* chinese = ocrtess::Engine::Get("chi_sim"))
      symbols = MendLatinRuns(symbols, Flatten(chinese->Read(crop, mode, "")), largeType);
  }
  // A line of large Han characters is read again at half size; a reading of as many characters
  // that is clearly surer is kept.
  const Tally now = Count(symbols);
  if (largeType && now.han > 0 && now.han * 2 >= now.symbols) {
    ocrtess::Engine* chinese = ocrtess::Engine::Get(language == 2 ? "chi_tra" : "chi_sim");
    if (chinese) {
      Symbols half = Flatten(chinese->Read(HalfSize(crop), mode, ""));
      const Tally small = Count(half);
      if (small.symbols == now.symbols && small.han >= now.han &&
          small.MeanScore() + 5.0 < now.MeanScore()) {
        FromHalfSize(half, crop);
        symbols = std::move(half);
      }
    }
  }
  return symbols;
}

// A horizontal line the neural model found nothing in, and whose only piece is long and thin (a
// rule, or the edge of a card lifted off a desk), holds no text: Tesseract would take it for
// dashes and letters ("—— eee") and, finding nothing sure, read it again, each time at full
// width. Such a piece is at least ten times as wide as high and an eighth of the page wide; a line
// of text the model reads (a company line may be a single piece) never comes here.
bool StrokeOnly(const CutLineRequest& request) {
  if (request.pieceCount != 1 || request.pieces == nullptr) return false;
  const CutPieceBox& p = request.pieces[0];
  return p.height > 0 && p.width >= 10 * p.height && 8 * p.width >= request.pageWidth;
}

// The grey under the region image: the request's grey table holds, from its first entry, the
// region's rows advanced to the region's left edge, and reaches the page's right edge.
ocrtess::GreyPage RegionGrey(const CutLineRequest& request, const ChineseRecogContext& context) {
  if (request.grayRows == nullptr || context.image == nullptr) return {};
  const int width = std::min<int>(context.image->width, request.pageWidth - context.regionLeft);
  if (width <= 0) return {};
  return {width, context.image->height, request.grayRows};
}

}  // namespace

CUTLINE_API int32_t LoadCutLibrary(ChineseRecogContext* context) {
  if (!context) return 1;
  const int32_t language = context->options ? context->options->language : 0;
  // The models are loaded here, once, so that no card waits for them: the neural model, and
  // with English (code 0) the English model that reads the Latin lines. The Chinese model that
  // mends the mixed model's Latin runs and reads large type again reads only lines the neural
  // model found nothing in: it waits for the first such line unless every line is Tesseract's.
  const bool neural = NeuralLanguage(language) && NeuralReader() != nullptr;
  // The model's reading alone needs no Tesseract model, and without the model it reads nothing.
  if (language == kLanguageLineModel) return 0;
  if (language == 0) {
    ocrtess::Engine::Get("eng");
    if (!neural) ocrtess::Engine::Get("chi_sim");
  }
  return ocrtess::Engine::Get(LanguagesFor(language, false)) ? 0 : 1;
}

CUTLINE_API int32_t RecogOneLine(CutLineRequest* request, ChineseRecogContext* context) {
  if (!request || !context || !context->image || !request->rows || !request->ring) return 1;
  const bool vertical = request->type[0] == kVerticalRegion;
  const bool modelAlone = request->language == kLanguageLineModel;
  ocrtess::Engine* engine =
      modelAlone ? nullptr : ocrtess::Engine::Get(LanguagesFor(request->language, vertical));
  if (!engine && !modelAlone) return 1;
  const ocrtess::BitPage page{context->image->width, context->image->height, request->rows};
  const ocrtess::GreyPage grey = RegionGrey(*request, *context);
  const ocrtess::Box area{request->left, request->top, request->right, request->bottom};
  Symbols symbols;
  Symbols neural;
  bool neuralRead = false;  // the neural model read the line (and may have found nothing)
  if (!vertical && NeuralLanguage(request->language)) {
    if (neuralocr::LineReader* reader = NeuralReader()) {
      try {
        // The model's reading alone reads the region as it is given, the room around the line
        // left by the caller, and mends no character by the Chinese word list.
        neural = modelAlone ? NeuralSymbols(*reader, nullptr, page, grey,
                                            ocrtess::Box{0, 0, page.width, page.height}, -1, 0)
                            : NeuralSymbols(*reader, Lines().words.get(), page, grey, area,
                                            GreyReach(area), std::max(2, area.Height() / 6));
        neuralRead = true;
      } catch (const std::exception& e) {
        NeuralReaderFailed(e);
        neural.clear();
      }
    }
  }
  // Simplified Chinese alone (code 1): the neural reading stands. With English (code 0), a line
  // without Han characters is Tesseract's English model's, which keeps the spaces between Latin
  // words and the signs of e-mail and web addresses (the neural model loses both). Without the
  // English model the mixed model reads it, and where that reads one word (an address, a
  // number) the neural reading, which is better than the mixed model's there, is kept.
  if (modelAlone) {
    // The model's reading as it stands; nothing without the model (or on a vertical line).
    symbols = std::move(neural);
  } else if (neuralRead && neural.empty() && StrokeOnly(*request)) {
    // Nothing to read: the line break alone goes to the ring.
  } else if (!neural.empty() && (request->language == 1 || AnyHan(neural))) {
    symbols = std::move(neural);
    DropBarsAtEnds(symbols);
    DropMarkBeforeHan(symbols);
  } else {
    const int size = vertical ? area.Width() : area.Height();
    const ocrtess::Crop crop =
        grey.rows ? ocrtess::Crop::FromGrey(page, grey, area, ocrtess::MarginFor(size), GreyReach(area))
                  : ocrtess::Crop::FromBits(page, area, ocrtess::MarginFor(size));
    // Large type on a Chinese card is mostly Han characters (a name, a company).
    const bool largeType = !vertical && area.Height() >= kLargeType;
    ocrtess::Engine* latin = nullptr;
    if (!neural.empty() && request->language == 0) latin = ocrtess::Engine::Get("eng");
    symbols = TesseractSymbols(latin ? *latin : *engine, crop, request->language, vertical, largeType,
                               !neural.empty());
    if (!latin && !neural.empty() && !AnyHan(symbols) && Words(symbols) == 1 && Words(neural) == 1)
      symbols = std::move(neural);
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

  const ocrtess::Symbol* previous = nullptr;
  for (const ocrtess::Symbol& s : symbols) {
    CutResultEntry e{};
    e.kind = kEntryCharacter;
    e.attribute = s.attribute;
    e.left = s.box.left;
    e.top = s.box.top;
    e.right = s.box.right;
    e.bottom = s.box.bottom;
    e.spaces = ocrtess::SpaceBefore(previous, s) ? 1 : 0;
    previous = &s;
    std::fill(std::begin(e.codes), std::end(e.codes), kListEnd);
    for (int k = 0; k < 5 && s.candidates[k] != 0; ++k) {
      e.codes[k] = s.candidates[k];
      EntryScore(e, k) = s.scores[k];
    }
    if (!put(e)) break;
  }
  request->writeIndex = w;
  return 0;
}

CUTLINE_API int32_t FreeCutLibrary(ChineseRecogContext* /*context*/) { return 0; }

CUTLINE_API const char* ChineseLineReaderName() {
  const ChineseLines& lines = Lines();
  return lines.failed.load() ? lines.failedName.c_str() : lines.name.c_str();
}
