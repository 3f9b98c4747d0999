#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "neuralocr/lexicon.h"
#include "neuralocr/places.h"

using namespace neuralocr;

namespace {

std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

Lexicon Words(std::initializer_list<const char32_t*> words) {
  Lexicon lexicon;
  for (const char32_t* w : words) EXPECT_TRUE(lexicon.Add(w)) << "not added";
  return lexicon;
}

// A character read at `probability` with further candidates, best first.
struct Read {
  char32_t code;
  float probability;
  std::vector<std::pair<char32_t, float>> others;
};

std::vector<LineChar> Line(const std::vector<Read>& reads) {
  std::vector<LineChar> line;
  for (const Read& r : reads) {
    LineChar c;
    c.decoded.code = r.code;
    c.decoded.probability = r.probability;
    c.decoded.candidates[0] = {r.code, r.probability};
    c.decoded.candidateCount = 1;
    for (auto [code, p] : r.others) c.decoded.candidates[size_t(c.decoded.candidateCount++)] = {code, p};
    line.push_back(c);
  }
  return line;
}

std::u32string Text(const std::vector<LineChar>& line) {
  std::u32string s;
  for (const LineChar& c : line) s += c.decoded.code;
  return s;
}

// A line to mend, and the text it must come to.
struct MendCase {
  const char* what;
  std::vector<Read> line;
  std::u32string expected;
};

// Mends each case's line: it reads as expected, and the mend counts the characters that changed.
void ExpectMends(const std::vector<MendCase>& cases, const std::function<int(std::vector<LineChar>&)>& mend) {
  for (const MendCase& c : cases) {
    std::vector<LineChar> line = Line(c.line);
    const int changed = mend(line);
    EXPECT_EQ(Text(line), c.expected) << c.what;
    int differs = 0;
    for (size_t i = 0; i < line.size(); ++i) differs += line[i].decoded.code != c.line[i].code;
    EXPECT_EQ(changed, differs) << c.what;
  }
}

// `text` read surely, but for the characters `unsure` names by their index.
std::vector<Read> Reading(const std::u32string& text, const std::vector<std::pair<size_t, Read>>& unsure) {
  std::vector<Read> reads;
  for (char32_t c : text) reads.push_back({c, 0.99f, {}});
  for (const auto& [i, r] : unsure) reads[i] = r;
  return reads;
}

}  // namespace

// A frequency list reads as is: the word before the first space, two to four Han characters.
TEST(Lexicon, LoadsTwoToFourHanCharactersAWord) {
  const auto file = WriteFile("lexicon_test_words.txt",
                              "区域 6406 n\n总监 711 n\nAT&T 3 nz\n一 217830 m\n"
                              "中华人民共和国 1 ns\n\xE5\x8C\xBA\xFF 2 x\n董事长 1071 n\n技术中心\r\n");
  const Lexicon lexicon = Lexicon::Load(file);
  EXPECT_EQ(lexicon.Size(), 4u);
  for (const std::u32string w : {U"区域", U"总监", U"董事长", U"技术中心"})
    EXPECT_TRUE(lexicon.Contains(w.data(), w.size()));
  for (const std::u32string w : {U"区城", U"一", U"AT", U"中华人民共和国", U"事长", U"董事"})
    EXPECT_FALSE(lexicon.Contains(w.data(), w.size()));
  std::filesystem::remove(file);

  EXPECT_THROW(Lexicon::Load(std::filesystem::temp_directory_path() / "no_such_word_list.txt"),
               std::runtime_error);
  const auto empty = WriteFile("lexicon_test_empty.txt", "AT&T 3 nz\n一 5 m\n");
  EXPECT_THROW(Lexicon::Load(empty), std::runtime_error);
  std::filesystem::remove(empty);
}

// An unsure character that forms no word takes a candidate that does; one that forms a word
// takes a candidate only for a longer word of three characters or more.
TEST(Lexicon, UnsureCharactersTakeACandidateThatFormsAWordOrALongerOne) {
  const Lexicon lexicon = Words({U"区域", U"经理", U"总监", U"总值", U"设计", U"新街", U"责任", U"居中",
                                 U"金融中心", U"篮球", U"金鱼", U"董事", U"执行董事", U"长江路", U"长工",
                                 U"楼上"});
  ExpectMends({
      {"a look-alike", {{U'区', 0.99f, {}}, {U'城', 0.86f, {{U'域', 0.13f}}}, {U'经', 0.85f, {}}, {U'理', 0.99f, {}}},
       U"区域经理"},
      {"the first candidate that forms a word",
       {{U'总', 0.99f, {}}, {U'篮', 0.35f, {{U'篇', 0.08f}, {U'监', 0.07f}, {U'蓝', 0.06f}}}},
       U"总监"},
      {"a sure character stays", {{U'区', 0.99f, {}}, {U'城', 0.95f, {{U'域', 0.05f}}}}, U"区城"},
      {"a character in a word stays",
       {{U'设', 0.93f, {}}, {U'计', 0.99f, {}}, {U'总', 0.52f, {}}, {U'值', 0.47f, {{U'监', 0.04f}}}},
       U"设计总值"},
      {"a longer word than the character's",
       {{U'金', 0.99f, {}}, {U'居', 0.6f, {{U'融', 0.2f}}}, {U'中', 0.99f, {}}, {U'心', 0.99f, {}}},
       U"金融中心"},
      {"the longest word, not the likeliest candidate",
       {{U'金', 0.99f, {}}, {U'陆', 0.5f, {{U'鱼', 0.3f}, {U'融', 0.1f}}}, {U'中', 0.99f, {}}, {U'心', 0.99f, {}}},
       U"金融中心"},
      {"a word as long as the character's is not enough",
       {{U'总', 0.99f, {}}, {U'篮', 0.35f, {{U'监', 0.2f}}}, {U'球', 0.4f, {}}},
       U"总篮球"},
      {"too unlikely a candidate", {{U'总', 0.99f, {}}, {U'篮', 0.35f, {{U'监', 0.04f}}}}, U"总篮"},
      {"an unlikely candidate far down for a word of four",
       {{U'金', 0.99f, {}},
        {U'居', 0.35f, {{U'鱼', 0.2f}, {U'局', 0.1f}, {U'屋', 0.04f}, {U'层', 0.03f}, {U'眉', 0.02f}, {U'融', 0.012f}}},
        {U'中', 0.99f, {}}, {U'心', 0.99f, {}}},
       U"金融中心"},
      {"an unlikely candidate is not enough for a word of two",
       {{U'区', 0.99f, {}}, {U'城', 0.5f, {{U'域', 0.04f}}}, {U'经', 0.99f, {}}, {U'理', 0.99f, {}}},
       U"区城经理"},
      {"a word that a mend further on completes",
       {{U'接', 0.23f, {{U'核', 0.17f}, {U'执', 0.02f}}}, {U'行', 0.99f, {}}, {U'董', 0.2f, {}},
        {U'券', 0.35f, {{U'拳', 0.16f}, {U'事', 0.08f}}}},
       U"执行董事"},
      {"nor a candidate below the least even for a long word",
       {{U'金', 0.99f, {}}, {U'居', 0.35f, {{U'融', 0.009f}}}, {U'中', 0.99f, {}}, {U'心', 0.99f, {}}},
       U"金居中心"},
      {"only Han candidates", {{U'责', 0.99f, {}}, {U'仕', 0.4f, {{U'1', 0.3f}, {U'任', 0.2f}}}}, U"责任"},
      {"no Han neighbour", {{U'A', 0.99f, {}}, {U'城', 0.5f, {{U'域', 0.4f}}}, {U'1', 0.99f, {}}}, U"A城1"},
      {"Latin letters stay", {{U'区', 0.99f, {}}, {U'o', 0.3f, {{U'域', 0.3f}}}}, U"区o"},
      {"but not between Han characters, for a word of three",
       Reading(U"长I路990号", {{1, {U'I', 0.2f, {{U'工', 0.17f}, {U'江', 0.04f}}}}}), U"长江路990号"},
      {"a word of two is not enough there", Reading(U"楼B座", {{1, {U'B', 0.5f, {{U'上', 0.3f}}}}}), U"楼B座"},
      {"nor a sure letter", Reading(U"长I路", {{1, {U'I', 0.95f, {{U'江', 0.04f}}}}}), U"长I路"},
      {"nor a mark", Reading(U"长：路", {{1, {U'：', 0.5f, {{U'江', 0.04f}}}}}), U"长：路"},
  }, [&](std::vector<LineChar>& line) { return MendWithLexicon(line, lexicon); });
}

// Several unsure look-alikes side by side take candidates together when, and only when, that
// spells a word of three or four no character of the window is in yet, likely enough against
// the reading, and without taking a character out of a word of two that a word of three would
// replace.
TEST(Lexicon, UnsureNeighboursTakeCandidatesTogetherToSpellAWord) {
  const Lexicon lexicon = Words({U"湖北省", U"党名", U"武汉", U"天府", U"凤天南", U"大道", U"成名成家",
                                 U"成都", U"人为", U"人力资源", U"全路", U"金融中心"});
  const struct {
    const char* what;
    std::vector<Read> line;
    std::u32string expected;
  } cases[] = {
      {"three look-alikes, each right one down the list",
       {{U'商', 0.33f, {{U'期', 0.14f}, {U'湖', 0.021f}}},
        {U'光', 0.435f, {{U'党', 0.164f}, {U'北', 0.091f}}},
        {U'名', 0.547f, {{U'省', 0.409f}}},
        {U'式', 0.691f, {{U'武', 0.156f}}},
        {U'汉', 0.99f, {}}},
       U"湖北省武汉"},
      {"a word of two stays against a word of three",
       {{U'区', 0.591f, {{U'凤', 0.111f}}}, {U'天', 0.843f, {{U'大', 0.142f}}},
        {U'府', 0.659f, {{U'商', 0.249f}, {U'南', 0.013f}}}, {U'大', 0.95f, {}}, {U'道', 0.95f, {}}},
       U"区天府大道"},
      {"a word of two may give way to a word of four",
       {{U'人', 0.99f, {}}, {U'为', 0.421f, {{U'内', 0.32f}, {U'力', 0.099f}}},
        {U'爱', 0.276f, {{U'资', 0.08f}}}, {U'政', 0.163f, {{U'商', 0.081f}, {U'源', 0.029f}}}},
       U"人力资源"},
      {"too unlikely together",
       {{U'局', 0.214f, {{U'威', 0.116f}, {U'成', 0.046f}}}, {U'电', 0.176f, {{U'名', 0.012f}}},
        {U'成', 0.70f, {}}, {U'部', 0.162f, {{U'都', 0.068f}, {U'家', 0.014f}}}},
       U"局电成都"},
      {"a sure character never changes",
       {{U'商', 0.33f, {{U'湖', 0.1f}}}, {U'光', 0.435f, {{U'北', 0.3f}}}, {U'名', 0.95f, {{U'省', 0.04f}}}},
       U"商光名"},
      {"one change that spells a word of four before a word of two takes the character",
       {{U'金', 0.784f, {{U'全', 0.196f}}}, {U'路', 0.256f, {{U'助', 0.159f}, {U'融', 0.022f}}},
        {U'中', 0.998f, {}}, {U'心', 0.984f, {}}},
       U"金融中心"},
  };
  for (const auto& c : cases) {
    std::vector<LineChar> line = Line(c.line);
    MendWithLexicon(line, lexicon);
    EXPECT_EQ(Text(line), c.expected) << c.what;
  }
}

// A word the field rules spell out is taken down to the least candidate for long words, and before
// a word as long from the word list, where the character forms no word; a word as read stays.
TEST(Lexicon, AFieldRulesWordComesBeforeAWordAsLong) {
  Lexicon lexicon = Words({U"销售", U"总览", U"总值", U"设计"});
  ASSERT_EQ(lexicon.AddPatternWords(R"(<rule>(?:总\s*监|经\s*理)\s*$</rule>)"), 2);
  EXPECT_TRUE(lexicon.IsFieldWord(U"总监", 2));
  EXPECT_FALSE(lexicon.IsFieldWord(U"总览", 2));
  const struct {
    const char* what;
    std::vector<Read> line;
    std::u32string expected;
  } cases[] = {
      {"a field word far down",
       {{U'销', 0.99f, {}}, {U'售', 0.99f, {}}, {U'总', 0.99f, {}},
        {U'路', 0.4f, {{U'览', 0.218f}, {U'院', 0.037f}, {U'监', 0.02f}}}},
       U"销售总监"},
      {"a word as read stays",
       {{U'设', 0.99f, {}}, {U'计', 0.99f, {}}, {U'总', 0.99f, {}}, {U'值', 0.47f, {{U'监', 0.2f}}}},
       U"设计总值"},
      {"not below the least", {{U'总', 0.99f, {}}, {U'路', 0.4f, {{U'览', 0.218f}, {U'监', 0.009f}}}}, U"总览"},
  };
  for (const auto& c : cases) {
    std::vector<LineChar> line = Line(c.line);
    MendWithLexicon(line, lexicon);
    EXPECT_EQ(Text(line), c.expected) << c.what;
  }
}

// An unsure character reaches further down its candidates for a word of three or four of the
// fields' own (a title's blurred first character), never for a word of two, nor for a word only
// the list holds, nor when it is fairly sure.
TEST(Lexicon, AnUnsureCharacterReachesFurtherForALongFieldWord) {
  Lexicon lexicon = Words({U"事长", U"总览"});
  ASSERT_EQ(lexicon.AddPatternWords(R"(<rule>(?:董\s*事\s*长|总\s*监)\s*$</rule>)"), 2);
  const Lexicon listOnly = Words({U"董事长", U"总监"});
  auto sure = [](char32_t c) { return Read{c, 0.99f, {}}; };
  const struct {
    const char* what;
    const Lexicon* words;
    std::vector<Read> line;
    std::u32string expected;
  } cases[] = {
      {"a title's head", &lexicon,
       {{U'重', 0.296f, {{U'适', 0.203f}, {U'质', 0.172f}, {U'董', 0.008f}}}, {U'事', 0.916f, {}}, sure(U'长')},
       U"董事长"},
      {"a word only the list holds", &listOnly,
       {{U'重', 0.296f, {{U'适', 0.203f}, {U'董', 0.008f}}}, {U'事', 0.916f, {}}, sure(U'长')}, U"重事长"},
      {"fairly sure", &lexicon, {{U'重', 0.92f, {{U'董', 0.008f}}}, {U'事', 0.916f, {}}, sure(U'长')}, U"重事长"},
      {"below the least", &lexicon, {{U'重', 0.296f, {{U'董', 0.004f}}}, {U'事', 0.916f, {}}, sure(U'长')},
       U"重事长"},
      {"a word of two", &lexicon, {sure(U'总'), {U'路', 0.4f, {{U'监', 0.008f}}}}, U"总路"},
  };
  for (const auto& c : cases) {
    std::vector<LineChar> line = Line(c.line);
    MendWithLexicon(line, *c.words);
    EXPECT_EQ(Text(line), c.expected) << c.what;
  }
}

// An unsure exclamation mark between two Han characters is the bar between two words.
TEST(Lexicon, AnExclamationMarkBetweenWordsIsABar) {
  const struct {
    const char* what;
    std::vector<Read> line;
    std::u32string expected;
  } cases[] = {
      {"between two words",
       {{U'事', 0.9f, {}}, {U'！', 0.267f, {{U'（', 0.167f}, {U'丨', 0.099f}, {U'|', 0.098f}}}, {U'技', 0.99f, {}}},
       U"事丨技"},
      {"an ASCII one", {{U'事', 0.9f, {}}, {U'!', 0.5f, {{U'|', 0.3f}}}, {U'技', 0.99f, {}}}, U"事|技"},
      {"a sure one stays", {{U'事', 0.9f, {}}, {U'！', 0.95f, {{U'|', 0.05f}}}, {U'技', 0.99f, {}}}, U"事！技"},
      {"at the end of a line", {{U'事', 0.9f, {}}, {U'！', 0.5f, {{U'|', 0.3f}}}}, U"事！"},
      {"after a digit", {{U'8', 0.9f, {}}, {U'！', 0.5f, {{U'|', 0.3f}}}, {U'技', 0.99f, {}}}, U"8！技"},
      {"no likely bar", {{U'事', 0.9f, {}}, {U'！', 0.5f, {{U'|', 0.04f}}}, {U'技', 0.99f, {}}}, U"事！技"},
      {"another sign stays", {{U'址', 0.9f, {}}, {U'：', 0.5f, {{U'|', 0.3f}}}, {U'湖', 0.99f, {}}}, U"址：湖"},
  };
  for (const auto& c : cases) {
    std::vector<LineChar> line = Line(c.line);
    const int changed = MendBarsBetweenWords(line);
    EXPECT_EQ(Text(line), c.expected) << c.what;
    EXPECT_EQ(changed, Text(line) == Text(Line(c.line)) ? 0 : 1) << c.what;
  }
}

// A fairly sure character that forms no word takes a candidate that forms a word of three or four,
// never one of two, and not when it is surer still or already in a word.
TEST(Lexicon, AFairlySureCharacterTakesACandidateForALongWordOnly) {
  const Lexicon lexicon = Words({U"区域经理", U"区域", U"经理"});
  const struct {
    const char* what;
    std::vector<Read> line;
    std::u32string expected;
  } cases[] = {
      {"a word of four",
       {{U'区', 0.98f, {}}, {U'城', 0.959f, {{U'域', 0.018f}}}, {U'经', 0.99f, {}}, {U'理', 0.99f, {}}},
       U"区域经理"},
      {"a word of two is not enough", {{U'区', 0.98f, {}}, {U'城', 0.959f, {{U'域', 0.04f}}}}, U"区城"},
      {"surer still", {{U'区', 0.98f, {}}, {U'城', 0.975f, {{U'域', 0.02f}}}, {U'经', 0.99f, {}}, {U'理', 0.99f, {}}},
       U"区城经理"},
  };
  for (const auto& c : cases) {
    std::vector<LineChar> line = Line(c.line);
    MendWithLexicon(line, lexicon);
    EXPECT_EQ(Text(line), c.expected) << c.what;
  }
  // In a word (城经), it stays.
  const Lexicon withWord = Words({U"区域经理", U"城经"});
  std::vector<LineChar> line =
      Line({{U'区', 0.98f, {}}, {U'城', 0.959f, {{U'域', 0.018f}}}, {U'经', 0.99f, {}}, {U'理', 0.99f, {}}});
  MendWithLexicon(line, withWord);
  EXPECT_EQ(Text(line), U"区城经理");
}

// A field word with any characters inside (首席X官) mends one or two unsure characters of its head
// or of its tail, never both, and only where its tail ends the run of Han characters.
TEST(Lexicon, AFrameOfTheFieldRulesMendsItsHeadOrItsTail) {
  Lexicon lexicon;
  lexicon.AddPatternWords(R"(<rule>^\s*(?:首\s*席\s*(?:[\x{3400}-\x{9fff}]\s*){1,3}?官|经理)\s*$</rule>)"
                          R"(<rule>(?:[\x{3400}-\x{9fff}]\s*){1,4}大\s*[区區]</rule>)");
  ASSERT_EQ(lexicon.Frames().size(), 1u);
  EXPECT_EQ(lexicon.Frames()[0].head, U"首席");
  EXPECT_EQ(lexicon.Frames()[0].tail, U"官");
  EXPECT_EQ(lexicon.Frames()[0].least, 1);
  EXPECT_EQ(lexicon.Frames()[0].most, 3);
  auto sure = [](char32_t c) { return Read{c, 0.99f, {}}; };
  const struct {
    const char* what;
    std::vector<Read> line;
    std::u32string expected;
  } cases[] = {
      {"the tail", {sure(U'首'), sure(U'席'), sure(U'技'), sure(U'术'), {U'宫', 0.799f, {{U'官', 0.059f}}}},
       U"首席技术官"},
      {"the head",
       {{U'精', 0.5f, {{U'首', 0.1f}}}, {U'度', 0.6f, {{U'席', 0.2f}}}, sure(U'技'), sure(U'术'), sure(U'官')},
       U"首席技术官"},
      {"not both",
       {{U'精', 0.5f, {{U'首', 0.1f}}}, sure(U'席'), sure(U'技'), sure(U'术'), {U'宫', 0.7f, {{U'官', 0.1f}}}},
       U"精席技术宫"},
      {"a sure tail stays", {sure(U'首'), sure(U'席'), sure(U'技'), sure(U'术'), {U'宫', 0.95f, {{U'官', 0.04f}}}},
       U"首席技术宫"},
      {"the tail must end the run",
       {sure(U'首'), sure(U'席'), sure(U'技'), {U'宫', 0.7f, {{U'官', 0.1f}}}, sure(U'室')},
       U"首席技宫室"},
      {"too much inside",
       {sure(U'首'), sure(U'席'), sure(U'技'), sure(U'术'), sure(U'服'), sure(U'务'), {U'宫', 0.7f, {{U'官', 0.1f}}}},
       U"首席技术服务宫"},
  };
  for (const auto& c : cases) {
    std::vector<LineChar> line = Line(c.line);
    MendWithLexicon(line, lexicon);
    EXPECT_EQ(Text(line), c.expected) << c.what;
  }
}

// The candidate taken is the character's first candidate, with its own probability.
TEST(Lexicon, AMendedCharacterCarriesItsCandidateProbability) {
  const Lexicon lexicon = Words({U"区域"});
  std::vector<LineChar> line = Line({{U'区', 0.99f, {}}, {U'城', 0.86f, {{U'域', 0.13f}}}});
  ASSERT_EQ(MendWithLexicon(line, lexicon), 1);
  EXPECT_FLOAT_EQ(line[1].decoded.probability, 0.13f);
  EXPECT_EQ(line[1].decoded.candidates[0].code, U'域');
  EXPECT_EQ(line[1].decoded.candidates[1].code, U'城');
}

// The words a rule's patterns spell out whole, and nothing that is only part of a pattern.
TEST(Lexicon, TakesTheWordsAFieldRuleSpellsOutWhole) {
  const struct {
    const char* pattern;
    std::vector<std::u32string> words;
  } cases[] = {
      {R"(<rule>^\s*(?:销\s*售\s*部|市\s*场\s*部|经\s*理)\s*$</rule>)", {U"销售部", U"市场部", U"经理"}},
      {R"(<rule>(?:有\s*限\s*公(?:\s*司)?|公\s*司|集\s*团)\s*$</rule>)", {U"公司", U"集团"}},
      {R"(^\s*(?!高\s*级|项\s*目)(?:欧阳|[馬許赵])\s*[\x{3400}-\x{9fff}])", {U"高级", U"项目", U"欧阳"}},
      {R"(<rule>^\s*技\s*术\s*中\s*心\s*$</rule>)", {U"技术中心"}},
      {R"(<rule>首\s*席\s*(?:[\x{3400}-\x{9fff}]\s*){1,3}?官|大\s*[区區]|(?<!大)区域</rule>)", {}},
      {R"(<rule>人\s*力\s*资\s*源\s*部|总\s*经\s*理&lt;|助理</rule>)", {U"助理"}},
  };
  for (const auto& c : cases) {
    Lexicon lexicon;
    EXPECT_EQ(lexicon.AddPatternWords(c.pattern), static_cast<int>(c.words.size())) << c.pattern;
    EXPECT_EQ(lexicon.Size(), c.words.size()) << c.pattern;
    for (const std::u32string& w : c.words)
      EXPECT_TRUE(lexicon.Contains(w.data(), w.size())) << c.pattern;
  }
  Lexicon lexicon;
  EXPECT_EQ(lexicon.AddPatternWords("\xE5\x8C\xBA\xFF|"), 0);
  EXPECT_THROW(lexicon.AddPatternWordsOf(std::filesystem::temp_directory_path() / "no_such_rules.xml"),
               std::runtime_error);
}

// The place names an address starts with take the model's candidates, however unlikely down to
// the least, where that makes each name one within the name before it; a reading that agrees
// with the names as well stays, and so does a name changed in two characters that no name read
// as it stands follows. A district after its city changes in one character without a candidate
// when no other district is as near; a city in brackets, without 市, with one.
TEST(Places, AnAddressTakesThePlaceNamesWithinOneAnother) {
  ExpectMends({
      {"a city read as a real city of another province",
       Reading(U"广东省深州市福田区高新南九道268号", {{4, {U'州', 0.98f, {{U'川', 0.01f}, {U'圳', 0.002f}}}}}),
       U"广东省深圳市福田区高新南九道268号"},
      {"a district read as no word",
       Reading(U"江苏省南京市建站区创业大道", {{7, {U'站', 0.93f, {{U'部', 0.04f}, {U'邺', 0.01f}}}}}),
       U"江苏省南京市建邺区创业大道"},
      {"the suffix of a province-level city",
       Reading(U"上海事浦东新区滨江大道", {{2, {U'事', 0.9f, {{U'市', 0.05f}}}}}), U"上海市浦东新区滨江大道"},
      {"a city and its district without the province",
       Reading(U"南京市营楼区", {{3, {U'营', 0.6f, {{U'鼓', 0.2f}}}}}), U"南京市鼓楼区"},
      {"after the label",
       Reading(U"地址广东省深州市", {{6, {U'州', 0.98f, {{U'圳', 0.002f}}}}}), U"地址广东省深圳市"},
      {"two changes, the city within read as it stands",
       Reading(U"西州省成都市高县区", {{0, {U'西', 0.8f, {{U'四', 0.1f}}}},
                                    {1, {U'州', 0.9f, {{U'川', 0.01f}}}},
                                    {7, {U'县', 0.9f, {{U'新', 0.03f}}}}}),
       U"四川省成都市高新区"},
      {"two changes, nothing read as it stands after them",
       Reading(U"西州省天府大道", {{0, {U'西', 0.8f, {{U'四', 0.1f}}}}, {1, {U'州', 0.9f, {{U'川', 0.01f}}}}}),
       U"西州省天府大道"},
      {"a reading that agrees as well stays",
       Reading(U"广东省深圳市南山区", {{6, {U'南', 0.7f, {{U'福', 0.2f}}}}, {7, {U'山', 0.7f, {{U'田', 0.2f}}}}}),
       U"广东省深圳市南山区"},
      {"a candidate below the least",
       Reading(U"广东省深州市", {{4, {U'州', 0.99f, {{U'圳', 0.0005f}}}}}), U"广东省深州市"},
      {"a district one character off, though the model has no candidate for it",
       Reading(U"江苏省南京市建邓区学院路", {{7, {U'邓', 0.17f, {{U'部', 0.16f}, {U'郸', 0.16f}}}}}),
       U"江苏省南京市建邺区学院路"},
      {"so for a province-level city's district", Reading(U"上海市安东新区", {}), U"上海市浦东新区"},
      {"and for a city within its province, one of its districts read as it stands after it",
       Reading(U"广东省派城市福田区高新南九道", {{3, {U'派', 0.67f, {{U'泥', 0.15f}, {U'深', 0.05f}}}},
                                            {4, {U'城', 0.34f, {{U'坝', 0.31f}, {U'域', 0.16f}}}}}),
       U"广东省深圳市福田区高新南九道"},
      {"but not without such a district",
       Reading(U"广东省派城市高新南九道", {{3, {U'派', 0.67f, {{U'泥', 0.15f}, {U'深', 0.05f}}}},
                                        {4, {U'城', 0.34f, {{U'坝', 0.31f}, {U'域', 0.16f}}}}}),
       U"广东省派城市高新南九道"},
      {"but not without the city before it", Reading(U"安东新区", {}), U"安东新区"},
      {"nor its suffix", Reading(U"南京市鼓楼县", {}), U"南京市鼓楼县"},
      {"nor when two districts are as near", Reading(U"西安市新林区", {}), U"西安市新林区"},
      {"a city in brackets", Reading(U"恒信（成部）有限公司", {{4, {U'部', 0.98f, {{U'都', 0.02f}}}}}),
       U"恒信（成都）有限公司"},
      {"but not outside them", Reading(U"恒信（成部有限公司", {{4, {U'部', 0.98f, {{U'都', 0.02f}}}}}),
       U"恒信（成部有限公司"},
      {"not within the run",
       Reading(U"公司广东省深州市", {{6, {U'州', 0.98f, {{U'圳', 0.002f}}}}}), U"公司广东省深州市"},
  }, [](std::vector<LineChar>& line) { return MendPlaceNames(line); });
}

// The Han character right before a building's number ends a road's name, and the one right
// before a room's number a building's: a look-alike there takes a candidate that ends it so.
TEST(Places, AnAddressNumberFollowsARoadOrABuilding) {
  ExpectMends({
      {"a road", Reading(U"天府大通905号", {{3, {U'通', 0.96f, {{U'适', 0.004f}, {U'道', 0.024f}}}}}), U"天府大道905号"},
      {"a building", Reading(U"国际大星3107室", {{3, {U'星', 0.25f, {{U'厦', 0.105f}, {U'蓬', 0.09f}}}}}),
       U"国际大厦3107室"},
      {"a road that ends so stays", Reading(U"南京东路853号", {{3, {U'路', 0.6f, {{U'道', 0.3f}}}}}), U"南京东路853号"},
      {"too unlikely a candidate", Reading(U"天府大通905号", {{3, {U'通', 0.96f, {{U'道', 0.005f}}}}}), U"天府大通905号"},
      {"no number after it", Reading(U"天府大通号", {{3, {U'通', 0.96f, {{U'道', 0.024f}}}}}), U"天府大通号"},
      {"nor the mark after the number", Reading(U"天府大通905", {{3, {U'通', 0.96f, {{U'道', 0.024f}}}}}), U"天府大通905"},
      {"a building's last character read as the number's first digit",
       Reading(U"金融中0916室", {{3, {U'0', 0.43f, {{U'6', 0.36f}, {U'心', 0.028f}}}}}), U"金融中心916室"},
      {"not a sure digit", Reading(U"金融中0916室", {{3, {U'0', 0.95f, {{U'心', 0.028f}}}}}), U"金融中0916室"},
      {"nor the only digit", Reading(U"金融中0室", {{3, {U'0', 0.43f, {{U'心', 0.028f}}}}}), U"金融中0室"},
  }, MendAddressWords);
}

// A run of four to six Han characters on its own that is no word, one unsure character off a
// single word of the fields' own, is that word, even where the model has no candidate for it.
TEST(Lexicon, ARunOneUnsureCharacterOffAFieldWordIsThatWord) {
  Lexicon lexicon = Words({U"总汇", U"设计", U"总监"});
  lexicon.AddPatternWords("(?:设\\s*计\\s*总\\s*监|区\\s*域\\s*经\\s*理|财\\s*务\\s*经\\s*理|业\\s*务\\s*经\\s*理|"
                          "董\\s*事\\s*长|高\\s*级\\s*工\\s*程\\s*师)");
  Lexicon withRunWord = lexicon;
  withRunWord.Add(U"设计总汇");
  const Read unsureLast{U'汇', 0.07f, {{U'公', 0.06f}}};
  ExpectMends({
      {"no candidate for it", Reading(U"设计总汇", {{3, unsureLast}}), U"设计总监"},
      {"after a mend to a word of two", Reading(U"设计总发", {{3, {U'发', 0.52f, {{U'汇', 0.07f}}}}}), U"设计总监"},
      {"a candidate too unlikely for the word list",
       Reading(U"区越经理", {{1, {U'越', 0.68f, {{U'城', 0.26f}, {U'域', 0.004f}}}}}), U"区域经理"},
      {"beside other characters", Reading(U"A设计总汇:", {{4, unsureLast}}), U"A设计总监:"},
      {"a sure character stays", Reading(U"设计总汇", {{3, {U'汇', 0.95f, {}}}}), U"设计总汇"},
      {"a sure look-alike within a longer run, for a long word of the fields' own",
       Reading(U"销售区城经理", {{3, {U'城', 0.98f, {{U'域', 0.02f}}}}}), U"销售区域经理"},
      {"nor with a candidate below the least for long words",
       Reading(U"销售区城经理", {{3, {U'城', 0.98f, {{U'域', 0.008f}}}}}), U"销售区城经理"},
      {"nor surer still", Reading(U"销售区城经理", {{3, {U'城', 0.996f, {{U'域', 0.003f}}}}}), U"销售区城经理"},
      {"unless the word's character is among its candidates",
       Reading(U"区城经理", {{1, {U'城', 0.98f, {{U'坡', 0.01f}, {U'域', 0.001f}}}}}), U"区域经理"},
      {"two words as near", Reading(U"材务经理", {{0, {U'材', 0.4f, {}}}}), U"材务经理"},
      {"nor a run of three, which a name may be", Reading(U"能事长", {{0, {U'能', 0.29f, {{U'颜', 0.04f}}}}}),
       U"能事长"},
      {"a run of five, longer than any word of the list",
       Reading(U"高级工程修", {{4, {U'修', 0.24f, {{U'行', 0.2f}}}}}), U"高级工程师"},
      {"not a word's part", Reading(U"设计总汇报", {{3, unsureLast}}), U"设计总汇报"},
  }, [&](std::vector<LineChar>& line) { return MendWithLexicon(line, lexicon); });
  ExpectMends({{"a run that is a word", Reading(U"设计总汇", {{3, unsureLast}}), U"设计总汇"}},
              [&](std::vector<LineChar>& line) { return MendWithLexicon(line, withRunWord); });
}
