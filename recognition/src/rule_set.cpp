/*
 * Reads the recognition rules from XML and applies them to text blocks. LoadRuleFile finds the
 * rule file of a language code, and ReadRuleDocument turns it into size factors, split patterns,
 * groups of class rules and keyword sets. FindSplit and KeywordScore then answer questions about a
 * text, while ApplyAllRules and ApplyRulesOfClass settle a block's class through ApplyClassRules,
 * which may rewrite the block's text as well. Rules have to be loaded first: without a details
 * element the two apply methods leave a block as it is. The order of rules in the file matters,
 * since a search stops at the first rule that settles it.
 */
#include "recogcore/rule_set.h"

#include <algorithm>

#include "plat/progdir.h"
#include "plat/textconv.h"
#include "recogcore/field_classes.h"
#include "recogcore/result_xml.h"

namespace recog {

using namespace classes;

namespace {

bool ValidClass(int c) { return c >= 0 && c < kClassCount; }

// On POSIX systems std::filesystem takes a backslash as an ordinary character, so a name written
// with backslashes would be looked up as one odd file name instead of a folder and a file.
std::wstring PathPart(std::wstring name) {
  std::replace(name.begin(), name.end(), L'\\', L'/');
  return name;
}

std::wstring RulesFile(const std::wstring& name) {
  return (plat::ProgramFolder() / "rules" / PathPart(name)).wstring();
}

// The position here is the numeric value of SplitList: ReadRuleDocument fills splits_ by this
// index and FindSplit reads it by the enum, so both orders have to agree.
const wchar_t* const kSplitContainers[3] = {L"splitkey", L"splitkey_jp", L"splitkey_tel"};

}  // namespace

// These are element names in the rule file, so a changed name here no longer finds its set. An
// empty result means the class has no keyword set: ReadRuleDocument skips it and KeywordScore
// gives it 0.
std::wstring KeywordSetName(int classId) {
  switch (classId) {
    case kName: return L"name";
    case kCompany: return L"company";
    case kTitle: return L"title";
    case kDepartment: return L"department";
    case kMobile: return L"mobile";
    case kTelephone: return L"telephone";
    case kFax: return L"fax";
    case kEmail: return L"email";
    case kHomePage: return L"website";
    case kMessaging: return L"msg";
    case kAddress: return L"address";
    case kHomePageLabel: return L"webkey";
    case kEmailLabel: return L"emailkey";
    case kTelephoneLabel: return L"phonekey";
    case kMobileLabel: return L"mobilekey";
    case kFaxLabel: return L"faxkey";
    case kExtensionLabel: return L"extkey";
    default: return {};
  }
}

// The results are Windows code page numbers. Code 24, for example, gives 1253 (Greek), and a code
// that is not listed falls back to 1252 (Western European).
int CodePageForLanguage(int code) {
  switch (code) {
    case 24: return 1253;
    case 25: case 26: case 28: case 30: case 32: case 38: return 1250;
    case 33: case 34: return 1254;
    case 35: case 36: return 1257;
    case 39: case 41: case 43: case 44: return 1251;
    default: return 1252;
  }
}

// A class the rule file gives no factor keeps these values. WidthFactor and HeightFactor return
// the same two numbers for a class out of range, so change them together.
CRuleSet::CRuleSet() {
  widthFactors_.fill(2.0f);
  heightFactors_.fill(0.6f);
}

float CRuleSet::WidthFactor(int c) const { return ValidClass(c) ? widthFactors_[c] : 2.0f; }
float CRuleSet::HeightFactor(int c) const { return ValidClass(c) ? heightFactors_[c] : 0.6f; }

const std::vector<CRuleSet::SplitRule>& CRuleSet::SplitRules(SplitList list) const {
  return splits_[static_cast<size_t>(list)];
}

// The result is a reference, so a class out of range needs an empty list that outlives the call.
const std::vector<CRuleSet::KeywordRule>& CRuleSet::KeywordRules(int c) const {
  static const std::vector<KeywordRule> none;
  return ValidClass(c) ? keywords_[c] : none;
}

// Code 24 looks up the element language24, whose trimmed text names the rule file inside the rules
// folder. Any step that fails returns 0 before the rules already held are touched.
int CRuleSet::LoadRuleFile(int code) {
  CXmlDocument config;
  if (!config.LoadFile(RulesFile(L"languageconfig.xml"))) return 0;
  if (!config.FindElement(L"languageconfig") || !config.EnterElement()) return 0;
  if (!config.FindElement(plat::FormatW(L"language%d", code))) return 0;
  const std::wstring name = TrimWhite(config.GetText());
  if (name.empty()) return 0;
  return LoadRuleDocumentFile(RulesFile(name));
}

// The file is parsed into a local document first, so a failed load leaves the former document and
// its rules in place.
int CRuleSet::LoadRuleDocumentFile(const std::wstring& path) {
  CXmlDocument doc;
  if (!doc.LoadFile(path)) return 0;
  document_ = doc;
  ReadRuleDocument(document_);
  return 1;
}

// Searches run forward among the elements of one level, so the cursor is rewound before the class
// rules and before each keyword set, which may then stand anywhere under details. Each
// EnterElement needs its LeaveElement, or the following searches would run on the wrong level.
bool CRuleSet::ReadRuleDocument(CXmlDocument& doc) {
  hasDetails_ = false;
  groups_.clear();
  for (auto& k : keywords_) k.clear();
  if (!doc.FindElement(L"details") || !doc.EnterElement()) return false;
  hasDetails_ = true;

  // Factors: each list ends at its first class outside 0 to 39.
  while (doc.FindElement(L"m_rangeofwidth")) {
    const int c = ParseInt(doc.GetAttribute(L"class"));
    if (!ValidClass(c)) break;
    // Factors are written as percentages: 150 becomes 1.5.
    widthFactors_[c] = static_cast<float>(ParseInt(doc.GetText()) * 0.01);
  }
  while (doc.FindElement(L"m_rangeofHeight")) {
    const int c = ParseInt(doc.GetAttribute(L"class"));
    if (!ValidClass(c)) break;
    heightFactors_[c] = static_cast<float>(ParseInt(doc.GetText()) * 0.01);
  }
  for (size_t list = 0; list < 3; ++list) {
    if (!doc.FindElement(kSplitContainers[list])) continue;
    doc.EnterElement();
    splits_[list].clear();
    while (doc.FindElement(L"rule"))
      splits_[list].push_back({doc.GetText(), ParseInt(doc.GetAttribute(L"classid"))});
    doc.LeaveElement();
  }

  // Class rules, in file order.
  doc.RewindSiblings();
  while (doc.FindElement(L"rules")) {
    RuleGroup g;
    g.classAttr = doc.GetAttribute(L"classid");
    g.numcost = doc.GetAttribute(L"numcost");
    g.classId = ParseInt(g.classAttr);
    doc.EnterElement();
    while (doc.FindElement(L"rule")) {
      ClassRule r;
      r.kind = doc.GetAttribute(L"class");
      r.replace = doc.GetAttribute(L"replace");
      r.pattern = doc.GetText();
      // Only a cr rule with a replacement takes its patterns from match children; ApplyClassRules
      // tests the others by the rule's own text.
      if (r.kind == L"cr" && !r.replace.empty()) {
        doc.EnterElement();
        while (doc.FindElement(L"match"))
          r.matches.push_back({doc.GetAttribute(L"condition"), doc.GetText()});
        doc.LeaveElement();
      }
      g.rules.push_back(std::move(r));
    }
    doc.LeaveElement();
    groups_.push_back(std::move(g));
  }

  // Keyword sets: the first element of each name.
  for (int c = 0; c < kClassCount; ++c) {
    const std::wstring setName = KeywordSetName(c);
    if (setName.empty()) continue;
    doc.RewindSiblings();
    if (!doc.FindElement(setName)) continue;
    doc.EnterElement();
    while (doc.FindElement(L"rule")) {
      KeywordRule k;
      k.kind = doc.GetAttribute(L"class");
      k.replace = doc.GetAttribute(L"replace");
      k.ret = ParseInt(doc.GetAttribute(L"ret"));
      k.pattern = doc.GetText();
      keywords_[c].push_back(std::move(k));
    }
    doc.LeaveElement();
  }
  doc.RewindSiblings();
  return true;
}

// Tries the rules in file order and returns the first usable match, as the position and length of
// the pattern's group rather than of the whole match. A default SplitMatch is returned when no
// rule cuts.
SplitMatch CRuleSet::FindSplit(const std::wstring& text, SplitList list) const {
  for (const SplitRule& rule : splits_[static_cast<size_t>(list)]) {
    const PatternRef re = PatternRef::Get(rule.pattern, RegexCase::kSensitive);
    // The single group marks the text to cut, so a pattern with no group or several cannot say
    // where and is passed over.
    if (re.GroupCount() != 1) continue;
    GroupSpan g;
    if (re.SearchGroup(text, &g) != SearchOutcome::kFound || !g.matched) continue;
    // A group that takes no text cuts nothing.
    if (g.length <= 0) continue;
    const SplitMatch m = MatchOf(rule.classId, g.start, g.length);
    return m;
  }
  return {};
}

// The score is the ret value of the first cp rule whose pattern is found, and a negative cache
// entry means not scored yet. The early zeros, such as the one for a long run of digits, are not
// cached, so they are worked out again on the next call.
int CRuleSet::KeywordScore(CTextBlock& block, int c) const {
  if (!ValidClass(c)) return 0;
  if (block.scoreCache[c] >= 0) return block.scoreCache[c];
  // A long run of digits is scored only for the numbers and the address.
  if (!IsNumberClass(c) && c != kAddress && block.digitRunWeight > kDigitRunWeightOfNumber)
    return 0;
  if (KeywordSetName(c).empty() || !hasDetails_) return 0;
  int score = 0;
  for (const KeywordRule& k : keywords_[c]) {
    if (k.kind != L"cp" || !k.replace.empty()) continue;
    if (PatternRef::Get(k.pattern, RegexCase::kInsensitive).Search(block.text) ==
        SearchOutcome::kFound) {
      score = k.ret;
      break;
    }
  }
  block.scoreCache[c] = score;
  return score;
}

// Runs one group's rules in order on the block. State is 0 before any match rule has decided, 1
// after a need or a replacement matched, and 2 after a need failed. The two callers look at
// block.decided, not at the return value.
int CRuleSet::ApplyClassRules(CTextBlock& block, size_t group) {
  if (group >= groups_.size()) return 0;
  const RuleGroup& g = groups_[group];
  const int c = g.classId;
  currentClass_ = c;
  int state = 0;
  auto decide = [&] {
    block.classId = c;
    block.decided = 1;
  };
  for (const ClassRule& rule : g.rules) {
    if (rule.kind == L"not") {
      // Once a match rule has succeeded, the next not rule or plain cr rule ends the group.
      // Replacing rules that follow one another directly therefore all get their turn on the text.
      if (state == 1) return 1;
      if (rule.pattern.empty()) continue;
      const SearchOutcome o = PatternRef::Get(rule.pattern, RegexCase::kInsensitive).Search(block.text);
      if (o != SearchOutcome::kNotFound) return 0;  // found, or a pattern that fails
    } else if (rule.kind == L"cr" && rule.replace.empty()) {
      if (state == 1) return 1;
      const SearchOutcome o = PatternRef::Get(rule.pattern, RegexCase::kInsensitive).Search(block.text);
      if (o == SearchOutcome::kError) return 0;
      if (o == SearchOutcome::kFound) {
        decide();
        return 1;
      }
    } else if (rule.kind == L"cr") {
      for (const ClassRule::Match& m : rule.matches) {
        if (m.pattern.empty()) continue;
        const PatternRef re = PatternRef::Get(m.pattern, RegexCase::kInsensitive);
        if (m.condition == L"need") {
          const SearchOutcome o = re.Search(block.text);
          if (o == SearchOutcome::kError) return 0;
          if (o == SearchOutcome::kFound) {
            decide();
            state = 1;
          } else {
            // A need that is not found drops the remaining matches of this rule only; the group
            // goes on with its next rule.
            state = 2;
            break;
          }
        } else {
          std::wstring replaced;
          const SearchOutcome o = re.Replace(block.text, rule.replace, &replaced);
          if (o == SearchOutcome::kError) return 0;
          if (o == SearchOutcome::kFound) {
            decide();
            state = 1;
            const std::wstring old = block.text;
            // Missing boxes are spread over the length of the current text, so this has to run
            // before the text is replaced.
            block.FillMissingCharacterBoxes();
            block.text = replaced;
            // When only a prefix was cut away, the boxes must move with the text. "Tel: 0755"
            // turned into "0755" is found at 5, so five boxes are dropped and the first one
            // belongs to the 0 again. A cut at the end gives position 0 and needs no shift.
            if (replaced.size() < old.size()) {
              const size_t p = old.find(replaced);
              if (p != std::wstring::npos && p > 0) block.DropLeadingCharacters(static_cast<int>(p));
            }
          }
        }
      }
    }
  }
  return 0;
}

void CRuleSet::ApplyAllRules(CTextBlock& block) {
  if (block.decided || !hasDetails_) return;
  for (size_t i = 0; i < groups_.size(); ++i) {
    const RuleGroup& g = groups_[i];
    // A group without a class id ends the whole list, while one with an id out of range is only
    // skipped.
    if (g.classAttr.empty()) return;
    if (!ValidClass(g.classId)) continue;
    // Numcost is the highest digit run weight the group accepts; a group without it takes any
    // block. A block too heavy for this group is still offered to the later ones.
    if (g.numcost.empty() || ParseInt(g.numcost) >= block.digitRunWeight) ApplyClassRules(block, i);
    if (block.decided) return;
  }
}

void CRuleSet::ApplyRulesOfClass(CTextBlock& block, int c) {
  if (block.decided || !hasDetails_) return;
  for (size_t i = 0; i < groups_.size(); ++i) {
    const RuleGroup& g = groups_[i];
    if (g.classAttr.empty()) return;
    if (g.classId != c || !ValidClass(c)) continue;
    // Here a block over the limit ends the search for the class, so later groups of the same class
    // are not tried.
    if (!g.numcost.empty() && ParseInt(g.numcost) < block.digitRunWeight) return;
    ApplyClassRules(block, i);
    if (block.decided) return;
  }
}

}  // namespace recog
