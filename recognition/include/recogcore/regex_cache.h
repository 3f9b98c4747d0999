#pragma once
// Compiled regular expressions of the rule files. Each pattern is compiled once per flag set
// (wide characters, Perl syntax, a UTF-8 locale so that case-insensitive matching works beyond
// ASCII) and kept for the life of the process. Searches never match the whole text only, and
// Boost's run-time errors (too complex, stack exhausted) count as no match.
#include <functional>
#include <memory>
#include <string>

namespace recog {

enum class RegexCase { kSensitive, kInsensitive };

enum class SearchOutcome { kNotFound, kFound, kError };

class CompiledPattern;

// Where a failing pattern is reported, once per pattern and kind of failure. The default
// writes one line to standard error.
using PatternErrorSink = std::function<void(const std::wstring& pattern, const std::string& what)>;
void SetPatternErrorSink(PatternErrorSink sink);  // empty: back to the default

// One capture group of a search: its position and length in the text.
struct GroupSpan {
  int start = 0;
  int length = 0;
  bool matched = false;
};

class PatternRef {
 public:
  PatternRef() = default;
  // Compiles on first use; a pattern that does not compile gives an invalid reference (and
  // is reported).
  static PatternRef Get(const std::wstring& pattern, RegexCase mode);

  bool Valid() const;
  // Number of capture groups (the whole match not counted); 0 for an invalid pattern.
  int GroupCount() const;
  // Searches anywhere in the text.
  SearchOutcome Search(const std::wstring& text) const;
  // Searches and reports the span of capture group 1.
  SearchOutcome SearchGroup(const std::wstring& text, GroupSpan* group) const;
  // Replaces every match with the format (default format syntax). kError leaves *out alone.
  SearchOutcome Replace(const std::wstring& text, const std::wstring& format,
                        std::wstring* out) const;
  const std::wstring& Pattern() const;

 private:
  explicit PatternRef(std::shared_ptr<const CompiledPattern> p) : p_(std::move(p)) {}
  std::shared_ptr<const CompiledPattern> p_;
};

}  // namespace recog
