// Stored card images: bare names only, the plain working copy and the rewrite of a turned image.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/card_image_crypt.h"
#include "imagecodec/codec.h"
#include "imagelib/raster_image.h"
#include "imageviews/stored_images.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using namespace imageviews;

namespace {

// A file that can't be opened reads as an empty vector, not as an error.
std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StoredImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_ / "Image");
    image_.Create(320, 200, 24, 96);
    // Writes the third byte of each three-byte pixel, 255 in the left half and 0 in the right, so
    // the picture isn't uniform.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) image_.Row(y)[3 * x + 2] = x < 160 ? 255 : 0;
    imagecodec::EncodeOptions o;
    o.format = imagecodec::Format::Jpeg;
    ASSERT_TRUE(imagecodec::EncodeMemory(image_, o, plain_));
    // Only the copy is enciphered; plain_ keeps the encoder's bytes for the tests to compare with.
    // The temporary stream closes at the end of its statement, so the file is complete before a
    // test body starts.
    std::vector<uint8_t> scrambled = plain_;
    cardimage::EncipherHead(scrambled.data(), scrambled.size());
    std::ofstream(folder_ / "Image" / "c.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(scrambled.data()), static_cast<std::streamsize>(scrambled.size()));
  }
  TempProgramFolder folder_;
  CRasterImage image_;
  std::vector<uint8_t> plain_;
};

TEST_F(StoredImagesTest, OnlyBareNamesLeadIntoTheImageFolder) {
  const std::wstring data = folder_.Path().wstring();
  EXPECT_EQ(StoredImagePath(data, L"a_1.jpg"), folder_ / "Image" / "a_1.jpg");
  // One name for each way out of the folder: empty, the folder itself, its parent, a path through
  // the parent, a subfolder and an absolute path. The message narrows character by character,
  // which is enough for these ASCII names.
  for (const wchar_t* name : {L"", L".", L"..", L"../kelva.mdb", L"sub/a.jpg", L"/etc/passwd"})
    EXPECT_TRUE(StoredImagePath(data, name).empty()) << std::string(name, name + std::wcslen(name));
}

TEST_F(StoredImagesTest, WorkingCopyIsPlainPrivateAndRemoved) {
  // Declared outside the block so that the path outlives the copy; leaving the block runs the
  // destructor, and only then can the file's absence be checked.
  fs::path seen;
  {
    PlainWorkingCopy copy(folder_.Path().wstring(), folder_ / "Image" / "c.jpg");
    ASSERT_FALSE(copy.Path().empty());
    seen = copy.Path();
    EXPECT_EQ(seen.parent_path(), folder_ / "work");
    EXPECT_EQ(Bytes(seen), plain_);
    struct stat st {};
    ASSERT_EQ(::stat(seen.c_str(), &st), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(fs::exists(seen));
  // The stored file is as it was: scrambled.
  EXPECT_NE(Bytes(folder_ / "Image" / "c.jpg"), plain_);
  // A source that doesn't exist is reported through an empty path.
  PlainWorkingCopy missing(folder_.Path().wstring(), folder_ / "Image" / "none.jpg");
  EXPECT_TRUE(missing.Path().empty());
}

TEST_F(StoredImagesTest, TurnedImageIsWrittenScrambledOrNotAtAll) {
  const fs::path stored = folder_ / "Image" / "c.jpg";
  const std::vector<uint8_t> before = Bytes(stored);
  image_.Rotate(nullptr, 1, 0);
  ASSERT_TRUE(StoreTurnedImage(image_, stored));
  const std::vector<uint8_t> after = Bytes(stored);
  // Guards the two index reads that follow.
  ASSERT_GT(after.size(), 2u);
  // FF D8 opens a plain JPEG, so its absence shows that the head was scrambled.
  EXPECT_FALSE(after[0] == 0xFF && after[1] == 0xD8);
  CRasterImage back;
  back.LoadStoredFile(stored.wstring());
  // The quarter turn swaps the sides: 320 x 200 comes back as 200 x 320.
  EXPECT_EQ(back.width, 200);
  EXPECT_EQ(back.height, 320);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "Image"), fs::directory_iterator()), 1);
  // An empty image, or a folder that can't take the file, leaves the old file alone.
  CRasterImage empty;
  EXPECT_FALSE(StoreTurnedImage(empty, stored));
  EXPECT_FALSE(StoreTurnedImage(image_, folder_ / "NoSuchFolder" / "c.jpg"));
  // Compared with the bytes of the successful store, not the original ones, since both refused
  // calls came after it.
  EXPECT_EQ(Bytes(stored), after);
  EXPECT_NE(before, after);
}

}  // namespace
