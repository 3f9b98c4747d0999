#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/export.h"

namespace plat {

// UTF-8 <-> wide. Invalid input bytes become U+FFFD; unpaired surrogates in wide text likewise.
PLAT_API std::wstring Utf8ToWide(std::string_view utf8);
PLAT_API std::string WideToUtf8(std::wstring_view wide);
// Strict check: true when the bytes are well-formed UTF-8.
PLAT_API bool IsValidUtf8(std::string_view bytes);

// UTF-16 (code units) <-> wide, with surrogate pairs.
PLAT_API std::u16string WideToUtf16(std::wstring_view wide);
PLAT_API std::wstring Utf16ToWide(std::u16string_view utf16);

// UTF-16LE bytes. `withBom` writes FF FE first; reading skips a leading FF FE.
PLAT_API std::string WideToUtf16Le(std::wstring_view wide, bool withBom = false);
PLAT_API std::wstring Utf16LeToWide(std::string_view bytes);

// 8-bit code pages through iconv ("GB2312", "GBK", "CP936", "CP1252", "CP850", ...).
// Characters without a code become `fallback`. Unknown code page names give nullopt.
PLAT_API std::optional<std::string> WideToCodePage(std::wstring_view wide, const char* codePage,
                                                   char fallback = '?');
PLAT_API std::optional<std::wstring> CodePageToWide(std::string_view bytes, const char* codePage);

// Formats like swprintf into a wide string of any length (use %ls for wide strings).
PLAT_API std::wstring FormatW(const wchar_t* format, ...);

}  // namespace plat
