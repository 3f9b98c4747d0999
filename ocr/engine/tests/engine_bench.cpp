// Costs of the page engine: binarising a card-sized gray page (block method, window means and
// deskew) and reading one card line through the delivered library with Tesseract behind it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine_internal.h"
#include "rendered_page.h"

namespace {

// Renders the card through a temporary file that is removed once the page is loaded. The process
// id in its name keeps parallel runs apart.
RenderedPage Card(const char* extension, const std::vector<std::string>& extra = {}) {
  auto path = std::filesystem::temp_directory_path() /
              ("engine_bench_" + std::to_string(getpid()) + extension);
  RenderedPage page = RenderPage(path, 1000, 600,
                                 {"40,40,40,Northwind Trading Company", "40,140,30,Mary Johnson",
                                  "600,150,24,Sales Director", "40,260,28,Tel: 555 0100",
                                  "40,340,28,Fax: 555 0101", "40,420,28,www.northwind.example.com"},
                                 extra);
  std::filesystem::remove(path);
  return page;
}

// Ties VQOCRInit and VQOCRTerm to one scope. The engine's context lives inside buffer, so the
// object must stay in place while in use.
struct Context {
  Context() { VQOCRInit(1, 0, 0, ctx(), sizeof buffer); }
  ~Context() { VQOCRTerm(ctx()); }
  OcrEngineContext* ctx() { return reinterpret_cast<OcrEngineContext*>(buffer); }
  alignas(16) uint8_t buffer[1000];
};

// The page is turned by 2 degrees so that the deskew has work to do. Straightening changes the
// gray rows in place, so each round starts from a new copy, made while the clock is paused.
void BM_BinariseCardPage(benchmark::State& state) {
  const RenderedPage source = Card(".pgm", {"--rotate", "2"});
  Context c;
  for (auto _ : state) {
    state.PauseTiming();
    RenderedPage page = source;
    // The copied row pointers still refer to source's bytes; without this step the shear would
    // alter source itself.
    for (int y = 0; y < page.height; ++y) page.rows[y] = &page.bytes[size_t(y) * page.stride];
    VQ_SetImage(page.Rows(), page.width, page.height, 1, c.ctx());
    state.ResumeTiming();
    lexcore::BinariseArea({0, 0, 1000, 600, 0, 0, 0, 0}, c.ctx());
    benchmark::DoNotOptimize(c.ctx()->bitRows[300][60]);
  }
}
BENCHMARK(BM_BinariseCardPage)->Unit(benchmark::kMillisecond);

void BM_ReadOneCardLine(benchmark::State& state) {
  RenderedPage page = Card(".pbm");
  Context c;
  VQ_SetImage(page.Rows(), page.width, page.height, 0, c.ctx());
  // Frames the "Tel: 555 0100" line, which is drawn at 40,260.
  RegionRecord line{30, 250, 400, 300, 0, 0, kLanguageEuropean, 0};
  CharResult chars[100];
  int32_t n = 100;
  VQ_RecogOneRegion(&line, chars, &n, c.ctx());  // starts Tesseract once
  for (auto _ : state) {
    // The call replaces n with the count read, so the capacity is set again each round.
    n = 100;
    VQ_RecogOneRegion(&line, chars, &n, c.ctx());
    benchmark::DoNotOptimize(chars[1].code);
  }
}
BENCHMARK(BM_ReadOneCardLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
