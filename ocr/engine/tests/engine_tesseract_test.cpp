// The engine as delivered: a card rendered with DejaVu Sans goes through VQ_SetImage, VQ_Layout
// and VQ_RecogRegions with the Tesseract stand-ins behind it and comes back as its text lines
// with boxes. Tesseract is initialised once for the binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lexcore/lexcore.h"
#include "rendered_page.h"
#include "temp_program_folder.h"

namespace {

// One text to draw on the card. The tests compare x and y with the page pixels of the boxes read
// back, so y is an upper bound for the ink and not a baseline.
struct Item {
  int x, y, size;
  std::string text;
};
// The order matters: ReadCard sorts by rows and then from left to right, and ExpectCardLines
// compares index by index.
const std::vector<Item> kCard = {
    {40, 30, 32, "John Smith"},
    {520, 36, 24, "Sales Manager"},
    {40, 140, 28, "Tel: 555 1234"},
    {40, 240, 28, "www.example.com"},
};

// Turns each item into the "x,y,size,text" form, so the first one becomes "40,30,32,John Smith".
// The extension picks the image format: the tests use .pbm for 1-bit pages and .pgm for gray ones.
RenderedPage RenderCard(const char* extension) {
  std::vector<std::string> items;
  for (const Item& i : kCard)
    items.push_back(std::to_string(i.x) + "," + std::to_string(i.y) + "," +
                    std::to_string(i.size) + "," + i.text);
  // The process id keeps test processes running side by side from overwriting each other's card.
  auto path = std::filesystem::temp_directory_path() /
              ("engine_card_" + std::to_string(getpid()) + extension);
  RenderedPage page = RenderPage(path, 800, 330, items);
  std::filesystem::remove(path);
  return page;
}

// Ties one engine context to a test's scope. The context lives inside the buffer, so pointers from
// ctx() are good only as long as this object.
struct Engine {
  Engine() { EXPECT_EQ(VQOCRInit(1, 0, 0, ctx(), sizeof buffer), VQ_OK); }
  ~Engine() { VQOCRTerm(ctx()); }
  OcrEngineContext* ctx() { return reinterpret_cast<OcrEngineContext*>(buffer); }
  // Raw bytes are used as an OcrEngineContext, hence the explicit alignment; the size is passed to
  // VQOCRInit.
  alignas(16) uint8_t buffer[1000];
};

struct ReadLine {
  std::string text;
  RegionRecord region;
  std::vector<CharResult> chars;
};

// Lays the page out and reads every region in `language`; one entry per region.
std::vector<ReadLine> ReadCard(Engine& e) {
  LayoutRegion layout[20];
  // Starts at 0 so that a layout that fails without setting it yields no regions, as EXPECT_EQ
  // does not stop the function.
  int32_t n = 0;
  EXPECT_EQ(VQ_Layout(20, &n, layout, e.ctx()), VQ_OK);
  std::vector<RegionRecord> regions;
  for (int i = 0; i < n; ++i)
    regions.push_back({uint16_t(layout[i].left), uint16_t(layout[i].top),
                       uint16_t(layout[i].right), uint16_t(layout[i].bottom), 0, 0,
                       kLanguageEuropean, 0});
  std::vector<CharResult> chars(400);
  // Goes in as the room in chars and comes back as the number of records written.
  int32_t count = static_cast<int32_t>(chars.size());
  EXPECT_EQ(VQ_RecogRegions(regions.data(), n, chars.data(), &count, e.ctx()), VQ_OK);
  std::vector<ReadLine> lines(regions.size());
  for (size_t i = 0; i < regions.size(); ++i) lines[i].region = regions[i];
  for (int i = 0; i < count; ++i) {
    const CharResult& c = chars[i];
    // A record's region is an index into the regions passed in, so lines must stay in that order
    // until the sort below. at() throws if the index is out of range.
    ReadLine& line = lines.at(c.region);
    // Line breaks are dropped from both text and chars, so their boxes are not checked, and a
    // region read as two lines would come out joined.
    if (c.code == 10) continue;
    line.text.append(c.spaces, ' ');
    // A code outside ASCII becomes '?', so it shows up as a text mismatch instead of being cut
    // down to some other letter.
    line.text += c.code < 128 ? char(c.code) : '?';
    line.chars.push_back(c);
  }
  std::sort(lines.begin(), lines.end(), [](const ReadLine& a, const ReadLine& b) {
    // Tops in the same 20-pixel band count as one row. Tops of 32 and 38 both give 1, so the left
    // edge decides; 38 and 41 give 1 and 2, so the upper one comes first.
    return a.region.top / 20 != b.region.top / 20 ? a.region.top < b.region.top
                                                  : a.region.left < b.region.left;
  });
  return lines;
}

void ExpectCardLines(const std::vector<ReadLine>& lines) {
  // Stops this function on a mismatch, which keeps lines[i] below within bounds.
  ASSERT_EQ(lines.size(), kCard.size());
  for (size_t i = 0; i < kCard.size(); ++i) {
    const Item& item = kCard[i];
    const ReadLine& line = lines[i];
    SCOPED_TRACE(item.text);
    EXPECT_EQ(line.text, item.text);
    EXPECT_NEAR(line.region.left, item.x, 8);
    for (const CharResult& c : line.chars) {
      EXPECT_GE(c.left, line.region.left - 2);
      EXPECT_LE(c.right, line.region.right + 2);
      EXPECT_GE(c.top, item.y);
      // Leaves 10 pixels below the nominal size: for the first item the limit is 30 + 32 + 10 =
      // 72.
      EXPECT_LE(c.bottom, item.y + item.size + 10);
      EXPECT_EQ(c.attribute, 0);
    }
  }
}

}  // namespace

TEST(EngineWithTesseract, OneBitCardComesBackAsItsLines) {
  RenderedPage page = RenderCard(".pbm");
  Engine e;
  ASSERT_EQ(VQ_SetImage(page.Rows(), page.width, page.height, 0, e.ctx()), VQ_OK);
  ExpectCardLines(ReadCard(e));
}

TEST(EngineWithTesseract, ColourCardIsTurnedGrayBinarisedAndRead) {
  RenderedPage gray = RenderCard(".pgm");
  // 24-bit rows: a blue cast over the gray, the middle (green) byte carrying the gray.
  std::vector<std::vector<uint8_t>> colour(gray.height, std::vector<uint8_t>(3 * gray.width));
  // Points into colour, which already has its full size and must outlive the reading.
  std::vector<uint8_t*> rows;
  for (int y = 0; y < gray.height; ++y) {
    for (int x = 0; x < gray.width; ++x) {
      // White 255 becomes 255, 255, 127 and black 0 becomes 255, 0, 0, so the first byte alone
      // tells nothing about the text.
      colour[y][3 * x] = 255;
      colour[y][3 * x + 1] = gray.rows[y][x];
      colour[y][3 * x + 2] = static_cast<uint8_t>(gray.rows[y][x] / 2);
    }
    rows.push_back(colour[y].data());
  }
  Engine e;
  ASSERT_EQ(VQ_SetImage(rows.data(), gray.width, gray.height, 2, e.ctx()), VQ_OK);
  ExpectCardLines(ReadCard(e));
  EXPECT_EQ(e.ctx()->wholeBinarised, 1);
  EXPECT_EQ(e.ctx()->skew, 0);
}

TEST(EngineWithTesseract, RecogImageReadsTheWholePage) {
  RenderedPage page = RenderCard(".pbm");
  Engine e;
  ASSERT_EQ(VQ_SetImage(page.Rows(), page.width, page.height, 0, e.ctx()), VQ_OK);
  std::vector<CharResult> chars(200);
  int32_t count = 200;
  ASSERT_EQ(VQ_RecogImage(kLanguageEuropean, chars.data(), &count, e.ctx()), VQ_OK);
  std::string text;
  for (int i = 0; i < count; ++i) {
    text.append(chars[i].spaces, ' ');
    // A line break becomes '|', so the search below finds an item only where it starts a line, the
    // first one included. The order of the items is not checked.
    text += chars[i].code == 10 ? '|' : char(chars[i].code);
  }
  for (const Item& item : kCard) EXPECT_NE(text.find("|" + item.text), std::string::npos) << text;
}

TEST(EngineWithTesseract, ChineseRegionsGoToCharsplitFromTheProgramFolder) {
  TempProgramFolder folder;
  std::filesystem::copy_file(FAKE_CHARSPLIT, folder / "Charsplit.so");
  RenderedPage page = RenderCard(".pbm");
  Engine e;
  ASSERT_EQ(VQ_SetImage(page.Rows(), page.width, page.height, 0, e.ctx()), VQ_OK);
  // The seventh field is the language: 0 sends the first region to the copied library, 256 sends
  // the second to the European recogniser.
  RegionRecord regions[2] = {{40, 30, 240, 70, 0, 0, 0, 0}, {40, 140, 280, 180, 0, 0, 256, 0}};
  std::vector<CharResult> chars(50);
  int32_t count = 50;
  ASSERT_EQ(VQ_RecogRegions(regions, 2, chars.data(), &count, e.ctx()), VQ_OK);
  // Records 0 to 3 are indexed below: a break and two characters from the first region, then the
  // break that opens the second.
  ASSERT_GE(count, 4);
  EXPECT_EQ(chars[0].code, 10);
  EXPECT_EQ(chars[1].code, 0x4E2D);
  EXPECT_EQ(chars[1].candidates[1], 0x7533);
  // The fake library splits the box in the middle: (40 + 240) / 2 = 140.
  EXPECT_EQ(chars[1].right, 140);
  EXPECT_EQ(chars[2].code, 0x6587);
  EXPECT_EQ(chars[3].code, 10);
  EXPECT_EQ(chars[3].region, 1);
  std::string rest;
  for (int i = 4; i < count; ++i) rest.append(chars[i].spaces, ' ') += char(chars[i].code);
  EXPECT_EQ(rest, "Tel: 555 1234");
}
