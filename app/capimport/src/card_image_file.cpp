/*
 * Enciphers or deciphers the head of an image file in place. Whether the file loads as a picture
 * is the only sign of its state, so both public functions test that first and then share one
 * rewrite.
 */
#include "capimport/card_image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "common/card_image_crypt.h"
#include "imagecodec/codec.h"

namespace cardimage {

namespace {

// Reads the head, transforms it and writes it back, with the file locked against other writers.
int RewriteHead(const std::wstring& path, bool encipher) {
  const int fd = ::open(imagecodec::PathFromWide(path).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  int result = 0;
  // Doesn't wait: when another process holds the lock, the result is 0 and the file stays
  // unchanged. Closing the descriptor releases the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::array<uint8_t, kScrambledBytes> head{};
    // A file shorter than the head gives a smaller count, and just that many bytes are written
    // back.
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got > 0) {
      const size_t n = static_cast<size_t>(got);
      if (encipher)
        EncipherHead(head.data(), n);
      else
        DecipherHead(head.data(), n);
      if (::pwrite(fd, head.data(), n, 0) == got && ::fsync(fd) == 0) result = 1;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

bool LoadsAsPicture(const std::wstring& path) {
  imagecodec::FileInfo info;
  return imagecodec::ReadFileInfo(imagecodec::PathFromWide(path), info) && info.width > 0 && info.height > 0 &&
         info.bitsPerPixel > 0;
}

int EncipherImageFile(const std::wstring& path) {
  if (!LoadsAsPicture(path)) return 0;  // never scrambled twice
  return RewriteHead(path, true);
}

int DecipherImageFile(const std::wstring& path) {
  // Deciphering a plain picture would spoil its head.
  if (LoadsAsPicture(path)) return 0;
  return RewriteHead(path, false);
}

}  // namespace cardimage
