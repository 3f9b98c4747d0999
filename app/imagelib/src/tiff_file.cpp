// The POSIX file class, the wide text file, image blocks and the abstract image stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>

#include "imagelib/tiff_stream.h"
#include "plat/textconv.h"

// Wraps a POSIX descriptor in a file class and builds the text file, the image block accessors and
// the common image stream on top of it. The stream opens through CFile and keeps the path without
// spaces, the flags, the last block and an error state. Fail records an error and returns 0, and a
// successful OpenFile clears it, so one stream object can be used for several files in turn. The
// format and size words computed from the stream's fields are what WriteBlockHeader stores at the
// front of a block.
CFile::CFile(const std::wstring& path, unsigned flags) { Open(path, flags); }

CFile::~CFile() { Close(); }

bool CFile::Open(const std::wstring& path, unsigned flags) {
  // Releases a descriptor still held from an earlier Open, which would otherwise leak.
  Close();
  int mode = O_RDONLY;
  // Read-write wins over write when both flags are set; with neither, the file is opened for
  // reading.
  if (flags & modeReadWrite)
    mode = O_RDWR;
  else if (flags & modeWrite)
    mode = O_WRONLY;
  if (flags & modeCreate) {
    mode |= O_CREAT;
    // Creating empties an existing file unless modeNoTruncate is given.
    if (!(flags & modeNoTruncate)) mode |= O_TRUNC;
  }
  const std::string narrow = plat::WideToUtf8(path);
  fd_ = ::open(narrow.c_str(), mode | O_CLOEXEC, 0644);
  return fd_ != hFileNull;
}

void CFile::Close() {
  if (fd_ != hFileNull) ::close(fd_);
  // Resetting the descriptor makes a second Close, such as the one from the destructor, do
  // nothing.
  fd_ = hFileNull;
}

// Repeats short reads until count bytes have arrived. End of file and a read error both end the
// loop, so callers compare the returned count with the one they asked for.
std::size_t CFile::Read(void* buffer, std::size_t count) {
  if (fd_ == hFileNull) return 0;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, count - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Repeats partial writes in the same way as Read; a result below count means the rest was not
// written.
std::size_t CFile::Write(const void* buffer, std::size_t count) {
  if (fd_ == hFileNull) return 0;
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, in + done, count - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t CFile::Seek(std::int64_t offset, int whence) {
  if (fd_ == hFileNull) return -1;
  return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

std::int64_t CFile::GetPosition() const { return fd_ == hFileNull ? -1 : ::lseek(fd_, 0, SEEK_CUR); }

// Asks the descriptor for its size and so leaves the file position alone. Returns -1 if no file is
// open.
std::int64_t CFile::GetLength() const {
  struct stat st {};
  if (fd_ == hFileNull || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool CFile::SetLength(std::int64_t length) { return fd_ != hFileNull && ::ftruncate(fd_, length) == 0; }

// Appends to text without clearing it, and returns the whole length, including what was there
// before. A line ends at CR LF, of which only the LF is kept: "ab" CR LF becomes three characters.
// A lone LF does not end a line. At end of file an empty text stays empty and the result is 0.
int CWideTextFile::ReadTextLine(std::u16string& text) {
  char16_t c = 0;
  while (Read(&c, sizeof c) == sizeof c) {
    text.push_back(c);
    const std::size_t n = text.size();
    if (n >= 2 && text[n - 2] == u'\r' && text[n - 1] == u'\n') {
      text.erase(n - 2, 1);
      break;
    }
  }
  return static_cast<int>(text.size());
}

// Writes the UTF-16 units in host byte order, without a terminator or line end.
int CWideTextFile::WriteText(const std::u16string& text) {
  Write(text.data(), text.size() * sizeof(char16_t));
  return 1;
}

// Little-endian read. An offset beyond the block gives 0, which a caller can't tell from a stored
// 0.
std::uint32_t ImageBlock::Get32(std::size_t offset) const {
  if (offset + 4 > bytes_.size()) return 0;
  return static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
}

// Writes in the byte order Get32 expects. A value that would not fit entirely is dropped without
// an error.
void ImageBlock::Put32(std::size_t offset, std::uint32_t value) {
  if (offset + 4 > bytes_.size()) return;
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

CImageStream::CImageStream() = default;

// Just remembers the path, spaces included, and opens nothing.
CImageStream::CImageStream(const std::wstring& path) : path_(path) {}

CImageStream::CImageStream(const std::wstring& path, unsigned flags) : CFile(path, flags) {
  if (!IsOpen()) {
    Fail("Can't open file .");
    return;
  }
  // The file was opened under the full path; this copy without spaces serves the extension test in
  // HasOwnExtension, where a trailing space would spoil the match.
  for (wchar_t c : path)
    if (c != L' ') path_.push_back(c);
  openFlags_ = flags;
}

CImageStream::~CImageStream() = default;

// Returns 0 so that a failing method can record the error and leave in one statement.
int CImageStream::Fail(const char* text) {
  error_ = true;
  errorText_ = text;
  return 0;
}

// Packs the state into bits: 0 open, 1 own extension, 2 to 7 bits per pixel, 8 and 9 photometric,
// 10 to 15 compression. An open 24-bit RGB file with its own extension gives 1 | 2 | 96 | 512 =
// 611 before the compression bits.
std::uint32_t CImageStream::GetFormatWord() const {
  return (IsOpen() ? 1u : 0u) | (extensionFlag_ ? 2u : 0u) | (static_cast<std::uint32_t>(bitsPerPixel & 0x3F) << 2) |
         (static_cast<std::uint32_t>(photometric & 3) << 8) | (static_cast<std::uint32_t>(compression & 0x3F) << 10);
}

// Width in the low half, height in the high half: 640 by 480 gives 480 * 65536 + 640 = 31457920.
std::uint32_t CImageStream::GetSizeWord() const {
  return (static_cast<std::uint32_t>(width) & 0xFFFF) | (static_cast<std::uint32_t>(height) << 16);
}

int CImageStream::OpenFile(const std::wstring& path, unsigned flags) {
  if (!Open(path, flags)) return Fail("Can't open file .");
  lastBlock_.reset();
  path_.clear();
  for (wchar_t c : path)
    if (c != L' ') path_.push_back(c);
  openFlags_ = flags;
  ResetLineReading();
  ClearError();
  return 1;
}

void CImageStream::CloseFile() {
  Close();
  ResetLineReading();
  path_.clear();
}

// Drops the stream's own reference as well when it is the same block, since the memory would
// otherwise stay in use. An empty pointer is accepted.
int CImageStream::FreeBlock(ImageBlockPtr& block) {
  if (block && block == lastBlock_) lastBlock_.reset();
  block.reset();
  return 1;
}

int CImageStream::WriteBlockHeader(ImageBlock& block) const {
  if (block.Size() < ImageBlock::kHeaderSize) return 0;
  std::uint8_t* p = block.Data();
  p[0] = 0x43;
  p[1] = 0x4C;
  // The open and extension bits mean nothing in a block, so their place is taken by the sample
  // count.
  block.Put32(4, (GetFormatWord() & ~3u) | static_cast<std::uint32_t>(samplesPerPixel & 3));
  block.Put32(8, GetSizeWord());
  // This unit matches none that DotsPerInch knows, so such a block counts as 300 dpi until a
  // derived class stores a real resolution.
  block.Put32(12, 0xFFFFFFFFu);
  return 1;
}

// Compares without regard to case and needs a dot right before the extension, with at least that
// dot in front: "a.tif" matches "TIF", "atif" does not. The result is kept in extensionFlag_ for
// GetFormatWord.
int CImageStream::HasOwnExtension() {
  if (!IsOpen()) return Fail("No file opened .");
  extensionFlag_ = 0;
  const std::size_t n = ownExtension_.size();
  if (path_.size() > n && path_[path_.size() - n - 1] == L'.') {
    extensionFlag_ = 1;
    for (std::size_t i = 0; i < n; ++i)
      if (std::towupper(path_[path_.size() - n + i]) != std::towupper(ownExtension_[i])) extensionFlag_ = 0;
  }
  return extensionFlag_;
}
