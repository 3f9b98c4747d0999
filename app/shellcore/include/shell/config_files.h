#pragma once
#include <string>

// Readers of the configuration files beside the program (current folder).

// language.xml: the file name of the resource library for `moduleKey` ("main", "backup",
// "capture", "qxcarddata") of the chosen language; empty when the file, the language's element
// or the module's entry is missing.
std::wstring ReadLanguageLibrary(const std::wstring& moduleKey);

// skin.xml: `loaded` when the file was read; `enabled` when `enable` is "1"; `file` the skin
// file named by `file` (empty when none).
struct SkinSettings {
  bool loaded = false;
  bool enabled = false;
  std::wstring file;
};
SkinSettings ReadSkinSettings();

// about.xml: the texts of `company`, `title` and `copyright`, read forward in this order.
struct AboutTexts {
  bool loaded = false;
  std::wstring company;
  std::wstring title;
  std::wstring copyright;
};
AboutTexts ReadAboutTexts();
