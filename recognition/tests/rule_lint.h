#pragma once
// The rule lint: every pattern of every shipped rule file (data/rules, and the lint's own
// sample rule file) run against long adversarial texts, the way the recogniser runs it.
#include <filesystem>
#include <string>
#include <vector>

#include "recogcore/regex_cache.h"
#include "recogcore/rule_set.h"

namespace recogtest {

struct LintPattern {
  std::string file;
  std::string where;  // "splitkey #2", "rules classid=7 #1 match #0", "telephone #3"
  std::wstring pattern;
  recog::RegexCase mode = recog::RegexCase::kInsensitive;
  std::wstring replace;  // the format of a rewriting rule, else empty
  bool split = false;    // searched for its capture group
};

// Rule files under <source>/data/rules (languageconfig.xml left out); none while the folder is
// missing.
std::vector<std::filesystem::path> ShippedRuleFiles();
// The lint's own rule file, written to `folder` (created); returns its path.
std::filesystem::path WriteSampleRuleFile(const std::filesystem::path& folder);

std::vector<LintPattern> CollectPatterns(const recog::CRuleSet& rules, const std::string& file);
// Rule files loaded and their patterns collected; files that cannot be loaded are listed in
// `unreadable`.
std::vector<LintPattern> CollectAll(const std::vector<std::filesystem::path>& files,
                                    std::vector<std::string>* unreadable);

// Long texts of the kinds that make badly written patterns backtrack.
std::vector<std::wstring> AdversarialTexts();

struct LintRun {
  bool error = false;  // did not compile, or failed at run time
  double milliseconds = 0;
};
LintRun RunPattern(const LintPattern& p, const std::wstring& text);

}  // namespace recogtest
