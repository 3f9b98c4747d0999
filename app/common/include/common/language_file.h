#pragma once
#include <string>

// language.xml (at `path`): the file name given for `module` ("main", "backup", "capture",
// "qxcarddata") inside the section of the chosen language, the text of `language/language`.
// Empty when the file, the section or the module's entry is missing.
std::wstring ReadLanguageModule(const std::wstring& path, const std::wstring& module);
