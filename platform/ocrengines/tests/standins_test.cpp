// The Tesseract stand-ins on a card rendered with DejaVu Sans. Tesseract is initialised once for
// the whole binary (the instances live for the process).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ocrapi/recognisers.h"
#include "ocrengines/tess_layer.h"
#include "rendered_page.h"

namespace {

struct Item {
  int x, y, size;
  std::string text;
};
// Kept in the order that Layout sorts its regions into, since the layout test pairs the two lists
// by index.
const std::vector<Item> kCard = {
    {40, 30, 32, "John Smith"},
    {520, 36, 24, "Sales Manager"},
    {40, 140, 28, "Tel: 555 1234"},
    {40, 240, 28, "www.example.com"},
};

// The card is rendered once for the suite and shared, so a test must not change its pixels; a test
// that needs other pixels renders its own page.
class StandIns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::string> items;
    for (const Item& i : kCard)
      items.push_back(std::to_string(i.x) + "," + std::to_string(i.y) + "," +
                      std::to_string(i.size) + "," + i.text);
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    auto path = std::filesystem::temp_directory_path() /
                ("standins_card_" + std::to_string(getpid()) + ".pbm");
    card_ = new RenderedPage(RenderPage(path, 800, 330, items));
    std::filesystem::remove(path);
  }
  static void TearDownTestSuite() { delete card_; }
  static RenderedPage* card_;
};
RenderedPage* StandIns::card_ = nullptr;

// What the recogniser reported, in order: '\n' for a line break, ' ' per reported space.
struct Collected {
  std::u16string text;
  std::vector<CharResult> chars;
  int breakAnswer = 1;
};
// The sink is opaque to the recogniser: Read passes a Collected under that type, and the callbacks
// cast it back here.
Collected* Of(RecogSink* sink) { return reinterpret_cast<Collected*>(sink); }

int32_t OnBreak(int32_t, int32_t, int32_t, int32_t, RecogSink* sink) {
  Of(sink)->text += u'\n';
  // The answer steers the recogniser: 1 lets it go on, 0 makes it stop before the line's
  // characters.
  return Of(sink)->breakAnswer;
}
int32_t OnSpace(int32_t n, RecogSink* sink) {
  Of(sink)->text.append(n, u' ');
  return 1;
}
int32_t OnChar(int32_t code, int32_t l, int32_t t, int32_t r, int32_t b, const CandidateBlock* c,
               const void*, int32_t attribute, int32_t, RecogSink* sink) {
  // The text takes the first candidate while the record keeps `code`, so a test can check that the
  // two agree.
  Of(sink)->text += static_cast<char16_t>(c->codes[0]);
  CharResult rec{};
  rec.code = static_cast<uint16_t>(code);
  rec.left = l, rec.top = t, rec.right = r, rec.bottom = b;
  rec.attribute = static_cast<int16_t>(attribute);
  std::copy(c->codes, c->codes + 5, rec.candidates);
  std::copy(c->scores, c->scores + 5, rec.scores);
  Of(sink)->chars.push_back(rec);
  return 1;
}

// Runs AutoLayout over the page, or over `clip` if given, and returns the regions in reading
// order. `result` receives the raw return code, which is expected to be 0 in either case.
std::vector<LayoutRegion> Layout(RenderedPage& page, int maximum, LayoutClip* clip,
                                 int32_t* result = nullptr) {
  // One slot more than `maximum`, all set to -7: the last slot must still hold -7 after the call.
  // It also leaves a slot to point at when `maximum` is 0.
  std::vector<LayoutRegion> regions(maximum + 1, LayoutRegion{-7, -7, -7, -7, -7});
  LayoutClip whole{0, 0, page.width - 1, page.height - 1};
  LayoutParams params{page.width, page.height, 1, page.Rows(), 200, 200, clip ? clip : &whole,
                      -1, maximum, regions.data(), {0, 0, 0}, nullptr};
  int32_t r = AutoLayout(&params);
  if (result) *result = r;
  EXPECT_EQ(r, 0);
  EXPECT_GE(params.count, 0);
  EXPECT_LE(params.count, maximum);
  EXPECT_EQ(regions[maximum].kind, -7) << "written beyond the maximum";
  // The checks above don't stop the function, so a negative count is raised to 0 before it becomes
  // a size.
  regions.resize(std::max(0, params.count));
  // Tops in the same band of 20 pixels count as one row and go left to right: tops 34 and 39 are
  // both in band 1, so the left region comes first whichever is higher.
  std::sort(regions.begin(), regions.end(), [](const LayoutRegion& a, const LayoutRegion& b) {
    return a.top / 20 != b.top / 20 ? a.top < b.top : a.left < b.left;
  });
  return regions;
}

// Takes one region through the whole sequence of calls: start, set parameter, recognise, end. The
// checks are EXPECTs because gtest's ASSERTs can't be used in a function that returns a value;
// hence the separate return on a null handle.
Collected Read(RenderedPage& page, int32_t language, int l, int t, int r, int b) {
  RecogOptions options{1, language, 0, {}};
  void* handle = EuropeanRecogStart(&options, nullptr);
  EXPECT_NE(handle, nullptr);
  Collected got;
  if (!handle) return got;
  EXPECT_EQ(EuropeanSetParameter(handle, 7, 1), 0);
  // `got` is a local whose address goes out as the sink; the callbacks fill it during the call
  // below.
  RecogRequest request{page.width, page.height, page.Rows(), nullptr, l, t, r, b, {0, 0, 0, 0},
                       1, 0, reinterpret_cast<RecogSink*>(&got), nullptr, OnBreak, OnSpace,
                       OnChar, 0};
  EXPECT_EQ(EuropeanRecogOneRegion(&request, handle), 0);
  EXPECT_EQ(EuropeanRecogEnd(&handle), 0);
  // Ending also clears the caller's handle, which is why its address is passed.
  EXPECT_EQ(handle, nullptr);
  return got;
}

}  // namespace

TEST_F(StandIns, LayoutFindsTheTextLinesSplitAtWideGaps) {
  auto regions = Layout(*card_, 20, nullptr);
  ASSERT_EQ(regions.size(), kCard.size());
  for (size_t i = 0; i < kCard.size(); ++i) {
    const Item& item = kCard[i];
    const LayoutRegion& r = regions[i];
    SCOPED_TRACE(item.text);
    EXPECT_NEAR(r.left, item.x, 8);
    EXPECT_GE(r.top, item.y);
    EXPECT_LE(r.bottom, item.y + item.size + 10);
    // A lower bound on the width, so that a fragment of a line doesn't pass: "John Smith" at size
    // 32 must be wider than 32 * 10 / 3 = 106 pixels.
    EXPECT_GT(r.right - r.left, item.size * static_cast<int>(item.text.size()) / 3);
    EXPECT_EQ(r.kind, 0);  // text, not inverted
  }
}

TEST_F(StandIns, LayoutKeepsToTheMaximumAndTheClip) {
  EXPECT_EQ(Layout(*card_, 2, nullptr).size(), 2u);
  EXPECT_TRUE(Layout(*card_, 0, nullptr).empty());
  // Starting at row 120 leaves out the card's first two items and keeps the ones at 140 and 240.
  LayoutClip lower{0, 120, card_->width - 1, card_->height - 1};
  auto regions = Layout(*card_, 20, &lower);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_GE(regions[0].top, 120);
  // A clip that cuts through a line cuts its region too.
  LayoutClip half{0, 0, 99, card_->height - 1};
  for (const LayoutRegion& r : Layout(*card_, 20, &half)) EXPECT_LE(r.right, 100);
}

TEST_F(StandIns, LayoutMarksADarkRegionInverted) {
  RenderedPage dark = RenderPage(std::filesystem::temp_directory_path() /
                                     ("standins_dark_" + std::to_string(getpid()) + ".pbm"),
                                 600, 200, {"40,60,40,Dark Card"}, {"--invert"});
  // White text on black: whatever regions come back cover mostly black pixels.
  auto regions = Layout(dark, 10, nullptr);
  ASSERT_FALSE(regions.empty());
  // The inverted mark sits above the low byte of `kind`: 256 >> 8 is 1, while plain upright text
  // has kind 0.
  for (const LayoutRegion& r : regions) EXPECT_EQ(r.kind >> 8, 1);
}

TEST_F(StandIns, TheLinesOfABandTakenForAPictureAreFound) {
  // A card whose company stands in light type on a dark band across its top, with a mark at
  // the band's right end; the rest on paper. Tesseract takes such a band, on photographed cards,
  // for one picture as wide as the page.
  RenderedPage card = RenderPage(std::filesystem::temp_directory_path() /
                                     ("standins_band_" + std::to_string(getpid()) + ".pbm"),
                                 800, 400,
                                 {"40,32,34,Northwind Trading Ltd", "690,20,60,\u25c6",
                                  "40,160,30,John Smith", "40,230,22,Tel: 555 1234"});
  const int band = 100;
  // Flips the top 100 rows, which hold the company and the mark, to light on dark. Pixels are
  // packed with the leftmost in the high bit: x = 10 is bit 0x20 of byte 1.
  for (int y = 0; y < band; ++y)
    for (int x = 0; x < card.width; ++x) card.rows[y][x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
  ocrtess::Engine* engine = ocrtess::Engine::Get("eng");
  ASSERT_NE(engine, nullptr);
  const ocrtess::BitPage bits{card.width, card.height, card.Rows()};
  const ocrtess::Box area{0, 0, card.width, card.height};
  // The line already found for "John Smith". It goes first in each list, so the checks can tell
  // that it is kept in place and that replacements follow it.
  const ocrtess::LayoutLine name{{40, 160, 210, 195}, 0};
  // Type 1 is a picture and 0 a text line. The cases that aren't replaced each miss one condition:
  // reaching the right edge, holding text, being tall enough (52 - 40 = 12 rows is too low) or
  // being a picture.
  struct Case {
    const char* what;
    ocrtess::LayoutLine region;
    bool replaced;
  } cases[] = {
      {"a band across the page taken for a picture", {{0, 0, 800, 100}, 1}, true},
      {"a picture across the page on paper", {{0, 215, 800, 270}, 1}, true},
      {"a picture short of the right edge", {{0, 0, 700, 100}, 1}, false},
      {"a blank strip across the page", {{0, 330, 800, 400}, 1}, false},
      {"a picture across the page too low for a line", {{0, 40, 800, 52}, 1}, false},
      {"a text line across the page", {{0, 0, 800, 100}, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ocrtess::LayoutLine> lines{name, c.region};
    ocrtess::FindLinesInBands(*engine, bits, area, lines);
    if (!c.replaced) {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1].box.top, c.region.box.top);
      EXPECT_EQ(lines[1].box.right, c.region.box.right);
      continue;
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].box.left, name.box.left);
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].type, 0);
      // Replacement lines must be text and stay within the rows of the region they replace, give
      // or take 2 pixels.
      EXPECT_GE(lines[i].box.top, c.region.box.top - 2);
      EXPECT_LE(lines[i].box.bottom, c.region.box.bottom + 2);
    }
    // The line found is the band's own (the company, or the number on paper).
    EXPECT_NEAR(lines[1].box.left, 40, 8);
    // The mark starts at x = 690, so a right end below 500 shows that it wasn't joined to the
    // company's line.
    EXPECT_LT(lines[1].box.right, 500);
  }
}

TEST_F(StandIns, EuropeanRecogniserReportsLinesSpacesAndBoxes) {
  Collected got = Read(*card_, kLanguageEuropean, 30, 130, 420, 180);
  EXPECT_EQ(got.text, u"\nTel: 555 1234");
  // Four characters in "Tel:", three in "555" and four in "1234" make 11; spaces arrive through
  // OnSpace and leave no record.
  ASSERT_EQ(got.chars.size(), 11u);
  for (const CharResult& c : got.chars) {
    EXPECT_GE(c.left, 38);
    EXPECT_GE(c.top, 140);
    EXPECT_LE(c.bottom, 140 + 28 + 8);
    EXPECT_LT(c.left, c.right);
    EXPECT_EQ(c.candidates[0], c.code);
    EXPECT_EQ(c.attribute, 0);  // a clean upright line
    // Lower scores are surer; an unused candidate slot holds code 0 and score 255.
    EXPECT_LT(c.scores[0], 30);
    for (int i = 1; i < 5; ++i) {
      if (c.candidates[i] == 0) {
        EXPECT_EQ(c.scores[i], 255);
        continue;
      }
      // A filled slot must differ from all the slots before it, so no candidate is offered twice.
      for (int j = 0; j < i; ++j) EXPECT_NE(c.candidates[i], c.candidates[j]);
    }
  }
  // Left to right along the line.
  for (size_t i = 1; i < got.chars.size(); ++i) EXPECT_GT(got.chars[i].left, got.chars[i - 1].left);
}

TEST_F(StandIns, EuropeanRecogniserReadsTwoLinesWithABreakBeforeEach) {
  Collected got = Read(*card_, kLanguageEuropean, 30, 130, 420, 290);
  EXPECT_EQ(got.text, u"\nTel: 555 1234\nwww.example.com");
}

TEST_F(StandIns, NarrowCharacterSetsRestrictTheReading) {
  // The number starts where the general reading put its first digit.
  Collected line = Read(*card_, kLanguageEuropean, 30, 130, 420, 180);
  ASSERT_GE(line.chars.size(), 5u);
  // Spaces have no record, so "Tel:" takes indexes 0 to 3 and index 4 is the first digit. The 3
  // pixels to its left keep the region's edge from cutting it.
  int numberLeft = line.chars[4].left - 3;
  struct Case {
    int32_t language;
    int l, t, r, b;
    std::string allowed;
    std::u16string text;
  } cases[] = {
      {kLanguageDigits, numberLeft, 130, 420, 180, "0123456789()+-._/", u"\n5551234"},
      {kLanguageWeb, 30, 230, 420, 290,
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:/._-~?=&%#+",
       u"\nwww.example.com"},
      {kLanguageEmail, 30, 230, 420, 290,
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@._-+",
       u"\nwww.example.com"},
  };
  for (const Case& c : cases) {
    Collected got = Read(*card_, c.language, c.l, c.t, c.r, c.b);
    SCOPED_TRACE(c.language);
    std::erase(got.text, u' ');  // word spacing is Tesseract's choice under a whitelist
    EXPECT_EQ(got.text, c.text);
    // The limit holds for the alternatives too, not just for the character chosen.
    for (const CharResult& ch : got.chars)
      for (uint16_t code : ch.candidates)
        if (code != 0) {
          EXPECT_NE(c.allowed.find(static_cast<char>(code)), std::string::npos) << code;
        }
  }
}

TEST_F(StandIns, EuropeanRecogniserStopsWhenALineBreakIsRefused) {
  RecogOptions options{1, kLanguageEuropean, 0, {}};
  void* handle = EuropeanRecogStart(&options, nullptr);
  ASSERT_NE(handle, nullptr);
  Collected got;
  // Read always answers 1, so this test makes the calls itself. The region spans two lines, yet
  // only the first break arrives, and the call still returns 0: a refusal is no error.
  got.breakAnswer = 0;
  RecogRequest request{card_->width, card_->height, card_->Rows(), nullptr, 30, 130, 420, 290,
                       {}, 1, 0, reinterpret_cast<RecogSink*>(&got), nullptr, OnBreak, OnSpace,
                       OnChar, 0};
  EXPECT_EQ(EuropeanRecogOneRegion(&request, handle), 0);
  EXPECT_EQ(got.text, u"\n");
  EuropeanRecogEnd(&handle);
}

TEST_F(StandIns, EuropeanRecogniserRefusesChineseCodesAndBadCalls) {
  RecogOptions chinese{1, 0, 0, {}};
  EXPECT_EQ(EuropeanRecogStart(&chinese, nullptr), nullptr);
  EXPECT_EQ(EuropeanRecogStart(nullptr, nullptr), nullptr);
  // Ending a null handle, or passing no handle address at all, is accepted and returns 0.
  void* none = nullptr;
  EXPECT_EQ(EuropeanRecogEnd(&none), 0);
  EXPECT_EQ(EuropeanRecogEnd(nullptr), 0);
}

TEST_F(StandIns, TableLibraryFindsNoTable) {
  // Filled with nonzero values, so that a cell count of 0 afterwards must have been written by the
  // call.
  TableRecord table{1, 2, 3, 4, 5, 6};
  EXPECT_NE(VQ_DetectLine(0, 0, 100, 100, &table, nullptr), 0);
  EXPECT_EQ(table.cellCount, 0);
  // Placeholder addresses that are never read: they start as non-null to show that the call itself
  // sets `bits` to null.
  uint8_t** bits = reinterpret_cast<uint8_t**>(1);
  uint8_t** gray = reinterpret_cast<uint8_t**>(1);
  int32_t h = 9, w = 9;
  EXPECT_EQ(VQ_GetCellImage(&bits, &gray, &h, &w, 1, 0, &table, nullptr), 1);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(VQ_FreeCellImage(nullptr, nullptr, nullptr), 0);
}

TEST_F(StandIns, AttributeTellsAnUpsideDownCardFromAnUprightOne) {
  auto path = std::filesystem::temp_directory_path() /
              ("standins_turned_" + std::to_string(getpid()) + ".pbm");
  std::vector<std::string> items;
  for (const Item& i : kCard)
    items.push_back(std::to_string(i.x) + "," + std::to_string(i.y) + "," +
                    std::to_string(i.size) + "," + i.text);
  RenderedPage turned = RenderPage(path, 800, 330, items, {"--rotate", "180"});
  std::filesystem::remove(path);
  // Returns how many characters have attribute 0, and how many there are in all.
  auto sure = [](const Collected& got) {
    int n = 0;
    for (const CharResult& c : got.chars) n += c.attribute == 0;
    return std::pair<int, int>(n, static_cast<int>(got.chars.size()));
  };
  auto [upright, uprightAll] = sure(Read(*card_, kLanguageEuropean, 0, 0, 800, 330));
  auto [upside, upsideAll] = sure(Read(turned, kLanguageEuropean, 0, 0, 800, 330));
  // The orientation choice takes a card as upright when more than 95 percent are sure.
  EXPECT_GT(uprightAll, 40);
  // The division rounds down, so at least 96 percent is needed. The card has 47 characters without
  // spaces: 46 sure ones give 97 and pass, 45 give 95 and fail.
  EXPECT_GT(upright * 100 / uprightAll, 95);
  // An ASSERT, because the share below divides by this count and would say little about a handful
  // of characters.
  ASSERT_GT(upsideAll, 15);
  // The limit of 70 lies well under the 95 asked of the upright card, so the two can't be confused
  // by a few characters.
  EXPECT_LT(upside * 100 / upsideAll, 70) << upside << " of " << upsideAll;
}
