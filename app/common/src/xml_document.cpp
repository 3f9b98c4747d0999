#include "common/xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat/textconv.h"

namespace {

constexpr int kBlock = 65536;

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

bool IsOneOf(wchar_t c, const wchar_t* set) { return c && std::wcschr(set, c) != nullptr; }

int Find(const wchar_t* s, int end, int from, std::wstring_view what) {
  for (int i = from; i + int(what.size()) <= end; ++i) {
    if (std::wstring_view(s + i, what.size()) == what) return i;
  }
  return -1;
}

bool IsStartTagChar(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || c == L':' || c == L'_' || c > 0x60;
}

std::wstring CdataText(std::wstring_view text) {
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

bool IsRefStart(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'#' || c == L'_' ||
         c == L':' || c > 0x7F;
}

bool IsRefChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'_' || c == L':' || c == L'-' || c == L'.' || c > 0x7F;
}

}  // namespace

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
  int offset = 0;          // where the text goes
  int removeLength = 0;    // characters replaced there
  std::wstring text;       // the text inserted
  int markupStart = 0;     // offset of the markup in the new text
  bool openParent = false;  // the parent's empty or unended tag is opened
  int parentStartTagDelta = 0;
};

// ---------------------------------------------------------------------------------------------
// Tokenizer

void CXmlDocument::NextToken(const wchar_t* s, int end, int pos, Token& t) {
  t.kind = -2;
  t.start = pos;
  t.length = 0;
  t.nameStart = t.nameLength = 0;
  t.emptyTag = false;
  t.message.clear();
  if (pos >= end) return;
  auto at = [&](int i) -> wchar_t { return i < end ? s[i] : L'\0'; };

  auto unterminated = [&](const wchar_t* what) {
    t.kind = -1;
    t.length = end - pos;
    t.message = plat::FormatW(L"%ls at offset %d unterminated", what, pos);
  };
  // An error token runs to the next '>' (included) or up to the next '<'.
  auto incorrect = [&](const wchar_t* what, int from) {
    for (int p = from; p < end; ++p) {
      if (s[p] == L'>' || s[p] == L'<') {
        t.kind = -1;
        t.length = p - pos + (s[p] == L'>' ? 1 : 0);
        t.message = plat::FormatW(L"Incorrect %ls at offset %d", what, pos);
        return;
      }
    }
    unterminated(L"tag");
  };
  // Scans for '>' outside quoted values; -1 when the text ends first.
  auto closingBracket = [&](int from, bool nested) {
    wchar_t quote = 0;
    int depth = 0;
    for (int p = from; p < end; ++p) {
      wchar_t c = s[p];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == L'"' || c == L'\'') {
        quote = c;
      } else if (nested && c == L'<') {
        ++depth;
      } else if (c == L'>') {
        if (depth == 0) return p;
        --depth;
      }
    }
    return -1;
  };
  auto runTo = [&](int kind, std::wstring_view close, int from, const wchar_t* what) {
    int hit = Find(s, end, from, close);
    if (hit < 0) return unterminated(what);
    t.kind = kind;
    t.length = hit + int(close.size()) - pos;
  };

  wchar_t c = s[pos];
  if (c != L'<') {
    int p = pos;
    if (IsSpace(c)) {
      while (p < end && IsSpace(s[p])) ++p;
      if (p >= end || s[p] == L'<') {
        t.kind = 4;
        t.length = p - pos;
        return;
      }
    }
    while (p < end && s[p] != L'<') {
      if (s[p++] == L'>') break;
    }
    t.kind = 2;
    t.length = p - pos;
    return;
  }

  wchar_t c1 = at(pos + 1);
  if (c1 == L'/') {
    t.nameStart = pos + 2;
    int p = pos + 2;
    while (p < end && !IsOneOf(s[p], L" \t\n\r>")) ++p;
    t.nameLength = p - t.nameStart;
    int gt = Find(s, end, pos + 2, L">");
    if (gt < 0) return unterminated(L"Element end tag");
    t.kind = 0;
    t.length = gt + 1 - pos;
    if (t.length > kMaxEndTagLength) {
      t.kind = -1;
      t.message = plat::FormatW(L"Incorrect %ls at offset %d", L"end tag length", pos);
    }
    return;
  }
  if (c1 == L'?') return runTo(16, L"?>", pos + 2, L"Processing instruction");
  if (c1 == L'!') {
    wchar_t c2 = at(pos + 2);
    if (c2 == L'-') {
      if (at(pos + 3) != L'-') return incorrect(L"comment tag", pos + 1);
      return runTo(32, L"-->", pos + 4, L"Comment");
    }
    if (c2 == L'[') {
      if (at(pos + 3) != L'C') return incorrect(L"tag", pos + 1);
      return runTo(8, L"]]>", pos + 3, L"CDATA Section");
    }
    if (c2 == L'D' || c2 == L'E' || c2 == L'A' || c2 == L'N') {
      int gt = closingBracket(pos + 2, c2 == L'D');
      if (gt < 0) return unterminated(L"Doctype");
      t.kind = 64;
      t.length = gt + 1 - pos;
      return;
    }
    return incorrect(L"! tag", pos + 1);
  }
  if (!IsStartTagChar(c1)) return incorrect(L"tag name character", pos + 1);

  t.nameStart = pos + 1;
  int p = pos + 1;
  while (p < end && !IsOneOf(s[p], L" \t\n\r/>")) ++p;
  t.nameLength = p - t.nameStart;
  int gt = closingBracket(p, false);
  if (gt < 0) return unterminated(L"Element tag");
  t.kind = 1;
  t.length = gt + 1 - pos;
  if (s[gt - 1] == L'/') {
    int slash = gt - 1;
    wchar_t before = s[slash - 1];
    t.emptyTag = slash == p || IsSpace(before) || before == L'"' || before == L'\'';
  }
  if (t.nameLength > kMaxNameLength) {
    t.kind = -1;
    t.message = plat::FormatW(L"Incorrect %ls at offset %d", L"tag name length", pos);
  } else if (t.length > kMaxStartTagLength) {
    t.kind = -1;
    t.message = plat::FormatW(L"Incorrect %ls at offset %d", L"tag length", pos);
  }
}

// ---------------------------------------------------------------------------------------------
// Element table

void CXmlDocument::Grow(int n) {
  if (n == 0) n = std::max(next_ + next_ / 2, next_ + 1);
  if (capacity_ >= n) return;
  int lastBlock = capacity_ ? (capacity_ - 1) / kBlock : -1;
  int newLast = (n - 1) / kBlock;
  if (newLast > lastBlock + 1) {
    newLast = lastBlock + 1;
    n = (newLast + 1) * kBlock;
  }
  auto realloc = [&](int block, int oldCount, int newCount) {
    auto fresh = std::make_unique<ElemPos[]>(size_t(newCount));
    if (oldCount) std::copy_n(blocks_[block].get(), oldCount, fresh.get());
    blocks_[block] = std::move(fresh);
  };
  if (lastBlock >= 0 && newLast > lastBlock) {
    int used = capacity_ - lastBlock * kBlock;
    if (used < kBlock) realloc(lastBlock, used, kBlock);
  }
  int need = n - newLast * kBlock;
  if (newLast == lastBlock) {
    realloc(newLast, capacity_ - lastBlock * kBlock, need);
  } else {
    blocks_.push_back(std::make_unique<ElemPos[]>(size_t(need)));
  }
  capacity_ = n;
}

int CXmlDocument::NewSlot() {
  if (next_ >= capacity_) Grow(0);
  int i = next_++;
  Rec(i) = ElemPos{};
  return i;
}

void CXmlDocument::LinkLast(int parent, int i) {
  ElemPos& p = Rec(parent);
  ElemPos& e = Rec(i);
  e.parent = parent;
  e.next = 0;
  if (!p.firstChild) {
    p.firstChild = i;
    e.prev = i;
    e.SetFlags(EF_FIRST);
    return;
  }
  ElemPos& first = Rec(p.firstChild);
  int last = first.prev;
  Rec(last).next = i;
  e.prev = last;
  first.prev = i;
  e.ClearFlags(EF_FIRST);
}

void CXmlDocument::LinkFirst(int parent, int i) {
  ElemPos& p = Rec(parent);
  ElemPos& e = Rec(i);
  e.parent = parent;
  e.SetFlags(EF_FIRST);
  if (!p.firstChild) {
    e.prev = i;
    e.next = 0;
  } else {
    ElemPos& old = Rec(p.firstChild);
    e.next = p.firstChild;
    e.prev = old.prev;
    old.prev = i;
    old.ClearFlags(EF_FIRST);
  }
  p.firstChild = i;
}

void CXmlDocument::LinkAfter(int after, int i) {
  ElemPos& a = Rec(after);
  ElemPos& e = Rec(i);
  e.parent = a.parent;
  e.ClearFlags(EF_FIRST);
  e.prev = after;
  e.next = a.next;
  if (a.next) {
    Rec(a.next).prev = i;
  } else {
    Rec(Rec(a.parent).firstChild).prev = i;
  }
  a.next = i;
}

// ---------------------------------------------------------------------------------------------
// Parser

CXmlDocument::CXmlDocument() {
  Parse();
  docFlags_ = 0;
}

CXmlDocument::~CXmlDocument() = default;

CXmlDocument& CXmlDocument::operator=(const CXmlDocument& other) {
  if (this == &other) return *this;
  parent_ = other.parent_;
  current_ = other.current_;
  child_ = other.child_;
  next_ = other.next_;
  freed_ = other.freed_;
  nodeKind_ = other.nodeKind_;
  nodeOffset_ = other.nodeOffset_;
  nodeLength_ = other.nodeLength_;
  text_ = other.text_;
  resultText_ = other.resultText_;
  docFlags_ = other.docFlags_;
  blocks_.clear();
  capacity_ = 0;
  int want = std::max(other.next_, 8);
  while (capacity_ < want) Grow(want);
  for (int i = 0; i < other.next_; ++i) Rec(i) = other.Rec(i);
  saved_ = other.saved_ ? std::make_unique<SavedBuckets>(*other.saved_) : nullptr;
  return *this;
}

void CXmlDocument::SetPosition(int parent, int current, int child) {
  parent_ = parent;
  current_ = current;
  child_ = child;
  nodeOffset_ = 0;
  nodeLength_ = 0;
  nodeKind_ = current ? NODE_ELEMENT : 0;
}

bool CXmlDocument::SetText(std::wstring_view text) {
  text_.assign(text);
  resultText_.clear();
  return Parse();
}

bool CXmlDocument::IsWellFormed() const {
  if (capacity_ == 0) return false;
  const ElemPos& doc = Rec(0);
  return !(doc.Flags() & EF_ILL_FORMED) && doc.firstChild && !Rec(doc.firstChild).next;
}

bool CXmlDocument::Parse() {
  SetPosition(0, 0, 0);
  saved_.reset();
  next_ = 1;
  Grow(int(std::min<size_t>(text_.size() / 64 + 8, 0x7FFFFFFF)));
  freed_ = 0;
  Rec(0) = ElemPos{};

  std::wstring kept = std::move(resultText_);
  resultText_.clear();
  parseError_.clear();
  if (text_.empty()) {
    parseError_ = L"Empty document";
  } else {
    int first = ParseContent(0, 0, int(text_.size()), 0);
    Rec(0).length = int(text_.size());
    if (!first) {
      parseError_ = L"No root element";
    } else if (Rec(Rec(0).firstChild).next) {
      parseError_ = L"Root element has sibling";
    }
  }
  SetPosition(0, 0, 0);
  if (kept.empty()) {
    resultText_ = parseError_;
  } else {
    resultText_ = kept;
    if (!parseError_.empty()) resultText_ += L", " + parseError_;
  }
  parseError_.clear();
  return IsWellFormed();
}

void CXmlDocument::MarkError(int e, int innermost, const std::wstring& message) {
  Rec(e).SetFlags(EF_ILL_FORMED);
  Rec(innermost).SetFlags(EF_BAD_MARKUP);
  if (parseError_.empty()) parseError_ = message;
}

// Closes element x as unended: it keeps its start tag only and its children become its
// following siblings.
void CXmlDocument::CloseUnended(int e, int x) {
  Rec(e).SetFlags(EF_ILL_FORMED);
  ElemPos& el = Rec(x);
  el.SetEndTagLength(0);
  el.length = el.StartTagLength();
  el.SetFlags(EF_NOT_ENDED);
  int parent = el.parent;
  if (el.Flags() & EF_BAD_MARKUP) {
    el.ClearFlags(EF_BAD_MARKUP);
    Rec(parent).SetFlags(EF_BAD_MARKUP);
  }
  int first = el.firstChild;
  if (!first) return;
  int last = Rec(first).prev;
  for (int c = first; c; c = Rec(c).next) {
    Rec(c).parent = parent;
    Rec(c).ClearFlags(EF_FIRST);
  }
  int after = el.next;
  Rec(last).next = after;
  if (after) {
    Rec(after).prev = last;
  } else {
    Rec(Rec(parent).firstChild).prev = last;
  }
  el.next = first;
  Rec(first).prev = x;
  el.firstChild = 0;
}

int CXmlDocument::ParseContent(int e, int pos, int end, int baseLevel) {
  struct Open {
    int nameStart;
    int nameLength;
    int elem;
  };
  std::vector<Open> stack;
  const wchar_t* s = text_.c_str();
  int first = 0;
  Token t;
  auto innermost = [&] { return stack.empty() ? e : stack.back().elem; };
  // Closes the open elements from stack index k up; the innermost names the error.
  auto closeFrom = [&](size_t k, const std::wstring& message) {
    if (k >= stack.size()) return;
    if (parseError_.empty()) parseError_ = message;
    for (size_t i = k; i < stack.size(); ++i) CloseUnended(e, stack[i].elem);
    stack.resize(k);
  };
  auto name = [&](int start, int length) { return std::wstring(s + start, size_t(length)); };

  for (;;) {
    NextToken(s, end, pos, t);
    if (t.kind == -2) break;
    pos = t.End();
    if (t.kind == 1) {
      int level = baseLevel + int(stack.size());
      if (level > kMaxLevel) {
        MarkError(e, innermost(),
                  plat::FormatW(L"Incorrect %ls at offset %d", L"nesting depth", t.start));
        continue;
      }
      int i = NewSlot();
      LinkLast(innermost(), i);
      ElemPos& el = Rec(i);
      el.start = t.start;
      el.SetStartTagLength(t.length);
      el.SetLevel(level);
      if (!first && stack.empty()) first = i;
      if (t.emptyTag) {
        el.length = t.length;
      } else {
        stack.push_back({t.nameStart, t.nameLength, i});
      }
    } else if (t.kind == 0) {
      std::wstring_view endName(s + t.nameStart, size_t(t.nameLength));
      int k = int(stack.size()) - 1;
      while (k >= 0 && std::wstring_view(s + stack[k].nameStart, size_t(stack[k].nameLength)) !=
                           endName) {
        --k;
      }
      if (k < 0) {
        MarkError(e, innermost(),
                  plat::FormatW(L"No start tag for end tag '%ls' at offset %d",
                                name(t.nameStart, t.nameLength).c_str(), t.start));
        continue;
      }
      if (size_t(k) + 1 < stack.size()) {
        const Open& top = stack.back();
        closeFrom(size_t(k) + 1,
                  plat::FormatW(L"End tag '%ls' at offset %d does not match start tag '%ls' at "
                                L"offset %d",
                                name(t.nameStart, t.nameLength).c_str(), t.start + 1,
                                name(top.nameStart, top.nameLength).c_str(), Rec(top.elem).start));
      }
      ElemPos& el = Rec(stack[k].elem);
      el.length = pos - el.start;
      el.SetEndTagLength(t.length);
      stack.pop_back();
    } else if (t.kind == -1) {
      MarkError(e, innermost(), t.message);
    }
  }
  if (!stack.empty()) {
    const Open& top = stack.back();
    closeFrom(0, plat::FormatW(L"Element '%ls' at offset %d not ended",
                               name(top.nameStart, top.nameLength).c_str(), Rec(top.elem).start));
  }
  return first;
}

// ---------------------------------------------------------------------------------------------
// Navigation and reading

std::wstring_view CXmlDocument::TagName(int e) const {
  if (!e) return {};
  int start = Rec(e).start + 1;
  int p = start;
  int end = int(text_.size());
  while (p < end && !IsOneOf(text_[p], L" \t\n\r<>=\\/?!")) ++p;
  return std::wstring_view(text_).substr(size_t(start), size_t(p - start));
}

bool CXmlDocument::NameMatches(int e, std::wstring_view name) const {
  if (name.empty()) return true;
  std::wstring_view tag = TagName(e);
  if (name.size() < tag.size() || name.substr(0, tag.size()) != tag) return false;
  return name.size() == tag.size() || IsOneOf(name[tag.size()], L" =/[]");
}

int CXmlDocument::ContentStartOf(int e) const { return e ? Rec(e).ContentStart() : 0; }

int CXmlDocument::ContentEndOf(int e) const {
  return e ? Rec(e).End() - Rec(e).EndTagLength() : int(text_.size());
}

bool CXmlDocument::FindElement(std::wstring_view name) {
  if (capacity_ == 0 || next_ <= 1) return false;
  int i = current_ ? Rec(current_).next : Rec(parent_).firstChild;
  for (; i; i = Rec(i).next) {
    if (NameMatches(i, name)) {
      SetPosition(Rec(i).parent, i, 0);
      return true;
    }
  }
  return false;
}

bool CXmlDocument::FindChildElement(std::wstring_view name) {
  if (!current_ && !FindElement()) return false;
  int i = child_ ? Rec(child_).next : Rec(current_).firstChild;
  for (; i; i = Rec(i).next) {
    if (NameMatches(i, name)) {
      SetPosition(parent_, current_, i);
      return true;
    }
  }
  return false;
}

bool CXmlDocument::EnterElement() {
  if (nodeKind_ != NODE_ELEMENT || !current_) return false;
  SetPosition(current_, child_, 0);
  return true;
}

bool CXmlDocument::LeaveElement() {
  if (!parent_) return false;
  SetPosition(Rec(parent_).parent, parent_, current_);
  return true;
}

void CXmlDocument::RewindSiblings() { SetPosition(parent_, 0, 0); }

std::wstring CXmlDocument::UnescapeText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = text[i];
    if (c != L'&') {
      out += c;
      continue;
    }
    if (i + 1 < n && text[i + 1] == L'#') {
      size_t semi = std::wstring_view::npos;
      for (size_t k = i + 2; k < n && k <= i + 9; ++k) {
        if (text[k] == L';') {
          semi = k;
          break;
        }
      }
      if (semi != std::wstring_view::npos) {
        bool hex = text[i + 2] == L'x';
        uint32_t value = 0;
        for (size_t k = i + 2 + (hex ? 1 : 0); k < semi; ++k) {
          wchar_t d = text[k];
          int digit = -1;
          if (d >= L'0' && d <= L'9') digit = d - L'0';
          else if (hex && d >= L'a' && d <= L'f') digit = d - L'a' + 10;
          else if (hex && d >= L'A' && d <= L'F') digit = d - L'A' + 10;
          if (digit < 0) break;
          value = value * (hex ? 16 : 10) + uint32_t(digit);
        }
        // The whole code point is kept; values that are no character stay as written.
        if (value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
          out += wchar_t(value);
          i = semi;
          continue;
        }
      }
      out += c;
      continue;
    }
    static constexpr std::pair<std::wstring_view, wchar_t> kNamed[] = {
        {L"lt;", L'<'}, {L"amp;", L'&'}, {L"gt;", L'>'}, {L"apos;", L'\''}, {L"quot;", L'"'}};
    bool done = false;
    for (const auto& [ref, ch] : kNamed) {
      if (text.substr(i + 1, ref.size()) == ref) {
        out += ch;
        i += ref.size();
        done = true;
        break;
      }
    }
    if (!done) out += c;
  }
  return out;
}

std::wstring CXmlDocument::EscapeText(std::wstring_view text, int flags) {
  std::wstring out;
  out.reserve(text.size() + 16);
  bool quotes = flags & XF_ESCAPE_QUOTES;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    switch (c) {
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'\'': out += quotes ? L"&apos;" : L"'"; break;
      case L'"': out += quotes ? L"&quot;" : L"\""; break;
      case L'&': {
        if (flags & XF_KEEP_REFS) {
          size_t k = i + 1;
          if (k < text.size() && IsRefStart(text[k])) {
            ++k;
            while (k < text.size() && IsRefChar(text[k])) ++k;
            if (k < text.size() && text[k] == L';') {
              out.append(text.substr(i, k + 1 - i));
              i = k;
              break;
            }
          }
        }
        out += L"&amp;";
        break;
      }
      default: out += c;
    }
  }
  return out;
}

std::wstring CXmlDocument::NodeText(int kind, int offset, int length) const {
  std::wstring_view node = std::wstring_view(text_).substr(size_t(offset), size_t(length));
  auto inner = [&](size_t open, size_t close) -> std::wstring {
    if (node.size() < open + close) return {};
    return std::wstring(node.substr(open, node.size() - open - close));
  };
  switch (kind) {
    case NODE_COMMENT: return inner(4, 3);
    case NODE_PROCESSING_INSTRUCTION: return inner(2, 2);
    case NODE_CDATA_SECTION: return inner(9, 3);
    case NODE_TEXT:
    case NODE_WHITESPACE: return UnescapeText(node);
    case NODE_LONE_END_TAG: return inner(2, 1);
    default: return std::wstring(node);
  }
}

std::wstring CXmlDocument::GetText() const {
  if (nodeKind_ != NODE_ELEMENT && nodeKind_ != 0 && nodeLength_ > 0) {
    return NodeText(nodeKind_, nodeOffset_, nodeLength_);
  }
  if (!current_) return {};
  const ElemPos& el = Rec(current_);
  if (el.firstChild || el.ContentLength() <= 0) return {};
  int start = el.ContentStart();
  int end = start + el.ContentLength();
  std::wstring_view content = std::wstring_view(text_).substr(size_t(start), size_t(end - start));
  if (content.find(L'<') == std::wstring_view::npos) return UnescapeText(content);
  std::wstring out;
  Token t;
  for (int pos = start;; pos = t.End()) {
    NextToken(text_.c_str(), end, pos, t);
    if (t.kind == -2) break;
    if (t.kind == 2) {
      out += UnescapeText(std::wstring_view(text_).substr(size_t(t.start), size_t(t.length)));
    } else if (t.kind == 8) {
      out += NodeText(NODE_CDATA_SECTION, t.start, t.length);
    }
  }
  return out;
}

namespace {

// One attribute of a start tag or processing instruction, as the attribute scan finds it.
struct AttrInfo {
  int nameStart = 0, nameLength = 0;
  int valueStart = 0, valueLength = 0;  // the value without its quotes
  int tokenStart = 0, tokenLength = 0;  // the value token with its quotes
  bool hasValue = false;
};

// Scans the attributes from `pos` (after "<" or "<?") up to `end`; `insertAt` receives the
// offset just after the tag name or the last attribute.
std::vector<AttrInfo> ScanAttributes(const std::wstring& s, int pos, int end, int* insertAt) {
  std::vector<AttrInfo> attrs;
  bool afterEq = false;
  bool sawName = false;
  int lastEnd = pos;
  while (pos < end) {
    while (pos < end && IsSpace(s[pos])) ++pos;
    if (pos >= end) break;
    wchar_t c = s[pos];
    int tokStart = pos;
    if (c == L'"' || c == L'\'') {
      int close = pos + 1;
      while (close < end && s[close] != c) ++close;
      int tokEnd = std::min(close + 1, end);
      if (afterEq && !attrs.empty()) {
        AttrInfo& a = attrs.back();
        a.valueStart = pos + 1;
        a.valueLength = close - pos - 1;
        a.tokenStart = tokStart;
        a.tokenLength = tokEnd - tokStart;
        a.hasValue = true;
      }
      afterEq = false;
      pos = tokEnd;
      lastEnd = pos;
      continue;
    }
    if (afterEq) {
      while (pos < end && !IsOneOf(s[pos], L" \t\n\r>")) ++pos;
      if (!attrs.empty()) {
        AttrInfo& a = attrs.back();
        a.valueStart = a.tokenStart = tokStart;
        a.valueLength = a.tokenLength = pos - tokStart;
        a.hasValue = true;
      }
      afterEq = false;
      lastEnd = pos;
      continue;
    }
    if (c == L'/' || c == L'>' || c == L'?') break;
    if (c == L'=') {
      afterEq = true;
      ++pos;
      continue;
    }
    while (pos < end && !IsOneOf(s[pos], L"= \t\n\r>/?")) ++pos;
    if (pos == tokStart) ++pos;  // a lone delimiter
    if (sawName) {
      AttrInfo a;
      a.nameStart = tokStart;
      a.nameLength = pos - tokStart;
      attrs.push_back(a);
    }
    sawName = true;
    lastEnd = pos;
  }
  if (insertAt) *insertAt = lastEnd;
  return attrs;
}

}  // namespace

std::wstring CXmlDocument::GetAttribute(std::wstring_view name) const {
  int from, end;
  if (nodeKind_ == NODE_PROCESSING_INSTRUCTION) {
    from = nodeOffset_ + 2;
    end = nodeOffset_ + nodeLength_;
  } else if (nodeKind_ == NODE_ELEMENT && current_) {
    from = Rec(current_).start + 1;
    end = Rec(current_).start + Rec(current_).StartTagLength();
  } else {
    return {};
  }
  if (name.empty()) return {};
  for (const AttrInfo& a : ScanAttributes(text_, from, end, nullptr)) {
    std::wstring_view n(text_.data() + a.nameStart, size_t(a.nameLength));
    if (n != name) continue;
    if (!a.hasValue) return std::wstring(n);
    return UnescapeText(std::wstring_view(text_).substr(size_t(a.valueStart), size_t(a.valueLength)));
  }
  return {};
}

std::wstring CXmlDocument::GetAttributeName(int n) const {
  int from, end;
  if (nodeKind_ == NODE_PROCESSING_INSTRUCTION) {
    from = nodeOffset_ + 2;
    end = nodeOffset_ + nodeLength_;
  } else if (nodeKind_ == NODE_ELEMENT && current_) {
    from = Rec(current_).start + 1;
    end = Rec(current_).start + Rec(current_).StartTagLength();
  } else {
    return {};
  }
  auto attrs = ScanAttributes(text_, from, end, nullptr);
  if (n < 0 || size_t(n) >= attrs.size()) return {};
  return text_.substr(size_t(attrs[n].nameStart), size_t(attrs[n].nameLength));
}

std::wstring CXmlDocument::GetNodeName() const {
  std::wstring_view node = std::wstring_view(text_).substr(size_t(nodeOffset_), size_t(nodeLength_));
  auto word = [&](size_t from) {
    size_t p = from;
    while (p < node.size() && !IsOneOf(node[p], L" \t\n\r?>")) ++p;
    return std::wstring(node.substr(from, p - from));
  };
  switch (nodeKind_) {
    case NODE_ELEMENT: return std::wstring(TagName(current_));
    case NODE_TEXT:
    case NODE_WHITESPACE: return L"#text";
    case NODE_CDATA_SECTION: return L"#cdata-section";
    case NODE_COMMENT: return L"#comment";
    case NODE_PROCESSING_INSTRUCTION: return word(2);
    case NODE_LONE_END_TAG: return word(2);
    case NODE_DECLARATION: {
      size_t p = 2;
      while (p < node.size() && !IsSpace(node[p]) && node[p] != L'>') ++p;
      while (p < node.size() && IsSpace(node[p])) ++p;
      size_t q = p;
      while (q < node.size() && !IsOneOf(node[q], L" \t\n\r>[")) ++q;
      return std::wstring(node.substr(p, q - p));
    }
    default: return {};
  }
}

std::wstring CXmlDocument::GetElementPath(int element) const {
  std::wstring path;
  for (int e = element; e > 0 && e < next_; e = Rec(e).parent) {
    std::wstring_view name = TagName(e);
    int rank = 1;
    int first = Rec(Rec(e).parent).firstChild;
    for (int s = first; s && s != e; s = Rec(s).next) {
      if (TagName(s) == name) ++rank;
    }
    std::wstring step = L"/" + std::wstring(name);
    if (rank >= 2) step += plat::FormatW(L"[%d]", rank);
    path.insert(0, step);
  }
  return path;
}

std::wstring CXmlDocument::GetElementContent(int element) const {
  if (element <= 0 || element >= next_) return {};
  const ElemPos& el = Rec(element);
  if (el.ContentLength() <= 0) return {};
  return text_.substr(size_t(el.ContentStart()), size_t(el.ContentLength()));
}

std::wstring CXmlDocument::GetSubDocument(int element) const {
  if (element <= 0 || element >= next_) return {};
  const ElemPos& el = Rec(element);
  int end = el.End();
  int p = end;
  while (p < int(text_.size()) && IsSpace(text_[p])) ++p;
  if (p >= int(text_.size()) || text_[p] == L'<') end = p;
  return text_.substr(size_t(el.start), size_t(end - el.start));
}

int CXmlDocument::FindNode(int kindMask) {
  if (capacity_ == 0) return 0;
  int parent = parent_;
  if (parent && Rec(parent).ContentLength() <= 0 && Rec(parent).EndTagLength() == 0) return 0;
  int end = ContentEndOf(parent);
  int pos;
  int elem = current_;  // the last element passed
  if (nodeKind_ != NODE_ELEMENT && nodeKind_ != 0 && nodeLength_ > 0) {
    pos = nodeOffset_ + nodeLength_;
  } else if (current_) {
    pos = Rec(current_).End();
  } else {
    pos = ContentStartOf(parent);
  }
  Token t;
  for (;;) {
    NextToken(text_.c_str(), end, pos, t);
    if (t.kind == -2) return 0;
    pos = t.End();
    int kind;
    switch (t.kind) {
      case 1: {
        int nextElem = elem ? Rec(elem).next : Rec(parent).firstChild;
        if (!nextElem) return 0;
        if (kindMask == 0 || (kindMask & NODE_ELEMENT)) {
          SetPosition(parent, nextElem, 0);
          return NODE_ELEMENT;
        }
        elem = nextElem;
        pos = Rec(nextElem).End();
        continue;
      }
      case 0: kind = NODE_LONE_END_TAG; break;
      case -1: kind = NODE_ERROR; break;
      default: kind = t.kind;
    }
    if (kindMask && !(kindMask & kind)) continue;
    SetPosition(parent, elem, 0);
    nodeKind_ = kind;
    nodeOffset_ = t.start;
    nodeLength_ = t.length;
    return kind;
  }
}

bool CXmlDocument::SavePosition(std::wstring_view name) {
  if (name.empty()) return false;
  SavedPos pos;
  pos.name.assign(name);
  if (child_) {
    pos.element = child_;
    pos.flags = 2;
  } else if (current_) {
    pos.element = current_;
    pos.flags = 1;
  } else {
    pos.element = parent_;
  }
  if (!saved_) saved_ = std::make_unique<SavedBuckets>();
  unsigned sum = 0;
  for (wchar_t c : name) sum += unsigned(c);
  auto& bucket = (*saved_)[sum % 7];
  for (SavedPos& p : bucket) {
    if (p.name == name) {
      p = std::move(pos);
      return true;
    }
  }
  bucket.push_back(std::move(pos));
  return true;
}

bool CXmlDocument::RestorePosition(std::wstring_view name) {
  if (name.empty() || !saved_) return false;
  unsigned sum = 0;
  for (wchar_t c : name) sum += unsigned(c);
  for (const SavedPos& p : (*saved_)[sum % 7]) {
    if (p.name != name) continue;
    int e = p.element;
    if (p.flags == 2) {
      SetPosition(Rec(Rec(e).parent).parent, Rec(e).parent, e);
    } else if (p.flags == 1) {
      SetPosition(Rec(e).parent, e, 0);
    } else {
      SetPosition(e, 0, 0);
    }
    return true;
  }
  return false;
}

void CXmlDocument::DropFreedPositions() {
  if (!saved_) return;
  for (auto& bucket : *saved_) {
    std::erase_if(bucket, [&](const SavedPos& p) {
      return p.element && (Rec(p.element).Flags() & EF_FREED);
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Editing

void CXmlDocument::ReplaceText(int offset, int removeLength, std::wstring_view insert) {
  size_t newLength = text_.size() - size_t(removeLength) + insert.size();
  if (newLength > text_.capacity()) text_.reserve(newLength + newLength / 2 + 128);
  text_.replace(size_t(offset), size_t(removeLength), insert);
}

// Moves every element that starts at or after `offset` by delta and lengthens every element
// that spans it; `except` is left alone for the caller to set.
void CXmlDocument::ShiftOffsets(int offset, int delta, int except) {
  for (int i = 1; i < next_; ++i) {
    if (i == except) continue;
    ElemPos& el = Rec(i);
    if (el.Flags() & EF_FREED) continue;
    if (el.start >= offset) {
      el.start += delta;
    } else if (el.End() > offset) {
      el.length += delta;
    }
  }
  Rec(0).length = int(text_.size());
}

bool CXmlDocument::PlanInsert(int flags, std::wstring markup, bool lineBreaks,
                              InsertPlan& plan) const {
  plan = InsertPlan{};
  // Replacing a whole content goes through ReplaceContent, which also releases the records.
  flags &= ~XF_REPLACE_CONTENT;
  if (flags & XF_CHILD) {
    if (!current_) return false;
    plan.parent = current_;
    plan.ref = child_;
  } else {
    plan.parent = parent_;
    plan.ref = current_;
    plan.onNode = nodeKind_ != NODE_ELEMENT && nodeKind_ != 0 && nodeLength_ > 0;
  }
  plan.before = flags & XF_BEFORE;
  int p = plan.parent;
  bool parentEmptyTag = p && Rec(p).length == Rec(p).StartTagLength();
  bool parentUnended = parentEmptyTag && (Rec(p).Flags() & EF_NOT_ENDED);
  bool parentEmptyContent =
      p && !parentEmptyTag && Rec(p).ContentLength() == 0 && Rec(p).EndTagLength() > 0;

  int offset;
  if (plan.onNode) {
    offset = plan.before ? nodeOffset_ : nodeOffset_ + nodeLength_;
  } else if (plan.ref) {
    offset = plan.before ? Rec(plan.ref).start : Rec(plan.ref).End();
  } else if (parentEmptyTag) {
    offset = Rec(p).start + Rec(p).StartTagLength() - (parentUnended ? 1 : 2);
  } else if (plan.before) {
    offset = ContentStartOf(p);
  } else {
    offset = ContentEndOf(p);
  }
  bool lines = lineBreaks && !(flags & XF_NO_LINES);
  if (!(flags & XF_NO_LINES) && !parentEmptyTag) {
    int q = offset;
    while (q < int(text_.size()) && IsSpace(text_[q])) ++q;
    if (q >= int(text_.size()) || text_[q] == L'<') offset = q;
  }
  if (lines) markup += L"\r\n";
  std::wstring prefix;
  if (parentEmptyTag) {
    std::wstring_view name = TagName(p);
    prefix = L">";
    if (lines) prefix += L"\r\n";
    plan.text = prefix + markup + L"</" + std::wstring(name);
    plan.removeLength = parentUnended ? 0 : 1;
    plan.openParent = true;
    plan.parentStartTagDelta = parentUnended ? 0 : -1;
  } else {
    if (parentEmptyContent && lines) prefix = L"\r\n";
    plan.text = prefix + markup;
  }
  plan.offset = offset;
  plan.markupStart = offset + int(prefix.size());
  return true;
}

void CXmlDocument::ApplyInsert(const InsertPlan& plan) {
  int p = plan.parent;
  int delta = int(plan.text.size()) - plan.removeLength;
  ReplaceText(plan.offset, plan.removeLength, plan.text);
  if (nodeOffset_ >= plan.offset && nodeLength_ > 0) nodeOffset_ += delta;
  ShiftOffsets(plan.offset, delta, 0);
  if (plan.openParent) {
    ElemPos& el = Rec(p);
    el.SetStartTagLength(el.StartTagLength() + plan.parentStartTagDelta);
    el.SetEndTagLength(int(TagName(p).size()) + 3);
    el.ClearFlags(EF_NOT_ENDED);
  }
}

// Links new element i at the planned place; prevNew is the new element placed just before it
// (0 for the first of them).
void CXmlDocument::LinkAt(const InsertPlan& plan, int prevNew, int i) {
  if (prevNew) return LinkAfter(prevNew, i);
  int p = plan.parent;
  int r = plan.ref;
  // Next to a non-element node the new element follows the element before that node.
  if (plan.onNode) return r ? LinkAfter(r, i) : LinkFirst(p, i);
  if (plan.before) {
    if (!r || r == Rec(p).firstChild) return LinkFirst(p, i);
    return LinkAfter(Rec(r).prev, i);
  }
  if (r) return LinkAfter(r, i);
  LinkLast(p, i);
}

bool CXmlDocument::AddElement(std::wstring_view name, std::wstring_view text, int flags) {
  if ((flags & XF_CHILD) && !current_) return false;
  if ((flags & XF_NO_END) && !text.empty()) return false;
  if (name.empty() || int(name.size()) > kMaxNameLength) return false;
  int p = (flags & XF_CHILD) ? current_ : parent_;
  if (LevelOf(p) + 1 > kMaxLevel) return false;

  std::wstring markup = L"<" + std::wstring(name);
  int startTag, endTag;
  uint32_t extra = 0;
  if (!text.empty()) {
    std::wstring body = (flags & XF_CDATA) ? CdataText(text) : EscapeText(text, flags);
    markup += L">" + body + L"</" + std::wstring(name) + L">";
    startTag = int(name.size()) + 2;
    endTag = int(name.size()) + 3;
  } else if (flags & XF_NO_END) {
    markup += L">";
    startTag = int(name.size()) + 2;
    endTag = 0;
    extra = EF_NOT_ENDED;
  } else {
    markup += (flags & XF_SPACE_CLOSE) ? L" />" : L"/>";
    startTag = int(markup.size());
    endTag = 0;
  }
  int length = int(markup.size());
  InsertPlan plan;
  if (!PlanInsert(flags, markup, true, plan)) return false;
  ApplyInsert(plan);
  int i = NewSlot();
  LinkAt(plan, 0, i);
  ElemPos& el = Rec(i);
  el.start = plan.markupStart;
  el.length = length;
  el.SetStartTagLength(startTag);
  el.SetEndTagLength(endTag);
  el.SetLevel(LevelOf(plan.parent) + 1);
  el.SetFlags(extra);
  if (flags & XF_CHILD) {
    SetPosition(parent_, current_, i);
  } else {
    SetPosition(plan.parent, i, 0);
  }
  return true;
}

bool CXmlDocument::AddElementInt(std::wstring_view name, int value, int flags) {
  return AddElement(name, plat::FormatW(L"%d", value), flags);
}

bool CXmlDocument::SetAttribute(std::wstring_view name, std::wstring_view value) {
  int from, end;
  bool pi = nodeKind_ == NODE_PROCESSING_INSTRUCTION;
  if (pi) {
    from = nodeOffset_ + 2;
    end = nodeOffset_ + nodeLength_;
  } else if (nodeKind_ == NODE_ELEMENT && current_) {
    from = Rec(current_).start + 1;
    end = Rec(current_).start + Rec(current_).StartTagLength();
  } else {
    return false;
  }
  if (name.empty()) return false;
  std::wstring quoted = L"\"" + EscapeText(value, XF_ESCAPE_QUOTES) + L"\"";
  int insertAt = from;
  int offset = -1, removeLength = 0;
  std::wstring insert;
  for (const AttrInfo& a : ScanAttributes(text_, from, end, &insertAt)) {
    if (std::wstring_view(text_.data() + a.nameStart, size_t(a.nameLength)) != name) continue;
    if (a.hasValue) {
      offset = a.tokenStart;
      removeLength = a.tokenLength;
      insert = quoted;
    } else {
      // Written without '=': it gains one.
      offset = a.nameStart + a.nameLength;
      insert = L"=" + quoted;
    }
    break;
  }
  if (offset < 0) {
    offset = insertAt;
    insert = L" " + std::wstring(name) + L"=" + quoted;
  }
  int delta = int(insert.size()) - removeLength;
  if (!pi && Rec(current_).StartTagLength() + delta > kMaxStartTagLength) return false;
  ReplaceText(offset, removeLength, insert);
  if (pi) {
    nodeLength_ += delta;
    ShiftOffsets(offset, delta, 0);
  } else {
    ShiftOffsets(offset, delta, current_);
    ElemPos& el = Rec(current_);
    el.SetStartTagLength(el.StartTagLength() + delta);
    el.length += delta;
  }
  return true;
}

bool CXmlDocument::SetAttributeInt(std::wstring_view name, int value) {
  return SetAttribute(name, plat::FormatW(L"%d", value));
}

// Replaces the content of element e (which has no children) with `content`; an empty tag or
// an unended element gains an end tag.
bool CXmlDocument::ReplaceContent(int e, const std::wstring& content) {
  ElemPos& el = Rec(e);
  int nameLength = int(TagName(e).size());
  int offset, removeLength;
  std::wstring insert;
  int startTag = el.StartTagLength();
  if (el.EndTagLength() > 0) {
    offset = el.ContentStart();
    removeLength = el.ContentLength();
    insert = content;
  } else if (el.Flags() & EF_NOT_ENDED) {
    offset = el.start + startTag;
    removeLength = 0;
    insert = content + L"</" + std::wstring(TagName(e)) + L">";
  } else {
    // "<name .../>": the '/' becomes ">", the content and "</name".
    offset = el.start + startTag - 2;
    removeLength = 1;
    insert = L">" + content + L"</" + std::wstring(TagName(e));
    --startTag;
  }
  int delta = int(insert.size()) - removeLength;
  ReplaceText(offset, removeLength, insert);
  ShiftOffsets(offset, delta, e);
  ElemPos& after = Rec(e);
  after.SetStartTagLength(startTag);
  after.SetEndTagLength(nameLength + 3);
  after.length = startTag + int(content.size()) + nameLength + 3;
  after.ClearFlags(EF_NOT_ENDED);
  return true;
}

// The markup of a node of the given kind holding `text`; false for a kind without markup or a
// CDATA text that would end its own section.
bool CXmlDocument::NodeMarkup(int kind, std::wstring_view text, int flags, std::wstring& node) {
  switch (kind) {
    case NODE_ELEMENT: node = L"<" + std::wstring(text) + L"/>"; return true;
    case NODE_TEXT:
    case NODE_WHITESPACE: node = EscapeText(text, flags); return true;
    case NODE_CDATA_SECTION:
      if (text.find(L"]]>") != std::wstring_view::npos) return false;
      node = L"<![CDATA[" + std::wstring(text) + L"]]>";
      return true;
    case NODE_PROCESSING_INSTRUCTION: node = L"<?" + std::wstring(text) + L"?>"; return true;
    case NODE_COMMENT: node = L"<!--" + std::wstring(text) + L"-->"; return true;
    case NODE_DECLARATION: node.assign(text); return true;
    default: return false;
  }
}

bool CXmlDocument::SetElementText(std::wstring_view text, int flags) {
  if (nodeKind_ != NODE_ELEMENT && nodeKind_ != 0 && nodeLength_ > 0) {
    std::wstring node;
    if (!NodeMarkup(nodeKind_, text, flags, node)) return false;
    int delta = int(node.size()) - nodeLength_;
    ReplaceText(nodeOffset_, nodeLength_, node);
    ShiftOffsets(nodeOffset_, delta, 0);
    nodeLength_ = int(node.size());
    return true;
  }
  if (!current_ || nodeKind_ != NODE_ELEMENT || Rec(current_).firstChild) return false;
  std::wstring content = (flags & XF_CDATA) ? CdataText(text) : EscapeText(text, flags);
  ReplaceContent(current_, content);
  Rec(current_).ClearFlags(EF_BAD_MARKUP);
  return true;
}

bool CXmlDocument::SetElementTextInt(int value) {
  return SetElementText(plat::FormatW(L"%d", value), 0);
}

void CXmlDocument::ReleaseSubtree(int e, bool includeSelf) {
  std::vector<int> work;
  if (includeSelf) {
    work.push_back(e);
  } else {
    for (int c = Rec(e).firstChild; c; c = Rec(c).next) work.push_back(c);
    Rec(e).firstChild = 0;
  }
  while (!work.empty()) {
    int i = work.back();
    work.pop_back();
    for (int c = Rec(i).firstChild; c; c = Rec(c).next) work.push_back(c);
    ElemPos& el = Rec(i);
    el.SetFlags(EF_FREED);
    el.next = freed_;
    freed_ = i;
  }
  DropFreedPositions();
}

bool CXmlDocument::SetElementContent(std::wstring_view markup) {
  if (!current_ || nodeKind_ != NODE_ELEMENT) return false;
  int e = current_;
  ReleaseSubtree(e, false);
  ReplaceContent(e, std::wstring(markup));
  ElemPos& el = Rec(e);
  uint32_t before = el.Flags() & EF_ILL_FORMED;
  el.ClearFlags(EF_BAD_MARKUP | EF_ILL_FORMED);
  std::wstring keptError = std::move(parseError_);
  parseError_.clear();
  int start = el.ContentStart();
  int end = start + el.ContentLength();
  ParseContent(e, start, end, el.Level() + 1);
  parseError_ = std::move(keptError);
  bool ill = Rec(e).Flags() & EF_ILL_FORMED;
  Rec(e).ClearFlags(EF_ILL_FORMED);
  Rec(e).SetFlags(before);
  SetPosition(parent_, e, 0);
  return !ill;
}

bool CXmlDocument::AddSubDocument(std::wstring_view markup, int flags) {
  if ((flags & XF_CHILD) && !current_) return false;
  CXmlDocument scratch;
  scratch.text_.assign(markup);
  scratch.next_ = 1;
  scratch.Rec(0) = ElemPos{};
  int first = scratch.text_.empty()
                  ? 0
                  : scratch.ParseContent(0, 0, int(scratch.text_.size()), 0);
  InsertPlan plan;
  if (!first) {
    if (!PlanInsert(flags | XF_NO_LINES, std::wstring(markup), false, plan)) return false;
    ApplyInsert(plan);
    return false;
  }
  int last = scratch.Rec(first).prev;
  int from = scratch.Rec(first).start;
  int to = scratch.Rec(last).End();
  int p = (flags & XF_CHILD) ? current_ : parent_;
  int maxLevel = 0;
  for (int i = 1; i < scratch.next_; ++i) maxLevel = std::max(maxLevel, scratch.Rec(i).Level());
  if (LevelOf(p) + 1 + maxLevel > kMaxLevel) return false;
  if (!PlanInsert(flags, scratch.text_.substr(size_t(from), size_t(to - from)), true, plan)) {
    return false;
  }
  ApplyInsert(plan);
  int base = next_ - 1;  // scratch record i becomes base + i
  int shift = plan.markupStart - from;
  int levelShift = LevelOf(p) + 1;
  for (int i = 1; i < scratch.next_; ++i) {
    int n = NewSlot();
    ElemPos el = scratch.Rec(i);
    el.start += shift;
    el.SetLevel(el.Level() + levelShift);
    el.parent = el.parent ? el.parent + base : 0;
    el.firstChild = el.firstChild ? el.firstChild + base : 0;
    el.next = el.next ? el.next + base : 0;
    el.prev = el.prev ? el.prev + base : 0;
    Rec(n) = el;
  }
  int prevNew = 0;
  for (int i = first; i; i = scratch.Rec(i).next) {
    int n = i + base;
    Rec(n).ClearFlags(EF_FIRST);
    LinkAt(plan, prevNew, n);
    prevNew = n;
  }
  if (flags & XF_CHILD) {
    SetPosition(parent_, current_, first + base);
  } else {
    SetPosition(p, first + base, 0);
  }
  return !(scratch.Rec(0).Flags() & EF_ILL_FORMED) && first == last;
}

bool CXmlDocument::AddNode(int kind, std::wstring_view text, int flags) {
  std::wstring node;
  if (!NodeMarkup(kind, text, flags, node)) return false;
  if (kind & (NODE_ELEMENT | NODE_TEXT | NODE_WHITESPACE | NODE_CDATA_SECTION)) {
    flags |= XF_NO_LINES;
  }
  flags &= ~XF_CHILD;
  if (kind == NODE_ELEMENT) {
    if (text.empty() || int(node.size()) > kMaxStartTagLength) return false;
    if (LevelOf(parent_) + 1 > kMaxLevel) return false;
  }
  InsertPlan plan;
  if (!PlanInsert(flags, node, true, plan)) return false;
  ApplyInsert(plan);
  if (kind == NODE_ELEMENT) {
    int i = NewSlot();
    LinkAt(plan, 0, i);
    ElemPos& el = Rec(i);
    el.start = plan.markupStart;
    el.length = int(node.size());
    el.SetStartTagLength(el.length);
    el.SetLevel(LevelOf(plan.parent) + 1);
    SetPosition(plan.parent, i, 0);
    return true;
  }
  // The element that now precedes the new node.
  int before = plan.ref;
  if (!plan.onNode) {
    int first = Rec(plan.parent).firstChild;
    if (plan.ref && plan.before) {
      before = plan.ref == first ? 0 : Rec(plan.ref).prev;
    } else if (!plan.ref) {
      before = plan.before || !first ? 0 : Rec(first).prev;
    }
  }
  SetPosition(plan.parent, before, 0);
  nodeKind_ = kind;
  nodeOffset_ = plan.markupStart;
  nodeLength_ = int(node.size());
  return true;
}

// Removes element e with the white space after it; returns its previous sibling (0 if none).
int CXmlDocument::RemoveElementAt(int e) {
  ElemPos& el = Rec(e);
  int parent = el.parent;
  int offset = el.start;
  int end = el.End();
  int q = end;
  while (q < int(text_.size()) && IsSpace(text_[q])) ++q;
  if (q >= int(text_.size()) || text_[q] == L'<') end = q;

  int prevSibling = (el.Flags() & EF_FIRST) ? 0 : el.prev;
  ElemPos& p = Rec(parent);
  if (p.firstChild == e) {
    p.firstChild = el.next;
    if (el.next) {
      Rec(el.next).prev = el.prev == e ? el.next : el.prev;
      Rec(el.next).SetFlags(EF_FIRST);
    }
  } else {
    Rec(el.prev).next = el.next;
    if (el.next) {
      Rec(el.next).prev = el.prev;
    } else {
      Rec(p.firstChild).prev = el.prev;
    }
  }
  ReleaseSubtree(e, true);
  ReplaceText(offset, end - offset, {});
  ShiftOffsets(offset, offset - end, 0);
  return prevSibling;
}

bool CXmlDocument::RemoveElement() {
  if (!current_ || nodeKind_ != NODE_ELEMENT) return false;
  int prev = RemoveElementAt(current_);
  SetPosition(parent_, prev, 0);
  return true;
}

bool CXmlDocument::RemoveChildElement() {
  if (!child_) return false;
  int prev = RemoveElementAt(child_);
  SetPosition(parent_, current_, prev);
  return true;
}

// Puts the cursor on the last node of the parent's content that starts before `offset`.
void CXmlDocument::PlaceCursorBefore(int parent, int offset) {
  SetPosition(parent, 0, 0);
  int pos = ContentStartOf(parent);
  int end = std::min(ContentEndOf(parent), offset);
  if (parent && Rec(parent).EndTagLength() == 0) return;
  int elem = 0;
  Token t;
  int kind = 0, nodeStart = 0, nodeLength = 0, nodeElem = 0;
  for (;;) {
    NextToken(text_.c_str(), end, pos, t);
    if (t.kind == -2) break;
    pos = t.End();
    if (t.kind == 1) {
      int nextElem = elem ? Rec(elem).next : Rec(parent).firstChild;
      if (!nextElem) break;
      elem = nextElem;
      pos = Rec(elem).End();
      kind = NODE_ELEMENT;
      nodeElem = elem;
      continue;
    }
    kind = t.kind == 0 ? NODE_LONE_END_TAG : t.kind == -1 ? NODE_ERROR : t.kind;
    nodeStart = t.start;
    nodeLength = t.length;
    nodeElem = elem;
  }
  if (kind == 0) return;
  SetPosition(parent, nodeElem, 0);
  if (kind != NODE_ELEMENT) {
    nodeKind_ = kind;
    nodeOffset_ = nodeStart;
    nodeLength_ = nodeLength;
  }
}

bool CXmlDocument::RemoveNode() {
  int parent = parent_;
  if (nodeKind_ == NODE_ELEMENT && current_) {
    int offset = Rec(current_).start;
    RemoveElementAt(current_);
    PlaceCursorBefore(parent, offset);
    return true;
  }
  if (nodeKind_ == 0 || nodeLength_ <= 0) return false;
  int offset = nodeOffset_;
  bool loneEnd = nodeKind_ == NODE_LONE_END_TAG;
  ReplaceText(offset, nodeLength_, {});
  ShiftOffsets(offset, -nodeLength_, 0);
  if (loneEnd && parent) {
    // The parent keeps its bad-markup mark only while its content still holds a lone end tag
    // or a markup error.
    SetPosition(parent, 0, 0);
    if (!FindNode(NODE_LONE_END_TAG | NODE_ERROR)) Rec(parent).ClearFlags(EF_BAD_MARKUP);
  }
  PlaceCursorBefore(parent, offset);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {

std::string NarrowPath(const std::wstring& path) { return plat::WideToUtf8(path); }

std::wstring ErrnoText(int err) { return plat::Utf8ToWide(std::strerror(err)); }

}  // namespace

bool CXmlDocument::LoadFile(const std::wstring& path) {
  fileName_ = path;
  std::wstring text;
  std::wstring report;
  if (!ReadTextFile(path, text, &report, &docFlags_)) {
    resultText_ = report;
    return false;
  }
  text_ = std::move(text);
  resultText_ = report;
  return Parse();
}

bool CXmlDocument::SaveFile(const std::wstring& path) {
  return WriteTextFile(path.empty() ? fileName_ : path, text_, &resultText_, &docFlags_);
}

bool CXmlDocument::ReadTextFile(const std::wstring& path, std::wstring& text,
                                std::wstring* resultText, int* /*docFlags*/) {
  std::string name = NarrowPath(path);
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    if (resultText) *resultText = ErrnoText(errno);
    return false;
  }
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    if (resultText) *resultText = ErrnoText(EISDIR);
    return false;
  }
  std::string bytes;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long length = ok ? std::ftell(f) : -1;
  if (length < 0 || length > 0x7FFFFFFF || std::fseek(f, 0, SEEK_SET) != 0) {
    int err = length > 0x7FFFFFFF ? EFBIG : errno;
    std::fclose(f);
    if (resultText) *resultText = ErrnoText(err);
    return false;
  }
  bytes.resize(size_t(length));
  size_t got = length ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  bytes.resize(got);
  std::fclose(f);
  text = plat::Utf8ToWide(bytes);
  if (resultText) {
    *resultText = plat::FormatW(L"%ls%d bytes to %d wide chars", L"", int(bytes.size()),
                                int(text.size()));
  }
  return true;
}

bool CXmlDocument::WriteTextFile(const std::wstring& path, const std::wstring& text,
                                 std::wstring* resultText, int* /*docFlags*/) {
  std::string target = NarrowPath(path);
  std::string bytes = plat::WideToUtf8(text);
  auto fail = [&](int err) {
    if (resultText) *resultText = ErrnoText(err);
    return false;
  };
  if (target.empty()) return fail(ENOENT);
  // Writing through a symbolic link replaces the file it points to, not the link.
  struct stat link;
  if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = realpath(target.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  // The temporary file lies beside the target so that the rename stays on one file system.
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return fail(errno);
  struct stat st;
  mode_t mode;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int err = 0;
  if (fchmod(fd, mode) != 0) err = errno;
  size_t done = 0;
  while (!err && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
    } else {
      done += size_t(n);
    }
  }
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    unlink(temp.c_str());
    return fail(err);
  }
  if (resultText) {
    *resultText = plat::FormatW(L"%d wide chars to %ls%d bytes", int(text.size()), L"",
                                int(bytes.size()));
  }
  return true;
}
