#include "neuralocr/lexicon.h"

#include <algorithm>
#include <fstream>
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
  int changed = 0;
  const size_t n = line.size();
  std::vector<char32_t> codes(n);
  for (size_t i = 0; i < n; ++i) codes[i] = line[i].decoded.code;
  // The longest word codes[i], as it stands, is part of with its Han neighbours; 0 for none.
  auto longestWord = [&](size_t i) {
    for (size_t length = Lexicon::kLongestWord; length >= Lexicon::kShortestWord; --length)
      for (size_t first = i + 1 >= length ? i + 1 - length : 0; first <= i && first + length <= n; ++first)
        if (lexicon.Contains(&codes[first], length)) return length;
    return size_t(0);
  };
  for (size_t i = 0; i < n; ++i) {
    DecodedChar& c = line[i].decoded;
    if (!IsHanCode(c.code) || c.probability >= kMendableBelow) continue;
    // A candidate must form a word where the character forms none, or a longer word of three
    // characters or more than the character does; an unlikely one, a word of three or more.
    const size_t was = longestWord(i);
    size_t best = was == 0 ? 1 : std::max<size_t>(was, 2);
    int taken = 0;
    for (int k = 1; k < c.candidateCount; ++k) {  // best first
      const Candidate candidate = c.candidates[size_t(k)];
      if (!IsHanCode(candidate.code) || candidate.probability < kLeastLongWordCandidate) continue;
      codes[i] = candidate.code;
      const size_t now = longestWord(i);
      if (now > best && (candidate.probability >= kLeastCandidate || now >= 3)) best = now, taken = k;
      codes[i] = c.code;
    }
    if (taken == 0) continue;
    c.code = c.candidates[size_t(taken)].code;
    c.probability = c.candidates[size_t(taken)].probability;
    std::swap(c.candidates[0], c.candidates[size_t(taken)]);
    codes[i] = c.code;
    ++changed;
  }
  return changed;
}

}  // namespace neuralocr
