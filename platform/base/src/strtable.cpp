/*
 * Looks up user-visible texts by number. A StringTable is filled from lines of the form number,
 * tab, text, and StringTables searches an optional overlay first and then the registered tables in
 * order. The lock in StringTables covers the list and the overlay pointer but not the tables'
 * contents, so a table should no longer change once it is registered.
 */
#include "plat/strtable.h"

#include <fstream>
#include <sstream>

#include "plat/textconv.h"

namespace plat {

bool StringTable::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadText(ss.str());
}

// A malformed line makes the result false but does not stop the load: the good lines before and
// after it are still stored, over any earlier text with the same number.
bool StringTable::LoadText(const std::string& utf8) {
  std::string_view text(utf8);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool ok = true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    // Drops the carriage return of a CRLF line end; other white space in the text is kept.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) {
      ok = false;
      continue;
    }
    unsigned id = 0;
    bool digits = true;
    for (char c : line.substr(0, tab)) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      // For "101" the number grows from 1 to 10 to 101.
      id = id * 10 + static_cast<unsigned>(c - '0');
    }
    if (!digits) {
      ok = false;
      continue;
    }
    std::wstring raw = Utf8ToWide(line.substr(tab + 1));
    std::wstring value;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == L'\\' && i + 1 < raw.size()) {
        wchar_t n = raw[++i];
        value += n == L'n' ? L'\n' : n == L't' ? L'\t' : n == L'r' ? L'\r' : n;
      } else {
        value += raw[i];
      }
    }
    entries_[id] = std::move(value);
  }
  return ok;
}

void StringTable::Set(unsigned id, std::wstring text) { entries_[id] = std::move(text); }

std::optional<std::wstring> StringTable::Find(unsigned id) const {
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

StringTables& StringTables::Instance() {
  static StringTables tables;
  return tables;
}

// The table must not be null, since Find calls it unchecked. Tables added earlier win when a
// number occurs twice.
void StringTables::AddTable(const std::string& module, std::shared_ptr<const StringTable> table) {
  std::lock_guard lock(mutex_);
  tables_.emplace_back(module, std::move(table));
}

// A null overlay switches the overlay off.
void StringTables::SetOverlay(std::shared_ptr<const StringTable> overlay) {
  std::lock_guard lock(mutex_);
  overlay_ = std::move(overlay);
}

void StringTables::Clear() {
  std::lock_guard lock(mutex_);
  overlay_.reset();
  tables_.clear();
}

std::optional<std::wstring> StringTables::Find(unsigned id) const {
  std::lock_guard lock(mutex_);
  if (overlay_)
    if (auto t = overlay_->Find(id)) return t;
  for (const auto& [module, table] : tables_)
    if (auto t = table->Find(id)) return t;
  return std::nullopt;
}

// A missing number gives an empty string here; use Find to tell it from a text that is really
// empty.
std::wstring StringTables::Load(unsigned id) const { return Find(id).value_or(std::wstring()); }

std::wstring LoadStr(unsigned id) { return StringTables::Instance().Load(id); }

}  // namespace plat
