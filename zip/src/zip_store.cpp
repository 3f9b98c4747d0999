// CZipStore: writes an archive entry by entry. Local headers are written with zero CRC and
// sizes and patched when the entry closes, so the archive file must be seekable; the central
// directory is kept in memory until Close.
#include <cstring>

#include "plat/textconv.h"
#include "ziparchive/zip_store.h"

namespace zip {
namespace {

// Sizes and offsets are kept in 64 bits and compared with this bound before the casts to uint32_t,
// which would otherwise wrap silently; 0xFFFFFFFF is the largest value that passes.
constexpr uint64_t kFourGiB = uint64_t{1} << 32;
constexpr uint16_t kFlagUtf8 = 0x0800;

// Little-endian, low 16 bits only; higher bits are dropped, so callers check the range first.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// 0x04034B50 is laid down as the bytes 50 4B 03 04, which begin with "PK".
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// Pure ASCII reads the same either way and needs no flag. Text with high bytes that is not valid
// UTF-8 also goes unflagged, and its bytes are stored unchanged.
bool NeedsUtf8Flag(const std::string& text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  return !ascii && plat::IsValidUtf8(text);
}

}  // namespace

CZipStore::CZipStore() : CZipStoreBase(true), buffer_(new uint8_t[kBufferSize]) {
  current_ = &file_;
}

// An entry still open is abandoned, and no central directory is written: a complete archive needs
// a call to Close first.
CZipStore::~CZipStore() {
  if (streamInitialised_) deflateEnd(&stream_);
  file_.Close();
}

void CZipStore::Open(const std::string& path, bool append) {
  if (file_.IsOpen()) return;
  file_.Open(path, append ? ArchiveFile::Mode::kWriteAppend : ArchiveFile::Mode::kWriteNew);
}

void CZipStore::OpenNewFile(const std::string& name, const ZipFileInfo* info, int level,
                            const std::string& comment, const void* localExtra,
                            unsigned localExtraLength, const void* globalExtra,
                            unsigned globalExtraLength, int method) {
  // Checked before the previous entry is closed, so a call refused here leaves that entry open and
  // writable.
  if (method != Z_DEFLATED || level == 0 || !file_.IsOpen()) ThrowError(kErrParameter);
  if (entryOpen_) CloseFile();
  const std::string entryName = name.empty() ? std::string("-") : name;
  // Comes after CloseFile, which raises entries_ and moves the file position. The lengths must fit
  // 16-bit header fields and the start offset a 32-bit one.
  if (entries_ >= kMaxEntries || entryName.size() > 0xFFFF || comment.size() > 0xFFFF ||
      localExtraLength > 0xFFFF || globalExtraLength > 0xFFFF ||
      file_.Position() >= kFourGiB) {
    ThrowError(kErrParameter);
  }
  ZipFileInfo defaults;
  if (!info) info = &defaults;
  uint32_t dos = info->dosDate ? info->dosDate : DosDateTime(info->modified);
  // Bits 1 and 2 tell readers the compression effort; levels 3 to 7 and -1 leave them 0.
  uint16_t flag = 0;
  if (level == 8 || level == 9) flag = 2;
  if (level == 2) flag = 4;
  if (level == 1) flag = 6;
  if (NeedsUtf8Flag(entryName) || NeedsUtf8Flag(comment)) flag |= kFlagUtf8;
  crc_ = 0;
  totalIn_ = 0;
  localHeaderPosition_ = file_.Position();

  // Zero-filled, so the CRC and both sizes at offsets 16 to 27 stay 0 until CloseFile knows them.
  centralHeader_.assign(46 + entryName.size() + globalExtraLength + comment.size(), 0);
  uint8_t* c = centralHeader_.data();
  Put32(c, 0x02014B50);
  Put16(c + 4, 0);
  Put16(c + 6, 20);
  Put16(c + 8, flag);
  Put16(c + 10, Z_DEFLATED);
  Put32(c + 12, dos);
  Put16(c + 28, static_cast<uint32_t>(entryName.size()));
  Put16(c + 30, globalExtraLength);
  Put16(c + 32, static_cast<uint32_t>(comment.size()));
  Put16(c + 36, info->internalAttributes & 0xFFFF);
  Put32(c + 38, info->externalAttributes);
  Put32(c + 42, static_cast<uint32_t>(localHeaderPosition_));
  std::memcpy(c + 46, entryName.data(), entryName.size());
  if (globalExtraLength) std::memcpy(c + 46 + entryName.size(), globalExtra, globalExtraLength);
  std::memcpy(c + 46 + entryName.size() + globalExtraLength, comment.data(), comment.size());

  uint8_t local[30] = {};
  Put32(local, 0x04034B50);
  Put16(local + 4, 20);
  Put16(local + 6, flag);
  Put16(local + 8, Z_DEFLATED);
  Put32(local + 10, dos);
  Put16(local + 26, static_cast<uint32_t>(entryName.size()));
  Put16(local + 28, localExtraLength);
  file_.Write(local, sizeof local);
  file_.Write(entryName.data(), entryName.size());
  if (localExtraLength) file_.Write(localExtra, localExtraLength);

  PrepareStream(stream_);
  stream_.next_out = buffer_.get();
  stream_.avail_out = kBufferSize;
  // Negative window bits give raw deflate without zlib's header and trailer, as zip entries
  // require. The flags below follow the check, so if it throws, the destructor does not end a
  // stream that was never set up.
  CheckError(deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
  streamInitialised_ = true;
  entryOpen_ = true;
}

void CZipStore::FlushOutput() {
  size_t pending = kBufferSize - stream_.avail_out;
  if (pending) file_.Write(buffer_.get(), pending);
  stream_.next_out = buffer_.get();
  stream_.avail_out = kBufferSize;
}

// Runs until the input is used up or, with Z_FINISH, until the stream ends. Z_BUF_ERROR with a
// full buffer merely asks for room, which the next round makes; with room left it means no
// progress is possible and is raised.
void CZipStore::Deflate(int flush) {
  for (;;) {
    if (stream_.avail_out == 0) FlushOutput();
    int result = deflate(&stream_, flush);
    if (result == Z_STREAM_END) return;
    if (result != Z_OK && result != Z_BUF_ERROR) CheckError(result);
    if (flush == Z_NO_FLUSH && stream_.avail_in == 0) return;
    if (result == Z_BUF_ERROR && stream_.avail_out != 0) ThrowError(Z_BUF_ERROR);
  }
}

void CZipStore::WriteInFile(const void* data, unsigned length) {
  if (!entryOpen_) ThrowError(kErrParameter);
  if (length == 0) return;
  // Tested before the CRC and total change, so a refused write leaves both as they were.
  if (totalIn_ + length >= kFourGiB) ThrowError(kErrParameter);
  crc_ = crc32(crc_, static_cast<const Bytef*>(data), length);
  totalIn_ += length;
  stream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream_.avail_in = length;
  Deflate(Z_NO_FLUSH);
  // total_out includes bytes still waiting in buffer_, so the limit is noticed before they reach
  // the file.
  if (stream_.total_out >= kFourGiB ||
      localHeaderPosition_ + 30 + stream_.total_out >= kFourGiB) {
    ThrowError(kErrParameter);
  }
}

void CZipStore::CloseFile() {
  if (!entryOpen_) return;
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  Deflate(Z_FINISH);
  FlushOutput();
  uint64_t compressed = stream_.total_out;
  deflateEnd(&stream_);
  // Cleared before the size check can throw, so the destructor does not end the stream twice. An
  // entry refused there never reaches the central directory.
  streamInitialised_ = false;
  entryOpen_ = false;
  if (compressed >= kFourGiB || file_.Position() >= kFourGiB) ThrowError(kErrParameter);

  uint8_t* c = centralHeader_.data();
  Put32(c + 16, crc_);
  Put32(c + 20, static_cast<uint32_t>(compressed));
  Put32(c + 24, static_cast<uint32_t>(totalIn_));
  centralDirectory_.insert(centralDirectory_.end(), centralHeader_.begin(), centralHeader_.end());
  centralHeader_.clear();
  centralHeader_.shrink_to_fit();
  uint8_t patch[12];
  Put32(patch, crc_);
  Put32(patch + 4, static_cast<uint32_t>(compressed));
  Put32(patch + 8, static_cast<uint32_t>(totalIn_));
  // Offset 14 holds CRC, compressed size and size in a row. Close later takes Position() as the
  // directory's offset, so this write must not move the append position.
  file_.WriteAt(patch, sizeof patch, localHeaderPosition_ + 14);
  ++entries_;
}

// Closes a pending entry first, because that adds its header to the directory measured below.
// Without entries the directory is empty and the archive is the 22-byte end record plus the
// comment.
void CZipStore::Close(const std::string& comment) {
  if (!file_.IsOpen()) return;
  CloseFile();
  if (comment.size() > 0xFFFF) ThrowError(kErrParameter);
  uint64_t offset = file_.Position();
  uint64_t size = centralDirectory_.size();
  if (offset >= kFourGiB || size >= kFourGiB || offset + size >= kFourGiB) {
    ThrowError(kErrParameter);
  }
  file_.Write(centralDirectory_.data(), centralDirectory_.size());
  uint8_t end[22] = {};
  Put32(end, 0x06054B50);
  Put16(end + 8, entries_);
  Put16(end + 10, entries_);
  Put32(end + 12, static_cast<uint32_t>(size));
  Put32(end + 16, static_cast<uint32_t>(offset));
  Put16(end + 20, static_cast<uint32_t>(comment.size()));
  file_.Write(end, sizeof end);
  file_.Write(comment.data(), comment.size());
  file_.Close();
}

}  // namespace zip
