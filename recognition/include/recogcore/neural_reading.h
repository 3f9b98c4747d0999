#pragma once
// A second reading of an unsure Latin line by the neural line model, and the rule that decides
// which of the two readings a photographed card's line keeps. The model reads blurred letters
// well but runs the words of a Latin line together; its word spaces come back from the English
// engine's reading of the same line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lexcore/lexcore.h"
#include "secondpass/secondpass.h"

namespace recog {

// A character of the neural model's reading of a zone: the columns its frames cover (relative to
// the zone's left edge, right exclusive) and how sure the model was of it (0-1).
struct NeuralChar {
  wchar_t code = 0;
  int32_t left = 0;
  int32_t right = 0;
  float probability = 0;
};

// The neural reading of a zone whose left edge is at page column `zoneLeft`, from the page
// engine's records of that zone read with region language kLanguageLineModel (`count` of them):
// a line break opens the line, each character's columns are those of its box, a space before a
// character comes in as a character of its own (over the columns between the two beside it), and its probability is the one its score
// (100 minus a hundred times the probability, whole numbers) was made from, to the nearest half
// hundredth. Nothing when the records hold more than one line.
std::vector<NeuralChar> NeuralCharsFromRecords(const CharResult* records, int32_t count,
                                               int32_t zoneLeft);

// The English engine's score from which a letter counts as unsure (0 sure, 100 unsure).
constexpr int kUnsureLetterScore = 30;
// The score from which a letter of an e-mail or web address counts as unsure: no word list
// checks an address, and the engine reads a blurred one with less doubt than a word ("i" for
// "l").
constexpr int kUnsureAddressScore = 20;

// The neural reading's characters with its words parted where the model read a space and where
// the middle of a word gap of the engine's reading of the same zone lies between two characters'
// middles (`text`, whose spaces the engine boxes by their gap; `rects` holds one box per
// character of `text`, relative to the zone): the model runs the words of a Latin line together
// now and then. One space at most between two characters.
std::wstring SpacedNeuralText(const std::vector<NeuralChar>& neural, const std::wstring& text,
                              const LetterRect* rects);

// Whether a lower-case host name is well-formed: two dot-separated parts at least, none empty or
// starting or ending in '-', of letters, digits and '-' (with `accented`, accented Latin letters
// too), the last of two letters or more only, and a first part starting "ww" is "www" ("wwvw."
// is a misreading).
bool WellFormedHost(const std::wstring& host, bool accented);

// Splits a lower-case address without spaces into its host and path: an e-mail address (`mail`)
// into the name before its first '@' and the host after it (the path stays empty); a web address
// loses an opening "http://" or "https://", its host ends before the first '/', which opens the
// path. False where an e-mail address has no '@', or its name is empty, starts or ends in '.', or
// holds other than letters a-z, digits and the marks `nameMarks` lists. The host is not checked
// here (WellFormedHost).
bool SplitNetAddress(const std::wstring& address, bool mail, const wchar_t* nameMarks,
                     std::wstring* host, std::wstring* path);

// Whether a word (a label's colon aside: "E:", "Web:") has an e-mail or web address's form (an
// at sign, an opening "www" or "http", or a dot before two letters or more at its end) but is no
// whole address of plain letters, digits and . _ - ("anta+-tech.com", "info@acme,com").
bool MalformedNetAddressWord(const std::wstring& word);

// Whether a word (a label's colon aside) has an e-mail or web address's form, as above.
bool NetAddressWord(const std::wstring& word);

// The vocabulary word (see NeuralReplacement) of eight letters or more a word of seven or more
// plain letters (marks at its ends aside) is one letter off, in the word's case and with its
// marks: a word the one reader of a line misread ("Adninistration", "Managemen"). Nothing where
// the word is itself one, is off by more, or another vocabulary word lies within two letters of
// it (nor where it is longer than the vocabulary word). The vocabulary holds the forms of its
// words a card may hold in their place ("Operation", "Managers"), and the English word list
// holds too many misreadings ("Managemen") to have a say.
std::wstring VocabularyWordOneOff(const std::wstring& word);

// A line reading with a box for each of its characters (relative to the zone).
struct LineReading {
  std::wstring text;
  std::vector<LetterRect> rects;
};

// Whether the English word list holds a word.
using KnownWordTest = std::function<bool(const std::wstring&)>;

// Whether a word (marks at its ends aside) is one letter off a word of the card's vocabulary of
// five letters or more (see NeuralReplacement), or two off one of eight or more, and no word of
// it itself ("Adninistration", "Managemen"): a line holding one is worth the model's reading,
// however sure the engine was.
bool NearVocabularyWord(const std::wstring& word);

// The engine's reading of one line (`text`, a box and a score a character) with the words it was
// unsure of taken from the neural reading where that is the better one; nothing where the whole
// engine reading stands (a line of two, or no word changed). Each engine word answers for the
// neural characters whose middles lie between the middles of its gaps to the words beside it (a
// word the model reads nothing in, or reads as two, stays as it is); where a gap has no width
// (its box follows a letter whose box the engine got wrong) the words pair up in order instead,
// spaced as above, when the two readings have as many; else by position over the gaps with
// width, the words beside a gap with none standing. A word the engine holds an unsure letter
// of and whose neural word is Latin text, no shorter, differing by at most one change (two in
// words of six or more letters) takes those of the changes that are a letter the model is sure
// of read in the engine's place or added; never a letter left out, an accented letter's plain
// form, nor a lone digit for a letter in a word of letters (but after a plus, which opens a
// number) or a letter for a digit in a number, nor at the line's end a letter added after the
// last or read in place of a last letter. An added letter need be less sure where the engine's
// box beside it holds its columns and is wider than the word's letters (two letters boxed as
// one). The letters kept keep the engine's boxes; an added letter is boxed by the gap it fills. An unsure number (digits and the signs between them)
// takes the model's whole where that is a number too, with no fewer digits, each of them sure,
// at most a third of the engine's characters (two at least) away; boxed as below.
// With `known`, an engine word the list lacks, sure or not, takes the model's whole where the list
// holds that, a word of plain letters at most two changes away (a third of the letters in longer
// words), unless the engine's word holds an accented letter; its letters are boxed by the
// model's columns and the engine word's rows. An engine word of plain letters (and hyphens
// between them) the list holds takes no changes that make a word the list lacks. With or without
// the list, an engine word, sure or not, takes the model's whole, boxed so, where that is an
// address word (a street type, a part of a building, a compass point, a legal form, a country, a
// large city: the list holds many misreadings of them, "Reed", "Chine", "itd") the engine's is
// not, no shorter, as near as above and each of its characters at least 0.5 likely, at the
// line's end too.
// Before those, an engine word of plain letters (marks at its ends aside) that is no word of the
// card's vocabulary (address words as above, and the words of titles, departments and company
// names: "Manager", "Officer", "Purchasing", "Holdings") and that the engine doubted (an unsure
// letter, a word `known` lacks, or one near a vocabulary word: NearVocabularyWord) takes the
// vocabulary word both readings stand near: one reads
// it exactly, or one letter off where it has five letters or more (or both one letter off), the
// other at most two changes off (half its letters in words of six or more); no shorter than the
// engine's word, no other vocabulary word as near. It takes the model's marks at its ends and the
// engine word's case; its characters are boxed by the model's columns and the engine word's rows
// where the model read it so, else share the engine word's box.
// An engine word holding an e-mail or web address (after its label, which stays as the engine
// read it) takes the model's address whole, boxed so, where the model's is a whole address of
// plain letters, digits and . _ - and the engine's is not, or both are and the engine was unsure
// (kUnsureAddressScore) of a letter where they differ; the model sure (0.75) of each character
// it reads otherwise, no more than half its characters away, each at least 0.4 likely, no
// shorter than a whole engine address (one character shorter at most than a malformed one, and
// no letter or digit of it left out or read as a sign), the engine's accented letters kept, and a top-level name
// that differs from the engine's a common one where the engine's is not ("cos" and "com"), at
// the line's end too.
std::optional<LineReading> NeuralReplacement(const std::wstring& text, const LetterRect* rects,
                                             const uint8_t* scores,
                                             const std::vector<NeuralChar>& neural,
                                             const KnownWordTest& known = {});

// A photographed line that ends in a telephone, mobile or fax number (seven digits or more, a
// label or a mark before it), with the model's digits where it reads that number too (after a
// label of its own at most), sure (0.9) of each digit, and the two disagree: the model runs a
// number's groups together, so no word of its reading pairs with the engine's. Where both read
// as many digits, the model's stand in the engine's places (a letter the engine read for a digit
// counts as one), where they differ in a third of them at most; where the model reads one or two
// fewer and `engineUnsure` (the engine was unsure of a digit of the line), the engine's extra
// digits go where the rest are the model's in order and none of them is like a digit beside it
// (the model may run two like digits into one). The engine's label, spacing and signs stay, and
// its boxes. Nothing where the line stays as it is.
std::optional<LineReading> NeuralLineNumber(const LineReading& line,
                                            const std::vector<NeuralChar>& neural,
                                            bool engineUnsure);

}  // namespace recog
