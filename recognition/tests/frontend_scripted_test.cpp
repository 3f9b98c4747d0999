// The front end's choices where its logic is exact, over scripted engines: which reader a
// one-field re-reading uses, the rectangle cut to the image, and the polarity test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/xml_document.h"
#include "plat/process.h"
#include "recogcore/preparation.h"
#include "recogcore/recog_language.h"
#include "recogcore/recog_page.h"
#include "recogcore/recognizer.h"
#include "recogcore/result_xml.h"
#include "recogimage/recog_image.h"
#include "scripted_engines.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

fs::path Page(const TempProgramFolder& folder, const char* name, bool invert) {
  const fs::path image = folder / name;
  std::vector<std::string> args = {std::string(getenv("CARD_SOURCE_DIR")) +
                                       "/platform/ocrengines/tests/render_text.py",
                                   image.string(), "300", "120", "10,10,30,Text"};
  if (invert) args.push_back("--invert");
  EXPECT_EQ(plat::RunAndWait("/usr/bin/python3", args, std::chrono::seconds(30)).exitCode, 0);
  return image;
}

TEST(FrontEndScripted, OneFieldReaderChoice) {
  TempProgramFolder folder;
  const fs::path image = Page(folder, "card.png", false);
  struct Case {
    int classId, language;
    bool english;
    int32_t regionLanguage;  // -1: no page-engine call
  };
  for (const Case& c : {Case{5, 6, true, -1}, Case{7, 2, true, -1}, Case{0, 1, true, -1},
                        Case{0, 12, true, -1}, Case{13, 2, false, 256}, Case{0, 6, false, 0},
                        Case{0, 10, false, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.classId << "/" << c.language);
    CRecogImage work, source;
    recogtest::ScriptedEngines engines;
    engines.english[10] = {"Tel 555", {}};
    recog::CRecognizer r(work, source, engines, nullptr);
    std::wstring answer;
    ASSERT_EQ(r.RecognizeOneRegion(image.wstring(), recog::FieldRect{10, 5, 250, 60}, c.classId,
                                   c.language, answer),
              1);
    EXPECT_EQ(engines.englishCalls.size(), c.english ? 1u : 0u);
    ASSERT_EQ(engines.regionCalls.size(), c.regionLanguage < 0 ? 0u : 1u);
    if (c.regionLanguage >= 0) {
      EXPECT_EQ(engines.regionCalls[0].language, c.regionLanguage);
    }
    if (c.english) {
      EXPECT_NE(answer.find(L">Tel 555<"), std::wstring::npos) << answer.size();
    } else {
      EXPECT_NE(answer.find(L"<field"), std::wstring::npos);
    }
  }
}

// A one-field re-read by the page engine keeps a long line whole (a company's full name, an
// address on one line), however many records it takes.
TEST(FrontEndScripted, OneFieldReadOfALongLineIsWhole) {
  TempProgramFolder folder;
  const fs::path image = Page(folder, "card.png", false);
  for (int letters : {95, 300}) {
    CRecogImage work, source;
    recogtest::ScriptedEngines engines;
    std::wstring line;
    std::vector<CharResult> records;
    for (int i = 0; i < letters; ++i) {
      line += static_cast<wchar_t>(L'a' + i % 26);
      records.push_back(recogtest::Record(static_cast<char16_t>(line.back()), 10 + i, 5, 11 + i, 60));
    }
    engines.regions[10] = {0, records};
    recog::CRecognizer r(work, source, engines, nullptr);
    std::wstring answer;
    ASSERT_EQ(r.RecognizeOneRegion(image.wstring(), {10, 5, 250, 60}, 0, 6, answer), 1);
    EXPECT_NE(answer.find(L">" + line + L"<"), std::wstring::npos) << letters << ": " << answer.size();
  }
}

// A Japanese or Korean page reads its lines with the English engine under its own code as
// language index; afterwards the engine holds the language it held before, which the one-field
// re-reads that follow read with.
TEST(FrontEndScripted, EastAsianPageGivesTheEnglishEngineItsLanguageBack) {
  TempProgramFolder folder;
  const fs::path image = Page(folder, "card.png", false);
  struct LaidOut : recogtest::ScriptedEngines {
    int32_t Layout(int32_t, int32_t* count, LayoutRegion* found) override {
      found[0] = LayoutRegion{10, 10, 200, 50, 4};
      *count = 1;
      return 0;
    }
  };
  for (int32_t before : {recog::CRecogEngines::kEnglishUnset, 1}) {
    for (int code : {4, 5}) {
      SCOPED_TRACE(::testing::Message() << before << "/" << code);
      CRecogImage work, source;
      LaidOut engines;
      engines.heldLanguage = before;
      recog::CRecognizer r(work, source, engines, nullptr);
      r.Recognize(image.wstring(), (folder / "result.xml").wstring(),
                  static_cast<recog::RecogLanguage>(code), 0);
      ASSERT_FALSE(engines.englishCalls.empty());
      EXPECT_EQ(engines.englishCalls.back().language, code);  // the page's lines
      EXPECT_EQ(engines.heldLanguage, before);
      std::wstring answer;
      ASSERT_EQ(r.RecognizeOneRegion(image.wstring(), {10, 5, 250, 60}, 5, 1, answer), 1);
      EXPECT_EQ(engines.englishCalls.back().language, before);
    }
  }
}

// A card in Latin letters whose layout leaves a line out (on a photograph Tesseract takes a
// line of blurred type for specks): the line's ink becomes a block and is read all the same.
TEST(FrontEndScripted, LatinPageReadsALineTheLayoutLeftOut) {
  TempProgramFolder folder;
  const fs::path image = folder / "card.png";
  const std::vector<std::string> args = {
      std::string(getenv("CARD_SOURCE_DIR")) + "/platform/ocrengines/tests/render_text.py",
      image.string(), "600", "200", "20,20,30,Helen Lawrence", "20,120,24,Schillerplatz 293"};
  ASSERT_EQ(plat::RunAndWait("/usr/bin/python3", args, std::chrono::seconds(30)).exitCode, 0);
  struct FirstLineOnly : recogtest::ScriptedEngines {
    int32_t Layout(int32_t, int32_t* count, LayoutRegion* found) override {
      found[0] = LayoutRegion{18, 22, 260, 56, 0};
      *count = 1;
      return 0;
    }
  };
  CRecogImage work, source;
  FirstLineOnly engines;
  recog::CRecognizer r(work, source, engines, nullptr);
  r.Recognize(image.wstring(), (folder / "result.xml").wstring(), recog::RecogLanguage::kEnglish,
              0);
  bool second = false;
  for (const auto& call : engines.englishCalls) second |= call.top > 100 && call.top < 130;
  EXPECT_TRUE(second) << engines.englishCalls.size() << " lines read";
}

TEST(FrontEndScripted, RectangleCutToTheImage) {
  TempProgramFolder folder;
  const fs::path image = Page(folder, "card.png", false);
  CRecogImage work, source;
  recogtest::ScriptedEngines engines;
  recog::CRecognizer r(work, source, engines, nullptr);
  std::wstring answer;
  ASSERT_EQ(r.RecognizeOneRegion(image.wstring(), {250, 100, 900, 900}, 5, 1, answer), 1);
  ASSERT_EQ(engines.englishCalls.size(), 1u);
  EXPECT_EQ(engines.englishCalls[0].right, 300);
  EXPECT_EQ(engines.englishCalls[0].bottom, 120);
  // Outside the image: an empty field, no engine asked.
  ASSERT_EQ(r.RecognizeOneRegion(image.wstring(), {400, 10, 500, 50}, 5, 1, answer), 1);
  EXPECT_EQ(engines.englishCalls.size(), 1u);
  EXPECT_NE(answer.find(L"<field"), std::wstring::npos);
  // An image that can't be loaded: nothing.
  answer.clear();
  EXPECT_EQ(r.RecognizeOneRegion(L"/no/such.png", {0, 0, 10, 10}, 5, 1, answer), 0);
  EXPECT_TRUE(answer.empty());
}

TEST(FrontEndScripted, PolarityInvertsDarkCards) {
  TempProgramFolder folder;
  for (bool dark : {false, true}) {
    const fs::path image = Page(folder, dark ? "dark.png" : "light.png", dark);
    CRecogImage work, source;
    recogtest::ScriptedEngines engines;
    recog::CPreparation prep(work, source, engines);
    ASSERT_EQ(prep.PrepareImage(image.wstring()), 1);
    EXPECT_EQ(prep.TestPolarity(), dark ? 1 : 0);
    EXPECT_LT(prep.BandShare(), 28.0);  // dark text on light either way now
  }
}

// Bands and panels of the other polarity make a card mixed: a dark band on a light card, a
// light panel on a dark card (inverted first). A logo mark, lines of text or a narrow rule don't.
TEST(FrontEndScripted, PolaritySeesBandsAndPanels) {
  constexpr int W = 1000, H = 600;
  struct Case {
    const char* what;
    bool dark;
    int left, top, right, bottom;  // solid area of the other polarity; all 0: none
    int kind;
  };
  const Case cases[] = {
      {"light card", false, 0, 0, 0, 0, 0},
      {"dark card", true, 0, 0, 0, 0, 1},
      {"dark band on light", false, 0, 0, W, 110, 3},
      {"light panel on dark", true, 700, 0, W, H, 3},
      {"logo mark", false, 40, 40, 140, 140, 0},
      {"rule under a line", false, 100, 300, 900, 306, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecogImage work, source;
    ASSERT_EQ(work.Create(W, H, 1, 300), 1);
    // Lines of "text": bars of ink on paper.
    for (int y = 200; y + 20 <= 560; y += 40)
      for (int x = 300; x + 8 <= 680; x += 14)
        work.InvertRect(nullptr, x, y, x + 8, y + 20);
    if (c.right > c.left) work.InvertRect(nullptr, c.left, c.top, c.right, c.bottom);
    if (c.dark) work.InvertRect(nullptr, 0, 0, W, H);
    recogtest::ScriptedEngines engines;
    recog::CPreparation prep(work, source, engines);
    EXPECT_EQ(prep.TestPolarity(), c.kind);
    int black = 0, white = 0;
    work.CountInk(&black, &white, 0, 0, W, H);
    EXPECT_LT(black, white) << "mostly paper after the test";
  }
}

// Scripted layouts of the card as it stands (the first call) and inverted (the second).
struct TwoLayouts : recogtest::ScriptedEngines {
    std::vector<LayoutRegion> asItStands, inverted;
    int calls = 0;
    int32_t Layout(int32_t, int32_t* count, LayoutRegion* found) override {
      const auto& answer = calls++ == 0 ? asItStands : inverted;
      std::copy(answer.begin(), answer.end(), found);
      *count = static_cast<int32_t>(answer.size());
      return 0;
    }
};

// The layout's mark of a region that is mostly ink in its box.
constexpr int32_t kMostlyInk = 1 << 8;

// A line of "text" on the card: bars of ink across its box, 8 pixels wide every 14.
void DrawLine(CRecogImage& work, const LayoutRegion& l) {
  for (int x = l.left; x + 8 <= l.right; x += 14) work.InvertRect(nullptr, x, l.top, x + 8, l.bottom);
}

// The two-polarity layout of the card, laid out as it stands first, read back as a page.
::testing::AssertionResult LayOutBothWays(CRecogImage& work, recog::CRecogEngines& engines,
                                          recog::CLayoutPage& page) {
  CRecogImage source;
  recog::CPreparation prep(work, source, engines);
  std::wstring layout;
  if (prep.TwoPolarityLayout(layout, 3) != 1) return ::testing::AssertionFailure() << "no layout";
  if (!recog::ReadResultText(page, layout, &work, 0, L""))
    return ::testing::AssertionFailure() << "the layout not read back";
  return ::testing::AssertionSuccess();
}

// Ink in the three rows just above a line's box: none where the line stands dark on paper.
int InkJustAbove(CRecogImage& work, const LayoutRegion& l) {
  int black = 0, white = 0;
  work.CountInk(&black, &white, l.left, l.top - 4, l.right, l.top - 1);
  return black;
}

// A line both layouts find: as it is in the layout of the card as it stands, with the inverted
// layout's mark `invertedMark`.
void FoundBothWays(TwoLayouts& engines, const LayoutRegion& l, int32_t invertedMark) {
  engines.asItStands.push_back(l);
  engines.inverted.push_back({l.left, l.top, l.right, l.bottom, invertedMark});
}

// How many of the page's blocks lie exactly on the region's box.
int BlocksOn(const recog::CLayoutPage& page, const LayoutRegion& l) {
  int n = 0;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const recog::CTextBlock& b = page.Block(i);
    n += b.left == l.left && b.top == l.top && b.right == l.right && b.bottom == l.bottom;
  }
  return n;
}

// A two-tone card: the left half dark with light lines, the right half paper with dark lines,
// each pair of lines close together, and a short line (a name of two characters) on the paper
// half. The page engine finds the same line boxes in both
// polarities (as Tesseract does, inverting lines itself) and, in each, the half whose ground
// is dark as one block. The layout keeps each line once, in the polarity that sets it dark on
// paper, and no half-card block.
TEST(FrontEndScripted, TwoPolarityLayoutSetsEveryLineDarkOnPaper) {
  constexpr int W = 600, H = 200;
  struct Line {
    int left, top, right, bottom;
  };
  const Line lines[] = {{30, 40, 250, 60},   {30, 70, 250, 90}, {330, 40, 570, 60},
                        {330, 70, 570, 90}, {330, 120, 410, 160}};
  constexpr int kLines = 5;
  struct TwoTone : recogtest::ScriptedEngines {
    const Line* lines = nullptr;
    int calls = 0;
    int32_t Layout(int32_t, int32_t* count, LayoutRegion* found) override {
      int32_t n = 0;
      for (int i = 0; i < kLines; ++i)
        found[n++] = LayoutRegion{lines[i].left, lines[i].top, lines[i].right, lines[i].bottom, 0};
      // The half on a dark ground in this call's polarity, taken whole.
      found[n++] = calls++ == 0 ? LayoutRegion{0, 0, W / 2, H, 0} : LayoutRegion{W / 2, 0, W, H, 0};
      *count = n;
      return 0;
    }
  };
  CRecogImage work, source;
  ASSERT_EQ(work.Create(W, H, 1, 300), 1);
  work.InvertRect(nullptr, 0, 0, W / 2, H);
  for (const Line& l : lines) DrawLine(work, LayoutRegion{l.left, l.top, l.right, l.bottom, 0});
  TwoTone engines;
  engines.lines = lines;
  recog::CPreparation prep(work, source, engines);
  const int kind = prep.TestPolarity();
  ASSERT_TRUE(kind == 2 || kind == 3) << kind;
  std::wstring layout;
  ASSERT_EQ(prep.TwoPolarityLayout(layout, kind), 1);

  recog::CLayoutPage page;
  ASSERT_TRUE(recog::ReadResultText(page, layout, &work, 0, L""));
  ASSERT_EQ(page.BlockCount(), 5u) << "lines kept once, no half-card block";
  auto ink = [&](int l, int t, int r, int b) {
    int black = 0, white = 0;
    work.CountInk(&black, &white, l, t, r, b);
    return black;
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(::testing::Message() << l.left << "," << l.top);
    EXPECT_EQ(ink(l.left, l.top - 1, l.right, l.top), 0) << "row above the line";
    EXPECT_EQ(ink(l.left, l.bottom, l.right, l.bottom + 1), 0) << "row below the line";
    if (l.top < 100) {
      EXPECT_EQ(ink(l.left, 64, l.right, 66), 0) << "between the two lines";
    }
    const int area = (l.right - l.left) * (l.bottom - l.top);
    EXPECT_GT(ink(l.left, l.top, l.right, l.bottom), area / 3) << "the line's strokes are ink";
    EXPECT_LT(ink(l.left, l.top, l.right, l.bottom), area * 2 / 3);
  }
}

// On the same kind of card a line on the dark half that the main polarity finds whole, while
// the other finds only a piece of it (a gap between two characters), stays whole: the piece
// does not take the line's place.
TEST(FrontEndScripted, TwoPolarityLayoutKeepsALineOverAPieceOfIt) {
  constexpr int W = 600, H = 200;
  const LayoutRegion right[] = {{330, 40, 570, 60, 0}, {330, 70, 570, 90, 0}};
  const LayoutRegion line{30, 120, 250, 140, 0};
  const LayoutRegion piece{38, 122, 44, 138, 0};
  struct PieceAndLine : recogtest::ScriptedEngines {
    const LayoutRegion* right = nullptr;
    LayoutRegion line{}, piece{};
    int calls = 0;
    int32_t Layout(int32_t, int32_t* count, LayoutRegion* found) override {
      found[0] = right[0];
      found[1] = right[1];
      found[2] = calls++ == 0 ? line : piece;
      *count = 3;
      return 0;
    }
  };
  CRecogImage work;
  ASSERT_EQ(work.Create(W, H, 1, 300), 1);
  work.InvertRect(nullptr, 0, 0, W / 2, H);
  for (const LayoutRegion& l : {right[0], right[1], line}) DrawLine(work, l);
  PieceAndLine engines;
  engines.right = right;
  engines.line = line;
  engines.piece = piece;
  // Laid out as it stands first, the piece coming from the second, inverted layout.
  recog::CLayoutPage page;
  ASSERT_TRUE(LayOutBothWays(work, engines, page));
  bool whole = false;
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const recog::CTextBlock& b = page.Block(i);
    whole |= b.left == line.left && b.right == line.right;
    EXPECT_FALSE(b.left == piece.left && b.right == piece.right) << "the piece took its place";
  }
  EXPECT_TRUE(whole);
}

// A dark band across the top of a light card holds a light company line and a light mark. As
// Tesseract does, the layout of the card as it stands finds the line whole (inverting it
// itself) as well as the mark and the band, each mostly ink in its box; the inverted layout
// finds the line in pieces split at gaps between characters, or nothing but the paper as
// panels (the band's block then reaching over the name under it). The line comes out once and
// whole, neither the band nor a piece of the line stays a block (the mark may), and the line
// found in pieces is turned dark on paper.
TEST(FrontEndScripted, TwoPolarityLayoutTakesALineOutOfABandWhole) {
  constexpr int W = 1000, H = 600;
  const LayoutRegion line{50, 64, 520, 100, 0};
  const LayoutRegion mark{860, 20, 980, 150, kMostlyInk};
  const LayoutRegion pieces[] = {
      {124, 72, 166, 92, 0}, {218, 64, 490, 100, 0}, {490, 76, 504, 92, 0}};
  const LayoutRegion below[] = {
      {50, 200, 300, 240, 0}, {50, 270, 400, 294, 0}, {50, 300, 400, 324, 0}};
  for (const bool piecesFound : {true, false}) {
    SCOPED_TRACE(piecesFound ? "line found in pieces" : "only panels found");
    TwoLayouts engines;
    const LayoutRegion band{0, 0, W, piecesFound ? 172 : 244, kMostlyInk};
    engines.asItStands = {{line.left, line.top, line.right, line.bottom, kMostlyInk}, mark, band};
    if (piecesFound) engines.inverted.assign(std::begin(pieces), std::end(pieces));
    engines.inverted.push_back({0, 0, W, H, kMostlyInk});
    for (const LayoutRegion& l : below) {
      if (piecesFound || l.top > band.bottom) engines.asItStands.push_back(l);
      engines.inverted.push_back({l.left, l.top, l.right, l.bottom, kMostlyInk});
    }
    CRecogImage work;
    ASSERT_EQ(work.Create(W, H, 1, 300), 1);
    work.InvertRect(nullptr, 0, 0, W, 172);
    for (const LayoutRegion& l : {line, below[0], below[1], below[2]}) DrawLine(work, l);
    recog::CLayoutPage page;
    ASSERT_TRUE(LayOutBothWays(work, engines, page));
    int whole = 0;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      const recog::CTextBlock& b = page.Block(i);
      SCOPED_TRACE(::testing::Message()
                   << b.left << "," << b.top << "," << b.right << "," << b.bottom);
      const bool tall = b.bottom - b.top > 2 * (line.bottom - line.top);
      EXPECT_FALSE(b.left <= line.left && b.right >= line.right && tall)
          << "the band stayed a block";
      if (b.top < line.bottom && b.bottom > line.top && !tall) {
        EXPECT_LE(b.left, line.left) << "a piece of the line";
        EXPECT_GE(b.right, line.right) << "a piece of the line";
        ++whole;
      }
    }
    EXPECT_EQ(whole, 1);
    if (piecesFound) {
      EXPECT_EQ(InkJustAbove(work, line), 0) << "paper above the line";
    }
  }
}

// The same band, where the layout of the card as it stands finds only the band (mostly ink,
// with paper below it like a line) and the inverted layout finds the company line whole, on
// paper in that polarity yet marked mostly ink as the lines of the card under the band are:
// the line takes the band's place, once and dark on paper.
TEST(FrontEndScripted, TwoPolarityLayoutTakesALineFoundWholeOnABand) {
  constexpr int W = 1000, H = 600;
  const LayoutRegion line{50, 64, 520, 100, kMostlyInk};
  const LayoutRegion band{0, 0, W, 172, kMostlyInk};
  const LayoutRegion below[] = {{50, 200, 300, 240, 0}, {50, 270, 400, 294, 0}};
  TwoLayouts engines;
  engines.asItStands = {band};
  engines.inverted = {line};
  for (const LayoutRegion& l : below) FoundBothWays(engines, l, kMostlyInk);
  CRecogImage work;
  ASSERT_EQ(work.Create(W, H, 1, 300), 1);
  work.InvertRect(nullptr, 0, 0, W, band.bottom);
  for (const LayoutRegion& l : {line, below[0], below[1]}) DrawLine(work, l);
  recog::CLayoutPage page;
  ASSERT_TRUE(LayOutBothWays(work, engines, page));
  for (size_t i = 0; i < page.BlockCount(); ++i) {
    const recog::CTextBlock& b = page.Block(i);
    SCOPED_TRACE(::testing::Message() << b.left << "," << b.top << "," << b.right << "," << b.bottom);
    EXPECT_FALSE(b.top <= band.top && b.bottom >= band.bottom) << "the band stayed a block";
  }
  EXPECT_EQ(BlocksOn(page, line), 1);
  EXPECT_EQ(InkJustAbove(work, line), 0) << "paper above the line";
}

// A dark panel down the left holds a mark of bars standing on a light company line. The layout
// of the card as it stands finds the company line whole (mostly ink in its box, on the panel);
// the inverted layout finds the mark, whose box reaches a few rows into the line's. The mark is
// no reading of the line: the line stays.
TEST(FrontEndScripted, TwoPolarityLayoutKeepsALineAMarkReachesInto) {
  constexpr int W = 1063, H = 638;
  const LayoutRegion company{25, 179, 344, 205, kMostlyInk};
  const LayoutRegion mark{145, 70, 278, 190, 0};
  const LayoutRegion paper[] = {{422, 62, 503, 102, 0}, {423, 111, 495, 132, 0}, {423, 441, 537, 456, 0},
                                {423, 469, 546, 484, 0}};
  TwoLayouts engines;
  engines.asItStands = {company};
  engines.inverted = {mark};
  for (const LayoutRegion& l : paper) FoundBothWays(engines, l, 0);
  CRecogImage work;
  ASSERT_EQ(work.Create(W, H, 1, 300), 1);
  work.InvertRect(nullptr, 0, 0, 374, H);
  for (int x = mark.left; x + 20 <= mark.right; x += 30) work.InvertRect(nullptr, x, mark.top, x + 20, mark.bottom - 12);
  DrawLine(work, company);
  for (const LayoutRegion& l : paper) DrawLine(work, l);
  recog::CLayoutPage page;
  ASSERT_TRUE(LayOutBothWays(work, engines, page));
  EXPECT_EQ(BlocksOn(page, company), 1);
}

// A dark panel down the left of a light card holds a mark and, under it, a light company line
// that nothing else is aligned with. The layout of the card as it stands finds the panel whole
// (mostly ink) beside the dark lines on the paper; the inverted layout finds the mark and the
// line on the panel, set one above the other, so the panel is dropped. The company line is
// still taken from the inverted layout, once and dark on paper; the mark (about square) is not
// taken as a line; with no mark above it, the line on a panel taken whole is taken too.
TEST(FrontEndScripted, TwoPolarityLayoutTakesALoneLineOffASidePanel) {
  constexpr int W = 1000, H = 600;
  const LayoutRegion panel{0, 0, 340, H, kMostlyInk};
  const LayoutRegion mark{120, 70, 208, 162, 0};
  const LayoutRegion company{24, 189, 303, 211, 0};
  const LayoutRegion paper[] = {{382, 61, 537, 114, 0}, {382, 129, 469, 150, 0},
                                {383, 451, 798, 470, 0}, {382, 479, 570, 498, 0}};
  for (const bool withMark : {true, false}) {
    SCOPED_TRACE(withMark ? "mark above the line" : "the line alone");
    TwoLayouts engines;
    engines.asItStands = {panel};
    engines.inverted = {company};
    if (withMark) engines.inverted.push_back(mark);
    for (const LayoutRegion& l : paper) FoundBothWays(engines, l, 0);
    CRecogImage work;
    ASSERT_EQ(work.Create(W, H, 1, 300), 1);
    work.InvertRect(nullptr, panel.left, panel.top, panel.right, panel.bottom);
    work.InvertRect(nullptr, mark.left, mark.top, mark.right, mark.bottom);
    for (const LayoutRegion& l : paper) DrawLine(work, l);
    DrawLine(work, company);
    recog::CLayoutPage page;
    ASSERT_TRUE(LayOutBothWays(work, engines, page));
    int marks = 0;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      const recog::CTextBlock& b = page.Block(i);
      SCOPED_TRACE(::testing::Message() << b.left << "," << b.top << "," << b.right << "," << b.bottom);
      EXPECT_FALSE(b.left == panel.left && b.bottom == panel.bottom) << "the panel stayed a block";
      marks += b.left == mark.left && b.top == mark.top;
    }
    EXPECT_EQ(BlocksOn(page, company), 1);
    EXPECT_EQ(marks, 0);
    EXPECT_EQ(InkJustAbove(work, company), 0) << "paper above the line";
    int black = 0, white = 0;
    work.CountInk(&black, &white, company.left, company.top, company.right, company.bottom);
    EXPECT_GT(black, 0) << "the line's strokes are ink";
  }
}

// A line on a side panel, set close to the panel's edge, is taken from the inverted layout and
// turned round with its ground: the panel's edge bounds the turn, and the paper beside the
// panel (where a name on the paper half may stand) stays paper on the line's rows.
TEST(FrontEndScripted, TwoPolarityLayoutTurnsALineOnAPanelWithinThePanel) {
  constexpr int W = 1000, H = 600;
  const LayoutRegion panel{0, 0, 340, H, kMostlyInk};
  const LayoutRegion paper[] = {{383, 451, 798, 470, 0}, {382, 479, 570, 498, 0}};
  struct Case {
    const char* what;
    LayoutRegion line;
  } const cases[] = {
      {"a company line of small type", {24, 189, 330, 211, 0}},
      {"a line of large type", {40, 250, 330, 290, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoLayouts engines;
    engines.asItStands = {panel};
    engines.inverted = {c.line};
    for (const LayoutRegion& l : paper) FoundBothWays(engines, l, 0);
    CRecogImage work;
    ASSERT_EQ(work.Create(W, H, 1, 300), 1);
    work.InvertRect(nullptr, panel.left, panel.top, panel.right, panel.bottom);
    for (const LayoutRegion& l : paper) DrawLine(work, l);
    DrawLine(work, c.line);
    recog::CLayoutPage page;
    ASSERT_TRUE(LayOutBothWays(work, engines, page));
    EXPECT_EQ(BlocksOn(page, c.line), 1);
    EXPECT_EQ(InkJustAbove(work, c.line), 0) << "paper above the line";
    int black = 0, white = 0;
    work.CountInk(&black, &white, panel.right, c.line.top - 20, panel.right + 60, c.line.bottom + 20);
    EXPECT_EQ(black, 0) << "the paper beside the panel";
  }
}

// A light card whose lines of blurred type are mostly ink in their boxes, the strokes run
// together. The layout of the card as it stands finds such a line mostly of ink, or only specks
// of it at its foot; the inverted layout finds the whole line on a dark ground. The line stands
// on paper: it comes out whole, once, and is read as it stands (nothing around it turned).
TEST(FrontEndScripted, TwoPolarityLayoutKeepsABlurredLineOnPaperAsItStands) {
  constexpr int W = 600, H = 300;
  const LayoutRegion line{60, 100, 420, 124, 0};
  const LayoutRegion other{60, 200, 420, 224, 0};  // a line read well in both polarities
  struct Case {
    const char* what;
    std::vector<LayoutRegion> asItStands;
  } const cases[] = {
      {"found whole, mostly ink",
       {{line.left, line.top, line.right, line.bottom, kMostlyInk}, other}},
      {"found as specks at its foot",
       {{150, 118, 158, 128, kMostlyInk}, {330, 116, 338, 128, kMostlyInk}, other}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoLayouts engines;
    engines.asItStands = c.asItStands;
    engines.inverted = {line, {other.left, other.top, other.right, other.bottom, kMostlyInk}};
    CRecogImage work;
    ASSERT_EQ(work.Create(W, H, 1, 300), 1);
    for (int x = line.left; x + 12 <= line.right; x += 14)
      work.InvertRect(nullptr, x, line.top, x + 12, line.bottom);
    for (int x = other.left; x + 6 <= other.right; x += 14)
      work.InvertRect(nullptr, x, other.top, x + 6, other.bottom);
    recog::CLayoutPage page;
    ASSERT_TRUE(LayOutBothWays(work, engines, page));
    int whole = 0;
    for (size_t i = 0; i < page.BlockCount(); ++i) {
      const recog::CTextBlock& b = page.Block(i);
      if (b.top >= other.top) continue;
      SCOPED_TRACE(::testing::Message()
                   << b.left << "," << b.top << "," << b.right << "," << b.bottom);
      EXPECT_TRUE(b.left <= line.left && b.right >= line.right) << "a piece of the line";
      ++whole;
    }
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(InkJustAbove(work, line), 0) << "paper above the line";
    int black = 0, white = 0;
    work.CountInk(&black, &white, line.left, line.top, line.right, line.bottom);
    EXPECT_GT(black, white) << "the line's strokes stay ink";
  }
}

// A card photographed on a grey desk, turned by `degrees`: white card, bars of "text". With
// `offTop`, the card runs off the picture's top edge (no four edges to find it by).
fs::path PhotographedCard(const TempProgramFolder& folder, double degrees, bool offTop = false) {
  const int W = 420, H = 260;
  CRecogImage image;
  image.Create(W, H, 24, 300);
  const double a = degrees * 3.14159265358979 / 180.0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Card coordinates of the pixel: turned back about the centre.
      const double dx = x - W / 2.0, dy = y - H / 2.0;
      const double u = std::cos(a) * dx - std::sin(a) * dy + W / 2.0;
      const double v = std::sin(a) * dx + std::cos(a) * dy + H / 2.0;
      uint8_t b = 160, g = 168, r = 170;
      if (u >= 25 && u < W - 25 && v >= (offTop ? -60 : 25) && v < H - 25) {
        b = g = r = 245;
        const int line = static_cast<int>(v - 60) / 30;
        const bool inBar = v >= 60 && line < 5 && static_cast<int>(v - 60) % 30 < 12 && u >= 60 &&
                           u < 360 && static_cast<int>(u) % 40 < 32;
        if (inBar) b = g = r = 30;
      }
      uint8_t* p = image.Row(y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  const fs::path path = folder / "photo.bmp";
  EXPECT_EQ(image.SaveFile(path.wstring(), 0), 1);
  return path;
}

TEST(FrontEndScripted, PhotographedCardLosesItsDeskAndSkew) {
  TempProgramFolder folder;
  for (double degrees : {0.0, 1.5, -2.0}) {
    SCOPED_TRACE(degrees);
    const fs::path image = PhotographedCard(folder, degrees);
    CRecogImage work, source;
    recogtest::ScriptedEngines engines;
    recog::CPreparation prep(work, source, engines);
    auto ink = [&](int l, int t, int r, int b) {
      int black = 0, white = 0;
      work.CountInk(&black, &white, l, t, r, b);
      return black;
    };
    auto edges = [&] {
      const int w = work.width, h = work.height;
      return ink(0, 0, w, 12) + ink(0, h - 12, w, h) + ink(0, 0, 12, h) + ink(w - 12, 0, w, h);
    };
    // The card (370 x 210 inside the desk) is cut out, straightened and enlarged twice over:
    // no desk along the edges, the text bars there and level.
    for (bool dense : {false, true}) {
      ASSERT_EQ(prep.PrepareImage(image.wstring(), true, dense), 1);
      ASSERT_EQ(work.bitsPerPixel, 1);
      EXPECT_NEAR(work.width, 740, 20);
      EXPECT_NEAR(work.height * 370.0 / work.width, 210.0, 4.0);
      EXPECT_EQ(edges(), 0);
      EXPECT_GT(ink(work.width / 10, work.height / 10, work.width * 9 / 10, work.height * 9 / 10),
                4 * 5 * 300 * 12 / 2);
      EXPECT_EQ(work.MeasureSkew(), 0.0);
    }
    // Kept in the file's pixels when asked: the desk goes, the skew stays.
    ASSERT_EQ(prep.PrepareImage(image.wstring(), false), 1);
    EXPECT_EQ(work.width, 420);
    EXPECT_EQ(work.height, 260);
    EXPECT_EQ(edges(), 0);
    EXPECT_NEAR(work.MeasureSkew(), degrees, 0.2);
  }
}

// The grey handed to the line readers lies over the 1-bit image pixel for pixel: inside
// `margin` of the edges, where the bits are black it is darker by far than where they are white.
void ExpectGreyOverBits(const CRecogImage& work, const recogtest::ScriptedEngines& engines, int margin) {
  ASSERT_NE(engines.greyRows, nullptr);
  EXPECT_EQ(engines.greyWidth, work.width);
  EXPECT_EQ(engines.greyHeight, work.height);
  long inkGrey = 0, paperGrey = 0, ink = 0, paper = 0;
  for (int y = margin; y < work.height - margin; ++y)
    for (int x = margin; x < work.width - margin; ++x) {
      const bool black = (work.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
      (black ? inkGrey : paperGrey) += engines.greyRows[y][x];
      ++(black ? ink : paper);
    }
  ASSERT_GT(ink, 0);
  ASSERT_GT(paper, 0);
  EXPECT_LT(inkGrey / ink + 100, paperGrey / paper);
}

TEST(FrontEndScripted, LiftedCardGivesItsGreyToTheLineReaders) {
  TempProgramFolder folder;
  const fs::path image = PhotographedCard(folder, 1.5);
  CRecogImage work, source;
  recogtest::ScriptedEngines engines;
  {
    recog::CPreparation prep(work, source, engines);
    // Only a card cut out of its desk (a dense script's too, unsharpened): the grey lies over
    // the 1-bit image pixel for pixel, dark where its bits are black.
    for (bool dense : {false, true}) {
      SCOPED_TRACE(dense);
      ASSERT_EQ(prep.PrepareImage(image.wstring(), true, dense), 1);
      ASSERT_EQ(prep.SetImage(), 1);
      ExpectGreyOverBits(work, engines, 0);
    }
    // A card kept in the file's pixels: the bits alone, and the earlier grey is forgotten as
    // soon as the next card is prepared.
    ASSERT_EQ(prep.PrepareImage(image.wstring(), false), 1);
    EXPECT_EQ(engines.greyRows, nullptr);
    ASSERT_EQ(prep.SetImage(), 1);
    EXPECT_EQ(engines.greyRows, nullptr);
    ASSERT_EQ(prep.PrepareImage(image.wstring(), true, false), 1);
    ASSERT_EQ(prep.SetImage(), 1);
    ASSERT_NE(engines.greyRows, nullptr);
  }
  // Forgotten with the preparation that holds it.
  EXPECT_EQ(engines.greyRows, nullptr);
}

// A card on a desk whose edges aren't all in the picture stays in the picture's pixels, and its
// grey goes to the line readers all the same, over the 1-bit image pixel for pixel.
TEST(FrontEndScripted, CardNotLiftedOffItsDeskGivesItsGreyToo) {
  TempProgramFolder folder;
  const fs::path image = PhotographedCard(folder, 1.5, true);
  CRecogImage work, source;
  recogtest::ScriptedEngines engines;
  recog::CPreparation prep(work, source, engines);
  for (bool dense : {false, true}) {
    SCOPED_TRACE(dense);
    ASSERT_EQ(prep.PrepareImage(image.wstring(), true, dense), 1);
    EXPECT_EQ(work.width, 420) << "not lifted";
    ASSERT_EQ(prep.SetImage(), 1);
    ExpectGreyOverBits(work, engines, 30);
  }
}

// A clean scan of small type: pairs of dark strokes (3 px) whose narrow gap the scan's
// smoothing left light grey, on light paper; below them a lighter grey label's strokes.
fs::path SmallTypeScan(const TempProgramFolder& folder, int gapGrey) {
  const int W = 420, H = 200;
  CRecogImage image;
  image.Create(W, H, 24, 300);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t v = 250;
      if (y >= 60 && y < 80 && x >= 40 && x < 380) {
        const int k = (x - 40) % 12;
        v = k < 3 || (k >= 5 && k < 8) ? 20 : (k == 3 || k == 4) ? static_cast<uint8_t>(gapGrey) : 250;
      }
      if (y >= 120 && y < 140 && x >= 40 && x < 380 && (x - 40) % 8 < 3) v = 110;
      uint8_t* p = image.Row(y) + 3 * x;
      p[0] = p[1] = p[2] = v;
    }
  const fs::path path = folder / "scan.bmp";
  EXPECT_EQ(image.SaveFile(path.wstring(), 0), 1);
  return path;
}

TEST(FrontEndScripted, CleanScanKeepsNarrowGapsBetweenStrokesOpen) {
  TempProgramFolder folder;
  // The grey of the gap, and how much of the gaps (28 x 2 x 16 pixels) may turn to ink.
  const struct {
    int gapGrey, gapInk;
  } cases[] = {{200, 896 / 10}, {215, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gapGrey);
    const fs::path image = SmallTypeScan(folder, c.gapGrey);
    CRecogImage work, source;
    recogtest::ScriptedEngines engines;
    recog::CPreparation prep(work, source, engines);
    ASSERT_EQ(prep.PrepareImage(image.wstring(), true), 1);
    ASSERT_EQ(work.bitsPerPixel, 1);
    auto ink = [&](int l, int t, int r, int b) {
      int black = 0, white = 0;
      work.CountInk(&black, &white, l, t, r, b);
      return black;
    };
    int strokes = 0, gaps = 0, grey = 0;
    for (int x = 40; x + 12 <= 380; x += 12) {
      strokes += ink(x, 62, x + 3, 78) + ink(x + 5, 62, x + 8, 78);
      gaps += ink(x + 3, 62, x + 5, 78);
    }
    for (int x = 40; x + 8 <= 380; x += 8) grey += ink(x, 122, x + 3, 138);
    EXPECT_EQ(strokes, 28 * 6 * 16);  // every stroke pixel ink
    EXPECT_LE(gaps, c.gapInk);        // the gaps stay paper
    EXPECT_GT(grey, 42 * 3 * 16 * 9 / 10);  // the lighter label still read
  }
}

TEST(FrontEndScripted, CleanScanGivesItsGreyToTheLineReaders) {
  TempProgramFolder folder;
  const fs::path image = SmallTypeScan(folder, 215);
  CRecogImage work, source;
  recogtest::ScriptedEngines engines;
  recog::CPreparation prep(work, source, engines);
  // Latin letters and a dense script's characters alike read from the scan's own grey, laid
  // over the bits pixel for pixel.
  for (bool dense : {false, true}) {
    SCOPED_TRACE(dense);
    ASSERT_EQ(prep.PrepareImage(image.wstring(), true, dense), 1);
    ASSERT_EQ(prep.SetImage(), 1);
    ASSERT_NE(engines.greyRows, nullptr);
    ASSERT_EQ(engines.greyWidth, work.width);
    ASSERT_EQ(engines.greyHeight, work.height);
    EXPECT_LT(engines.greyRows[70][41], 60);   // a stroke
    EXPECT_GT(engines.greyRows[70][44], 180);  // the gap beside it
    EXPECT_GT(engines.greyRows[20][20], 230);  // paper
  }
}

}  // namespace

TEST(FrontEndScripted, LanguageCodesChooseTheirReader) {
  using recog::LanguageFamily;
  const struct {
    int code;
    LanguageFamily family;
  } cases[] = {
      {0, LanguageFamily::kAutomatic},   {1, LanguageFamily::kLines},
      {2, LanguageFamily::kEngineFields}, {3, LanguageFamily::kEngineFields},
      {4, LanguageFamily::kEastAsian},   {5, LanguageFamily::kEastAsian},
      {6, LanguageFamily::kRegions},     {7, LanguageFamily::kRegions},
      {8, LanguageFamily::kUnsupported}, {9, LanguageFamily::kUnsupported},
      {-1, LanguageFamily::kUnsupported}, {10, LanguageFamily::kLines},
      {11, LanguageFamily::kLines},      {132, LanguageFamily::kLines},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recog::FamilyOf(static_cast<recog::RecogLanguage>(c.code)), c.family) << c.code;
}
