#include "web/html_code.h"

#include <string_view>

#include "web/web_util.h"

CHtmlCode::CHtmlCode(const std::wstring& contentType, const std::wstring& body)
    : contentType_(contentType) {
  ParseBody(body);
}

int CHtmlCode::ParseBody(const std::wstring& body) {
  if (body.empty()) return 0;
  if (contentType_.find(L"multipart") != std::wstring::npos) {
    ParseMultipart(body);
    encoding_ = kMultipart;
  } else {
    ParseUrlEncoded(body);
    encoding_ = kUrlEncoded;
  }
  return 1;
}

// name=value pairs joined by '&'. Splitting comes before decoding, so an escaped '&' or '='
// stays inside its name or value.
int CHtmlCode::ParseUrlEncoded(const std::wstring& body) {
  names.clear();
  values.clear();
  size_t pos = 0;
  for (;;) {
    size_t amp = body.find(L'&', pos);
    std::wstring pair = body.substr(pos, amp == std::wstring::npos ? std::wstring::npos : amp - pos);
    std::wstring name, value;
    size_t eq = pair.find(L'=');
    if (eq == std::wstring::npos) {
      if (!pair.empty()) value = pair.substr(1);
    } else {
      name = pair.substr(0, eq);
      value = pair.substr(eq + 1);
    }
    names.push_back(CWebUtil::UrlDecode(name));
    values.push_back(CWebUtil::UrlDecode(value));
    if (amp == std::wstring::npos) break;
    pos = amp + 1;
  }
  return 1;
}

// Parts separated by the boundary, each with its headers, a blank line and the value, which is
// followed by CR LF and the two dashes in front of the next boundary.
int CHtmlCode::ParseMultipart(const std::wstring& body) {
  static constexpr std::wstring_view kBoundaryKey = L"boundary=";
  static constexpr std::wstring_view kNameKey = L"name=\"";
  static constexpr std::wstring_view kHeaderEnd = L"\r\n\r\n";
  static constexpr size_t kValueTrailer = 4;  // CR LF "--"

  size_t key = contentType_.find(kBoundaryKey);
  if (key == std::wstring::npos) return 0;
  std::wstring boundary = contentType_.substr(key + kBoundaryKey.size());
  // Drop the line end that closes the header line, when the caller passed it along.
  while (!boundary.empty() && (boundary.back() == L'\r' || boundary.back() == L'\n'))
    boundary.pop_back();
  if (boundary.empty()) return 0;
  boundary_ = boundary;

  size_t first = body.find(boundary);
  if (first == std::wstring::npos) return 0;
  names.clear();
  values.clear();

  size_t pos = first + boundary.size();
  for (;;) {
    size_t next = body.find(boundary, pos);
    if (next == std::wstring::npos) break;
    std::wstring_view part(body.data() + pos, next - pos);
    pos = next + boundary.size();

    // The name parameter itself, not the end of another one such as filename="...".
    size_t nameKey = part.find(kNameKey);
    const auto inParameterName = [](wchar_t c) {
      return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
             c == L'-' || c == L'_' || c == L'*';
    };
    while (nameKey != std::wstring_view::npos && nameKey > 0 && inParameterName(part[nameKey - 1]))
      nameKey = part.find(kNameKey, nameKey + 1);
    if (nameKey == std::wstring_view::npos) break;
    size_t nameStart = nameKey + kNameKey.size();
    size_t nameEnd = part.find(L'"', nameStart);
    if (nameEnd == std::wstring_view::npos) break;
    // The value starts after the blank line that ends the part's headers, however many there are.
    size_t headerEnd = part.find(kHeaderEnd, nameEnd);
    if (headerEnd == std::wstring_view::npos) break;
    size_t valueStart = headerEnd + kHeaderEnd.size();
    size_t valueEnd = part.size() >= kValueTrailer ? part.size() - kValueTrailer : 0;

    names.emplace_back(part.substr(nameStart, nameEnd - nameStart));
    values.emplace_back(valueStart < valueEnd ? part.substr(valueStart, valueEnd - valueStart)
                                              : std::wstring_view());
  }
  return 1;
}

std::wstring CHtmlCode::BuildBody() const {
  std::wstring body;
  auto valueAt = [this](size_t i) { return i < values.size() ? values[i] : std::wstring(); };
  if (encoding_ == kUrlEncoded) {
    for (size_t i = 0; i < names.size(); ++i)
      body += names[i] + L"=" + CWebUtil::UrlEncode(valueAt(i)) + L"&";
    if (!body.empty()) body.pop_back();
    return body;
  }
  if (boundary_.empty() || names.empty()) return body;
  for (size_t i = 0; i < names.size(); ++i) {
    body += L"--" + boundary_ + L"\r\n";
    body += L"Content-Disposition: form-data; name=\"" + names[i] + L"\"\r\n\r\n";
    body += valueAt(i) + L"\r\n";
  }
  body += L"--" + boundary_ + L"--\r\n";
  return body;
}
