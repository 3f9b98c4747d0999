// The front end's choices where its logic is exact, over scripted engines: which reader a
// one-field re-reading uses, the rectangle cut to the image, and the polarity test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/xml_document.h"
#include "plat/process.h"
#include "recogcore/preparation.h"
#include "recogcore/recognizer.h"
#include "recogimage/recog_image.h"
#include "scripted_engines.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

fs::path Page(const TempProgramFolder& folder, const char* name, bool invert) {
  const fs::path image = folder / name;
  std::vector<std::string> args = {std::string(getenv("CARD_SOURCE_DIR")) +
                                       "/platform/ocrengines/tests/render_text.py",
                                   image.string(), "300", "120", "10,10,30,Text"};
  if (invert) args.push_back("--invert");
  EXPECT_EQ(plat::RunAndWait("/usr/bin/python3", args, std::chrono::seconds(30)).exitCode, 0);
  return image;
}

TEST(FrontEndScripted, OneFieldReaderChoice) {
  TempProgramFolder folder;
  const fs::path image = Page(folder, "card.png", false);
  struct Case {
    int classId, language;
    bool english;
    int32_t regionLanguage;  // -1: no page-engine call
  };
  for (const Case& c : {Case{5, 6, true, -1}, Case{7, 2, true, -1}, Case{0, 1, true, -1},
                        Case{0, 12, true, -1}, Case{13, 2, false, 256}, Case{0, 6, false, 0},
                        Case{0, 10, false, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.classId << "/" << c.language);
    CRecogImage work, source;
    recogtest::ScriptedEngines engines;
    engines.english[10] = {"Tel 555", {}};
    recog::CRecognizer r(work, source, engines, nullptr);
    std::wstring answer;
    ASSERT_EQ(r.RecognizeOneRegion(image.wstring(), recog::FieldRect{10, 5, 250, 60}, c.classId,
                                   c.language, answer),
              1);
    EXPECT_EQ(engines.englishCalls.size(), c.english ? 1u : 0u);
    ASSERT_EQ(engines.regionCalls.size(), c.regionLanguage < 0 ? 0u : 1u);
    if (c.regionLanguage >= 0) EXPECT_EQ(engines.regionCalls[0].language, c.regionLanguage);
    if (c.english) EXPECT_NE(answer.find(L">Tel 555<"), std::wstring::npos) << answer.size();
    else EXPECT_NE(answer.find(L"<field"), std::wstring::npos);
  }
}

TEST(FrontEndScripted, RectangleCutToTheImage) {
  TempProgramFolder folder;
  const fs::path image = Page(folder, "card.png", false);
  CRecogImage work, source;
  recogtest::ScriptedEngines engines;
  recog::CRecognizer r(work, source, engines, nullptr);
  std::wstring answer;
  ASSERT_EQ(r.RecognizeOneRegion(image.wstring(), {250, 100, 900, 900}, 5, 1, answer), 1);
  ASSERT_EQ(engines.englishCalls.size(), 1u);
  EXPECT_EQ(engines.englishCalls[0].right, 300);
  EXPECT_EQ(engines.englishCalls[0].bottom, 120);
  // Outside the image: an empty field, no engine asked.
  ASSERT_EQ(r.RecognizeOneRegion(image.wstring(), {400, 10, 500, 50}, 5, 1, answer), 1);
  EXPECT_EQ(engines.englishCalls.size(), 1u);
  EXPECT_NE(answer.find(L"<field"), std::wstring::npos);
  // An image that can't be loaded: nothing.
  answer.clear();
  EXPECT_EQ(r.RecognizeOneRegion(L"/no/such.png", {0, 0, 10, 10}, 5, 1, answer), 0);
  EXPECT_TRUE(answer.empty());
}

TEST(FrontEndScripted, PolarityInvertsDarkCards) {
  TempProgramFolder folder;
  for (bool dark : {false, true}) {
    const fs::path image = Page(folder, dark ? "dark.png" : "light.png", dark);
    CRecogImage work, source;
    recogtest::ScriptedEngines engines;
    recog::CPreparation prep(work, source, engines);
    ASSERT_EQ(prep.PrepareImage(image.wstring()), 1);
    EXPECT_EQ(prep.TestPolarity(), dark ? 1 : 0);
    EXPECT_LT(prep.BandShare(), 28.0);  // dark text on light either way now
  }
}

}  // namespace
