#pragma once
#include <cstddef>
// The rules of one language: per-class merge factors, the split rules that cut embedded
// fields out of a line, the class rules that decide (and may rewrite) a block, and the keyword
// rules that score a block for a class. Loaded from `rules/languageconfig.xml` and the rule
// file it names, in the program folder.
#include <array>
#include <string>
#include <vector>

#include "common/xml_document.h"
#include "recogcore/regex_cache.h"
#include "recogcore/text_block.h"

namespace recog {

enum class SplitList { kSplit = 0, kJapanese = 1, kTelephone = 2 };

// Result of FindSplit: the class of the matching rule (-1: none) and the span of its group.
struct SplitMatch {
  int classId = -1;
  int start = 0;
  int length = 0;
  int end = 0;
  bool Found() const { return classId >= 0; }
};

// The match of class `classId` over the `length` characters from `start`.
inline SplitMatch MatchOf(int classId, size_t start, size_t length) {
  SplitMatch m;
  m.classId = classId;
  m.start = static_cast<int>(start);
  m.length = static_cast<int>(length);
  m.end = m.start + m.length;
  return m;
}

// The keyword-set element name of a class; empty when the class has none.
std::wstring KeywordSetName(int classId);

// The 8-bit code page (1250 ... 1257) of the English engine's text for a language code.
int CodePageForLanguage(int languageCode);

class CRuleSet {
 public:
  CRuleSet();

  // 1 loaded; 0 (the rule set unchanged) when the configuration cannot be read, has no
  // `languageconfig` or no entry for the code, or the named rule file cannot be read.
  int LoadRuleFile(int languageCode);
  // Loads one rule file by its path; 1 when it could be read (the rule set unchanged else).
  int LoadRuleDocumentFile(const std::wstring& path);

  SplitMatch FindSplit(const std::wstring& text, SplitList list) const;
  int KeywordScore(CTextBlock& block, int classId) const;
  // Evaluates the class rules of one `rules` element (by its index among the loaded ones).
  int ApplyClassRules(CTextBlock& block, size_t group);
  // Every `rules` element in file order until the block is decided.
  void ApplyAllRules(CTextBlock& block);
  // The `rules` elements of one class only.
  void ApplyRulesOfClass(CTextBlock& block, int classId);

  float WidthFactor(int classId) const;
  float HeightFactor(int classId) const;

  // ---- read-only views, for the rule lint ----
  struct ClassRule {
    std::wstring kind;     // "cr", "not", ...
    std::wstring replace;
    std::wstring pattern;  // the element text
    struct Match {
      std::wstring condition;
      std::wstring pattern;
    };
    std::vector<Match> matches;
  };
  struct RuleGroup {
    std::wstring classAttr;  // as written
    std::wstring numcost;    // as written
    int classId = 0;
    std::vector<ClassRule> rules;
  };
  struct KeywordRule {
    std::wstring kind;
    std::wstring replace;
    int ret = 0;
    std::wstring pattern;
  };
  struct SplitRule {
    std::wstring pattern;
    int classId = 0;
  };
  const std::vector<SplitRule>& SplitRules(SplitList list) const;
  const std::vector<RuleGroup>& RuleGroups() const { return groups_; }
  const std::vector<KeywordRule>& KeywordRules(int classId) const;
  int CurrentClass() const { return currentClass_; }

 private:
  bool ReadRuleDocument(CXmlDocument& doc);

  CXmlDocument document_;
  std::array<std::vector<SplitRule>, 3> splits_;
  std::array<float, kClassCount> widthFactors_;
  std::array<float, kClassCount> heightFactors_;
  int currentClass_ = 0;
  // What the document holds below `details`, read once when the file is loaded.
  bool hasDetails_ = false;
  std::vector<RuleGroup> groups_;
  std::array<std::vector<KeywordRule>, kClassCount> keywords_;
};

}  // namespace recog
