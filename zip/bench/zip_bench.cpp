// Compressing a folder of about 100 MB of mixed files and extracting it again, beside Info-ZIP's
// zip -r -6 and unzip in the same run. Both extractors read the same archive (zip's). The
// archive sizes are reported as counters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "plat/process.h"
#include "zipops/operations.h"

namespace fs = std::filesystem;

namespace {

// Builds the input tree in its constructor and deletes it in its destructor. The generator has a
// fixed seed, so the same bytes are written on each run and archive sizes can be compared between
// runs.
struct Fixture {
  fs::path root;
  fs::path source;
  Fixture() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a modifiable
    // string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "zipbench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    // The tree sits one level below root, so archives and extracted output placed in root are
    // never part of the input.
    source = root / "T";
    std::mt19937 random(42);
    auto write = [](const fs::path& file, const std::string& bytes) {
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    static const char* kWords[] = {"card", "name", "phone", "address", "company", "mail",
                                   "北京", "上海", "title", "fax", "mobile", "street"};
    for (int i = 0; i < 40; ++i) {  // 40 MB of text
      std::string text;
      // The size is tested before each word, so a file ends a few bytes past 1 MiB.
      while (text.size() < (1u << 20)) {
        text += kWords[random() % 12];
        text += random() % 9 ? ' ' : '\n';
        if (random() % 7 == 0) text += std::to_string(random() % 100000);
      }
      write(source / "text" / ("notes" + std::to_string(i) + ".txt"), text);
    }
    for (int i = 0; i < 20; ++i) {  // 30 MB that does not compress (pictures)
      // 3u << 19 is 1,572,864 bytes, so the 20 files make 30 MiB.
      std::string noise(3u << 19, '\0');
      for (char& c : noise) c = static_cast<char>(random());
      write(source / "images" / ("card" + std::to_string(i) + ".jpg"), noise);
    }
    for (int i = 0; i < 10; ++i) {  // 20 MB of records that compress a little
      std::string records(2u << 20, '\0');
      // Most bytes take one of 40 values, 48 to 87, which carry about 5.3 bits each, so coding can
      // save roughly a third. Every 64th byte is drawn from 10 to 49 instead.
      for (size_t j = 0; j < records.size(); ++j) records[j] = static_cast<char>(random() % 40 + (j % 64 == 0 ? 10 : 48));
      write(source / "db" / ("table" + std::to_string(i) + ".dat"), records);
    }
    for (int i = 0; i < 500; ++i) {  // 10 MB of small files
      std::string small(20000, '\0');
      // Every seventh byte is random and breaks up the repeating alphabet, so matches stay short.
      for (size_t j = 0; j < small.size(); ++j) small[j] = static_cast<char>(j % 7 == 0 ? random() : 'a' + j % 26);
      // The last digit picks the folder: file 123 becomes small/3/f123.xml, and each of the ten
      // folders gets 50 files.
      write(source / "small" / std::to_string(i % 10) / ("f" + std::to_string(i) + ".xml"), small);
    }
  }
  ~Fixture() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The tree is built on the first call and shared by the benchmarks. Each one calls this before its
// loop, so the building is not timed.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// A question or message would wait for a user in the middle of a measurement.
zipops::ZipOptions Quiet() {
  zipops::ZipOptions o;
  o.quiet = true;
  o.askOverwrite = false;
  return o;
}

// The first element of args is the program and the rest are its arguments. Any end other than an
// exit with code 0 marks the benchmark as failed, so a broken tool does not pass for a fast one.
void Run(benchmark::State& state, const std::vector<std::string>& args, const fs::path& folder) {
  auto r = plat::RunAndWait(args[0], {args.begin() + 1, args.end()}, std::chrono::minutes(5), folder, true);
  if (r.outcome != plat::RunOutcome::kExited || r.exitCode != 0) state.SkipWithError("tool failed");
}

void BM_CompressDir2File(benchmark::State& state) {
  Fixture& d = Data();
  for (auto _ : state) {
    // The relative name resolves against the source's parent, which is root, where the size is
    // read below.
    zipops::CompressDir2File(d.source.string(), "ours.zip", Quiet());
  }
  state.counters["archive_bytes"] = static_cast<double>(fs::file_size(d.root / "ours.zip"));
}

void BM_ZipR6(benchmark::State& state) {
  Fixture& d = Data();
  for (auto _ : state) {
    // zip updates an archive that already exists, so the old one is removed to make each round
    // start from nothing.
    fs::remove(d.root / "zip.zip");
    Run(state, {"/usr/bin/zip", "-r", "-6", "-q", "zip.zip", "T"}, d.root);
  }
  state.counters["archive_bytes"] = static_cast<double>(fs::file_size(d.root / "zip.zip"));
}

// Makes the archive when BM_ZipR6 has not run, for instance under a benchmark filter. It is called
// ahead of the timed loops.
void EnsureZipArchive() {
  Fixture& d = Data();
  if (!fs::exists(d.root / "zip.zip")) {
    plat::RunAndWait("/usr/bin/zip", {"-r", "-6", "-q", "zip.zip", "T"}, std::chrono::minutes(5), d.root, true);
  }
}

void BM_UnCompFile2Path(benchmark::State& state) {
  Fixture& d = Data();
  EnsureZipArchive();
  for (auto _ : state) {
    // Clearing the previous output is kept off the clock, and each round then creates its files
    // instead of replacing them.
    state.PauseTiming();
    fs::remove_all(d.root / "ours-out");
    state.ResumeTiming();
    // The archive path is absolute because a relative one would resolve against the destination.
    zipops::UnCompFile2Path((d.root / "zip.zip").string(), (d.root / "ours-out").string(), Quiet());
  }
}

void BM_Unzip(benchmark::State& state) {
  Fixture& d = Data();
  EnsureZipArchive();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(d.root / "unzip-out");
    state.ResumeTiming();
    Run(state, {"/usr/bin/unzip", "-q", "-o", "zip.zip", "-d", "unzip-out"}, d.root);
  }
}

}  // namespace

// Wall time is used because zip and unzip work in child processes, whose CPU time is not this
// process's own.
BENCHMARK(BM_CompressDir2File)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipR6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnCompFile2Path)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
