/*
 * Turns pages, layout regions and engine records into documents with an "rgat" root, and reads
 * such documents back into a page. A layout, a reader's request and answer, and the final result
 * share this form, so ReadResultText serves for each step. Blocks with a class above
 * kLastFieldClass are written as "key" elements; once read back they carry keyMark and are skipped
 * by the next write. The class number travels with each element, and the name beside it is not
 * read back.
 */
#include "recogcore/result_xml.h"

#include <algorithm>
#include <climits>
#include <cwctype>

#include "common/xml_document.h"
#include "plat/textconv.h"
#include "recogcore/field_classes.h"
#include "recogcore/recog_page.h"

namespace recog {

using namespace classes;

const wchar_t kXmlDeclaration[] = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

namespace {

// The position is the class number, so entries must not be moved and unnamed classes need their
// empty string. The strings go into the "name" attribute as they stand.
const wchar_t* const kNames[kClassCount] = {
    L"CN Name", L"Company", L"Title", L"Deparment", L"Mobile", L"Telephone", L"Fax", L"Email",
    L"HomePage", L"", L"Address", L"ZipCode", L"Remark", L"EE Name", L"", L"",
    L"", L"", L"", L"", L"", L"", L"", L"WWW_KEY",
    L"EMAIL_KEY", L"PHONE_KEY", L"MOBILE_KEY", L"FAX_KEY", L"ZIPCODE_KEY", L"ADDRESS_KEY",
    L"COMPANY_KEY", L"DEPARTMENT_KEY", L"TITLE_KEY", L"", L"", L"", L"", L"", L"", L""};

// A new document holding the declaration and a line break; the root goes on its own line.
void StartDocument(CXmlDocument& doc) {
  doc.SetText(std::wstring(kXmlDeclaration) + L"\r\n");
}

void SetRect(CXmlDocument& doc, int left, int top, int right, int bottom) {
  doc.SetAttributeInt(L"left", left);
  doc.SetAttributeInt(L"top", top);
  doc.SetAttributeInt(L"right", right);
  doc.SetAttributeInt(L"bottom", bottom);
}

// Looks at bits 0 to 15 only and gives -1 when none of them is set: 0x0C gives 2.
int LowestBit(unsigned v) {
  for (int b = 0; b < 16; ++b)
    if (v & (1u << b)) return b;
  return -1;
}

}  // namespace

const wchar_t* ClassName(int c) { return (c >= 0 && c < kClassCount) ? kNames[c] : L""; }
// Classes 0 to 29 of the table, where the keyword labels have no name.
const wchar_t* OneFieldClassName(int c) {
  return (c >= 0 && c <= kLastFieldClass) ? kNames[c] : L"";
}

// Never throws: reading stops at the first character that is not a digit, so "12px" gives 12, and
// an empty or missing attribute gives 0.
int ParseInt(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    // Holding the value at INT_MAX + 1 stops the sum from overflowing on long input and still lets
    // "-2147483648" through exactly. The clamp at the end brings "99999999999" to 2147483647.
    if (v > int64_t(INT_MAX) + 1) v = int64_t(INT_MAX) + 1;
  }
  if (negative) v = -v;
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Drops the characters XML 1.0 does not allow, such as most control characters and lone
// surrogates. One wchar_t is taken as a whole code point, which holds where it is 32 bits wide, as
// on Linux.
std::wstring XmlSafeText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    const auto u = static_cast<uint32_t>(c);
    const bool ok = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                    (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
    if (ok) out.push_back(c);
  }
  return out;
}

std::wstring WriteResultText(CRecogPage& page) {
  CXmlDocument doc;
  StartDocument(doc);
  doc.AddElement(L"rgat");
  doc.SetAttributeInt(L"language", page.language);
  doc.SetAttribute(L"imagefile", XmlSafeText(page.imageFile));
  doc.EnterElement();
  doc.AddElementInt(L"width", page.width);
  doc.AddElementInt(L"height", page.height);
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    CTextBlock& b = page.Block(i);
    if (b.keyMark) continue;
    // This changes the page itself: writing it resets the class of an undecided block, so a
    // provisional class does not outlast the call.
    if (!b.decided) b.classId = kUndecidedClass;
    doc.AddElement(b.classId > kLastFieldClass ? L"key" : L"field", XmlSafeText(b.text));
    SetRect(doc, b.left, b.top, b.right, b.bottom);
    doc.SetAttributeInt(L"classid", b.classId);
    doc.SetAttribute(L"name", ClassName(b.classId));
    doc.SetAttributeInt(L"recogflag", b.recogFlag);
    doc.SetAttributeInt(L"decided", b.decided);
    doc.SetAttributeInt(L"reliability", b.reliability);
  }
  return doc.GetDocumentText();
}

int WriteResultFile(CRecogPage& page, const std::wstring& path) {
  CXmlDocument doc;
  if (!doc.SetText(WriteResultText(page))) return 0;
  return doc.SaveFile(path) ? 1 : 0;
}

int ReadResultText(CRecogPage& page, const std::wstring& text, CRecogImage* image, int code,
                   const std::wstring& imageFile) {
  // These three are set before parsing, so they hold even when the text is refused and 0 is
  // returned.
  page.image = image;
  page.language = code;
  page.imageFile = imageFile;
  CXmlDocument doc;
  if (!doc.SetText(text)) return 0;
  if (!doc.FindElement(L"rgat") || !doc.EnterElement()) return 0;
  if (doc.FindElement(L"width")) page.width = ParseInt(doc.GetText());
  if (doc.FindElement(L"height")) page.height = ParseInt(doc.GetText());
  // Must come before the loop, which appends to the page. Nothing is cleared when the text fails
  // to parse, so the old blocks then remain.
  page.Clear();
  CTextBlock* current = nullptr;
  int rectIndex = 0;
  while (doc.FindElement()) {
    const std::wstring name = doc.GetNodeName();
    // Character rectangles follow their field as siblings and belong to the block read last. Those
    // beyond kMaxCharacterBoxes are passed over rather than taken for new blocks.
    if (name == L"rect" && current) {
      if (rectIndex < kMaxCharacterBoxes) {
        current->chars[rectIndex++] =
            CharBox{ParseInt(doc.GetAttribute(L"l")), ParseInt(doc.GetAttribute(L"t")),
                    ParseInt(doc.GetAttribute(L"r")), ParseInt(doc.GetAttribute(L"b"))};
      }
      continue;
    }
    // Any other element becomes a block, whatever its name; only "key" sets the mark.
    current = page.AppendBlock();
    rectIndex = 0;
    current->keyMark = name == L"key" ? 1 : 0;
    current->top = ParseInt(doc.GetAttribute(L"top"));
    current->bottom = ParseInt(doc.GetAttribute(L"bottom"));
    current->right = ParseInt(doc.GetAttribute(L"right"));
    current->left = ParseInt(doc.GetAttribute(L"left"));
    current->classId = ParseInt(doc.GetAttribute(L"classid"));
    current->decided = ParseInt(doc.GetAttribute(L"decided"));
    current->recogFlag = ParseInt(doc.GetAttribute(L"recogflag"));
    current->inverted = ParseInt(doc.GetAttribute(L"invert"));
    // Class numbers index tables of kClassCount entries, so one out of range becomes undecided.
    // The decided flag is kept as read.
    if (current->classId < 0 || current->classId >= kClassCount) current->classId = kUndecidedClass;
    std::wstring content = doc.GetText();
    // The text may stand in the element or in its "content" attribute; the element's own text
    // wins.
    if (content.empty()) content = doc.GetAttribute(L"content");
    current->text = TrimWhite(content);
  }
  return 1;
}

std::wstring CaptureOnlyResultText() {
  CXmlDocument doc;
  StartDocument(doc);
  doc.AddElement(L"rgat");
  doc.EnterElement();
  doc.AddElement(L"field", L"IMAGE");
  return doc.GetDocumentText();
}

std::wstring LayoutRegionsToXml(const std::wstring& imageFile, int code, int width, int height,
                                const LayoutRegion* regions, int count) {
  CXmlDocument doc;
  StartDocument(doc);
  doc.AddElement(L"rgat");
  doc.SetAttribute(L"imagefile", XmlSafeText(imageFile));
  doc.SetAttributeInt(L"language", code);
  doc.EnterElement();
  doc.AddElementInt(L"width", width);
  doc.AddElementInt(L"height", height);
  for (int i = 0; i < count; ++i) {
    const LayoutRegion& r = regions[i];
    // A slot with four zero edges is empty and gives no field.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) continue;
    doc.AddElement(L"field");
    SetRect(doc, r.left, r.top, r.right, r.bottom);
    // The second byte of the kind is written as the invert flag: 0x0104 gives 1, and a plain 4
    // gives 0.
    doc.SetAttributeInt(L"invert", (r.kind >> 8) & 0xFF);
    doc.SetAttributeInt(L"classid", kUndecidedClass);
  }
  return doc.GetDocumentText();
}

namespace {

std::wstring AnswerText(const FieldRect& rect, int classId, const std::wstring& text) {
  CXmlDocument doc;
  StartDocument(doc);
  doc.AddElement(L"rgat");
  doc.EnterElement();
  doc.AddElement(L"field", text);
  SetRect(doc, rect.left, rect.top, rect.right, rect.bottom);
  doc.SetAttributeInt(L"classid", classId);
  doc.SetAttribute(L"name", OneFieldClassName(classId));
  return doc.GetDocumentText();
}

}  // namespace

std::wstring OneFieldAnswer(const FieldRect& rect, int classId, const std::wstring& text,
                            size_t maxChars) {
  // Made safe once before the search below, so that each trial cuts the same cleaned text.
  std::wstring safe = XmlSafeText(text);
  std::wstring answer = AnswerText(rect, classId, safe);
  if (answer.size() <= maxChars) return answer;
  // Too long: keep the longest start of the text whose answer fits.
  size_t lo = 0, hi = safe.size();
  // The fitting length is found by trial, since escaping makes it hard to compute: one "&" takes
  // five characters in the answer. Rounding mid up makes sure that lo advances; with lo 4 and hi
  // 5, mid is 5. If even an empty text is too long, lo ends at 0 and the answer still exceeds
  // maxChars.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (AnswerText(rect, classId, safe.substr(0, mid)).size() <= maxChars) lo = mid;
    else hi = mid - 1;
  }
  return AnswerText(rect, classId, safe.substr(0, lo));
}

bool CopyAnswer(const std::wstring& answer, wchar_t* buffer, size_t capacity) {
  // The capacity counts the closing zero, so 10 characters need room for 11. On failure the buffer
  // is not touched.
  if (!buffer || answer.size() + 1 > capacity) return false;
  std::copy(answer.begin(), answer.end(), buffer);
  buffer[answer.size()] = L'\0';
  return true;
}

std::wstring OneFieldRequest(int code, const std::wstring& imagePath, int width, int height,
                             const FieldRect& rect, int classId) {
  CXmlDocument doc;
  StartDocument(doc);
  doc.AddElement(L"rgat");
  doc.SetAttributeInt(L"language", code);
  doc.SetAttribute(L"imagefile", XmlSafeText(imagePath));
  doc.EnterElement();
  doc.AddElementInt(L"width", width);
  doc.AddElementInt(L"height", height);
  doc.AddElement(L"field");
  SetRect(doc, rect.left, rect.top, rect.right, rect.bottom);
  // The request describes one undecided field without text.
  doc.SetAttributeInt(L"classid", classId);
  doc.SetAttributeInt(L"recogflag", 1);
  doc.SetAttributeInt(L"decided", 0);
  return doc.GetDocumentText();
}

std::wstring FieldRecordsToXml(const EngineFieldRecord* records, int count, int width,
                               int height) {
  // With no records the result is an empty string, not an empty document.
  if (count <= 0 || !records) return {};
  // The classes of the engine's field types and label types, by their lowest set bit.
  static const int kFieldClass[16] = {kHomePage, kEmail,      kTelephone, kMobile,
                                      kFax,      kRemark,     kPostCode,  kAddress,
                                      kCompany,  kDepartment, kTitle,     kName,
                                      kName,     kName,       kName,      kName};
  // Several bits share kTitleLabel here, and only the name from the table below tells them apart:
  // bit 5 is written with the title label's number but the name PAGER_KEY.
  static const int kKeyClass[16] = {
      kHomePageLabel, kEmailLabel,   kTelephoneLabel, kMobileLabel,     kFaxLabel,   kTitleLabel,
      kPostCodeLabel, kAddressLabel, kCompanyLabel,   kDepartmentLabel, kTitleLabel, kTitleLabel,
      kTitleLabel,    kTitleLabel,   kTitleLabel,     kTitleLabel};
  static const wchar_t* const kKeyName[16] = {
      L"WWW_KEY",     L"EMAIL_KEY",      L"PHONE_KEY",    L"MOBILE_KEY",   L"FAX_KEY",
      L"PAGER_KEY",   L"ZIPCODE_KEY",    L"ADDRESS_KEY",  L"COMPANY_KEY",  L"DEPARTMENT_KEY",
      L"TITLE_KEY",   L"NAME_ENG_KEY",   L"NAME_CHN_KEY", L"Unsupport",    L"Unsupport",
      L"Unsupport"};
  CXmlDocument doc;
  StartDocument(doc);
  doc.AddElement(L"rgat");
  doc.EnterElement();
  doc.AddElementInt(L"width", width);
  doc.AddElementInt(L"height", height);
  for (int i = 0; i < count; ++i) {
    const EngineFieldRecord& r = records[i];
    size_t n = 0;
    while (n < 80 && r.text[n] != 0) ++n;
    // The text field may be full, with no closing zero, so the length found within its 80 units is
    // passed along.
    const std::wstring text =
        XmlSafeText(TrimWhite(plat::Utf16ToWide(std::u16string_view(r.text, n))));
    const unsigned t = r.type;
    // Values up to and including 0x8000 are fields, and 0x8000 itself is bit 15 of the field
    // table. Above that, 0x8000 marks a label and is taken off first: 0x8002 leaves 2, bit 1,
    // which is kEmailLabel.
    if (t <= 0x8000) {
      const int b = LowestBit(t);
      // A type with no bit set becomes an undecided field.
      const int c = b < 0 ? kUndecidedClass : kFieldClass[b];
      doc.AddElement(L"field", text);
      SetRect(doc, r.left, r.top, r.right, r.bottom);
      doc.SetAttributeInt(L"classid", c);
      doc.SetAttribute(L"name", ClassName(c));
      // Only number classes and the home page are written as decided; the others go out with their
      // class but decided 0.
      doc.SetAttributeInt(L"decided", (IsNumberClass(c) || c == kHomePage) ? 1 : 0);
    } else {
      const int b = LowestBit(t - 0x8000);
      doc.AddElement(L"key", text);
      SetRect(doc, r.left, r.top, r.right, r.bottom);
      doc.SetAttributeInt(L"classid", b < 0 ? kTitleLabel : kKeyClass[b]);
      doc.SetAttribute(L"name", b < 0 ? L"Unknown" : kKeyName[b]);
    }
  }
  return doc.GetDocumentText();
}

}  // namespace recog
