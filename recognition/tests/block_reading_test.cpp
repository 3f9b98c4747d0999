#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "plat/textconv.h"
#include "recogcore/recog_page.h"
#include "recogimage/recog_image.h"
#include "scripted_engines.h"

using namespace recog;
using recogtest::EnglishAnswer;
using recogtest::Record;
using recogtest::RegionAnswer;
using recogtest::ScriptedEngines;

namespace {

CTextBlock* Add(CRecogPage& page, int left, int top, int right, int bottom,
                const std::wstring& text = L"old") {
  CTextBlock* b = page.AppendBlock();
  b->left = left;
  b->top = top;
  b->right = right;
  b->bottom = bottom;
  b->text = text;
  return b;
}

struct Fixture {
  explicit Fixture(int width = 400, int height = 200) {
    image.Create(width, height, 1, 200);
    page.image = &image;
  }
  CRecogImage image;
  CLinePage page;
  ScriptedEngines engines;
};

// Seven letters on the line, then three that the engine read from the line below.
EnglishAnswer WrappedAnswer(int belowTop) {
  EnglishAnswer a{"ABCDEFGHIJ", {}};
  for (int i = 0; i < 7; ++i) a.rects.push_back({10 * i, 2, 10 * i + 8, 20});
  for (int i = 0; i < 3; ++i) a.rects.push_back({10 * i, belowTop, 10 * i + 8, belowTop + 16});
  return a;
}

// The English engine's reading of a line, its letters 12 pixels apart.
EnglishAnswer EvenlySpaced(const std::string& read) {
  EnglishAnswer answer{read, {}};
  for (size_t i = 0; i < read.size(); ++i) {
    const int x = static_cast<int>(i) * 12;
    answer.rects.push_back({x, 2, x + 10, 20});
  }
  return answer;
}

// The line model's reading of the zone of a line at (45, 50): its letters in page columns, 12
// pixels apart as the engine's, each with a probability of 0.97 (score 3).
RegionAnswer ModelReadsZone(const std::wstring& model) {
  RegionAnswer neural;
  neural.records.push_back(Record(10, 45, 50, 255, 70));
  for (size_t i = 0; i < model.size(); ++i)
    if (model[i] != L' ') {
      const int x = 45 + static_cast<int>(i) * 12;
      neural.records.push_back(Record(model[i], x + 2, 52, x + 8, 68, 0, 3));
    }
  return neural;
}

// How many regions were read by the line model.
size_t ModelReads(const ScriptedEngines& engines) {
  return static_cast<size_t>(std::count_if(
      engines.regionCalls.begin(), engines.regionCalls.end(),
      [](const RegionRecord& r) { return r.language == kLanguageLineModel; }));
}

// Blackens [left, right) x [top, bottom) of a 1-bit image.
void Ink(CRecogImage& image, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) image.Row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// `count` square characters of side `size` from `left`, `gap` apart, bottoms on `base`.
void InkCharacters(CRecogImage& image, int left, int base, int size, int count, int gap) {
  for (int i = 0; i < count; ++i) {
    const int x = left + i * (size + gap);
    Ink(image, x, base - size, x + size, base);
  }
}

}  // namespace

TEST(SplitAtSizeChanges, ALowCharacterInsideALetterSpacedLineCutsNothing) {
  // Characters 30 px wide and high, 18 px apart; an 18 is a character 18 px high and wide set in
  // the middle of the line's rows (口 among characters that fill their box).
  struct Case {
    const char* what;
    std::vector<int> sizes;
    size_t pieces;
  } const cases[] = {
      {"one low character inside the line", {30, 30, 30, 18, 30, 30}, 1},
      {"a low character at the line's end", {30, 30, 30, 18}, 2},
      {"two low characters together", {30, 30, 18, 18, 30, 30}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(600, 120);
    int x = 20;
    for (const int size : c.sizes) {
      const int top = 50 + (30 - size) / 2;
      Ink(f.image, x, top, x + size, top + size);
      x += size + 18;
    }
    Add(f.page, 18, 48, x - 16, 82);
    f.page.SplitAtSizeChanges();
    EXPECT_EQ(f.page.BlockCount(), c.pieces);
  }
}

TEST(SplitAtSizeChanges, ANameInLargeTypeIsCutFromASmallTitle) {
  struct Case {
    const char* what;
    int bigSize, smallSize, gap;
    bool cut;
  } cases[] = {
      {"large name, gap, small title", 40, 20, 40, true},
      {"gap narrower than the small characters are high", 40, 20, 12, false},
      {"sizes too close", 30, 24, 40, false},
      {"one size, wide gap", 24, 24, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(600, 120);
    const int base = 80;
    InkCharacters(f.image, 20, base, c.bigSize, 3, 4);
    const int smallLeft = 20 + 3 * c.bigSize + 2 * 4 + c.gap;
    InkCharacters(f.image, smallLeft, base, c.smallSize, 3, 2);
    const int right = smallLeft + 3 * c.smallSize + 4;
    Add(f.page, 18, base - c.bigSize - 2, right + 2, base + 2);
    f.page.SplitAtSizeChanges();
    if (!c.cut) {
      EXPECT_EQ(f.page.BlockCount(), 1u);
      continue;
    }
    ASSERT_EQ(f.page.BlockCount(), 2u);
    const CTextBlock& name = f.page.Block(0);
    const CTextBlock& title = f.page.Block(1);
    EXPECT_EQ(name.left, 20);
    EXPECT_EQ(name.right, 20 + 3 * c.bigSize + 8);
    EXPECT_EQ(name.top, base - c.bigSize);
    EXPECT_EQ(name.bottom, base);
    EXPECT_EQ(title.left, smallLeft);
    EXPECT_EQ(title.right, right);
    EXPECT_EQ(title.top, base - c.smallSize);
    EXPECT_EQ(title.bottom, base);
  }
  CRecogPage noImage;
  Add(noImage, 1, 1, 50, 10);
  EXPECT_EQ(noImage.SplitAtSizeChanges(), 0);
  EXPECT_EQ(noImage.BlockCount(), 1u);
}

TEST(JoinLineHalves, TouchingBlocksWithAgreeingEdgesBecomeOne) {
  struct Case {
    const char* what;
    int lowerTop, lowerLeft, lowerRight;
    bool joined;
  } cases[] = {
      {"upper and lower half", 124, 101, 198, true},
      {"blank rows between", 130, 100, 200, false},
      {"edges apart: another line", 124, 130, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Add(f.page, 100, 100, 200, 124);
    Add(f.page, 20, 10, 80, 30);  // unrelated
    Add(f.page, c.lowerLeft, c.lowerTop, c.lowerRight, c.lowerTop + 22);
    f.page.JoinLineHalves();
    ASSERT_EQ(f.page.BlockCount(), c.joined ? 2u : 3u);
    if (c.joined) {
      const CTextBlock& b = f.page.Block(0);
      EXPECT_EQ(b.left, 100);
      EXPECT_EQ(b.top, 100);
      EXPECT_EQ(b.right, 200);
      EXPECT_EQ(b.bottom, c.lowerTop + 22);
    }
  }
}

TEST(RereadContacts, EnglishReadingStartsAfterAChineseLabel) {
  // Character boxes relative to the block: each character 10 wide with 2 between.
  auto contact = [](CRecogPage& page, int left, const std::wstring& text) {
    CTextBlock* b = Add(page, left, 50, left + 12 * static_cast<int>(text.size()), 70, text);
    b->classId = 4;
    b->decided = 1;
    b->recogFlag = 1;
    for (int i = 0; i < b->BoxCount(); ++i) b->chars[i] = {12 * i, 0, 12 * i + 10, 20};
    return b;
  };
  Fixture f(800, 200);
  contact(f.page, 10, L"手机: 139");     // label, colon, space: the value from index 4
  contact(f.page, 200, L"139 转 8");     // Han inside the value: the whole zone
  contact(f.page, 400, L"手机");         // nothing Latin to read
  contact(f.page, 600, L"手机:139");     // the value's first digit runs into the cut
  Ink(f.image, 600 + 12 * 3 - 4, 52, 600 + 12 * 3 + 10, 68);
  f.page.RereadContactsInEnglish(f.engines);
  ASSERT_EQ(f.engines.englishCalls.size(), 3u);
  // Half-way between the colon (right edge 10 + 34) and the 1 (left edge 10 + 48).
  EXPECT_EQ(f.engines.englishCalls[0].left, 10 + (34 + 48) / 2);
  EXPECT_EQ(f.engines.englishCalls[1].left, 200 - 3);
  // The cut fell inside ink: the zone's edge moved out to the first blank column.
  EXPECT_EQ(f.engines.englishCalls[2].left, 600 + 12 * 3 - 5);
  EXPECT_EQ(f.page.Block(2).text, L"手机");
}

TEST(ReadLines, ZonesAreGrownAndCutToTheImage) {
  Fixture f;
  f.page.language = 11;
  CTextBlock* edge = Add(f.page, 2, 10, 100, 30);
  CTextBlock* right = Add(f.page, 300, 190, 398, 199);
  Add(f.page, -50, 10, -20, 30);  // no part in the image: removed
  CTextBlock* silent = Add(f.page, 100, 100, 200, 120, L"kept");
  f.engines.english[0] = {"Tel", {{0, 1, 8, 9}, {9, 1, 16, 9}, {17, 1, 25, 9}}};
  f.engines.english[295] = {"Fax", {}};
  ASSERT_EQ(f.page.ReadLinesInEnglish(f.engines), 1);
  ASSERT_EQ(f.page.BlockCount(), 3u);
  EXPECT_EQ(edge->left, 0);
  EXPECT_EQ(edge->top, 7);
  EXPECT_EQ(edge->right, 105);
  EXPECT_EQ(edge->bottom, 35);
  EXPECT_EQ(edge->text, L"Tel");
  EXPECT_EQ(edge->chars[2].left, 17);  // relative to the zone
  EXPECT_EQ(edge->charsAbsolute, 0);
  EXPECT_EQ(right->right, 400);
  EXPECT_EQ(right->bottom, 200);
  EXPECT_EQ(right->text, L"Fax");
  EXPECT_EQ(silent->text, L"kept");  // an empty answer keeps the text
  ASSERT_EQ(f.engines.englishCalls.size(), 3u);
  EXPECT_EQ(f.engines.englishCalls[0].language, 1);  // 11 - 10
}

TEST(ReadLines, APhotographedLineTheEngineWasUnsureOfIsReadByTheModelToo) {
  // "Zimmernan" with its last word unsure; the model reads "Zimmerman".
  const std::string read = "W. Zimmernan";
  const EnglishAnswer answer = EvenlySpaced(read);
  const RegionAnswer neural = ModelReadsZone(L"W. Zimmerman");
  struct Case {
    bool photographed;
    int score;  // of the last word
    const wchar_t* expected;
    size_t neuralCalls;
  } cases[] = {
      {true, 45, L"W. Zimmerman", 1},
      {false, 45, L"W. Zimmernan", 0},  // a clean scan: the engine's reading
      {true, 10, L"W. Zimmernan", 0},   // the engine was sure of every letter
  };
  for (const Case& c : cases) {
    Fixture f;
    f.page.photographed = c.photographed;
    Add(f.page, 50, 50, 250, 70);
    f.engines.english[45] = answer;
    f.engines.englishScores[45] = std::vector<uint8_t>(read.size(), 0);
    for (size_t i = 3; i < read.size(); ++i) f.engines.englishScores[45][i] = static_cast<uint8_t>(c.score);
    f.engines.regions[41] = neural;  // the zone grown by a sixth of its height
    f.page.ReadLinesInEnglish(f.engines);
    EXPECT_EQ(f.page.Block(0).text, c.expected);
    EXPECT_EQ(ModelReads(f.engines), c.neuralCalls);
    // The engine's mean score of the line's 11 characters, the space not counted.
    EXPECT_EQ(f.page.Block(0).reliability, 9 * c.score / 11);
    // The model reads the zone (45, 47)-(255, 75) with room around it.
    for (const RegionRecord& r : f.engines.regionCalls)
      if (r.language == kLanguageLineModel) {
        EXPECT_EQ(r.type, 4);
        EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}),
                  (std::array<int, 4>{41, 43, 259, 79}));
      }
  }
  // A line whose only unsure word is a lone mark (an icon read as a sign) is not read again.
  Fixture f;
  f.page.photographed = true;
  Add(f.page, 50, 50, 250, 70);
  f.engines.english[45] = {"\xae 0755", {{0, 2, 10, 20}, {10, 2, 14, 20}, {14, 2, 24, 20},
                                         {24, 2, 34, 20}, {34, 2, 44, 20}, {44, 2, 54, 20}}};
  f.engines.englishScores[45] = {90, 0, 0, 0, 0, 0};
  f.engines.regions[41] = neural;
  f.page.ReadLinesInEnglish(f.engines);
  EXPECT_EQ(ModelReads(f.engines), 0u);
}

// A photographed number line: where the model reads the whole number surely it stands over the
// engine's digits, sure or not, and over the digits an unsure engine read into the number.
TEST(ReadLines, APhotographedNumberTakesTheDigitsTheModelIsSureOf) {
  struct Case {
    const char* read;
    int labelScore, digitScore;
    const wchar_t* model;
    const wchar_t* expected;
  } const cases[] = {
      {"Fex 93 999 13 99", 45, 5, L"Fax 93 999 13 93", L"Fax 93 999 13 93"},
      {"F +1-303-6905-90880", 0, 54, L"F +1-303-695-9880", L"F +1-303-695-9880"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.page.photographed = true;
    Add(f.page, 50, 50, 250, 70);
    const std::string read = c.read;
    f.engines.english[45] = EvenlySpaced(read);
    std::vector<uint8_t> scores(read.size(), static_cast<uint8_t>(c.digitScore));
    for (size_t i = 0; i < read.find(' '); ++i) scores[i] = static_cast<uint8_t>(c.labelScore);
    f.engines.englishScores[45] = scores;
    f.engines.regions[41] = ModelReadsZone(c.model);
    f.page.ReadLinesInEnglish(f.engines);
    EXPECT_EQ(f.page.Block(0).text, c.expected) << c.read;
  }
}

TEST(ReadLines, APhotographedWordTheWordListLacksIsReadByTheModelThoughTheEngineWasSure) {
  // "W. Zimmernan", every letter sure; the model reads "W. Zimmerman".
  const EnglishAnswer answer = EvenlySpaced("W. Zimmernan");
  const RegionAnswer neural = ModelReadsZone(L"W. Zimmerman");
  struct Case {
    std::optional<std::set<std::wstring>> list;
    const wchar_t* expected;
    size_t neuralCalls;
  } const cases[] = {
      {std::set<std::wstring>{L"Zimmerman"}, L"W. Zimmerman", 1},
      // The list holds neither reading: the model reads the line, the engine's word stays.
      {std::set<std::wstring>{}, L"W. Zimmernan", 1},
      // The list holds the engine's word, or there is no list.
      {std::set<std::wstring>{L"Zimmernan", L"Zimmerman"}, L"W. Zimmernan", 0},
      {std::nullopt, L"W. Zimmernan", 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.page.photographed = true;
    Add(f.page, 50, 50, 250, 70);
    f.engines.english[45] = answer;
    f.engines.regions[41] = neural;
    f.engines.wordList = c.list;
    f.page.ReadLinesInEnglish(f.engines);
    EXPECT_EQ(f.page.Block(0).text, c.expected) << (&c - cases);
    EXPECT_EQ(ModelReads(f.engines), c.neuralCalls) << (&c - cases);
  }
}

TEST(ReadLines, LanguageIndexAndCodePage) {
  const std::pair<int, int> indexes[] = {{1, 1}, {10, 10}, {11, 1}, {24, 14}};
  for (const auto& [code, index] : indexes) {
    Fixture f;
    f.page.language = code;
    f.page.codePage = code == 24 ? 1253 : 1252;
    Add(f.page, 50, 50, 100, 70);
    f.engines.english[45] = {"\xe1\xe2", {}};
    f.page.ReadLinesInEnglish(f.engines);
    ASSERT_EQ(f.engines.englishCalls.size(), 1u);
    EXPECT_EQ(f.engines.englishCalls[0].language, index) << code;
    EXPECT_EQ(f.page.Block(0).text, code == 24 ? L"\u03b1\u03b2" : L"\u00e1\u00e2") << code;
  }
}

TEST(ReadLines, ImagesOutsideTheLimitsAreNotRead) {
  for (const auto& [w, h] : {std::pair{6000, 100}, std::pair{100, 5001}}) {
    Fixture f(w, h);
    Add(f.page, 10, 10, 50, 30);
    EXPECT_EQ(f.page.ReadLinesInEnglish(f.engines), 0);
    EXPECT_TRUE(f.engines.englishCalls.empty());
    EXPECT_EQ(f.page.Block(0).text, L"old");
    EXPECT_EQ(f.page.Block(0).left, 10);
  }
}

TEST(ReadLines, WrappedLinesAreSplit) {
  Fixture f;
  CTextBlock* line = Add(f.page, 100, 100, 300, 120);  // zone 95, 97, 305, 125
  f.engines.english[95] = WrappedAnswer(40);
  f.page.ReadLinesInEnglish(f.engines);
  ASSERT_EQ(f.page.BlockCount(), 2u);
  EXPECT_EQ(line->text, L"ABCDEFG");
  EXPECT_EQ(line->top, 99);
  EXPECT_EQ(line->bottom, 117);
  const CTextBlock& tail = f.page.Block(1);
  EXPECT_EQ(tail.text, L"HIJ");
  EXPECT_EQ(tail.top, 137);
  EXPECT_EQ(tail.bottom, 153);
  EXPECT_EQ(tail.left, 95);
  EXPECT_EQ(tail.chars[0].top, 0);
  EXPECT_EQ(tail.chars[2].right, 28);
}

// A line's answer: the head word's characters `headHeight` tall, `gap` before the rest; the rest
// in capitals and tall small letters 24 tall and other small letters 16 tall, 12 wide, bottoms
// on one base line.
EnglishAnswer LineWithHead(const std::string& head, int headHeight, int gap, const std::string& rest,
                           int start = 2) {
  EnglishAnswer a{head + " " + rest, {}};
  int x = start;
  for (size_t i = 0; i < head.size(); ++i, x += 12) a.rects.push_back({x, 40 - headHeight, x + 11, 40});
  a.rects.push_back({x, 16, x + gap, 40});
  x += gap;
  for (char c : rest) {
    const int h = std::isupper(static_cast<unsigned char>(c)) || std::strchr("bdfhklt", c) ? 24 : 16;
    a.rects.push_back({x, 40 - h, x + 11, 40});
    x += 12;
  }
  return a;
}

TEST(ReadLines, AMarkBesideTheLineIsDroppedFromItsHead) {
  struct Case {
    std::string head;
    int headHeight, gap;
    std::string rest;
    bool dropped;
    int start = 2;  // of the head's box in the zone; 0 where its ink runs out of the zone
  } cases[] = {
      {"@", 16, 20, "4989", true},              // a glyph label apart from the number
      {",", 6, 20, "WEXFORD", true},            // a sign left of capitals
      {"y", 38, 20, "Quayside", true},          // a logo read as a letter, much taller
      {"alll", 44, 20, "SAXON", true},          // ... as four small letters
      {"@", 16, 6, "4989", false},              // close to the text: part of it
      {"E.", 24, 20, "Bennett", false},         // an initial as tall as the text
      {"Omar", 36, 20, "Donovan", false},       // a name in larger type, with a capital
      {"Key", 24, 8, "Account Manager", false},  // small letters don't make the text short
      {"D", 56, 10, "Meridian", true},          // a logo twice as tall, a word space apart
      {"y", 38, 10, "Quayside", false},         // ... less tall that close: part of the text
      {"296", 36, 14, "Orchard Road", false},   // a house number boxed too tall
      {"7", 38, 20, "Quayside", true},          // one digit much taller: a mark
      {"T", 22, 16, "Trident Richardson", true, 0},  // a logo's piece cut by the line's box
      {"T", 22, 16, "Trident Richardson", false},    // a letter inside the zone
      {"A", 24, 12, "Better World", false, 0},       // no further apart than the words
      {"T", 22, 16, "Trident", false, 0},            // no words to measure the gap by
  };
  for (const Case& c : cases) {
    Fixture f;
    Add(f.page, 100, 100, 380, 140);  // zone 95, 97, 385, 145
    f.engines.english[95] = LineWithHead(c.head, c.headHeight, c.gap, c.rest, c.start);
    f.page.ReadLinesInEnglish(f.engines);
    ASSERT_EQ(f.page.BlockCount(), 1u) << c.head;
    const CTextBlock& b = f.page.Block(0);
    if (c.dropped) {
      EXPECT_EQ(b.text, std::wstring(c.rest.begin(), c.rest.end())) << c.head;
      EXPECT_GT(b.left, 95 + 10) << c.head;  // the block starts at the text
    } else {
      EXPECT_EQ(b.text.substr(0, c.head.size()), std::wstring(c.head.begin(), c.head.end())) << c.head;
      EXPECT_EQ(b.left, 95) << c.head;
    }
  }
}

// The same with the mark at the line's tail: the rest first (digits as tall as capitals), then
// `gap`, then the tail word.
EnglishAnswer LineWithTail(const std::string& rest, int gap, const std::string& tail, int tailHeight) {
  EnglishAnswer a{rest + " " + tail, {}};
  int x = 2;
  for (char c : rest) {
    const bool tall = std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
                      std::strchr("bdfhklt", c);
    const int h = tall ? 24 : 16;
    a.rects.push_back({x, 40 - h, x + 11, 40});
    x += 12;
  }
  a.rects.push_back({x, 16, x + gap, 40});
  x += gap;
  for (size_t i = 0; i < tail.size(); ++i, x += 12) a.rects.push_back({x, 40 - tailHeight, x + 11, 40});
  return a;
}

TEST(ReadLines, AMarkBesideTheLineIsDroppedFromItsTail) {
  struct Case {
    std::string rest;
    int gap;
    std::string tail;
    int tailHeight;
    bool dropped;
  } cases[] = {
      {"Riverton Ltd", 40, "O", 44, true},     // a logo read as a letter, much taller
      {"Beacon Corp.", 40, "B|", 40, true},    // ... as a letter and a stroke
      {"Acme Ltd", 30, "|", 20, true},         // a sign apart from the text
      {"Acme Ltd", 6, "|", 20, false},         // close to the text: part of it
      {"Partner", 40, "Tax", 24, false},       // a word as tall as the text
      {"64 44", 8, "12", 24, false},           // the last group of a number
      {"+34 91 399 05", 14, "47", 38, false},  // ... boxed too tall, further apart
      {"fax 030 2933", 20, "844", 44, false},
      {"Acme Ltd", 20, "844", 44, true},       // digits after no number: a mark
      {"Acme Ltd", 40, "Group", 44, false},    // five letters: a word in larger type
      {"Founder &", 20, "CEO", 44, false},     // three letters boxed too tall: a word
      {"Acme Ltd", 40, "Ill", 44, true},       // ... but bars read as thin letters are a mark
      {"Riverton & Devlin", 14, "inc.", 40, false},  // an abbreviation boxed too tall
      {"WHITFIELD PTE.", 14, "LTD.", 36, false},     // ... where a rule crosses it
      {"Acme", 20, "Co.", 40, false},
      {"Acme Ltd", 40, "O.", 44, true},              // one letter and a dot: a mark
      {"Acme Ltd", 40, "Il.", 44, true},             // bars and a dot: a mark
  };
  for (const Case& c : cases) {
    Fixture f(800);
    Add(f.page, 100, 100, 600, 140);  // zone 95, 97, 605, 145
    f.engines.english[95] = LineWithTail(c.rest, c.gap, c.tail, c.tailHeight);
    f.page.ReadLinesInEnglish(f.engines);
    ASSERT_EQ(f.page.BlockCount(), 1u) << c.tail;
    const CTextBlock& b = f.page.Block(0);
    if (c.dropped) {
      EXPECT_EQ(b.text, std::wstring(c.rest.begin(), c.rest.end())) << c.tail;
      EXPECT_LT(b.right, 95 + 2 + 12 * static_cast<int>(c.rest.size()) + 6) << c.tail;  // ends at the text
    } else {
      EXPECT_EQ(b.text, std::wstring(c.rest.begin(), c.rest.end()) + L" " +
                            std::wstring(c.tail.begin(), c.tail.end())) << c.tail;
    }
  }
}

// A photographed line is read again without the mark at its head: the mark is told by the
// engine's boxes (the line model's are as high as the zone), and the model reads the text alone.
TEST(ReadLines, APhotographedLineIsReadAgainWithoutItsMark) {
  Fixture f;
  f.page.photographed = true;
  Add(f.page, 50, 50, 250, 70);  // zone 45, 47, 255, 75
  f.engines.english[45] = LineWithHead("y", 38, 20, "Zimmernan");
  f.engines.englishScores[45] = std::vector<uint8_t>(11, 45);
  // The text starts 32 columns into the zone (page column 77); the model's region grows by 4.
  RegionAnswer neural;
  neural.records.push_back(Record(10, 77, 50, 255, 70));
  const std::wstring model = L"Zimmerman";
  for (size_t i = 0; i < model.size(); ++i) {
    const int x = 79 + static_cast<int>(i) * 12;
    neural.records.push_back(Record(model[i], x, 52, x + 10, 72, 0, 3));
  }
  f.engines.regions[73] = neural;
  f.page.ReadLinesInEnglish(f.engines);
  ASSERT_EQ(f.page.BlockCount(), 1u);
  EXPECT_EQ(f.page.Block(0).text, L"Zimmerman");
  EXPECT_EQ(f.page.Block(0).left, 77);
  ASSERT_EQ(f.engines.regionCalls.size(), 1u);
  EXPECT_EQ(f.engines.regionCalls[0].left, 73);
}

TEST(ReadLines, StepBackWithinTheLineIsNoWrap) {
  Fixture f;
  Add(f.page, 100, 100, 300, 120);
  f.engines.english[95] = WrappedAnswer(2);  // the tail's centre lies inside the block
  f.page.ReadLinesInEnglish(f.engines);
  ASSERT_EQ(f.page.BlockCount(), 1u);
  EXPECT_EQ(f.page.Block(0).text, L"ABCDEFGHIJ");
}

TEST(ReadLines, SplitWrappedLinesStaysWithinTheStoredBoxes) {
  CRecogPage page;
  CTextBlock* b = Add(page, 0, 0, 2000, 20, std::wstring(150, L'a'));
  for (int i = 0; i < kMaxCharacterBoxes; ++i) b->chars[i] = {10 * i, 0, 10 * i + 9, 20};
  EXPECT_EQ(page.SplitWrappedLines(), 1);
  EXPECT_EQ(page.BlockCount(), 1u);
  EXPECT_EQ(b->TextLength(), 150);
}

// A company read with the start of the slogan under it ("Kingsley Ltd Qual"): the part of the
// next line goes when that line is a block of its own, and stays when nothing else reads it.
TEST(ReadLines, APartOfTheNextLineReadByItsOwnBlockGoes) {
  for (const bool sloganBlock : {true, false}) {
    SCOPED_TRACE(sloganBlock);
    // A region around both lines is no block of the next line: it never takes the tail.
    CRecogPage page;
    const std::wstring head = L"Kingsley Ltd ", tail = L"Qual";
    CTextBlock* b = Add(page, 100, 100, 400, 140, head + tail);
    for (int k = 0; k < static_cast<int>(head.size()); ++k) b->chars[k] = {20 * k, 0, 20 * k + 18, 24};
    for (int k = 0; k < static_cast<int>(tail.size()); ++k)
      b->chars[static_cast<int>(head.size()) + k] = {12 * k, 28, 12 * k + 10, 38};
    Add(page, 0, 0, 1000, 300, L"I l I l");
    if (sloganBlock) Add(page, 95, 126, 300, 145, L"Quality you can trust");
    EXPECT_EQ(page.SplitWrappedLines(), 1);
    EXPECT_EQ(page.BlockCount(), sloganBlock ? 3u : 2u);
    EXPECT_EQ(b->text, sloganBlock ? L"Kingsley Ltd" : head + tail);
    if (sloganBlock) {
      EXPECT_EQ(b->bottom, 124);
    }
  }
}

// A region around a company and the whole slogan under it, read as one line: the slogan becomes
// a block of its own, also with a piece of a logo read at its head that reaches up beside the
// company, or with a misread letter of the company boxed as high as both lines (a blurred
// photograph); a slogan cut at the zone's foot stays (the test above).
TEST(ReadLines, ARegionOfTwoWholeLinesIsCutInTwo) {
  struct Case {
    const char* what;
    bool logoPiece, tallLetter;
  } const cases[] = {
      {"two lines", false, false},
      {"a piece of a logo at the slogan's head", true, false},
      {"a letter of the company boxed over both lines", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool logoPiece = c.logoPiece;
    CRecogPage page;
    const std::wstring head = L"Kingsley Ltd ", logo = logoPiece ? L"I " : L"", tail = L"Quality you can trust";
    CTextBlock* b = Add(page, 100, 100, 600, 180, head + logo + tail);
    int k = 0;
    for (; k < static_cast<int>(head.size()); ++k) b->chars[k] = {20 * k, 5, 20 * k + 18, 29};
    if (c.tallLetter) b->chars[k - 2].bottom = 70;  // the "d" of "Ltd"
    if (logoPiece) {
      b->chars[k++] = {0, 10, 10, 70};
      b->chars[k++] = {10, 40, 20, 56};
    }
    for (int t = 0; t < static_cast<int>(tail.size()); ++t, ++k) b->chars[k] = {20 + 12 * t, 40, 30 + 12 * t, 56};
    EXPECT_EQ(page.SplitWrappedLines(), 1);
    ASSERT_EQ(page.BlockCount(), 2u);
    EXPECT_EQ(b->text, L"Kingsley Ltd");
    EXPECT_EQ(page.Block(1).text, logo + tail);
    EXPECT_GE(page.Block(1).top, 100 + (logoPiece ? 10 : 40));
  }
}

// Two touching letters of a blurred photograph read as one ("er" as "o", boxed over both) with
// the second boxed again inside that box: a step back within the line, no line of its own; the
// next line, wholly left of the letter before it, still is one.
TEST(ReadLines, ALetterBoxedInsideTheOneBeforeItStaysOnItsLine) {
  struct Case {
    const char* what;
    CharBox second;  // the box of the "r" after the wide "o"
    std::vector<std::wstring> blocks;
  } const cases[] = {
      {"inside the wide box", {112, 2, 120, 22}, {L"Schillorplatz 60", L"80802 Munchen"}},
      {"reaching past it", {112, 2, 126, 22}, {L"Schillorplatz 60", L"80802 Munchen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecogPage page;
    const std::wstring head = L"Schillo", rest = L"rplatz 60 ", below = L"80802 Munchen";
    CTextBlock* b = Add(page, 800, 380, 1030, 430, head + rest + below);
    int k = 0;
    for (; k < static_cast<int>(head.size()) - 1; ++k) b->chars[k] = {14 * k, 2, 14 * k + 12, 22};
    b->chars[k++] = {14 * 6, 2, 14 * 6 + 40, 22};  // "o" over "er"
    b->chars[k++] = c.second;
    for (int t = 1; t < static_cast<int>(rest.size()); ++t, ++k) b->chars[k] = {120 + 14 * t, 2, 132 + 14 * t, 22};
    for (int t = 0; t < static_cast<int>(below.size()); ++t, ++k) b->chars[k] = {40 + 14 * t, 28, 52 + 14 * t, 46};
    EXPECT_EQ(page.SplitWrappedLines(), 1);
    ASSERT_EQ(page.BlockCount(), c.blocks.size());
    for (size_t i = 0; i < c.blocks.size(); ++i) EXPECT_EQ(page.Block(i).text, c.blocks[i]);
  }
}

TEST(ReadRegions, TextBoxesAndReliability) {
  Fixture f;
  CTextBlock* b = Add(f.page, 10, 10, 50, 30);
  CTextBlock* failing = Add(f.page, 100, 10, 150, 30);
  CTextBlock* edge = Add(f.page, 0, 0, 40, 30);
  f.engines.regions[9] = {0,
                          {Record(10, 0, 0, 0, 0, 0, 90), Record(u'A', 12, 11, 20, 29, 0, 30),
                           Record(u'B', 30, 11, 38, 29, 1, 61)}};
  f.engines.regions[99] = {5, {Record(u'X', 0, 0, 1, 1)}};
  std::vector<CharResult> many;
  for (int i = 0; i < 90; ++i) many.push_back(Record(u'0' + i % 10, i, 0, i + 1, 5));
  f.engines.regions[0] = {0, many};
  ASSERT_EQ(f.page.ReadRegions(f.engines), 1);
  EXPECT_EQ(b->text, L"A B");
  EXPECT_EQ(b->chars[0].left, 3);  // minus the request's left of 9
  EXPECT_EQ(b->chars[0].top, 2);
  EXPECT_EQ(b->chars[1].left, 21);  // the space takes B's box
  EXPECT_EQ(b->chars[2].left, 21);
  EXPECT_EQ(b->chars[3].left, -1);
  EXPECT_EQ(b->reliability, (30 + 61) / 3);
  EXPECT_EQ(failing->text, L"old");
  EXPECT_EQ(edge->TextLength(), 89);  // a long line whole, the leading record dropped
  ASSERT_EQ(f.engines.regionCalls.size(), 3u);
  const RegionRecord& r = f.engines.regionCalls[0];
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.top, 9);
  EXPECT_EQ(r.right, 51);
  EXPECT_EQ(r.bottom, 31);
  EXPECT_EQ(r.type, 4);
  EXPECT_EQ(r.language, 0);
  EXPECT_EQ(f.engines.regionCalls[2].left, 0);

  CRecogPage noImage;
  Add(noImage, 1, 1, 5, 5);
  EXPECT_EQ(noImage.ReadRegions(f.engines), 0);
}

// A region's text is read whole however long: past the engine's first room it is read again
// with more room.
TEST(ReadRegions, ALongLineIsReadWhole) {
  for (int records : {90, 256, 300, 1000}) {
    Fixture f;
    CTextBlock* b = Add(f.page, 0, 0, 40, 30);
    std::vector<CharResult> line{Record(10, 0, 0, 0, 0)};
    for (int i = 1; i < records; ++i) line.push_back(Record(u'a' + i % 26, i, 0, i + 1, 5));
    f.engines.regions[0] = {0, line};
    ASSERT_EQ(f.page.ReadRegions(f.engines), 1);
    EXPECT_EQ(b->TextLength(), records - 1) << records;  // the leading line break dropped
    EXPECT_EQ(b->text.back(), static_cast<wchar_t>(u'a' + (records - 1) % 26)) << records;
  }
}

TEST(ReadRegions, APhotographedLatinLineTheEngineWasUnsureOfIsReadByTheModelToo) {
  // The page engine reads "W. Zimmernan" (its last word unsure), or a line holding a Han
  // character; the model reads "W. Zimmerman" in the zone grown by a sixth of its height.
  auto pageReading = [](const std::wstring& read, int score) {
    RegionAnswer a;
    a.records.push_back(Record(10, 49, 49, 49, 71));
    for (size_t i = 0; i < read.size(); ++i) {
      if (read[i] == L' ') continue;
      const int x = 52 + static_cast<int>(i) * 12;
      a.records.push_back(Record(read[i], x, 52, x + 10, 68, i > 0 && read[i - 1] == L' ', i >= 3 ? score : 0));
    }
    return a;
  };
  RegionAnswer neural;
  const std::wstring model = L"W. Zimmerman";
  neural.records.push_back(Record(10, 46, 46, 254, 74));
  for (size_t i = 0; i < model.size(); ++i)
    if (model[i] != L' ') {
      const int x = 52 + static_cast<int>(i) * 12;
      neural.records.push_back(Record(model[i], x + 1, 52, x + 9, 68, 0, 3));
    }
  struct Case {
    bool photographed;
    const wchar_t* read;
    int score;
    const wchar_t* expected;
  } const cases[] = {
      {true, L"W. Zimmernan", 45, L"W. Zimmerman"},
      {false, L"W. Zimmernan", 45, L"W. Zimmernan"},  // a clean scan: the engine's reading
      {true, L"W. Zimmernan", 10, L"W. Zimmernan"},   // the engine was sure of every letter
      {true, L"\u4e2d Zimmernan", 45, L"\u4e2d Zimmernan"},  // a line holding Han characters
  };
  for (const Case& c : cases) {
    Fixture f;
    f.page.photographed = c.photographed;
    CTextBlock* b = Add(f.page, 50, 50, 250, 70);
    f.engines.regions[49] = pageReading(c.read, c.score);
    f.engines.regions[46] = neural;
    ASSERT_EQ(f.page.ReadRegions(f.engines), 1);
    EXPECT_EQ(b->text, c.expected) << (&c - cases);
    // The boxes follow the text, relative to the zone: the 'm' the model read keeps the engine's.
    EXPECT_EQ(b->chars[10].left, 52 + 10 * 12 - 49) << (&c - cases);
  }
  // A sure word the word list lacks is no doubt here: a Chinese card's Latin lines are mostly
  // pinyin, which no list holds.
  Fixture f;
  f.page.photographed = true;
  Add(f.page, 50, 50, 250, 70);
  f.engines.regions[49] = pageReading(L"W. Zimmernan", 10);
  f.engines.regions[46] = neural;
  f.engines.wordList = std::set<std::wstring>{L"Zimmerman"};
  ASSERT_EQ(f.page.ReadRegions(f.engines), 1);
  EXPECT_EQ(f.page.Block(0).text, L"W. Zimmernan");
  EXPECT_EQ(f.engines.regionCalls.size(), 1u);
}

// The Latin words of a photographed line holding Han characters too (which no second reading
// checks) take the long vocabulary word they are a letter off; words the model ran together part
// at a capital after a small letter; a changed word's letters share its box.
TEST(ReadRegions, APhotographedMixedLinesLatinWordsTakeTheVocabularyWordALetterOff) {
  struct Case {
    bool photographed;
    const wchar_t* read;
    const wchar_t* expected;
  } const cases[] = {
      {true, L"\u884c\u653f Adninistration", L"\u884c\u653f Administration"},
      {true, L"\u8d28\u91cf QualityManagemen", L"\u8d28\u91cf QualityManagement"},
      {false, L"\u884c\u653f Adninistration", L"\u884c\u653f Adninistration"},
      {true, L"\u884c\u653f Operation", L"\u884c\u653f Operation"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.page.photographed = c.photographed;
    CTextBlock* b = Add(f.page, 50, 50, 450, 70);
    RegionAnswer a;
    a.records.push_back(Record(10, 49, 49, 49, 71));
    const std::wstring read = c.read;
    for (size_t i = 0; i < read.size(); ++i) {
      if (read[i] == L' ') continue;
      const int x = 52 + static_cast<int>(i) * 12;
      a.records.push_back(Record(read[i], x, 52, x + 10, 68, i > 0 && read[i - 1] == L' '));
    }
    f.engines.regions[49] = a;
    ASSERT_EQ(f.page.ReadRegions(f.engines), 1);
    EXPECT_EQ(b->text, c.expected) << (&c - cases);
    const int last = static_cast<int>(b->text.size()) - 1;
    EXPECT_TRUE(b->chars[last].Known()) << (&c - cases);
    EXPECT_LE(b->chars[last].right, 52 + last * 12 + 10 - 49) << (&c - cases);
  }
}

TEST(RereadContacts, ZoneStaysClearOfTheOtherNumberOnTheLine) {
  Fixture f(600, 200);
  // "0755 1234 " cut from a line holding two numbers: its trailing blank carries the box of
  // the mobile number's first digit.
  CTextBlock* tel = Add(f.page, 100, 50, 230, 70, L"0755 1234 ");
  tel->classId = 5;
  tel->decided = 1;
  tel->recogFlag = 1;
  for (int i = 0; i < 9; ++i) tel->chars[i] = {12 * i, 0, 12 * i + 10, 20};
  tel->chars[9] = {120, 0, 130, 20};
  CTextBlock* mobile = Add(f.page, 216, 50, 350, 70, L"13912345678");
  mobile->classId = 4;
  mobile->decided = 1;
  mobile->recogFlag = 2;  // not read again here
  Ink(f.image, 216, 52, 228, 68);
  f.page.RereadContactsInEnglish(f.engines);
  ASSERT_EQ(f.engines.englishCalls.size(), 1u);
  EXPECT_LE(f.engines.englishCalls[0].right, 216);
  EXPECT_GE(f.engines.englishCalls[0].right, 100 + 8 * 12 + 10);  // the last digit stays in
}

TEST(SplitAtRules, ALineCrossedByAVerticalRuleIsCutAtIt) {
  // A line at y 20 .. 50 with ink at x 12 .. 150 and 220 .. 380; a block at x 198 .. 202 from
  // y 10 down to ruleBottom, inked down its middle from y 10 to inkBottom.
  struct Case {
    int ruleBottom, inkBottom;
    std::vector<std::pair<int, int>> want;  // the line's blocks: left and right, in order
  } const cases[] = {
      {190, 190, {{10, 150}, {220, 390}}},  // a rule down the card: two columns
      {190, 120, {{10, 390}}},              // ink in too few of its rows: no rule
      {60, 60, {{10, 390}}},                // a mark hardly higher than the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ruleBottom);
    Fixture f(400, 200);
    Add(f.page, 10, 20, 390, 50);
    Ink(f.image, 12, 22, 150, 48);
    Ink(f.image, 220, 22, 380, 48);
    Add(f.page, 198, 10, 202, c.ruleBottom);
    Ink(f.image, 199, 10, 201, c.inkBottom);
    f.page.SplitAtRules();
    std::vector<std::pair<int, int>> got;
    for (size_t i = 0; i < f.page.BlockCount(); ++i) {
      const CTextBlock& b = f.page.Block(i);
      if (b.left != 198) got.emplace_back(b.left, b.right);
      EXPECT_EQ(b.top, b.left == 198 ? 10 : 20);
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(SplitAtBlankRows, TwoLinesInOneBlockAreCut) {
  struct Case {
    int right;                    // the block spans x 10 .. right, y 10 .. 60
    int upperBottom, lowerTop;    // ink rows 12 .. upperBottom and lowerTop .. 58
    std::vector<int> wantBottoms; // the blocks' bottoms afterwards
  } const cases[] = {
      {300, 28, 42, {28, 60}},  // two lines of an e-mail and a web address
      {40, 28, 42, {60}},       // one character with a gap between its strokes
      {300, 14, 20, {60}},      // a thin rule over a line: not a line of its own
      {300, 40, 41, {60}},      // a single blank row is no gap
      {100, 36, 46, {36, 60}},  // a short title over its English form
      {100, 30, 34, {60}},      // two characters whose strokes leave the same rows blank
      {110, 33, 35, {60}},      // three large characters whose strokes leave two rows blank
      {110, 33, 37, {33, 60}},  // two lines of small type close together
  };
  for (const Case& c : cases) {
    Fixture f(400, 100);
    Add(f.page, 10, 10, c.right, 60);
    Ink(f.image, 12, 12, c.right - 2, c.upperBottom);
    Ink(f.image, 12, c.lowerTop, c.right - 2, 58);
    f.page.SplitAtBlankRows();
    std::vector<int> bottoms;
    for (size_t i = 0; i < f.page.BlockCount(); ++i) bottoms.push_back(f.page.Block(i).bottom);
    EXPECT_EQ(bottoms, c.wantBottoms) << c.right << " " << c.upperBottom;
    if (f.page.BlockCount() == 2) {
      EXPECT_EQ(f.page.Block(1).top, c.lowerTop);
    }
  }
}

TEST(AddMissedInk, InkTheLayoutLeftOutJoinsTheBlocks) {
  using Box = std::array<int, 4>;
  struct Case {
    const char* what;
    std::vector<Box> ink, blocks, want;
  };
  // Characters of 40 px on the row 100 .. 140.
  const Box a{50, 100, 90, 140}, b{98, 100, 138, 140}, c{146, 100, 186, 140};
  // Two short lines with a bar beside them as high as both.
  const Box bar{20, 300, 30, 360};
  const std::vector<Box> lines{{50, 300, 110, 320}, {50, 340, 110, 360}};
  // A line of small type (16 px characters) in its block, which makes 40 px characters large.
  const std::vector<Box> small{{50, 400, 66, 416},
                               {70, 400, 86, 416},
                               {90, 400, 106, 416},
                               {110, 400, 126, 416},
                               {130, 400, 146, 416}};
  const Box smallBlock{48, 398, 148, 418};
  auto with = [](std::vector<Box> v, std::initializer_list<Box> more) {
    v.insert(v.end(), more);
    return v;
  };
  const Case cases[] = {
      {"a name in large type letter-spaced 70 px apart",
       with(small, {{50, 100, 90, 140}, {160, 100, 200, 140}, {270, 100, 310, 140}}),
       {smallBlock},
       {{48, 398, 148, 418}, {50, 100, 310, 140}}},
      {"characters of 20 px, 40 px apart, are no name in large type",
       {{50, 400, 58, 408},
        {62, 400, 70, 408},
        {74, 400, 82, 408},
        {50, 100, 70, 120},
        {110, 100, 130, 120}},
       {{48, 398, 84, 410}},
       {{48, 398, 84, 410}}},
      {"large characters 110 px apart are no line",
       with(small, {{50, 100, 90, 140}, {200, 100, 240, 140}}),
       {smallBlock},
       {smallBlock}},
      {"a name the layout left out", {a, b, c}, {}, {{50, 100, 186, 140}}},
      {"a character left out of its line", {a, b, c}, {{98, 100, 186, 140}}, {{50, 100, 186, 140}}},
      {"a name cut in pieces, its characters spaced apart",
       {{100, 100, 140, 140}, {190, 100, 230, 140}},
       {{110, 125, 130, 140}, {190, 100, 230, 140}},
       {{100, 100, 230, 140}}},
      {"a square mark alone is no line", {{50, 100, 90, 140}}, {}, {}},
      {"every piece held: nothing changes", {a, b, c}, {{48, 98, 188, 142}}, {{48, 98, 188, 142}}},
      {"lines one above the other beside a bar stay apart",
       {bar, lines[0], lines[1]},
       lines,
       lines},
      {"a logo far higher than the text is no text",
       {{0, 20, 40, 190}, a, b, c},
       {},
       {{50, 100, 186, 140}}},
      {"a line cut in slivers, its pieces held",
       {a, b, c},
       {{50, 100, 90, 140}, {98, 100, 138, 120}, {98, 125, 186, 140}},
       {{50, 100, 186, 140}}},
      {"a line cut into overlapping pieces, all its ink held",
       {a, b, c},
       {{48, 98, 120, 142}, {96, 98, 188, 142}},
       {{48, 98, 188, 142}}},
      {"a block over two lines overlapping one of them stays",
       {a, b, c, {50, 160, 186, 200}},
       {{48, 98, 188, 202}, {48, 158, 188, 202}},
       {{48, 98, 188, 202}, {48, 158, 188, 202}}},
      // 吴华海 in bold: 吴's parts one over the other, 华海 run together, a dot of 海 apart
      {"a name of large characters built of parts, cut in pieces",
       {{50, 100, 80, 112}, {46, 116, 86, 140}, {94, 100, 166, 140}, {170, 100, 178, 108}},
       {{48, 99, 92, 118}, {44, 115, 88, 141}, {168, 99, 180, 110}},
       {{44, 99, 180, 141}}},
      // 吴 海 set spaced: 吴's parts given as two blocks, 口 too far from 海 to be in its line
      {"a spaced name whose first character came as two blocks, one over the other",
       {{55, 102, 78, 114}, {47, 118, 87, 140}, {140, 100, 180, 140}},
       {{55, 102, 78, 114}, {47, 118, 87, 140}, {140, 100, 180, 140}},
       {{47, 100, 180, 140}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Fixture f(600, 700);
    for (const Box& i : t.ink) Ink(f.image, i[0], i[1], i[2], i[3]);
    for (const Box& k : t.blocks) Add(f.page, k[0], k[1], k[2], k[3]);
    f.page.AddMissedInk();
    std::vector<Box> boxes;
    for (size_t i = 0; i < f.page.BlockCount(); ++i) {
      const CTextBlock& k = f.page.Block(i);
      boxes.push_back({k.left, k.top, k.right, k.bottom});
    }
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes, t.want);
  }
}

TEST(JoinRepeatedBlocks, ALineHeldTwiceBecomesOneBlock) {
  using Box = std::array<int, 4>;
  struct Case {
    const char* what;
    Box other;
    bool joined;
  } const cases[] = {
      {"the same line, a little wider", {141, 83, 560, 103}, true},
      {"a third of it", {141, 83, 280, 103}, true},  // wholly inside the smaller one
      {"the line beside it", {560, 83, 700, 103}, false},
      {"half of it overlapping", {350, 83, 760, 103}, false},
      {"a block over this line and the one above", {141, 40, 553, 103}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(800, 200);
    Add(f.page, 141, 83, 553, 103);
    Add(f.page, c.other[0], c.other[1], c.other[2], c.other[3]);
    f.page.JoinRepeatedBlocks();
    ASSERT_EQ(f.page.BlockCount(), c.joined ? 1u : 2u);
    if (c.joined) {
      const CTextBlock& b = f.page.Block(0);
      EXPECT_EQ((Box{b.left, b.top, b.right, b.bottom}),
                (Box{141, 83, std::max(553, c.other[2]), 103}));
    }
  }
}

TEST(SplitOffMarks, ALogoBesideTheTextBecomesABlockOfItsOwn) {
  // Text: five characters of 30 px from x 200 (bottoms on y 80), and when `secondLine` a line
  // of 16 px under it. The mark: `markHeight` high, ending `gap` before the text, or starting
  // `gap` after it.
  struct Case {
    const char* what;
    int markHeight, gap;
    bool markAfter, secondLine, cut;
  } const cases[] = {
      {"square logo before a company name", 52, 20, false, false, true},
      {"logo after the text", 52, 20, true, false, true},
      {"bars beside a company and the line under it", 80, 24, false, true, true},
      {"a character as high as the rest, spaced apart", 30, 40, false, false, false},
      {"a mark not quite 1.4 times as high", 40, 20, false, false, false},
      {"a mark touching the text", 52, 3, false, false, false},
      {"a small tail a word space after the text is no mark", 20, 8, true, false, false},
      {"a small tail well apart from larger text", 20, 14, true, false, true},
      {"a logo three lines high close before a line", 96, 11, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(600, 200);
    InkCharacters(f.image, 200, 80, 30, 5, 4);
    const int textRight = 200 + 5 * 30 + 4 * 4;
    const int textBottom = c.secondLine ? 110 : 80;
    if (c.secondLine) InkCharacters(f.image, 200, 110, 16, 8, 3);
    const int markLeft = c.markAfter ? textRight + c.gap : 200 - c.gap - 50;
    const int markTop = 50 + (c.secondLine ? 30 : 0) / 2 - c.markHeight / 2;
    Ink(f.image, markLeft, markTop, markLeft + 50, markTop + c.markHeight);
    Add(f.page, std::min(markLeft, 200) - 2, std::min(markTop, 50) - 2,
        std::max(markLeft + 50, textRight) + 2, std::max(markTop + c.markHeight, textBottom) + 2);
    f.page.SplitOffMarks();
    if (!c.cut) {
      EXPECT_EQ(f.page.BlockCount(), 1u);
      continue;
    }
    // Each part cut to its ink, in either order.
    using Box = std::array<int, 4>;
    std::vector<Box> boxes;
    for (size_t i = 0; i < f.page.BlockCount(); ++i) {
      const CTextBlock& b = f.page.Block(i);
      boxes.push_back({b.left, b.top, b.right, b.bottom});
    }
    std::sort(boxes.begin(), boxes.end());
    std::vector<Box> want{{200, 50, textRight, textBottom},
                          {markLeft, markTop, markLeft + 50, markTop + c.markHeight}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(boxes, want);
  }
}

TEST(SplitOffMarks, ANamesFirstCharacterStaysWithCharactersSetInParts) {
  // A name of 40 px: its first character whole, then characters 40 px wide each set as an
  // upper and a lower part with blank rows between them, across all of them.
  struct Case {
    const char* what;
    std::vector<int> lefts;  // of the characters after the first, which ends at 140
  } const cases[] = {
      {"two characters close by", {145, 190}},
      {"one character after a space", {187}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(400, 200);
    Ink(f.image, 100, 50, 140, 90);
    for (int x : c.lefts) {
      Ink(f.image, x, 51, x + 40, 67);
      Ink(f.image, x, 71, x + 40, 90);
    }
    Add(f.page, 98, 48, c.lefts.back() + 42, 92);
    f.page.SplitOffMarks();
    EXPECT_EQ(f.page.BlockCount(), 1u);
  }
}

// A name of three 50 px characters set 12 px apart (each a group of ink of its own), 24 px
// before a title in 20 px type; with `department` a line of five 18 px characters 3 px under the
// title, wider than it. The name is cut off whole; the lines beside it stay one block.
TEST(SplitOffMarks, ANameOfCharactersSetApartIsCutFromTheSmallLinesBesideIt) {
  using Box = std::array<int, 4>;
  for (const bool department : {false, true}) {
    SCOPED_TRACE(department ? "a title over a department" : "a title");
    Fixture f(500, 200);
    InkCharacters(f.image, 100, 110, 50, 3, 12);
    InkCharacters(f.image, 298, department ? 85 : 95, 20, 3, 2);
    if (department) InkCharacters(f.image, 298, 106, 18, 5, 2);
    const int restRight = department ? 396 : 362;
    Add(f.page, 98, 58, restRight + 2, 112);
    f.page.SplitOffMarks();
    std::vector<Box> boxes;
    for (size_t i = 0; i < f.page.BlockCount(); ++i) {
      const CTextBlock& b = f.page.Block(i);
      boxes.push_back({b.left, b.top, b.right, b.bottom});
    }
    std::sort(boxes.begin(), boxes.end());
    const std::vector<Box> want{{100, 60, 274, 110},
                                {298, department ? 65 : 75, restRight, department ? 106 : 95}};
    EXPECT_EQ(boxes, want);
  }
}

// Only a name in large type is cut off as several characters. Each case sets one line among
// three contact lines 26 px high (the page's body type) and says whether the line is cut.
TEST(SplitOffMarks, OnlyANameInLargeTypeIsCutOffAsSeveralCharacters) {
  struct Case {
    const char* what;
    int top;                    // of the layout's box of the line, which ends at y 112
    void (*ink)(CRecogImage&);  // the line, inked from x 100 up to 402 and down to y 110
    bool cut;
  } const cases[] = {
      {"a name of three 50 px characters beside its title", 58,
       [](CRecogImage& im) {
         InkCharacters(im, 100, 110, 50, 3, 12);
         InkCharacters(im, 298, 95, 20, 3, 2);
       },
       true},
      // 品 as a narrow upper part over a wider lower one, then four characters set 5 px apart:
      // the first character alone is no line of small type beside the others.
      {"a slogan in body type whose first character is set in parts", 90,
       [](CRecogImage& im) {
         Ink(im, 104, 92, 112, 99);
         Ink(im, 100, 102, 107, 110);
         Ink(im, 109, 102, 116, 110);
         InkCharacters(im, 121, 110, 18, 4, 5);
       },
       false},
      // 网址, a colon, and a web address of small letters only (no ascenders: www...).
      {"a contact line's label before small letters", 84,
       [](CRecogImage& im) {
         InkCharacters(im, 100, 110, 24, 2, 4);
         Ink(im, 165, 97, 169, 101);
         Ink(im, 165, 106, 169, 110);
         InkCharacters(im, 180, 110, 12, 16, 2);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(500, 300);
    c.ink(f.image);
    Add(f.page, 98, c.top, 404, 112);
    for (int top : {150, 190, 230}) {
      InkCharacters(f.image, 100, top + 24, 22, 8, 3);
      Add(f.page, 98, top, 302, top + 26);
    }
    f.page.SplitOffMarks();
    EXPECT_EQ(f.page.BlockCount(), c.cut ? 5u : 4u);
  }
}

// A title of four 20 px characters set 12 px apart, and a line set so close under it that the
// layout's box of the title reaches 5 px into it: its first character over the top of the line
// below is no mark or larger type to cut off. A mark as high as that, beside the title, still is.
TEST(SplitOffMarks, ALineSetCloseBelowMakesNoCharacterTaller) {
  using Box = std::array<int, 4>;
  const Box below{59, 282, 146, 302};
  for (const bool mark : {false, true}) {
    for (const bool sizes : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (sizes ? "SplitAtSizeChanges" : "SplitOffMarks")
                                        << (mark ? ", a mark before the title" : ""));
      Fixture f(400, 400);
      InkCharacters(f.image, 60, 276, 20, 4, 12);
      InkCharacters(f.image, 60, 302, 20, 3, 12);
      if (mark) Ink(f.image, 20, 250, 50, 281);
      Add(f.page, mark ? 19 : 59, mark ? 249 : 252, 177, 287);
      Add(f.page, below[0], below[1], below[2], below[3]);
      if (sizes) {
        f.page.SplitAtSizeChanges();
      } else {
        f.page.SplitOffMarks();
      }
      std::vector<Box> boxes;
      for (size_t i = 0; i < f.page.BlockCount(); ++i) {
        const CTextBlock& b = f.page.Block(i);
        boxes.push_back({b.left, b.top, b.right, b.bottom});
      }
      // The title keeps its first character; a mark goes to a block of its own.
      bool whole = false, markApart = false;
      for (const Box& b : boxes) {
        whole |= b[0] <= 60 && b[2] >= 176;
        markApart |= b[0] <= 20 && b[2] <= 60;
      }
      if (mark && !sizes) {
        EXPECT_TRUE(markApart);
        EXPECT_EQ(boxes.size(), 3u);
      } else if (!mark) {
        EXPECT_TRUE(whole);
        EXPECT_EQ(boxes.size(), 2u);
      }
    }
  }
}

TEST(SplitAtBlankRows, ATitleInSmallTypeUnderANameIsCut) {
  // A name of two characters of 50 px (rows 12 .. 62, spaced apart) over a line of small type
  // 20 px high at the foot of a block 160 px wide; `gap` blank rows between them.
  struct Case {
    const char* what;
    int gap;
    bool characters;  // the small line is three characters, else one stroke across
    bool cut;
  } const cases[] = {
      {"a title of three characters well apart", 17, true, true},
      {"the same title set closer", 12, true, false},
      {"one stroke across, like the foot of 二", 17, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(400, 200);
    const int top = 62 + c.gap, bottom = top + 20;
    Add(f.page, 10, 10, 170, bottom + 2);
    Ink(f.image, 12, 12, 62, 62);
    Ink(f.image, 112, 12, 162, 62);
    if (c.characters) {
      InkCharacters(f.image, 12, bottom, 20, 3, 4);
    } else {
      Ink(f.image, 12, top, 162, bottom);
    }
    f.page.SplitAtBlankRows();
    ASSERT_EQ(f.page.BlockCount(), c.cut ? 2u : 1u);
    if (c.cut) {
      EXPECT_EQ(f.page.Block(0).bottom, 62);
      EXPECT_EQ(f.page.Block(1).top, top);
    }
  }
}

TEST(SplitAtBlankRows, ABlockRepeatingALineAboveAnotherIsCut) {
  // A short block holding the first characters of a line over a slogan: too narrow to count as
  // two lines, unless the layout also gave the upper part's line on its own.
  for (const bool lineGiven : {false, true}) {
    SCOPED_TRACE(lineGiven ? "the line given on its own" : "no such line");
    Fixture f(400, 100);
    Add(f.page, 10, 10, 90, 60);
    Ink(f.image, 12, 12, 88, 34);
    Ink(f.image, 12, 38, 88, 58);
    if (lineGiven) {
      Add(f.page, 10, 12, 300, 34);
      Ink(f.image, 92, 12, 298, 34);
    }
    f.page.SplitAtBlankRows();
    std::vector<int> bottoms;
    for (size_t i = 0; i < f.page.BlockCount(); ++i)
      if (f.page.Block(i).right == 90) bottoms.push_back(f.page.Block(i).bottom);
    EXPECT_EQ(bottoms, lineGiven ? std::vector<int>({34, 60}) : std::vector<int>({60}));
  }
}

TEST(SplitAtBlankRows, PiecesOfTheCutLinesJoinThem) {
  // The layout took an e-mail and a web address as one block reaching to row 60 and left two
  // pieces of the web address, which reach to row 66, as blocks of their own.
  Fixture f(400, 100);
  Add(f.page, 10, 10, 300, 60);
  Add(f.page, 60, 44, 90, 66);
  Add(f.page, 150, 45, 200, 66);
  Add(f.page, 320, 40, 380, 60);  // beside the block: a line of its own
  Ink(f.image, 12, 12, 298, 28);
  Ink(f.image, 12, 42, 298, 64);
  Ink(f.image, 322, 42, 378, 58);
  f.page.SplitAtBlankRows();
  std::vector<std::array<int, 4>> boxes;
  for (size_t i = 0; i < f.page.BlockCount(); ++i) {
    const CTextBlock& b = f.page.Block(i);
    boxes.push_back({b.left, b.top, b.right, b.bottom});
  }
  std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a[1] < b[1] || (a[1] == b[1] && a[0] < b[0]); });
  const std::vector<std::array<int, 4>> want = {
      {10, 10, 300, 28}, {320, 40, 380, 60}, {10, 42, 300, 66}};
  EXPECT_EQ(boxes, want);
}

TEST(RereadContacts, OnlyDecidedContactsToBeRead) {
  Fixture f;
  struct Case {
    int cls, decided, flag;
    bool read;
  };
  const Case cases[] = {{5, 1, 1, true}, {9, 1, 1, true},  {5, 1, 2, false},
                        {10, 1, 1, false}, {5, 0, 1, false}, {3, 1, 1, false}};
  int x = 10;
  for (const Case& c : cases) {
    CTextBlock* b = Add(f.page, x, 50, x + 40, 70);
    b->classId = c.cls;
    b->decided = c.decided;
    b->recogFlag = c.flag;
    b->chars[0] = {1, 2, 3, 4};
    f.engines.english[x - 3] = {"0755", {}};
    x += 50;
  }
  f.page.RereadContactsInEnglish(f.engines);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CTextBlock& b = f.page.Block(i);
    EXPECT_EQ(b.text, cases[i].read ? L"0755" : L"old") << i;
    EXPECT_EQ(b.chars[0].left, 1);
    if (cases[i].read) {
      EXPECT_EQ(b.top, 47);
      EXPECT_EQ(b.bottom, 73);
      EXPECT_EQ(b.right, 10 + 50 * static_cast<int>(i) + 45);
    }
  }
  for (const auto& call : f.engines.englishCalls) EXPECT_EQ(call.language, 0);
  EXPECT_EQ(f.engines.englishCalls.size(), 2u);
}

TEST(RereadContacts, AWholeMailAddressStandsAgainstAReadingThatLosesOrGainsLetters) {
  Fixture f(1200, 200);
  struct Case {
    int cls;
    const wchar_t* first;
    const char* second;
    const wchar_t* kept;
  };
  const Case cases[] = {
      {7, L"lin@antai.com.cn", "hn@antai.com.cn", L"lin@antai.com.cn"},              // merged
      {7, L"jiajianzi@hongyun.com", "jiajanzi@hongyun.com", L"jiajianzi@hongyun.com"},
      {7, L"zhaoqian@dingsheng.cn", "zhaoqgian@dingsheng.cn", L"zhaoqian@dingsheng.cn"},
      {7, L"zhihui.liang@huitong.cn", "ZhihuiJiang@huitong.cn", L"zhihui.liang@huitong.cn"},
      {7, L"chen@hongiu.com", "chen@hongtu.com", L"chen@hongtu.com"},  // same length: mended
      {7, L"chen@hongtu", "chen@hongtu.com", L"chen@hongtu.com"},      // no whole address
      {7, L"chen@hongtu.c0m", "chen@hongtu.com", L"chen@hongtu.com"},
      {7, L"ma@@hongtu.com", "ma@hongtu.com", L"ma@hongtu.com"},
      {8, L"www.hongtu.com", "www.hongtu.cn", L"www.hongtu.cn"},       // not an e-mail
  };
  int x = 10;
  for (const Case& c : cases) {
    CTextBlock* b = Add(f.page, x, 50, x + 100, 70, c.first);
    b->classId = c.cls;
    b->decided = 1;
    b->recogFlag = 1;
    b->chars[0] = {1, 2, 3, 4};
    f.engines.english[x - 3] = {c.second, {}};
    x += 120;
  }
  f.page.RereadContactsInEnglish(f.engines);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(f.page.Block(i).text, cases[i].kept) << i;
}

TEST(RereadContacts, FirstReadingStaysWhereTheRereadIsPlainlyWorse) {
  Fixture f(1000, 200);
  struct Case {
    int cls;
    const char* first;
    const char* reread;
    bool keepsFirst;
  };
  const Case cases[] = {
      {7, "jia.cai@jiahe.cn", "fiacai@jiahe.n", true},                         // one-letter ending
      {7, "wangqianting@hengxin-tech.com", "wengqientingOhengrin- tech com", true},  // no '@'
      {7, "ligun@hongtu.com.cn", "lijun@hongtu. com. cn", true},   // a whole address stands
      {7, "qgian@hongyun.cn", "qian@hongyun.cn", true},            // against one of another length
      {7, "hongiu@hongtu.cn", "hongtu@hongtu.cn", false},          // both, as long: the re-read
      {8, "www.jiahe.cn", "wwwijiahecn", true},
      {8, "www.dingsheng.cn", "wwvw.dingsheng.cn", true},
      {8, "www.hengxin-tech.com", "wwa hengun-tech com", true},
      {8, "http://www.antai.com/cn", "http: //www.antai.com/cn", true},
      {8, "Web:wwwjiahe.cn", "Web: www.jiahe.cn", false},                      // neither first
      {8, "www.ilianchuang.cn", "@ www.lianchuang.cn", false},                // a mark in front
      {5, "0755-2613", "0755 2613 |", false},                                  // same digits
      {5, "1747068 7661", "174 7068 7665", true},                              // another digit
      {4, "+865125481547", "+96 512 5481 547", true},
      {4, "O755 2613", "0755 2613", false},                                    // a digit more
  };
  int x = 10;
  for (const Case& c : cases) {
    CTextBlock* b = Add(f.page, x, 50, x + 40, 70, plat::Utf8ToWide(c.first));
    b->classId = c.cls;
    b->decided = 1;
    b->recogFlag = 1;
    b->chars[0] = {1, 2, 3, 4};
    f.engines.english[x - 3] = {c.reread, {}};
    x += 90;
  }
  f.page.RereadContactsInEnglish(f.engines);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(f.page.Block(i).text, plat::Utf8ToWide(cases[i].keepsFirst ? cases[i].first : cases[i].reread))
        << cases[i].first;
}

namespace {

// The neural line model's answer for a zone: a line break, then one record a character (a space
// in `text` is a space before the next one); none for an empty text.
RegionAnswer ModelAnswer(const std::string& text) {
  RegionAnswer a;
  if (text.empty()) return a;
  a.records.push_back(Record(10, 0, 0, 0, 0));
  int spaces = 0, x = 0;
  for (wchar_t c : plat::Utf8ToWide(text)) {
    if (c == L' ') {
      spaces = 1;
      continue;
    }
    a.records.push_back(Record(static_cast<char16_t>(c), x, 50, x + 8, 70, spaces));
    spaces = 0;
    x += 8;
  }
  return a;
}

// A contact line read three times: first by the page, again by the English engine, and by the
// line model; `kept` is the reading that must stand, `modelRead` whether the model is asked.
struct ReadingCase {
  int cls;
  const char* first;
  const char* reread;
  const char* model;
  const char* kept;
  bool modelRead;
};

// One block a case, side by side on a row, of the case's class and first reading, with the
// English engine's and the line model's answers for its zone; the blocks in order.
template <size_t N>
std::vector<CTextBlock*> ScriptReadings(Fixture& f, const ReadingCase (&cases)[N]) {
  std::vector<CTextBlock*> blocks;
  int x = 10;
  for (const ReadingCase& c : cases) {
    CTextBlock* b = Add(f.page, x, 50, x + 100, 70, plat::Utf8ToWide(c.first));
    b->classId = c.cls;
    f.engines.english[x - 3] = {c.reread, {}};
    // The model reads the zone (the block grown by 3) grown by a sixth of its height.
    f.engines.regions[x - 3 - 26 / 6] = ModelAnswer(c.model);
    blocks.push_back(b);
    x += 120;
  }
  return blocks;
}

// Checks each block holds its case's kept reading; the number of cases the model is asked for.
template <size_t N>
size_t ExpectKept(Fixture& f, const ReadingCase (&cases)[N]) {
  size_t reads = 0;
  for (size_t i = 0; i < N; ++i) {
    EXPECT_EQ(f.page.Block(i).text, plat::Utf8ToWide(cases[i].kept)) << cases[i].first;
    reads += cases[i].modelRead;
  }
  return reads;
}

}  // namespace

// Where the first reading and the English re-read of a contact line leave a doubt, the line
// model's reading decides: a well-formed address over malformed ones, two agreeing readings over
// the third, of two well-formed ones the nearer to a malformed third, the first two's choice
// when nothing decides; on a number it sides with the reading whose digits it reads, or votes
// digit by digit where all three hold as many, and never stands itself; it is not asked where
// the re-read only leaves out the bar read as a last 1 before the next field's label. Where they
// leave none (or the model reads nothing) it is not asked or changes nothing.
TEST(RereadContacts, TheLineModelDecidesWhereTheTwoReadingsLeaveADoubt) {
  Fixture f(4000, 200);
  const ReadingCase cases[] = {
      {7, "jiajianzi@hongyun.com", "jiajanzi@hongyun.com", "jiajanzi@hongyun.com",
       "jiajanzi@hongyun.com", true},                                       // two agree
      {7, "chen@hongiu.com", "chen@hongtu.com", "chen@hongiu.com", "chen@hongiu.com", true},
      {7, "wangOhengxin.com", "wang0hengxin.com", "wang@hengxin.com", "wang@hengxin.com", true},
      {8, "wwvw.dingsheng.cn", "wwwdingsheng.cn", "www.dingsheng.cn", "www.dingsheng.cn", true},
      {8, "www.antai.cn", "www.antai.cm", "www.antai.cm", "www.antai.cm", true},
      {7, "li@hongtu.com", "l1@hongtu.com", "ll@hongtu.com", "l1@hongtu.com", true},  // no two agree
      {7, "luis_romero@hongtu.com", "luisromero@hongtu.com", "luis romero@hongtu.com",
       "luis_romero@hongtu.com", true},  // the model's space in a name is an underscore
      {7, "ma@hongtu.com", "ma@hongtu.com", "mo@hongtu.com", "ma@hongtu.com", false},  // no doubt
      {8, "www.1ianchuang.cn", "www. lianchuang.cn", "www.1ianchuang.cn", "www. lianchuang.cn",
       false},  // 1 and l look alike: no doubt the model could settle
      {7, "chen@hongiu.com", "chen@hongtu.com", "", "chen@hongtu.com", true},  // the model read nothing
      {5, "0755 2613 1234", "0755 2618 1234", "075526181234", "0755 2618 1234", true},
      {5, "0755 2613 1234", "0755 2618 1234", "075526131234", "0755 2613 1234", true},
      {5, "0755 2613 1234", "0755 2618 1234", "075526111234", "0755 2613 1234", true},
      {5, "0755 2613 1234", "0755 2613 1234", "075526181234", "0755 2613 1234", false},
      // a re-read that lost or gained digits
      {5, "(027)83271141", "82", "02783271141", "(027)83271141", true},
      {6, "027-36636281", "027-3663628", "0273663628", "027-3663628", true},
      {4, "+8613187164524", "+86 131 8716 454", "", "+86 131 8716 454", true},
      // ... but a last 1 before the next field's label is the bar between them
      {5, "+8625545519011手机:", "+862554551901", "+8625545519011", "+862554551901", false},
      // The readings hold different numbers of digits: the model sides with one of them.
      {6, "0512-6740194", "O51267 40104", "05126740194", "0512-6740194", true},
      {5, "(027) 2432 7295", "027) 2x 7295", "02724327295", "(027) 2432 7295", true},
      {5, "0512-674019", "0512-6740194", "05126740194", "0512-6740194", true},
      // ... or with the one nearer its digits (a symbol read as a 1 before the first reading).
      {5, "10512-2841124", "TOLNA", "T0512-2841124", "10512-2841124", true},
      {5, "0755 2613 123", "0755 2618 12345", "075526181234", "0755 2618 12345", true},
      // Each digit two readings agree on, in the first reading's spacing.
      {5, "0755-51691436", "0755-51601456", "075551691456", "0755-51691456", true},
      // A model reading that reached into the label beside the number is no witness ...
      {5, "+86-755-886769381\u624b\u673a", "+86-755-88678938", "+86-755-886769381\u624b\u673a",
       "+86-755-88678938", true},
      // ... and where the re-read only leaves out the last 1 before the label it is not asked.
      {5, "+86-755-886769381\u624b\u673a", "+86-755-88676938", "+86-755-886769381\u624b\u673a",
       "+86-755-88676938", false},
      // What the model reads after a label's character at its head is a witness.
      {4, "+8617955840382", "R +as 17955840302", "\u673a+8617955840382", "+8617955840382", true},
      // The malformed re-read is a witness for the nearer of two well-formed readings.
      {7, "info@zhucyve-tech.com", "info@zhuoyue-tech com", "info@zhuoyue-tech.com",
       "info@zhuoyue-tech.com", true},
      {8, "www.shenghitech.com", "wwwahengthitech com", "www.shengshi-tech.com",
       "www.shenghitech.com", true},
  };
  for (CTextBlock* b : ScriptReadings(f, cases)) {
    b->decided = 1;
    b->recogFlag = 1;
    b->chars[0] = {1, 2, 3, 4};
  }
  f.page.RereadContactsInEnglish(f.engines);
  const size_t reads = ExpectKept(f, cases);
  EXPECT_EQ(ModelReads(f.engines), reads);
  EXPECT_EQ(f.engines.regionCalls.size(), reads);
}

// On a page read line by line in English, an e-mail or web address is read again in English and,
// where that reading differs or the first is malformed, by the line model: the readings are
// chosen among by the same rule, leaving out a label the later readings hold before the address.
TEST(RereadAddressesWithLineModel, ASecondAndThirdReadingDecideAsOnContactLines) {
  Fixture f(1600, 200);
  const ReadingCase cases[] = {
      {8, "rivenon.com.sg", "riverton.com.sg", "riverton.com.sg", "riverton.com.sg", true},
      {8, "wwwitdo.com", "Web: www.tdo.com", "Webwww.tdo.com", "www.tdo.com", true},
      {7, "chloe_donovan@trident.com", "E. chloedonovan@trident.com", "E.chloe_donovan@trident.com",
       "chloe_donovan@trident.com", true},
      {7, "ravi_kim@rivenon.com.sg", "ravi_kim@riveron.com.sg", "rav_kim@riverton.com.sg",
       "ravi_kim@rivenon.com.sg", true},                                  // nothing decides
      {7, "jhernandez@alder.com", "E. jhernandez@alder.com", "E.jhernandez@alder.cor",
       "jhernandez@alder.com", false},                                    // the re-read agrees
      {7, "wangOhengxin.com", "wang0hengxin.com", "", "wangOhengxin.com", true},  // no model
      {7, "chloe_donovan@trident.com", "E. chloedonovan@trident.com", "E. chloe donovan@trident.com",
       "chloe_donovan@trident.com", true},
      {7, "ldiaz@trident.es", "Idiaz@trident.es", "Idiaz@trident.es", "ldiaz@trident.es",
       false},                                                 // a capital I is the l it looks like
      {7, "ana@lópezandsons.de", "ana@l6pezandsons.de", "ana@lopezandsons.de",
       "ana@lópezandsons.de", true},                           // an accented host is well formed
      {5, "0755 2613", "0755 2618", "07552618", "0755 2613", false},     // not an address
      {12, "wwwitdo.com", "www.tdo.com", "www.tdo.com", "wwwitdo.com", false},  // undecided
  };
  for (CTextBlock* b : ScriptReadings(f, cases)) b->decided = b->classId != 12;
  f.page.language = 1;  // English
  f.page.RereadAddressesWithLineModel(f.engines);
  const size_t reads = ExpectKept(f, cases);
  EXPECT_EQ(ModelReads(f.engines), reads);
  // The English engine reads the zone in the page's own language index.
  EXPECT_EQ(f.engines.englishCalls.size(), 9u);
  for (const auto& call : f.engines.englishCalls) EXPECT_EQ(call.language, 1);
}

TEST(PageText, RemoveShortBlocksTrims) {
  CRecogPage page;
  Add(page, 0, 0, 1, 1, L"  ab  ");
  Add(page, 0, 0, 1, 1, L" a ");
  Add(page, 0, 0, 1, 1, L"\t\n");
  page.RemoveShortBlocks(1);
  ASSERT_EQ(page.BlockCount(), 1u);
  EXPECT_EQ(page.Block(0).text, L"ab");
}

// A name of two or three Han characters set with wide spaces comes as blocks of one character
// each: they join into one block instead of going as too short, and so does a character the
// layout parted from the line beside it by a few pixels. Single characters that are not such a
// name stay short: a different size, other rows, too far apart, or not Han.
TEST(PageText, RemoveShortBlocksJoinsASpacedName) {
  struct Piece {
    int left, top, right, bottom;
    const wchar_t* text;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<std::wstring> kept;  // texts left, in page order
  } const cases[] = {
      {"two characters a full-width space apart", {{60, 196, 93, 234, L"\u5468"}, {151, 197, 182, 234, L"\u56fd"}},
       {L"\u5468\u56fd"}},
      {"three, listed right to left",
       {{200, 100, 240, 140, L"\u5f3a"}, {130, 100, 170, 140, L"\u56fd"}, {60, 101, 100, 140, L"\u5468"}},
       {L"\u5468\u56fd\u5f3a"}},
      {"the last character of a name parted by a few pixels",
       {{51, 152, 133, 192, L"\u859b\u658c"}, {137, 153, 181, 192, L"\u56fd"}}, {L"\u859b\u658c\u56fd"}},
      {"a line's first character parted by a few pixels",
       {{130, 100, 400, 140, L"\u4e1c\u65b9\u516c\u53f8"}, {90, 100, 126, 140, L"\u5317"}},
       {L"\u5317\u4e1c\u65b9\u516c\u53f8"}},
      {"a mark read as a character a word space before a line",
       {{60, 100, 100, 140, L"\u4ee4"}, {115, 100, 400, 140, L"\u4e1c\u65b9\u516c\u53f8"}},
       {L"\u4e1c\u65b9\u516c\u53f8"}},
      {"twice the height", {{60, 100, 100, 140, L"\u5468"}, {140, 80, 220, 160, L"\u56fd"}}, {}},
      {"on other rows", {{60, 100, 100, 140, L"\u5468"}, {140, 130, 180, 170, L"\u56fd"}}, {}},
      {"three heights apart", {{60, 100, 100, 140, L"\u5468"}, {220, 100, 260, 140, L"\u56fd"}}, {}},
      {"letters", {{60, 100, 100, 140, L"A"}, {151, 100, 190, 140, L"B"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecogPage page;
    for (const Piece& p : c.pieces) Add(page, p.left, p.top, p.right, p.bottom, p.text);
    page.RemoveShortBlocks(1);
    std::vector<std::wstring> kept;
    for (size_t i = 0; i < page.BlockCount(); ++i) kept.push_back(page.Block(i).text);
    EXPECT_EQ(kept, c.kept);
    if (c.kept.size() == 1 && c.pieces.size() > 1 && c.kept[0].size() == c.pieces.size() &&
        c.pieces[0].left == 60) {
      const CTextBlock& b = page.Block(0);
      EXPECT_EQ(b.left, 60);
      EXPECT_EQ(b.right, c.pieces.size() == 2 ? 182 : 240);
      // Each character keeps its own box.
      for (int i = 0; i + 1 < b.TextLength(); ++i)
        EXPECT_LT(b.AbsoluteCharacterBox(i).right, b.AbsoluteCharacterBox(i + 1).left);
    }
  }
}

TEST(PageText, DetectScript) {
  struct Case {
    int blocks;
    std::wstring perBlock;  // repeated
    std::wstring extra;     // added to the first block
    int script;
  };
  const Case cases[] = {
      {6, L"abcde", L"fghij12345", 1},       // 40 characters, 35 letters, 5 digits
      {5, L"abcdef", L"ghij123456", 2},      // only 5 blocks
      {6, L"abcd", L"", 2},                  // 24 characters: not more than 30
      {6, L"12345", L"6789012", 2},          // digits only
      {6, L"ab\u4E2D\u6587e", L"\u4E2D\u6587\u4E2D\u6587\u4E2D", 2},
  };
  for (const Case& c : cases) {
    CRecogPage page;
    for (int i = 0; i < c.blocks; ++i) Add(page, 0, 0, 10, 10, c.perBlock + (i ? L"" : c.extra));
    EXPECT_EQ(page.DetectScript(), c.script) << (&c - cases);
  }
}

// A line the English engine read as nothing is read by the line model, whose reading stands
// only when it is a number (a label or a symbol's reading before it stays for later passes;
// the scripted model reads no spaces).
TEST(ReadEmptyLinesAsNumbers, TheLineModelsNumberFillsAnEmptyLine) {
  struct Case {
    std::wstring first;  // the English engine's reading
    std::wstring model;
    std::wstring expected;
    size_t modelReads;
  } const cases[] = {
      {L"", L"\u8425020 6840 3810", L"\u842502068403810", 1},  // the symbol read as a character
      {L"", L"(604)803-5435", L"(604)803-5435", 1},
      {L"", L"Fax: +44 20 6237 5460", L"Fax:+442062375460", 1},
      {L"  ", L"(604)803-5435", L"(604)803-5435", 1},
      // a line of several numbers, past 80 records, whole
      {L"",
       L"+86 755 8888 1234 / +86 755 8888 1235 / +86 755 8888 1236 / "
       L"+86 755 8888 1237 / +86 755 8888 1238 / +86 755 8888 1239",
       L"+8675588881234/+8675588881235/+8675588881236/+8675588881237/+8675588881238/"
       L"+8675588881239",
       1},
      // no number: words, an address, too few digits, a long label
      {L"", L"Senior Partner", L"", 1},
      {L"", L"12 Baker Street", L"", 1},
      {L"", L"0755 26", L"", 1},
      {L"", L"Investor Relations 020 6840 3810", L"", 1},
      {L"Tel", L"020 6840 3810", L"Tel", 0},  // the engine read something
  };
  for (const Case& c : cases) {
    Fixture f(400, 200);
    Add(f.page, 50, 50, 250, 70, c.first);
    Add(f.page, 50, 100, 60, 170, L"");  // no line's shape: not read
    f.engines.regions[43] = ModelReadsZone(c.model);
    f.page.ReadEmptyLinesAsNumbers(f.engines);
    EXPECT_EQ(f.page.Block(0).text, c.expected) << plat::WideToUtf8(c.model);
    EXPECT_EQ(f.page.Block(1).text, L"");
    EXPECT_EQ(ModelReads(f.engines), c.modelReads);
    for (const RegionRecord& r : f.engines.regionCalls) EXPECT_EQ(r.left, 43);
  }
}
