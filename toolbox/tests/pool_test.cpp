// Memory pool and debug facility. Built once against each toolbox build.
#include <gtest/gtest.h>
#include <zq/zqtoolbox.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "pool_check.h"
#include "temp_program_folder.h"

namespace {

constexpr uint32_t kPoolSize = 64 * 1024;

// The buffer is made of 64-bit words so that its start is 8-byte aligned, and bytes / 8 + 1 rounds
// up: 65536 bytes give 8193 words. Members are initialised in declaration order, but handle is set
// in the constructor body, when buf and size are ready.
struct Pool {
  explicit Pool(uint32_t bytes = kPoolSize) : buf(bytes / 8 + 1), size(bytes) {
    handle = ZQMemInit(size, buf.data());
  }
  // The destructor body runs before buf is destroyed, so the chunk header inside the buffer can
  // still be read while added chunks are released.
  ~Pool() { FreeGlobalMemery(handle); }
  _zq_mem_chunk* first() const { return static_cast<_zq_mem_chunk*>(handle); }
  std::vector<uint64_t> buf;
  uint32_t size;
  void* handle;
};

// Follows the next links from the first chunk. A pool that has not grown counts 1, and a null pool
// counts 0.
uint32_t ChunkCount(void* pool) {
  uint32_t n = 0;
  for (auto* c = static_cast<_zq_mem_chunk*>(pool); c; c = c->next) ++n;
  return n;
}

TEST(Pool, InitFormatsOneFreeBlock) {
  EXPECT_EQ(ZQMemInit(4096, nullptr), nullptr);
  uint64_t tiny[4];
  EXPECT_EQ(ZQMemInit(sizeof tiny, tiny), nullptr);  // cannot hold both headers

  Pool p;
  // The handle is the address of the caller's buffer, with the chunk header at its start. The cast
  // in Pool::first() relies on this.
  ASSERT_EQ(p.handle, p.buf.data());
  const _zq_mem_chunk* c = p.first();
  EXPECT_EQ(c->size, kPoolSize);
  // Only the chunk header is subtracted, so the free byte count includes the header of the free
  // block itself.
  EXPECT_EQ(c->freeBytes, kPoolSize - ZQ_MEM_CHUNK_HEADER);
  EXPECT_EQ(c->largestSize, c->freeBytes);
  EXPECT_EQ(c->freeCount, 1u);
  EXPECT_EQ(c->usedCount, 0u);
  EXPECT_EQ(c->next, nullptr);
  ASSERT_NE(c->freeList, nullptr);
  EXPECT_EQ(c->freeList->magic, ZQ_MEM_FREE_MAGIC);
  EXPECT_TRUE(PoolIsConsistent(p.handle));
}

TEST(Pool, AllocSizesAndZeroFill) {
  Pool p;
  EXPECT_EQ(ZQMemAlloc(0, p.handle), nullptr);
  EXPECT_EQ(ZQMemAlloc(0, nullptr), nullptr);

  auto* a = static_cast<uint8_t*>(ZQMemAlloc(5, p.handle));
  ASSERT_NE(a, nullptr);
  // The block header lies directly before the address handed out, so stepping back by
  // ZQ_MEM_BLOCK_HEADER reaches its magic and size.
  auto* block = reinterpret_cast<_zq_mem_block*>(a - ZQ_MEM_BLOCK_HEADER);
  EXPECT_EQ(block->magic, ZQ_MEM_USED_MAGIC);
  // The stored size includes the header. A request of 5 bytes is rounded up to 8, which also keeps
  // the 8-byte memset below inside the block.
  EXPECT_EQ(block->size - ZQ_MEM_BLOCK_HEADER, 8u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % ZQ_MEM_ALIGN, 0u);

  // A released area that is handed out again comes back zeroed.
  std::memset(a, 0xff, 8);
  ZQMemFree(a, p.handle);
  auto* b = static_cast<uint8_t*>(ZQMemAlloc(8, p.handle));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(std::all_of(b, b + 8, [](uint8_t v) { return v == 0; }));

  // The C heap path gives zeroed memory too.
  auto* h = static_cast<uint8_t*>(ZQMemAlloc(64, nullptr));
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(std::all_of(h, h + 64, [](uint8_t v) { return v == 0; }));
  ZQMemFree(h, nullptr);
  ZQMemFree(nullptr, p.handle);
  EXPECT_TRUE(PoolIsConsistent(p.handle));
}

TEST(Pool, GrowsByChunksOfAtLeastTheStep) {
  struct Case {
    uint32_t request;
    uint32_t chunk;
  };
  const uint32_t big = 400000;
  // A 65536-byte request cannot fit in a 65536-byte pool that also holds headers, so a chunk is
  // added, and the step sets its size. The larger requests get a chunk of exactly payload plus
  // both headers; 400003 is first rounded up to 400008, hence big + 8.
  const Case cases[] = {
      {kPoolSize, ZQ_MEM_CHUNK_STEP},
      {big, big + ZQ_MEM_CHUNK_HEADER + ZQ_MEM_BLOCK_HEADER},
      {big + 3, big + 8 + ZQ_MEM_CHUNK_HEADER + ZQ_MEM_BLOCK_HEADER},
  };
  for (const Case& c : cases) {
    Pool p;
    void* a = ZQMemAlloc(c.request, p.handle);
    ASSERT_NE(a, nullptr) << c.request;
    ASSERT_EQ(ChunkCount(p.handle), 2u);
    EXPECT_EQ(p.first()->next->size, c.chunk) << c.request;
    ZQMemFree(a, p.handle);
    // Emptied chunks stay in the chain until FreeGlobalMemery.
    EXPECT_EQ(ChunkCount(p.handle), 2u);
    EXPECT_TRUE(PoolIsConsistent(p.handle));
  }
}

TEST(Pool, ReleasingEverythingInAnyOrderLeavesOneFreeBlock) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    Pool p;
    std::vector<void*> blocks;
    // Sizes run from 1 to 300, so 60 blocks need at most 60 * 304 = 18240 payload bytes. That
    // leaves ample room in the first chunk, the only one examined below.
    for (int i = 0; i < 60; ++i) blocks.push_back(ZQMemAlloc(1 + rng() % 300, p.handle));
    std::shuffle(blocks.begin(), blocks.end(), rng);
    for (void* b : blocks) {
      ZQMemFree(b, p.handle);
      // Checking after each release ties a bad merge to the release that caused it, instead of to
      // the final state.
      ASSERT_TRUE(PoolIsConsistent(p.handle));
    }
    const _zq_mem_chunk* c = p.first();
    EXPECT_EQ(c->freeCount, 1u);
    EXPECT_EQ(c->usedCount, 0u);
    // One block that starts right after the chunk header and spans the rest of the chunk shows
    // that neighbours were merged on both sides, whatever the release order.
    EXPECT_EQ(c->freeList->size, kPoolSize - ZQ_MEM_CHUNK_HEADER);
    EXPECT_EQ(reinterpret_cast<char*>(c->freeList),
              reinterpret_cast<const char*>(c) + ZQ_MEM_CHUNK_HEADER);
  }
}

TEST(Pool, ForeignAndRepeatedReleasesAreIgnored) {
  Pool p;
  Pool other;
  auto* a = static_cast<char*>(ZQMemAlloc(100, p.handle));
  void* b = ZQMemAlloc(100, p.handle);
  void* heap = std::malloc(100);
  void* foreign = ZQMemAlloc(100, other.handle);
  ASSERT_TRUE(a && b && heap && foreign);
  // The snapshot is taken after the allocations, so the comparison below detects a single changed
  // byte, in headers and free list as well as in contents.
  std::vector<char> before(reinterpret_cast<char*>(p.buf.data()),
                           reinterpret_cast<char*>(p.buf.data()) + kPoolSize);

  ZQMemFree(heap, p.handle);
  ZQMemFree(foreign, p.handle);
  ZQMemFree(a + 8, p.handle);  // middle of a block
  ZQMemFree(a + 3, p.handle);  // unaligned
  EXPECT_EQ(0, std::memcmp(before.data(), p.buf.data(), kPoolSize));

  ZQMemFree(a, p.handle);
  // The counters are read after the valid release. The second release of the same address must
  // leave them as they are, not count the block as free twice.
  const uint32_t freeCount = p.first()->freeCount;
  const uint32_t freeBytes = p.first()->freeBytes;
  ZQMemFree(a, p.handle);  // second release
  EXPECT_EQ(p.first()->freeCount, freeCount);
  EXPECT_EQ(p.first()->freeBytes, freeBytes);
  EXPECT_TRUE(PoolIsConsistent(p.handle));
  std::free(heap);
  ZQMemFree(b, p.handle);
  ZQMemFree(foreign, other.handle);
}

TEST(Pool, FreeGlobalMemeryKeepsTheFirstChunk) {
  Pool p;
  void* keep = ZQMemAlloc(100, p.handle);
  std::vector<char> before(reinterpret_cast<char*>(p.buf.data()),
                           reinterpret_cast<char*>(p.buf.data()) + kPoolSize);
  FreeGlobalMemery(p.handle);  // never grew: nothing changes
  EXPECT_EQ(0, std::memcmp(before.data(), p.buf.data(), kPoolSize));

  // 200000 bytes exceed the whole first chunk, so these blocks must lie in added ones. Several may
  // share a chunk, which is why the next check only asks for more than one.
  for (int i = 0; i < 4; ++i) ASSERT_NE(ZQMemAlloc(200000, p.handle), nullptr);
  EXPECT_GT(ChunkCount(p.handle), 1u);
  FreeGlobalMemery(p.handle);
  EXPECT_EQ(ChunkCount(p.handle), 1u);
  EXPECT_EQ(p.first()->usedCount, 1u);  // the block in the first chunk stays allocated
  EXPECT_TRUE(PoolIsConsistent(p.handle));
  // The pool must stay usable after its added chunks are gone: 1000 bytes fit in the first chunk,
  // while 500000 make it grow again, giving two chunks.
  ASSERT_NE(ZQMemAlloc(1000, p.handle), nullptr);
  ASSERT_NE(ZQMemAlloc(500000, p.handle), nullptr);
  EXPECT_EQ(ChunkCount(p.handle), 2u);
  ZQMemFree(keep, p.handle);
  EXPECT_TRUE(PoolIsConsistent(p.handle));
}

TEST(Pool, PlacementPolicyOfThisBuild) {
  Pool p;
  auto* base = reinterpret_cast<char*>(p.buf.data());
  auto* a = static_cast<char*>(ZQMemAlloc(16, p.handle));
#ifdef ZQ_TEST_DEBUG_BUILD
  // Debug build: blocks are cut from the end of the free block.
  EXPECT_EQ(a, base + kPoolSize - 16);
#else
  // Release build: best fit, cut from the start of the free block.
  EXPECT_EQ(a, base + ZQ_MEM_CHUNK_HEADER + ZQ_MEM_BLOCK_HEADER);
  // The two 16-byte fences keep the 1000-byte and 64-byte holes from merging with each other or
  // with the free space behind them, so the allocator has a real choice of hole.
  void* big = ZQMemAlloc(1000, p.handle);
  void* fence1 = ZQMemAlloc(16, p.handle);
  void* gap = ZQMemAlloc(64, p.handle);
  void* fence2 = ZQMemAlloc(16, p.handle);
  ASSERT_TRUE(big && fence1 && gap && fence2);
  ZQMemFree(big, p.handle);
  ZQMemFree(gap, p.handle);
  // The small hole left by `gap` fits best: it is reused for a 64-byte request.
  EXPECT_EQ(ZQMemAlloc(64, p.handle), gap);
#endif
  EXPECT_TRUE(PoolIsConsistent(p.handle));
}

TEST(Pool, AllocFreeFuzzKeepsContentsAndInvariants) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 6; ++round) {
    // Pool sizes vary from 32768 to 33272 bytes in steps of 8, so chunk ends fall at different
    // offsets.
    Pool p(32 * 1024 + 8 * (rng() % 64));
    // Maps each live address to its requested size and the byte value it was filled with.
    std::map<uint8_t*, std::pair<uint32_t, uint8_t>> live;
    for (int step = 0; step < 3000; ++step) {
      const bool alloc = live.empty() || rng() % 100 < 55;
      if (alloc) {
        // About one request in eight may be as large as 40000 bytes, more than the pool itself
        // holds, so growth is exercised beside small blocks.
        const uint32_t size = rng() % 8 == 0 ? 1 + rng() % 40000 : 1 + rng() % 200;
        auto* m = static_cast<uint8_t*>(ZQMemAlloc(size, p.handle));
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(std::all_of(m, m + size, [](uint8_t v) { return v == 0; }));
        // Tags run from 1 to 255. Zero is left out because a leftover tag must be distinguishable
        // from the zero fill checked on allocation.
        const uint8_t tag = static_cast<uint8_t>(1 + rng() % 255);
        std::memset(m, tag, size);
        live[m] = {size, tag};
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        const auto [size, tag] = it->second;
        // If two blocks overlapped, or a header were written into live data, some byte would
        // differ from its tag. The tag is copied into t because capturing a structured binding by
        // name is not allowed before C++20.
        ASSERT_TRUE(
            std::all_of(it->first, it->first + size, [t = tag](uint8_t v) { return v == t; }));
        ZQMemFree(it->first, p.handle);
        live.erase(it);
      }
      if (step % 50 == 0) {
        ASSERT_TRUE(PoolIsConsistent(p.handle)) << "step " << step;
      }
    }
    for (auto& [m, st] : live) ZQMemFree(m, p.handle);
    ASSERT_TRUE(PoolIsConsistent(p.handle));
    for (auto* c = p.first(); c; c = c->next) EXPECT_EQ(c->usedCount, 0u);
  }
}

// ---------------------------------------------------------------- debug facility

class DebugOutput : public ::testing::Test {
 protected:
  void SetUp() override { setenv(ZQ_DEBUG_DIR_ENV, dir.Path().c_str(), 1); }
  // The environment variable and switch 51 are process-wide, so both are put back here; otherwise
  // they would carry over into later tests.
  void TearDown() override {
    unsetenv(ZQ_DEBUG_DIR_ENV);
    ZQDebugSet(51, 0);
  }
  // If the log file does not exist, nothing is read and the result is an empty string.
  std::string Log() const {
    std::ifstream in(dir / "ZQDEBUG.LOG");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempProgramFolder dir;
};

TEST_F(DebugOutput, Switches) {
  EXPECT_EQ(ZQDebugGet(150), 0);
  // Valid switches end at 149. Writing number 200 is ignored, and reading it or 150 gives 0.
  ZQDebugSet(200, 1);
  EXPECT_EQ(ZQDebugGet(200), 0);
  ZQDebugSet(149, 7);
  EXPECT_EQ(ZQDebugGet(149), 7);
  // TearDown resets only switch 51, so this one is cleared by hand.
  ZQDebugSet(149, 0);
}

TEST_F(DebugOutput, FileNames) {
  ZQDebugFileNameSet(nullptr);
  const std::string folder = dir.Path().string() + "/";
  // A null name selects the default base in the debug folder, the number is padded to three
  // digits, and a null extension becomes TIF.
  EXPECT_EQ(std::string(ZQDebugFileNameChange(7, nullptr)), folder + "ZQDEBUG_007.TIF");
  EXPECT_EQ(std::string(ZQDebugFileNameChange(-1, "bmp")), folder + "ZQDEBUG.bmp");
  ZQDebugFileNameSet("/tmp/x.y/page");
  // The dot in the folder name x.y is not taken for an extension, and ".log" does not get a second
  // dot.
  EXPECT_EQ(std::string(ZQDebugFileNameChange(12, ".log")), "/tmp/x.y/page_012.log");
  const std::string longName(400, 'a');
  ZQDebugFileNameSet(longName.c_str());
  // The result is cut to 259 characters.
  EXPECT_EQ(std::strlen(ZQDebugFileNameChange(-1, nullptr)), 259u);
}

TEST_F(DebugOutput, LogLinesAndTextBuffer) {
  ZQDebugInfoOutput("first");
  char* text = ZQDebugInfoArrayGet();
  std::strcpy(text, "second");
  // Null means that the text in the shared buffer is written, so "second" becomes the second log
  // line.
  ZQDebugInfoOutput(nullptr);
  EXPECT_EQ(text[0], 0);  // the buffer is cleared after it was written
  ZQDebugSet(51, 1);
  ZQDebugInfoOutput("suppressed");
  EXPECT_EQ(Log(), "first\nsecond\n");

  std::strcpy(ZQDebugInfoArrayGet(), "stale");
  // Asking for the buffer also empties it, so callers must fetch it before filling it.
  EXPECT_EQ(ZQDebugInfoArrayGet()[0], 0);

  unsetenv(ZQ_DEBUG_DIR_ENV);  // no debug folder: nothing is written anywhere
  // Switch 51 is turned off again so that the absent folder alone accounts for the dropped line.
  ZQDebugSet(51, 0);
  ZQDebugInfoOutput("dropped");
  EXPECT_EQ(Log(), "first\nsecond\n");
}

}  // namespace
