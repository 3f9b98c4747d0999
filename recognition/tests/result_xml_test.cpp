/*
 * Checks the XML that carries recognition results, mostly by comparing whole documents with
 * literal text, so a change in attribute order, line ends or escaping fails a test. Pages are
 * filled block by block, written out, and read back into a second page to see what survives the
 * trip. The one-field answer, the exchange request, the layout regions and the engine's field
 * records have their own writers; the last two are also passed through the common reader. The
 * final test writes a real file and lets xmllint and Python parse it. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/xml_document.h"
#include "plat/process.h"
#include "plat/textconv.h"
#include "recogcore/recog_page.h"
#include "recogcore/result_xml.h"
#include "temp_program_folder.h"

using namespace recog;

namespace {

// Appends a block and returns the page's own pointer, so a test can set further members. The first
// test still uses such a pointer after more appends, so blocks must keep their address while the
// page grows.
CTextBlock* Add(CRecogPage& page, int left, int top, int right, int bottom, int cls, int decided,
                const std::wstring& text) {
  CTextBlock* b = page.AppendBlock();
  b->left = left;
  b->top = top;
  b->right = right;
  b->bottom = bottom;
  b->classId = cls;
  b->decided = decided;
  b->text = text;
  return b;
}

// For documents that must parse: a failure is reported here. Language 6 and the image path are
// fixed, so tests that look at those call ReadResultText directly.
std::wstring Read(const std::string& utf8Xml, CRecogPage& page) {
  const std::wstring text = plat::Utf8ToWide(utf8Xml);
  EXPECT_EQ(ReadResultText(page, text, nullptr, 6, L"/cards/a.bmp"), 1);
  return text;
}

}  // namespace

TEST(ResultXml, WritesElementsAndAttributesInOrder) {
  CRecogPage page;
  page.language = 1;
  page.imageFile = L"/cards/front \"1\".bmp";
  page.width = 640;
  page.height = 400;
  // Class 5 but not decided: the writer turns it into class 12, Remark.
  CTextBlock* undecided = Add(page, 1, 2, 3, 4, 5, 0, L"Tel 123");
  Add(page, 10, 20, 30, 40, 1, 1, L"A&B <Co>");
  // Class 25 alone makes the writer use a key element; keyMark stays unset here.
  CTextBlock* label = Add(page, 5, 6, 7, 8, 25, 1, L"Tel:");
  label->recogFlag = 2;
  label->reliability = 17;
  // keyMark is what keeps a block out of the output, so this text must not appear in the expected
  // document.
  Add(page, 0, 0, 0, 0, 23, 1, L"read from a key")->keyMark = 1;
  // The blocks that never had recogFlag set show its starting value, -1. Quotes are escaped in the
  // attribute, while &, < and > are escaped in the text.
  const std::wstring expect =
      L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      L"<rgat language=\"1\" imagefile=\"/cards/front &quot;1&quot;.bmp\">\r\n"
      L"<width>640</width>\r\n"
      L"<height>400</height>\r\n"
      L"<field left=\"1\" top=\"2\" right=\"3\" bottom=\"4\" classid=\"12\" name=\"Remark\" "
      L"recogflag=\"-1\" decided=\"0\" reliability=\"0\">Tel 123</field>\r\n"
      L"<field left=\"10\" top=\"20\" right=\"30\" bottom=\"40\" classid=\"1\" name=\"Company\" "
      L"recogflag=\"-1\" decided=\"1\" reliability=\"0\">A&amp;B &lt;Co&gt;</field>\r\n"
      L"<key left=\"5\" top=\"6\" right=\"7\" bottom=\"8\" classid=\"25\" name=\"PHONE_KEY\" "
      L"recogflag=\"2\" decided=\"1\" reliability=\"17\">Tel:</key>\r\n"
      L"</rgat>\r\n";
  EXPECT_EQ(WriteResultText(page), expect);
  EXPECT_EQ(undecided->classId, 12);  // the writer changes the block itself
}

TEST(ResultXml, EmptyPageAndCaptureOnly) {
  CRecogPage page;
  page.width = 3;
  page.height = 4;
  EXPECT_EQ(WriteResultText(page),
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            L"<rgat language=\"0\" imagefile=\"\">\r\n<width>3</width>\r\n<height>4</height>\r\n"
            L"</rgat>\r\n");
  // The capture-only document has a bare root, with neither attributes nor a size.
  EXPECT_EQ(CaptureOnlyResultText(),
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rgat>\r\n<field>IMAGE</field>\r\n"
            L"</rgat>\r\n");
}

TEST(ResultXml, RoundTripKeepsBlocksAndDropsKeys) {
  CRecogPage page;
  page.language = 6;
  page.width = 800;
  page.height = 500;
  Add(page, 11, 12, 113, 34, 0, 1, L"\u5F20\u4E09")->recogFlag = 1;
  Add(page, 20, 40, 220, 60, 25, 1, L"Phone");
  Add(page, 230, 40, 400, 60, 5, 1, L"0755 1234 5678");
  Add(page, 20, 70, 300, 90, 7, 0, L"  spaced  ");
  const std::wstring text = WriteResultText(page);

  CRecogPage back;
  // The page is written without an image name, so the name checked below can come only from the
  // argument.
  ASSERT_EQ(ReadResultText(back, text, nullptr, 6, L"/img.bmp"), 1);
  EXPECT_EQ(back.width, 800);
  EXPECT_EQ(back.height, 500);
  EXPECT_EQ(back.language, 6);
  EXPECT_EQ(back.imageFile, L"/img.bmp");
  // The key element comes back as a block too; it is left out only when the page is written again.
  ASSERT_EQ(back.BlockCount(), 4u);
  EXPECT_EQ(back.Block(0).text, L"\u5F20\u4E09");
  EXPECT_EQ(back.Block(0).left, 11);
  EXPECT_EQ(back.Block(0).bottom, 34);
  EXPECT_EQ(back.Block(0).recogFlag, 1);
  // The reader sets keyMark from the element's name. That mark is what removes the block from the
  // second write.
  EXPECT_EQ(back.Block(1).keyMark, 1);
  EXPECT_EQ(back.Block(1).classId, 25);
  EXPECT_EQ(back.Block(2).classId, 5);
  EXPECT_EQ(back.Block(2).decided, 1);
  // This block went in as class 7, but being undecided it was written as 12, so the original class
  // can't be recovered.
  EXPECT_EQ(back.Block(3).classId, 12);
  EXPECT_EQ(back.Block(3).decided, 0);
  EXPECT_EQ(back.Block(3).text, L"spaced");  // trimmed on reading
  // The key block is left out of the next write.
  const std::wstring again = WriteResultText(back);
  EXPECT_EQ(again.find(L"<key"), std::wstring::npos);
  EXPECT_NE(again.find(L"0755 1234 5678"), std::wstring::npos);
}

TEST(ResultXml, ReaderEdgeCases) {
  CRecogPage page;
  std::string many;
  // The left edge equals the index, 0 to 104, so the check at the end can tell which rects were
  // kept.
  for (int i = 0; i < 105; ++i) many += "<rect l=\"" + std::to_string(i) + "\" t=\"1\" r=\"2\" b=\"3\"/>";
  Read("<rgat><width>90</width><height>50</height>"
       "<rect l=\"9\" t=\"9\" r=\"9\" b=\"9\"/>"
       "<field classid=\"45\" content=\"  from attribute \"></field>"
       "<rect l=\"1\" t=\"2\" r=\"3\" b=\"4\"/><rect l=\"5\" t=\"6\" r=\"7\" b=\"8\"/>"
       "<rect l=\"9\" t=\"10\" r=\"11\" b=\"12\"/>"
       "<field classid=\"-1\" invert=\"1\" decided=\"1\">text wins<!-- x --></field>"
       "<key classid=\"26\">Mob</key>"
       "<other classid=\"3\">odd</other>"
       "<field classid=\"4\">" + many + "</field>"
       "<field>long</field>" + many +
       "</rgat>",
       page);
  EXPECT_EQ(page.width, 90);
  // The seven are the block made for the leading rect, the fields with classid 45 and -1, the key,
  // the element called other, the field with the nested rects, and the last field.
  ASSERT_EQ(page.BlockCount(), 7u);
  // A rect before any field becomes a block of class 0 with an empty rectangle.
  EXPECT_EQ(page.Block(0).classId, 0);
  // The rect's own 9s don't become the block's rectangle.
  EXPECT_EQ(page.Block(0).right, 0);
  // A left edge of -1 marks a character slot that received no rect.
  EXPECT_EQ(page.Block(0).chars[0].left, -1);
  // Empty content: the content attribute, trimmed; class 45 reads as 12; three rects.
  const CTextBlock& b1 = page.Block(1);
  EXPECT_EQ(b1.text, L"from attribute");
  EXPECT_EQ(b1.classId, 12);
  EXPECT_EQ(b1.chars[0].left, 1);
  EXPECT_EQ(b1.chars[1].top, 6);
  EXPECT_EQ(b1.chars[2].bottom, 12);
  EXPECT_EQ(b1.chars[3].left, -1);
  EXPECT_EQ(b1.recogFlag, 0);  // missing attributes read as 0
  // Class -1 falls back to 12 just as 45 does.
  EXPECT_EQ(page.Block(2).classId, 12);
  EXPECT_EQ(page.Block(2).inverted, 1);
  // The XML comment inside the field doesn't become part of its text.
  EXPECT_EQ(page.Block(2).text, L"text wins");
  EXPECT_EQ(page.Block(3).keyMark, 1);
  EXPECT_EQ(page.Block(4).keyMark, 0);  // any other name reads as a field
  EXPECT_EQ(page.Block(4).classId, 3);
  // Rects nested inside a field are not the field's children at the reader's level.
  EXPECT_EQ(page.Block(5).chars[0].left, -1);
  // Further rect elements beyond 100 are ignored.
  EXPECT_EQ(page.Block(6).chars[99].left, 99);
}

TEST(ResultXml, ReaderFailuresKeepTheBlocks) {
  CRecogPage page;
  Read("<rgat><width>7</width><field>one</field></rgat>", page);
  ASSERT_EQ(page.BlockCount(), 1u);
  // Two kinds of failure: a document that isn't closed, and a well-formed one with the wrong root.
  // Both answer 0.
  EXPECT_EQ(ReadResultText(page, L"<rgat><field>", nullptr, 4, L"x"), 0);
  EXPECT_EQ(ReadResultText(page, L"<other/>", nullptr, 5, L"y"), 0);
  EXPECT_EQ(page.BlockCount(), 1u);
  // The 5 comes from the second failed call, which shows that language and image name change even
  // when the blocks don't.
  EXPECT_EQ(page.language, 5);  // stored before the parse
  EXPECT_EQ(page.imageFile, L"y");
  // A missing width leaves the page's value.
  Read("<rgat><height>8</height></rgat>", page);
  EXPECT_EQ(page.width, 7);
  EXPECT_EQ(page.height, 8);
  // A successful read replaces the blocks even when the document has none, while the width of 7
  // survives from the first read.
  EXPECT_EQ(page.BlockCount(), 0u);
}

TEST(ResultXml, ClassNames) {
  // Holds both ends of the named ranges. Numbers without a name, negative ones included, give an
  // empty string and not a null pointer. Names are compared letter by letter as the output carries
  // them.
  const std::pair<int, const wchar_t*> cases[] = {
      {0, L"CN Name"}, {3, L"Deparment"}, {9, L""},          {12, L"Remark"},
      {13, L"EE Name"}, {14, L""},        {23, L"WWW_KEY"},   {32, L"TITLE_KEY"},
      {33, L""},       {39, L""},         {40, L""},          {-1, L""}};
  for (const auto& [c, name] : cases) EXPECT_STREQ(ClassName(c), name) << c;
  EXPECT_STREQ(OneFieldClassName(13), L"EE Name");
  EXPECT_STREQ(OneFieldClassName(23), L"");  // no keyword names in the answer
  EXPECT_STREQ(OneFieldClassName(30), L"");
}

TEST(OneFieldAnswer, LayoutAndBufferLimit) {
  const FieldRect r{1, 2, 300, 40};
  EXPECT_EQ(OneFieldAnswer(r, 5, L"0755"),
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rgat>\r\n"
            L"<field left=\"1\" top=\"2\" right=\"300\" bottom=\"40\" classid=\"5\" "
            L"name=\"Telephone\">0755</field>\r\n</rgat>\r\n");
  // Empty text collapses the element into its self-closing form.
  EXPECT_NE(OneFieldAnswer(r, 0, L"").find(L"<field left=\"1\" top=\"2\" right=\"300\" "
                                           L"bottom=\"40\" classid=\"0\" name=\"CN Name\"/>"),
            std::wstring::npos);
  EXPECT_NE(OneFieldAnswer(r, 25, L"x").find(L"name=\"\""), std::wstring::npos);

  // A text whose escaping grows past the buffer is shortened; the answer stays well-formed.
  for (const std::wstring& text : {std::wstring(3000, L'&'), std::wstring(1100, L'a'),
                                   std::wstring(990, L'<')}) {
    const std::wstring answer = OneFieldAnswer(r, 7, text);
    // One place of the 1024 is kept for the terminator.
    EXPECT_LE(answer.size(), 1023u);
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText(answer));
    ASSERT_TRUE(doc.FindElement(L"rgat") && doc.EnterElement() && doc.FindElement(L"field"));
    const std::wstring back = doc.GetText();
    // The markup around the text takes 140 characters here, which leaves 883. At five characters
    // for each ampersand, 176 still fit, so a lower bound of 100 holds for all three texts.
    EXPECT_GT(back.size(), 100u);
    // What is left must be an exact beginning of the text. A cut inside an entity would already
    // have failed the parse above.
    EXPECT_EQ(back, text.substr(0, back.size()));
    wchar_t buffer[1024];
    ASSERT_TRUE(CopyAnswer(answer, buffer));
    EXPECT_EQ(std::wcslen(buffer), answer.size());
  }
  wchar_t small[8] = L"keep";
  // Eight characters and a terminator need nine places. The copy is refused as a whole, and the
  // buffer keeps its old content.
  EXPECT_FALSE(CopyAnswer(L"12345678", small, 8));
  EXPECT_STREQ(small, L"keep");
}

TEST(OneFieldRequest, ExchangeRequestForTheEastAsianReader) {
  EXPECT_EQ(OneFieldRequest(4, L"card.bmp", 640, 400, {5, 6, 70, 80}, 0),
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            L"<rgat language=\"4\" imagefile=\"card.bmp\">\r\n<width>640</width>\r\n"
            L"<height>400</height>\r\n<field left=\"5\" top=\"6\" right=\"70\" bottom=\"80\" "
            L"classid=\"0\" recogflag=\"1\" decided=\"0\"/>\r\n</rgat>\r\n");
}

TEST(LayoutDocument, RegionsBecomeEmptyFields) {
  // The all-zero region in the middle is expected to vanish, so three regions give two fields. The
  // first one's 0x0100 comes out as invert="1".
  const LayoutRegion regions[] = {{10, 20, 110, 40, 0x0100}, {0, 0, 0, 0, 0}, {0, 50, 90, 70, 0}};
  const std::wstring doc = LayoutRegionsToXml(L"/prog/card.bmp", 6, 640, 400, regions, 3);
  EXPECT_EQ(doc,
            L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            L"<rgat imagefile=\"/prog/card.bmp\" language=\"6\">\r\n<width>640</width>\r\n"
            L"<height>400</height>\r\n"
            L"<field left=\"10\" top=\"20\" right=\"110\" bottom=\"40\" invert=\"1\" classid=\"12\"/>\r\n"
            L"<field left=\"0\" top=\"50\" right=\"90\" bottom=\"70\" invert=\"0\" classid=\"12\"/>\r\n"
            L"</rgat>\r\n");
  CRecogPage page;
  ASSERT_EQ(ReadResultText(page, doc, nullptr, 6, L"/prog/card.bmp"), 1);
  ASSERT_EQ(page.BlockCount(), 2u);
  EXPECT_EQ(page.Block(0).inverted, 1);
  EXPECT_EQ(page.Block(1).text, L"");
}

TEST(FieldRecords, TypesByLowestBitAndKeys) {
  // The record starts zeroed, so a text shorter than its array is terminated without further work.
  auto record = [](const std::u16string& text, uint16_t type, uint16_t left) {
    EngineFieldRecord r{};
    std::copy(text.begin(), text.end(), r.text);
    r.left = left;
    r.top = 2;
    // Read as a signed 16-bit number this would turn negative.
    r.right = 60000;  // unsigned 16-bit
    r.bottom = 4;
    r.type = type;
    return r;
  };
  EngineFieldRecord full = record(u"", 0x0008, 9);
  for (int i = 0; i < 80; ++i) full.text[i] = u'9';  // no terminator: stops at 80
  // The lowest set bit chooses the class, and 0x8000 together with another bit makes a key. 0x0006
  // has bits 2 and 4, so 2 wins: Email. 0x8004 is the key for bit 4: PHONE_KEY. 0x8000 alone is no
  // key but a plain field of class 0, and a type of 0 gives Remark.
  const EngineFieldRecord records[] = {
      record(u" a@b.cn ", 0x0006, 1), record(u"Tel", 0x8004, 2), record(u"Mr", 0x8800, 3),
      record(u"?", 0x0000, 4),        record(u"Z", 0xC000, 5),   record(u"N", 0x8000, 6),
      record(u"\u5F20", 0x1000, 7),   record(u"ok", 0x0100, 8),  full};
  const std::wstring text = FieldRecordsToXml(records, 9, 640, 400);
  CRecogPage page;
  ASSERT_EQ(ReadResultText(page, text, nullptr, 2, L""), 1);
  struct Expect {
    int cls, key, decided;
    const wchar_t* name;
  };
  // Two records share class 32 but differ in name, so the name attribute follows the record's type
  // and not the class number.
  const Expect expect[] = {{7, 0, 0, L"Email"},     {25, 1, 0, L"PHONE_KEY"},
                           {32, 1, 0, L"NAME_ENG_KEY"}, {12, 0, 0, L"Remark"},
                           {32, 1, 0, L"Unsupport"},     {0, 0, 0, L"CN Name"},
                           {0, 0, 0, L"CN Name"},        {1, 0, 0, L"Company"},
                           {4, 0, 1, L"Mobile"}};
  ASSERT_EQ(page.BlockCount(), 9u);
  CXmlDocument doc;
  ASSERT_TRUE(doc.SetText(text));
  doc.FindElement(L"rgat");
  EXPECT_EQ(doc.GetAttributeName(0), L"");  // no attributes on the root
  doc.EnterElement();
  // The document's cursor and the page's index move in step, since the reader makes one block for
  // each element.
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(doc.FindElement(i == 1 || i == 2 || i == 4 ? L"key" : L"field"));
    EXPECT_EQ(page.Block(i).classId, expect[i].cls);
    EXPECT_EQ(page.Block(i).keyMark, expect[i].key);
    EXPECT_EQ(doc.GetAttribute(L"name"), expect[i].name);
    EXPECT_EQ(page.Block(i).decided, expect[i].decided);
    EXPECT_EQ(page.Block(i).right, 60000);
    EXPECT_EQ(doc.GetAttribute(L"recogflag"), L"");
    // Attributes 0 to 5 are the four edges, classid and name. The seventh, decided, is written for
    // fields only.
    EXPECT_EQ(doc.GetAttributeName(6), expect[i].key ? L"" : L"decided");
  }
  EXPECT_EQ(page.Block(0).text, L"a@b.cn");
  EXPECT_EQ(page.Block(8).text, std::wstring(80, L'9'));
  // Without records there is no document at all, not one with an empty root.
  EXPECT_EQ(FieldRecordsToXml(records, 0, 640, 400), L"");
}

// The result file read by the platform's XML tools, as other programs read it.
TEST(ResultXmlFile, ReadableByXmllintAndPython) {
  TempProgramFolder folder;
  CRecogPage page;
  page.language = 1;
  // The space in the file name is deliberate test data for the imagefile attribute.
  page.imageFile = (folder / "card 1.bmp").wstring();
  page.width = 640;
  page.height = 400;
  Add(page, 1, 2, 3, 4, 0, 1, L"\u5F20\u4E09 & <Zhang>");
  Add(page, 5, 6, 7, 8, 5, 0, L"Tel\u0001 0755\u0007");  // control characters are left out
  Add(page, 9, 10, 11, 12, 26, 1, L"Mobile:");
  const std::wstring path = (folder / "result1.xml").wstring();
  ASSERT_EQ(WriteResultFile(page, path), 1);

  const auto xmllint = plat::RunAndWait("/usr/bin/xmllint", {"--noout", plat::WideToUtf8(path)},
                                        std::chrono::seconds(30));
  // The outcome is checked first, because the exit code counts only if the program ran to its end.
  ASSERT_EQ(xmllint.outcome, plat::RunOutcome::kExited);
  EXPECT_EQ(xmllint.exitCode, 0);

  const std::string script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == 'rgat', root.tag
assert list(root.attrib) == ['language', 'imagefile'], root.attrib
assert root.attrib['language'] == '1'
kids = list(root)
assert [k.tag for k in kids] == ['width', 'height', 'field', 'field', 'key'], kids
assert kids[0].text == '640' and kids[1].text == '400'
order = ['left', 'top', 'right', 'bottom', 'classid', 'name', 'recogflag', 'decided', 'reliability']
for k in kids[2:]:
    assert list(k.attrib) == order, k.attrib
assert kids[2].text == '\u5f20\u4e09 & <Zhang>', kids[2].text
assert kids[3].attrib['classid'] == '12' and kids[3].attrib['name'] == 'Remark'
assert kids[3].attrib['decided'] == '0'
assert kids[3].text == 'Tel 0755', repr(kids[3].text)
assert kids[4].attrib['name'] == 'MOBILE_KEY'
with open(sys.argv[1], 'rb') as f:
    head = f.read(40)
assert head.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'), head
)";
  folder.WriteFile("check.py", script);
  const auto python = plat::RunAndWait(
      "/usr/bin/python3", {plat::WideToUtf8((folder / "check.py").wstring()), plat::WideToUtf8(path)},
      std::chrono::seconds(30));
  ASSERT_EQ(python.outcome, plat::RunOutcome::kExited);
  EXPECT_EQ(python.exitCode, 0);
}
