/*
 * Keeps settings in memory as sections of text entries, backed by a UTF-8 file in INI form. Load
 * parses the file into sections_, the getters answer from that map without touching the disk, and
 * a write changes the map and then rewrites the whole file through SaveLocked. SaveLocked takes no
 * lock itself, so its caller must already hold mutex_. Comment lines and lines without an equals
 * sign are dropped by Load, so the next save removes them from the file.
 */
#include "plat/profile.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "plat/textconv.h"

namespace plat {
namespace {

std::wstring Trim(const std::wstring& s) {
  size_t b = s.find_first_not_of(L" \t\r");
  if (b == std::wstring::npos) return {};
  size_t e = s.find_last_not_of(L" \t\r");
  return s.substr(b, e - b + 1);
}

// Values are stored with \n, \r and \\ escaped so that every entry stays on one line.
std::wstring Escape(const std::wstring& v) {
  std::wstring out;
  for (wchar_t c : v) {
    if (c == L'\\') out += L"\\\\";
    else if (c == L'\n') out += L"\\n";
    else if (c == L'\r') out += L"\\r";
    else out += c;
  }
  return out;
}

// Reverses Escape. An unknown escape yields the character after the backslash, and a lone
// backslash at the very end is kept as it is.
std::wstring Unescape(const std::wstring& v) {
  std::wstring out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == L'\\' && i + 1 < v.size()) {
      wchar_t n = v[++i];
      out += n == L'n' ? L'\n' : n == L'r' ? L'\r' : n;
    } else {
      out += v[i];
    }
  }
  return out;
}

}  // namespace

Profile::Profile(std::filesystem::path file) { Load(file); }

bool Profile::Load(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  file_ = file;
  sections_.clear();
  std::ifstream in(file, std::ios::binary);
  // A file that does not exist counts as success with an empty profile; one that exists but cannot
  // be opened returns false.
  if (!in) return !std::filesystem::exists(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::wstring text = Utf8ToWide(ss.str());
  std::wstring section;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find(L'\n', pos);
    std::wstring line = Trim(text.substr(pos, nl == std::wstring::npos ? nl : nl - pos));
    // Without a final newline, pos moves to one past the size, which ends the loop after this last
    // line.
    pos = nl == std::wstring::npos ? text.size() + 1 : nl + 1;
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line.front() == L'[' && line.back() == L']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    // Trimming comes before unescaping, so a newline or carriage return escaped at the end of a
    // value survives. A repeated entry keeps its last value, and entries ahead of any header go
    // under the empty section name.
    sections_[section][Trim(line.substr(0, eq))] = Unescape(Trim(line.substr(eq + 1)));
  }
  return true;
}

int Profile::GetInt(const std::wstring& section, const std::wstring& entry,
                    int defaultValue) const {
  std::lock_guard lock(mutex_);
  auto s = sections_.find(section);
  if (s == sections_.end()) return defaultValue;
  auto e = s->second.find(entry);
  if (e == s->second.end()) return defaultValue;
  try {
    size_t used = 0;
    // stoll throws when the text does not start with a number or exceeds long long, and the catch
    // turns both into the default.
    long long v = std::stoll(e->second, &used, 10);
    return static_cast<int>(v);
  } catch (...) {
    return defaultValue;
  }
}

std::wstring Profile::GetString(const std::wstring& section, const std::wstring& entry,
                                const std::wstring& defaultValue) const {
  std::lock_guard lock(mutex_);
  auto s = sections_.find(section);
  if (s == sections_.end()) return defaultValue;
  auto e = s->second.find(entry);
  return e == s->second.end() ? defaultValue : e->second;
}

bool Profile::Has(const std::wstring& section, const std::wstring& entry) const {
  std::lock_guard lock(mutex_);
  auto s = sections_.find(section);
  return s != sections_.end() && s->second.count(entry) > 0;
}

bool Profile::WriteInt(const std::wstring& section, const std::wstring& entry, int value) {
  return WriteString(section, entry, std::to_wstring(value));
}

bool Profile::WriteString(const std::wstring& section, const std::wstring& entry,
                          const std::wstring& value) {
  std::lock_guard lock(mutex_);
  // The new value stays in memory even when the save below fails and false is returned.
  sections_[section][entry] = value;
  return SaveLocked();
}

bool Profile::Save() const {
  std::lock_guard lock(mutex_);
  return SaveLocked();
}

bool Profile::SaveLocked() const {
  if (file_.empty()) return true;  // an in-memory profile
  std::wstring text;
  for (const auto& [name, entries] : sections_) {
    text += L"[" + name + L"]\n";
    for (const auto& [key, value] : entries) text += key + L"=" + Escape(value) + L"\n";
    text += L"\n";
  }
  std::error_code ec;
  // An error here is not checked, because opening the temporary file then fails and reports it.
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  auto tmp = file_;
  // The process id keeps two processes from writing the same temporary file: profile.ini becomes
  // profile.ini.tmp4711 for process 4711.
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::string bytes = WideToUtf8(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  // The temporary file is closed by now and lies in the target's own folder, so the rename
  // replaces the old file in one step and a reader never meets a half-written one.
  std::filesystem::rename(tmp, file_, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

// The first variable that is set and not empty decides the folder; /tmp stands in when HOME is
// missing too.
std::filesystem::path DefaultProfilePath(const std::wstring& key) {
  std::filesystem::path name = WideToUtf8(key) + ".ini";
  if (const char* dir = std::getenv("CARD_PROFILE_DIR"); dir && *dir)
    return std::filesystem::path(dir) / name;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "pallwick" / name;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".config" / "pallwick" / name;
}

Profile& AppProfile() {
  static Profile profile;
  return profile;
}

bool OpenAppProfile(const std::filesystem::path& file) { return AppProfile().Load(file); }

}  // namespace plat
