/*
 * Picks a free picture number in the target folder, finds the picture an old card names and copies
 * it there. ImportOldVersion takes the number first, then looks up each old name and hands the hit
 * to CopyPicture. Callers get an empty path or false for a missing or refused file, so a card can
 * be stored without its picture.
 */
#include "old_images.h"

#include "imagecodec/codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>

namespace old_images {
namespace fs = std::filesystem;

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// A write may take fewer bytes than offered, so the loop moves on by what was taken: 65536 bytes
// with 40000 written leave 25536 for the next round.
bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

fs::path FindOldImage(const std::wstring& value, const fs::path& oldDatabase) {
  const size_t cut = value.find_last_of(L"\\/");
  const std::wstring name = cut == std::wstring::npos ? value : value.substr(cut + 1);
  // A value that ends in a separator leaves no name; that and the dot names would lead to a
  // folder.
  if (name.empty() || name == L"." || name == L"..") return {};
  const fs::path folder = oldDatabase.parent_path();
  for (const fs::path& candidate : {folder / "Image" / name, folder / name}) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return {};
}

bool CopyPicture(const fs::path& from, const fs::path& to) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
  Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;

  std::array<unsigned char, 64 * 1024> buffer;
  ssize_t got;
  do {
    got = ::read(in.fd, buffer.data(), buffer.size());
  } while (got < 0 && errno == EINTR);
  // The first block is checked before any file is created, then written by the loop below as its
  // first round.
  if (got <= 0 || imagecodec::Sniff(buffer.data(), static_cast<size_t>(got)) == imagecodec::Format::Unknown) return false;

  static thread_local std::mt19937 random{std::random_device{}()};
  fs::path temp = to;
  temp += ".part" + std::to_string(random());
  bool ok;
  {
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    ok = out.fd >= 0;
    while (ok && got > 0) {
      ok = WriteAll(out.fd, buffer.data(), static_cast<size_t>(got));
      do {
        got = ::read(in.fd, buffer.data(), buffer.size());
      } while (got < 0 && errno == EINTR);
      if (got < 0) ok = false;
    }
  }
  // The inner block has closed the file by now; the temporary name lies beside the target, so the
  // rename replaces it in one step.
  if (ok) ok = ::rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

int FreeImageNumber(const fs::path& imageFolder, int start,
                    const std::function<bool(const std::wstring&)>& nameTaken) {
  // With 5_A.jpg taken, a start of 5 gives 6 at the earliest.
  for (int n = start;; ++n) {
    bool free = true;
    for (const wchar_t* suffix : {L".jpg", L"_A.jpg", L"_B.jpg"}) {
      const std::wstring name = std::to_wstring(n) + suffix;
      std::error_code ec;
      if (fs::exists(fs::symlink_status(imageFolder / name, ec)) || (nameTaken && nameTaken(name))) {
        free = false;
        break;
      }
    }
    if (free) return n;
  }
}

}  // namespace old_images
