#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>

#include "neuralocr/buckets.h"
#include "neuralocr/ctc.h"
#include "neuralocr/line_reader.h"

using namespace neuralocr;

namespace {

// Classes: 0 blank, 1 '中', 2 '文', 3 'a', 4 space.
Dictionary Small() { return Dictionary({U'中', U'文', U'a'}); }

// One frame a class, that class at probability p and the rest shared out.
std::vector<float> Frames(const std::vector<std::pair<int, float>>& best, int classes) {
  std::vector<float> out;
  for (auto [c, p] : best) {
    for (int k = 0; k < classes; ++k)
      out.push_back(k == c ? p : (1.0f - p) / static_cast<float>(classes - 1));
  }
  return out;
}

std::u32string Text(const std::vector<DecodedChar>& reading) {
  std::u32string s;
  for (const DecodedChar& c : reading) s += c.code;
  return s;
}

std::filesystem::path WriteList(const std::string& name, const std::string& content) {
  auto path = std::filesystem::temp_directory_path() / ("neuralocr_" + name + ".txt");
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace

TEST(Dictionary, ClassesAreBlankThenFileOrderThenSpace) {
  const Dictionary d = Dictionary::Load(WriteList("good", "中\r\n文\na\n"));
  EXPECT_EQ(d.Classes(), 5);
  EXPECT_EQ(d.CodeOf(0), 0u);
  EXPECT_EQ(d.CodeOf(1), U'中');
  EXPECT_EQ(d.CodeOf(2), U'文');
  EXPECT_EQ(d.CodeOf(3), U'a');
  EXPECT_EQ(d.CodeOf(4), U' ');
  EXPECT_EQ(d.CodeOf(5), 0u);
  EXPECT_EQ(d.CodeOf(-1), 0u);
}

TEST(Dictionary, BadListsAreRefusedWithTheirName) {
  const std::pair<const char*, const char*> cases[] = {
      {"empty", ""}, {"two", "中\n中文\n"}, {"blank_line", "中\n\n文\n"}, {"bad_utf8", "\xE4\xB8\n"}};
  for (auto [name, content] : cases) {
    const auto path = WriteList(name, content);
    try {
      Dictionary::Load(path);
      ADD_FAILURE() << name << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(Dictionary::Load("/nonexistent/keys.txt"), std::runtime_error);
}

TEST(GreedyDecode, JoinsRepeatsDropsBlanksAndKeepsFrames) {
  const Dictionary d = Small();
  struct Case {
    std::vector<int> best;
    std::u32string text;
  };
  const Case cases[] = {
      {{}, U""},
      {{0, 0, 0}, U""},
      {{1, 1, 2}, U"中文"},
      {{1, 0, 1}, U"中中"},  // a blank between two equal classes keeps both
      {{0, 3, 4, 3, 3, 0}, U"a a"},
      {{2, 2, 2, 2}, U"文"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, float>> frames;
    for (int b : c.best) frames.push_back({b, 0.9f});
    const auto probs = Frames(frames, d.Classes());
    EXPECT_EQ(Text(GreedyDecode(probs.data(), int(c.best.size()), d.Classes(), d)), c.text);
  }
  const auto probs = Frames({{0, 0.9f}, {1, 0.8f}, {1, 0.6f}, {0, 0.9f}, {2, 0.9f}}, d.Classes());
  const auto reading = GreedyDecode(probs.data(), 5, d.Classes(), d);
  ASSERT_EQ(reading.size(), 2u);
  EXPECT_EQ(reading[0].firstFrame, 1);
  EXPECT_EQ(reading[0].lastFrame, 2);
  EXPECT_NEAR(reading[0].probability, 0.7f, 1e-6);
  EXPECT_EQ(reading[1].firstFrame, 4);
  EXPECT_EQ(reading[1].lastFrame, 4);
  EXPECT_NEAR(MeanProbability(reading), 0.8f, 1e-6);
  EXPECT_EQ(MeanProbability({}), 0.0f);
}

TEST(GreedyDecode, AFrameWithTheBlankUnderHalfHoldsItsLikeliestCharacter) {
  const Dictionary d = Small();
  // Rows of blank, 中, 文, a, space; the middle frame decides.
  const std::vector<float> sureFirst = {0.05f, 0.9f, 0.05f, 0.0f, 0.0f};
  const std::vector<float> sureLast = {0.05f, 0.0f, 0.05f, 0.9f, 0.0f};
  const struct {
    std::vector<float> middle;
    std::u32string text;
  } cases[] = {
      {{0.46f, 0.2f, 0.3f, 0.04f, 0.0f}, U"中文a"},  // blank alone likeliest, yet under half
      {{0.5f, 0.1f, 0.4f, 0.0f, 0.0f}, U"中a"},      // half is no character
      {{0.7f, 0.1f, 0.2f, 0.0f, 0.0f}, U"中a"},
      {{0.46f, 0.4f, 0.1f, 0.04f, 0.0f}, U"中a"},    // the character before
      {{0.3f, 0.2f, 0.2f, 0.15f, 0.15f}, U"中a"},    // spread thin: no character
      {{0.46f, 0.1f, 0.1f, 0.0f, 0.34f}, U"中a"},    // a space must beat the blank
      {{0.46f, 0.1f, 0.1f, 0.34f, 0.0f}, U"中a"},    // and so must a letter
  };
  for (const auto& c : cases) {
    std::vector<float> probs = sureFirst;
    probs.insert(probs.end(), c.middle.begin(), c.middle.end());
    probs.insert(probs.end(), sureLast.begin(), sureLast.end());
    const auto reading = GreedyDecode(probs.data(), 3, d.Classes(), d);
    EXPECT_EQ(Text(reading), c.text);
    if (reading.size() == 3) {
      EXPECT_FLOAT_EQ(reading[1].probability, 0.3f);
    }
  }
  // At either end of a line such a frame is an icon or a logo, not a character.
  const std::vector<float> lone = {0.46f, 0.2f, 0.3f, 0.04f, 0.0f};
  std::vector<float> first = lone, last = sureFirst;
  first.insert(first.end(), sureLast.begin(), sureLast.end());
  last.insert(last.end(), lone.begin(), lone.end());
  EXPECT_EQ(Text(GreedyDecode(first.data(), 2, d.Classes(), d)), U"a");
  EXPECT_EQ(Text(GreedyDecode(last.data(), 2, d.Classes(), d)), U"中");
  EXPECT_EQ(Text(GreedyDecode(lone.data(), 1, d.Classes(), d)), U"");
  // Between two frames of one character it is the blank that keeps the character doubled.
  std::vector<float> doubled = sureFirst;
  for (float p : {0.46f, 0.4f, 0.1f, 0.04f, 0.0f}) doubled.push_back(p);
  doubled.insert(doubled.end(), sureFirst.begin(), sureFirst.end());
  EXPECT_EQ(Text(GreedyDecode(doubled.data(), 3, d.Classes(), d)), U"中中");
}

TEST(GreedyDecode, CandidatesComeFromTheSurestFrameWithoutTheBlank) {
  const Dictionary d = Small();
  // Frame 0: 中 0.5, blank 0.3, 文 0.2. Frame 1: 中 0.6, a 0.3, space 0.1.
  const std::vector<float> probs = {0.3f, 0.5f, 0.2f, 0.0f, 0.0f,  //
                                    0.0f, 0.6f, 0.0f, 0.3f, 0.1f};
  const auto reading = GreedyDecode(probs.data(), 2, d.Classes(), d);
  ASSERT_EQ(reading.size(), 1u);
  const DecodedChar& c = reading[0];
  ASSERT_GE(c.candidateCount, 3);
  EXPECT_EQ(c.candidates[0].code, U'中');
  EXPECT_FLOAT_EQ(c.candidates[0].probability, 0.6f);
  EXPECT_EQ(c.candidates[1].code, U'a');
  EXPECT_EQ(c.candidates[2].code, U' ');
  for (int k = 0; k < c.candidateCount; ++k) EXPECT_NE(c.candidates[size_t(k)].code, 0u);
}

// Among many classes the candidates are the ten likeliest after the blank, surest first, the
// earlier class first on a tie, wherever they stand in the frame.
TEST(GreedyDecode, CandidatesAreTheTenLikeliestOfManyClasses) {
  const Dictionary d({U'一', U'二', U'三', U'四', U'五', U'六', U'七', U'八', U'九', U'十'});
  const struct {
    std::vector<float> frame;  // blank, 一 ... 十, space
    std::u32string candidates;
  } cases[] = {
      {{0.02f, 0.01f, 0.03f, 0.05f, 0.02f, 0.60f, 0.04f, 0.01f, 0.15f, 0.03f, 0.02f, 0.02f},
       U"五八三六二九四十 一"},
      {{0.20f, 0.01f, 0.02f, 0.01f, 0.03f, 0.01f, 0.02f, 0.01f, 0.02f, 0.03f, 0.60f, 0.04f},
       U"十 四九二六八一三五"},
      {{0.01f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.50f, 0.05f, 0.05f, 0.05f, 0.04f},
       U"七一二三四五六八九十"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.frame.size(), size_t(d.Classes()));
    const auto reading = GreedyDecode(c.frame.data(), 1, d.Classes(), d);
    ASSERT_EQ(reading.size(), 1u) << "frame " << &c - cases;
    std::u32string got;
    for (int k = 0; k < reading[0].candidateCount; ++k) got += reading[0].candidates[size_t(k)].code;
    EXPECT_EQ(got, c.candidates) << "frame " << &c - cases;
  }
}

// With as many classes as the model has, the frame's likeliest class and its candidates are found
// wherever they stand: in the first values, in the middle, in the last ones after the whole
// blocks, and the earlier of two equal ones.
TEST(GreedyDecode, FindsTheLikeliestAmongThousandsOfClasses) {
  std::vector<char32_t> characters;
  for (char32_t c = 0x4E00; c < 0x4E00 + 6622; ++c) characters.push_back(c);
  const Dictionary d(characters);  // 6,625 classes, as the model's
  const struct {
    std::vector<std::pair<int, float>> peaks;  // class, probability; the rest share what is left
    std::vector<int> expected;                 // the candidates' classes, surest first
  } cases[] = {
      {{{1, 0.6f}, {2, 0.1f}}, {1, 2}},
      {{{3313, 0.5f}, {17, 0.2f}, {6600, 0.1f}}, {3313, 17, 6600}},
      {{{6623, 0.7f}, {6622, 0.1f}}, {6623, 6622}},
      {{{6621, 0.4f}, {900, 0.4f}, {5, 0.05f}}, {900, 6621, 5}},
      {{{40, 0.3f}, {41, 0.2f}, {2000, 0.15f}, {4000, 0.1f}, {6000, 0.08f}, {6620, 0.07f}},
       {40, 41, 2000, 4000, 6000}},
  };
  for (const auto& c : cases) {
    std::vector<float> frame(size_t(d.Classes()), 1e-6f);
    for (const auto& [cls, p] : c.peaks) frame[size_t(cls)] = p;
    const auto reading = GreedyDecode(frame.data(), 1, d.Classes(), d);
    ASSERT_EQ(reading.size(), 1u) << "case " << &c - cases;
    EXPECT_EQ(reading[0].code, d.CodeOf(c.expected[0])) << "case " << &c - cases;
    ASSERT_GE(reading[0].candidateCount, int(c.expected.size())) << "case " << &c - cases;
    for (size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_EQ(reading[0].candidates[k].code, d.CodeOf(c.expected[k])) << "case " << &c - cases << " candidate " << k;
  }
}

// A frame's character is its likeliest class after the blank, the earlier one on a tie, wherever
// it stands among the classes (the first ones, the middle, the last few, the space).
TEST(GreedyDecode, AFrameHoldsItsLikeliestClassTheEarlierOnATie) {
  std::vector<char32_t> characters;
  for (char32_t c = U'a'; c <= U'q'; ++c) characters.push_back(c);  // 17: classes 1-17, space 18
  const Dictionary d(characters);
  ASSERT_EQ(d.Classes(), 19);
  const struct {
    std::vector<std::pair<int, float>> likely;  // class, probability; the others 0.01
    char32_t read;
  } cases[] = {
      {{{1, 0.6f}}, U'a'},
      {{{8, 0.6f}}, U'h'},
      {{{9, 0.6f}}, U'i'},
      {{{17, 0.6f}}, U'q'},
      {{{18, 0.6f}}, U' '},
      {{{3, 0.4f}, {16, 0.4f}}, U'c'},
      {{{16, 0.4f}, {17, 0.4f}, {2, 0.3f}}, U'p'},
      {{{5, 0.3f}, {12, 0.5f}, {13, 0.5f}}, U'l'},
  };
  for (const auto& c : cases) {
    std::vector<float> frame(size_t(d.Classes()), 0.01f);
    frame[0] = 0.05f;
    for (const auto& [k, p] : c.likely) frame[size_t(k)] = p;
    const auto reading = GreedyDecode(frame.data(), 1, d.Classes(), d);
    ASSERT_EQ(reading.size(), 1u) << "case " << &c - cases;
    EXPECT_EQ(reading[0].code, c.read) << "case " << &c - cases;
  }
}

TEST(GreedyDecode, RefusesAModelOfAnotherSize) {
  const Dictionary d = Small();
  const std::vector<float> probs(12, 0.25f);
  EXPECT_THROW(GreedyDecode(probs.data(), 3, 4, d), std::invalid_argument);
}

TEST(FoldFullWidth, BracketsColonAndAtSignBecomeAscii) {
  const std::pair<char32_t, char32_t> cases[] = {
      {U'（', U'('}, {U'）', U')'}, {U'：', U':'}, {U'＠', U'@'},
      {U'，', U'，'}, {U'。', U'。'}, {U'中', U'中'}, {U'a', U'a'}};
  for (auto [in, out] : cases) EXPECT_EQ(FoldFullWidth(in), out) << uint32_t(in);
}

// Two blank frames after the line, the width a multiple of 8, within 160 and 960.
TEST(Buckets, ScaledWidthAndTheInputWidthThatHoldsIt) {
  const struct {
    int width, height, scaled, bucket;
  } cases[] = {
      {100, 48, 100, 160}, {144, 48, 144, 160}, {145, 48, 145, 168}, {152, 48, 152, 168},
      {153, 48, 153, 176}, {321, 48, 321, 344}, {200, 24, 400, 416}, {944, 48, 944, 960},
      {950, 48, 950, 960}, {1000, 50, 960, 960}, {1001, 50, 961, 0},  {1, 500, 1, 160},
      {7, 3, 112, 160},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaledWidth(c.width, c.height), c.scaled) << c.width << "x" << c.height;
    EXPECT_EQ(BucketFor(c.scaled), c.bucket) << c.scaled;
  }
}

TEST(CutAtGaps, ALineThatFitsStaysWhole) {
  const std::vector<int> ink(960, 3);  // 960 columns at height 48: exactly the widest bucket
  EXPECT_EQ(CutAtGaps(ink, 48), (std::vector<Span>{{0, 960}}));
  EXPECT_EQ(CutAtGaps({}, 48), (std::vector<Span>{{0, 0}}));
}

TEST(CutAtGaps, CutsInTheWidestGapOfTheLastHalf) {
  // Height 24: a piece has room for 480 columns. Gaps: 100-110 (first half, ignored), 300-304
  // and 400-420 (widest); the cut falls in the middle of 400-420.
  std::vector<int> ink(700, 5);
  for (auto [from, to] : {std::pair{100, 110}, {300, 304}, {400, 420}})
    for (int x = from; x < to; ++x) ink[size_t(x)] = 0;
  EXPECT_EQ(CutAtGaps(ink, 24), (std::vector<Span>{{0, 410}, {410, 700}}));
}

TEST(CutAtGaps, WithoutAGapCutsAtTheLeastInk) {
  std::vector<int> ink(600, 9);
  ink[200] = 1;  // in the first half of the room: not taken
  ink[350] = 2;
  EXPECT_EQ(CutAtGaps(ink, 24), (std::vector<Span>{{0, 350}, {350, 600}}));
}

TEST(CutAtGaps, PiecesLeaveRoomForTheirReach) {
  // Height 24: room for 480 columns, 440 with 20 columns of reach on either side; the gap at
  // 450-460 lies beyond that, the one at 400-410 within it. A line that fits stays whole.
  std::vector<int> ink(700, 5);
  for (auto [from, to] : {std::pair{400, 410}, {450, 460}})
    for (int x = from; x < to; ++x) ink[size_t(x)] = 0;
  EXPECT_EQ(CutAtGaps(ink, 24), (std::vector<Span>{{0, 455}, {455, 700}}));
  EXPECT_EQ(CutAtGaps(ink, 24, 20), (std::vector<Span>{{0, 405}, {405, 700}}));
  EXPECT_EQ(CutAtGaps(std::vector<int>(480, 5), 24, 20), (std::vector<Span>{{0, 480}}));
}

TEST(CutAtGaps, PiecesCoverTheLineAndEachFitsTheWidestBucket) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    const int height = 10 + int(random() % 60);
    std::vector<int> ink(size_t(100 + random() % 6000));
    for (int& v : ink) v = random() % 4 == 0 ? 0 : int(random() % height);
    const auto pieces = CutAtGaps(ink, height);
    int at = 0;
    for (const Span& p : pieces) {
      EXPECT_EQ(p.begin, at);
      EXPECT_GT(p.end, p.begin);
      EXPECT_NE(BucketFor(ScaledWidth(p.end - p.begin, height)), 0)
          << "piece " << p.begin << "-" << p.end << " at height " << height;
      at = p.end;
    }
    EXPECT_EQ(at, int(ink.size()));
  }
}

TEST(JoinPieces, ACharacterACutRunsThroughComesOutOnce) {
  // Two pieces of a line 24 rows high cut at column 100, each read with some columns of the
  // other; a character is (code, left, right, probability). Middles less than 6 columns apart
  // are one character.
  struct Read {
    char32_t code;
    int left, right;
    float probability;
  };
  auto piece = [](Span own, std::vector<Read> chars) {
    PieceReading p;
    p.own = own;
    for (const Read& r : chars) {
      LineChar c;
      c.decoded.code = r.code;
      c.decoded.probability = r.probability;
      c.left = r.left;
      c.right = r.right;
      p.chars.push_back(c);
    }
    return p;
  };
  struct Case {
    const char* what;
    std::vector<Read> first, second;
    std::u32string text;
    std::vector<int> lefts;
  };
  const Case cases[] = {
      {"each piece keeps what lies in its own columns",
       {{U'中', 80, 90, 0.9f}, {U'心', 104, 110, 0.9f}},
       {{U'中', 81, 91, 0.9f}, {U'心', 103, 109, 0.9f}},
       U"中心", {80, 103}},
      {"read on both sides of the cut: once, the surer",
       {{U'中', 80, 90, 0.9f}, {U'心', 96, 101, 0.8f}},
       {{U'心', 99, 104, 0.95f}, {U'2', 112, 116, 0.9f}},
       U"中心2", {80, 99, 112}},
      {"kept by neither side: the surer comes back",
       {{U'中', 80, 90, 0.9f}, {U'心', 99, 104, 0.9f}},
       {{U'心', 96, 101, 0.7f}, {U'2', 112, 116, 0.9f}},
       U"中心2", {80, 99, 112}},
      {"two like characters a character apart both stay",
       {{U'1', 88, 94, 0.9f}, {U'1', 99, 104, 0.9f}},
       {{U'1', 90, 96, 0.9f}, {U'1', 102, 107, 0.9f}},
       U"11", {88, 102}},
      {"different characters at the cut both stay",
       {{U'中', 94, 99, 0.9f}},
       {{U'心', 100, 105, 0.9f}},
       U"中心", {94, 100}},
  };
  for (const Case& c : cases) {
    const auto out = JoinPieces({piece({0, 100}, c.first), piece({100, 200}, c.second)}, 24);
    std::u32string text;
    std::vector<int> lefts;
    for (const LineChar& lc : out) text += lc.decoded.code, lefts.push_back(lc.left);
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(lefts, c.lefts) << c.what;
  }
}
