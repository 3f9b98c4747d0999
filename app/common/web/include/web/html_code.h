#pragma once
#include <string>
#include <vector>

// A posted HTML form body split into parallel lists of field names and values, in either of the
// encodings a browser posts (application/x-www-form-urlencoded, multipart/form-data), and a
// body rebuilt from such lists.
class CHtmlCode {
 public:
  enum Encoding { kNone = 0, kUrlEncoded = 1, kMultipart = 2 };

  CHtmlCode() = default;
  // Keeps the content type and parses the body at once.
  CHtmlCode(const std::wstring& contentType, const std::wstring& body);
  virtual ~CHtmlCode() = default;

  // An empty body returns 0 and changes nothing. Otherwise the multipart parser runs when the
  // content type contains "multipart" (encoding 2), else the urlencoded parser (encoding 1);
  // returns 1 whatever the parser found.
  int ParseBody(const std::wstring& body);
  // A body from the lists: urlencoded when the encoding is 1, multipart otherwise.
  std::wstring BuildBody() const;

  int GetEncoding() const { return encoding_; }
  void SetEncoding(int encoding) { encoding_ = encoding; }
  const std::wstring& ContentType() const { return contentType_; }
  // The multipart boundary, taken from the content type by the multipart parser.
  const std::wstring& Boundary() const { return boundary_; }
  void SetBoundary(std::wstring boundary) { boundary_ = std::move(boundary); }

  // Field names in the order of the body, and their values.
  std::vector<std::wstring> names;
  std::vector<std::wstring> values;

 private:
  int ParseUrlEncoded(const std::wstring& body);
  int ParseMultipart(const std::wstring& body);

  int encoding_ = kNone;
  std::wstring contentType_;
  std::wstring boundary_;
};
