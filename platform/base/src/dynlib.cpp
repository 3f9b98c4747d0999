/*
 * Opens shared libraries with dlopen and wraps each handle in an object that closes it when
 * destroyed. Load turns a bare name into a program folder path and passes it to LoadPath. Failures
 * in LoadPath and Symbol leave their text in a per-thread string; success does not clear it, so
 * read it only after a failure.
 */
#include "plat/dynlib.h"

#include <dlfcn.h>

#include "plat/progdir.h"
#include "plat/reporter.h"
#include "plat/textconv.h"

namespace plat {
namespace {
thread_local std::string t_lastError;
}

std::string LastDynamicLibraryError() { return t_lastError; }

DynamicLibrary::DynamicLibrary(void* handle, std::filesystem::path path)
    : handle_(handle), path_(std::move(path)) {}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) dlclose(handle_);
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::LoadPath(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    t_lastError = "not an absolute path: " + path.string();
    return nullptr;
  }
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    t_lastError = e ? e : "dlopen failed";
    return nullptr;
  }
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(h, path));
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::wstring& fileName, bool report) {
  // Only a bare file name is accepted: the library must come from the program folder.
  std::filesystem::path name(WideToUtf8(fileName));
  std::unique_ptr<DynamicLibrary> lib;
  // A name such as "sub/a.so" differs from its filename() "a.so" and is refused before dlopen.
  if (!fileName.empty() && name.filename() == name) lib = LoadPath(ProgramFile(name));
  if (!lib && report) ShowMessage(FormatW(L"Can't found %ls", fileName.c_str()));
  return lib;
}

void* DynamicLibrary::Symbol(const char* name) const {
  // Clears any older error, so the text read after dlsym belongs to this lookup.
  dlerror();
  void* p = dlsym(handle_, name);
  if (!p) {
    const char* e = dlerror();
    t_lastError = e ? e : std::string("no symbol ") + name;
  }
  return p;
}

}  // namespace plat
