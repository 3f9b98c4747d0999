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
#include "../../ocr/eastasian/tests/tallyocr_fixture.h"
#include "scripted_engines.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

using tallyocrtest::Install;
using tallyocrtest::WhitePage;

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
