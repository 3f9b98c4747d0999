#pragma once
// Compress and extract operations over the archive classes: files and folders into archives,
// archives into folders, folder trees created, deleted and copied, and the dialog-driven forms.
//
// Paths are UTF-8. No operation changes the process's current folder: a relative path resolves
// against the folder the operation works in (the archive's folder, the destination, the source's
// parent), as stated at each function. Archive and file errors are raised (zip::CZipException,
// zip::ZipFileError, std::bad_alloc); `Guarded` turns them into a message and a result of 0.
// User messages and questions go through the platform reporter unless the options say quiet.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ziparchive/zip_store.h"

namespace zipops {

// The dialogs and the wait cursor, replaceable for tests.
class ZipUi {
 public:
  virtual ~ZipUi() = default;
  // The open-file dialog: the chosen files (full paths), none on Cancel.
  virtual std::vector<std::string> ChooseFiles(const std::wstring& filter, bool multiple) = 0;
  // The folder dialog with an instruction text: the chosen folder, none on Cancel.
  virtual std::optional<std::string> ChooseFolder(const std::wstring& title) = 0;
  // Shows the wait cursor while the returned object lives (may be null).
  virtual std::shared_ptr<void> Busy() { return nullptr; }
};

struct ZipOptions {
  char separator = '\\';      // between the parts of the entry names written
  bool askOverwrite = true;   // false: an existing file is replaced without a question
  bool quiet = false;         // true: no message is shown, questions take their default
  ZipUi* ui = nullptr;        // the wait cursor (and the dialogs of the *Dlg operations)
};

// Entry names as a folder tree sees them: the raw name decoded (the UTF-8 flag or valid UTF-8
// as is, else CP936) and every '\' turned into '/'.
std::string DecodeEntryName(const std::string& raw, uint32_t flag);

// Adds one file under the entry name `path` (its '/' written as the separator), read in pieces.
// When it cannot be opened the user may retry; 0 when the user gives up, 1 when added.
int CompressFile(zip::CZipStore& store, const std::string& path, const ZipOptions& options);
// Adds a folder tree under names beginning with `path`. A folder without files of its own gets
// an empty entry (folder attribute) after its sub-folders'. Links and special files are left out.
// 0 for an empty path, else 1.
int CompressDir(zip::CZipStore& store, const std::string& path, const ZipOptions& options);
// Creates every level of `path`; 0 (with a message) when one cannot be created.
int CreateMultiDir(const std::string& path, const ZipOptions& options);

// Extracts into the archive's own folder, creating no folders. 1 done (also for an archive
// without entries), 0 when the user cancelled at the overwrite question.
int UnCompFile(const std::string& archive, const ZipOptions& options);
// Extracts into `destination` (created when missing), creating the entries' folders. A relative
// archive path resolves against the destination. 1 done, 0 cancelled or the destination cannot
// be made.
int UnCompFile2Path(const std::string& archive, const std::string& destination,
                    const ZipOptions& options);

// Compresses one file into `archive` (relative: against the file's folder) under its base name;
// an existing archive is replaced. 0 when the file does not exist (no archive is left) or the
// user cancelled.
int CompressSingleFile(const std::string& file, const std::string& archive,
                       const ZipOptions& options);
// Compresses a folder tree into `archive` (relative: against the folder's parent), entries
// named from the folder's own name on. A path ending in a separator has no name and gives an
// archive without entries. 1; 0 (with a message) when the current folder is needed and cannot
// be read.
int CompressDir2File(const std::string& folder, const std::string& archive,
                     const ZipOptions& options);

// Removes a folder tree without following links. 0 for paths of two characters or fewer, paths
// resolving to "/", and when the folder could not be removed.
int DeleteDir(const std::string& path);
// Copies the files of a folder (and, when `recursive`, its sub-folders) into `destination`,
// replacing files there; links and special files are not copied. `step` is called after each
// file. 1.
int CopyDirectory(const std::string& source, const std::string& destination,
                  const std::function<void()>& step, bool recursive);

// The archive beside a file, named after it: <name up to its first '.'>.zip (the whole name when
// that part is empty). Returns CompressFile's result.
int OnCompressFiles(const std::string& file, const ZipOptions& options);
// The archive <folder>.zip beside the folder.
void OnCompressDir(const std::string& folder, const ZipOptions& options);
// UnCompFile, then "UnCompressed OK" or "解压失败！" (an archive error is reported first).
void OnUncompFile(const std::string& archive, const ZipOptions& options);
// The dialog forms; each uses options.ui and does nothing on Cancel.
void OnCompressFilesDlg(const ZipOptions& options);
void OnCompressDirDlg(const ZipOptions& options);
void OnUncompFileDlg(const ZipOptions& options);

// Runs `work`; an archive error, a file error or an exhausted heap is reported (unless quiet)
// and gives 0.
int Guarded(const std::function<int()>& work, bool quiet);
// The message for the exception being handled.
std::wstring DescribeCurrentException();

}  // namespace zipops
