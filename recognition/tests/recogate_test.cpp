// The front end's entry points on rendered cards, through the Tesseract stand-ins behind the
// page engine and the English engine. Tesseract is started once for the whole binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/xml_document.h"
#include "plat/process.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"

extern "C" {
// These declarations are repeated by hand, and C linkage carries no parameter types, so a changed
// signature in the library would still link and go wrong only at run time. Change both together.
int RGAT_Initialize();
int RGAT_UnInitialize();
int RGAT_Recg(const wchar_t*, const wchar_t*, int, int);
// The uint16_t pointer takes four values in the order left, top, right, bottom. The tests hand in
// an answer buffer of 1024 wide characters.
int RGAT_RecgOneRegion(const wchar_t*, const uint16_t*, int, int, wchar_t*);
int RGAT_RecgOnlyCapture(const wchar_t*, const wchar_t*, int, int);
}

namespace fs = std::filesystem;

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kNoto[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Runs the Python script that draws the card and hands back the path it was given. The extra
// options go in front of the text items on the command line. CARD_SOURCE_DIR must be set, as the
// script's path is built from it.
fs::path Render(const fs::path& out, int w, int h, const std::vector<std::string>& items,
                std::vector<std::string> extra) {
  std::vector<std::string> args = {std::string(getenv("CARD_SOURCE_DIR")) +
                                       "/platform/ocrengines/tests/render_text.py",
                                   out.string(), std::to_string(w), std::to_string(h)};
  for (auto& e : extra) args.push_back(e);
  for (auto& i : items) args.push_back(i);
  auto r = plat::RunAndWait("/usr/bin/python3", args, std::chrono::seconds(60));
  // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and this
  // function has to return a path.
  EXPECT_EQ(r.exitCode, 0);
  return out;
}

using Fields = std::vector<std::pair<int, std::wstring>>;

// Collects class number and text of the field elements in document order, duplicates included. Key
// elements are passed over. A file that doesn't load or has another root gives an empty list, so a
// test sees missing text and not a crash. An absent classid reads as 0, since wcstol turns an
// empty string into 0.
Fields ReadResult(const fs::path& path, std::wstring* imageFile = nullptr) {
  CXmlDocument doc;
  Fields fields;
  if (!doc.LoadFile(path.wstring()) || !doc.FindElement(L"rgat")) return fields;
  if (imageFile) *imageFile = doc.GetAttribute(L"imagefile");
  doc.EnterElement();
  while (doc.FindElement(L"field"))
    fields.emplace_back(static_cast<int>(std::wcstol(doc.GetAttribute(L"classid").c_str(), nullptr, 10)), doc.GetText());
  return fields;
}

// Joins the texts of one class without a separator, because a card may have several fields of that
// class.
std::wstring TextOf(const Fields& f, int classId) {
  std::wstring all;
  for (auto& [c, t] : f)
    if (c == classId) all += t;
  return all;
}

// Spaces are dropped so that a search doesn't depend on where the engine puts word gaps: "John
// Smith" has to be looked up as "JohnSmith". A match may also run across two neighbouring fields.
std::wstring AllText(const Fields& f) {
  std::wstring all;
  for (auto& [c, t] : f) all += t;
  std::erase(all, L' ');
  return all;
}

const std::vector<std::string> kEnglishCard = {
    "40,30,34,John Smith",          "40,90,26,Chief Engineer",
    "40,150,26,Acme Trading Ltd",   "40,210,24,Tel: 555 1234",
    "40,260,24,john@example.com",   "40,310,24,www.example.com"};

class Recogate : public ::testing::Test {
 protected:
  // The libraries and rules are linked into the folder before RGAT_Initialize, so that it is
  // complete when the engines start.
  static void SetUpTestSuite() {
    folder_ = new TempProgramFolder;
    const fs::path bin = getenv("CARD_PROGRAM_DIR");
    // CARD_PROGRAM_DIR should be an absolute path: a relative link target is resolved from the
    // folder the link stands in, not from the working directory.
    for (const auto& e : fs::directory_iterator(bin))
      if (e.path().extension() == ".so") fs::create_symlink(e.path(), *folder_ / e.path().filename());
    fs::create_directory_symlink(fs::path(getenv("CARD_SOURCE_DIR")) / "data/rules", *folder_ / "rules");
    ASSERT_EQ(RGAT_Initialize(), 1);
  }
  static void TearDownTestSuite() {
    // The engines are ended while their folder still exists; only then is it deleted.
    EXPECT_EQ(RGAT_UnInitialize(), 1);
    delete folder_;
  }
  fs::path Dir() const { return folder_->Path(); }
  // One folder serves the whole suite, so each test has to choose file names that no other test
  // writes.
  static TempProgramFolder* folder_;
};
TempProgramFolder* Recogate::folder_ = nullptr;

TEST_F(Recogate, EnglishCardsCleanInvertedAndTurned) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    bool turn;
  };
  for (const Case& c : {Case{"clean", {}, false}, Case{"inverted", {"--invert"}, false},
                        Case{"turned", {}, true}}) {
    SCOPED_TRACE(c.name);
    fs::path image = Render(Dir() / (std::string(c.name) + ".png"), 700, 380, kEnglishCard, c.extra);
    // The rendered card is turned by a quarter and stored under a new name as a BMP, which then
    // takes the place of the PNG in the calls below.
    if (c.turn) {
      auto r = plat::RunAndWait("/usr/bin/python3",
                                {"-c", "import sys; from PIL import Image; "
                                       "Image.open(sys.argv[1]).transpose(Image.ROTATE_90).save(sys.argv[2])",
                                 image.string(), Dir() / "turned.bmp"},
                                std::chrono::seconds(30));
      ASSERT_EQ(r.exitCode, 0);
      image = Dir() / "turned.bmp";  // the orientation is saved back into the file
    }
    const fs::path result = Dir() / (std::string(c.name) + ".xml");
    ASSERT_EQ(RGAT_Recg(image.wstring().c_str(), result.wstring().c_str(), 1, c.turn ? 1 : 0), 1);
    std::wstring imageFile;
    const Fields f = ReadResult(result, &imageFile);
    // The result must name the image by the very path passed in.
    EXPECT_EQ(imageFile, image.wstring());
    EXPECT_NE(TextOf(f, 7).find(L"john@example.com"), std::wstring::npos);
    EXPECT_NE(TextOf(f, 8).find(L"example.com"), std::wstring::npos);
    EXPECT_NE(TextOf(f, 5).find(L"555"), std::wstring::npos);
    EXPECT_NE(AllText(f).find(L"JohnSmith"), std::wstring::npos) << plat::WideToUtf8(AllText(f));
  }
}

// The font is given explicitly because DejaVu Sans has no Chinese glyphs.
TEST_F(Recogate, ChineseCardWithTheEngineFields) {
  const fs::path image = Render(Dir() / "chinese.png", 800, 330,
                                {"40,30,40,张伟", "40,90,30,经理", "40,150,30,北京大地科技有限公司",
                                 "40,210,28,电话:010-12345678"},
                                {"--font", kNoto});
  // Code 2: the page engine's own fields; code 6: region by region with the Chinese rules.
  for (int code : {2, 6}) {
    SCOPED_TRACE(code);
    const fs::path result = Dir() / ("chinese" + std::to_string(code) + ".xml");
    ASSERT_EQ(RGAT_Recg(image.wstring().c_str(), result.wstring().c_str(), code, 0), 1);
    const Fields f = ReadResult(result);
    const std::wstring all = AllText(f);
    EXPECT_NE(all.find(L"北京大地科技有限公司"), std::wstring::npos) << plat::WideToUtf8(all);
    EXPECT_NE(all.find(L"12345678"), std::wstring::npos);
    // Only the region by region reading has to put the number into the telephone class; for code 2
    // it is enough that the digits appear somewhere.
    if (code == 6) {
      EXPECT_NE(TextOf(f, 5).find(L"12345678"), std::wstring::npos) << plat::WideToUtf8(all);
    }
  }
}

TEST_F(Recogate, OneRegionCaptureOnlyAndFailures) {
  const fs::path image = Render(Dir() / "one.png", 700, 380, kEnglishCard, {});
  wchar_t answer[1024];
  // The e-mail line, read by the English engine whatever the language.
  const uint16_t box[4] = {30, 250, 400, 295};
  ASSERT_EQ(RGAT_RecgOneRegion(image.wstring().c_str(), box, 7, 6, answer), 1);
  EXPECT_NE(std::wstring(answer).find(L"john@example.com"), std::wstring::npos);
  // A rectangle outside the image gives an empty field.
  const uint16_t outside[4] = {900, 900, 950, 950};
  ASSERT_EQ(RGAT_RecgOneRegion(image.wstring().c_str(), outside, 0, 1, answer), 1);
  EXPECT_NE(std::wstring(answer).find(L"<field"), std::wstring::npos);

  const fs::path capture = Dir() / "capture.xml";
  // Succeeds although the image doesn't exist: this entry point writes a fixed result with a
  // single field.
  ASSERT_EQ(RGAT_RecgOnlyCapture(L"/no/such/image.png", capture.wstring().c_str(), 1, 0), 1);
  const Fields f = ReadResult(capture);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].second, L"IMAGE");

  // Nothing written for a missing image, an unsupported language or an unwritable result.
  const fs::path none = Dir() / "none.xml";
  EXPECT_EQ(RGAT_Recg(L"/no/such/image.png", none.wstring().c_str(), 1, 0), 0);
  EXPECT_EQ(RGAT_Recg(image.wstring().c_str(), none.wstring().c_str(), 8, 0), 0);
  // The two failing calls above share this path, so a file left by either of them is caught here.
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(RGAT_Recg(image.wstring().c_str(), L"/no/such/folder/r.xml", 1, 0), 0);
  EXPECT_EQ(RGAT_RecgOneRegion(L"/no/such/image.png", box, 7, 1, answer), 0);
}

TEST_F(Recogate, CountedInitialisation) {
  // A second user starts and ends; the engines stay usable for the first.
  EXPECT_EQ(RGAT_Initialize(), 1);
  EXPECT_EQ(RGAT_UnInitialize(), 1);
  // The capture-only call is a cheap probe: it needs no image, yet it answers 0 when nothing is
  // initialised, as the last test shows.
  const fs::path capture = Dir() / "still.xml";
  EXPECT_EQ(RGAT_RecgOnlyCapture(L"x.png", capture.wstring().c_str(), 1, 0), 1);
}

// Runs last: the Japanese reading leaves the English engine on another language index.
// Japanese: the blocks go through XJResult.xml to the program in XJ/; without the program the
// request is read back and the card is still written.
TEST_F(Recogate, JapaneseExchange) {
  const fs::path image = Render(Dir() / "jp.png", 700, 380, kEnglishCard, {});
  // The pass without the program has to come first, since the second pass puts the program into
  // the shared folder.
  for (bool withProgram : {false, true}) {
    SCOPED_TRACE(withProgram);
    if (withProgram) {
      fs::create_directories(Dir() / "XJ");
      fs::copy_file(TALLYOCR_PROGRAM, Dir() / "XJ" / "Tallyocr");
      fs::copy_file(SCRIPTED_EASTRECOG, Dir() / "XJ" / "Eastrecog.so");
    }
    const fs::path result = Dir() / (withProgram ? "jp1.xml" : "jp0.xml");
    ASSERT_EQ(RGAT_Recg(image.wstring().c_str(), result.wstring().c_str(), 4, 0), 1);
    const std::wstring all = AllText(ReadResult(result));
    EXPECT_NE(all.find(L"example.com"), std::wstring::npos) << plat::WideToUtf8(all);
    // The program's answer stands in the exchange file (the scripted texts are noise to the
    // classification passes).
    std::wstring exchange;
    // Read as raw text and not as parsed XML, so the answer A1<&> has to be searched for in its
    // escaped form.
    ASSERT_TRUE(CXmlDocument::ReadTextFile((Dir() / "XJResult.xml").wstring(), exchange));
    // Works in both directions: the answer must be missing in the first pass and present in the
    // second.
    EXPECT_EQ(exchange.find(L"A1&lt;&amp;&gt;") != std::wstring::npos, withProgram);
  }
  fs::remove_all(Dir() / "XJ");
}

// A separate suite, because googletest finishes the fixture's suite, teardown included, before it
// starts this one. The count of users is then back at zero.
TEST(RecogateUninitialised, EntryPointsAnswerZero) {
  TempProgramFolder folder;
  wchar_t answer[1024];
  const uint16_t box[4] = {0, 0, 10, 10};
  const fs::path r = folder / "r.xml";
  EXPECT_EQ(RGAT_Recg(L"a.png", r.wstring().c_str(), 1, 0), 0);
  EXPECT_EQ(RGAT_RecgOnlyCapture(L"a.png", r.wstring().c_str(), 1, 0), 0);
  EXPECT_EQ(RGAT_RecgOneRegion(L"a.png", box, 0, 1, answer), 0);
  // Ending without a matching start still answers 1, however often it is repeated here.
  EXPECT_EQ(RGAT_UnInitialize(), 1);
  EXPECT_EQ(RGAT_UnInitialize(), 1);
  EXPECT_FALSE(fs::exists(r));
}

}  // namespace
