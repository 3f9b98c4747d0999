// Layout, recogniser dispatch, the character callbacks and the clean-up of recognised
// characters, against scripted recognisers that replay fixed answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scripted.h"

using scripted::Break;
using scripted::Char;
using scripted::Codes;
using scripted::Line;
using scripted::Space;

namespace {

// A context with a white 1-bit page of 400 x 100 and the scripted libraries.
class Dispatch : public ::testing::Test {
 protected:
  // All 100 row pointers share row_, whose 50 zero bytes are 400 white pixels. The tests read
  // positions from the scripted events, not from pixels.
  void SetUp() override {
    ASSERT_EQ(VQOCRInit(1, flags_, 0, ctx(), sizeof buffer_), VQ_OK);
    for (auto& r : rows_) r = row_;
    ASSERT_EQ(VQ_SetImage(rows_, 400, 100, 0, ctx()), VQ_OK);
  }
  // gtest calls this before the members are destroyed, so the recogniser that VQOCRTerm ends still
  // finds the script in scope_.
  void TearDown() override { VQOCRTerm(ctx()); }
  OcrEngineContext* ctx() { return reinterpret_cast<OcrEngineContext*>(buffer_); }
  scripted::Script& script() { return scope_.script(); }
  // A region whose left coordinate keys its script.
  static RegionRecord Region(uint16_t left, int32_t language, int16_t type = 0) {
    // The box is 50 wide and 30 high from the top of the page. Two regions with the same left
    // would replay the same events.
    return RegionRecord{left, 0, static_cast<uint16_t>(left + 50), 30, type, 0, language, 0};
  }
  // count_ goes in as the capacity and comes back as the number of records written, which Text()
  // then relies on. The array has one record more than the capacity, so that a write past the end
  // lands in memory the test can inspect.
  int32_t Recog(std::vector<RegionRecord> regions, int32_t capacity = 100) {
    chars_.assign(capacity + 1, CharResult{});
    // Fills the records with a pattern, so an untouched one has code 0x5A5A and can be told from a
    // zeroed one.
    std::memset(chars_.data(), 0x5A, sizeof(CharResult) * chars_.size());
    count_ = capacity;
    return VQ_RecogRegions(regions.data(), static_cast<int32_t>(regions.size()), chars_.data(),
                           &count_, ctx());
  }
  std::u16string Text() { return Codes(chars_.data(), count_); }

  scripted::Scope scope_;
  uint32_t flags_ = 0;
  alignas(16) uint8_t buffer_[1000];
  uint8_t row_[50] = {};
  uint8_t* rows_[100];
  std::vector<CharResult> chars_;
  int32_t count_ = 0;
};

// Records each progress call and can ask for a stop. A non-zero return means stop; a negative
// stopIndex matches any index, and a stopCode of -1 serves to record without stopping.
struct Progress {
  std::vector<std::pair<int, int>> calls;
  int stopCode = -1, stopIndex = -1;
  static int32_t Callback(int32_t code, int32_t index, uint32_t user) {
    // Puts the object's address together again from the 32 bits passed through the engine and the
    // upper half kept in base. It works for one object at a time, since base is static.
    auto* p = reinterpret_cast<Progress*>(static_cast<uintptr_t>(user) | base);
    p->calls.push_back({code, index});
    return code == p->stopCode && (p->stopIndex < 0 || index == p->stopIndex);
  }
  static inline uintptr_t base = 0;
};

// The progress callback's user value is 32 bits: keep the object at a known address.
Progress* progressSlot() {
  static Progress p;
  return &p;
}
// Clears what earlier tests recorded, then registers the callback. It stays registered in the
// context until another VQ_CallBackAddress call replaces it.
void UseProgress(OcrEngineContext* ctx, int stopCode, int stopIndex = -1) {
  Progress* p = progressSlot();
  *p = Progress{};
  p->stopCode = stopCode, p->stopIndex = stopIndex;
  // Keeps the part of the address that the user value can't hold: 0x7F0012345678 splits into base
  // 0x7F0000000000 and user value 0x12345678. It must be set before the engine can call back.
  Progress::base = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(0xFFFFFFFF);
  VQ_CallBackAddress(Progress::Callback, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)), ctx);
}

}  // namespace

TEST_F(Dispatch, RecordsCarryCodesBoxesSpacesAndCandidates) {
  // Space(2) makes no record of its own; its count goes to the next character, here b. The region
  // therefore gives three records: the break, A and b.
  script().events[10] = {Break(), Char('A', 11, 12, 21, 32, {'4', 'R'}, 0x1234, 0x5678), Space(2),
                         Char('b', 25, 12, 31, 32)};
  script().events[100] = {Break(), Space(), Char('C', 101, 2, 111, 22, {}, 3)};
  ASSERT_EQ(Recog({Region(10, 256), Region(100, 256)}), VQ_OK);
  ASSERT_EQ(Text(), u"\nAb\nC");
  const CharResult& a = chars_[1];
  EXPECT_EQ(a.region, 0);
  EXPECT_EQ(a.left, 11);
  EXPECT_EQ(a.top, 12);
  EXPECT_EQ(a.right, 21);
  EXPECT_EQ(a.bottom, 32);
  EXPECT_EQ(a.spaces, 0);
  EXPECT_EQ(a.attribute, 0x34);  // low bytes only
  EXPECT_EQ(a.value, 0x78);
  // Entry 0 repeats the code as read and the alternatives follow from entry 1, so two alternatives
  // fill entries 0 to 2 and entry 3 is zero.
  EXPECT_EQ(a.candidates[0], 'A');
  EXPECT_EQ(a.candidates[1], '4');
  EXPECT_EQ(a.candidates[2], 'R');
  EXPECT_EQ(a.candidates[3], 0);
  EXPECT_EQ(a.scores[0], 1);
  EXPECT_EQ(a.scores[1], 20);
  EXPECT_EQ(a.scores[4], 255);
  EXPECT_EQ(chars_[2].spaces, 2);
  const CharResult& br = chars_[3];  // a line break: code, region, spaces; nothing else
  EXPECT_EQ(br.code, 10);
  EXPECT_EQ(br.region, 1);
  EXPECT_EQ(br.left | br.top | br.right | br.bottom | br.attribute | br.candidates[0], 0);
  EXPECT_EQ(chars_[4].spaces, 1);
  EXPECT_EQ(chars_[4].region, 1);
  EXPECT_EQ(chars_[4].attribute, 3);
  // A zeroed record follows the last one written.
  CharResult zero{};
  // The zeroed record lies outside count_ and is written only where the capacity leaves room for
  // it; AFullArrayDropsTheRestAndEndsNormally covers the other case.
  EXPECT_EQ(0, std::memcmp(&chars_[5], &zero, sizeof zero));
}

TEST_F(Dispatch, RequestCarriesThePageTheRegionAndTheCallbacks) {
  script().events[10] = {};
  // The skipped region makes no request but still counts: the one that is read reports index 1 of
  // 2.
  ASSERT_EQ(Recog({Region(40, 256, kRegionSkipped), RegionRecord{10, 5, 60, 35, 5, 0, 256, 0}}), VQ_OK);
  ASSERT_EQ(script().requests.size(), 1u);
  const RecogRequest& r = script().requests[0];
  EXPECT_EQ(r.width, 400);
  EXPECT_EQ(r.height, 100);
  EXPECT_EQ(r.bitRows, rows_);
  EXPECT_EQ(r.grayRows, nullptr);  // a 1-bit page
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 35);
  EXPECT_EQ(r.type[0], 0);  // type 5 reads as text
  EXPECT_EQ(r.regionCount, 2);
  EXPECT_EQ(r.regionIndex, 1);
  EXPECT_EQ(r.progress, nullptr);
  EXPECT_NE(r.lineBreak, nullptr);
  EXPECT_NE(r.space, nullptr);
  EXPECT_NE(r.character, nullptr);
  EXPECT_EQ(r.last, 0);

  // Other types reach the recogniser in the type byte.
  script().requests.clear();
  ASSERT_EQ(Recog({RegionRecord{10, 5, 60, 35, 9, 0, 256, 0}}), VQ_OK);
  EXPECT_EQ(script().requests.at(0).type[0], 9);
}

// A 1-bit page can carry the gray it was binarised from, which goes with every region; a page
// of another size, a gray page and a new page leave the regions without it.
TEST_F(Dispatch, AOneBitPageHandsItsReadingGrayToTheRecognisers) {
  uint8_t grayRow[400] = {};
  uint8_t* gray[100];
  for (auto& r : gray) r = grayRow;
  // Reads one region and returns the gray rows its request carried, so each case checks what a
  // recogniser receives and not a field of the context.
  auto grayOfRequest = [&]() -> uint8_t** {
    script().requests.clear();
    script().events[10] = {};
    EXPECT_EQ(Recog({Region(10, 256)}), VQ_OK);
    return script().requests.empty() ? nullptr : script().requests[0].grayRows;
  };
  struct Case {
    const char* what;
    uint8_t** rows;
    uint32_t width, height;
    int32_t result;
    bool carried;
  };
  const Case cases[] = {
      {"the page's size", gray, 400, 100, VQ_OK, true},
      {"narrower", gray, 399, 100, VQ_ERR_IMAGE, false},
      {"lower", gray, 400, 99, VQ_ERR_IMAGE, false},
      {"forgotten", nullptr, 0, 0, VQ_OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Valid gray is set before each case. A refused size must therefore drop the gray already
    // there, not merely fail to replace it.
    ASSERT_EQ(VQ_SetReadingGray(gray, 400, 100, ctx()), VQ_OK);
    EXPECT_EQ(VQ_SetReadingGray(c.rows, c.width, c.height, ctx()), c.result);
    EXPECT_EQ(grayOfRequest(), c.carried ? gray : nullptr);
  }
  // A new page starts without gray.
  ASSERT_EQ(VQ_SetReadingGray(gray, 400, 100, ctx()), VQ_OK);
  ASSERT_EQ(VQ_SetImage(rows_, 400, 100, 0, ctx()), VQ_OK);
  EXPECT_EQ(grayOfRequest(), nullptr);
  // A gray page keeps its own rows; without a page there is nothing to give it to.
  ASSERT_EQ(VQ_SetImage(gray, 400, 100, 1, ctx()), VQ_OK);
  // The page itself is gray here, so VQ_ERR_NO_PAGE means that there is no 1-bit page to attach
  // the gray to. The refusal must leave the page's own rows in place, which the next read
  // confirms.
  EXPECT_EQ(VQ_SetReadingGray(nullptr, 0, 0, ctx()), VQ_ERR_NO_PAGE);
  EXPECT_EQ(grayOfRequest(), gray);
  EXPECT_EQ(VQ_SetReadingGray(gray, 400, 100, nullptr), VQ_ERR_NO_PAGE);
}

TEST_F(Dispatch, LanguageCodeSwitchesRecognisersInOrder) {
  // flag3 reaches the European recogniser as parameter 7, set right after each start. Without the
  // flag the same call passes 0.
  ctx()->flag3 = 1;
  // Languages 0 and 1 go to the Chinese library, 256 and 2048 to the European one. The open
  // recogniser is ended before another starts, and neighbours with the same code, such as #1 and
  // #2, share one start.
  ASSERT_EQ(Recog({Region(10, 0), Region(20, 256), Region(30, 256), Region(40, 1),
                   Region(50, 2048)}),
            VQ_OK);
  // The index counts within one call, so this region is #0 again, while the recogniser is the one
  // left open by the call before.
  ASSERT_EQ(Recog({Region(60, 2048)}), VQ_OK);  // kept open between calls
  std::vector<std::string> expected = {
      "cn start 0",  "cn region 0 #0",    "cn end 0",       "eu start 256",
      "eu param 7=1", "eu region 256 #1", "eu region 256 #2", "eu end 256",
      "cn start 1",  "cn region 1 #3",    "cn end 1",       "eu start 2048",
      "eu param 7=1", "eu region 2048 #4", "eu region 2048 #0"};
  EXPECT_EQ(script().calls, expected);
  EXPECT_EQ(ctx()->options.language, 2048);
}

TEST_F(Dispatch, ARecogniserStartedAheadServesTheFirstRegionWithoutAnotherStart) {
  ASSERT_EQ(VQ_StartRecogniser(0, ctx()), VQ_OK);
  ASSERT_EQ(VQ_StartRecogniser(0, ctx()), VQ_OK);  // already open: nothing happens
  ASSERT_EQ(Recog({Region(10, 0)}), VQ_OK);
  ASSERT_EQ(VQ_StartRecogniser(256, ctx()), VQ_OK);
  std::vector<std::string> expected = {"cn start 0", "cn region 0 #0", "cn end 0", "eu start 256",
                                       "eu param 7=0"};
  EXPECT_EQ(script().calls, expected);
  // Recogniser 256 is open at this point. After the failed switch the language must read -1, or a
  // later region could be sent to a recogniser that isn't running.
  script().failStart = true;
  EXPECT_EQ(VQ_StartRecogniser(1, ctx()), VQ_ERR_RECOGNISER_START);
  EXPECT_EQ(ctx()->options.language, -1);
  EXPECT_EQ(ctx()->chineseHandle, nullptr);
  EXPECT_EQ(VQ_StartRecogniser(1, nullptr), VQ_ERR_RECOGNISER_START);
}

TEST_F(Dispatch, AFailedStartGivesOneAndKeepsEarlierRecords) {
  script().events[10] = Line(u"ab");
  // Leaves recogniser 256 open. In the next call region 10 needs no start and is read; region 20
  // needs one, fails, and region 30 is not reached.
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  script().failStart = true;
  script().events[20] = Line(u"cd");
  EXPECT_EQ(Recog({Region(10, 256), Region(20, 0), Region(30, 256)}), VQ_ERR_RECOGNISER_START);
  EXPECT_EQ(Text(), u"\nab");
  EXPECT_EQ(ctx()->options.language, -1);
  EXPECT_EQ(ctx()->chineseHandle, nullptr);
}

TEST_F(Dispatch, RecogniserResultEndsTheLoop) {
  script().events[10] = Line(u"ab");
  // A recogniser's own non-zero result becomes the result of the whole call. The records it
  // delivered before that stay, and region 20 is not read.
  script().regionResults[10] = 77;
  script().events[20] = Line(u"cd");
  EXPECT_EQ(Recog({Region(10, 256), Region(20, 256)}), 77);
  EXPECT_EQ(Text(), u"\nab");
}

TEST_F(Dispatch, SkippedRegionsCallNothing) {
  // Registered only to record: skipped regions must not show up as progress either.
  UseProgress(ctx(), -1);
  EXPECT_EQ(Recog({Region(10, 0, 3), Region(20, 256, 3)}), VQ_OK);
  EXPECT_EQ(count_, 0);
  EXPECT_TRUE(script().calls.empty());
  EXPECT_TRUE(progressSlot()->calls.empty());
}

TEST_F(Dispatch, AFullArrayDropsTheRestAndEndsNormally) {
  // Nine because Line puts a break before its eight letters. With a capacity of 5, the break and a
  // to d fit.
  script().events[10] = Line(u"abcdefgh");  // nine records
  script().events[20] = Line(u"xyz");
  ASSERT_EQ(Recog({Region(10, 256), Region(20, 256)}, 5), VQ_OK);
  EXPECT_EQ(count_, 5);
  EXPECT_EQ(Text(), u"\nabcd");
  EXPECT_EQ(chars_[5].code, 0x5A5A) << "nothing written beyond the capacity";
  EXPECT_EQ(script().calls.back(), "eu region 256 #0") << "the second region is not read";
  // Capacity 0 writes nothing at all.
  ASSERT_EQ(Recog({Region(10, 256)}, 0), VQ_OK);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(chars_[0].code, 0x5A5A);
}

TEST_F(Dispatch, ProgressStopBeforeARegionReturnsWhatCameBefore) {
  for (uint16_t x : {10, 20, 30, 40}) script().events[x] = Line(u"ab");
  // Asks for a stop at code 3, index 2, which is the call made before the third region.
  UseProgress(ctx(), 3, 2);
  EXPECT_EQ(Recog({Region(10, 256), Region(20, 256), Region(30, 256), Region(40, 256)}),
            VQ_ERR_STOPPED);
  EXPECT_EQ(Text(), u"\nab\nab");
  // Code 3 comes before a region, with the region's index. Code 4 comes at a line break, with the
  // number of records so far: 0 at first, then 3 after the break, a and b of the first region.
  std::vector<std::pair<int, int>> expected = {{3, 0}, {4, 0}, {3, 1}, {4, 3}, {3, 2}};
  EXPECT_EQ(progressSlot()->calls, expected);
  VQ_CallBackAddress(nullptr, 0, ctx());
}

TEST_F(Dispatch, ProgressStopAtALineBreakAddsNoBreak) {
  script().events[10] = {Break(), Char('a'), Break(), Char('b')};
  UseProgress(ctx(), 4);
  // A stop at a line break ends the reading of the region but is not reported: the call returns
  // VQ_OK, unlike a stop before a region, which gives VQ_ERR_STOPPED.
  EXPECT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(Text(), u"");  // the scripted recogniser stops at the refused break
  VQ_CallBackAddress(nullptr, 0, ctx());
}

TEST_F(Dispatch, FullWidthFormsFoldUnlessTheFlagIsSet) {
  // Folding subtracts 0xFEE0, so 0xFF21 becomes 0x41, the letter A. It covers 0xFF01 to 0xFF5D;
  // the neighbours 0xFF00 and 0xFF5E and the wide space 0x3000 stay as they are. Candidates fold
  // by the same rule as the code.
  script().events[10] = {Char(0xFF21, 0, 0, 0, 0, {0xFF41, 0xFF5E, 0xFF00, 0xFF5D}),
                         Char(0xFF01), Char(0xFF5E), Char(0xFF00), Char(0x3000)};
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(Text(), std::u16string({u'A', u'!', 0xFF5E, 0xFF00, 0x3000}));
  EXPECT_EQ(chars_[0].candidates[0], u'A');
  EXPECT_EQ(chars_[0].candidates[1], u'a');
  EXPECT_EQ(chars_[0].candidates[2], 0xFF5E);
  EXPECT_EQ(chars_[0].candidates[3], 0xFF00);
  EXPECT_EQ(chars_[0].candidates[4], u'}');
  EXPECT_EQ(lexcore::FoldFullWidth(0xFF5D), u'}');

  // The flag is taken at init, so the context is ended and set up anew, and the page must be set
  // again. The scripted events live outside the context and stay.
  VQOCRTerm(ctx());
  ASSERT_EQ(VQOCRInit(1, 1, 0, ctx(), sizeof buffer_), VQ_OK);
  ASSERT_EQ(VQ_SetImage(rows_, 400, 100, 0, ctx()), VQ_OK);
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(Text(), std::u16string({0xFF21, 0xFF01, 0xFF5E, 0xFF00, 0x3000}));
  EXPECT_EQ(chars_[0].candidates[1], 0xFF41);
}

TEST_F(Dispatch, LayoutPassesThePageAndKeepsToTheMaximum) {
  // Three limits differ on purpose: five regions are scripted, seven are claimed and three are
  // allowed. The count returned must be the allowed one, because a caller will use it to walk its
  // array.
  for (int i = 0; i < 5; ++i) script().layout.push_back({i * 10, 0, i * 10 + 5, 9, 0});
  script().layoutClaims = 7;  // the library claims more than it may write
  LayoutRegion regions[4];
  int32_t n = -1;
  ASSERT_EQ(VQ_Layout(3, &n, regions, ctx()), VQ_OK);
  EXPECT_EQ(n, 3);
  const LayoutParams& p = script().lastLayout;
  EXPECT_EQ(p.width, 400);
  EXPECT_EQ(p.height, 100);
  EXPECT_EQ(p.one, 1);
  EXPECT_EQ(p.bitRows, rows_);
  EXPECT_EQ(p.resolutionX, 200);
  EXPECT_EQ(p.resolutionY, 200);
  EXPECT_EQ(p.maximum, 3);
  EXPECT_EQ(p.regions, regions);
  EXPECT_EQ(p.pool, ctx()->pool);
  EXPECT_EQ(p.reserved[0] | p.reserved[1] | p.reserved[2], 0);

  // A negative claim is raised to 0, so the caller never sees a negative count.
  script().layoutClaims = -3;
  ASSERT_EQ(VQ_Layout(3, &n, regions, ctx()), VQ_OK);
  EXPECT_EQ(n, 0);
  script().layoutResult = 9;
  EXPECT_EQ(VQ_Layout(3, &n, regions, ctx()), 9);
  EXPECT_EQ(n, 0);
}

TEST_F(Dispatch, LayoutProgressStopLeavesTheCountAlone) {
  // Code 1 is asked before the layout library is called. A stop there means that no library call
  // is made and the count isn't written.
  UseProgress(ctx(), 1);
  int32_t n = 12345;
  LayoutRegion regions[2];
  EXPECT_EQ(VQ_Layout(2, &n, regions, ctx()), VQ_ERR_STOPPED);
  EXPECT_EQ(n, 12345);
  EXPECT_TRUE(script().calls.empty());
  EXPECT_EQ(progressSlot()->calls, (std::vector<std::pair<int, int>>{{1, 0}}));
  VQ_CallBackAddress(nullptr, 0, ctx());
}

TEST_F(Dispatch, RecogImageReadsEveryLayoutRegionInTheLanguage) {
  script().layout = {{10, 1, 60, 20, 0}, {100, 30, 150, 50, 0x101}};
  script().events[10] = Line(u"ab");
  script().events[100] = Line(u"cd");
  // This test calls VQ_RecogImage directly, so it has to prepare the array and the capacity that
  // Recog() would otherwise set up.
  chars_.assign(20, CharResult{});
  count_ = 20;
  ASSERT_EQ(VQ_RecogImage(512, chars_.data(), &count_, ctx()), VQ_OK);
  EXPECT_EQ(Codes(chars_.data(), count_), u"\nab\ncd");
  ASSERT_EQ(script().requests.size(), 2u);
  EXPECT_EQ(script().requests[1].top, 30);
  EXPECT_EQ(script().requests[1].right, 150);
  EXPECT_EQ(script().calls[1], "eu start 512");

  script().layout.clear();  // nothing found
  // The count is both input and output: the call before left 5 in it, so the capacity must be set
  // again.
  count_ = 20;
  EXPECT_EQ(VQ_RecogImage(512, chars_.data(), &count_, ctx()), VQ_OK);
  EXPECT_EQ(count_, 0);
  script().layoutResult = 5;
  EXPECT_EQ(VQ_RecogImage(512, chars_.data(), &count_, ctx()), 5);
}

TEST_F(Dispatch, TablesAreReadCellByCellInCellCoordinates) {
  script().cells = {{30, 20}, {40, 25}};
  // 0 means that a table was found; the next test uses 1 for none.
  script().tableDetect = 0;
  script().events[0] = Line(u"ab", 2, 3);  // every cell request starts at 0
  ASSERT_EQ(Recog({Region(10, 256, kRegionTable), Region(100, 256)}), VQ_OK);
  EXPECT_EQ(Text(), u"\nab\nab");
  // Each cell image is fetched, read and freed before the next one is fetched. A cell is sent as
  // region #0 of 1, while the region after the table keeps its index #1. The recogniser is started
  // once and stays open across cells and regions.
  std::vector<std::string> expected = {"table detect", "table cell 0", "eu start 256",
                                       "eu param 7=0", "eu region 256 #0", "table free",
                                       "table cell 1", "eu region 256 #0", "table free",
                                       "eu region 256 #1"};
  EXPECT_EQ(script().calls, expected);
  const RecogRequest& cell = script().requests[1];
  EXPECT_EQ(cell.width, 40);
  EXPECT_EQ(cell.height, 25);
  EXPECT_EQ(cell.left, 0);
  EXPECT_EQ(cell.right, 40);
  EXPECT_EQ(cell.bottom, 25);
  EXPECT_EQ(cell.type[0], 2);
  EXPECT_EQ(cell.regionCount, 1);
  EXPECT_EQ(chars_[1].left, 2);  // the cell's own origin
  // Counts the cell images fetched but not yet given back; it must end at zero or a table would
  // leak one image per cell.
  EXPECT_EQ(script().cellImagesOut, 0);
}

TEST_F(Dispatch, ATableEndsAtACellWithoutImageOrWhenNoneIsFound) {
  // The 0 x 0 cell stands for one without an image. It ends the table, so the third cell is not
  // read although it has a size.
  script().cells = {{30, 20}, {0, 0}, {30, 20}};
  script().tableDetect = 0;
  script().events[0] = Line(u"ab");
  ASSERT_EQ(Recog({Region(10, 256, kRegionTable)}), VQ_OK);
  EXPECT_EQ(Text(), u"\nab");
  // When no table is found the region gives no records, but this isn't an error: the call goes on
  // to the next region.
  script().tableDetect = 1;
  script().events[20] = Line(u"z");
  ASSERT_EQ(Recog({Region(10, 256, kRegionTable), Region(20, 256)}), VQ_OK);
  EXPECT_EQ(Text(), u"\nz");
}

TEST(CharactersMatch, TolerantComparison) {
  struct Case {
    char16_t k, t;
    bool match;
  } cases[] = {{u'a', u'a', true},  {u'a', u'A', true},  {u'A', u'a', true},  {u'*', u'邮', true},
               {u'I', u'l', true},  {u'l', u'I', false}, {u'0', u'O', true},  {u'0', u'o', true},
               {u'O', u'0', true},  {u'o', u'0', true},  {u'1', u'l', false}, {u'l', u'1', false},
               {u'L', u'l', true},  {0xFF21, u'A', false}, {u'邮', u'油', false}, {u'[', u'{', false}};
  for (const Case& c : cases)
    EXPECT_EQ(lexcore::CharactersMatch(c.k, c.t), c.match ? 0 : 1) << char(c.k) << char(c.t);
}

TEST_F(Dispatch, WordCorrectionUsesCandidates) {
  // 邮件 as read stays; 油(邮) 件 becomes 邮件; a Latin character never starts a word.
  script().events[10] = {Char(u'x'), Char(u'y'), Char(u'A'), Char(u'B'), Char(u'邮'),
                         Char(u'件'), Char(u'中'), Char(u'油', 0, 0, 0, 0, {u'沺', u'邮'}),
                         Char(u'件'), Char(u'E', 0, 0, 0, 0, {u'电'}), Char(u'话')};
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(Text(), u"xyAB邮件中邮件E话");
  EXPECT_EQ(chars_[7].candidates[0], u'油') << "only the code changes";

  // A Latin reading can be the second character of a word.
  script().events[10] = {Char(u'电'), Char(u'G', 0, 0, 0, 0, {u'舌', u'话'})};
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(Text(), u"电话");
}

TEST_F(Dispatch, WordCorrectionSkipsPastACorrectedPair) {
  // After 传真 at 0-1, position 2 is not examined for the same word: 传(1) 真 keeps its 传.
  script().events[10] = {Char(u'传'), Char(u'真'), Char(u'传'), Char(u'真')};
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(Text(), u"传真传真");
  // The pair at 0 and 1 needs no correction but counts as a hit all the same, so the search moves
  // past position 2. That is why 专 stays, although its candidate 传 and the 真 after it would make
  // the word.
  script().events[10] = {Char(u'传'), Char(u'真'), Char(u'专', 0, 0, 0, 0, {u'传'}), Char(u'真')};
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(Text(), u"传真专真") << "p + 2 skipped for this word";
}

TEST_F(Dispatch, SplitBeiBeforeJingIsJoined) {
  // The joined width runs from the left of 丬 to the right of 匕 and is compared with the width of
  // 京. In the first case 30 - 10 = 20 equals 52 - 32 = 20; in the second 26 - 10 = 16 is 4 short.
  // The last two cases have no second half between 丬 and 京, so a lone 丬 or a break before it must
  // not be merged.
  struct Case {
    std::vector<scripted::Event> events;
    std::u16string text;
  } cases[] = {
      // 丬 + 匕 as wide as 京: joined, one record fewer.
      {{Char(u'在'), Char(u'丬', 10, 0, 16, 20), Char(u'匕', 17, 0, 30, 20), Char(u'京', 32, 0, 52, 20)},
       u"在北京"},
      // Widths differ by 4 or more: left alone.
      {{Char(u'丬', 10, 0, 16, 20), Char(u'匕', 17, 0, 26, 20), Char(u'京', 32, 0, 52, 20)},
       u"丬匕京"},
      {{Char(u'南'), Char(u'北'), Char(u'京')}, u"南北京"},
      {{Char(u'丬'), Char(u'京')}, u"丬京"},
      {{Break(), Char(u'丬', 10, 0, 16, 20), Char(u'京', 17, 0, 23, 20)}, u"\n丬京"},
  };
  for (const Case& c : cases) {
    script().events[10] = c.events;
    ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
    EXPECT_EQ(Text(), c.text);
  }
  // The joined record keeps its place; the later records move down.
  script().events[10] = cases[0].events;
  script().events[10].push_back(Char(u'市', 60, 0, 80, 20));
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(count_, 4);
  // The record that stays has the left edge of 匕, 17, and not the 10 of 丬: the box isn't widened
  // to cover both halves.
  EXPECT_EQ(chars_[1].left, 17);
  EXPECT_EQ(chars_[3].left, 60);
}

TEST_F(Dispatch, StraySymbolsTakeALetterCandidate) {
  // The first suitable letter among the candidates replaces the symbol. For ? the digit 7 is
  // passed over and P taken; # has only a digit and stays; for % both l and o are passed over in
  // favour of x. The exclamation mark isn't among the symbols treated, so it stays despite its
  // candidate i.
  script().events[10] = {Char(u'?', 0, 0, 0, 0, {u'7', u'P', u'l'}), Char(u'#', 0, 0, 0, 0, {u'1'}),
                         Char(u'%', 0, 0, 0, 0, {u'l', u'o', u'x'}), Char(u'[', 0, 0, 0, 0, {u'C'}),
                         Char(u'{', 0, 0, 0, 0, {u'z'}), Char(u'!', 0, 0, 0, 0, {u'i'})};
  ASSERT_EQ(Recog({Region(10, 256)}), VQ_OK);
  EXPECT_EQ(Text(), u"P#xCz!");
}
