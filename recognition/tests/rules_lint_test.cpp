#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "common/xml_document.h"
#include "plat/textconv.h"
#include "rule_lint.h"
#include "temp_program_folder.h"

using namespace recogtest;
namespace fs = std::filesystem;

namespace {

// Quiet while the lint runs: failures are listed by the test itself.
struct QuietPatterns {
  QuietPatterns() { recog::SetPatternErrorSink([](const std::wstring&, const std::string&) {}); }
  ~QuietPatterns() { recog::SetPatternErrorSink({}); }
};

std::string Describe(const LintPattern& p) {
  return p.file + " " + p.where + ": " + plat::WideToUtf8(p.pattern);
}

}  // namespace

// Every rule of every shipped rule file, and of the lint's own file, against every text:
// no rule may fail to compile or fail at run time (too complex, out of stack).
TEST(RuleLint, EveryShippedRuleRunsCleanlyOnAdversarialTexts) {
  TempProgramFolder folder;
  QuietPatterns quiet;
  std::vector<fs::path> files = ShippedRuleFiles();
  files.push_back(WriteSampleRuleFile(folder.Path()));
  std::vector<std::string> unreadable;
  const std::vector<LintPattern> patterns = CollectAll(files, &unreadable);
  EXPECT_TRUE(unreadable.empty()) << unreadable.front();
  ASSERT_GT(patterns.size(), 20u);

  const auto texts = AdversarialTexts();
  std::ostringstream failures;
  double slowest = 0;
  std::string slowestRule;
  for (const LintPattern& p : patterns) {
    for (size_t t = 0; t < texts.size(); ++t) {
      const LintRun run = RunPattern(p, texts[t]);
      if (run.error) failures << Describe(p) << " (text #" << t << ")\n";
      if (run.milliseconds > slowest) {
        slowest = run.milliseconds;
        slowestRule = Describe(p) + " (text #" + std::to_string(t) + ")";
      }
    }
  }
  EXPECT_EQ(failures.str(), "");
  // Timing is the benchmark's business (recog_rules_bench); shown here for information.
  std::cout << patterns.size() << " rules in " << files.size() << " files; slowest run "
            << slowest << " ms: " << slowestRule << "\n";
}

// The lint catches the patterns it is there for.
TEST(RuleLint, CatchesBacktrackingAndBrokenPatterns) {
  QuietPatterns quiet;
  const auto texts = AdversarialTexts();
  struct Case {
    std::wstring pattern;
    bool split;
  };
  const Case bad[] = {{L"(\\d+\\s?)+x", false}, {L"^(\\w+\\s?)*$", false},
                      {L"((?:a|a)+)b", true},   {L"(x+x+)+y", false},
                      {L"[0-9", false}};
  for (const Case& c : bad) {
    LintPattern p{"inline", "case", c.pattern, recog::RegexCase::kInsensitive, L"", c.split};
    bool caught = false;
    for (const auto& text : texts) caught = caught || RunPattern(p, text).error;
    EXPECT_TRUE(caught) << plat::WideToUtf8(c.pattern);
  }
}

// The language list of the shipped rules names files that load.
TEST(RuleLint, LanguageListNamesLoadableFiles) {
  const char* source = std::getenv("CARD_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path config = fs::path(source) / "data" / "rules" / "languageconfig.xml";
  if (!fs::exists(config)) GTEST_SKIP() << "no shipped rule files yet";
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFile(config.wstring()));
  ASSERT_TRUE(doc.FindElement(L"languageconfig") && doc.EnterElement());
  int entries = 0;
  while (doc.FindElement()) {
    ++entries;
    std::wstring name = doc.GetText();
    std::replace(name.begin(), name.end(), L'\\', L'/');
    recog::CRuleSet rules;
    EXPECT_EQ(rules.LoadRuleDocumentFile((config.parent_path() / name).wstring()), 1)
        << plat::WideToUtf8(doc.GetNodeName()) << " names " << plat::WideToUtf8(name);
  }
  EXPECT_GT(entries, 0);
}
