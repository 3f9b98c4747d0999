/*
 * Compiles rule patterns and keeps them for the life of the process, one entry for each pattern
 * and case mode. PatternRef::Get finds or builds an entry, and the search methods run it, turning
 * exceptions into kError. Report passes each distinct error on once, to the sink if one is set and
 * otherwise to the error stream. One mutex guards the cache, the sink and the set of reported
 * errors; it is not recursive, so Report must not be called while it is held.
 */
#include "recogcore/regex_cache.h"

#include <boost/regex.hpp>
#include <iostream>
#include <locale>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "plat/textconv.h"

namespace recog {

class CompiledPattern {
 public:
  std::wstring pattern;
  bool valid = false;
  boost::wregex re;
};

namespace {

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}

PatternErrorSink& Sink() {
  static PatternErrorSink sink;
  return sink;
}

// C.UTF-8 exists on every Debian system; the others are tried for other systems.
const std::locale& RegexLocale() {
  static const std::locale loc = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      try {
        return std::locale(name);
      } catch (const std::exception&) {
      }
    }
    return std::locale::classic();
  }();
  return loc;
}

void Report(const std::wstring& pattern, const std::string& what) {
  static std::set<std::pair<std::wstring, std::string>> reported;
  PatternErrorSink sink;
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    // A repeat of the same pattern and message ends here; the same pattern with another message
    // still gets through.
    if (!reported.insert({pattern, what}).second) return;
    // The sink is copied under the lock and called after its release, so it may itself use this
    // cache without a deadlock.
    sink = Sink();
  }
  if (sink) {
    sink(pattern, what);
  } else {
    std::cerr << "rule pattern \"" << plat::WideToUtf8(pattern) << "\": " << what << "\n";
  }
}

// Run-time errors: the pattern is too complex for the text, or the matcher ran out of stack.
std::string RunError(const std::exception& e) { return std::string("search failed: ") + e.what(); }

}  // namespace

void SetPatternErrorSink(PatternErrorSink sink) {
  std::lock_guard<std::mutex> lock(CacheMutex());
  Sink() = std::move(sink);
}

PatternRef PatternRef::Get(const std::wstring& pattern, RegexCase mode) {
  static std::map<std::pair<std::wstring, int>, std::shared_ptr<const CompiledPattern>> cache;
  // The case mode is compiled into the expression, so one pattern can need two entries.
  const auto key = std::make_pair(pattern, mode == RegexCase::kInsensitive ? 1 : 0);
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    auto it = cache.find(key);
    if (it != cache.end()) return PatternRef(it->second);
  }
  auto p = std::make_shared<CompiledPattern>();
  p->pattern = pattern;
  std::string error;
  try {
    // The locale must be set before assign, because imbue discards an expression that is already
    // compiled.
    p->re.imbue(RegexLocale());
    boost::regex_constants::syntax_option_type flags = boost::regex_constants::perl;
    if (mode == RegexCase::kInsensitive) flags |= boost::regex_constants::icase;
    p->re.assign(pattern, flags);
    p->valid = true;
  } catch (const std::exception& e) {
    error = std::string("does not compile: ") + e.what();
  }
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    // Compiling runs outside the lock, so two threads may build the same pattern; emplace keeps
    // the first, and the other caller uses its own equal copy. Failed patterns are stored too and
    // are not compiled again.
    cache.emplace(key, p);
  }
  if (!p->valid) Report(pattern, error);
  return PatternRef(p);
}

bool PatternRef::Valid() const { return p_ && p_->valid; }

int PatternRef::GroupCount() const {
  return Valid() ? static_cast<int>(p_->re.mark_count()) : 0;
}

const std::wstring& PatternRef::Pattern() const {
  static const std::wstring empty;
  return p_ ? p_->pattern : empty;
}

SearchOutcome PatternRef::Search(const std::wstring& text) const {
  if (!Valid()) return SearchOutcome::kError;
  try {
    return boost::regex_search(text, p_->re) ? SearchOutcome::kFound : SearchOutcome::kNotFound;
  } catch (const std::exception& e) {
    Report(p_->pattern, RunError(e));
    return SearchOutcome::kError;
  }
}

SearchOutcome PatternRef::SearchGroup(const std::wstring& text, GroupSpan* group) const {
  if (!Valid()) return SearchOutcome::kError;
  try {
    boost::wsmatch m;
    if (!boost::regex_search(text, m, p_->re)) return SearchOutcome::kNotFound;
    if (group) {
      *group = GroupSpan{};
      // Only the first group is reported. For "Tel:(\d+)" on "Tel:123" it starts at 4 with length
      // 3. When it took no part in the match, the outcome is still kFound, with matched false.
      if (m.size() > 1 && m[1].matched) {
        group->matched = true;
        group->start = static_cast<int>(m.position(1));
        group->length = static_cast<int>(m.length(1));
      }
    }
    return SearchOutcome::kFound;
  } catch (const std::exception& e) {
    Report(p_->pattern, RunError(e));
    return SearchOutcome::kError;
  }
}

SearchOutcome PatternRef::Replace(const std::wstring& text, const std::wstring& format,
                                  std::wstring* out) const {
  if (!Valid()) return SearchOutcome::kError;
  try {
    // Replacing alone would return the text unchanged and not tell whether anything matched. On
    // kNotFound and kError, out is left untouched.
    if (!boost::regex_search(text, p_->re)) return SearchOutcome::kNotFound;
    *out = boost::regex_replace(text, p_->re, format, boost::format_default);
    return SearchOutcome::kFound;
  } catch (const std::exception& e) {
    Report(p_->pattern, RunError(e));
    return SearchOutcome::kError;
  }
}

}  // namespace recog
