#pragma once
// The XML documents of the recognition front end: the recognition result (also the grammar of
// the layout document and of the exchange file with the Japanese/Korean program), the
// one-field answer, and the page engine's own card fields.
#include <cstddef>
#include <string>

#include "lexcore/lexcore.h"

class CRecogImage;

namespace recog {

class CRecogPage;

extern const wchar_t kXmlDeclaration[];  // <?xml version="1.0" encoding="UTF-8"?>

// The class-name table of the result ("CN Name", ..., "TITLE_KEY"); empty for classes without
// a name and for numbers outside 0 to 39.
const wchar_t* ClassName(int classId);
// The same table limited to classes 0 to 29, for the one-field answer.
const wchar_t* OneFieldClassName(int classId);

// Leading integer of an attribute or element text ("12abc" -> 12, "" -> 0), clamped to 32 bits.
int ParseInt(const std::wstring& text);

// ---- recognition result ----
// Writes the page; an undecided block is given class 12 on the way (the block itself changes).
// Blocks read from `key` elements are left out.
std::wstring WriteResultText(CRecogPage& page);
// 1 when the generated text parsed (the file is then saved; a failed save is not reported).
int WriteResultFile(CRecogPage& page, const std::wstring& path);
// 1 when the text parsed and holds `rgat`; the image, language and image file are stored in
// the page first in every case.
int ReadResultText(CRecogPage& page, const std::wstring& text, CRecogImage* image,
                   int languageCode, const std::wstring& imageFile);

// The result written without recognition: `rgat` holding one `field` with the text "IMAGE".
std::wstring CaptureOnlyResultText();

// ---- layout document ----
// `rgat` (imagefile, language), width, height, and one empty `field` per region whose four
// coordinates are not all 0 (left, top, right, bottom, invert from the kind's second byte,
// classid 12).
std::wstring LayoutRegionsToXml(const std::wstring& imageFile, int languageCode, int width,
                                int height, const LayoutRegion* regions, int count);

// ---- one-field answer and request ----
struct FieldRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The answer of a one-field re-reading. When the whole answer would not fit in `maxChars`
// characters (the terminating zero not counted), the text is shortened from its end until it
// does; the answer always stays a well-formed document.
std::wstring OneFieldAnswer(const FieldRect& rect, int classId, const std::wstring& text,
                            size_t maxChars = 1023);
// Copies the answer and its terminating zero into a caller buffer of `capacity` characters;
// false (buffer left alone) when it does not fit.
bool CopyAnswer(const std::wstring& answer, wchar_t* buffer, size_t capacity = 1024);
// The one-field request for the Japanese/Korean program.
std::wstring OneFieldRequest(int languageCode, const std::wstring& imagePath, int width,
                             int height, const FieldRect& rect, int classId);

// ---- the page engine's card fields ----
// Empty for a count of 0; else the result document of the records (field types by their lowest
// set bit, labels as `key` elements).
std::wstring FieldRecordsToXml(const EngineFieldRecord* records, int count, int width,
                               int height);

// Characters that XML 1.0 cannot carry (C0 controls but tab, line feed and carriage return,
// surrogates, U+FFFE, U+FFFF) are left out of written texts.
std::wstring XmlSafeText(const std::wstring& text);

}  // namespace recog
