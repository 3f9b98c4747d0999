// Storing 100,000 cards of 8 fields, then reading one folder's card list and one card by id.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "carddb/card_database.h"
#include "plat/progdir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCards = 100000;
// One folder's cards, as the card list reads them.
constexpr const char* kFolderQuery =
    "SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0 ORDER BY CardID, ContentID";

fs::path BenchFolder() {
  static fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / "carddb-bench";
    fs::create_directories(dir);
    if (!fs::exists(dir / "kelva.mdb"))
      fs::copy_file(plat::ExecutableFolder().parent_path() / "bin" / "kelva.mdb",
                    dir / "kelva.mdb");
    return dir;
  }();
  return folder;
}

CCardRecord SampleCard(int i) {
  CCardRecord card;
  card.FolderIds = {1};
  const wchar_t* texts[8] = {L"张三", L"示例科技有限公司", L"销售经理", L"市场部",
                             L"13800000000", L"010-12345678", L"li@example.com",
                             L"北京市海淀区中关村大街1号"};
  const int categories[8] = {0, 1, 2, 3, 4, 5, 7, 10};
  for (int f = 0; f < 8; ++f) {
    CFieldEntry e;
    e.Contents = std::wstring(texts[f]) + std::to_wstring(i);
    e.left = f * 10;
    e.top = f * 20;
    e.right = f * 10 + 100;
    e.bottom = f * 20 + 18;
    card.Entries[categories[f]].push_back(e);
  }
  card.FirstImage = L"front.jpg";
  card.firsttime = L"2024-01-01 10:00:00";
  return card;
}

bool g_stored = false;

bool StoreCards() {
  CCardDatabase db((BenchFolder() / "kelva.mdb").wstring());
  bool ok = db.Execute("DELETE FROM main") && db.Execute("DELETE FROM CardOptions") &&
            db.Execute("DELETE FROM Detail");
  // Batches of 1,000 cards per transaction; each card is still inserted by InsertCard.
  for (int i = 0; ok && i < kCards; ++i) {
    if (i % 1000 == 0) db.Execute("BEGIN");
    CCardRecord card = SampleCard(i);
    ok = db.InsertCard(card) == 1;
    if (i % 1000 == 999) db.Execute("COMMIT");
  }
  g_stored = ok && db.Execute("ANALYZE");
  return g_stored;
}

// The benchmarks after the first one find the cards stored.
// (A database left by an earlier run with all the cards is used as it is.)
void EnsureCards() {
  if (g_stored) return;
  CCardDatabase db((BenchFolder() / "kelva.mdb").wstring());
  if (db.OpenRecordset("SELECT count(*) AS n FROM main") && db.Recordset().GetInt("n") == kCards) {
    g_stored = true;
    return;
  }
  db.CloseRecordset();
  db.Close();
  StoreCards();
}

void BM_StoreCards(benchmark::State& state) {
  for (auto _ : state) {
    if (!StoreCards()) state.SkipWithError("insert failed");
  }
  state.counters["cards"] = kCards;
}
BENCHMARK(BM_StoreCards)->Unit(benchmark::kMillisecond)->Iterations(1);

// One folder's card list read again and again; with a size hint, the folder's card count is
// looked up first, as a card list pane knows it.
void ReadFolderList(benchmark::State& state, bool withHint) {
  EnsureCards();
  CGlobalCardDb::OpenDatabase((BenchFolder() / "kelva.mdb").wstring());
  size_t count = 0;
  for (auto _ : state) {
    // Freeing the previous list is not part of reading one.
    state.PauseTiming();
    std::vector<CCardRecord> cards;
    state.ResumeTiming();
    size_t hint = 0;
    if (withHint &&
        CGlobalCardDb::OpenRecordset(
            "SELECT count(*) AS n FROM CardOptions WHERE OptionID = ? AND IsDeleted = 0",
            {int64_t{1}}))
      hint = static_cast<size_t>(CGlobalCardDb::GlobalRecordset().GetInt("n"));
    CGlobalCardDb::CloseRecordset();
    CGlobalCardDb::LoadCardList(kFolderQuery, {int64_t{1}}, cards, hint);
    count = cards.size();
    state.PauseTiming();
    cards = std::vector<CCardRecord>();
    state.ResumeTiming();
  }
  state.counters["cards"] = static_cast<double>(count);
  if (count != kCards) state.SkipWithError("wrong card count");
  CGlobalCardDb::CloseDatabase();
}

// Long lists are read on several threads where the process may use several processors: the
// time that counts is the time on the clock.
void BM_FolderList(benchmark::State& state) { ReadFolderList(state, true); }
BENCHMARK(BM_FolderList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same list read without a size hint.
void BM_FolderListNoHint(benchmark::State& state) { ReadFolderList(state, false); }
BENCHMARK(BM_FolderListNoHint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The cards read one at a time and handed over without being kept: the list's reading without
// the room a list of them takes.
void BM_FolderCardsUnkept(benchmark::State& state) {
  EnsureCards();
  CGlobalCardDb::OpenDatabase((BenchFolder() / "kelva.mdb").wstring());
  size_t count = 0;
  for (auto _ : state) {
    count = 0;
    CGlobalCardDb::ReadCardList(
        CGlobalCardDb::GlobalConnection(),
        kFolderQuery,
        {int64_t{1}}, [&count](CCardRecord&) { return ++count, true; });
  }
  state.counters["cards"] = static_cast<double>(count);
  CGlobalCardDb::CloseDatabase();
}
BENCHMARK(BM_FolderCardsUnkept)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rows alone, without building card records.
void BM_FolderRows(benchmark::State& state) {
  EnsureCards();
  CGlobalCardDb::OpenDatabase((BenchFolder() / "kelva.mdb").wstring());
  for (auto _ : state) {
    plat::db::Recordset rs;
    CGlobalCardDb::GlobalConnection().Query(
        kFolderQuery,
        {int64_t{1}}, rs);
    benchmark::DoNotOptimize(rs.RowCount());
  }
  CGlobalCardDb::CloseDatabase();
}
BENCHMARK(BM_FolderRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CardById(benchmark::State& state) {
  EnsureCards();
  CGlobalCardDb::OpenDatabase((BenchFolder() / "kelva.mdb").wstring());
  int id = kCards / 2;
  for (auto _ : state) {
    CCardRecord card;
    if (!CGlobalCardDb::LoadCardById(id, card)) state.SkipWithError("card not found");
    benchmark::DoNotOptimize(card);
  }
  CGlobalCardDb::CloseDatabase();
}
BENCHMARK(BM_CardById)->Unit(benchmark::kMicrosecond);

// A text search over every stored field text.
void BM_FindCardsByText(benchmark::State& state) {
  EnsureCards();
  CGlobalCardDb::OpenDatabase((BenchFolder() / "kelva.mdb").wstring());
  size_t found = 0;
  for (auto _ : state) {
    std::vector<uint32_t> ids;
    CGlobalCardDb::FindCardsByText(L"科技有限公司4242", ids);
    found = ids.size();
  }
  state.counters["found"] = static_cast<double>(found);
  CGlobalCardDb::CloseDatabase();
}
BENCHMARK(BM_FindCardsByText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
