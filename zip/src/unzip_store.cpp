// CUnzipStore: walks an archive's central directory and delivers entry data. Every position and
// length read from the archive is checked against the file before it is used.
#include <algorithm>
#include <climits>
#include <cstring>

#include "ziparchive/zip_store.h"

namespace zip {

// Reads ZIP archives: the constructor finds the end record, takes the central directory's place
// from it and loads the first entry. GoToFirstFile and GoToNextFile move through the directory
// with ReadCentralHeader, which fills info_ and localHeaderOffset_. OpenCurrentFile checks the
// entry's local header against them and sets up read_, which exists only while an entry is open;
// ReadCurrentFile then delivers data, and CloseCurrentFile checks the stream's end and the CRC-32.
// Positions are kept relative to the start of the archive, so preceding_ is added whenever the
// file is read.
struct UnzipReadState {
  std::unique_ptr<uint8_t[]> input{new uint8_t[CUnzipStore::kBufferSize]};
  z_stream stream{};
  uint64_t position = 0;  // of the next compressed byte, in the file
  // Becomes true only after inflateInit2 succeeds, and decides whether inflateEnd is called.
  bool streamInitialised = false;
  bool streamEnded = false;
  uint32_t crc = 0;
  uint32_t expectedCrc = 0;
  // Counts bytes not yet read from the file; the input buffer may still hold some that were read
  // but not consumed.
  uint64_t compressedLeft = 0;
  uint64_t uncompressedLeft = 0;
  uint32_t method = 0;
};

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kCentralHeaderSize = 46;
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint32_t kFlagEncrypted = 0x0001;
constexpr uint32_t kFlagDataDescriptor = 0x0008;
constexpr uint32_t kFlagStrongEncryption = 0x0040;

uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
// ZIP numbers are little-endian: the bytes 50 4B 05 06 give 0x4B50 | (0x0605 << 16) = 0x06054B50,
// the end signature.
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

}  // namespace

CUnzipStore::CUnzipStore(const std::string& path) : CZipStoreBase(false) {
  // Set before the first call that can fail, because ThrowError takes the path for its exception
  // from current_.
  current_ = &file_;
  file_.Open(path, ArchiveFile::Mode::kRead);
  const uint64_t length = file_.Length();
  if (length < kEndRecordSize) ThrowError(kErrFormat);

  // The end record and its comment (up to 65535 bytes) lie at the end of the file. A hit whose
  // comment reaches exactly to the end wins; otherwise the one nearest the end.
  const uint64_t range = std::min<uint64_t>(length, 0xFFFF + kEndRecordSize);
  std::vector<uint8_t> tail(range);
  file_.ReadAt(tail.data(), range, length - range);
  const uint64_t base = length - range;
  uint64_t nearest = UINT64_MAX, exact = UINT64_MAX;
  // Counts down from the last position where a whole record fits to 0. With a 22-byte file, i
  // starts at 1 and the loop body runs once, for 0.
  for (uint64_t i = range - kEndRecordSize + 1; i-- > 0;) {
    const uint8_t* p = tail.data() + i;
    if (Get32(p) != kEndSignature) continue;
    if (nearest == UINT64_MAX) nearest = i;
    if (i + kEndRecordSize + Get16(p + 20) == range) {
      exact = i;
      break;
    }
  }
  uint64_t hit = exact != UINT64_MAX ? exact : nearest;
  if (hit == UINT64_MAX) ThrowError(kErrFormat);
  const uint8_t* end = tail.data() + hit;
  endRecordPosition_ = base + hit;
  uint32_t thisDisk = Get16(end + 4), centralDisk = Get16(end + 6);
  uint32_t entriesHere = Get16(end + 8), entriesAll = Get16(end + 10);
  centralSize_ = Get32(end + 12);
  centralOffset_ = Get32(end + 16);
  commentLength_ = Get16(end + 20);
  if (thisDisk != 0 || centralDisk != 0 || entriesHere != entriesAll) ThrowError(kErrFormat);
  entryCount_ = entriesAll;
  if (endRecordPosition_ < centralOffset_ + centralSize_) ThrowError(kErrFormat);
  // Bytes in front of the archive, such as a self-extractor, shift the real positions. With the
  // end record at 5000, a directory offset of 3800 and a size of 200, preceding_ is 1000.
  preceding_ = endRecordPosition_ - (centralOffset_ + centralSize_);
  // A header takes at least 46 bytes, so 10 entries need a directory of 460 or more.
  if (centralSize_ < uint64_t{entryCount_} * kCentralHeaderSize) ThrowError(kErrFormat);
  GoToFirstFile();
}

// Releases an open entry without checking its CRC, so nothing is thrown here; Close is the call
// that reports such errors. inflateEnd must come before the base destructor frees the allocation
// list.
CUnzipStore::~CUnzipStore() {
  if (read_ && read_->streamInitialised) inflateEnd(&read_->stream);
  read_.reset();
  file_.Close();
}

void CUnzipStore::ReadCentralHeader() {
  const uint64_t centralEnd = centralOffset_ + centralSize_;
  if (currentPosition_ + kCentralHeaderSize > centralEnd) ThrowError(kErrFormat);
  uint8_t h[kCentralHeaderSize];
  file_.ReadAt(h, sizeof h, currentPosition_ + preceding_);
  if (Get32(h) != kCentralSignature) ThrowError(kErrFormat);
  // Filled as a local and copied to info_ after the last check, so a refused header leaves the
  // previous values in place.
  UnzipFileInfo info;
  info.versionMadeBy = Get16(h + 4);
  info.versionNeeded = Get16(h + 6);
  info.flag = Get16(h + 8);
  info.method = Get16(h + 10);
  info.dosDate = Get32(h + 12);
  info.crc = Get32(h + 16);
  info.compressedSize = Get32(h + 20);
  info.uncompressedSize = Get32(h + 24);
  info.nameLength = Get16(h + 28);
  info.extraLength = Get16(h + 30);
  info.commentLength = Get16(h + 32);
  info.diskNumberStart = Get16(h + 34);
  info.internalAttributes = Get16(h + 36);
  info.externalAttributes = Get32(h + 38);
  // On false, modified keeps its initial value, because FromDosDateTime writes nothing for an
  // impossible date.
  info.modifiedValid = FromDosDateTime(info.dosDate, &info.modified);
  if (currentPosition_ + kCentralHeaderSize + info.nameLength + info.extraLength +
          info.commentLength > centralEnd) {
    ThrowError(kErrFormat);
  }
  info_ = info;
  localHeaderOffset_ = Get32(h + 42);
}

void CUnzipStore::GoToFirstFile() {
  currentIndex_ = 0;
  currentPosition_ = centralOffset_;
  currentValid_ = false;
  if (entryCount_ == 0) return;
  ReadCentralHeader();
  currentValid_ = true;
}

bool CUnzipStore::GoToNextFile() {
  if (!currentValid_ || currentIndex_ + 1 >= entryCount_) return false;
  uint64_t next = currentPosition_ + kCentralHeaderSize + info_.nameLength + info_.extraLength +
                  info_.commentLength;
  // Stays false if the next header is refused, so the store then has no current entry instead of a
  // half-changed one. An entry still open for reading is not touched.
  currentValid_ = false;
  currentPosition_ = next;
  ++currentIndex_;
  ReadCentralHeader();
  currentValid_ = true;
  return true;
}

std::string CUnzipStore::CurrentRawName() const {
  if (!currentValid_) return {};
  std::string name(info_.nameLength, '\0');
  if (!name.empty()) {
    file_.ReadAt(name.data(), name.size(), currentPosition_ + preceding_ + kCentralHeaderSize);
  }
  return name;
}

void CUnzipStore::GetCurrentFileInfo(UnzipFileInfo* info, char* name, size_t nameSize,
                                     void* extra, size_t extraSize, char* comment,
                                     size_t commentSize) {
  if (!currentValid_) ThrowError(kErrParameter);
  ReadCentralHeader();
  if (info) *info = info_;
  const uint64_t at = currentPosition_ + preceding_ + kCentralHeaderSize;
  auto copyText = [&](char* buffer, size_t size, uint64_t offset, uint32_t length) {
    if (!buffer || size == 0) return;
    size_t n = std::min<size_t>(size, length);
    if (n) file_.ReadAt(buffer, n, offset);
    // The terminator is added only if there is room: a 9-byte name needs a 10-byte buffer, while a
    // 9-byte one gets the name without '\0'.
    if (length < size) buffer[length] = '\0';
  };
  copyText(name, nameSize, at, info_.nameLength);
  if (extra && extraSize) {
    size_t n = std::min<size_t>(extraSize, info_.extraLength);
    if (n) file_.ReadAt(extra, n, at + info_.nameLength);
  }
  copyText(comment, commentSize, at + info_.nameLength + info_.extraLength, info_.commentLength);
}

void CUnzipStore::OpenCurrentFile() {
  if (!currentValid_) ThrowError(kErrParameter);
  // Closing the previous entry can throw its CRC or stream error from here.
  CloseCurrentFile();
  const UnzipFileInfo& c = info_;
  if ((c.flag & (kFlagEncrypted | kFlagStrongEncryption)) != 0) ThrowError(kErrFormat);
  if (c.method != 0 && c.method != Z_DEFLATED) ThrowError(kErrFormat);
  if (c.method == 0 && c.compressedSize != c.uncompressedSize) ThrowError(kErrFormat);
  // Entry data lies before the central directory.
  if (localHeaderOffset_ + kLocalHeaderSize > centralOffset_) ThrowError(kErrFormat);
  uint8_t h[kLocalHeaderSize];
  file_.ReadAt(h, sizeof h, localHeaderOffset_ + preceding_);
  uint32_t flag = Get16(h + 6);
  if (Get32(h) != kLocalSignature || Get16(h + 8) != c.method ||
      Get16(h + 26) != c.nameLength || (flag & (kFlagEncrypted | kFlagStrongEncryption))) {
    ThrowError(kErrFormat);
  }
  // With the data descriptor flag, the CRC and sizes follow the data and the local header may hold
  // zeros, so the central directory's values are used unchecked against it.
  if (!(flag & kFlagDataDescriptor) &&
      (Get32(h + 14) != c.crc || Get32(h + 18) != c.compressedSize ||
       Get32(h + 22) != c.uncompressedSize)) {
    ThrowError(kErrFormat);
  }
  // The extra length comes from the local header, because it may differ from the central one. For
  // an offset of 0, a 9-byte name and 28 extra bytes, the data starts at 67.
  const uint64_t dataStart = localHeaderOffset_ + kLocalHeaderSize + Get16(h + 26) + Get16(h + 28);
  if (dataStart + c.compressedSize > centralOffset_) ThrowError(kErrFormat);

  auto state = std::make_unique<UnzipReadState>();
  state->expectedCrc = c.crc;
  state->compressedLeft = c.compressedSize;
  state->uncompressedLeft = c.uncompressedSize;
  state->position = dataStart + preceding_;
  state->method = c.method;
  if (c.method == Z_DEFLATED) {
    PrepareStream(state->stream);
    // Negative window bits select raw deflate, as ZIP stores it without zlib's header and
    // checksum.
    CheckError(inflateInit2(&state->stream, -MAX_WBITS));
    state->streamInitialised = true;
  }
  // Only the pointer moves. The z_stream must keep its address after inflateInit2, because zlib's
  // internal state points back to it.
  read_ = std::move(state);
}

// Reads the next block once the last is used up. Stored entries use next_in and avail_in as a
// plain cursor, without zlib.
void CUnzipStore::RefillInput() {
  UnzipReadState& s = *read_;
  if (s.stream.avail_in != 0 || s.compressedLeft == 0) return;
  uInt chunk = static_cast<uInt>(std::min<uint64_t>(kBufferSize, s.compressedLeft));
  file_.ReadAt(s.input.get(), chunk, s.position);
  s.position += chunk;
  s.compressedLeft -= chunk;
  s.stream.next_in = s.input.get();
  s.stream.avail_in = chunk;
}

int CUnzipStore::ReadCurrentFile(void* data, unsigned length) {
  if (!read_) ThrowError(kErrParameter);
  if (!data || length == 0) return 0;
  UnzipReadState& s = *read_;
  auto* out = static_cast<uint8_t*>(data);
  // Never asks for more than the entry has left, so a result below length means its end, and
  // INT_MAX keeps the count within the return type.
  const size_t want = static_cast<size_t>(
      std::min<uint64_t>({length, s.uncompressedLeft, uint64_t{INT_MAX}}));
  size_t done = 0;
  while (done < want) {
    RefillInput();
    size_t produced = 0;
    if (s.method == 0) {
      if (s.stream.avail_in == 0) break;
      produced = std::min<size_t>(want - done, s.stream.avail_in);
      std::memcpy(out + done, s.stream.next_in, produced);
      s.stream.next_in += produced;
      s.stream.avail_in -= static_cast<uInt>(produced);
    } else {
      if (s.streamEnded) break;
      s.stream.next_out = out + done;
      s.stream.avail_out = static_cast<uInt>(want - done);
      int result = inflate(&s.stream, Z_SYNC_FLUSH);
      produced = (want - done) - s.stream.avail_out;
      if (result == Z_STREAM_END) {
        s.streamEnded = true;
      } else if (result == Z_BUF_ERROR && s.stream.avail_in == 0 && s.compressedLeft == 0) {
        ThrowError(Z_BUF_ERROR);  // the compressed data ends before the entry does
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        ThrowError(result);
      }
    }
    s.crc = crc32(s.crc, out + done, static_cast<uInt>(produced));
    done += produced;
    s.uncompressedLeft -= produced;
  }
  // The data ended before its declared size: the header lies.
  if (done < want) ThrowError(kErrFormat);
  return static_cast<int>(done);
}

// inflate can deliver the last byte before it has read the end-of-stream code, and an empty entry
// never reaches inflate in ReadCurrentFile. The one-byte buffer lets the stream finish while
// showing whether it holds surplus data.
void CUnzipStore::FinishStream() {
  UnzipReadState& s = *read_;
  if (s.method != Z_DEFLATED || s.streamEnded) return;
  // Everything declared has been delivered; the deflate stream must end here.
  uint8_t extra;
  for (;;) {
    RefillInput();
    s.stream.next_out = &extra;
    s.stream.avail_out = 1;
    int result = inflate(&s.stream, Z_SYNC_FLUSH);
    if (s.stream.avail_out == 0) ThrowError(Z_DATA_ERROR);  // more data than declared
    if (result == Z_STREAM_END) return;
    if (result == Z_BUF_ERROR && s.stream.avail_in == 0 && s.compressedLeft == 0) {
      ThrowError(Z_BUF_ERROR);
    }
    if (result != Z_OK && result != Z_BUF_ERROR) ThrowError(result);
  }
}

void CUnzipStore::CloseCurrentFile() {
  if (!read_) return;
  // Its destructor releases the stream and read_ even when a check below throws.
  struct Release {
    CUnzipStore* self;
    ~Release() {
      if (self->read_->streamInitialised) inflateEnd(&self->read_->stream);
      self->read_.reset();
    }
  } release{this};
  // An entry that was not read to its end is closed without these checks, since its CRC covers the
  // whole content.
  if (read_->uncompressedLeft == 0) {
    FinishStream();
    if (read_->crc != read_->expectedCrc) ThrowError(kErrCrc);
  }
}

void CUnzipStore::Close() {
  if (file_.IsOpen()) {
    // The file is closed even if the last entry fails its check. The exception was built while the
    // file was still open, so it was made before the path could be lost.
    try {
      CloseCurrentFile();
    } catch (...) {
      file_.Close();
      throw;
    }
  }
  file_.Close();
}

}  // namespace zip
