// Time of one line read through the wrapper once the engine has started.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "rendered_page.h"
#include "secondpass/secondpass.h"

static void BM_ReadOneLine(benchmark::State& state) {
  // The final 0 keeps a value already set in the environment.
  setenv("CARD_SOURCE_DIR", CARD_SOURCE_DIR_DEFAULT, 0);
  auto path = std::filesystem::temp_directory_path() /
              ("secondpass_bench_" + std::to_string(getpid()) + ".pbm");
  RenderedPage page = RenderPage(path, 640, 80, {"40,20,28,Tel: +1 555 0199 ext. 42"});
  std::filesystem::remove(path);
  // Started outside the timed loop, so start-up does not count towards the result. A failed start
  // returns without the balancing ScansoftSDKEnd.
  if (ScansoftSDKStart() != 0) {
    state.SkipWithError("engine not started");
    return;
  }
  char out[100];
  LetterRect rects[100];
  uint8_t bytes[100];
  for (auto _ : state) {
    // The rectangle lies within the 640 by 80 page and leaves a margin around the text drawn at
    // 40,20.
    int32_t n = ScanSoftRecogOneRegionEx(0, page.Rows(), page.width, page.height, 30, 10, 600, 70,
                                         0, out, 100, rects, bytes);
    benchmark::DoNotOptimize(n);
  }
  ScansoftSDKEnd();
}
BENCHMARK(BM_ReadOneLine)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
