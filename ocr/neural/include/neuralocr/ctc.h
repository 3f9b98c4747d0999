#pragma once
// The line model's character classes and the greedy reading of its per-frame probabilities.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace neuralocr {

// The model's classes: 0 is the CTC blank, 1 to N the dictionary file's characters in file
// order (one a line), N + 1 a space.
class Dictionary {
 public:
  // Throws std::runtime_error naming the file when it can't be read, is empty or holds a line
  // that is not exactly one UTF-8 character.
  static Dictionary Load(const std::filesystem::path& file);
  explicit Dictionary(std::vector<char32_t> characters);

  // Dictionary characters + 2 (blank and space).
  int Classes() const { return static_cast<int>(codes_.size()); }
  // The character of a class: 0 for the blank and for a class outside the model, U+0020 for the
  // space.
  char32_t CodeOf(int classIndex) const;

 private:
  std::vector<char32_t> codes_;  // index = class
};

struct Candidate {
  char32_t code = 0;
  float probability = 0;
};

// How many candidates a decoded character keeps. On a blurred photograph the right character is
// often further down than the fifth; the word list looks that far.
constexpr int kCandidates = 10;

// One character of a greedy reading: the frames its class won, from the first to the last, and
// its probability (the mean of the winning probabilities over those frames). `candidates` holds
// up to kCandidates characters, best first, from the frame where the character was surest; the
// first is the character itself.
struct DecodedChar {
  char32_t code = 0;
  int firstFrame = 0;
  int lastFrame = 0;
  float probability = 0;
  std::array<Candidate, kCandidates> candidates{};
  int candidateCount = 0;
};

// Greedy CTC reading of `frames` rows of `classes` probabilities each (row-major): a frame holds
// its likeliest class; where that is the blank, yet the blank's probability is below one half and
// the likeliest other class is a Han character, not the class of the frame before and at least
// a quarter likely, that class instead, unless all the frames of its character are such and it
// would be the first or the last one.
// Repeats of one class in consecutive frames are joined, blanks dropped. A space class comes out
// as a character U+0020 like any other. `classes` must equal the dictionary's Classes()
// (std::invalid_argument otherwise); no frames gives no characters.
std::vector<DecodedChar> GreedyDecode(const float* probabilities, int frames, int classes,
                                      const Dictionary& dictionary);

// The mean probability of a reading's characters; 0 for no characters.
float MeanProbability(const std::vector<DecodedChar>& reading);

// Full-width brackets, colon and at sign become their ASCII forms, which the field rules expect;
// every other character stays.
char32_t FoldFullWidth(char32_t code);

// CJK unified ideographs, with extension A.
bool IsHanCode(char32_t c);

// The code points of UTF-8 `text`; empty when it is not UTF-8 (a sequence cut short or broken).
std::u32string DecodeUtf8(const std::string& text);

}  // namespace neuralocr
