#include <gtest/gtest.h>

#include "plat/reporter.h"
#include "plat/textconv.h"
#include "recogcore/recog_page.h"
#include "recogcore/regex_cache.h"
#include "recogcore/rule_set.h"
#include "rule_files.h"

using namespace recog;
using recogtest::WriteRuleFiles;

namespace {

CTextBlock Text(const std::wstring& text) {
  CTextBlock b;
  b.left = 100;
  b.top = 10;
  b.right = 100 + 10 * static_cast<int>(text.size());
  b.bottom = 30;
  b.text = text;
  b.UpdateMetrics();
  return b;
}

// Collects the patterns reported while it lives.
struct ErrorLog {
  ErrorLog() {
    SetPatternErrorSink([this](const std::wstring& p, const std::string& what) {
      entries.push_back({p, what});
    });
  }
  ~ErrorLog() { SetPatternErrorSink({}); }
  int Count(const std::wstring& pattern) const {
    int n = 0;
    for (const auto& e : entries) n += e.first == pattern;
    return n;
  }
  std::vector<std::pair<std::wstring, std::string>> entries;
};

const char kSplits[] =
    "<splitkey>"
    "<rule classid=\"9\">no group</rule>"
    "<rule classid=\"9\">(two)(groups)</rule>"
    "<rule classid=\"9\">(x*)</rule>"
    "<rule classid=\"9\">(opt)?ional</rule>"
    "<rule classid=\"6\">(Fax[^A-Za-z]*)</rule>"
    "<rule classid=\"5\">(Tel\\D*)</rule>"
    "<rule classid=\"12\">(Remark.*)</rule>"
    "</splitkey>"
    "<splitkey_jp><rule classid=\"2\">(JP)</rule></splitkey_jp>"
    "<splitkey_tel><rule classid=\"0\">\\d+ (\\d+)</rule></splitkey_tel>";

}  // namespace

TEST(RuleFiles, LoadingFailuresLeaveTheRuleSetAlone) {
  TempProgramFolder folder;
  CRuleSet rules;
  EXPECT_EQ(rules.LoadRuleFile(1), 0);  // no configuration
  WriteRuleFiles(folder, {{1, "<m_rangeofwidth class=\"5\">150</m_rangeofwidth>"}});
  ASSERT_EQ(rules.LoadRuleFile(1), 1);
  EXPECT_FLOAT_EQ(rules.WidthFactor(5), 1.5f);
  EXPECT_EQ(rules.LoadRuleFile(2), 0);  // no entry for the code
  folder.WriteFile("rules/languageconfig.xml",
                   "<languageconfig><language3>missing.xml</language3>"
                   "<language4>broken.xml</language4></languageconfig>");
  folder.WriteFile("rules/broken.xml", "<details><m_rangeofwidth class=\"5\">20");
  EXPECT_EQ(rules.LoadRuleFile(3), 0);
  EXPECT_EQ(rules.LoadRuleFile(4), 0);
  folder.WriteFile("rules/languageconfig.xml", "<other><language1>lang1.xml</language1></other>");
  EXPECT_EQ(rules.LoadRuleFile(1), 0);
  EXPECT_FLOAT_EQ(rules.WidthFactor(5), 1.5f);
}

TEST(RuleFiles, FactorsAndLists) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<m_rangeofwidth class=\"5\">150</m_rangeofwidth>"
                              "<m_rangeofwidth class=\"1\">40</m_rangeofwidth>"
                              "<m_rangeofwidth class=\"40\">99</m_rangeofwidth>"
                              "<m_rangeofwidth class=\"2\">99</m_rangeofwidth>"
                              "<m_rangeofHeight class=\"10\">120</m_rangeofHeight>"
                              "<m_rangeofHeight class=\"-1\">5</m_rangeofHeight>"
                              "<m_rangeofHeight class=\"3\">5</m_rangeofHeight>" +
                              std::string(kSplits)},
                          {2, "<root/>"}});
  CRuleSet rules;
  ASSERT_EQ(rules.LoadRuleFile(1), 1);
  EXPECT_FLOAT_EQ(rules.WidthFactor(5), 1.5f);
  EXPECT_FLOAT_EQ(rules.WidthFactor(1), 0.4f);
  EXPECT_FLOAT_EQ(rules.WidthFactor(2), 2.0f);  // after class 40 ended the list
  EXPECT_FLOAT_EQ(rules.HeightFactor(10), 1.2f);
  EXPECT_FLOAT_EQ(rules.HeightFactor(3), 0.6f);
  EXPECT_EQ(rules.SplitRules(SplitList::kSplit).size(), 7u);
  EXPECT_EQ(rules.SplitRules(SplitList::kJapanese).size(), 1u);
  EXPECT_EQ(rules.SplitRules(SplitList::kTelephone).size(), 1u);

  // A root other than details: loaded, but nothing inside is found.
  CRuleSet other;
  ASSERT_EQ(other.LoadRuleFile(2), 1);
  EXPECT_FLOAT_EQ(other.WidthFactor(5), 2.0f);
  EXPECT_FLOAT_EQ(other.HeightFactor(5), 0.6f);
  EXPECT_TRUE(other.SplitRules(SplitList::kSplit).empty());
}

TEST(RuleFiles, FindSplitTable) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, kSplits}});
  CRuleSet rules;
  ASSERT_EQ(rules.LoadRuleFile(1), 1);
  struct Case {
    std::wstring text;
    SplitList list;
    int cls, start, length;
  };
  const Case cases[] = {
      {L"Fax 123 Tel 456", SplitList::kSplit, 6, 0, 8},  // the first rule in file order wins
      {L"Call Tel 456", SplitList::kSplit, 5, 5, 4},     // the word and the space after it
      {L"no group two groups", SplitList::kSplit, -1, 0, 0},
      {L"TEL 456", SplitList::kSplit, -1, 0, 0},         // split rules keep letter case
      {L"ional", SplitList::kSplit, -1, 0, 0},           // the group took no part
      {L"abc", SplitList::kSplit, -1, 0, 0},             // an empty group never splits
      {L"my JP text", SplitList::kJapanese, 2, 3, 2},
      {L"0755 8888", SplitList::kTelephone, 0, 5, 4},
      {L"Tel 1", SplitList::kTelephone, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    const SplitMatch m = rules.FindSplit(c.text, c.list);
    EXPECT_EQ(m.classId, c.cls);
    if (c.cls >= 0) {
      EXPECT_EQ(m.start, c.start);
      EXPECT_EQ(m.length, c.length);
      EXPECT_EQ(m.end, c.start + c.length);
    }
  }
}

TEST(RuleFiles, KeywordScores) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<name><rule class=\"cp\" ret=\"2\">.</rule></name>"
                              "<telephone>"
                              "<rule class=\"cr\" ret=\"9\">tel</rule>"
                              "<rule class=\"cp\" replace=\"x\" ret=\"8\">tel</rule>"
                              "<rule class=\"cp\" ret=\"3\">tel</rule>"
                              "<rule class=\"cp\" ret=\"1\">\\d</rule>"
                              "</telephone>"
                              "<telephone><rule class=\"cp\" ret=\"7\">.</rule></telephone>"
                              "<company><rule class=\"cp\" ret=\"4\">\u00c4rzte|\u0422\u0415\u041b</rule></company>"
                              "<title><rule class=\"cp\" ret=\"5\">(</rule><rule class=\"cp\" ret=\"6\">ok</rule></title>"}});
  CRuleSet rules;
  ASSERT_EQ(rules.LoadRuleFile(1), 1);
  ErrorLog log;
  struct Case {
    std::wstring text;
    int cls, score;
  };
  const Case cases[] = {
      {L"TEL: 0755", 5, 3},               // the search ignores case; "cr" and replace rules skipped
      {L"fax 0755", 5, 1},                // the first set of the name only
      {L"none", 5, 0},
      {L"123456789012", 0, 0},            // a run of twelve digits: no name
      {L"123456789012", 5, 1},            // but still a telephone
      {L"\u00e4RZTE praxis", 1, 4},       // case-insensitive beyond ASCII
      {L"\u0442\u0435\u043b", 1, 4},
      {L"ok", 2, 6},                      // a pattern that does not compile never matches
      {L"x", 11, 0},                      // a class without a keyword set
      {L"x", 45, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    CTextBlock b = Text(c.text);
    EXPECT_EQ(rules.KeywordScore(b, c.cls), c.score);
  }
  EXPECT_EQ(log.Count(L"("), 1);
  // Cached: a second call answers from the block, even after its text changed.
  CTextBlock b = Text(L"Tel");
  EXPECT_EQ(rules.KeywordScore(b, 5), 3);
  b.text = L"nothing";
  EXPECT_EQ(rules.KeywordScore(b, 5), 3);
  // Scores of the digit-run test are not cached.
  CTextBlock digits = Text(L"123456789012");
  EXPECT_EQ(rules.KeywordScore(digits, 0), 0);
  EXPECT_EQ(digits.scoreCache[0], -1);
}

TEST(RuleFiles, ClassRules) {
  TempProgramFolder folder;
  WriteRuleFiles(
      folder,
      {{1,
        // 0: a label of seven characters replaced by the number after it.
        "<rules classid=\"4\"><rule class=\"cr\" replace=\"$1\">"
        "<match condition=\"x\">^mobile:(.*)</match></rule></rules>"
        // 1: a "not" before any "cr" keeps the block undecided.
        "<rules classid=\"7\"><rule class=\"not\">www</rule><rule class=\"cr\">@</rule></rules>"
        // 2: "need" found, then "not": decided, result 1.
        "<rules classid=\"8\"><rule class=\"cr\" replace=\"x\"><match condition=\"need\">http</match>"
        "</rule><rule class=\"not\">http</rule></rules>"
        // 3: "need" missing: the next "cr" is still tried.
        "<rules classid=\"2\"><rule class=\"cr\" replace=\"x\"><match condition=\"need\">zzz</match>"
        "<match>manager</match></rule><rule class=\"cr\">director</rule></rules>"
        // 4: a broken pattern ends the class; 5 is still tried by ApplyAllRules.
        "<rules classid=\"3\"><rule class=\"cr\">[dept</rule><rule class=\"cr\">dept</rule></rules>"
        "<rules classid=\"1\" numcost=\"10\"><rule class=\"cr\">\\d</rule></rules>"
        "<rules classid=\"5\"><rule class=\"cr\">dept|\\d</rule></rules>"
        "<rules classid=\"\"><rule class=\"cr\">.</rule></rules>"
        "<rules classid=\"0\"><rule class=\"cr\">.</rule></rules>"}});
  CRuleSet rules;
  ASSERT_EQ(rules.LoadRuleFile(1), 1);
  ErrorLog log;

  CTextBlock mobile = Text(L"Mobile:13912345678");
  for (int i = 0; i < mobile.TextLength(); ++i)
    mobile.chars[i] = {10 * i, 0, 10 * i + 9, 20};
  EXPECT_EQ(rules.ApplyClassRules(mobile, 0), 0);  // classified by a match on the way
  EXPECT_EQ(mobile.text, L"13912345678");
  EXPECT_EQ(mobile.classId, 4);
  EXPECT_EQ(mobile.decided, 1);
  EXPECT_EQ(mobile.left, 170);  // the first 7 boxes dropped, the rest made absolute
  EXPECT_EQ(mobile.right, 100 + 17 * 10 + 9);
  EXPECT_EQ(rules.CurrentClass(), 4);

  CTextBlock web = Text(L"www.a@b.cn");
  EXPECT_EQ(rules.ApplyClassRules(web, 1), 0);
  EXPECT_EQ(web.decided, 0);

  CTextBlock http = Text(L"http://x.cn");
  EXPECT_EQ(rules.ApplyClassRules(http, 2), 1);
  EXPECT_EQ(http.classId, 8);
  EXPECT_EQ(http.text, L"http://x.cn");  // "need" never rewrites

  CTextBlock director = Text(L"Sales Director");
  EXPECT_EQ(rules.ApplyClassRules(director, 3), 1);
  EXPECT_EQ(director.classId, 2);

  CTextBlock dept = Text(L"dept 5555");
  EXPECT_EQ(rules.ApplyClassRules(dept, 4), 0);
  EXPECT_EQ(dept.decided, 0);
  rules.ApplyAllRules(dept);  // 3 fails, 1 is skipped by its digit cost, 5 decides
  EXPECT_EQ(dept.classId, 5);
  EXPECT_EQ(log.Count(L"[dept"), 1);

  CTextBlock plain = Text(L"plain");
  rules.ApplyAllRules(plain);  // the empty classid ends the search before class 0
  EXPECT_EQ(plain.decided, 0);

  CTextBlock cheap = Text(L"a1");  // weight 2: within the cost of 10
  rules.ApplyAllRules(cheap);
  EXPECT_EQ(cheap.classId, 1);
  CTextBlock decided = Text(L"dept");
  decided.decided = 1;
  decided.classId = 9;
  rules.ApplyAllRules(decided);
  EXPECT_EQ(decided.classId, 9);

  // One class only: a cost below the weight ends the search.
  CTextBlock costly = Text(L"123456");
  rules.ApplyRulesOfClass(costly, 1);
  EXPECT_EQ(costly.decided, 0);
  rules.ApplyRulesOfClass(costly, 5);
  EXPECT_EQ(costly.classId, 5);
}

TEST(RuleFiles, RunTimeRegexErrorsCountAsNoMatchAndAreReportedOnce) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<splitkey><rule classid=\"5\">((?:x+x+)+)y</rule>"
                              "<rule classid=\"6\">(x{3})</rule></splitkey>"
                              "<telephone><rule class=\"cp\" ret=\"4\">(x+x+)+y</rule>"
                              "<rule class=\"cp\" ret=\"2\">x</rule></telephone>"}});
  CRuleSet rules;
  ASSERT_EQ(rules.LoadRuleFile(1), 1);
  ErrorLog log;
  const std::wstring text(100, L'x');
  for (int i = 0; i < 2; ++i) {
    const SplitMatch m = rules.FindSplit(text, SplitList::kSplit);
    EXPECT_EQ(m.classId, 6);
    CTextBlock b = Text(text);
    EXPECT_EQ(rules.KeywordScore(b, 5), 2);
  }
  EXPECT_EQ(log.Count(L"((?:x+x+)+)y"), 1);
  EXPECT_EQ(log.Count(L"(x+x+)+y"), 1);
}

TEST(RuleFiles, LanguageAndCodePage) {
  TempProgramFolder folder;
  auto recorder = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(recorder);
  CLinePage missing;
  EXPECT_EQ(missing.SetLanguage(24), 0);
  EXPECT_EQ(missing.codePage, 1252);
  EXPECT_EQ(missing.language, 24);
  ASSERT_EQ(recorder->Texts().size(), 1u);
  EXPECT_EQ(recorder->Texts()[0], L"Cann't find language library file!");

  WriteRuleFiles(folder, {{1, "<m_rangeofwidth class=\"1\">100</m_rangeofwidth>"},
                          {24, "<m_rangeofwidth class=\"1\">50</m_rangeofwidth>"}});
  CLinePage greek;
  EXPECT_EQ(greek.SetLanguage(24), 1);
  EXPECT_EQ(greek.codePage, 1253);
  EXPECT_FLOAT_EQ(greek.rules.WidthFactor(1), 0.5f);

  CFieldPage field;
  field.LoadRules(24);
  EXPECT_FLOAT_EQ(field.rules.WidthFactor(1), 1.0f);
  EXPECT_FLOAT_EQ(field.languageRules.WidthFactor(1), 0.5f);
  field.LoadRules(7);  // no rules for 7: silent
  EXPECT_EQ(recorder->Texts().size(), 1u);

  const std::pair<int, int> pages[] = {{1, 1252},  {24, 1253}, {25, 1250}, {38, 1250},
                                       {33, 1254}, {36, 1257}, {39, 1251}, {44, 1251},
                                       {27, 1252}, {45, 1252}};
  for (const auto& [code, page] : pages) EXPECT_EQ(CodePageForLanguage(code), page) << code;
}

TEST(SplitByRules, CutsHeadsMiddlesAndTails) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, kSplits}});
  CRuleSet rules;
  ASSERT_EQ(rules.LoadRuleFile(1), 1);
  CRecogPage page;
  auto add = [&](const std::wstring& text) {
    CTextBlock* b = page.AppendBlock(std::make_unique<CTextBlock>(Text(text)));
    return b;
  };
  add(L"Tel 0755-1234 Fax 0755-5678");  // no boxes, as read back from a result file
  add(L"abcdef");                       // an empty group: nothing, and no endless sweep
  add(L"Fax 1 ab");                     // a tail of 2 characters is dropped
  add(L"Remark short");                 // a class 12 group of 12 characters cuts
  add(L"Remark 1");                     // ... of 8 characters does not
  add(L"abTel 5 Fax 6");                // later a head of 2 characters is dropped
  page.SplitByRules(rules, SplitList::kSplit);

  std::vector<std::wstring> texts;
  for (size_t i = 0; i < page.BlockCount(); ++i) texts.push_back(page.Block(i).text);
  // Pieces appended on the way are cut again: "Tel 0755-1234 " gives "Tel " and its tail.
  const std::vector<std::wstring> expect = {
      L"Fax 0755-5678", L"abcdef", L"Fax 1 ", L"Remark short", L"Remark 1",
      L"Fax 6",         L"Tel ",   L"Tel ",   L"0755-1234 "};
  EXPECT_EQ(texts, expect);
  const CTextBlock& fax = page.Block(0);
  EXPECT_EQ(fax.classId, 6);
  EXPECT_EQ(fax.decided, 1);
  EXPECT_EQ(fax.recogFlag, 2);
  // Shares of the line's width: 10 pixels a character from x = 100.
  EXPECT_EQ(fax.left, 100 + 14 * 10);
  EXPECT_EQ(fax.right, 100 + 27 * 10);
  EXPECT_EQ(fax.top, 10);
  EXPECT_EQ(fax.bottom, 30);
  EXPECT_EQ(page.Block(6).classId, 5);
  const CTextBlock& tail = page.Block(8);
  EXPECT_EQ(tail.decided, 0);
  EXPECT_EQ(tail.classId, 12);
  EXPECT_EQ(tail.left, 100 + 4 * 10);
  EXPECT_EQ(tail.right, 100 + 14 * 10);  // right edge kept from the head it was cut from
  EXPECT_EQ(page.Block(3).decided, 0);  // class 12 stays undecided
  EXPECT_EQ(page.Block(3).recogFlag, 2);
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    if (i == 1 || i == 4) continue;  // never cut: still without boxes
    const CTextBlock& b = page.Block(i);
    EXPECT_GE(b.left, 0);
    EXPECT_GE(b.top, 0);
    EXPECT_GE(b.right, b.left);
    for (int k = 0; k < b.BoxCount(); ++k) EXPECT_TRUE(b.chars[k].Known()) << i << " " << k;
  }
}

TEST(SplitByRules, CutBlockRefusesEmptyOrOutsideGroups) {
  CRecogPage page;
  CTextBlock* b = page.AppendBlock(std::make_unique<CTextBlock>(Text(L"0755 1234 8888")));
  EXPECT_EQ(page.CutBlock(0, SplitMatch{5, 3, 0, 3}, PieceSpec{}, PieceSpec{}), 0);
  EXPECT_EQ(page.CutBlock(0, SplitMatch{5, 10, 8, 18}, PieceSpec{}, PieceSpec{}), 0);
  EXPECT_EQ(&page.Block(0), b);
  // A telephone split: head and tail keep the parent's class, decided, flag 1; middle flag 0.
  b->classId = 5;
  b->decided = 1;
  const PieceSpec middle{0, 1, 0, true};
  const PieceSpec sides{0, 1, 1, true};
  ASSERT_EQ(page.CutBlock(0, SplitMatch{0, 5, 4, 9}, middle, sides), 1);
  ASSERT_EQ(page.BlockCount(), 3u);
  EXPECT_EQ(page.Block(0).text, L"1234");
  EXPECT_EQ(page.Block(0).recogFlag, 0);
  EXPECT_EQ(page.Block(1).text, L"0755 ");
  EXPECT_EQ(page.Block(2).text, L" 8888");
  EXPECT_EQ(page.Block(2).right, 100 + 14 * 10);  // right edge kept
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(page.Block(i).classId, 5);
    EXPECT_EQ(page.Block(i).decided, 1);
  }
  EXPECT_EQ(page.Block(1).recogFlag, 1);
}

TEST(SplitByRules, SeparatorsAtTheCutGoWithIt) {
  struct Case {
    const wchar_t* text;
    int start, length;  // the cut-out middle
    const wchar_t* head;
    const wchar_t* tail;
  } cases[] = {
      {L"董事长·华东大区", 4, 4, L"董事长", nullptr},
      {L"财务经理丨质量管理部", 5, 5, L"财务经理", nullptr},
      {L"副总裁 / 市场营销部", 6, 5, L"副总裁", nullptr},
      {L"市场部｜经理甲乙", 0, 3, nullptr, L"经理甲乙"},
      {L"主任技术中心", 2, 4, L"主任", nullptr},  // two Han characters are a word
      {L"首席技术官「国际贸易部", 6, 5, L"首席技术官", nullptr},  // a bar read as a bracket
      {L"技术中心经理", 0, 4, nullptr, L"经理"},
      {L"T:0755 8888", 2, 9, nullptr, nullptr},  // two other characters are residue
      {L"Tel 0755 8888", 4, 9, L"Tel ", nullptr},  // a blank alone stays
      {L"//, 12345", 4, 5, nullptr, nullptr},  // nothing but marks: kept as read
  };
  for (const Case& c : cases) {
    CRecogPage page;
    page.AppendBlock(std::make_unique<CTextBlock>(Text(c.text)));
    ASSERT_EQ(page.CutBlock(0, SplitMatch{3, c.start, c.length, c.start + c.length}, PieceSpec{3, 1, 2, false},
                            PieceSpec{}),
              1);
    const std::wstring text = c.text;
    EXPECT_EQ(page.Block(0).text, text.substr(static_cast<size_t>(c.start), static_cast<size_t>(c.length)));
    std::vector<std::wstring> pieces;
    for (size_t i = 1; i < page.BlockCount(); ++i) pieces.push_back(page.Block(i).text);
    std::vector<std::wstring> expect;
    if (c.head) expect.push_back(c.head);
    if (c.tail) expect.push_back(c.tail);
    if (!c.head && !c.tail && c.start > 2) expect.push_back(text.substr(0, static_cast<size_t>(c.start)));
    EXPECT_EQ(pieces, expect) << plat::WideToUtf8(text);
    for (size_t i = 1; i < page.BlockCount(); ++i) {
      const CTextBlock& b = page.Block(i);
      EXPECT_LT(b.left, b.right);
      // The head's right edge is its last kept character's.
      if (c.head && i == 1) {
        EXPECT_EQ(b.right, 100 + 10 * static_cast<int>(b.text.size()));
      }
    }
  }
}
