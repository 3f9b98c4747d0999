// The still path (crop, stretch, BMP file) and one preview frame scaled to 400 pixels wide, on
// frames of 1280 x 1024 and 1600 x 1200. run_bench.sh times Pillow on the same frames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "graph/preview.h"
#include "graph/still_image.h"

namespace {

// Rows are packed as the header describes, so the byte count comes from sizeImage and matches what
// the still writer checks the frame against.
camera::Frame PatternFrame(int w, int h) {
  camera::Frame f;
  f.header = camera::Bgr24Header(w, h);
  f.pixels.resize(f.header.sizeImage);
  // The shift keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 4096 is
  // 28672 + 1, which wraps to 1.
  for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  return f;
}

// The process id in the name keeps two runs at the same time from writing the same file.
std::string StillPath() {
  const char* dir = std::getenv("CARD_BENCH_DIR");
  return (std::filesystem::path(dir ? dir : "/tmp") / ("bench_still_" + std::to_string(getpid()) + ".bmp")).string();
}

void BM_StillPath(benchmark::State& state) {
  const camera::Frame f = PatternFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string path = StillPath();
  for (auto _ : state) {
    if (!capture::WriteStillBmp(path, f.pixels.data(), f.pixels.size(), f.header)) state.SkipWithError("write");
  }
  // Removed after the loop, so the deletion is not timed; each pass but the first replaces an
  // existing file.
  std::filesystem::remove(path);
}
BENCHMARK(BM_StillPath)->Args({1280, 1024})->Args({1600, 1200})->Unit(benchmark::kMillisecond);

void BM_PreviewFrame(benchmark::State& state) {
  const camera::Frame f = PatternFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // For 1280 x 1024 the aspect is 1.25, which gives a 400 x 320 picture and a 384,000-byte buffer,
  // allocated once outside the timing.
  const capture::PreviewRect r = capture::PreviewPlacement(400, 400, static_cast<float>(f.header.width) / static_cast<float>(f.header.height));
  std::vector<uint8_t> rgb(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3);
  for (auto _ : state) {
    capture::ScaleFrameForPreview(f, r.width, r.height, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_PreviewFrame)->Args({1280, 1024})->Args({1600, 1200})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
