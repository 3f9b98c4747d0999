// Local backup and restore of 1,000 cards with two 150 KB images each: packing and unpacking
// the backup folder through the compression bridge beside Info-ZIP's zip -r and unzip on the
// same folder, and the whole backup and restore jobs over the card database's callbacks (their
// image naming waits for the clock between names by design).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "carddb/exchange_callbacks.h"
#include "carddb/global_card_db.h"
#include "exchange/jobs.h"
#include "plat/process.h"
#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCards = 1000;
// 150 * 1024 is 153,600 bytes; two images for each of 1,000 cards make 307,200,000 bytes of image
// data.
constexpr size_t kImageBytes = 150 * 1024;

using bench::Frame;
using bench::NoWindow;
using bench::W;

// Builds the data once in a fresh temporary folder: a program folder with a filled card database,
// and beside it a ready-made backup folder for the packers. Removing root at the end takes both
// along.
struct Fixture {
  fs::path root;
  fs::path data;
  fs::path packed;  // <root>/packed/Backup02, the folder both packers read
  std::unique_ptr<Frame> frame;
  exchange::CZipbridge bridge;

  Fixture() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string that holds
    // the whole path.
    std::string pattern = (fs::temp_directory_path() / "exchbench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    data = root / "data";
    fs::create_directories(data / "Image");
    fs::create_directories(data / "work");
    const fs::path program = CARD_BENCH_PROGRAM_DIR;
    // The bridge library is copied too, because data becomes the program folder just below.
    for (const char* f : {"kelva.mdb", "kelva_Backup.mdb", "Grammer.grm", "Zipbridge.so"})
      fs::copy_file(program / f, data / f);
    plat::SetProgramFolderOverride(data);
    plat::OpenAppProfile(data / "profile.ini");
    frame = std::make_unique<Frame>(data);
    // The host receives a plain pointer to the frame, so the frame is a member and lives as long
    // as the fixture.
    SetCardDbHost(CardDbHost{W(data), &plat::AppProfile(), frame.get()});
    CGlobalCardDb::dataFolder = W(data);
    CGlobalCardDb::OpenDatabase(W(data / "kelva.mdb"));
    // The fixed seed gives the same bytes in each run. Random bytes hardly compress, much like the
    // contents of real JPEG files.
    std::mt19937 random(7);
    std::string bytes(kImageBytes, '\0');
    for (int i = 0; i < kCards; ++i) {
      CCardRecord card;
      card.FolderIds = {1};
      CFieldEntry e;
      e.Contents = L"Card " + std::to_wstring(i);
      card.Entries[kCatName].push_back(e);
      card.FirstImage = L"front.jpg";
      card.SecondImage = L"back.jpg";
      CGlobalCardDb::InsertCard(card);
      // The names are taken from the card after InsertCard, so the files follow whatever names the
      // card holds by then.
      for (const std::wstring& name : {card.FirstImage, card.SecondImage}) {
        for (char& c : bytes) c = static_cast<char>(random());
        std::ofstream(data / "Image" / plat::WideToUtf8(name), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
    }
    // Closed before the database file is copied into the backup folder below.
    CGlobalCardDb::CloseDatabase();
    packed = root / "packed" / "Backup02";
    fs::create_directories(packed);
    // Without the recursive option this copies the files directly in Image and no subfolders.
    fs::copy(data / "Image", packed / "Image");
    fs::copy_file(data / "kelva.mdb", packed / "kelva_Backup.mdb");
    fs::copy_file(data / "Grammer.grm", packed / "Grammer.grm");
    bridge.Bind();
  }
  ~Fixture() {
    // With an error code the removal cannot throw out of the destructor; a failed clean-up is
    // ignored.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Built by whichever benchmark runs first. Each calls this ahead of its loop, so the set-up stays
// out of the measured time.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// args[0] is the program and the rest its arguments; relative paths among them start at folder. A
// timeout or a non-zero exit code marks the benchmark as failed.
void Run(benchmark::State& state, const std::vector<std::string>& args, const fs::path& folder) {
  auto r = plat::RunAndWait(args[0], {args.begin() + 1, args.end()}, std::chrono::minutes(5),
                            folder, true);
  if (r.outcome != plat::RunOutcome::kExited || r.exitCode != 0) state.SkipWithError("tool failed");
}

void BM_PackBackupFolder(benchmark::State& state) {
  Fixture& d = Data();
  for (auto _ : state) {
    if (!d.bridge.compressDir2File(W(d.packed).c_str(), W(d.root / "ours.ncd").c_str()))
      state.SkipWithError("not packed");
  }
}

void BM_ZipR(benchmark::State& state) {
  Fixture& d = Data();
  for (auto _ : state) {
    // zip would update an existing archive instead of writing a new one, so the old one goes
    // first.
    fs::remove(d.root / "packed" / "zip.zip");
    Run(state, {"/usr/bin/zip", "-r", "-q", "zip.zip", "Backup02"}, d.root / "packed");
  }
}

void BM_UnpackBackupFolder(benchmark::State& state) {
  Fixture& d = Data();
  // Normally left behind by the packing benchmark; made here, untimed, when a filter runs this one
  // alone.
  if (!fs::exists(d.root / "ours.ncd"))
    d.bridge.compressDir2File(W(d.packed).c_str(), W(d.root / "ours.ncd").c_str());
  for (auto _ : state) {
    state.PauseTiming();
    // Each round unpacks into a folder that does not exist yet, and the deletion is not timed.
    fs::remove_all(d.root / "ours-out");
    state.ResumeTiming();
    d.bridge.unCompFile2Path(W(d.root / "ours.ncd").c_str(), W(d.root / "ours-out").c_str());
  }
}

void BM_Unzip(benchmark::State& state) {
  Fixture& d = Data();
  if (!fs::exists(d.root / "packed" / "zip.zip"))
    plat::RunAndWait("/usr/bin/zip", {"-r", "-q", "zip.zip", "Backup02"}, std::chrono::minutes(5),
                     d.root / "packed", true);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(d.root / "unzip-out");
    state.ResumeTiming();
    // -o overwrites without asking, so the tool cannot stop at a prompt.
    Run(state, {"/usr/bin/unzip", "-q", "-o", "packed/zip.zip", "-d", "unzip-out"}, d.root);
  }
}

void BM_WholeBackupThenRestore(benchmark::State& state) {
  Fixture& d = Data();
  NoWindow window;
  for (auto _ : state) {
    CCardBackupParams backup;
    backup.mainFrame = d.frame.get();
    backup.dataFolder = W(d.data);
    backup.backupCard = BackupCardCallback;
    backup.prepareBackup = PrepareBackupCallback;
    // The cards are collected before the clock starts; only the job itself falls into backup_s.
    CollectFolderCardsCallback(1, backup.cardIds);
    const std::wstring archive = W(d.data / "work" / "all.ncd");
    // Own time stamps split the single round into its two halves, since the framework reports just
    // the total.
    auto start = std::chrono::steady_clock::now();
    if (!exchange::RunBackupJob(backup, archive, d.bridge, window).result)
      state.SkipWithError("backup failed");
    auto middle = std::chrono::steady_clock::now();
    CCardRestoreParams restore;
    restore.mainFrame = d.frame.get();
    restore.dataFolder = W(d.data);
    restore.readBackupCards = ReadBackupCardsCallback;
    restore.restoredCard = RestoredCardCallback;
    restore.finishRestore = FinishRestoreCallback;
    if (!exchange::RunRestoreJob(restore, archive, d.bridge, window).result)
      state.SkipWithError("restore failed");
    auto end = std::chrono::steady_clock::now();
    state.counters["backup_s"] = std::chrono::duration<double>(middle - start).count();
    state.counters["restore_s"] = std::chrono::duration<double>(end - middle).count();
    state.counters["cards"] = static_cast<double>(backup.cardIds.size());
  }
}

}  // namespace

// Wall-clock time is used because the command-line tools work in child processes, whose processor
// time would not show in this thread's.
BENCHMARK(BM_PackBackupFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnpackBackupFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WholeBackupThenRestore)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
