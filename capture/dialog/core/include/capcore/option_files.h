#pragma once
// The capture dialog's files, without windows: its option files (DisplayMode.xml, led.xml,
// ocrlanguage.xml, ocrsel.xml, language.xml), the state files result.xml and capture.xml, the
// reloading of the front still and the JPEG copies of the stills. Every path is as given (the
// dialog passes names relative to the current directory, the host's program folder).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera/bitmap.h"
#include "common/language_file.h"

namespace capture {

// The files of one capture.
inline constexpr const wchar_t* kFrontBmp = L"cardjpg1.bmp";
inline constexpr const wchar_t* kBackBmp = L"cardjpg2.bmp";
inline constexpr const wchar_t* kFrontJpg = L"cardjpg1.jpg";
inline constexpr const wchar_t* kBackJpg = L"cardjpg2.jpg";
inline constexpr const wchar_t* kFrontResult = L"result1.xml";
inline constexpr const wchar_t* kBackResult = L"result2.xml";
inline constexpr const wchar_t* kResultXml = L"result.xml";
inline constexpr const wchar_t* kCaptureXml = L"capture.xml";
inline constexpr const wchar_t* kOcrSelXml = L"ocrsel.xml";
inline constexpr const wchar_t* kOcrLanguageXml = L"ocrlanguage.xml";

// Exclusive-device mode from DisplayMode.xml: off only when the root `result` exists and its
// `ExclusiveDevice` is missing or "0"; on for a missing or unreadable file or a missing root.
bool ReadExclusiveDevice(const std::wstring& path);

// language.xml: the file name given for `module` inside the active language section.
using ::ReadLanguageModule;

// led.xml. `hide` missing: nothing further is read; `frequency` missing: `lens` is not read.
struct LedOptions {
  bool loaded = false;
  bool hideLight = false;      // `hide` "1"
  bool hideFrequency = false;  // `frequency` "0"
  int lens = 0;                // `lens`, decimal
};
LedOptions ReadLedOptions(const std::wstring& path);

// One entry of the recognition-language lists: its text and the language code recognition
// takes (attribute `code` of the entry, 0 = automatic when absent or not a number).
struct OcrLanguage {
  std::wstring text;
  int code = 0;
};
// ocrlanguage.xml: root `language`, child `language` = N, the list `nameN` with its `name`
// entries in file order. Empty optional when the file cannot be loaded.
std::optional<std::vector<OcrLanguage>> ReadOcrLanguages(const std::wstring& path);

// ocrsel.xml: the selected indexes of the front and the back list (0, 0 when unreadable).
struct OcrSelection {
  int front = 0;
  int back = 0;
};
OcrSelection ReadOcrSelection(const std::wstring& path);

// The language menu of the language button: 自动识别 (32783), a separator (command 0), 英文
// (32777), 简体中文 (32792), 繁體中文 (32789); Japanese and Korean are not offered. The
// remembered item is checked, 自动识别 while none is remembered (0) or the remembered one is not
// offered.
struct LanguageMenuItem {
  int command = 0;
  std::wstring text;
  bool checked = false;
};
std::vector<LanguageMenuItem> LanguageMenuItems(int remembered);
// The button's text after a choice: the item's text and " ▼".
std::wstring LanguageButtonText(const std::wstring& itemText);
bool WriteOcrSelection(const std::wstring& path, const OcrSelection& selection);

// result.xml and capture.xml. The document starts with the GB2312 declaration; result.xml
// holds `light` (left out when unset) and `mode`, capture.xml further `CurIndex` and `OnlyCap`.
struct CaptureState {
  std::optional<int> light;
  int mode = 1;  // 1 front only, 2 front and back
  int curIndex = 0;
  int onlyCap = 0;
};
bool WriteResultXml(const std::wstring& path, const CaptureState& state);
// Writes result.xml and then capture.xml; false when either could not be written.
bool WriteStateFiles(const std::wstring& resultPath, const std::wstring& capturePath,
                     const CaptureState& state);

// capture.xml as read back: every element optional, searched forward in file order.
struct LoadedCaptureState {
  std::optional<std::wstring> light;
  std::optional<std::wstring> mode;
  std::optional<std::wstring> curIndex;
  std::optional<std::wstring> onlyCap;
};
std::optional<LoadedCaptureState> ReadCaptureState(const std::wstring& path);

// A still as the picture panels hold it: 24-bit bottom-up pixels and their header.
struct Still {
  camera::BitmapInfoHeader header;
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};
// Reads a still BMP back (the front still of an unfinished two-sided capture). The file must
// be an uncompressed 24-bit BMP whose pixels start at 54, whose image byte count matches its
// width and height and which holds all of them; false otherwise.
bool ReadStillBmp(const std::wstring& path, Still& still);

// Writes the JPEG copy of a still BMP (quality 75). False, and no file left behind, when the
// still can't be read or the copy can't be written.
bool ConvertBmpToJpeg(const std::wstring& bmpPath, const std::wstring& jpegPath);

}  // namespace capture
