// The engine context, the page and the result codes of the housekeeping entry points.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "scripted.h"

namespace {

// Storage is whole 64-bit words, so the cast in Context() gives an address aligned for 8-byte
// fields. size keeps the byte count asked for, not the rounded one: 1001 bytes allocate 126 words
// (1008 bytes) but report 1001.
struct Buffer {
  explicit Buffer(size_t n) : bytes(new uint64_t[(n + 7) / 8]), size(static_cast<int32_t>(n)) {
    // The non-zero fill means a field that VQOCRInit leaves unset reads as garbage, so the later
    // checks for zero and null can't pass by luck.
    std::memset(bytes.get(), 0xA5, (n + 7) / 8 * 8);
  }
  OcrEngineContext* Context() { return reinterpret_cast<OcrEngineContext*>(bytes.get()); }
  std::unique_ptr<uint64_t[]> bytes;
  int32_t size;
};

// The buffer member is built before the constructor body runs and released after the destructor
// body, so both VQOCRInit and VQOCRTerm work on live memory. At 1000 bytes the context has no
// pool.
struct Engine {
  Engine() { EXPECT_EQ(VQOCRInit(1, 0, 0, buffer.Context(), buffer.size), VQ_OK); }
  ~Engine() { VQOCRTerm(ctx()); }
  OcrEngineContext* ctx() { return buffer.Context(); }
  Buffer buffer{1000};
};

// A gray page of w x h with every row its own allocation.
struct GrayPage {
  // rows holds pointers into data. A copied GrayPage gets its own pixels, but its rows still point
  // at the source's pixels until they are set again.
  GrayPage(int w, int h, uint8_t value = 200, int bytesPerPixel = 1)
      : data(h, std::vector<uint8_t>(static_cast<size_t>(w) * bytesPerPixel, value)) {
    for (auto& row : data) rows.push_back(row.data());
  }
  std::vector<std::vector<uint8_t>> data;
  std::vector<uint8_t*> rows;
};

}  // namespace

TEST(EngineContext, InitRefusesABufferSmallerThanTheContext) {
  Buffer small(sizeof(OcrEngineContext) - 1);
  // A snapshot of the filled buffer, compared after the refused call to show that the size is
  // checked before anything is written.
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(small.bytes.get()),
                              reinterpret_cast<uint8_t*>(small.bytes.get()) + small.size);
  EXPECT_EQ(VQOCRInit(1, 0, 0, small.Context(), small.size), VQ_ERR_CONTEXT_SIZE);
  EXPECT_EQ(0, std::memcmp(before.data(), small.bytes.get(), small.size)) << "touched";
  EXPECT_EQ(VQOCRInit(1, 0, 0, nullptr, 1000), VQ_ERR_CONTEXT_SIZE);
  // The size has to be compared as a signed number: turned into an unsigned one, -5 would pass for
  // a huge buffer.
  EXPECT_EQ(VQOCRInit(1, 0, 0, small.Context(), -5), VQ_ERR_CONTEXT_SIZE);

  // The context's own size is the smallest one accepted. Nothing is left behind it, so the pool
  // pointer must be null.
  Buffer exact(sizeof(OcrEngineContext));
  ASSERT_EQ(VQOCRInit(1, 0, 0, exact.Context(), exact.size), VQ_OK);
  EXPECT_EQ(exact.Context()->pool, nullptr);
  VQOCRTerm(exact.Context());
}

TEST(EngineContext, InitStoresTheValueAndTheFlags) {
  // Each of the four low bits sets one field: 1 noConversion, 2 flag1, 4 flag2, 8 flag3. The
  // fields hold 1, not the masked bit (flag 8 gives flag3 = 1), and the all-ones row shows that
  // higher bits don't disturb them.
  struct Case {
    uint32_t flags;
    uint8_t noConversion, flag1, flag3;
    int32_t flag2;
  } cases[] = {{0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {2, 0, 1, 0, 0}, {4, 0, 0, 0, 1},
               {8, 0, 0, 1, 0}, {0xFFFFFFFF, 1, 1, 1, 1}};
  for (const Case& c : cases) {
    Buffer b(1000);
    ASSERT_EQ(VQOCRInit(77, c.flags, 123, b.Context(), b.size), VQ_OK);
    OcrEngineContext* x = b.Context();
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(x->initValue, 77);
    EXPECT_EQ(x->options.initValue, 77);
    // -1 stands for "no recogniser open"; 0 can't, because it is a valid language code.
    EXPECT_EQ(x->options.language, -1);
    EXPECT_EQ(x->noConversion, c.noConversion);
    EXPECT_EQ(x->options.noConversion, c.noConversion);
    EXPECT_EQ(x->flag1, c.flag1);
    EXPECT_EQ(x->flag2, c.flag2);
    EXPECT_EQ(x->flag3, c.flag3);
    EXPECT_EQ(x->imageType, 0);
    EXPECT_EQ(x->grayRows, nullptr);
    EXPECT_EQ(x->bitRows, nullptr);
    EXPECT_EQ(x->skew, 0);
    EXPECT_EQ(x->wholeBinarised, 0);
    EXPECT_EQ(x->progress, nullptr);
    EXPECT_EQ(x->europeanHandle, nullptr);
    EXPECT_EQ(x->chineseHandle, nullptr);
    EXPECT_EQ(x->pool, nullptr);  // 1000 bytes hold no pool
    VQOCRTerm(x);
  }
}

TEST(EngineContext, ALargeBufferCarriesThePoolBehindTheContext) {
  Buffer big(kContextPoolThreshold);
  ASSERT_EQ(VQOCRInit(1, 0, 0, big.Context(), big.size), VQ_OK);
  auto* start = reinterpret_cast<uint8_t*>(big.Context());
  auto* pool = static_cast<uint8_t*>(big.Context()->pool);
  ASSERT_NE(pool, nullptr);
  EXPECT_GE(pool, start + sizeof(OcrEngineContext));
  // The pool may start up to 15 bytes after the context, which leaves room to round its start up
  // to an alignment.
  EXPECT_LT(pool, start + sizeof(OcrEngineContext) + 16);
  // The page buffer comes from the pool.
  GrayPage page(100, 50);
  ASSERT_EQ(VQ_SetImage(page.rows.data(), 100, 50, 1, big.Context()), VQ_OK);
  // The address of the row table shows where it was allocated: inside the caller's buffer means
  // from the pool, not from the heap.
  auto* bits = reinterpret_cast<uint8_t*>(big.Context()->bitRows);
  EXPECT_GT(bits, start);
  EXPECT_LT(bits, start + big.size);
  VQOCRTerm(big.Context());
  // One byte below the threshold the buffer still serves as a context, but without a pool.
  Buffer under(kContextPoolThreshold - 1);
  ASSERT_EQ(VQOCRInit(1, 0, 0, under.Context(), under.size), VQ_OK);
  EXPECT_EQ(under.Context()->pool, nullptr);
}

TEST(EngineContext, VersionNeedsNoContext) { EXPECT_EQ(GetOCRVersion(), 2006110801); }

TEST(EngineContext, SetImageOfEachType) {
  Engine e;
  GrayPage gray(13, 4);
  ASSERT_EQ(VQ_SetImage(gray.rows.data(), 13, 4, 1, e.ctx()), VQ_OK);
  OcrEngineContext* x = e.ctx();
  EXPECT_EQ(x->imageType, 1);
  EXPECT_EQ(x->width, 13);
  EXPECT_EQ(x->height, 4);
  // The context keeps the caller's row table and doesn't copy it, so the page must outlive its use
  // by the context.
  EXPECT_EQ(x->grayRows, gray.rows.data());
  ASSERT_NE(x->bitRows, nullptr);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(x->bitRows[y], x->bitRows[0] + 2 * y);  // one block, (13 + 7) / 8 bytes a row
    EXPECT_EQ(x->bitRows[y][0] | x->bitRows[y][1], 0);
  }

  uint8_t bitRow[2] = {0xFF, 0x00};
  // All three rows share one array of two bytes, since 9 pixels need (9 + 7) / 8 = 2.
  std::vector<uint8_t*> bitRows(3, bitRow);
  ASSERT_EQ(VQ_SetImage(bitRows.data(), 9, 3, 0, x), VQ_OK);
  EXPECT_EQ(x->imageType, 0);
  EXPECT_EQ(x->bitRows, bitRows.data());
  EXPECT_EQ(x->grayRows, nullptr);
  VQ_FreeImage(x);  // a 1-bit page stays: the rows are the caller's
  EXPECT_EQ(x->bitRows, bitRows.data());
  // A gray page after a 1-bit page, and a 1-bit page after it again, leave the caller's rows
  // alone (ASan would see a wrong release).
  ASSERT_EQ(VQ_SetImage(gray.rows.data(), 13, 4, 1, x), VQ_OK);
  ASSERT_EQ(VQ_SetImage(bitRows.data(), 9, 3, 0, x), VQ_OK);
  EXPECT_EQ(bitRow[0], 0xFF);
}

TEST(EngineContext, ColourRowsTurnGrayInPlaceFromTheMiddleBytes) {
  Engine e;
  const int w = 5;
  GrayPage colour(w, 2, 0, 3);
  // Byte i of row y holds 10 * y + i, so each gray value tells which source byte it came from. The
  // middle byte of pixel x is 3 * x + 1: pixel 4 of row 1 must read 10 + 13 = 23.
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 3 * w; ++i) colour.data[y][i] = static_cast<uint8_t>(10 * y + i);
  for (uint32_t type : {2u, 3u}) {
    // The conversion overwrites its input, so each type starts from a fresh copy, whose rows must
    // first be pointed at its own data.
    GrayPage page = colour;
    for (size_t y = 0; y < page.data.size(); ++y) page.rows[y] = page.data[y].data();
    ASSERT_EQ(VQ_SetImage(page.rows.data(), w, 2, type, e.ctx()), VQ_OK);
    EXPECT_EQ(e.ctx()->imageType, type);
    EXPECT_EQ(e.ctx()->grayRows, page.rows.data());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(page.data[y][x], 10 * y + 3 * x + 1) << x;
  }
}

TEST(EngineContext, RefusedPagesLeaveNoPageSet) {
  Engine e;
  GrayPage page(10, 10);
  // Type 0x101 has the low byte of a valid type, so it is refused only if the full 32 bits are
  // compared. 65536 is one more than the largest accepted side.
  struct Case {
    uint8_t** rows;
    uint32_t width, height, type;
  } cases[] = {
      {page.rows.data(), 10, 10, 4},     {page.rows.data(), 10, 10, 0x101},
      {page.rows.data(), 0, 10, 1},      {page.rows.data(), 10, 0, 0},
      {page.rows.data(), 65536, 10, 1},  {page.rows.data(), 10, 70000, 1},
      {nullptr, 10, 10, 1},
  };
  int32_t chars = 10;
  CharResult out[10];
  RegionRecord region{0, 0, 10, 10, 0, 0, 256, 0};
  LayoutRegion layout[2];
  for (const Case& c : cases) {
    // A good page is set before each refused one. The null rows afterwards thus show that a
    // refusal also drops the page that was there.
    ASSERT_EQ(VQ_SetImage(page.rows.data(), 10, 10, 1, e.ctx()), VQ_OK);
    SCOPED_TRACE(c.width * 1000 + c.type);
    EXPECT_EQ(VQ_SetImage(c.rows, c.width, c.height, c.type, e.ctx()), VQ_ERR_IMAGE);
    EXPECT_EQ(e.ctx()->bitRows, nullptr);
    EXPECT_EQ(e.ctx()->grayRows, nullptr);
    EXPECT_EQ(VQ_RecogRegions(&region, 1, out, &chars, e.ctx()), VQ_ERR_NO_PAGE);
    int32_t n = 5;
    EXPECT_EQ(VQ_Layout(2, &n, layout, e.ctx()), VQ_ERR_NO_PAGE);
    EXPECT_EQ(n, 5);
  }
  // The largest page side is accepted.
  uint8_t row[8192] = {};
  std::vector<uint8_t*> rows(2, row);
  EXPECT_EQ(VQ_SetImage(rows.data(), 65535, 2, 0, e.ctx()), VQ_OK);
  EXPECT_EQ(e.ctx()->width, 65535);
}

TEST(EngineContext, FreeImageEndsAGrayPage) {
  Engine e;
  GrayPage page(20, 20);
  ASSERT_EQ(VQ_SetImage(page.rows.data(), 20, 20, 1, e.ctx()), VQ_OK);
  VQ_FreeImage(e.ctx());
  EXPECT_EQ(e.ctx()->bitRows, nullptr);
  CharResult out[4];
  int32_t n = 4;
  RegionRecord region{0, 0, 20, 20, 0, 0, 256, 0};
  EXPECT_EQ(VQ_RecogOneRegion(&region, out, &n, e.ctx()), VQ_ERR_NO_PAGE);
  VQ_FreeImage(e.ctx());  // twice is harmless
}

// In a child: a 60000 x 60000 gray page whose 450 MB of page bits can't be had.
[[noreturn]] void SetHugePageUnderAMemoryLimit() {
  Engine e;
  static uint8_t row[60000] = {};
  // One shared row stands in for all 60000, so the gray input needs 60000 bytes and not 3.6 GB,
  // and the page bits are the only large request.
  std::vector<uint8_t*> rows(60000, row);
  // Room for what is mapped already plus a little.
  unsigned long pages = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%lu", &pages) != 1) pages = 0;
    fclose(f);
  }
  rlimit limit{};
  // statm counts pages, taken here as 4096 bytes each. The 64 MiB on top lets small allocations
  // succeed while the 60000 * 7500 bytes of page bits can't.
  limit.rlim_cur = limit.rlim_max = pages * 4096 + (64ul << 20);
  setrlimit(RLIMIT_AS, &limit);
  int32_t r = VQ_SetImage(rows.data(), 60000, 60000, 1, e.ctx());
  bool noPage = e.ctx()->bitRows == nullptr && e.ctx()->grayRows == nullptr;
  // std::exit doesn't destroy local objects, so VQOCRTerm isn't run here. The exit code carries
  // both findings to the parent: the result code and the absence of a page.
  std::exit(r == VQ_ERR_MEMORY && noPage ? 0 : 1);
}

TEST(EngineContext, OutOfMemoryForThePageBufferLeavesNoPage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit and the address sanitizer don't mix";
#endif
  // The limit is set in the child process, so the tests that follow keep their full address space.
  EXPECT_EXIT(SetHugePageUnderAMemoryLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(EngineContext, ProgressCallbackIsStoredAndCleared) {
  Engine e;
  // The unary plus turns the lambda into a plain function pointer, which can then be compared with
  // the stored one.
  auto cb = +[](int32_t, int32_t, uint32_t) -> int32_t { return 0; };
  EXPECT_EQ(VQ_CallBackAddress(cb, 42, e.ctx()), VQ_OK);
  EXPECT_EQ(e.ctx()->progress, cb);
  EXPECT_EQ(e.ctx()->userValue, 42u);
  EXPECT_EQ(VQ_CallBackAddress(nullptr, 0, e.ctx()), VQ_OK);
  EXPECT_EQ(e.ctx()->progress, nullptr);
}

TEST(EngineContext, ClassifyOneRegionOnlyChecksThreeWordsAndThePool) {
  uint8_t block[200] = {};
  // Copies the bytes because the array promises no alignment for 16-bit access.
  auto put = [&](int offset, uint16_t v) { std::memcpy(block + offset, &v, 2); };
  put(164, 1), put(168, 2), put(170, 3);
  Engine small;
  // The three words are already valid here, so the 0 comes from the absent pool alone.
  EXPECT_EQ(VQ_ClassifyOneRegion(0, 0, 0, block, small.ctx()), 0);  // no pool
  Buffer big(kContextPoolThreshold);
  ASSERT_EQ(VQOCRInit(1, 0, 0, big.Context(), big.size), VQ_OK);
  EXPECT_EQ(VQ_ClassifyOneRegion(0, 0, 0, block, big.Context()), 1);
  // Now the pool is there and one word is zero, which is enough for a 0.
  put(168, 0);
  EXPECT_EQ(VQ_ClassifyOneRegion(0, 0, 0, block, big.Context()), 0);
  VQOCRTerm(big.Context());
}

TEST(EngineContext, TermEndsTheOpenRecogniser) {
  // Declared before the engine and so destroyed after it: the engine's destructor calls VQOCRTerm
  // while the script still exists.
  scripted::Scope scope;
  Engine e;
  GrayPage page(40, 20, 255);
  ASSERT_EQ(VQ_SetImage(page.rows.data(), 40, 20, 1, e.ctx()), VQ_OK);
  RegionRecord region{0, 0, 40, 20, 0, 0, 256, 0};
  CharResult out[4];
  int32_t n = 4;
  ASSERT_EQ(VQ_RecogOneRegion(&region, out, &n, e.ctx()), VQ_OK);
  // The Engine destructor calls VQOCRTerm again, so a second call must find nothing left to end.
  // The fields can still be read below because the memory belongs to the Buffer.
  VQOCRTerm(e.ctx());
  EXPECT_EQ(scope.script().calls.back(), "eu end 256");
  EXPECT_EQ(e.ctx()->options.language, -1);
  EXPECT_EQ(e.ctx()->bitRows, nullptr);
}
