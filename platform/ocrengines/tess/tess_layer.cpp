#include "ocrengines/tess_layer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ltrresultiterator.h>
#include <tesseract/pageiterator.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace ocrtess {

int MarginFor(int lineHeight) { return std::max(6, lineHeight / 3); }

static Box CutToPage(const BitPage& page, Box area) {
  area.left = std::clamp(area.left, 0, page.width);
  area.right = std::clamp(area.right, 0, page.width);
  area.top = std::clamp(area.top, 0, page.height);
  area.bottom = std::clamp(area.bottom, 0, page.height);
  return area;
}

Crop Crop::FromBits(const BitPage& page, Box area, int margin) {
  Crop crop;
  area = CutToPage(page, area);
  if (area.Empty() || page.rows == nullptr) return crop;
  margin = std::max(0, margin);
  crop.width = area.Width() + 2 * margin;
  crop.height = area.Height() + 2 * margin;
  crop.originX = area.left - margin;
  crop.originY = area.top - margin;
  crop.pixels.assign(static_cast<size_t>(crop.width) * crop.height, 255);
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* out = &crop.pixels[static_cast<size_t>(y - crop.originY) * crop.width - crop.originX];
    for (int x = area.left; x < area.right; ++x)
      if (page.Black(x, y)) out[x] = 0;
  }
  return crop;
}

// Which pixels of `area` lie within `reach` pixels of a black bit of the page (rows of
// area.Width() flags): the black bits grown by a square of side 2 * reach + 1.
static std::vector<uint8_t> NearInk(const BitPage& page, const Box& area, int reach) {
  const int w = area.Width(), h = area.Height();
  std::vector<uint8_t> across(static_cast<size_t>(w) * h, 0), near(across.size(), 0);
  for (int y = 0; y < h; ++y) {
    int last = -1 - reach;  // column of the last black bit seen, going right
    for (int x = 0; x < w + reach; ++x) {
      if (x < w && page.Black(area.left + x, area.top + y)) last = x;
      const int at = x - reach;
      if (at >= 0 && at < w) {
        // a black bit within reach to the left (last >= at - reach) or right (last <= x)
        across[static_cast<size_t>(y) * w + at] = last >= at - reach ? 1 : 0;
      }
    }
  }
  for (int x = 0; x < w; ++x) {
    int last = -1 - reach;
    for (int y = 0; y < h + reach; ++y) {
      if (y < h && across[static_cast<size_t>(y) * w + x]) last = y;
      const int at = y - reach;
      if (at >= 0 && at < h) near[static_cast<size_t>(at) * w + x] = last >= at - reach ? 1 : 0;
    }
  }
  return near;
}

Crop Crop::FromGrey(const BitPage& page, const GreyPage& grey, Box area, int margin, int reach,
                    int inkLevel) {
  Crop crop = FromBits(page, area, margin);
  area = CutToPage(page, area);
  if (crop.Empty() || grey.rows == nullptr || area.right > grey.width ||
      area.bottom > grey.height)
    return crop;
  const std::vector<uint8_t> near = reach >= 0 ? NearInk(page, area, reach) : std::vector<uint8_t>();
  auto taken = [&](int x, int y) {
    return near.empty() || near[static_cast<size_t>(y - area.top) * area.Width() + (x - area.left)];
  };
  // Mean grey under the black bits and under the white ones (of the pixels taken).
  long inkSum = 0, inkCount = 0, paperSum = 0, paperCount = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      if (!taken(x, y)) continue;
      const int v = grey.rows[y][x];
      if (page.Black(x, y)) {
        inkSum += v;
        ++inkCount;
      } else {
        paperSum += v;
        ++paperCount;
      }
    }
  if (inkCount == 0 || paperCount == 0) return crop;
  const double ink = static_cast<double>(inkSum) / static_cast<double>(inkCount);
  const double paper = static_cast<double>(paperSum) / static_cast<double>(paperCount);
  // Less apart than this, ink and paper are noise on one ground: the bits stand.
  constexpr double kLeastContrast = 16.0;
  if (std::abs(paper - ink) < kLeastContrast) return crop;
  // Negative where the bits are the grey turned.
  const double scale = (255.0 - inkLevel) / (paper - ink);
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* out = &crop.pixels[static_cast<size_t>(y - crop.originY) * crop.width - crop.originX];
    for (int x = area.left; x < area.right; ++x) {
      if (!taken(x, y)) {
        out[x] = 255;
        continue;
      }
      const double v = inkLevel + (grey.rows[y][x] - ink) * scale;
      out[x] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
    }
  }
  return crop;
}

int BlackShare(const BitPage& page, Box area) {
  area = CutToPage(page, area);
  if (area.Empty() || page.rows == nullptr) return 0;
  long black = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) black += page.Black(x, y);
  return static_cast<int>(black * 1000 / (static_cast<long>(area.Width()) * area.Height()));
}

uint8_t ScoreFor(float symbolConfidence, float wordConfidence) {
  float sure = std::min(symbolConfidence, wordConfidence);
  return static_cast<uint8_t>(std::clamp(static_cast<int>(100.0f - sure), 0, 254));
}

// An unsure reading is marked with bit 1: the Chinese character splitter clears bit 0 of every
// attribute it passes on, and the mark must reach the caller.
uint8_t AttributeFor(float wordConfidence) { return wordConfidence >= kSureWordConfidence ? 0 : 2; }

char16_t FirstCode(const char* utf8) {
  if (utf8 == nullptr || *utf8 == 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  char32_t c;
  int more;
  if (s[0] < 0x80) return s[0];
  if ((s[0] & 0xE0) == 0xC0) c = s[0] & 0x1F, more = 1;
  else if ((s[0] & 0xF0) == 0xE0) c = s[0] & 0x0F, more = 2;
  else if ((s[0] & 0xF8) == 0xF0) c = s[0] & 0x07, more = 3;
  else return 0xFFFD;
  for (int i = 1; i <= more; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (s[i] & 0x3F);
  }
  return c > 0xFFFF ? char16_t(0xFFFD) : static_cast<char16_t>(c);
}

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<Engine>> engines;  // null: the language can't be loaded
};

Registry& Engines() {
  static Registry registry;
  return registry;
}

}  // namespace

bool Engine::Loaded(const std::string& languages) {
  Registry& registry = Engines();
  std::lock_guard<std::mutex> hold(registry.lock);
  const auto found = registry.engines.find(languages);
  return found != registry.engines.end() && found->second != nullptr;
}

Engine* Engine::Get(const std::string& languages) {
  Registry& r = Engines();
  auto& registry = r.engines;
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = registry.find(languages);
  if (found != registry.end()) return found->second.get();
  // One thread per recognition: OpenMP has read its environment already, so the limit is
  // also set through the run-time (no nested or top-level parallel regions).
  setenv("OMP_THREAD_LIMIT", "1", 1);
  omp_set_max_active_levels(0);
  std::unique_ptr<Engine> engine(new Engine(languages));
  if (engine->api_->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    registry.emplace(languages, nullptr);  // don't retry a language that is not installed
    return nullptr;
  }
  engine->api_->SetVariable("debug_file", "/dev/null");
  engine->api_->SetVariable("lstm_choice_mode", "2");
  Engine* result = engine.get();
  registry.emplace(languages, std::move(engine));
  return result;
}

Engine::Engine(std::string languages)
    : languages_(std::move(languages)), api_(std::make_unique<tesseract::TessBaseAPI>()) {}

Engine::~Engine() {
  if (api_) api_->End();
}

void Engine::Prepare(const Crop& crop, Segmentation mode, const std::string& whitelist) {
  api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(mode));
  api_->SetVariable("tessedit_char_whitelist", whitelist.c_str());
  api_->SetImage(crop.pixels.data(), crop.width, crop.height, 1, crop.width);
  api_->SetSourceResolution(300);
}

static Box BoxAt(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level,
                 const Crop& crop) {
  Box box;
  it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
  box.left += crop.originX;
  box.right += crop.originX;
  box.top += crop.originY;
  box.bottom += crop.originY;
  return box;
}

static void AddCandidate(Symbol& symbol, int& n, char16_t code, uint8_t score) {
  if (code == 0 || n >= 5) return;
  for (int i = 0; i < n; ++i)
    if (symbol.candidates[i] == code) return;
  symbol.candidates[n] = code;
  symbol.scores[n] = score;
  ++n;
}

bool IsHan(char16_t code) {
  return (code >= 0x3400 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF);
}

bool SpaceBefore(const Symbol* previous, const Symbol& current) {
  if (previous == nullptr || !current.startsWord) return false;
  return !(IsHan(previous->code) && IsHan(current.code));
}

std::vector<TextLine> Engine::Read(const Crop& crop, Segmentation mode,
                                   const std::string& whitelist) {
  std::vector<TextLine> lines;
  if (crop.Empty()) return lines;
  std::lock_guard<std::mutex> hold(lock_);
  Prepare(crop, mode, whitelist);
  if (api_->Recognize(nullptr) != 0) return lines;
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (!it) return lines;
  using tesseract::RIL_SYMBOL;
  using tesseract::RIL_TEXTLINE;
  using tesseract::RIL_WORD;
  float wordConfidence = 0;
  do {
    if (it->Empty(RIL_SYMBOL)) continue;
    if (lines.empty() || it->IsAtBeginningOf(RIL_TEXTLINE)) {
      lines.push_back({BoxAt(*it, RIL_TEXTLINE, crop), {}});
    }
    Symbol symbol;
    symbol.startsWord = it->IsAtBeginningOf(RIL_WORD);
    if (symbol.startsWord) wordConfidence = it->Confidence(RIL_WORD);
    std::unique_ptr<char[]> text(it->GetUTF8Text(RIL_SYMBOL));
    symbol.code = FirstCode(text.get());
    if (symbol.code == 0) continue;
    symbol.box = BoxAt(*it, RIL_SYMBOL, crop);
    float symbolConfidence = it->Confidence(RIL_SYMBOL);
    int n = 0;
    AddCandidate(symbol, n, symbol.code, ScoreFor(symbolConfidence, wordConfidence));
    tesseract::ChoiceIterator choice(*it);
    do {
      // LSTM alternatives carry probabilities from 0 to 1.
      float p = choice.Confidence();
      AddCandidate(symbol, n, FirstCode(choice.GetUTF8Text()),
                   ScoreFor(p <= 1.0f ? p * 100.0f : p, 100.0f));
    } while (n < 5 && choice.Next());
    symbol.attribute = AttributeFor(wordConfidence);
    lines.back().symbols.push_back(symbol);
  } while (it->Next(RIL_SYMBOL));
  std::erase_if(lines, [](const TextLine& line) { return line.symbols.empty(); });
  return lines;
}

bool Engine::KnownWord(const std::string& utf8) {
  if (utf8.empty()) return false;
  std::lock_guard<std::mutex> hold(lock_);
  return api_->IsValidWord(utf8.c_str()) != 0;
}

std::string Engine::ReadText(const Crop& crop, Segmentation mode, const std::string& whitelist) {
  if (crop.Empty()) return {};
  std::lock_guard<std::mutex> hold(lock_);
  Prepare(crop, mode, whitelist);
  std::unique_ptr<char[]> text(api_->GetUTF8Text());
  return text ? std::string(text.get()) : std::string();
}

static int LayoutType(tesseract::PolyBlockType type) {
  if (type == tesseract::PT_TABLE) return 2;
  if (PTIsLineType(type)) return 3;
  if (PTIsImageType(type)) return 1;
  return 0;
}

std::vector<LayoutLine> Engine::Layout(const Crop& crop, Segmentation mode) {
  std::vector<LayoutLine> out;
  if (crop.Empty()) return out;
  std::lock_guard<std::mutex> hold(lock_);
  Prepare(crop, mode, "");
  std::unique_ptr<tesseract::PageIterator> it(api_->AnalyseLayout());
  if (!it) return out;
  using tesseract::RIL_BLOCK;
  using tesseract::RIL_TEXTLINE;
  using tesseract::RIL_WORD;
  do {
    int type = LayoutType(it->BlockType());
    Box line = BoxAt(*it, RIL_TEXTLINE, crop);
    if (line.Empty()) continue;
    // A table block's lines are text lines like any other (tables are not told apart).
    if (type != 0 && type != 2) {
      out.push_back({line, type});
      continue;
    }
    // Walk the line's words and cut it where a gap exceeds 1.5 line heights.
    int widest = line.Height() * 3 / 2;
    Box piece{};
    bool open = false;
    do {
      Box word = BoxAt(*it, RIL_WORD, crop);
      if (word.Empty()) continue;
      if (open && word.left - piece.right > widest) {
        out.push_back({piece, 0});
        open = false;
      }
      if (!open) {
        piece = word;
        open = true;
      } else {
        piece.left = std::min(piece.left, word.left);
        piece.top = std::min(piece.top, word.top);
        piece.right = std::max(piece.right, word.right);
        piece.bottom = std::max(piece.bottom, word.bottom);
      }
    } while (!it->IsAtFinalElement(RIL_TEXTLINE, RIL_WORD) && it->Next(RIL_WORD));
    if (open) out.push_back({piece, 0});
  } while (it->Next(RIL_TEXTLINE));
  return out;
}

// Whether `b` lies inside `a`, give or take two pixels.
static bool LiesInside(const Box& b, const Box& a) {
  return b.left >= a.left - 2 && b.right <= a.right + 2 && b.top >= a.top - 2 && b.bottom <= a.bottom + 2;
}

// Removes the lines marked in `drop`, keeping the others' order.
static void EraseMarked(std::vector<LayoutLine>& lines, const std::vector<bool>& drop) {
  size_t n = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!drop[i]) lines[n++] = lines[i];
  lines.resize(n);
}

// Tesseract at times cuts one line of large characters into lines side by side, or keeps a
// sliver of a line as a line of its own. Text lines on one row whose heights agree and whose gap
// is no wider than the widest gap a line keeps are joined, and a text line lying inside
// another joins it. It also takes an underscore with the letters beside it for a rule line
// and cuts the line's text round it: a horizontal rule within a text line's rows that reaches
// the line is part of its text, and it takes a piece of a line now and then for a picture.
void DropLinesHoldingRows(std::vector<LayoutLine>& lines) {
  std::vector<bool> drop(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].type != 0 && lines[i].type != 1) continue;
    const Box& a = lines[i].box;
    // Two text lines inside it, one wholly below the other.
    for (size_t j = 0; j < lines.size() && !drop[i]; ++j) {
      if (j == i || lines[j].type != 0 || !LiesInside(lines[j].box, a)) continue;
      for (size_t k = 0; k < lines.size() && !drop[i]; ++k)
        if (k != i && k != j && lines[k].type == 0 && LiesInside(lines[k].box, a) &&
            lines[k].box.top >= lines[j].box.bottom)
          drop[i] = true;
    }
  }
  EraseMarked(lines, drop);
}

void DropPicturesAcrossPage(const Box& area, std::vector<LayoutLine>& lines) {
  auto holdsText = [&lines](const Box& a) {
    return std::any_of(lines.begin(), lines.end(), [&a](const LayoutLine& l) {
      return l.type == 0 && LiesInside(l.box, a);
    });
  };
  std::vector<bool> drop(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Box& a = lines[i].box;
    drop[i] = lines[i].type == 1 && a.left <= area.left + 2 && a.right >= area.right - 2 &&
              holdsText(a);
  }
  EraseMarked(lines, drop);
}

void JoinRowNeighbours(std::vector<LayoutLine>& lines) {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < lines.size() && !changed; ++i) {
      for (size_t j = 0; j < lines.size() && !changed; ++j) {
        if (i == j || lines[i].type != 0 || lines[j].type == 2) continue;
        Box& a = lines[i].box;
        const Box& b = lines[j].box;
        const bool text = lines[j].type == 0;
        const bool inside = LiesInside(b, a);
        const int low = std::min(a.Height(), b.Height());
        const int high = std::max(a.Height(), b.Height());
        const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        const int gap = std::max(a.left, b.left) - std::min(a.right, b.right);
        const bool row = low > 0 && shared * 5 >= low * 4 && high * 10 < low * 14 &&
                         gap <= high * 3 / 2;
        const bool ruleInRow = lines[j].type == 3 && b.Width() >= 3 * b.Height() && b.top >= a.top - 2 &&
                               b.bottom <= a.bottom + 2 && gap <= std::max(2, a.Height() / 4);
        // A piece of the line taken for a picture overlaps it sideways on its rows.
        const bool pictureInRow = lines[j].type == 1 && (inside || (row && gap < 0));
        if (!(text && (inside || row)) && !ruleInRow && !pictureInRow) continue;
        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
        changed = true;
      }
    }
  }
}

void CutAtColumnRules(const BitPage& page, std::vector<LayoutLine>& lines) {
  if (page.rows == nullptr) return;
  // The layout's rule box can reach past the rule's ends: the rule must cross the line's rows
  // unbroken, which no letter of the line does.
  auto crosses = [&](const Box& rule, const Box& line) {
    const int top = std::max(line.top - 2, 0), bottom = std::min(line.bottom + 2, page.height);
    for (int x = std::max(rule.left, 0); x < std::min(rule.right, page.width); ++x) {
      int y = top;
      while (y < bottom && page.Black(x, y)) ++y;
      if (y == bottom && bottom > top) return true;
    }
    return false;
  };
  // Columns free of the line's ink from x on, stepping by `step`, up to `most`.
  auto blank = [&](int x, int step, const Box& line, int most) {
    int n = 0;
    for (; n < most && x >= 0 && x < page.width; x += step, ++n)
      for (int y = std::max(line.top, 0); y < std::min(line.bottom, page.height); ++y)
        if (page.Black(x, y)) return n;
    return n;
  };
  for (size_t r = 0; r < lines.size(); ++r) {
    const Box rule = lines[r].box;
    if (lines[r].type != 3 || rule.Height() < 3 * std::max(rule.Width(), 1)) continue;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].type != 0) continue;
      const Box line = lines[i].box;
      const int h = line.Height();
      if (h <= 0 || rule.Height() < 2 * h || rule.top > line.top + 2 ||
          rule.bottom < line.bottom - 2 || rule.left <= line.left || rule.right >= line.right ||
          !crosses(rule, line))
        continue;
      // Columns keep a gap beside the rule; letters set across it (a line that runs over the
      // rule's end) touch it on both sides.
      const int gap = std::max(2, h / 3);
      if (blank(rule.left - 1, -1, line, gap) < gap && blank(rule.right, 1, line, gap) < gap)
        continue;
      Box left = line, right = line;
      left.right = rule.left;
      right.left = rule.right;
      const bool keepLeft = left.Width() >= h, keepRight = right.Width() >= h;
      if (keepLeft) lines[i].box = left;
      if (keepRight) {
        if (keepLeft) lines.push_back({right, 0});
        else lines[i].box = right;
      }
    }
  }
}

// Tesseract's line finder takes a stack of short labels whose vertical strokes line up
// (Chinese labels above one another) for a rule line and drops their ink, so the labels are
// lost from the lines beside them. Each text line is grown over ink beside it that no other
// region holds, that stays within the line's band (a little above and below it) and that lies
// nearer than the widest gap a line keeps.
void GrowOverMissedInk(const BitPage& page, const Box& area,
                       std::vector<LayoutLine>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].type != 0) continue;
    Box& box = lines[i].box;
    const int h = box.Height();
    if (h <= 0) continue;
    const int top = std::max(area.top, box.top - h / 2);
    const int bottom = std::min(area.bottom, box.bottom + h / 2);
    const int widest = h * 3 / 2;
    // Pixels inside another line or region belong to it.
    auto held = [&](int x, int y) {
      for (size_t j = 0; j < lines.size(); ++j) {
        const Box& o = lines[j].box;
        if (j != i && x >= o.left && x < o.right && y >= o.top && y < o.bottom) return true;
      }
      return false;
    };
    auto ink = [&](int x, int y) { return page.Black(x, y) && !held(x, y); };
    // Another line on the line's own rows stops the growth.
    auto taken = [&](int x) {
      for (size_t j = 0; j < lines.size(); ++j) {
        const Box& o = lines[j].box;
        if (j != i && x >= o.left && x < o.right && o.top < box.bottom && o.bottom > box.top)
          return true;
      }
      return false;
    };
    auto inked = [&](int x) {
      for (int y = top; y < bottom; ++y)
        if (ink(x, y)) return true;
      return false;
    };
    // Ink crossing the band's edges belongs to something taller than the line.
    auto crosses = [&](int x) {
      return (top > area.top && ink(x, top - 1)) || (bottom < area.bottom && ink(x, bottom));
    };
    const Box before = box;
    for (int step : {-1, 1}) {
      const int edge = step < 0 ? box.left : box.right - 1;
      int last = edge;
      for (int x = edge + step; x >= area.left && x < area.right; x += step) {
        if (std::abs(x - last) > widest || taken(x)) break;
        if (!inked(x)) continue;
        if (crosses(x)) break;
        last = x;
      }
      if (step < 0) box.left = last;
      else box.right = last + 1;
    }
    // The rows the added columns ink.
    for (int x = box.left; x < box.right; ++x) {
      if (x == before.left) x = before.right;
      if (x >= box.right) break;
      for (int y = top; y < bottom; ++y)
        if (ink(x, y)) {
          box.top = std::min(box.top, y);
          break;
        }
      for (int y = bottom - 1; y >= top; --y)
        if (ink(x, y)) {
          box.bottom = std::max(box.bottom, y + 1);
          break;
        }
    }
  }
}

void GrowOverCutInk(const BitPage& page, const Box& area, std::vector<LayoutLine>& lines) {
  const Box bounds{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, page.width),
                   std::min(area.bottom, page.height)};
  auto overlaps = [](const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  // The other half of a line cut along its rows: on the same columns, right above or below.
  auto otherHalf = [](const Box& a, const Box& b) {
    const int slack = std::max(2, std::min(a.Height(), b.Height()) / 3);
    return std::abs(a.left - b.left) <= slack && std::abs(a.right - b.right) <= slack &&
           (std::abs(b.top - a.bottom) <= 2 || std::abs(a.top - b.bottom) <= 2);
  };
  // Halves of one line join first, whether or not a stroke crosses from one to the other.
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = 0; j < lines.size() && lines[i].type == 0; ++j) {
      if (j == i || lines[j].type != 0 || !otherHalf(lines[i].box, lines[j].box)) continue;
      Box& a = lines[i].box;
      const Box& o = lines[j].box;
      a = {std::min(a.left, o.left), std::min(a.top, o.top), std::max(a.right, o.right),
           std::max(a.bottom, o.bottom)};
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
      if (j < i) --i;
      j = size_t(-1);  // look again from the start
    }
  }
  std::vector<uint8_t> seen;
  std::vector<std::pair<int, int>> stack;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].type != 0) continue;
    const Box line = lines[i].box;
    const int h = line.Height();
    if (h <= 0 || line.Width() <= 0) continue;
    // The window a piece of the line's ink must stay inside; one that reaches its edge is not
    // a character of the line.
    const Box window{std::max(bounds.left, line.left - h / 2), std::max(bounds.top, line.top - h),
                     std::min(bounds.right, line.right + h / 2), std::min(bounds.bottom, line.bottom + h)};
    if (window.Empty()) continue;
    const int ww = window.Width();
    seen.assign(size_t(ww) * size_t(window.Height()), 0);
    auto mark = [&](int x, int y) -> uint8_t& {
      return seen[size_t(y - window.top) * size_t(ww) + size_t(x - window.left)];
    };
    // The box of the piece of ink holding (x, y); empty when it reaches the window's edge.
    auto piece = [&](int x0, int y0) {
      Box b{x0, y0, x0 + 1, y0 + 1};
      bool escapes = false;
      stack.assign(1, {x0, y0});
      mark(x0, y0) = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < window.left || nx >= window.right || ny < window.top || ny >= window.bottom) {
              if (nx >= bounds.left && nx < bounds.right && ny >= bounds.top && ny < bounds.bottom &&
                  page.Black(nx, ny))
                escapes = true;
              continue;
            }
            if (mark(nx, ny) || !page.Black(nx, ny)) continue;
            mark(nx, ny) = 1;
            stack.push_back({nx, ny});
          }
      }
      return escapes ? Box{} : b;
    };
    Box grown = line;
    int cut = 0;  // the columns of the pieces taken
    for (const int y : {line.top, line.bottom - 1}) {
      const int beyond = y == line.top ? y - 1 : y + 1;
      if (y < window.top || y >= window.bottom || beyond < window.top || beyond >= window.bottom) continue;
      for (int x = std::max(line.left, window.left); x < std::min(line.right, window.right); ++x) {
        if (mark(x, y) || !page.Black(x, y) || !page.Black(x, beyond)) continue;
        const Box b = piece(x, y);
        if (b.Empty()) continue;
        // A piece reaching into another line is that line's, and so is one inside a line the
        // line overlaps (a slogan under a company line); one reaching from the line's own rows
        // into a line it overlaps is a character the two lines share.
        bool touchesOther = false;
        for (size_t j = 0; j < lines.size() && !touchesOther; ++j) {
          const Box& o = lines[j].box;
          touchesOther = j != i && lines[j].type == 0 && overlaps(b, o) &&
                         (!overlaps(line, o) || (b.left >= o.left && b.right <= o.right &&
                                                 b.top >= o.top && b.bottom <= o.bottom));
        }
        if (touchesOther) continue;
        cut += b.Width();
        grown = {std::min(grown.left, b.left), std::min(grown.top, b.top), std::max(grown.right, b.right),
                 std::max(grown.bottom, b.bottom)};
      }
    }
    // Characters cut across a line: a mark beside the line (a logo's bars) is not enough.
    if (3 * cut < line.Width()) continue;
    // The rows added must not reach into another line on the same columns.
    bool reaches = false;
    for (size_t j = 0; j < lines.size() && !reaches; ++j)
      reaches = j != i && lines[j].type == 0 && overlaps(grown, lines[j].box) && !overlaps(line, lines[j].box);
    if (!reaches) lines[i].box = grown;
  }
}

void FindLinesInBands(Engine& engine, const BitPage& page, const Box& area,
                      std::vector<LayoutLine>& lines) {
  constexpr int kLeastBandHeight = 16;  // lower, a picture across the page is a rule
  constexpr int kBandMargin = 16;
  constexpr int kInkShare = 500;        // per thousand pixels
  std::vector<LayoutLine> found;
  for (size_t i = 0; i < lines.size();) {
    const Box band = lines[i].box;
    if (lines[i].type != 1 || band.left > area.left + 2 || band.right < area.right - 2 ||
        band.Height() < kLeastBandHeight) {
      ++i;
      continue;
    }
    Crop crop = Crop::FromBits(page, band, kBandMargin);
    if (crop.Empty()) {
      ++i;
      continue;
    }
    // The crop's margin stays paper: only the band's own pixels turn.
    const Box inside = CutToPage(page, band);
    if (BlackShare(page, inside) > kInkShare)
      for (int y = inside.top; y < inside.bottom; ++y)
        for (int x = inside.left; x < inside.right; ++x) {
          uint8_t& p = crop.pixels[size_t(y - crop.originY) * size_t(crop.width) +
                                   size_t(x - crop.originX)];
          p = static_cast<uint8_t>(255 - p);
        }
    found.clear();
    for (const LayoutLine& l : engine.Layout(crop))
      if (l.type == 0 && l.box.Height() >= 8 && LiesInside(l.box, band)) found.push_back(l);
    if (found.empty()) {
      ++i;
      continue;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    lines.insert(lines.end(), found.begin(), found.end());
  }
}

}  // namespace ocrtess
