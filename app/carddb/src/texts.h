#pragma once
#include <string>

#include "plat/strtable.h"

namespace carddb {

// A text of the string tables; the built-in Chinese text while no table carries the id.
inline std::wstring Text(unsigned id, const wchar_t* builtIn) {
  std::wstring s = plat::LoadStr(id);
  return s.empty() ? std::wstring(builtIn) : s;
}

}  // namespace carddb
