// Passes of pages read region by region or by the Japanese/Korean program.
#include "recogcore/field_passes.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "recogcore/field_classes.h"
#include "recogcore/passes.h"
#include "recogcore/recog_language.h"
#include "recogcore/recog_page.h"
#include "recogcore/regex_cache.h"

namespace recog {

using namespace classes;

namespace {

int LanguageScore(CFieldPage& page, CTextBlock& b, int classId) {
  return page.languageRules.KeywordScore(b, classId);
}

std::vector<CTextBlock*> Undecided(CRecogPage& page) {
  std::vector<CTextBlock*> list;
  page.UndecidedBlocks(list);
  return list;
}

bool IsColon(wchar_t c) { return c == L':' || c == 0xFF1A; }

bool EndsWithColon(const std::wstring& text) {
  const std::wstring t = TrimWhite(text);
  return !t.empty() && IsColon(t.back());
}

bool HasCjk(const std::wstring& text) { return std::any_of(text.begin(), text.end(), IsHan); }

// Beside a field in Chinese characters, a block of at most three Latin letters and marks is a
// logo's monogram read as letters ("HY", "cy)"), no part of the field.
bool LogoLetters(const CTextBlock& n, const CTextBlock& field) {
  const std::wstring t = TrimWhite(n.text);
  return !t.empty() && t.size() <= 3 && !HasCjk(t) && HasCjk(field.text) &&
         std::none_of(t.begin(), t.end(), [](wchar_t c) { return std::iswdigit(static_cast<wint_t>(c)); });
}

// Merges undecided left and right neighbours into decided blocks of the class while they lie
// within `gapFactor` line heights.
void MergeNeighboursInto(CRecogPage& page, int classId, int gapFactor) {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < page.BlockCount() && !changed; ++i) {
      CTextBlock& p = page.Block(i);
      if (!p.decided || p.classId != classId) continue;
      for (CTextBlock* n : {p.leftNeighbour, p.rightNeighbour}) {
        if (!n || n->decided || EndsWithColon(n->text)) continue;  // a label of the next field
        if (LogoLetters(*n, p)) continue;
        if (p.GapTo(*n).Sum() < gapFactor * p.lineHeight &&
            std::abs(p.lineHeight - n->lineHeight) < p.lineHeight / 4) {
          if (p.Merge(*n, 0) && page.RemoveBlock(n)) {
            changed = true;
            break;
          }
        }
      }
    }
  }
}

// Keeps the last `keep` characters of the text and their rectangles.
void KeepTail(CTextBlock& b, size_t keep) {
  if (keep >= b.text.size()) return;
  const size_t cut = b.text.size() - keep;
  b.FillMissingCharacterBoxes();
  b.text.erase(0, cut);
  b.DropLeadingCharacters(static_cast<int>(cut));
}

bool IsPhoneCharacter(wchar_t c) {
  return IsDigit(c) || c == L'+' || c == L'(' || c == L')' || c == L'-' || c == L'.' || c == L'/';
}

// Puts a home page's "www" and its host together where the reader lost the dot after the www
// or set a space after it ("W wwwjiahe.cn", "http://www. jiahe.cn", "www jiahe.cn"): a "www"
// that starts a word or follows a scheme's "//", and a host with a dot of its own and address
// characters only. True when the text changed.
bool MendWwwHost(std::wstring& text) {
  for (size_t p = 0; p + 4 < text.size(); ++p) {
    if ((p > 0 && text[p - 1] != L' ' && text[p - 1] != L'/') ||
        (text.compare(p, 3, L"www") != 0 && text.compare(p, 3, L"WWW") != 0))
      continue;
    size_t h = p + 3;
    const bool dot = text[h] == L'.';
    if (dot) ++h;
    const size_t afterDot = h;
    while (h < text.size() && text[h] == L' ') ++h;
    const bool space = h > afterDot;
    if ((dot && !space) || h >= text.size() || !std::iswalnum(static_cast<wint_t>(text[h])) ||
        (!dot && !space && std::towlower(static_cast<wint_t>(text[h])) == L'w'))
      continue;
    const size_t end = std::min(text.find(L' ', h), text.size());
    const std::wstring host = text.substr(h, end - h);
    const size_t hostDot = host.find(L'.');
    if (hostDot == std::wstring::npos || hostDot + 1 >= host.size() ||
        !std::all_of(host.begin(), host.end(), [](wchar_t c) {
          return std::iswalnum(static_cast<wint_t>(c)) || std::wcschr(L".-_/:", c) != nullptr;
        }))
      continue;
    text.replace(p, h - p, text.substr(p, 3) + L".");
    return true;
  }
  return false;
}

// A home page's "www" that the reader gave a v, an o, an a or an e for one w, or lost a w of
// ("vww.", "wow.", "waw.", "ww."), at the head of a word (or right after a colon or a Chinese
// label) and before a host with a dot of its own and a top-level name of two letters or more:
// "ww.hongyun.com", "网址:wew.jiahe.cn". "wow.com" is a host of its own. True when the text
// changed.
bool MendWwwLetters(std::wstring& text) {
  for (size_t p = 0; p + 3 < text.size(); ++p) {
    if (p > 0 && text[p - 1] != L' ' && text[p - 1] != L'/' && !IsColon(text[p - 1]) &&
        !IsHan(text[p - 1]))
      continue;
    const size_t dot = text.find(L'.', p);
    if (dot == std::wstring::npos || dot - p < 2 || dot - p > 3) continue;
    const std::wstring head = text.substr(p, dot - p);
    if (head == L"www" || std::count(head.begin(), head.end(), L'w') < 2 ||
        !std::all_of(head.begin(), head.end(), [](wchar_t c) { return std::wcschr(L"wvoea", c) != nullptr; }))
      continue;
    size_t start = dot + 1;  // a space after the dot is closed later ("vww. example.cn")
    while (start < text.size() && text[start] == L' ') ++start;
    size_t end = start;
    while (end < text.size() && (std::iswalnum(static_cast<wint_t>(text[end])) || text[end] == L'-' ||
                                 text[end] == L'.'))
      ++end;
    const std::wstring host = text.substr(start, end - start);
    const size_t last = host.rfind(L'.');
    if (last == std::wstring::npos || last == 0 || host.size() - last - 1 < 2 ||
        !std::all_of(host.begin() + static_cast<std::ptrdiff_t>(last) + 1, host.end(),
                     [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; }))
      continue;
    text.replace(p, dot - p, L"www");
    return true;
  }
  return false;
}

// Where the reader made a G, a copyright or a registered sign of an e-mail address's at sign
// (the at of a typewriter face): a word of lower-case letters, digits, dots, hyphens and
// underscores, the mark, then a host of lower-case letters, digits and hyphens with a dot and a
// top-level name of two or more letters. A text holding an at sign is left as it is. True when
// the text changed.
bool MendMailAt(std::wstring& text) {
  if (text.find(L'@') != std::wstring::npos) return false;
  auto local = [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || IsDigit(c) || c == L'.' || c == L'-' || c == L'_';
  };
  // A Chinese label glued on before the name ends the word as a space does.
  auto wordCharacter = [&](wchar_t c) { return local(c) || (c >= L'A' && c <= L'Z'); };
  for (size_t k = 1; k + 1 < text.size(); ++k) {
    if (text[k] != L'G' && text[k] != L'©' && text[k] != L'®') continue;
    size_t l = k;
    while (l > 0 && local(text[l - 1])) --l;
    size_t r = k + 1;
    while (r < text.size() && local(text[r]) && text[r] != L'_') ++r;
    if (l == k || (l > 0 && wordCharacter(text[l - 1])) ||
        (r < text.size() && wordCharacter(text[r])))
      continue;
    const std::wstring name = text.substr(l, k - l);
    const std::wstring host = text.substr(k + 1, r - k - 1);
    if (!std::iswalnum(static_cast<wint_t>(name.front())) || name.back() == L'.' ||
        name.rfind(L"www", 0) == 0 || host.empty() || !std::iswalnum(static_cast<wint_t>(host.front())))
      continue;
    const size_t dot = host.rfind(L'.');
    if (dot == std::wstring::npos || host.size() - dot - 1 < 2 ||
        !std::all_of(host.begin() + static_cast<std::ptrdiff_t>(dot) + 1, host.end(),
                     [](wchar_t c) { return c >= L'a' && c <= L'z'; }))
      continue;
    text[k] = L'@';
    return true;
  }
  return false;
}

std::wstring LowerCase(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

// The first part of each home page's host on the page, in lower case: "huateng" of
// "网址：www.huateng.com.cn" or "http://www.huateng.com.cn".
std::vector<std::wstring> HomePageHosts(CRecogPage& page) {
  std::vector<std::wstring> hosts;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const std::wstring t = LowerCase(page.Block(i).text);
    for (size_t p = t.find(L"www."); p != std::wstring::npos; p = t.find(L"www.", p + 1)) {
      if (p > 0 && std::iswalnum(static_cast<wint_t>(t[p - 1]))) continue;
      size_t e = p + 4;
      while (e < t.size() && ((t[e] >= L'a' && t[e] <= L'z') || IsDigit(t[e]))) ++e;
      if (e - p - 4 >= 3 && e < t.size() && (t[e] == L'.' || t[e] == L'-'))
        hosts.push_back(t.substr(p + 4, e - p - 4));
    }
  }
  return hosts;
}

// After an e-mail label ("Email:", "邮箱：", "E-meil :"), an address the reader gave no at sign
// ("si.hanohuateng.com.cn") whose host begins with the host of a home page on the card: the one
// character between the name and that host was the at sign, whichever it was read as (an
// accented letter: "wen, tangéd ingsheng-tech.com"). A comma in the address is its dot. True when
// the text changed.
bool MendMailAtBeforeHost(std::wstring& text, const std::vector<std::wstring>& hosts) {
  if (hosts.empty() || text.find(L'@') != std::wstring::npos) return false;
  size_t colon = std::wstring::npos;
  for (size_t k = 0; k < text.size(); ++k)
    if (IsColon(text[k])) colon = k;
  if (colon == std::wstring::npos || colon > 12) return false;
  const std::wstring label = LowerCase(text.substr(0, colon));
  if (label.find(L"mail") == std::wstring::npos && label.find(L"meil") == std::wstring::npos &&
      label.find(L'\u90ae') == std::wstring::npos)
    return false;
  size_t start = colon + 1;
  while (start < text.size() && text[start] == L' ') ++start;
  size_t end = text.size();
  while (end > start && text[end - 1] == L' ') --end;
  // A space read inside the address is none of it ("peng.wuihui tong.cn").
  std::wstring word = text.substr(start, end - start);
  std::erase(word, L' ');
  std::replace(word.begin(), word.end(), L',', L'.');
  const std::wstring joined = word;
  auto plain = [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || IsDigit(c);
  };
  auto accented = [](wchar_t c) { return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7; };
  const bool addressCharacters = std::all_of(word.begin(), word.end(), [&](wchar_t c) {
    return plain(c) || accented(c) || c == L'.' || c == L'-' || c == L'_';
  });
  if (word.empty() || !addressCharacters) return false;
  word = LowerCase(word);
  for (const std::wstring& host : hosts) {
    const size_t p = word.rfind(host);
    const size_t after = p + host.size();
    // Only the at sign's place may hold an accented letter.
    if (p == std::wstring::npos || p < 2 || after >= word.size() ||
        (word[after] != L'.' && word[after] != L'-') ||
        !(plain(word[p - 1]) || accented(word[p - 1])) || !plain(word[p - 2]) ||
        std::count_if(word.begin(), word.end(), accented) != (accented(word[p - 1]) ? 1 : 0))
      continue;
    // The host goes on to a top-level name of two or more letters.
    const size_t dot = word.rfind(L'.');
    if (dot < after || word.size() - dot - 1 < 2 ||
        !std::all_of(word.begin() + static_cast<std::ptrdiff_t>(dot) + 1, word.end(),
                     [](wchar_t c) { return c >= L'a' && c <= L'z'; }))
      continue;
    text = text.substr(0, start) + joined;
    text[start + p - 1] = L'@';
    return true;
  }
  return false;
}

// An e-mail or home-page address read with spaces or commas: commas become dots, spaces go;
// in a home page a space between two letters or digits stood for a dot.
void JoinAddressParts(std::wstring& text, bool web) {
  std::wstring out;
  for (size_t k = 0; k < text.size(); ++k) {
    const wchar_t ch = text[k];
    if (ch == L',') {
      out += L'.';
    } else if (std::iswspace(static_cast<wint_t>(ch))) {
      size_t next = k;
      while (next < text.size() && std::iswspace(static_cast<wint_t>(text[next]))) ++next;
      if (web && !out.empty() && next < text.size() &&
          std::iswalnum(static_cast<wint_t>(out.back())) &&
          std::iswalnum(static_cast<wint_t>(text[next])))
        out += L'.';
      k = next - 1;
    } else {
      out += ch;
    }
  }
  text = out;
}

// Letters the reader confuses with digits, and the digits they stand for inside a number.
wchar_t DigitLookAlike(wchar_t c) {
  switch (c) {
    case L'O': case L'o': case L'D': return L'0';
    case L'l': case L'I': case L'|': return L'1';
    case L'Z': case L'z': return L'2';
    case L'S': case L's': return L'5';
    case L'B': return L'8';
    default: return 0;
  }
}

// The number of a telephone, mobile or fax field: look-alike letters between digits become
// digits, a brace or square bracket beside a digit becomes the round bracket of an area code
// ("(0755} 1234"), one that ends the number and opens nowhere becomes the 1 it was, and leading
// words that are no part of a number (a label read as letters) go.
void TidyNumber(CTextBlock& b) {
  std::wstring& u = b.text;
  // A square bracket after the number's last digit that ends the text and opens nowhere closes
  // nothing: it is a blurred 1 ("+86 135 6494 947]").
  const size_t last = u.find_last_not_of(L' ');
  if (last != std::wstring::npos && last > 0 && u[last] == L']' && IsDigit(u[last - 1]) &&
      u.find_first_of(L"[({\uff08") == std::wstring::npos)
    u[last] = L'1';
  for (size_t k = 0; k < u.size(); ++k) {
    const bool digitBefore = k > 0 && IsDigit(u[k - 1]);
    const bool digitAfter = k + 1 < u.size() && IsDigit(u[k + 1]);
    if (digitBefore && std::wstring(L"}]\uff09").find(u[k]) != std::wstring::npos) u[k] = L')';
    if (digitAfter && std::wstring(L"{[\uff08").find(u[k]) != std::wstring::npos) u[k] = L'(';
  }
  for (size_t k = 0; k < u.size(); ++k) {
    const wchar_t digit = DigitLookAlike(u[k]);
    if (!digit) continue;
    const wchar_t before = k > 0 ? u[k - 1] : L' ';
    const wchar_t after = k + 1 < u.size() ? u[k + 1] : L' ';
    const bool digitBeside = IsDigit(before) || IsDigit(after);
    // A country code's plus or an area code's bracket opens a number as a digit would
    // ("+B6 21" for "+86 21", "(O21)").
    const bool numberBeside =
        (IsDigit(before) || before == L'-' || before == L' ' || before == L'+' || before == L'(') &&
        (IsDigit(after) || after == L'-' || after == L' ' || after == L')');
    if (digitBeside && numberBeside) u[k] = digit;
  }
  // No country code starts with 0: a 0 right after the plus is an 8 whose loops a blurred
  // photograph ran together ("+06 139" for "+86 139").
  for (size_t k = 0; k + 2 < u.size(); ++k)
    if (u[k] == L'+' && u[k + 1] == L'0' && IsDigit(u[k + 2])) u[k + 1] = L'8';
  // A blurred plus read as an asterisk before a country code and a whole number ("*86 131 ...").
  for (size_t k = 0; k + 1 < u.size(); ++k) {
    if (u[k] != L'*' || !IsDigit(u[k + 1]) || (k > 0 && !std::iswspace(static_cast<wint_t>(u[k - 1]))))
      continue;
    if (std::count_if(u.begin() + static_cast<std::ptrdiff_t>(k), u.end(), IsDigit) >= 9) u[k] = L'+';
    break;
  }
  // Nothing dialled stands before a country code's plus: a digit or two there are a bar or a
  // label's mark between two numbers on one line ("1 +86 150 6688 5085", the bar before a
  // mobile's label read as 1).
  const size_t plus = u.find(L'+');
  if (plus != std::wstring::npos && plus > 0 && plus + 1 < u.size() && IsDigit(u[plus + 1])) {
    const std::wstring head = u.substr(0, plus);
    const auto headDigits = std::count_if(head.begin(), head.end(), IsDigit);
    const auto tailDigits = std::count_if(u.begin() + static_cast<std::ptrdiff_t>(plus), u.end(), IsDigit);
    const bool marksOnly = std::all_of(head.begin(), head.end(), [](wchar_t ch) {
      return IsDigit(ch) || !std::iswalnum(static_cast<wint_t>(ch));
    });
    if (marksOnly && headDigits <= 2 && tailDigits >= 7) KeepTail(b, u.size() - plus);
  }
  // No Chinese character is part of a number: one before the first digit is what the reader
  // left of a label ("+机158 7868 2746" of "手机 158 7868 2746"), and it goes with anything before it.
  const size_t firstDigit = b.text.find_first_of(L"0123456789");
  if (firstDigit != std::wstring::npos && firstDigit <= 4 &&
      std::any_of(b.text.begin(), b.text.begin() + static_cast<std::ptrdiff_t>(firstDigit), IsHan) &&
      std::count_if(b.text.begin(), b.text.end(), IsDigit) >= 7) {
    size_t from = firstDigit;
    if (from > 0 && (b.text[from - 1] == L'(' || b.text[from - 1] == 0xFF08)) --from;
    KeepTail(b, b.text.size() - from);
  }
  // A number opens with a digit, a plus or a bracket: a mark glued to its head is none of it.
  size_t head = 0;
  while (head < b.text.size() && !std::iswalnum(static_cast<wint_t>(b.text[head])) &&
         !std::iswspace(static_cast<wint_t>(b.text[head])) && b.text[head] != L'+' &&
         b.text[head] != L'(')
    ++head;
  if (head > 0 && head < b.text.size() && IsPhoneCharacter(b.text[head]))
    KeepTail(b, b.text.size() - head);
  const std::wstring& t = b.text;
  size_t digitsAfter = static_cast<size_t>(std::count_if(t.begin(), t.end(), IsDigit));
  size_t start = 0;
  for (;;) {
    while (start < t.size() && std::iswspace(static_cast<wint_t>(t[start]))) ++start;
    size_t end = start;
    while (end < t.size() && !std::iswspace(static_cast<wint_t>(t[end]))) ++end;
    if (end >= t.size()) break;  // the last word is kept
    const auto word = t.substr(start, end - start);
    const size_t d = static_cast<size_t>(std::count_if(word.begin(), word.end(), IsDigit));
    if (std::all_of(word.begin(), word.end(), IsPhoneCharacter)) {
      // A digit or two standing alone before a word of letters are what the reader made of a
      // two-language label's first half or its slash ("1 AFax 025-5252 1234"): no number
      // goes on in letters, so they go with the label.
      size_t next = end;
      while (next < t.size() && std::iswspace(static_cast<wint_t>(t[next]))) ++next;
      size_t nextEnd = next;
      while (nextEnd < t.size() && !std::iswspace(static_cast<wint_t>(t[nextEnd]))) ++nextEnd;
      const bool lettersNext =
          nextEnd < t.size() &&
          std::any_of(t.begin() + static_cast<std::ptrdiff_t>(next),
                      t.begin() + static_cast<std::ptrdiff_t>(nextEnd),
                      [](wchar_t ch) { return std::iswalpha(static_cast<wint_t>(ch)) != 0; });
      if (d >= 1 && d <= 2 && word.size() <= 2 && lettersNext && digitsAfter - d >= 6) {
        digitsAfter -= d;
        start = end;
        continue;
      }
      break;
    }
    // A label of one to three letters glued to the number's first group ("M172 3913 9930",
    // "Tel0571-5780 5451"): the letters go, the digits stay.
    size_t letters = 0;
    while (letters < word.size() && std::iswalpha(static_cast<wint_t>(word[letters]))) ++letters;
    if (letters >= 1 && letters <= 3 && letters < word.size() && IsDigit(word[letters]) &&
        std::all_of(word.begin() + static_cast<std::ptrdiff_t>(letters), word.end(), IsPhoneCharacter)) {
      start += letters;
      break;
    }
    if (digitsAfter - d < 6) break;  // what would be left is too short for a number
    digitsAfter -= d;
    start = end;
  }
  if (start > 0 && start < b.text.size()) KeepTail(b, b.text.size() - start);
}

}  // namespace

bool MendLostMainlandCode(std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return false;
  for (wchar_t c : text)
    if (!IsDigit(c) && c != L' ' && c != L'-' && c != L'.') return false;
  // The groups of digits, each as its start and length.
  std::vector<std::pair<size_t, size_t>> groups;
  for (size_t k = first; k < text.size();) {
    if (!IsDigit(text[k])) {
      ++k;
      continue;
    }
    size_t e = k;
    while (e < text.size() && IsDigit(text[e])) ++e;
    groups.emplace_back(k, e - k);
    k = e;
  }
  if (groups.size() < 3 || groups[0].second != 2) return false;
  const std::wstring code = text.substr(groups[0].first, 2);
  const std::wstring area = text.substr(groups[1].first, groups[1].second);
  // An 8 or a 6 the blur turned into a look-alike, one of the two at least.
  const bool lookAlike = std::wstring(L"035689").find(code[0]) != std::wstring::npos &&
                         std::wstring(L"04568").find(code[1]) != std::wstring::npos;
  if (code == L"86" || !lookAlike) return false;
  size_t national = 0;
  for (size_t g = 1; g < groups.size(); ++g) national += groups[g].second;
  // Beijing and the 2x cities with eight-digit numbers, the three-digit areas with seven or
  // eight, and the mobile numbers of eleven digits.
  const bool twoDigitArea = area == L"10" || (area.size() == 2 && area[0] == L'2');
  const bool threeDigitArea = area.size() == 3 && area[0] >= L'3' && area[0] <= L'9';
  const bool mobile = area.size() == 3 && area[0] == L'1' && area[1] >= L'3';
  if (!((twoDigitArea && national == 10) || (threeDigitArea && (national == 10 || national == 11)) ||
        (mobile && national == 11)))
    return false;
  text = text.substr(0, first) + L"+86" + text.substr(groups[0].first + 2);
  return true;
}

namespace {

// The languages read with the simplified Chinese rules: cards from the mainland.
bool IsMainlandChinese(int32_t language) {
  return language == LanguageCode(RecogLanguage::kChineseFields) ||
         language == LanguageCode(RecogLanguage::kChineseRegions);
}

// The bar printed between two numbers of a line ("021-10279803 | 手机 ...") read as a 1 at the
// end of the first: a mainland number one digit longer than any dialled there, whose last digit
// is a 1 glued on or set apart by a space, loses it. Counted after the country code 86 or the
// trunk 0, Beijing and the 2x cities have ten digits with their area code, the other areas ten
// or eleven, mobile numbers eleven. Only digits and a number's marks count (no extension).
void DropBarReadAsOne(CTextBlock& b) {
  std::wstring& t = b.text;
  // What a label left before the number goes later and is not looked at.
  const size_t start = t.find_first_of(L"0123456789+(");
  if (start == std::wstring::npos ||
      !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(start), t.end(),
                   [](wchar_t c) { return IsDigit(c) || std::wcschr(L" -.()+", c); }))
    return;
  const size_t last = t.find_last_of(L"0123456789");
  if (last == std::wstring::npos || last == start || t[last] != L'1' || !(IsDigit(t[last - 1]) || t[last - 1] == L' ')) return;
  const std::wstring digits = DigitsOf(t.substr(start));
  // Without a country code or a trunk 0 only a mobile number is known by its form.
  const bool prefix = (t.find(L'+') != std::wstring::npos && digits.compare(0, 2, L"86") == 0) ||
                      digits[0] == L'0';
  const std::wstring national = !prefix ? digits : digits.substr(digits[0] == L'0' ? 1 : 2);
  if (national.size() < 3) return;
  const bool mobile = national[0] == L'1' && national[1] >= L'3';
  const bool twoDigitArea = prefix && (national.compare(0, 2, L"10") == 0 || national[0] == L'2');
  const bool threeDigitArea = prefix && national[0] >= L'3' && national[0] <= L'9';
  const size_t longest = mobile || threeDigitArea ? 11 : twoDigitArea ? 10 : 0;
  if (longest == 0 || national.size() != longest + 1) return;
  size_t end = last;
  while (end > 0 && t[end - 1] == L' ') --end;
  for (size_t k = end; k < t.size() && k < static_cast<size_t>(kMaxCharacterBoxes); ++k) b.chars[k] = CharBox{};
  t.resize(end);
}

// A number read twice (by two overlapping regions) is kept once.
void RemoveRepeatedNumbers(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const CTextBlock& a = page.Block(i);
    if (!a.decided || !IsNumberClass(a.classId)) continue;
    const std::wstring digits = DigitsOf(a.text);
    if (digits.size() < 6) continue;
    for (size_t j = i + 1; j < page.BlockCount();) {
      CTextBlock& b = page.Block(j);
      if (b.decided && b.classId == a.classId && DigitsOf(b.text) == digits)
        page.RemoveBlock(&b);
      else
        ++j;
    }
  }
}

}  // namespace

int MendWebSchemes(CRecogPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    const bool letters = MendWwwLetters(b.text);
    const bool host = MendWwwHost(b.text);
    if (!MendWebScheme(b.text) && !host && !letters) continue;
    b.ClearCharacterBoxes();  // the line's boxes no longer match its characters
    b.UpdateMetrics();
  }
  return 1;
}

int MendMailAtSigns(CRecogPage& page) {
  const std::vector<std::wstring> hosts = HomePageHosts(page);
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    // An at sign read twice ("lei@@huateng.com.cn"), the only one of the line, is one.
    const size_t twice = b.text.find(L"@@");
    if (twice != std::wstring::npos && b.text.find(L'@', twice + 2) == std::wstring::npos &&
        twice == b.text.find(L'@')) {
      b.text.erase(twice, 1);
      b.ClearCharacterBoxes();
      b.UpdateMetrics();
    }
    // The mark keeps its box; spaces taken out of an address lose the boxes.
    const std::wstring before = b.text;
    if (MendMailAt(b.text) || MendMailAtBeforeHost(b.text, hosts)) {
      if (b.text.size() != before.size()) b.ClearCharacterBoxes();
      b.UpdateMetrics();
    }
  }
  return 1;
}

int TidyReadContacts(CFieldPage& page) {
  RemoveRepeatedNumbers(page);
  // A Chinese mobile number after a stray mark of one or two characters (not a country code),
  // or after a digit other than 0 (a trunk prefix) or 1 glued to it.
  static const PatternRef mobileAfterMark = PatternRef::Get(
      L"^\\s*(?!\\+?86\\s)(?:\\S{1,2}\\s+|[2-9])(1[3-9]\\d[\\s\\-]?\\d{4}[\\s\\-]?\\d{4})\\s*$",
      RegexCase::kSensitive);
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    const int c = b.classId;
    if (!b.decided || !((c >= kMobile && c <= kHomePage) || c == kAddress)) continue;
    // A letter label or a symbol label's mark before an e-mail address, set apart by a space
    // ("E xin@example.cn", "E. xin@example.cn"), goes before the address's parts are joined.
    if (c == kEmail) {
      const size_t space = b.text.find_first_of(L" \t");
      const std::wstring first = b.text.substr(0, space);
      const bool labelWord =
          first.size() == 1 ||
          (first.size() == 2 && std::iswalpha(static_cast<wint_t>(first[0])) &&
           (first[1] == L'.' || IsColon(first[1])));
      if (space != std::wstring::npos && labelWord && first.find(L'@') == std::wstring::npos &&
          b.text.find(L'@', space) != std::wstring::npos) {
        size_t start = space;
        while (start < b.text.size() && std::iswspace(static_cast<wint_t>(b.text[start]))) ++start;
        if (start < b.text.size()) KeepTail(b, b.text.size() - start);
      }
    }
    if (c == kEmail || c == kHomePage) JoinAddressParts(b.text, c == kHomePage);
    if (c == kEmail) MendMailAt(b.text);
    if (c == kHomePage) MendWebScheme(b.text);
    // A label's letter before the www or the scheme, glued on or set apart (joined by now):
    // "N.www.example.cn", "A.http://www.example.cn".
    if (c == kHomePage && b.text.size() > 6 && std::iswalpha(static_cast<wint_t>(b.text[0])) &&
        (b.text[1] == L'.' || IsColon(b.text[1])) &&
        (b.text.compare(2, 4, L"www.") == 0 || b.text.compare(2, 4, L"WWW.") == 0 ||
         b.text.compare(2, 7, L"http://") == 0 || b.text.compare(2, 8, L"https://") == 0))
      KeepTail(b, b.text.size() - 2);
    // The label's colon, or what the reader made of the label and its colon; the colon of a
    // scheme ("http://") belongs to a home page.
    size_t colon = std::wstring::npos;
    for (size_t k = 0; k < b.text.size(); ++k)
      if ((IsColon(b.text[k]) || (c == kAddress && (b.text[k] == L';' || b.text[k] == 0xFF1B))) &&
          !(c == kHomePage && b.text.compare(k + 1, 2, L"//") == 0))
        colon = k;
    if (colon != std::wstring::npos) {
      const std::wstring head = TrimWhite(b.text.substr(0, colon));
      const auto digits = std::count_if(head.begin(), head.end(), IsDigit);
      // A label is short; a telephone's extension, a port or part of an address is not one.
      bool labelLike = head.size() <= 10 && digits <= 2;
      if (c == kAddress) labelLike = head.size() <= 6 && digits == 0;
      // A mark read before the label ("/Email:") is no part of an address.
      if (c == kEmail || c == kHomePage) {
        size_t word = 0;
        while (word < head.size() && !std::iswalnum(static_cast<wint_t>(head[word]))) ++word;
        labelLike = labelLike && head.find_first_of(L".@/", word) == std::wstring::npos;
      }
      if (labelLike && colon + 1 < b.text.size()) {
        size_t start = colon + 1;
        while (start < b.text.size() && std::iswspace(static_cast<wint_t>(b.text[start]))) ++start;
        if (start < b.text.size()) KeepTail(b, b.text.size() - start);
      }
    }
    if (IsNumberClass(c)) TidyNumber(b);
    if (IsNumberClass(c) && IsMainlandChinese(page.language)) {
      MendLostMainlandCode(b.text);
      DropBarReadAsOne(b);
    }
    GroupSpan g;
    if (c == kMobile && mobileAfterMark.SearchGroup(b.text, &g) == SearchOutcome::kFound &&
        g.matched)
      KeepTail(b, b.text.size() - static_cast<size_t>(g.start));
    if (c == kHomePage) MendWwwLetters(b.text);
    if (c == kHomePage) MendWwwHost(b.text);
    // An address starts with a letter, a digit, a CJK character, a bracket or a number sign,
    // never with a stray mark.
    if (c == kAddress) {
      size_t start = 0;
      const std::wstring kept = L"(\uff08#";
      while (start < b.text.size() && !std::iswalnum(static_cast<wint_t>(b.text[start])) &&
             !IsHan(b.text[start]) && kept.find(b.text[start]) == std::wstring::npos)
        ++start;
      if (start > 0 && start < b.text.size()) KeepTail(b, b.text.size() - start);
    }
  }
  return 1;
}

int DropStrayMarks(CFieldPage& page) {
  // A mark is neither a letter, a digit nor CJK; a bracket, a plus or a number sign on its own
  // may open or close a value.
  auto isMark = [](wchar_t c) {
    return !std::iswalnum(static_cast<wint_t>(c)) && !IsHan(c) && !std::iswspace(static_cast<wint_t>(c));
  };
  auto strayToken = [&](const std::wstring& token) {
    if (token.empty() || !std::all_of(token.begin(), token.end(), isMark)) return false;
    return !(token.size() == 1 && std::wstring(L"()\uff08\uff09+#").find(token[0]) != std::wstring::npos);
  };
  // A company name in Chinese characters: a logo beside it comes back as one letter or one or
  // two marks at its head, glued on or set apart ("A北京盛世建筑设计有限责任公司").
  static const PatternRef chineseCompany = PatternRef::Get(
      L"^[\\x{3400}-\\x{9fff}]{4,}.*(?:\u516c\u53f8|\u96c6\u56e2|\u6709\u9650)", RegexCase::kSensitive);
  auto logoHead = [&](const std::wstring& text) -> size_t {
    size_t n = 0;
    if (!text.empty() && ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')))
      n = 1;
    else
      while (n < text.size() && n < 2 && isMark(text[n]) &&
             std::wstring(L"(\uff08").find(text[n]) == std::wstring::npos)
        ++n;
    if (n == 0) return 0;
    size_t start = n;
    while (start < text.size() && text[start] == L' ') ++start;
    return chineseCompany.Search(text.substr(start)) == SearchOutcome::kFound ? start : 0;
  };
  // The same mark after the company, glued on or set apart ("深圳卓越贸易有限责任公司》"): the
  // length of the text without it, or 0.
  auto logoTail = [&](const std::wstring& text) -> size_t {
    size_t n = 0;
    while (n < text.size() && n < 2 && isMark(text[text.size() - 1 - n]) &&
           std::wstring(L")\uff09").find(text[text.size() - 1 - n]) == std::wstring::npos)
      ++n;
    if (n == 0) return 0;
    size_t end = text.size() - n;
    while (end > 0 && text[end - 1] == L' ') --end;
    const std::wstring rest = text.substr(0, end);
    return EndsWithChineseLegalForm(rest) && chineseCompany.Search(rest) == SearchOutcome::kFound
               ? end
               : 0;
  };
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (const size_t head = logoHead(b.text)) KeepTail(b, b.text.size() - head);
    if (const size_t end = logoTail(b.text)) {
      for (size_t k = end; k < b.text.size() && k < static_cast<size_t>(kMaxCharacterBoxes); ++k)
        b.chars[k] = CharBox{};
      b.text.resize(end);
    }
    const size_t first = b.text.find(L' ');
    if (first != std::wstring::npos && strayToken(b.text.substr(0, first))) {
      size_t start = first;
      while (start < b.text.size() && b.text[start] == L' ') ++start;
      if (start < b.text.size()) KeepTail(b, b.text.size() - start);
    }
    // An opening corner bracket at a line's end or a closing one at its head opens or closes
    // nothing: a bar between title and department read as one ("首席技术官「").
    if (b.text.size() > 1 && (b.text.front() == 0x300D || b.text.front() == 0x300F))
      KeepTail(b, b.text.size() - 1);
    if (b.text.size() > 1 && (b.text.back() == 0x300C || b.text.back() == 0x300E)) {
      if (b.text.size() <= static_cast<size_t>(kMaxCharacterBoxes))
        b.chars[b.text.size() - 1] = CharBox{};
      b.text.pop_back();
    }
    // A round bracket glued to the head of a word that nothing closes, or to the end of one that
    // nothing opened, is a mark the reader added ("(Design Director"); a number's area code
    // keeps its bracket.
    auto wordCharacter = [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) || IsHan(c); };
    if (b.text.size() > 2 && (b.text.front() == L'(' || b.text.front() == 0xFF08) &&
        wordCharacter(b.text[1]) && b.text.find_first_of(L")\uff09") == std::wstring::npos)
      KeepTail(b, b.text.size() - 1);
    if (b.text.size() > 2 && (b.text.back() == L')' || b.text.back() == 0xFF09) &&
        wordCharacter(b.text[b.text.size() - 2]) &&
        b.text.find_first_of(L"(\uff08") == std::wstring::npos) {
      if (b.text.size() <= static_cast<size_t>(kMaxCharacterBoxes))
        b.chars[b.text.size() - 1] = CharBox{};
      b.text.pop_back();
    }
    const size_t last = b.text.rfind(L' ');
    if (last != std::wstring::npos && last > 0 && strayToken(b.text.substr(last + 1))) {
      size_t end = last;
      while (end > 0 && b.text[end - 1] == L' ') --end;
      if (end > 0) {
        for (size_t k = end; k < b.text.size() && k < static_cast<size_t>(kMaxCharacterBoxes); ++k)
          b.chars[k] = CharBox{};
        b.text.resize(end);
      }
    }
  }
  page.UpdateAllMetrics();
  return 1;
}

int SplitAtBars(CRecogPage& page, bool keepTitles) {
  // A bar anywhere; a slash or a middle dot between two CJK words ("副总裁 / 市场部").
  auto isBar = [](wchar_t c) { return c == L'|' || c == 0xFF5C; };
  auto isCjkSeparator = [](wchar_t c) {
    return c == L'/' || c == 0xFF0F || c == 0xB7 || c == 0x30FB || c == L'.';
  };
  // A drawn rule between a name and its title, which the Chinese reader gives as a bar or as
  // the stroke character 丨 with no spaces round it ("陈玲倩|设计总监"), and a slash between a
  // title and its department read without its spaces ("华东大区/财务经理"): no name, company or
  // title holds a bar or a slash between two CJK characters.
  auto isRuleBetweenHan = [](wchar_t c) {
    return c == L'|' || c == 0xFF5C || c == 0x4E28 || c == L'/' || c == 0xFF0F;
  };
  auto isSpace = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
  for (size_t i = 0; i < page.BlockCount();) {
    const std::wstring& t = page.Block(i).text;
    if (keepTitles && page.rules.KeywordScore(page.Block(i), kTitle) > 0) {
      ++i;
      continue;
    }
    size_t bar = std::wstring::npos;
    for (size_t k = 1; k + 1 < t.size() && bar == std::wstring::npos; ++k) {
      const bool spaced = isSpace(t[k - 1]) && isSpace(t[k + 1]);
      if (!spaced && !(isRuleBetweenHan(t[k]) && IsHan(t[k - 1]) && IsHan(t[k + 1]))) continue;
      const std::wstring before = TrimWhite(t.substr(0, k)), after = TrimWhite(t.substr(k + 1));
      if (before.size() < 2 || after.size() < 2) continue;
      if (!spaced || isBar(t[k]) ||
          (isCjkSeparator(t[k]) && IsHan(before.back()) && IsHan(after.front())))
        bar = k;
    }
    if (bar == std::wstring::npos) {
      ++i;
      continue;
    }
    const SplitMatch m = MatchOf(kUndecidedClass, bar, 1);
    const size_t before = page.BlockCount();
    if (!page.CutBlock(i, m, PieceSpec{}, PieceSpec{})) {
      ++i;
      continue;
    }
    for (size_t k = before; k < page.BlockCount(); ++k) {
      CTextBlock& piece = page.Block(k);
      // The line's character boxes need not fit the pieces' words; the pieces share their own
      // width out instead, which keeps their outer edges.
      piece.text = TrimWhite(piece.text);
      piece.ClearCharacterBoxes();
      piece.UpdateMetrics();
    }
    page.RemoveBlock(&page.Block(i));  // the bar itself
  }
  return 1;
}

// "QualityManagement" -> "Quality Management": capitalised words of three letters or more
// read glued together (the Chinese line reader drops the spaces between Latin words), the last
// one perhaps shortened with a full stop ("MarketingDept."); empty when `w` is not two or more
// such words.
std::wstring UngluedWords(const std::wstring& word) {
  auto upper = [](wchar_t c) { return c >= L'A' && c <= L'Z'; };
  auto lower = [](wchar_t c) { return c >= L'a' && c <= L'z'; };
  const bool stop = !word.empty() && word.back() == L'.';
  const std::wstring w = stop ? word.substr(0, word.size() - 1) : word;
  std::wstring out;
  int words = 0;
  for (size_t k = 0; k < w.size();) {
    if (!upper(w[k])) return {};
    size_t e = k + 1;
    while (e < w.size() && lower(w[e])) ++e;
    if (e - k < 3) return {};
    if (words++ > 0) out += L' ';
    out.append(w, k, e - k);
    k = e;
  }
  if (stop) out += L'.';
  return words >= 2 ? out : std::wstring();
}

int SplitChineseFromEnglish(CFieldPage& page) {
  auto isLatinLetter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const std::wstring& t = page.Block(i).text;
    // A web or e-mail address glued on after a label whose colon the reader lost or took for
    // a character of its own ("网地址http://www.example.cn", "邮箱xin@example.cn").
    {
      size_t k = 0;
      while (k < t.size() && IsHan(t[k])) ++k;
      const size_t a = k;
      const std::wstring rest = t.substr(a);
      const size_t at = rest.find(L'@');
      auto startsWith = [&](const wchar_t* head) {
        const size_t n = std::wcslen(head);
        if (rest.size() <= n) return false;
        for (size_t j = 0; j < n; ++j)
          if (std::towlower(static_cast<wint_t>(rest[j])) != static_cast<wint_t>(head[j])) return false;
        return true;
      };
      const bool web = startsWith(L"http") || startsWith(L"www.");
      const bool mail = at != std::wstring::npos && at > 0 && isLatinLetter(rest[0]) &&
                        rest.find(L'.', at) != std::wstring::npos;
      if (k >= 2 && k <= 4 && (web || mail) && rest.find(L' ') == std::wstring::npos) {
        const SplitMatch m = MatchOf(kUndecidedClass, a, rest.size());
        const size_t before = page.BlockCount();
        // The address takes the line's place; the label goes (kept, a misread one such as
        // "网地址" would be taken for an address's keyword).
        if (page.CutBlock(i, m, PieceSpec{}, PieceSpec{}) && page.BlockCount() > before)
          page.RemoveBlock(&page.Block(page.BlockCount() - 1));
        continue;
      }
    }
    // The English part starts at the first Latin letter after a space that follows a CJK
    // character, or at a capital that starts a word right after one (the reader lost the
    // space: "客户服务中心Customer Service").
    size_t start = std::wstring::npos;
    for (size_t k = 1; k + 1 < t.size(); ++k) {
      if (t[k] == L' ' && IsHan(t[k - 1]) && isLatinLetter(t[k + 1])) {
        start = k + 1;
        break;
      }
      if (IsHan(t[k - 1]) && t[k] >= L'A' && t[k] <= L'Z' && t[k + 1] >= L'a' && t[k + 1] <= L'z') {
        start = k;
        break;
      }
    }
    if (start == std::wstring::npos) continue;
    const std::wstring chinese = TrimWhite(t.substr(0, start));
    const std::wstring english = t.substr(start);
    if (chinese.size() < 2 ||
        std::any_of(chinese.begin(), chinese.end(), [&](wchar_t c) {
          return isLatinLetter(c) || IsDigit(c) || IsColon(c);
        }))
      continue;
    // Words of letters, with the marks of names and companies between them; at least two, or
    // one capitalised word of five letters or more that is no label ("行政部 Administration").
    int words = 0;
    bool wordsOnly = true;
    for (size_t k = 0; k < english.size() && wordsOnly;) {
      while (k < english.size() && english[k] == L' ') ++k;
      size_t e = k;
      while (e < english.size() && english[e] != L' ') ++e;
      if (e == k) break;
      int letters = 0;
      for (size_t j = k; j < e; ++j) {
        const wchar_t c = english[j];
        if (isLatinLetter(c)) ++letters;
        else if (!std::wcschr(L"&.,'-()", c)) wordsOnly = false;
      }
      if (letters > 0) ++words;
      k = e;
    }
    if (!wordsOnly || words < 1) continue;
    std::wstring unglued;
    if (words == 1) {
      const std::wstring w = TrimWhite(english);
      unglued = UngluedWords(w);
      static const wchar_t* const kLabels[] = {L"Mobile", L"Phone", L"Email", L"Address",
                                               L"Website", L"Telephone", L"Office"};
      const bool capitalised =
          w.size() >= 5 && w[0] >= L'A' && w[0] <= L'Z' &&
          std::all_of(w.begin() + 1, w.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; });
      if ((!capitalised && unglued.empty()) || std::any_of(std::begin(kLabels), std::end(kLabels),
                                      [&](const wchar_t* label) { return w == label; }))
        continue;
    }
    const SplitMatch m = MatchOf(kUndecidedClass, start, english.size());
    const size_t before = page.BlockCount();
    if (!page.CutBlock(i, m, PieceSpec{}, PieceSpec{}) || page.BlockCount() == before) continue;
    // The English part took the line's place; the Chinese one was appended.
    CTextBlock& head = page.Block(page.BlockCount() - 1);
    head.text = TrimWhite(head.text);
    if (!unglued.empty()) page.Block(i).text = unglued;
  }
  page.UpdateAllMetrics();
  return 1;
}

namespace {

// The first line of a company name broken over two, without blanks: Chinese characters and
// brackets around a place ("（北京）") at most, and no legal form of its own at the end; empty
// when the text is no such line.
std::wstring WrappedCompanyHead(const std::wstring& text) {
  std::wstring t;
  for (wchar_t c : text) {
    if (std::iswspace(static_cast<wint_t>(c))) continue;
    if (!IsHan(c) && c != L'(' && c != L')' && c != 0xFF08 && c != 0xFF09) return {};
    t.push_back(c);
  }
  if (t.size() < 2 || !IsHan(t.front()) || t.ends_with(L"\u516c\u53f8") || t.ends_with(L"\u96c6\u56e2"))
    return {};  // 公司, 集团
  return t;
}

}  // namespace

int JoinCompanyHeads(CFieldPage& page) {
  page.LinkNeighbours();
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < page.BlockCount() && !changed; ++i) {
      CTextBlock& p = page.Block(i);
      if (!p.decided || p.classId != kCompany) continue;
      CTextBlock* n = p.leftNeighbour;
      if (!n || (n->decided && n->classId != kName) || n->digits > 0 || n->letters > 0) continue;
      const Gap g = p.GapTo(*n);
      if (g.dy == 0 && 2 * g.dx < p.lineHeight &&
          std::abs(p.lineHeight - n->lineHeight) < p.lineHeight / 4 && p.Merge(*n, 0) &&
          page.RemoveBlock(n))
        changed = true;
    }
    // A long name set on two lines: the line right above the company, in its column and type,
    // all Chinese characters without a legal form of their own, is the name's head. Read alone
    // it may pass for a company or, when longer than any personal name, for a name.
    for (size_t i = 0; i < page.BlockCount() && !changed; ++i) {
      CTextBlock& p = page.Block(i);
      if (!p.decided || p.classId != kCompany || p.text.empty() || !IsHan(p.text.front())) continue;
      CTextBlock* n = p.upperNeighbour;
      const std::wstring head = n ? WrappedCompanyHead(n->text) : std::wstring();
      if (head.empty()) continue;
      if (n->decided && n->classId != kCompany && !(n->classId == kName && TrimWhite(n->text).size() > 4))
        continue;
      if (p.top - n->bottom >= p.lineHeight || std::abs(p.lineHeight - n->lineHeight) >= p.lineHeight / 4)
        continue;
      p.text = head + TrimWhite(p.text);
      p.left = std::min(p.left, n->left);
      p.top = std::min(p.top, n->top);
      p.right = std::max(p.right, n->right);
      p.ClearCharacterBoxes();  // the boxes held were the lower line's alone
      page.RemoveBlock(n);      // links the neighbours anew
      changed = true;
    }
  }
  return 1;
}

int SplitByLanguageRules(CFieldPage& page, int list) {
  page.SplitByRules(page.languageRules, list == 1 ? SplitList::kJapanese : SplitList::kSplit);
  return 1;
}

int SplitPhoneNumbers(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const CTextBlock& b = page.Block(i);
    if (!b.decided || (b.classId != kTelephone && b.classId != kFax) || b.TextLength() <= 2)
      continue;
    const SplitMatch m = page.languageRules.FindSplit(b.text, SplitList::kTelephone);
    if (!m.Found()) continue;
    page.CutBlock(i, m, PieceSpec{0, 1, 0, true}, PieceSpec{0, 1, 1, true});
  }
  return 1;
}

bool IsEnglishWords(const std::wstring& text) {
  const std::wstring t = TrimWhite(text);
  if (t.empty()) return false;
  size_t start = 0;
  while (start <= t.size()) {
    size_t end = t.find_first_of(L" \r\n", start);
    if (end == std::wstring::npos) end = t.size();
    const std::wstring piece = t.substr(start, end - start);
    if (piece.size() <= 4 || !(piece[0] >= L'A' && piece[0] <= L'Z')) return false;
    for (size_t k = 1; k < piece.size(); ++k) {
      const wchar_t c = piece[k];
      const bool upper = c >= L'A' && c <= L'Z';
      const bool lower = c >= L'a' && c <= L'z';
      if (c == L'.' && k + 1 == piece.size()) continue;
      if (!upper && !lower) return false;
      const wchar_t p = piece[k - 1];
      if (upper && p >= L'a' && p <= L'z') return false;
    }
    if (end == t.size()) break;
    start = end + 1;
  }
  return true;
}

int MarkForEastAsianReader(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    b.recogFlag = (b.decided || b.recogFlag == 2 || IsEnglishWords(b.text)) ? 2 : 1;
  }
  return 1;
}

int MarkAllReadable(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) page.Block(i).recogFlag = 1;
  return 1;
}

int ApplyLanguageRulesToUndecided(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i)
    if (!page.Block(i).decided) page.languageRules.ApplyAllRules(page.Block(i));
  return 1;
}

int EastAsianPrePass(CFieldPage& page) {
  page.LinkNeighbours();
  // The numbers after their labels, scored with the page's own language.
  const LabelPair numbers[] = {
      {kMobileLabel, kMobile}, {kTelephoneLabel, kTelephone}, {kFaxLabel, kFax}};
  for (const LabelPair& pair : numbers) ClassifyRightOfLabel(page, page.languageRules, pair, false);
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (b.decided) continue;
    page.rules.ApplyRulesOfClass(b, kEmail);
    if (!b.decided) page.rules.ApplyRulesOfClass(b, kHomePage);
  }
  return 1;
}

int RegionLabelPasses(CFieldPage& page) {
  page.LinkNeighbours();
  ClassifyRightOfLabels(page);
  GrowClass(page, kAddress, false);
  return 1;
}

int LetterScriptScore(const std::wstring& text) {
  std::wstring folded = text;
  for (auto& c : folded)
    if (c >= L'A' && c <= L'z' && !(c >= 91 && c <= 96)) c = L'a';
  return ScriptScore(folded);
}

int CleanEastAsianNoise(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount();) {
    CTextBlock& b = page.Block(i);
    std::erase_if(b.text, [](wchar_t c) { return c == 0x25A0 || c == 0x25CF; });
    const int n = b.TextLength();
    bool keep = b.decided || b.digits > 200 || n > 13;
    if (!keep) {
      if (n == 0) keep = false;
      else if (n >= 4) keep = LetterScriptScore(b.text) > 5;
      else {
        const int L = b.letters, D = b.digits, P = b.punctuation, O = b.others;
        keep = true;
        if (P + D >= 2 || (L > 0 && (D > 0 || P > 0)) || (n <= 2 && O != n)) keep = false;
      }
    }
    if (!keep) {
      page.RemoveBlock(&b);
      continue;
    }
    ++i;
  }
  page.UpdateAllMetrics();  // the marks taken out of the kept texts
  return 1;
}

int NameNearestTitle(CFieldPage& page) {
  std::vector<CTextBlock*> titles;
  page.BlocksOfClass(kTitle, titles);
  CTextBlock* best = nullptr;
  int bestSum = 2000;
  for (CTextBlock* t : titles)
    for (CTextBlock* u : Undecided(page)) {
      if (u == t) continue;
      const int s = t->GapTo(*u).Sum();
      if (s < bestSum) best = u, bestSum = s;
    }
  if (!best) return 1;
  int taller = 0;
  for (CTextBlock* u : Undecided(page))
    if (u->lineHeight > best->lineHeight) ++taller;
  if (bestSum < 2 * best->lineHeight && best->digits + best->punctuation <= 3 &&
      best->digits <= 6 && taller < 2)
    DecideAs(*best, kName);
  return 1;
}

int NameByForm(CFieldPage& page) {
  std::vector<CTextBlock*> candidates;
  for (CTextBlock* b : Undecided(page))
    if (b->words >= 1 && b->words <= 6 && b->digits == 0 && b->punctuation == 0 &&
        b->letters == 0 && !b->text.empty())
      candidates.push_back(b);
  CTextBlock* p = nullptr;
  for (CTextBlock* c : candidates)
    if (!p || c->lineHeight > p->lineHeight) p = c;
  if (!p) return 1;
  CTextBlock* q = nullptr;
  for (CTextBlock* c : candidates)
    if (c != p && (!q || c->lineHeight > q->lineHeight)) q = c;
  if (q) {
    if (q->TextLength() < 3 || q->TextLength() > 6) q = p;
    if (p->TextLength() < 3 || p->TextLength() > 6) p = q;
  }
  DecideAs(*p, kName);
  return 1;
}

int MergeIntoCompanyAndDepartment(CFieldPage& page) {
  MergeNeighboursInto(page, kCompany, 2);
  MergeNeighboursInto(page, kDepartment, 2);
  return 1;
}

int MergeIntoName(CFieldPage& page) {
  MergeNeighboursInto(page, kName, 4);
  return 1;
}

int RemoveLabelNoise(CFieldPage& page) {
  page.LinkNeighbours();
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < page.BlockCount() && !changed; ++i) {
      CTextBlock& b = page.Block(i);
      if (!b.decided) continue;
      std::vector<CTextBlock*> around;
      if (IsNumberClass(b.classId))
        around = {b.leftNeighbour, b.rightNeighbour};
      else if (b.classId == kEmail || b.classId == kHomePage)
        around = {b.leftNeighbour};
      for (CTextBlock* n : around)
        if (n && !n->decided) {
          page.RemoveBlock(n);
          changed = true;
          break;
        }
    }
  }
  return 1;
}

int CutCompanyAtItsLegalForm(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const CTextBlock& b = page.Block(i);
    if (!b.decided || b.classId != kCompany) continue;
    const size_t brk = b.text.find(L'\n');
    if (brk == std::wstring::npos) continue;
    const std::wstring head = TrimWhite(b.text.substr(0, brk));
    const std::wstring rest = TrimWhite(b.text.substr(brk + 1));
    if (!EndsWithChineseLegalForm(head) || rest.empty()) continue;
    const SplitMatch m = MatchOf(kCompany, 0, brk);
    const size_t count = page.BlockCount();
    page.CutBlock(i, m, PieceSpec{kCompany, 1, b.recogFlag, true}, PieceSpec{});
    if (page.BlockCount() == count) continue;
    // The cut-off tail starts with the line break.
    CTextBlock& tail = page.Block(page.BlockCount() - 1);
    size_t lead = 0;
    while (lead < tail.text.size() && std::iswspace(static_cast<wint_t>(tail.text[lead]))) ++lead;
    if (lead > 0 && lead < tail.text.size()) KeepTail(tail, tail.text.size() - lead);
  }
  page.UpdateAllMetrics();
  return 1;
}

int RemoveUndecidedNoise(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount();) {
    CTextBlock& b = page.Block(i);
    if (!b.decided &&
        (b.TextLength() <= 2 || LetterScriptScore(b.text) <= 20 || b.reliability > 40)) {
      page.RemoveBlock(&b);
      continue;
    }
    ++i;
  }
  return 1;
}

int TrimToLettersAndDigits(CFieldPage& page, int classId) {
  auto ok = [](wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
  };
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided || b.classId != classId) continue;
    while (!b.text.empty() && !ok(b.text.back())) b.text.pop_back();
    size_t s = 0;
    while (s < b.text.size() && !ok(b.text[s])) ++s;
    b.text.erase(0, s);
  }
  return 1;
}

namespace {

// True when `t` ends with a full stop after a word of three letters or more, or after a Chinese
// character: no initial or abbreviation ends there.
bool EndsWithStrayFullStop(const std::wstring& t) {
  if (t.size() < 2 || (t.back() != L'.' && t.back() != L'\u3002')) return false;
  if (IsHan(t[t.size() - 2])) return true;
  size_t letters = 0;
  for (size_t k = t.size() - 1; k-- > 0 && std::iswalpha(static_cast<wint_t>(t[k]));) ++letters;
  return letters >= 3;
}

}  // namespace

int DropFullStopsAfterNames(CFieldPage& page) {
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (!b.decided || (b.classId != kName && b.classId != kEnglishName)) continue;
    if (!EndsWithStrayFullStop(b.text)) continue;
    b.text.pop_back();
    b.UpdateMetrics();
  }
  return 1;
}

int ClassifyEnglishLines(CFieldPage& page) {
  page.LinkNeighbours();
  for (CTextBlock* b : Undecided(page)) {
    const std::wstring& t = b->text;
    // A number behind an English or a two-language label ("M 187...", "手机 /Mob: 153...").
    if (b->digits >= 7) {
      for (int c : {kFax, kMobile, kTelephone}) {
        page.rules.ApplyRulesOfClass(*b, c);
        if (b->decided) break;
      }
      if (b->decided) continue;
    }
    if (std::any_of(t.begin(), t.end(), IsHan)) continue;
    const bool wordsOnly = std::all_of(t.begin(), t.end(), [](wchar_t c) {
      return std::iswalpha(static_cast<wint_t>(c)) || std::wcschr(L" &.,'-", c) != nullptr;
    });
    // Short titles are capitals ("CTO", "VP", read now and then with one small letter, "cTO");
    // other runs of fewer than four letters are noise.
    const auto capitals = std::count_if(
        t.begin(), t.end(), [](wchar_t c) { return std::iswupper(static_cast<wint_t>(c)); });
    if (b->letters < 4 && !(wordsOnly && capitals >= 2 && capitals + 1 >= b->letters)) continue;
    // The name's English form, set under or beside the Chinese one: two or three capitalised
    // words of letters.
    std::vector<std::wstring> words;
    for (size_t k = 0; k < t.size();) {
      while (k < t.size() && t[k] == L' ') ++k;
      size_t e = k;
      while (e < t.size() && t[e] != L' ') ++e;
      if (e > k) words.push_back(t.substr(k, e - k));
      k = e;
    }
    // A stray full stop read after the last word ("Guotao Zhao.") is no part of it.
    if (!words.empty() && EndsWithStrayFullStop(words.back())) words.back().pop_back();
    const bool nameForm =
        words.size() >= 2 && words.size() <= 3 &&
        std::all_of(words.begin(), words.end(), [](const std::wstring& w) {
          return std::iswupper(static_cast<wint_t>(w[0])) &&
                 std::all_of(w.begin(), w.end(), [](wchar_t c) {
                   return std::iswalpha(static_cast<wint_t>(c)) || c == L'-';
                 });
        });
    const CTextBlock* up = b->upperNeighbour;
    const CTextBlock* left = b->leftNeighbour;
    const CTextBlock* down = b->lowerNeighbour;
    // Set over the Chinese name, the English one stands right above it (a gap of less than
    // the name's height).
    const bool overName = down && down->decided && down->classId == kName &&
                          std::any_of(down->text.begin(), down->text.end(), IsHan) &&
                          down->top - b->bottom < down->bottom - down->top;
    if (nameForm && ((up && up->decided && up->classId == kName) ||
                     (left && left->decided && left->classId == kName) || overName)) {
      DecideAs(*b, kEnglishName);
      continue;
    }
    // The English form of a Chinese title or department set beside it on the line, or right
    // under it when it is no company's name.
    auto chineseForm = [&](const CTextBlock* n) {
      return n && n->decided && (n->classId == kTitle || n->classId == kDepartment) &&
             std::any_of(n->text.begin(), n->text.end(), IsHan);
    };
    if (wordsOnly && chineseForm(left)) {
      DecideAs(*b, left->classId);
      continue;
    }
    if (wordsOnly && chineseForm(up) && b->top - up->bottom < b->bottom - b->top) {
      page.rules.ApplyRulesOfClass(*b, kCompany);
      // Under a title, a name's form that no title's words make a title is the English form of
      // the card's Chinese name, where that has none yet.
      bool chineseName = false;
      for (size_t k = 0; k < page.BlockCount(); ++k) {
        const CTextBlock& n = page.Block(k);
        chineseName |= n.decided && n.classId == kName &&
                       std::any_of(n.text.begin(), n.text.end(), IsHan);
      }
      if (!b->decided && nameForm && up->classId == kTitle && chineseName &&
          page.CountClass(kEnglishName) == 0) {
        page.rules.ApplyRulesOfClass(*b, kTitle);
        if (!b->decided) DecideAs(*b, kEnglishName);
      }
      if (!b->decided) DecideAs(*b, up->classId);
      continue;
    }
    if (b->letters < 4) continue;
    for (int c : {kCompany, kTitle, kDepartment, kAddress}) {
      page.rules.ApplyRulesOfClass(*b, c);
      if (b->decided) break;
    }
  }
  return 1;
}

int FieldDecisions(CFieldPage& page, CRecogEngines& engines) {
  JoinCompanyHeads(page);
  ClassifyEnglishLines(page);
  // An English address found there takes the rest of itself on the next line ("Shenzhen, China").
  GrowClass(page, kAddress, false);
  // A number holds digits: a label the layout set apart from its number ("电话/Tel:"), which
  // the keyword scores as the field, is no number; the number beside it is decided below.
  for (int c : {kTelephone, kFax}) {
    if (page.CountClass(c) != 0 || page.CountClass(kUndecidedClass) == 0) continue;
    for (CTextBlock* b : Undecided(page))
      if (LanguageScore(page, *b, c) > 1 && !DigitsOf(b->text).empty()) {
        DecideAs(*b, c);
        break;
      }
  }
  for (CTextBlock* b : Undecided(page))
    if (LanguageScore(page, *b, kTelephone) >= (page.CountClass(kTelephone) > 0 ? 2 : 1) &&
        !DigitsOf(b->text).empty())
      DecideAs(*b, kTelephone);
  // A further number whose label was a drawn symbol, read as a mark or a letter or two
  // ("t& 025-0588 5808"), is no noise: a mobile number's form is the mobile where the card gives
  // none; another number the telephone, or, where the card gives a telephone, the fax.
  for (CTextBlock* b : Undecided(page)) {
    if (b->digits < 7 || b->letters > 2 || b->digitRunWeight < kDigitRunWeightOfNumber) continue;
    std::wstring digits;
    for (wchar_t c : b->text)
      if (IsDigit(c)) digits += c;
    // The country code before it, its plus read as a digit or not ("686 139 2807 4130").
    if (digits.size() >= 13 && digits.size() <= 14 &&
        digits.compare(digits.size() - 13, 2, L"86") == 0)
      digits.erase(0, digits.size() - 11);
    const bool mobileForm = digits.size() == 11 && digits[0] == L'1' && digits[1] >= L'3';
    if (mobileForm) {
      if (page.CountClass(kMobile) == 0) DecideAs(*b, kMobile);
    } else if (page.CountClass(kTelephone) == 0) {
      DecideAs(*b, kTelephone);
    } else if (page.CountClass(kFax) == 0) {
      DecideAs(*b, kFax);
    }
  }
  if (page.CountClass(kName) == 0 && page.CountClass(kUndecidedClass) == 1) {
    auto list = Undecided(page);
    if (!list.empty() && LanguageScore(page, *list.front(), kName) > 0)
      DecideAs(*list.front(), kName);
  }
  if (page.CountClass(kCompany) == 0 && page.CountClass(kUndecidedClass) == 1) {
    auto list = Undecided(page);
    if (!list.empty() && list.front()->digits < 3 && list.front()->punctuation < 3)
      DecideAs(*list.front(), kCompany);
  }
  if (page.CountClass(kName) == 0) {
    NameNearestTitle(page);
    if (page.CountClass(kName) == 0 && page.CountClass(kUndecidedClass) > 0) NameByForm(page);
  }
  if (page.CountClass(kCompany) == 0 && page.CountClass(kUndecidedClass) > 0)
    CompanyFromContacts(page);
  if (page.CountClass(kCompany) > 0 && page.CountClass(kUndecidedClass) > 0)
    ExtendCompanyBySimilarity(page);
  if ((page.CountClass(kCompany) > 0 || page.CountClass(kName) > 0 ||
       page.CountClass(kDepartment) > 0) &&
      page.CountClass(kUndecidedClass) > 0) {
    MergeIntoCompanyAndDepartment(page);
    MergeIntoName(page);
  }
  if (page.CountClass(kAddress) == 0 && page.CountClass(kUndecidedClass) > 0)
    AddressByKeyword(page);
  if (page.CountClass(kAddress) == 1) {
    CTextBlock* a = page.FirstOfClass(kAddress);
    if (a && a->TextLength() < 20) ExtendAddress(page);
  }
  AddressTakesLinesUnder(page);
  SplitPhoneNumbers(page);
  page.LinkNeighbours();
  page.RereadContactsInEnglish(engines);
  TidyReadContacts(page);
  MergeSameClass(page, kTelephone, true);
  MergeSameClass(page, kFax, true);
  CleanPhoneNumbers(page);
  RemoveLabelNoise(page);
  CutCompanyAtItsLegalForm(page);
  RemoveUndecidedNoise(page);
  MergeSameClass(page, kName, true);
  MergeSameClass(page, kCompany, false);
  MergeSameClass(page, kAddress, false);
  JoinAddressLines(page);
  TidyAddresses(page);
  MergeSameClass(page, kTitle, true);
  MergeSameClass(page, kDepartment, true);
  MergeSameClass(page, kMobile, true);
  MergeSameClass(page, kHomePage, true);
  TrimToLettersAndDigits(page, kHomePage);
  TrimToLettersAndDigits(page, kEmail);
  DropFullStopsAfterNames(page);
  return 1;
}

}  // namespace recog
