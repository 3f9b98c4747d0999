// The neural model's second reading of an unsure Latin line: its word spaces and the choice
// between it and the English engine's reading.
#include "recogcore/neural_reading.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "recogcore/text_block.h"

namespace recog {

namespace {

// A letter the model reads in the engine's place must be at least this sure, and one it adds
// this sure.
constexpr float kSureReplacingLetter = 0.75f;
constexpr float kSureAddedLetter = 0.85f;
// An added letter whose columns lie in a box of the engine's wider than the word's letters (two
// letters the engine boxed as one) need only be this sure.
constexpr float kAddedLetterInWideBox = 0.4f;
// Each character of an address word the model reads in place of the engine's word must be at
// least this sure: on a blurred line the model is least sure of the very letters the engine
// misread, and the address word is a witness of its own.
constexpr float kSureAddressLetter = 0.5f;
// Each character of an e-mail or web address the model reads in place of the engine's must be at
// least this likely (those it reads otherwise than the engine kSureReplacingLetter): an address
// is a witness of its own.
constexpr float kFairAddressCharacter = 0.4f;
// Each digit of a number the model reads in the engine's place must be at least this sure.
constexpr float kSureNumberDigit = 0.85f;

int32_t Middle(int32_t left, int32_t right) { return left + (right - left) / 2; }

// The neural characters (indices into `neural`) word by word: a word ends at a space the model
// read, and where the middle of one of the engine's word gaps lies between two characters'
// middles (a gap the engine boxed with no width, after a letter whose box it got wrong, counts
// for nothing).
std::vector<std::vector<size_t>> NeuralWords(const std::vector<NeuralChar>& neural,
                                             const std::wstring& text, const LetterRect* rects) {
  std::vector<int32_t> gaps;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == L' ' && rects[i].right > rects[i].left)
      gaps.push_back(Middle(rects[i].left, rects[i].right));
  std::vector<std::vector<size_t>> words;
  bool have = false, spaced = false;
  int32_t previous = 0;
  for (size_t k = 0; k < neural.size(); ++k) {
    if (neural[k].code == L' ') {
      spaced = true;
      continue;
    }
    const int32_t centre = Middle(neural[k].left, neural[k].right);
    const bool parted = have && (spaced || std::any_of(gaps.begin(), gaps.end(), [&](int32_t g) {
                                   return g > previous && g <= centre;
                                 }));
    if (!have || parted) words.emplace_back();
    words.back().push_back(k);
    previous = centre;
    have = true;
    spaced = false;
  }
  return words;
}

// The engine's words: the indices of their characters in `text`.
std::vector<std::vector<size_t>> EngineWords(const std::wstring& text) {
  std::vector<std::vector<size_t>> words;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L' ') {
      inWord = false;
      continue;
    }
    if (!inWord) words.emplace_back();
    words.back().push_back(i);
    inWord = true;
  }
  return words;
}

// The neural characters (indices into `neural`) each engine word answers for: those whose middle
// lies between the middles of the engine's gaps before and after the word. A word the model reads
// nothing in, or reads as two (a space of its own inside), answers for none. A gap between two
// words with no width (its box follows a letter whose box the engine got wrong) makes it nothing,
// unless `joinBlindGaps`: then the words on either side of it answer for none.
std::optional<std::vector<std::vector<size_t>>> PairByPosition(
    const std::vector<std::vector<size_t>>& engineWords, const LetterRect* rects,
    const std::vector<NeuralChar>& neural, bool joinBlindGaps) {
  std::vector<int32_t> bounds;  // the middles of the gaps with width, in order
  std::vector<size_t> stretchOf(engineWords.size(), 0);  // the words between two such gaps
  for (size_t w = 1; w < engineWords.size(); ++w) {
    const LetterRect& gap = rects[engineWords[w - 1].back() + 1];
    if (gap.right > gap.left) {
      bounds.push_back(Middle(gap.left, gap.right));
    } else if (!joinBlindGaps) {
      return std::nullopt;
    }
    stretchOf[w] = bounds.size();
  }
  std::vector<std::vector<size_t>> paired(bounds.size() + 1);
  std::vector<bool> split(paired.size(), false);
  auto stretchAt = [&](int32_t x) {
    return static_cast<size_t>(std::upper_bound(bounds.begin(), bounds.end(), x) - bounds.begin());
  };
  for (size_t k = 0; k < neural.size(); ++k) {
    const size_t s = stretchAt(Middle(neural[k].left, neural[k].right));
    if (neural[k].code == L' ') {
      if (!paired[s].empty()) split[s] = true;  // a space after some of the word's characters
      continue;
    }
    if (split[s]) paired[s].push_back(SIZE_MAX);  // characters after the word's own space
    paired[s].push_back(k);
  }
  std::vector<std::vector<size_t>> words(engineWords.size());
  for (size_t w = 0; w < words.size(); ++w) {
    const size_t s = stretchOf[w];
    const bool alone = std::count(stretchOf.begin(), stretchOf.end(), s) == 1;
    if (alone && std::find(paired[s].begin(), paired[s].end(), SIZE_MAX) == paired[s].end())
      words[w] = paired[s];
  }
  return words;
}

// A character the model may stand for in a Latin line: printable, up to Latin Extended-B.
bool LatinCharacter(wchar_t c) { return c > L' ' && c < 0x250 && !(c >= 0x7F && c < 0xA0); }

// One step of the alignment of an engine word with a neural word.
struct Step {
  int engine = -1;  // index into the engine word, -1 for a letter the model adds
  int neural = -1;  // index into the neural word, -1 for a letter the model leaves out
};

// The cheapest alignment of the two words (each change costs one), first to last.
std::vector<Step> Align(const std::wstring& engine, const std::wstring& neural) {
  const size_t n = engine.size(), m = neural.size();
  std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) cost[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) cost[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      cost[i][j] = std::min({cost[i - 1][j - 1] + (engine[i - 1] == neural[j - 1] ? 0 : 1),
                             cost[i - 1][j] + 1, cost[i][j - 1] + 1});
  std::vector<Step> steps;
  size_t i = n, j = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 &&
        cost[i][j] == cost[i - 1][j - 1] + (engine[i - 1] == neural[j - 1] ? 0 : 1)) {
      steps.push_back({static_cast<int>(--i), static_cast<int>(--j)});
    } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
      steps.push_back({static_cast<int>(--i), -1});
    } else {
      steps.push_back({-1, static_cast<int>(--j)});
    }
  }
  std::reverse(steps.begin(), steps.end());
  return steps;
}

enum class Kind { kLetter, kDigit, kOther };

Kind KindOf(wchar_t c) {
  if (c >= L'0' && c <= L'9') return Kind::kDigit;
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
      (c >= 0xC0 && c < 0x250 && c != 0xD7 && c != 0xF7))
    return Kind::kLetter;
  return Kind::kOther;
}

// The number of changes between the two words.
size_t Changes(const std::vector<Step>& steps, const std::wstring& engine,
               const std::wstring& neural) {
  return static_cast<size_t>(std::count_if(steps.begin(), steps.end(), [&](const Step& st) {
    return st.engine < 0 || st.neural < 0 ||
           engine[static_cast<size_t>(st.engine)] != neural[static_cast<size_t>(st.neural)];
  }));
}

// Whether the neural word differs from the engine's by at most two changes, a third of the
// engine word's characters in longer words.
bool FewChanges(const std::wstring& engineWord, const std::wstring& neuralWord) {
  return Changes(Align(engineWord, neuralWord), engineWord, neuralWord) <=
         std::max<size_t>(2, engineWord.size() / 3);
}

// The neural word whole in place of the engine word at `at`: each character boxed by the
// model's columns and the engine word's rows.
LineReading WholeNeuralWord(const std::vector<size_t>& at, const LetterRect* rects,
                            const std::wstring& neuralWord, const std::vector<NeuralChar>& neural) {
  int32_t top = rects[at.front()].top, bottom = rects[at.front()].bottom;
  for (size_t i : at) {
    top = std::min(top, rects[i].top);
    bottom = std::max(bottom, rects[i].bottom);
  }
  LineReading out;
  out.text = neuralWord;
  for (const NeuralChar& c : neural) out.rects.push_back({c.left, top, c.right, bottom});
  return out;
}

// Whether a word is plain letters, marks at its ends aside, three of them at least; with
// `hyphens`, hyphens between its letters too ("E-mail").
bool PlainLetterWord(const std::wstring& word, bool hyphens = false) {
  const size_t first = word.find_first_not_of(L".,:;'\"()");
  const size_t last = word.find_last_not_of(L".,:;'\"()");
  if (first == std::wstring::npos || last + 1 - first < 3) return false;
  for (size_t k = first; k <= last; ++k) {
    const wchar_t c = word[k];
    const bool inner = hyphens && c == L'-' && k > first && k < last;
    if (!inner && !((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) return false;
  }
  return true;
}

// The words an address or a company's name is built of: street types, parts of a building, "No",
// compass points, legal forms, countries, large cities.
const wchar_t* const kAddressWords[] = {
    L"street", L"road", L"avenue", L"lane", L"drive", L"boulevard", L"place", L"square", L"court",
    L"terrace", L"crescent", L"highway", L"parkway", L"plaza", L"park", L"zone", L"district",
    L"city", L"county", L"province", L"room", L"floor", L"level", L"suite", L"unit", L"building",
    L"tower", L"centre", L"center", L"block", L"no", L"east", L"west", L"south", L"north", L"ltd",
    L"inc", L"llc", L"pte", L"pty", L"gmbh", L"limited", L"china", L"kingdom", L"united",
    L"singapore", L"australia", L"canada", L"germany", L"spain", L"france", L"italy", L"japan",
    L"korea", L"india", L"taiwan", L"malaysia",
    // China's largest cities in pinyin, which the English word list lacks.
    L"beijing", L"shanghai", L"shenzhen", L"guangzhou", L"chengdu", L"wuhan", L"nanjing",
    L"hangzhou", L"suzhou", L"tianjin", L"chongqing", L"xiamen", L"qingdao", L"dalian", L"changsha",
    L"hefei", L"jinan", L"zhengzhou", L"kunming", L"dongguan", L"foshan", L"ningbo", L"wuxi",
    L"shenyang", L"harbin", L"fuzhou", L"nanning", L"guiyang", L"taiyuan", L"shijiazhuang"};

// Whether a word (marks at its ends aside, in any case) is one of those.
// The English word list holds many misreadings of them as words of their own ("Reed", "Fest",
// "Perk", "Chine", "itd"), which gives it no say between the two.
bool AddressWord(const std::wstring& word) {
  const size_t first = word.find_first_not_of(L".,:;'\"()");
  const size_t last = word.find_last_not_of(L".,:;'\"()");
  if (first == std::wstring::npos) return false;
  std::wstring lower;
  for (size_t k = first; k <= last; ++k) {
    const wchar_t c = word[k];
    lower += c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  }
  return std::any_of(std::begin(kAddressWords), std::end(kAddressWords),
                     [&](const wchar_t* w) { return lower == w; });
}

// The neural word whole, where it differs from the engine's by at most two changes, a third of
// its letters in longer words, and either the word list lacks the engine's word and holds the
// model's, a word of plain letters, three at least, and marks at its ends ("Suke" and "Suite",
// "Chengia" and "Chengdu"), or the model's is an address word the engine's is not, no shorter,
// each of its characters fairly sure ("Reed" and "Road", "Chine" and "China"): each letter
// boxed by its columns and the engine word's rows. Nothing where an accented letter could lose
// its accent.
std::optional<LineReading> KnownNeuralWord(const std::wstring& engineWord,
                                           const std::vector<size_t>& at, const LetterRect* rects,
                                           const std::wstring& neuralWord,
                                           const std::vector<NeuralChar>& neural,
                                           const KnownWordTest& known) {
  if (neuralWord == engineWord) return std::nullopt;
  if (std::any_of(engineWord.begin(), engineWord.end(), [](wchar_t c) { return c > 0x7F; }))
    return std::nullopt;
  if (!FewChanges(engineWord, neuralWord)) return std::nullopt;
  const bool listed =
      known && PlainLetterWord(neuralWord) && !known(engineWord) && known(neuralWord);
  // The model leaves letters of blurred words out ("Tower" for "Towers"): a shorter word of its
  // is no witness against the engine's.
  const bool address =
      AddressWord(neuralWord) && !AddressWord(engineWord) &&
      neuralWord.size() >= engineWord.size() &&
      std::all_of(neural.begin(), neural.end(),
                  [](const NeuralChar& c) { return c.probability >= kSureAddressLetter; });
  if (!listed && !address) return std::nullopt;
  return WholeNeuralWord(at, rects, neuralWord, neural);
}

std::wstring Lower(const std::wstring& word) {
  std::wstring out;
  for (wchar_t c : word) out += c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  return out;
}

// The words a title, a department or a company's name is built of.
const wchar_t* const kTitleWords[] = {
    L"manager", L"management", L"director", L"directors", L"president", L"vice", L"chief",
    L"executive", L"officer", L"senior", L"assistant", L"associate", L"associates", L"partner",
    L"partners", L"founder", L"consultant", L"consulting", L"consultancy", L"engineer",
    L"engineering", L"analyst", L"specialist", L"coordinator", L"representative", L"sales",
    L"marketing", L"regional", L"general", L"deputy", L"principal", L"supervisor", L"administrator",
    L"administration", L"accountant", L"accounting", L"designer", L"design", L"developer",
    L"development", L"architect", L"advisor", L"counsel", L"secretary", L"chairman", L"treasurer",
    L"technician", L"researcher", L"research", L"scientist", L"operations", L"financial",
    L"finance", L"technology", L"technologies", L"technical", L"product", L"products", L"project",
    L"business", L"international", L"global", L"national", L"corporate", L"human", L"resources",
    L"relations", L"investor", L"investment", L"public", L"purchasing", L"procurement",
    L"logistics", L"customer", L"service", L"services", L"support", L"quality", L"assurance",
    L"legal", L"compliance", L"communications", L"department", L"dept", L"division", L"office",
    L"strategy", L"planning", L"production", L"manufacturing", L"information", L"systems",
    L"software", L"network", L"security", L"digital", L"media", L"creative", L"trading", L"supply",
    L"chain", L"group", L"holdings", L"company", L"corporation", L"corp", L"industries",
    L"industrial", L"solutions", L"enterprise", L"enterprises", L"ventures", L"capital",
    L"properties", L"pharmaceutical", L"medical", L"education", L"electronics", L"materials",
    L"energy", L"precision", L"machinery", L"equipment", L"construction", L"architecture",
    L"freight", L"shipping", L"head", L"lead", L"area", L"innovation", L"science",
    // Forms of those words a line may hold in their place, a letter apart.
    L"operation", L"relation", L"resource", L"solution", L"holding", L"communication", L"industry",
    L"investors", L"engineers", L"consultants", L"analysts", L"designers", L"developers",
    L"executives", L"managers", L"officers", L"directorate"};

// A card's vocabulary: the address words and the title, department and company words of three
// letters or more, in lower case.
const std::vector<std::wstring>& Vocabulary() {
  static const std::vector<std::wstring> words = [] {
    std::vector<std::wstring> out;
    for (const wchar_t* w : kAddressWords) out.emplace_back(w);
    for (const wchar_t* w : kTitleWords) out.emplace_back(w);
    std::erase_if(out, [](const std::wstring& w) { return w.size() < 3; });
    return out;
  }();
  return words;
}

// Whether a word in lower case is one of the card's vocabulary.
bool InVocabulary(const std::wstring& lower) {
  const auto& words = Vocabulary();
  return std::find(words.begin(), words.end(), lower) != words.end();
}

// A word's letters between the marks at its ends ("Regions!" and "(Road,": "Regions", "Road"),
// and those marks; the letters empty where anything but plain letters lies between the marks.
struct WordCore {
  std::wstring lead, letters, trail;
};

WordCore CoreOf(const std::wstring& word) {
  static const wchar_t* const kMarks = L".,:;'\"()!|\u2018\u2019";
  WordCore out;
  const size_t first = word.find_first_not_of(kMarks);
  if (first == std::wstring::npos) return out;
  const size_t last = word.find_last_not_of(kMarks);
  out.lead = word.substr(0, first);
  out.trail = word.substr(last + 1);
  for (size_t k = first; k <= last; ++k) {
    const wchar_t c = word[k];
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) return WordCore{};
    out.letters += c;
  }
  return out;
}

// A word of a card's vocabulary (an address word, a title's, a department's or a company's word)
// in place of an engine word of none, where both readings stand near it: one of them reads it
// exactly, or one letter off in a word of five or more (or both one letter off), and the other
// no further off than two changes, half its letters in words of six or more. On small blurred
// type each reader misreads some letters, mostly not the same ones ("Regions!" and "Regionat",
// "Olficer" and "Oticer", "Lid" and "Lid."), and no change letter by letter mends the word. The
// engine must have doubted the word (an unsure letter, or a word the list lacks); the word is
// no shorter than the engine's (the model leaves letters of blurred words out: "Tower" for
// "Towers"), and no other word of the vocabulary stands as near. It takes the model's marks at
// its ends and the case of the engine's word; its letters keep the model's columns where the
// model read it so, else share the engine word's box.
std::optional<LineReading> VocabularyWord(const std::wstring& engineWord,
                                          const std::vector<size_t>& at, const LetterRect* rects,
                                          const uint8_t* scores, const std::wstring& neuralWord,
                                          const std::vector<NeuralChar>& neural,
                                          const KnownWordTest& known) {
  const WordCore engine = CoreOf(engineWord), model = CoreOf(neuralWord);
  if (engine.letters.size() < 2 || model.letters.size() < 2) return std::nullopt;
  const std::wstring engineLower = Lower(engine.letters), modelLower = Lower(model.letters);
  if (InVocabulary(engineLower)) return std::nullopt;
  // The word list holds misreadings of vocabulary words ("Regions" for "Regional"): a word near
  // one is doubted too.
  const bool doubted = std::any_of(at.begin(), at.end(),
                                   [&](size_t i) { return scores[i] >= kUnsureLetterScore; }) ||
                       (known && !known(engine.letters)) || NearVocabularyWord(engine.letters);
  if (!doubted) return std::nullopt;
  std::wstring best;
  size_t bestSum = SIZE_MAX;
  bool tied = false;
  auto consider = [&](const std::wstring& word) {
    if (word.size() < engineLower.size()) return;
    const size_t reach = word.size() >= 6 ? word.size() / 2 : word.size() >= 4 ? 2 : 1;
    // A word longer by more than the reach is further off than that.
    if (word.size() > engineLower.size() + reach || word.size() > modelLower.size() + reach ||
        modelLower.size() > word.size() + reach)
      return;
    const size_t e = EditDistance(engineLower, word), m = EditDistance(modelLower, word);
    const size_t nearer = std::min(e, m), further = std::max(e, m);
    const bool close = nearer == 0 || (nearer == 1 && (word.size() >= 5 || further <= 1));
    if (!close || further > reach) return;
    if (e + m < bestSum) {
      best = word;
      bestSum = e + m;
      tied = false;
    } else if (e + m == bestSum) {
      tied = true;
    }
  };
  for (const std::wstring& w : Vocabulary()) consider(w);
  if (best.empty() || tied) return std::nullopt;
  // The engine word's case: capitals all through, a capital first, or none.
  const bool allCapitals = std::all_of(engine.letters.begin(), engine.letters.end(),
                                       [](wchar_t c) { return c >= L'A' && c <= L'Z'; });
  const bool capitalFirst = engine.letters[0] >= L'A' && engine.letters[0] <= L'Z';
  std::wstring word = best;
  for (size_t k = 0; k < word.size(); ++k)
    if (allCapitals || (k == 0 && capitalFirst))
      word[k] = static_cast<wchar_t>(word[k] - L'a' + L'A');
  const std::wstring text = model.lead + word + model.trail;
  // The model read the word itself: its letters keep the model's columns.
  if (text.size() == neural.size() && Lower(text) == Lower(neuralWord))
    return WholeNeuralWord(at, rects, text, neural);
  LineReading out;
  out.text = text;
  int32_t left = rects[at.front()].left, right = rects[at.front()].right;
  int32_t top = rects[at.front()].top, bottom = rects[at.front()].bottom;
  for (size_t i : at) {
    left = std::min(left, rects[i].left);
    right = std::max(right, rects[i].right);
    top = std::min(top, rects[i].top);
    bottom = std::max(bottom, rects[i].bottom);
  }
  const auto n = static_cast<int64_t>(out.text.size());
  for (int64_t k = 0; k < n; ++k)
    out.rects.push_back({static_cast<int32_t>(left + (right - left) * k / n), top,
                         static_cast<int32_t>(left + (right - left) * (k + 1) / n), bottom});
  return out;
}

// A number as a card writes it: digits and the signs set between them, at least three digits.
bool NumberWord(const std::wstring& word) {
  size_t digits = 0;
  for (wchar_t c : word) {
    if (c >= L'0' && c <= L'9') ++digits;
    else if (!std::wcschr(L"+-.()/", c)) return false;
  }
  return digits >= 3;
}

// The neural word whole in place of a number the engine was unsure of, where the model is sure
// of each of its digits, reads no fewer of them and differs by at most a third of the engine's
// characters (two at least): on a blurred number the engine drops a digit or reads two as one
// ("+1-415-11-357" for "+1-415-331-3657"), which no change letter by letter mends. Its
// characters are boxed by the model's columns and the engine word's rows.
std::optional<LineReading> SureNeuralNumber(const std::wstring& engineWord,
                                            const std::vector<size_t>& at, const LetterRect* rects,
                                            const uint8_t* scores, const std::wstring& neuralWord,
                                            const std::vector<NeuralChar>& neural) {
  if (neuralWord == engineWord || !NumberWord(engineWord) || !NumberWord(neuralWord) ||
      DigitsOf(neuralWord).size() < DigitsOf(engineWord).size())
    return std::nullopt;
  if (std::none_of(at.begin(), at.end(), [&](size_t i) { return scores[i] >= kUnsureLetterScore; }))
    return std::nullopt;
  for (const NeuralChar& c : neural)
    if (c.code >= L'0' && c.code <= L'9' && c.probability < kSureNumberDigit) return std::nullopt;
  if (!FewChanges(engineWord, neuralWord)) return std::nullopt;
  return WholeNeuralWord(at, rects, neuralWord, neural);
}

// Where a word's e-mail or web address starts: after a label's colon ("E:", "Web:"), not a
// scheme's ("http://").
size_t AddressStart(const std::wstring& word) {
  size_t start = 0;
  for (size_t k = 0; k < word.size(); ++k)
    if ((word[k] == L':' && word.compare(k, 3, L"://") != 0) || word[k] == 0xFF1A) start = k + 1;
  return start;
}

// Whether a word has an e-mail or web address's form: an at sign, an opening "www" or "http", or
// a dot before two or more letters at its end.
bool NetAddressForm(const std::wstring& word) {
  const std::wstring w = Lower(word);
  if (w.find(L'@') != std::wstring::npos || w.rfind(L"www", 0) == 0 || w.rfind(L"http", 0) == 0)
    return true;
  const size_t dot = w.rfind(L'.');
  return dot != std::wstring::npos && dot > 0 && w.size() - dot > 2 &&
         std::all_of(w.begin() + static_cast<std::ptrdiff_t>(dot) + 1, w.end(),
                     [](wchar_t c) { return c >= L'a' && c <= L'z'; });
}

// Whether a word is one whole e-mail address (name@host.tld) or web address ([http[s]://]host.tld
// and a path) of plain letters, digits and . _ -, its host well-formed (WellFormedHost).
bool WellFormedAddressWord(const std::wstring& word) {
  const std::wstring address = Lower(word);
  std::wstring host, path;
  if (!SplitNetAddress(address, address.find(L'@') != std::wstring::npos, L"._-", &host, &path))
    return false;
  if (!std::all_of(path.begin(), path.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || std::wcschr(L"._-/", c);
      }))
    return false;
  return WellFormedHost(host, false);
}

// The top-level name of an address word (after its host's last dot), lower case.
std::wstring TopLevelName(const std::wstring& word) {
  std::wstring host = Lower(word);
  const size_t scheme = host.find(L"://");
  if (scheme != std::wstring::npos) host.erase(0, scheme + 3);
  host = host.substr(0, host.find(L'/'));
  const size_t dot = host.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : host.substr(dot + 1);
}

// Top-level names cards print most: the model's reading of the end of a line stands against the
// engine's only where it is one of them and the engine's is not ("cos" and "com"): where its frames
// run out the model reads another letter now and then ("com" as "cor").
bool CommonTopLevelName(const std::wstring& name) {
  static const wchar_t* const kNames[] = {
      L"com", L"net", L"org", L"edu", L"gov", L"info", L"biz", L"co", L"io", L"cn", L"hk",
      L"tw", L"jp", L"kr", L"sg", L"my", L"uk", L"de", L"fr", L"it", L"es", L"nl", L"be",
      L"ch", L"at", L"se", L"no", L"dk", L"fi", L"au", L"nz", L"ca", L"us", L"in", L"ru"};
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const wchar_t* n) { return name == n; });
}

// The model's reading of the e-mail or web address in an engine word (the engine's label before
// it, "E:", stays, and so do its boxes) where the engine's address is malformed ("anta+-tech.com")
// and the model's well-formed, or both are well-formed and the engine was unsure
// (kUnsureAddressScore) of a letter where they differ; either way the model is sure of each
// character it reads otherwise. The model reads blurred letters well, and an address is one word, whose letters no
// word list checks and which the letter-by-letter rule leaves alone where the changes are many or
// at the line's end. The model's reading is near the engine's (half its characters at most
// changed), each of its characters fairly likely; against a well-formed reading it drops no
// character and against a malformed one no letter or digit (nor reads one as a sign); an accented
// letter of the engine's stands; where the two top-level names differ the model's is a common one
// the engine's is not. The model's characters are boxed by their columns and the engine
// address's rows.
std::optional<LineReading> NeuralNetAddress(const std::wstring& engineWord,
                                            const std::vector<size_t>& at, const LetterRect* rects,
                                            const uint8_t* scores,
                                            const std::vector<NeuralChar>& neural) {
  const size_t start = AddressStart(engineWord);
  const std::wstring engineAddress = engineWord.substr(start);
  if (engineAddress.empty() || !NetAddressForm(engineAddress)) return std::nullopt;
  // The model knows few accented letters and reads the plain one for the others.
  if (std::any_of(engineAddress.begin(), engineAddress.end(),
                  [](wchar_t c) { return c > 0x7F && KindOf(c) == Kind::kLetter; }))
    return std::nullopt;
  // The model's characters right of the engine's label, less a label of the model's own.
  const int32_t labelRight = start > 0 ? rects[at[start - 1]].right : INT32_MIN;
  std::vector<NeuralChar> chars;
  for (const NeuralChar& c : neural)
    if (Middle(c.left, c.right) > labelRight) chars.push_back(c);
  std::wstring modelWord;
  for (const NeuralChar& c : chars) modelWord += c.code;
  const size_t modelStart = AddressStart(modelWord);
  chars.erase(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(modelStart));
  const std::wstring modelAddress = modelWord.substr(modelStart);
  if (modelAddress == engineAddress || !WellFormedAddressWord(modelAddress)) return std::nullopt;
  if (std::any_of(chars.begin(), chars.end(),
                  [](const NeuralChar& c) { return c.probability < kFairAddressCharacter; }))
    return std::nullopt;
  const std::vector<Step> steps = Align(engineAddress, modelAddress);
  // A letter or digit of the engine's the model leaves out or reads as a sign is one it lost
  // ("pptcom" and "pp.com"): only a sign read into the address ("anta+-tech") may go.
  for (const Step& st : steps)
    if (st.engine >= 0 && KindOf(engineAddress[static_cast<size_t>(st.engine)]) != Kind::kOther &&
        (st.neural < 0 || KindOf(modelAddress[static_cast<size_t>(st.neural)]) == Kind::kOther))
      return std::nullopt;
  if (Changes(steps, engineAddress, modelAddress) >
      std::max<size_t>(2, std::max(engineAddress.size(), modelAddress.size()) / 2))
    return std::nullopt;
  const std::wstring engineTop = TopLevelName(engineAddress), modelTop = TopLevelName(modelAddress);
  if (Lower(engineTop) != modelTop && (!CommonTopLevelName(modelTop) || CommonTopLevelName(engineTop)))
    return std::nullopt;
  if (WellFormedAddressWord(engineAddress)) {
    if (modelAddress.size() < engineAddress.size()) return std::nullopt;
    // The engine's letter at each change (for a letter the model adds, the one after it, or
    // before it at the end).
    bool unsure = false;
    for (const Step& st : steps) {
      if (st.engine >= 0 && st.neural >= 0 &&
          engineAddress[static_cast<size_t>(st.engine)] == modelAddress[static_cast<size_t>(st.neural)])
        continue;
      size_t e = st.engine >= 0 ? static_cast<size_t>(st.engine) : 0;
      if (st.engine < 0) {
        const auto next = std::find_if(steps.begin(), steps.end(), [&](const Step& s) {
          return s.engine >= 0 && &s > &st;
        });
        e = next != steps.end() ? static_cast<size_t>(next->engine) : engineAddress.size() - 1;
      }
      unsure = unsure || scores[at[start + e]] >= kUnsureAddressScore;
    }
    if (!unsure) return std::nullopt;
  } else if (modelAddress.size() + 1 < engineAddress.size()) {
    return std::nullopt;
  }
  // Each character the model reads otherwise than the engine, it is sure of.
  for (const Step& st : steps)
    if (st.neural >= 0 &&
        (st.engine < 0 || engineAddress[static_cast<size_t>(st.engine)] != modelAddress[static_cast<size_t>(st.neural)]) &&
        chars[static_cast<size_t>(st.neural)].probability < kSureReplacingLetter)
      return std::nullopt;
  const std::vector<size_t> addressAt(at.begin() + static_cast<std::ptrdiff_t>(start), at.end());
  LineReading out;
  for (size_t k = 0; k < start; ++k) {
    out.text += engineWord[k];
    out.rects.push_back(rects[at[k]]);
  }
  const LineReading address = WholeNeuralWord(addressAt, rects, modelAddress, chars);
  out.text += address.text;
  out.rects.insert(out.rects.end(), address.rects.begin(), address.rects.end());
  return out;
}

// The neural word where it is the better reading of an engine word the engine was unsure of
// (the engine word's characters are `text`'s at `at`); nothing where the engine word stands.
std::optional<LineReading> NeuralWordInPlace(const std::wstring& engineWord,
                                             const std::vector<size_t>& at,
                                             const LetterRect* rects, const uint8_t* scores,
                                             const std::vector<NeuralChar>& neural, bool endsLine,
                                             const KnownWordTest& known) {
  std::wstring neuralWord;
  for (const NeuralChar& c : neural) {
    if (!LatinCharacter(c.code)) return std::nullopt;
    neuralWord += c.code;
  }
  if (auto address = NeuralNetAddress(engineWord, at, rects, scores, neural)) return address;
  if (auto word = VocabularyWord(engineWord, at, rects, scores, neuralWord, neural, known))
    return word;
  if (auto whole = KnownNeuralWord(engineWord, at, rects, neuralWord, neural, known)) return whole;
  if (auto number = SureNeuralNumber(engineWord, at, rects, scores, neuralWord, neural))
    return number;
  if (std::none_of(at.begin(), at.end(), [&](size_t i) { return scores[i] >= kUnsureLetterScore; }))
    return std::nullopt;
  // A word the model reads shorter lost a letter somewhere, and the letters beside the loss pair
  // up wrongly ("Counsel" and "Counsn").
  if (neuralWord == engineWord || neuralWord.size() < engineWord.size()) return std::nullopt;
  // A digit read into a word of letters, or a letter into a number, is a misread of a shape
  // (I and 1, S and 9) unless the word holds others of its kind.
  auto fitsWord = [&](wchar_t c, int replaced) {
    const Kind kind = KindOf(c);
    // A plus opens a number ("+I" is "+1").
    if (kind == Kind::kDigit && engineWord[0] == L'+') return true;
    if (replaced >= 0 && KindOf(engineWord[static_cast<size_t>(replaced)]) == kind) return true;
    for (size_t i = 0; i < engineWord.size(); ++i)
      if (static_cast<int>(i) != replaced && KindOf(engineWord[i]) == kind) return true;
    return kind == Kind::kOther;
  };
  const std::vector<Step> steps = Align(engineWord, neuralWord);
  const int most = engineWord.size() >= 6 ? 2 : 1;
  // The middle width of the engine's letter boxes in the word (none in words under three).
  int32_t typicalWidth = INT32_MAX;
  if (at.size() >= 3) {
    std::vector<int32_t> widths;
    for (size_t i : at) widths.push_back(rects[i].right - rects[i].left);
    const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::nth_element(widths.begin(), middle, widths.end());
    typicalWidth = widths[widths.size() / 2];
  }
  int changes = 0;
  LineReading out;
  int lastEngine = -1;  // the engine letter before the current step
  for (const Step st : steps) {
    const auto e = static_cast<size_t>(st.engine), n = static_cast<size_t>(st.neural);
    if (st.engine >= 0 && st.neural >= 0 && engineWord[e] == neuralWord[n]) {
      out.text += engineWord[e];
      out.rects.push_back(rects[at[e]]);
      lastEngine = st.engine;
      continue;
    }
    if (++changes > most) return std::nullopt;
    // Where its frames run out at the zone's right edge the model adds a letter or reads another
    // one at the line's end now and then ("Manager" as "Managert", ".com" as ".cor"): the line
    // ends as the engine read it, but for a sign the model reads as a letter or digit.
    const bool lineEnd =
        endsLine && (st.engine >= 0 ? e + 1 == engineWord.size() && KindOf(engineWord[e]) == Kind::kLetter
                                    : static_cast<size_t>(lastEngine + 1) == engineWord.size());
    if (lineEnd && st.neural >= 0) {
      if (st.engine >= 0) {
        out.text += engineWord[e];
        out.rects.push_back(rects[at[e]]);
        lastEngine = st.engine;
      }
      continue;
    }
    // Each change is taken or not on its own; a change not taken leaves the engine's letter.
    // An accented letter keeps its accent: the model knows few accented letters and reads the
    // plain one for the others ("Peña" as "Pena").
    if (st.engine >= 0 && st.neural >= 0) {
      const bool take = neural[n].probability >= kSureReplacingLetter &&
                        fitsWord(neuralWord[n], st.engine) &&
                        !(engineWord[e] != BaseLetter(engineWord[e]) &&
                          neuralWord[n] == BaseLetter(engineWord[e]));
      out.text += take ? neuralWord[n] : engineWord[e];
      out.rects.push_back(rects[at[e]]);
      lastEngine = st.engine;
    } else if (st.engine >= 0) {
      // The model leaves out thin letters of blurred words ("kingsey") and the plus of a number.
      out.text += engineWord[e];
      out.rects.push_back(rects[at[e]]);
      lastEngine = st.engine;
    } else {
      const LetterRect* before = lastEngine >= 0 ? &rects[at[static_cast<size_t>(lastEngine)]] : nullptr;
      const LetterRect* after = static_cast<size_t>(lastEngine + 1) < at.size()
                                    ? &rects[at[static_cast<size_t>(lastEngine + 1)]]
                                    : nullptr;
      // Where the engine boxed two letters as one, the box beside the added letter holds its
      // columns and is wider than the word's letters are: the model need be less sure there.
      const int32_t centre = Middle(neural[n].left, neural[n].right);
      bool inWideBox = false;
      for (const LetterRect* r : {before, after})
        inWideBox = inWideBox || (r && centre >= r->left && centre < r->right &&
                                  5 * static_cast<int64_t>(r->right - r->left) >
                                      7 * static_cast<int64_t>(typicalWidth));
      if (neural[n].probability < (inWideBox ? kAddedLetterInWideBox : kSureAddedLetter) ||
          !fitsWord(neuralWord[n], -1))
        continue;
      // Its box: the gap between the engine's letters on either side, else the model's columns.
      const LetterRect& beside = before ? *before : *after;
      LetterRect box{neural[n].left, beside.top, neural[n].right, beside.bottom};
      if (before && after && after->left > before->right) {
        box.left = before->right;
        box.right = after->left;
      }
      out.text += neuralWord[n];
      out.rects.push_back(box);
    }
  }
  if (out.text == engineWord) return std::nullopt;
  // A word of letters the word list holds that the changes turn into one it lacks was read
  // right by the engine: the model misreads a blurred letter as often ("Director" as "Dinector",
  // "E-mail" as "E-mall").
  if (known && PlainLetterWord(engineWord, true) && known(engineWord) && !known(out.text))
    return std::nullopt;
  return out;
}

}  // namespace

bool SplitNetAddress(const std::wstring& address, bool mail, const wchar_t* nameMarks,
                     std::wstring* host, std::wstring* path) {
  path->clear();
  if (mail) {
    const size_t at = address.find(L'@');
    if (at == std::wstring::npos) return false;
    const std::wstring name = address.substr(0, at);
    if (name.empty() || name.front() == L'.' || name.back() == L'.' ||
        !std::all_of(name.begin(), name.end(), [&](wchar_t c) {
          return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || std::wcschr(nameMarks, c);
        }))
      return false;
    *host = address.substr(at + 1);
    return true;
  }
  *host = address;
  for (const wchar_t* scheme : {L"http://", L"https://"})
    if (host->rfind(scheme, 0) == 0) host->erase(0, std::wcslen(scheme));
  const size_t slash = host->find(L'/');
  if (slash != std::wstring::npos) {
    *path = host->substr(slash);
    host->erase(slash);
  }
  return true;
}

bool WellFormedHost(const std::wstring& host, bool accented) {
  auto letter = [&](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           (accented && c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
  };
  std::vector<std::wstring> parts(1);
  for (wchar_t c : host) {
    if (c == L'.') parts.emplace_back();
    else if (letter(c) || c == L'-') parts.back() += c;
    else return false;
  }
  if (parts.size() < 2) return false;
  for (const std::wstring& part : parts)
    if (part.empty() || part.front() == L'-' || part.back() == L'-') return false;
  const std::wstring& last = parts.back();
  if (last.size() < 2 || !std::all_of(last.begin(), last.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; }))
    return false;
  return parts.front().rfind(L"ww", 0) != 0 || parts.front() == L"www";
}

bool NetAddressWord(const std::wstring& word) {
  const std::wstring address = word.substr(AddressStart(word));
  return !address.empty() && NetAddressForm(address);
}

bool NearVocabularyWord(const std::wstring& word) {
  const WordCore core = CoreOf(word);
  if (core.letters.size() < 4) return false;
  const std::wstring lower = Lower(core.letters);
  if (InVocabulary(lower)) return false;
  const auto& words = Vocabulary();
  return std::any_of(words.begin(), words.end(), [&](const std::wstring& v) {
    if (v.size() < 5 || v.size() + 2 < lower.size() || lower.size() + 2 < v.size()) return false;
    return EditDistance(lower, v) <= (v.size() >= 8 ? 2u : 1u);
  });
}

std::wstring VocabularyWordOneOff(const std::wstring& word) {
  const WordCore core = CoreOf(word);
  if (core.letters.size() < 7) return {};
  const std::wstring lower = Lower(core.letters);
  if (InVocabulary(lower)) return {};
  std::wstring found;
  for (const std::wstring& v : Vocabulary()) {
    if (v.size() + 2 < lower.size() || lower.size() + 2 < v.size()) continue;
    const size_t d = EditDistance(lower, v);
    if (d > 2) continue;
    // A second word within two letters, or this one two off or too short: no one word.
    if (!found.empty() || d != 1 || v.size() < 8 || v.size() < lower.size()) return {};
    found = v;
  }
  if (found.empty()) return {};
  const bool allCapitals = std::all_of(core.letters.begin(), core.letters.end(),
                                       [](wchar_t c) { return c >= L'A' && c <= L'Z'; });
  for (size_t k = 0; k < found.size(); ++k)
    if (allCapitals || (k == 0 && core.letters[0] >= L'A' && core.letters[0] <= L'Z'))
      found[k] = static_cast<wchar_t>(found[k] - L'a' + L'A');
  return core.lead + found + core.trail;
}

bool MalformedNetAddressWord(const std::wstring& word) {
  const std::wstring address = word.substr(AddressStart(word));
  return !address.empty() && NetAddressForm(address) && !WellFormedAddressWord(address);
}

std::wstring SpacedNeuralText(const std::vector<NeuralChar>& neural, const std::wstring& text,
                              const LetterRect* rects) {
  std::wstring out;
  for (const auto& word : NeuralWords(neural, text, rects)) {
    if (!out.empty()) out += L' ';
    for (size_t k : word) out += neural[k].code;
  }
  return out;
}

std::optional<LineReading> NeuralReplacement(const std::wstring& text, const LetterRect* rects,
                                             const uint8_t* scores,
                                             const std::vector<NeuralChar>& neural,
                                             const KnownWordTest& known) {
  if (text.empty() || text.find_first_of(L"\r\n") != std::wstring::npos) return std::nullopt;
  const auto engineWords = EngineWords(text);
  if (engineWords.empty()) return std::nullopt;
  auto neuralWords = PairByPosition(engineWords, rects, neural, false);
  if (!neuralWords) {
    // A gap with no width: the words pair up in order where the model reads as many; else the
    // words the gaps with width part still pair by position ("Globa! Founder&CEO/", the model
    // running the last two together).
    neuralWords = NeuralWords(neural, text, rects);
    if (engineWords.size() != neuralWords->size())
      neuralWords = PairByPosition(engineWords, rects, neural, true);
  }

  LineReading out;
  bool changed = false;
  for (size_t w = 0; w < engineWords.size(); ++w) {
    const auto& ew = engineWords[w];
    if (w > 0) {
      // The engine's own space (or the first of several) between the two words.
      const size_t space = engineWords[w - 1].back() + 1;
      out.text += L' ';
      out.rects.push_back(rects[space]);
    }
    std::wstring engineWord;
    for (size_t i : ew) engineWord += text[i];
    std::vector<NeuralChar> neuralWord;
    for (size_t k : (*neuralWords)[w]) neuralWord.push_back(neural[k]);
    if (auto merged = neuralWord.empty() ? std::nullopt
                                         : NeuralWordInPlace(engineWord, ew, rects, scores, neuralWord,
                                                             w + 1 == engineWords.size(), known)) {
      out.text += merged->text;
      out.rects.insert(out.rects.end(), merged->rects.begin(), merged->rects.end());
      changed = true;
    } else {
      out.text += engineWord;
      for (size_t i : ew) out.rects.push_back(rects[i]);
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

namespace {

// Each digit of the model's reading of a whole number line must be at least this sure for its
// digits to stand over the engine's.
constexpr float kSureLineNumberDigit = 0.9f;

// Letters the engine reads for a blurred digit inside a number.
bool DigitShape(wchar_t c) { return std::wcschr(L"OoDlI|SsZzB", c) != nullptr; }

// Where the number at the end of a line starts: the first digit, plus or bracket of the tail of
// digits, spaces, the signs set between a number's digits and (with `shapes`) letters shaped
// like digits; npos where there is none.
size_t NumberTailStart(const std::wstring& text, bool shapes) {
  size_t k = text.size();
  while (k > 0 && (IsDigit(text[k - 1]) || std::wcschr(L" +-.()/", text[k - 1]) != nullptr ||
                   (shapes && DigitShape(text[k - 1]))))
    --k;
  while (k < text.size() && !IsDigit(text[k]) && text[k] != L'+' && text[k] != L'(') ++k;
  return k < text.size() ? k : std::wstring::npos;
}

}  // namespace

std::optional<LineReading> NeuralLineNumber(const LineReading& line,
                                            const std::vector<NeuralChar>& neural,
                                            bool engineUnsure) {
  constexpr size_t kFewestDigits = 7;
  const std::wstring& text = line.text;
  if (line.rects.size() != text.size()) return std::nullopt;
  const size_t start = NumberTailStart(text, true);
  if (start == std::wstring::npos) return std::nullopt;
  // The engine's digit places in the number: its digits and the letters it read for one.
  std::vector<size_t> places;
  for (size_t k = start; k < text.size(); ++k)
    if (IsDigit(text[k]) || DigitShape(text[k])) places.push_back(k);
  const size_t shapes = static_cast<size_t>(std::count_if(
      places.begin(), places.end(), [&](size_t k) { return !IsDigit(text[k]); }));
  if (places.size() < kFewestDigits || shapes > 2) return std::nullopt;

  std::wstring model;
  for (const NeuralChar& c : neural) model += c.code;
  const size_t modelStart = NumberTailStart(model, false);
  if (modelStart == std::wstring::npos ||
      std::any_of(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(modelStart),
                  IsDigit))
    return std::nullopt;
  std::wstring digits;
  for (size_t k = modelStart; k < model.size(); ++k) {
    if (!IsDigit(model[k])) continue;
    if (neural[k].probability < kSureLineNumberDigit) return std::nullopt;
    digits += model[k];
  }
  if (digits.size() < kFewestDigits) return std::nullopt;

  LineReading out = line;
  if (digits.size() == places.size()) {
    // As many digits: the model's in the engine's places, where they differ in a third of the
    // places at most (more, and the two have not read the same digits in the same order).
    size_t differ = 0;
    for (size_t d = 0; d < places.size(); ++d) differ += text[places[d]] != digits[d];
    if (differ == 0 || differ * 3 > places.size()) return std::nullopt;
    for (size_t d = 0; d < places.size(); ++d) out.text[places[d]] = digits[d];
    return out;
  }
  // Fewer digits, one or two, the engine unsure of the number: on a blurred photograph the engine
  // reads a digit into a gap or the edge of a wide one ("+1-303-6905-90880" for
  // "+1-303-695-9880"). The model's digits are the engine's less those, each unlike the digits
  // beside it: the model may run two like digits into one.
  if (!engineUnsure || shapes > 0 || digits.size() > places.size() ||
      places.size() - digits.size() > 2)
    return std::nullopt;
  std::vector<size_t> extra;
  size_t d = 0;
  for (size_t p = 0; p < places.size(); ++p) {
    if (d < digits.size() && text[places[p]] == digits[d]) {
      ++d;
      continue;
    }
    const bool likeBefore = p > 0 && text[places[p - 1]] == text[places[p]];
    const bool likeAfter = p + 1 < places.size() && text[places[p + 1]] == text[places[p]];
    if (likeBefore || likeAfter) return std::nullopt;
    extra.push_back(places[p]);
  }
  if (d != digits.size() || extra.size() != places.size() - digits.size()) return std::nullopt;
  for (auto k = extra.rbegin(); k != extra.rend(); ++k) {
    out.text.erase(*k, 1);
    out.rects.erase(out.rects.begin() + static_cast<std::ptrdiff_t>(*k));
  }
  return out;
}

std::vector<NeuralChar> NeuralCharsFromRecords(const CharResult* records, int32_t count,
                                               int32_t zoneLeft) {
  std::vector<NeuralChar> chars;
  bool lineSeen = false;
  for (int32_t k = 0; records != nullptr && k < count; ++k) {
    const CharResult& r = records[k];
    if (r.code == 10) {
      if (lineSeen) return {};
      lineSeen = true;
      continue;
    }
    if (r.code == 0) continue;
    // A space spans the columns between the characters beside it.
    if (r.spaces > 0 && !chars.empty())
      chars.push_back({L' ', std::min(chars.back().right, r.left - zoneLeft), r.left - zoneLeft, 1.0f});
    // The score was cut down to a whole number: the middle of the probabilities it stands for.
    const float probability = std::clamp((100.0f - r.scores[0] - 0.5f) / 100.0f, 0.0f, 1.0f);
    chars.push_back({static_cast<wchar_t>(r.code), r.left - zoneLeft, r.right - zoneLeft, probability});
  }
  return chars;
}

}  // namespace recog
