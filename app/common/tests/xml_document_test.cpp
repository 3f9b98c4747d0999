/*
 * Exercises an XML document class that keeps its text together with an index of element records,
 * through parsing, cursor reads, edits and file access. A typical test sets a text, moves the
 * cursor with calls such as FindElement and EnterElement, edits at the cursor and compares the
 * exact resulting text. After many edits ExpectIndexMatchesFreshParse also compares the adjusted
 * index with one built anew from that text, which catches wrong offsets that the text alone would
 * not show. Parents must be entered before FindElement can reach their children, so the order of
 * cursor calls matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/xml_document.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using X = CXmlDocument;

namespace {

// The index an edit leaves behind must be the one a fresh parse of the edited text builds.
void ExpectIndexMatchesFreshParse(const CXmlDocument& edited) {
  // The result of SetText is ignored, because some edited texts are ill-formed on purpose and
  // still have to give equal records.
  CXmlDocument fresh;
  fresh.SetText(edited.GetDocumentText());
  // a is a record in the edited document and b its counterpart in the fresh one. Their numbers may
  // differ, so positions are compared and not the numbers; 0 ends a chain.
  struct Pair {
    int a, b;
  };
  // Record 0 stands for the document itself. The walk starts at its children and keeps the child
  // chains still to visit in a list instead of recursing.
  std::vector<Pair> work{{edited.Element(0).firstChild, fresh.Element(0).firstChild}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    // Going on while either side has a record makes a chain that is one element longer fail the
    // assertion instead of passing unseen.
    while (a || b) {
      ASSERT_TRUE(a && b) << "sibling chains differ";
      const auto& ea = edited.Element(a);
      const auto& eb = fresh.Element(b);
      EXPECT_EQ(ea.start, eb.start);
      EXPECT_EQ(ea.length, eb.length);
      EXPECT_EQ(ea.StartTagLength(), eb.StartTagLength());
      EXPECT_EQ(ea.EndTagLength(), eb.EndTagLength());
      EXPECT_EQ(ea.Level(), eb.Level());
      EXPECT_EQ(ea.Flags() & X::EF_FIRST, eb.Flags() & X::EF_FIRST);
      // The first child's previous link leads to the last child.
      if (ea.firstChild) {
        int last = ea.firstChild;
        while (edited.Element(last).next) last = edited.Element(last).next;
        EXPECT_EQ(edited.Element(ea.firstChild).prev, last);
      }
      work.push_back({ea.firstChild, eb.firstChild});
      a = ea.next;
      b = eb.next;
    }
  }
  EXPECT_EQ(edited.Element(0).length, int(edited.GetDocumentText().size()));
}

std::wstring Repeat(const std::wstring& s, int n) {
  std::wstring out;
  out.reserve(s.size() * size_t(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(XmlParse, ResultTextsAndWellFormedness) {
  struct Case {
    std::wstring text;
    std::wstring result;
    bool wellFormed;
  };
  // 508 is the longest accepted name, 509 the first refused one.
  const std::wstring name508(508, L'n'), name509(509, L'n');
  // Offsets count from 0 and name the '<' of the tag, except for the end tag of a mismatch, where
  // the number is that of the slash: in <a><b></a> the end tag starts at 6 and is reported at 7.
  // An empty result goes with a well-formed text.
  const Case cases[] = {
      {L"", L"Empty document", false},
      {L"<?xml version=\"1.0\"?>", L"No root element", false},
      {L"<a/><b/>", L"Root element has sibling", false},
      {L"<a><b></a>", L"End tag 'a' at offset 7 does not match start tag 'b' at offset 3", false},
      {L"<a><b><c></a>", L"End tag 'a' at offset 10 does not match start tag 'c' at offset 6",
       false},
      {L"<a>", L"Element 'a' at offset 0 not ended", false},
      {L"<a x=y/>", L"Element 'a' at offset 0 not ended", false},
      {L"<a></b></a>", L"No start tag for end tag 'b' at offset 3", false},
      {L"<a><1/></a>", L"Incorrect tag name character at offset 3", false},
      {L"<a><!x></a>", L"Incorrect ! tag at offset 3", false},
      {L"<a><!-x></a>", L"Incorrect comment tag at offset 3", false},
      {L"<a><![x></a>", L"Incorrect tag at offset 3", false},
      {L"<a><!-- x", L"Comment at offset 3 unterminated", false},
      {L"<a><b", L"Element tag at offset 3 unterminated", false},
      {L"<a></a", L"Element end tag at offset 3 unterminated", false},
      {L"<a><![CDATA[x", L"CDATA Section at offset 3 unterminated", false},
      {L"<a><?pi x", L"Processing instruction at offset 3 unterminated", false},
      {L"<a><!DOCTYPE x [<!ELEMENT", L"Doctype at offset 3 unterminated", false},
      {L"<a><%", L"tag at offset 3 unterminated", false},
      // Stray errors of a parse: the first one is reported, the root checks replace it.
      {L"<a></b></c></a>", L"No start tag for end tag 'b' at offset 3", false},
      {L"<a></b></a><c/>", L"Root element has sibling", false},
      {L"<a x='>'>t</a>", L"", true},
      {L"<a x=\"/>\" y='\"'/>", L"", true},
      {L"\uFEFF<?xml version=\"1.0\"?>\r\n<!DOCTYPE a [<!ELEMENT a ANY>]><!-- c -->\r\n<a/>\r\n",
       L"", true},
      {L"<a>x > y</a> trailing text", L"", true},
      // Limits of the index are markup errors.
      {L"<r><" + name508 + L"/></r>", L"", true},
      {L"<r><" + name509 + L"/></r>", L"Incorrect tag name length at offset 3", false},
      {L"<r><a x=\"" + std::wstring(X::kMaxStartTagLength, L'v') + L"\"/></r>",
       L"Incorrect tag length at offset 3", false},
      {L"<r></r" + std::wstring(600, L' ') + L">", L"Incorrect end tag length at offset 3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.text.substr(0, 60)));
    CXmlDocument doc;
    EXPECT_EQ(doc.SetText(c.text), c.wellFormed);
    EXPECT_EQ(doc.GetResultText(), c.result);
    EXPECT_EQ(doc.IsWellFormed(), c.wellFormed);
  }
}

TEST(XmlParse, NestingBeyondTheLevelLimitIsAnError) {
  // Two more elements than kMaxLevel give levels 0 to kMaxLevel + 1, so exactly the innermost one
  // is too deep. Each start tag has 3 characters, which puts that tag at 3 * (kMaxLevel + 1).
  const int depth = X::kMaxLevel + 2;  // levels 0 .. kMaxLevel are allowed
  CXmlDocument doc;
  EXPECT_FALSE(doc.SetText(Repeat(L"<a>", depth) + Repeat(L"</a>", depth)));
  EXPECT_EQ(doc.GetResultText(),
            plat::FormatW(L"Incorrect nesting depth at offset %d", 3 * (X::kMaxLevel + 1)));
  EXPECT_EQ(doc.ElementCount(), X::kMaxLevel + 2);  // the document and one record per level
  // Just within the limit everything is fine.
  EXPECT_TRUE(doc.SetText(Repeat(L"<a>", depth - 1) + Repeat(L"</a>", depth - 1)));
  EXPECT_EQ(doc.Element(doc.ElementCount() - 1).Level(), X::kMaxLevel);
}

TEST(XmlParse, UnendedElementsGiveUpTheirChildren) {
  CXmlDocument doc;
  doc.SetText(L"<a><b></a>");
  ASSERT_TRUE(doc.FindElement(L"a"));
  int a = doc.Current();
  // a spans the whole text of 10 characters, while the unended b keeps the 3 of its start tag.
  EXPECT_EQ(doc.Element(a).length, 10);
  ASSERT_TRUE(doc.EnterElement() && doc.FindElement(L"b"));
  const auto& b = doc.Element(doc.Current());
  EXPECT_TRUE(b.Flags() & X::EF_NOT_ENDED);
  EXPECT_EQ(b.length, 3);
  EXPECT_EQ(doc.GetText(), L"");
  EXPECT_TRUE(doc.Element(0).Flags() & X::EF_ILL_FORMED);

  // An unended element's children become its following siblings; its bad-markup mark moves up.
  doc.SetText(L"<r><u><c/>text<d></x></d></r>");
  ASSERT_TRUE(doc.FindElement(L"r") && doc.EnterElement());
  std::vector<std::wstring> names;
  while (doc.FindElement()) names.push_back(doc.GetElementPath(doc.Current()));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"/r/u", L"/r/c", L"/r/d"}));
  doc.RewindSiblings();
  doc.FindElement(L"u");
  // The stray end tag stands inside d, which is ended, so d carries the mark and u does not.
  EXPECT_FALSE(doc.Element(doc.Current()).Flags() & X::EF_BAD_MARKUP);
  doc.FindElement(L"d");
  EXPECT_TRUE(doc.Element(doc.Current()).Flags() & X::EF_BAD_MARKUP);  // the stray </x>
}

// A reference that cannot be turned into a character stays in the text as written. 1114111 is
// 0x10FFFF, the last code point; in the zz case the digits before the letters count and the rest
// up to the semicolon is dropped.
TEST(XmlRead, CharacterReferencesAndEntities) {
  struct Case {
    std::wstring in, out;
  };
  const Case cases[] = {
      {L"&#65;&#x41;", L"AA"},
      {L"&#x1F600;|&#128512;", L"\U0001F600|\U0001F600"},  // the whole code point
      {L"&#1114111;", L"\U0010FFFF"},
      {L"&#1114112;", L"&#1114112;"},  // beyond Unicode
      {L"&#xD800;", L"&#xD800;"},       // a surrogate is no character
      {L"&#0;", L"&#0;"},
      {L"&#12345678;", L"&#12345678;"},  // eight digits before the ';'
      {L"&#65zz;", L"A"},
      {L"&#X41;", L"&#X41;"},  // only a lower-case x marks hexadecimal
      {L"&lt;&amp;&gt;&apos;&quot;", L"<&>'\""},
      {L"&nbsp; &amp &", L"&nbsp; &amp &"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(X::UnescapeText(c.in), c.out) << plat::WideToUtf8(c.in);
  }
  // Quotes stay as they are unless XF_ESCAPE_QUOTES asks for them, as attribute values need.
  // XF_KEEP_REFS leaves complete references alone but escapes an & that starts none.
  EXPECT_EQ(X::EscapeText(L"a<b>&'\""), L"a&lt;b&gt;&amp;'\"");
  EXPECT_EQ(X::EscapeText(L"'\"", X::XF_ESCAPE_QUOTES), L"&apos;&quot;");
  EXPECT_EQ(X::EscapeText(L"&amp; &#65; &x &", X::XF_KEEP_REFS), L"&amp; &#65; &amp;x &amp;");
}

// FindElement starts after the current element, so the second search for b fails although b is
// current. Going back takes RewindSiblings.
TEST(XmlRead, CursorMovesForwardOnly) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.SetText(L"<r><a>1</a><b>2</b><field x=\"1\"/><a>3</a></r>"));
  ASSERT_TRUE(doc.FindElement(L"r"));
  ASSERT_TRUE(doc.EnterElement());
  EXPECT_TRUE(doc.FindElement(L"b"));
  EXPECT_FALSE(doc.FindElement(L"b"));
  EXPECT_EQ(doc.GetText(), L"2");
  // A name has to match in full: fie is no match for field. With a slash the part before it is
  // used, so field/x finds field.
  EXPECT_FALSE(doc.FindElement(L"fie"));
  EXPECT_EQ(doc.GetText(), L"2");  // a failed search leaves the cursor
  EXPECT_TRUE(doc.FindElement(L"field/x"));
  EXPECT_TRUE(doc.FindElement(L"a"));
  EXPECT_EQ(doc.GetText(), L"3");
  // The path adds a number from the second element of the same name on, so the first a is plain
  // /r/a.
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/a[2]");
  doc.RewindSiblings();
  EXPECT_TRUE(doc.FindElement(L"a"));
  EXPECT_EQ(doc.GetText(), L"1");
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/a");

  EXPECT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r");
  EXPECT_FALSE(doc.LeaveElement());
  // The child search moves forward in the same way with a cursor of its own: after field it finds
  // the second a, and b, which lies before, is no longer reached.
  EXPECT_TRUE(doc.FindChildElement(L"field"));
  EXPECT_EQ(doc.GetElementPath(doc.Child()), L"/r/field");
  EXPECT_TRUE(doc.FindChildElement(L"a"));
  EXPECT_EQ(doc.GetElementPath(doc.Child()), L"/r/a[2]");
  EXPECT_FALSE(doc.FindChildElement(L"b"));

  CXmlDocument empty;
  EXPECT_FALSE(empty.FindElement());
  EXPECT_FALSE(empty.EnterElement());
  EXPECT_EQ(empty.GetText(), L"");
}

TEST(XmlRead, TextAndAttributes) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.SetText(
      L"<r><t>one &amp; <!-- note --> two</t><c><![CDATA[<&amp;>]]></c><p><q/></p>"
      L"<e a='1' b=\"x &quot;y&quot;\" c=v checked d = \"sp\"/></r>"));
  doc.FindElement();
  doc.EnterElement();
  struct Case {
    const wchar_t* element;
    const wchar_t* text;
  };
  // The comment is cut out and the spaces on both sides of it stay, hence two of them in the first
  // text. CDATA is not unescaped, and an element with just a child has no text.
  for (const Case& c : {Case{L"t", L"one &  two"}, Case{L"c", L"<&amp;>"}, Case{L"p", L""}}) {
    ASSERT_TRUE(doc.FindElement(c.element));
    EXPECT_EQ(doc.GetText(), c.text) << c.element;
  }
  ASSERT_TRUE(doc.FindElement(L"e"));
  EXPECT_EQ(doc.GetAttribute(L"a"), L"1");
  EXPECT_EQ(doc.GetAttribute(L"b"), L"x \"y\"");
  EXPECT_EQ(doc.GetAttribute(L"c"), L"v");
  // An attribute without a value returns its own name, so it differs from a missing one, which
  // gives an empty text like e.
  EXPECT_EQ(doc.GetAttribute(L"checked"), L"checked");
  EXPECT_EQ(doc.GetAttribute(L"d"), L"sp");
  EXPECT_EQ(doc.GetAttribute(L"e"), L"");
  EXPECT_EQ(doc.GetAttributeName(0), L"a");
  EXPECT_EQ(doc.GetAttributeName(3), L"checked");
  EXPECT_EQ(doc.GetAttributeName(5), L"");
  EXPECT_EQ(doc.GetElementContent(doc.Current()), L"");
  doc.RewindSiblings();
  doc.FindElement(L"p");
  EXPECT_EQ(doc.GetElementContent(doc.Current()), L"<q/>");
  EXPECT_EQ(doc.GetSubDocument(doc.Current()), L"<p><q/></p>");
}

TEST(XmlRead, FindNodeWalksMixedContent) {
  CXmlDocument doc;
  // The stray end tag makes the document ill-formed; the nodes are all there.
  EXPECT_FALSE(doc.SetText(
      L"<r>text<!--c--><?pi a=\"1\"?><e/><![CDATA[d]]></x><!DOCTYPE t></r>"));
  doc.FindElement();
  doc.EnterElement();
  struct Step {
    int kind;
    const wchar_t* name;
    const wchar_t* text;
  };
  const Step steps[] = {
      {X::NODE_TEXT, L"#text", L"text"},
      {X::NODE_COMMENT, L"#comment", L"c"},
      {X::NODE_PROCESSING_INSTRUCTION, L"pi", L"pi a=\"1\""},
      {X::NODE_ELEMENT, L"e", L""},
      {X::NODE_CDATA_SECTION, L"#cdata-section", L"d"},
      {X::NODE_LONE_END_TAG, L"x", L"x"},
      {X::NODE_DECLARATION, L"t", L"<!DOCTYPE t>"},
  };
  // FindNode steps through the siblings in text order. The empty element answers with an empty
  // text, while a processing instruction gives its target as name, its whole inside as text and
  // can be asked for attributes.
  for (const Step& s : steps) {
    ASSERT_EQ(doc.FindNode(), s.kind) << s.name;
    EXPECT_EQ(doc.GetNodeName(), s.name);
    EXPECT_EQ(doc.GetText(), s.text);
    if (s.kind == X::NODE_PROCESSING_INSTRUCTION) { EXPECT_EQ(doc.GetAttribute(L"a"), L"1"); }
  }
  EXPECT_EQ(doc.FindNode(), 0);
  // A mask passes over the other kinds, elements included.
  doc.RewindSiblings();
  EXPECT_EQ(doc.FindNode(X::NODE_CDATA_SECTION), X::NODE_CDATA_SECTION);
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/e");  // the element before the node
}

TEST(XmlRead, SavedPositions) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.SetText(L"<r><a><b/></a><c/></r>"));
  doc.FindElement();
  doc.EnterElement();
  doc.FindElement(L"a");
  EXPECT_TRUE(doc.SavePosition(L"cur"));
  doc.FindChildElement(L"b");
  // A saved position holds the current element and the child: kid brings back a as current and b
  // as child.
  EXPECT_TRUE(doc.SavePosition(L"kid"));
  EXPECT_FALSE(doc.SavePosition(L""));
  doc.FindElement(L"c");
  // Twenty more names make the store of positions grow, and the ones saved before have to survive
  // that.
  for (int i = 0; i < 20; ++i) doc.SavePosition(plat::FormatW(L"n%d", i));  // bucket growth
  EXPECT_TRUE(doc.SavePosition(L"n3"));  // same name: replaced
  ASSERT_TRUE(doc.RestorePosition(L"kid"));
  EXPECT_EQ(doc.GetElementPath(doc.Child()), L"/r/a/b");
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/a");
  ASSERT_TRUE(doc.RestorePosition(L"n19"));
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/c");
  ASSERT_TRUE(doc.RestorePosition(L"cur"));
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/a");
  EXPECT_FALSE(doc.RestorePosition(L"none"));
  // Removing an element drops the positions saved on it; a parse drops them all.
  doc.EnterElement();
  doc.FindElement(L"b");
  doc.RemoveElement();
  // kid was saved with b as child and goes with b, while cur on a stays usable until the document
  // is parsed again.
  EXPECT_FALSE(doc.RestorePosition(L"kid"));
  EXPECT_TRUE(doc.RestorePosition(L"cur"));
  doc.Parse();
  EXPECT_FALSE(doc.RestorePosition(L"cur"));
}

TEST(XmlEdit, BuildsOneElementPerLineByteExact) {
  CXmlDocument doc;
  doc.SetText(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  ASSERT_TRUE(doc.AddElement(L"r"));
  EXPECT_EQ(doc.GetDocumentText(), L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>\r\n");
  ASSERT_TRUE(doc.EnterElement());
  // The first child opens the empty tag: r gets an end tag and a line break before the child, so
  // that each element has its own line.
  ASSERT_TRUE(doc.AddElementInt(L"width", 640));
  EXPECT_EQ(doc.GetDocumentText(),
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\r\n<width>640</width>\r\n</r>\r\n");
  ASSERT_TRUE(doc.AddElement(L"name", L"Tom & \"Jerry\" <co>"));
  ASSERT_TRUE(doc.SetAttribute(L"lang", L"en \"GB\""));
  ASSERT_TRUE(doc.SetAttributeInt(L"n", -3));
  ASSERT_TRUE(doc.AddElement(L"field"));
  ASSERT_TRUE(doc.SetAttribute(L"kind", L"1"));
  // XF_CHILD puts x inside field but leaves field current, so the note added next follows field's
  // end tag instead of x.
  ASSERT_TRUE(doc.AddElement(L"x", L"1", X::XF_CHILD));
  // A CDATA section cannot hold its own end mark, so the text is split between the brackets and
  // the > and written as two sections.
  ASSERT_TRUE(doc.AddElement(L"note", L"a]]>b", X::XF_CDATA));
  ASSERT_TRUE(doc.AddElement(L"open", L"", X::XF_SPACE_CLOSE));
  ASSERT_TRUE(doc.AddElement(L"first", L"", X::XF_BEFORE));
  ASSERT_TRUE(doc.LeaveElement());
  // After leaving r the new element goes behind it as a second top-level element, which is why
  // loading the file later reports a sibling of the root.
  ASSERT_TRUE(doc.AddElement(L"tail", L"\u4E2D\u6587"));
  const std::wstring expect =
      L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\r\n"
      L"<width>640</width>\r\n"
      L"<name lang=\"en &quot;GB&quot;\" n=\"-3\">Tom &amp; \"Jerry\" &lt;co&gt;</name>\r\n"
      L"<field kind=\"1\">\r\n"
      L"<x>1</x>\r\n"
      L"</field>\r\n"
      L"<note><![CDATA[a]]]]><![CDATA[>b]]></note>\r\n"
      L"<first/>\r\n"
      L"<open />\r\n"
      L"</r>\r\n"
      L"<tail>\u4E2D\u6587</tail>\r\n";
  EXPECT_EQ(doc.GetDocumentText(), expect);
  ExpectIndexMatchesFreshParse(doc);

  // The saved file holds exactly these characters as UTF-8, no byte-order mark.
  TempProgramFolder folder;
  std::wstring path = (folder / "out.xml").wstring();
  ASSERT_TRUE(doc.SaveFile(path));
  std::string bytes = folder.ReadFile("out.xml");
  EXPECT_EQ(bytes, plat::WideToUtf8(expect));
  EXPECT_EQ(bytes.substr(0, 5), "<?xml");
  // The two Chinese characters take three bytes each in UTF-8, so the file has 4 bytes more than
  // the text has characters.
  EXPECT_EQ(doc.GetResultText(),
            plat::FormatW(L"%d wide chars to %d bytes", int(expect.size()), int(bytes.size())));

  // Everything reads back.
  CXmlDocument back;
  ASSERT_FALSE(back.LoadFile(path));  // the trailing <tail/> is a sibling of the root
  EXPECT_EQ(back.GetResultText(),
            plat::FormatW(L"%d bytes to %d wide chars, Root element has sibling",
                          int(bytes.size()), int(expect.size())));
  back.FindElement(L"r");
  back.EnterElement();
  back.FindElement(L"name");
  EXPECT_EQ(back.GetText(), L"Tom & \"Jerry\" <co>");
  EXPECT_EQ(back.GetAttribute(L"lang"), L"en \"GB\"");
  back.FindElement(L"note");
  EXPECT_EQ(back.GetText(), L"a]]>b");
}

TEST(XmlEdit, RefusedEditsChangeNothing) {
  CXmlDocument doc;
  doc.SetText(L"<r><a>t</a></r>");
  const std::wstring before = doc.GetDocumentText();
  EXPECT_FALSE(doc.AddElement(L"x", L"", X::XF_CHILD));  // no current element
  EXPECT_FALSE(doc.SetAttribute(L"x", L"1"));
  EXPECT_FALSE(doc.SetElementText(L"x"));
  EXPECT_FALSE(doc.RemoveElement());
  EXPECT_FALSE(doc.RemoveChildElement());
  doc.FindElement();
  EXPECT_FALSE(doc.AddElement(L"x", L"text", X::XF_NO_END));
  EXPECT_FALSE(doc.AddElement(std::wstring(X::kMaxNameLength + 1, L'n')));
  EXPECT_FALSE(doc.SetElementText(L"x"));  // r has a child
  // AddNode does not split the data as AddElement does with XF_CDATA; it refuses a text that holds
  // the end mark.
  EXPECT_FALSE(doc.AddNode(X::NODE_CDATA_SECTION, L"a]]>b"));
  EXPECT_FALSE(doc.AddNode(X::NODE_LONE_END_TAG, L"x"));
  EXPECT_EQ(doc.GetDocumentText(), before);
}

TEST(XmlEdit, AttributesAndTextInPlace) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.SetText(L"<r>\r\n<a k='old' z=\"1\"/>\r\n<b>x</b>\r\n<c>\r\n<d/>\r\n</c>\r\n</r>"));
  doc.FindElement();
  doc.EnterElement();
  doc.FindElement(L"a");
  // The old value is replaced where it stands and comes back in double quotes; a new attribute
  // goes behind the last one.
  ASSERT_TRUE(doc.SetAttribute(L"k", L"new<&>"));
  ASSERT_TRUE(doc.SetAttribute(L"y", L"2"));
  // a was an empty tag, so setting a text also splits it into a start and an end tag.
  ASSERT_TRUE(doc.SetElementText(L"body"));
  doc.FindElement(L"b");
  ASSERT_TRUE(doc.SetElementTextInt(42));
  doc.FindElement(L"c");
  // XF_NO_LINES leaves out the line break after e, so c's end tag follows directly.
  ASSERT_TRUE(doc.AddElement(L"e", L"", X::XF_CHILD | X::XF_NO_LINES));
  EXPECT_EQ(doc.GetDocumentText(),
            L"<r>\r\n<a k=\"new&lt;&amp;&gt;\" z=\"1\" y=\"2\">body</a>\r\n<b>42</b>\r\n"
            L"<c>\r\n<d/>\r\n<e/></c>\r\n</r>");
  ExpectIndexMatchesFreshParse(doc);
  doc.RewindSiblings();
  doc.FindElement(L"a");
  EXPECT_EQ(doc.GetAttribute(L"k"), L"new<&>");
  EXPECT_EQ(doc.GetText(), L"body");

  // An unended element gains its end tag with its text.
  doc.SetText(L"<r><u></r>");
  doc.FindElement();
  doc.EnterElement();
  doc.FindElement(L"u");
  ASSERT_TRUE(doc.SetElementText(L"t"));
  EXPECT_EQ(doc.GetDocumentText(), L"<r><u>t</u></r>");
  EXPECT_FALSE(doc.Element(doc.Current()).Flags() & X::EF_NOT_ENDED);
  ExpectIndexMatchesFreshParse(doc);
}

TEST(XmlEdit, RemovalKeepsTheLayout) {
  CXmlDocument doc;
  doc.SetText(L"");
  doc.AddElement(L"p");
  doc.EnterElement();
  doc.AddElement(L"c");
  EXPECT_EQ(doc.GetDocumentText(), L"<p>\r\n<c/>\r\n</p>\r\n");
  // The element goes together with its line break. No sibling comes before it, so the cursor falls
  // back to 0, no element.
  ASSERT_TRUE(doc.RemoveElement());
  EXPECT_EQ(doc.GetDocumentText(), L"<p>\r\n</p>\r\n");
  EXPECT_EQ(doc.Current(), 0);
  ExpectIndexMatchesFreshParse(doc);

  doc.SetText(L"<r>\r\n<a/>\r\n<b><x/></b>\r\n<c/>\r\n</r>");
  doc.FindElement();
  doc.EnterElement();
  doc.FindElement(L"c");
  // The position is saved on an element behind the one removed, so it has to lead to c even after
  // the text has shifted.
  doc.SavePosition(L"c");
  doc.RewindSiblings();
  doc.FindElement(L"b");
  ASSERT_TRUE(doc.RemoveElement());
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/a");  // the previous sibling
  EXPECT_EQ(doc.GetDocumentText(), L"<r>\r\n<a/>\r\n<c/>\r\n</r>");
  ExpectIndexMatchesFreshParse(doc);
  ASSERT_TRUE(doc.RestorePosition(L"c"));
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/c");
  ASSERT_TRUE(doc.LeaveElement());
  // Leaving makes the element just left the child of the new current one. Removing it moves the
  // child to its previous sibling, as removal of the current element does.
  EXPECT_EQ(doc.GetElementPath(doc.Child()), L"/r/c");
  ASSERT_TRUE(doc.RemoveChildElement());
  EXPECT_EQ(doc.GetElementPath(doc.Child()), L"/r/a");
  EXPECT_EQ(doc.GetDocumentText(), L"<r>\r\n<a/>\r\n</r>");
  ExpectIndexMatchesFreshParse(doc);
}

// An edit moves exactly what lies behind it, at every level, and lengthens what spans it: edits
// deep inside, in front of elements with children, and in the start tag of an element with
// children, each checked against a fresh parse.
TEST(XmlEdit, EditsInsideNestedElementsMoveWhatFollows) {
  const std::wstring text =
      L"<r>\r\n<a><b><c/></b>\r\n<d>t</d></a>\r\n<e><f/><g><h/></g></e>\r\n</r>\r\n";
  struct Case {
    const char* name;
    std::vector<const wchar_t*> path;  // elements to find, entering each but the last
    std::function<bool(CXmlDocument&)> edit;
  };
  // Example for the attribute on a: 15 characters are added to its start tag, so a keeps its start
  // at 5, b moves from 8 to 23, and a and r grow by 15.
  const Case cases[] = {
      {"add after a deep element", {L"r", L"a", L"b", L"c"},
       [](CXmlDocument& d) { return d.AddElement(L"n", L"x"); }},
      {"add before an element with children", {L"r", L"e"},
       [](CXmlDocument& d) { return d.AddElement(L"n", {}, CXmlDocument::XF_BEFORE); }},
      {"attribute of an element with children", {L"r", L"a"},
       [](CXmlDocument& d) { return d.SetAttribute(L"k", L"long value"); }},
      {"attribute of the last child", {L"r", L"e", L"g"},
       [](CXmlDocument& d) { return d.SetAttributeInt(L"k", 7); }},
      {"text of a middle element", {L"r", L"a", L"d"},
       [](CXmlDocument& d) { return d.SetElementText(L"longer text", 0); }},
      {"first child into an empty tag", {L"r", L"e", L"f"},
       [](CXmlDocument& d) { return d.AddElement(L"n", {}, CXmlDocument::XF_CHILD); }},
      {"remove an element with children", {L"r", L"a"},
       [](CXmlDocument& d) { return d.RemoveElement(); }},
      {"remove a deep element", {L"r", L"e", L"g", L"h"},
       [](CXmlDocument& d) { return d.RemoveElement(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText(text));
    for (size_t i = 0; i < c.path.size(); ++i) {
      ASSERT_TRUE(doc.FindElement(c.path[i]));
      if (i + 1 < c.path.size()) {
        ASSERT_TRUE(doc.EnterElement());
      }
    }
    ASSERT_TRUE(c.edit(doc));
    // An edit that changed nothing would pass the index comparison below, so a changed text is
    // demanded first.
    ASSERT_NE(doc.GetDocumentText(), text);
    ExpectIndexMatchesFreshParse(doc);
  }
}

TEST(XmlEdit, ContentSubDocumentsAndNodes) {
  CXmlDocument doc;
  doc.SetText(L"<r>\r\n<a>old<x/></a>\r\n<z/>\r\n</r>");
  doc.FindElement();
  doc.EnterElement();
  doc.FindElement(L"a");
  // The content replaces text and children alike, and the new elements can be searched at once.
  EXPECT_TRUE(doc.SetElementContent(L"<k n=\"1\">v</k><k n=\"2\"/>"));
  EXPECT_EQ(doc.GetDocumentText(), L"<r>\r\n<a><k n=\"1\">v</k><k n=\"2\"/></a>\r\n<z/>\r\n</r>");
  ExpectIndexMatchesFreshParse(doc);
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindElement(L"k"));
  ASSERT_TRUE(doc.FindElement(L"k"));
  EXPECT_EQ(doc.GetAttribute(L"n"), L"2");
  doc.LeaveElement();
  // Ill-formed content goes in all the same and marks the element.
  EXPECT_FALSE(doc.SetElementContent(L"<k>"));
  // The false result tells about the new content; the document still reports itself well-formed.
  EXPECT_TRUE(doc.IsWellFormed());
  ExpectIndexMatchesFreshParse(doc);

  doc.FindElement(L"z");
  EXPECT_TRUE(doc.AddSubDocument(L"  <s a=\"1\"><t/></s>  "));
  // The blanks around the fragment are dropped and its root becomes current. A fragment without a
  // single root returns false but goes in as well; with m and n the cursor ends on m, which puts
  // plain between the two.
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/s");
  EXPECT_FALSE(doc.AddSubDocument(L"<m/><n/>"));
  EXPECT_FALSE(doc.AddSubDocument(L"plain"));
  EXPECT_EQ(doc.GetDocumentText(),
            L"<r>\r\n<a><k></a>\r\n<z/>\r\n<s a=\"1\"><t/></s>\r\n<m/>plain<n/>\r\n</r>");
  ExpectIndexMatchesFreshParse(doc);

  doc.SetText(L"<r>\r\n<a/>\r\n</r>");
  doc.FindElement();
  doc.EnterElement();
  doc.FindElement(L"a");
  // A comment is added without a line break of its own, so b lands on the same line; the element
  // brings its break and takes it along when removed.
  ASSERT_TRUE(doc.AddNode(X::NODE_COMMENT, L" note "));
  EXPECT_EQ(doc.NodeKind(), X::NODE_COMMENT);
  EXPECT_EQ(doc.GetText(), L" note ");
  ASSERT_TRUE(doc.AddNode(X::NODE_ELEMENT, L"b"));
  EXPECT_EQ(doc.GetDocumentText(), L"<r>\r\n<a/>\r\n<!-- note --><b/>\r\n</r>");
  ExpectIndexMatchesFreshParse(doc);
  // Removing the node puts the cursor on the node before it.
  ASSERT_TRUE(doc.RemoveNode());
  EXPECT_EQ(doc.NodeKind(), X::NODE_COMMENT);
  EXPECT_EQ(doc.GetDocumentText(), L"<r>\r\n<a/>\r\n<!-- note --></r>");
  ExpectIndexMatchesFreshParse(doc);

  // Removing a stray end tag clears the parent's bad-markup mark.
  doc.SetText(L"<r><a>x</y></a></r>");
  doc.FindElement();
  doc.EnterElement();
  doc.FindElement(L"a");
  EXPECT_TRUE(doc.Element(doc.Current()).Flags() & X::EF_BAD_MARKUP);
  doc.EnterElement();
  // The search runs past the text x to the stray tag; after the removal the cursor stands on that
  // text.
  ASSERT_EQ(doc.FindNode(X::NODE_LONE_END_TAG), X::NODE_LONE_END_TAG);
  ASSERT_TRUE(doc.RemoveNode());
  EXPECT_EQ(doc.NodeKind(), X::NODE_TEXT);
  EXPECT_EQ(doc.GetDocumentText(), L"<r><a>x</a></r>");
  doc.LeaveElement();
  EXPECT_FALSE(doc.Element(doc.Current()).Flags() & X::EF_BAD_MARKUP);
}

TEST(XmlEdit, ElementsAddedNextToNodesKeepTheirPlace) {
  CXmlDocument doc;
  doc.SetText(L"<r><a/>zz</r>");
  doc.FindElement();
  doc.EnterElement();
  ASSERT_EQ(doc.FindNode(X::NODE_TEXT), X::NODE_TEXT);
  // The text node is the cursor's place, so the element goes between a and the text, not before a.
  ASSERT_TRUE(doc.AddElement(L"d", L"", X::XF_BEFORE));
  EXPECT_EQ(doc.GetDocumentText(), L"<r><a/><d/>\r\nzz</r>");
  ExpectIndexMatchesFreshParse(doc);

  // A node appended to the content follows the last child, and so does an element after it.
  doc.SetText(L"<r><a/></r>");
  doc.FindElement();
  doc.EnterElement();
  ASSERT_TRUE(doc.AddNode(X::NODE_TEXT, L"t"));
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/a");
  // a is still the current element, but the node added last marks the place, so b goes behind the
  // text.
  ASSERT_TRUE(doc.AddElement(L"b"));
  EXPECT_EQ(doc.GetDocumentText(), L"<r><a/>t<b/>\r\n</r>");
  EXPECT_EQ(doc.GetElementPath(doc.Current()), L"/r/b");
  ExpectIndexMatchesFreshParse(doc);
}

TEST(XmlEdit, CopyAssignment) {
  CXmlDocument a, b;
  a.SetText(L"<r><s/></r>");
  a.FindElement();
  a.SavePosition(L"p");
  // The copy carries the saved positions along and has its own text: the edit made in b does not
  // show in a.
  b = a;
  EXPECT_EQ(b.GetDocumentText(), a.GetDocumentText());
  EXPECT_TRUE(b.IsWellFormed());
  EXPECT_TRUE(b.RestorePosition(L"p"));
  ASSERT_TRUE(b.EnterElement() && b.FindElement(L"s"));
  b.SetElementText(L"t");
  EXPECT_EQ(a.GetDocumentText(), L"<r><s/></r>");
}

TEST(XmlFile, LoadAndSaveReports) {
  TempProgramFolder folder;
  CXmlDocument doc;
  doc.SetText(L"<keep/>");

  // A file that cannot be opened: the runtime's message, the document unchanged.
  EXPECT_FALSE(doc.LoadFile((folder / "missing.xml").wstring()));
  // The messages are those of the C library for the error code, so these checks fit a Linux
  // system.
  EXPECT_EQ(doc.GetResultText(), L"No such file or directory");
  EXPECT_EQ(doc.GetDocumentText(), L"<keep/>");

  EXPECT_FALSE(doc.LoadFile(folder.Path().wstring()));
  EXPECT_EQ(doc.GetResultText(), L"Is a directory");
  EXPECT_EQ(doc.GetDocumentText(), L"<keep/>");

  folder.WriteFile("empty.xml", "");
  EXPECT_FALSE(doc.LoadFile((folder / "empty.xml").wstring()));
  EXPECT_EQ(doc.GetResultText(), L"0 bytes to 0 wide chars, Empty document");

  // A byte-order mark is read as U+FEFF and written back; nothing else is added.
  folder.WriteFile("bom.xml", "\xEF\xBB\xBF<a>\xE4\xB8\xAD</a>");
  ASSERT_TRUE(doc.LoadFile((folder / "bom.xml").wstring()));
  // The mark and the Chinese character take 3 bytes each and the tags 7, which makes 13; as
  // characters they are 1, 1 and 7.
  EXPECT_EQ(doc.GetResultText(), L"13 bytes to 9 wide chars");
  EXPECT_EQ(doc.GetDocumentText(), L"\uFEFF<a>\u4E2D</a>");
  ASSERT_TRUE(doc.SaveFile());  // to the loaded file's name
  EXPECT_EQ(folder.ReadFile("bom.xml"), "\xEF\xBB\xBF<a>\xE4\xB8\xAD</a>");

  // Bytes that are not UTF-8 (a GBK file) become replacement characters; the elements are
  // still indexed.
  folder.WriteFile("gbk.xml", "<r><n>\xD6\xD0\xCE\xC4</n></r>");
  ASSERT_TRUE(doc.LoadFile((folder / "gbk.xml").wstring()));
  doc.FindElement();
  doc.EnterElement();
  ASSERT_TRUE(doc.FindElement(L"n"));
  EXPECT_EQ(doc.GetText().find_first_not_of(L'\uFFFD'), std::wstring::npos);

  // An empty text makes an empty file.
  CXmlDocument none;
  ASSERT_TRUE(none.SaveFile((folder / "none.xml").wstring()));
  EXPECT_EQ(folder.ReadFile("none.xml"), "");
}

TEST(XmlFile, FailedSaveLeavesNoPartialFile) {
  TempProgramFolder folder;
  CXmlDocument doc;
  doc.SetText(L"<a/>");
  EXPECT_FALSE(doc.SaveFile((folder / "no/such/dir.xml").wstring()));
  EXPECT_EQ(doc.GetResultText(), L"No such file or directory");

  // The rename over a folder fails: the folder stays and no temporary file is left.
  fs::create_directory(folder / "target.xml");
  // A folder with a file in it cannot be replaced by renaming a file onto it, which forces the
  // failure late in the save.
  folder.WriteFile("target.xml/inside", "x");
  EXPECT_FALSE(doc.SaveFile((folder / "target.xml").wstring()));
  EXPECT_FALSE(doc.GetResultText().empty());
  EXPECT_TRUE(fs::is_directory(folder / "target.xml"));
  // The loop looks for names that begin with the target's name and a dot; the target folder itself
  // has no dot behind it and is not counted.
  for (const auto& e : fs::directory_iterator(folder.Path())) {
    EXPECT_EQ(e.path().filename().string().rfind("target.xml.", 0), std::string::npos)
        << e.path();
  }

  // A save over an existing file replaces it whole and keeps its permissions.
  folder.WriteFile("old.xml", "<old>long old content</old>");
  // The saved file replaces the old one, so it has to take over the mode; 0640 differs from the
  // usual 0644 of a new file.
  fs::permissions(folder / "old.xml", fs::perms(0640));
  ASSERT_TRUE(doc.SaveFile((folder / "old.xml").wstring()));
  EXPECT_EQ(folder.ReadFile("old.xml"), "<a/>");
  EXPECT_EQ(fs::status(folder / "old.xml").permissions() & fs::perms::all, fs::perms(0640));

  // Through a symbolic link the file it points to is replaced; the link stays.
  fs::create_symlink("old.xml", folder / "link.xml");
  doc.SetText(L"<b/>");
  ASSERT_TRUE(doc.SaveFile((folder / "link.xml").wstring()));
  EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
  EXPECT_EQ(folder.ReadFile("old.xml"), "<b/>");
}

}  // namespace
