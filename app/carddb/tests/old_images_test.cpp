/*
 * Runs CopyPicture, FindOldImage and FreeImageNumber against real files, with a separate
 * TempProgramFolder for each test. The two larger tests walk tables of input and expected outcome
 * and stream the input into the failure message, so a broken row can be told from its neighbours.
 * The pictures are just signatures followed by filler: what counts is how files are recognised,
 * found and named, not whether they decode.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "old_images.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(600, 'j');
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";

TEST(OldImages, OnlyRegularPictureFilesAreCopied) {
  TempProgramFolder folder;
  folder.WriteFile("jpeg", kJpeg);
  folder.WriteFile("png", kPng);
  folder.WriteFile("bmp", "BM" + std::string(60, '\0'));
  folder.WriteFile("gif", "GIF89a....");
  // The explicit length keeps the zero byte; built from the plain literal, the string would end
  // after "II*".
  folder.WriteFile("tiff", std::string("II*\0", 4) + "....");
  folder.WriteFile("text", "not a picture at all");
  folder.WriteFile("empty", "");
  folder.WriteFile("short-bmp", "BM");
  fs::create_directory(folder / "dir");
  // The link points at a valid JPEG, so only its being a link can get it refused.
  fs::create_symlink(folder / "jpeg", folder / "link");
  // Opening a FIFO for reading normally blocks until a writer appears, so a copy that opened its
  // source before checking the file type would hang here.
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);

  const std::vector<std::pair<const char*, bool>> cases = {
      {"jpeg", true},  {"png", true},   {"bmp", true},       {"gif", true},  {"tiff", true},
      {"text", false}, {"empty", false}, {"short-bmp", false}, {"dir", false}, {"link", false},
      {"fifo", false}, {"missing", false},
  };
  for (const auto& [name, copied] : cases) {
    const fs::path to = folder / (std::string(name) + ".out");
    EXPECT_EQ(old_images::CopyPicture(folder / name, to), copied) << name;
    EXPECT_EQ(fs::exists(to), copied) << name;
    if (copied) {
      EXPECT_EQ(folder.ReadFile(to.filename()), folder.ReadFile(name)) << name;
    }
  }
  // Nothing half-written is left beside the targets.
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

TEST(OldImages, CopyReplacesAnExistingTarget) {
  TempProgramFolder folder;
  folder.WriteFile("new.jpg", kJpeg);
  folder.WriteFile("target.jpg", "old");
  EXPECT_TRUE(old_images::CopyPicture(folder / "new.jpg", folder / "target.jpg"));
  EXPECT_EQ(folder.ReadFile("target.jpg"), kJpeg);
}

TEST(OldImages, OldValuesGiveOnlyAFileNameBesideTheOldDatabase) {
  TempProgramFolder folder;
  fs::create_directories(folder / "old" / "Image");
  folder.WriteFile("old/Image/a.jpg", kJpeg);
  folder.WriteFile("old/b.jpg", kJpeg);
  folder.WriteFile("secret.jpg", kJpeg);
  const fs::path db = folder / "old" / "QZB.mdb";
  // Only the last path component counts, looked up in Image first and then beside the database:
  // "D:/cards/b.jpg" becomes b.jpg, which exists only in old. secret.jpg lies one level above, so
  // neither the relative nor the absolute path to it may succeed.
  const std::vector<std::pair<std::wstring, fs::path>> cases = {
      {L"a.jpg", folder / "old" / "Image" / "a.jpg"},
      {L"C:\\Program Files\\QZB\\Image\\a.jpg", folder / "old" / "Image" / "a.jpg"},
      {L"D:/cards/b.jpg", folder / "old" / "b.jpg"},
      {L"..\\secret.jpg", {}},
      {(folder / "secret.jpg").wstring(), {}},
      {L"..", {}},
      {L"Image\\", {}},
      {L"", {}},
      {L"missing.jpg", {}},
  };
  for (const auto& [value, found] : cases)
    EXPECT_EQ(old_images::FindOldImage(value, db), found) << fs::path(value);
}

TEST(OldImages, ImageNumbersSkipNamesInUse) {
  TempProgramFolder folder;
  folder.WriteFile("1.jpg", "x");
  folder.WriteFile("2_B.jpg", "x");
  folder.WriteFile("3_A.jpg", "x");
  EXPECT_EQ(old_images::FreeImageNumber(folder.Path(), 1), 4);
  EXPECT_EQ(old_images::FreeImageNumber(folder.Path(), 5), 5);
  // Files block 1 to 3 (a _A or _B suffix counts too) and the predicate blocks 4 and 5, which
  // leaves 6.
  auto taken = [](const std::wstring& name) { return name == L"4.jpg" || name == L"5_A.jpg"; };
  EXPECT_EQ(old_images::FreeImageNumber(folder.Path(), 1, taken), 6);
}

}  // namespace
