// The label, neighbour, field and fallback passes on small hand-built pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "plat/textconv.h"
#include "recogcore/field_passes.h"
#include "recogcore/passes.h"
#include "recogcore/recog_page.h"
#include "recogcore/rule_set.h"
#include "recogcore/text_block.h"
#include "scripted_engines.h"
#include "rule_files.h"

using namespace recog;
using recogtest::WriteRuleFiles;

namespace {

CTextBlock* Add(CRecogPage& page, int left, int top, int right, int bottom,
                const std::wstring& text) {
  auto b = std::make_unique<CTextBlock>();
  b->left = left;
  b->top = top;
  b->right = right;
  b->bottom = bottom;
  b->text = text;
  b->UpdateMetrics();
  return page.AppendBlock(std::move(b));
}

// Code 1: company width factor 1.5; code 2: the same rules with factor 0.4.
const char kRules[] =
    "<splitkey><rule classid=\"6\">(Fax[^A-Za-z]*)</rule></splitkey>"
    "<company><rule class=\"cp\" ret=\"1\">acme</rule></company>"
    "<telephone><rule class=\"cp\" ret=\"2\">phone</rule></telephone>";

struct RulesFixture : ::testing::Test {
  void SetUp() override {
    WriteRuleFiles(folder, {{1, "<m_rangeofwidth class=\"1\">150</m_rangeofwidth>" + std::string(kRules)},
                            {2, "<m_rangeofwidth class=\"1\">40</m_rangeofwidth>" + std::string(kRules)}});
  }
  TempProgramFolder folder;
};

}  // namespace

TEST_F(RulesFixture, SplitCutsTheFaxPartOutOfATelephoneLine) {
  CRecogPage page;
  ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
  Add(page, 0, 0, 300, 20, L"Tel 0755-1234 Fax 0755-5678");
  ASSERT_EQ(SplitBySplitRules(page), 1);
  ASSERT_EQ(page.BlockCount(), 2u);
  const CTextBlock& fax = page.Block(0);
  EXPECT_EQ(fax.text, L"Fax 0755-5678");
  EXPECT_EQ(fax.classId, 6);
  EXPECT_EQ(fax.decided, 1);
  EXPECT_EQ(fax.recogFlag, 2);
  EXPECT_EQ(page.Block(1).text.substr(0, 13), L"Tel 0755-1234");
  EXPECT_EQ(page.Block(1).left, 0);  // the head keeps the line's left edge
}

TEST_F(RulesFixture, RightOfATelephoneLabel) {
  struct Case {
    std::wstring text;
    int decidedBefore, classBefore;
    int classAfter;
  } const cases[] = {
      {L"0755-1234-5678", 0, 12, 5},  // digits and dashes: by the digit run weight alone
      {L"my phone", 0, 12, 5},        // by its telephone score
      {L"Good morning", 0, 12, 12},   // neither
      {L"0755-1234-5678", 1, 1, 1},   // already decided: left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.text.begin(), c.text.end()));
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    CTextBlock* label = Add(page, 0, 0, 40, 20, L"Tel:");
    DecideAs(*label, 25);
    CTextBlock* n = Add(page, 50, 0, 250, 20, c.text);
    n->decided = c.decidedBefore;
    n->classId = c.classBefore;
    page.LinkNeighbours();
    ClassifyRightOfLabel(page, 25, 5);
    EXPECT_EQ(n->classId, c.classAfter);
  }
}

TEST_F(RulesFixture, ANumberRightOfAWebOrMailFieldIsNoneOfThem) {
  struct Case {
    int lead, field;
    std::wstring text;
    int classAfter;
  } const cases[] = {
      {8, 8, L"020 7585 3686", 12},  // a line taken for a web address ("W. P. Smith")
      {23, 8, L"020 7585 3686", 12},
      {7, 7, L"+44 20 6247 5544", 12},
      {5, 5, L"020 7585 3686", 5},    // after a number: a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lead << " " << plat::WideToUtf8(c.text));
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    CTextBlock* lead = Add(page, 0, 0, 200, 20, L"W. P. Smith");
    DecideAs(*lead, c.lead);
    CTextBlock* n = Add(page, 210, 0, 410, 20, c.text);
    page.LinkNeighbours();
    ClassifyRightOfLabel(page, page.rules, LabelPair{c.field == 5 ? 25 : c.field == 7 ? 24 : 23, c.field}, true);
    EXPECT_EQ(n->classId, c.classAfter);
  }
}

TEST_F(RulesFixture, MergeSameClassByWidthFactor) {
  struct Case {
    int rules;
    size_t blocksAfter;
  } const cases[] = {{1, 1u}, {2, 2u}};  // gap 10 below 1.5 x 20, not below 0.4 x 20
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(c.rules), 1);
    CTextBlock* a = Add(page, 0, 0, 100, 20, L"Acme");
    CTextBlock* b = Add(page, 110, 0, 200, 20, L"Works");
    for (CTextBlock* x : {a, b}) {
      x->lineHeight = 20;
      DecideAs(*x, 1);
    }
    page.LinkNeighbours();
    EXPECT_EQ(MergeSameClass(page, 1, true), 1);
    EXPECT_EQ(page.BlockCount(), c.blocksAfter);
  }
}

TEST_F(RulesFixture, RepeatedCompanyNeedsACompanyScore) {
  struct Case {
    std::wstring text;
    int classAfter;
  } const cases[] = {{L"Acme Ltd", 1}, {L"Zeta Ltd", 12}};
  for (const Case& c : cases) {
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    for (int i = 0; i < 4; ++i) Add(page, 0, i * 100, 200, i * 100 + 20, c.text);
    FindRepeatedCompany(page);
    for (size_t i = 0; i < page.BlockCount(); ++i) EXPECT_EQ(page.Block(i).classId, c.classAfter);
  }
}

TEST(FallbackPasses, ACompanyWithItsLegalFormTakesNoLineBelowIt) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<m_rangeofHeight class=\"1\">150</m_rangeofHeight>"
                              "<company><rule class=\"cp\" ret=\"3\">\\bltd\\b</rule>"
                              "<rule class=\"cp\" ret=\"2\">studio</rule></company>"}});
  struct Case {
    std::wstring upper, lower;
    bool upperDecided, lowerDecided;
    size_t blocksAfter;
  } const cases[] = {
      {L"Kingsley Instruments Ltd", L"Quality you can trust", true, false, 2u},  // a slogan
      {L"Kingsley Instruments Ltd", L"Kingsley Robotics", true, true, 2u},
      {L"Riverton Design", L"Studio Pte Ltd", false, true, 1u},  // a name over two lines
      {L"Riverton Design Studio", L"Pte Ltd", true, false, 1u},
      {L"Riverton Design", L"Studio Pte Ltd", true, true, 1u},
      // a Chinese group over its subsidiary: each a whole name ending with its legal form
      {L"汇通控股集团", L"成都汇通科技有限公司", true, true, 2u},
      {L"汇通控股集团", L"成都汇通科技有限公司", false, true, 2u},
      {L"汇通控股集团", L"成都汇通科技有限公司", true, false, 2u},
      {L"华腾科技集团", L"有限公司", true, false, 1u},  // the legal form broken over two lines
      {L"华腾科技集团", L"有限公司", true, true, 1u},
      {L"北京华腾", L"科技有限公司", true, true, 1u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper + L" / " + c.lower);
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    CTextBlock* upper = Add(page, 0, 0, 300, 20, c.upper);
    CTextBlock* lower = Add(page, 0, 26, 300, 46, c.lower);
    for (CTextBlock* b : {upper, lower}) b->lineHeight = 20;
    if (c.upperDecided) DecideAs(*upper, 1);
    if (c.lowerDecided) DecideAs(*lower, 1);
    page.LinkNeighbours();
    if (c.upperDecided && c.lowerDecided) {
      EXPECT_EQ(MergeSameClass(page, 1, false), 1);
    } else {
      EXPECT_EQ(MergeNameCompanyFragments(page), 1);
    }
    EXPECT_EQ(page.BlockCount(), c.blocksAfter);
  }
}

TEST(FallbackPasses, LinesInTwoScriptsStayTwoFields) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<m_rangeofHeight class=\"10\">120</m_rangeofHeight>"}});
  struct Case {
    std::wstring upper, lower;
    size_t blocksAfter;
  } const cases[] = {
      {L"\u5317\u4eac\u5e02\u6d77\u6dc0\u533a 66 \u53f7", L"Room 3503, Science Park", 2u},
      {L"Room 3503, Science Park", L"No. 66 Guanghua Road", 1u},
      {L"\u5317\u4eac\u5e02\u6d77\u6dc0\u533a", L"\u5149\u534e\u8def 66 \u53f7", 1u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper + L" / " + c.lower);
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    CTextBlock* upper = Add(page, 0, 0, 300, 20, c.upper);
    CTextBlock* lower = Add(page, 0, 24, 300, 44, c.lower);
    for (CTextBlock* b : {upper, lower}) {
      b->lineHeight = 20;
      DecideAs(*b, 10);
    }
    page.LinkNeighbours();
    EXPECT_EQ(MergeSameClass(page, 10, false), 1);
    EXPECT_EQ(page.BlockCount(), c.blocksAfter);
  }
}

TEST(FallbackPasses, AddressesDoNotGrowOverWebAndMailLines) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<m_rangeofHeight class=\"10\">120</m_rangeofHeight>"}});
  struct Case {
    std::wstring above;
    int classAfter;
  } const cases[] = {
      {L"W https:/Awew.tridentrobotics.io", 12},  // a misread web address
      {L"Mail jane at northwind@com", 12},
      {L"Suite 2700 Austin Texas", 10},
  };
  for (const Case& c : cases) {
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    CTextBlock* above = Add(page, 0, 0, 300, 20, c.above);
    CTextBlock* address = Add(page, 0, 24, 300, 44, L"2190 Pine Street");
    for (CTextBlock* b : {above, address}) b->lineHeight = 20;
    DecideAs(*address, 10);
    page.LinkNeighbours();
    GrowClass(page, 10, false);
    EXPECT_EQ(above->classId, c.classAfter) << c.above;
  }
}

TEST(FieldPasses, EnglishWordsForTheEastAsianReader) {
  struct Case {
    std::wstring text;
    bool english;
  } const cases[] = {
      {L"Acmes Trading", true},   {L" Acmes Trading. ", true},
      {L"Acmes Bar", false},      {L"Acmes Trad1ng", false},
      {L"AcmeS Trading", false},  {L"Acmes  Trading", false},
      {L"Acmes Trad.ng", false},  {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(IsEnglishWords(c.text), c.english);
    CFieldPage page;
    Add(page, 0, 0, 200, 20, c.text);
    MarkForEastAsianReader(page);
    EXPECT_EQ(page.Block(0).recogFlag, c.english ? 2 : 1);
  }
}

TEST(FieldPasses, EastAsianNoise) {
  struct Case {
    std::wstring text;
    bool kept;
  } const cases[] = {
      {L"\u4e2d\u6587", true},        // two CJK characters
      {L"\u4e2d1", false},            // a CJK character and a digit
      {L"\u25a0\u25a0\u25a0", false}, // black squares only: empty, removed
      {L"a1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kept);
    CFieldPage page;
    Add(page, 0, 0, 200, 20, c.text);
    CleanEastAsianNoise(page);
    EXPECT_EQ(page.BlockCount(), c.kept ? 1u : 0u);
  }
}

TEST(FieldPasses, NameByFormPrefersAPlausibleLength) {
  CFieldPage page;
  CTextBlock* tall = Add(page, 0, 0, 100, 40, L"\u4e2d\u6587");
  CTextBlock* name = Add(page, 0, 60, 100, 80, L"\u5c71\u7530\u592a\u90ce");
  tall->lineHeight = 40;
  name->lineHeight = 20;
  NameByForm(page);
  EXPECT_EQ(name->classId, 0);
  EXPECT_EQ(name->decided, 1);
  EXPECT_EQ(tall->classId, 12);
}

TEST(FieldPasses, UndecidedNoiseByReliability) {
  struct Case {
    int reliability;
    bool kept;
  } const cases[] = {{40, true}, {41, false}};
  for (const Case& c : cases) {
    CFieldPage page;
    CTextBlock* b = Add(page, 0, 0, 300, 20, L"Abcdefghijklmnopqrstuvwxyz Trading");
    b->reliability = c.reliability;
    RemoveUndecidedNoise(page);
    EXPECT_EQ(page.BlockCount(), c.kept ? 1u : 0u) << c.reliability;
  }
}

TEST(FieldPasses, ReadContactsAreTidied) {
  struct Case {
    int classId;
    std::wstring text;
    std::wstring result;
  } const cases[] = {
      {4, L"4H: 139 1234 5678", L"139 1234 5678"},
      {4, L"1: 13912345678", L"13912345678"},     // a label read as a digit
      {4, L"2 1391234 5678", L"1391234 5678"},    // a stray mark before a mobile number
      {4, L"+86 139 1234 5678", L"+86 139 1234 5678"},
      {5, L"3%\uff1a0755-1234 5678", L"0755-1234 5678"},
      {5, L"0755-1234 ext: 12", L"0755-1234 ext: 12"},
      {8, L"Pad: www.example.cn", L"www.example.cn"},
      {8, L"http://www.example.cn", L"http://www.example.cn"},
      {8, L"www. example.cn:8080", L"www.example.cn:8080"},
      {7, L"Mail: info@ example.cn", L"info@example.cn"},
      {7, L"/Email: info@zhuoyue-tech.com", L"info@zhuoyue-tech.com"},  // a mark before the label
      {8, L"/Web: www.zhuoyue-tech.com", L"www.zhuoyue-tech.com"},
      {7, L"a.b: info@example.cn", L"a.b:info@example.cn"},          // no label before the colon
      // a letter label or a symbol's mark set apart from the address
      {7, L"E xin@tianyu.cn", L"xin@tianyu.cn"},
      {7, L"E. ruitao.ye@hongyun.com", L"ruitao.ye@hongyun.com"},
      {7, L"\u00a9 info@example.cn", L"info@example.cn"},
      {7, L"ab cd@example.cn", L"abcd@example.cn"},  // a word of the address itself
      {8, L":Www.example com", L"Www.example.com"},
      {8, L"www,example.com.cn", L"www.example.com.cn"},
      {8, L"wwwexample.com.cn", L"www.example.com.cn"},
      {8, L"N.www.jiahe.cn", L"www.jiahe.cn"},  // a label letter misread and glued on
      {8, L"A.http://www.huitong.com", L"http://www.huitong.com"},
      {8, L"N:https://antai.cn", L"https://antai.cn"},
      {8, L"A.httpd.example.cn", L"A.httpd.example.cn"},  // no scheme after the letter
      {8, L"W www.jiahe.cn", L"www.jiahe.cn"},
      {8, L"vww. example.com.cn", L"www.example.com.cn"},
      {8, L"wvw.example.com", L"www.example.com"},
      {8, L"wow.example.com.cn", L"www.example.com.cn"},
      {8, L"wew.example.com", L"www.example.com"},
      {8, L"wow.com", L"wow.com"},  // the host itself, not a misread "www"
      {8, L"vvw.example.com", L"vvw.example.com"},
      {4, L"21391234 5678", L"1391234 5678"},      // a label mark glued to the number
      {4, L"013912345678", L"013912345678"},      // a trunk prefix stays
      {10, L": \u5317\u4eac\u5e02\u671d\u9633\u533a", L"\u5317\u4eac\u5e02\u671d\u9633\u533a"},
      {10, L"Shhh: \u5317\u4eac\u5e02", L"\u5317\u4eac\u5e02"},
      {10, L"12 Baker Street, Floor 3: Suite 4", L"12 Baker Street, Floor 3: Suite 4"},
      {10, L", \u5317\u4eac\u5e02", L"\u5317\u4eac\u5e02"},
      {10, L"(100080) \u5317\u4eac\u5e02", L"(100080) \u5317\u4eac\u5e02"},
      {10, L"\u5730\u5740 ; \u5317\u4eac\u5e02", L"\u5317\u4eac\u5e02"},
      {6, L"80K 020-6026 7434", L"020-6026 7434"},  // the label read as letters
      {4, L"M172 3913 9930", L"172 3913 9930"},     // the label's letter glued to the number
      {5, L"Tel0571-5780 5451", L"0571-5780 5451"},
      {5, L"Tel 0571-S780 5451 ext 12", L"0571-5780 5451 ext 12"},
      {5, L"+ 0571-57805451", L"+ 0571-57805451"},
      {5, L"Bob 12", L"Bob 12"},                     // too little number left to cut to
      // an area code's bracket read as a brace or a square bracket
      {5, L"(0755} 2928 6518", L"(0755) 2928 6518"},
      {5, L"[021] 6123 4567", L"(021) 6123 4567"},
      // ... but one that ends the number and opens nowhere is a blurred 1
      {4, L"+86 135 6494 947]", L"+86 135 6494 9471"},
      {5, L"[021] 6123 4567]", L"(021) 6123 4567)"},
      {4, L"\"181-9633-3720", L"181-9633-3720"},    // a mark glued to the number's head
      {4, L"*+86 139 1234 5678", L"+86 139 1234 5678"},
      // a country code's 8 read as 0 in a blurred photograph
      {4, L"+06 190 6972 9029", L"+86 190 6972 9029"},
      {5, L"+06-25-29425337", L"+86-25-29425337"},
      {6, L"+062811223351", L"+862811223351"},
      {5, L"+0-21-1234", L"+0-21-1234"},            // no digit after the 0
      // a look-alike letter right after the plus or inside the area code's bracket
      {5, L"+B6-21-50996563", L"+86-21-50996563"},
      {5, L"(O21) 6123 4567", L"(021) 6123 4567"},
      {5, L"+Bob 12", L"+Bob 12"},
      // the bar or a mark between two numbers of a line, read as a digit before the plus
      {4, L"1 +86 150 6688 5085", L"+86 150 6688 5085"},
      {4, L"1+86 150 6688 5085", L"+86 150 6688 5085"},
      {4, L"0512 +86 150 6688 5085", L"0512 +86 150 6688 5085"},  // too many digits to be a mark
      {5, L"12 +44", L"12 +44"},                                  // too little number after it
      // what the reader made of a two-language label's halves before the number
      {6, L"1 AFax 025-5252 1234", L"025-5252 1234"},
      {5, L"12 Tel: 0571-5780 5451", L"0571-5780 5451"},
      {5, L"12 Fax 0571", L"12 Fax 0571"},                        // too little number left
      {5, L"0571 5780 5451", L"0571 5780 5451"},
      // a blurred plus read as an asterisk before the country code
      {4, L"f tetob. *86 131 1234 5678", L"+86 131 1234 5678"},
      {4, L"*86 131 1234 5678", L"+86 131 1234 5678"},
      {5, L"Tel *12", L"Tel *12"},
      // what the reader left of a Chinese label glued to the number
      {4, L"+\u673a15878682746", L"15878682746"},
      {5, L"\u8bdd(027)2448 9451", L"(027)2448 9451"},
      {5, L"\u8bdd 12", L"\u8bdd 12"},
  };
  for (const Case& c : cases) {
    CFieldPage page;
    CTextBlock* b = Add(page, 100, 0, 100 + 12 * static_cast<int>(c.text.size()), 20, c.text);
    DecideAs(*b, c.classId);
    TidyReadContacts(page);
    EXPECT_EQ(b->text, c.result) << c.classId << " " << b->text.size();
    EXPECT_GE(b->left, 100);
  }
}

TEST(FieldPasses, AMainlandNumberIsMendedByItsLength) {
  struct Case {
    int language;
    int classId;
    std::wstring text, result;
  } const cases[] = {
      {6, 5, L"06-28-19615477", L"+86-28-19615477"},
      {6, 5, L"66 21 9217 6666", L"+86 21 9217 6666"},
      {6, 5, L"04-512-8445775", L"+86-512-8445775"},
      {6, 4, L"06 173 5683 8257", L"+86 173 5683 8257"},
      {2, 6, L"06-10-12345678", L"+86-10-12345678"},
      // numbers dialled at home, a country code kept, too many or too few digits, no area code
      {6, 5, L"028-19615477", L"028-19615477"},
      {6, 5, L"+34 91 645 18 66", L"+34 91 645 18 66"},
      {6, 5, L"86-28-19615477", L"86-28-19615477"},
      {6, 5, L"06-28-1961547", L"06-28-1961547"},
      {6, 5, L"06-512-844577512", L"06-512-844577512"},
      {6, 5, L"06 05 1234 5678", L"06 05 1234 5678"},
      {6, 4, L"44 20 7946 0958", L"44 20 7946 0958"},   // no look-alike of 86
      {6, 5, L"(06) 28 1961 5477", L"(06) 28 1961 5477"},
      // not a mainland card
      {1, 5, L"06-28-19615477", L"06-28-19615477"},
      {7, 5, L"06-28-19615477", L"06-28-19615477"},
      // the bar between two numbers of a line read as a 1 at the end of the first
      {6, 5, L"021-102798031", L"021-10279803"},
      {6, 5, L"+8610333979351", L"+861033397935"},
      {6, 5, L"电话:(027)032815831", L"(027)03281583"},
      {6, 6, L"0512-8445 77501", L"0512-8445 7750"},
      {6, 4, L"152 0547 9278 1", L"152 0547 9278"},
      // ... but not where the number is as long as one may be, ends in another digit, has an
      // extension or neither trunk 0 nor country code, nor on other cards
      {6, 5, L"0512-844 57751", L"0512-844 57751"},
      {6, 5, L"021-10279803", L"021-10279803"},
      {6, 5, L"+8610333979352", L"+8610333979352"},
      {6, 5, L"010-8888 6666-1", L"010-8888 6666-1"},
      {6, 5, L"2110279803 1", L"2110279803 1"},
      {1, 5, L"021-102798031", L"021-102798031"},
  };
  for (const Case& c : cases) {
    CFieldPage page;
    page.language = c.language;
    CTextBlock* b = Add(page, 100, 0, 100 + 12 * static_cast<int>(c.text.size()), 20, c.text);
    DecideAs(*b, c.classId);
    TidyReadContacts(page);
    EXPECT_EQ(b->text, c.result) << c.language << " " << plat::WideToUtf8(c.text);
  }
}

TEST(FieldPasses, ACompanyEndsAtItsLegalFormBeforeALineBreak) {
  struct Case {
    std::wstring text;
    std::wstring company;  // what stays the company
    std::wstring rest;     // the undecided block cut off, empty for none
  } const cases[] = {
      // a slogan, or a logo's letters, read with the company in one region
      {L"上海华腾文化传媒集团有限公司\n诚信·创新·共赢", L"上海华腾文化传媒集团有限公司", L"诚信·创新·共赢"},
      {L"华腾集团\nHT Group", L"华腾集团", L"HT Group"},
      {L"南京安泰信息技术股份有限公司\na=", L"南京安泰信息技术股份有限公司", L""},  // two marks go
      // the legal form on the second line: one company
      {L"上海华腾文化传媒\n集团有限公司", L"上海华腾文化传媒\n集团有限公司", L""},
      {L"Huateng Co., Ltd.\nShanghai", L"Huateng Co., Ltd.\nShanghai", L""},  // not a Chinese name
      {L"上海华腾文化传媒有限公司", L"上海华腾文化传媒有限公司", L""},
  };
  for (const Case& c : cases) {
    CFieldPage page;
    CTextBlock* b = Add(page, 100, 0, 100 + 12 * static_cast<int>(c.text.size()), 40, c.text);
    DecideAs(*b, classes::kCompany);
    CutCompanyAtItsLegalForm(page);
    ASSERT_EQ(page.CountClass(classes::kCompany), 1) << page.BlockCount();
    EXPECT_EQ(page.FirstOfClass(classes::kCompany)->text, c.company);
    std::wstring rest;
    for (size_t i = 0; i < page.BlockCount(); ++i)
      if (!page.Block(i).decided && page.Block(i).TextLength() > 2) rest = page.Block(i).text;
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(FieldPasses, ANumberReadTwiceIsKeptOnce) {
  CFieldPage page;
  CTextBlock* first = Add(page, 100, 300, 300, 320, L"139 2691 6279");
  CTextBlock* again = Add(page, 90, 290, 300, 330, L"FH: 1392691 6279");
  CTextBlock* other = Add(page, 100, 340, 300, 360, L"021-8726 4978");
  CTextBlock* fax = Add(page, 100, 380, 300, 400, L"139 2691 6279");
  for (CTextBlock* b : {first, again, other}) DecideAs(*b, 4);
  DecideAs(*fax, 6);
  TidyReadContacts(page);
  ASSERT_EQ(page.BlockCount(), 3u);
  EXPECT_EQ(page.CountClass(4), 2);
  EXPECT_EQ(page.CountClass(6), 1);
}

TEST(FieldPasses, LinesAreCutAtBarsBetweenWords) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> pieces;
  } const cases[] = {
      {L"Designer | Mobile: 139 1234 5678", {L"Designer", L"Mobile: 139 1234 5678"}},
      {L"Sales \uff5c Marketing | Web", {L"Sales", L"Marketing", L"Web"}},
      {L"| Sales", {L"| Sales"}},        // nothing before the bar
      {L"Tel|Fax", {L"Tel|Fax"}},        // a bar inside a word
      {L"a | Sales", {L"a | Sales"}},    // one character is no field
      // a slash, a middle dot or a dot between two CJK words ("副总裁 / 市场部")
      {L"\u526f\u603b\u88c1 / \u5e02\u573a\u90e8", {L"\u526f\u603b\u88c1", L"\u5e02\u573a\u90e8"}},
      {L"\u526f\u603b\u88c1 \u00b7 \u5e02\u573a\u90e8", {L"\u526f\u603b\u88c1", L"\u5e02\u573a\u90e8"}},
      {L"\u526f\u603b\u88c1 . \u5e02\u573a\u90e8", {L"\u526f\u603b\u88c1", L"\u5e02\u573a\u90e8"}},
      {L"Sales / Marketing", {L"Sales / Marketing"}},  // Latin words: a slash is part of a title
      {L"010 / 1234 5678", {L"010 / 1234 5678"}},
      // a rule between a name and its title, read with no spaces as a bar or as 丨
      {L"陈玲倩|设计总监", {L"陈玲倩", L"设计总监"}},
      {L"于怡伟丨高级工程师", {L"于怡伟", L"高级工程师"}},
      {L"沈航浩｜高级工程师", {L"沈航浩", L"高级工程师"}},
      {L"陈|设计总监", {L"陈|设计总监"}},         // one character is no field
      {L"华东大区/财务经理", {L"华东大区", L"财务经理"}},  // a slash read without its spaces
      {L"华东大区·财务经理", {L"华东大区·财务经理"}},      // a middle dot may join a name's parts
      {L"010/1234 5678", {L"010/1234 5678"}},
      {L"Tel|传真", {L"Tel|传真"}},               // not between two CJK characters
  };
  for (const Case& c : cases) {
    CFieldPage page;
    Add(page, 0, 0, 12 * static_cast<int>(c.text.size()), 20, c.text);
    SplitAtBars(page);
    std::vector<std::wstring> texts;
    for (size_t i = 0; i < page.BlockCount(); ++i) texts.push_back(page.Block(i).text);
    std::sort(texts.begin(), texts.end());
    std::vector<std::wstring> want = c.pieces;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(texts, want) << page.BlockCount();
  }
}

TEST(FieldPasses, ChineseLinesAreCutFromTheirEnglishForm) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> pieces;
  } const cases[] = {
      {L"质量管理部 Quality Management", {L"质量管理部", L"Quality Management"}},
      {L"副总裁 Vice President", {L"副总裁", L"Vice President"}},
      {L"鸿运贸易(深圳)有限公司 Hongyun Trading Co., Ltd.", {L"鸿运贸易(深圳)有限公司", L"Hongyun Trading Co., Ltd."}},
      {L"电话/Tel: 0755-26131193", {L"电话/Tel: 0755-26131193"}},  // a label and a number
      {L"邮箱 Email: jun@hongyun.com", {L"邮箱 Email: jun@hongyun.com"}},
      {L"网址 www.hongyun.com", {L"网址 www.hongyun.com"}},        // one word
      {L"地址:深圳市南山区 Nanshan District", {L"地址:深圳市南山区 Nanshan District"}},  // a label
      {L"科技园2号 Science Park", {L"科技园2号 Science Park"}},    // digits in the Chinese part
      {L"营销 Marketing Dept 3", {L"营销 Marketing Dept 3"}},      // a number in the English
      {L"行政部 Administration", {L"行政部", L"Administration"}},  // one word
      {L"客户服务中心Customer Service", {L"客户服务中心", L"Customer Service"}},  // no space
      {L"手机 Mobile", {L"手机 Mobile"}},                        // a label
      {L"传真 Fax", {L"传真 Fax"}},                              // one short word
      {L"深圳TCL科技", {L"深圳TCL科技"}},                        // letters inside the name
      {L"质量管理部QualityManagement", {L"质量管理部", L"Quality Management"}},  // words glued
      {L"客户服务中心 CustomerService", {L"客户服务中心", L"Customer Service"}},
      {L"研发部 ResearchAndDev", {L"研发部", L"Research And Dev"}},
      {L"市场营销部MarketingDept.", {L"市场营销部", L"Marketing Dept."}},  // a shortened word
      {L"销售部 Sales.Dept", {L"销售部 Sales.Dept"}},                // a stop inside
      {L"销售部 SaleSX", {L"销售部 SaleSX"}},                    // a piece without small letters
      {L"财务部 FinanceDe", {L"财务部 FinanceDe"}},              // a piece of two letters
      // an address glued to its label, whose colon was lost or read as a character
      {L"网地址http://www.dingsheng.com", {L"http://www.dingsheng.com"}},
      {L"网址www.hongyun.com", {L"www.hongyun.com"}},
      {L"邮箱jun@hongyun.com", {L"jun@hongyun.com"}},
      {L"电子邮箱地址jun@hongyun.com", {L"电子邮箱地址jun@hongyun.com"}},  // no label so long
      {L"邮箱jun@hongyun", {L"邮箱jun@hongyun"}},               // no host
  };
  for (const Case& c : cases) {
    CFieldPage page;
    Add(page, 0, 0, 12 * static_cast<int>(c.text.size()), 20, c.text);
    SplitChineseFromEnglish(page);
    std::vector<std::wstring> texts;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      texts.push_back(page.Block(i).text);
      EXPECT_LT(page.Block(i).left, page.Block(i).right);
    }
    std::sort(texts.begin(), texts.end());
    std::vector<std::wstring> want = c.pieces;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(texts, want) << plat::WideToUtf8(c.text);
  }
}

TEST(FieldPasses, EnglishFormBesideOrUnderAChineseTitleOrDepartmentTakesItsClass) {
  struct Case {
    int chineseClass;
    std::wstring chinese, english;
    int want;
    bool under = false;  // the English form on the next line, not beside
  } const cases[] = {
      {3, L"质量管理部", L"Quality Management", 3},
      {2, L"副总裁", L"Vice President", 2},
      {1, L"鸿运有限公司", L"Hongyun Trading", 12},  // a company's English form is decided apart
      {3, L"质量管理部", L"Room 2702", 12},           // not words alone
      {3, L"Sales Dept", L"Quality Management", 12},  // the left one is no Chinese text
      {2, L"业务代表", L"Sales Representative", 2, true},
      {2, L"首席技术官", L"CTO", 2, true},  // a title of capitals
      {2, L"首席技术官", L"cTO", 2, true},  // one of them read small
      {3, L"华东大区", L"East China Region", 3},
      {2, L"首席技术官", L"Co", 12, true},   // two letters, not capitals
      {2, L"首席技术官", L"Hengxin Trading Co., Ltd.", 1, true},  // a company under the title
      {1, L"鸿运有限公司", L"Sales Representative", 12, true},
  };
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<rules classid=\"1\"><rule class=\"cr\" replace=\"\" ret=\"0\" nc=\"0\">Ltd\\.</rule></rules>"}});
  for (const Case& c : cases) {
    CFieldPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    CTextBlock* zh = Add(page, 0, 0, 24 * static_cast<int>(c.chinese.size()), 24, c.chinese);
    DecideAs(*zh, c.chineseClass);
    const int x = c.under ? 0 : zh->right + 20;
    const int y = c.under ? 32 : 0;
    CTextBlock* en = Add(page, x, y, x + 12 * static_cast<int>(c.english.size()), y + 24, c.english);
    page.UpdateAllMetrics();
    ClassifyEnglishLines(page);
    EXPECT_EQ(en->classId, c.want) << plat::WideToUtf8(c.english);
  }
}

// A Chinese name 40 px high at y 100 and its title under it at y 170; its English form in the
// same column above or under either.
TEST(FieldPasses, EnglishNameRightOverOrUnderTheChineseNameIsAName) {
  struct Case {
    const char* what;
    int top;  // of the English line, 20 px high
    const wchar_t* english;
    int want;
  } const cases[] = {
      {"under the name", 146, L"David Wang", 13},
      {"right over the name", 74, L"David Wang", 13},
      {"over the name, a line's height apart", 20, L"David Wang", 12},
      {"under the name, a full stop read after it", 146, L"Guotao Zhao.", 13},
      {"under the title under the name", 196, L"Guotao Zhao", 13},
      {"a title's English form under the title", 196, L"General Manager", 2},
  };
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<rules classid=\"1\"><rule class=\"cr\" replace=\"\" ret=\"0\" nc=\"0\">Ltd\\.</rule></rules>"
                              "<rules classid=\"2\"><rule class=\"cr\" replace=\"\" ret=\"0\" nc=\"0\">Manager</rule></rules>"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFieldPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    DecideAs(*Add(page, 0, 100, 120, 140, L"王志伟"), 0);
    DecideAs(*Add(page, 0, 170, 96, 190, L"总经理"), 2);
    CTextBlock* en = Add(page, 0, c.top, 120, c.top + 20, c.english);
    page.UpdateAllMetrics();
    ClassifyEnglishLines(page);
    EXPECT_EQ(en->classId, c.want);
  }
}

TEST(FieldPasses, AFullStopAfterANamesLastWordGoes) {
  struct Case {
    int classId;
    const wchar_t *text, *want;
  } const cases[] = {
      {13, L"Guotao Zhao.", L"Guotao Zhao"},
      {0, L"王志伟。", L"王志伟"},
      {0, L"David Wang Jr.", L"David Wang Jr."},  // an abbreviation keeps its stop
      {0, L"T. G. Sinclair", L"T. G. Sinclair"},
      {12, L"Sales Dept.", L"Sales Dept."},  // a title is no name
  };
  for (const Case& c : cases) {
    CFieldPage page;
    CTextBlock* b = Add(page, 0, 0, 200, 24, c.text);
    DecideAs(*b, c.classId);
    DropFullStopsAfterNames(page);
    EXPECT_EQ(b->text, c.want) << plat::WideToUtf8(c.text);
  }
}

TEST(FieldPasses, EnglishAddressTakesItsLastLine) {
  CFieldPage page;
  CTextBlock* zh = Add(page, 45, 478, 550, 498, L"江苏省苏州市工业园区学院路127号创新广场819室");
  DecideAs(*zh, 10);
  CTextBlock* en = Add(page, 45, 507, 668, 527, L"Room 819, Innovation Plaza, No. 127 Xueyuan Road");
  DecideAs(*en, 10);
  Add(page, 45, 533, 176, 550, L"Suzhou, China");
  page.UpdateAllMetrics();
  recogtest::ScriptedEngines engines;
  FieldDecisions(page, engines);
  std::vector<std::wstring> addresses;
  for (size_t i = 0; i < page.BlockCount(); ++i)
    if (page.Block(i).classId == 10) addresses.push_back(page.Block(i).text);
  std::sort(addresses.begin(), addresses.end());  // the English one first
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0].rfind(L"Room 819", 0), 0u);
  EXPECT_NE(addresses[0].find(L"Suzhou, China"), std::wstring::npos) << plat::WideToUtf8(addresses[0]);
  EXPECT_EQ(addresses[1], L"江苏省苏州市工业园区学院路127号创新广场819室");
}

// A label the keyword scores as the telephone, set apart from its number by the layout
// ("电话/Tel:" left of "021-9865 2918"), is no number: the number beside it is the field.
TEST(FieldPasses, ATelephoneHoldsDigits) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, ""},
                          {2, "<telephone><rule class=\"cp\" ret=\"3\">\u7535\u8bdd</rule></telephone>"}});
  struct Case {
    std::vector<std::wstring> line;  // the blocks of one line, left to right
    std::vector<std::wstring> telephones;
  } const cases[] = {
      {{L"电话/Tel:", L"021-9865 2918"}, {L"021-9865 2918"}},
      {{L"电话", L"021-9865 2918"}, {L"021-9865 2918"}},
      {{L"电话:021-9865 2918"}, {L"021-9865 2918"}},  // label and number in one block
  };
  for (const Case& c : cases) {
    CFieldPage page;
    page.LoadRules(2);
    int left = 500;
    for (const std::wstring& text : c.line) {
      Add(page, left, 100, left + 14 * static_cast<int>(text.size()), 120, text);
      left += 14 * static_cast<int>(text.size()) + 10;
    }
    page.UpdateAllMetrics();
    recogtest::ScriptedEngines engines;
    FieldDecisions(page, engines);
    std::vector<std::wstring> telephones;
    for (size_t i = 0; i < page.BlockCount(); ++i)
      if (page.Block(i).decided && page.Block(i).classId == 5) telephones.push_back(page.Block(i).text);
    EXPECT_EQ(telephones, c.telephones) << plat::WideToUtf8(c.line.front());
  }
}

TEST(FieldPasses, ANumberAfterADrawnSymbolIsKept) {
  struct Case {
    std::vector<int> given;  // the numbers the card gives already: telephone, mobile, fax
    std::wstring line;
    int want;  // the class the line's number ends in; 12 when it is dropped
  } const cases[] = {
      {{5, 4}, L"t& 025-0588 5808", 6},   // the third number of a card: the fax
      {{5}, L"\u00a9 139 2807 4130", 4},   // a mobile's form
      {{5}, L"\u00a9 +86 139 2807 4130", 4},
      {{5}, L"\u00a9 686 139 2807 4130", 4},  // the plus read as a digit
      {{}, L"@ 025-0588 5808", 5},
      {{4}, L"@ 025-0588 5808", 5},
      {{5, 4, 6}, L"t& 025-0588 5808", 12},
      {{5, 4}, L"\u00a9 139 2807 4130", 12},  // a second mobile is not guessed
  };
  const std::map<int, std::wstring> numbers = {
      {5, L"0755-8123 4567"}, {4, L"138 0000 1111"}, {6, L"0755-8123 4568"}};
  for (const auto& c : cases) {
    CFieldPage page;
    int top = 100;
    for (int classId : c.given) {
      CTextBlock* b = Add(page, 500, top, 700, top + 20, numbers.at(classId));
      DecideAs(*b, classId);
      top += 35;
    }
    Add(page, 500, top, 700, top + 20, c.line);
    page.UpdateAllMetrics();
    recogtest::ScriptedEngines engines;
    FieldDecisions(page, engines);
    const std::wstring tail = c.line.substr(c.line.size() - 4);
    int got = 12;
    for (size_t i = 0; i < page.BlockCount(); ++i)
      if (page.Block(i).text.find(tail) != std::wstring::npos) got = page.Block(i).classId;
    EXPECT_EQ(got, c.want) << plat::WideToUtf8(c.line) << " beside " << c.given.size();
  }
}

TEST(FieldPasses, HomePageSchemesAreWrittenOutAgain) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"http:/Awww.example.com", L"http://www.example.com"},
      {L"4 http:/jwww.example.cn", L"4 http://www.example.cn"},
      {L"网站:http:/www.example.com", L"网站:http://www.example.com"},
      {L"HTTPS;www.example.com", L"HTTPS://www.example.com"},
      {L"http://www.example.com", L"http://www.example.com"},  // already whole
      {L"http:wwwiexample.com", L"http:wwwiexample.com"},      // no "www." to anchor on
      {L"xhttp:/www.example.com", L"xhttp:/www.example.com"},  // inside a word
      {L"http:/Abcdwww.example.com", L"http:/Abcdwww.example.com"},  // too much between
      {L"W wwwjiahe.cn", L"W www.jiahe.cn"},                   // the dot after the www lost
      {L"wwwhengxin.com.cn", L"www.hengxin.com.cn"},
      {L"W wwwjiahe", L"W wwwjiahe"},                           // no host after it
      {L"wwwwidgets.com", L"wwwwidgets.com"},                   // four w
      {L"swwwjiahe.cn", L"swwwjiahe.cn"},                       // inside a word
      {L"http://www. huitong.cn", L"http://www.huitong.cn"},   // a space after the dot
      {L"网址: www huitong.cn", L"网址: www.huitong.cn"},
      {L"www. 深圳", L"www. 深圳"},
      // the dot after the www lost as well, where a slash of the scheme was read
      {L" http:/Avwwtianyu-tech.com", L" http://www.tianyu-tech.com"},
      {L"W http:/Awwwjiahe.com.cn", L"W http://www.jiahe.com.cn"},
      {L"http:/Awwwjiahe", L"http:/Awwwjiahe"},                 // no host after it
      {L"W hittp://www.lianchuang-tech.com", L"W http://www.lianchuang-tech.com"},
      {L"hlttps:/www.example.cn", L"https://www.example.cn"},
      {L"hittp", L"hittp"},
      // the scheme's letters misread, its slashes read
      {L"heta://www.tianyu-tech.com", L"http://www.tianyu-tech.com"},
      {L"W. hnps//www.saxon.de", L"W. https://www.saxon.de"},
      {L"hotels://www.example.com", L"hotels://www.example.com"},  // six letters
      {L"heta://example.com", L"heta://example.com"},              // no www
      // a w lost or read as another round letter, before the page's lines are classified
      {L"网网:ww.hongyun.com", L"网网:www.hongyun.com"},
      {L"W wew.dingsheng.cn", L"W www.dingsheng.cn"},
      {L"waw.shengshi.cn", L"www.shengshi.cn"},
      {L"网址wow.jiahe.com.cn", L"网址www.jiahe.com.cn"},
      {L"wow.com", L"wow.com"},                     // the host itself
      {L"ww.example", L"ww.example"},               // no top-level name
      {L"vow.example.com", L"vow.example.com"},     // one w only
      {L"new.example.com", L"new.example.com"},     // a word, not a misread www
      {L"xwew.example.com", L"xwew.example.com"},   // inside a word
  };
  for (const auto& [text, want] : cases) {
    CFieldPage page;
    Add(page, 0, 0, 240, 20, text);
    MendWebSchemes(page);
    EXPECT_EQ(page.Block(0).text, want) << plat::WideToUtf8(text);
  }
}

TEST(FieldPasses, MailAtSignsReadAsLettersAreWrittenAgain) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"yanchunhaoGhengxin.cn", L"yanchunhao@hengxin.cn"},
      {L"junyi.suGhongtu-tech.com", L"junyi.su@hongtu-tech.com"},
      {L"E: xin_li\u00a9jiahe.com.cn", L"E: xin_li@jiahe.com.cn"},
      {L"\u90ae\u7bb1\uff1atao\u00aehuitong.cn", L"\u90ae\u7bb1\uff1atao@huitong.cn"},
      {L"taoGhuitong.cn 021-6123 4567", L"tao@huitong.cn 021-6123 4567"},
      {L"tao@huitongGroup.cn", L"tao@huitongGroup.cn"},       // an at sign of its own
      {L"www.bigGame.com", L"www.bigGame.com"},               // a home page
      {L"wwwGexample.com", L"wwwGexample.com"},
      {L"TaoGhuitong.cn", L"TaoGhuitong.cn"},                 // a capital inside the name
      {L"taoGhuitong", L"taoGhuitong"},                       // no top-level name
      {L"taoGhuitong.c1", L"taoGhuitong.c1"},
      {L"GPS Gmbh.de", L"GPS Gmbh.de"},                       // nothing before the mark
      {L"Beijing Gold Tower", L"Beijing Gold Tower"},
      {L"E-mail: lei@@huateng.com.cn", L"E-mail: lei@huateng.com.cn"},  // read twice
      {L"a@@b c@d.cn", L"a@@b c@d.cn"},                                 // another at sign
  };
  for (const auto& [text, want] : cases) {
    CFieldPage page;
    Add(page, 0, 0, 240, 20, text);
    MendMailAtSigns(page);
    EXPECT_EQ(page.Block(0).text, want) << plat::WideToUtf8(text);
  }
  // After an e-mail label, any character between the name and the host of the card's home page.
  struct HostCase {
    std::wstring mail, web, want;
  } const hostCases[] = {
      {L"\u90ae\u7bb1:si.hanohuateng.com.cn", L"www.huateng.com.cn",
       L"\u90ae\u7bb1:si.han@huateng.com.cn"},
      {L"\u90e8/Email: zhenghuitong.com.cn", L"\u7f51\u5740/Web:www.huitong.com.cn",
       L"\u90e8/Email: zhen@huitong.com.cn"},
      {L"E-mail\uff1aliecHuitong-tech.com", L"http://www.huitong-tech.com",
       L"E-mail\uff1alie@Huitong-tech.com"},
      {L"\u90ae\u4fe1:peng.wuihui tong.cn", L"http://www.huitong.cn", L"\u90ae\u4fe1:peng.wu@huitong.cn"},
      {L"si.hanohuateng.com.cn", L"www.huateng.com.cn", L"si.hanohuateng.com.cn"},  // no label
      {L"Tel: 0755hua.com.cn", L"www.hua.com.cn", L"Tel: 0755hua.com.cn"},
      {L"\u90ae\u7bb1:si.hanohuateng.com.cn", L"www.tianyu.com",  // another host
       L"\u90ae\u7bb1:si.hanohuateng.com.cn"},
      {L"\u90ae\u7bb1:si.hanohuateng.com.cn", L"Tianyu Trading",  // no home page
       L"\u90ae\u7bb1:si.hanohuateng.com.cn"},
      {L"Email: ohuateng.com.cn", L"www.huateng.com.cn", L"Email: ohuateng.com.cn"},  // no name
      {L"Email: si.han.huateng.com.cn", L"www.huateng.com.cn", L"Email: si.han.huateng.com.cn"},
      {L"Email: si.hanohuateng", L"www.huateng.com.cn", L"Email: si.hanohuateng"},
      {L"Email: si.hanohuatengroup.cn", L"www.huateng.com.cn", L"Email: si.hanohuatengroup.cn"},
      {L"Email: si.han@huateng.com.cn", L"www.huateng.com.cn", L"Email: si.han@huateng.com.cn"},
      // The at sign read as an accented letter, the label's a as an e, the name's dot as a comma.
      {L"E-meil : wen, tang\u00e9d ingsheng-tech.com", L"\u7f51\u7ad9:http://www.dingsheng-tech.com",
       L"E-meil : wen.tang@dingsheng-tech.com"},
      {L"Email: jos\u00e9\u00e9huateng.com.cn", L"www.huateng.com.cn", L"Email: jos\u00e9\u00e9huateng.com.cn"},
  };
  for (const auto& [mail, web, want] : hostCases) {
    CFieldPage page;
    Add(page, 0, 0, 240, 20, mail);
    Add(page, 0, 30, 240, 50, web);
    MendMailAtSigns(page);
    EXPECT_EQ(page.Block(0).text, want) << plat::WideToUtf8(mail);
    EXPECT_EQ(page.Block(1).text, web);
  }
  // Read again in English as an e-mail address, the same mark is mended there.
  CFieldPage page;
  CTextBlock* b = Add(page, 0, 0, 240, 20, L"junyi.suGhongtu-tech.com");
  DecideAs(*b, 7);
  TidyReadContacts(page);
  EXPECT_EQ(b->text, L"junyi.su@hongtu-tech.com");
}

TEST(FallbackPasses, EnglishLinesKeepTitlesWholeAtBars) {
  TempProgramFolder folder;
  WriteRuleFiles(folder, {{1, "<title><rule class=\"cp\" ret=\"2\">manager</rule></title>"}});
  struct Case {
    std::wstring text;
    size_t pieces;
  } const cases[] = {
      {L"Kingsley Ltd | Precision in every detail", 2u},  // a slogan beside the company
      {L"T +1 212 555 0100 | M +1 917 555 0199", 2u},      // two numbers on a line
      {L"Sales Manager | Asia Pacific", 1u},               // title and department: cut later
  };
  for (const Case& c : cases) {
    CLinePage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    Add(page, 0, 0, 12 * static_cast<int>(c.text.size()), 20, c.text);
    SplitAtBars(page, true);
    EXPECT_EQ(page.BlockCount(), c.pieces) << c.text;
  }
}

TEST(FieldPasses, MarksBesideALineLeaveItsText) {
  struct Case {
    std::wstring text, kept;
  } const cases[] = {
      {L"@\u00ae) \u5317\u4eac\u5b89\u6cf0\u6709\u9650\u516c\u53f8", L"\u5317\u4eac\u5b89\u6cf0\u6709\u9650\u516c\u53f8"},
      {L"\u00bb \u6b66\u6c49\u5929\u5b87 \u00a9", L"\u6b66\u6c49\u5929\u5b87"},
      {L"Acme Ltd  | I |", L"Acme Ltd  | I"},  // a word with a letter stays
      {L"( \u5317\u4eac )", L"( \u5317\u4eac )"},  // a lone bracket belongs to the text
      {L"+ 86 755 1234", L"+ 86 755 1234"},
      {L"@@", L"@@"},  // nothing but the mark: left to the noise passes
      // a logo read as a letter or a mark at the head of a company name
      {L"A北京盛世建筑设计有限责任公司", L"北京盛世建筑设计有限责任公司"},
      {L"》深圳盛世信息技术股份有限公司", L"深圳盛世信息技术股份有限公司"},
      {L"l 安泰进出口贸易(武汉)有限公司", L"安泰进出口贸易(武汉)有限公司"},
      {L"A座创新广场1201室", L"A座创新广场1201室"},  // no company: a building's letter
      {L"TCL科技集团股份有限公司", L"TCL科技集团股份有限公司"},
      {L"(北京)科技有限公司", L"(北京)科技有限公司"},
      // and at its end
      {L"深圳卓越进出口贸易有限责任公司》", L"深圳卓越进出口贸易有限责任公司"},
      {L"北京盛世科技集团 >>", L"北京盛世科技集团"},
      {L"华腾科技(北京)有限公司", L"华腾科技(北京)有限公司"},  // its own bracket stays
      {L"北京市海淀区创新路8号》", L"北京市海淀区创新路8号》"},  // no company
      // a bar between title and department read as a corner bracket
      {L"首席技术官「", L"首席技术官"},
      {L"」国际贸易部", L"国际贸易部"},
      {L"「国际贸易部」", L"「国际贸易部」"},  // a quotation
      // a round bracket that nothing closes or opens
      {L"(Design Director", L"Design Director"},
      {L"Sales Director)", L"Sales Director"},
      {L"（设计总监", L"设计总监"},
      {L"(Asia) Sales", L"(Asia) Sales"},
      {L"(027 5215 7711", L"(027 5215 7711"},
  };
  for (const Case& c : cases) {
    CFieldPage page;
    Add(page, 0, 0, 20 * static_cast<int>(c.text.size()), 30, c.text);
    DropStrayMarks(page);
    EXPECT_EQ(page.Block(0).text, c.kept) << page.Block(0).text.size();
  }
}

TEST(FallbackPasses, TitleAndDepartmentOnOneLineAreCut) {
  struct Case {
    std::wstring text, title, department;
  } const cases[] = {
      {L"Head of Talent \u00b7 Global Sales", L"Head of Talent", L"Global Sales"},
      {L"Partner - Product Engineering", L"Partner", L"Product Engineering"},
      {L"Director, Sales", L"Director", L"Sales"},
      {L"Sales Manager | Asia", L"Sales Manager", L"Asia"},
      {L"VP \u2013 IT", L"VP", L"IT"},
      {L"Head of Procurement ; Supply Chain", L"Head of Procurement", L"Supply Chain"},
      {L"Partner : Product Engineering", L"Partner", L"Product Engineering"},
      {L"Head of Procurement  Supply Chain", L"Head of Procurement", L"Supply Chain"},  // dot dropped
      {L"Analyst \u2022 Risk", L"Analyst", L"Risk"},
      {L"Sales Manager", L"Sales Manager", L""},
      {L"Co-Founder", L"Co-Founder", L""},      // a dash inside a word
      {L"Manager, A", L"Manager, A", L""},      // one letter is no department
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.title.size() << " " << c.department.size());
    CRecogPage page;
    CTextBlock* b = Add(page, 0, 0, 12 * static_cast<int>(c.text.size()), 20, c.text);
    b->classId = 2;
    b->decided = 1;
    SplitTitleAndDepartment(page);
    std::wstring title, department;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      const CTextBlock& p = page.Block(i);
      EXPECT_EQ(p.decided, 1);
      (p.classId == 3 ? department : title) = p.text;
    }
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(department, c.department);
  }
}

TEST(FieldPasses, CompanyHeadOnTheSameLineJoinsTheCompany) {
  struct Case {
    int left, top, bottom;  // of the piece; the company lies at 150..480, 70..104
    bool nameFirst;
    bool joined;
  } const cases[] = {
      {81, 71, 103, true, true},     // 4 pixels apart, taken for a name
      {81, 71, 103, false, true},    // undecided
      {40, 71, 103, true, false},    // a wide gap: a block of its own
      {81, 71, 85, true, false},     // far smaller print
      {81, 140, 172, true, false},   // the line below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top);
    CFieldPage page;
    CTextBlock* company = Add(page, 150, 70, 480, 104, L"\u534e\u4fe1 \u6709\u9650\u516c\u53f8");
    DecideAs(*company, 1);
    CTextBlock* piece = Add(page, c.left, c.top, c.left + 64, c.bottom, L"\u5e7f\u5dde");
    if (c.nameFirst) DecideAs(*piece, 0);
    JoinCompanyHeads(page);
    EXPECT_EQ(page.BlockCount(), c.joined ? 1u : 2u);
    if (c.joined) {
      // No blank between the head's last and the company's first Han character.
      EXPECT_EQ(company->text, L"\u5e7f\u5dde\u534e\u4fe1 \u6709\u9650\u516c\u53f8");
      EXPECT_EQ(company->left, c.left);
    }
  }
}

TEST(FieldPasses, CompanyBrokenOverTwoLinesIsJoined) {
  constexpr int kUndecided = kUndecidedClass;
  struct Case {
    std::wstring head;
    int top, bottom;  // of the head; the company's line lies at 60..300, 120..160
    int headClass;    // as the head was read alone
    bool joined;
  } const cases[] = {
      {L"\u5317\u4eac\u76db\u4e16\u4fe1\u606f\u6280\u672f", 72, 112, kUndecided, true},  // 北京盛世信息技术
      {L"\u534e\u817e\u79d1\u6280\uff08\u5317\u4eac\uff09", 72, 112, kUndecided, true},  // 华腾科技（北京）
      {L"\u534e\u817e\u79d1\u6280 (\u5317\u4eac)", 72, 112, kUndecided, true},  // read with blanks
      {L"\u82cf\u5dde\u6c47\u901a\u98df\u54c1", 72, 112, classes::kName, true},  // 苏州汇通食品: no personal name
      {L"\u5317\u4eac\u76db\u4e16\u79d1\u6280", 72, 112, classes::kCompany, true},
      {L"\u8c22\u6d69\u6587", 72, 112, classes::kName, false},  // 谢浩文: a name
      {L"\u5317\u4eac\u76db\u4e16\u4fe1\u606f\u6280\u672f", 72, 112, classes::kAddress, false},
      {L"\u5317\u4eac\u76db\u4e16\u79d1\u6280\u516c\u53f8", 72, 112, kUndecided, false},  // a company of its own
      {L"Beijing Shengshi", 72, 112, kUndecided, false},  // the English form
      {L"\u5317\u4eac\u76db\u4e16\u4fe1\u606f\u6280\u672f", 20, 60, kUndecided, false},  // a line further up
      {L"\u4e13\u4e1a\u6210\u5c31\u672a\u6765", 92, 112, kUndecided, false},  // smaller type: a slogan
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " " << c.headClass << " " << c.joined);
    CFieldPage page;
    CTextBlock* company = Add(page, 60, 120, 300, 160, L"\u80a1\u4efd\u6709\u9650\u516c\u53f8");
    DecideAs(*company, classes::kCompany);
    CTextBlock* head = Add(page, 60, c.top, 380, c.bottom, c.head);
    if (c.headClass != kUndecided) DecideAs(*head, c.headClass);
    JoinCompanyHeads(page);
    ASSERT_EQ(page.BlockCount(), c.joined ? 1u : 2u);
    if (c.joined) {
      std::wstring joined = c.head;
      std::erase(joined, L' ');
      EXPECT_EQ(company->text, joined + L"\u80a1\u4efd\u6709\u9650\u516c\u53f8");
      EXPECT_EQ(company->top, c.top);
      EXPECT_EQ(company->right, 380);
    }
  }
}

TEST(FieldPasses, DepartmentTakesNoLabelOfTheNextField) {
  for (const std::wstring label : {L"ABH:", L"Sales"}) {
    CFieldPage page;
    CTextBlock* dept = Add(page, 60, 160, 130, 190, L"\u9500\u552e\u90e8");
    DecideAs(*dept, 3);
    Add(page, 140, 160, 200, 190, label);
    page.LinkNeighbours();
    MergeIntoCompanyAndDepartment(page);
    EXPECT_EQ(page.BlockCount(), label.back() == L':' ? 2u : 1u);
  }
}

TEST(FieldPasses, ACompanyInChineseTakesNoLogoLetters) {
  struct Case {
    std::wstring beside;
    bool merged;
  } const cases[] = {
      {L"HY", false},  // a monogram read as letters
      {L"cy)", false},
      {L"TCL", false},
      {L"\u5e7f\u5dde", true},  // Chinese characters: the company's own
      {L"Group", true},          // a word
      {L"88", true},             // digits are not a logo's letters
  };
  for (const Case& c : cases) {
    CFieldPage page;
    CTextBlock* company = Add(page, 150, 70, 480, 104, L"\u534e\u4fe1\u6709\u9650\u516c\u53f8");
    DecideAs(*company, classes::kCompany);
    Add(page, 100, 70, 140, 104, c.beside);
    page.LinkNeighbours();
    MergeIntoCompanyAndDepartment(page);
    EXPECT_EQ(page.BlockCount(), c.merged ? 1u : 2u) << c.beside.size();
  }
}

TEST(FallbackPasses, NoiseAndPhoneCleaning) {
  struct Case {
    std::wstring text;
    bool kept;
  } const cases[] = {{L"Abcd", false}, {L"Abcdefghijkl1", true}};
  for (const Case& c : cases) {
    CRecogPage page;
    Add(page, 0, 0, 300, 20, c.text);
    RemoveNoise(page);
    EXPECT_EQ(page.BlockCount(), c.kept ? 1u : 0u);
  }
  struct Number {
    std::wstring text, after;
  } const numbers[] = {
      {L"Tel:O755-123", L"0755-123"},
      // a 0 read small, as a degree sign or an ordinal o
      {L"+44 2\u00ba 8979 3340", L"+44 20 8979 3340"},
      {L"021-6\u00b0\u00b012 3456", L"021-60012 3456"},
      {L"\u00ba755-6883 3205", L"755-6883 3205"},  // no digit before it: a mark, not a 0
  };
  for (const Number& c : numbers) {
    CRecogPage page;
    CTextBlock* tel = Add(page, 0, 0, 300, 20, c.text);
    DecideAs(*tel, 5);
    CleanPhoneNumbers(page);
    EXPECT_EQ(tel->text, c.after);
  }
}

TEST(FallbackPasses, LegalFormsReadAsLid) {
  struct Case {
    std::wstring text, after;
  } const cases[] = {
      {L"Beijing Tianyu Co., Lid.", L"Beijing Tianyu Co., Ltd."},
      {L"Meridian Studio Pty. Lid", L"Meridian Studio Pty. Ltd"},
      {L"Harbour Pte Lid & Co", L"Harbour Pte Ltd & Co"},
      {L"Lid Co", L"Lid Co"},                     // not after a company word
      {L"Acme Lid.", L"Acme Lid."},
      {L"Co. Lidl Stores", L"Co. Lidl Stores"},  // part of a longer word
  };
  for (const Case& c : cases) {
    CRecogPage page;
    CTextBlock* b = Add(page, 0, 0, 300, 20, c.text);
    MendLegalForms(page);
    EXPECT_EQ(b->text, c.after) << c.text;
  }
}

TEST(FallbackPasses, OrdinalAndMobileMarksSurviveTheCleaning) {
  struct Case {
    std::wstring text, after;
  } const cases[] = {
      {L"Paseo de Gracia, 367, 9%", L"Paseo de Gracia, 367, 9\u00ba"},
      {L"Calle Mayor, 438, 9%, 46004 Valencia", L"Calle Mayor, 438, 9\u00ba, 46004 Valencia"},
      {L"Calle Mayor, 12, 3\u00b0 28014 Madrid", L"Calle Mayor, 12, 3\u00ba 28014 Madrid"},
      {L"Avenida Diagonal, 45, 12\u00ba", L"Avenida Diagonal, 45, 12\u00ba"},
      // Not a floor after a street number: the sign is dropped as before.
      {L"Save 20% today", L"Save 20 today"},
      {L"Growth, 100% guaranteed", L"Growth, 100 guaranteed"},
      {L"Rates, 5%off", L"Rates, 5off"},
      {L"%, 5", L", 5"},
      // A drawn mobile-phone symbol read as a copyright sign stays before its number as its
      // label; elsewhere the sign goes as before.
      {L"\u00a9 (617) 939-4958", L"\u00a9 617 939-4958"},
      {L" \u00a9+44 7796 077752", L"\u00a9 +44 7796 077752"},
      {L"\u00a9 Acme 2020", L" Acme 2020"},
      {L"Acme \u00a9 2020", L"Acme  2020"},
  };
  for (const Case& c : cases) {
    CRecogPage page;
    CTextBlock* b = Add(page, 0, 0, 400, 20, c.text);
    CleanEnglishText(page);
    EXPECT_EQ(b->text, c.after) << plat::WideToUtf8(c.text);
  }
}

TEST(FallbackPasses, RaisedSmallMarkAfterAFloorNumberIsItsOrdinal) {
  // Characters 10 px apart, 20 px high from y 100; the mark's top and bottom as given.
  struct Case {
    std::wstring text;
    int mark, markTop, markBottom;
    bool boxes;
    std::wstring after;
  } const cases[] = {
      {L"Gracia, 367, 92", 14, 100, 112, true, L"Gracia, 367, 9\u00ba"},
      {L"Avenida Diagonal, 8o 28014", 19, 101, 113, true, L"Avenida Diagonal, 8\u00ba 28014"},
      {L"Gracia, 367, 92", 14, 100, 120, true, L"Gracia, 367, 92"},   // a whole digit
      {L"Gracia, 367, 92", 14, 108, 120, true, L"Gracia, 367, 92"},   // small but on the foot
      {L"Suite 3672", 9, 100, 112, true, L"Suite 3672"},              // a longer number
      {L"Gracia, 367, 92", 14, 100, 112, false, L"Gracia, 367, 92"},  // no boxes of its own
      {L"Unit A92", 7, 100, 112, true, L"Unit A92"},                  // not a number of its own
      {L"Floor 9om", 7, 100, 112, true, L"Floor 9om"},                // inside a word
      {L"Leopoldstra\u00dfe 450", 16, 100, 112, true, L"Leopoldstra\u00dfe 450"},  // after no comma
      {L"+1 604 64 6826", 8, 100, 112, true, L"+1 604 64 6826"},      // a telephone number's group
      // A number at the head of a line or after a word is no floor, whatever its box.
      {L"550 Bay Street", 2, 100, 112, true, L"550 Bay Street"},
      {L"Level 32, Collins", 7, 100, 112, true, L"Level 32, Collins"},
      {L"Tower 12 B", 7, 100, 112, true, L"Tower 12 B"},
      {L"Level 32, 94 George", 11, 100, 112, true, L"Level 32, 94 George"},
  };
  for (const Case& c : cases) {
    CRecogPage page;
    CTextBlock* b = Add(page, 0, 100, 10 * static_cast<int>(c.text.size()), 120, c.text);
    b->charsAbsolute = 1;
    if (c.boxes) {
      for (int k = 0; k < b->TextLength(); ++k) b->chars[k] = CharBox{10 * k, 100, 10 * k + 8, 120};
      b->chars[c.mark] = CharBox{10 * c.mark, c.markTop, 10 * c.mark + 6, c.markBottom};
    }
    MendRaisedOrdinals(*b);
    EXPECT_EQ(b->text, c.after) << plat::WideToUtf8(c.text);
  }
}

TEST(FallbackPasses, LinesAreCutWhereAPhoneSymbolStandsBeforeANumber) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> pieces;
  } const cases[] = {
      {L"+61 296214444 \u00a9 0449 960 923", {L"+61 296214444", L"0449 960 923"}},
      {L"Sebastian Blackwood \u00ae\u00a9 +65 68738708", {L"Sebastian Blackwood", L"+65 68738708"}},
      {L"Ruiz \u0152 (020) 6878 5222", {L"Ruiz", L"(020) 6878 5222"}},
      {L"T +65 6739 9844 \u00bb +65 9956 1389 \u00a9 +65 6111 2222",
       {L"T +65 6739 9844", L"+65 9956 1389", L"+65 6111 2222"}},
      // Signs of the text itself, or no number after the sign: one line.
      {L"Smith & Sons +44 20 7946 0000", {L"Smith & Sons +44 20 7946 0000"}},
      {L"Tel: +44 20 7946 0000", {L"Tel: +44 20 7946 0000"}},
      {L"+44 20 - 7946 0000", {L"+44 20 - 7946 0000"}},
      {L"Quality \u00a9 Service", {L"Quality \u00a9 Service"}},
      {L"Suite \u00a9 12", {L"Suite \u00a9 12"}},
      {L"\u00a9 2024 Acme Ltd", {L"\u00a9 2024 Acme Ltd"}},
  };
  for (const Case& c : cases) {
    CRecogPage page;
    Add(page, 0, 0, 20 * static_cast<int>(c.text.size()), 20, c.text);
    SplitAtNumberSymbols(page);
    std::vector<std::wstring> texts;
    for (size_t i = 0; i < page.BlockCount(); ++i) texts.push_back(TrimWhite(page.Block(i).text));
    std::sort(texts.begin(), texts.end());
    std::vector<std::wstring> want = c.pieces;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(texts, want) << plat::WideToUtf8(c.text);
  }
}

TEST(FallbackPasses, CanadianPostCodesTakeLettersAndDigitsInTheirPlaces) {
  const struct {
    const wchar_t* read;
    const wchar_t* want;
  } cases[] = {
      {L"Toronto, ON M5J 273", L"Toronto, ON M5J 2T3"},
      {L"Toronto, ON MSJ 273", L"Toronto, ON M5J 2T3"},
      {L"Vancouver, BC V6C 172", L"Vancouver, BC V6C 1T2"},
      {L"Vancouver, BC V6C 1T2", L"Vancouver, BC V6C 1T2"},
      {L"Montreal, QC H3B 4W8, Canada", L"Montreal, QC H3B 4W8, Canada"},
      // No likely reading, no province before it, or more than a code: left alone.
      {L"Vancouver, BC V6C 112", L"Vancouver, BC V6C 112"},
      {L"Toronto M5J 273", L"Toronto M5J 273"},
      {L"Suite ON 123 4567", L"Suite ON 123 4567"},
      {L"ON", L"ON"},
  };
  for (const auto& c : cases) {
    std::wstring text = c.read;
    MendCanadianPostCodes(text);
    EXPECT_EQ(text, c.want) << plat::WideToUtf8(c.read);
  }
}

TEST(FallbackPasses, LabelsGluedToMailAndWebAddressesComeOff) {
  struct Case {
    std::wstring text, after;
    int classId;
  } const cases[] = {
      {L"E.jane_doe@northwind.com", L"jane_doe@northwind.com", 7},
      {L"Email:jane@northwind.com", L"jane@northwind.com", 7},
      {L"E-mail\xFF1A jane@northwind.com ", L"jane@northwind.com", 7},
      {L"e.doe@northwind.com", L"e.doe@northwind.com", 7},  // an initial of the address
      {L"E. Doe", L"E. Doe", 7},                              // no address: left alone
      {L"E.jane@northwind.com", L"E.jane@northwind.com", 12},  // not decided as e-mail
      {L"Web:www.foxhall.es", L"www.foxhall.es", 8},
      {L"Web: fen\u00e1ndezandsons.es", L"fen\u00e1ndezandsons.es", 8},
      {L"\u7f51\u5740\uff1awww.jiahe.cn", L"www.jiahe.cn", 8},
      {L"http://www.foxhall.es", L"http://www.foxhall.es", 8},  // a scheme's colon
      {L"Web: https://foxhall.es", L"https://foxhall.es", 8},
      {L"www.foxhall.es:8080", L"www.foxhall.es:8080", 8},     // a port
      {L"Web:www.foxhall.es", L"Web:www.foxhall.es", 12},
  };
  for (const Case& c : cases) {
    CRecogPage page;
    CTextBlock* b = Add(page, 0, 0, 300, 20, c.text);
    if (c.classId != 12) DecideAs(*b, c.classId);
    CleanMailAddresses(page);
    CleanWebAddresses(page);
    EXPECT_EQ(b->text, c.after) << c.text;
  }
}

TEST_F(RulesFixture, FinalPassFillsMissingTelephoneAndCompany) {
  {
    // No telephone yet: the first by the first-found rule, the second by the raised threshold.
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    Add(page, 0, 0, 300, 20, L"phone 0755-1234");
    Add(page, 0, 200, 300, 220, L"phone 0755-9999");
    FinalPass(page);
    EXPECT_EQ(page.CountClass(5), 2);
  }
  {
    // Numbers without labels beside a labelled telephone: kept, the first as the mobile, the
    // next as the fax; one more beside all three as a telephone.
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    Add(page, 0, 0, 300, 20, L"phone 0755-1234");
    Add(page, 0, 100, 300, 120, L"+49 159 4925106");
    Add(page, 0, 200, 300, 220, L"303.839.1396");
    Add(page, 0, 300, 300, 320, L"303.839.1397");
    FinalPass(page);
    EXPECT_EQ(page.CountClass(5), 2);
    ASSERT_EQ(page.CountClass(4), 1);
    EXPECT_EQ(page.FirstOfClass(4)->text, L"+49 159 4925106");
    ASSERT_EQ(page.CountClass(6), 1);
    EXPECT_EQ(page.FirstOfClass(6)->text, L"303.839.1396");
  }
  {
    // The same with the numbers' blocks in the page out of the card's order (a line's piece
    // cut off is appended): the one higher up is the mobile.
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    Add(page, 0, 0, 300, 20, L"phone 0755-1234");
    Add(page, 0, 200, 300, 220, L"303.839.1396");
    Add(page, 400, 90, 700, 110, L"+49 159 4925106");
    Add(page, 0, 80, 350, 130, L"Zeta Works");  // a taller block beside it
    FinalPass(page);
    ASSERT_EQ(page.CountClass(4), 1);
    EXPECT_EQ(page.FirstOfClass(4)->text, L"+49 159 4925106");
  }
  {
    // The only undecided block, no name score, 2 digits and 1 punctuation: the company.
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    Add(page, 0, 0, 300, 20, L"Zeta Works 12.");
    FinalPass(page);
    ASSERT_EQ(page.BlockCount(), 1u);
    EXPECT_EQ(page.Block(0).classId, 1);
  }
}

TEST_F(RulesFixture, FinalPassTakesTheLargestNameLikeLineWithItsInitials) {
  // No title and no e-mail: the name is the largest line of a few words without digits or
  // punctuation; the dots of initials are part of a name.
  struct Case {
    const wchar_t* large;
    const wchar_t* name;
  } cases[] = {
      {L"S. C. FAIRBANKS", L"S. C. FAIRBANKS"},
      {L"S.C. Fairbanks", L"S.C. Fairbanks"},
      {L"J. R. Ewing", L"J. R. Ewing"},
      {L"Smith, Lee & Co.", L"Lee Wong"},
      {L"e.g. s.c.", L"Lee Wong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.large));
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    Add(page, 600, 170, 1020, 214, c.large);
    Add(page, 40, 540, 200, 566, L"Lee Wong");
    FinalPass(page);
    ASSERT_EQ(page.CountClass(0), 1);
    EXPECT_EQ(page.FirstOfClass(0)->text, c.name);
  }
}

TEST(FallbackPasses, SpacesAfterDotsInsideAddressesClose) {
  const struct {
    const wchar_t* read;
    const wchar_t* want;
  } cases[] = {
      {L"www. example.com", L"www.example.com"},
      {L"W WWW. example. co.uk", L"W WWW.example.co.uk"},
      {L"E-mail: john. smith@example.com", L"E-mail: john.smith@example.com"},
      {L"info@example. com", L"info@example.com"},
      {L"http://www. huitong.cn", L"http://www.huitong.cn"},
      // Sentences, abbreviations and labels keep their spaces.
      {L"Dept. of Sales", L"Dept. of Sales"},
      {L"Tel. +1 555 0100", L"Tel. +1 555 0100"},
      {L"E-mail. info@example.com", L"E-mail. info@example.com"},
      {L"Suite 5. Floor 2", L"Suite 5. Floor 2"},
      {L"ends with a dot. ", L"ends with a dot. "},
  };
  for (const auto& c : cases) EXPECT_EQ(CloseSpacesAfterDots(c.read), c.want) << c.read;
}

TEST(FallbackPasses, MisreadDotsOfWebAndMailAddresses) {
  const struct {
    const wchar_t* read;
    const wchar_t* want;
  } cases[] = {
      {L"Web: www pinnacle.net", L"Web: www.pinnacle.net"},
      {L"Web: www,contoso.com", L"Web: www.contoso.com"},
      {L"vww.fabrikam.io", L"www.fabrikam.io"},
      {L"W wWw. example.co.uk", L"W www.example.co.uk"},
      {L"steven.king@northwind net", L"steven.king@northwind.net"},
      {L"m wendy_takahashi@takahashiandsons com.sg", L"m wendy_takahashi@takahashiandsons.com.sg"},
      {L"jane@example com.sgp", L"jane@example com.sgp"},      // no country's two letters
      {L"www.stonegate net", L"www.stonegate.net"},
      {L"Email. margaret takahashi@takahashiandsons .net", L"Email. margaret_takahashi@takahashiandsons.net"},
      {L"www.stonegate .co.uk", L"www.stonegate.co.uk"},
      {L"jane@example .", L"jane@example ."},                    // no host part after the dot
      {L"www parkwayunderwood co uk", L"www.parkwayunderwood.co.uk"},
      {L"W www stonegate net", L"W www.stonegate.net"},
      {L"www stonegate and more", L"www stonegate and more"},    // words of a sentence
      {L"Email: laura.king@ bluewater.net", L"Email: laura.king@bluewater.net"},
      {L"E laura.king @bluewater.net", L"E laura.king@bluewater.net"},
      {L"E. amelia _obrien@alderschneider.de", L"E. amelia_obrien@alderschneider.de"},
      {L"amelia_ obrien@example.com", L"amelia_obrien@example.com"},
      {L"E-mail ian lindqvist@beaconhealth.com", L"E-mail ian_lindqvist@beaconhealth.com"},
      {L"Email: martin lawrence@parkway.net", L"Email: martin_lawrence@parkway.net"},
      {L"ana vazquez@tridentirving.com", L"ana_vazquez@tridentirving.com"},
      {L"E. luis romero@saxonpatel.de", L"E. luis_romero@saxonpatel.de"},
      {L"~ jose dominguez@dominguezandsons.com", L"~ jose_dominguez@dominguezandsons.com"},
      {L"Tel 12 jose dominguez@example.com", L"Tel 12 jose dominguez@example.com"},  // no mark
      {L"helen .hendricks@quaysidedubois.io", L"helen.hendricks@quaysidedubois.io"},
      {L"email jane@example.com", L"email jane@example.com"},        // the label itself
      {L"Contact us jane@example.com", L"Contact us jane@example.com"},  // words of a sentence
      {L"Ana vazquez@example.com", L"Ana vazquez@example.com"},      // a capital: no name part
      {L"ana Vazquez@example.com", L"ana Vazquez@example.com"},
      {L"ana vazquez@example", L"ana vazquez@example"},              // no host
      {L"E-mail graham .blackwood@blackwoodandsons.de", L"E-mail graham.blackwood@blackwoodandsons.de"},
      {L"E-mail .blackwood@blackwoodandsons.de", L"E-mail .blackwood@blackwoodandsons.de"},
      {L"www.fabrikam.co.", L"www.fabrikam.co"},
      {L"Contoso Ltd.", L"Contoso Ltd."},
      {L"sales7S@huaxin.com.cn", L"sales75@huaxin.com.cn"},
      {L"E: serviceS3@example.cn", L"E: service53@example.cn"},
      {L"team2o1l9@example.com", L"team20119@example.com"},
      {L"E: info3l@huaxin.com.cn", L"E: info31@huaxin.com.cn"},
      {L"Web: https:/Mwww.quaysidefreight.com", L"Web: https://www.quaysidefreight.com"},
      {L"https-/www-example.com", L"https://www.example.com"},
      {L"Web: https:/Avww.quaysidefreight.com", L"Web: https://www.quaysidefreight.com"},
      {L"http/Avww.hongtu.com", L"http://www.hongtu.com"},
      {L"E: service\u00F0huateng-tech.com", L"E: service@huateng-tech.com"},
      {L"jianling\u00F5hengxin.com", L"jianling@hengxin.com"},
      {L"W.www.huitong.com.cn", L"www.huitong.com.cn"},
      {L"1.http://www.zhuoyue.com", L"http://www.zhuoyue.com"},
      {L"Web: hups:/www.quaysideengineering.de", L"Web: https://www.quaysideengineering.de"},
      {L"zhimin@dingsheng.com.en", L"zhimin@dingsheng.com.cn"},
      {L"www.huitong.com.cen", L"www.huitong.com.cn"},
      {L"W:www.example.com", L"www.example.com"},
      {L"http://wvw.example.com", L"http://www.example.com"},
      {L"http;IIwww.example.co.uk/team", L"http://www.example.co.uk/team"},
      {L"https://www.example.com", L"https://www.example.com"},
      {L"E: Ihughes@wsn.co.uk", L"E: lhughes@wsn.co.uk"},
      {L"hello@IimeIight.io", L"hello@limelight.io"},
      {L"rebecca_hendricks@dunmore,net", L"rebecca_hendricks@dunmore.net"},
      {L"E: mei@foxhall,com,au", L"E: mei@foxhall.com.au"},
      // Names, upper-case addresses and letters away from digits keep their letters.
      {L"Sales@example.com", L"Sales@example.com"},
      {L"JOHN5S@EXAMPLE.COM", L"JOHN5S@EXAMPLE.COM"},
      {L"Ian.Smith@example.com", L"Ian.Smith@example.com"},
      {L"paul2020@example.com", L"paul2020@example.com"},
      {L"paul@example2l.com", L"paul@example2l.com"},
      {L"S5 Street", L"S5 Street"},
      // Words that only look alike stay as they are.
      {L"www.example.com net", L"www.example.com net"},
      {L"info@example.com Tel", L"info@example.com Tel"},
      {L"info@example.com, Tel", L"info@example.com, Tel"},
      {L"Smith,Jones@Co", L"Smith,Jones@Co"},
      {L"Level 3,12 Pitt St", L"Level 3,12 Pitt St"},
      {L"Sales _team", L"Sales _team"},  // no address after the underscore
      {L"View of the Bay", L"View of the Bay"},
      {L"WWW Street 5", L"WWW Street 5"},
      {L"https:/Mwww-", L"https:/Mwww-"},  // no host after the www
      {L"http://vvw.example.com", L"http://vvw.example.com"},
      {L"Sahttp://www.example.com", L"Sahttp://www.example.com"},
      {L"Speak en", L"Speak en"},
      {L"Jo\u00E3o Silva", L"Jo\u00E3o Silva"},  // a name's own letter, no host after it
      {L"S\u00E3o Paulo.", L"S\u00E3o Paulo."},
      {L"www.example.co.en", L"www.example.co.en"},
      // An at sign read as a word of its own; the host cut after its dots and hyphens.
      {L"carmen vazquez @ parkwayrasmussen.", L"carmen_vazquez@parkwayrasmussen"},
      {L"jiarui @ huitong- tech. com", L"jiarui@huitong-tech.com"},
      {L"E jiarui @ huitong.com Tel", L"E jiarui@huitong.com Tel"},
      {L"Meet us @ Booth 12", L"Meet us @ Booth 12"},  // no host with a dot
      // The dots of a host's last two parts both lost.
      {L"W. haps://www.harboursidehughes comau", L"W. https://www.harboursidehughes.com.au"},
      {L"E.ahughes@harboursidehughes comau", L"E.ahughes@harboursidehughes.com.au"},
      {L"www.example comics", L"www.example comics"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(MendAddressWords(c.read), c.want) << c.read;
}

namespace {

// Code 1 scores addresses and their labels; code 2, a page's second language, scores a
// telephone word of its own.
struct LabelFixture : ::testing::Test {
  void SetUp() override {
    WriteRuleFiles(folder,
                   {{1, "<email><rule class=\"cp\" ret=\"1\">@</rule></email>"
                        "<website><rule class=\"cp\" ret=\"1\">www</rule></website>"
                        "<emailkey><rule class=\"cp\" ret=\"1\">mail</rule></emailkey>"
                        "<webkey><rule class=\"cp\" ret=\"1\">web</rule></webkey>"},
                    {2, "<telephone><rule class=\"cp\" ret=\"1\">denwa</rule></telephone>"}});
  }
  TempProgramFolder folder;
};

}  // namespace

TEST_F(LabelFixture, AddressesLeftOfTheirLabels) {
  struct Case {
    bool email;  // the e-mail pass, else the home-page pass
    std::wstring left;
    int leftClass, leftDecided;
    std::wstring text;
    int classAfter, leftClassAfter;
  } const cases[] = {
      // After its decided label an e-mail address needs no score; a home page does.
      {true, L"E:", 24, 1, L"John at home", 7, 24},
      {false, L"W:", 23, 1, L"John at home", 12, 23},
      {false, L"W:", 23, 1, L"www.acme.com", 8, 23},
      // After a block of the field, both are scored.
      {true, L"a@acme.com", 7, 1, L"b@acme.com", 7, 7},
      {true, L"a@acme.com", 7, 1, L"no address", 12, 7},
      // An undecided neighbour of the field's class that scores as the label becomes it.
      {false, L"Web", 8, 0, L"www.acme.com", 8, 23},
      {true, L"Mail", 7, 0, L"b@acme.com", 7, 24},
      // Neither the label's nor the field's class on the left: nothing.
      {true, L"E:", 12, 0, L"b@acme.com", 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.email << " "
                                    << std::string(c.left.begin(), c.left.end()) << " "
                                    << std::string(c.text.begin(), c.text.end()));
    CRecogPage page;
    ASSERT_EQ(page.rules.LoadRuleFile(1), 1);
    CTextBlock* left = Add(page, 0, 0, 60, 20, c.left);
    left->classId = c.leftClass;
    left->decided = c.leftDecided;
    CTextBlock* value = Add(page, 70, 0, 270, 20, c.text);
    page.LinkNeighbours();
    c.email ? ClassifyEmailByLabel(page) : ClassifyWebByLabel(page);
    EXPECT_EQ(value->classId, c.classAfter);
    EXPECT_EQ(value->decided, c.classAfter == 12 ? 0 : 1);
    EXPECT_EQ(left->classId, c.leftClassAfter);
  }
}

TEST_F(LabelFixture, RightOfALabelWithEitherRuleSet) {
  struct Case {
    bool languageRules;  // score with the page's second rule set
    bool afterField;
    int leadClass;
    std::wstring text;
    int classAfter;
  } const cases[] = {
      {true, false, 25, L"call denwa", 5},
      {false, false, 25, L"call denwa", 12},
      {false, false, 25, L"0755-1234-5678", 5},  // a number by its digit run alone
      {false, false, 5, L"0755-1234-5678", 12},  // only the label leads
      {false, true, 5, L"0755-1234-5678", 5},    // the field leads too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.languageRules << c.afterField << c.leadClass);
    CFieldPage page;
    page.LoadRules(2);
    CTextBlock* lead = Add(page, 0, 0, 60, 20, L"Tel");
    DecideAs(*lead, c.leadClass);
    CTextBlock* value = Add(page, 70, 0, 270, 20, c.text);
    page.LinkNeighbours();
    ClassifyRightOfLabel(page, c.languageRules ? page.languageRules : page.rules,
                         LabelPair{25, 5}, c.afterField);
    EXPECT_EQ(value->classId, c.classAfter);
  }
}

TEST(PageMetrics, StepsThatRewriteTextsLeaveTheCountsCurrent) {
  struct Case {
    const char* step;
    std::wstring text;
    int decided;
    std::function<void(CFieldPage&)> run;
  } const cases[] = {
      {"RemoveShortBlocks", L"  Acme 12  ", 0, [](CFieldPage& p) { p.RemoveShortBlocks(1); }},
      {"CleanEnglishText", L"Acme#12 $5", 0, [](CFieldPage& p) { CleanEnglishText(p); }},
      {"CleanEastAsianNoise", L"\u25a0\u4e2d\u6587 12", 1,
       [](CFieldPage& p) { CleanEastAsianNoise(p); }},
      {"SplitByRules", L"Acme 12", 0,
       [](CFieldPage& p) {
         p.Block(0).text += L" 345";  // changed by an earlier step that left the counts
         p.SplitByRules(p.rules, SplitList::kSplit);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    CFieldPage page;
    CTextBlock* b = Add(page, 0, 0, 200, 20, c.text);
    b->decided = c.decided;
    c.run(page);
    ASSERT_EQ(page.BlockCount(), 1u);
    const CTextBlock& after = page.Block(0);
    EXPECT_NE(after.text, c.text);
    EXPECT_EQ(after.length, after.TextLength());
    EXPECT_EQ(after.digits, std::count_if(after.text.begin(), after.text.end(),
                                          [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; }));
    EXPECT_EQ(after.charWidth, 200 / after.TextLength());
  }
}

TEST(FallbackPasses, MailAndWebHostsAreReadAgainstEachOther) {
  struct Case {
    const wchar_t* what;
    std::vector<std::wstring> mails, webs;
    std::wstring company;
    std::vector<std::wstring> mailsAfter, websAfter;
    int reliability = 0;  // of every address line
  } const cases[] = {
      {L"agreeing", {L"jane@copperfield.com"}, {L"www.copperfield.com"}, L"Copperfield Legal",
       {L"jane@copperfield.com"}, {L"www.copperfield.com"}},
      {L"mail misread, company backs the web", {L"lily@copperfieid.com"}, {L"Web: www.copperfield.com"},
       L"Copperfield Legal", {L"lily@copperfield.com"}, {L"Web: www.copperfield.com"}},
      {L"web misread, two mails agree", {L"a@harbourside.com.au", L"b@harbourside.com.au"},
       {L"https://www.harbourslde.com.au/contact"}, L"",
       {L"a@harbourside.com.au", L"b@harbourside.com.au"}, {L"https://www.harbourside.com.au/contact"}},
      {L"web after a label with a dot", {L"jo@fairrnont.com"}, {L"W. www.fairmont.com"}, L"Fairmont Hotels",
       {L"jo@fairmont.com"}, {L"W. www.fairmont.com"}},
      {L"rn for m", {L"jo@fairrnont.com"}, {L"www.fairmont.com"}, L"Fairmont Hotels",
       {L"jo@fairmont.com"}, {L"www.fairmont.com"}},
      {L"v for u in one part of a hyphened host", {L"sunleisi@zhuoyve-tech.com"}, {L"www.zhuoyue-tech.com"},
       L"Chengdu Zhuoyue Investment Co., Ltd", {L"sunleisi@zhuoyue-tech.com"}, {L"www.zhuoyue-tech.com"}},
      {L"rt for n", {L"ravi_kim@rivenon.com.sg"}, {L"riverton.com.sg"}, L"Riverton Design Studio Pte. Ltd.",
       {L"ravi_kim@riverton.com.sg"}, {L"riverton.com.sg"}},
      {L"no third witness", {L"jane@copperfieid.com"}, {L"copperfield.com"}, L"",
       {L"jane@copperfieid.com"}, {L"copperfield.com"}},
      {L"as many witnesses each way", {L"a@copperfieid.com", L"b@copperfieid.com"}, {L"www.copperfield.com"},
       L"Copperfield", {L"a@copperfieid.com", L"b@copperfieid.com"}, {L"www.copperfield.com"}},
      {L"different hosts", {L"jane@gmail.com"}, {L"www.copperfield.com"}, L"Copperfield",
       {L"jane@gmail.com"}, {L"www.copperfield.com"}},
      {L"a real l read alike by both", {L"anna@milan-design.it"}, {L"milan-design.it"}, L"Mian Design",
       {L"anna@milan-design.it"}, {L"milan-design.it"}},
      {L"company in another script", {L"zhen@hu1tong.cn"}, {L"www.huitong.cn"}, L"\u6c47\u901a Huitong",
       {L"zhen@hu1tong.cn"}, {L"www.huitong.cn"}},
      {L"other shape of host", {L"jane@copperfieid.com.au"}, {L"www.copperfield.com"}, L"Copperfield",
       {L"jane@copperfieid.com.au"}, {L"www.copperfield.com"}},
      {L"one other change, the company backs the mail", {L"mperez@bcn.ca"}, {L"www.bon.ca"}, L"B.C.N. Ltd.",
       {L"mperez@bcn.ca"}, {L"www.bcn.ca"}},
      {L"one other change, a word many hosts hold", {L"jiarui@huitong-toch.com"}, {L"www.huitong-tech.com"},
       L"", {L"jiarui@huitong-tech.com"}, {L"www.huitong-tech.com"}},
      {L"one other change, no witness", {L"lin@jiae.com.cn"}, {L"www.jiahe.com.cn"}, L"",
       {L"lin@jiae.com.cn"}, {L"www.jiahe.com.cn"}},
      {L"two other changes", {L"mperez@bcm.ca"}, {L"www.bon.ca"}, L"B.C.N. Ltd.",
       {L"mperez@bcm.ca"}, {L"www.bon.ca"}},
      {L"the company's first word backs the mail", {L"omar@walshandsons.ca"}, {L"https://www.waishandsons.ca"},
       L"Walsh & Sons", {L"omar@walshandsons.ca"}, {L"https://www.walshandsons.ca"}},
      {L"both hold the company's first word", {L"omar@walshandsons.ca"}, {L"www.walshandsans.ca"},
       L"Walsh & Sons", {L"omar@walshandsons.ca"}, {L"www.walshandsans.ca"}},
      {L"the company's first word in a misread part", {L"akim@copperfieldfoods.ca"},
       {L"https://www.copperfieldioods.ca"}, L"Copperfield Foods Corp.", {L"akim@copperfieldfoods.ca"},
       {L"https://www.copperfieldfoods.ca"}},
      {L"an accent one field read", {L"miguel@rodr\u00edguezandsons.es"}, {L"www.rodriguezandsons.es"}, L"",
       {L"miguel@rodr\u00edguezandsons.es"}, {L"www.rodr\u00edguezandsons.es"}},
      {L"an accent read in an unsure line", {L"miguel@rodr\u00edguezandsons.es"}, {L"www.rodriguezandsons.es"},
       L"", {L"miguel@rodr\u00edguezandsons.es"}, {L"www.rodriguezandsons.es"}, 30},
      // A company's accented word puts no accent into a host read plain.
      {L"plain hosts beside an accented company", {L"diego@dominguezandsons.net"},
       {L"www.dominguezandsons.net"}, L"Dom\u00ednguez & Sons S.L.", {L"diego@dominguezandsons.net"},
       {L"www.dominguezandsons.net"}},
      {L"plain web alone beside an accented company", {}, {L"https://www.perezhermanos.es/contacto"},
       L"P\u00c9REZ HERMANOS", {}, {L"https://www.perezhermanos.es/contacto"}},
      {L"accented word the host does not hold", {L"ana@alvarezgroup.com"}, {L"www.alvarezgroup.com"},
       L"\u00c1lvaro Partners", {L"ana@alvarezgroup.com"}, {L"www.alvarezgroup.com"}},
      {L"accent in another part", {L"jo@cafe.es"}, {L"www.caf\u00e9-bar.es"}, L"",
       {L"jo@cafe.es"}, {L"www.caf\u00e9-bar.es"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.what));
    CRecogPage page;
    int top = 0;
    auto add = [&](const std::wstring& text, int classId) {
      CTextBlock* b = Add(page, 0, top, 12 * static_cast<int>(text.size()), top + 20, text);
      b->classId = classId;
      b->decided = 1;
      top += 30;
    };
    for (const std::wstring& m : c.mails) add(m, 7);
    for (const std::wstring& w : c.webs) add(w, 8);
    for (size_t i = 0; i < page.BlockCount(); ++i) page.Block(i).reliability = c.reliability;
    if (!c.company.empty()) add(c.company, 1);
    AgreeNetHosts(page);
    std::vector<std::wstring> mails, webs;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      if (page.Block(i).classId == 7) mails.push_back(page.Block(i).text);
      if (page.Block(i).classId == 8) webs.push_back(page.Block(i).text);
    }
    EXPECT_EQ(mails, c.mailsAfter);
    EXPECT_EQ(webs, c.websAfter);
  }
}

TEST(FallbackPasses, GarbledWebLinesTakeTheMailHost) {
  struct Case {
    const wchar_t* what;
    std::wstring mail, web, webAfter;
  } const cases[] = {
      {L"www read as two letters and a dot", L"E-mail: ruihao.han@jiahe-tech.com", L"wa. jiahe-tech.com",
       L"www.jiahe-tech.com"},
      {L"after a label, one letter of the host misread", L"feng@shengshi.com",
       L"\u7f51\u7ad9: ewe. shengshf .com", L"\u7f51\u7ad9:www.shengshi.com"},
      {L"www run into the host", L"huzhihao@huateng.com.cn", L"wywhuateng.com.cn", L"www.huateng.com.cn"},
      {L"http:// garbled, its colon no label's", L"xiang.dong@dingsheng.cn", L"hap:liwww.dingsheng.cn",
       L"http://www.dingsheng.cn"},
      {L"h of http lost", L"yingxiang.yuan@zhuoyue.cn", L"itp: / Awww zhuoyue.cn", L"http://www.zhuoyue.cn"},
      {L"http://www run into a hyphened host", L"yuzhenping@hongyun-tech.com", L"hitpyiwwhongyun-ech.com",
       L"http://www.hongyun-tech.com"},
      {L"start read right: left to the host agreement", L"lin@jiahe.com.cn", L"www.jiae.com.cn",
       L"www.jiae.com.cn"},
      {L"label letter before a whole address", L"wendy@vamtage.io", L"W www. vantage.io", L"W www.vantage.io"},
      {L"another host", L"lin@jiahe.com.cn", L"wa. huateng.com.cn", L"wa. huateng.com.cn"},
      {L"label, no www", L"simon@granite.co.uk", L"Web: granite.co.uk", L"Web: granite.co.uk"},
      {L"host of another shape", L"lin@jiahe-tech.com", L"wa. jiahe.com", L"wa. jiahe.com"},
      {L"no www before the host", L"lin@jiahe.com", L"Room 5, jiahe.com", L"Room 5, jiahe.com"},
      {L"no mail on the card", L"", L"wa. jiahe.com", L"wa. jiahe.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.what));
    CRecogPage page;
    if (!c.mail.empty()) Add(page, 0, 0, 300, 20, c.mail);
    CTextBlock* web = Add(page, 0, 30, 300, 50, c.web);
    CloseSpacesInAddresses(page);
    EXPECT_EQ(web->text, c.webAfter);
  }
}

TEST(FallbackPasses, MailHostsTakeTheirLostEndFromTheWebAddress) {
  struct Case {
    const wchar_t* what;
    std::wstring mail, web, beside, mailAfter;
    bool besideKept;
  } const cases[] = {
      {L"end read apart beside the address", L"theresa.nakamura@copperfieldmorrison.",
       L"W. www.copperfieldmorrison.com.au", L"n.com.au", L"theresa.nakamura@copperfieldmorrison.com.au",
       false},
      {L"end lost", L"carmen vazquez @ parkwayrasmussen.", L"https://www.parkwayrasmussen.io/",
       L"", L"carmen_vazquez@parkwayrasmussen.io", true},
      {L"beside holds more than the end", L"jo@copperfield", L"www.copperfield.com.au", L"Tel com.au",
       L"jo@copperfield.com.au", true},
      {L"whole already", L"jo@copperfield.com", L"www.copperfield.com.au", L"", L"jo@copperfield.com", true},
      {L"web host of another name", L"jo@gmail", L"www.copperfield.com", L"", L"jo@gmail", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.what));
    CRecogPage page;
    CTextBlock* mail = Add(page, 0, 0, 12 * static_cast<int>(c.mail.size()), 20, c.mail);
    Add(page, 0, 30, 300, 50, c.web);
    if (!c.beside.empty()) Add(page, mail->right - 6, 1, mail->right + 90, 21, c.beside);
    CloseSpacesInAddresses(page);
    bool besideKept = c.beside.empty();
    for (size_t i = 0; i < page.BlockCount(); ++i) besideKept |= page.Block(i).text == c.beside;
    EXPECT_EQ(page.Block(0).text, c.mailAfter);
    EXPECT_EQ(besideKept, c.besideKept);
  }
}

TEST(FallbackPasses, MailNameIsReadAgainstTheCardsName) {
  // `beside` is an undecided block on the address's line just left of it; empty for none.
  struct Case {
    const wchar_t* what;
    std::wstring name, mail, beside;
    std::wstring mailAfter;
    bool besideKept;
  } const cases[] = {
      {L"a letter misread", L"Isabel Rasmussen", L"isabei_rasmussen@nht.com.sg", L"",
       L"isabel_rasmussen@nht.com.sg", true},
      {L"rn read as m, accent taken off", L"Diego Fern\u00e1ndez", L"diego_femandez@quayside.es", L"",
       L"diego_fernandez@quayside.es", true},
      {L"initial and surname", L"Ana \u00c1lvarez Castillo", L"aalvaroz@meridian.io", L"",
       L"aalvarez@meridian.io", true},
      {L"capital I for l, after a label", L"Louise Patel", L"E Ipatel@alder.net", L"",
       L"E lpatel@alder.net", true},
      {L"first part cut off at its dot", L"Priya Gallagher", L"gallagher@granite.com", L"priya",
       L"priya.gallagher@granite.com", false},
      {L"cut-off part after a mark, name gives its initial", L"A. K. Whitfield", L"whitfield@parkway.com.au",
       L"5 amelia", L"amelia.whitfield@parkway.com.au", false},
      {L"cut off after its separator, behind a label letter", L"Diana Pemberton", L"_pemberton@parkway.com.au",
       L"E diana", L"diana_pemberton@parkway.com.au", false},
      {L"right already", L"Julia Donovan", L"julia.donovan@harbour.io", L"", L"julia.donovan@harbour.io",
       true},
      {L"far from the name", L"Julia Donovan", L"sales@harbour.io", L"", L"sales@harbour.io", true},
      {L"as near two spellings", L"Daniela Danielo", L"danielx@harbour.io", L"", L"danielx@harbour.io", true},
      {L"short part near a word of the name", L"Kevin Liang", L"xiang@zhuoyue-tech.com", L"",
       L"xiang@zhuoyue-tech.com", true},
      {L"two words of the name run together", L"Pingli Xu", L"xupingli@jiahe.com", L"", L"xupingli@jiahe.com",
       true},
      {L"name read with a small letter", L"lan OBrien", L"ian_obrien@beacon.de", L"", L"ian_obrien@beacon.de",
       true},
      {L"name in Chinese characters", L"\u9648\u6587", L"chen.wen@lianchuang.com", L"", L"chen.wen@lianchuang.com",
       true},
      {L"word beside is no part of the name", L"Priya Gallagher", L"gallagher@granite.com", L"office",
       L"gallagher@granite.com", true},
      {L"address not a word of the name", L"Priya Gallagher", L"pg@granite.com", L"priya", L"pg@granite.com",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.what));
    CRecogPage page;
    CTextBlock* name = Add(page, 0, 0, 300, 30, c.name);
    name->classId = 0;
    name->decided = 1;
    CTextBlock* mail = Add(page, 200, 100, 200 + 12 * static_cast<int>(c.mail.size()), 120, c.mail);
    mail->classId = 7;
    mail->decided = 1;
    if (!c.beside.empty()) Add(page, 200 - 12 * static_cast<int>(c.beside.size()) - 8, 101, 192, 121, c.beside);
    AgreeMailWithName(page);
    std::wstring mailAfter;
    bool besideKept = c.beside.empty();
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      if (page.Block(i).classId == 7) mailAfter = page.Block(i).text;
      if (!c.beside.empty() && page.Block(i).text == c.beside) besideKept = true;
    }
    EXPECT_EQ(mailAfter, c.mailAfter);
    EXPECT_EQ(besideKept, c.besideKept);
  }
}

TEST(Addresses, LabelAndPostCodeComeOffTheAddress) {
  struct Case {
    std::wstring read, address, postCode;
  } const cases[] = {
      // a letter label, set apart, with a dot or a colon
      {L"A 201 Raffles Place #10-08, Singapore 053712", L"201 Raffles Place #10-08, Singapore 053712", L""},
      {L"A. Level 24, 122 George Street", L"Level 24, 122 George Street", L""},
      {L"A:2850 King Street West", L"2850 King Street West", L""},
      {L"A 北京市海淀区光华路597号", L"北京市海淀区光华路597号", L""},
      {L"A北京市海淀区光华路597号", L"北京市海淀区光华路597号", L""},
      {L"A座1203室", L"A座1203室", L""},  // block A of a building
      // a short label before its colon, read as letters or in Chinese
      {L"bht: 290 Marina Boulevard", L"290 Marina Boulevard", L""},
      {L"Jká : 199 Bishopsgate, Leeds LS1 4AP", L"199 Bishopsgate, Leeds LS1 4AP", L""},
      {L"地址：北京市海淀区光华路597号", L"北京市海淀区光华路597号", L""},
      // the label word with a dot or set apart, glued to a Chinese address or not
      {L"Add.四川省成都市锦江区南京东路224号", L"四川省成都市锦江区南京东路224号", L""},
      {L"Address 12 Harbour Road", L"12 Harbour Road", L""},
      {L"Addison Road 12", L"Addison Road 12", L""},
      // no label: a word that begins with A, a colon after a number or far in
      {L"Avenida Diagonal, 157, 8º", L"Avenida Diagonal, 157, 8º", L""},
      {L"A-12 Harbour Tower", L"A-12 Harbour Tower", L""},
      {L"Suite 5: 12 Main Street", L"Suite 5: 12 Main Street", L""},
      // a Chinese postcode after its label, in brackets or not, or bare after the address
      {L"北京市海淀区光华路597号2205室  邮编：100929", L"北京市海淀区光华路597号2205室", L"100929"},
      {L"北京市海淀区光华路597号2205室（邮编：100929）", L"北京市海淀区光华路597号2205室", L"100929"},
      {L"北京市海淀区光华路597号2205室100929", L"北京市海淀区光华路597号2205室", L"100929"},
      {L"北京市海淀区光华路597号 \n2205室 100929", L"北京市海淀区光华路597号 \n2205室", L"100929"},
      // digits that are the address's own: a room number, a foreign postcode after a word
      {L"深圳市南山区科技园大厦A座1203", L"深圳市南山区科技园大厦A座1203", L""},
      {L"276 Orchard Road #28-04 Singapore 027126", L"276 Orchard Road #28-04 Singapore 027126", L""},
      {L"Room 2205, Beijing 100929", L"Room 2205, Beijing 100929", L""},
  };
  for (const Case& c : cases) {
    std::wstring text = c.read;
    EXPECT_EQ(TakeAddressLabelAndPostCode(text), c.postCode) << plat::WideToUtf8(c.read);
    EXPECT_EQ(text, c.address) << plat::WideToUtf8(c.read);
  }
}

TEST(Addresses, APostCodeTakenOutIsAFieldOfItsOwn) {
  CRecogPage page;
  CTextBlock* a = Add(page, 40, 400, 600, 424, L"地址：北京市海淀区光华路597号2205室 100929");
  DecideAs(*a, classes::kAddress);
  page.UpdateAllMetrics();
  TidyAddresses(page);
  std::map<int, std::wstring> fields;
  for (size_t i = 0; i < page.BlockCount(); ++i) fields[page.Block(i).classId] = page.Block(i).text;
  EXPECT_EQ(fields[classes::kAddress], L"北京市海淀区光华路597号2205室");
  EXPECT_EQ(fields[classes::kPostCode], L"100929");
}

// An address's lines that the neighbour links leave apart: the first line's label was cut off,
// so it starts right of the second line.
TEST(Addresses, LinesOfOneAddressJoinUpperFirst) {
  struct Case {
    const char* what;
    std::wstring second;
    int secondTop, secondHeight;
    bool blockBetween, joined;
  } const cases[] = {
      {"next line", L"08007 Barcelona", 466, 22, false, true},
      {"a line height down", L"08007 Barcelona", 480, 22, false, true},
      {"far below", L"08007 Barcelona", 520, 22, false, false},
      {"much larger type", L"08007 Barcelona", 466, 40, false, false},
      {"another block between", L"08007 Barcelona", 490, 22, true, false},
      {"the other script", L"北京市海淀区光华路597号", 466, 22, false, false},
  };
  for (const Case& c : cases) {
    CRecogPage page;
    CTextBlock* first = Add(page, 600, 444, 780, 464, L"Avenida Diagonal, 157, 8º");
    CTextBlock* second = Add(page, 530, c.secondTop, 657, c.secondTop + c.secondHeight, c.second);
    DecideAs(*first, classes::kAddress);
    DecideAs(*second, classes::kAddress);
    if (c.blockBetween) Add(page, 540, 466, 700, 486, L"Spain");
    page.UpdateAllMetrics();
    page.LinkNeighbours();
    JoinAddressLines(page);
    std::vector<std::wstring> addresses;
    for (size_t i = 0; i < page.BlockCount(); ++i)
      if (page.Block(i).classId == classes::kAddress) addresses.push_back(page.Block(i).text);
    if (c.joined)
      EXPECT_EQ(addresses, std::vector<std::wstring>{L"Avenida Diagonal, 157, 8º \n08007 Barcelona"}) << c.what;
    else
      EXPECT_EQ(addresses.size(), 2u) << c.what;
  }
}

// The line under an address whose label the layout cut off, which the neighbour links miss.
TEST(Addresses, AnAddressTakesTheLineUnderIt) {
  const std::wstring zh = L"广东省深圳市南山区高新南九道599号金融中心1107室";
  const std::wstring en = L"Room 1107, Finance Centre, No. 599 Gaoxin South 9th Road";
  struct Case {
    std::wstring above, under;
    int top;
    bool address;
    std::wstring joined;  // the address when the two lines are one, else empty
  } const cases[] = {
      {zh, en, 531, true, L""},  // the English form: a field of its own
      {zh, L"Nanshan District, Shenzhen 518057", 531, true, L""},
      {zh, L"Room 1107, Finance Centre", 560, false, L""},  // more than a line height down
      {zh, L"Quality you can trust", 531, false, L""},      // words without a number: a slogan
      {zh, L"www.huitong.cn/contact-1", 531, false, L""},
      {zh, L"+86 755 8895 5563", 531, false, L""},
      // the rest of a wrapped Chinese line, the last line of an English one
      {L"广东省深圳市南山区高新南九道599号", L"1107室", 531, true, L"广东省深圳市南山区高新南九道599号1107室"},
      {L"广东省深圳市南山区高新南九道599号", L"金融中心1107室", 531, true,
       L"广东省深圳市南山区高新南九道599号金融中心1107室"},
      {L"广东省深圳市南山区高新南九道599号", L"专业成就未来", 531, false, L""},
      {en, L"Shenzhen, China", 531, true, en + L" \nShenzhen, China"},
      {en, L"Think global. Act local.", 531, false, L""},
  };
  for (const Case& c : cases) {
    CRecogPage page;
    CTextBlock* above = Add(page, 112, 503, 537, 521, c.above);
    DecideAs(*above, classes::kAddress);
    CTextBlock* under = Add(page, 51, c.top, 771, c.top + 16, c.under);
    page.UpdateAllMetrics();
    page.LinkNeighbours();
    AddressTakesLinesUnder(page);
    const bool taken = under->classId == classes::kAddress;
    EXPECT_EQ(taken, c.address) << plat::WideToUtf8(c.under);
    JoinAddressLines(page);
    TidyAddresses(page);
    if (!c.joined.empty()) {
      ASSERT_EQ(page.BlockCount(), 1u) << plat::WideToUtf8(c.under);
      EXPECT_EQ(page.Block(0).text, c.joined);
    } else {
      EXPECT_EQ(page.Block(0).text, c.above);  // two forms, or an address and another line, apart
    }
  }
}

TEST(Addresses, NoSpaceBesideAChineseCharacter) {
  struct Case {
    std::wstring read, want;
  } const cases[] = {
      {L"上海市长宁区光华路759号 \n科技园2011室", L"上海市长宁区光华路759号科技园2011室"},
      {L"上海市 长宁区光华路759号", L"上海市长宁区光华路759号"},
      {L"Room 2011, Science Park \nNo. 759 Guanghua Road", L"Room 2011, Science Park \nNo. 759 Guanghua Road"},
  };
  for (const Case& c : cases) EXPECT_EQ(CloseChineseAddressSpaces(c.read), c.want) << plat::WideToUtf8(c.read);
}
