#pragma once
// The backup and restore jobs of the exchange wizards, without windows: each runs on the
// exchange thread and talks to its wizard only through IJobWindow. Paths use '/'.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "carddb/exchange_params.h"

namespace plat {
class DynamicLibrary;
}

#define EXCHANGE_API __attribute__((visibility("default")))

namespace exchange {

// A text of the library: its language file first, then the process's string tables (the main
// program's, then the library's own); `builtIn` while none carries the id.
EXCHANGE_API std::wstring Text(unsigned id, const wchar_t* builtIn);

// Reads the library's language file: the string table that `languageXml` names for the module
// "qxcarddata" in the chosen language (a relative name is taken from the current folder). A
// missing file, entry or table leaves the library without one, silently. Text does this once
// with "language.xml" on its first call; a later call replaces what was read.
EXCHANGE_API void LoadLanguageStrings(const std::wstring& languageXml = L"language.xml");

// The archive file name the file pages accept, from what the user typed: a name without '/'
// goes into <dataFolder>/work; a name whose last dot isn't in the file name gets ".ncd"; any
// other extension (compared in lower case) is replaced by ".ncd". Empty stays empty.
EXCHANGE_API std::wstring CompleteArchiveName(const std::wstring& typed, const std::wstring& dataFolder);

// The run-time binding of the compression bridge Zipbridge.so, by absolute path from the
// program folder. Unbound, every entry is null and no job calls it.
class EXCHANGE_API CZipbridge {
 public:
  using PathPathFn = int (*)(const wchar_t*, const wchar_t*);
  using PathFn = int (*)(const wchar_t*);

  CZipbridge();
  ~CZipbridge();
  CZipbridge(const CZipbridge&) = delete;
  CZipbridge& operator=(const CZipbridge&) = delete;

  // Loads the bridge (freeing an earlier load first). Missing: "Can't load Zipbridge.so" with
  // caption 54043 through the reporter, and false.
  bool Bind();
  void Unbind();
  bool Bound() const { return compressDir2File && unCompFile2Path && deleteDir; }

  PathPathFn unCompFile2Path = nullptr;
  PathPathFn compressDir2File = nullptr;
  PathFn createMultiDir = nullptr;
  PathFn deleteDir = nullptr;

 private:
  std::unique_ptr<plat::DynamicLibrary> library_;
};

// What a job reaches of its wizard; every call may come from the exchange thread.
class IJobWindow {
 public:
  virtual ~IJobWindow() = default;
  virtual void SetRange(int32_t lower, int32_t upper) = 0;
  virtual void SetPos(int32_t pos) = 0;
  virtual void EnableCancel(bool enable) = 0;
  // The progress bar as the block hands it to the main program's callbacks.
  virtual ICardProgress* Progress() = 0;
};

struct JobResult {
  int result = 0;            // non-zero: success
  std::wstring finishText;   // for the finish page
};

// Backs the block's cards up into `archive` through Backup02 of the data folder. The folder is
// emptied first and removed at the end whatever happens; the archive is written to a temporary
// file beside the target and renamed over it only on success.
EXCHANGE_API JobResult RunBackupJob(CCardBackupParams& block, const std::wstring& archive,
                       const CZipbridge& bridge, IJobWindow& window);

// Restores the cards of `archive`. It is unpacked into a fresh temporary folder of the data
// folder; only its Backup02 is moved into the data folder (after the old one is deleted) and
// read, and is removed after. Image names must be plain file names.
EXCHANGE_API JobResult RunRestoreJob(CCardRestoreParams& block, const std::wstring& archive,
                        const CZipbridge& bridge, IJobWindow& window);

// A plain file name: not empty, no '/', '\\' or NUL, not "." or "..".
EXCHANGE_API bool IsPlainFileName(const std::wstring& name);

}  // namespace exchange
