// A 10,000-row contact text file: parsing it into cards beside Python's csv module reading the
// same file (its own reading time, measured inside Python), and the whole import job over the
// card database beside handing the same 10,000 cards to ImportCardCallback directly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "carddb/exchange_callbacks.h"
#include "carddb/global_card_db.h"
#include "exchange/contact_text_file.h"
#include "exchange/transfer.h"
#include "plat/process.h"
#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 10000;

using bench::Frame;
using bench::NoWindow;
using bench::W;

// Writes the text file once through the exporter and keeps an untouched database from which
// FreshDatabase starts again.
struct Fixture {
  fs::path root, data, csv, empty;
  std::unique_ptr<Frame> frame;

  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "textbench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    data = root / "data";
    fs::create_directories(data / "work");
    const fs::path program = CARD_BENCH_PROGRAM_DIR;
    // Kept outside data, so the imports never write to it.
    fs::copy_file(program / "kelva.mdb", root / "empty.mdb");
    empty = root / "empty.mdb";
    plat::SetProgramFolderOverride(data);
    plat::OpenAppProfile(data / "profile.ini");
    frame = std::make_unique<Frame>(data);
    SetCardDbHost(CardDbHost{W(data), &plat::AppProfile(), frame.get()});
    CGlobalCardDb::dataFolder = W(data);

    // Every field filled, as our own export writes them.
    csv = data / "work" / "cards.csv";
    // Lists the fields 0, 1, 2 and so on in order; AllColumns relies on this order when the file
    // is read back.
    std::vector<int32_t> fields;
    for (int32_t k = 0; k < exchange::kMappedFields; ++k) fields.push_back(k);
    exchange::CContactTextFile file;
    file.PrepareExport(W(csv), fields);
    for (int i = 0; i < kRows; ++i) {
      CCardRecord card;
      const std::wstring n = std::to_wstring(i);
      // Holds 13 texts, indexed by field below, so kMappedFields must not exceed 13.
      const wchar_t* texts[] = {L"张三", L"北京某某科技有限公司", L"经理", L"销售部", L"1380000",
                                L"010-6000", L"010-7000", L"z@example.cn", L"www.example.cn",
                                L"QQ 1000", L"北京市海淀区中关村大街 1 号", L"100080",
                                L"备注文字"};
      for (int32_t k = 0; k < exchange::kMappedFields; ++k) {
        CFieldEntry e;
        // The row number at the end makes the rows differ: the fifth text in row 42 becomes
        // 138000042.
        e.Contents = texts[k] + n;
        card.Entries[static_cast<size_t>(k)].push_back(e);
      }
      card.firsttime = L"2024-01-02 03:04:05";
      file.WriteCard(card);
    }
    // Closed before any benchmark or the Python script opens the file.
    file.Close();
    // The script times only its own reading, so the interpreter's start is left out, and writes
    // the seconds to its second argument. Turning the reader into a list forces all rows to be
    // parsed within that time.
    std::ofstream(root / "read.py") << "import csv, sys, time\n"
                                       "t = time.perf_counter()\n"
                                       "with open(sys.argv[1], encoding='utf-16', newline='') as f:\n"
                                       "    rows = list(csv.reader(f, delimiter='\\t'))\n"
                                       "open(sys.argv[2], 'w').write(str(time.perf_counter() - t))\n";
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A fresh, empty card database.
  void FreshDatabase() const {
    // The database is closed while its file is replaced and then opened again on the empty copy.
    CGlobalCardDb::CloseDatabase();
    fs::copy_file(empty, data / "kelva.mdb", fs::copy_options::overwrite_existing);
    CGlobalCardDb::OpenDatabase(W(data / "kelva.mdb"));
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// Maps column k to field k, which matches the order the fixture exported.
exchange::ColumnMap AllColumns() {
  exchange::ColumnMap map;
  for (size_t k = 0; k < map.size(); ++k) map[k] = static_cast<int32_t>(k);
  return map;
}

// Discards the card but returns 1, as the collecting callback further down does, so reading is
// measured without storing.
int Drop(CCardImportParams&, CCardRecord&) { return 1; }

// Reading the lines and taking them apart into values, as Python's csv reader gives rows.
void BM_ParseTextFile(benchmark::State& state) {
  Fixture& d = Data();
  size_t values = 0;
  for (auto _ : state) {
    exchange::CUnicodeLineFile file;
    if (!file.OpenRead(W(d.csv))) state.SkipWithError("not opened");
    std::wstring line;
    exchange::TextLine parsed;
    // Reset in each round, so the counter shows one pass over the file and not the sum of five.
    values = 0;
    // The line may be moved into the parser because ReadLine fills it anew for the next round.
    while (file.ReadLine(line))
      if (exchange::ParseDataLine(std::move(line), parsed)) values += parsed.values.size() + 1;
  }
  state.counters["values"] = static_cast<double>(values);
}

// The import's reading into cards: counting the rows, the header, and a card per line.
void BM_TextFileToCards(benchmark::State& state) {
  Fixture& d = Data();
  CCardImportParams block;
  block.importCard = Drop;
  NoWindow window;
  for (auto _ : state)
    if (!exchange::CContactTextFile::ImportFile(W(d.csv), 1, AllColumns(), block, &window))
      state.SkipWithError("not read");
  // The number of rows the fixture wrote, not a count made by the import.
  state.counters["rows"] = kRows;
}

void BM_PythonCsv(benchmark::State& state) {
  Fixture& d = Data();
  const fs::path out = d.root / "python.txt";
  for (auto _ : state) {
    auto r = plat::RunAndWait("/usr/bin/python3",
                              {(d.root / "read.py").string(), d.csv.string(), out.string()},
                              std::chrono::minutes(2), d.root, true);
    if (r.outcome != plat::RunOutcome::kExited || r.exitCode != 0) {
      state.SkipWithError("python failed");
      // Leaves before the output file is read, as a failed run may have left none or an older one.
      break;
    }
    std::ifstream in(out);
    double seconds = 0;
    in >> seconds;
    // Reports the time measured inside Python; this needs UseManualTime in the registration below.
    state.SetIterationTime(seconds);
  }
}

void BM_WholeImportJob(benchmark::State& state) {
  Fixture& d = Data();
  NoWindow window;
  for (auto _ : state) {
    // The clock stands still while the database is emptied and the job described, so each round
    // times the import alone and starts without cards from an earlier one.
    state.PauseTiming();
    d.FreshDatabase();
    CCardImportParams block;
    block.mainFrame = d.frame.get();
    block.importCard = ImportCardCallback;
    block.dataFolder = W(d.data);
    exchange::ImportChoices choices;
    choices.source = exchange::kFromTextFile;
    choices.textFile = W(d.csv);
    choices.map = AllColumns();
    state.ResumeTiming();
    if (!exchange::RunImportJob(block, choices, window).result) state.SkipWithError("failed");
  }
}

void BM_ImportCardCallbackDirectly(benchmark::State& state) {
  Fixture& d = Data();
  // The same cards, parsed once beforehand.
  std::vector<CCardRecord> cards;
  CCardImportParams collect;
  // A lambda without captures can serve as a plain function, so it reaches the vector through this
  // static pointer. The pointer is only good during this call, as cards is a local variable.
  static std::vector<CCardRecord>* sink = nullptr;
  sink = &cards;
  collect.importCard = [](CCardImportParams&, CCardRecord& card) {
    sink->push_back(card);
    return 1;
  };
  NoWindow window;
  exchange::CContactTextFile::ImportFile(W(d.csv), 1, AllColumns(), collect, &window);
  for (auto _ : state) {
    state.PauseTiming();
    d.FreshDatabase();
    CCardImportParams block;
    block.mainFrame = d.frame.get();
    // The callback takes its card by non-const reference and may change it, so each round works on
    // copies, made while the clock is stopped.
    std::vector<CCardRecord> copies = cards;
    state.ResumeTiming();
    for (CCardRecord& card : copies)
      if (!ImportCardCallback(block, card)) state.SkipWithError("not stored");
  }
}

}  // namespace

BENCHMARK(BM_ParseTextFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TextFileToCards)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Takes its time from SetIterationTime, unlike the others, which use the wall clock around the
// loop.
BENCHMARK(BM_PythonCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_WholeImportJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImportCardCallbackDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
