#include <string>

#include "plat/textconv.h"
#include "web/web_util.h"

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Length of the UTF-8 sequence a lead byte announces; 1 for anything that can't lead one.
size_t Utf8Length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// A run of escaped bytes as text: every well-formed UTF-8 sequence becomes its character, every
// other byte the character with the byte's value.
void AppendEscapedBytes(const std::string& bytes, std::wstring& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t len = Utf8Length(static_cast<unsigned char>(bytes[i]));
    if (len > 1 && i + len <= bytes.size()) {
      std::string_view seq(bytes.data() + i, len);
      if (plat::IsValidUtf8(seq)) {
        out += plat::Utf8ToWide(seq);
        i += len;
        continue;
      }
    }
    out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    ++i;
  }
}

}  // namespace

std::wstring CWebUtil::UrlDecode(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  std::string run;  // consecutive escaped bytes, decoded together
  size_t i = 0;
  while (i < text.size()) {
    wchar_t c = text[i];
    if (c == L'%') {
      int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        run += static_cast<char>(hi * 16 + lo);
        i += 3;
      } else {
        ++i;  // a lone '%' is dropped
      }
      continue;
    }
    if (!run.empty()) {
      AppendEscapedBytes(run, out);
      run.clear();
    }
    out += c == L'+' ? L' ' : c;
    ++i;
  }
  AppendEscapedBytes(run, out);
  return out;
}

std::wstring CWebUtil::UrlEncode(const std::wstring& text) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::string bytes = plat::WideToUtf8(text);
  std::wstring out;
  out.reserve(bytes.size() * 3);
  for (unsigned char b : bytes) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-') {
      out += static_cast<wchar_t>(b);
    } else {
      out += L'%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}
