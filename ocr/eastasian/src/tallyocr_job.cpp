/*
 * Answers a recognition request in place: the exchange file supplies the page image, the language
 * and the field boxes, and is saved again with the recognised texts. The page is loaded and
 * binarised once, then every field flagged 1 has its box cut to the page, read and folded to
 * half-width. Nothing is saved when the request is rejected early.
 */
#include "tallyocr/tallyocr_job.h"

#include <algorithm>
#include <array>

#include "common/xml_document.h"
#include "raster/image_core.h"

namespace tallyocr {

namespace {

constexpr int32_t kTextCapacity = 255;

// Empty or non-numeric text makes stoll throw and gives 0, so an empty recogflag skips its field.
// Trailing characters are ignored: "12px" gives 12.
int Decimal(const std::wstring& text) {
  try {
    size_t used = 0;
    const long long v = std::stoll(text, &used, 10);
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  } catch (...) {
    return 0;
  }
}

}  // namespace

void ToHalfWidthAscii(std::wstring& text) {
  for (wchar_t& c : text)
    if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<wchar_t>(c - 0xFEE0);
}

int AnswerRequest(const std::wstring& exchangeFile, const Recognisers& recognisers) {
  CXmlDocument doc;
  if (!doc.LoadFile(exchangeFile)) return 0;
  if (!doc.FindElement(L"rgat")) return 0;
  const std::wstring imageFile = doc.GetAttribute(L"imagefile");
  const int language = Decimal(doc.GetAttribute(L"language"));
  if (language != 4 && language != 5) return 0;
  const RecogniseRegion recognise = language == 4 ? recognisers.japanese : recognisers.korean;
  doc.EnterElement();

  CImageCore image;
  image.LoadFile(imageFile);
  image.ConvertToGrey(nullptr, 0);
  image.Binarise(nullptr, 6);
  const bool usable = !image.IsEmpty() && image.bitsPerPixel == 1;
  const int width = image.width;
  const int height = image.height;

  while (doc.FindElement(L"field")) {
    int left = Decimal(doc.GetAttribute(L"left"));
    int top = Decimal(doc.GetAttribute(L"top"));
    int right = Decimal(doc.GetAttribute(L"right"));
    int bottom = Decimal(doc.GetAttribute(L"bottom"));
    if (Decimal(doc.GetAttribute(L"recogflag")) != 1) continue;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    // One element beyond the capacity keeps the terminator at index 255 in bounds. Zero filling
    // yields an empty text when no recogniser ran.
    std::array<wchar_t, kTextCapacity + 1> buffer{};
    if (recognise && usable)
      recognise(image.rows.data(), width, height, left, top, right, bottom, buffer.data(),
                kTextCapacity);
    buffer[kTextCapacity] = 0;
    std::wstring text(buffer.data());
    ToHalfWidthAscii(text);
    doc.SetElementText(text, 0);
  }
  image.FreePixels();
  return doc.SaveFile(exchangeFile) ? 1 : 0;
}

}  // namespace tallyocr
