/*
 * Encrypts one short secret into a printable text and back, with the Base64 coding that both this
 * text and the account file use. SealSecret reads the key or makes it on first use; UnsealSecret
 * only reads it, since a new key could never open an existing text. Both directions must agree on
 * the prefix, the additional data and the byte layout, so a change to one of these makes texts
 * already stored unreadable.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <fstream>
#include <memory>
#include <vector>

#include "account/saved_account.h"

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kPrefix[] = "enc1:";
// Additional data is authenticated but not stored in the sealed text: sealing and unsealing must
// feed the same bytes, or the tag check fails. Its length is passed as sizeof - 1 to leave out the
// terminating zero.
constexpr char kAad[] = "UserMgr.dat password";

using Key = std::array<unsigned char, kKeySize>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<Key> ReadKey(const std::filesystem::path& keyFile) {
  std::ifstream in(keyFile, std::ios::binary);
  if (!in) return std::nullopt;
  Key key{};
  in.read(reinterpret_cast<char*>(key.data()), kKeySize);
  // Exactly 32 bytes count as a key; a file of 31 or 33 bytes is refused.
  if (in.gcount() != static_cast<std::streamsize>(kKeySize) || in.peek() != EOF) return std::nullopt;
  return key;
}

// A new key written to a temporary file of mode 0600 and renamed into place.
std::optional<Key> MakeKey(const std::filesystem::path& keyFile) {
  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(kKeySize)) != 1) return std::nullopt;
  std::error_code ec;
  // An error here is not examined, because the open below fails when the folder is still missing.
  std::filesystem::create_directories(keyFile.parent_path(), ec);
  const std::filesystem::path temp = keyFile.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  const bool written = ::fchmod(fd, 0600) == 0 &&
                       ::write(fd, key.data(), kKeySize) == static_cast<ssize_t>(kKeySize) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), keyFile.c_str()) != 0) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::optional<std::string> SealSecret(const std::filesystem::path& keyFile, const std::string& secret) {
  std::optional<Key> key = ReadKey(keyFile);
  if (!key) key = MakeKey(keyFile);
  if (!key) return std::nullopt;
  // Layout: nonce (12), cipher text as long as the secret, tag (16). A 10-byte secret takes 38
  // bytes, with the tag at offset 22.
  std::string out(kNonceSize + secret.size() + kTagSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  // GCM must not see the same nonce twice under one key, so each sealing draws a new one.
  if (RAND_bytes(bytes, static_cast<int>(kNonceSize)) != 1) return std::nullopt;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  // The order is fixed: additional data (null output), then the secret, then the final call, after
  // which the tag can be fetched. The 12-byte nonce is GCM's default length and needs no setting.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), bytes) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad),
                        sizeof kAad - 1) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes + kNonceSize, &len,
                        reinterpret_cast<const unsigned char*>(secret.data()),
                        static_cast<int>(secret.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes + kNonceSize + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          bytes + kNonceSize + secret.size()) != 1)
    return std::nullopt;
  return std::string(kPrefix) + Base64Encode(out);
}

std::optional<std::string> UnsealSecret(const std::filesystem::path& keyFile, const std::string& sealed) {
  if (sealed.rfind(kPrefix, 0) != 0) return std::nullopt;
  const std::optional<std::string> raw = Base64Decode(sealed.substr(sizeof kPrefix - 1));
  const std::optional<Key> key = ReadKey(keyFile);
  // At least 28 bytes are needed for nonce and tag; without this test the unsigned subtraction for
  // textSize would wrap around.
  if (!raw || !key || raw->size() < kNonceSize + kTagSize) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw->data());
  const size_t textSize = raw->size() - kNonceSize - kTagSize;
  std::string plain(textSize, '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  std::array<unsigned char, kTagSize> tag{};
  std::copy(bytes + kNonceSize + textSize, bytes + raw->size(), tag.begin());
  // The tag is set before the final call, which is the one that verifies it. Until then the
  // decrypted bytes are unproven, so plain is returned only when the whole chain has succeeded.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), bytes) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad),
                        sizeof kAad - 1) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                        bytes + kNonceSize, static_cast<int>(textSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) != 1)
    return std::nullopt;
  return plain;
}

std::string Base64Encode(const std::string& bytes) {
  if (bytes.empty()) return {};
  // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock appends a zero byte
  // that the resize below cuts off: 4 bytes need 8 + 1.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> Base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  // Checked here because EVP_DecodeBlock itself tolerates white space around the text.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/';
    // '=' may stand only in the last two places, and in the last but one only when another '='
    // follows.
    const bool padding = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
    if (!alphabet && !padding) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text[text.size() - 2] == '=') ++padding;
  // EVP_DecodeBlock counts padding as decoded zero bytes: "Zg==" yields 3, less 2 for the padding,
  // which leaves the single byte "f".
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}
