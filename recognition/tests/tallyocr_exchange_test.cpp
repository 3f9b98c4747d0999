// The front end's one-field exchange with the Japanese/Korean program (run for real with a
// scripted recogniser beside it), and without the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/xml_document.h"
#include "plat/process.h"
#include "plat/progdir.h"
#include "recogcore/recognizer.h"
#include "recogimage/recog_image.h"
#include "scripted_engines.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

// A program folder with the program and the scripted recogniser in XJ/.
void Install(const TempProgramFolder& folder, bool withProgram) {
  for (const auto& e : fs::directory_iterator(getenv("CARD_PROGRAM_DIR")))
    if (e.path().extension() == ".so") fs::create_symlink(e.path(), folder / e.path().filename());
  fs::create_directories(folder / "XJ");
  if (withProgram) fs::copy_file(TALLYOCR_PROGRAM, folder / "XJ" / "Tallyocr");
  fs::copy_file(SCRIPTED_EASTRECOG, folder / "XJ" / "Eastrecog.so");
}

fs::path WhitePage(const TempProgramFolder& folder) {
  const fs::path image = folder / "card.png";
  auto r = plat::RunAndWait("/usr/bin/python3",
                            {std::string(getenv("CARD_SOURCE_DIR")) +
                                 "/platform/ocrengines/tests/render_text.py",
                             image.string(), "200", "100", "10,10,20,x"},
                            std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 0);
  return image;
}

// The front end's one-field re-reading through the program: the rectangle the program wrote
// back is answered; without the program the request is read back.
TEST(TallyocrExchange, OneField) {
  for (bool withProgram : {true, false}) {
    SCOPED_TRACE(withProgram);
    TempProgramFolder folder;
    Install(folder, withProgram);
    const fs::path image = WhitePage(folder);
    CRecogImage work, source;
    recogtest::ScriptedEngines engines;
    recog::CRecognizer recognizer(work, source, engines, recog::ProgramRunner(30));
    std::wstring answer;
    ASSERT_EQ(recognizer.RecognizeOneRegion(image.wstring(), recog::FieldRect{5, 6, 300, 40}, 0,
                                            4, answer),
              1);
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText(answer));
    ASSERT_TRUE(doc.FindElement(L"rgat"));
    doc.EnterElement();
    ASSERT_TRUE(doc.FindElement(L"field"));
    EXPECT_EQ(doc.GetAttribute(L"right"), L"200");  // cut to the image
    EXPECT_EQ(doc.GetText(), withProgram ? L"J5,6,200,40 A1<&>\x3000" : L"");
    EXPECT_TRUE(engines.englishCalls.empty());
    EXPECT_TRUE(engines.regionCalls.empty());
  }
}

}  // namespace
