// The parts both archive classes share: exceptions, DOS times, the archive file, the zlib
// allocator and the file-status helpers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>

#include "ziparchive/zip_store.h"

namespace zip {

// Holds what the reading and writing archive classes have in common. An ArchiveFile owns one
// descriptor and does positioned reads and writes, throwing ZipFileError with the errno, or with 0
// for an early end of file. Codes from zlib and the archive format take another path: CheckError
// and ThrowError turn them into a CZipException whose cause comes from CauseOfCode. PrepareStream
// points zlib's memory calls at ZipAlloc and ZipFree, which share the allocations_ list with the
// base destructor. The other helpers convert between local time, packed DOS time and file status.
int CauseOfCode(int code) {
  switch (code) {
    case Z_STREAM_END: return kCauseStreamEnd;
    case Z_NEED_DICT: return kCauseNeedDictionary;
    case Z_ERRNO: return kCauseFile;
    case Z_STREAM_ERROR: return kCauseStream;
    case Z_DATA_ERROR: return kCauseData;
    case Z_MEM_ERROR: return kCauseMemory;
    case Z_BUF_ERROR: return kCauseBuffer;
    case Z_VERSION_ERROR: return kCauseVersion;
    case kErrParameter: return kCauseParameter;
    case kErrFormat: return kCauseFormat;
    case kErrCrc: return kCauseCrc;
    default: return kCauseGeneric;
  }
}

CZipException::CZipException(int cause, std::string path, bool writing)
    : cause_(cause), path_(std::move(path)), writing_(writing) {
  text_ = "ZIP archive error " + std::to_string(cause_) + (path_.empty() ? "" : ": " + path_);
}

ZipFileError::ZipFileError(std::string path, int error)
    : std::runtime_error(path + ": " + (error ? std::strerror(error) : "unexpected end of file")),
      path_(std::move(path)),
      error_(error) {}

ZipDateTime ZipDateTime::FromTime(time_t t) {
  struct tm tmv {};
  localtime_r(&t, &tmv);
  ZipDateTime dt;
  dt.year = tmv.tm_year + 1900;
  dt.month = tmv.tm_mon + 1;
  dt.day = tmv.tm_mday;
  dt.hour = tmv.tm_hour;
  dt.minute = tmv.tm_min;
  dt.second = tmv.tm_sec;
  return dt;
}

ZipDateTime ZipDateTime::Now() { return FromTime(time(nullptr)); }

// Packs the date into the high 16 bits and the time into the low 16. 2024-03-15 13:45:31 gives the
// date 15 + 32*3 + 512*44 = 22639 and the time 15 + 32*45 + 2048*13 = 28079; seconds are halved,
// so 31 comes back as 30.
uint32_t DosDateTime(const ZipDateTime& dt) {
  ZipDateTime d = dt;
  if (d.year < 1980) d = ZipDateTime{};
  // The year has seven bits counted from 1980, so 1980 + 127 = 2107 is the last one that fits.
  if (d.year > 2107) d = ZipDateTime{2107, 12, 31, 23, 59, 58};
  uint32_t date = static_cast<uint32_t>(d.day + 32 * d.month + 512 * (d.year - 1980));
  uint32_t time = static_cast<uint32_t>(d.second / 2 + 32 * d.minute + 2048 * d.hour);
  return (date << 16) | (time & 0xFFFF);
}

bool FromDosDateTime(uint32_t dos, ZipDateTime* dt) {
  ZipDateTime d;
  uint32_t date = dos >> 16, time = dos & 0xFFFF;
  d.year = static_cast<int>(date >> 9) + 1980;
  d.month = static_cast<int>((date >> 5) & 0xF);
  d.day = static_cast<int>(date & 0x1F);
  d.hour = static_cast<int>(time >> 11);
  d.minute = static_cast<int>((time >> 5) & 0x3F);
  d.second = static_cast<int>(time & 0x1F) * 2;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The bit fields can hold impossible values such as month 15 or second 62, so *dt is written
  // only after these checks.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > kDays[d.month - 1] || d.hour > 23 ||
      d.minute > 59 || d.second > 59) {
    return false;
  }
  *dt = d;
  return true;
}

// --- ArchiveFile ---

ArchiveFile::~ArchiveFile() { Close(); }

void ArchiveFile::Open(const std::string& path, Mode mode) {
  Close();
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  path_ = ec ? path : full.lexically_normal().string();
  int flags = O_CLOEXEC;
  if (mode == Mode::kRead) {
    flags |= O_RDONLY;
  } else {
    flags |= O_WRONLY | O_CREAT | (mode == Mode::kWriteNew ? O_TRUNC : 0);
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw ZipFileError(path_, errno);
  fd_ = fd;
  position_ = 0;
  // Appending sets position_ instead of using O_APPEND, because on Linux pwrite ignores its offset
  // on an O_APPEND descriptor and WriteAt could not change earlier bytes.
  if (mode == Mode::kWriteAppend) {
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) throw ZipFileError(path_, errno);
    position_ = static_cast<uint64_t>(end);
  }
}

uint64_t ArchiveFile::Length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw ZipFileError(path_, errno);
  return static_cast<uint64_t>(st.st_size);
}

// pread may deliver less than asked, so the loop runs until size bytes are in. A count of 0 means
// the file ended too early and is thrown as error 0.
void ArchiveFile::ReadAt(void* data, size_t size, uint64_t offset) const {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ZipFileError(path_, errno);
    if (n == 0) throw ZipFileError(path_, 0);
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

void ArchiveFile::WriteAt(const void* data, size_t size, uint64_t offset) {
  auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ZipFileError(path_, errno);
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

// WriteAt leaves position_ alone, so earlier bytes can be rewritten between sequential writes.
void ArchiveFile::Write(const void* data, size_t size) {
  WriteAt(data, size, position_);
  position_ += size;
}

void ArchiveFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// --- CZipStoreBase ---

CZipStoreBase::CZipStoreBase(bool writing) : writing_(writing) { allocations_.reserve(10); }

// Frees the blocks that never reached ZipFree. Derived destructors run first, so an inflateEnd
// there has already taken its blocks off the list.
CZipStoreBase::~CZipStoreBase() {
  for (void* block : allocations_) ::operator delete(block);
}

void CZipStoreBase::ThrowError(int code) const {
  throw CZipException(CauseOfCode(code), IsClosed() ? std::string() : current_->FullPath(),
                      writing_);
}

// Z_STREAM_END throws here too, so a caller that expects the end of a stream must test for it
// first.
int CZipStoreBase::CheckError(int code) const {
  if (code != Z_OK && code != Z_NEED_DICT) ThrowError(code);
  return code;
}

voidpf CZipStoreBase::ZipAlloc(voidpf opaque, uInt items, uInt size) {
  size_t bytes = static_cast<size_t>(items) * size;
  void* block = ::operator new(bytes, std::nothrow);
  if (!block) return Z_NULL;
  if (opaque) {
    // push_back can throw when the list grows, and an exception must not travel through zlib's C
    // code, so it becomes a Z_NULL.
    try {
      static_cast<std::vector<void*>*>(opaque)->push_back(block);
    } catch (...) {
      ::operator delete(block);
      return Z_NULL;
    }
  }
  return block;
}

// Taking the address off the list keeps the destructor from deleting the block a second time.
void CZipStoreBase::ZipFree(voidpf opaque, voidpf address) {
  if (opaque) {
    auto* list = static_cast<std::vector<void*>*>(opaque);
    auto it = std::find(list->begin(), list->end(), address);
    if (it != list->end()) list->erase(it);
  }
  ::operator delete(address);
}

void CZipStoreBase::PrepareStream(z_stream& stream) {
  stream = z_stream{};
  stream.zalloc = &CZipStoreBase::ZipAlloc;
  stream.zfree = &CZipStoreBase::ZipFree;
  // opaque points into this object, which must therefore stay in place while the stream is in use.
  // Z_NULL turns the tracking off.
  stream.opaque = trackAllocations_ ? static_cast<voidpf>(&allocations_) : Z_NULL;
}

// --- file status ---

void FillFileInfo(ZipFileInfo* info, const struct stat& status) {
  info->modified = ZipDateTime::FromTime(status.st_mtime);
  info->dosDate = 0;
  uint32_t attributes = 0;
  if (S_ISDIR(status.st_mode)) attributes |= kAttrFolder;
  if (!(status.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  info->externalAttributes = attributes;
}

void ApplyEntryTimeAndAttributes(int fd, const UnzipFileInfo& info) {
  // UTIME_NOW makes futimens ignore tv_sec. The modification time keeps this default when the DOS
  // date is invalid or mktime fails.
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = 0;
  times[1].tv_nsec = UTIME_NOW;
  ZipDateTime dt;
  if (FromDosDateTime(info.dosDate, &dt)) {
    struct tm tmv {};
    tmv.tm_year = dt.year - 1900;
    tmv.tm_mon = dt.month - 1;
    tmv.tm_mday = dt.day;
    tmv.tm_hour = dt.hour;
    tmv.tm_min = dt.minute;
    tmv.tm_sec = dt.second;
    // -1 lets mktime work out whether daylight saving applied at that time.
    tmv.tm_isdst = -1;
    time_t t = mktime(&tmv);
    if (t != static_cast<time_t>(-1)) {
      times[1].tv_sec = t;
      times[1].tv_nsec = 0;
    }
  }
  ::futimens(fd, times);
  if (info.externalAttributes & kAttrReadOnly) {
    struct stat st {};
    // Drops the write bits and the execute bits: 0644 becomes 0444.
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & 0666 & ~0222);
  }
}

}  // namespace zip
