#pragma once
// The saved account of the network backup service, kept between runs in UserMgr.dat: an XML
// document <user><username/><password/><remeber/></user> as UTF-16LE, LZARI-compressed, in
// Base64. The password is sealed with AES-256-GCM under a random key kept in a file of its
// own (mode 0600) and stored as "enc1:" + Base64(nonce, cipher text, tag); a password stored
// in the clear by an older file is read and sealed at the next save.
#include <filesystem>
#include <optional>
#include <string>

class CSavedAccount {
 public:
  enum Pending { kNone = 0, kBackup = 1, kRestore = 2 };

  // `file` is UserMgr.dat; `keyFile` the sealing key, made on first use.
  CSavedAccount(std::filesystem::path file, std::filesystem::path keyFile);
  virtual ~CSavedAccount();

  // Reads the file into user, password and remember (pending untouched). 1 when it was read
  // and parsed; 0 when it is missing, unreadable or damaged in any layer (the account is then
  // unchanged).
  int Load();
  // Empties the account first unless remember is 1, then writes the file (0600, through a
  // temporary file renamed over the old one). 1 when written, 0 when it couldn't be.
  int Save();
  int Clear();
  // Empties user and password unless they are to be remembered.
  int ForgetUnlessRemembered();
  int IsLoggedIn() const { return password.empty() ? 0 : 1; }

  std::wstring user;
  std::wstring password;
  int remember = 0;
  int pending = kNone;

  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path keyFile_;
};

// Sealing of one secret under the key in `keyFile` ("enc1:" form); the key file is created
// (32 random bytes, 0600) when missing. Empty on failure.
std::optional<std::string> SealSecret(const std::filesystem::path& keyFile, const std::string& secret);
// The secret of an "enc1:" text; empty when the key is missing or the text is damaged.
std::optional<std::string> UnsealSecret(const std::filesystem::path& keyFile, const std::string& sealed);

// Standard Base64 (RFC 4648, with padding, no line breaks), and its strict reverse (empty on
// any character outside the alphabet or a length that isn't a multiple of 4).
std::string Base64Encode(const std::string& bytes);
std::optional<std::string> Base64Decode(const std::string& text);
