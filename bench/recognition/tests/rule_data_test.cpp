// The shipped rule files: their layout, that every language code finds its rules, that every
// pattern compiles and keeps the constraints the passes rely on, and what typical card lines
// turn into.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/xml_document.h"
#include "plat/textconv.h"
#include "recogcore/recog_page.h"
#include "recogcore/regex_cache.h"
#include "recogcore/rule_set.h"
#include "recogcore/text_block.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using namespace recog;

namespace {

// Highest language code a caller can pass: the European codes run to the English engine's last
// language index plus 10.
constexpr int kLastLanguageCode = 132;
// A run of eight digits weighs 256; anything lighter is not a telephone number.
constexpr int kTelephoneWeight = 200;

fs::path SourceRules() { return TempProgramFolder::SourceRoot() / "data" / "rules"; }

std::vector<fs::path> RuleFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(SourceRules()))
    if (e.path().extension() == ".xml") files.push_back(e.path());
  return files;
}

// A temporary program folder holding the source tree's rule files.
struct RulesFolder {
  RulesFolder() { fs::copy(SourceRules(), folder / "rules", fs::copy_options::recursive); }
  TempProgramFolder folder;
};

struct ErrorLog {
  ErrorLog() {
    SetPatternErrorSink([this](const std::wstring& p, const std::string& what) {
      entries.push_back(plat::WideToUtf8(p) + " : " + what);
    });
  }
  ~ErrorLog() { SetPatternErrorSink({}); }
  std::vector<std::string> entries;
};

CTextBlock Block(const std::wstring& text) {
  CTextBlock b;
  b.left = 100;
  b.top = 10;
  b.right = 100 + 12 * static_cast<int>(text.size());
  b.bottom = 34;
  b.text = text;
  b.UpdateMetrics();
  return b;
}

void Load(CRuleSet& rules, int code) { ASSERT_EQ(rules.LoadRuleFile(code), 1) << "language " << code; }

}  // namespace

TEST(RuleData, FilesAreWrittenAsTheXmlClassWritesThem) {
  const auto files = RuleFiles();
  ASSERT_GE(files.size(), 6u);
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(path.filename().string());
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);  // no BOM
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        // one element per line, no indentation
        if (i + 1 < bytes.size()) {
          ASSERT_EQ(bytes[i + 1], '<') << i;
        }
      }
      if (bytes[i] == '\r') {
        ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << i;
      }
    }
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(path.wstring()));
    EXPECT_TRUE(doc.IsWellFormed());
  }
}

TEST(RuleData, EveryLanguageCodeFindsItsRuleFile) {
  RulesFolder rules;
  for (int code = 0; code <= kLastLanguageCode; ++code) {
    CRuleSet set;
    EXPECT_EQ(set.LoadRuleFile(code), 1) << "language " << code;
    EXPECT_FALSE(set.RuleGroups().empty()) << "language " << code;
  }

  CXmlDocument config;
  ASSERT_TRUE(config.LoadFile((SourceRules() / "languageconfig.xml").wstring()));
  ASSERT_TRUE(config.FindElement(L"languageconfig") && config.EnterElement());
  auto fileOf = [&](int code) {
    config.RewindSiblings();
    return config.FindElement(L"language" + std::to_wstring(code)) ? config.GetText() : L"";
  };
  const std::wstring latin = fileOf(1);
  for (int code : {0, 10, 11, 12, 24, 44, kLastLanguageCode}) EXPECT_EQ(fileOf(code), latin) << code;
  EXPECT_EQ(fileOf(2), fileOf(6));
  EXPECT_EQ(fileOf(3), fileOf(7));
  std::set<std::wstring> distinct;
  for (int code : {1, 4, 5, 6, 7}) distinct.insert(fileOf(code));
  EXPECT_EQ(distinct.size(), 5u);  // English, Japanese, Korean, two Chinese
}

TEST(RuleData, PatternsCompileAndKeepTheRuleAuthorConstraints) {
  RulesFolder folder;
  for (int code : {1, 4, 5, 6, 7}) {
    SCOPED_TRACE("language " + std::to_string(code));
    ErrorLog log;
    CRuleSet rules;
    Load(rules, code);

    for (SplitList list : {SplitList::kSplit, SplitList::kJapanese, SplitList::kTelephone})
      for (const auto& rule : rules.SplitRules(list)) {
        const PatternRef re = PatternRef::Get(rule.pattern, RegexCase::kSensitive);
        EXPECT_TRUE(re.Valid());
        EXPECT_EQ(re.GroupCount(), 1) << "split rules hold exactly one group";
        EXPECT_TRUE(rule.classId >= 0 && rule.classId < kClassCount);
        EXPECT_NE(rule.classId, kUndecidedClass);
      }
    EXPECT_FALSE(rules.SplitRules(SplitList::kSplit).empty());
    EXPECT_FALSE(rules.SplitRules(SplitList::kTelephone).empty());

    std::set<int> classes;
    for (const auto& group : rules.RuleGroups()) {
      ASSERT_FALSE(group.classAttr.empty()) << "a group without a class ends the search";
      EXPECT_TRUE(group.classId >= 0 && group.classId < kClassCount);
      classes.insert(group.classId);
      // Name, company, title and department groups never see a telephone number; contact
      // groups always run.
      if (group.classId <= 3) {
        ASSERT_FALSE(group.numcost.empty()) << group.classId;
        EXPECT_LE(std::stoi(group.numcost), kTelephoneWeight) << group.classId;
      }
      if (group.classId >= 4 && group.classId <= 8) {
        EXPECT_TRUE(group.numcost.empty());
      }
      for (const auto& rule : group.rules) {
        EXPECT_TRUE(rule.kind == L"cr" || rule.kind == L"not") << rule.kind;
        if (rule.replace.empty()) {
          EXPECT_FALSE(rule.pattern.empty());
          EXPECT_TRUE(PatternRef::Get(rule.pattern, RegexCase::kInsensitive).Valid());
        } else {
          ASSERT_FALSE(rule.matches.empty());
          for (const auto& m : rule.matches)
            EXPECT_TRUE(PatternRef::Get(m.pattern, RegexCase::kInsensitive).Valid());
        }
      }
    }
    for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 10}) EXPECT_TRUE(classes.count(c)) << c;

    for (int c = 0; c < kClassCount; ++c)
      for (const auto& k : rules.KeywordRules(c)) {
        EXPECT_EQ(k.kind, L"cp");
        EXPECT_TRUE(k.replace.empty());
        EXPECT_GE(k.ret, 0);
        EXPECT_LE(k.ret, 3);
        EXPECT_TRUE(PatternRef::Get(k.pattern, RegexCase::kInsensitive).Valid());
      }
    for (int c : {4, 5, 6}) EXPECT_FALSE(rules.KeywordRules(c).empty()) << c;
    for (const auto& e : log.entries) ADD_FAILURE() << e;
  }
}

TEST(RuleData, MainRulesCarryTheEastAsianKeywords) {
  RulesFolder folder;
  CRuleSet rules;
  Load(rules, 1);
  for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 23, 24, 25, 26, 27})
    EXPECT_FALSE(rules.KeywordRules(c).empty()) << c;
  struct Case {
    const wchar_t* text;
    int classId;
    int minScore;
  } cases[] = {
      {L"张伟", 0, 1},          {L"欧阳明华", 0, 1},       {L"北京星辰科技有限公司", 1, 1},
      {L"总经理", 2, 1},        {L"市场部", 3, 1},         {L"中关村大街1号", 10, 1},
      {L"传真", 27, 1},         {L"电话：", 25, 1},        {L"手机", 26, 1},
      {L"邮箱：", 24, 1},       {L"网址", 23, 1},          {L"Jane Doe", 0, 1},
      {L"Northwind Traders Ltd.", 1, 1},  {L"Senior Software Engineer", 2, 1},
      {L"Riverton Foods S.L.", 1, 3},  // a legal form: the line under it is no part of the name
      {L"TEL", 25, 1},          {L"Fax:", 27, 1},          {L"E-mail", 24, 1},
      {L"+1 415 555 0100", 5, 1}, {L"Fax +1 415 555 0101", 6, 2}, {L"Mobile 0171 234 5678", 4, 2},
      {L"jane@northwind.com", 7, 1}, {L"www.northwind.com", 8, 1}, {L"1200 Market Street", 10, 1},
  };
  for (const Case& c : cases) {
    CTextBlock b = Block(c.text);
    EXPECT_GE(rules.KeywordScore(b, c.classId), c.minScore)
        << plat::WideToUtf8(b.text) << " for " << c.classId;
  }
  // Scores that would misfile a line: a fax or mobile line is no telephone, a telephone number
  // no name, a company no address.
  struct Zero {
    const wchar_t* text;
    int classId;
  } zeros[] = {{L"Fax: +1 415 555 0101", 5}, {L"Mobile: +1 415 555 0199", 5},
               {L"Fax: +1 415 555 0101", 4}, {L"+1 415 555 0100", 0},
               {L"jane@northwind.com", 8},   {L"Jane Doe", 5},
               {L"Jane Doe", 10},            {L"市场部", 10},
               {L"電話番号", 10},            {L"微信号", 10}};
  for (const Zero& z : zeros) {
    CTextBlock b = Block(z.text);
    EXPECT_EQ(rules.KeywordScore(b, z.classId), 0)
        << plat::WideToUtf8(b.text) << " for " << z.classId;
  }
}

TEST(RuleData, TypicalCardLinesAreClassified) {
  RulesFolder folder;
  struct Case {
    int code;
    const wchar_t* text;
    int classId;            // kUndecidedClass: left to the later passes
    const wchar_t* result;  // the text afterwards; null: unchanged
  } cases[] = {
      {1, L"Tel: +1 415 555 0100", 5, nullptr},
      {1, L"T +44 20 7946 0958", 5, nullptr},
      {1, L"Phone (212) 555-0143 ext. 12", 5, nullptr},
      {1, L"Fax: +1 415 555 0101", 6, nullptr},
      {1, L"F: 030 1234 5678", 6, nullptr},
      {1, L"Mobile: +1 415 555 0199", 4, nullptr},
      {1, L"M 0171 234 5678", 4, nullptr},
      // a mobile label read with a letter wrong or lost
      {1, L"Mobie: +61 422 460 711", 4, nullptr},
      {1, L"Moblle +44 7691 920792", 4, nullptr},
      {1, L"Celi +49 155 6828900", 4, nullptr},  // "Cell" on a blurred photograph
      {1, L"Cel 0179 5713474", 4, nullptr},
      {1, L"Celi", 26, nullptr},
      {1, L"\u00a9 (617) 939-4958", 4, nullptr},  // the drawn mobile sign read as a copyright sign
      // a fax label read with a letter wrong or lost: fx, fas, tax
      {1, L"fx 020 8857 3570", 6, nullptr},
      {1, L"fas 010-45216060", 6, nullptr},
      {1, L"Tax: +44 20 7946 0959", 6, nullptr},
      {1, L"Fx", 27, nullptr},
      // the fax sign (the letters FAX set as one glyph) read as two small letters
      {1, L"mx +65 6736 1052", 6, nullptr},
      {1, L"hx +49 30 4413-650", 6, nullptr},
      {1, L"ma +65 6911 6417", 6, nullptr},
      {1, L"MA 0171 234 5678", kUndecidedClass, nullptr},  // capitals are no such reading
      // a blurred "Fax" read with another vowel
      {1, L"Fox +1-416-226-7534", 6, nullptr},
      {1, L"Fex 93 999 13 93", 6, nullptr},
      {1, L"Fox Hill Road 12", kUndecidedClass, nullptr},
      {1, L"Celebrate 2000", kUndecidedClass, nullptr},
      {1, L"Taxation Advisory", kUndecidedClass, nullptr},
      {1, L"E-mail: jane.doe@northwind.com", 7, L"jane.doe@northwind.com"},
      {1, L"jane.doe@northwind.com", 7, L"jane.doe@northwind.com"},
      {1, L"juan@g\u00f3mezandsons.es", 7, L"juan@g\u00f3mezandsons.es"},  // an accented host
      {1, L"www.g\u00f3mezandsons.es", 8, L"www.g\u00f3mezandsons.es"},
      {1, L"www.northwind.com", 8, L"www.northwind.com"},
      {1, L"Web: northwind.io", 8, L"northwind.io"},
      {1, L"https://northwind.io/team", 8, L"https://northwind.io/team"},
      {1, L"1200 Market Street, Suite 400", 10, nullptr},
      {1, L"San Francisco, CA 94103", 10, nullptr},
      {1, L"London EC1A 1BB", 10, nullptr},
      {1, L"Friedrichstrasse 123", 10, nullptr},
      {1, L"10115 Berlin, Germany", 10, nullptr},
      {1, L"Address: 12 Baker Street", 10, L"12 Baker Street"},
      {1, L"Northwind Traders Ltd.", 1, nullptr},
      {1, L"Contoso Corporation", 1, nullptr},
      {1, L"Fabrikam GmbH", 1, nullptr},
      {1, L"Blue Yonder Consulting Group", 1, nullptr},
      {1, L"Senior Software Engineer", 2, nullptr},
      {1, L"Chief Executive Officer", 2, nullptr},
      {1, L"Director of Sales", 2, nullptr},
      {1, L"Marketing Department", 3, nullptr},
      {1, L"Human Resources", 3, nullptr},
      {1, L"Supply Chain", 3, nullptr},
      {1, L"Global Sales", 3, nullptr},
      {1, L"Investor Relations", 3, nullptr},
      {1, L"Legal & Compliance", 3, nullptr},
      {1, L"Finance and Operations", 3, nullptr},
      {1, L"Customer Experience", 3, nullptr},
      {1, L"Quality you can trust", kUndecidedClass, nullptr},  // a slogan
      {1, L"Head of Procurement", 2, nullptr},
      {1, L"Jane Doe", kUndecidedClass, nullptr},
      {1, L"Office 12", kUndecidedClass, nullptr},
      {1, L"+1 415 555 0100", kUndecidedClass, nullptr},
      {1, L"Director, Sales Team", 2, nullptr},
      {1, L"Board Member", 2, nullptr},
      {1, L"Your partner in growth", kUndecidedClass, nullptr},  // a slogan, not a title
      {1, L"Web:", 23, nullptr},                                 // a label without its address
      {1, L"Web: https://www.northwind.io", 8, L"https://www.northwind.io"},
      {1, L"Fax", 27, nullptr},
      {1, L"Tel.", 25, nullptr},
      {6, L"电话：010-8888 6666", 5, nullptr},
      {6, L"传真：010-8888 6667", 6, nullptr},
      {6, L"手机：138 0013 8000", 4, nullptr},
      {6, L"13800138000", 4, nullptr},
      {6, L"地址：北京市海淀区中关村大街1号", 10, L"北京市海淀区中关村大街1号"},
      {6, L"上海市浦东新区世纪大道100号", 10, nullptr},
      {6, L"北京星辰科技有限公司", 1, nullptr},
      {6, L"深圳市腾飞科技有限公司", 1, nullptr},
      {6, L"市场部", 3, nullptr},
      {6, L"华东大区", 3, nullptr},  // a sales region, not an address for its 区
      {6, L"华南 大 区", 3, nullptr},
      {6, L"国际 业务 部", 3, nullptr},  // spaces the reader leaves between characters
      {6, L"华东大区", 3, nullptr},
      {6, L"总经理", 2, nullptr},
      {6, L"销售部经理", 2, nullptr},
      {6, L"首席技术官", 2, nullptr},  // any chief officer, not the executive alone
      {6, L"首席财务官", 2, nullptr},
      {6, L"业务代表", 2, nullptr},
      {6, L"张伟", 0, nullptr},
      {6, L"欧阳明华", 0, nullptr},
      {6, L"林 峰 mak", 0, L"林 峰"},          // a title the reader made letters of
      {6, L"林峰 David", kUndecidedClass, nullptr},
      {6, L"jane@northwind.cn", 7, nullptr},
      // Lines read region by region come with spaces between words and labels on their own.
      {6, L"网 址 :", 23, nullptr},
      // two-language labels set apart from their numbers
      {6, L"电话/Tel:", 25, nullptr},
      {6, L"手机/Mob:", 26, nullptr},
      {6, L"传真/Fax:", 27, nullptr},
      {6, L"电话/Tel: 010-8888 6666", 5, nullptr},
      {6, L"网址：www.northwind.cn", 8, L"www.northwind.cn"},
      {6, L"地 址 :", 29, nullptr},
      {6, L"Add: 北京市朝阳区建国路88号", 10, L"北京市朝阳区建国路88号"},
      {6, L"北京 市 朝阳 区 建国 路 88 号", 10, nullptr},
      {6, L"国际 业务 部", 3, nullptr},
      {6, L"北京 华 信 科技 有 限 公", 1, nullptr},  // the last character lost
      {6, L"技术 总 监", 2, nullptr},
      {6, L"+ 139 1234 5678", 4, nullptr},
      {6, L"1 139 1234 5678", 4, nullptr},     // the label read as one character
      // a two-language label read as letters before the mobile
      {6, L"f tetob. *86 131 1234 5678", 4, nullptr},
      {6, L"Mobiie 139 1234 5678", 4, nullptr},
      {6, L"AFax 139 1234 5678", kUndecidedClass, nullptr},
      {6, L"但 真 : 0571-6257 7889", 6, nullptr},  // the label's first character misread
      {6, L":Www.northwind com", 8, L"Www.northwind com"},
      {6, L"1 wwwnorthwind.com.cn", 8, L"wwwnorthwind.com.cn"},  // the dot after www lost
      {6, L"地址；北京市朝阳区建国路88号", 10, L"北京市朝阳区建国路88号"},
      {7, L"電話：02-2345-6789", 5, nullptr},
      {7, L"台北市信義區信義路五段7號", 10, nullptr},
      {7, L"星辰科技股份有限公司", 1, nullptr},
      {7, L"總經理", 2, nullptr},
      {7, L"國際 業務 部", 3, nullptr},
      {7, L"陳志明", 0, nullptr},
      {7, L"0912-345-678", 4, nullptr},
      {7, L"網 址 :", 23, nullptr},
      {7, L"地 址 :", 29, nullptr},
      {7, L"國際 業務 部", 3, nullptr},
      {7, L"業務 經 理", 2, nullptr},
      {4, L"株式会社サンプル", 1, nullptr},
      {4, L"営業部", 3, nullptr},
      {4, L"東京都千代田区丸の内1-1-1", 10, nullptr},
      {4, L"佐藤太郎", 0, nullptr},
      {4, L"TEL 03-1234-5678", 5, nullptr},
      {4, L"携帯 090-1234-5678", 4, nullptr},
      {5, L"주식회사 샘플", 1, nullptr},
      {5, L"영업부", 3, nullptr},
      {5, L"010-1234-5678", 4, nullptr},
      {5, L"김민수", 0, nullptr},
      {5, L"팩스 02-123-4567", 6, nullptr},
  };
  for (int code : {1, 4, 5, 6, 7}) {
    CRuleSet rules;
    Load(rules, code);
    for (const Case& c : cases) {
      if (c.code != code) continue;
      CTextBlock b = Block(c.text);
      rules.ApplyAllRules(b);
      const std::string shown = plat::WideToUtf8(b.text);
      EXPECT_EQ(b.classId, c.classId) << "language " << code << ": " << plat::WideToUtf8(c.text);
      EXPECT_EQ(b.decided, c.classId == kUndecidedClass ? 0 : 1) << shown;
      if (c.result) {
        EXPECT_EQ(b.text, c.result) << shown;
      }
    }
  }
}

TEST(RuleData, SplitRulesCutEmbeddedFieldsOnly) {
  RulesFolder folder;
  struct Case {
    int code;
    SplitList list;
    const wchar_t* text;
    int classId;           // -1: no split
    const wchar_t* group;  // the cut-out field
  } cases[] = {
      {1, SplitList::kSplit, L"Tel: +1 415 555 0100  Fax: +1 415 555 0101", 6, L"Fax: +1 415 555 0101"},
      {1, SplitList::kSplit, L"T +1 415 555 0100 M +1 415 555 0199", 4, L"M +1 415 555 0199"},
      {1, SplitList::kSplit, L"Tek (03) 9485 3139 Mobie: +61 422 460 711", 4, L"Mobie: +61 422 460 711"},
      {1, SplitList::kSplit, L"Tel 030 6661 356 Mobiie 0176 7687368", 4, L"Mobiie 0176 7687368"},
      {1, SplitList::kSplit, L"Mobility Partners 2000", -1, nullptr},
      // ... or the second label misread on a photograph
      {1, SplitList::kSplit, L"Phone +44 20 2533 7907 Cel +44 7041 777586", 4, L"Cel +44 7041 777586"},
      {1, SplitList::kSplit, L"Tel: +44 (0)20 3385 9353 Mob\u0161e: 07359 396631", 4,
       L"Mob\u0161e: 07359 396631"},
      {1, SplitList::kSplit, L"T 020 0990 1134 fx 020 8857 3570", 6, L"fx 020 8857 3570"},
      {1, SplitList::kSplit, L"T +65 6689 8706 mx +65 6736 1052", 6, L"mx +65 6736 1052"},
      // the label of an address cut off the line's end stays behind
      {1, SplitList::kSplit, L"Tel: 206.340.6527 Mobile: +1 604 760 8566 Email:", 4,
       L"Mobile: +1 604 760 8566"},
      {1, SplitList::kSplit, L"Fax +1 415 555 0101 Tel +1 415 555 0100", 5, L"Tel +1 415 555 0100"},
      {1, SplitList::kSplit, L"Jane Doe jane@northwind.com", 7, L"jane@northwind.com"},
      {1, SplitList::kSplit, L"jane@northwind.com www.northwind.com", 8, L"www.northwind.com"},
      {1, SplitList::kSplit, L"Fax: +1 415 555 0101", -1, nullptr},
      {1, SplitList::kSplit, L"Tel: +1 415 555 0100", -1, nullptr},
      {1, SplitList::kSplit, L"jane@northwind.com", -1, nullptr},
      {1, SplitList::kSplit, L"1200 Market Street, Suite 400", -1, nullptr},
      {1, SplitList::kTelephone, L"+1 415 555 0100 / 415 555 0102", 5, L"415 555 0102"},
      {6, SplitList::kSplit, L"张伟  总经理", 2, L"总经理"},
      {6, SplitList::kSplit, L"电话：010-8888 6666 传真：010-8888 6667", 6, L"传真：010-8888 6667"},
      {6, SplitList::kSplit, L"总经理", -1, nullptr},
      // A mobile number after a telephone number, with or without its label.
      {6, SplitList::kSplit, L"(028) 1864 4701 19045928745", 4, L"19045928745"},
      {6, SplitList::kSplit, L"T +86 755 8351 4611 M175 5378 8776", 4, L"M175 5378 8776"},
      // ... or after the mark a symbol label was read as
      {6, SplitList::kSplit, L"+86-28-37831211 (C) 18707680530", 4, L"(C) 18707680530"},
      {6, SplitList::kSplit, L"+862117752530 (C) +86 1500731 7775", 4, L"(C) +86 1500731 7775"},
      {6, SplitList::kSplit, L"(027) 9584 3844 199.2945.7813", 4, L"199.2945.7813"},
      {6, SplitList::kSplit, L"+86-25-89641742 \"181-9633-3720", 4, L"\"181-9633-3720"},
      // ... or after what was left of a label glued to the telephone's last digit
      {6, SplitList::kSplit, L"(027)032815831\u673a:15205479278", 4, L"\u673a:15205479278"},
      {6, SplitList::kSplit, L"0512-84457750A.138 1442 7725", 4, L"A.138 1442 7725"},
      {6, SplitList::kSplit, L"02112345678-13814427725", -1, nullptr},
      // ... or after a label the reader made four marks of ("手机" read "+机.·")
      {6, SplitList::kSplit, L"0512-8445 7750 +机.· 138 1442 7725", 4, L"+机.· 138 1442 7725"},
      // ... or before the symbol of a web address cut off the line's end
      {6, SplitList::kSplit, L"010-6620 0598 (C) 190 8620 4319 @", 4, L"(C) 190 8620 4319"},
      // A web address at the end of a line that holds a number is cut off; alone, after its
      // label or after its symbol read as a digit it is a line of its own already.
      {6, SplitList::kSplit, L"010-6620 0598 (C) 190 8620 4319 @ www.hongyun.com", 8, L"www.hongyun.com"},
      {6, SplitList::kSplit, L"0755-9356 6258 WWW.tianyu.com.cn", 8, L"WWW.tianyu.com.cn"},
      {6, SplitList::kSplit, L"网址：www.hongyun.com", -1, nullptr},
      {6, SplitList::kSplit, L"www.hongyun.com", -1, nullptr},
      {6, SplitList::kSplit, L"1 www.hongyun.com", -1, nullptr},  // a symbol read as a digit
      {6, SplitList::kSplit, L"+86 138 1442 7725", -1, nullptr},
      {6, SplitList::kSplit, L"138-1442-7725", -1, nullptr},
      // A title and its department, with or without a mark between them.
      {6, SplitList::kSplit, L"董事长·华东大区", 3, L"华东大区"},
      {6, SplitList::kSplit, L"财务经理丨质量管理部", 3, L"质量管理部"},
      // ... or with the bar read as a bracket
      {6, SplitList::kSplit, L"首席技术官「国际贸易部", 3, L"国际贸易部"},
      // ... or a middle dot read as a comma on a blurred photograph
      {6, SplitList::kSplit, L"财务经理，市场营销部", 3, L"市场营销部"},
      {6, SplitList::kSplit, L"执行董事、华东大区", 3, L"华东大区"},
      {6, SplitList::kSplit, L"副总裁/市场营销部", 3, L"市场营销部"},
      {6, SplitList::kSplit, L"技术总监 研发中心", 3, L"研发中心"},
      {6, SplitList::kSplit, L"业务代表/技术中心", 3, L"技术中心"},
      // The name takes as few characters as leave a title behind.
      {6, SplitList::kSplit, L"陈 志 强 销售 经 理", 2, L"销售 经 理"},
      {6, SplitList::kSplit, L"林 峰 总 经 理", 2, L"总 经 理"},
      {6, SplitList::kSplit, L"林峰 技术总监", 2, L"技术总监"},
      {6, SplitList::kSplit, L"王 小 明 物流经理", 2, L"物流经理"},
      {6, SplitList::kSplit, L"陈 志 强 “客户 经 理", 2, L"客户 经 理"},
      // A title that starts with a surname character is no name.
      {6, SplitList::kSplit, L"高级 工程 师", -1, nullptr},
      {6, SplitList::kSplit, L"董事 总经理", -1, nullptr},
      {6, SplitList::kSplit, L"市场 总监", -1, nullptr},
      {7, SplitList::kSplit, L"陳 志 明 總 經 理", 2, L"總 經 理"},
      {7, SplitList::kSplit, L"高級 工程 師", -1, nullptr},
      {6, SplitList::kTelephone, L"010-8888 6666、010-8888 6668", 5, L"010-8888 6668"},
      {4, SplitList::kJapanese, L"佐藤 太郎 部長", 2, L"部長"},
      {4, SplitList::kJapanese, L"佐藤太郎 部長", 2, L"部長"},
  };
  for (int code : {1, 4, 6, 7}) {
    CRuleSet rules;
    Load(rules, code);
    for (const Case& c : cases) {
      if (c.code != code) continue;
      const std::wstring text = c.text;
      const SplitMatch m = rules.FindSplit(text, c.list);
      const std::string shown = plat::WideToUtf8(text);
      EXPECT_EQ(m.classId, c.classId) << shown;
      if (c.group && m.Found()) {
        EXPECT_EQ(text.substr(m.start, m.length), c.group) << shown;
      }
    }
  }
}

// A line holding a telephone, a mobile and a web address, with the marks their drawn symbols were
// read as between them, leaves each of the three a block of its own (the mark before the web
// address an undecided piece of its own).
TEST(RuleData, ChineseLineOfNumbersAndWebAddressSplitsIntoThree) {
  RulesFolder folder;
  CRuleSet rules;
  Load(rules, 6);
  const std::wstring line = L"010-6620 0598 (C) 190 8620 4319 @ www.hongyun.com";
  CRecogPage page;
  auto block = std::make_unique<CTextBlock>();
  block->left = 100;
  block->top = 10;
  block->right = 100 + 10 * static_cast<int>(line.size());
  block->bottom = 30;
  block->text = line;
  block->UpdateMetrics();
  page.AppendBlock(std::move(block));
  page.SplitByRules(rules, SplitList::kSplit);

  std::vector<std::pair<std::wstring, int>> got;
  for (size_t i = 0; i < page.BlockCount(); ++i)
    got.emplace_back(page.Block(i).text, page.Block(i).decided ? page.Block(i).classId : -1);
  const std::vector<std::pair<std::wstring, int>> expect = {
      {L"www.hongyun.com", 8}, {L"(C) 190 8620 4319", 4}, {L"010-6620 0598 ", -1}, {L" @ ", -1}};
  EXPECT_EQ(got, expect);
}
