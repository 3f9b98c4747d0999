// Label and neighbour passes and the fallback field decisions.
#include "recogcore/passes.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <utility>
#include <vector>

#include "recogcore/field_classes.h"
#include "recogcore/neural_reading.h"
#include "recogcore/recog_page.h"
#include "recogcore/regex_cache.h"

namespace recog {

using namespace classes;

bool EndsWithChineseLegalForm(const std::wstring& text) {
  const std::wstring t = TrimWhite(text);
  return t.size() > 2 && IsHan(t.front()) &&
         (t.ends_with(L"\u516c\u53f8") || t.ends_with(L"\u96c6\u56e2") ||
          t.ends_with(L"\u4e8b\u52a1\u6240"));  // 公司, 集团, 事务所
}

namespace {

int Score(CRecogPage& page, CTextBlock& b, int classId) {
  return page.rules.KeywordScore(b, classId);
}

int GapSum(const CTextBlock& p, const CTextBlock& n) { return p.GapTo(n).Sum(); }

std::wstring Lower(const std::wstring& s) {
  std::wstring r(s.substr(0, 255));
  for (auto& c : r) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return r;
}

int HorizontalGap(const CTextBlock& a, const CTextBlock& b) { return a.GapTo(b).dx; }

}  // namespace

void DecideAs(CTextBlock& block, int classId) {
  block.classId = classId;
  block.decided = 1;
}

int Similarity(const std::wstring& a, const std::wstring& b) {
  std::wstring s = Lower(a), l = Lower(b);
  if (s.size() > l.size()) std::swap(s, l);
  int best = 0;
  for (size_t off = 0; off <= l.size(); ++off) {
    int equal = 0;
    for (size_t i = 0; i < s.size() && off + i < l.size(); ++i)
      if (s[i] == l[off + i]) ++equal;
    best = std::max(best, equal);
  }
  return best;
}

int ScriptScore(const std::wstring& text) {
  auto kind = [](wchar_t c) {
    if (c >= L'A' && c <= L'Z') return 0;
    if (c >= L'a' && c <= L'z') return 1;
    if (c >= L'0' && c <= L'9') return 2;
    if ((c >= 33 && c <= 47) || (c >= 60 && c <= 64) || (c >= 91 && c <= 96) ||
        (c >= 123 && c <= 126))
      return 3;
    return 4;
  };
  int score = 20;
  int previous = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const int k = (text[i] == L' ' && previous >= 0) ? previous : kind(text[i]);
    if (i == 0 || k == previous) ++score;
    else score -= 4;
    previous = k;
  }
  return score;
}

// ---------------------------------------------------------------------------------------

int ClassifyRightOfLabel(CRecogPage& page, const CRuleSet& scorer, const LabelPair& pair,
                         bool afterField) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided || (b.classId != pair.label && !(afterField && b.classId == pair.field)))
      continue;
    CTextBlock* n = b.rightNeighbour;
    // A run of digits is a number after a number's label only: after a web or e-mail label
    // (or a line taken for one, such as a name with the initial "W.") it is some other field.
    const bool number = IsNumberClass(pair.field) && n && n->digitRunWeight >= kDigitRunWeightOfNumber;
    if (n && !n->decided && (scorer.KeywordScore(*n, pair.field) > 0 || number))
      DecideAs(*n, pair.field);
  }
  return 1;
}

int ClassifyRightOfLabel(CRecogPage& page, int label, int field) {
  return ClassifyRightOfLabel(page, page.rules, LabelPair{label, field}, true);
}

int ClassifyRightOfLabels(CRecogPage& page) {
  for (const LabelPair& pair : kRightOfLabelPairs)
    ClassifyRightOfLabel(page, page.rules, pair, true);
  return 1;
}

namespace {

// What a drawn phone, mobile or fax symbol is read as between two fields: a word of one to three
// signs ('©', "®©", '»') or an 'Œ', never a sign that belongs to a number.
bool SymbolMark(const std::wstring& word) {
  if (word.empty() || word.size() > 3) return false;
  return std::all_of(word.begin(), word.end(), [](wchar_t c) {
    if (c == 0x152 || c == 0x153) return true;
    return !std::iswalnum(static_cast<wint_t>(c)) && !std::iswspace(static_cast<wint_t>(c)) &&
           std::wcschr(L"+()-./&,'#:|", c) == nullptr;
  });
}

}  // namespace

int SplitAtNumberSymbols(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount();) {
    const std::wstring& t = page.Block(i).text;
    size_t cut = std::wstring::npos, end = 0;
    for (size_t k = 1; k < t.size() && cut == std::wstring::npos; ++k) {
      if (t[k - 1] != L' ' || t[k] == L' ') continue;
      const size_t e = std::min(t.find(L' ', k), t.size());
      if (e >= t.size() || !SymbolMark(t.substr(k, e - k))) continue;
      size_t next = e;
      while (next < t.size() && t[next] == L' ') ++next;
      const bool numberAfter = next < t.size() && (std::iswdigit(static_cast<wint_t>(t[next])) ||
                                                   t[next] == L'+' || t[next] == L'(');
      if (numberAfter && TrimWhite(t.substr(0, k)).size() >= 2 && t.size() - next >= 6) cut = k, end = e;
    }
    if (cut == std::wstring::npos) {
      ++i;
      continue;
    }
    const SplitMatch m = MatchOf(kUndecidedClass, cut, end - cut);
    const size_t before = page.BlockCount();
    if (!page.CutBlock(i, m, PieceSpec{}, PieceSpec{})) {
      ++i;
      continue;
    }
    for (size_t k = before; k < page.BlockCount(); ++k) page.Block(k).UpdateMetrics();
    page.RemoveBlock(&page.Block(i));  // the symbol itself
  }
  return 1;
}

int SplitBySplitRules(CRecogPage& page) {
  page.SplitByRules(page.rules, SplitList::kSplit);
  page.LinkNeighbours();
  ClassifyRightOfLabels(page);
  return 1;
}

namespace {

// Whether the character at `k` closes a floor's number: one or two digits before it following a
// comma ("Gracia, 367, 92", "Calle Mayor, 21, 2%"), the end of the text, a blank or a comma after
// it. A number at the head of a line or after a word is a street's or a building's ("550 Bay
// Street", "Level 32", "Leopoldstraße 450"), whose last digit a blurred photograph may box small.
bool ClosesFloorNumber(const std::wstring& t, size_t k) {
  size_t start = k;
  while (start > 0 && std::iswdigit(static_cast<wint_t>(t[start - 1]))) --start;
  const size_t digits = k - start;
  return digits >= 1 && digits <= 2 && start >= 2 && t[start - 1] == L' ' && t[start - 2] == L',' &&
         (k + 1 >= t.size() || t[k + 1] == L' ' || t[k + 1] == L',');
}

}  // namespace

void MendOrdinalMarks(std::wstring& text) {
  for (size_t k = 1; k < text.size(); ++k)
    if ((text[k] == L'%' || text[k] == 0xB0 || text[k] == 0xBA) && ClosesFloorNumber(text, k))
      text[k] = 0xBA;
}

void MendRaisedOrdinals(CTextBlock& block) {
  std::wstring& t = block.text;
  const int32_t n = std::min(block.TextLength(), block.BoxCount());
  for (int32_t k = 1; k < n; ++k) {
    const wchar_t c = t[k];
    if (!std::iswalnum(static_cast<wint_t>(c)) && std::wcschr(L"%*\u00b0\u00b2\u00ba", c) == nullptr) continue;
    if (!ClosesFloorNumber(t, static_cast<size_t>(k))) continue;
    // A number a word follows is the street's own ("Level 32, 94 George Street").
    if (k + 3 < block.TextLength() && t[k + 1] == L' ' &&
        std::iswalpha(static_cast<wint_t>(t[k + 2])) && std::iswalpha(static_cast<wint_t>(t[k + 3])))
      continue;
    if (!block.chars[k].Known() || !block.chars[k - 1].Known()) continue;
    const CharBox mark = block.AbsoluteCharacterBox(k), digit = block.AbsoluteCharacterBox(k - 1);
    const int32_t h = digit.bottom - digit.top;
    // Set high and small: its foot well above the number's, no taller than three quarters of it.
    if (h >= 8 && 4 * (mark.bottom - mark.top) <= 3 * h && 4 * (digit.bottom - mark.bottom) >= h &&
        4 * (mark.top - digit.top) <= h)
      t[k] = 0xBA;
  }
}

void MendCanadianPostCodes(std::wstring& text) {
  static const wchar_t* const kProvinces[] = {L"AB", L"BC", L"MB", L"NB", L"NL", L"NS", L"NT",
                                              L"NU", L"ON", L"PE", L"QC", L"SK", L"YT"};
  const std::wstring asLetter = L"7580264", letterFor = L"TSBOZGA";
  const std::wstring asDigit = L"OSIlBZGT", digitFor = L"05118267";
  auto alnum = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'l'; };
  for (size_t k = 0; k + 10 <= text.size(); ++k) {
    if (k > 0 && std::iswalnum(static_cast<wint_t>(text[k - 1]))) continue;
    const bool province = std::any_of(std::begin(kProvinces), std::end(kProvinces),
                                      [&](const wchar_t* p) { return text.compare(k, 2, p) == 0; });
    if (!province || text[k + 2] != L' ') continue;
    const size_t a = k + 3, b = k + 7;
    if (text[a + 3] != L' ' || (b + 3 < text.size() && std::iswalnum(static_cast<wint_t>(text[b + 3])))) continue;
    std::wstring code = text.substr(a, 3) + text.substr(b, 3);
    if (!std::all_of(code.begin(), code.end(), alnum)) continue;
    bool fits = true;
    for (size_t i = 0; i < 6; ++i) {
      const bool letter = i % 2 == 0;
      wchar_t& c = code[i];
      if (letter && !(c >= L'A' && c <= L'Z')) {
        const size_t m = asLetter.find(c);
        fits &= m != std::wstring::npos;
        if (m != std::wstring::npos) c = letterFor[m];
      } else if (!letter && !(c >= L'0' && c <= L'9')) {
        const size_t m = asDigit.find(c);
        fits &= m != std::wstring::npos;
        if (m != std::wstring::npos) c = digitFor[m];
      }
    }
    if (!fits) continue;
    text.replace(a, 3, code.substr(0, 3));
    text.replace(b, 3, code.substr(3));
  }
}

int CleanEnglishText(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    MendRaisedOrdinals(page.Block(i));
    std::wstring& t = page.Block(i).text;
    MendOrdinalMarks(t);
    MendCanadianPostCodes(t);
    // A drawn mobile-phone symbol before a number comes back as a copyright sign: kept there,
    // it is the number's label for the rules (and goes with the number's other marks).
    const size_t head = t.find_first_not_of(L' ');
    const size_t next = head == std::wstring::npos ? head : t.find_first_not_of(L' ', head + 1);
    const bool mobileSign = next != std::wstring::npos && t[head] == 0xA9 &&
                            (std::iswdigit(static_cast<wint_t>(t[next])) || t[next] == L'+' || t[next] == L'(');
    std::erase_if(t, [](wchar_t c) {
      // Accented Latin letters belong to names and streets; '&' to company names; a bar, a
      // middle dot or a dash stands between two fields set on one line; the ordinal marks to
      // floors and numbers in addresses ("Calle Mayor, 12, 3º").
      const bool accented = (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7);
      return !((c >= 65 && c <= 122) || (c >= L'0' && c <= L'9') || accented || c == L' ' ||
               c == L'+' || c == L',' || c == L'-' || c == L'.' || c == L'/' || c == L':' ||
               c == L'@' || c == L'&' || c == L'|' || c == 0xB7 || c == 0x2013 || c == 0xAA ||
               c == 0xBA);
    });
    if (mobileSign) t.insert(0, 1, wchar_t(0xA9));
  }
  page.UpdateAllMetrics();
  return 1;
}

namespace {

bool AddressCharacter(wchar_t c) {
  return std::iswalnum(static_cast<wint_t>(c)) || c == L'.' || c == L'_' || c == L'-';
}

bool StartsWithWww(const std::wstring& word) {
  return word.size() >= 4 && std::towlower(static_cast<wint_t>(word[0])) == L'w' &&
         std::towlower(static_cast<wint_t>(word[1])) == L'w' &&
         std::towlower(static_cast<wint_t>(word[2])) == L'w' && word[3] == L'.';
}

// "Email.", "E-mail.", "Mail.": a label, not the start of an address.
bool MailLabel(const std::wstring& word) {
  std::wstring w;
  for (wchar_t c : word)
    if (std::iswalpha(static_cast<wint_t>(c))) w += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return w == L"email" || w == L"mail";
}

}  // namespace

std::wstring CloseSpacesAfterDots(const std::wstring& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    out += text[i];
    if (text[i] != L'.' || i + 1 >= text.size() || text[i + 1] != L' ') {
      ++i;
      continue;
    }
    // The word before the dot (already in `out`) and the word after the spaces.
    size_t start = out.find_last_of(L' ');
    const std::wstring before = out.substr(start == std::wstring::npos ? 0 : start + 1);
    size_t next = i + 1;
    while (next < text.size() && text[next] == L' ') ++next;
    size_t end = text.find(L' ', next);
    const std::wstring after = text.substr(next, end == std::wstring::npos ? std::wstring::npos : end - next);
    const bool afterStartsWord = !after.empty() && std::iswalnum(static_cast<wint_t>(after[0]));
    const bool beforeIsAddress = before.size() > 1 && std::all_of(before.begin(), before.end(), AddressCharacter);
    // A domain that goes on ("www. example.com", "http://www. example.com", "name@example. com")
    // or the local part of an e-mail address before its '@' ("john. smith@example.com").
    const bool domainGoesOn = StartsWithWww(before) || before.find(L"://") != std::wstring::npos ||
                              before.find(L'@') != std::wstring::npos;
    const bool localPart = beforeIsAddress && !MailLabel(before) && after.find(L'@') != std::wstring::npos;
    i = (afterStartsWord && (domainGoesOn || localPart)) ? next : i + 1;
  }
  return out;
}

namespace {

bool IsLetters(const std::wstring& w, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k)
    if (!std::iswalpha(static_cast<wint_t>(w[k]))) return false;
  return to > from;
}

// "www.example", "www.example.co": a host name after the www.
bool WebHost(const std::wstring& w) { return StartsWithWww(w) && w.size() > 4; }

}  // namespace

// Letters read for digits in the name part of a lower-case e-mail address: an upper-case S, O,
// I, B, Z or G next to a digit ("sales7S@", "serviceS3@"), an o or l between two digits, an l
// between a digit and the '@' ("info3l@"), and an I where no other capital is.
std::wstring MendMailDigits(const std::wstring& word) {
  const size_t at = word.find(L'@');
  if (at == std::wstring::npos || at == 0) return word;
  std::wstring out = word;
  bool lower = false;
  for (size_t k = 0; k < at; ++k) lower |= std::iswlower(static_cast<wint_t>(word[k])) != 0;
  if (!lower) return word;
  auto digit = [&](size_t k) { return k < at && std::iswdigit(static_cast<wint_t>(word[k])) != 0; };
  const std::wstring upper = L"SOIBZG", digits = L"501826";
  for (size_t k = 0; k < at; ++k) {
    const bool before = k > 0 && digit(k - 1), after = digit(k + 1);
    const size_t u = upper.find(word[k]);
    if (u != std::wstring::npos && (before || after)) out[k] = digits[u];
    if ((word[k] == L'o' || word[k] == L'l') && before && after) out[k] = word[k] == L'o' ? L'0' : L'1';
    if (word[k] == L'l' && before && k + 1 == at) out[k] = L'1';
  }
  // A lower-case address whose only capitals are I's: each I is an l ("Ihughes@", "hello@Iime.io").
  const bool onlyCapitalI = std::none_of(out.begin(), out.end(), [](wchar_t c) {
    return c != L'I' && std::iswupper(static_cast<wint_t>(c)) != 0;
  });
  if (onlyCapitalI) std::replace(out.begin(), out.end(), L'I', L'l');
  return out;
}

namespace {

// Whether a host name starts at `from`: letters, digits and hyphens up to the end of the word,
// with a dot and a top-level name of two or more letters.
bool HostFollows(const std::wstring& text, size_t from) {
  const size_t end = std::min(text.find(L' ', from), text.size());
  const std::wstring host = text.substr(from, end - from);
  const size_t dot = host.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0 || host.size() - dot - 1 < 2) return false;
  return std::all_of(host.begin(), host.end(),
                     [](wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) || c == L'.' || c == L'-'; }) &&
         std::all_of(host.begin() + static_cast<std::ptrdiff_t>(dot) + 1, host.end(),
                     [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; });
}

}  // namespace

bool MendWebScheme(std::wstring& text) {
  auto lower = [&](size_t k) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[k]))); };
  auto colonLike = [](wchar_t c) { return c == L':' || c == L';' || c == 0xFF1A; };
  // A scheme of three to five letters after its h, the letters misread but its slashes read,
  // before "www." and a host ("heta://www.", "hnps//www."): "https" where it ends in an s, else
  // "http".
  for (size_t p = 0; p + 8 < text.size(); ++p) {
    if ((p > 0 && std::iswalnum(static_cast<wint_t>(text[p - 1]))) || text[p] != L'h') continue;
    size_t e = p;
    while (e < text.size() && text[e] >= L'a' && text[e] <= L'z') ++e;
    if (e - p < 3 || e - p > 5) continue;
    const size_t slashes = text.compare(e, 3, L"://") == 0 ? 3 : text.compare(e, 2, L"//") == 0 ? 2 : 0;
    const size_t w = e + slashes;
    if (slashes == 0 || text.compare(w, 4, L"www.") != 0 || !HostFollows(text, w + 4)) continue;
    const std::wstring scheme = text[e - 1] == L's' ? L"https://" : L"http://";
    if (text.compare(p, w - p, scheme) == 0) break;
    text.replace(p, w - p, scheme);
    return true;
  }
  for (size_t p = 0; p + 4 < text.size(); ++p) {
    if (p > 0 && std::iswalnum(static_cast<wint_t>(text[p - 1]))) continue;
    if (lower(p) != L'h') continue;
    // An i or an l read into the scheme after its h ("hittp://").
    const size_t t = p + 1 + ((lower(p + 1) == L'i' || lower(p + 1) == L'l') && p + 5 < text.size());
    if (lower(t) != L't' || lower(t + 1) != L't' || lower(t + 2) != L'p') continue;
    size_t q = t + 3;
    if (q < text.size() && lower(q) == L's') ++q;
    // What the reader made of "://": one to four characters, either signs and strokes (an A
    // for a slash run into the first w: "http/Avww."), or a colon followed by anything
    // ("http:/Awww.", "http:www.").
    for (size_t w = q + 1; w <= q + 4 && w + 4 < text.size(); ++w) {
      if (!colonLike(text[q]) && std::wcschr(L":;,.-/\\|lIM1A", text[w - 1]) == nullptr) break;
      // A v read for one w of them ("vww", "wvw").
      const int ws = (lower(w) == L'w') + (lower(w + 1) == L'w') + (lower(w + 2) == L'w');
      const int vs = (lower(w) == L'v') + (lower(w + 1) == L'v') + (lower(w + 2) == L'v');
      if (ws < 2 || ws + vs != 3) continue;
      // "www" then its dot, or a comma or dash read for it, then a host with a dot of its own;
      // after a slash that was read, the dot may be lost ("http:/Awwwjiahe.cn").
      const wchar_t dot = text[w + 3];
      const bool slashRead = std::find(text.begin() + static_cast<std::ptrdiff_t>(q),
                                       text.begin() + static_cast<std::ptrdiff_t>(w), L'/') !=
                             text.begin() + static_cast<std::ptrdiff_t>(w);
      const bool dotLost = slashRead && text.compare(q, w - q, L"://") != 0 &&
                           std::iswalnum(static_cast<wint_t>(dot)) &&
                           lower(w + 3) != L'w' && HostFollows(text, w + 3);
      if (!dotLost && (std::wcschr(L".,-", dot) == nullptr ||
                       !std::iswalnum(static_cast<wint_t>(text[w + 4]))))
        continue;
      if (dot != L'.' && text.find(L'.', w + 4) == std::wstring::npos) continue;
      const std::wstring scheme = text.substr(p, t + 3 - p).erase(1, t - p - 1) +
                                  text.substr(t + 3, q - t - 3) + L"://";
      if (dot == L'.' && vs == 0 && text.compare(p, w - p, scheme) == 0) return false;
      for (size_t k = w; k < w + 3; ++k)
        if (lower(k) == L'v') text[k] = text[k] == L'V' ? L'W' : L'w';
      if (dotLost) text.insert(w + 3, 1, L'.');
      else text.replace(w + 3, 1, L".");
      text.replace(p, w - p, scheme);
      return true;
    }
  }
  return false;
}

namespace {

// Whether `w` is the head of the e-mail address `next`, cut off where the reader lost an
// underscore or put a space before a dot; `before` holds the words already passed.
bool UnderscoreLost(const std::wstring& w, const std::wstring& next, const std::vector<std::wstring>& before) {
  auto small = [](wchar_t c) { return c >= L'a' && c <= L'z'; };
  if (w.size() < 2 || w.size() > 20 || !std::all_of(w.begin(), w.end(), small) || MailLabel(w)) return false;
  const size_t at = next.find(L'@');
  const size_t head = next[0] == L'.' ? 1 : 0;
  if (at == std::wstring::npos || at <= head || !small(next[head]) || at + 1 >= next.size()) return false;
  const std::wstring host = next.substr(at + 1);
  if (host.find(L'.') == std::wstring::npos || host.find(L'@') != std::wstring::npos ||
      !std::all_of(next.begin(), next.begin() + static_cast<long>(at), AddressCharacter))
    return false;
  if (before.empty()) return true;
  // After a label: "E-mail", "Email:", "E.", "E", "@", or the mark or two a drawn envelope
  // was read as ("~").
  const std::wstring& label = before.back();
  if (label.empty()) return false;
  const wchar_t last = label.back();
  const bool marks = label.size() <= 2 && std::none_of(label.begin(), label.end(), [](wchar_t c) {
    return std::iswalnum(static_cast<wint_t>(c)) || IsHan(c);
  });
  return MailLabel(label) || last == L':' || last == L'.' || label == L"E" || label == L"e" || marks;
}

}  // namespace

std::wstring MendAddressWords(const std::wstring& text) {
  std::vector<std::wstring> words;
  for (size_t k = 0; k <= text.size();) {
    const size_t end = std::min(text.find(L' ', k), text.size());
    words.push_back(text.substr(k, end - k));
    k = end + 1;
  }
  auto domainLike = [](const std::wstring& w) {
    const size_t dot = w.find(L'.');
    return dot != std::wstring::npos && dot > 0 && dot + 1 < w.size() &&
           std::all_of(w.begin(), w.end(), AddressCharacter);
  };
  auto smallLetters = [](const std::wstring& w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; });
  };
  // A space read before a dot of a host ("name@example .net", "www.example .com"): the part
  // from the dot on joins the host.
  for (size_t k = 0; k + 1 < words.size();) {
    const std::wstring& w = words[k];
    const std::wstring& next = words[k + 1];
    const size_t at = w.find(L'@');
    const bool host = (at != std::wstring::npos && at > 0 && at + 1 < w.size()) || WebHost(w);
    if (host && next.size() >= 3 && next[0] == L'.' && smallLetters(next.substr(1, 2)) &&
        std::all_of(next.begin(), next.end(), AddressCharacter)) {
      words[k] += next;
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      continue;
    }
    ++k;
  }
  // An at sign read as a word of its own ("carmen vazquez @ parkwayrasmussen."), the host maybe
  // cut after its dots or hyphens ("jiarui @ huitong- tech. com"): the words join.
  for (size_t k = 0; k + 2 < words.size(); ++k) {
    const std::wstring& name = words[k];
    if (words[k + 1] != L"@" || name.empty() || !std::iswalnum(static_cast<wint_t>(name.back())) ||
        !std::all_of(name.begin(), name.end(), AddressCharacter))
      continue;
    std::wstring joined = name + L"@";
    size_t next = k + 2;
    while (next < words.size() && !words[next].empty() && std::iswalnum(static_cast<wint_t>(words[next][0])) &&
           std::all_of(words[next].begin(), words[next].end(), AddressCharacter) &&
           (next == k + 2 || joined.back() == L'.' || joined.back() == L'-'))
      joined += words[next++];
    if (next == k + 2 || joined.find(L'.', name.size() + 1) == std::wstring::npos) continue;
    words[k] = joined;
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(k) + 1, words.begin() + static_cast<std::ptrdiff_t>(next));
  }
  // A web address read without any dot at the end of the line: "www example co uk".
  const size_t lastWords = words.size();
  for (size_t k = 0; k + 2 < lastWords; ++k) {
    const std::wstring& host = words[k + 1];
    const bool tail = lastWords - k - 2 <= 2 &&
                      std::all_of(words.begin() + static_cast<std::ptrdiff_t>(k) + 2, words.end(),
                                  [&](const std::wstring& w) { return w.size() >= 2 && w.size() <= 3 && smallLetters(w); });
    if ((words[k] == L"www" || words[k] == L"WWW") && host.size() >= 2 && tail &&
        std::all_of(host.begin(), host.end(), [](wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) || c == L'-'; })) {
      std::wstring joined = L"www";
      for (size_t j = k + 1; j < lastWords; ++j) joined += L"." + words[j];
      words.resize(k);
      words.push_back(joined);
      break;
    }
  }
  std::vector<std::wstring> out;
  for (size_t k = 0; k < words.size(); ++k) {
    std::wstring w = words[k];
    // "www," or "vww" misread for the "www." of a web address that follows.
    const bool wLetters = w.size() >= 3 && w.size() <= 5 &&
                          std::all_of(w.begin(), w.end() - (w.back() == L',' || w.back() == L'.'),
                                      [](wchar_t c) { return c == L'w' || c == L'W' || c == L'v' || c == L'V'; });
    const size_t wEnd = (w.back() == L',' || w.back() == L'.') ? w.size() - 1 : w.size();
    if (wLetters && wEnd >= 3 && k + 1 < words.size() && domainLike(words[k + 1])) {
      out.push_back(L"www." + words[k + 1]);
      ++k;
      continue;
    }
    // The web label's letter glued to the address: "W.www.example.com", "W:www.example.com".
    if (w.size() > 6 && (w[0] == L'W' || w[0] == L'w') && std::wcschr(L".:", w[1]) != nullptr &&
        StartsWithWww(w.substr(2)) && domainLike(w.substr(6)))
      w.erase(0, 2);
    // A stray mark or label letter before the scheme: "1.http://www.", "W:https://".
    const size_t http = w.find(L"http");
    if (http >= 1 && http <= 2 && http != std::wstring::npos && w.find(L"www", http) != std::wstring::npos &&
        !std::iswalpha(static_cast<wint_t>(w[http - 1])) &&
        (http == 1 || !std::iswalpha(static_cast<wint_t>(w[0])) || w[0] == L'W' || w[0] == L'w'))
      w.erase(0, http);
    // "hups:" read for "https:".
    if (w.size() > 9 && w.compare(0, 5, L"hups:") == 0 && w.find(L"www", 5) != std::wstring::npos)
      w.replace(0, 4, L"https");
    // A "://" misread before the www: "https:/Mwww.", "http;IIwww.", "https-/www-".
    MendWebScheme(w);
    // The same joined to its host: "www,example.com", "vww.example.com".
    const size_t cut = w.find_first_of(L".,");
    if (cut >= 3 && cut <= 5 && cut != std::wstring::npos && cut + 1 < w.size() &&
        std::all_of(w.begin(), w.begin() + static_cast<long>(cut),
                    [](wchar_t c) { return c == L'w' || c == L'W' || c == L'v' || c == L'V'; }) &&
        domainLike(w.substr(cut + 1)))
      w = L"www." + w.substr(cut + 1);
    // The underscore of the name part read as a space ("E-mail ian lindqvist@example.com"), or a
    // space read before one of its dots ("helen .hendricks@example.com"): a word of small letters
    // right before the address, at the line's head or after a label, belongs to it.
    if (k + 1 < words.size() && UnderscoreLost(w, words[k + 1], out)) {
      const std::wstring& next = words[k + 1];
      words[k + 1] = w + (next[0] == L'.' ? L"" : L"_") + next;
      continue;
    }
    // A space on either side of the '@': "name@ example.com", "name @example.com".
    if (k + 1 < words.size() && !w.empty() && std::all_of(w.begin(), w.end(), [](wchar_t c) { return AddressCharacter(c) || c == L'@'; })) {
      const std::wstring& next = words[k + 1];
      const bool atEnds = w.back() == L'@' && w.size() > 1 && domainLike(next);
      const bool atStarts = next.size() > 1 && next[0] == L'@' && w.find(L'@') == std::wstring::npos &&
                            domainLike(next.substr(1));
      // A space read at an underscore of the name part: "amelia _obrien@example.com"; or before
      // a dot of it after a word in small letters (no label): "graham .blackwood@example.com".
      const size_t nextAt = next.find(L'@');
      const bool lowerWord = std::none_of(w.begin(), w.end(), [](wchar_t c) { return std::iswupper(static_cast<wint_t>(c)); });
      const bool underscore = w.find(L'@') == std::wstring::npos && nextAt != std::wstring::npos &&
                              nextAt > 1 &&
                              (next[0] == L'_' || w.back() == L'_' || (next[0] == L'.' && lowerWord)) &&
                              domainLike(next.substr(nextAt + 1));
      if (atEnds || atStarts || underscore) {
        words[k + 1] = w + next;
        continue;
      }
    }
    // An '@' read as a Latin-1 letter with a ring or a tilde ("serviceðexample.com",
    // "infoõexample.cn"): the one such letter of a word without an '@', between letters or
    // digits and before a host with a dot.
    if (w.find(L'@') == std::wstring::npos) {
      const size_t sign = w.find_first_of(L"\u00F0\u00F5\u00F2\u00F3\u00F4\u00F6\u00E0\u00E3\u00E5");
      if (sign != std::wstring::npos && sign > 0 && sign + 1 < w.size() &&
          w.find_first_of(L"\u00F0\u00F5\u00F2\u00F3\u00F4\u00F6\u00E0\u00E3\u00E5", sign + 1) == std::wstring::npos &&
          std::iswalnum(static_cast<wint_t>(w[sign - 1])) && domainLike(w.substr(sign + 1)) &&
          std::all_of(w.begin(), w.begin() + static_cast<long>(sign), AddressCharacter))
        w[sign] = L'@';
    }
    // A dot of an e-mail host read as a comma ("name@example,net"): a comma between two small
    // letters or digits after the word's one '@', its name part all address characters.
    const size_t at = w.find(L'@');
    if (at != std::wstring::npos && at > 0 && w.find(L'@', at + 1) == std::wstring::npos &&
        std::all_of(w.begin(), w.begin() + static_cast<long>(at), AddressCharacter)) {
      auto smallOrDigit = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'); };
      for (size_t p = at + 2; p + 1 < w.size(); ++p)
        if (w[p] == L',' && smallOrDigit(w[p - 1]) && smallOrDigit(w[p + 1])) w[p] = L'.';
    }
    // A web or e-mail host without a dot before its last part: "example com" after "@" or
    // "www." is "example.com".
    const size_t www = w.find(L"://www.");
    const bool hostWithoutDot = (at != std::wstring::npos && w.find(L'.', at) == std::wstring::npos &&
                                 at + 1 < w.size()) ||
                                (WebHost(w) && w.find(L'.', 4) == std::wstring::npos) ||
                                (at == std::wstring::npos && www != std::wstring::npos &&
                                 www + 7 < w.size() && w.find(L'.', www + 7) == std::wstring::npos);
    // The last parts may be two, their own dot read ("example com.sg").
    auto lastParts = [](const std::wstring& tail) {
      const size_t dot = tail.find(L'.');
      const std::wstring first = tail.substr(0, dot);
      const std::wstring second = dot == std::wstring::npos ? std::wstring() : tail.substr(dot + 1);
      auto part = [](const std::wstring& p) {
        return p.size() >= 2 && p.size() <= 4 && IsLetters(p, 0, p.size()) &&
               std::all_of(p.begin(), p.end(), [](wchar_t c) { return std::iswlower(static_cast<wint_t>(c)); });
      };
      return part(first) && (dot == std::wstring::npos || (second.size() == 2 && part(second)));
    };
    // Or they lost that dot too: "example comau" is "example.com.au".
    auto gluedParts = [](const std::wstring& tail) {
      if (tail.size() != 5 || !std::all_of(tail.begin(), tail.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; }))
        return std::wstring();
      const std::wstring head = tail.substr(0, 3);
      for (const wchar_t* generic : {L"com", L"net", L"org", L"edu", L"gov"})
        if (head == generic) return head + L"." + tail.substr(3);
      return std::wstring();
    };
    if (hostWithoutDot && k + 1 < words.size() &&
        (lastParts(words[k + 1]) || !gluedParts(words[k + 1]).empty())) {
      const std::wstring glued = gluedParts(words[k + 1]);
      std::wstring whole = w + L"." + (glued.empty() ? words[k + 1] : glued);
      MendWebScheme(whole);
      out.push_back(whole);
      ++k;
      continue;
    }
    // A Chinese host's last part read as "en" or "cen": "example.com.en" is "example.com.cn".
    if (at != std::wstring::npos || StartsWithWww(w) || w.find(L"://www.") != std::wstring::npos) {
      for (const wchar_t* end : {L".com.en", L".com.cen", L".net.en", L".net.cen", L".org.en", L".org.cen"}) {
        const size_t n = std::wcslen(end);
        if (w.size() > n + 1 && w.compare(w.size() - n, n, end) == 0) {
          w.replace(w.size() - n + 5, std::wstring::npos, L"cn");
          break;
        }
      }
    }
    out.push_back(MendMailDigits(w));
  }
  // A dot read after an address at the end of the line.
  if (!out.empty() && out.back().size() > 5 && out.back().back() == L'.') {
    const std::wstring& last = out.back();
    if (StartsWithWww(last) || last.find(L'@') != std::wstring::npos) out.back().pop_back();
  }
  std::wstring joined;
  for (size_t k = 0; k < out.size(); ++k) joined += (k ? L" " : L"") + out[k];
  return joined;
}

int CloseSpacesInAddresses(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    std::wstring& t = page.Block(i).text;
    if (t.find(L". ") != std::wstring::npos) t = CloseSpacesAfterDots(t);
    t = MendAddressWords(t);
  }
  CompleteMailHostsFromWeb(page);
  MendWebLinesByMailHost(page);
  return 1;
}

int RemoveTinyBlocks(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount();) {
    CTextBlock& b = page.Block(i);
    b.text = TrimWhite(b.text);
    if (b.digits + b.others + b.letters < 3 || b.text.size() <= 2) {
      page.RemoveBlock(&b);
      continue;
    }
    ++i;
  }
  return 1;
}

int ApplyRulesToUndecided(CRecogPage& page) {
  page.UpdateAllMetrics();  // the rules weigh the blocks' counts
  for (size_t i = 0; i < page.BlockCount(); ++i)
    if (!page.Block(i).decided) page.rules.ApplyAllRules(page.Block(i));
  return 1;
}

int ClassifyByLeftLabel(CRecogPage& page, int label, int field) {
  const bool passOverDecided = field == kFax;
  auto decide = [](CTextBlock& b, int c) {
    const bool change = !b.decided || b.classId != c;
    DecideAs(b, c);
    return change;
  };
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<CTextBlock*> list;
    page.UndecidedBlocks(list);
    for (CTextBlock* b : list) {
      if (passOverDecided && b->decided) continue;
      CTextBlock* l = b->leftNeighbour;
      if (l && (l->classId == label || l->classId == field || Score(page, *l, label) > 0) &&
          Score(page, *b, field) > 0) {
        changed |= decide(*b, field);
        if (!l->decided && Score(page, *l, label) > 0) changed |= decide(*l, label);
      }
      CTextBlock* r = b->rightNeighbour;
      if (r && r->classId == label) {
        const bool closerLeft = l && HorizontalGap(*b, *l) < HorizontalGap(*b, *r);
        if (!closerLeft && Score(page, *b, field) > 1) changed |= decide(*b, field);
      }
    }
  }
  return 1;
}

int ClassifyLeftLabelled(CRecogPage& page, const CRuleSet& scorer, const LabelPair& pair,
                         bool labelSuffices) {
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<CTextBlock*> list;
    page.UndecidedBlocks(list);
    for (CTextBlock* b : list) {
      CTextBlock* l = b->leftNeighbour;
      if (!l || b->decided || (l->classId != pair.label && l->classId != pair.field)) continue;
      if (labelSuffices && l->classId == pair.label) {
        DecideAs(*b, pair.field);
        changed = true;
      } else if (scorer.KeywordScore(*b, pair.field) > 0) {
        DecideAs(*b, pair.field);
        if (!l->decided && scorer.KeywordScore(*l, pair.label) > 0) DecideAs(*l, pair.label);
        changed = true;
      }
    }
  }
  return 1;
}

int ClassifyEmailByLabel(CRecogPage& page) {
  return ClassifyLeftLabelled(page, page.rules, LabelPair{kEmailLabel, kEmail}, true);
}

int ClassifyWebByLabel(CRecogPage& page) {
  return ClassifyLeftLabelled(page, page.rules, LabelPair{kHomePageLabel, kHomePage}, false);
}

int FindRepeatedCompany(CRecogPage& page) {
  std::vector<CTextBlock*> list;
  page.UndecidedBlocks(list);
  for (CTextBlock* b : list) {
    if (b->text.empty() || Score(page, *b, kCompany) <= 0) continue;
    const int length = static_cast<int>(b->text.size());
    int near = 0, same = 0;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      CTextBlock& o = page.Block(i);
      if (&o == b) continue;
      const int s = Similarity(b->text, o.text) * 100 / length;
      if (s == 100 && o.decided && o.classId == kCompany) {
        near += 3;
        same += 3;
        break;
      }
      if (s > 84) ++near;
      if (s == 100) ++same;
    }
    if (near > 2 || same > 1) DecideAs(*b, kCompany);
  }
  return 1;
}

namespace {

bool HoldsNetAddress(const std::wstring& text) {
  const std::wstring t = Lower(text);
  return t.find(L'@') != std::wstring::npos || t.find(L"http") != std::wstring::npos ||
         t.find(L"www") != std::wstring::npos;
}

}  // namespace

int GrowClass(CRecogPage& page, int classId, bool horizontalOnly) {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      CTextBlock& p = page.Block(i);
      if (!p.decided || p.classId != classId) continue;
      struct Side {
        CTextBlock* n;
        bool vertical;
      };
      std::vector<Side> sides = {{p.leftNeighbour, false}, {p.rightNeighbour, false}};
      if (!horizontalOnly) {
        sides.push_back({p.upperNeighbour, true});
        sides.push_back({p.lowerNeighbour, true});
      }
      for (const Side& s : sides) {
        CTextBlock* n = s.n;
        if (!n || n->decided) continue;
        if (!(Score(page, *n, classId) > 0 || (n->letters > 4 && n->words > 1))) continue;
        // A web or e-mail address (even misread past its rules) is a field of its own.
        if (classId != kEmail && classId != kHomePage && HoldsNetAddress(n->text)) continue;
        const float factor = s.vertical ? page.rules.HeightFactor(classId)
                                        : page.rules.WidthFactor(classId);
        if (static_cast<double>(factor) * p.lineHeight > GapSum(p, *n) &&
            std::abs(p.lineHeight - n->lineHeight) < p.lineHeight / 3) {
          DecideAs(*n, classId);
          changed = true;
        }
      }
    }
  }
  return 1;
}

namespace {

// A company name that holds its legal form ("Ltd", "GmbH", "Corp.") is complete: the line
// under it is another field (a slogan, a division), not the rest of the name.
constexpr int kLegalFormScore = 3;

// So is a Chinese one that ends with its legal form (…公司, …集团) over a line that is a
// company name of its own (a group over its subsidiary), not the rest of a legal form broken
// onto the next line (…集团 over 有限公司).
bool EndsCompanyAbove(CRecogPage& page, CTextBlock& upper, const CTextBlock& lower) {
  if (upper.classId != kCompany) return false;
  if (Score(page, upper, kCompany) >= kLegalFormScore) return true;
  const std::wstring below = TrimWhite(lower.text);
  return EndsWithChineseLegalForm(upper.text) && below.size() >= 4 && IsHan(below.front()) &&
         !below.starts_with(L"\u6709\u9650") && !below.starts_with(L"\u80a1\u4efd") &&
         !below.starts_with(L"\u8d23\u4efb") && !below.starts_with(L"\u96c6\u56e2");  // 有限 股份 责任 集团
}

// The script most of a text's letters are in: 1 Han, 2 Latin, 0 neither (or too few letters).
int MainScript(const std::wstring& text) {
  int han = 0, latin = 0;
  for (wchar_t c : text) {
    if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)) ++han;
    else if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= 0xC0 && c <= 0x24F)) ++latin;
  }
  if (han >= 2 && han * 2 > latin) return 1;
  if (latin >= 3 && han == 0) return 2;
  return 0;
}

// Lines of one field class in two scripts are the two forms of a two-language card (the
// Chinese address and the English one), not one field.
bool OtherScripts(const CTextBlock& a, const CTextBlock& b) {
  const int sa = MainScript(a.text), sb = MainScript(b.text);
  return sa != 0 && sb != 0 && sa != sb;
}

}  // namespace

int MergeSameClass(CRecogPage& page, int classId, bool horizontalOnly) {
  for (int sweep = 0; sweep < (horizontalOnly ? 1 : 2); ++sweep) {
    const bool vertical = sweep == 1;
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t i = 0; i < page.BlockCount(); ++i) {
        CTextBlock& p = page.Block(i);
        if (!p.decided || p.classId != classId) continue;
        for (CTextBlock* n : vertical ? std::vector<CTextBlock*>{p.upperNeighbour, p.lowerNeighbour}
                                      : std::vector<CTextBlock*>{p.leftNeighbour, p.rightNeighbour}) {
          if (!n || n == &p || !n->decided || n->classId != classId) continue;
          const float factor = vertical ? page.rules.HeightFactor(classId)
                                        : page.rules.WidthFactor(classId);
          if (GapSum(p, *n) < static_cast<int>(factor * static_cast<float>(p.lineHeight))) {
            // A line in much smaller or larger type is another field (a slogan under the
            // company, a department under the title).
            if (3 * std::abs(p.lineHeight - n->lineHeight) > std::max(p.lineHeight, n->lineHeight))
              continue;
            if (vertical && (n == p.lowerNeighbour ? EndsCompanyAbove(page, p, *n) : EndsCompanyAbove(page, *n, p)))
              continue;
            if (OtherScripts(p, *n)) continue;
            // The same text twice (a company printed at the head and the foot) is one field.
            if (TrimWhite(p.text) == TrimWhite(n->text)) {
              if (!page.RemoveBlock(n)) return 0;
              changed = true;
              break;
            }
            if (!p.Merge(*n, 0)) continue;
            if (!page.RemoveBlock(n)) return 0;
            changed = true;
            break;
          }
        }
        if (changed) break;
      }
    }
  }
  return 1;
}

int LabelPasses(CRecogPage& page) {
  page.LinkNeighbours();
  ClassifyRightOfLabels(page);
  ClassifyByLeftLabel(page, kFaxLabel, kFax);
  ClassifyByLeftLabel(page, kMobileLabel, kMobile);
  ClassifyByLeftLabel(page, kTelephoneLabel, kTelephone);
  ClassifyEmailByLabel(page);
  ClassifyWebByLabel(page);
  FindRepeatedCompany(page);
  GrowClass(page, kCompany, true);
  GrowClass(page, kTitle, true);
  GrowClass(page, kDepartment, true);
  GrowClass(page, kAddress, false);
  return 1;
}

// ---------------------------------------------------------------------------------------

int DropSingleCharacters(CRecogPage& page) {
  std::vector<CTextBlock*> phones;
  page.BlocksOfClass(kTelephone, phones);
  if (phones.empty() || phones.front()->lineHeight / 3 <= 1) return 1;
  for (size_t i = 0; i < page.BlockCount();) {
    if (page.Block(i).text.size() < 2) {
      page.RemoveBlock(&page.Block(i));
      continue;
    }
    ++i;
  }
  return 1;
}

namespace {
bool NameLike(CRecogPage& page, CTextBlock& b) {
  return Score(page, b, kName) > 0 || (b.digits < 2 && b.words < 5 && b.punctuation < 6);
}
bool IsAwayFromDecided(const CTextBlock& b) {
  for (const CTextBlock* n : {b.leftNeighbour, b.rightNeighbour})
    if (n && n->decided && HorizontalGap(b, *n) < 3 * b.lineHeight) return false;
  return true;
}
CTextBlock* FirstDecidedOfClass(CRecogPage& page, int classId) {
  std::vector<CTextBlock*> list;
  page.BlocksOfClass(classId, list);
  return list.empty() ? nullptr : list.front();
}
}  // namespace

int NameNearTitle(CRecogPage& page) {
  CTextBlock* t = FirstDecidedOfClass(page, kTitle);
  if (!t) return 0;
  CTextBlock* u = t->upperNeighbour;
  if (u && !u->decided && GapSum(*u, *t) < 2 * u->lineHeight && NameLike(page, *u)) {
    DecideAs(*u, kName);
    return 1;
  }
  CTextBlock* best = nullptr;
  int bestSum = 2000;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (b.decided) continue;
    const int s = GapSum(b, *t);
    if (s < bestSum) best = &b, bestSum = s;
  }
  if (best && bestSum < 2 * best->lineHeight && NameLike(page, *best)) DecideAs(*best, kName);
  return 1;
}

int NameFromEmail(CRecogPage& page) {
  CTextBlock* mail = FirstDecidedOfClass(page, kEmail);
  CTextBlock* remembered = nullptr;
  std::vector<CTextBlock*> list;
  page.UndecidedBlocks(list);
  // The dot after an initial ("S. C. FAIRBANKS") is part of the name, not punctuation.
  auto initials = [](const std::wstring& t) {
    int n = 0;
    for (size_t k = 1; k < t.size(); ++k)
      if (t[k] == L'.' && std::iswupper(static_cast<wint_t>(t[k - 1])) && (k == 1 || t[k - 2] == L' '))
        ++n;
    return n;
  };
  for (CTextBlock* b : list) {
    if (b->text.empty() || b->words < 1 || b->words > 3 ||
        b->punctuation - initials(b->text) > 1 || b->digits > 0)
      continue;
    if (mail && Similarity(b->text, mail->text) * 100 / static_cast<int>(b->text.size()) >= 90) {
      DecideAs(*b, kName);
      break;
    }
    if (!remembered || b->lineHeight > remembered->lineHeight) remembered = b;
  }
  if (remembered) DecideAs(*remembered, kName);
  return 1;
}

int CompanyFromContacts(CRecogPage& page) {
  CTextBlock* remembered = nullptr;
  std::vector<CTextBlock*> list;
  page.UndecidedBlocks(list);
  bool done = false;
  for (CTextBlock* b : list) {
    if (b->text.empty() || b->digits > 0 || !IsAwayFromDecided(*b)) continue;
    for (int c : {kEmail, kHomePage}) {
      CTextBlock* o = page.FirstOfClass(c);
      if (!o || o == b) continue;
      if (Similarity(b->text, o->text) * 100 / static_cast<int>(b->text.size()) > 89) {
        DecideAs(*b, kCompany);
        done = true;
        break;
      }
    }
    if (done) break;
    if (b->text.size() > 5 && (!remembered || b->lineHeight > remembered->lineHeight))
      remembered = b;
  }
  if (remembered) DecideAs(*remembered, kCompany);
  return 1;
}

int ExtendCompanyBySimilarity(CRecogPage& page) {
  std::vector<CTextBlock*> list, companies;
  page.UndecidedBlocks(list);
  page.BlocksOfClass(kCompany, companies);
  for (CTextBlock* b : list) {
    if (b->digits > 0) continue;
    for (CTextBlock* s : companies) {
      if (s == b) continue;
      const int m = static_cast<int>(std::min(b->text.size(), s->text.size()));
      if (m > 0 && Similarity(b->text, s->text) * 100 / m >= 90) {
        DecideAs(*b, kCompany);
        break;
      }
    }
  }
  return 1;
}

int MergeNameCompanyFragments(CRecogPage& page) {
  for (int c : {kName, kCompany}) {
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t i = 0; i < page.BlockCount() && !changed; ++i) {
        CTextBlock& p = page.Block(i);
        if (!p.decided || p.classId != c) continue;
        for (int side = 0; side < 4 && !changed; ++side) {
          CTextBlock* n = side == 0   ? p.leftNeighbour
                          : side == 1 ? p.rightNeighbour
                          : side == 2 ? p.upperNeighbour
                                      : p.lowerNeighbour;
          if (!n || n->decided) continue;
          if (side >= 2 && p.classId != kCompany && n->classId != kCompany) continue;
          if ((side == 3 && EndsCompanyAbove(page, p, *n)) ||
              (side == 2 && (Score(page, *n, kCompany) >= kLegalFormScore ||
                             (p.classId == kCompany && EndsWithChineseLegalForm(n->text) &&
                              EndsWithChineseLegalForm(p.text)))))
            continue;
          // Lines above and below join only in the same type size (a slogan under the company
          // is set smaller); the line boxes carry a margin, so the difference is small.
          if (GapSum(p, *n) < 2 * p.lineHeight &&
              std::abs(p.lineHeight - n->lineHeight) < p.lineHeight / (side >= 2 ? 6 : 4)) {
            if (!p.Merge(*n, 0) || !page.RemoveBlock(n)) {
              if (side == 3) return 0;
              continue;
            }
            changed = true;
          }
        }
      }
    }
  }
  return 1;
}

int AddressByKeyword(CRecogPage& page) {
  std::vector<CTextBlock*> list;
  page.UndecidedBlocks(list);
  for (CTextBlock* b : list)
    if (Score(page, *b, kAddress) > 0) DecideAs(*b, kAddress);
  GrowClass(page, kAddress, false);
  return 1;
}

namespace {

// Where an address begins after the label in front of it; 0 when there is none.
size_t AddressLabelEnd(const std::wstring& t) {
  auto space = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
  auto colon = [](wchar_t c) { return c == L':' || c == 0xFF1A; };
  size_t k = 0;
  while (k < t.size() && space(t[k])) ++k;
  // The letter A, with a dot or a colon or set apart, before a number, a capital or Chinese.
  if (k < t.size() && t[k] == L'A') {
    // Glued to the Chinese text it labels, unless it names a block or a building ("A座").
    if (k + 1 < t.size() && IsHan(t[k + 1]) &&
        std::wstring(L"\u5ea7\u680b\u5e62\u697c\u533a\u53f7").find(t[k + 1]) == std::wstring::npos)
      return k + 1;
    size_t e = k + 1;
    const bool mark = e < t.size() && (t[e] == L'.' || colon(t[e]));
    if (mark) ++e;
    size_t s = e;
    while (s < t.size() && space(t[s])) ++s;
    if ((mark || s > e) && s < t.size() &&
        (std::iswdigit(static_cast<wint_t>(t[s])) || std::iswupper(static_cast<wint_t>(t[s])) ||
         IsHan(t[s])))
      return s;
  }
  // The word itself, with a dot, a colon or a space after it ("Add.", "Address ").
  size_t after = k;
  while (after < t.size() && std::iswalpha(static_cast<wint_t>(t[after]))) ++after;
  const std::wstring label = Lower(t.substr(k, after - k));
  if ((label == L"add" || label == L"addr" || label == L"adr" || label == L"address") &&
      after < t.size() && (t[after] == L'.' || colon(t[after]) || space(t[after]))) {
    size_t s = after;
    while (s < t.size() && (t[s] == L'.' || colon(t[s]) || space(t[s]))) ++s;
    if (s < t.size() && (std::iswalnum(static_cast<wint_t>(t[s])) || IsHan(t[s]))) return s;
  }
  // A word of at most seven letters before a colon at the head ("Add:", "Adr.:", "地址：").
  size_t c = k;
  while (c < t.size() && c < k + 9 && !colon(t[c])) ++c;
  if (c < t.size() && colon(t[c])) {
    size_t end = c;
    while (end > k && (space(t[end - 1]) || t[end - 1] == L'.')) --end;
    bool word = end > k && end - k <= 7;
    for (size_t w = k; w < end && word; ++w)
      word = !space(t[w]) && !std::iswdigit(static_cast<wint_t>(t[w]));
    size_t s = c + 1;
    while (s < t.size() && space(t[s])) ++s;
    if (word && s < t.size()) return s;
  }
  return 0;
}

}  // namespace

std::wstring TakeAddressLabelAndPostCode(std::wstring& text) {
  if (const size_t start = AddressLabelEnd(text)) text.erase(0, start);
  std::wstring code;
  static const PatternRef labelled = PatternRef::Get(
      L"\\s*[(\uff08]?\\s*\u90ae\\s*(?:\u7f16|\u653f\\s*\u7f16\\s*\u7801)\\s*[:\uff1a]?\\s*(\\d{6})\\s*[)\uff09]?",
      RegexCase::kSensitive);
  GroupSpan g;
  if (labelled.SearchGroup(text, &g) == SearchOutcome::kFound && g.matched) {
    code = text.substr(static_cast<size_t>(g.start), static_cast<size_t>(g.length));
    std::wstring out;
    if (labelled.Replace(text, L"", &out) == SearchOutcome::kFound) text = TrimWhite(out);
    return code;
  }
  // Six digits at the end, after a Chinese character, of a text of Chinese characters.
  size_t end = text.size();
  while (end > 0 && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
  if (end < 6) return code;
  size_t begin = end;
  while (begin > 0 && std::iswdigit(static_cast<wint_t>(text[begin - 1]))) --begin;
  size_t before = begin;
  while (before > 0 && std::iswspace(static_cast<wint_t>(text[before - 1]))) --before;
  const auto han = std::count_if(text.begin(), text.end(), IsHan);
  if (end - begin == 6 && before > 0 && IsHan(text[before - 1]) && han >= 4) {
    code = text.substr(begin, 6);
    text = TrimWhite(text.substr(0, before));
  }
  return code;
}

namespace {

// The next line under block i: the nearest block below it whose column overlaps its own, at most
// a line height under its foot, in type of about its size; nullptr when there is none. The
// neighbour links miss it when the lines' edges are far apart (a label cut off the upper line).
CTextBlock* LineUnder(CRecogPage& page, size_t i) {
  const CTextBlock& a = page.Block(i);
  CTextBlock* best = nullptr;
  for (size_t k = 0; k < page.BlockCount(); ++k) {
    CTextBlock& c = page.Block(k);
    if (k == i || c.centreY <= a.centreY || std::min(a.right, c.right) <= std::max(a.left, c.left))
      continue;
    if (!best || c.top < best->top) best = &c;
  }
  if (!best) return nullptr;
  const int h = std::max(a.lineHeight, best->lineHeight);
  if (best->top - a.bottom > h || 3 * std::abs(a.lineHeight - best->lineHeight) > h) return nullptr;
  return best;
}

}  // namespace

int AddressTakesLinesUnder(CRecogPage& page) {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      const CTextBlock& a = page.Block(i);
      if (!a.decided || a.classId != kAddress) continue;
      CTextBlock* u = LineUnder(page, i);
      if (!u || u->decided || HoldsNetAddress(u->text) || u->digits >= 9 ||
          u->digitRunWeight >= kDigitRunWeightOfNumber)
        continue;
      // The address's own keywords, or words with a number among them (a slogan has none), or
      // in the address's own script: Chinese with a number (the rest of a wrapped line,
      // "金融中心1719室"), Latin words parted by a comma (a city and its country).
      const int script = MainScript(a.text);
      const bool chineseTail = script == 1 && u->digits > 0 && MainScript(u->text) != 2 &&
                               std::any_of(u->text.begin(), u->text.end(), IsHan);
      const bool placeAndCountry = script == 2 && MainScript(u->text) == 2 && u->words > 1 &&
                                   u->words <= 4 && u->text.find(L',') != std::wstring::npos;
      if (Score(page, *u, kAddress) > 0 || (u->letters > 4 && u->words > 1 && u->digits > 0) ||
          chineseTail || placeAndCountry) {
        DecideAs(*u, kAddress);
        changed = true;
      }
    }
  }
  return 1;
}

int JoinAddressLines(CRecogPage& page) {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < page.BlockCount() && !changed; ++i) {
      CTextBlock& a = page.Block(i);
      if (!a.decided || a.classId != kAddress) continue;
      CTextBlock* b = LineUnder(page, i);
      if (!b || !b->decided || b->classId != kAddress || OtherScripts(a, *b)) continue;
      const std::wstring text = a.text + L" \n" + b->text;
      if (!a.Merge(*b, 1)) continue;
      a.text = text;
      a.ClearCharacterBoxes();
      if (!page.RemoveBlock(b)) return 0;
      changed = true;
    }
  }
  return 1;
}

std::wstring CloseChineseAddressSpaces(const std::wstring& text) {
  std::wstring out;
  for (size_t k = 0; k < text.size();) {
    if (!std::iswspace(static_cast<wint_t>(text[k]))) {
      out += text[k++];
      continue;
    }
    size_t e = k;
    while (e < text.size() && std::iswspace(static_cast<wint_t>(text[e]))) ++e;
    const bool han = (!out.empty() && IsHan(out.back())) || (e < text.size() && IsHan(text[e]));
    if (!han) out.append(text, k, e - k);
    k = e;
  }
  return out;
}

int TidyAddresses(CRecogPage& page) {
  const size_t n = page.BlockCount();
  for (size_t i = 0; i < n; ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided || b.classId != kAddress) continue;
    std::wstring text = CloseChineseAddressSpaces(b.text);
    const std::wstring code = TakeAddressLabelAndPostCode(text);
    if (text == b.text || text.empty()) continue;
    b.text = text;
    b.ClearCharacterBoxes();
    b.UpdateMetrics();
    if (code.empty()) continue;
    CTextBlock* post = page.AppendBlock();
    post->CopyGeometry(page.Block(i));
    post->text = code;
    DecideAs(*post, kPostCode);
    post->UpdateMetrics();
  }
  return 1;
}

int ExtendAddress(CRecogPage& page) {
  for (bool changed = true; changed;) {
    changed = false;
    CTextBlock* a = page.FirstOfClass(kAddress);
    if (!a) return 1;
    for (CTextBlock* n : {a->upperNeighbour, a->leftNeighbour, a->rightNeighbour,
                          a->lowerNeighbour}) {
      if (!n || n->decided) continue;
      if (!(Score(page, *n, kAddress) > 0 || n->words > 1) || n->letters <= 1 || n->digits >= 9)
        continue;
      if (GapSum(*a, *n) < 3 * a->lineHeight &&
          std::abs(a->lineHeight - n->lineHeight) < a->lineHeight / 3) {
        DecideAs(*n, kAddress);
        changed = true;
      }
    }
  }
  return 1;
}

int RemoveNoise(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount();) {
    CTextBlock& b = page.Block(i);
    if (!b.decided) {
      b.text = TrimWhite(b.text);
      const int length = static_cast<int>(b.text.size());
      const bool keep = b.others + b.letters + b.digits > 4 && length > 4 &&
                        ScriptScore(b.text) > 18 &&
                        static_cast<double>(b.punctuation + b.digits) / length <= 0.3;
      if (!keep) {
        page.RemoveBlock(&b);
        continue;
      }
    }
    ++i;
  }
  return 1;
}

int CleanPhoneNumbers(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided || !IsNumberClass(b.classId)) continue;
    std::wstring& t = b.text;
    std::replace(t.begin(), t.end(), L'O', L'0');
    // A blurred 0 read small, as a degree sign or an ordinal o, after a digit ("+44 2\u00ba 8979").
    for (size_t k = 1; k < t.size(); ++k)
      if ((t[k] == 0xB0 || t[k] == 0xBA) && std::iswdigit(static_cast<wint_t>(t[k - 1]))) t[k] = L'0';
    while (!t.empty() && !std::iswdigit(static_cast<wint_t>(t.back()))) t.pop_back();
    size_t s = 0;
    while (s < t.size() && !std::iswdigit(static_cast<wint_t>(t[s])) && t[s] != L'(' && t[s] != L'+')
      ++s;
    t.erase(0, s);
  }
  return 1;
}

int MendLegalForms(CRecogPage& page) {
  auto bare = [](const std::wstring& w) {
    std::wstring out;
    for (wchar_t c : w)
      if (c != L'.' && c != L',') out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
  };
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    std::wstring& t = page.Block(i).text;
    for (size_t k = t.find(L"Lid"); k != std::wstring::npos; k = t.find(L"Lid", k + 3)) {
      const size_t end = k + 3;
      if (k < 2 || t[k - 1] != L' ' || (end < t.size() && std::iswalnum(static_cast<wint_t>(t[end]))))
        continue;
      const size_t before = t.rfind(L' ', k - 2);
      const std::wstring previous = bare(t.substr(before == std::wstring::npos ? 0 : before + 1,
                                                 k - 1 - (before == std::wstring::npos ? 0 : before + 1)));
      if (previous == L"co" || previous == L"pty" || previous == L"pte") t[k + 1] = L't';
    }
  }
  return 1;
}

int CleanMailAddresses(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided || b.classId != kEmail) continue;
    std::wstring t = TrimWhite(b.text);
    const size_t at = t.find(L'@');
    if (at == std::wstring::npos) continue;
    const size_t colon = t.find_first_of(L":\xFF1A");
    if (colon < at) t = TrimWhite(t.substr(colon + 1));
    else if (at > 2 && t[0] == L'E' && t[1] == L'.' && t[2] != L' ') t.erase(0, 2);
    b.text = t;
  }
  return 1;
}

int CleanWebAddresses(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided || b.classId != kHomePage) continue;
    const std::wstring t = TrimWhite(b.text);
    size_t colon = t.find_first_of(L":\xFF1A");
    if (colon == std::wstring::npos || colon == 0 || t.compare(colon + 1, 2, L"//") == 0) continue;
    const std::wstring head = TrimWhite(t.substr(0, colon));
    const std::wstring rest = TrimWhite(t.substr(colon + 1));
    const bool label = !head.empty() && head.size() <= 12 &&
                       std::all_of(head.begin(), head.end(), [](wchar_t c) {
                         return std::iswalpha(static_cast<wint_t>(c)) || IsHan(c) || c == L' ' || c == L'-';
                       });
    if (!label || rest.find(L'.') == std::wstring::npos) continue;
    b.text = rest;
    b.ClearCharacterBoxes();
    b.UpdateMetrics();
  }
  return 1;
}

namespace {

// The first separator standing between words of a title line ("Sales Manager | Asia",
// "Partner, Tax", "Head of Talent - Global Sales"): its position and length, or npos. A middle
// dot or bullet is often read as ':' or ';', or dropped by the text cleaning, which leaves two
// spaces where it stood.
std::pair<size_t, size_t> TitleSeparator(const std::wstring& t) {
  for (size_t k = 1; k + 1 < t.size(); ++k) {
    const wchar_t c = t[k];
    const bool spaced = t[k - 1] == L' ' && t[k + 1] == L' ';
    if ((spaced && (c == L'|' || c == 0xB7 || c == 0x2022 || c == L'-' || c == 0x2013 ||
                    c == L'/' || c == L':' || c == L';')) ||
        (c == L',' && t[k + 1] == L' ') || (c == L' ' && t[k - 1] != L' ' && t[k + 1] == L' '))
      return {k, 1};
  }
  return {std::wstring::npos, 0};
}

}  // namespace

int SplitTitleAndDepartment(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided || b.classId != kTitle) continue;
    const auto [at, length] = TitleSeparator(b.text);
    if (at == std::wstring::npos) continue;
    const std::wstring head = TrimWhite(b.text.substr(0, at));
    const std::wstring tail = TrimWhite(b.text.substr(at + length));
    auto letters = [](const std::wstring& w) {
      return std::count_if(w.begin(), w.end(), [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; });
    };
    if (letters(head) < 2 || letters(tail) < 2) continue;
    const SplitMatch m = MatchOf(kUndecidedClass, at, length);
    const size_t before = page.BlockCount();
    if (!page.CutBlock(i, m, PieceSpec{}, PieceSpec{})) continue;
    // CutBlock appends the head, then the tail; block i holds the separator.
    if (page.BlockCount() != before + 2) {
      DecideAs(page.Block(i), kTitle);
      continue;
    }
    for (size_t k = before; k < page.BlockCount(); ++k) {
      CTextBlock& piece = page.Block(k);
      piece.text = TrimWhite(piece.text);
      piece.UpdateMetrics();
      DecideAs(piece, k == before ? kTitle : kDepartment);
    }
    page.RemoveBlock(&page.Block(i));
    --i;
  }
  page.LinkNeighbours();
  return 1;
}

namespace {

// The undecided blocks from the top of the card down (a line's pieces cut off on the way are
// appended to the page, after the lines below them).
std::vector<CTextBlock*> UndecidedTopDown(CRecogPage& page) {
  std::vector<CTextBlock*> list;
  page.UndecidedBlocks(list);
  std::stable_sort(list.begin(), list.end(), [](const CTextBlock* a, const CTextBlock* b) { return a->top < b->top; });
  // Rows: a block and the one above it in the list share a row when each one's middle lies
  // within the other; left to right within a row.
  auto within = [](const CTextBlock* a, const CTextBlock* b) {
    const int32_t middle = (a->top + a->bottom) / 2;
    return middle >= b->top && middle < b->bottom;
  };
  std::vector<std::pair<size_t, CTextBlock*>> rows;
  size_t row = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    if (k > 0 && !(within(list[k], list[k - 1]) && within(list[k - 1], list[k]))) ++row;
    rows.emplace_back(row, list[k]);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->left < b.second->left;
  });
  for (size_t k = 0; k < rows.size(); ++k) list[k] = rows[k].second;
  return list;
}

}  // namespace

int FinalPass(CRecogPage& page) {
  DropSingleCharacters(page);
  for (int c : {kTelephone, kFax, kMobile}) {
    if (page.CountClass(c) != 0 || page.CountClass(kUndecidedClass) == 0) continue;
    const std::vector<CTextBlock*> list = UndecidedTopDown(page);
    for (CTextBlock* b : list)
      if (Score(page, *b, c) > 1) {
        DecideAs(*b, c);
        break;
      }
  }
  {
    const std::vector<CTextBlock*> list = UndecidedTopDown(page);
    for (CTextBlock* b : list)
      if (Score(page, *b, kTelephone) >= (page.CountClass(kTelephone) > 0 ? 2 : 1))
        DecideAs(*b, kTelephone);
  }
  {
    // A further number without a label (its mark was a drawn symbol) is no noise: on a card
    // that gives a telephone number, the next one is most often the mobile; on one that gives
    // both, the fax.
    const std::vector<CTextBlock*> list = UndecidedTopDown(page);
    for (CTextBlock* b : list) {
      if (b->digits < 7 || b->letters > 2 || b->digitRunWeight < kDigitRunWeightOfNumber) continue;
      if (page.CountClass(kMobile) == 0)
        DecideAs(*b, kMobile);
      else if (page.CountClass(kTelephone) == 0 || page.CountClass(kFax) != 0)
        DecideAs(*b, kTelephone);
      else
        DecideAs(*b, kFax);
    }
  }
  if (page.CountClass(kName) == 0 && page.CountClass(kUndecidedClass) == 1) {
    std::vector<CTextBlock*> list;
    page.UndecidedBlocks(list);
    if (!list.empty() && Score(page, *list.front(), kName) > 0) DecideAs(*list.front(), kName);
  }
  if (page.CountClass(kCompany) == 0 && page.CountClass(kUndecidedClass) == 1) {
    std::vector<CTextBlock*> list;
    page.UndecidedBlocks(list);
    if (!list.empty() && list.front()->digits < 3 && list.front()->punctuation < 3)
      DecideAs(*list.front(), kCompany);
  }
  if (page.CountClass(kName) == 0) {
    NameNearTitle(page);
    if (page.CountClass(kName) == 0 && page.CountClass(kUndecidedClass) > 0) NameFromEmail(page);
  }
  if (page.CountClass(kCompany) == 0 && page.CountClass(kUndecidedClass) > 0)
    CompanyFromContacts(page);
  if (page.CountClass(kCompany) > 0 && page.CountClass(kUndecidedClass) > 0) {
    ExtendCompanyBySimilarity(page);
    if (page.CountClass(kCompany) > 0 && page.CountClass(kUndecidedClass) > 0)
      MergeNameCompanyFragments(page);
  }
  if (page.CountClass(kAddress) == 0 && page.CountClass(kUndecidedClass) > 0)
    AddressByKeyword(page);
  if (page.CountClass(kAddress) == 1) {
    CTextBlock* a = page.FirstOfClass(kAddress);
    if (a && a->text.size() < 20) ExtendAddress(page);
  }
  AddressTakesLinesUnder(page);
  SplitTitleAndDepartment(page);
  MergeSameClass(page, kUndecidedClass, false);
  RemoveNoise(page);
  CleanPhoneNumbers(page);
  CleanMailAddresses(page);
  CleanWebAddresses(page);
  RemoveTinyBlocks(page);
  MergeSameClass(page, kName, true);
  MergeSameClass(page, kCompany, false);
  MergeSameClass(page, kAddress, false);
  JoinAddressLines(page);
  MergeSameClass(page, kTitle, true);
  MergeSameClass(page, kDepartment, true);
  MergeSameClass(page, kTelephone, true);
  MergeSameClass(page, kFax, true);
  MergeSameClass(page, kMobile, true);
  TidyAddresses(page);
  return 1;
}

namespace {

// One field's reading of a host name: its parts between dots and hyphens in lower case, the
// dots and hyphens in order, and where the host stands in the field's text.
struct HostReading {
  CTextBlock* block = nullptr;
  size_t begin = 0, end = 0;
  std::vector<std::wstring> labels;
  std::wstring separators;
};

bool HostCharacter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'-' || c == L'.' || c == L'|' || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// A Latin letter in lower case, accented ones of Latin-1 included.
wchar_t LowerLetter(wchar_t c) {
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 0x20);
  return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

bool HasAccent(const std::wstring& s) {
  return std::any_of(s.begin(), s.end(), [](wchar_t c) { return BaseLetter(c) != c; });
}

std::wstring WithoutAccents(std::wstring s) {
  for (wchar_t& c : s) c = BaseLetter(c);
  return s;
}

// The host of an e-mail address (after its '@') or of a web address (its first word holding a
// dot, after a scheme and "www."), split at its dots and hyphens; false when there is no host of
// two parts or a part is empty.
bool ReadHost(CTextBlock& block, bool mail, HostReading& out) {
  const std::wstring& t = block.text;
  size_t begin = std::wstring::npos;
  if (mail) {
    const size_t at = t.find(L'@');
    if (at == std::wstring::npos || t.find(L'@', at + 1) != std::wstring::npos) return false;
    begin = at + 1;
  } else {
    for (size_t k = 0; k < t.size() && begin == std::wstring::npos;) {
      while (k < t.size() && t[k] == L' ') ++k;
      size_t end = t.find(L' ', k);
      if (end == std::wstring::npos) end = t.size();
      // A dot inside the word, not a label's "W." in front of the address.
      const size_t dot = t.find(L'.', k);
      if (dot != std::wstring::npos && dot + 1 < end) begin = k;
      k = end;
    }
    if (begin == std::wstring::npos) return false;
    const std::wstring lower = Lower(t.substr(begin, 12));
    for (const wchar_t* scheme : {L"http://", L"https://"})
      if (lower.rfind(scheme, 0) == 0) begin += std::wcslen(scheme);
    if (StartsWithWww(t.substr(begin, 4))) begin += 4;
  }
  size_t end = begin;
  while (end < t.size() && HostCharacter(t[end])) ++end;
  while (end > begin && t[end - 1] == L'.') --end;
  if (end < t.size() && t[end] != L' ' && t[end] != L'/') return false;
  out.block = &block;
  out.begin = begin;
  out.end = end;
  out.labels.clear();
  out.separators.clear();
  out.labels.emplace_back();
  for (size_t k = begin; k < end; ++k) {
    if (t[k] == L'.' || t[k] == L'-') {
      out.labels.emplace_back();
      out.separators += t[k];
    } else {
      out.labels.back() += LowerLetter(t[k]);
    }
  }
  return out.labels.size() >= 2 &&
         std::none_of(out.labels.begin(), out.labels.end(), [](const std::wstring& l) { return l.empty(); });
}

// A part with the letters readers confuse brought to one form: rn and m, rt and n (the arm of
// the r run into the t), cl and d, vv and w, l i 1 I and |, 0 and o, u and v read alike.
std::wstring ConfusionForm(const std::wstring& label) {
  std::wstring out;
  for (size_t k = 0; k < label.size(); ++k) {
    const wchar_t c = label[k];
    const wchar_t next = k + 1 < label.size() ? label[k + 1] : L'\0';
    if ((c == L'r' && (next == L'n' || next == L't')) || (c == L'c' && next == L'l') ||
        (c == L'v' && next == L'v')) {
      out += c == L'c' ? L'd' : c == L'v' ? L'w' : next == L'n' ? L'm' : L'n';
      ++k;
    } else if (c == L'i' || c == L'1' || c == L'|') {
      out += L'l';
    } else if (c == L'0') {
      out += L'o';
    } else if (c == L'v') {
      out += L'u';
    } else {
      out += c;
    }
  }
  return out;
}

// Whether two readings of a part of a host may be one spelling: alike but for the letters
// readers confuse, or, in parts of three letters or more, one other change ("toch", "tech").
bool ReadAlike(const std::wstring& a, const std::wstring& b) {
  const std::wstring ca = ConfusionForm(a), cb = ConfusionForm(b);
  return ca == cb || (std::min(a.size(), b.size()) >= 3 && EditDistance(ca, cb) <= 1);
}

// A company line's Latin letters and digits in lower case, without blanks or marks; empty when
// the line holds letters of another script.
std::wstring LatinLetters(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    const wchar_t l = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if ((l >= L'a' && l <= L'z') || (l >= L'0' && l <= L'9')) out += l;
    else if (c > 0x24F && !(c >= 0x2000 && c <= 0x206F)) return {};  // beyond Latin and its marks
  }
  return out;
}

}  // namespace

namespace {

// Whether two blocks stand on one line: their rows overlap by half the lower one's height.
bool OnOneLine(const CTextBlock& a, const CTextBlock& b) {
  const int32_t overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return 2 * overlap >= std::min(a.bottom - a.top, b.bottom - b.top);
}

// A host split at its dots and hyphens, in lower case: its parts, the separators in order and
// where each part starts in the text split.
struct HostParts {
  std::vector<std::wstring> labels;
  std::wstring separators;
  std::vector<size_t> starts;
};

HostParts SplitHostParts(const std::wstring& host) {
  HostParts out;
  out.labels.emplace_back();
  out.starts.push_back(0);
  for (size_t k = 0; k < host.size(); ++k) {
    if (host[k] == L'.' || host[k] == L'-') {
      out.labels.emplace_back();
      out.starts.push_back(k + 1);
      out.separators += host[k];
    } else {
      out.labels.back() += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(host[k])));
    }
  }
  return out;
}

// The hosts of a text's words that are whole web addresses after a www ("www.example.com",
// "https://www.example.com/contact"), in lower case.
std::vector<std::wstring> WholeWebHosts(const std::wstring& text) {
  std::vector<std::wstring> hosts;
  for (size_t k = 0; k < text.size();) {
    const size_t end = std::min(text.find(L' ', k), text.size());
    std::wstring word = Lower(text.substr(k, end - k));
    for (const wchar_t* scheme : {L"http://", L"https://"})
      if (word.rfind(scheme, 0) == 0) word.erase(0, std::wcslen(scheme));
    word = word.substr(0, word.find(L'/'));
    if (StartsWithWww(word) && WellFormedHost(word.substr(4), true)) hosts.push_back(word.substr(4));
    k = end + 1;
  }
  return hosts;
}

// The hosts of the well-formed e-mail addresses on the page, as written.
std::vector<std::wstring> MailHosts(CRecogPage& page) {
  std::vector<std::wstring> hosts;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const std::wstring& t = page.Block(i).text;
    const size_t at = t.find(L'@');
    if (at == std::wstring::npos || at == 0 || t.find(L'@', at + 1) != std::wstring::npos) continue;
    const size_t end = std::min(t.find(L' ', at), t.size());
    const std::wstring host = t.substr(at + 1, end - at - 1);
    if (WellFormedHost(Lower(host), true) &&
        std::find(hosts.begin(), hosts.end(), host) == hosts.end())
      hosts.push_back(host);
  }
  return hosts;
}

// What the reader made of the start of a web address before its host, when it garbled it: a
// "www." read as two to four letters with a w among them and maybe a mark ("wa.", "ewe.",
// "wyw"), or an "http://www." read as letters and marks from an h with a p soon after it to a w
// ("hitpyiww"), or with a t before the p ("hap:liwww", "itp:/awww"). The start to write in its
// place, or empty for neither.
std::wstring GarbledWebStart(const std::wstring& read) {
  std::wstring q = read;
  while (!q.empty() && std::wcschr(L".,:;", q.back()) != nullptr) q.pop_back();
  const bool letters = std::all_of(q.begin(), q.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; });
  if (q.size() >= 2 && q.size() <= 4 && letters && q.find(L'w') != std::wstring::npos) return L"www.";
  const size_t p = q.find(L'p');
  if (q.size() >= 6 && q.size() <= 12 && p != std::wstring::npos && p >= 1 && p <= 4 &&
      (q[0] == L'h' || q[p - 1] == L't') && (q.back() == L'w' || q.back() == L'v') &&
      std::all_of(q.begin(), q.end(), [](wchar_t c) { return (c >= L'a' && c <= L'z') || std::wcschr(L":;/.,|", c); }))
    return p + 1 < q.size() && q[p + 1] == L's' ? L"https://www." : L"http://www.";
  return {};
}

}  // namespace

int CompleteMailHostsFromWeb(CRecogPage& page) {
  std::vector<std::wstring> webHosts;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const std::vector<std::wstring> hosts = WholeWebHosts(page.Block(i).text);
    webHosts.insert(webHosts.end(), hosts.begin(), hosts.end());
  }
  if (webHosts.empty()) return 1;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    const size_t at = b.text.find(L'@');
    if (at == std::wstring::npos || b.text.find(L'@', at + 1) != std::wstring::npos) continue;
    const size_t wordEnd = std::min(b.text.find(L' ', at), b.text.size());
    size_t end = wordEnd;
    while (end > at + 1 && b.text[end - 1] == L'.') --end;
    const std::wstring host = Lower(b.text.substr(at + 1, end - at - 1));
    if (host.empty() || host.find(L'.') != std::wstring::npos ||
        !std::all_of(host.begin(), host.end(), [](wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) || c == L'-'; }))
      continue;
    const auto web = std::find_if(webHosts.begin(), webHosts.end(),
                                  [&](const std::wstring& w) { return w.rfind(host + L".", 0) == 0; });
    if (web == webHosts.end()) continue;
    const std::wstring tail = web->substr(host.size());
    b.text.replace(at + 1, wordEnd - at - 1, *web);
    b.ClearCharacterBoxes();
    b.UpdateMetrics();
    // The lost end read as a block of its own just right of the address ("n.com.au") goes.
    for (size_t j = 0; j < page.BlockCount(); ++j) {
      CTextBlock& f = page.Block(j);
      const std::wstring ft = Lower(TrimWhite(f.text));
      if (&f == &b || f.decided || !OnOneLine(f, b) || f.left < b.left || f.left > b.right + b.lineHeight ||
          ft.size() < tail.size() || ft.size() > tail.size() + 2 || ft.compare(ft.size() - tail.size(), tail.size(), tail) != 0)
        continue;
      page.RemoveBlock(&f);
      if (j < i) --i;
      break;
    }
  }
  return 1;
}

namespace {

// The web address from `start` of a block on, garbled at its start, written out with the e-mail
// host it reads alike (MendWebLinesByMailHost); true when the text changed.
bool MendWebLineByMailHost(CTextBlock& b, size_t start, const std::vector<std::wstring>& hosts) {
  std::wstring joined;
  for (size_t k = start; k < b.text.size(); ++k) {
    const wchar_t c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(b.text[k])));
    if (c == L' ') continue;
    if (!((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || std::wcschr(L".,-:;/|", c))) return false;
    joined += c == L',' ? L'.' : c;
  }
  if (joined.empty()) return false;
  const HostParts read = SplitHostParts(joined);
  for (const std::wstring& host : hosts) {
    const HostParts mail = SplitHostParts(host);
    const size_t n = mail.labels.size();
    if (read.labels.size() < n ||
        read.separators.compare(read.separators.size() - (n - 1), n - 1, mail.separators) != 0)
      continue;
    const size_t first = read.labels.size() - n;
    bool alike = true;
    for (size_t k = 1; k < n && alike; ++k) alike = ReadAlike(read.labels[first + k], mail.labels[k]);
    if (!alike) continue;
    // The host's first part may have the garbled start run into it ("wywhuateng").
    const std::wstring& head = read.labels[first];
    const std::wstring& want = mail.labels[0];
    size_t tail = 0;
    for (size_t len : {want.size(), want.size() + 1, want.size() - 1})
      if (tail == 0 && len >= 3 && len <= head.size() && ReadAlike(head.substr(head.size() - len), want))
        tail = len;
    if (tail == 0) continue;
    const size_t hostStart = read.starts[first] + head.size() - tail;
    // A start read right leaves a misread host to AgreeNetHosts, which asks for a witness.
    const std::wstring webStart = GarbledWebStart(joined.substr(0, hostStart));
    if (webStart.empty() || webStart == joined.substr(0, hostStart)) continue;
    b.text = b.text.substr(0, start) + webStart + Lower(host);
    b.ClearCharacterBoxes();
    b.UpdateMetrics();
    return true;
  }
  return false;
}

}  // namespace

int MendWebLinesByMailHost(CRecogPage& page) {
  const std::vector<std::wstring> hosts = MailHosts(page);
  if (hosts.empty()) return 1;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if ((b.decided && b.classId != kHomePage) || b.text.find(L'@') != std::wstring::npos) continue;
    // A web address read whole, after a label or not, is left to AgreeNetHosts.
    if (!WholeWebHosts(b.text).empty()) continue;
    // A label before a colon stays ("Web:", "网站："); the colon may be a garbled scheme's too,
    // with a p before it ("hap:liwww.").
    size_t colon = 0;
    for (size_t k = 0; k < b.text.size(); ++k)
      if ((b.text[k] == L':' && b.text.compare(k, 3, L"://") != 0) || b.text[k] == 0xFF1A) colon = k + 1;
    const bool scheme = colon > 1 && colon <= 6 && Lower(b.text.substr(0, colon)).find(L'p') != std::wstring::npos;
    if (!MendWebLineByMailHost(b, colon, hosts) && scheme) MendWebLineByMailHost(b, 0, hosts);
  }
  return 1;
}

int AgreeNetHosts(CRecogPage& page) {
  std::vector<HostReading> readings;
  std::vector<std::wstring> companies, companyHeads;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided) continue;
    HostReading r;
    if ((b.classId == kEmail || b.classId == kHomePage) && ReadHost(b, b.classId == kEmail, r)) {
      readings.push_back(std::move(r));
    } else if (b.classId == kCompany) {
      if (std::wstring letters = LatinLetters(b.text); !letters.empty()) companies.push_back(std::move(letters));
      // The company's first word of four letters or more ("walsh" of "Walsh & Sons").
      std::wstring word;
      for (size_t k = 0; k <= b.text.size(); ++k) {
        const wchar_t c = k < b.text.size() ? LowerLetter(b.text[k]) : L' ';
        if (c >= L'a' && c <= L'z') {
          word += c;
        } else if (word.size() >= 4) {
          companyHeads.push_back(word);
          break;
        } else {
          word.clear();
        }
      }
    }
  }
  if (readings.empty()) return 1;
  // How many readings back a part at one place of a host of one shape: the fields that read it
  // so, and the company lines that hold it.
  auto support = [&](size_t place, const std::wstring& shape, const std::wstring& label) {
    int n = 0;
    for (const HostReading& r : readings)
      if (r.separators == shape && r.labels[place] == label) ++n;
    if (label.size() >= 3)
      for (const std::wstring& c : companies)
        if (c.find(label) != std::wstring::npos) ++n;
    // A word that many a company's host holds ("huitong-tech.com") backs itself.
    for (const wchar_t* word : {L"tech", L"group", L"info"})
      if (label == word) ++n;
    return n;
  };
  auto holdsHead = [&](const std::wstring& label) {
    return std::any_of(companyHeads.begin(), companyHeads.end(), [&](const std::wstring& head) {
      return label.size() > head.size() && label.find(head) != std::wstring::npos;
    });
  };
  std::vector<std::vector<std::wstring>> agreed;
  for (const HostReading& r : readings) agreed.push_back(r.labels);
  for (size_t a = 0; a < readings.size(); ++a) {
    const std::wstring& shape = readings[a].separators;
    for (size_t place = 0; place < readings[a].labels.size(); ++place) {
      const std::wstring& own = readings[a].labels[place];
      const int ownSupport = support(place, shape, own);
      if (ownSupport > 1) continue;
      // The one other reading of this place that reads alike and is backed twice or more.
      std::wstring best;
      int bestSupport = 0;
      bool tie = false;
      for (const HostReading& o : readings) {
        if (o.separators != shape || o.labels[place] == own || !ReadAlike(o.labels[place], own))
          continue;
        // A company's first word the other reading holds and this one lost backs it too
        // ("walshandsons" and "waishandsons" beside "Walsh & Sons").
        const int s = support(place, shape, o.labels[place]) +
                      (holdsHead(o.labels[place]) && !holdsHead(own) ? 1 : 0);
        if (o.labels[place] == best) continue;
        if (s > bestSupport) {
          best = o.labels[place];
          bestSupport = s;
          tie = false;
        } else if (s == bestSupport) {
          tie = true;
        }
      }
      if (bestSupport >= 2 && !tie) agreed[a][place] = best;
    }
  }
  // A reader loses an accent of a small letter far more often than it makes one up: a part read
  // plain takes the accents another field reads in it ("rodriguezandsons" and
  // "rodríguezandsons"), where the engine was sure of that field's line. A company's accented
  // word puts none into a host: a company with an accented name mostly keeps a plain host.
  for (size_t a = 0; a < readings.size(); ++a) {
    for (size_t place = 0; place < agreed[a].size(); ++place) {
      std::wstring& label = agreed[a][place];
      if (HasAccent(label)) continue;
      for (const HostReading& o : readings)
        if (o.separators == readings[a].separators && o.block->reliability < kUnsureAddressScore &&
            HasAccent(o.labels[place]) && WithoutAccents(o.labels[place]) == label) {
          label = o.labels[place];
          break;
        }
    }
  }
  for (size_t a = 0; a < readings.size(); ++a) {
    if (agreed[a] == readings[a].labels) continue;
    const HostReading& r = readings[a];
    // Labels that keep their reading keep their letters as written.
    std::wstring host;
    size_t from = r.begin;
    for (size_t place = 0; place < agreed[a].size(); ++place) {
      size_t to = r.block->text.find_first_of(L".-", from);
      if (to == std::wstring::npos || to > r.end) to = r.end;
      if (place > 0) host += r.separators[place - 1];
      host += agreed[a][place] == r.labels[place] ? r.block->text.substr(from, to - from) : agreed[a][place];
      from = to + 1;
    }
    r.block->text.replace(r.begin, r.end - r.begin, host);
    r.block->UpdateMetrics();
  }
  return 1;
}

namespace {

// The Latin words of the card's name and English name lines as written, capitalised ("Ana
// Álvarez", "T. G. SINCLAIR"), in lower case with their accents taken off ("ana", "alvarez";
// "t", "g", "sinclair"). A line holding letters of another script gives none, and a word
// beginning with a small letter is a misread one ("lan OBrien" for Ian) and gives none either.
std::vector<std::wstring> NameWords(CRecogPage& page) {
  std::vector<std::wstring> words;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const CTextBlock& b = page.Block(i);
    if (!b.decided || (b.classId != kName && b.classId != kEnglishName)) continue;
    std::vector<std::wstring> line(1);
    bool latin = true, capitalised = true;
    for (wchar_t c : b.text) {
      const wchar_t l = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(BaseLetter(c))));
      const bool separator = std::wcschr(L" .-,'\n", c) != nullptr;
      if (l >= L'a' && l <= L'z') {
        if (line.back().empty() && l == BaseLetter(c)) capitalised = false;
        line.back() += l;
      } else if (separator && !line.back().empty()) {
        line.emplace_back();
      } else if (!separator) {
        latin = false;
      }
    }
    if (!latin || !capitalised) continue;
    for (std::wstring& w : line)
      if (!w.empty()) words.push_back(std::move(w));
  }
  return words;
}

// The spelling of the name that a part of an e-mail's local name misread stands for: a word of
// the name, or a word's initial before a later word ("aalvarez"), one change from a part of six
// letters or more or two from one of eight or more, and of its length or one letter longer or
// shorter. Of spellings as close, the one of the part's length (a letter misread rather than
// lost: "ipatel" is "lpatel", not "patel"). Empty when the part is one of them already or two
// words of the name run together ("xupingli" of Pingli Xu), is close to none, or is as close to
// two.
std::wstring NameSpelling(const std::wstring& part, const std::vector<std::wstring>& words) {
  std::vector<std::wstring> spellings, whole;
  for (size_t k = 0; k < words.size(); ++k) {
    if (words[k].size() >= 3) spellings.push_back(words[k]);
    for (size_t j = 0; j < words.size(); ++j) {
      if (j != k) whole.push_back(words[k] + words[j]);
      if (j > k && words[j].size() >= 3) spellings.push_back(words[k].substr(0, 1) + words[j]);
    }
  }
  const std::wstring lower = Lower(part);
  if (std::find(whole.begin(), whole.end(), lower) != whole.end()) return {};
  std::wstring best;
  std::pair<size_t, size_t> bestKey{3, 0};  // changes, then the difference in length
  bool tie = false;
  for (const std::wstring& s : spellings) {
    if (s == lower) return {};
    const size_t d = EditDistance(lower, s);
    const size_t longer = std::max(s.size(), lower.size()), shorter = std::min(s.size(), lower.size());
    if (d > (shorter >= 8 ? 2u : shorter >= 6 ? 1u : 0u) || longer - shorter > 1) continue;
    const std::pair<size_t, size_t> key{d, longer - shorter};
    if (key > bestKey || s == best) continue;
    tie = key == bestKey;
    bestKey = key;
    best = s;
  }
  return tie ? std::wstring() : best;
}

// A first part of an e-mail address cut off at its dot: the last word of an undecided block
// just left of the address on its line, in lower-case letters, that is a word of the name other
// than the one the address begins with, or begins with an initial of the name. The block's other
// words may be a mark or two the reader found beside it, none longer than two characters.
CTextBlock* CutOffFirstPart(CRecogPage& page, const CTextBlock& mail, const std::wstring& local,
                            const std::vector<std::wstring>& words, std::wstring& part) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (&b == &mail || (b.decided && b.classId != kRemark) || !OnOneLine(b, mail) ||
        b.right > mail.left + mail.lineHeight / 2 || mail.left - b.right > 3 * mail.lineHeight)
      continue;
    const std::wstring t = TrimWhite(b.text);
    const size_t space = t.rfind(L' ');
    const std::wstring last = space == std::wstring::npos ? t : t.substr(space + 1);
    const std::wstring head = space == std::wstring::npos ? std::wstring() : t.substr(0, space);
    bool junk = true;
    for (size_t k = 0, e; k < head.size(); k = e + 1) {
      e = std::min(head.find(L' ', k), head.size());
      if (e - k > 2) junk = false;
    }
    if (!junk || last.size() < 3 ||
        !std::all_of(last.begin(), last.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; }))
      continue;
    const bool nameWord = std::find(words.begin(), words.end(), last) != words.end() && last != local;
    const bool initial = std::any_of(words.begin(), words.end(), [&](const std::wstring& w) {
      return w.size() == 1 && w[0] == last[0];
    });
    if (!nameWord && !initial) continue;
    part = last;
    return &b;
  }
  return nullptr;
}

}  // namespace

int AgreeMailWithName(CRecogPage& page) {
  const std::vector<std::wstring> words = NameWords(page);
  if (words.empty()) return 1;
  // True when a block before the address was joined to it and removed.
  auto agree = [&](CTextBlock& b) {
    const size_t at = b.text.find(L'@');
    if (at == std::wstring::npos) return false;
    size_t begin = b.text.rfind(L' ', at);
    begin = begin == std::wstring::npos ? 0 : begin + 1;
    bool changed = false;
    for (size_t k = begin; k < at;) {
      size_t e = b.text.find_first_of(L"._-", k);
      if (e == std::wstring::npos || e > at) e = at;
      const std::wstring part = b.text.substr(k, e - k);
      const std::wstring spelling =
          std::all_of(part.begin(), part.end(), [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; })
              ? NameSpelling(part, words)
              : std::wstring();
      if (!spelling.empty()) {
        b.text.replace(k, e - k, spelling);
        e = k + spelling.size();
        changed = true;
      }
      k = e + 1;
    }
    const size_t newAt = b.text.find(L'@');
    std::wstring local = Lower(b.text.substr(begin, newAt - begin));
    // The separator after the cut-off part may have stayed with the address ("_pemberton@").
    const bool separator = !local.empty() && std::wcschr(L"._-", local[0]) != nullptr;
    if (separator) local.erase(0, 1);
    std::wstring first;
    CTextBlock* cut = nullptr;
    if (begin == 0 && std::find(words.begin(), words.end(), local) != words.end())
      cut = CutOffFirstPart(page, b, local, words, first);
    if (cut) {
      b.text = first + (separator ? L"" : L".") + b.text;
      b.left = std::min(b.left, cut->left);
      changed = true;
    }
    if (changed) {
      b.ClearCharacterBoxes();
      b.UpdateMetrics();
    }
    if (cut) page.RemoveBlock(cut);
    return cut != nullptr;
  };
  for (size_t i = 0; i < page.BlockCount();) {
    CTextBlock& b = page.Block(i);
    // A removed block moves the ones after it up: the page is gone through again.
    if (b.decided && b.classId == kEmail && agree(b)) i = 0;
    else ++i;
  }
  return 1;
}

}  // namespace recog
