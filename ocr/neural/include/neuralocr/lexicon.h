#pragma once
// A list of Chinese words, and the mending of a line model's reading with it: on a blurred line
// the model often ranks a look-alike above the right character (区城 for 区域, 总篮 for 总监),
// while the right one is among its candidates.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "neuralocr/ctc.h"
#include "neuralocr/line_reader.h"

namespace neuralocr {

class Lexicon {
 public:
  // The words of two to four characters, each a Han character of the Basic Multilingual Plane.
  static constexpr size_t kShortestWord = 2;
  static constexpr size_t kLongestWord = 4;
  // The words of the fields' own run longer (高级工程师, 副总经理): FieldWords keeps them, up to this.
  static constexpr size_t kLongestFieldWord = 6;

  Lexicon() = default;
  // Words from a text file with one word a line, the word first and anything after a space
  // ignored (a frequency list reads as is); lines holding anything but such a word are skipped.
  // Throws std::runtime_error naming the file when it can't be read or holds no word.
  static Lexicon Load(const std::filesystem::path& file);

  // Adds a word; false (and nothing added) when it isn't two to four Han characters.
  bool Add(const std::u32string& word);
  // Adds the words the regular expressions in `patterns` (UTF-8, such as a file of field rules)
  // spell out whole: every alternative, or a whole group or pattern, made of Han characters alone,
  // with `\s*` between them or not (in "(?:销\s*售\s*部|经\s*理)" 销售部 and 经理; not 有限公 in
  // "有\s*限\s*公(?:\s*司)?", nor a character class). Returns how many words it added; text that
  // is not UTF-8 adds none.
  int AddPatternWords(const std::string& patterns);
  // Adds the words of the patterns in `file`; throws std::runtime_error naming it when it can't
  // be read. Returns how many words it added.
  int AddPatternWordsOf(const std::filesystem::path& file);
  bool Contains(const char32_t* word, size_t length) const;
  // Whether the word came from field rules (AddPatternWords), whatever else added it too.
  bool IsFieldWord(const char32_t* word, size_t length) const;
  size_t Size() const { return words_.size(); }
  // The words the field rules spell out, in the order they came, up to kLongestFieldWord long.
  const std::vector<std::u32string>& FieldWords() const { return fieldWordList_; }

  // A field word with any Han characters inside, as a rule spells it (首席技术官, 首席执行官:
  // "首\s*席\s*(?:[\x{3400}-\x{9fff}]\s*){1,3}?官"): a head of two or more Han characters
  // starting an alternative, `least` to `most` Han characters of any kind, and a tail of Han
  // characters ending the alternative. AddPatternWords gathers them.
  struct Frame {
    std::u32string head;
    int least = 0;
    int most = 0;
    std::u32string tail;
  };
  const std::vector<Frame>& Frames() const { return frames_; }

 private:
  std::unordered_set<uint64_t> words_;  // the words' 16-bit codes, one after the other
  std::unordered_set<uint64_t> fieldWords_;  // those of them the field rules spell out
  std::vector<std::u32string> fieldWordList_;  // the same words
  std::vector<Frame> frames_;
};

// A character the model is surer of than this keeps its reading, unless it is below
// kMendableForALongWordBelow, forms no word, and a candidate forms a word of three or four (or
// below kMendableForAFieldWordBelow, and the word is one of the fields' own).
constexpr float kMendableBelow = 0.9f;
// On a blurred photograph a look-alike is sometimes read at 0.95 (区城经理 for 区域经理, 域 at
// 2 %); on clean cards no character that sure and in no word had a candidate forming a word of
// three or four.
constexpr float kMendableForALongWordBelow = 0.97f;
// Up to this, a character that forms no word may still take a candidate of at least
// kLeastLongWordCandidate that forms a word of three or four of the fields' own (区城经理 with 城
// at 0.98 and 域 at 2 %): a chance spelling of one of the few long words the field rules name is
// far rarer than a misread character of a title or a department.
constexpr float kMendableForAFieldWordBelow = 0.995f;
// The least probability of a candidate that may take a character's place.
constexpr float kLeastCandidate = 0.05f;
// A less likely candidate, down to this, may take it only for a word of three or four characters:
// on a blurred photograph the right character is often that far down (金居中心 with 融 at 1 %,
// 接行董事 with 执 at 2 %), while a word of two characters is found among so many candidates by
// chance.
constexpr float kLeastLongWordCandidate = 0.01f;
// An unsure character (below kMendableBelow) may take a candidate down to this where it spells a
// word of three or four characters of the fields' own: on a blurred photograph the title's first
// character is sometimes that far down (重事长 with 董 at 0.8 %), and a chance spelling of one of
// the few long words the field rules name is far rarer than of any word of the list.
constexpr float kLeastFieldWordCandidate = 0.005f;

// Unsure characters that change together to spell a word must, all together, be at least this
// likely against their reading (湖北省 for 商光名 is about 1 %; a chance word among the
// candidates of three or four characters is far less likely).
constexpr float kLeastJointLikelihood = 0.005f;
// How many such choices a line's mend spells out at most (a few ms): a line of noise, every
// character with many likely candidates, would otherwise take tens of milliseconds, while the
// most any line of our photographed cards needed was under 3 ms.
constexpr int kMostJointTries = 20000;

// The shortest run of Han characters, alone between other characters, that may become the field
// word it is one unsure character off: a shorter one is too often a name or another word (a
// name of three 能事长 for 董事长 stays, as does a title's head below the least candidate).
constexpr size_t kShortestFieldRun = 4;

// Mends `line`. First, in each window of four and then three Han characters of which two or more
// are below kMendableBelow and none is in a word that long, the unsure characters may take Han
// candidates of at least kLeastLongWordCandidate together: the likeliest choice that spells a
// word, at least kLeastJointLikelihood as likely as the reading, a character that changes being
// in no word longer than the window's length less two (at most kMostJointTries choices spelt out
// a line). Then left to right, and once more when that changed anything (a character mended
// further on may give one before it a longer word): a Han character below kMendableBelow (or
// kMendableForALongWordBelow, for a word of three or four where it forms none, or
// kMendableForAFieldWordBelow, for such a word of the fields' own), not mended yet, or an unsure
// Latin letter or digit between two Han characters (for a word of three or four alone),
// takes the one of its Han candidates of at least kLeastCandidate that forms the longest word of
// the lexicon with its neighbours (the Han characters next to it; the likelier candidate on a
// tie), when the character itself forms no word, or a shorter one than that word of three or four
// characters (金居中心: 居中 is a word, 金融中心 a longer one); a candidate of at least
// kLeastLongWordCandidate counts for the words of three or four characters alone, and, where the
// character forms no word, for a word the field rules spell out, which then comes before any
// other word as long. Last, a run of Han characters that a frame of the field rules spells, but
// for one or two unsure characters of its head or of its tail (not both), each having the right
// one among its candidates at kLeastLongWordCandidate or more, takes them (首席技术宫 for
// 首席技术官); the tail must end the run. A candidate taken becomes the character, with its
// probability. Last of all, a run of kShortestFieldRun to Lexicon::kLongestFieldWord Han
// characters between other characters or the line's ends, no word itself, that differs in one
// character below kMendableBelow (mended or not), or surer but with the word's character among
// its candidates, from one word of the fields' own and from no
// other, becomes that word: the character takes its candidate, or, where the model has none,
// comes first among them at no more than kLeastFieldWordCandidate. Returns how many characters
// differ from the reading.
int MendWithLexicon(std::vector<LineChar>& line, const Lexicon& lexicon);

// A bar between two words (执行董事 | 技术中心, a title and its department) is often read as an
// exclamation mark, which a card never sets between two Han characters: such an unsure one ("!" or
// "！", below kMendableBelow) takes its likeliest bar candidate (丨, |, ｜, ∣) of at least
// kLeastCandidate, with its probability. Returns how many it changed.
int MendBarsBetweenWords(std::vector<LineChar>& line);

}  // namespace neuralocr
