#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plat/export.h"

namespace plat {

// A string table: numeric id -> text. The file form is UTF-8, one entry a line:
//   <id><TAB><text>
// with \n, \t and \\ escapes in the text; blank lines and lines starting with '#' are ignored.
class PLAT_API StringTable {
 public:
  bool LoadFile(const std::filesystem::path& file);
  bool LoadText(const std::string& utf8);
  void Set(unsigned id, std::wstring text);
  std::optional<std::wstring> Find(unsigned id) const;
  size_t Size() const { return entries_.size(); }

 private:
  std::map<unsigned, std::wstring> entries_;
};

// The process's string tables: an optional overlay (the language library) searched first, then
// the module tables in the order they were added.
class PLAT_API StringTables {
 public:
  static StringTables& Instance();
  void AddTable(const std::string& module, std::shared_ptr<const StringTable> table);
  void SetOverlay(std::shared_ptr<const StringTable> overlay);
  void Clear();
  std::optional<std::wstring> Find(unsigned id) const;
  // The text, or an empty string when no table has the id.
  std::wstring Load(unsigned id) const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const StringTable> overlay_;
  std::vector<std::pair<std::string, std::shared_ptr<const StringTable>>> tables_;
};

PLAT_API std::wstring LoadStr(unsigned id);

}  // namespace plat
