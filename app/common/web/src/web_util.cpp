/*
 * Gathers stateless helpers: folder lookup, linear searches, UTF-16LE file output, locale lookup
 * and an id made from the clock. Paths and environment values pass through plat::Utf8ToWide on the
 * way in, and file contents through plat::WideToUtf16Le on the way out. Both file writers open
 * through Fd and send their bytes through WriteAll, and neither creates a file: a missing one
 * gives 0.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <random>

#include "plat/dynlib.h"
#include "plat/progdir.h"
#include "plat/strtable.h"
#include "plat/textconv.h"
#include "web/web_util.h"

namespace {

// A folder as text, without a trailing separator.
std::wstring FolderText(const std::filesystem::path& folder) {
  // "/opt/app//" becomes "/opt/app", and the root "/" becomes an empty string.
  std::string s = folder.string();
  while (!s.empty() && s.back() == '/') s.pop_back();
  return plat::Utf8ToWide(s);
}

// Writes all of `bytes` at the descriptor's current position.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered: if 10 of 30 went out, the next turn offers the
    // remaining 20.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Owns one descriptor and closes it on every way out of a function. Copying is deleted because two
// owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::wstring CWebUtil::GetModuleDir() { return FolderText(plat::ProgramFolder()); }

std::wstring CWebUtil::GetModuleDirOf(const plat::DynamicLibrary* module) {
  if (!module) return {};
  return FolderText(module->Path().parent_path());
}

std::uint16_t CWebUtil::FindBytes(const unsigned char* data, std::size_t dataLength,
                                  const unsigned char* pattern, std::size_t patternLength,
                                  std::size_t start) {
  constexpr std::uint16_t kNotFound = 0xFFFF;
  // The lengths are compared first because the subtraction would wrap around for a longer pattern.
  // With 10 bytes and a pattern of 4, start 6 is still searched and 7 gives kNotFound.
  if (patternLength > dataLength || start > dataLength - patternLength) return kNotFound;
  // The result has 16 bits and 0xFFFF means not found, so a match that begins at offset 0xFFFF or
  // later is not reported.
  for (std::size_t i = start; i + patternLength <= dataLength && i < kNotFound; ++i) {
    std::size_t k = 0;
    while (k < patternLength && data[i + k] == pattern[k]) ++k;
    if (k == patternLength) return static_cast<std::uint16_t>(i);
  }
  return kNotFound;
}

int CWebUtil::FindString(const std::vector<std::wstring>& strings, const std::wstring& text) {
  auto equalNoCase = [](const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
  };
  for (size_t i = 0; i < strings.size(); ++i)
    if (equalNoCase(strings[i], text)) return static_cast<int>(i);
  return -1;
}

int CWebUtil::FindValue(const std::vector<int>& values, int value) {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}

int CWebUtil::SaveTextFile(const std::filesystem::path& path, const std::wstring& text) {
  if (path.empty()) return 0;
  Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  return WriteAll(fd.get(), plat::WideToUtf16Le(text, false)) ? 1 : 0;
}

int CWebUtil::BigToGb(std::wstring&) { return 0; }
int CWebUtil::GbToBig(std::wstring&) { return 0; }

std::wstring CWebUtil::LoadStringOrEmpty(unsigned id) { return plat::LoadStr(id); }

int CWebUtil::GetOsVersionCode() { return 0; }

std::wstring CWebUtil::GetSystemLocale() {
  // The order is the POSIX precedence for messages; a variable that is set but empty counts as
  // unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return plat::Utf8ToWide(value);
  }
  return L"C";
}

int CWebUtil::WriteLog(const std::wstring& text) {
  constexpr off_t kMaxLog = 0x100000;
  auto file = plat::ProgramFile("FileLog.ini");
  // Logging is on only while the file exists.
  Fd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return 0;
  // Only a file already beyond 1048576 bytes is emptied, so one line may carry the log past the
  // limit and a later call clears it.
  if (st.st_size > kMaxLog) {
    if (::ftruncate(fd.get(), 0) != 0) return 0;
  }
  // The descriptor starts at offset 0; without the seek the line would overwrite the oldest
  // entries.
  if (::lseek(fd.get(), 0, SEEK_END) < 0) return 0;

  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::wstring line = plat::FormatW(L"%d/%d/%d %d:%d:%d  : ", t.tm_year + 1900, t.tm_mon + 1,
                                    t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) +
                      text + L"\r\n";
  return WriteAll(fd.get(), plat::WideToUtf16Le(line, false)) ? 1 : 0;
}

// The date and time of the tick count read as seconds since 1970, then a random number seeded
// with the same tick count.
std::wstring CWebUtil::MakeUniqueId() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  auto ticks = static_cast<std::uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1'000'000);
  // One day of ticks, 86400000, read as seconds is 1000 days and gives 27 September 1972 in UTC.
  std::time_t asTime = static_cast<std::time_t>(ticks);
  std::tm t{};
  localtime_r(&asTime, &t);
  std::minstd_rand generator(ticks ? ticks : 1);
  int random = static_cast<int>(generator() % 32768);
  return plat::FormatW(L"%d%d%d%d%d%d%6d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                       t.tm_min, t.tm_sec, random);
}
