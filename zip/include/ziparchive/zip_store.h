#pragma once
// The ZIP archive classes: CZipStore writes a new single-volume archive entry by entry,
// CUnzipStore walks an existing one and delivers entry data. Entries are raw-deflated through
// zlib; the reader also takes stored entries. Errors are raised as CZipException (archive
// faults, cause codes below) or ZipFileError (the archive file itself cannot be opened, read or
// written); std::bad_alloc passes through.
//
// Every offset, size and length read from an archive is checked against the archive file before
// it is used (cause 11). The reader never delivers more than an entry's declared size and
// refuses encrypted entries. The writer refuses what the format cannot describe: a 65536th
// entry, an entry or an offset of 4 GiB or more (cause 10).
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zip {

// Causes of a CZipException.
enum ZipCause : int {
  kCauseGeneric = 1,
  kCauseStreamEnd = 2,
  kCauseNeedDictionary = 3,
  kCauseFile = 4,
  kCauseStream = 5,
  kCauseData = 6,        // corrupt compressed data, or more data than declared
  kCauseMemory = 7,
  kCauseBuffer = 8,      // no progress possible: the compressed data ends early
  kCauseVersion = 9,
  kCauseParameter = 10,  // bad parameter, wrong call order, or beyond the format's limits
  kCauseFormat = 11,     // not a ZIP archive, an inconsistent or unsupported header
  kCauseCrc = 12,
};

// Raising codes: zlib's results, and these three of the archive classes.
constexpr int kErrParameter = -102;
constexpr int kErrFormat = -103;
constexpr int kErrCrc = -105;

// Maps a raising code onto its cause.
int CauseOfCode(int code);

class CZipException : public std::exception {
 public:
  CZipException(int cause, std::string path, bool writing);
  int Cause() const { return cause_; }
  const std::string& Path() const { return path_; }  // the archive's full path; may be empty
  bool Writing() const { return writing_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int cause_;
  std::string path_;
  bool writing_;
  std::string text_;
};

// The archive file (or a file being compressed or extracted) cannot be opened, read or written.
class ZipFileError : public std::runtime_error {
 public:
  ZipFileError(std::string path, int error);
  const std::string& Path() const { return path_; }
  int Error() const { return error_; }  // errno; 0 for a short read

 private:
  std::string path_;
  int error_;
};

// A broken-down local date and time.
struct ZipDateTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  static ZipDateTime Now();
  static ZipDateTime FromTime(time_t t);  // local time
};

// DOS date (high half) and time (low half) of a local date-time; dates before 1980 become
// 1980-01-01 00:00:00, dates after 2107 the format's last second.
uint32_t DosDateTime(const ZipDateTime& dt);
// The local date-time of a DOS value; false when the value is no valid date.
bool FromDosDateTime(uint32_t dos, ZipDateTime* dt);

// What the writer is told about an entry.
struct ZipFileInfo {
  ZipDateTime modified = ZipDateTime::Now();
  uint32_t dosDate = 0;  // 0: computed from `modified`
  uint32_t internalAttributes = 0;
  uint32_t externalAttributes = 0;  // DOS bits: 0x01 read-only, 0x10 folder
};

// DOS attribute bits used in external attributes.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrFolder = 0x10;

// One central header as read.
struct UnzipFileInfo {
  uint32_t versionMadeBy = 0, versionNeeded = 0, flag = 0, method = 0, dosDate = 0, crc = 0;
  uint32_t compressedSize = 0, uncompressedSize = 0;
  uint32_t nameLength = 0, extraLength = 0, commentLength = 0, diskNumberStart = 0;
  uint32_t internalAttributes = 0, externalAttributes = 0;
  ZipDateTime modified;
  bool modifiedValid = false;
};

// The archive file: positioned reads and sequential writes with patches, through a descriptor.
class ArchiveFile {
 public:
  enum class Mode { kRead, kWriteNew, kWriteAppend };
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  void Open(const std::string& path, Mode mode);  // raises ZipFileError
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& FullPath() const { return path_; }
  uint64_t Length() const;
  // Reads exactly `size` bytes at `offset`; a short read raises ZipFileError.
  void ReadAt(void* data, size_t size, uint64_t offset) const;
  // Writes at the write position and advances it.
  void Write(const void* data, size_t size);
  void WriteAt(const void* data, size_t size, uint64_t offset);
  uint64_t Position() const { return position_; }
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  uint64_t position_ = 0;
};

class CZipStoreBase {
 public:
  CZipStoreBase(bool writing);
  virtual ~CZipStoreBase();
  CZipStoreBase(const CZipStoreBase&) = delete;
  CZipStoreBase& operator=(const CZipStoreBase&) = delete;

  bool IsClosed() const { return !current_ || !current_->IsOpen(); }
  [[noreturn]] void ThrowError(int code) const;
  int CheckError(int code) const;  // raises unless the code is 0 or 2

  // zlib's allocation callbacks; `opaque` is the allocation list or null.
  static voidpf ZipAlloc(voidpf opaque, uInt items, uInt size);
  static void ZipFree(voidpf opaque, voidpf address);

 protected:
  void PrepareStream(z_stream& stream);

  bool trackAllocations_ = true;
  std::vector<void*> allocations_;
  ArchiveFile* current_ = nullptr;
  bool writing_;
};

class CZipStore : public CZipStoreBase {
 public:
  static constexpr size_t kBufferSize = 16384;
  static constexpr uint32_t kMaxEntries = 65535;

  CZipStore();
  ~CZipStore() override;  // an archive never given Close keeps no central directory

  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& FullPath() const { return file_.FullPath(); }
  uint32_t EntryCount() const { return entries_; }

  // Opens the archive for writing; an open store stays as it is. `append` keeps the file's
  // content and starts the archive at its end.
  void Open(const std::string& path, bool append);
  // Starts an entry. The method must be 8 and the level non-zero (-1 is zlib's default).
  // Non-ASCII UTF-8 names and comments get the UTF-8 flag.
  void OpenNewFile(const std::string& name, const ZipFileInfo* info, int level,
                   const std::string& comment = {}, const void* localExtra = nullptr,
                   unsigned localExtraLength = 0, const void* globalExtra = nullptr,
                   unsigned globalExtraLength = 0, int method = Z_DEFLATED);
  void WriteInFile(const void* data, unsigned length);
  void CloseFile();
  // Writes the central directory and the end record and closes the file.
  void Close(const std::string& comment = {});

 private:
  void FlushOutput();
  void Deflate(int flush);

  ArchiveFile file_;
  std::vector<uint8_t> centralDirectory_;
  bool entryOpen_ = false;
  z_stream stream_{};
  bool streamInitialised_ = false;
  uint64_t localHeaderPosition_ = 0;
  std::vector<uint8_t> centralHeader_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t crc_ = 0;
  uint64_t totalIn_ = 0;
  uint32_t entries_ = 0;
};

struct UnzipReadState;

class CUnzipStore : public CZipStoreBase {
 public:
  static constexpr size_t kBufferSize = 16384;

  // Opens the archive; the first entry (if any) is current. An archive without entries opens
  // empty.
  explicit CUnzipStore(const std::string& path);
  ~CUnzipStore() override;

  uint32_t EntryCount() const { return entryCount_; }
  uint64_t PrecedingBytes() const { return preceding_; }
  bool HasCurrentFile() const { return currentValid_; }

  void GoToFirstFile();
  bool GoToNextFile();
  // Copies the current central header into `info` and its name, extra field and comment into
  // whichever buffers are given (a name or comment shorter than its buffer is zero-terminated).
  void GetCurrentFileInfo(UnzipFileInfo* info, char* name = nullptr, size_t nameSize = 0,
                          void* extra = nullptr, size_t extraSize = 0, char* comment = nullptr,
                          size_t commentSize = 0);
  // The current entry's header and its raw name bytes.
  const UnzipFileInfo& CurrentInfo() const { return info_; }
  std::string CurrentRawName() const;

  void OpenCurrentFile();
  // Delivers up to `length` bytes of the open entry, never past its declared size.
  int ReadCurrentFile(void* data, unsigned length);
  // Ends the open entry; when it was read to its end, checks its CRC-32 (cause 12) and that its
  // compressed data ends there (cause 6).
  void CloseCurrentFile();
  void Close();

 private:
  void ReadCentralHeader();
  void RefillInput();
  void FinishStream();

  ArchiveFile file_;
  uint32_t entryCount_ = 0;
  uint32_t commentLength_ = 0;
  uint64_t preceding_ = 0;
  uint32_t currentIndex_ = 0;
  uint64_t currentPosition_ = 0;  // of the current central header, inside the archive
  bool currentValid_ = false;
  uint64_t endRecordPosition_ = 0;
  uint64_t centralSize_ = 0, centralOffset_ = 0;
  UnzipFileInfo info_;
  uint64_t localHeaderOffset_ = 0;
  std::unique_ptr<UnzipReadState> read_;
};

// Fills the entry record from a file's status: its modification time, DOS value 0, and the
// DOS attributes (folder, read-only when the owner may not write).
void FillFileInfo(ZipFileInfo* info, const struct stat& status);

// Gives an extracted file, still open as `fd`, the entry's time as modification time (the
// present time when the entry's date is not valid) and the present time as access time, and
// takes the write bits away when the entry is read-only. Never sets other mode bits.
void ApplyEntryTimeAndAttributes(int fd, const UnzipFileInfo& info);

}  // namespace zip
