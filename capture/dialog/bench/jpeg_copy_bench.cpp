// The JPEG copy of a 1280 x 800 still (ConvertBmpToJpeg) beside `cjpeg -quality 75` on the
// same BMP file, both file to file; cjpeg's time includes starting the program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "capcore/option_files.h"
#include "imagecodec/codec.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The process id keeps parallel runs apart, yet stays the same within a run, so both benchmarks
// share one folder.
fs::path Work() {
  const char* dir = std::getenv("CARD_BENCH_DIR");
  return fs::path(dir ? dir : "/tmp") / ("jpeg_bench_" + std::to_string(getpid()));
}

// A card-like still: a light paper gradient, dark bands of "type" and a coloured logo.
fs::path StillFile() {
  const fs::path dir = Work();
  fs::create_directories(dir);
  const fs::path file = dir / "cardjpg1.bmp";
  // The first caller draws the still; later calls reuse it, so both encoders read the same bytes.
  if (fs::exists(file)) return file;
  imagecodec::Raster image;
  image.Create(1280, 800, 24, 96);
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1280; ++x) {
      uint8_t* p = image.Row(y) + 3 * x;
      // Ranges from 225 to 247, so the cast to a byte loses nothing.
      const uint8_t paper = static_cast<uint8_t>(225 + (x + y) % 23);
      p[0] = p[1] = p[2] = paper;
      // Bands are 36 rows high, every other one dark: the first covers rows 216 to 251, the next
      // 288 to 323. The last term leaves gaps within a band.
      if (y > 200 && (y / 36) % 2 == 0 && x > 120 && x < 1100 && (x / 9 + y / 5) % 3 != 0) p[0] = p[1] = p[2] = 40;
      if (x < 160 && y < 160) {
        p[0] = 180;
        p[1] = 90;
        p[2] = 20;
      }
    }
  imagecodec::EncodeOptions options;
  options.format = imagecodec::Format::Bmp;
  imagecodec::SaveFile(image, file.string(), options);
  return file;
}

void BM_ConvertBmpToJpeg(benchmark::State& state) {
  const fs::path still = StillFile();
  const fs::path jpeg = Work() / "cardjpg1.jpg";
  for (auto _ : state)
    if (!capture::ConvertBmpToJpeg(still.wstring(), jpeg.wstring())) state.SkipWithError("convert");
  // The size of the last output, to be read beside the time: a faster copy may also be a larger
  // one.
  state.counters["bytes"] = static_cast<double>(fs::file_size(jpeg));
}
BENCHMARK(BM_ConvertBmpToJpeg)->Unit(benchmark::kMillisecond);

void BM_Cjpeg75(benchmark::State& state) {
  const fs::path still = StillFile();
  const std::string out = (Work() / "cjpeg.jpg").string();
  const std::string in = still.string();
  for (auto _ : state) {
    // The const_casts only fit the char* array that posix_spawn takes; the list must end in a null
    // pointer.
    char* argv[] = {const_cast<char*>("cjpeg"), const_cast<char*>("-quality"), const_cast<char*>("75"),
                    const_cast<char*>("-outfile"), const_cast<char*>(out.c_str()), const_cast<char*>(in.c_str()),
                    nullptr};
    pid_t pid = 0;
    // Takes a full path without searching PATH, and returns the error number itself, so non-zero
    // means no child to wait for.
    if (posix_spawn(&pid, "/usr/bin/cjpeg", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cjpeg");
      break;
    }
    int status = 0;
    // Waiting inside the loop puts the whole encoding into the measured time and leaves no ended
    // child behind.
    waitpid(pid, &status, 0);
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_Cjpeg75)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
