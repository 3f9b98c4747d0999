// UserMgr.dat: round trips, the remember flag, older files with a clear password, and files
// damaged in any of their layers; an independent decoder (base64 -d, the classic LZARI, iconv)
// reads what Save writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "account/saved_account.h"
#include "lzari_classic.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs accounts against files in a temporary folder and checks both what a second account loads
// and what the layers hold when decoded without the class. The fixture fixes the two paths, so
// accounts made by its helper share nothing but the files on disk. Older or damaged files are
// built by hand from the same layers and put in place of the saved one. The Base64 functions have
// a table test of their own, which needs no folder.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, so the bytes are written out
// before a caller reads the file.
void WriteAll(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Runs a shell command with the file as its standard input and collects the output. Appending by
// count keeps zero bytes, which the packed data may hold. The result is empty when the pipe can't
// be opened.
std::string RunFilter(const std::string& command, const fs::path& input) {
  std::string out;
  FILE* pipe = ::popen((command + " < '" + input.string() + "'").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The structure starts zeroed, so a missing file gives mode 0 and fails a comparison with 0600.
// The mask leaves only the permission bits.
unsigned Mode(const fs::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_mode & 0777;
}

class SavedAccountTest : public ::testing::Test {
 protected:
  fs::path File() const { return folder_ / "UserMgr.dat"; }
  // The key lies in a subfolder, so that the first sealing also runs the step that creates the
  // key's folder.
  fs::path Key() const { return folder_ / "profile" / "account.key"; }
  // Gives a fresh object with empty fields on every call; what a loaded one holds can only have
  // come from the file.
  CSavedAccount Account() const { return CSavedAccount(File(), Key()); }

  // The XML text of the file through tools of its own: base64 -d, classic LZARI, iconv.
  std::string IndependentDecode() {
    const std::string packed = RunFilter("base64 -d", File());
    unsigned char* raw = nullptr;
    const size_t n = classic_lzari_decode(reinterpret_cast<const unsigned char*>(packed.data()),
                                          packed.size(), &raw);
    const fs::path utf16 = folder_ / "utf16.bin";
    WriteAll(utf16, std::string(reinterpret_cast<char*>(raw), n));
    // The classic decoder hands over a buffer that the caller must free; the string written above
    // is already a copy of it.
    std::free(raw);
    return RunFilter("iconv -f UTF-16LE -t UTF-8", utf16);
  }

  // A file as an older installation wrote it: the same layers, the password in the clear.
  void WriteOlderFile(const std::wstring& xml) {
    const std::string utf16 = plat::WideToUtf16Le(xml);
    unsigned char* packed = nullptr;
    const size_t n = classic_lzari_encode(reinterpret_cast<const unsigned char*>(utf16.data()),
                                          utf16.size(), &packed);
    WriteAll(File(), Base64Encode(std::string(reinterpret_cast<char*>(packed), n)));
    std::free(packed);
  }

  TempProgramFolder folder_;
};

// The password mixes XML markup characters with Chinese text, which tests the UTF-8 conversion on
// both sides of the sealing. The independent decoding then proves that neither part of it stands
// readable in the file.
TEST_F(SavedAccountTest, RoundTripSealsThePasswordInAPrivateFile) {
  CSavedAccount saved = Account();
  saved.user = L"张三@example.cn";
  saved.password = L"p@ss <&> 密码";
  saved.remember = 1;
  saved.pending = CSavedAccount::kBackup;
  ASSERT_EQ(saved.Save(), 1);
  EXPECT_EQ(Mode(File()), 0600u);
  EXPECT_EQ(Mode(Key()), 0600u);
  EXPECT_FALSE(fs::exists(File().string() + ".tmp"));

  const std::string xml = IndependentDecode();
  // <user> holds username, password and remeber, in this order.
  const size_t user = xml.find("<username>张三@example.cn</username>");
  const size_t sealed = xml.find("<password>enc1:");
  const size_t flag = xml.find("<remeber>1</remeber>");
  EXPECT_NE(xml.find("<user>"), std::string::npos) << xml;
  // npos is the largest size_t, so the two comparisons already fail when the user name or the
  // password is missing; only the last position needs a test against npos.
  EXPECT_TRUE(user < sealed && sealed < flag && flag != std::string::npos) << xml;
  EXPECT_EQ(xml.find("p@ss"), std::string::npos);
  EXPECT_EQ(xml.find("密码"), std::string::npos);

  CSavedAccount loaded = Account();
  // Set to another value than the saved account had, so a Load that touched pending would show.
  loaded.pending = CSavedAccount::kRestore;
  ASSERT_EQ(loaded.Load(), 1);
  EXPECT_EQ(loaded.user, saved.user);
  EXPECT_EQ(loaded.password, saved.password);
  EXPECT_EQ(loaded.remember, 1);
  EXPECT_EQ(loaded.pending, CSavedAccount::kRestore) << "loading leaves the pending action";
  EXPECT_EQ(loaded.IsLoggedIn(), 1);
  // Each save seals afresh.
  const std::string first = ReadAll(File());
  ASSERT_EQ(loaded.Save(), 1);
  // The fields are the same in both saves, but a new random nonce changes the cipher text and with
  // it the whole packed file.
  EXPECT_NE(ReadAll(File()), first);
}

// Save empties the object in memory too, not only the file. The file is still written and loads
// with 1, as an account with no password, which counts as not logged in.
TEST_F(SavedAccountTest, NotRememberedSavesAnEmptyAccount) {
  CSavedAccount saved = Account();
  saved.user = L"alice";
  saved.password = L"secret";
  saved.remember = 0;
  saved.pending = CSavedAccount::kRestore;
  ASSERT_EQ(saved.Save(), 1);
  EXPECT_TRUE(saved.user.empty());
  EXPECT_TRUE(saved.password.empty());
  EXPECT_EQ(saved.pending, 0);
  const std::string xml = IndependentDecode();
  for (const char* element : {"<username/>", "<password/>", "<remeber>0</remeber>"})
    EXPECT_NE(xml.find(element), std::string::npos) << element << " in " << xml;
  CSavedAccount loaded = Account();
  ASSERT_EQ(loaded.Load(), 1);
  EXPECT_EQ(loaded.IsLoggedIn(), 0);
}

// Goes from a clear password through Load and Save to a sealed one, then loads again to show that
// sealing kept the value.
TEST_F(SavedAccountTest, OlderClearPasswordIsReadAndSealedAtTheNextSave) {
  WriteOlderFile(L"<user><username>bob</username><password>hunter2</password><remeber>1</remeber></user>");
  CSavedAccount account = Account();
  ASSERT_EQ(account.Load(), 1);
  EXPECT_EQ(account.user, L"bob");
  EXPECT_EQ(account.password, L"hunter2");
  EXPECT_EQ(account.remember, 1);
  ASSERT_EQ(account.Save(), 1);
  const std::string xml = IndependentDecode();
  EXPECT_EQ(xml.find("hunter2"), std::string::npos);
  EXPECT_NE(xml.find("<password>enc1:"), std::string::npos);
  CSavedAccount again = Account();
  ASSERT_EQ(again.Load(), 1);
  EXPECT_EQ(again.password, L"hunter2");
}

TEST_F(SavedAccountTest, EmptyMissingAndDamagedFilesLoadNothing) {
  // A good file first, then each damage on a copy of it.
  CSavedAccount good = Account();
  good.user = L"carol";
  good.password = L"pw";
  good.remember = 1;
  ASSERT_EQ(good.Save(), 1);
  const std::string text = ReadAll(File());
  const std::string packed = *Base64Decode(text);
  std::string brokenLzari = packed;
  // The first four bytes stay, so the packed data still passes the size test in Load and the
  // damage lies in what the codec decodes.
  for (size_t i = 4; i < brokenLzari.size(); ++i) brokenLzari[i] = static_cast<char>(0xFF);
  // Three bytes make valid Base64 of four characters, so this case gets past the decoder and is
  // stopped by the minimum of 4 bytes.
  std::string truncatedLength = packed.substr(0, 3);

  struct Case {
    const char* what;
    std::string bytes;
  };
  // The empty file decodes to an empty string and falls to the same minimum. Cutting 5 characters
  // from a text whose length is a multiple of 4 leaves a remainder of 3, which the Base64 length
  // rule refuses.
  const Case cases[] = {
      {"empty", ""},
      {"not base64", "这不是 base64!!"},
      {"base64 of less than the length", Base64Encode(truncatedLength)},
      {"damaged LZARI", Base64Encode(brokenLzari)},
      {"truncated base64", text.substr(0, text.size() - 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(File(), c.bytes);
    CSavedAccount account = Account();
    // A preset name shows that a failed Load leaves the fields alone.
    account.user = L"kept";
    EXPECT_EQ(account.Load(), 0);
    EXPECT_EQ(account.user, L"kept");
  }
  // Not XML inside good outer layers, and a sealed password that doesn't open.
  WriteOlderFile(L"<user><username>x</username");
  EXPECT_EQ(Account().Load(), 0);
  // The key from the first save still exists, so it is the sealed text itself that can't be
  // opened.
  WriteOlderFile(L"<user><username>x</username><password>enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</password><remeber>1</remeber></user>");
  EXPECT_EQ(Account().Load(), 0);
  // The good file is put back, which leaves the removed key as the only reason for the failure.
  WriteAll(File(), text);
  fs::remove(Key());
  EXPECT_EQ(Account().Load(), 0) << "the key is gone";
  fs::remove(File());
  EXPECT_EQ(Account().Load(), 0);
}

// Save creates no folder for the account file, so opening the temporary file beside it fails. The
// password is empty, so nothing is sealed on the way.
TEST_F(SavedAccountTest, SaveIntoAFolderThatIsntThereFails) {
  CSavedAccount account(folder_ / "missing" / "UserMgr.dat", Key());
  account.remember = 1;
  account.user = L"u";
  EXPECT_EQ(account.Save(), 0);
}

TEST(Base64Test, StandardAlphabetWithPadding) {
  // Lengths 0 to 3 cover both forms of padding and none. The last entry needs its explicit length
  // because it ends in a zero byte, and it reaches the '/' end of the alphabet.
  const std::pair<std::string, std::string> table[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xff\xfe\0", 3), "//4A"}};
  for (const auto& [raw, coded] : table) {
    EXPECT_EQ(Base64Encode(raw), coded);
    EXPECT_EQ(Base64Decode(coded), raw);
  }
  // In turn: length 3, '=' in the second place, '=' followed by a letter, length 5 through the
  // line break, and '-', which belongs to the URL alphabet.
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v\n", "Zm-v"}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

}  // namespace
