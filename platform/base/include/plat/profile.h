#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "plat/export.h"

namespace plat {

// The settings profile: sections of integer and string entries kept in a UTF-8 INI file.
// Every write is saved at once (temporary file renamed over the old one), as a registry would.
class PLAT_API Profile {
 public:
  Profile() = default;
  explicit Profile(std::filesystem::path file);

  // Reads the file if it exists; a missing file is an empty profile.
  bool Load(const std::filesystem::path& file);
  const std::filesystem::path& File() const { return file_; }

  int GetInt(const std::wstring& section, const std::wstring& entry, int defaultValue) const;
  std::wstring GetString(const std::wstring& section, const std::wstring& entry,
                         const std::wstring& defaultValue) const;
  bool WriteInt(const std::wstring& section, const std::wstring& entry, int value);
  bool WriteString(const std::wstring& section, const std::wstring& entry,
                   const std::wstring& value);
  bool Has(const std::wstring& section, const std::wstring& entry) const;
  bool Save() const;

 private:
  mutable std::mutex mutex_;
  std::filesystem::path file_;
  std::map<std::wstring, std::map<std::wstring, std::wstring>> sections_;
  bool SaveLocked() const;
};

// Where the application keeps the profile named `key`:
// $XDG_CONFIG_HOME/pallwick/<key>.ini (~/.config when unset), or $CARD_PROFILE_DIR/<key>.ini.
PLAT_API std::filesystem::path DefaultProfilePath(const std::wstring& key);

// The application's profile, shared by every module of the process.
PLAT_API Profile& AppProfile();
// Points the application's profile at a file and loads it.
PLAT_API bool OpenAppProfile(const std::filesystem::path& file);

}  // namespace plat
