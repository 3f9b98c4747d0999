// A rendered Chinese line read by the delivered recogniser with the Tesseract-backed line
// recogniser behind it. Tesseract is initialised once for the binary.
#include <gtest/gtest.h>
#include <zq/zqtoolbox.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ocrapi/cutline.h"
#include "ocrapi/recognisers.h"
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

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int Common(const std::u16string& a, const std::u16string& b) {
  int n = 0;
  for (char16_t c : b)
    if (a.find(c) != std::u16string::npos) ++n;
  return n;
}

// A request over the whole page that reports into gResult.
RecogRequest WholePage(PbmImage& page) {
  RecogRequest r{};
  r.width = page.width;
  r.height = page.height;
  r.bitRows = page.Rows();
  r.right = page.width;
  r.bottom = page.height;
  r.lineBreak = OnBreak;
  r.space = OnSpace;
  r.character = OnChar;
  return r;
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
    if (std::getenv("SHOW_TEXT")) std::printf("%s\n", Utf8(gResult.text).c_str());
    ASSERT_FALSE(gResult.events.empty());
    EXPECT_EQ(gResult.events[0], "break");
    const std::u16string expected = u"北京市海淀区中关村";
    EXPECT_GE(Common(gResult.text, expected), 7) << "language " << language << ": " << Utf8(gResult.text);
    for (size_t i = 1; i < gResult.lefts.size(); ++i) EXPECT_GT(gResult.lefts[i], gResult.lefts[i - 1]);
    for (const CandidateBlock& b : gResult.blocks) {
      EXPECT_NE(b.codes[0], 0);
      EXPECT_LT(b.scores[0], 255);
    }
  }
  FreeGlobalMemery(pool);
}

TEST(CharsplitWithTesseract, AVerticalColumnIsReadTopToBottom) {
  PbmImage page = ReadPbm(FixturePath("column.pbm"));
  std::vector<uint8_t> buffer(8 << 20);
  void* pool = ZQMemInit(uint32_t(buffer.size()), buffer.data());
  RecogOptions options{0, 1, 0, {}};
  void* handle = ChineseRecogStart(&options, pool);
  ASSERT_NE(handle, nullptr);
  gResult = {};
  RecogRequest r = WholePage(page);
  r.type[0] = 1;
  ASSERT_EQ(ChineseRecogOneRegion(&r, handle), 0);
  ChineseRecogEnd(&handle);
  if (std::getenv("SHOW_TEXT")) std::printf("%s\n", Utf8(gResult.text).c_str());
  ASSERT_FALSE(gResult.events.empty());
  EXPECT_EQ(gResult.events[0], "break");
  EXPECT_GE(Common(gResult.text, u"北京市海淀区"), 4) << Utf8(gResult.text);
  FreeGlobalMemery(pool);
}

// Large bold characters and a short label before a number come out of the mixed Chinese and
// English model as a few Latin letters, or as nothing at all; the line recogniser takes the
// Chinese model's reading of those columns instead.
TEST(CharsplitWithTesseract, UnsureLatinReadingsOfChineseTextAreMended) {
  struct Case {
    const char* fixture;
    std::u16string han;     // the Han characters of the line
    std::u16string digits;  // the digits it holds, in order
  } cases[] = {
      {"bold_name.pbm", u"莫琪", u""},
      {"label_number.pbm", u"手机", u"13979861666"},
      {"large_name.pbm", u"胡雪雪", u""},  // no line found: read as one raw line
  };
  std::vector<uint8_t> buffer(8 << 20);
  void* pool = ZQMemInit(uint32_t(buffer.size()), buffer.data());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    PbmImage page = ReadPbm(FixturePath(c.fixture));
    ASSERT_GT(page.width, 0);
    RecogOptions options{0, 0, 0, {}};  // chi_sim+eng
    void* handle = ChineseRecogStart(&options, pool);
    ASSERT_NE(handle, nullptr);
    gResult = {};
    RecogRequest r = WholePage(page);
    ASSERT_EQ(ChineseRecogOneRegion(&r, handle), 0);
    ChineseRecogEnd(&handle);
    std::u16string digits;
    for (char16_t ch : gResult.text) {
      EXPECT_FALSE((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')) << Utf8(gResult.text);
      if (ch >= u'0' && ch <= u'9') digits += ch;
    }
    EXPECT_EQ(Common(gResult.text, c.han), int(c.han.size())) << Utf8(gResult.text);
    EXPECT_EQ(Utf8(digits), Utf8(c.digits));
  }
  FreeGlobalMemery(pool);
}

// The ring takes 200 entries and a line starts with both indices at the same place: the line
// recogniser stops at 199 however many characters the line holds.
TEST(CharsplitWithTesseract, ALineWritesAtMost199RingEntries) {
  PbmImage page = ReadPbm(FixturePath("long_line.pbm"));
  std::vector<uint8_t> buffer(8 << 20);
  void* pool = ZQMemInit(uint32_t(buffer.size()), buffer.data());
  _zq_rect all{0, 0, uint16_t(page.width), uint16_t(page.height)};
  _zq_image* image = ZQImageGenerate(&all, 0, page.Rows(), pool, 0, 0, 0, 0);
  RecogOptions options{0, 1, 0, {}};
  ChineseRecogContext context{};
  context.options = &options;
  context.image = image;
  ASSERT_EQ(LoadCutLibrary(&context), 0);
  std::vector<CutResultEntry> ring(kRingEntries);
  for (CutResultEntry& e : ring) e.kind = 0x7777;
  CutLineRequest line{};
  line.language = 1;
  line.rows = ZQImageLineArrayGet(image);
  line.right = page.width;
  line.bottom = page.height;
  line.ring = ring.data();
  RecogOneLine(&line, &context);
  FreeCutLibrary(&context);
  EXPECT_EQ(line.writeIndex, kRingLast);
  EXPECT_EQ(ring[0].kind, kEntryLineBreak);
  EXPECT_EQ(ring[kRingLast - 1].kind, kEntryCharacter);
  EXPECT_EQ(ring[kRingLast].kind, 0x7777);
  ZQImageFree(image, pool);
  FreeGlobalMemery(pool);
}

}  // namespace
