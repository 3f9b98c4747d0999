// The XML document class: its element table and the parser that fills it.
#include "xml_document_internal.h"

#include <algorithm>
#include <memory>

#include "plat/textconv.h"

using namespace xml_detail;

namespace {

// Turns the XML text into a table of element records that refer to the text by offset. Parse
// resets the cursor and the table, then ParseContent reads tokens, takes a record for a start tag
// with NewSlot and LinkLast, and fills in its length when the end tag arrives. Record 0 stands for
// the document, so index 0 in a link also means "none". A first child's prev points to the last
// sibling while the last sibling's next is 0; the Link methods and CloseUnended keep this rule.
constexpr int kBlock = 65536;  // element records per block of the table

}  // namespace

// With n = 0 the table grows to half as much again as is in use: next_ at 8 gives 12. Enlarging
// the last block moves its records to new memory, so a reference from Rec must not be held across
// a call that may grow the table.
void CXmlDocument::Grow(int n) {
  if (n == 0) n = std::max(next_ + next_ / 2, next_ + 1);
  if (capacity_ >= n) return;
  int lastBlock = capacity_ ? (capacity_ - 1) / kBlock : -1;
  int newLast = (n - 1) / kBlock;
  // One call adds at most one block, so a larger request is cut to the end of that block:
  // Grow(200000) on an empty table gives 65536. A caller that needs the full amount has to loop.
  if (newLast > lastBlock + 1) {
    newLast = lastBlock + 1;
    n = (newLast + 1) * kBlock;
  }
  auto realloc = [&](int block, int oldCount, int newCount) {
    auto fresh = std::make_unique<ElemPos[]>(size_t(newCount));
    if (oldCount) std::copy_n(blocks_[block].get(), oldCount, fresh.get());
    blocks_[block] = std::move(fresh);
  };
  // A block's first index is its number times kBlock, so the old last block has to be brought to
  // full size before another one follows it.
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

// Indexes are handed out consecutively, which AddSubDocument relies on when it renumbers records.
// The slot is blanked because Parse sets next_ back without clearing the blocks.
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
  // The first child's prev gives the last sibling directly, so appending to a long list needs no
  // walk.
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
    // The old first child held the index of the last sibling in prev, and the new first child
    // takes it over. An only child pointed to itself, which is then the right last sibling too.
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
  // Records keep their indexes in the copy, so links and cursor positions need no translation.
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
  // Parse puts whatever resultText_ still holds in front of its own message, so the result of an
  // earlier operation is cleared first.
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
  // This is only an estimate, one record per 64 characters plus 8, so 6400 characters reserve 108.
  // NewSlot grows the table further when there are more elements.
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

// The element whose content is being parsed gets the ill-formed mark, and the innermost open one
// the bad-markup mark. The first message wins; later errors only set flags.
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
  // What follows the start tag now counts as the parent's content, so the bad-markup mark moves
  // there with it.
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
  // The children are spliced in between x and its next sibling. If x was the last one, the
  // parent's first child must now name the last moved child as the end of the list.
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
    // Outermost first: for "<a><b><c>", closing a makes b its sibling, then closing b does the
    // same for c, and all three end up side by side.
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
      // The search runs from the innermost open element outwards, so with equal names the nearest
      // one is closed. Anything opened inside it is closed as unended first.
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
      // The length runs from the "<" of the start tag to the end of the end tag: for "<a>hi</a>"
      // at offset 0, pos is 9 and so is the length.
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
