// Zipbridge.so: the compression bridge that the exchange wizards load at run time. Four
// entry points over the archive library's operations; strings are wide, full paths. Entry names
// are written with '/', and archives with '\' in their names read as well. The bridge shows
// nothing: it runs on the wizards' worker threads, and an existing file is replaced without a
// question; errors answer 0.
#include <string>

#include "plat/textconv.h"
#include "zipops/operations.h"

#define ZIPBRIDGE_API extern "C" __attribute__((visibility("default")))

namespace {

std::string Path(const wchar_t* s) { return s ? plat::WideToUtf8(s) : std::string(); }

zipops::ZipOptions Options() {
  zipops::ZipOptions options;
  options.separator = '/';
  options.askOverwrite = false;
  options.quiet = true;
  return options;
}

}  // namespace

// Extracts the archive into the destination folder (made when missing). 1 done, 0 failed.
ZIPBRIDGE_API int _UnCompFile2Path(const wchar_t* archive, const wchar_t* destination) {
  return zipops::Guarded(
      [&] { return zipops::UnCompFile2Path(Path(archive), Path(destination), Options()); }, true);
}

// Archives the folder with everything below it, named from the folder's own name on.
// Non-zero when the archive was written.
ZIPBRIDGE_API int _CompressDir2File(const wchar_t* folder, const wchar_t* archive) {
  return zipops::Guarded(
      [&] { return zipops::CompressDir2File(Path(folder), Path(archive), Options()); }, true);
}

// Creates every level of a folder path. 1 done, 0 failed.
ZIPBRIDGE_API int _CreateMultiDir(const wchar_t* folder) {
  return zipops::Guarded([&] { return zipops::CreateMultiDir(Path(folder), Options()); }, true);
}

// Removes a folder with everything below it, following no links. Non-zero when removed.
ZIPBRIDGE_API int _DeleteDir(const wchar_t* folder) {
  return zipops::Guarded([&] { return zipops::DeleteDir(Path(folder)); }, true);
}
