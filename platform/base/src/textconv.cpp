/*
 * Converts between wide strings, UTF-8, UTF-16 and the code pages iconv knows, and formats wide
 * text. A wide character is taken to hold one whole code point, as the 32-bit wchar_t of Linux
 * does. The Unicode conversions are done by hand and put U+FFFD in place of what they cannot
 * represent or decode, so they have no failure result; the code page ones return nullopt when
 * iconv does not know the page.
 */
#include "plat/textconv.h"

#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cwchar>

namespace plat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD (advancing one byte) on error.
char32_t DecodeUtf8(std::string_view s, size_t& i, bool& ok) {
  ok = true;
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t min;
  // The lead byte gives the length, its own payload bits and the smallest code point that needs
  // that length. E5 90 8D starts with 5, becomes 0x150 and ends as U+540D.
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else { ok = false; ++i; return kReplacement; }
  if (i + len > s.size()) { ok = false; ++i; return kReplacement; }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    // Only one byte is skipped, so the byte that broke the sequence is decoded again as a possible
    // start of its own.
    if ((b & 0xC0) != 0x80) { ok = false; ++i; return kReplacement; }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
  if (cp < min || cp > 0x10FFFF || IsSurrogate(cp)) { ok = false; ++i; return kReplacement; }
  i += len;
  return cp;
}

// Surrogates and values beyond U+10FFFF are written as U+FFFD, so the output is valid UTF-8 for
// any input.
void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || IsSurrogate(c)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Owns one iconv descriptor and closes it on destruction. iconv_open signals failure with -1,
// which must not reach iconv or iconv_close, so callers check ok() first.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  bool ok = true;
  while (i < bytes.size()) {
    DecodeUtf8(bytes, i, ok);
    if (!ok) return false;
  }
  return true;
}

std::wstring Utf8ToWide(std::string_view utf8) {
  // One character per byte that does not continue a sequence: exact for valid text, so that
  // texts of several bytes a character are not held in two or three times the room they need.
  // Stray continuation bytes each decode to one more character, added at the end.
  size_t characters = 0;
  for (char b : utf8) characters += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  std::wstring out(characters, L'\0');
  size_t i = 0, n = 0;
  bool ok;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const wchar_t c = b < 0x80 ? (++i, static_cast<wchar_t>(b))
                               : static_cast<wchar_t>(DecodeUtf8(utf8, i, ok));
    // The count is a lower bound, so no unused zero remains at the end. For E5 90 x it is 2, but
    // the cut sequence decodes to two U+FFFD plus x, and the third character is appended.
    if (n < characters)
      out[n] = c;
    else
      out.push_back(c);
    ++n;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) AppendUtf8(out, static_cast<char32_t>(w));
  return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    auto c = static_cast<char32_t>(w);
    if (c > 0x10FFFF || IsSurrogate(c)) c = kReplacement;
    if (c >= 0x10000) {
      c -= 0x10000;
      // Ten bits go into each half: U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A high surrogate is joined only with a low one right after it; either kind standing alone
    // falls to the branch below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(c)) {
      c = kReplacement;
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

std::string WideToUtf16Le(std::wstring_view wide, bool withBom) {
  std::u16string u = WideToUtf16(wide);
  std::string out;
  out.reserve(u.size() * 2 + 2);
  if (withBom) out += "\xFF\xFE";
  for (char16_t c : u) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Skips a byte order mark if there is one. An odd byte at the end has no partner and is dropped.
std::wstring Utf16LeToWide(std::string_view bytes) {
  size_t start = 0;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    start = 2;
  std::u16string u;
  u.reserve((bytes.size() - start) / 2);
  for (size_t i = start; i + 1 < bytes.size(); i += 2)
    u += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return Utf16ToWide(u);
}

// Converts one character per iconv call, so one that the code page lacks costs exactly one
// fallback and leaves its neighbours alone. The fallback byte is appended as it is, without
// conversion.
std::optional<std::string> WideToCodePage(std::wstring_view wide, const char* codePage,
                                          char fallback) {
  Iconv cv(codePage, "UTF-32LE");
  if (!cv.ok()) return std::nullopt;
  std::string out;
  char buf[16];
  for (wchar_t w : wide) {
    char32_t c = static_cast<char32_t>(w);
    // The bytes are laid out by hand to match UTF-32LE, whatever the byte order of the machine.
    char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                  static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 24) & 0xFF)};
    char* inp = in;
    size_t inLeft = 4;
    char* outp = buf;
    size_t outLeft = sizeof buf;
    if (iconv(cv.get(), &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
      // Returns the converter to its initial state, so the failed character does not affect the
      // next.
      iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
      out += fallback;
    } else {
      out.append(buf, outp - buf);
    }
  }
  char* outp = buf;
  size_t outLeft = sizeof buf;
  // Lets a code page with shift states write the sequence that returns it to its initial state.
  iconv(cv.get(), nullptr, nullptr, &outp, &outLeft);
  out.append(buf, outp - buf);
  return out;
}

std::optional<std::wstring> CodePageToWide(std::string_view bytes, const char* codePage) {
  Iconv cv("UTF-32LE", codePage);
  if (!cv.ok()) return std::nullopt;
  std::wstring out;
  // The cast is there for iconv's parameter type; iconv moves the pointer but does not write to
  // the input.
  char* inp = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buf[256];
  while (inLeft > 0) {
    char* outp = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(cv.get(), &inp, &inLeft, &outp, &outLeft);
    // Output is taken over before the result is checked, because iconv may have converted good
    // characters ahead of the one that stopped it.
    for (char* p = buf; p + 3 < outp; p += 4) {
      char32_t c = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8) |
                   (static_cast<unsigned char>(p[2]) << 16) |
                   (static_cast<char32_t>(static_cast<unsigned char>(p[3])) << 24);
      out += static_cast<wchar_t>(c);
    }
    if (r == static_cast<size_t>(-1)) {
      // The buffer holds 64 characters; when it is full, the next round goes on from where inp now
      // stands.
      if (errno == E2BIG) continue;
      // An invalid or truncated sequence: one replacement character per bad byte.
      out += static_cast<wchar_t>(kReplacement);
      ++inp;
      --inLeft;
      iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

// Retries with a larger buffer until the text fits. Gives an empty string if the format cannot be
// converted or the text does not fit in the largest buffer.
std::wstring FormatW(const wchar_t* format, ...) {
  std::wstring buf(256, L'\0');
  for (;;) {
    va_list ap;
    // Each try uses up the argument list, so it is started afresh every time.
    va_start(ap, format);
    int n = std::vswprintf(buf.data(), buf.size(), format, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) {
      buf.resize(n);
      return buf;
    }
    // vswprintf reports a short buffer as a plain error without the needed length, so the size is
    // multiplied by 4 from 256. The last try is made with 2^26 characters.
    if (buf.size() > (1u << 24)) return {};
    buf.resize(buf.size() * 4);
  }
}

}  // namespace plat
