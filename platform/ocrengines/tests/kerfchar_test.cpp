// The Chinese line recogniser on rendered lines, with the neural line model in the program folder
// (KERFCHAR_MODELS 1), without it (0), or with it turned off by CARD_CHINESE_LINES=tesseract (2);
// without the model it must fall back to Tesseract and say so. The model is loaded once for the
// process, so each case is a binary of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ocrapi/cutline.h"
#include "ocrengines/tess_layer.h"
#include "plat/progdir.h"
#include "rendered_page.h"

namespace {

const char* kSans = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct Line {
  int y, size;
  std::string text;
  int band = 55;  // rows read below y
};
// Lines 60 rows apart; each one's box is its band, from 5 rows above y.
const std::vector<Line> kLines = {
    {10, 36, "北京星河科技有限公司"},
    {70, 30, "电话：010-6588 1234"},
    {130, 30, "Sales Manager"},
    {190, 30, "邮箱：（总部）li@example.com"},
    // Latin lines of a Chinese card, boxed as the layout boxes them
    {250, 24, "http://www.hongtu.com", 41},
    {310, 24, "sales@huitong.com.cn", 41},
    {370, 24, "chenghangwei@hongtu.com", 41},
};

struct Read {
  std::u16string text;  // spaces included
  std::vector<CutResultEntry> chars;
};

std::u16string U16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) out += char16_t(c), i += 1;
    else if (c < 0xE0) out += char16_t(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F)), i += 2;
    else
      out += char16_t(((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F)), i += 3;
  }
  return out;
}

class KerfcharTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#if KERFCHAR_MODELS
    plat::SetProgramFolderOverride(std::getenv("CARD_PROGRAM_DIR"));
    if (KERFCHAR_MODELS == 2) setenv("CARD_CHINESE_LINES", "tesseract", 1);
#else
    empty_ = std::filesystem::temp_directory_path() / ("kerfchar_no_models_" + std::to_string(getpid()));
    std::filesystem::create_directories(empty_);
    plat::SetProgramFolderOverride(empty_);
#endif
    std::vector<std::string> items;
    for (const Line& l : kLines)
      items.push_back("20," + std::to_string(l.y) + "," + std::to_string(l.size) + "," + l.text);
    auto path = std::filesystem::temp_directory_path() /
                ("kerfchar_lines_" + std::to_string(getpid()) + ".pbm");
    page_ = new RenderedPage(RenderPage(path, 900, 430, items, {"--font", kSans}));
    std::filesystem::remove(path);
    image_.width = uint16_t(page_->width);
    image_.height = uint16_t(page_->height);
    options_.language = 0;
    context_.options = &options_;
    context_.image = &image_;
    testing::internal::CaptureStderr();
    loaded_ = LoadCutLibrary(&context_);
    stderr_ = new std::string(testing::internal::GetCapturedStderr());
    std::vector<std::string> wanted = {"chi_sim+eng", "eng"};
    if (KERFCHAR_MODELS != 1) wanted.push_back("chi_sim");  // every line is Tesseract's
    for (const std::string& languages : wanted)
      if (!ocrtess::Engine::Loaded(languages)) notLoadedAtStart_ += " " + languages;
  }
  static void TearDownTestSuite() {
    FreeCutLibrary(&context_);
    delete page_;
    delete stderr_;
    plat::ClearProgramFolderOverride();
    if (!empty_.empty()) std::filesystem::remove_all(empty_);
  }

  // The characters read from the whole of `page` as one Chinese line (the line break left out),
  // with the layout's pieces when given.
  static std::vector<CutResultEntry> ReadWholePageEntries(RenderedPage& page, CutPieceBox* pieces = nullptr,
                                                          int pieceCount = 0, int32_t language = 0) {
    _zq_image image{};
    image.width = uint16_t(page.width);
    image.height = uint16_t(page.height);
    ChineseRecogContext context = context_;
    context.image = &image;
    std::vector<CutResultEntry> ring(kRingEntries);
    CutLineRequest r{};
    r.language = language;
    r.pageWidth = page.width;
    r.rows = page.Rows();
    r.right = page.width;
    r.bottom = page.height;
    r.pieces = pieces;
    r.pieceCount = pieceCount;
    r.ring = ring.data();
    options_.language = language;
    EXPECT_EQ(RecogOneLine(&r, &context), 0);
    return std::vector<CutResultEntry>(ring.begin() + 1, ring.begin() + std::max(1, r.writeIndex));
  }

  // The first code of each character read from the whole of `page` as one Chinese line.
  static std::u16string ReadWholePage(RenderedPage& page, CutPieceBox* pieces = nullptr, int pieceCount = 0,
                                      int32_t language = 0) {
    std::u16string out;
    for (const CutResultEntry& e : ReadWholePageEntries(page, pieces, pieceCount, language))
      out += char16_t(e.codes[0]);
    return out;
  }

  // Reads line i of the page (its band) with language code `language`.
  static Read ReadLine(size_t i, int32_t language = 0) {
    std::vector<CutResultEntry> ring(kRingEntries);
    CutLineRequest r{};
    r.language = language;
    r.pageWidth = page_->width;
    r.pageHeight = page_->height;
    r.rows = page_->Rows();
    r.left = 0;
    r.right = page_->width;
    r.top = kLines[i].y - 5;
    r.bottom = std::min(page_->height, kLines[i].y + kLines[i].band);
    r.ring = ring.data();
    options_.language = language;
    EXPECT_EQ(RecogOneLine(&r, &context_), 0);
    Read out;
    EXPECT_GE(r.writeIndex, 1);
    EXPECT_EQ(ring[0].kind, kEntryLineBreak);
    for (int k = 1; k < r.writeIndex; ++k) {
      const CutResultEntry& e = ring[size_t(k)];
      if (e.spaces > 0) out.text += u' ';
      out.text += char16_t(e.codes[0]);
      out.chars.push_back(e);
    }
    return out;
  }

  static RenderedPage* page_;
  static _zq_image image_;
  static RecogOptions options_;
  static ChineseRecogContext context_;
  static int32_t loaded_;
  static std::string* stderr_;
  static std::filesystem::path empty_;
  static std::string notLoadedAtStart_;  // Tesseract models the start left to the first line
};
RenderedPage* KerfcharTest::page_ = nullptr;
_zq_image KerfcharTest::image_{};
RecogOptions KerfcharTest::options_{};
ChineseRecogContext KerfcharTest::context_{};
int32_t KerfcharTest::loaded_ = -1;
std::string* KerfcharTest::stderr_ = nullptr;
std::filesystem::path KerfcharTest::empty_;
std::string KerfcharTest::notLoadedAtStart_;

}  // namespace

// Either way Latin lines keep Tesseract's reading, spaces between words included.
TEST_F(KerfcharTest, LatinLinesKeepTheirWordSpaces) {
  ASSERT_EQ(loaded_, 0);
  EXPECT_EQ(ReadLine(2).text, u"Sales Manager");
}

// The start loads the Tesseract models that the lines of a Chinese card with English are read
// with, in the one instance a language that every stand-in of the process shares: the first card
// waits for none of them. Without the neural model that includes the Chinese model that mends
// every line.
TEST_F(KerfcharTest, TheStartLoadsTheModelsOfEveryLine) {
  ASSERT_EQ(loaded_, 0);
  EXPECT_EQ(notLoadedAtStart_, "");
}

#if KERFCHAR_MODELS == 1

static std::u16string WithoutSpaces(std::u16string s) {
  std::erase(s, u' ');
  return s;
}

TEST_F(KerfcharTest, ChineseLinesAreReadByTheNeuralModel) {
  ASSERT_EQ(loaded_, 0);
  EXPECT_EQ(*stderr_, "");
  EXPECT_EQ(std::string(ChineseLineReaderName()).rfind("neural line model (loaded in ", 0), 0u)
      << ChineseLineReaderName();
  for (int32_t language : {0, 1}) {
    const Read company = ReadLine(0, language);
    EXPECT_EQ(company.text, U16(kLines[0].text)) << "language " << language;
    int previous = -1;
    for (const CutResultEntry& e : company.chars) {
      EXPECT_EQ(e.attribute, 0) << "a sure reading";
      EXPECT_LT(EntryScore(const_cast<CutResultEntry&>(e), 0), 30);
      EXPECT_GT(e.left, previous);
      EXPECT_LT(e.left, e.right);
      EXPECT_GE(e.top, kLines[0].y - 5);
      EXPECT_LE(e.bottom, kLines[0].y + 55);
      EXPECT_EQ(e.spaces, 0) << "no space between Han characters";
      previous = e.left;
    }
  }
}

// A line in which the neural model finds no Han character is read by Tesseract's English model,
// which keeps the signs of an address that the mixed Chinese and English model loses.
TEST_F(KerfcharTest, LatinLinesOfAChineseCardAreReadInEnglish) {
  for (size_t i = 4; i < kLines.size(); ++i) EXPECT_EQ(ReadLine(i).text, U16(kLines[i].text));
}

// Asked for the model's reading alone, a Latin line comes as the model reads it, the signs of
// an address included.
TEST_F(KerfcharTest, TheModelAloneReadsLatinLines) {
  for (const std::string text : {"http://www.hongtu.com", "sales@huitong.com.cn", "+86 755 6078 5407"}) {
    auto path = std::filesystem::temp_directory_path() /
                ("kerfchar_model_" + std::to_string(getpid()) + ".pbm");
    RenderedPage page = RenderPage(path, 16 * static_cast<int>(text.size()) + 40, 48,
                                   {"16,8,28," + text}, {"--font", kSans});
    std::filesystem::remove(path);
    EXPECT_EQ(WithoutSpaces(ReadWholePage(page, nullptr, 0, kLanguageLineModel)),
              WithoutSpaces(U16(text)));
  }
}

TEST_F(KerfcharTest, FullWidthPunctuationIsFoldedToAscii) {
  EXPECT_EQ(WithoutSpaces(ReadLine(1).text), u"电话:010-65881234");
  EXPECT_EQ(WithoutSpaces(ReadLine(3).text), u"邮箱:(总部)li@example.com");
}

// A photographed line: binarising small, blurred type runs its strokes together, while the
// grey it came from keeps them apart. The line is read from the grey when the request carries
// it, by the model (a Chinese line) and by Tesseract (a Latin one), also when the region starts
// right of the page's left edge.
TEST_F(KerfcharTest, ALineWithGreyIsReadFromTheGrey) {
  struct Case {
    std::string text;
    int size;
  } cases[] = {{"上海市浦东新区光华路科技园", 16}, {"Finance Centre, Nanshan District", 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto path = std::filesystem::temp_directory_path() /
                ("kerfchar_grey_" + std::to_string(getpid()) + ".pgm");
    RenderedPage grey = RenderPage(path, 300, 2 * c.size, {"16,8," + std::to_string(c.size) + "," + c.text},
                                   {"--font", kSans});
    std::filesystem::remove(path);
    // A box blur of 3 x 3, then every pixel a little darker than paper counts as ink.
    std::vector<uint8_t> soft(grey.bytes.size());
    for (int y = 0; y < grey.height; ++y)
      for (int x = 0; x < grey.width; ++x) {
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int yy = y + dy, xx = x + dx;
            if (yy < 0 || xx < 0 || yy >= grey.height || xx >= grey.width) continue;
            sum += grey.rows[size_t(yy)][xx];
            ++n;
          }
        soft[size_t(y) * size_t(grey.stride) + size_t(x)] = uint8_t(sum / n);
      }
    const int stride = (grey.width + 7) / 8;
    std::vector<uint8_t> bits(size_t(stride) * size_t(grey.height), 0);
    std::vector<uint8_t*> bitRows, greyRows;
    for (int y = 0; y < grey.height; ++y) {
      for (int x = 0; x < grey.width; ++x)
        if (soft[size_t(y) * size_t(grey.stride) + size_t(x)] < 248)
          bits[size_t(y) * size_t(stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      bitRows.push_back(&bits[size_t(y) * size_t(stride)]);
      greyRows.push_back(&soft[size_t(y) * size_t(grey.stride)]);
    }
    _zq_image image{};
    image.width = uint16_t(grey.width);
    image.height = uint16_t(grey.height);
    ChineseRecogContext context = context_;
    context.image = &image;
    auto read = [&](bool withGrey) {
      std::vector<CutResultEntry> ring(kRingEntries);
      CutLineRequest r{};
      r.language = 0;
      // The region starts 16 columns into a page 16 columns wider than the region image.
      r.pageWidth = grey.width + 16;
      context.regionLeft = 16;
      r.rows = bitRows.data();
      r.grayRows = withGrey ? greyRows.data() : nullptr;
      r.left = 0;
      r.top = 0;
      r.right = grey.width;
      r.bottom = grey.height;
      r.ring = ring.data();
      options_.language = 0;
      EXPECT_EQ(RecogOneLine(&r, &context), 0);
      std::u16string out;
      for (int k = 1; k < r.writeIndex; ++k) {
        if (ring[size_t(k)].spaces > 0) out += u' ';
        out += char16_t(ring[size_t(k)].codes[0]);
      }
      return out;
    };
    const std::u16string fromBits = read(false), fromGrey = read(true);
    EXPECT_NE(fromBits, U16(c.text)) << "the bits alone lose characters: "
                                     << std::string(fromBits.begin(), fromBits.end());
    EXPECT_EQ(fromGrey, U16(c.text)) << std::string(fromGrey.begin(), fromGrey.end());
  }
}

// A company's mark before its company line is read as a few letters reaching far above and below
// the line's characters; they go. Letters and digits of the characters' own height stay. The
// edge of a mark or a panel beside the line, a thin upright stroke read as a bar (丨), is no
// part of the line either.
TEST_F(KerfcharTest, AMarkBeforeAHanLineIsDropped) {
  const std::string company = "上海宏图投资管理有限公司";
  struct Case {
    int markTop, markBottom;  // rows of the mark (slanting bars, read as "W"), or none
    std::string lead;         // text before the company, or none
    std::string expected;
    std::vector<int> edges = {};  // columns of upright strokes across the whole line
  } cases[] = {
      {4, 76, "", company},             // a mark twice the characters' height
      {-1, -1, "", company},            // no mark
      {-1, -1, "3D", "3D" + company},  // a lead of the characters' own height stays
      {-1, -1, "", company, {74}},      // a panel's edge before the line
      {-1, -1, "", company, {450}},     // ... or after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto path = std::filesystem::temp_directory_path() /
                ("kerfchar_mark_" + std::to_string(getpid()) + ".pbm");
    RenderedPage page = RenderPage(path, 560, 80, {"90,24,28," + c.lead + company}, {"--font", kSans});
    std::filesystem::remove(path);
    for (int y = c.markTop; y >= 0 && y < c.markBottom; ++y)
      for (int x = 20; x < 70; ++x)
        if (((x - 20) + (y - c.markTop) / 2) % 16 < 10) page.rows[size_t(y)][x / 8] |= uint8_t(0x80 >> (x % 8));
    for (int edge : c.edges)
      for (int y = 2; y < 78; ++y)
        for (int x = edge; x < edge + 3; ++x) page.rows[size_t(y)][x / 8] |= uint8_t(0x80 >> (x % 8));
    const std::u16string out = ReadWholePage(page);
    EXPECT_EQ(out, U16(c.expected)) << std::string(out.begin(), out.end());
  }
}


// A small mark beside a name (a company's rising bars) is read as 山; it goes at either end of
// the line. A 山 of the line's own size stays, and so does the smaller type of a title set after
// a name on the same line.
TEST_F(KerfcharTest, ASmallMarkAtALinesEndIsDropped) {
  struct Case {
    const char* what;
    std::vector<std::string> items;  // rendered text
    int barsAt;                      // the first column of the bars, or -1
    std::string expected;
  } cases[] = {
      {"bars after a name", {"20,10,64,萧文华"}, 236, "萧文华"},
      {"bars before a name", {"70,10,64,萧文华"}, 20, "萧文华"},
      {"no bars", {"20,10,64,萧文华"}, -1, "萧文华"},
      {"a 山 of the characters' own size", {"20,10,64,王小山"}, -1, "王小山"},
      {"a title in smaller type after the name", {"20,10,64,李明", "160,40,30,总经理"}, -1, "李明总经理"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = std::filesystem::temp_directory_path() /
                ("kerfchar_small_mark_" + std::to_string(getpid()) + ".pbm");
    std::vector<std::string> items = c.items;
    RenderedPage page = RenderPage(path, 320, 96, items, {"--font", kSans});
    std::filesystem::remove(path);
    // Four bars 6 columns wide, 2 apart, of 16 to 36 rows, standing on the characters' foot.
    int foot = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (page.rows[size_t(y)][x / 8] & (0x80 >> (x % 8))) foot = y + 1;
    const int bars[] = {16, 26, 36, 28};
    for (int b = 0; c.barsAt >= 0 && b < 4; ++b)
      for (int y = foot - bars[b]; y < foot; ++y)
        for (int x = c.barsAt + 8 * b; x < c.barsAt + 8 * b + 6; ++x)
          page.rows[size_t(y)][x / 8] |= uint8_t(0x80 >> (x % 8));
    const std::u16string out = ReadWholePage(page);
    EXPECT_EQ(out, U16(c.expected)) << std::string(out.begin(), out.end());
  }
}

// A line the model finds nothing in whose only piece is long and thin (the edge of a card lifted
// off a desk, a rule) is no text: nothing is read from it. A company line of one piece, as long
// for its height, is read as ever.
TEST_F(KerfcharTest, AStrokeAloneOnALineIsNotRead) {
  const std::string company = "上海宏图投资管理有限公司";
  struct Case {
    const char* what;
    bool stroke;  // a ragged, slightly slanting band instead of the company line
    std::string expected;
  } cases[] = {{"card edge", true, ""}, {"company line", false, company}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = std::filesystem::temp_directory_path() /
                ("kerfchar_stroke_" + std::to_string(getpid()) + ".pbm");
    const std::vector<std::string> items =
        c.stroke ? std::vector<std::string>{} : std::vector<std::string>{"10,6,30," + company};
    RenderedPage page = RenderPage(path, 720, 48, items, {"--font", kSans});
    std::filesystem::remove(path);
    if (c.stroke)
      for (int x = 10; x < 710; ++x)
        for (int y = 18 + x / 120 - (x % 37 < 5 ? 4 : 0); y < 30 + x / 120 + (x % 23 < 3 ? 3 : 0); ++y)
          page.rows[size_t(y)][x / 8] |= uint8_t(0x80 >> (x % 8));
    // The piece is the ink's bounding box.
    CutPieceBox piece{page.width, page.height, 0, 0, 0, 0, 0};
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        if (page.rows[size_t(y)][x / 8] & (0x80 >> (x % 8))) {
          piece.left = std::min(piece.left, x);
          piece.top = std::min(piece.top, y);
          piece.right = std::max(piece.right, x + 1);
          piece.bottom = std::max(piece.bottom, y + 1);
        }
    piece.width = piece.right - piece.left;
    piece.height = piece.bottom - piece.top;
    ASSERT_GE(piece.width, 10 * piece.height) << "both are as long for their height";
    const std::u16string out = ReadWholePage(page, &piece, 1);
    EXPECT_EQ(out, U16(c.expected)) << std::string(out.begin(), out.end());
  }
}

// The model reads a character from frames over part of its ink, mostly the left part; a Latin
// word's or a number's last character is boxed to the blank column after its ink all the same (a
// zone cut at the box would cut the final "t" off "Management"), and its first character from
// the blank column before it. Boxes don't overlap.
TEST_F(KerfcharTest, AWordsEndCharactersAreBoxedWhole) {
  for (const std::string text : {"质量管理部 Quality Management", "电话 0512 6961 830 手机", "手机 0512 6961 830", "采购部 Purchasing Dept"}) {
    SCOPED_TRACE(text);
    auto path = std::filesystem::temp_directory_path() /
                ("kerfchar_boxes_" + std::to_string(getpid()) + ".pbm");
    RenderedPage page = RenderPage(path, 640, 40, {"12,10,20," + text}, {"--font", kSans});
    std::filesystem::remove(path);
    auto ink = [&](int x) {
      for (int y = 0; y < page.height; ++y)
        if (page.rows[size_t(y)][x / 8] & (0x80 >> (x % 8))) return true;
      return false;
    };
    const std::vector<CutResultEntry> chars = ReadWholePageEntries(page);
    std::u16string read;
    for (size_t k = 0; k < chars.size(); ++k) {
      const CutResultEntry& e = chars[k];
      read += char16_t(e.codes[0]);
      const bool latin = e.codes[0] < 0x80;
      const bool ends = k + 1 == chars.size() || chars[k + 1].spaces > 0;
      if (latin && ends) {
        EXPECT_FALSE(ink(e.right)) << "character " << k << " is cut at " << e.right;
      }
      if (latin && e.spaces > 0) {
        EXPECT_FALSE(ink(e.left - 1)) << "character " << k << " is cut at " << e.left;
      }
      if (k > 0) {
        EXPECT_LE(chars[k - 1].right, e.left) << "character " << k;
      }
    }
    EXPECT_EQ(read, WithoutSpaces(U16(text)));
  }
}

#else

// Without the model, asking for its reading alone reads nothing: no Tesseract reading stands in.
TEST_F(KerfcharTest, WithoutModelsTheModelAloneReadsNothing) {
  ASSERT_EQ(loaded_, 0);
  for (size_t i : {2u, 5u}) EXPECT_EQ(ReadLine(i, kLanguageLineModel).text, u"") << i;
}

// Without the model, or with it turned off, the reason goes to standard error once, and the
// reader's name says it too.
TEST_F(KerfcharTest, WithoutModelsTesseractReadsAndTheReasonIsGiven) {
  ASSERT_EQ(loaded_, 0) << "the recogniser starts all the same";
  const std::string said = "Chinese lines are read with Tesseract chi_sim instead";
  EXPECT_NE(stderr_->find(said), std::string::npos) << *stderr_;
  const std::string reason = KERFCHAR_MODELS == 2 ? std::string("CARD_CHINESE_LINES=tesseract")
                                                  : (empty_ / "models" / "ppocr").string();
  EXPECT_NE(stderr_->find(reason), std::string::npos) << *stderr_;
  const std::string name = ChineseLineReaderName();
  EXPECT_EQ(name.rfind("Tesseract chi_sim (", 0), 0u) << name;
  EXPECT_NE(name.find(reason), std::string::npos) << name;
  // Tesseract reads the line, not nothing, and the reason is not given again.
  testing::internal::CaptureStderr();
  const std::u16string company = ReadLine(0).text;
  EXPECT_EQ(testing::internal::GetCapturedStderr().find(said), std::string::npos);
  const std::u16string truth = U16(kLines[0].text);
  int common = 0;
  for (char16_t c : truth) common += company.find(c) != std::u16string::npos;
  EXPECT_GE(common, 8) << std::string(company.begin(), company.end());
}

#endif
