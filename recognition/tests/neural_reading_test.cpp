#include "recogcore/neural_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cwctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace recog;

namespace {

// Character slots 12 pixels wide: the engine's letter in slot i is boxed [12i, 12i + 10), a space
// by the gap it spans.
constexpr int kSlot = 12;

struct EngineReading {
  std::wstring text;
  std::vector<LetterRect> rects;
  std::vector<uint8_t> scores;
};

// The engine's reading of `text`, laid out one slot a character, each word scored alike: the
// word's score from `wordScores` (in word order; 0 for words past its end).
EngineReading Engine(const std::wstring& text, const std::vector<int>& wordScores) {
  EngineReading r{text, {}, {}};
  size_t word = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int x = static_cast<int>(i) * kSlot;
    if (text[i] == L' ') {
      r.rects.push_back({x - 2, 0, x + kSlot, 20});
      r.scores.push_back(0);
      ++word;
      continue;
    }
    r.rects.push_back({x, 0, x + 10, 20});
    r.scores.push_back(static_cast<uint8_t>(word < wordScores.size() ? wordScores[word] : 0));
  }
  return r;
}

// The model's reading laid out on the same slots: character i of `layout` at slot i ('_' a space
// the model read, ' ' a slot it read nothing in), `sure` likely each, except those at the
// positions `unsureAt` lists, which are `unsure` likely.
std::vector<NeuralChar> Neural(const std::wstring& layout, float sure = 0.97f,
                               const std::vector<size_t>& unsureAt = {}, float unsure = 0.6f) {
  std::vector<NeuralChar> out;
  for (size_t i = 0; i < layout.size(); ++i) {
    if (layout[i] == L' ') continue;
    const int x = static_cast<int>(i) * kSlot;
    float p = sure;
    for (size_t u : unsureAt)
      if (u == i) p = unsure;
    out.push_back({layout[i] == L'_' ? L' ' : layout[i], x + 2, x + 8, p});
  }
  return out;
}

// Checks a case's reading: none where `expected` is nullptr, else that text with a box for each
// of its characters.
void ExpectLine(const std::optional<LineReading>& got, const wchar_t* expected,
                std::ptrdiff_t caseIndex) {
  if (expected == nullptr) {
    EXPECT_FALSE(got.has_value()) << "case " << caseIndex;
    return;
  }
  ASSERT_TRUE(got.has_value()) << "case " << caseIndex;
  EXPECT_EQ(got->text, expected) << "case " << caseIndex;
  EXPECT_EQ(got->rects.size(), got->text.size()) << "case " << caseIndex;
}

TEST(NeuralReading, WordsArePartedAtTheEnginesGapsAndTheModelsSpaces) {
  struct Case {
    const wchar_t* engine;
    const wchar_t* layout;
    const wchar_t* spaced;
  } cases[] = {
      // The model read no spaces; the engine's gaps part its words.
      {L"Anna Lee Smith", L"Anna Lee Smith", L"Anna Lee Smith"},
      // A space the model read itself parts words the engine read as one.
      {L"Salesoffice", L"Sales_office", L"Sales office"},
      // One space at most, also where both read one.
      {L"Ms Lee", L"Ms_Lee", L"Ms Lee"},
  };
  for (const Case& c : cases) {
    const EngineReading e = Engine(c.engine, {});
    EXPECT_EQ(SpacedNeuralText(Neural(c.layout), e.text, e.rects.data()), c.spaced) << c.engine;
  }
}

TEST(NeuralReading, AGapTheEngineBoxedWithoutWidthPartsNothing) {
  // A letter whose box the engine got wrong reaches far right; the space after it is boxed from
  // that letter's right edge to its own, an empty box.
  EngineReading e = Engine(L"Ann Lee", {});
  e.rects[2].right = 200;
  e.rects[3] = {200, 0, 200, 20};
  EXPECT_EQ(SpacedNeuralText(Neural(L"AnnLee"), e.text, e.rects.data()), L"AnnLee");

  // The model runs the two words beside such a gap together, so the readings have not as many
  // words: the words the other gaps part still take the model's reading; the two beside it stand.
  EngineReading g = Engine(L"Globa! Foundcr &CEO/", {45, 45, 45});
  g.rects[14] = {g.rects[13].right, 0, g.rects[13].right, 20};
  const auto got =
      NeuralReplacement(g.text, g.rects.data(), g.scores.data(), Neural(L"Global_Founder &CEO/"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->text, L"Global Foundcr &CEO/");
  EXPECT_EQ(got->rects.size(), got->text.size());
}

// The engine's reading of a line (one slot a character, each word's score), the model's (laid
// out on the same slots), and the reading the line should end with.
struct WordCase {
  const wchar_t* engine;
  std::vector<int> wordScores;
  const wchar_t* layout;
  std::vector<size_t> unsureAt;  // the model's unsure characters (layout positions)
  const wchar_t* expected;       // nullptr: the engine's reading stands
  float unsure = 0.6f;           // how likely the model's unsure characters are
};

TEST(NeuralReading, UnsureWordsTakeTheModelsReadingWhereItIsBetter) {
  const WordCase cases[] = {
      // A letter the engine was unsure of, read surely by the model.
      {L"750 Commonweaith Avenue",
       {0, 49, 0},
       L"750 Commonwealth Avenue",
       {},
       L"750 Commonwealth Avenue"},
      // The model read the spaces too.
      {L"750 Commonweaith Avenue",
       {0, 49, 0},
       L"750_Commonwealth_Avenue",
       {},
       L"750 Commonwealth Avenue"},
      // A letter the engine dropped, added by the model.
      {L"Zimmeman", {45}, L"Zimmerman", {}, L"Zimmerman"},
      // A digit in a number.
      {L"+1-212-863-767?", {51}, L"+1-212-883-7677", {}, L"+1-212-883-7677"},
      // A number the engine lost a digit of and read two as one, the model sure of each digit:
      // the model's whole; not where it is unsure of a digit, reads fewer, or the engine was sure.
      {L"+1-415-11-357", {100}, L"+1-415-331-3657", {}, L"+1-415-331-3657"},
      {L"+1-415-11-357", {100}, L"+1-415-331-3657", {7}, nullptr},
      {L"+1-415-331-3657", {100}, L"+1-415-31-357", {}, nullptr},
      {L"+1-415-11-357", {10}, L"+1-415-331-3657", {}, nullptr},
      // A plus opens a number: a digit read after it fits.
      {L"+I 3035420173", {53, 0}, L"+1_3035420173", {}, L"+1 3035420173"},
      // A mark before the line the model reads nothing at stays; the words after it pair up.
      {L"\u00ae isabel.thornton\u00aerivertoniegal.com",
       {59, 40},
       L"  isabel.thornton@rivertonlegal.com",
       {},
       L"\u00ae isabel.thornton@rivertonlegal.com"},
      // A word the model reads as two stays as the engine read it.
      {L"Salesoffice", {50}, L"Sales_offlce", {}, nullptr},
      // Only the unsure word changes: the sure one stays as the engine read it.
      {L"Dunmare Hcuse", {32, 10}, L"Dunmore House", {}, L"Dunmore Hcuse"},
      // Of two changes, the one the model is sure of is taken, the other leaves the engine's.
      {L"Hauptsira\u00dfe 417", {98, 0}, L"HauptstraBe 417", {9}, L"Hauptstra\u00dfe 417"},
      // A word the model reads shorter: the letters beside the loss would pair up wrongly.
      {L"tegai Counsel", {14, 48}, L"Legal Counsn", {}, nullptr},
      // An accented letter the model reads plain keeps its accent; a misread one is mended.
      {L"Pe\u00f1a", {60}, L"Pena", {}, nullptr},
      {L"Lt\u00eb.", {60}, L"Ltd.", {}, L"Ltd."},
      // The engine was sure of the word.
      {L"Commonweaith", {20}, L"Commonwealth", {}, nullptr},
      // The model is unsure of its letter.
      {L"Dunmare", {60}, L"Dunmore", {4}, nullptr},
      // Three changes in a long word, two in a short one.
      {L"Commonweaith", {49}, L"Cammanwealth", {}, nullptr},
      {L"Lee", {49}, L"Lia", {}, nullptr},
      // The model leaves out a thin letter, or a number's plus.
      {L"kingsley.io", {68}, L"kingsey.io", {}, nullptr},
      {L"+44 1240", {35, 0}, L" 44 1240", {}, nullptr},
      // A lone digit for a letter in a word of letters, a letter for a digit in a number.
      {L"I. R. Thornton", {32, 0, 0}, L"1. R. Thornton", {}, nullptr},
      {L"Sth Road", {40, 0}, L"9th Road", {}, nullptr},
      {L"&", {94}, L"4", {}, nullptr},
      // At the line's end the model adds a letter or reads another one where its frames run
      // out; a sign there it may read as a digit (above). A word before the last still changes,
      // and a last word both readers read one letter off a word of the vocabulary is that word.
      {L"Sales Manager", {0, 45}, L"Sales Managert", {}, nullptr},
      {L"sales@acme.com", {45}, L"sales@acme.cor", {}, nullptr},
      {L"Regionai Managet", {40, 40}, L"Regional Managex", {}, L"Regional Manager"},
      // Not Latin text, or not as many words.
      {L"Uniad Kingdom", {75, 0}, L"Uni德 Kingdom", {}, nullptr},
      {L"Ms Anna Lee", {60, 0, 0}, L"   Anna Lee", {}, nullptr},
  };
  for (const WordCase& c : cases) {
    const EngineReading e = Engine(c.engine, c.wordScores);
    ExpectLine(NeuralReplacement(e.text, e.rects.data(), e.scores.data(),
                                 Neural(c.layout, 0.97f, c.unsureAt)),
               c.expected, &c - cases);
  }
}

TEST(NeuralReading, AWordTheListLacksTakesTheModelsWordTheListHolds) {
  // The word list: these words in any case.
  const std::vector<std::wstring> list = {L"suite", L"chengdu",   L"china",    L"sweet",
                                          L"pena",  L"directors", L"director", L"read",
                                          L"road",  L"e-mail"};
  const KnownWordTest known = [&](const std::wstring& word) {
    std::wstring lower;
    for (wchar_t c : word)
      if (c != L',') lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return std::find(list.begin(), list.end(), lower) != list.end();
  };
  const WordCase cases[] = {
      // Two changes in a short word; one of them a letter the model is unsure of.
      {L"Suke", {45}, L"Suite", {}, L"Suite"},
      {L"Chengia, China", {45, 0}, L"Chengdu, China", {6}, L"Chengdu, China"},
      // The engine's word is in the list, or the model's is not.
      {L"Sweet", {45}, L"Suite", {}, nullptr},
      {L"Chenj", {45}, L"Chengo", {}, nullptr},
      // Too far apart, digits in the model's word, an accent the model's word would lose.
      {L"Sxoep", {45}, L"Sweet", {}, nullptr},
      {L"Suke", {45}, L"Su1te", {}, nullptr},
      {L"Pe\u00f1a", {60}, L"Pena", {}, nullptr},
      // The engine was sure of the word: the list's doubt is enough.
      {L"Suke", {10}, L"Suite", {}, L"Suite"},
      // An unsure word the list holds keeps its letters where the model's would make one the
      // list lacks; it takes them where they make another word the list holds.
      {L"Director,", {45}, L"Dinector,", {}, nullptr},
      {L"E-mail", {45}, L"E-mall", {}, nullptr},
      {L"Read", {45}, L"Road", {}, L"Road"},
  };
  for (const WordCase& c : cases) {
    const EngineReading e = Engine(c.engine, c.wordScores);
    const auto got = NeuralReplacement(e.text, e.rects.data(), e.scores.data(),
                                       Neural(c.layout, 0.97f, c.unsureAt), known);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << "case " << (&c - cases);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << "case " << (&c - cases);
    EXPECT_EQ(got->text, c.expected);
    ASSERT_EQ(got->rects.size(), got->text.size());
  }
  // The model's letters are boxed by their own columns and the engine word's rows.
  const EngineReading e = Engine(L"Suke", {45});
  const auto got =
      NeuralReplacement(e.text, e.rects.data(), e.scores.data(), Neural(L"Suite"), known);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->rects[4].left, 4 * kSlot + 2);
  EXPECT_EQ(got->rects[4].right, 4 * kSlot + 8);
  EXPECT_EQ(got->rects[4].bottom, 20);
}

// The word list holds many misreadings of address words as words of their own: an address word
// the model reads stands over the engine's word, sure or not, listed or not, where the model is
// at least fairly sure of each of its characters.
TEST(NeuralReading, AnAddressWordTheModelReadsStandsOverTheEnginesWord) {
  const KnownWordTest known = [](const std::wstring&) { return true; };
  const WordCase cases[] = {
      // A word of two letters, two changes in a short word, the engine sure; a mark at the word's
      // end; at the line's end.
      {L"Ne. 339 Fest Nanjing Reed.", {10, 0, 10, 0, 10}, L"No. 339 East Nanjing Road.", {},
       L"No. 339 East Nanjing Road."},
      {L"Suzhou, Chine", {0, 10}, L"Suzhou, China", {}, L"Suzhou, China"},
      {L"Media Co, itd", {0, 0, 10}, L"Media Co, Ltd", {}, L"Media Co, Ltd"},
      {L"Dunmare Piace", {32, 10}, L"Dunmore Place", {}, L"Dunmore Place"},
      // A letter of the model's fairly sure (0.6), or unsure (0.4); a shorter word; one as far
      // off as three changes.
      {L"Science Perk", {0, 10}, L"Science Park", {9}, L"Science Park"},
      {L"Science Perk", {0, 10}, L"Science Park", {9}, nullptr, 0.4f},
      {L"Towers", {10}, L"Tower", {}, nullptr},
      {L"Fesi", {10}, L"East", {}, nullptr},
      // The engine's word is an address word itself, or the model's is none.
      {L"Street", {45}, L"Streel", {}, nullptr},
      {L"West", {10}, L"East", {}, nullptr},
      {L"Reed", {10}, L"Reid", {}, nullptr},
  };
  for (const WordCase& c : cases) {
    const EngineReading e = Engine(c.engine, c.wordScores);
    const std::wstring expected = c.expected ? c.expected : L"(the engine's)";
    for (const KnownWordTest& list : {known, KnownWordTest{}}) {
      const auto got = NeuralReplacement(e.text, e.rects.data(), e.scores.data(),
                                         Neural(c.layout, 0.97f, c.unsureAt, c.unsure), list);
      EXPECT_EQ(got ? got->text : L"(the engine's)", expected) << "case " << (&c - cases);
      if (got) {
        EXPECT_EQ(got->rects.size(), got->text.size());
      }
    }
  }
}

// A word of the card's vocabulary (titles, departments, company forms, address words) takes the
// place of an engine word of none the engine doubted where both readings stand near it, each
// reader missing other letters of it; the model's marks at its ends and the engine's case.
TEST(NeuralReading, AVocabularyWordBothReadingsStandNearTakesTheEnginesWordsPlace) {
  const WordCase cases[] = {
      // The model one letter off, the engine two; the engine one off, the model two; the model
      // exact and the engine far off; both one letter off a word of three.
      {L"Regions! Manager", {40, 0}, L"Regionat Manager", {}, L"Regional Manager"},
      {L"Chief Olficer", {0, 40}, L"Chief Oticer", {}, L"Chief Officer"},
      {L"Regent", {40}, L"Regional", {}, L"Regional"},
      {L"Merage", {40}, L"Manage", {}, L"Manager"},
      {L"Co., Lid", {0, 40}, L"Co., Lid.", {}, L"Co., Ltd."},
      {L"Suke", {45}, L"Sulte", {}, L"Suite"},
      {L"Dreetars", {45}, L"Directors", {}, L"Directors"},
      {L"Bewgng", {40}, L"Beiing", {}, L"Beijing"},
      // Marks that differ at the word's end; capitals all through.
      {L"Nanjing Reed.", {0, 40}, L"Nanjing Road,", {}, L"Nanjing Road,"},
      {L"REGIONS! MANAGER", {40, 0}, L"REGIONAT MANAGER", {}, L"REGIONAL MANAGER"},
      // Neither reads it within a letter, a short word the engine reads two off, or a word
      // shorter than the engine's.
      {L"Manaqes", {40}, L"Monaqes", {1}, nullptr},
      {L"Co., Ud", {0, 40}, L"Co., Utd", {6}, nullptr},
      {L"Towers", {40}, L"Tower", {}, nullptr},
  };
  const KnownWordTest known = [](const std::wstring&) { return false; };
  for (const WordCase& c : cases) {
    const EngineReading e = Engine(c.engine, c.wordScores);
    const auto got = NeuralReplacement(e.text, e.rects.data(), e.scores.data(),
                                       Neural(c.layout, 0.97f, c.unsureAt), known);
    EXPECT_EQ(got ? got->text : L"(the engine's)", c.expected ? c.expected : L"(the engine's)")
        << "case " << (&c - cases);
    if (got) {
      EXPECT_EQ(got->rects.size(), got->text.size());
    }
  }
  // A word the engine was sure of and the list holds stands, unless it is near a vocabulary
  // word itself (the list holds misreadings of them: "Regions" for "Regional").
  const KnownWordTest all = [](const std::wstring&) { return true; };
  const EngineReading e = Engine(L"Regent Street", {0, 0});
  EXPECT_FALSE(
      NeuralReplacement(e.text, e.rects.data(), e.scores.data(), Neural(L"Regional"), all));
  const EngineReading near = Engine(L"Regions! Manager", {0, 0});
  const auto got = NeuralReplacement(near.text, near.rects.data(), near.scores.data(),
                                     Neural(L"Regionat Manager"), all);
  EXPECT_EQ(got ? got->text : L"(the engine's)", L"Regional Manager");
}

TEST(NeuralReading, WordsNearAVocabularyWord) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"Adninistration", true},
      {L"Managemen", true},
      {L"(Olficer,", true},
      {L"Ditector", true},
      {L"Purcasing", true},
      // A vocabulary word itself, one too short or too far off, not plain letters.
      {L"Manager", false},
      {L"Lid", false},
      {L"Mamagenen", false},
      {L"Off1cer", false},
      {L"Zhang", false},
  };
  for (const auto& [word, near] : cases) EXPECT_EQ(NearVocabularyWord(word), near) << word;
}

// The one reader's word a letter off a long vocabulary word: that word, in its case, with its
// marks; nothing where it is off by more, short, a vocabulary word, or near two words.
TEST(NeuralReading, AWordALetterOffALongVocabularyWord) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"Adninistration", L"Administration"},
      {L"Managemen", L"Management"},
      {L"(PURCASING)", L"(PURCHASING)"},
      {L"Distict,", L"District,"},
      {L"Managernent", L""},
      {L"Offlcer", L""},
      {L"Operation", L""},
      {L"Directon", L""},  // "Director" and "Directors" both near
  };
  for (const auto& [word, expected] : cases)
    EXPECT_EQ(VocabularyWordOneOff(word), expected) << word;
}

// An e-mail or web address is one word no list checks: the model's reading of it stands whole
// where it is a whole address and the engine's is not, or the engine was unsure where the two
// differ; a label before it stays as the engine read it.
TEST(NeuralReading, TheModelsWholeAddressStandsOverTheEnginesAddress) {
  const WordCase cases[] = {
      // More changes than the letter-by-letter rule takes; a top-level name at the line's end.
      {L"foxhaligalager@fgart.com", {45}, L"foxhallgallagher@fgart.com", {},
       L"foxhallgallagher@fgart.com"},
      {L"www.crawfordandsons.cos", {45}, L"www.crawfordandsons.com", {}, L"www.crawfordandsons.com"},
      // An address is in doubt from a lower score than a word; not where the model is unsure of
      // a character it reads otherwise.
      {L"o foxhaligallagher.com", {58, 25}, L"  foxhallgallagher.com", {}, L"o foxhallgallagher.com"},
      {L"o foxhaligallagher.com", {58, 25}, L"  foxhallgallagher.com", {8}, nullptr},
      // A character the model reads as the engine did need only be fairly likely (0.45).
      {L"E. choe@parkway.io", {0, 23}, L"E._chloe@parkway.io", {11}, L"E. chloe@parkway.io", 0.45f},
      // A malformed address takes the model's, sure or not; the label stays, in its own word or
      // in the address's, also where the model reads it otherwise.
      {L"Web: www.anta+-tech.com", {0, 10}, L"Web:_www.antai-tech.com", {}, L"Web: www.antai-tech.com"},
      {L"E:sales@antai,com", {10}, L"F:sales@antai.com", {}, L"E:sales@antai.com"},
      {L"anta+-tech.com", {10}, L"antai-tech.com", {}, L"antai-tech.com"},
      // The model unsure of a character, its reading malformed too, or far off.
      {L"www.anta+-tech.com", {10}, L"www.antai-tech.com", {8}, nullptr, 0.4f},
      {L"www.anta+-tech.com", {10}, L"www.antai-tech,com", {}, nullptr},
      {L"aisha@pptcom", {10}, L"aisha@pp.com", {}, nullptr},
      {L"info@acme,com", {10}, L"hello@zenith.com", {}, nullptr},
      // Two whole addresses: the engine sure of the letters that differ; the model's shorter; a
      // top-level name the model reads less common than the engine's.
      {L"www.huitong.com", {10}, L"www.huitang.com", {}, nullptr},
      {L"sales@kingsley.io", {68}, L"sales@kingsey.io", {}, nullptr},
      {L"sales@acme.com", {45}, L"sales@acme.con", {}, nullptr},
      // The model reads an accented letter plain.
      {L"luis@s\u00e1nchez.de", {45}, L"luis@sanchez.de", {}, nullptr},
  };
  for (const WordCase& c : cases) {
    const EngineReading e = Engine(c.engine, c.wordScores);
    const auto got = NeuralReplacement(e.text, e.rects.data(), e.scores.data(),
                                       Neural(c.layout, 0.97f, c.unsureAt, c.unsure));
    EXPECT_EQ(got ? got->text : L"(the engine's)", c.expected ? c.expected : L"(the engine's)")
        << "case " << (&c - cases);
    if (got) {
      EXPECT_EQ(got->rects.size(), got->text.size());
    }
  }
  // The label keeps the engine's boxes; the address takes the model's columns.
  const EngineReading e = Engine(L"E:sales@antai,com", {10});
  const auto got = NeuralReplacement(e.text, e.rects.data(), e.scores.data(), Neural(L"F:sales@antai.com"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->rects[0].left, 0);
  EXPECT_EQ(got->rects[13].left, 13 * kSlot + 2);
}

// A malformed address is read again by the model even where the engine was sure of it.
TEST(NeuralReading, MalformedAddressWords) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"anta+-tech.com", true}, {L"E:info@acme,com", true}, {L"www,acme.com", true},
      {L"www.acme.com", false},  {L"Web:www.acme.com", false}, {L"http://acme.de/en", false},
      {L"Co.,Ltd", false},       {L"Ltd.", false},           {L"St.Johns", false},
  };
  for (const auto& [word, malformed] : cases) EXPECT_EQ(MalformedNetAddressWord(word), malformed) << word;
}

TEST(NeuralReading, KeptLettersKeepTheEnginesBoxesAndAnAddedOneFillsItsGap) {
  EngineReading e = Engine(L"Zimmeman", {45});
  // The engine's letters as it boxed them, with room between e and m for the dropped letter.
  for (size_t i = 5; i < e.rects.size(); ++i) {
    e.rects[i].left += 8;
    e.rects[i].right += 8;
  }
  const auto got = NeuralReplacement(e.text, e.rects.data(), e.scores.data(), Neural(L"Zimmerman"));
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->text, L"Zimmerman");
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(got->rects[i].left, e.rects[i].left) << i;
  EXPECT_EQ(got->rects[5].left, e.rects[4].right);
  EXPECT_EQ(got->rects[5].right, e.rects[5].left);
  for (size_t i = 6; i < 9; ++i) EXPECT_EQ(got->rects[i].left, e.rects[i - 1].left) << i;
}

// An added letter the model is not sure of is taken where the engine boxed it together with the
// letter beside it: that box holds its columns and is wider than the word's letters are.
TEST(NeuralReading, AnUnsureAddedLetterStandsInAWideBoxBesideIt) {
  struct Case {
    int widened;  // the engine letter whose box reaches 14 columns further right; -1 none
    const wchar_t* expected;
  } const cases[] = {
      {11, L"Schillerplatz"},  // the z boxed with the t before it
      {-1, nullptr},           // every box as wide as the others
      {0, nullptr},            // a wide box, but not beside the added letter
  };
  for (const Case& c : cases) {
    EngineReading e = Engine(L"Schillerplaz", {45});
    if (c.widened >= 0) e.rects[static_cast<size_t>(c.widened)].right += 14;
    // The model's t (slot 11, columns 134-140) is 0.6 likely.
    const auto got = NeuralReplacement(e.text, e.rects.data(), e.scores.data(),
                                       Neural(L"Schillerplatz", 0.97f, {11}));
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.widened;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.widened;
    EXPECT_EQ(got->text, c.expected);
  }
}

TEST(NeuralReading, ALineOfTwoOrAnAllSureLineStands) {
  const EngineReading two = Engine(L"London\nUniad", {75, 75});
  EXPECT_FALSE(NeuralReplacement(two.text, two.rects.data(), two.scores.data(),
                                 Neural(L"London United")).has_value());
  const EngineReading same = Engine(L"Anna Lee", {60, 60});
  EXPECT_FALSE(NeuralReplacement(same.text, same.rects.data(), same.scores.data(),
                                 Neural(L"Anna Lee")).has_value());
}

// A photographed number line the model reads with its groups run together: its digits are
// weighed against the engine's for the whole number. `layout` is the model's reading ('_' a
// space it read), `unsureAt` its characters under 0.9 likely; `expected` nullptr where the
// engine's reading stands.
TEST(NeuralReading, AWholeNumberTheModelReadsSurelyStandsOverTheEngines) {
  struct Case {
    const wchar_t* engine;
    bool engineUnsure;
    const wchar_t* layout;
    std::vector<size_t> unsureAt;
    const wchar_t* expected;
  } cases[] = {
      // As many digits: the model's in the engine's places, its spacing and label kept.
      {L"Cell 0439 370 654", false, L"Cell_0439570654", {}, L"Cell 0439 570 654"},
      {L"Fex 93 999 13 99", false, L"Fax939991393", {}, L"Fex 93 999 13 93"},
      {L"Ceil 0439 570 6S4", false, L"Cell_0439570654", {}, L"Ceil 0439 570 654"},
      // ... not where the model is unsure of a digit, or differs in more than a third of them.
      {L"Cell 0439 370 654", false, L"Cell_0439570654", {7}, nullptr},
      {L"T 0755 2613 1234", false, L"T075599887766", {}, nullptr},
      // One or two digits fewer, the engine unsure: its extra digits go ...
      {L"F +1-303-6905-90880", true, L"F+1-303-695-9880", {}, L"F +1-303-695-9880"},
      {L"T +1-415-808-08654", true, L"T+1-415-808-0854", {}, L"T +1-415-808-0854"},
      // ... but not where the engine was sure, where the model may have run two like digits
      // into one, or where the rest are not the model's digits in order.
      {L"F +1-303-6905-90880", false, L"F+1-303-695-9880", {}, nullptr},
      {L"+49 1590 0480918", true, L"+49159_0480918", {}, nullptr},
      {L"+1-303-0861-40800", true, L"+1-303-661-4860", {}, nullptr},
      // The same digits, a number of fewer than seven, no number at the line's end, or a model
      // reading with a digit in its label: nothing changes.
      {L"Phone +61 2 0676 6931", true, L"Phone+61206766931", {}, nullptr},
      {L"Suite 1208", true, L"Suite 1209", {}, nullptr},
      {L"Tel 0755 2613 x12", true, L"Tel0755 2618 x12", {}, nullptr},
      {L"Tel 0755 2613 1234", true, L"T3l0755 2618 1234", {}, nullptr},
  };
  for (const Case& c : cases) {
    const EngineReading e = Engine(c.engine, {});
    ExpectLine(NeuralLineNumber(LineReading{e.text, e.rects},
                                Neural(c.layout, 0.97f, c.unsureAt, 0.8f), c.engineUnsure),
               c.expected, &c - cases);
  }
}

}  // namespace

// The line recogniser's records of a zone (its left edge at page column 100) as the neural
// reading: columns relative to the zone, a space of its own between the characters it parts,
// the probability the score was cut down from (100 - 100p, whole numbers) to within half a
// hundredth, and nothing for a reading of two lines.
TEST(NeuralCharsFromRecords, ColumnsSpacesAndProbabilities) {
  auto record = [](uint16_t code, int16_t left, int16_t right, int16_t spaces, uint8_t score) {
    CharResult r{};
    r.code = code;
    r.left = left;
    r.right = right;
    r.top = 10;
    r.bottom = 30;
    r.spaces = spaces;
    r.scores[0] = score;
    return r;
  };
  const CharResult line[] = {record(10, 100, 200, 0, 0), record(u'a', 102, 110, 0, 0),
                             record(u'b', 112, 120, 0, 24), record(u'c', 130, 138, 1, 25),
                             record(u'd', 140, 148, 0, 15)};
  const std::vector<NeuralChar> chars = NeuralCharsFromRecords(line, 5, 100);
  ASSERT_EQ(chars.size(), 5u);
  const struct {
    wchar_t code;
    int32_t left, right;
    float low, high;  // the probability lies in [low, high)
  } expected[] = {{L'a', 2, 10, 0.99f, 1.001f},
                  {L'b', 12, 20, 0.75f, 0.76f},  // sure enough to replace a letter
                  {L' ', 20, 30, 0.99f, 1.001f},
                  {L'c', 30, 38, 0.74f, 0.75f},  // not
                  {L'd', 40, 48, 0.84f, 0.85f}};
  for (size_t k = 0; k < chars.size(); ++k) {
    EXPECT_EQ(chars[k].code, expected[k].code) << k;
    EXPECT_EQ(chars[k].left, expected[k].left) << k;
    EXPECT_EQ(chars[k].right, expected[k].right) << k;
    EXPECT_GE(chars[k].probability, expected[k].low) << k;
    EXPECT_LT(chars[k].probability, expected[k].high) << k;
  }
  const CharResult twoLines[] = {record(10, 100, 200, 0, 0), record(u'a', 102, 110, 0, 0),
                                 record(10, 100, 200, 0, 0), record(u'b', 102, 110, 0, 0)};
  EXPECT_TRUE(NeuralCharsFromRecords(twoLines, 4, 100).empty());
  EXPECT_TRUE(NeuralCharsFromRecords(nullptr, 0, 100).empty());
}
