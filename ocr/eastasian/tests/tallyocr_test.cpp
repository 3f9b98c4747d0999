// The Japanese/Korean program, run for real with a scripted recogniser beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/xml_document.h"
#include "plat/process.h"
#include "plat/progdir.h"
#include "tallyocr/tallyocr_job.h"
#include "tallyocr_fixture.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

using tallyocrtest::Install;
using tallyocrtest::WhitePage;

// Each case writes a request, runs the real program on it and reads the same file back, since the
// answer replaces the request.
TEST(Tallyocr, AnswersTheRequestedFields) {
  TempProgramFolder folder;
  Install(folder, true);
  const fs::path image = WhitePage(folder);
  const fs::path exchange = folder / "XJResult.xml";
  struct Case {
    int language;
    const wchar_t* fields;
    std::vector<std::wstring> texts;
  };
  // A recogflag other than 1 must leave the text alone. This field follows the case's own field,
  // so it also shows that the loop carries on correctly.
  const std::wstring field2 = L"<field left=\"1\" top=\"2\" right=\"3\" bottom=\"4\" recogflag=\"2\">keep</field>";
  for (const Case& c : {
           // The page is 200 x 100, so top -3 becomes 0 and right 900 becomes 200, while left and
           // bottom stay.
           Case{4, L"<field left=\"5\" top=\"-3\" right=\"900\" bottom=\"50\" recogflag=\"1\">old</field>",
                {L"J5,0,200,50 A1<&>\x3000"}},
           Case{5, L"<field left=\"0\" top=\"0\" right=\"10\" bottom=\"500\" recogflag=\"1\"></field>",
                {L"K0,0,10,100 A1<&>\x3000"}},
           Case{6, L"<field left=\"0\" top=\"0\" right=\"10\" bottom=\"10\" recogflag=\"1\">as is</field>",
                {L"as is"}},
       }) {
    SCOPED_TRACE(c.language);
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetText(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rgat imagefile=\"" +
                            image.wstring() + L"\" language=\"" + std::to_wstring(c.language) +
                            L"\"><width>200</width>" + c.fields + field2 + L"</rgat>"));
    ASSERT_TRUE(doc.SaveFile(exchange.wstring()));
    auto r = plat::RunAndWait(folder / "XJ" / "Tallyocr", {exchange.string()},
                              std::chrono::seconds(30));
    // This holds for language 6 too, because the program ends normally whatever AnswerRequest
    // returns.
    ASSERT_EQ(r.outcome, plat::RunOutcome::kExited);
    CXmlDocument back;
    ASSERT_TRUE(back.LoadFile(exchange.wstring()));
    ASSERT_TRUE(back.FindElement(L"rgat"));
    back.EnterElement();
    ASSERT_TRUE(back.FindElement(L"field"));
    EXPECT_EQ(back.GetText(), c.texts[0]);
    ASSERT_TRUE(back.FindElement(L"field"));
    EXPECT_EQ(back.GetText(), L"keep");
  }
}

TEST(Tallyocr, HalfWidthAscii) {
  // Both ends of the folded range and the first character past it: U+FF01 less 0xFEE0 is 0x21,
  // "!", and U+FF5E gives 0x7E, "~".
  std::wstring t = L"\xFF01\xFF21\xFF5E\xFF5F\x3000";
  tallyocr::ToHalfWidthAscii(t);
  EXPECT_EQ(t, L"!A~\xFF5F\x3000");
}

}  // namespace
