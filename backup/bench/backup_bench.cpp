// Upload of 200 cards with two 200 KB images each to the loopback test service, beside a Python
// http.client loop that posts the same calls on one kept-alive connection in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/process.h"
#include "service_fixture.h"

namespace {

// BACKUP_BENCH_CARDS overrides the number of cards (for a quick look).
const int kCards = std::getenv("BACKUP_BENCH_CARDS") ? std::atoi(std::getenv("BACKUP_BENCH_CARDS"))
                                                     : 200;
constexpr size_t kImageBytes = 200 * 1024;

// Returns the number the script prints as its time, or -1 when the pipe can't be opened or no
// number can be read from it.
double PythonLoopSeconds(const TestService& service, int port) {
  const std::string command = "/usr/bin/python3 " + std::string(BACKUP_CLIENT_LOOP) + " " +
                              std::to_string(port) + " " + std::to_string(kCards) + " " +
                              std::to_string(kImageBytes);
  (void)service;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  pclose(pipe);
  return seconds;
}

void BM_UploadCards(benchmark::State& state) {
  double python = 0;
  for (auto _ : state) {
    // Making the images and cards is kept out of the measured time.
    state.PauseTiming();
    auto w = std::make_unique<BackupWorld>();
    for (int id = 1; id <= kCards; ++id) {
      const std::string front = "f" + std::to_string(id) + ".jpg";
      const std::string back = "b" + std::to_string(id) + ".jpg";
      // The seed differs between neighbouring cards: card 1 uses 1 and 2, card 2 uses 2 and 3. The
      // cast wraps from card 256 on.
      w->WriteImage(front, PlainImage(kImageBytes, uint8_t(id)));
      w->WriteImage(back, PlainImage(kImageBytes, uint8_t(id + 1)));
      w->AddCard(id, front, back, 0, 0, {1});
      w->AddField(id, 0, 1, "Card " + std::to_string(id), -1);
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (w->RunUpload(std::chrono::seconds(600)) != 1) state.SkipWithError("upload did not end");
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    const std::wstring url = w->service->BackupUrl();
    const int port = std::stoi(url.substr(17, url.find(L'/', 17) - 17));
    python = PythonLoopSeconds(*w->service, port);
    state.counters["library_s"] = ours;
    state.counters["python_loop_s"] = python;
    // Below 1 the library was faster than the loop; 0 stands for a loop that gave no time.
    state.counters["ratio"] = python > 0 ? ours / python : 0;
    w.reset();
    state.ResumeTiming();
  }
}
// Real time is used because the upload's work runs on the job's own thread, which the CPU time of
// this one would miss.
BENCHMARK(BM_UploadCards)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
