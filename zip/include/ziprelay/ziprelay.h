#pragma once
// The exported functions of Ziprelay.so. Strings are UTF-8 paths (null counts as empty); a
// CZipStore travels as an opaque pointer to an archive open for writing. No function changes the
// current folder: relative paths resolve against the folder each one works in, as stated. An
// archive or file error is reported through the platform reporter ("ZIP archive <path>: error
// <cause>", or the file and its system error) and the function answers 0. Entry names are written
// with backslashes (the UTF-8 flag for non-ASCII names); on reading, '\' and '/' both separate.
#ifdef __cplusplus
namespace zip {
class CZipStore;
}
typedef zip::CZipStore ZipRelayStore;
extern "C" {
#else
typedef struct ZipRelayStore ZipRelayStore;
#endif

// Adds a file under its path as given (relative to the caller's folder). The user may retry a
// file that cannot be opened. 1 added, 0 the user gave up.
int CompressFile(ZipRelayStore* store, const char* path);
// Adds a folder tree under names beginning with the path as given; a folder without files of its
// own gets an empty entry with the folder attribute after its sub-folders'. 1; 0 for an empty path.
int CompressDir(ZipRelayStore* store, const char* path);
// Creates every level of a folder path; 0 (after "创建目录 <path> 失败！") when one cannot be made.
int CreateMultiDir(const char* path);
// Extracts into the archive's own folder, making no folders. 1 done; 0 cancelled at the
// overwrite question, or an archive error.
int UnCompFile(const char* archive);
// Compresses a file into <its name up to the first '.'>.zip beside it. CompressFile's result.
int OnCompressFiles(const char* path);
// Compresses a folder into <folder>.zip beside it.
void OnCompressDir(const char* path);
// UnCompFile, then "UnCompressed OK" or "解压失败！".
void OnUncompFile(const char* archive);
// The dialog forms (a file chooser, a folder chooser, an archive chooser), then "Compressed OK"
// or the extraction's message. They need the program's wx application and its main thread.
void OnCompressFilesDlg(void);
void OnCompressDirDlg(void);
void OnUncompFileDlg(void);
// Compresses one file under its base name into the archive (relative: beside the file); an
// existing archive is replaced. 0 when the file does not exist (no archive is left).
int CompressSingleFile(const char* file, const char* archive);
// Extracts into the destination folder (made when missing), creating the entries' folders; a
// relative archive path resolves against the destination. Names that could leave the
// destination, links and encrypted entries never land; a file is written under a temporary
// name and renamed once its CRC-32 checks. 1 done; 0 cancelled or an archive error.
int UnCompFile2Path(const char* archive, const char* destination);
// Compresses a folder tree into the archive (relative: beside the folder), names beginning with
// the folder's own name. A path ending in '/' gives an archive without entries. 1; 0 on an
// archive error (the incomplete archive is deleted).
int CompressDir2File(const char* folder, const char* archive);
// Removes a folder tree without following links; refuses paths of two characters or fewer and
// paths resolving to "/". Non-zero when removed.
int DeleteDir(const char* path);
// Copies a folder's files (and, when recursive, its sub-folders) into the destination, replacing
// files there and following no links; `progress` (may be null) is called with `context` after
// each file. 1.
int CopyDirectory(const char* source, const char* destination, void (*progress)(void* context),
                  void* context, int recursive);

#ifdef __cplusplus
}
#endif
