// Filling the card list with 100,000 stored cards: the time until the first screenful is
// painted and until every row is in the list, from the folder request on (query included).
// Also the edit form: a card loaded into its panel and read back, and an edited card saved in
// the same 100,000-card database.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>

#include "carddb/card_database.h"
#include "carddb/global_card_db.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/progdir.h"
#include "shell/card_search.h"
#include "views/card_commit.h"
#include "views/card_edit_view.h"
#include "views/card_list_view.h"

namespace fs = std::filesystem;

namespace {

// Also the mark by which EnsureCards() recognises a filled database; another value makes it store
// the cards anew.
constexpr int kCards = 100000;

// Stands in for the main window: always browsing, with the card column visible, and ignoring
// counts and the current card. SearchResults() hands out one vector by reference, which the search
// benchmark fills and the list then shows.
class BenchHost : public ICardListHost {
 public:
  ::ViewMode ViewMode() const override { return kModeBrowse; }
  bool CardColumnVisible() const override { return true; }
  void SwitchViewMode(::ViewMode) override {}
  std::vector<CCardRecord>& SearchResults() override { return results_; }
  std::vector<uint32_t>& RowsToDrop() override { return drop_; }
  void ShowCardCounts(const wxString&) override {}
  void SetCurrentCard(const CCardRecord&) override {}

 private:
  std::vector<CCardRecord> results_;
  std::vector<uint32_t> drop_;
};

fs::path BenchFolder() {
  // The static's initialiser runs once, so the folder is prepared on the first call and later
  // calls just return the path.
  static fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / "cardlist-bench";
    fs::create_directories(dir);
    // An existing copy is kept, as it may already hold the 100,000 cards, which take long to
    // store.
    if (!fs::exists(dir / "kelva.mdb"))
      fs::copy_file(plat::ExecutableFolder().parent_path() / "bin" / "kelva.mdb",
                    dir / "kelva.mdb");
    return dir;
  }();
  return folder;
}

// 100,000 cards of nine fields in folder 1 (a database left by an earlier run is reused).
bool EnsureCards() {
  const fs::path db = BenchFolder() / "kelva.mdb";
  CCardDatabase d(db.wstring());
  // Only the number of cards is compared. After a change to the texts or categories below, the old
  // database has to be deleted by hand for it to take effect.
  if (d.OpenRecordset("SELECT count(*) AS n FROM main") && d.Recordset().GetInt("n") == kCards)
    return d.CloseRecordset(), true;
  d.CloseRecordset();
  // Clears what a partial fill may have left; the chain stops at the first statement that fails,
  // and ok then keeps the loop from starting.
  bool ok = d.Execute("DELETE FROM main") && d.Execute("DELETE FROM CardOptions") &&
            d.Execute("DELETE FROM Detail");
  const wchar_t* texts[9] = {L"张三", L"示例科技有限公司", L"销售经理", L"市场部", L"13800000000",
                             L"010-12345678", L"li@example.com", L"北京市海淀区中关村大街1号",
                             L"备注"};
  // Paired with texts by position: texts[6], the mail address, goes to category 7.
  const int categories[9] = {0, 1, 2, 3, 4, 5, 7, 10, 12};
  for (int i = 0; ok && i < kCards; ++i) {
    // One transaction for every 1,000 cards, opened at i = 0 and committed at i = 999, spares a
    // commit per card. kCards must stay a multiple of 1,000, or the last cards would not be
    // committed.
    if (i % 1000 == 0) d.Execute("BEGIN");
    CCardRecord card;
    card.FolderIds = {1};
    for (int f = 0; f < 9; ++f) {
      CFieldEntry e;
      // 7919 shares no factor with 100,000, so each number from 0 to 99,999 comes up once, but out
      // of order: i = 1 gives 7919 and i = 13 gives 2947. Sorting thus has real work to do. The
      // largest product, 791,892,081, still fits an int.
      e.Contents = std::wstring(texts[f]) + std::to_wstring((i * 7919) % kCards);
      card.Entries[static_cast<size_t>(categories[f])].push_back(e);
    }
    card.firsttime = L"2024-01-01 10:00:00";
    ok = d.InsertCard(card) == 1;
    if (i % 1000 == 999) d.Execute("COMMIT");
  }
  // Gathers statistics for the query planner, so that the timed queries run with them.
  return ok && d.Execute("ANALYZE");
}

// The card list pane in a shown window over the stored cards' database; closed again at the end.
struct ShownCardList {
  CQXCARDDoc doc;
  BenchHost host;
  wxFrame* frame = nullptr;
  CCardsExploreView* list = nullptr;

  ShownCardList() {
    CGlobalCardDb::dataFolder = BenchFolder().wstring();
    CGlobalCardDb::OpenDatabase((BenchFolder() / "kelva.mdb").wstring());
    frame = new wxFrame(nullptr, wxID_ANY, "cards", wxDefaultPosition, wxSize(1000, 700));
    list = new CCardsExploreView(frame, doc, host);
    frame->Show();
    // A few rounds of events let the window appear and paint itself before any timing starts.
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
  }
  ~ShownCardList() {
    frame->Destroy();
    // Destroy() only queues the deletion; these rounds carry it out while the database is still
    // open.
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
    CGlobalCardDb::CloseDatabase();
  }
};

void BM_FillCardList(benchmark::State& state) {
  if (!EnsureCards()) {
    state.SkipWithError("could not store the cards");
    return;
  }
  ShownCardList window;
  CCardsExploreView* list = window.list;

  using Clock = std::chrono::steady_clock;
  double firstTotal = 0, allTotal = 0;
  size_t rows = 0;
  for (auto _ : state) {
    // A default time point means "not reached yet", which is what the callback tests for.
    Clock::time_point start = Clock::now(), first{}, all{};
    // Set anew in each round, because it holds references to that round's first and all. The first
    // batch sets first, and the batch flagged done sets all.
    list->onRowsAdded = [&](size_t, bool done) {
      if (first == Clock::time_point{}) first = Clock::now();
      if (done) all = Clock::now();
    };
    CDocRequest r;
    r.kind = kReqChooseFolder;
    r.folderId = 1;
    // Only starts the filling; the rows come in while the loop below handles events, until
    // Filling() turns false.
    window.doc.ApplyRequest(r);
    // As the event loop would: handle what is queued, else sleep briefly.
    while (list->Filling()) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double f = std::chrono::duration<double>(first - start).count();
    const double a = std::chrono::duration<double>(all - start).count();
    firstTotal += f;
    allTotal += a;
    rows = list->Rows().Size();
    // The reported time is the one until all rows are in; the time to the first screenful appears
    // as a counter, averaged over the rounds.
    state.SetIterationTime(a);
  }
  state.counters["first_screen_s"] = firstTotal / static_cast<double>(state.iterations());
  state.counters["all_rows_s"] = allTotal / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(rows);

  // Sorting the full list by the name column.
  const auto s0 = Clock::now();
  // Outside the timed loop, so it is measured once and affects only its own counter.
  list->SortColumn(1);
  for (int i = 0; i < 3; ++i) wxTheApp->Yield(true);
  state.counters["sort_s"] = std::chrono::duration<double>(Clock::now() - s0).count();
}
BENCHMARK(BM_FillCardList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The filler's share alone, without the window: reading the folder on an own connection and
// making the rows.
void BM_ReadFolderRows(benchmark::State& state) {
  if (!EnsureCards()) {
    state.SkipWithError("could not store the cards");
    return;
  }
  const ColumnVisibility visible = LoadColumnVisibility(plat::AppProfile());
  for (auto _ : state) {
    // Opened in each round, so the cost of a fresh connection is part of the result.
    plat::db::Connection c;
    c.Open(BenchFolder() / "kelva.mdb");
    std::vector<CardRow> rows;
    // Ordering by CardID keeps the rows of one card together. The question mark is bound to folder
    // 1, and returning true from the callback asks for the next card.
    CGlobalCardDb::ReadCardList(
        c, "SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0 ORDER BY CardID, ContentID",
        {int64_t{1}}, [&](CCardRecord& card) {
          rows.push_back(MakeCardRow(card, visible));
          return true;
        });
    // Keeps the compiler from dropping the rows as unused.
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ReadFolderRows)->Unit(benchmark::kMillisecond)->Iterations(2);

// A search for a text that a few of the 100,000 cards hold, from the request (Enter) to the
// first row of the result in the list.
void BM_SearchToFirstRow(benchmark::State& state) {
  if (!EnsureCards()) {
    state.SkipWithError("could not store the cards");
    return;
  }
  ShownCardList window;
  CCardsExploreView* list = window.list;
  using Clock = std::chrono::steady_clock;
  size_t found = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point first{};
    list->onRowsAdded = [&](size_t rows, bool) {
      // Batches without rows are passed over, so the time is that of the first row found.
      if (rows > 0 && first == Clock::time_point{}) first = Clock::now();
    };
    // Runs after start is taken, so the search itself counts. Among the stored names the number
    // 12345 comes up once, at i = 47255, where the product is 374,212,345.
    RunCardSearch(kSearchFullText, 1, L"张三12345", window.host.SearchResults());
    found = window.host.SearchResults().size();
    CDocRequest r;
    r.kind = kReqSearchFullText;
    window.doc.ApplyRequest(r);
    while (list->Filling()) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchToFirstRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 5,000 selected cards of the 100,000-card folder to the recycle bin, rows and database; the
// cards come back between the runs.
void BM_BinSelectedCards(benchmark::State& state) {
  if (!EnsureCards()) {
    state.SkipWithError("could not store the cards");
    return;
  }
  ShownCardList window;
  CCardsExploreView* list = window.list;
  using Clock = std::chrono::steady_clock;
  size_t left = 0;
  for (auto _ : state) {
    CDocRequest r;
    r.kind = kReqChooseFolder;
    r.folderId = 1;
    // Loaded again in each round, outside the timed part, so that the cards restored after the
    // last round are back in the list.
    window.doc.ApplyRequest(r);
    while (list->Filling()) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->Yield(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    list->ClearSelection();
    std::vector<uint32_t> ids;
    // Every 20th row of 100,000 gives exactly 5,000, from row 0 to row 99,980, so the selection is
    // spread over the whole list and not one block.
    for (long row = 0; row < static_cast<long>(list->Rows().Size()) && ids.size() < 5000; row += 20) {
      list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      // The ids are noted before the deletion, as the rows are gone afterwards and the restore
      // needs them.
      ids.push_back(static_cast<uint32_t>(list->Rows().Row(static_cast<size_t>(row)).cardId));
    }
    const Clock::time_point start = Clock::now();
    const bool ok = list->DeleteSelectedCards(false);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // Read before the restore; 95,000 of 100,000 rows should be left.
    left = list->Rows().Size();
    int32_t back = 0;
    // Not timed. It brings the folder back to its full size for the next round and the benchmarks
    // after this one.
    if (!ok || !CGlobalCardDb::RestoreFromRecycleBin(ids, back)) {
      state.SkipWithError("the cards did not go to the recycle bin and back");
      break;
    }
  }
  state.counters["rows_left"] = static_cast<double>(left);
}
BENCHMARK(BM_BinSelectedCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);


class EditHost : public ICardEditHost {
 public:
  std::vector<uint32_t>& RowsToDrop() override { return drop_; }
  // No menu opens, as it would wait for a user; 0 is returned in place of a command.
  int TrackPopupMenu(wxMenu&, wxWindow*, const wxPoint&) override { return 0; }

 private:
  std::vector<uint32_t> drop_;
};

// A stored card of `values` values spread over the thirteen categories, a fifth on the back.
CCardRecord CardOfValues(int values) {
  CCardRecord card;
  card.CardID = 1;
  card.FolderIds = {1};
  card.firsttime = L"2024-01-01 10:00:00";
  for (int i = 0; i < values; ++i) {
    CFieldEntry e;
    // Values 0, 7, 14 and so on get a second line, so that multi-line fields are part of the load.
    e.Contents = L"值 " + std::to_wstring(i) + (i % 7 == 0 ? L"\n第二行" : L"");
    // Values 4, 9, 14 and so on go to the back.
    e.isFirst = i % 5 == 4 ? 0 : 1;
    // Dealt out in turn: with 20 values, categories 0 to 6 get two each and 7 to 12 get one.
    card.Entries[static_cast<size_t>(i % 13)].push_back(e);
  }
  return card;
}

void BM_PanelLoadAndReadBack(benchmark::State& state) {
  CQXCARDDoc doc;
  doc.SetEditMode(kCardEditExisting);
  EditHost host;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "form", wxDefaultPosition, wxSize(600, 700));
  auto* panel = new CCardFieldPanel(frame, doc, host);
  frame->Show();
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
  const CCardRecord card = CardOfValues(static_cast<int>(state.range(0)));
  size_t entries = 0;
  for (auto _ : state) {
    // A fresh copy, so that each round starts from the same card whatever the panel does to its
    // argument.
    CCardRecord shown = card;
    panel->ClearRows();
    panel->LoadCard(shown);
    CCardRecord back;
    panel->PanelToCard(back);
    // The windows of the rows before go as the event loop would free them.
    wxTheApp->ProcessPendingEvents();
    // Counted anew in each round; the counter should equal the benchmark's argument, 20 or 150,
    // which shows that no value was lost on the way through the form.
    entries = 0;
    for (const auto& list : back.Entries) entries += list.size();
  }
  state.counters["values"] = static_cast<double>(entries);
  frame->Destroy();
  wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_PanelLoadAndReadBack)->Arg(20)->Arg(150)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CommitEditedCard(benchmark::State& state) {
  if (!EnsureCards()) {
    state.SkipWithError("could not store the cards");
    return;
  }
  CGlobalCardDb::dataFolder = BenchFolder().wstring();
  CGlobalCardDb::OpenDatabase((BenchFolder() / "kelva.mdb").wstring());
  CCardRecord current;
  int32_t id = 0;
  // Takes a card from the middle of the table. Without a row, id stays 0 and the benchmark stops
  // below.
  if (CGlobalCardDb::OpenRecordset("SELECT cardID FROM main ORDER BY cardID LIMIT 1 OFFSET 50000")) {
    id = static_cast<int32_t>(CGlobalCardDb::GlobalRecordset().GetInt("cardID"));
    CGlobalCardDb::CloseRecordset();
  }
  if (!id || !CGlobalCardDb::LoadCardById(id, current)) {
    state.SkipWithError("no card to edit");
    return;
  }
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scope(reporter);
  int round = 0;
  for (auto _ : state) {
    CCardRecord card = StartEditedCard(current);
    // The bound is inclusive: every category up to kCatEnglishCompany is taken over from the
    // stored card.
    for (int c = 0; c <= kCatEnglishCompany; ++c)
      card.Entries[static_cast<size_t>(c)] = current.Entries[static_cast<size_t>(c)];
    // A new number in each round (1390, 1391, ...) gives every save a real change. The card must
    // already have a mobile entry, as element 0 is written directly.
    card.Entries[kCatMobile][0].Contents = L"139" + std::to_wstring(round++);
    SetEditedFolder(card, 1);
    if (CommitEditedCard(card, false, current, ProgramCardStore(), LocalNow(), 1, 1) !=
        CommitResult::kUpdated) {
      state.SkipWithError("the card was not saved");
      break;
    }
    // The saved card is the stored state the next round edits and compares with.
    current = card;
  }
  CGlobalCardDb::CloseDatabase();
}
BENCHMARK(BM_CommitEditedCard)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  // Opened before the benchmarks, which read column settings from it, and kept in the bench
  // folder, apart from a user's own profile.
  plat::OpenAppProfile(BenchFolder() / "profile.ini");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
