// The XML document class: navigation, reading and saved positions.
#include "xml_document_internal.h"

#include <algorithm>

#include "plat/textconv.h"

using namespace xml_detail;

// The result is a view into text_ and is valid only until text_ changes. Element 0 has no tag and
// gives an empty view.
std::wstring_view CXmlDocument::TagName(int e) const {
  if (!e) return {};
  int start = Rec(e).start + 1;
  int p = start;
  int end = int(text_.size());
  while (p < end && !IsOneOf(text_[p], L" \t\n\r<>=\\/?!")) ++p;
  return std::wstring_view(text_).substr(size_t(start), size_t(p - start));
}

// An empty name matches any element. The name may go on after the tag with one of " =/[]", and
// that tail is not evaluated: "item[2]" matches every <item>, whatever its rank, while "items"
// does not match it.
bool CXmlDocument::NameMatches(int e, std::wstring_view name) const {
  if (name.empty()) return true;
  std::wstring_view tag = TagName(e);
  if (name.size() < tag.size() || name.substr(0, tag.size()) != tag) return false;
  return name.size() == tag.size() || IsOneOf(name[tag.size()], L" =/[]");
}

int CXmlDocument::ContentStartOf(int e) const { return e ? Rec(e).ContentStart() : 0; }

// Element 0 stands for the whole document, whose content runs from offset 0 to the end of the
// text.
int CXmlDocument::ContentEndOf(int e) const {
  return e ? Rec(e).End() - Rec(e).EndTagLength() : int(text_.size());
}

// Searches forward only, from the sibling after the current element or, with none current, from
// the parent's first child. Repeated calls therefore step through the matches, and a failed search
// leaves the position alone.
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
  // With no current element FindElement chooses one first, and that move stays even when no child
  // matches below.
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

// The child found last becomes the current element one level down. Without one, current_ becomes 0
// and the next FindElement starts at the first child.
bool CXmlDocument::EnterElement() {
  if (nodeKind_ != NODE_ELEMENT || !current_) return false;
  SetPosition(current_, child_, 0);
  return true;
}

// The reverse of EnterElement: the parent becomes current and the element just left becomes its
// child, so FindChildElement goes on after it.
bool CXmlDocument::LeaveElement() {
  if (!parent_) return false;
  SetPosition(Rec(parent_).parent, parent_, current_);
  return true;
}

void CXmlDocument::RewindSiblings() { SetPosition(parent_, 0, 0); }

// Makes a single pass and does not read its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<". A reference it cannot resolve is copied as written.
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
      // The ';' must come at most nine characters after the '&', just enough for "&#x10FFFF;".
      // This limit also keeps `value` far from overflowing.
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
          // The loop's ++i then steps past the ';'.
          i = semi;
          continue;
        }
      }
      out += c;
      continue;
    }
    // The names include their ';', so "&lt" without one stays as it is.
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
        // With XF_KEEP_REFS an ampersand that already starts a reference closed by ';' is copied
        // with it, so "&lt;" does not become "&amp;lt;". In "AT&T" no ';' follows, so that
        // ampersand is still escaped.
        if (flags & XF_KEEP_REFS) {
          size_t k = i + 1;
          if (k < text.size() && IsRefStart(text[k])) {
            ++k;
            while (k < text.size() && IsRefChar(text[k])) ++k;
            if (k < text.size() && text[k] == L';') {
              out.append(text.substr(i, k + 1 - i));
              i = k;
              // Leaves the switch, so "&amp;" is not added as well.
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

// Cuts off the delimiters of the node, for example four characters of "<!--" and three of "-->".
// References are resolved only in text and white space; in comments, CDATA sections and processing
// instructions they are literal.
std::wstring CXmlDocument::NodeText(int kind, int offset, int length) const {
  std::wstring_view node = std::wstring_view(text_).substr(size_t(offset), size_t(length));
  auto inner = [&](size_t open, size_t close) -> std::wstring {
    // A node can be shorter than its delimiters: the tokenizer accepts "<![C]]>" as a CDATA
    // section, seven characters against 9 + 3. Without this test the unsigned subtraction would
    // wrap.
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

// A current node that is no element takes precedence. Otherwise the text of the current element is
// returned, but only if it has no child elements; mixed content gives an empty result.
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
  // Without a '<' there is no markup inside, and the content can be unescaped in one go.
  if (content.find(L'<') == std::wstring_view::npos) return UnescapeText(content);
  std::wstring out;
  Token t;
  for (int pos = start;; pos = t.End()) {
    NextToken(text_.c_str(), end, pos, t);
    if (t.kind == -2) break;
    // Text and CDATA are joined and other tokens dropped, so "a<![CDATA[<b>]]>c" gives "a<b>c".
    // White space standing alone between two pieces of markup is a token of its own kind and is
    // dropped too.
    if (t.kind == 2) {
      out += UnescapeText(std::wstring_view(text_).substr(size_t(t.start), size_t(t.length)));
    } else if (t.kind == 8) {
      out += NodeText(NODE_CDATA_SECTION, t.start, t.length);
    }
  }
  return out;
}

// Scans from just after the '<' or "<?" and records offsets into `s`, not copies, so the results
// are stale once `s` changes. insertAt receives the end of the last name or value passed, ahead of
// any closing "/>" or "?>".
std::vector<AttrInfo> xml_detail::ScanAttributes(const std::wstring& s, int pos, int end,
                                                  int* insertAt) {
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
        // The value excludes the quotes and the token includes them. For <a b="c"> scanned from 1,
        // the name is at 3, the token at 5 with length 3, the value at 6 with length 1, and
        // insertAt is 8.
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
    // The first word is the tag name or the processing instruction's target, so only later words
    // become attributes.
    sawName = true;
    lastEnd = pos;
  }
  if (insertAt) *insertAt = lastEnd;
  return attrs;
}

std::wstring CXmlDocument::GetAttribute(std::wstring_view name) const {
  int from, end;
  if (nodeKind_ == NODE_PROCESSING_INSTRUCTION) {
    // Skips "<?", so that the target is the first word of the scan.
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
    // An attribute without a value returns its own name, so <option selected> gives "selected" and
    // can be told from a missing attribute.
    if (!a.hasValue) return std::wstring(n);
    return UnescapeText(std::wstring_view(text_).substr(size_t(a.valueStart), size_t(a.valueLength)));
  }
  return {};
}

// `n` counts from 0 in document order. An index out of range gives an empty name, which can end a
// caller's loop.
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
    // Passes over the keyword to the word after it: "<!DOCTYPE note [" gives "note".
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

// Climbs from the element to the top and puts each step in front of the path. The rank counts
// earlier siblings with the same tag and is written only from 2 up, so the second <b> in <a> is
// "/a/b[2]" and the first is "/a/b".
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

// Returns the raw markup between the tags, with references unresolved.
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
  // White space after the element is taken along only if markup or the end of the text follows.
  // Before other characters it is part of that text and stays out.
  if (p >= int(text_.size()) || text_[p] == L'<') end = p;
  return text_.substr(size_t(el.start), size_t(end - el.start));
}

// Moves to the next node in the parent's content whose kind is in the mask; a mask of 0 accepts
// any kind. Returns the kind, or 0 with the position unchanged when there is none.
int CXmlDocument::FindNode(int kindMask) {
  if (capacity_ == 0) return 0;
  int parent = parent_;
  // A parent without content and end tag, such as <a/>, has nothing to search.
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
        // The tokenizer sees only the start tag, so the element itself comes from the records,
        // which are walked in step with the text.
        int nextElem = elem ? Rec(elem).next : Rec(parent).firstChild;
        if (!nextElem) return 0;
        if (kindMask == 0 || (kindMask & NODE_ELEMENT)) {
          SetPosition(parent, nextElem, 0);
          return NODE_ELEMENT;
        }
        elem = nextElem;
        // Jumps over the whole element, so nodes inside it are not mistaken for nodes of this
        // level.
        pos = Rec(nextElem).End();
        continue;
      }
      case 0: kind = NODE_LONE_END_TAG; break;
      case -1: kind = NODE_ERROR; break;
      default: kind = t.kind;
    }
    if (kindMask && !(kindMask & kind)) continue;
    // The last element passed becomes current, so a later search for elements goes on after this
    // node and does not return to earlier ones.
    SetPosition(parent, elem, 0);
    nodeKind_ = kind;
    nodeOffset_ = t.start;
    nodeLength_ = t.length;
    return kind;
  }
}

// Stores only the deepest index that is set, with a flag for its role; RestorePosition finds the
// levels above through the parent links. A current node that is no element is not recorded. Saving
// under a known name overwrites the old entry.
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
  // RestorePosition must compute the bucket in the same way. "ab" and "ba" both sum to 195 and
  // share bucket 6, so names are still compared.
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

// Must run while freed records still carry EF_FREED, as that flag is the only sign that a saved
// index is no longer valid. Index 0, the document itself, is kept.
void CXmlDocument::DropFreedPositions() {
  if (!saved_) return;
  for (auto& bucket : *saved_) {
    std::erase_if(bucket, [&](const SavedPos& p) {
      return p.element && (Rec(p.element).Flags() & EF_FREED);
    });
  }
}
