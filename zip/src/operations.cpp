// Compress and extract operations. Nothing here changes the current folder: each operation
// resolves its relative paths against the folder it works in, and extraction walks the
// destination through folder descriptors opened without following links.
#include "zipops/operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "plat/reporter.h"
#include "plat/textconv.h"

namespace zipops {
namespace {

// Packs files and folders into ZIP archives, unpacks archives, and creates, copies and deletes
// folders. Compression into a new archive goes through WriteArchive, which owns the store and
// calls back a function that adds entries with CompressFileAt or the recursive CompressDirAt.
// Extract runs one loop over the entries: decode the name, split and check it, open the target
// folder by descriptor, inflate into a TempFile and rename that into place. Archive and I/O errors
// travel as exceptions until Guarded or the caller catches them. Say and Busy connect the work to
// the user interface as ZipOptions directs.
constexpr size_t kCopyBuffer = 1 << 16;
constexpr int kMaxRetries = 20;  // a reporter that cannot ask keeps answering Retry

// Sole owner of a descriptor: it can be moved but not copied, a moved-from object holds -1, and
// the destructor closes what is left. Get() lends the number without giving up ownership.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  // The right-hand side is evaluated before Reset closes the old descriptor, so a walk can open a
  // child folder through the very parent that it then replaces.
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::wstring W(const std::string& utf8) { return plat::Utf8ToWide(utf8); }

// In quiet mode nothing is shown and the caller gets the default answer for the buttons in flags,
// so a question always returns something to act on.
int Say(const ZipOptions& o, const std::wstring& text, unsigned flags = plat::kOk) {
  if (o.quiet) return plat::DefaultAnswer(flags);
  return plat::ShowMessage(text, L"", flags);
}

std::shared_ptr<void> Busy(const ZipOptions& o) { return o.ui ? o.ui->Busy() : nullptr; }

// Splits at the last '/': the folder part ("/" for a name right under the root) and the base name.
std::pair<std::string, std::string> Split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// An empty base or an absolute path leaves path as it is; otherwise "/data" and "a.zip" give
// "/data/a.zip". The test for a trailing '/' keeps the root from giving "//a.zip".
std::string Resolve(const std::string& base, const std::string& path) {
  if (base.empty() || path.empty() || path[0] == '/') return path;
  return base.back() == '/' ? base + path : base + "/" + path;
}

std::string EntryName(const std::string& relative, char separator) {
  std::string name = relative;
  if (separator != '/') {
    for (char& c : name) {
      if (c == '/') c = separator;
    }
  }
  return name;
}

bool CurrentFolderReadable() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr;
}

// Device and inode together identify a file, so hard links and different spellings of one path
// compare as equal.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What one compression walk leaves out: the archive it writes.
struct WalkContext {
  bool haveArchive = false;
  struct stat archive {};
};

// --- compressing ---

int CompressFileAt(zip::CZipStore& store, const std::string& base, const std::string& relative,
                   const ZipOptions& o) {
  const std::string disk = Resolve(base, relative);
  Fd in;
  // A file that stays unreadable is opened at most 21 times, with 20 questions in between. Giving
  // up returns 0 before an entry has been started in the store.
  for (int tries = 0;; ++tries) {
    in = Fd(::open(disk.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Valid()) break;
    if (o.quiet || tries >= kMaxRetries) return 0;
    int answer = Say(o, L"访问文件" + W(disk) + L"失败！", plat::kRetryCancel | plat::kIconError);
    if (answer != plat::kAnswerRetry) return 0;
  }
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) throw zip::ZipFileError(disk, errno);
  zip::ZipFileInfo info;
  zip::FillFileInfo(&info, st);
  // The entry starts only once the source is open and its status is known. If a later read throws,
  // the entry is left incomplete, and WriteArchive then drops the whole archive.
  store.OpenNewFile(EntryName(relative, o.separator), &info, Z_DEFAULT_COMPRESSION);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyBuffer]);
  for (;;) {
    ssize_t n = ::read(in.Get(), buffer.get(), kCopyBuffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw zip::ZipFileError(disk, errno);
    if (n == 0) break;
    store.WriteInFile(buffer.get(), static_cast<unsigned>(n));
  }
  store.CloseFile();
  return 1;
}

int CompressDirAt(zip::CZipStore& store, const std::string& base, const std::string& relative,
                  const ZipOptions& o, const WalkContext& walk) {
  if (relative.empty()) return 0;
  const std::string disk = Resolve(base, relative);
  struct stat self {};
  if (::lstat(disk.c_str(), &self) != 0) return 1;
  int files = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(disk, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    struct stat st {};
    // lstat does not follow links, so a link counts as neither folder nor regular file and is left
    // out. This also keeps the walk from circling through a link to a parent folder.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    const std::string child = relative.back() == '/' ? relative + name : relative + "/" + name;
    if (S_ISDIR(st.st_mode)) {
      CompressDirAt(store, base, child, o, walk);
    } else if (S_ISREG(st.st_mode)) {
      // The archive may lie inside the folder being packed; without this test the walk would read
      // the file it is still writing.
      if (walk.haveArchive && SameFile(st, walk.archive)) continue;
      CompressFileAt(store, base, child, o);
      ++files;
    }
  }
  // A folder gets its own entry when no regular file was counted directly in it, even if its
  // subfolders hold some; otherwise the names of its files imply it. If a holds nothing but
  // b/x.txt, the entries are a/b/x.txt and then a. A folder with just the output archive in it is
  // recorded this way too.
  if (files == 0) {
    zip::ZipFileInfo info;
    zip::FillFileInfo(&info, self);
    // self comes from lstat, so for a starting folder given as a link it describes the link and
    // lacks the folder attribute. It is therefore set by hand.
    info.externalAttributes |= zip::kAttrFolder;
    store.OpenNewFile(EntryName(relative, o.separator), &info, Z_DEFAULT_COMPRESSION);
    store.CloseFile();
  }
  return 1;
}

// Writes a new archive (an existing file of that name is replaced); an archive that could not be
// finished is deleted.
template <typename Fill>
int WriteArchive(const std::string& archive, Fill&& fill) {
  ::unlink(archive.c_str());
  // Held by pointer so that the handler below can destroy the store before it unlinks the path.
  auto store = std::make_unique<zip::CZipStore>();
  try {
    store->Open(archive, false);
    int result = fill(*store);
    store->Close();
    return result;
  } catch (...) {
    store.reset();
    ::unlink(archive.c_str());
    throw;
  }
}

// --- folders ---

// Creates and opens each part below `at`; `shown` is the path the messages name. -1 (after the
// create-folder message) when a part cannot be made or is not a real folder.
Fd MakeDirsAt(int at, const std::vector<std::string>& parts, std::string shown, bool follow,
              const ZipOptions& o) {
  // A duplicate is walked and closed along the way, so the descriptor passed in stays open for the
  // caller.
  Fd current(::fcntl(at, F_DUPFD_CLOEXEC, 0));
  for (const std::string& part : parts) {
    shown = shown.empty() ? part : (shown.back() == '/' ? shown + part : shown + "/" + part);
    if (!current.Valid()) break;
    // EEXIST does not tell what is there. The openat below settles it: O_DIRECTORY refuses a file,
    // and O_NOFOLLOW, unless follow is set, refuses a link.
    if (::mkdirat(current.Get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
      current.Reset();
    } else {
      current = Fd(::openat(current.Get(), part.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    }
    if (!current.Valid()) {
      Say(o, L"创建目录 " + W(shown) + L" 失败！");
      return Fd();
    }
  }
  return current;
}

// Opens each existing part below `at` without following links.
Fd OpenDirsAt(int at, const std::vector<std::string>& parts) {
  Fd current(::fcntl(at, F_DUPFD_CLOEXEC, 0));
  for (const std::string& part : parts) {
    if (!current.Valid()) break;
    current = Fd(::openat(current.Get(), part.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  }
  return current;
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b". The leading '/' is lost as well, which
// is why CreateMultiDir looks at it separately.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty()) parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

// The names in an open folder but "." and "..".
std::vector<std::string> FolderNames(int folder) {
  std::vector<std::string> names;
  // closedir closes the descriptor it works on, so a duplicate is read. The duplicate shares its
  // read position with folder: a second listing through the same descriptor would start where the
  // first ended, so callers list a freshly opened folder once.
  int walkFd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (walkFd < 0) return names;
  DIR* dir = ::fdopendir(walkFd);
  if (!dir) {
    ::close(walkFd);
    return names;
  }
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(dir);
  return names;
}

// The names are collected before anything is deleted, so the removals cannot disturb the listing.
// A link is unlinked, not entered, and a subfolder is emptied first because AT_REMOVEDIR takes
// only empty folders. Failures are passed over here and show up when the final rmdir in DeleteDir
// fails.
void RemoveContents(int folder) {
  for (const std::string& name : FolderNames(folder)) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.Valid()) RemoveContents(sub.Get());
      ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}

void CopyFileAt(int sourceFolder, const std::string& name, const std::string& target) {
  Fd in(::openat(sourceFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.Valid()) return;
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  Fd out(::open(target.c_str(), flags, 0666));
  // ELOOP is the answer of O_NOFOLLOW to a link at the target. The link itself is removed and a
  // real file takes its place, so the file it pointed to keeps its content.
  if (!out.Valid() && errno == ELOOP && ::unlink(target.c_str()) == 0) {
    out = Fd(::open(target.c_str(), flags, 0666));
  }
  if (!out.Valid()) return;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyBuffer]);
  for (;;) {
    ssize_t n = ::read(in.Get(), buffer.get(), kCopyBuffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // write may take less than it is offered, so off moves through the block until n bytes are
    // out.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out.Get(), buffer.get() + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      off += w;
    }
  }
  ::fchmod(out.Get(), st.st_mode & 0777);
  // The times are set after the last write, which would otherwise change the modification time
  // again.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.Get(), times);
}

// --- extracting ---

// The parts of a safe entry name; false for names that could leave the destination.
bool SafeParts(const std::string& name, std::vector<std::string>* parts) {
  if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return false;
  }
  // DecodeEntryName has already turned backslashes into '/', so parts divided by them are seen
  // here too. "a/./b//c.txt" gives a, b and c.txt. "a/../b" is refused when a is already in the
  // list, so parts may be used only after a true result.
  for (const std::string& part : PathParts(name)) {
    if (part == "..") return false;
    if (part != ".") parts->push_back(part);
  }
  return !parts->empty();
}

// A temporary file beside the target, removed unless it was renamed onto the target.
class TempFile {
 public:
  // The folder descriptor is borrowed and must outlive this object, because both RenameTo and the
  // destructor work through it.
  TempFile(int folder, const std::string& base) : folder_(folder) {
    static thread_local std::mt19937 random{std::random_device{}()};
    // O_EXCL fails when the name is taken, and only that failure leads to another random number.
    // With base cut to 200 bytes the name has at most 1 + 200 + 5 + 6 = 212, below the usual limit
    // of 255.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      name_ = "." + base.substr(0, 200) + ".part" + std::to_string(random() % 1000000);
      fd_ = ::openat(folder, name_.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_ && !name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool Valid() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  // renameat replaces an existing target in one step, so the old file stays whole until the new
  // one is complete. If it fails, renamed_ stays false and the destructor deletes the temporary
  // file.
  bool RenameTo(const std::string& base) {
    ::close(fd_);
    fd_ = -1;
    renamed_ = ::renameat(folder_, name_.c_str(), folder_, base.c_str()) == 0;
    return renamed_;
  }

 private:
  int folder_;
  std::string name_;
  int fd_ = -1;
  bool renamed_ = false;
};

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& shown) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw zip::ZipFileError(shown, errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

int Extract(const std::string& archive, const std::string& destination, bool createFolders,
            const ZipOptions& o) {
  zip::CUnzipStore store(archive);
  const std::string destShown = destination.empty() ? std::string(".") : destination;
  Fd dest(::open(destShown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dest.Valid()) throw zip::ZipFileError(destShown, errno);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kCopyBuffer]);
  for (bool more = store.HasCurrentFile(); more; more = store.GoToNextFile()) {
    const zip::UnzipFileInfo info = store.CurrentInfo();
    const std::string name = DecodeEntryName(store.CurrentRawName(), info.flag);
    std::vector<std::string> parts;
    if (!SafeParts(name, &parts) || name.back() == '/') continue;
    const std::string base = parts.back();
    parts.pop_back();

    // The target is the destination itself, a chain of folders made as needed, or a chain that
    // must already exist. Neither chain follows links below the destination.
    Fd folder = parts.empty() ? Fd(::fcntl(dest.Get(), F_DUPFD_CLOEXEC, 0))
                : createFolders ? MakeDirsAt(dest.Get(), parts, destination, false, o)
                                : OpenDirsAt(dest.Get(), parts);
    if (!folder.Valid()) {
      Say(o, L"打开文件" + W(name) + L"失败");
      continue;
    }
    struct stat existing {};
    bool exists = ::fstatat(folder.Get(), base.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    // A folder that stands where the entry would go is kept, and the entry is skipped.
    if (exists && S_ISDIR(existing.st_mode)) continue;
    if (exists && o.askOverwrite) {
      int answer = Say(o, L"该文件已存在，是否覆盖？", plat::kYesNoCancel | plat::kIconError);
      // Cancel ends the run with 0 and leaves the files extracted so far in place; an answer other
      // than Yes or Cancel skips just this entry.
      if (answer == plat::kAnswerCancel) return 0;
      if (answer != plat::kAnswerYes) continue;
    }

    // CompressDirAt writes entries of this kind: no data, the folder attribute and no trailing
    // '/'. A file or link in the way is removed first, since MakeDirsAt would fail on it.
    if (info.uncompressedSize == 0 && (info.externalAttributes & zip::kAttrFolder)) {
      if (exists) ::unlinkat(folder.Get(), base.c_str(), 0);
      MakeDirsAt(folder.Get(), {base}, Resolve(destination, Split(name).first), false, o);
      continue;
    }

    // Opened before the temporary file is made, so an entry whose headers are refused throws
    // without having created one.
    store.OpenCurrentFile();
    TempFile temp(folder.Get(), base);
    if (!temp.Valid()) {
      store.CloseCurrentFile();
      Say(o, L"打开文件" + W(name) + L"失败");
      continue;
    }
    const std::string shown = Resolve(destination, name);
    // ReadCurrentFile fills the buffer while the entry has data, so a count below 65536 marks the
    // end: 150000 bytes arrive as 65536, 65536 and 18928. An entry of exactly 65536 bytes takes a
    // second read, which returns 0.
    for (;;) {
      int n = store.ReadCurrentFile(buffer.get(), kCopyBuffer);
      if (n > 0) WriteAll(temp.Get(), buffer.get(), static_cast<size_t>(n), shown);
      if (n < static_cast<int>(kCopyBuffer)) break;
    }
    store.CloseCurrentFile();  // a CRC-32 mismatch raises here and the temporary file goes
    // This has to follow the last write, which would change the time again, and precede RenameTo,
    // which closes the descriptor.
    zip::ApplyEntryTimeAndAttributes(temp.Get(), info);
    if (!temp.RenameTo(base)) Say(o, L"打开文件" + W(name) + L"失败");
  }
  store.Close();
  return 1;
}

}  // namespace

std::string DecodeEntryName(const std::string& raw, uint32_t flag) {
  std::string name;
  // Flag bit 0x0800 marks the name as UTF-8. Without it, bytes that form valid UTF-8, plain ASCII
  // among them, are still taken as such. CP936 is tried after that, because it can also accept
  // UTF-8 bytes and turn them into other characters.
  if ((flag & 0x0800) || plat::IsValidUtf8(raw)) {
    name = raw;
  } else if (auto wide = plat::CodePageToWide(raw, "CP936")) {
    name = plat::WideToUtf8(*wide);
  } else {
    name = plat::WideToUtf8(plat::Utf8ToWide(raw));
  }
  // Replaced after decoding, because the second byte of a CP936 character can be 0x5C, the code of
  // a backslash; changing it in the raw bytes would break the character.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// With an empty base, path both opens the file and names the entry, so the folders in path become
// part of the entry name.
int CompressFile(zip::CZipStore& store, const std::string& path, const ZipOptions& options) {
  return CompressFileAt(store, std::string(), path, options);
}

int CompressDir(zip::CZipStore& store, const std::string& path, const ZipOptions& options) {
  auto busy = Busy(options);
  // An empty WalkContext names no archive, so this walk leaves out no file as its own output.
  return CompressDirAt(store, std::string(), path, options, WalkContext{});
}

int CreateMultiDir(const std::string& path, const ZipOptions& options) {
  if (path.empty()) return 1;
  const bool absolute = path[0] == '/';
  Fd start(::open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!start.Valid()) {
    Say(options, L"创建目录 " + W(path) + L" 失败！");
    return 0;
  }
  // Links are followed here, unlike in the folders that Extract creates for entry names.
  Fd made = MakeDirsAt(start.Get(), PathParts(path), absolute ? "/" : "", true, options);
  return made.Valid() ? 1 : 0;
}

// Unpacks beside the archive without creating parent folders: an entry whose folder does not exist
// yet is reported and skipped.
int UnCompFile(const std::string& archive, const ZipOptions& options) {
  return Extract(archive, Split(archive).first, false, options);
}

int UnCompFile2Path(const std::string& archive, const std::string& destination,
                    const ZipOptions& options) {
  if (!destination.empty()) {
    struct stat st {};
    if (::stat(destination.c_str(), &st) != 0 && !CreateMultiDir(destination, options)) return 0;
  }
  // A relative archive name is looked up in the destination, not in the current folder: "a.zip"
  // with the destination "/out" opens "/out/a.zip".
  return Extract(Resolve(destination, archive), destination, true, options);
}

int CompressSingleFile(const std::string& file, const std::string& archive,
                       const ZipOptions& options) {
  auto [folder, base] = Split(file);
  const std::string archivePath = Resolve(folder, archive);
  struct stat source {}, target {};
  const bool exists = ::stat(file.c_str(), &source) == 0;
  // Never delete the file that is to be compressed.
  if (exists && ::stat(archivePath.c_str(), &target) == 0 && SameFile(source, target)) return 0;
  ::unlink(archivePath.c_str());
  // The old archive is already gone at this point, so a missing source leaves no outdated one
  // behind.
  if (!exists) return 0;
  return WriteArchive(archivePath, [&](zip::CZipStore& store) {
    return CompressFileAt(store, folder, base, options);
  });
}

int CompressDir2File(const std::string& folder, const std::string& archive,
                     const ZipOptions& options) {
  // base becomes the first part of the entry names: "/data/photos" yields entries such as
  // "photos/a.jpg", and a relative archive name lands in "/data".
  auto [parent, base] = Split(folder);
  // Relative paths need the current folder.
  if ((folder.empty() || folder[0] != '/') && !CurrentFolderReadable()) {
    Say(options, L"压缩时空路径名错误");
    return 0;
  }
  auto busy = Busy(options);
  const std::string archivePath = Resolve(parent, archive);
  return WriteArchive(archivePath, [&](zip::CZipStore& store) {
    WalkContext walk;
    // This has to run inside the callback, because the new archive exists, and has an inode to
    // compare, only after WriteArchive has opened the store.
    walk.haveArchive = ::stat(archivePath.c_str(), &walk.archive) == 0;
    CompressDirAt(store, parent, base, options, walk);
    return 1;
  });
}

int DeleteDir(const std::string& path) {
  const char* space = " \t\r\n\v\f";
  size_t first = path.find_first_not_of(space);
  if (first == std::string::npos) return 0;
  const std::string trimmed = path.substr(first, path.find_last_not_of(space) - first + 1);
  // Refuses very short paths such as "/" and "..", and with them a folder given as "ab"; "./ab"
  // passes.
  if (trimmed.size() <= 2) return 0;
  char real[PATH_MAX];
  // Catches other spellings of the root, such as "/usr/..", that the length test lets through.
  if (::realpath(trimmed.c_str(), real) && std::strcmp(real, "/") == 0) return 0;
  struct stat st {};
  if (::lstat(trimmed.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  Fd folder(::open(trimmed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.Valid()) return 0;
  RemoveContents(folder.Get());
  return ::rmdir(trimmed.c_str()) == 0 ? 1 : 0;
}

int CopyDirectory(const std::string& source, const std::string& destination,
                  const std::function<void()>& step, bool recursive) {
  if (source.empty() || destination.empty()) return 1;
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 1;
  struct stat target {};
  if (::lstat(destination.c_str(), &target) != 0) {
    ::mkdir(destination.c_str(), 0777);
  } else if (!S_ISDIR(target.st_mode)) {
    return 1;  // a link or a file in the destination's place is not followed
  }
  Fd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.Valid()) return 1;
  for (const std::string& name : FolderNames(from.Get())) {
    struct stat entry {};
    if (::fstatat(from.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(entry.st_mode)) {
      CopyFileAt(from.Get(), name, destination + "/" + name);
      // CopyFileAt reports nothing back, so step counts the regular files met.
      if (step) step();
    } else if (S_ISDIR(entry.st_mode) && recursive) {
      if (!CopyDirectory(source + "/" + name, destination + "/" + name, step, recursive)) {
        return 0;
      }
    }
  }
  return 1;
}

int OnCompressFiles(const std::string& file, const ZipOptions& options) {
  auto [folder, base] = Split(file);
  // The stem ends at the first dot, so "report.tar.gz" gives "report.zip". For ".profile" it would
  // be empty, so the whole name is used and gives ".profile.zip". "a.zip" would lead back to
  // itself and becomes "a.zip.zip".
  std::string stem = base.substr(0, base.find('.'));
  if (stem.empty()) stem = base;
  std::string archiveName = stem + ".zip";
  if (archiveName == base) archiveName = base + ".zip";  // never replace the file itself
  return WriteArchive(Resolve(folder, archiveName), [&](zip::CZipStore& store) {
    return CompressFileAt(store, folder, base, options);
  });
}

void OnCompressDir(const std::string& folder, const ZipOptions& options) {
  CompressDir2File(folder, Split(folder).second + ".zip", options);
}

void OnUncompFile(const std::string& archive, const ZipOptions& options) {
  // For an exception, Guarded shows its text first unless quiet, and the 0 it returns then selects
  // the failure message below.
  int result = Guarded([&] { return UnCompFile(archive, options); }, options.quiet);
  Say(options, result ? L"UnCompressed OK" : L"解压失败！");
}

void OnCompressFilesDlg(const ZipOptions& options) {
  if (!options.ui) return;
  std::vector<std::string> files = options.ui->ChooseFiles(L"All Files (*.*)|*.*", true);
  if (files.empty()) return;
  {
    // The inner scope releases busy before the closing message appears. An exception from one file
    // passes on to the caller, and the files after it are not compressed.
    auto busy = Busy(options);
    for (const std::string& file : files) OnCompressFiles(file, options);
  }
  Say(options, L"Compressed OK");
}

void OnCompressDirDlg(const ZipOptions& options) {
  if (!options.ui) return;
  std::optional<std::string> folder = options.ui->ChooseFolder(L"请选择要压缩的文件夹：");
  if (!folder) return;
  OnCompressDir(*folder, options);
  Say(options, L"Compressed OK");
}

void OnUncompFileDlg(const ZipOptions& options) {
  if (!options.ui) return;
  std::vector<std::string> files = options.ui->ChooseFiles(L"Zip Files (*.zip)|*.zip", false);
  if (files.empty()) return;
  OnUncompFile(files.front(), options);
}

std::wstring DescribeCurrentException() {
  try {
    // Rethrows the exception being handled to sort it by type, so this function must be called
    // from a catch block; with no active exception, throw ends the program. The specific types
    // stand before std::exception, which would otherwise take those derived from it.
    throw;
  } catch (const zip::CZipException& e) {
    return plat::FormatW(L"ZIP archive %ls: error %d", W(e.Path()).c_str(), e.Cause());
  } catch (const zip::ZipFileError& e) {
    return plat::FormatW(L"File %ls: %ls", W(e.Path()).c_str(),
                         W(e.Error() ? std::strerror(e.Error()) : "unexpected end").c_str());
  } catch (const std::bad_alloc&) {
    return L"Out of memory";
  } catch (const std::exception& e) {
    return W(e.what());
  }
}

int Guarded(const std::function<int()>& work, bool quiet) {
  try {
    return work();
  } catch (const std::exception&) {
    // The text has to be made inside this handler, while the exception is still active.
    if (!quiet) plat::ShowMessage(DescribeCurrentException(), L"", plat::kOk | plat::kIconError);
    return 0;
  }
}

}  // namespace zipops
