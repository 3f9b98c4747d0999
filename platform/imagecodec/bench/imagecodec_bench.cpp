// Codec and pixel-algorithm timings on a 2-megapixel card photo. The photo is the file named
// by CARD_BENCH_PHOTO (run_bench.sh makes one with Pillow), else a synthetic one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "imagecodec/codec.h"
#include "imagecodec/ops.h"

namespace {

// The path is worked out once per run, on first use. The synthetic photo uses a fixed seed, so its
// pixels are the same in each run.
const std::string& PhotoPath() {
  static std::string path = [] {
    if (const char* p = std::getenv("CARD_BENCH_PHOTO")) return std::string(p);
    imagecodec::Raster r;
    // 1632 x 1224 is 1,997,568 pixels, in 24-bit colour.
    r.Create(1632, 1224, 24, 300);
    std::mt19937 gen(1);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        uint8_t* p = r.Row(y) + 3 * x;
        // Blocks of 40 x 25 pixels, with every seventh diagonal dark, give the thresholding real
        // edges to find.
        const int base = ((x / 40 + y / 25) % 7 == 0) ? 40 : 210;
        // The brightest value is 210 + 29 + 7 = 246, so the byte cannot wrap round.
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(base + (x + y * k) % 30 + gen() % 8);
      }
    std::string out = "/tmp/imagecodec_bench_photo.jpg";
    imagecodec::EncodeOptions o;
    o.format = imagecodec::Format::Jpeg;
    o.jpegQuality = 90;
    imagecodec::SaveFile(r, out, o);
    return out;
  }();
  return path;
}

// Holds the encoded file in memory, so that decoding can be timed without disk reads.
const std::vector<uint8_t>& PhotoBytes() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b;
    imagecodec::ReadWholeFile(PhotoPath(), b);
    return b;
  }();
  return bytes;
}

const imagecodec::Raster& Photo() {
  static imagecodec::Raster r = [] {
    imagecodec::Raster d;
    imagecodec::DecodeMemory(PhotoBytes().data(), PhotoBytes().size(), d);
    return d;
  }();
  return r;
}

void BM_DecodeJpeg(benchmark::State& state) {
  const auto& bytes = PhotoBytes();
  for (auto _ : state) {
    imagecodec::Raster r;
    benchmark::DoNotOptimize(imagecodec::DecodeMemory(bytes.data(), bytes.size(), r));
  }
  // The count is for one iteration, about 2.0 for the synthetic photo; the flag scales it by the
  // iterations and divides by the time.
  state.counters["Mpixels/s"] = benchmark::Counter(double(Photo().width) * Photo().height / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_QuarterTurn(benchmark::State& state) {
  imagecodec::Raster src;
  src.CopyFrom(Photo());
  for (auto _ : state) {
    imagecodec::Raster out;
    benchmark::DoNotOptimize(imagecodec::Rotate(src, out, 1, 0.0));
  }
}
BENCHMARK(BM_QuarterTurn)->Unit(benchmark::kMillisecond);

// Times both steps together, including the allocation of the grey and the 1-bit image.
void BM_GreyAndBlockThreshold(benchmark::State& state) {
  for (auto _ : state) {
    imagecodec::Raster grey, bits;
    imagecodec::ConvertToGrey(Photo(), grey, 0);
    bits.Create(grey.width, grey.height, 1, grey.dpiX);
    benchmark::DoNotOptimize(imagecodec::BlockThreshold(grey, bits));
  }
}
BENCHMARK(BM_GreyAndBlockThreshold)->Unit(benchmark::kMillisecond);

// Starts from the path, so reading and decoding the file are part of the time. The synthetic photo
// comes out at 200 x 150.
void BM_Thumbnail200(benchmark::State& state) {
  for (auto _ : state) {
    imagecodec::Raster t;
    benchmark::DoNotOptimize(imagecodec::LoadThumbnail(PhotoPath(), 200, 200, t));
  }
}
BENCHMARK(BM_Thumbnail200)->Unit(benchmark::kMillisecond);

// Encodes into a fresh vector each time, so its growth is timed but no disk write is.
void BM_EncodeJpegQ64(benchmark::State& state) {
  imagecodec::EncodeOptions o;
  o.format = imagecodec::Format::Jpeg;
  o.jpegQuality = 64;
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    benchmark::DoNotOptimize(imagecodec::EncodeMemory(Photo(), o, bytes));
  }
}
BENCHMARK(BM_EncodeJpegQ64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
