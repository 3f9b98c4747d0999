// 1,000 cards planned and rendered to a PDF file (A4, 600 dpi) in each print style. Needs a
// display for the toolkit (xvfb-run).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include <wx/app.h>
#include <wx/init.h>

#include "print/printout.h"

namespace {

// The running number makes names, companies, phones, mail and street addresses differ from card to
// card, while title and post code repeat.
std::vector<CCardRecord> Cards(int count) {
  std::vector<CCardRecord> cards;
  for (int i = 1; i <= count; ++i) {
    CCardRecord card;
    auto add = [&card](int category, const std::wstring& text) {
      CFieldEntry e;
      e.Contents = text;
      card.Entries[static_cast<size_t>(category)].push_back(e);
    };
    const std::wstring n = std::to_wstring(i);
    add(kCatName, L"李明" + n);
    add(kCatCompany, L"华东精密机械制造有限公司" + n);
    add(kCatTitle, L"销售经理");
    add(kCatMobile, L"1390000" + n);
    add(kCatTelephone, L"021-6666" + n);
    add(kCatEmail, L"li.ming" + n + L"@example.com.cn");
    add(kCatAddress, L"上海市闵行区莘庄工业区春东路" + n + L"号综合楼三层");
    add(kCatPostCode, L"201108");
    cards.push_back(card);
  }
  return cards;
}

void RenderCards(benchmark::State& state, int style) {
  // The process id keeps runs going on at the same time from writing to one file; within a run
  // each iteration reuses the path.
  const std::filesystem::path pdf =
      std::filesystem::temp_directory_path() / ("print_bench_" + std::to_string(::getpid()) + ".pdf");
  CQXCardPrint print;
  print.style = style;
  print.LoadAddressBookStyle(AddressBookStyle::Defaults());
  // The cards are built before the timed loop, so the measured time covers planning and rendering
  // only.
  print.SetCards(Cards(1000));
  for (auto _ : state) {
    // A new printout for each iteration, because a printout keeps its own prepared and planned
    // state; the layout and its cards are shared by all iterations.
    CCardPrintout printout(print, "bench");
    // 595 x 842 points is A4; at 600 dpi that is about 4958 x 7016 pixels.
    if (!RenderPrintoutToPdf(printout, pdf.string(), 595.0, 842.0, 600)) state.SkipWithError("no PDF");
  }
  // Read after the loop, since the page count comes from planning the job.
  state.counters["pages"] = print.PageCount();
  std::filesystem::remove(pdf);
}

void BM_AddressBook1000(benchmark::State& state) { RenderCards(state, CQXCardPrint::kAddressBook); }
void BM_Envelopes1000(benchmark::State& state) { RenderCards(state, CQXCardPrint::kEnvelope); }
// A fixed count of three iterations replaces the library's own search for one, which keeps these
// slow runs short.
BENCHMARK(BM_AddressBook1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Envelopes1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The toolkit must be started before a benchmark uses its fonts or device contexts, and is shut
  // down only after the last one; if it can't start, the program ends with 1 and measures nothing.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
