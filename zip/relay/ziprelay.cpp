// Ziprelay.so: the archive library's exported operations (contracts in ziprelay/ziprelay.h), a
// thin shell over zipops.
#include "ziprelay/ziprelay.h"

#include <string>

#include "wx_ui.h"
#include "zipops/operations.h"

// C linkage keeps the exported names unmangled, as the header declares them, and default
// visibility exports them even when the build hides symbols.
#define ZIPRELAY_API extern "C" __attribute__((visibility("default")))

namespace {

// Constructing a std::string from a null pointer is undefined, so null becomes the empty string
// here.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

zipops::ZipOptions Options() {
  // The options hold only a raw pointer to the dialogs, so the object is static and outlives each
  // returned copy. The other options keep their defaults: backslash separators, the overwrite
  // question and visible messages.
  static zipops::WxZipUi ui;
  zipops::ZipOptions options;
  options.ui = &ui;
  return options;
}

// Archive errors, file errors and an exhausted heap are reported and become 0 here, so they do not
// cross the C boundary as exceptions.
int Run(const std::function<int()>& work) { return zipops::Guarded(work, false); }

}  // namespace

ZIPRELAY_API int CompressFile(zip::CZipStore* store, const char* path) {
  // Checked before the store is dereferenced; this 0 comes without a message.
  if (!store) return 0;
  return Run([&] { return zipops::CompressFile(*store, Text(path), Options()); });
}

ZIPRELAY_API int CompressDir(zip::CZipStore* store, const char* path) {
  if (!store) return 0;
  return Run([&] { return zipops::CompressDir(*store, Text(path), Options()); });
}

ZIPRELAY_API int CreateMultiDir(const char* path) {
  return Run([&] { return zipops::CreateMultiDir(Text(path), Options()); });
}

ZIPRELAY_API int UnCompFile(const char* archive) {
  return Run([&] { return zipops::UnCompFile(Text(archive), Options()); });
}

ZIPRELAY_API int OnCompressFiles(const char* path) {
  return Run([&] { return zipops::OnCompressFiles(Text(path), Options()); });
}

ZIPRELAY_API void OnCompressDir(const char* path) {
  // Guarded needs an int, so the lambda returns 1 and the result is dropped. The caller learns of
  // a failure only through the reported message.
  Run([&] {
    zipops::OnCompressDir(Text(path), Options());
    return 1;
  });
}

ZIPRELAY_API void OnUncompFile(const char* archive) {
  Run([&] {
    zipops::OnUncompFile(Text(archive), Options());
    return 1;
  });
}

ZIPRELAY_API void OnCompressFilesDlg() {
  Run([&] {
    zipops::OnCompressFilesDlg(Options());
    return 1;
  });
}

ZIPRELAY_API void OnCompressDirDlg() {
  Run([&] {
    zipops::OnCompressDirDlg(Options());
    return 1;
  });
}

ZIPRELAY_API void OnUncompFileDlg() {
  Run([&] {
    zipops::OnUncompFileDlg(Options());
    return 1;
  });
}

ZIPRELAY_API int CompressSingleFile(const char* file, const char* archive) {
  return Run([&] { return zipops::CompressSingleFile(Text(file), Text(archive), Options()); });
}

ZIPRELAY_API int UnCompFile2Path(const char* archive, const char* destination) {
  return Run([&] { return zipops::UnCompFile2Path(Text(archive), Text(destination), Options()); });
}

ZIPRELAY_API int CompressDir2File(const char* folder, const char* archive) {
  return Run([&] { return zipops::CompressDir2File(Text(folder), Text(archive), Options()); });
}

ZIPRELAY_API int DeleteDir(const char* path) {
  // DeleteDir takes no options; a refused path gives 0 just as a failed removal does.
  return Run([&] { return zipops::DeleteDir(Text(path)); });
}

ZIPRELAY_API int CopyDirectory(const char* source, const char* destination,
                               void (*progress)(void* context), void* context, int recursive) {
  return Run([&] {
    std::function<void()> step;
    // The step stays empty when no callback is given. Capturing by reference is enough because the
    // copy finishes before this function returns.
    if (progress) step = [&] { progress(context); };
    return zipops::CopyDirectory(Text(source), Text(destination), step, recursive != 0);
  });
}
