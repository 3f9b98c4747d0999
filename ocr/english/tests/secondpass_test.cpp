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

constexpr int kEnglish = 0, kGerman = 2, kGreek = 14;
constexpr uint8_t kUntouched = 0xAA;

struct Band {
  int top, bottom;
};
const Band kHello{20, 75}, kPhone{100, 150}, kGerman_{180, 240}, kCafe{250, 305},
    kLong{320, 352}, kBlank{360, 420};
const char kLongLine[] =
    "1234567890 1234567890 1234567890 1234567890 1234567890 1234567890 1234567890 "
    "1234567890 1234567890 1234567890 1234567890";

class Secondpass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto path = std::filesystem::temp_directory_path() /
                ("secondpass_page_" + std::to_string(getpid()) + ".pbm");
    page_ = new RenderedPage(RenderPage(path, 1200, 420,
                                        {"40,30,32,HELLO WORLD 2024", "40,110,28,Tel: +1 555 0199",
                                         "40,190,32,Müller Straße 12 Köln", "40,260,32,Café Noël",
                                         std::string("20,330,14,") + kLongLine}));
    std::filesystem::remove(path);
  }
  static void TearDownTestSuite() { delete page_; }
  void SetUp() override { ASSERT_EQ(ScansoftSDKStart(), 0); }
  void TearDown() override { ScansoftSDKEnd(); }

  // What one extended call gave; every buffer starts filled with kUntouched.
  struct Reading {
    int32_t result = 0;
    std::string out = std::string(128, char(kUntouched));
    std::vector<LetterRect> rects = std::vector<LetterRect>(128, {-7, -7, -7, -7});
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128, kUntouched);
    std::string Text() const { return std::string(out.c_str()); }
    bool OutUntouched() const { return out == std::string(128, char(kUntouched)); }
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
  static Reading ReadPlain(int left, int top, int right, int bottom, int capacity = 100) {
    Reading r;
    r.result = ScanSoftRecogOneRegion(page_->Rows(), page_->width, page_->height, left, top, right,
                                      bottom, r.out.data(), capacity);
    return r;
  }
  // The box of the black pixels of a page rectangle (cut to the page).
  static LetterRect InkBox(int left, int top, int right, int bottom) {
    LetterRect ink{1 << 30, 1 << 30, -1, -1};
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
    ASSERT_EQ(r.result, static_cast<int>(c.text.size()));
    EXPECT_EQ(r.out[r.result], 0);
    EXPECT_TRUE(r.LettersUntouched(r.result));
    // The letters' boxes, relative to the zone's left and top, cover the ink of the line.
    LetterRect ink = InkBox(c.left, c.band.top, c.right, c.band.bottom);
    LetterRect all{1 << 30, 1 << 30, -1, -1};
    int previousLeft = -1;
    for (int i = 0; i < r.result; ++i) {
      const LetterRect& box = r.rects[i];
      EXPECT_GE(box.left, previousLeft) << i;
      previousLeft = box.left;
      if (r.out[i] == ' ') {
        EXPECT_EQ(r.bytes[i], 0);
        continue;
      }
      EXPECT_LT(box.left, box.right);
      EXPECT_LT(box.top, box.bottom);
      EXPECT_LE(r.bytes[i], 100);
      all = {std::min(all.left, box.left), std::min(all.top, box.top),
             std::max(all.right, box.right), std::max(all.bottom, box.bottom)};
    }
    EXPECT_NEAR(all.left, ink.left - c.left, 1);
    EXPECT_NEAR(all.right, ink.right - c.left, 1);
    EXPECT_NEAR(all.top, ink.top - c.band.top, 1);
    EXPECT_NEAR(all.bottom, ink.bottom - c.band.top, 1);
  }
}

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
    if (!c.text.empty() || c.expected == 0) {
      EXPECT_EQ(r.Text(), c.text);
    }
    for (int i = c.expected; i < c.capacity; ++i) EXPECT_EQ(r.out[i], 0) << i;
    for (int i = c.capacity; i < 128; ++i) EXPECT_EQ(uint8_t(r.out[i]), kUntouched) << i;
    EXPECT_TRUE(r.LettersUntouched(c.expected));
  }
  Reading plain = ReadPlain(10, kHello.top, 1190, kHello.bottom, 6);
  EXPECT_EQ(plain.result, 5);
  EXPECT_EQ(plain.Text(), "HELLO");
}

TEST_F(Secondpass, LeavesTheBuffersAloneWhenThereIsNothingToRead) {
  const int w = 1200, h = 420;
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
  EXPECT_NEAR(r.rects[0].left, ink.left + 20, 1);
  EXPECT_NEAR(r.rects[0].top, ink.top + 10, 1);
  // A rectangle whose right edge ends inside a byte still reads that byte's columns.
  LetterRect phoneInk = InkBox(30, kPhone.top, 600, kPhone.bottom);
  ASSERT_NE(phoneInk.right % 8, 0) << "the line must end inside a byte";
  Reading phone = Read(kEnglish, 30, kPhone.top, phoneInk.right, kPhone.bottom);
  ASSERT_EQ(phone.Text(), "Tel: +1 555 0199");
  EXPECT_NEAR(phone.rects[phone.result - 1].right, phoneInk.right - 30, 1);
}

TEST_F(Secondpass, PlainReadingUsesTheLanguageOfTheLastExtendedReading) {
  Reading german = Read(kGerman, 30, kGerman_.top, 600, kGerman_.bottom);
  ASSERT_EQ(german.Text(), "M\xFCller Stra\xDF" "e 12 K\xF6ln");
  EXPECT_EQ(ReadPlain(30, kGerman_.top, 600, kGerman_.bottom).Text(), german.Text());
  // A new start reads English again, which knows no sharp s.
  ScansoftSDKEnd();
  ASSERT_EQ(ScansoftSDKStart(), 0);
  Reading english = ReadPlain(30, kGerman_.top, 600, kGerman_.bottom);
  EXPECT_GT(english.result, 0);
  EXPECT_EQ(english.Text().find('\xDF'), std::string::npos);
}

TEST(SecondpassLifecycle, EngineRunsUntilTheEndThatBalancesTheFirstStart) {
  static RenderedPage page = RenderPage(std::filesystem::temp_directory_path() /
                                            ("secondpass_life_" + std::to_string(getpid()) + ".pbm"),
                                        400, 80, {"20,20,32,HELLO"});
  auto read = [](std::string& out) {
    out.assign(32, char(kUntouched));
    return ScanSoftRecogOneRegion(page.Rows(), page.width, page.height, 0, 0, page.width,
                                  page.height, out.data(), 32);
  };
  std::string out;
  EXPECT_EQ(ScansoftSDKEnd(), 0);  // without a start: nothing happens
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
  EXPECT_EQ(ScansoftSDKEnd(), 0);

  ASSERT_EQ(ScansoftSDKStart(), 0);  // and it starts again
  EXPECT_EQ(read(out), 5);
  EXPECT_EQ(ScansoftSDKEnd(), 0);
}

}  // namespace
