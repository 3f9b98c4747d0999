// The XML document class: the tokenizer, one step for each kind of markup.
#include "xml_document_internal.h"

#include "plat/textconv.h"

using namespace xml_detail;

// Reads the token that starts at `pos` of s[0, end) into a token already cleared.
class CXmlDocument::Tokenizer {
 public:
  Tokenizer(const wchar_t* s, int end, int pos, Token& t) : s_(s), end_(end), pos_(pos), t_(t) {}

  void Read() {
    if (s_[pos_] != L'<') return Text();
    const wchar_t c1 = At(pos_ + 1);
    if (c1 == L'/') return EndTag();
    if (c1 == L'?') return RunTo(16, L"?>", pos_ + 2, L"Processing instruction");
    if (c1 == L'!') return Declaration();
    if (!IsStartTagChar(c1)) return Incorrect(L"tag name character", pos_ + 1);
    StartTag();
  }

 private:
  wchar_t At(int i) const { return i < end_ ? s_[i] : L'\0'; }

  // Character data up to the next '<' (a '>' ends it too, included); white space alone up to
  // a '<' or the end is a space token.
  void Text() {
    int p = pos_;
    if (IsSpace(s_[p])) {
      while (p < end_ && IsSpace(s_[p])) ++p;
      if (p >= end_ || s_[p] == L'<') return Set(4, p - pos_);
    }
    while (p < end_ && s_[p] != L'<') {
      if (s_[p++] == L'>') break;
    }
    Set(2, p - pos_);
  }

  // "</name ...>".
  void EndTag() {
    t_.nameStart = pos_ + 2;
    t_.nameLength = NameEnd(pos_ + 2, L" \t\n\r>") - t_.nameStart;
    const int gt = Find(s_, end_, pos_ + 2, L">");
    if (gt < 0) return Unterminated(L"Element end tag");
    Set(0, gt + 1 - pos_);
    if (t_.length > kMaxEndTagLength) Fail(L"end tag length");
  }

  // "<!--" comments, "<![CDATA[" sections and "<!DOCTYPE", "<!ELEMENT", "<!ATTLIST",
  // "<!NOTATION" declarations.
  void Declaration() {
    const wchar_t c2 = At(pos_ + 2);
    if (c2 == L'-') {
      if (At(pos_ + 3) != L'-') return Incorrect(L"comment tag", pos_ + 1);
      return RunTo(32, L"-->", pos_ + 4, L"Comment");
    }
    if (c2 == L'[') {
      if (At(pos_ + 3) != L'C') return Incorrect(L"tag", pos_ + 1);
      return RunTo(8, L"]]>", pos_ + 3, L"CDATA Section");
    }
    if (c2 == L'D' || c2 == L'E' || c2 == L'A' || c2 == L'N') {
      const int gt = ClosingBracket(pos_ + 2, c2 == L'D');
      if (gt < 0) return Unterminated(L"Doctype");
      return Set(64, gt + 1 - pos_);
    }
    Incorrect(L"! tag", pos_ + 1);
  }

  // "<name ...>" or the empty tag "<name .../>".
  void StartTag() {
    t_.nameStart = pos_ + 1;
    const int nameEnd = NameEnd(pos_ + 1, L" \t\n\r/>");
    t_.nameLength = nameEnd - t_.nameStart;
    const int gt = ClosingBracket(nameEnd, false);
    if (gt < 0) return Unterminated(L"Element tag");
    Set(1, gt + 1 - pos_);
    if (s_[gt - 1] == L'/') {
      const int slash = gt - 1;
      const wchar_t before = s_[slash - 1];
      t_.emptyTag = slash == nameEnd || IsSpace(before) || before == L'"' || before == L'\'';
    }
    if (t_.nameLength > kMaxNameLength) {
      Fail(L"tag name length");
    } else if (t_.length > kMaxStartTagLength) {
      Fail(L"tag length");
    }
  }

  // The end of the name that starts at `from`: the first of `stops` or the end of the text.
  int NameEnd(int from, const wchar_t* stops) const {
    int p = from;
    while (p < end_ && !IsOneOf(s_[p], stops)) ++p;
    return p;
  }

  // A token of `kind` that runs to the end of the next `close`.
  void RunTo(int kind, std::wstring_view close, int from, const wchar_t* what) {
    const int hit = Find(s_, end_, from, close);
    if (hit < 0) return Unterminated(what);
    Set(kind, hit + int(close.size()) - pos_);
  }

  // The offset of the '>' that closes the markup, outside quoted values and (`nested`) inner
  // "<...>" pairs; -1 when the text ends first.
  int ClosingBracket(int from, bool nested) const {
    wchar_t quote = 0;
    int depth = 0;
    for (int p = from; p < end_; ++p) {
      const wchar_t c = s_[p];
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
  }

  void Set(int kind, int length) {
    t_.kind = kind;
    t_.length = length;
  }

  // The token read so far becomes an error token of the same extent.
  void Fail(const wchar_t* what) {
    t_.kind = -1;
    t_.message = plat::FormatW(L"Incorrect %ls at offset %d", what, pos_);
  }

  // An error token to the end of the text.
  void Unterminated(const wchar_t* what) {
    t_.kind = -1;
    t_.length = end_ - pos_;
    t_.message = plat::FormatW(L"%ls at offset %d unterminated", what, pos_);
  }

  // An error token to the next '>' (included) or up to the next '<'.
  void Incorrect(const wchar_t* what, int from) {
    for (int p = from; p < end_; ++p) {
      if (s_[p] == L'>' || s_[p] == L'<') {
        Set(-1, p - pos_ + (s_[p] == L'>' ? 1 : 0));
        t_.message = plat::FormatW(L"Incorrect %ls at offset %d", what, pos_);
        return;
      }
    }
    Unterminated(L"tag");
  }

  const wchar_t* s_;
  int end_;
  int pos_;
  Token& t_;
};

void CXmlDocument::NextToken(const wchar_t* s, int end, int pos, Token& t) {
  t.kind = -2;
  t.start = pos;
  t.length = 0;
  t.nameStart = t.nameLength = 0;
  t.emptyTag = false;
  t.message.clear();
  if (pos >= end) return;
  Tokenizer(s, end, pos, t).Read();
}
