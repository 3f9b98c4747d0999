#include "shell/web_address.h"

#include <cwctype>

bool IsWebAddress(const std::wstring& address) {
  auto starts = [&](const std::wstring& scheme) {
    if (address.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(address[i]))) != scheme[i])
        return false;
    return true;
  };
  return starts(L"http://") || starts(L"https://");
}
