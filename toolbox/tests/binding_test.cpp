// Two consumer libraries in one process, one linked against each toolbox build: each must reach
// the build it linked, and both must work on one shared pool.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zq/zqtoolbox.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "pool_check.h"

#define DECLARE_PROBE(P)                          \
  extern "C" void* P##Alloc(uint32_t, void*);     \
  extern "C" void P##Free(void*, void*);          \
  extern "C" void* P##Init(uint32_t, void*);      \
  extern "C" void P##SetSwitch(uint8_t, uint8_t); \
  extern "C" uint8_t P##GetSwitch(uint8_t);       \
  extern "C" void* P##AllocAddress();             \
  extern "C" void P##FreeAll(void*);
DECLARE_PROBE(Debug)
DECLARE_PROBE(Release)

namespace {

std::string LibraryOf(void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return "";
  const std::string path = info.dli_fname;
  return path.substr(path.find_last_of('/') + 1);
}

TEST(Binding, EachConsumerReachesItsOwnBuild) {
  EXPECT_EQ(LibraryOf(DebugAllocAddress()), "Glyphbenchd.so");
  EXPECT_EQ(LibraryOf(ReleaseAllocAddress()), "Glyphbench.so");

  // The debug build cuts new blocks from the end of the free block, the release build from
  // its start.
  constexpr uint32_t size = 4096;
  std::vector<uint64_t> a(size / 8), b(size / 8);
  void* pa = DebugInit(size, a.data());
  void* pb = ReleaseInit(size, b.data());
  auto* da = static_cast<char*>(DebugAlloc(16, pa));
  auto* rb = static_cast<char*>(ReleaseAlloc(16, pb));
  EXPECT_EQ(da - reinterpret_cast<char*>(a.data()), long(size - 16));
  EXPECT_EQ(rb - reinterpret_cast<char*>(b.data()),
            long(ZQ_MEM_CHUNK_HEADER + ZQ_MEM_BLOCK_HEADER));

  // Debug switches are each build's own.
  DebugSetSwitch(5, 9);
  EXPECT_EQ(DebugGetSwitch(5), 9);
  EXPECT_EQ(ReleaseGetSwitch(5), 0);
  DebugSetSwitch(5, 0);
}

TEST(Binding, BothBuildsShareOnePool) {
  constexpr uint32_t size = 48 * 1024;
  std::vector<uint64_t> buf(size / 8);
  void* pool = DebugInit(size, buf.data());
  std::mt19937 rng(99);
  std::map<void*, uint32_t> live;
  for (int step = 0; step < 4000; ++step) {
    const bool debugSide = rng() % 2;
    if (live.empty() || rng() % 100 < 55) {
      const uint32_t n = rng() % 10 == 0 ? 1 + rng() % 30000 : 1 + rng() % 256;
      void* p = debugSide ? DebugAlloc(n, pool) : ReleaseAlloc(n, pool);
      ASSERT_NE(p, nullptr);
      live[p] = n;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      if (debugSide)
        DebugFree(it->first, pool);
      else
        ReleaseFree(it->first, pool);
      live.erase(it);
    }
    if (step % 100 == 0) {
      ASSERT_TRUE(PoolIsConsistent(pool)) << "step " << step;
    }
  }
  for (auto& [p, n] : live) ReleaseFree(p, pool);
  EXPECT_TRUE(PoolIsConsistent(pool));
  ReleaseFreeAll(pool);
}

}  // namespace
