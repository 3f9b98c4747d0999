/*
 * Runs LineReader end to end against real model files, mostly through one reader shared by the
 * LineReaderTest cases. Test images come either from stored PGM files or from a Python script that
 * draws a given text in a given font; both pass through ReadPgm. Lower-level cases feed normalised
 * pixels to Probabilities and check the raw per-frame output, while the others call Read and turn
 * its characters back into UTF-8 for comparison. The loading test builds its own readers on a
 * temporary folder that it fills step by step.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>

#include "neuralocr/buckets.h"
#include "neuralocr/line_reader.h"
#include "plat/process.h"

using namespace neuralocr;

namespace {

const char* kSans = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* kSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

struct Pgm {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  // The width is passed twice because PGM rows have no padding. The pointer leads into pixels, so
  // the Pgm must outlive the line made from it.
  GrayLine Line() const { return {width, height, width, pixels.data()}; }
};

Pgm ReadPgm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Pgm p;
  in >> magic >> p.width >> p.height >> maxValue;
  // Exactly one whitespace byte separates the header from the pixels. Left in the stream, it would
  // become the first pixel, shifting the image by one and making the count one too large.
  in.get();
  p.pixels.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(magic, "P5") << path;
  EXPECT_EQ(p.pixels.size(), size_t(p.width) * size_t(p.height)) << path;
  // EXPECT lets the test go on after a wrong count, so the buffer is brought to the size the
  // header promises, and Line() never describes more pixels than exist.
  p.pixels.resize(size_t(p.width) * size_t(p.height));
  return p;
}

// Draws the text by running the script, which writes a PGM into the temporary folder, and reads
// that file back. The script is looked up under CARD_SOURCE_DIR, or under the current folder when
// that is unset. The name becomes part of the output file name, so cases need different names to
// keep their images apart.
Pgm Render(const std::string& name, const char* font, int size, const std::string& text) {
  const char* source = std::getenv("CARD_SOURCE_DIR");
  const auto script = std::filesystem::path(source ? source : ".") / "ocr/neural/tests/render_line.py";
  const auto out = std::filesystem::temp_directory_path() / ("neuralocr_" + name + ".pgm");
  auto run = plat::RunAndWait("/usr/bin/python3", {script.string(), out.string(), font,
                                                   std::to_string(size), text},
                              std::chrono::seconds(60));
  // A run ended at the time limit or never started is caught by the outcome; a script that reports
  // an error is caught by its exit code.
  if (run.outcome != plat::RunOutcome::kExited || run.exitCode != 0)
    throw std::runtime_error("render_line.py failed for " + name);
  return ReadPgm(out);
}

// Joins the decoded characters, then encodes them as UTF-8 by size. For example 中 is U+4E2D, which
// takes the three-byte branch and gives E4 B8 AD.
std::string Text(const std::vector<LineChar>& chars, bool keepSpaces = true) {
  std::u32string s;
  for (const LineChar& c : chars)
    if (keepSpaces || c.decoded.code != U' ') s += c.decoded.code;
  std::string utf8;
  for (char32_t c : s) {
    if (c < 0x80) utf8 += char(c);
    else if (c < 0x800) utf8 += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      utf8 += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else
      utf8 += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
               char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
  }
  return utf8;
}

class LineReaderTest : public ::testing::Test {
 protected:
  // The model is loaded once for the whole suite, so the tests share one reader and its results
  // must not depend on which test ran before.
  static void SetUpTestSuite() { reader_ = new LineReader(NEURAL_MODEL_DIR); }
  static void TearDownTestSuite() {
    delete reader_;
    reader_ = nullptr;
  }
  static LineReader* reader_;
};
LineReader* LineReaderTest::reader_ = nullptr;

}  // namespace

// The converted graphs give the original model's outputs (kept from a run of the original).
TEST_F(LineReaderTest, ConvertedGraphsMatchTheOriginalModel) {
  int vectors = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NEURAL_VECTORS_DIR)) {
    if (entry.path().extension() != ".pgm") continue;
    ++vectors;
    const Pgm image = ReadPgm(entry.path());
    ASSERT_EQ(image.height, kInputHeight);
    std::vector<float> input;
    for (unsigned char v : image.pixels) input.push_back(Normalised(v));
    int frames = 0;
    const std::vector<float> probs = reader_->Probabilities(input, image.width, frames);
    std::ifstream expected(std::filesystem::path(entry.path()).replace_extension(".expected"));
    std::string line;
    std::getline(expected, line);  // the text, as a comment
    int f = 0;
    for (; std::getline(expected, line); ++f) {
      // This has to stop the test before row is formed, since a surplus expected line would
      // otherwise point past the end of probs.
      ASSERT_LT(f, frames) << entry.path();
      std::istringstream fields(line);
      int best = 0;
      float p = 0;
      fields >> best >> p;
      // The output is one flat array, frame after frame, with Classes() values each, so frame f
      // starts at f * Classes().
      const float* row = probs.data() + size_t(f) * size_t(reader_->dictionary().Classes());
      const int got = int(std::max_element(row, row + reader_->dictionary().Classes()) - row);
      EXPECT_EQ(got, best) << entry.path() << " frame " << f;
      EXPECT_NEAR(row[got], p, 1e-4) << entry.path() << " frame " << f;
      // A sum of 1 shows the row holds probabilities and not raw scores. The 0.0 start value makes
      // the addition run in double.
      EXPECT_NEAR(std::accumulate(row, row + reader_->dictionary().Classes(), 0.0), 1.0, 1e-4)
          << entry.path() << " frame " << f;
    }
    // f now equals the number of expected lines, so this catches a file with fewer lines than the
    // graph gave frames.
    EXPECT_EQ(f, frames) << entry.path();
  }
  // Without the count, a folder with no .pgm files would pass without checking anything.
  EXPECT_EQ(vectors, 3);
}

// The one graph runs at every input width, one frame per kWidthStep columns, in any order.
TEST_F(LineReaderTest, EveryInputWidthRunsAndOthersAreRefused) {
  // The widths go up and down and 400 comes twice, so a run at one width is followed by runs at
  // both larger and smaller ones.
  for (int width : {960, 160, 168, 400, 952, 400}) {
    int frames = 0;
    const auto probs =
        reader_->Probabilities(std::vector<float>(size_t(kInputHeight) * size_t(width), 0.0f), width, frames);
    EXPECT_EQ(frames, width / kWidthStep) << width;
    EXPECT_EQ(probs.size(), size_t(frames) * size_t(reader_->dictionary().Classes())) << width;
  }
  // 152 and 968 lie just outside the accepted 160 and 960, and 164 falls between the accepted 160
  // and 168. Each input has the size that matches its width, leaving the width itself as the
  // reason to refuse.
  for (int width : {0, 152, 164, 968}) {
    int frames = 0;
    EXPECT_THROW(reader_->Probabilities(std::vector<float>(size_t(kInputHeight) * size_t(width)),
                                        width, frames),
                 std::invalid_argument)
        << width;
  }
}

TEST_F(LineReaderTest, ReadsLinesWithKnownText) {
  const struct {
    const char* name;
    const char* font;
    int size;
    std::string text;
  } cases[] = {
      {"address", kSans, 40, "深圳市南山区科技园南区"},
      {"name", kSerif, 72, "王小明"},
      {"small", kSans, 20, "销售部经理"},
      {"email", kSans, 30, "邮箱：wang@example.com"},
      {"brackets", kSerif, 32, "（中国）有限公司"},
  };
  for (const auto& c : cases) {
    const Pgm line = Render(c.name, c.font, c.size, c.text);
    const std::vector<LineChar> chars = reader_->Read(line.Line());
    EXPECT_EQ(Text(chars), c.text) << c.name;
    int previous = 0;
    for (const LineChar& ch : chars) {
      // Boxes are in pixels of the line as passed in, ordered by left edge. Comparing with the
      // previous left, not the previous right, allows neighbours to overlap.
      EXPECT_GE(ch.left, previous) << c.name;
      EXPECT_LT(ch.left, ch.right) << c.name;
      EXPECT_LE(ch.right, line.width) << c.name;
      EXPECT_GT(ch.decoded.probability, 0.5f) << c.name;
      previous = ch.left;
    }
  }
}

// A line wider than the widest bucket is read in pieces, not squeezed into it.
TEST_F(LineReaderTest, ReadsALineWiderThanTheWidestBucketInPieces) {
  const std::string text = "上海市浦东新区世纪大道一百号环球金融中心二十八楼东方明珠广播电视塔对面";
  const Pgm line = Render("long", kSans, 36, text);
  // Bucket 0 means no bucket is wide enough. If the line did fit one, the text could match without
  // the splitting ever being exercised.
  ASSERT_EQ(BucketFor(ScaledWidth(line.width, line.height)), 0) << "the line should be too wide";
  EXPECT_EQ(Text(reader_->Read(line.Line())), text);
}

// A line cut at the gap before a character that often follows another (心 after 中) reads no
// second 中: an address line of a clean card in Noto Serif CJK, as the card reader crops it, cut
// between 中 and 心.
TEST_F(LineReaderTest, APieceOfALineReadsNoCharacterBeforeItsFirst) {
  const Pgm line = ReadPgm(std::filesystem::path(NEURAL_LINES_DIR) / "address_cut.pgm");
  ASSERT_EQ(BucketFor(ScaledWidth(line.width, line.height)), 0) << "the line should be too wide";
  EXPECT_EQ(Text(reader_->Read(line.Line())), "地址：广东省深圳市南山区高新南九道851号金融中心2816室");
}

TEST_F(LineReaderTest, AnEmptyOrBlankLineGivesNothing) {
  EXPECT_TRUE(reader_->Read({}).empty());
  // A 300 by 40 image of pure white: it has valid dimensions, but there is nothing to read.
  const std::vector<unsigned char> white(size_t(40) * 300, 255);
  EXPECT_TRUE(reader_->Read({300, 40, 300, white.data()}).empty());
}

// The folder passes through three states that build on each other: empty, dictionary only, then
// dictionary plus a bad graph. The first two use try and catch because the message must contain
// the path of the missing file.
TEST(LineReaderLoad, MissingModelsAreNamed) {
  const auto empty = std::filesystem::temp_directory_path() / "neuralocr_no_models";
  std::filesystem::create_directories(empty);
  try {
    LineReader reader(empty);
    ADD_FAILURE() << "loaded from an empty folder";
  } catch (const ModelError& e) {
    EXPECT_NE(std::string(e.what()).find(DictionaryFile(empty).string()), std::string::npos) << e.what();
  }
  // The list alone: the graph is named.
  std::filesystem::copy_file(DictionaryFile(NEURAL_MODEL_DIR), DictionaryFile(empty),
                             std::filesystem::copy_options::overwrite_existing);
  try {
    LineReader reader(empty);
    ADD_FAILURE() << "loaded without the graph";
  } catch (const ModelError& e) {
    EXPECT_NE(std::string(e.what()).find(GraphFile(empty).string()), std::string::npos) << e.what();
  }
  // A graph that is not one.
  std::ofstream(GraphFile(empty)) << "not a graph";
  // Both files exist by now, so only the graph's content can fail. The braces matter:
  // LineReader(empty) as a statement would declare a variable called empty.
  EXPECT_THROW(LineReader{empty}, ModelError);
  std::filesystem::remove_all(empty);
}
