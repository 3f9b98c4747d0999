// The XML document class: reading and writing files.
#include "xml_document_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat/textconv.h"

namespace {

std::string NarrowPath(const std::wstring& path) { return plat::WideToUtf8(path); }

std::wstring ErrnoText(int err) { return plat::Utf8ToWide(std::strerror(err)); }

}  // namespace

// The text is read into a local string first, so a failed read leaves text_ as it was and puts
// only the system's error text in resultText_. After a good read the return value is that of
// Parse.
bool CXmlDocument::LoadFile(const std::wstring& path) {
  fileName_ = path;
  std::wstring text;
  std::wstring report;
  if (!ReadTextFile(path, text, &report, &docFlags_)) {
    resultText_ = report;
    return false;
  }
  text_ = std::move(text);
  resultText_ = report;
  return Parse();
}

bool CXmlDocument::SaveFile(const std::wstring& path) {
  return WriteTextFile(path.empty() ? fileName_ : path, text_, &resultText_, &docFlags_);
}

bool CXmlDocument::ReadTextFile(const std::wstring& path, std::wstring& text,
                                std::wstring* resultText, int* /*docFlags*/) {
  std::string name = NarrowPath(path);
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    if (resultText) *resultText = ErrnoText(errno);
    return false;
  }
  struct stat st;
  // On Linux fopen with "rb" succeeds on a directory, so the directory has to be recognised here
  // to give a clear error.
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    if (resultText) *resultText = ErrnoText(EISDIR);
    return false;
  }
  std::string bytes;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long length = ok ? std::ftell(f) : -1;
  if (length < 0 || length > 0x7FFFFFFF || std::fseek(f, 0, SEEK_SET) != 0) {
    // The error number is picked before fclose, which may change errno. A file beyond 0x7FFFFFFF
    // bytes is refused because offsets and lengths in the document are ints.
    int err = length > 0x7FFFFFFF ? EFBIG : errno;
    std::fclose(f);
    if (resultText) *resultText = ErrnoText(err);
    return false;
  }
  bytes.resize(size_t(length));
  size_t got = length ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  bytes.resize(got);
  std::fclose(f);
  text = plat::Utf8ToWide(bytes);
  if (resultText) {
    *resultText = plat::FormatW(L"%ls%d bytes to %d wide chars", L"", int(bytes.size()),
                                int(text.size()));
  }
  return true;
}

bool CXmlDocument::WriteTextFile(const std::wstring& path, const std::wstring& text,
                                 std::wstring* resultText, int* /*docFlags*/) {
  std::string target = NarrowPath(path);
  std::string bytes = plat::WideToUtf8(text);
  auto fail = [&](int err) {
    if (resultText) *resultText = ErrnoText(err);
    return false;
  };
  // An empty path would otherwise put a temporary file named ".XXXXXX" in the working directory.
  if (target.empty()) return fail(ENOENT);
  // Writing through a symbolic link replaces the file it points to, not the link.
  struct stat link;
  if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = realpath(target.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  // The temporary file lies beside the target so that the rename stays on one file system.
  std::string temp = target + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return fail(errno);
  struct stat st;
  mode_t mode;
  // mkstemp creates the file for its owner alone, so the mode must be set. An existing target
  // passes on its permission bits; a new file gets the usual default, 0644 under a umask of 022.
  // The umask can be read only by setting it, hence the two calls.
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  int err = 0;
  if (fchmod(fd, mode) != 0) err = errno;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from `done`; a call interrupted by
  // a signal is repeated.
  while (!err && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
    } else {
      done += size_t(n);
    }
  }
  // The data is flushed before the rename, so the target's name does not pass to a file whose
  // content may still be unwritten.
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(temp.c_str(), target.c_str()) != 0) err = errno;
  // The rename is the last step, so after an error the target still has its old content and only
  // the temporary file has to go.
  if (err) {
    unlink(temp.c_str());
    return fail(err);
  }
  if (resultText) {
    *resultText = plat::FormatW(L"%d wide chars to %ls%d bytes", int(text.size()), L"",
                                int(bytes.size()));
  }
  return true;
}
