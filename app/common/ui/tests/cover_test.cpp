// The draw of the start-up cover picture from Start.xml.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "temp_program_folder.h"
#include "ui/cover_dialog.h"

namespace {

class CoverPickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests write Start.xml to the temporary folder and make that the working directory. The
    // old directory is restored in TearDown, before folder_ is destroyed.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  TempProgramFolder folder_;
  std::filesystem::path old_;
};

TEST_F(CoverPickTest, FallsBackToTheDefaultPicture) {
  // In turn: no file, a root without entries, a document whose root is not closed, and a root with
  // another name.
  const char* cases[] = {nullptr, "<start></start>", "<start><file>a.jpg</file>",
                         "<other><file>a.jpg</file></other>"};
  for (const char* xml : cases) {
    SCOPED_TRACE(xml ? xml : "no file");
    // Clears the previous case's file; removing a missing file is not an error.
    std::filesystem::remove(folder_ / "Start.xml");
    if (xml) folder_.WriteFile("Start.xml", xml);
    EXPECT_EQ(PickCoverFile(1), L"cover.jpg");
  }
}

TEST_F(CoverPickTest, OneEntryIsAlwaysChosen) {
  folder_.WriteFile("Start.xml", "<start><file>only.png</file></start>");
  for (unsigned seed : {0u, 1u, 77u, 123456u}) EXPECT_EQ(PickCoverFile(seed), L"only.png");
}

TEST_F(CoverPickTest, ThreeEntriesShareTheDraws) {
  folder_.WriteFile("Start.xml",
                    "<start><file>a.jpg</file><note/><file>b.jpg</file><file>c.jpg</file></start>");
  std::map<std::wstring, int> counts;
  for (unsigned seed = 1; seed <= 600; ++seed) ++counts[PickCoverFile(seed * 7919u)];
  ASSERT_EQ(counts.size(), 3u);
  for (const auto& [name, n] : counts) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    // An even share of 600 draws is 200 each, and the bounds leave almost 60 either way for
    // chance.
    EXPECT_GT(n, 140);
    EXPECT_LT(n, 260);
  }
}

}  // namespace
