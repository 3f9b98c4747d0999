/*
 * Measures how long the regular expressions of the rule files take on long, awkward texts. The
 * files come from the source tree's rules folder or from a built-in sample. Each is loaded into a
 * rule set of its own and flattened into a list of patterns, which records where a pattern stands
 * and how it has to be run. A single pattern is then run on a single text, giving the time and
 * whether the engine reported an error; judging the figures is left to the caller.
 */
#include "rule_lint.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "plat/textconv.h"

namespace fs = std::filesystem;
using namespace recog;

namespace recogtest {

namespace {

// Patterns that may start inside a long run (an e-mail address, a number) look behind first, so
// that a search does not retry the whole run from every position of it.
const char kSampleRules[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<details>
<m_rangeofwidth class="0">150</m_rangeofwidth>
<m_rangeofwidth class="1">200</m_rangeofwidth>
<m_rangeofHeight class="10">120</m_rangeofHeight>
<splitkey>
<rule classid="6">((?:Fax|FAX|F)\s?[:.]?\s?[+(]?\d[\d()\- ]{5,}\d)</rule>
<rule classid="4">((?:Mobile|Mob|Cell|M)\s?[:.]?\s?[+(]?\d[\d()\- ]{5,}\d)</rule>
<rule classid="7">((?&lt;![A-Za-z0-9._%+\-])[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)</rule>
<rule classid="8">((?:https?://|www\.)[A-Za-z0-9.\-]+(?:/[^\s]*)?)</rule>
<rule classid="12">(\b[A-Z][a-z]+ (?:Road|Street|Avenue)\b.*)</rule>
</splitkey>
<splitkey_jp>
<rule classid="5">((?:TEL|Tel)\s?[:.]?\s?\d[\d\- ]{5,}\d)</rule>
</splitkey_jp>
<splitkey_tel>
<rule classid="5">(?&lt;![\d\-])\d[\d\-]{5,}\d\s*[/,]\s*(\d[\d\-]{3,}\d)</rule>
</splitkey_tel>
<rules classid="7">
<rule class="not" ret="0" nc="0">^www\.</rule>
<rule class="cr" ret="1" nc="0">(?&lt;![a-z0-9._%+\-])[a-z0-9._%+\-]+@[a-z0-9\-]+(?:\.[a-z0-9\-]+)+</rule>
</rules>
<rules classid="8">
<rule class="cr" ret="1" nc="0">\b(?:https?://|www\.)[a-z0-9\-]+\.[a-z]{2,}</rule>
</rules>
<rules classid="4" numcost="100000">
<rule class="cr" replace="$1" ret="1" nc="0">
<match condition="need">\d{11}</match>
<match condition="get">^(?:mobile|mob|cell)\s*[:.]?\s*(.*)$</match>
</rule>
</rules>
<rules classid="5" numcost="100000">
<rule class="cr" replace="$2" ret="1" nc="0">
<match condition="get">^(tel|phone)\s*[:.]?\s*(.*)$</match>
</rule>
</rules>
<name><rule class="cp" replace="" ret="1">^[a-z][a-z'\-]+(?: [a-z][a-z'\-]+){1,2}$</rule></name>
<company><rule class="cp" replace="" ret="2">\b(?:ltd|limited|inc|corp|co\.|company|gmbh|group)\b</rule></company>
<title><rule class="cp" replace="" ret="2">\b(?:manager|director|engineer|president|officer)\b</rule></title>
<department><rule class="cp" replace="" ret="2">\b(?:dept|department|division)\b</rule></department>
<mobile><rule class="cp" replace="" ret="3">\b(?:mobile|mob|cell)\b</rule><rule class="cp" replace="" ret="2">\b1[3-9]\d{9}\b</rule></mobile>
<telephone><rule class="cp" replace="" ret="3">\b(?:tel|phone)\b</rule><rule class="cp" replace="" ret="2">\d{3,4}[ \-]?\d{7,8}</rule></telephone>
<fax><rule class="cp" replace="" ret="3">\bfax\b</rule></fax>
<email><rule class="cp" replace="" ret="3">@[a-z0-9\-]+\.</rule></email>
<website><rule class="cp" replace="" ret="3">\b(?:www\.|https?://)</rule></website>
<address><rule class="cp" replace="" ret="2">\b(?:road|street|avenue|floor|room|building|suite)\b</rule></address>
<phonekey><rule class="cp" replace="" ret="2">^(?:tel|phone)\s*[:.]?$</rule></phonekey>
<faxkey><rule class="cp" replace="" ret="2">^fax\s*[:.]?$</rule></faxkey>
<mobilekey><rule class="cp" replace="" ret="2">^(?:mobile|mob)\s*[:.]?$</rule></mobilekey>
<emailkey><rule class="cp" replace="" ret="2">^e-?mail\s*[:.]?$</rule></emailkey>
<webkey><rule class="cp" replace="" ret="2">^(?:web|website|url)\s*[:.]?$</rule></webkey>
</details>
)";

// Cuts to the exact length, so the last unit may be incomplete: "ab " repeated to 4000 characters
// ends in "a", as 4000 is 1333 times 3 plus 1. The unit must not be empty, or the loop would not
// end.
std::wstring Repeat(const std::wstring& unit, size_t length) {
  std::wstring s;
  while (s.size() < length) s += unit;
  s.resize(length);
  return s;
}

}  // namespace

// Gives an empty list when CARD_SOURCE_DIR is unset or has no rules folder, so a caller can tell
// that there is nothing to check.
std::vector<fs::path> ShippedRuleFiles() {
  std::vector<fs::path> files;
  const char* source = std::getenv("CARD_SOURCE_DIR");
  if (!source) return files;
  const fs::path dir = fs::path(source) / "data" / "rules";
  // The overloads taking an error code report a failure through it and don't throw.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // languageconfig.xml only maps languages to rule files and holds no patterns.
    if (entry.path().extension() != ".xml" || entry.path().filename() == "languageconfig.xml")
      continue;
    files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps reports the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

fs::path WriteSampleRuleFile(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path path = folder / "lint_sample_rules.xml";
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete when the path is returned. Binary mode keeps the line ends as they are.
  std::ofstream(path, std::ios::binary) << kSampleRules;
  return path;
}

// Flattens the split lists, the rule groups and the keyword sets into one list. The label names
// the place by list and index, counted from 0, so a slow pattern can be found in its file. Split
// patterns are case-sensitive and the others are not.
std::vector<LintPattern> CollectPatterns(const CRuleSet& rules, const std::string& file) {
  std::vector<LintPattern> out;
  // The names have to stand in the order of the SplitList values, because the index is cast to
  // that type.
  const char* lists[] = {"splitkey", "splitkey_jp", "splitkey_tel"};
  for (int l = 0; l < 3; ++l) {
    const auto& split = rules.SplitRules(static_cast<SplitList>(l));
    for (size_t i = 0; i < split.size(); ++i)
      out.push_back({file, std::string(lists[l]) + " #" + std::to_string(i), split[i].pattern,
                     RegexCase::kSensitive, L"", true});
  }
  const auto& groups = rules.RuleGroups();
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::string where = "rules #" + std::to_string(g) + " classid=" +
                              plat::WideToUtf8(groups[g].classAttr);
    for (size_t r = 0; r < groups[g].rules.size(); ++r) {
      const auto& rule = groups[g].rules[r];
      // A rule may have no pattern of its own and only match children, like the class 4 rule in
      // the sample. Its children are still collected below.
      if (!rule.pattern.empty())
        out.push_back({file, where + " rule #" + std::to_string(r), rule.pattern,
                       RegexCase::kInsensitive, L"", false});
      for (size_t m = 0; m < rule.matches.size(); ++m) {
        const auto& match = rule.matches[m];
        if (match.pattern.empty()) continue;
        // A "need" match is only tested, so it gets no replacement and is run as a plain search.
        // Other matches take the replacement of their rule: in the sample's class 4 rule, \d{11}
        // is searched, while the "get" pattern is run as a replacement with "$1".
        out.push_back({file, where + " rule #" + std::to_string(r) + " match #" + std::to_string(m),
                       match.pattern, RegexCase::kInsensitive,
                       match.condition == L"need" ? L"" : rule.replace, false});
      }
    }
  }
  for (int c = 0; c < kClassCount; ++c) {
    const auto& keywords = rules.KeywordRules(c);
    for (size_t k = 0; k < keywords.size(); ++k)
      out.push_back({file, plat::WideToUtf8(KeywordSetName(c)) + " #" + std::to_string(k),
                     keywords[k].pattern, RegexCase::kInsensitive, L"", false});
  }
  return out;
}

// A file that can't be loaded is noted, if the caller passed a list, and skipped, so one bad file
// doesn't hide the others.
std::vector<LintPattern> CollectAll(const std::vector<fs::path>& files,
                                    std::vector<std::string>* unreadable) {
  std::vector<LintPattern> all;
  for (const fs::path& f : files) {
    // A new rule set for each file keeps the patterns of one file from being listed under the
    // next.
    CRuleSet rules;
    if (!rules.LoadRuleDocumentFile(f.wstring())) {
      if (unreadable) unreadable->push_back(f.string());
      continue;
    }
    auto some = CollectPatterns(rules, f.filename().string());
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

// Long runs of characters that rules like to accept, many followed by one that spoils the match. A
// pattern that retries the run from every position then shows up: on 4000 digits and an "x" that
// makes about 4000 * 4001 / 2, or 8 million, steps instead of a few thousand.
std::vector<std::wstring> AdversarialTexts() {
  const size_t n = 4000;
  return {
      Repeat(L"0123456789", n),
      Repeat(L"0", n) + L"x",
      Repeat(L"x", n) + L"!",
      Repeat(L"Aa", n) + L"1",
      Repeat(L" ", n) + L"a",
      Repeat(L"ab ", n) + L"1",
      Repeat(L"1-", n) + L"a",
      Repeat(L"123 456 ", n) + L"a",
      Repeat(L"Tel: ", n),
      Repeat(L"Mobile: 13912345678 Fax: ", n),
      Repeat(L"a@b.", n) + L"@",
      Repeat(L"www.", n) + L" ",
      Repeat(L"http://a/", n) + L" ",
      Repeat(L"a.b-c_d%", n) + L"@-",
      Repeat(L"()-+./", n),
      Repeat(L"line \n", n),
      Repeat(L"\u4E2D\u6587 ", n),
      Repeat(L"Road Street ", n),
      Repeat(L"\u00c4\u00e4\u00df", n),
  };
}

LintRun RunPattern(const LintPattern& p, const std::wstring& text) {
  LintRun run;
  // The clock starts before the pattern is fetched, so any time spent preparing it counts as well.
  const auto start = std::chrono::steady_clock::now();
  const PatternRef re = PatternRef::Get(p.pattern, p.mode);
  SearchOutcome outcome;
  // The split flag is tested first, and those patterns are run through the group search. Of the
  // rest, a non-empty replacement chooses Replace, and an empty one a plain search.
  if (p.split) {
    GroupSpan group;
    outcome = re.SearchGroup(text, &group);
  } else if (!p.replace.empty()) {
    std::wstring replaced;
    outcome = re.Replace(text, p.replace, &replaced);
  } else {
    outcome = re.Search(text);
  }
  run.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Finding no match is a normal outcome; only an error reported by the engine sets the flag.
  run.error = outcome == SearchOutcome::kError;
  return run;
}

}  // namespace recogtest
