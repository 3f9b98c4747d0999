// Pool allocation against the C heap, component extraction and projection of a page-sized image.
#include <benchmark/benchmark.h>
#include <zq/zqtoolbox.h>

#include <random>
#include <vector>

namespace {

void BM_PoolAllocFree(benchmark::State& state) {
  std::vector<uint64_t> buf((2u << 20) / 8);
  void* pool = state.range(0) ? ZQMemInit(2u << 20, buf.data()) : nullptr;
  std::vector<void*> live(256);
  std::mt19937 rng(1);
  for (auto _ : state) {
    // Sizes run from 8 to 127 bytes, so 256 live blocks need under 40 KB with their headers and
    // the 2 MB pool does not have to add a heap chunk.
    for (auto& p : live) p = ZQMemAlloc(8 + rng() % 120, pool);
    for (auto& p : live) ZQMemFree(p, pool);
  }
  state.SetItemsProcessed(state.iterations() * live.size());
  FreeGlobalMemery(pool);
}
BENCHMARK(BM_PoolAllocFree)->Arg(0)->Arg(1);

_zq_image* Page(void* pool) {
  _zq_image* img = ZQImageGenerateEmpty(2000, 1200, pool, ZQ_IMAGE_BINARY, 300, 300);
  std::mt19937 rng(5);
  // Text-like blobs: short strokes in lines.
  for (int line = 0; line < 30; ++line)
    for (int ch = 0; ch < 120; ++ch) {
      // The last cell starts at x = 20 + 119 * 16 = 1924 and y = 20 + 29 * 38 = 1122, so its
      // strokes stay inside 2000 x 1200.
      const int x = 20 + ch * 16, y = 20 + line * 38;
      for (int k = 0; k < 4; ++k)
        ZQImageStripeSet(img, uint16_t(x + rng() % 8), uint16_t(y + rng() % 20), 6, 1);
      for (int k = 0; k < 20; ++k) ZQImagePixelSet(img, uint16_t(x + 3), uint16_t(y + k), 1);
    }
  return img;
}

void BM_ExtractComponents(benchmark::State& state) {
  std::vector<uint64_t> buf((16u << 20) / 8);
  void* pool = ZQMemInit(16u << 20, buf.data());
  _zq_image* img = Page(pool);
  for (auto _ : state) {
    // Rebuilt each round because ZQCCLineGet writes the reductions it used back into the option.
    _zq_getcc_option o{img, {0, 0, img->width, img->height}, 1, 1, ZQ_CC_BLACK, 0, nullptr};
    _zq_cc_line* line = ZQCCLineGet(&o, pool);
    benchmark::DoNotOptimize(line);
    // Released inside the timed loop so that components do not pile up in the pool; the measured
    // time includes it.
    ZQCCLineFree(line, pool);
  }
  ZQImageFree(img, pool);
  FreeGlobalMemery(pool);
}
BENCHMARK(BM_ExtractComponents)->Unit(benchmark::kMillisecond);

void BM_Projection(benchmark::State& state) {
  _zq_image* img = Page(nullptr);
  // Sized for the longer case: columns need 2000 entries, rows 1200.
  std::vector<uint16_t> profile(2000);
  const _zq_rect all{0, 0, img->width, img->height};
  for (auto _ : state) {
    // The projection adds to the profile, so without clearing, counts would build up across rounds
    // and wrap at 16 bits.
    std::fill(profile.begin(), profile.end(), 0);
    ZQImageProjection(img, &all, uint8_t(state.range(0)), profile.data(), nullptr);
    benchmark::DoNotOptimize(profile.data());
  }
  ZQImageFree(img, nullptr);
}
BENCHMARK(BM_Projection)->Arg(ZQ_PROJ_ROWS)->Arg(ZQ_PROJ_COLUMNS)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
