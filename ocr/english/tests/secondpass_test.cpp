// The English re-recognition wrapper over the Tesseract-backed second engine, on a page rendered
// with DejaVu Sans. Tesseract is loaded once for the whole binary; starting and ending the engine
// around each test only switches it on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rendered_page.h"
#include "secondpass/secondpass.h"

namespace {

// Drives the wrapper's exported calls and compares what they write with the texts and pixels of
// rendered pages. The fixture's tests share one page, and each runs between its own start and end
// of the engine. Reading fills its buffers with markers before a call, which separates bytes the
// wrapper cleared or wrote from those it left alone. InkBox measures the black pixels
// independently and supplies the expected letter boxes. The language chosen by an extended reading
// outlives the call, so the order of readings inside a test matters. The lifecycle test stays
// outside the fixture because it needs a stopped engine.
constexpr int kEnglish = 0, kGerman = 2, kGreek = 14;
// As a number this is 170: it differs from the zero of a cleared buffer and lies above 100, the
// highest letter score the tests accept.
constexpr uint8_t kUntouched = 0xAA;

struct Band {
  int top, bottom;
};
// Each band leaves blank rows around one line of the page drawn in SetUpTestSuite; kBlank lies
// between the long line at 330 and the small type that begins at 440. The trailing underscore of
// kGerman_ keeps it apart from the language index kGerman.
const Band kHello{20, 75}, kPhone{100, 150}, kGerman_{180, 240}, kCafe{250, 305},
    kLong{320, 352}, kBlank{360, 420};
// Eleven groups of ten digits and ten spaces make 120 characters, more than the 99 that fit into a
// capacity of 100.
const char kLongLine[] =
    "1234567890 1234567890 1234567890 1234567890 1234567890 1234567890 1234567890 "
    "1234567890 1234567890 1234567890 1234567890";

class Secondpass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time from writing the same file.
    auto path = std::filesystem::temp_directory_path() /
                ("secondpass_page_" + std::to_string(getpid()) + ".pbm");
    page_ = new RenderedPage(RenderPage(path, 1200, 600,
                                        {"40,30,32,HELLO WORLD 2024", "40,110,28,Tel: +1 555 0199",
                                         "40,190,32,Müller Straße 12 Köln", "40,260,32,Café Noël",
                                         std::string("20,330,14,") + kLongLine,
                                         "40,440,22,Javier Martínez-Ruiz", "40,480,22,Friedrichstraße 117",
                                         "40,520,22,80802 München", "40,560,22,Luis López"}));
    // The tests read the page from memory through page_, so the file can go at once.
    std::filesystem::remove(path);
  }
  static void TearDownTestSuite() { delete page_; }
  // A fatal failure here skips the test body, but TearDown still runs; its end then finds a start
  // count of zero and does nothing.
  void SetUp() override { ASSERT_EQ(ScansoftSDKStart(), 0); }
  void TearDown() override { ScansoftSDKEnd(); }

  // What one extended call gave; every buffer starts filled with kUntouched.
  struct Reading {
    int32_t result = 0;
    // 128 bytes are more than the largest capacity used, 100, so a write past the capacity lands
    // inside the string and shows up as a changed marker.
    std::string out = std::string(128, char(kUntouched));
    std::vector<LetterRect> rects = std::vector<LetterRect>(128, {-7, -7, -7, -7});
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128, kUntouched);
    // Stops at the first zero byte. On an untouched buffer it gives the 128 markers, as the string
    // ends with its own zero.
    std::string Text() const { return std::string(out.c_str()); }
    bool OutUntouched() const { return out == std::string(128, char(kUntouched)); }
    // Checks the entries from index `from` on, so passing the number of letters read proves that
    // nothing was written behind the last one.
    bool LettersUntouched(size_t from = 0) const {
      for (size_t i = from; i < rects.size(); ++i)
        if (rects[i].left != -7 || bytes[i] != kUntouched) return false;
      return true;
    }
  };
  static Reading Read(int language, int left, int top, int right, int bottom, int capacity = 100) {
    Reading r;
    r.result = ScanSoftRecogOneRegionEx(language, page_->Rows(), page_->width, page_->height, left,
                                        top, right, bottom, 0, r.out.data(), capacity,
                                        r.rects.data(), r.bytes.data());
    return r;
  }
  // Passes no language, rectangles or score buffer, so only `result` and `out` can change.
  static Reading ReadPlain(int left, int top, int right, int bottom, int capacity = 100) {
    Reading r;
    r.result = ScanSoftRecogOneRegion(page_->Rows(), page_->width, page_->height, left, top, right,
                                      bottom, r.out.data(), capacity);
    return r;
  }
  // The box of the black pixels of a page rectangle (cut to the page).
  static LetterRect InkBox(int left, int top, int right, int bottom) {
    // Starts inside out, so the first black pixel sets all four sides; a rectangle without ink
    // keeps its left edge greater than its right.
    LetterRect ink{1 << 30, 1 << 30, -1, -1};
    // Eight pixels share a byte with the leftmost in the highest bit: column 10 is byte 1, shifted
    // right by 5. The right and bottom edges are exclusive, hence the added 1.
    for (int y = std::max(top, 0); y < std::min(bottom, page_->height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, page_->width); ++x)
        if ((page_->rows[y][x >> 3] >> (7 - (x & 7))) & 1)
          ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                 std::max(ink.bottom, y + 1)};
    return ink;
  }
  static RenderedPage* page_;
};
RenderedPage* Secondpass::page_ = nullptr;

// Names and streets on English cards, in the small type of a card's contact lines.
TEST_F(Secondpass, EnglishZonesKeepAccentedLetters) {
  struct Case {
    int top;
    std::string text;  // CP1252
  } cases[] = {
      {432, "Javier Mart\xEDnez-Ruiz"},
      {472, "Friedrichstra\xDF" "e 117"},
      {512, "80802 M\xFCnchen"},
      {552, "Luis L\xF3pez"},
  };
  for (const Case& c : cases) {
    // The zone starts 8 rows above the drawn line and is 38 rows high: 432 to 470 for the line at
    // 440, which ends before the next one at 480.
    Reading r = Read(kEnglish, 30, c.top, 600, c.top + 38);
    EXPECT_EQ(r.Text(), c.text);
  }
}

// Checks one reading in several ways: text, count, terminator, untouched rest and boxes. The two
// HELLO cases differ only in the zone's left edge, 30 against 3, so equal ink must come back with
// boxes 27 columns apart.
TEST_F(Secondpass, ReadsLinesInTheLanguagesCodePageWithLetterBoxesRelativeToTheZone) {
  struct Case {
    int language;
    int left;
    Band band;
    int right;
    std::string text;
  } cases[] = {
      {kEnglish, 30, kHello, 600, "HELLO WORLD 2024"},
      {kEnglish, 3, kHello, 600, "HELLO WORLD 2024"},  // another zone origin
      {-1, 30, kPhone, 600, "Tel: +1 555 0199"},
      {kGerman, 30, kGerman_, 600, "M\xFCller Stra\xDF" "e 12 K\xF6ln"},  // CP1252
      {kGreek, 30, kCafe, 600, "Caf? No?l"},  // CP1253 has no code for the accented letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Reading r = Read(c.language, c.left, c.band.top, c.right, c.band.bottom);
    ASSERT_EQ(r.Text(), c.text);
    // The count is in bytes of the code page, one for each letter: the German line gives 21,
    // although its UTF-8 form takes 24 bytes.
    ASSERT_EQ(r.result, static_cast<int>(c.text.size()));
    EXPECT_EQ(r.out[r.result], 0);
    EXPECT_TRUE(r.LettersUntouched(r.result));
    // The letters' boxes, relative to the zone's left and top, cover the ink of the line.
    LetterRect ink = InkBox(c.left, c.band.top, c.right, c.band.bottom);
    LetterRect all{1 << 30, 1 << 30, -1, -1};
    int previousLeft = -1;
    for (int i = 0; i < r.result; ++i) {
      const LetterRect& box = r.rects[i];
      // Spaces are included in this order check, since their boxes are compared before the loop
      // skips them.
      EXPECT_GE(box.left, previousLeft) << i;
      previousLeft = box.left;
      if (r.out[i] == ' ') {
        // A space carries the score 0 and its box may be empty, so it is kept out of the size
        // checks and the union.
        EXPECT_EQ(r.bytes[i], 0);
        continue;
      }
      EXPECT_LT(box.left, box.right);
      EXPECT_LT(box.top, box.bottom);
      EXPECT_LE(r.bytes[i], 100);
      all = {std::min(all.left, box.left), std::min(all.top, box.top),
             std::max(all.right, box.right), std::max(all.bottom, box.bottom)};
    }
    // Subtracting the zone's edge turns page columns into zone columns. The engine image starts at
    // a whole byte, column 24 for a left edge of 30, so this also catches boxes measured from the
    // image instead of the zone.
    EXPECT_NEAR(all.left, ink.left - c.left, 1);
    EXPECT_NEAR(all.right, ink.right - c.left, 1);
    EXPECT_NEAR(all.top, ink.top - c.band.top, 1);
    EXPECT_NEAR(all.bottom, ink.bottom - c.band.top, 1);
  }
}

// The wrapper clears `capacity` bytes and then writes at most capacity - 1 letters, which leaves
// room for the final zero. With a capacity of 1 it reads the line, returns 0 and still clears that
// one byte.
TEST_F(Secondpass, WritesAtMostCapacityLessOneCharactersAfterClearingTheBuffer) {
  struct Case {
    int capacity;
    Band band;
    int expected;
    std::string text;  // empty: not checked
  } cases[] = {
      {1, kHello, 0, ""},
      {4, kHello, 3, "HEL"},
      {100, kHello, 16, "HELLO WORLD 2024"},
      {100, kLong, 99, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    Reading r = Read(kEnglish, 10, c.band.top, 1190, c.band.bottom, c.capacity);
    ASSERT_EQ(r.result, c.expected);
    // The empty text of the capacity 1 case is a real expectation, unlike that of the long line,
    // so an expected count of 0 also leads to the comparison.
    if (!c.text.empty() || c.expected == 0) {
      EXPECT_EQ(r.Text(), c.text);
    }
    // With a capacity of 4, "HEL" is followed by a zero at index 3, and the markers must survive
    // from index 4 on.
    for (int i = c.expected; i < c.capacity; ++i) EXPECT_EQ(r.out[i], 0) << i;
    for (int i = c.capacity; i < 128; ++i) EXPECT_EQ(uint8_t(r.out[i]), kUntouched) << i;
    EXPECT_TRUE(r.LettersUntouched(c.expected));
  }
  // The plain call follows the same limit: a capacity of 6 holds five letters and the zero.
  Reading plain = ReadPlain(10, kHello.top, 1190, kHello.bottom, 6);
  EXPECT_EQ(plain.result, 5);
  EXPECT_EQ(plain.Text(), "HELLO");
}

// Two paths end here. A capacity of zero or less, or a rectangle that is empty after clipping,
// returns before the engine is asked; the blank area reaches the engine, which finds nothing. Both
// return 0 before the buffer is cleared. For the zone right of the page, left stays 1200 and right
// is clipped from 1250 to 1200, so no width is left.
TEST_F(Secondpass, LeavesTheBuffersAloneWhenThereIsNothingToRead) {
  const int w = 1200, h = 600;
  struct Case {
    const char* what;
    int left, top, right, bottom, capacity;
  } cases[] = {
      {"blank area", 10, kBlank.top, 1190, kBlank.bottom, 100},
      {"capacity 0", 10, kHello.top, 600, kHello.bottom, 0},
      {"negative capacity", 10, kHello.top, 600, kHello.bottom, -5},
      {"right of the page", w, 0, w + 50, 60, 100},
      {"below the page", 10, h, 600, h + 40, 100},
      {"above the page", 10, -60, 600, 0, 100},
      {"no height", 10, 40, 600, 40, 100},
      {"right before left", 600, kHello.top, 10, kHello.bottom, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r = Read(kEnglish, c.left, c.top, c.right, c.bottom, c.capacity);
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.OutUntouched());
    EXPECT_TRUE(r.LettersUntouched());
    Reading plain = ReadPlain(c.left, c.top, c.right, c.bottom, c.capacity);
    EXPECT_EQ(plain.result, 0);
    EXPECT_TRUE(plain.OutUntouched());
  }
}

TEST_F(Secondpass, ClipsTheRectangleToThePageWhileTheZoneKeepsItsOrigin) {
  // The line at the top of the page, asked with a rectangle reaching beyond three edges.
  Reading r = Read(kEnglish, -20, -10, page_->width + 40, kHello.bottom);
  ASSERT_EQ(r.Text(), "HELLO WORLD 2024");
  LetterRect ink = InkBox(0, 0, page_->width, kHello.bottom);
  // The image is clipped to column 0 but the zone still begins at -20, so ink at column 42 is
  // reported at 62.
  EXPECT_NEAR(r.rects[0].left, ink.left + 20, 1);
  EXPECT_NEAR(r.rects[0].top, ink.top + 10, 1);
  // A rectangle whose right edge ends inside a byte still reads that byte's columns.
  LetterRect phoneInk = InkBox(30, kPhone.top, 600, kPhone.bottom);
  // If the ink ended on a byte boundary, the next reading would pass without touching a partial
  // byte and prove nothing.
  ASSERT_NE(phoneInk.right % 8, 0) << "the line must end inside a byte";
  // The image's end is rounded up to a whole byte: a right edge of 309 gives 39 bytes, that is
  // columns up to 312.
  Reading phone = Read(kEnglish, 30, kPhone.top, phoneInk.right, kPhone.bottom);
  ASSERT_EQ(phone.Text(), "Tel: +1 555 0199");
  EXPECT_NEAR(phone.rects[phone.result - 1].right, phoneInk.right - 30, 1);
}

// Only the extended call sets languages, so the plain call reads with whatever was set last. The
// question marks of the Greek reading make this visible, because an English reading of the same
// line keeps its accents.
TEST_F(Secondpass, PlainReadingUsesTheLanguageOfTheLastExtendedReading) {
  Reading german = Read(kGerman, 30, kGerman_.top, 600, kGerman_.bottom);
  ASSERT_EQ(german.Text(), "M\xFCller Stra\xDF" "e 12 K\xF6ln");
  EXPECT_EQ(ReadPlain(30, kGerman_.top, 600, kGerman_.bottom).Text(), german.Text());
  Reading greek = Read(kGreek, 30, kCafe.top, 600, kCafe.bottom);
  ASSERT_EQ(greek.Text(), "Caf? No?l");
  EXPECT_EQ(ReadPlain(30, kCafe.top, 600, kCafe.bottom).Text(), greek.Text());
  // A new start reads English again, whose code page has the accented letters.
  ScansoftSDKEnd();
  // Ending and starting again in mid-test keeps the count at one, which the fixture's TearDown
  // then balances.
  ASSERT_EQ(ScansoftSDKStart(), 0);
  EXPECT_EQ(ReadPlain(30, kCafe.top, 600, kCafe.bottom).Text(), "Caf\xE9 No\xEBl");
}

// The page engine's records of the first line, built from the engine's own letter boxes: "HELLO"
// and "WORLD" misread with zeros in region 0, "2O24" in region 1; then a Chinese line.
std::vector<CharResult> PageEngineRecords(const std::vector<LetterRect>& rects, const std::string& text,
                                          int zoneLeft, int zoneTop, bool wordAsOne) {
  // Matches the true text index by index, so rects[i] is the box of misread[i].
  const std::string misread = "HELL0 W0RLD 2O24";
  std::vector<CharResult> records;
  // Takes boxes relative to the zone and stores page coordinates.
  auto add = [&](uint16_t code, uint16_t region, LetterRect box, int16_t spaces) {
    CharResult c{};
    c.code = code;
    c.region = region;
    c.left = int16_t(box.left + zoneLeft), c.top = int16_t(box.top + zoneTop);
    c.right = int16_t(box.right + zoneLeft), c.bottom = int16_t(box.bottom + zoneTop);
    c.spaces = spaces;
    c.candidates[0] = code;
    c.scores[0] = code == 10 ? 0 : 10;
    for (int i = 1; i < 5; ++i) c.scores[i] = 255;
    c.value = 7;
    records.push_back(c);
  };
  add(10, 0, {0, 0, 0, 0}, 0);
  int16_t spaces = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Spaces get no record of their own; they are counted in the `spaces` field of the record that
    // follows.
    if (text[i] == ' ') {
      spaces = 1;
      continue;
    }
    uint16_t region = i >= 12 ? 1 : 0;
    if (wordAsOne && i >= 6 && i <= 10) {  // "WORLD" as one record
      // One box reaches from the W to the D, so the first run has six letter records for ten
      // letters.
      if (i == 6) add('W', region, {rects[6].left, rects[6].top, rects[10].right, rects[10].bottom}, 1);
      spaces = 0;
      continue;
    }
    add(uint16_t(misread[i]), region, rects[i], spaces);
    spaces = 0;
  }
  add(10, 2, {0, 0, 0, 0}, 0);
  // add() puts the zone's origin back, so the record ends up at page columns 40 to 70 and rows 370
  // to 400.
  add(0x4E2D, 2, {40 - zoneLeft, 370 - zoneTop, 70 - zoneLeft, 400 - zoneTop}, 0);  // blank area
  return records;
}

TEST_F(Secondpass, MergePutsTheEnginesLettersInPlaceOfTheLatinRuns) {
  Reading line = Read(kEnglish, 30, kHello.top, 600, kHello.bottom);
  ASSERT_EQ(line.Text(), "HELLO WORLD 2024");
  // Cuts off the marker rectangles behind the last letter read.
  line.rects.resize(line.result);

  std::vector<CharResult> records = PageEngineRecords(line.rects, line.Text(), 30, kHello.top, false);
  int32_t count = static_cast<int32_t>(records.size());
  // Height comes before width here, the reverse of the region calls.
  ASSERT_EQ(ScansoftReRecogEnglish(page_->Rows(), page_->height, page_->width, 300, 300,
                                   records.data(), &count), 0);
  ASSERT_EQ(count, static_cast<int32_t>(records.size()));
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    if (records[i].spaces) text += u' ';
    text += char16_t(records[i].code);
  }
  // A record with code 10 shows up as the line break in this string.
  EXPECT_EQ(text, u"\nHELLO WORLD 2024\n\u4E2D");
  LetterRect ink = InkBox(30, kHello.top, 600, kHello.bottom);
  for (int i = 1; i <= 14; ++i) {
    SCOPED_TRACE(i);
    const CharResult& c = records[i];
    // Record 0 is the line end, 1 to 10 hold the two words and 11 to 14 the digits, which belong
    // to region 1.
    EXPECT_EQ(c.region, i >= 11 ? 1 : 0);
    EXPECT_EQ(c.value, 7);
    EXPECT_EQ(c.candidates[0], c.code);
    EXPECT_LE(c.scores[0], 100);
    EXPECT_GE(c.left, records[i - 1].left);  // page coordinates, in reading order
    EXPECT_GE(c.left, ink.left - 2);
    EXPECT_LE(c.right, ink.right + 2);
    EXPECT_GE(c.top, ink.top - 1);
    EXPECT_LE(c.bottom, ink.bottom + 1);
  }
  EXPECT_EQ(records[16].left, 40);  // the Chinese record outside every run stays as it was

  // More letters than records: that run keeps the page engine's reading, the array never grows;
  // the run of region 1 is still replaced.
  std::vector<CharResult> fewer = PageEngineRecords(line.rects, line.Text(), 30, kHello.top, true);
  std::vector<CharResult> before = fewer;
  count = static_cast<int32_t>(fewer.size());
  ASSERT_EQ(ScansoftReRecogEnglish(page_->Rows(), page_->height, page_->width, 300, 300,
                                   fewer.data(), &count), 0);
  ASSERT_EQ(count, static_cast<int32_t>(before.size()));
  // The first seven records are the line end, five letters and the single W; the digits follow at
  // 7 to 10.
  EXPECT_EQ(std::memcmp(fewer.data(), before.data(), 7 * sizeof(CharResult)), 0);
  std::u16string digits;
  for (int i = 7; i < 11; ++i) digits += char16_t(fewer[i].code);
  EXPECT_EQ(digits, u"2024");
}

// Each line end starts a new run, so 500 pairs make 500 runs in 1000 records. The refusal must
// leave records and count as they were, and one pair fewer is accepted, which fixes the limit at
// 499.
TEST_F(Secondpass, MergeRefusesMoreThan499RunsAndKeepsTheRecords) {
  std::vector<CharResult> records;
  for (int i = 0; i < 500; ++i) {
    CharResult lineEnd{}, letter{};
    lineEnd.code = 10;
    letter.code = 'A';
    letter.left = 10, letter.top = int16_t(i % 40), letter.right = 20,
    letter.bottom = int16_t(i % 40 + 10);
    letter.scores[0] = 10;
    records.push_back(lineEnd);
    records.push_back(letter);
  }
  std::vector<CharResult> before = records;
  int32_t count = static_cast<int32_t>(records.size());
  EXPECT_EQ(ScansoftReRecogEnglish(page_->Rows(), page_->height, page_->width, 300, 300,
                                   records.data(), &count),
            kMergeTooManyZones);
  EXPECT_EQ(count, 1000);
  EXPECT_EQ(std::memcmp(records.data(), before.data(), before.size() * sizeof(CharResult)), 0);
  records.resize(499 * 2);
  count = static_cast<int32_t>(records.size());
  EXPECT_EQ(ScansoftReRecogEnglish(page_->Rows(), page_->height, page_->width, 300, 300,
                                   records.data(), &count), 0);
}

// The comma behind "Counsel," does not stop it from being known, and both an empty word and a null
// pointer count as unknown.
TEST_F(Secondpass, KnownWordAsksTheEnglishWordList) {
  // The English list, not the Latin-script model's, which holds "tegai" as a word.
  const std::pair<const char*, int32_t> cases[] = {
      {"Legal", 1}, {"Counsel,", 1}, {"Chengdu", 1}, {"tegai", 0},
      {"Suke", 0},  {"", 0},         {nullptr, 0}};
  for (const auto& [word, known] : cases)
    EXPECT_EQ(ScanSoftKnownWord(word), known) << (word ? word : "null");
}

TEST(SecondpassLifecycle, EngineRunsUntilTheEndThatBalancesTheFirstStart) {
  // Static storage lets the lambda below use the page without capturing it.
  static RenderedPage page = RenderPage(std::filesystem::temp_directory_path() /
                                            ("secondpass_life_" + std::to_string(getpid()) + ".pbm"),
                                        400, 80, {"20,20,32,HELLO"});
  auto read = [](std::string& out) {
    // Refilled for each reading, so the markers of a failed call cannot come from an earlier one.
    out.assign(32, char(kUntouched));
    return ScanSoftRecogOneRegion(page.Rows(), page.width, page.height, 0, 0, page.width,
                                  page.height, out.data(), 32);
  };
  std::string out;
  EXPECT_EQ(ScansoftSDKEnd(), 0);  // without a start: nothing happens
  // The engine's negative status is handed back before the buffer is cleared, so the markers stay.
  EXPECT_LT(read(out), 0);         // the engine is not running
  EXPECT_EQ(out, std::string(32, char(kUntouched)));

  ASSERT_EQ(ScansoftSDKStart(), 0);
  ASSERT_EQ(ScansoftSDKStart(), 0);
  EXPECT_EQ(ScansoftSDKEnd(), 0);
  EXPECT_EQ(read(out), 5);  // start, start, end: still running
  EXPECT_EQ(std::string(out.c_str()), "HELLO");
  EXPECT_EQ(ScansoftSDKEnd(), 0);
  EXPECT_LT(read(out), 0);  // the second end stopped it
  EXPECT_EQ(out, std::string(32, char(kUntouched)));
  // An end at a count of zero must not push the count below zero, or the next start would not be
  // balanced.
  EXPECT_EQ(ScansoftSDKEnd(), 0);

  ASSERT_EQ(ScansoftSDKStart(), 0);  // and it starts again
  EXPECT_EQ(read(out), 5);
  EXPECT_EQ(ScansoftSDKEnd(), 0);
}

}  // namespace
