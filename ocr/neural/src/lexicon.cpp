#include "neuralocr/lexicon.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace neuralocr {

namespace {

// Han codes are never 0, so words of different lengths never share a key.
uint64_t Key(const char32_t* word, size_t length) {
  uint64_t key = 0;
  for (size_t i = 0; i < length; ++i) key = (key << 16) | static_cast<uint64_t>(word[i] & 0xFFFF);
  return key;
}

// The word a line starts with: up to its first space or tab; empty when it is not UTF-8.
std::u32string FirstWord(const std::string& line) {
  return DecodeUtf8(line.substr(0, line.find_first_of(" \t\r")));
}

}  // namespace

bool Lexicon::Add(const std::u32string& word) {
  if (word.size() < kShortestWord || word.size() > kLongestWord) return false;
  for (char32_t c : word)
    if (!IsHanCode(c)) return false;
  words_.insert(Key(word.data(), word.size()));
  return true;
}

bool Lexicon::Contains(const char32_t* word, size_t length) const {
  if (length < kShortestWord || length > kLongestWord) return false;
  for (size_t i = 0; i < length; ++i)
    if (!IsHanCode(word[i])) return false;
  return words_.count(Key(word, length)) != 0;
}

bool Lexicon::IsFieldWord(const char32_t* word, size_t length) const {
  return Contains(word, length) && fieldWords_.count(Key(word, length)) != 0;
}

int Lexicon::AddPatternWords(const std::string& patterns) {
  const std::u32string text = DecodeUtf8(patterns);
  const std::u32string gap = U"\\s*";
  auto gapAt = [&](size_t i) { return text.compare(i, gap.size(), gap) == 0; };
  // An alternative starts after '|', '(' or a group's opening "(?:", "(?!", "(?=", after the
  // '>' that closes the element holding the pattern, or after a leading "^\s*"; it ends at '|'
  // or ')', or at the '<' of the element's end.
  auto startsAlternative = [&](size_t i) {
    if (i == 0) return true;
    const char32_t before = text[i - 1];
    if (before == U'|' || before == U'(' || before == U'>') return true;
    if (before == U':' || before == U'!' || before == U'=')
      return i >= 3 && text[i - 3] == U'(' && text[i - 2] == U'?';
    return i >= 4 && gapAt(i - 3) && text[i - 4] == U'^';
  };
  int added = 0;
  // Frames: a head, "(?:[\x{3400}-\x{9fff}]\s*){m,n}" (lazy or not), a tail.
  const std::u32string any = U"(?:[\\x{3400}-\\x{9fff}]\\s*){";
  for (size_t at = text.find(any); at != std::u32string::npos; at = text.find(any, at + 1)) {
    Frame frame;
    size_t start = at;  // the head, backwards from the group
    while (true) {
      size_t before = start;
      if (before >= gap.size() && gapAt(before - gap.size())) before -= gap.size();
      if (before == 0 || !IsHanCode(text[before - 1])) break;
      start = before - 1;
      frame.head.insert(frame.head.begin(), text[start]);
    }
    size_t i = at + any.size();
    auto number = [&](int& value) {
      const size_t from = i;
      for (value = 0; i < text.size() && text[i] >= U'0' && text[i] <= U'9' && i - from < 2; ++i)
        value = value * 10 + int(text[i] - U'0');
      return i > from;
    };
    if (!number(frame.least) || i >= text.size() || text[i++] != U',' || !number(frame.most) ||
        i >= text.size() || text[i++] != U'}')
      continue;
    if (i < text.size() && text[i] == U'?') ++i;
    while (i < text.size()) {
      if (gapAt(i) && i + gap.size() < text.size() && IsHanCode(text[i + gap.size()])) i += gap.size();
      if (i >= text.size() || !IsHanCode(text[i])) break;
      frame.tail += text[i++];
    }
    const bool ends = i == text.size() || text[i] == U'|' || text[i] == U')' || text[i] == U'<';
    if (frame.head.size() < 2 || frame.tail.empty() || !ends || !startsAlternative(start) ||
        frame.least < 1 || frame.most < frame.least)
      continue;
    const bool known = std::any_of(frames_.begin(), frames_.end(), [&](const Frame& f) {
      return f.head == frame.head && f.tail == frame.tail && f.least == frame.least && f.most == frame.most;
    });
    if (!known) frames_.push_back(frame);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsHanCode(text[i]) || !startsAlternative(i)) continue;
    std::u32string word(1, text[i]);
    size_t at = i + 1;
    while (at < text.size()) {
      if (gapAt(at) && at + gap.size() < text.size() && IsHanCode(text[at + gap.size()]))
        at += gap.size();
      if (!IsHanCode(text[at])) break;
      word += text[at++];
    }
    const bool ends = at == text.size() || text[at] == U'|' || text[at] == U')' || text[at] == U'<' ||
                      (gapAt(at) && (at + gap.size() == text.size() || text[at + gap.size()] == U'$'));
    const size_t before = Size();
    if (ends && Add(word)) {
      if (fieldWords_.insert(Key(word.data(), word.size())).second) fieldWordList_.push_back(word);
      if (Size() > before) ++added;
    } else if (ends && word.size() > kLongestWord && word.size() <= kLongestFieldWord &&
               std::find(fieldWordList_.begin(), fieldWordList_.end(), word) == fieldWordList_.end()) {
      fieldWordList_.push_back(word);  // too long for the word list, yet a whole field's word
    }
    i = at - 1;
  }
  return added;
}

int Lexicon::AddPatternWordsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("the rule file " + file.string() + " can't be read");
  std::ostringstream text;
  text << in.rdbuf();
  return AddPatternWords(text.str());
}

Lexicon Lexicon::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("the word list " + file.string() + " can't be read");
  Lexicon lexicon;
  std::string line;
  while (std::getline(in, line)) lexicon.Add(FirstWord(line));
  if (lexicon.Size() == 0) throw std::runtime_error("the word list " + file.string() + " holds no word");
  return lexicon;
}

int MendWithLexicon(std::vector<LineChar>& line, const Lexicon& lexicon) {
  const size_t n = line.size();
  std::vector<char32_t> codes(n);
  for (size_t i = 0; i < n; ++i) codes[i] = line[i].decoded.code;
  const std::vector<char32_t> read = codes;
  std::vector<bool> mended(n, false);  // a mend changed it: it stays
  // The longest word codes[i], as it stands, is part of with its Han neighbours; 0 for none.
  auto longestWord = [&](size_t i) {
    for (size_t length = Lexicon::kLongestWord; length >= Lexicon::kShortestWord; --length)
      for (size_t first = i + 1 >= length ? i + 1 - length : 0; first <= i && first + length <= n; ++first)
        if (lexicon.Contains(&codes[first], length)) return length;
    return size_t(0);
  };
  // Whether a word of the fields' own of `length` holds codes[i].
  auto fieldWordAt = [&](size_t i, size_t length) {
    for (size_t first = i + 1 >= length ? i + 1 - length : 0; first <= i && first + length <= n; ++first)
      if (lexicon.IsFieldWord(&codes[first], length)) return true;
    return false;
  };
  // Several unsure characters side by side, each a look-alike of the right one: no single
  // candidate forms a word with neighbours that are themselves wrong (商光名 for 湖北省), so the
  // unsure characters of a window of three or four take candidates together, the likeliest such
  // choice that spells a word, where no character of the window is in a word that long yet and
  // no character that changes is in a word longer than two characters less (天府 stays in
  // 区天府, 人为 may become 人力资源). The characters that change must together be at least
  // kLeastJointLikelihood as likely as their reading. This comes first: the one-character mends
  // below would join the look-alikes to words of two (光名 to 党名).
  int tries = 0;  // choices spelt out, over the whole line
  for (size_t length = Lexicon::kLongestWord; length >= 3; --length) {
    for (size_t first = 0; first + length <= n && tries < kMostJointTries; ++first) {
      std::vector<size_t> unsure;
      bool han = true;
      size_t longest = 0;
      for (size_t i = first; i < first + length; ++i) {
        han = han && IsHanCode(codes[i]);
        if (line[i].decoded.probability < kMendableBelow) unsure.push_back(i);
      }
      if (!han || unsure.size() < 2) continue;
      for (size_t i = first; i < first + length; ++i) longest = std::max(longest, longestWord(i));
      if (longest >= length) continue;
      // Every choice of a Han candidate of at least kLeastLongWordCandidate for each unsure
      // character, the reading included; the likeliest that spells a word (one change too: the
      // one-character mends below would take a word of two first, 金路 to 全路 in 金路中心).
      std::vector<bool> mayChange(unsure.size());
      for (size_t u = 0; u < unsure.size(); ++u) mayChange[u] = longestWord(unsure[u]) + 2 <= length;
      std::vector<int> choice(unsure.size(), 0), best;
      float bestRatio = 0;
      int bestChanges = 0;
      // `ratio`: how likely the choice so far is against the reading.
      std::function<void(size_t, float, int)> choose = [&](size_t u, float ratio, int changes) {
        if (tries >= kMostJointTries) return;
        if (u == unsure.size()) {
          ++tries;
          if (changes >= 1 && ratio > bestRatio && lexicon.Contains(&codes[first], length))
            bestRatio = ratio, best = choice, bestChanges = changes;
          return;
        }
        const DecodedChar& c = line[unsure[u]].decoded;
        choice[u] = 0;
        choose(u + 1, ratio, changes);
        for (int k = 1; mayChange[u] && k < c.candidateCount && c.probability > 0; ++k) {
          const Candidate candidate = c.candidates[size_t(k)];
          // A candidate counts as at most as likely as the reading, so the ratio only falls and a
          // choice below the least is given up at once.
          const float next = ratio * std::min(1.0f, candidate.probability / c.probability);
          if (!IsHanCode(candidate.code) || candidate.probability < kLeastLongWordCandidate ||
              next < kLeastJointLikelihood)
            continue;
          choice[u] = k;
          codes[unsure[u]] = candidate.code;
          choose(u + 1, next, changes + 1);
        }
        codes[unsure[u]] = c.code;
      };
      choose(0, 1.0f, 0);
      if (bestChanges == 0) continue;
      for (size_t u = 0; u < best.size(); ++u) {
        if (best[u] == 0) continue;
        DecodedChar& c = line[unsure[u]].decoded;
        const size_t k = size_t(best[u]);
        c.code = c.candidates[k].code;
        c.probability = c.candidates[k].probability;
        std::swap(c.candidates[0], c.candidates[k]);
        codes[unsure[u]] = c.code;
        mended[unsure[u]] = true;
      }
    }
  }
  // A second pass when the first changed anything: a character mended further on may give one
  // before it a longer word (接行董券: 券 becomes 事, and then 接 执 for 执行董事).
  bool again = true;
  for (int pass = 0; pass < 2 && again; ++pass) {
    again = false;
    for (size_t i = 0; i < n; ++i) {
      DecodedChar& c = line[i].decoded;
      // A Latin letter or digit between two Han characters is a Han character read as one (长I路
      // for 长江路) where a candidate spells a word of three or four with them.
      const bool alnum = (c.code >= U'0' && c.code <= U'9') || (c.code >= U'A' && c.code <= U'Z') ||
                         (c.code >= U'a' && c.code <= U'z');
      const bool stray = alnum && i > 0 && i + 1 < n &&
                         IsHanCode(codes[i - 1]) && IsHanCode(codes[i + 1]) && c.probability < kMendableBelow;
      if ((!IsHanCode(c.code) && !stray) || c.probability >= kMendableForAFieldWordBelow || mended[i]) continue;
      const bool fairlySure = c.probability >= kMendableBelow;
      const bool sure = c.probability >= kMendableForALongWordBelow;
      // A candidate must form a word where the character forms none, or a longer word of three
      // characters or more than the character does; an unlikely one, a word of three or more.
      const size_t was = longestWord(i);
      size_t best = was == 0 ? 1 : std::max<size_t>(was, 2);
      bool bestIsFieldWord = false;
      int taken = 0;
      for (int k = 1; k < c.candidateCount; ++k) {  // best first
        const Candidate candidate = c.candidates[size_t(k)];
        if (!IsHanCode(candidate.code) || candidate.probability < kLeastFieldWordCandidate) continue;
        codes[i] = candidate.code;
        const size_t now = longestWord(i);
        // Where the character forms no word, a word of the fields' own (总监 of 销售总路, where
        // 总览 is a word too) is taken down to the least for long words, before a word as long.
        const bool fieldWord = was == 0 && now >= Lexicon::kShortestWord && fieldWordAt(i, now);
        // Below that least, only an unsure character, for a long word of the fields' own.
        const bool farDown = candidate.probability < kLeastLongWordCandidate;
        const bool longFieldWord = !fairlySure && now >= 3 && fieldWordAt(i, now);
        const bool fieldWordHere = now >= 3 && fieldWordAt(i, now);
        codes[i] = c.code;
        if (farDown && !longFieldWord) continue;
        if ((fairlySure && (was != 0 || now < 3)) || (stray && now < 3)) continue;
        if (sure && (farDown || !fieldWordHere)) continue;
        if ((now > best || (now == best && fieldWord && !bestIsFieldWord)) &&
            (candidate.probability >= kLeastCandidate || now >= 3 || fieldWord))
          best = now, taken = k, bestIsFieldWord = fieldWord;
      }
      if (taken == 0) continue;
      c.code = c.candidates[size_t(taken)].code;
      c.probability = c.candidates[size_t(taken)].probability;
      std::swap(c.candidates[0], c.candidates[size_t(taken)]);
      codes[i] = c.code;
      mended[i] = true;
      again = true;
    }
  }
  // The frames of the field rules: a run of Han characters they spell, but for one or two unsure
  // characters of the head or of the tail.
  for (const Lexicon::Frame& frame : lexicon.Frames()) {
    const size_t head = frame.head.size(), tail = frame.tail.size();
    for (size_t first = 0; first + head + size_t(frame.least) + tail <= n; ++first) {
      for (size_t middle = size_t(frame.least); middle <= size_t(frame.most); ++middle) {
        const size_t end = first + head + middle + tail;
        if (end > n || (end < n && IsHanCode(codes[end]))) continue;
        bool han = true;
        for (size_t i = first; i < end; ++i) han = han && IsHanCode(codes[i]);
        if (!han) break;
        // The characters to change, with the candidate each takes; none when one can't.
        std::vector<std::pair<size_t, int>> changes;
        auto fits = [&](size_t from, const std::u32string& want) {
          bool exact = true;
          for (size_t j = 0; j < want.size(); ++j) {
            if (codes[from + j] == want[j]) continue;
            exact = false;
            const DecodedChar& c = line[from + j].decoded;
            int found = 0;
            for (int k = 1; k < c.candidateCount && c.probability < kMendableBelow; ++k)
              if (c.candidates[size_t(k)].code == want[j] &&
                  c.candidates[size_t(k)].probability >= kLeastLongWordCandidate)
                found = k;
            if (found == 0) return std::make_pair(exact, false);
            changes.emplace_back(from + j, found);
          }
          return std::make_pair(exact, true);
        };
        const auto [headExact, headFits] = fits(first, frame.head);
        const auto [tailExact, tailFits] = fits(end - tail, frame.tail);
        if (!headFits || !tailFits || (!headExact && !tailExact) || changes.empty() || changes.size() > 2)
          continue;
        for (const auto& [i, k] : changes) {
          DecodedChar& c = line[i].decoded;
          c.code = c.candidates[size_t(k)].code;
          c.probability = c.candidates[size_t(k)].probability;
          std::swap(c.candidates[0], c.candidates[size_t(k)]);
          codes[i] = c.code;
        }
        break;
      }
    }
  }
  // A run of four to six Han characters, alone between other characters or the line's ends,
  // that is no word but one unsure character off a single word of the fields' own: the word
  // (高级工程修 for 高级工程师; 设计总发 for 设计总监, where 监 is none of the model's candidates,
  // and which the mends above may have made 设计总汇).
  for (size_t first = 0; first < n;) {
    size_t end = first;
    while (end < n && IsHanCode(codes[end])) ++end;
    const size_t length = end - first;
    const std::u32string run(codes.begin() + long(first), codes.begin() + long(end));
    const auto& words = lexicon.FieldWords();
    if (length >= kShortestFieldRun && length <= Lexicon::kLongestFieldWord &&
        !lexicon.Contains(&codes[first], length) && std::find(words.begin(), words.end(), run) == words.end()) {
      const std::u32string* nearest = nullptr;
      size_t at = 0;
      int near = 0;
      for (const std::u32string& word : lexicon.FieldWords()) {
        if (word.size() != length) continue;
        size_t differs = 0, where = 0;
        for (size_t j = 0; j < word.size(); ++j)
          if (word[j] != codes[first + j]) ++differs, where = first + j;
        // A sure character counts only where the model has the word's character among its
        // candidates (区城经理 with 城 at 0.98 and 域 far down).
        const DecodedChar& c = line[where].decoded;
        auto candidate = [&](char32_t want) {
          for (int k = 1; k < c.candidateCount; ++k)
            if (c.candidates[size_t(k)].code == want) return true;
          return false;
        };
        if (differs == 1 && (c.probability < kMendableBelow || candidate(word[where - first])))
          nearest = &word, at = where, ++near;
      }
      if (near == 1) {
        DecodedChar& c = line[at].decoded;
        const char32_t want = (*nearest)[at - first];
        int k = 1;
        while (k < c.candidateCount && c.candidates[size_t(k)].code != want) ++k;
        if (k < c.candidateCount) {
          c.probability = c.candidates[size_t(k)].probability;
          std::swap(c.candidates[0], c.candidates[size_t(k)]);
        } else {
          // Not among the candidates: it comes first, no likelier than the least candidate.
          std::move_backward(c.candidates.begin(), c.candidates.end() - 1, c.candidates.end());
          c.candidateCount = std::min(c.candidateCount + 1, kCandidates);
          c.probability = std::min(c.probability, kLeastFieldWordCandidate);
          c.candidates[0] = {want, c.probability};
        }
        c.code = want;
        codes[at] = want;
      }
    }
    first = end == first ? end + 1 : end;
  }
  int changed = 0;
  for (size_t i = 0; i < n; ++i) changed += codes[i] != read[i];
  return changed;
}

int MendBarsBetweenWords(std::vector<LineChar>& line) {
  auto isBar = [](char32_t c) { return c == U'\u4E28' || c == U'|' || c == U'\uFF5C' || c == U'\u2223'; };
  int changed = 0;
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    DecodedChar& c = line[i].decoded;
    if ((c.code != U'!' && c.code != U'\uFF01') || c.probability >= kMendableBelow ||
        !IsHanCode(line[i - 1].decoded.code) || !IsHanCode(line[i + 1].decoded.code))
      continue;
    for (int k = 1; k < c.candidateCount; ++k) {  // best first
      if (!isBar(c.candidates[size_t(k)].code) || c.candidates[size_t(k)].probability < kLeastCandidate) continue;
      c.code = c.candidates[size_t(k)].code;
      c.probability = c.candidates[size_t(k)].probability;
      std::swap(c.candidates[0], c.candidates[size_t(k)]);
      ++changed;
      break;
    }
  }
  return changed;
}

}  // namespace neuralocr
