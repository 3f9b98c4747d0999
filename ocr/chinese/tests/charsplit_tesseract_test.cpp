// A rendered Chinese line read by the delivered recogniser with the Tesseract-backed line
// recogniser behind it. Tesseract is initialised once for the binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charsplit/cutline.h"
#include "lexcore/recognisers.h"
#include "pbm_fixture.h"

namespace {

struct Result {
  std::vector<std::string> events;  // "break", "space", or the character as UTF-8
  std::u16string text;
  std::vector<CandidateBlock> blocks;
  std::vector<int> lefts;
};
Result gResult;

int32_t OnBreak(int32_t, int32_t, int32_t, int32_t, RecogSink*) {
  gResult.events.push_back("break");
  gResult.text += u'|';
  return 1;
}
int32_t OnSpace(int32_t, RecogSink*) {
  gResult.events.push_back("space");
  gResult.text += u' ';
  return 1;
}
int32_t OnChar(int32_t code, int32_t left, int32_t, int32_t, int32_t, const CandidateBlock* block,
               const void*, int32_t, int32_t, RecogSink*) {
  gResult.events.push_back("char");
  gResult.text += char16_t(code);
  gResult.blocks.push_back(*block);
  gResult.lefts.push_back(left);
  return 1;
}

int Common(const std::u16string& a, const std::u16string& b) {
  int n = 0;
  for (char16_t c : b)
    if (a.find(c) != std::u16string::npos) ++n;
  return n;
}

TEST(CharsplitWithTesseract, ReadsARenderedChineseLine) {
  PbmImage page = ReadPbm(FixturePath("reading.pbm"));
  std::vector<uint8_t> buffer(8 << 20);
  void* pool = ZQMemInit(uint32_t(buffer.size()), buffer.data());
  for (int32_t language : {1, 0}) {
    RecogOptions options{0, language, 0, {}};
    void* handle = ChineseRecogStart(&options, pool);
    ASSERT_NE(handle, nullptr);
    gResult = {};
    RecogRequest r{};
    r.width = page.width;
    r.height = page.height;
    r.bitRows = page.Rows();
    r.left = 3;
    r.top = 2;
    r.right = page.width - 2;
    r.bottom = page.height - 2;
    r.lineBreak = OnBreak;
    r.space = OnSpace;
    r.character = OnChar;
    ASSERT_EQ(ChineseRecogOneRegion(&r, handle), 0);
    ChineseRecogEnd(&handle);
    ASSERT_FALSE(gResult.events.empty());
    EXPECT_EQ(gResult.events[0], "break");
    const std::u16string expected = u"北京市海淀区中关村";
    EXPECT_GE(Common(gResult.text, expected), 7) << "language " << language;
    for (size_t i = 1; i < gResult.lefts.size(); ++i) EXPECT_GT(gResult.lefts[i], gResult.lefts[i - 1]);
    for (const CandidateBlock& b : gResult.blocks) {
      EXPECT_NE(b.codes[0], 0);
      EXPECT_LT(b.scores[0], 255);
    }
  }
  FreeGlobalMemery(pool);
}

}  // namespace
