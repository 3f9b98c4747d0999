// The Japanese/Korean program, run for real with a scripted recogniser beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/xml_document.h"
#include "plat/process.h"
#include "plat/progdir.h"
#include "tallyocr/tallyocr_job.h"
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
  const std::wstring field2 = L"<field left=\"1\" top=\"2\" right=\"3\" bottom=\"4\" recogflag=\"2\">keep</field>";
  for (const Case& c : {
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
  std::wstring t = L"\xFF01\xFF21\xFF5E\xFF5F\x3000";
  tallyocr::ToHalfWidthAscii(t);
  EXPECT_EQ(t, L"!A~\xFF5F\x3000");
}

}  // namespace
