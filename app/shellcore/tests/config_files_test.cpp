// The configuration files beside the program, read forward in their element order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shell/config_files.h"
#include "temp_program_folder.h"

namespace {

// Runs each test with a temporary folder as the current directory, since the readers are given no
// path. That directory belongs to the whole process, so SetUp saves it first and TearDown restores
// it while folder_ still exists.
class ConfigFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  TempProgramFolder folder_;
  std::filesystem::path old_;
};

TEST_F(ConfigFilesTest, LanguageLibraryForAModule) {
  struct Case {
    const char* name;
    const char* xml;  // null: no file
    const wchar_t* key;
    std::wstring library;
  };
  const char* kGood =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language><language>english</language>"
      "<english><main>english_main.str</main><backup>english_backup.str</backup></english>"
      "</language>";
  // The text of the inner language element names a sibling element, and the key names a child in
  // it: in kGood, english and backup lead to english_backup.str. Every case that breaks this
  // chain, by a missing file, element or closing tag, expects an empty string.
  const Case cases[] = {
      {"main module", kGood, L"main", L"english_main.str"},
      {"other module", kGood, L"backup", L"english_backup.str"},
      {"module without an entry", kGood, L"capture", L""},
      {"no file", nullptr, L"main", L""},
      {"language without its element",
       "<language><language>french</language><english><main>x.str</main></english></language>",
       L"main", L""},
      {"language element before the name is not found again",
       "<language><english><main>x.str</main></english><language>english</language></language>",
       L"main", L""},
      {"declaration says another encoding, bytes are UTF-8",
       "<?xml version=\"1.0\" encoding=\"GB2312\"?><language><language>中文</language>"
       "<中文><main>中文.str</main></中文></language>",
       L"main", L"中文.str"},
      {"malformed", "<language><language>english</language>", L"main", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is shared by all cases of the loop, so a case with null xml would otherwise read
    // the file of the case before it.
    std::filesystem::remove(folder_ / "language.xml");
    if (c.xml) folder_.WriteFile("language.xml", c.xml);
    EXPECT_EQ(ReadLanguageLibrary(c.key), c.library);
  }
}

TEST_F(ConfigFilesTest, SkinFlagAndFile) {
  struct Case {
    const char* name;
    const char* xml;
    bool loaded;
    bool enabled;
    std::wstring file;
  };
  // An empty file name does not mean a failed load: loaded is false only where there is no file.
  // With file placed before enable, the search has already passed it once enable is found, so
  // enabled is true and file stays empty.
  const Case cases[] = {
      {"on", "<skin><enable>1</enable><file>blue.smf</file></skin>", true, true, L"blue.smf"},
      {"off but a file", "<skin><enable>0</enable><file>blue.smf</file></skin>", true, false,
       L"blue.smf"},
      {"other text leaves it off", "<skin><enable>yes</enable></skin>", true, false, L""},
      {"file before enable is not seen", "<skin><file>a.smf</file><enable>1</enable></skin>", true,
       true, L""},
      {"no file", nullptr, false, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_ / "skin.xml");
    if (c.xml) folder_.WriteFile("skin.xml", c.xml);
    const SkinSettings s = ReadSkinSettings();
    EXPECT_EQ(s.loaded, c.loaded);
    EXPECT_EQ(s.enabled, c.enabled);
    EXPECT_EQ(s.file, c.file);
  }
}

TEST_F(ConfigFilesTest, AboutTextsInOrder) {
  folder_.WriteFile("about.xml",
                    "<about><company>星河公司</company><title>名片管家</title>"
                    "<copyright>(c) 2026</copyright></about>");
  AboutTexts a = ReadAboutTexts();
  EXPECT_TRUE(a.loaded);
  EXPECT_EQ(a.company, L"星河公司");
  EXPECT_EQ(a.title, L"名片管家");
  EXPECT_EQ(a.copyright, L"(c) 2026");

  // Here title stands before company. The reader looks for company first and goes on from there,
  // so it finds C but no longer reaches T.
  folder_.WriteFile("about.xml", "<about><title>T</title><company>C</company></about>");
  a = ReadAboutTexts();
  EXPECT_EQ(a.company, L"C");
  EXPECT_EQ(a.title, L"");

  std::filesystem::remove(folder_ / "about.xml");
  EXPECT_FALSE(ReadAboutTexts().loaded);
}

}  // namespace
