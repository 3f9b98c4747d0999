// The XML document class: editing in place.
#include "xml_document_internal.h"

#include <algorithm>

#include "plat/textconv.h"

using namespace xml_detail;

// Edits the document without parsing it again: an edit splices text_ through ReplaceText, then
// ShiftOffsets brings the element records into line with the new text. Insertions run through
// PlanInsert, which picks the place and the exact characters, and ApplyInsert, which carries the
// plan out; only then is a new record taken and linked with LinkAt, so that the shift doesn't move
// it. The cursor is parent_, current_ and child_, plus a kind, offset and length for a node that
// has no record. On such a node current_ is the element before it.
void CXmlDocument::ReplaceText(int offset, int removeLength, std::wstring_view insert) {
  size_t newLength = text_.size() - size_t(removeLength) + insert.size();
  if (newLength > text_.capacity()) text_.reserve(newLength + newLength / 2 + 128);
  text_.replace(size_t(offset), size_t(removeLength), insert);
}

// Moves every element that starts at or after `offset` by delta and lengthens every element
// that spans it; `except` is left alone for the caller to set (its children still move).
// The walk goes down from the document through the elements that span the offset; at each
// level the children are visited from the last one back, so that only the records behind the
// edit and the ones on the way down are touched: an edit at the end of a long list costs
// nothing per element already in it.
void CXmlDocument::ShiftOffsets(int offset, int delta, int except) {
  // Works on the old offsets still held in the records, although text_ has already been changed.
  std::vector<int> moved;  // elements whose descendants all move as well
  for (int e = 0;;) {
    int spanning = 0;
    if (int first = Rec(e).firstChild) {
      for (int c = Rec(first).prev;; c = Rec(c).prev) {
        ElemPos& el = Rec(c);
        // An element that starts exactly at the offset moves, and one that ends exactly there
        // stays as it is. With an element at 0 to 10, inserting at 10 leaves it alone, while
        // inserting at 3 lengthens it.
        if (el.start < offset) {
          if (el.End() > offset) spanning = c;
          break;
        }
        if (c != except) el.start += delta;
        moved.push_back(c);
        if (c == first) break;
      }
    }
    if (!spanning) break;
    if (spanning != except) Rec(spanning).length += delta;
    e = spanning;
  }
  while (!moved.empty()) {
    int e = moved.back();
    moved.pop_back();
    for (int c = Rec(e).firstChild; c; c = Rec(c).next) {
      if (c != except) Rec(c).start += delta;
      moved.push_back(c);
    }
  }
  // The document's length comes straight from the text, which is why ReplaceText has to run before
  // this method.
  Rec(0).length = int(text_.size());
}

bool CXmlDocument::PlanInsert(int flags, std::wstring markup, bool lineBreaks,
                              InsertPlan& plan) const {
  plan = InsertPlan{};
  // Replacing a whole content goes through ReplaceContent, which also releases the records.
  flags &= ~XF_REPLACE_CONTENT;
  // With XF_CHILD the place is relative to child_ inside the current element; otherwise it is
  // relative to the cursor inside parent_. A plan only describes the edit, so a caller can still
  // give up after this without having changed anything.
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
  // A length equal to the start tag holds for both "<a/>" and an unended "<a>". Neither has an end
  // tag to insert before, so the plan must supply one.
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
  // White space after the place is stepped over only if markup or the end of the text follows, so
  // character data is not split. In "<a/>\r\n<b/>" an insertion after a goes to offset 6 instead
  // of 4, and the new element lands on its own line.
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
    // The last ">" of the end tag is left out because the parent's own ">" stays behind the
    // insertion. For "<a/>" at offset 0, the "/" at 2 is replaced by "><b/></a", which yields
    // "<a><b/></a>". An unended "<a>" gets the same text in front of its ">", with nothing
    // removed.
    plan.text = prefix + markup + L"</" + std::wstring(name);
    plan.removeLength = parentUnended ? 0 : 1;
    plan.openParent = true;
    plan.parentStartTagDelta = parentUnended ? 0 : -1;
  } else {
    // The first child of a parent written as "<a></a>" also needs a break before it to stand on
    // its own line.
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
  // A non-element node under the cursor has no record, so ShiftOffsets can't move it. This matters
  // where the cursor is kept, as in AddSubDocument for markup without elements.
  if (nodeOffset_ >= plan.offset && nodeLength_ > 0) nodeOffset_ += delta;
  ShiftOffsets(plan.offset, delta, 0);
  if (plan.openParent) {
    ElemPos& el = Rec(p);
    // ShiftOffsets has already lengthened the parent as a whole, so only the split into start and
    // end tag is left. "<a/>" goes from a start tag of 4 to one of 3, plus an end tag of 4.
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
    // The first child has to be tested for, because its prev is the last sibling: going on to
    // LinkAfter would put the new element at the end of the list.
    if (!r || r == Rec(p).firstChild) return LinkFirst(p, i);
    return LinkAfter(Rec(r).prev, i);
  }
  if (r) return LinkAfter(r, i);
  LinkLast(p, i);
}

bool CXmlDocument::AddElement(std::wstring_view name, std::wstring_view text, int flags) {
  // The refusals come before the text is touched, so a false result leaves the document as it was.
  // Text together with XF_NO_END is refused because the text would have no end tag behind it.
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
    // The brackets add 2 to the name and the end tag adds 3: name "ab" with text "x" gives
    // "<ab>x</ab>", with tags of 4 and 5 and a length of 10.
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
  // Taken before PlanInsert, which adds the line break to its own copy; the break is not part of
  // the element.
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
  // With XF_CHILD the cursor stays on the current element and the new one becomes its child
  // position. Otherwise the new element becomes the current one.
  if (flags & XF_CHILD) {
    SetPosition(parent_, current_, i);
  } else {
    SetPosition(plan.parent, i, 0);
  }
  return true;
}

// The number is never empty text, so this writes a start and an end tag, and XF_NO_END makes it
// fail.
bool CXmlDocument::AddElementInt(std::wstring_view name, int value, int flags) {
  return AddElement(name, plat::FormatW(L"%d", value), flags);
}

bool CXmlDocument::SetAttribute(std::wstring_view name, std::wstring_view value) {
  int from, end;
  bool pi = nodeKind_ == NODE_PROCESSING_INSTRUCTION;
  // The scan starts behind "<?" or "<", at the tag name.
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
    // The value is replaced together with its quotes, so single quotes turn into double ones:
    // setting x to 22 in "<a x='1'>" swaps 3 characters at offset 5 for 4.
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
  // A new attribute goes right after the last one, or after the tag name, so the closing
  // characters stay where they are: "<a/>" becomes "<a x=\"1\"/>".
  if (offset < 0) {
    offset = insertAt;
    insert = L" " + std::wstring(name) + L"=" + quoted;
  }
  int delta = int(insert.size()) - removeLength;
  // Checked before the edit, so that an overlong start tag is refused with text and records still
  // in agreement.
  if (!pi && Rec(current_).StartTagLength() + delta > kMaxStartTagLength) return false;
  ReplaceText(offset, removeLength, insert);
  if (pi) {
    // The instruction's length is held only in the cursor. The elements around it are lengthened
    // by ShiftOffsets.
    nodeLength_ += delta;
    ShiftOffsets(offset, delta, 0);
  } else {
    // The current element is excepted because its length is raised below; otherwise it would grow
    // twice.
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
  // Set outright rather than by delta, since an unended element ends exactly at the offset and its
  // length was one start tag. "<a>hi</a>" gives 3 + 2 + 1 + 3 = 9.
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
      // A node under the cursor is a single token, so the text can't be split over several
      // sections as CdataText does.
      if (text.find(L"]]>") != std::wstring_view::npos) return false;
      node = L"<![CDATA[" + std::wstring(text) + L"]]>";
      return true;
    case NODE_PROCESSING_INSTRUCTION: node = L"<?" + std::wstring(text) + L"?>"; return true;
    case NODE_COMMENT: node = L"<!--" + std::wstring(text) + L"-->"; return true;
    // No delimiters are added here: the text must be the complete declaration.
    case NODE_DECLARATION: node.assign(text); return true;
    default: return false;
  }
}

bool CXmlDocument::SetElementText(std::wstring_view text, int flags) {
  // On a non-element node the whole markup is replaced and the cursor stays on it. Such a node has
  // no record, so its new length is kept in nodeLength_.
  if (nodeKind_ != NODE_ELEMENT && nodeKind_ != 0 && nodeLength_ > 0) {
    std::wstring node;
    if (!NodeMarkup(nodeKind_, text, flags, node)) return false;
    int delta = int(node.size()) - nodeLength_;
    ReplaceText(nodeOffset_, nodeLength_, node);
    ShiftOffsets(nodeOffset_, delta, 0);
    nodeLength_ = int(node.size());
    return true;
  }
  // An element with children is refused, since plain text would leave their records pointing at
  // markup that is gone. SetElementContent is the way to replace such content.
  if (!current_ || nodeKind_ != NODE_ELEMENT || Rec(current_).firstChild) return false;
  std::wstring content = (flags & XF_CDATA) ? CdataText(text) : EscapeText(text, flags);
  ReplaceContent(current_, content);
  // The content is now escaped text or CDATA, so an earlier markup error in it no longer applies.
  Rec(current_).ClearFlags(EF_BAD_MARKUP);
  return true;
}

bool CXmlDocument::SetElementTextInt(int value) {
  return SetElementText(plat::FormatW(L"%d", value), 0);
}

// Releases records only; the caller removes the text. With includeSelf the caller must have
// unlinked e first, because its next is reused for the chain of freed records.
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
    // All children are put on the work list before any of them is released, as releasing one
    // overwrites the next that leads to its sibling.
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
  // ReplaceContent expects an element without children, so the old records go first.
  ReleaseSubtree(e, false);
  ReplaceContent(e, std::wstring(markup));
  ElemPos& el = Rec(e);
  uint32_t before = el.Flags() & EF_ILL_FORMED;
  el.ClearFlags(EF_BAD_MARKUP | EF_ILL_FORMED);
  // The parser keeps only the first message, so the member is emptied for this run and its old
  // value put back afterwards.
  std::wstring keptError = std::move(parseError_);
  parseError_.clear();
  int start = el.ContentStart();
  int end = start + el.ContentLength();
  ParseContent(e, start, end, el.Level() + 1);
  parseError_ = std::move(keptError);
  // The record is fetched again because parsing may have grown the table and moved it. The mark
  // tells whether the new content is faulty, and the element's earlier mark is then restored.
  bool ill = Rec(e).Flags() & EF_ILL_FORMED;
  Rec(e).ClearFlags(EF_ILL_FORMED);
  Rec(e).SetFlags(before);
  SetPosition(parent_, e, 0);
  return !ill;
}

bool CXmlDocument::AddSubDocument(std::wstring_view markup, int flags) {
  if ((flags & XF_CHILD) && !current_) return false;
  // The markup is parsed on its own first, so that its elements and depth are known before this
  // document changes.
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
  // Only the stretch from the first to the last top-level element is inserted: of "<?xml
  // version=\"1.0\"?><r/>" just "<r/>" goes in.
  int last = scratch.Rec(first).prev;
  int from = scratch.Rec(first).start;
  int to = scratch.Rec(last).End();
  int p = (flags & XF_CHILD) ? current_ : parent_;
  int maxLevel = 0;
  for (int i = 1; i < scratch.next_; ++i) maxLevel = std::max(maxLevel, scratch.Rec(i).Level());
  // The deepest new element counts, not just the top one, and the test comes before the edit.
  if (LevelOf(p) + 1 + maxLevel > kMaxLevel) return false;
  if (!PlanInsert(flags, scratch.text_.substr(size_t(from), size_t(to - from)), true, plan)) {
    return false;
  }
  ApplyInsert(plan);
  // With next_ at 10 the base is 9, so scratch record 1 lands in slot 10. This holds only if
  // nothing else takes a slot before the loop is done.
  int base = next_ - 1;  // scratch record i becomes base + i
  int shift = plan.markupStart - from;
  int levelShift = LevelOf(p) + 1;
  for (int i = 1; i < scratch.next_; ++i) {
    int n = NewSlot();
    ElemPos el = scratch.Rec(i);
    el.start += shift;
    el.SetLevel(el.Level() + levelShift);
    // Links of 0 stay 0, since they mean "none" or the document. Top-level elements get their real
    // parent from LinkAt below.
    el.parent = el.parent ? el.parent + base : 0;
    el.firstChild = el.firstChild ? el.firstChild + base : 0;
    el.next = el.next ? el.next + base : 0;
    el.prev = el.prev ? el.prev + base : 0;
    Rec(n) = el;
  }
  int prevNew = 0;
  // The walk follows the links of the scratch table, because LinkAt rewrites next in the copies.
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
  // True needs a single top-level element without errors; several are inserted as well but give
  // false.
  return !(scratch.Rec(0).Flags() & EF_ILL_FORMED) && first == last;
}

bool CXmlDocument::AddNode(int kind, std::wstring_view text, int flags) {
  std::wstring node;
  if (!NodeMarkup(kind, text, flags, node)) return false;
  // Line breaks around these kinds would become part of the character data next to them.
  if (kind & (NODE_ELEMENT | NODE_TEXT | NODE_WHITESPACE | NODE_CDATA_SECTION)) {
    flags |= XF_NO_LINES;
  }
  flags &= ~XF_CHILD;
  if (kind == NODE_ELEMENT) {
    // The text may hold attributes besides the name, and the whole "<.../>" counts as the start
    // tag, so the full markup is measured.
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
      // With children a and b, inserting before b leaves a in front, and inserting before a leaves
      // none. The first child can't be asked for its prev, which is the last sibling.
      before = plan.ref == first ? 0 : Rec(plan.ref).prev;
    } else if (!plan.ref) {
      before = plan.before || !first ? 0 : Rec(first).prev;
    }
  }
  SetPosition(plan.parent, before, 0);
  // These follow SetPosition because it clears them. The length leaves out a line break added by
  // the plan.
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
  // The white space goes too if markup or the end of the text follows: removing a from
  // "<a/>\r\n<b/>" takes 6 characters. Before character data it stays.
  if (q >= int(text_.size()) || text_[q] == L'<') end = q;

  // Read before unlinking. For the first child prev is the last sibling, so the flag decides that
  // there is no previous one.
  int prevSibling = (el.Flags() & EF_FIRST) ? 0 : el.prev;
  ElemPos& p = Rec(parent);
  if (p.firstChild == e) {
    p.firstChild = el.next;
    if (el.next) {
      // With only a and b, a's prev is b, so removing a leaves b pointing to itself, as an only
      // child must.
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
  // Comes after the unlinking, which still needs the element's next, and before the shift, which
  // then no longer meets the removed records.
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
  // Reads the tokens of the content again, because nodes other than elements have no record.
  // Elements are matched to records in sibling order.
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
      // Skips the element with all it contains, so an end tag met in this loop has no start tag at
      // this level. An unended element ends with its start tag, and its former children follow as
      // siblings.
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
    // Offset and parent are read beforehand, as the removal releases the record they come from.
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
  // Sets the cursor from the saved parent and offset, so it does not matter where the search above
  // has left it.
  PlaceCursorBefore(parent, offset);
  return true;
}
