// The delivered recogniser bound by the page engine from the program folder, with a scripted
// line recogniser as Kerfchar.so: the engine's results carry the leading line break, the
// characters with their candidates and the spaces.
#include <gtest/gtest.h>

#include <filesystem>

#include "lexcore/lexcore.h"
#include "pbm_fixture.h"
#include "temp_program_folder.h"

namespace {

TEST(CharsplitInTheEngine, ChineseRegionIsReadThroughTheEngineCallbacks) {
  TempProgramFolder folder;
  for (const char* name : {"Charsplit.so", "Rowsplit.so", "Glyphbench.so", "Glyphbenchd.so"})
    folder.CopyFromBuild(name);
  std::filesystem::copy_file(SCRIPTED_KERFCHAR, folder / "Kerfchar.so");

  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  alignas(16) static uint8_t buffer[1000];
  auto* ctx = reinterpret_cast<OcrEngineContext*>(buffer);
  ASSERT_EQ(VQOCRInit(1, 0, 0, ctx, sizeof buffer), VQ_OK);
  ASSERT_EQ(VQ_SetImage(page.Rows(), page.width, page.height, 0, ctx), VQ_OK);
  RegionRecord region{0, 0, uint16_t(page.width), 96, 0, 0, 1, 0};  // two lines, language 1
  std::vector<CharResult> chars(40);
  int32_t count = 40;
  ASSERT_EQ(VQ_RecogOneRegion(&region, chars.data(), &count, ctx), VQ_OK);
  VQOCRTerm(ctx);

  // Each line: break, 北 (candidates 北 兆), space + 京, A, B.
  ASSERT_EQ(count, 10);
  for (int line = 0; line < 2; ++line) {
    const CharResult* c = &chars[5 * line];
    EXPECT_EQ(c[0].code, 10);
    EXPECT_EQ(c[1].code, 0x5317);
    EXPECT_EQ(c[1].candidates[1], 0x5146);
    EXPECT_EQ(c[1].scores[0], 3);
    EXPECT_EQ(c[1].spaces, 0);
    EXPECT_EQ(c[2].code, 0x4EAC);
    EXPECT_EQ(c[2].spaces, 1);
    EXPECT_EQ(c[3].code, 'A');
    EXPECT_EQ(c[4].code, 'B');
  }
  EXPECT_LT(chars[1].top, chars[6].top);
}

}  // namespace
