#include "neuralocr/ctc.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

namespace neuralocr {
namespace {

// A frame the blank wins holds no character from this blank probability on, and none below
// this probability of its likeliest character.
constexpr float kBlankFrame = 0.5f;
constexpr float kLoneFrame = 0.25f;

// The first of row[from .. to) with the largest value (to > from), as std::max_element finds it,
// several values at a time.
int FirstLargest(const float* row, int from, int to) {
#if CV_SIMD
  constexpr int kLanes = cv::v_float32::nlanes;
  if (to - from >= 2 * kLanes) {
    cv::v_float32 largest = cv::vx_load(row + from);
    int i = from + kLanes;
    for (; i + kLanes <= to; i += kLanes) largest = cv::v_max(largest, cv::vx_load(row + i));
    float best = cv::v_reduce_max(largest);
    for (; i < to; ++i) best = std::max(best, row[i]);
    const cv::v_float32 wanted = cv::vx_setall_f32(best);
    int start = from;
    while (start + kLanes <= to && !cv::v_check_any(cv::vx_load(row + start) == wanted)) start += kLanes;
    for (i = start; i < to; ++i)
      if (row[i] == best) return i;
    // Not found: only a value that is not a number does that; the plain search below decides.
  }
#endif
  return static_cast<int>(std::max_element(row + from, row + to) - row);
}

}  // namespace

bool IsHanCode(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    size_t more;
    char32_t c;
    if (s[i] < 0x80) c = s[i], more = 0;
    else if ((s[i] & 0xE0) == 0xC0) c = s[i] & 0x1F, more = 1;
    else if ((s[i] & 0xF0) == 0xE0) c = s[i] & 0x0F, more = 2;
    else if ((s[i] & 0xF8) == 0xF0) c = s[i] & 0x07, more = 3;
    else return {};
    if (i + more >= text.size()) return {};
    for (size_t k = 1; k <= more; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return {};
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    out.push_back(c);
    i += 1 + more;
  }
  return out;
}

Dictionary Dictionary::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("can't read the character list " + file.string());
  std::vector<char32_t> characters;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() && in.peek() == std::char_traits<char>::eof()) break;
    const std::u32string decoded = DecodeUtf8(line);
    const char32_t c = decoded.size() == 1 ? decoded[0] : 0;
    if (c == 0)
      throw std::runtime_error("character list " + file.string() + ", line " +
                               std::to_string(number) + ": not one character");
    characters.push_back(c);
  }
  if (characters.empty()) throw std::runtime_error("character list " + file.string() + " is empty");
  return Dictionary(std::move(characters));
}

Dictionary::Dictionary(std::vector<char32_t> characters) {
  codes_.reserve(characters.size() + 2);
  codes_.push_back(0);
  codes_.insert(codes_.end(), characters.begin(), characters.end());
  codes_.push_back(U' ');
}

char32_t Dictionary::CodeOf(int classIndex) const {
  if (classIndex <= 0 || classIndex >= Classes()) return 0;
  return codes_[static_cast<size_t>(classIndex)];
}

std::vector<DecodedChar> GreedyDecode(const float* probabilities, int frames, int classes,
                                      const Dictionary& dictionary) {
  if (classes != dictionary.Classes())
    throw std::invalid_argument("the model has " + std::to_string(classes) +
                                " classes, the character list " +
                                std::to_string(dictionary.Classes()));
  std::vector<DecodedChar> out;
  std::vector<bool> beatsBlankOnce;  // a character of `out` won some frame from the blank
  int previous = 0;
  int frameCount = 0;  // frames the current character won
  float bestFrame = -1;
  for (int f = 0; f < frames; ++f) {
    const float* row = probabilities + static_cast<size_t>(f) * static_cast<size_t>(classes);
    // A frame holds its likeliest character where that beats the blank, and also where the
    // blank is less likely than all the characters together and that character at least a
    // quarter likely: a character the model places in a single frame often shares the frame's
    // weight with a look-alike, and taking the blank there drops the character from a reading
    // that looks sure. Weight spread thinly over many characters is no character, and a space
    // must beat the blank (a gap inside a word often carries some), as must a letter, digit or
    // sign: these are narrow, and the frames between two of them often carry a look-alike. Such a frame after a frame of
    // the same character stays the blank that keeps a doubled character (88) two. Only a
    // character between two others is found this way: at the ends of a line such frames are a
    // logo or an icon.
    int best = FirstLargest(row, 1, classes);
    const bool beatsBlank = row[best] > row[0];
    if (!beatsBlank && (row[0] >= kBlankFrame || row[best] < kLoneFrame ||
                        !IsHanCode(dictionary.CodeOf(best)) || best == previous))
      best = 0;
    if (best == 0) {
      previous = 0;
      continue;
    }
    if (best != previous) {
      if (out.size() == 1 && !beatsBlankOnce.back()) {  // it would be the first
        out.pop_back();
        beatsBlankOnce.pop_back();
      }
      out.push_back({});
      beatsBlankOnce.push_back(false);
      out.back().code = dictionary.CodeOf(best);
      out.back().firstFrame = f;
      frameCount = 0;
      bestFrame = -1;
    }
    previous = best;
    if (beatsBlank) beatsBlankOnce.back() = true;
    DecodedChar& c = out.back();
    c.lastFrame = f;
    c.probability = (c.probability * static_cast<float>(frameCount) + row[best]) /
                    static_cast<float>(frameCount + 1);
    ++frameCount;
    if (row[best] > bestFrame) {
      // The candidates of the surest frame: the likeliest classes other than the blank.
      bestFrame = row[best];
      // One pass, keeping one more than that in order (the earlier class first on a tie):
      // the blank may be among them.
      std::array<int, kCandidates + 1> top{};
      const int n = std::min(kCandidates + 1, classes);
      int kept = 0;
      for (int k = 0; k < classes; ++k) {
#if CV_SIMD
        // Blocks without a value above the last kept are passed over whole.
        constexpr int kLanes = cv::v_float32::nlanes;
        while (kept == n && k + kLanes <= classes &&
               !cv::v_check_any(cv::vx_load(row + k) >
                                cv::vx_setall_f32(row[top[static_cast<size_t>(n - 1)]])))
          k += kLanes;
        if (k == classes) break;
#endif
        if (kept == n && row[k] <= row[top[static_cast<size_t>(n - 1)]]) continue;
        int at = kept < n ? kept++ : n - 1;
        for (; at > 0 && row[k] > row[top[static_cast<size_t>(at - 1)]]; --at)
          top[static_cast<size_t>(at)] = top[static_cast<size_t>(at - 1)];
        top[static_cast<size_t>(at)] = k;
      }
      c.candidateCount = 0;
      for (int k = 0; k < n && c.candidateCount < kCandidates; ++k) {
        if (top[static_cast<size_t>(k)] == 0) continue;
        c.candidates[static_cast<size_t>(c.candidateCount++)] = {
            dictionary.CodeOf(top[static_cast<size_t>(k)]), row[top[static_cast<size_t>(k)]]};
      }
    }
  }
  if (!out.empty() && !beatsBlankOnce.back()) out.pop_back();  // it would be the last
  return out;
}

float MeanProbability(const std::vector<DecodedChar>& reading) {
  if (reading.empty()) return 0;
  float sum = 0;
  for (const DecodedChar& c : reading) sum += c.probability;
  return sum / static_cast<float>(reading.size());
}

char32_t FoldFullWidth(char32_t code) {
  switch (code) {
    case U'\uFF08': return U'(';
    case U'\uFF09': return U')';
    case U'\uFF1A': return U':';
    case U'\uFF20': return U'@';
    default: return code;
  }
}

}  // namespace neuralocr
