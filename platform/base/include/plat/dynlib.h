#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "plat/export.h"

namespace plat {

// A sibling library bound at run time from the program folder, by absolute path only.
class PLAT_API DynamicLibrary {
 public:
  // Loads <program folder>/<fileName>. When it can't be loaded and `report` is set, the
  // message "Can't found <fileName>" goes through the reporter. Returns null on failure.
  static std::unique_ptr<DynamicLibrary> Load(const std::wstring& fileName, bool report = true);
  // Loads an absolute path; no message.
  static std::unique_ptr<DynamicLibrary> LoadPath(const std::filesystem::path& path);

  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  void* Symbol(const char* name) const;
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  DynamicLibrary(void* handle, std::filesystem::path path);
  void* handle_;
  std::filesystem::path path_;
};

// The last dlopen/dlsym error text of this thread's calls, for logs.
PLAT_API std::string LastDynamicLibraryError();

}  // namespace plat
