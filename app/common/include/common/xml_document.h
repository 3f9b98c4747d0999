#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One XML document held as a single wide-character string, with a compact index of its
// elements (records of offsets into the text, no tree of objects). Readers and writers walk it
// with a cursor: the parent whose children are walked, the current element among them and the
// current child of the current element. Edits change the text in place and correct the
// offsets of the index instead of parsing again.
//
// Files are UTF-8 without a byte-order mark whatever their declaration says; the layout that
// the editing operations write is one element per line, lines ended by CR LF, no indentation,
// attribute values in double quotes.
//
// Names and texts given as empty string views mean "none".
class CXmlDocument {
 public:
  // Element flags (bits 16-31 of an element record's level word).
  enum : uint32_t {
    EF_EMPTY_TAG = 0x10000,  // token flag: a start tag closed by "/>"
    EF_FREED = 0x20000,
    EF_FIRST = 0x80000,
    EF_NOT_ENDED = 0x100000,
    EF_BAD_MARKUP = 0x200000,
    EF_ILL_FORMED = 0x800000,
  };

  // Edit flags.
  enum : int {
    XF_CDATA = 0x1,
    XF_NO_LINES = 0x2,
    XF_SPACE_CLOSE = 0x4,
    XF_KEEP_REFS = 0x8,
    XF_NO_END = 0x10,
    XF_ESCAPE_QUOTES = 0x100,
    XF_REPLACE_CONTENT = 0x1000,
    XF_BEFORE = 0x2000,
    XF_CHILD = 0x4000,
  };

  // Node kinds of FindNode and AddNode.
  enum : int {
    NODE_ELEMENT = 1,
    NODE_TEXT = 2,
    NODE_WHITESPACE = 4,
    NODE_CDATA_SECTION = 8,
    NODE_PROCESSING_INSTRUCTION = 16,
    NODE_COMMENT = 32,
    NODE_DECLARATION = 64,
    NODE_LONE_END_TAG = 128,
    NODE_ERROR = 0x8000,
  };

  // Limits of the index: longer tags or names and deeper nesting are markup errors.
  static constexpr int kMaxStartTagLength = 0xFFFFF;  // 1,048,575
  static constexpr int kMaxNameLength = 508;
  static constexpr int kMaxEndTagLength = 511;
  static constexpr int kMaxLevel = 0xFFFF;

  // One element record: eight 32-bit fields.
  struct ElemPos {
    int32_t start = 0;       // offset of the '<' of the start tag
    int32_t length = 0;      // up to the end of the end tag (the start tag alone when none)
    uint32_t tagLengths = 0;  // start-tag length bits 0-19, end-tag length bits 22-31
    uint32_t levelFlags = 0;  // depth bits 0-15, element flags bits 16-31
    int32_t parent = 0;
    int32_t firstChild = 0;
    int32_t next = 0;
    int32_t prev = 0;  // of the first child: the parent's last child

    int StartTagLength() const { return int(tagLengths & 0xFFFFF); }
    int EndTagLength() const { return int(tagLengths >> 22); }
    void SetStartTagLength(int n) { tagLengths = (tagLengths & ~0xFFFFFu) | (uint32_t(n) & 0xFFFFF); }
    void SetEndTagLength(int n) { tagLengths = (tagLengths & 0x3FFFFFu) | (uint32_t(n) << 22); }
    int Level() const { return int(levelFlags & 0xFFFF); }
    void SetLevel(int n) { levelFlags = (levelFlags & 0xFFFF0000u) | (uint32_t(n) & 0xFFFF); }
    uint32_t Flags() const { return levelFlags & 0xFFFF0000u; }
    void SetFlags(uint32_t f) { levelFlags |= f; }
    void ClearFlags(uint32_t f) { levelFlags &= ~f; }
    int ContentStart() const { return start + StartTagLength(); }
    int ContentLength() const { return length - StartTagLength() - EndTagLength(); }
    int End() const { return start + length; }
  };
  static_assert(sizeof(ElemPos) == 32);

  CXmlDocument();
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument& other);

  // Document and parse.
  bool SetText(std::wstring_view text = {});
  const std::wstring& GetDocumentText() const { return text_; }
  const std::wstring& GetResultText() const { return resultText_; }
  bool IsWellFormed() const;
  bool Parse();

  // Navigation and reading.
  bool FindElement(std::wstring_view name = {});
  bool FindChildElement(std::wstring_view name = {});
  bool EnterElement();
  bool LeaveElement();
  void RewindSiblings();
  int FindNode(int kindMask = 0);
  std::wstring GetText() const;
  std::wstring GetAttribute(std::wstring_view name) const;
  std::wstring GetAttributeName(int n) const;
  std::wstring GetNodeName() const;
  std::wstring GetElementPath(int element) const;
  std::wstring GetElementContent(int element) const;
  std::wstring GetSubDocument(int element) const;
  bool SavePosition(std::wstring_view name);
  bool RestorePosition(std::wstring_view name);

  // Editing.
  bool AddElement(std::wstring_view name, std::wstring_view text = {}, int flags = 0);
  bool AddElementInt(std::wstring_view name, int value, int flags = 0);
  bool SetAttribute(std::wstring_view name, std::wstring_view value);
  bool SetAttributeInt(std::wstring_view name, int value);
  bool SetElementText(std::wstring_view text, int flags = 0);
  bool SetElementTextInt(int value);
  bool SetElementContent(std::wstring_view markup);
  bool AddSubDocument(std::wstring_view markup, int flags = 0);
  bool AddNode(int kind, std::wstring_view text, int flags = 0);
  bool RemoveElement();
  bool RemoveChildElement();
  bool RemoveNode();

  // Files (UTF-8, no byte-order mark added).
  bool LoadFile(const std::wstring& path);
  bool SaveFile(const std::wstring& path = {});
  static bool ReadTextFile(const std::wstring& path, std::wstring& text,
                           std::wstring* resultText = nullptr, int* docFlags = nullptr);
  // Writes through a temporary file in the target's folder renamed over the target, so a
  // failed write never leaves a partial or empty file behind.
  static bool WriteTextFile(const std::wstring& path, const std::wstring& text,
                            std::wstring* resultText = nullptr, int* docFlags = nullptr);

  // Text coding.
  static std::wstring EscapeText(std::wstring_view text, int flags = 0);
  static std::wstring UnescapeText(std::wstring_view text);

  // Cursor and index, for readers that keep element indexes.
  int Parent() const { return parent_; }
  int Current() const { return current_; }
  int Child() const { return child_; }
  int NodeKind() const { return nodeKind_; }
  int ElementCount() const { return next_; }
  const ElemPos& Element(int i) const { return Rec(i); }
  const std::wstring& FileName() const { return fileName_; }

 private:
  struct Token;
  class Tokenizer;
  struct SavedPos {
    std::wstring name;
    int element = 0;
    int flags = 0;
  };
  using SavedBuckets = std::array<std::vector<SavedPos>, 7>;
  struct InsertPlan;

  ElemPos& Rec(int i) { return blocks_[size_t(i) >> 16][size_t(i) & 0xFFFF]; }
  const ElemPos& Rec(int i) const { return blocks_[size_t(i) >> 16][size_t(i) & 0xFFFF]; }

  static void NextToken(const wchar_t* s, int end, int pos, Token& t);
  int ParseContent(int e, int pos, int end, int baseLevel);
  void CloseUnended(int e, int x);
  void MarkError(int e, int innermost, const std::wstring& message);
  void Grow(int n);
  int NewSlot();
  void LinkLast(int parent, int i);
  void LinkFirst(int parent, int i);
  void LinkAfter(int after, int i);
  void SetPosition(int parent, int current, int child);
  int LevelOf(int e) const { return e ? Rec(e).Level() : -1; }
  std::wstring_view TagName(int e) const;
  bool NameMatches(int e, std::wstring_view name) const;
  int ContentStartOf(int e) const;
  int ContentEndOf(int e) const;
  std::wstring NodeText(int kind, int offset, int length) const;

  bool PlanInsert(int flags, std::wstring markup, bool lineBreaks, InsertPlan& plan) const;
  void ApplyInsert(const InsertPlan& plan);
  void LinkAt(const InsertPlan& plan, int prevNew, int i);
  void ReplaceText(int offset, int removeLength, std::wstring_view insert);
  void ShiftOffsets(int offset, int delta, int except);
  static bool NodeMarkup(int kind, std::wstring_view text, int flags, std::wstring& node);
  bool ReplaceContent(int e, const std::wstring& content);
  void ReleaseSubtree(int e, bool includeSelf);
  int RemoveElementAt(int e);
  void PlaceCursorBefore(int parent, int offset);
  void DropFreedPositions();

  std::wstring fileName_;
  std::wstring text_;
  std::wstring resultText_;
  int parent_ = 0;
  int current_ = 0;
  int child_ = 0;
  int next_ = 0;
  int freed_ = 0;
  int nodeKind_ = 0;
  int nodeOffset_ = 0;
  int nodeLength_ = 0;
  int docFlags_ = 0;
  std::unique_ptr<SavedBuckets> saved_;
  std::vector<std::unique_ptr<ElemPos[]>> blocks_;
  int capacity_ = 0;
  std::wstring parseError_;  // first error of the running parse
};
