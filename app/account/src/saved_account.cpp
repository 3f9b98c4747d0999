/*
 * Moves one account between memory and its file through a stack of layers: Save seals the
 * password, builds the XML, converts it to UTF-16LE, compresses it and encodes it as Base64, and
 * Load undoes the layers in reverse. Load works on local variables and assigns the fields only
 * after the last layer has opened, so a failure at any depth leaves the account as it was. Save
 * may empty the account before it writes, whether or not the write then succeeds.
 */
#include "account/saved_account.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>
#include <fstream>
#include <iterator>

#include "common/lzari.h"
#include "common/xml_document.h"
#include "plat/textconv.h"

namespace {

// Writes `bytes` to a temporary file of mode 0600 beside `file` and renames it into place.
bool WritePrivateFile(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary file lies in the same folder because rename replaces a file in one step only
  // within one file system.
  const std::filesystem::path temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode passed to open counts only for a file it creates, so a leftover temporary file gets
  // its mode here.
  bool ok = ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Flushed before the rename, so that the final name doesn't come to stand for contents that
  // never reached the disk.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Reads digits up to the first other character: "1 " gives 1, while "x1" and empty text give 0.
int LeadingNumber(const std::wstring& text) {
  long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + (c - L'0');
    if (value > 0x7FFFFFFF) break;
  }
  return static_cast<int>(value);
}

}  // namespace

CSavedAccount::CSavedAccount(std::filesystem::path file, std::filesystem::path keyFile)
    : file_(std::move(file)), keyFile_(std::move(keyFile)) {}

CSavedAccount::~CSavedAccount() = default;

int CSavedAccount::Clear() {
  user.clear();
  password.clear();
  remember = 0;
  pending = kNone;
  return 1;
}

// Tests for 0 where Save tests for 1: with remember at 2 the fields stay here, but Save empties
// them.
int CSavedAccount::ForgetUnlessRemembered() {
  if (remember == 0) {
    user.clear();
    password.clear();
  }
  return 1;
}

int CSavedAccount::Save() {
  // Clear resets pending as well, so saving an account that isn't remembered also drops its
  // pending action.
  if (remember != 1) Clear();
  std::wstring storedPassword;
  if (!password.empty()) {
    const std::optional<std::string> sealed = SealSecret(keyFile_, plat::WideToUtf8(password));
    // Without a key the password is not written at all rather than in the clear.
    if (sealed) storedPassword = plat::Utf8ToWide(*sealed);
  }
  CXmlDocument xml;
  xml.SetText(L"<user></user>");
  xml.FindElement(L"user");
  xml.EnterElement();
  xml.AddElement(L"username", user);
  xml.AddElement(L"password", storedPassword);
  xml.AddElementInt(L"remeber", remember);
  const std::string utf16 = plat::WideToUtf16Le(xml.GetDocumentText());
  CLzariCodec codec;
  codec.SetConsole(nullptr);
  uint8_t* packed = nullptr;
  uint32_t packedLength = 0;
  try {
    codec.CompressBuffer(reinterpret_cast<const uint8_t*>(utf16.data()),
                         static_cast<uint32_t>(utf16.size()), &packed, &packedLength);
  } catch (int) {
    return 0;
  }
  const std::string text = Base64Encode(std::string(reinterpret_cast<const char*>(packed), packedLength));
  return WritePrivateFile(file_, text) ? 1 : 0;
}

int CSavedAccount::Load() {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return 0;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Cuts the text at the first zero byte; without one, find gives npos and substr keeps
  // everything.
  bytes = bytes.substr(0, bytes.find('\0'));
  const std::optional<std::string> packed = Base64Decode(bytes);
  if (!packed || packed->size() < 4) return 0;
  CLzariCodec codec;
  codec.SetConsole(nullptr);
  uint8_t* expanded = nullptr;
  uint32_t expandedLength = 0;
  try {
    codec.DecompressBuffer(reinterpret_cast<const uint8_t*>(packed->data()),
                           static_cast<uint32_t>(packed->size()), &expanded, &expandedLength);
  } catch (int) {
    return 0;
  }
  if (!expanded) return 0;
  // An odd last byte can't form a UTF-16 unit, so an expanded length of 7 is read as 6.
  const std::wstring text = plat::Utf16LeToWide(
      std::string_view(reinterpret_cast<const char*>(expanded), expandedLength & ~1u));
  CXmlDocument xml;
  if (!xml.SetText(text) || !xml.IsWellFormed()) return 0;
  std::wstring name, stored, flag;
  if (xml.FindElement(L"user") && xml.EnterElement()) {
    if (xml.FindElement(L"username")) name = xml.GetText();
    if (xml.FindElement(L"password")) stored = xml.GetText();
    if (xml.FindElement(L"remeber")) flag = xml.GetText();
  }
  std::wstring clear = stored;
  if (stored.rfind(L"enc1:", 0) == 0) {
    const std::optional<std::string> unsealed = UnsealSecret(keyFile_, plat::WideToUtf8(stored));
    if (!unsealed) return 0;
    clear = plat::Utf8ToWide(*unsealed);
  }
  // An older file's password stands in the clear; the next save seals it.
  user = name;
  password = clear;
  remember = LeadingNumber(flag);
  return 1;
}
