// Time of every shipped rule (data/rules, and the rule lint's own file) on the lint's long
// adversarial texts. Runs a Google Benchmark per rule file, then times every rule on every text
// (best of three) and exits with 1 when one takes longer than the limit: --max-ms=N (default 5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>

#include "plat/textconv.h"
#include "rule_lint.h"

namespace fs = std::filesystem;
using namespace recogtest;

int main(int argc, char** argv) {
  double limit = 5.0;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // The prefix is 9 characters long, so "--max-ms=2.5" gives 2.5. The option is kept out of
    // args, which leaves Google Benchmark the program name and the other arguments.
    if (std::strncmp(argv[i], "--max-ms=", 9) == 0) limit = std::atof(argv[i] + 9);
    else args.push_back(argv[i]);
  }
  // A value already in the environment wins over the built-in default.
  if (!std::getenv("CARD_SOURCE_DIR")) setenv("CARD_SOURCE_DIR", CARD_SOURCE_DIR_DEFAULT, 0);
  // The sink drops pattern error messages; failing patterns are still counted through run.error in
  // the timing pass at the end.
  recog::SetPatternErrorSink([](const std::wstring&, const std::string&) {});

  std::vector<fs::path> files = ShippedRuleFiles();
  files.push_back(WriteSampleRuleFile(fs::temp_directory_path() / "recog_rules_bench"));
  const std::vector<LintPattern> patterns = CollectAll(files, nullptr);
  const std::vector<std::wstring> texts = AdversarialTexts();

  std::map<std::string, std::vector<LintPattern>> byFile;
  for (const LintPattern& p : patterns) byFile[p.file].push_back(p);
  for (const auto& [file, list] : byFile) {
    // The lambda holds references into byFile and to texts, so both must stay alive and unchanged
    // until the benchmarks have run.
    benchmark::RegisterBenchmark(("rules/" + file).c_str(), [&list, &texts](benchmark::State& state) {
      for (auto _ : state)
        for (const LintPattern& p : list)
          for (const std::wstring& t : texts) benchmark::DoNotOptimize(RunPattern(p, t));
      // One iteration runs each of the file's rules on each text: 20 rules and 6 texts make 120
      // items.
      state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size() * texts.size()));
    });
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  int slow = 0, failed = 0;
  for (const LintPattern& p : patterns) {
    for (size_t t = 0; t < texts.size(); ++t) {
      // Starts above any real time, so the first run replaces it. Keeping the least of three
      // discounts passing load on the machine: 9, 4 and 6 ms count as 4 and pass a limit of 5.
      double best = 1e300;
      bool error = false;
      for (int k = 0; k < 3; ++k) {
        const LintRun run = RunPattern(p, texts[t]);
        best = std::min(best, run.milliseconds);
        // A single failing run out of three is enough to mark the pair as failed.
        error = error || run.error;
      }
      // A time equal to the limit passes. The counters go up per rule and text, so one rule can
      // add several, and an error is counted as failed even when it was also slow.
      if (error || best > limit) {
        std::cout << (error ? "ERROR " : "SLOW ") << best << " ms: " << p.file << " " << p.where
                  << " on text #" << t << ": " << plat::WideToUtf8(p.pattern) << "\n";
        (error ? failed : slow)++;
      }
    }
  }
  std::cout << patterns.size() << " rules, " << texts.size() << " texts, limit " << limit
            << " ms: " << slow << " slow, " << failed << " failing\n";
  return slow || failed ? 1 : 0;
}
