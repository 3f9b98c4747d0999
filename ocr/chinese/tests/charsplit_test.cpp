// The region recogniser with a scripted line recogniser: what each line is handed, how ring
// entries are reported, progress, the single-line cut, and the caller's gray rows put back.
#include <gtest/gtest.h>
#include <zq/zqtoolbox.h>

#include <cstring>
#include <string>
#include <vector>

#include "charsplit_internal.h"
#include "ocrapi/recognisers.h"
#include "pbm_fixture.h"
#include "scripted_kerfchar.h"

namespace {

// One record shape serves all four callbacks, so a to e change meaning with what: code and value
// for progress, the four arguments in order for break, the number of spaces for space, and code,
// left, top, right, bottom for char.
struct Call {
  std::string what;  // "progress", "break", "space", "char"
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  CandidateBlock block{};
  int attribute = 0, value = 0;
};
// Global because the callbacks are plain functions that ignore their sink. It grows across regions
// until the next Recogniser is built.
std::vector<Call> gCalls;

int32_t OnProgress(int32_t code, int32_t value, RecogSink*) {
  gCalls.push_back({"progress", code, value});
  return 0;
}
int32_t OnBreak(int32_t a, int32_t b, int32_t c, int32_t d, RecogSink*) {
  gCalls.push_back({"break", a, b, c, d});
  return 1;
}
int32_t OnSpace(int32_t spaces, RecogSink*) {
  gCalls.push_back({"space", spaces});
  return 1;
}
int32_t OnChar(int32_t code, int32_t l, int32_t t, int32_t r, int32_t b, const CandidateBlock* block,
               const void*, int32_t attribute, int32_t value, RecogSink*) {
  // The block is stored by value, so the checks made after the region has returned don't depend on
  // the pointer passed in.
  Call call{"char", code, l, t, r, b, *block, attribute, value};
  gCalls.push_back(call);
  return 1;
}

// Keeps call order, so index i is the i-th call of that kind.
std::vector<Call> Only(const std::string& what) {
  std::vector<Call> out;
  for (const Call& c : gCalls)
    if (c.what == what) out.push_back(c);
  return out;
}

// Members initialise in declaration order: pool is built from buffer, so buffer must stay above
// it. The context keeps the address of options, so the object must outlive the handle.
struct Recogniser {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(4 << 20);
  void* pool = ZQMemInit(uint32_t(buffer.size()), buffer.data());
  RecogOptions options{0, 0, 0, {}};
  void* handle = nullptr;
  // Puts the script and load result back to their defaults before starting, so a test must set its
  // own gScript after constructing this, or it is overwritten.
  explicit Recogniser(int32_t language = 0) {
    options.language = language;
    gCalls.clear();
    scripted::gSeen.clear();
    scripted::gScript = scripted::DefaultScript;
    scripted::gLoadResult = 0;
    handle = ChineseRecogStart(&options, pool);
  }
  ~Recogniser() {
    // The handle goes first because its memory comes from the pool.
    ChineseRecogEnd(&handle);
    FreeGlobalMemery(pool);
  }
};

// Fields not set here stay zero, so a region has no gray rows unless the test adds them. The
// request points into page, which must outlive it.
RecogRequest RequestFor(PbmImage& page, int left, int top, int right, int bottom, uint8_t type = 0) {
  RecogRequest r{};
  r.width = page.width;
  r.height = page.height;
  r.bitRows = page.Rows();
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  r.type[0] = type;
  r.progress = reinterpret_cast<void*>(&OnProgress);
  r.lineBreak = OnBreak;
  r.space = OnSpace;
  r.character = OnChar;
  return r;
}

TEST(Charsplit, EachLineIsPaintedAloneAndReportedThroughTheCallbacks) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  Recogniser rec;
  ASSERT_NE(rec.handle, nullptr);
  RecogRequest r = RequestFor(page, 5, 0, page.width, page.height);
  ASSERT_EQ(ChineseRecogOneRegion(&r, rec.handle), 0);

  ASSERT_EQ(scripted::gSeen.size(), 3u);
  int previousTop = -1;
  for (const SeenLine& s : scripted::gSeen) {
    EXPECT_GT(s.blackInside, 100);
    // Black pixels of the other two lines would be counted here if they were still in the image
    // handed over.
    EXPECT_EQ(s.blackOutside, 0);
    EXPECT_GT(s.request.top, previousTop);
    previousTop = s.request.top;
    EXPECT_EQ(s.request.one, 1);
    EXPECT_EQ(s.request.constant38, 38);
    EXPECT_EQ(s.request.constant5, 5);
    EXPECT_EQ(s.request.readIndex, 0);
    ASSERT_EQ(int(s.pieces.size()), s.request.pieceCount);
    EXPECT_EQ(s.pieces[0].gap, 0);
    for (size_t i = 1; i < s.pieces.size(); ++i) {
      // The gap is the white distance from the piece before: one ending at column 40 and the next
      // starting at 52 give 12. The first piece has no predecessor, hence 0 above.
      EXPECT_EQ(s.pieces[i].gap, s.pieces[i].left - s.pieces[i - 1].right);
      EXPECT_EQ(s.pieces[i].width, s.pieces[i].right - s.pieces[i].left);
    }
  }

  // Progress 0 (page height), 1 per line with the line's bottom, 2 at the end.
  auto progress = Only("progress");
  // One at the start, three lines, one at the end.
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_EQ(progress[0].a, 0);
  EXPECT_EQ(progress[0].b, page.height);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(progress[i].a, 1);
    EXPECT_EQ(progress[i].b, scripted::gSeen[i - 1].request.bottom);
  }
  EXPECT_EQ(progress[4].a, 2);

  // Per line: break, 北 with two candidates, a space, 京, A and B.
  std::vector<std::string> order;
  // Characters shrink to their low seven bits, which keeps each a one-character string that can't
  // equal "break" or "space"; 0x5317 becomes 0x17. Only the positions of breaks and spaces are
  // compared below.
  for (const Call& c : gCalls)
    if (c.what != "progress") order.push_back(c.what == "char" ? std::string(1, char(c.a & 0x7f)) : c.what);
  ASSERT_EQ(order.size(), 3u * 6);
  EXPECT_EQ(order[0], "break");
  EXPECT_EQ(order[2], "space");
  EXPECT_EQ(order[6], "break");
  auto chars = Only("char");
  const Call& bei = chars[0];
  EXPECT_EQ(bei.a, 0x5317);
  EXPECT_EQ(bei.block.codes[0], 0x5317);
  EXPECT_EQ(bei.block.codes[1], 0x5146);
  // The script ends its list with kListEnd, but the reported block marks the end with code 0 and
  // score 255.
  EXPECT_EQ(bei.block.codes[2], 0);
  EXPECT_EQ(bei.block.scores[0], 3);
  EXPECT_EQ(bei.block.scores[1], 40);
  EXPECT_EQ(bei.block.scores[2], 255);
  // The script sets attribute 1, and bit 0 is masked off on the way out.
  EXPECT_EQ(bei.attribute, 0);
  // Boxes come back in page coordinates: the region's origin is column 0 (5 rounded down).
  EXPECT_EQ(bei.b, scripted::gSeen[0].request.left);
  EXPECT_EQ(Only("break")[0].a, scripted::gSeen[0].request.top);
  const Call& a = chars[2];
  EXPECT_EQ(a.a, 'A');
  EXPECT_EQ(a.block.codes[0], 'A');
  // An entry of plain codes brings no candidates, so each code is reported as its own sole
  // candidate with score 0.
  EXPECT_EQ(a.block.scores[0], 0);
  EXPECT_EQ(a.block.codes[1], 0);
  EXPECT_EQ(a.block.scores[1], 255);
  EXPECT_EQ(chars[3].a, 'B');
}

TEST(Charsplit, RegionOriginMovesBoxesToPageCoordinates) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  Recogniser rec;
  RecogRequest r = RequestFor(page, 3, 50, 300, 95);  // the second line; origin (0, 50)
  ASSERT_EQ(ChineseRecogOneRegion(&r, rec.handle), 0);
  ASSERT_EQ(scripted::gSeen.size(), 1u);
  const CutLineRequest& line = scripted::gSeen[0].request;
  // A page row would be at least 50 here, so a small value shows that the line recogniser works in
  // rows counted from the region's top.
  EXPECT_LT(line.top, 20);  // region-image rows
  auto breaks = Only("break");
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].a, line.top + 50);
  EXPECT_EQ(Only("char")[0].c, line.top + 50);
}

// Covers zero width, zero height and a left edge beyond the right one. Each succeeds without even
// a progress call, and gCalls collects over all three boxes.
TEST(Charsplit, EmptyBoxMakesNoCallback) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  Recogniser rec;
  for (auto box : {std::vector<int>{40, 0, 40, 100}, std::vector<int>{0, 60, 100, 60},
                   std::vector<int>{90, 0, 10, 100}}) {
    RecogRequest r = RequestFor(page, box[0], box[1], box[2], box[3]);
    EXPECT_EQ(ChineseRecogOneRegion(&r, rec.handle), 0);
  }
  EXPECT_TRUE(gCalls.empty());
  EXPECT_TRUE(scripted::gSeen.empty());
}

TEST(Charsplit, SingleLineRegionIsCutToAHundredRowsAroundItsMiddle) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));  // 150 rows
  Recogniser rec;
  // The middle of 80 and 200 is 140, so the cut runs from 90 to 190, and the page's 150 rows limit
  // the bottom to 150. The result is written back into the request, which is why r itself is
  // checked.
  RecogRequest r = RequestFor(page, 0, 80, page.width, 200, 6);
  ASSERT_EQ(ChineseRecogOneRegion(&r, rec.handle), 0);
  EXPECT_EQ(r.top, 90);
  EXPECT_EQ(r.bottom, 150);
  // Rows 90-150 hold the third line only.
  ASSERT_EQ(scripted::gSeen.size(), 1u);
  EXPECT_EQ(Only("break")[0].a, scripted::gSeen[0].request.top + 90);
}

TEST(Charsplit, EntryKindsAreReportedAsTheyAreMeant) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  Recogniser rec;
  auto entry = [](int kind, int spaces) {
    CutResultEntry e{};
    e.kind = kind;
    e.spaces = int16_t(spaces);
    // Slots a test leaves unset then end the candidate list instead of reading as codes.
    std::fill(std::begin(e.codes), std::end(e.codes), kListEnd);
    return e;
  };
  // The lambda refers to the local entry, so it must not run after this test; the next Recogniser
  // replaces it.
  scripted::gScript = [&](const CutLineRequest&) {
    std::vector<CutResultEntry> out;
    out.push_back(entry(kEntrySkip, 2));  // nothing at all, not even its spaces
    out.push_back(entry(5, 3));           // only its spaces
    CutResultEntry several = entry(kEntryCharacters, 0);
    // Candidate k of character i sits in slot i + k * count. Character 0 thus gets x, X, 0x2715
    // with scores 10, 12, 14, and character 1 gets y, Y with 11 and 13.
    several.count = 2;  // character 0: slots 0, 2, 4; character 1: slots 1, 3
    const uint16_t codes[] = {'x', 'y', 'X', 'Y', 0x2715, 0};
    std::copy(std::begin(codes), std::end(codes), several.codes);
    for (int k = 0; k < 5; ++k) EntryScore(several, k) = uint8_t(10 + k);
    // Filler that must not reach the callbacks: the end marks 0 and 255 expected below can't come
    // from 0x5a bytes.
    std::memset(several.block, 0x5a, sizeof several.block);
    out.push_back(several);
    CutResultEntry code = entry(kEntryCode, 1);
    code.codes[0] = 'z';
    code.attribute = 0x81;
    code.value = 7;
    out.push_back(code);
    return out;
  };
  // Rows 0 to 48 hold one line, so the script runs once and its entries are reported once.
  RecogRequest r = RequestFor(page, 0, 0, page.width, 48);
  ASSERT_EQ(ChineseRecogOneRegion(&r, rec.handle), 0);
  std::vector<Call> calls;
  for (const Call& c : gCalls)
    if (c.what != "progress") calls.push_back(c);
  // Three spaces, x, y, one space, z; the space of the last entry comes before its character.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].what, "space");
  EXPECT_EQ(calls[0].a, 3);
  EXPECT_EQ(calls[1].a, 'x');
  EXPECT_EQ(calls[1].block.codes[1], 'X');
  EXPECT_EQ(calls[1].block.codes[2], 0x2715);
  EXPECT_EQ(calls[1].block.scores[2], 14);
  EXPECT_EQ(calls[1].block.codes[3], 0);
  EXPECT_EQ(calls[1].block.scores[3], 255);
  EXPECT_EQ(calls[2].a, 'y');
  EXPECT_EQ(calls[2].block.codes[1], 'Y');
  EXPECT_EQ(calls[2].block.scores[1], 13);
  EXPECT_EQ(calls[2].block.codes[2], 0);  // slot 5 holds 0: the list ends
  EXPECT_EQ(calls[3].what, "space");
  EXPECT_EQ(calls[4].a, 'z');
  EXPECT_EQ(calls[4].attribute, 0x80);
  EXPECT_EQ(calls[4].value, 7);
}

TEST(Charsplit, AFullRingLineIsReportedWhole) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  Recogniser rec;
  scripted::gScript = [](const CutLineRequest&) {
    // The longest line the ring can hold: writing starts at 0 and ends with writeIndex at
    // kRingLast. One more entry would wrap it to 0, where readIndex starts, and the two would be
    // equal.
    std::vector<CutResultEntry> out(kRingLast);
    for (int i = 0; i < kRingLast; ++i) {
      out[i].kind = kEntryCode;
      out[i].codes[0] = uint16_t(0x4E00 + i);
    }
    return out;
  };
  RecogRequest r = RequestFor(page, 0, 0, page.width, 48);
  ASSERT_EQ(ChineseRecogOneRegion(&r, rec.handle), 0);
  auto chars = Only("char");
  ASSERT_EQ(chars.size(), size_t(kRingLast));
  EXPECT_EQ(chars.back().a, 0x4E00 + kRingLast - 1);
}

TEST(Charsplit, CallersGrayRowsArePutBackOnEveryWayOut) {
  PbmImage page = ReadPbm(FixturePath("three_lines.pbm"));
  std::vector<uint8_t> gray(size_t(page.width) * page.height, 200);
  std::vector<uint8_t*> grayRows, original;
  for (int y = 0; y < page.height; ++y) grayRows.push_back(&gray[size_t(y) * page.width]);
  original = grayRows;
  // Allocations: ring, gray copy, region gray table, then one piece table per line.
  for (int failAfter : {-1, 0, 1, 2, 3, 4, 5}) {
    Recogniser rec;
    grayRows = original;
    RecogRequest r = RequestFor(page, 10, 50, page.width, page.height);
    r.grayRows = grayRows.data();
    // Set only after the recogniser has started and reset right after the call, so that just the
    // region's own allocations are counted.
    charsplit::gFailAllocationAfter = failAfter;
    const int32_t result = ChineseRecogOneRegion(&r, rec.handle);
    charsplit::gFailAllocationAfter = -1;
    EXPECT_EQ(result, failAfter < 0 || failAfter >= 5 ? 0 : VQ_ERR_MEMORY) << failAfter;
    EXPECT_EQ(grayRows, original) << failAfter;
    auto* ctx = static_cast<ChineseRecogContext*>(rec.handle);
    EXPECT_EQ(ctx->image, nullptr);
    EXPECT_EQ(ctx->grayRows, nullptr);
    if (failAfter < 0) {
      // During a line the table's first entries hold the region's rows from the aligned left.
      ASSERT_EQ(scripted::gSeen.size(), 2u);
      // Left 10 is rounded down to 8, a whole byte of the bit rows.
      EXPECT_EQ(scripted::gSeen[0].grayRows[0], original[50] + 8);
      // The caller's own table is rewritten while lines are read, not a copy, so every exit has to
      // restore it.
      EXPECT_EQ(scripted::gSeen[0].request.grayRows, r.grayRows);
    }
    if (failAfter == 4) {
      EXPECT_EQ(scripted::gSeen.size(), 1u);  // the first line's results stand
      EXPECT_EQ(Only("break").size(), 1u);
    }
  }
}

TEST(Charsplit, StartEndAndTheProcessWideHandle) {
  std::vector<uint8_t> buffer(1 << 20);
  void* pool = ZQMemInit(uint32_t(buffer.size()), buffer.data());
  RecogOptions options{0, 1, 0, {}};
  scripted::gLoadResult = 5;
  EXPECT_EQ(ChineseRecogStart(&options, pool), nullptr);
  scripted::gLoadResult = 0;
  void* handle = ChineseRecogStart(&options, pool);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(static_cast<ChineseRecogContext*>(handle)->options, &options);
  ChineseRecogEnd(&handle);
  EXPECT_EQ(handle, nullptr);
  // Both the failed start and the start and end pair have returned all they took from the pool.
  EXPECT_EQ(static_cast<_zq_mem_chunk*>(pool)->usedCount, 0u);

  struct Case { int32_t index, code; };
  for (Case c : {Case{0, 1}, Case{2, 256}, Case{4, 0}, Case{7, 8}, Case{8, 3}, Case{9, 0},
                 Case{-1, 0}}) {
    RecogOptions o{0, c.index, 0, {}};
    EXPECT_EQ(RecogStart(&o), 0);
    // RecogStart replaces the index in the caller's options with the language code, so the options
    // are made afresh for each case.
    EXPECT_EQ(o.language, c.code) << c.index;
    RecogEnd();
  }
  RecogRequest none{};
  // The last RecogEnd above has dropped the process-wide handle, so there is nothing to read with.
  EXPECT_EQ(RecogOneRegion(&none), VQ_ERR_RECOGNISER_START);
}

}  // namespace
