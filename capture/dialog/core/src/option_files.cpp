/*
 * Reads and writes the dialog's small XML files through CXmlDocument, and turns still BMPs into
 * pixels or JPEG copies. The XML readers find the root, enter it and then look up its children in
 * file order; a file that can't be loaded gives a default or an empty optional, not an exception.
 * The writers build the whole document in memory and write it in one go. No state is kept between
 * calls.
 */
#include "capcore/option_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/xml_document.h"
#include "imagecodec/codec.h"

namespace capture {

namespace {

constexpr wchar_t kResultDeclaration[] = L"<?xml version=\"1.0\" encoding=\"GB2312\" ?>";
constexpr wchar_t kOcrSelDeclaration[] = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?> ";

// Leading digits are enough: "12abc" gives 12. Text without a number and a number too large for
// int make stoi throw, and both end in the fallback.
int DecimalOr(const std::wstring& text, int fallback) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    return used ? value : fallback;
  } catch (...) {
    return fallback;
  }
}

// Keeps a missing element (empty optional) apart from one that is there without text.
std::optional<std::wstring> ChildText(CXmlDocument& xml, const wchar_t* name) {
  if (!xml.FindElement(name)) return std::nullopt;
  return xml.GetText();
}

}  // namespace

bool ReadExclusiveDevice(const std::wstring& path) {
  CXmlDocument xml;
  if (!xml.LoadFile(path)) return true;
  if (!xml.FindElement(L"result") || !xml.EnterElement()) return true;
  if (!xml.FindElement(L"ExclusiveDevice")) return false;
  // Compared as text, not as a number: "00" leaves the mode on.
  return xml.GetText() != L"0";
}

LedOptions ReadLedOptions(const std::wstring& path) {
  LedOptions led;
  CXmlDocument xml;
  if (!xml.LoadFile(path)) return led;
  // Set before the root is looked up, so a file without `led` still counts as loaded, with the
  // defaults.
  led.loaded = true;
  if (!xml.FindElement(L"led") || !xml.EnterElement()) return led;
  const std::optional<std::wstring> hide = ChildText(xml, L"hide");
  if (!hide) return led;
  led.hideLight = *hide == L"1";
  const std::optional<std::wstring> frequency = ChildText(xml, L"frequency");
  if (!frequency) return led;
  led.hideFrequency = *frequency == L"0";
  if (const std::optional<std::wstring> lens = ChildText(xml, L"lens")) led.lens = DecimalOr(*lens, 0);
  return led;
}

std::optional<std::vector<OcrLanguage>> ReadOcrLanguages(const std::wstring& path) {
  CXmlDocument xml;
  if (!xml.LoadFile(path)) return std::nullopt;
  std::vector<OcrLanguage> list;
  if (!xml.FindElement(L"language") || !xml.EnterElement()) return list;
  const std::optional<std::wstring> number = ChildText(xml, L"language");
  if (!number) return list;
  // With `language` 2 the list is `name2`; text that is not a number leads to `name0`.
  const std::wstring listName = L"name" + std::to_wstring(DecimalOr(*number, 0));
  if (!xml.FindElement(listName) || !xml.EnterElement()) return list;
  // Each find moves on to the next entry, which ends the loop after the last one.
  while (xml.FindElement(L"name")) {
    OcrLanguage entry;
    entry.text = xml.GetText();
    entry.code = DecimalOr(xml.GetAttribute(L"code"), 0);
    list.push_back(std::move(entry));
  }
  return list;
}

OcrSelection ReadOcrSelection(const std::wstring& path) {
  OcrSelection selection;
  CXmlDocument xml;
  if (!xml.LoadFile(path)) return selection;
  if (!xml.FindElement(L"language") || !xml.EnterElement()) return selection;
  if (const auto front = ChildText(xml, L"sel1")) selection.front = DecimalOr(*front, 0);
  if (const auto back = ChildText(xml, L"sel2")) selection.back = DecimalOr(*back, 0);
  return selection;
}

bool WriteOcrSelection(const std::wstring& path, const OcrSelection& selection) {
  CXmlDocument xml;
  xml.SetText(kOcrSelDeclaration);
  if (!xml.AddElement(L"language") || !xml.EnterElement()) return false;
  xml.AddElementInt(L"sel1", selection.front);
  xml.AddElementInt(L"sel2", selection.back);
  return CXmlDocument::WriteTextFile(path, xml.GetDocumentText());
}

namespace {

// Leaves the document positioned inside `result`, so the caller can append further elements behind
// `mode`.
void AddResultElements(CXmlDocument& xml, const CaptureState& state) {
  xml.SetText(kResultDeclaration);
  xml.AddElement(L"result");
  xml.EnterElement();
  if (state.light) xml.AddElementInt(L"light", *state.light);
  xml.AddElementInt(L"mode", state.mode);
}

}  // namespace

bool WriteResultXml(const std::wstring& path, const CaptureState& state) {
  CXmlDocument xml;
  AddResultElements(xml, state);
  return CXmlDocument::WriteTextFile(path, xml.GetDocumentText());
}

bool WriteStateFiles(const std::wstring& resultPath, const std::wstring& capturePath,
                     const CaptureState& state) {
  // One document serves both files: its text is written as result.xml first, then two elements are
  // added and it is written again as capture.xml.
  CXmlDocument xml;
  AddResultElements(xml, state);
  const bool result = CXmlDocument::WriteTextFile(resultPath, xml.GetDocumentText());
  xml.AddElementInt(L"CurIndex", state.curIndex);
  xml.AddElementInt(L"OnlyCap", state.onlyCap);
  const bool capture = CXmlDocument::WriteTextFile(capturePath, xml.GetDocumentText());
  // Both results are kept until here, so a failed result.xml doesn't prevent the attempt at
  // capture.xml.
  return result && capture;
}

std::optional<LoadedCaptureState> ReadCaptureState(const std::wstring& path) {
  CXmlDocument xml;
  if (!xml.LoadFile(path)) return std::nullopt;
  LoadedCaptureState state;
  // A file without the root gives a state with nothing set, which LoadState takes as one-sided.
  if (!xml.FindElement(L"result") || !xml.EnterElement()) return state;
  state.light = ChildText(xml, L"light");
  state.mode = ChildText(xml, L"mode");
  state.curIndex = ChildText(xml, L"CurIndex");
  state.onlyCap = ChildText(xml, L"OnlyCap");
  return state;
}

// `still` is assigned only after the last check, so on failure the caller's still is unchanged.
bool ReadStillBmp(const std::wstring& path, Still& still) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  if (!file) return false;
  uint8_t fileHeader[14];
  camera::BitmapInfoHeader header;
  if (!file.read(reinterpret_cast<char*>(fileHeader), sizeof fileHeader)) return false;
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  uint32_t offBits = 0;
  // Copied rather than cast, because the offset at byte 10 is not aligned for a 32-bit read. The
  // 54 expected below is the 14-byte file header plus the 40-byte info header.
  std::memcpy(&offBits, fileHeader + 10, 4);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M' || offBits != 54) return false;
  // A negative height, which marks a top-down BMP, is refused too. The upper limits keep the
  // product and the allocation below within bounds.
  if (header.size != 40 || header.bitCount != 24 || header.planes != 1 || header.compression != 0 ||
      header.width <= 0 || header.height <= 0 || header.width > 20000 || header.height > 20000)
    return false;
  const uint64_t bytes = uint64_t{camera::RowBytes(header.width)} * uint64_t(header.height);
  if (header.sizeImage != bytes) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
  // A file shorter than its header says fails here; bytes after the pixels are ignored.
  if (!file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(bytes)))
    return false;
  still.header = header;
  still.width = header.width;
  still.height = header.height;
  still.pixels = std::move(pixels);
  return true;
}

bool ConvertBmpToJpeg(const std::wstring& bmpPath, const std::wstring& jpegPath) {
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(jpegPath), ignored);  // never an old capture's copy
  imagecodec::Raster image;
  if (!imagecodec::DecodeFile(imagecodec::PathFromWide(bmpPath), image)) return false;
  imagecodec::EncodeOptions options;
  options.format = imagecodec::Format::Jpeg;
  options.jpegQuality = 75;
  return imagecodec::SaveFile(image, imagecodec::PathFromWide(jpegPath), options);
}

std::vector<LanguageMenuItem> LanguageMenuItems(int remembered) {
  std::vector<LanguageMenuItem> items = {
      {32783, L"自动识别"}, {0, L""}, {32777, L"英文"}, {32792, L"简体中文"}, {32789, L"繁體中文"}};
  bool found = false;
  // The separator's command is 0, the same value as "none remembered", so it must be left out of
  // the match. A remembered 32778 is not in the list, and 32783 is checked instead.
  for (LanguageMenuItem& item : items) found = found || (item.command != 0 && item.command == remembered);
  for (LanguageMenuItem& item : items) item.checked = item.command != 0 && item.command == (found ? remembered : 32783);
  return items;
}

std::wstring LanguageButtonText(const std::wstring& itemText) { return itemText + L" ▼"; }

}  // namespace capture
