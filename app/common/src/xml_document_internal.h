// What the parts of the XML document class share: character classes, the token and the
// insertion plan.
#pragma once
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml_document.h"

namespace xml_detail {

inline bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

inline bool IsOneOf(wchar_t c, const wchar_t* set) { return c && std::wcschr(set, c) != nullptr; }

// The offset of the first `what` in s[from, end), or -1.
inline int Find(const wchar_t* s, int end, int from, std::wstring_view what) {
  for (int i = from; i + int(what.size()) <= end; ++i) {
    if (std::wstring_view(s + i, what.size()) == what) return i;
  }
  return -1;
}

inline bool IsStartTagChar(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || c == L':' || c == L'_' || c > 0x60;
}

// `text` as one or more CDATA sections (a "]]>" inside splits them).
inline std::wstring CdataText(std::wstring_view text) {
  std::wstring out = L"<![CDATA[";
  size_t pos = 0;
  for (size_t hit; (hit = text.find(L"]]>", pos)) != std::wstring_view::npos; pos = hit + 3) {
    out.append(text.substr(pos, hit - pos));
    out += L"]]]]><![CDATA[>";
  }
  out.append(text.substr(pos));
  out += L"]]>";
  return out;
}

inline bool IsRefStart(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'#' || c == L'_' ||
         c == L':' || c > 0x7F;
}

inline bool IsRefChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'_' || c == L':' || c == L'-' || c == L'.' || c > 0x7F;
}

// One attribute of a start tag or processing instruction, as the attribute scan finds it.
struct AttrInfo {
  int nameStart = 0, nameLength = 0;
  int valueStart = 0, valueLength = 0;  // the value without its quotes
  int tokenStart = 0, tokenLength = 0;  // the value token with its quotes
  bool hasValue = false;
};

// Scans the attributes from `pos` (after "<" or "<?") up to `end`; `insertAt` receives the
// offset just after the tag name or the last attribute.
std::vector<AttrInfo> ScanAttributes(const std::wstring& s, int pos, int end, int* insertAt);

}  // namespace xml_detail

// One token of the text: kind, extent and, for tags, the name.
struct CXmlDocument::Token {
  int kind = -2;  // 1 start, 0 end, 2 text, 4 space, 8 CDATA, 16 PI, 32 comment, 64 decl, -1 error
  int start = 0;
  int length = 0;
  int nameStart = 0;
  int nameLength = 0;
  bool emptyTag = false;
  std::wstring message;  // of an error token

  int End() const { return start + length; }
};

struct CXmlDocument::InsertPlan {
  int parent = 0;
  int ref = 0;
  bool onNode = false;
  bool before = false;
  int offset = 0;           // where the text goes
  int removeLength = 0;     // characters replaced there
  std::wstring text;        // the text inserted
  int markupStart = 0;      // offset of the markup in the new text
  bool openParent = false;  // the parent's empty or unended tag is opened
  int parentStartTagDelta = 0;
};
