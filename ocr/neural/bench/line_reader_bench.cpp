// The neural line reader's costs on one core: loading the graph (with its first run), one line
// read at several input widths (a blank-padded line of Han-sized ink blocks), and lines whose
// widths change from one to the next, as on a card (the graph adjusts to each new width).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "neuralocr/buckets.h"
#include "neuralocr/line_reader.h"

namespace {

void BM_LoadModels(benchmark::State& state) {
  for (auto _ : state) {
    neuralocr::LineReader reader(NEURAL_MODEL_DIR);
    benchmark::DoNotOptimize(&reader);
  }
}
BENCHMARK(BM_LoadModels)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 40-row line of `width` columns holding 30 x 30 blocks 10 columns apart.
std::vector<unsigned char> Blocks(int width) {
  std::vector<unsigned char> pixels(size_t(40) * size_t(width), 255);
  for (int y = 5; y < 35; ++y)
    for (int x = 5; x + 30 < width; x += 40)
      for (int i = 0; i < 30; ++i) pixels[size_t(y) * size_t(width) + size_t(x + i)] = (i % 6 < 2) ? 0 : 255;
  return pixels;
}

void BM_ReadLine(benchmark::State& state) {
  static std::unique_ptr<neuralocr::LineReader> reader =
      std::make_unique<neuralocr::LineReader>(NEURAL_MODEL_DIR);
  // A line of 40 rows scaled to 48 fills the input width.
  const int width = int(state.range(0)) * 40 / neuralocr::kInputHeight;
  const std::vector<unsigned char> pixels = Blocks(width);
  for (auto _ : state) benchmark::DoNotOptimize(reader->Read({width, 40, width, pixels.data()}));
}
BENCHMARK(BM_ReadLine)->Arg(320)->Arg(480)->Arg(640)->Arg(960)->Unit(benchmark::kMillisecond);

// Two lines a round, 360 and 520 input columns wide.
void BM_ReadLinesOfChangingWidth(benchmark::State& state) {
  static std::unique_ptr<neuralocr::LineReader> reader =
      std::make_unique<neuralocr::LineReader>(NEURAL_MODEL_DIR);
  const int narrow = 360 * 40 / neuralocr::kInputHeight, wide = 520 * 40 / neuralocr::kInputHeight;
  const std::vector<unsigned char> a = Blocks(narrow), b = Blocks(wide);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader->Read({narrow, 40, narrow, a.data()}));
    benchmark::DoNotOptimize(reader->Read({wide, 40, wide, b.data()}));
  }
}
BENCHMARK(BM_ReadLinesOfChangingWidth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
