// The import of a capture as a new card, and the stored card image files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

#include "capimport/capture_import.h"
#include "capimport/card_image_file.h"
#include "carddb/card_database.h"
#include "common/card_image_crypt.h"
#include "imagecodec/codec.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the import on captures written into a temporary program folder with a real card database,
// then checks the result, the stored card and the files left on disk. The fixture sets up the
// database host, the frame and two different JPEGs; a test writes a capture, may spoil one part of
// it, and imports it. Messages go to a recording reporter where a test needs to see them. The
// tests of the image file functions work on single files and need neither the database nor the
// fixture.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream closes when the function returns, so the file is complete for whatever reads it next.
void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// A small real JPEG, larger than the scrambled head.
std::string JpegBytes(int width, int height, uint8_t shade) {
  imagecodec::Raster image;
  EXPECT_TRUE(image.Create(width, height, 24, 96));
  // Only the first byte of each pixel is set. The cast wraps at 256, so shade 10 at x = 40, y = 0
  // gives 290 - 256 = 34, and the repeated jumps keep the JPEG from shrinking to almost nothing.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.Row(y)[3 * x] = static_cast<uint8_t>(shade + x * 7 + y * 3);
  imagecodec::EncodeOptions options;
  options.format = imagecodec::Format::Jpeg;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(imagecodec::EncodeMemory(image, options, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Supplies only the data folder; image names come from the base class. The folder must be set
// before a CCaptureImport is built, as its constructor reads it.
struct Frame : ICardFrame {
  std::wstring folder;
  std::wstring DataFolder() const override { return folder; }
};

class ImportTest : public ::testing::Test {
 protected:
  ImportTest() {
    folder_.CopyFromBuild("kelva.mdb");
    profile_.Load(folder_ / "profile.ini");
    CardDbHost host;
    host.dataFolder = folder_.Path().wstring();
    host.profile = &profile_;
    // The host is process-wide state and holds a pointer to this fixture's profile, so it is set
    // for each test and reset in the destructor.
    SetCardDbHost(host);
    frame_.folder = folder_.Path().wstring();
    front_ = JpegBytes(160, 100, 10);
    back_ = JpegBytes(150, 90, 90);
  }
  // Runs before the members are destroyed, so the host doesn't keep a pointer to a profile that is
  // gone.
  ~ImportTest() override { SetCardDbHost(CardDbHost()); }

  // The files a finished capture leaves.
  void WriteCapture(int mode) {
    Write(folder_ / "result.xml", "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<result>\r\n<light>0</light>\r\n<mode>" +
                                      std::to_string(mode) + "</mode>\r\n</result>\r\n");
    // Two fields share classid 5 to show that file order is kept, and 31 and -1 lie on either side
    // of the valid range of 0 to 29, so both are dropped.
    Write(folder_ / "result1.xml",
          "<rgat language=\"2\"><key>k</key>"
          "<field left=\"1\" top=\"2\" right=\"30\" bottom=\"12\" classid=\"0\">张三</field>"
          "<field left=\"5\" top=\"20\" right=\"90\" bottom=\"30\" classid=\"5\">010-1</field>"
          "<field left=\"5\" top=\"40\" right=\"90\" bottom=\"50\" classid=\"5\">010-2</field>"
          "<field classid=\"12\">remark</field><field classid=\"31\">dropped</field>"
          "<field classid=\"-1\">dropped</field></rgat>");
    // No real bitmap is needed, since the import only deletes this file.
    Write(folder_ / "cardjpg1.bmp", "bmp");
    Write(folder_ / "cardjpg1.jpg", front_);
    if (mode == 2) {
      // The root has no language attribute, which makes the back's language 0.
      Write(folder_ / "result2.xml",
            "<rgat><field left=\"3\" top=\"4\" right=\"50\" bottom=\"14\" classid=\"7\">a@b.c</field></rgat>");
      Write(folder_ / "cardjpg2.bmp", "bmp");
      Write(folder_ / "cardjpg2.jpg", back_);
    }
  }

  // A missing Image folder counts as no images, because an import that stops early never creates
  // it.
  std::vector<fs::path> Images() const {
    std::vector<fs::path> files;
    if (fs::exists(folder_ / "Image"))
      for (const auto& e : fs::directory_iterator(folder_ / "Image")) files.push_back(e.path());
    return files;
  }

  TempProgramFolder folder_;
  plat::Profile profile_;
  Frame frame_;
  std::string front_, back_;
};

// Follows one complete import from the capture files to the stored card, its fields, folder,
// languages and images, and to the removal of all seven working files.
TEST_F(ImportTest, TwoSidedCaptureBecomesACard) {
  WriteCapture(2);
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  CCaptureImport import(frame_);
  const CCaptureImport::Result r = import.Import(0);
  ASSERT_EQ(r.outcome, CCaptureImport::Outcome::kStored);
  EXPECT_TRUE(reporter->Texts().empty());

  // The card is read back through a database object of its own, so the checks below see what was
  // stored and not what Import kept in memory.
  CCardDatabase db(folder_.Path().wstring() + L"/kelva.mdb");
  CCardRecord card;
  ASSERT_EQ(db.LoadCardById(r.card.CardID, card), 1);
  EXPECT_EQ(card.SourceWhere, L"摄像头");
  EXPECT_EQ(card.ImageIndex, 1);
  ASSERT_EQ(card.Entries[kCatName].size(), 1u);
  EXPECT_EQ(card.Entries[kCatName][0].Contents, L"张三");
  EXPECT_EQ(card.Entries[kCatName][0].right, 30);
  EXPECT_NE(card.Entries[kCatName][0].isFirst, 0);
  ASSERT_EQ(card.Entries[kCatTelephone].size(), 2u);
  EXPECT_EQ(card.Entries[kCatTelephone][1].Contents, L"010-2");
  // Checked on the returned card, where the import numbered the two telephone entries 0 and 1.
  EXPECT_EQ(r.card.Entries[kCatTelephone][0].ContentID, 0);
  EXPECT_EQ(r.card.Entries[kCatTelephone][1].ContentID, 1);
  EXPECT_EQ(card.Entries[kCatRemark].size(), 1u);
  ASSERT_EQ(card.Entries[kCatEmail].size(), 1u);
  EXPECT_EQ(card.Entries[kCatEmail][0].isFirst, 0);
  EXPECT_EQ(card.FolderIds, std::vector<uint32_t>{kFolderDefault});
  // Starting from -1 tells a value that was read as 0 from one that was never filled in.
  int32_t a = -1, b = -1;
  db.GetOcrLanguages(r.card.CardID, 1, 1, a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 0);  // the back's language was missing: not written

  // Both images are new scrambled files that load back to the captured bytes.
  ASSERT_FALSE(card.FirstImage.empty());
  ASSERT_FALSE(card.SecondImage.empty());
  EXPECT_NE(card.FirstImage, card.SecondImage);
  // Compares the head and the rest separately: the first 1024 bytes must differ from the capture,
  // the bytes after them must not. Deciphering in memory must then give back the whole picture.
  for (const auto& [name, plain] : {std::pair{card.FirstImage, front_}, std::pair{card.SecondImage, back_}}) {
    std::string stored = Read(folder_ / "Image" / name);
    ASSERT_EQ(stored.size(), plain.size());
    EXPECT_NE(stored.substr(0, 1024), plain.substr(0, 1024));
    EXPECT_EQ(stored.substr(1024), plain.substr(1024));
    cardimage::DecipherForLoading(reinterpret_cast<uint8_t*>(stored.data()), stored.size());
    EXPECT_EQ(stored, plain);
  }
  for (const char* f : {"result.xml", "result1.xml", "result2.xml", "cardjpg1.bmp", "cardjpg1.jpg", "cardjpg2.bmp",
                        "cardjpg2.jpg"})
    EXPECT_FALSE(fs::exists(folder_ / f)) << f;
}

// Covers all cards (0), the recycle bin (5) and two plain folder ids. Just the recycle bin sets
// currentFolderToDefault, although 0 ends up in folder 1 as well.
TEST_F(ImportTest, FolderOfTheNewCard) {
  struct Case {
    int shown;
    uint32_t folder;
    bool toDefault;
  } cases[] = {{0, 1, false}, {5, 1, true}, {3, 3, false}, {7, 7, false}};
  for (const Case& c : cases) {
    // Written anew each round, because a stored import deletes its capture.
    WriteCapture(1);
    const CCaptureImport::Result r = CCaptureImport(frame_).Import(c.shown);
    ASSERT_EQ(r.outcome, CCaptureImport::Outcome::kStored);
    EXPECT_EQ(r.card.FolderIds, std::vector<uint32_t>{c.folder}) << c.shown;
    EXPECT_EQ(r.currentFolderToDefault, c.toDefault) << c.shown;
    // A capture of one side must leave the second image name empty.
    EXPECT_TRUE(r.card.SecondImage.empty());
  }
}

// Spoils one part of a two-sided capture at a time. A missing or unusable mode gives kNothing;
// once the mode is known, a missing or unreadable part gives kIncomplete.
TEST_F(ImportTest, IncompleteCapturesStoreNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    CCaptureImport::Outcome outcome;
    bool filesKept;
  } cases[] = {
      {"no result.xml", [](const fs::path& f) { fs::remove(f / "result.xml"); }, CCaptureImport::Outcome::kNothing, true},
      {"mode 3", [](const fs::path& f) { Write(f / "result.xml", "<result><mode>3</mode></result>"); },
       CCaptureImport::Outcome::kNothing, true},
      {"no mode", [](const fs::path& f) { Write(f / "result.xml", "<result><light>1</light></result>"); },
       CCaptureImport::Outcome::kNothing, true},
      {"back result missing", [](const fs::path& f) { fs::remove(f / "result2.xml"); },
       CCaptureImport::Outcome::kIncomplete, true},
      {"front result not a result", [](const fs::path& f) { Write(f / "result1.xml", "<other/>"); },
       CCaptureImport::Outcome::kIncomplete, true},
      {"front image missing", [](const fs::path& f) { fs::remove(f / "cardjpg1.jpg"); },
       CCaptureImport::Outcome::kIncomplete, true},
  };
  for (const Case& c : cases) {
    // Also repairs what the previous case spoiled, so that each case has a single fault.
    WriteCapture(2);
    c.spoil(folder_.Path());
    const CCaptureImport::Result r = CCaptureImport(frame_).Import(0);
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    // The checks come before the first copy, so not even a temporary image may appear.
    EXPECT_TRUE(Images().empty()) << c.name;
    // None of the cases touches this file, so its presence shows that the import deleted nothing.
    EXPECT_TRUE(fs::exists(folder_ / "cardjpg2.jpg")) << c.name;
    CCardDatabase db(folder_.Path().wstring() + L"/kelva.mdb");
    EXPECT_EQ(db.CountCards(), 0) << c.name;
  }
}

// By the time of the insert the image has already been copied, so the empty Image folder at the
// end proves that the copy was taken back.
TEST_F(ImportTest, FailedInsertIsReportedAndLeavesNoCopies) {
  WriteCapture(1);
  {
    // The inner scope ends this connection before the import opens its own; the trigger stays in
    // the database file.
    CCardDatabase db(folder_.Path().wstring() + L"/kelva.mdb");
    // The file stays a card database; only the insert of a card fails.
    ASSERT_TRUE(db.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON main BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  const CCaptureImport::Result r = CCaptureImport(frame_).Import(0);
  EXPECT_EQ(r.outcome, CCaptureImport::Outcome::kInsertFailed);
  EXPECT_EQ(reporter->Texts(), std::vector<std::wstring>{L"名片操作失败!"});
  EXPECT_TRUE(Images().empty());
  EXPECT_TRUE(fs::exists(folder_ / "cardjpg1.jpg"));  // the capture is still there
}

// A plain file named Image keeps the folder from being created, so the copy can't be opened. The
// target doesn't exist afterwards either, which ends the attempts after the first.
TEST_F(ImportTest, ImageThatCannotBeCopiedStoresNoCard) {
  WriteCapture(1);
  Write(folder_ / "Image", "a file where the Image folder belongs");
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  const CCaptureImport::Result r = CCaptureImport(frame_).Import(0);
  EXPECT_EQ(r.outcome, CCaptureImport::Outcome::kCopyFailed);
  // Exactly one message: it is shown once after the loop and not for each attempt.
  EXPECT_EQ(reporter->Texts(), std::vector<std::wstring>{L"图片文件名已经存在"});
  CCardDatabase db(folder_.Path().wstring() + L"/kelva.mdb");
  EXPECT_EQ(db.CountCards(), 0);
  EXPECT_TRUE(fs::exists(folder_ / "cardjpg1.jpg"));
}

// ---- card image files ----

std::string Hex(const cardimage::Key& key) {
  std::string hex;
  // Two hexadecimal digits and the terminating zero.
  char buf[3];
  for (uint8_t b : key) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    hex += buf;
  }
  return hex;
}

// Takes one file through both directions and tries each function on a file already in the wanted
// state. In between, the stored head is compared with what the openssl tool makes of the same
// bytes.
TEST(CardImageFile, RoundTripAndTheHeadIsPlainDes) {
  TempProgramFolder folder;
  const std::string plain = JpegBytes(200, 120, 40);
  // Makes sure that a good part of the file lies beyond the 1024-byte head, so the comparison of
  // the rest means something.
  ASSERT_GT(plain.size(), 2048u);
  const fs::path file = folder / "card.jpg";
  Write(file, plain);
  const std::wstring path = file.wstring();

  EXPECT_EQ(cardimage::DecipherImageFile(path), 0);  // plain: untouched
  EXPECT_EQ(Read(file), plain);
  ASSERT_EQ(cardimage::EncipherImageFile(path), 1);
  const std::string stored = Read(file);
  EXPECT_EQ(stored.substr(1024), plain.substr(1024));
  // The check against scrambling twice depends on this: a scrambled head must no longer load as a
  // picture.
  EXPECT_FALSE(cardimage::LoadsAsPicture(path));
  EXPECT_EQ(cardimage::EncipherImageFile(path), 0);  // never twice
  EXPECT_EQ(Read(file), stored);

  // An independent DES: the head is the plain head under the card-image key in ECB mode.
  Write(folder / "head.bin", plain.substr(0, 1024));
  // The head is 128 whole blocks of 8 bytes, so -nopad keeps the output at 1024 bytes. Single DES
  // lives in OpenSSL's legacy provider, and naming that one means the default provider has to be
  // named too.
  const std::string command = "openssl enc -des-ecb -provider legacy -provider default -nopad -K " +
                              Hex(cardimage::CardImageKey()) + " -in '" + (folder / "head.bin").string() +
                              "' -out '" + (folder / "head.des").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(Read(folder / "head.des"), stored.substr(0, 1024));

  ASSERT_EQ(cardimage::DecipherImageFile(path), 1);
  EXPECT_EQ(Read(file), plain);
}

// A file shorter than the head is enciphered in whole blocks only, without padding, so its length
// can't change.
TEST(CardImageFile, ShortFilesKeepTheirLengthAndPartialBlock) {
  TempProgramFolder folder;
  const std::string plain = JpegBytes(8, 8, 0);
  ASSERT_LT(plain.size(), 1024u);
  const fs::path file = folder / "small.jpg";
  Write(file, plain);
  ASSERT_EQ(cardimage::EncipherImageFile(file.wstring()), 1);
  std::string stored = Read(file);
  ASSERT_EQ(stored.size(), plain.size());
  // Integer division rounds down to whole blocks: a file of 635 bytes would give 632 and keep its
  // last 3 bytes plain.
  const size_t whole = plain.size() / 8 * 8;
  EXPECT_EQ(stored.substr(whole), plain.substr(whole));
  // The in-memory loader reads it back.
  cardimage::DecipherForLoading(reinterpret_cast<uint8_t*>(stored.data()), stored.size());
  EXPECT_EQ(stored, plain);
  // The file on disk is still scrambled, since the loader worked on a copy in memory; this call
  // restores the file itself.
  ASSERT_EQ(cardimage::DecipherImageFile(file.wstring()), 1);
  EXPECT_EQ(Read(file), plain);
  // A missing file doesn't load as a picture, so the call returns 0 before it opens anything for
  // writing.
  EXPECT_EQ(cardimage::EncipherImageFile((folder / "missing.jpg").wstring()), 0);
}

}  // namespace
