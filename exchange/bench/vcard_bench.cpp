// Reading a 10,000-contact vCard file into cards through the mail-contacts store, beside
// python3-vobject parsing the same file (its own parse time, measured inside Python).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "exchange/contact_stores.h"
#include "plat/reporter.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;

namespace {

// Both benchmarks compare their number of parsed contacts with this value, so a partial read is
// reported as an error rather than as a fast time.
constexpr int kContacts = 10000;

// The benchmark's file, written once per run into a fresh folder.
const fs::path& ContactsFile() {
  // The static's initialiser runs on the first call only; later calls from either benchmark get
  // the same path, so both read identical bytes.
  static const fs::path file = [] {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/vcardbench-XXXXXX";
    fs::path folder = mkdtemp(pattern);
    fs::path path = folder / "contacts.vcf";
    std::ofstream out(path, std::ios::binary);
    const wchar_t* families[] = {L"张", L"李", L"王", L"Smith", L"欧阳"};
    const wchar_t* givens[] = {L"三", L"小明", L"John", L"建国"};
    for (int i = 0; i < kContacts; ++i) {
      contacts::Contact c;
      // The cycle lengths 5 and 4 share no factor, so names repeat every 20 contacts: i = 7 gives
      // 王 and 建国.
      c.familyName = families[i % 5];
      c.givenName = givens[i % 4];
      c.formattedName = c.familyName + c.givenName;
      c.organization = L"北京某某科技有限公司, 第" + std::to_wstring(i % 97) + L"分公司";
      c.unit = L"研发部";
      c.title = L"高级工程师";
      // The sum stays within 1000 to 9999, which keeps the suffix at four digits: i = 8999 gives
      // 9999, and i = 9000 starts again at 1000.
      c.mobilePhones = {L"1380000" + std::to_wstring(1000 + i % 9000)};
      c.workPhones = {L"010-6275" + std::to_wstring(1000 + i % 9000), L"010-88886666"};
      c.workFaxes = {L"010-62751111"};
      c.emails = {L"user" + std::to_wstring(i) + L"@example.com",
                  L"u" + std::to_wstring(i) + L"@mail.example.cn"};
      c.workUrls = {L"http://www.example.com/"};
      c.workStreet = L"海淀区中关村大街" + std::to_wstring(i % 300) + L"号; 科技大厦" +
                     std::to_wstring(i % 20) + L"层";
      c.workPostalCode = L"100080";
      c.note = L"会议上认识, 负责项目合作\n第二行备注 " + std::to_wstring(i);
      out << contacts::FormatVCard(c);
    }
    // Leaving the lambda destroys the stream, which flushes and closes it before any caller
    // receives the path.
    return path;
  }();
  return file;
}

int Count(CCardImportParams& block, CCardRecord&) {
  // The block's wizard field must point to an int here; the read benchmark sets it to its own
  // counter.
  ++*static_cast<int*>(block.wizard);
  return 1;
}

void BM_ReadVCardFileIntoCards(benchmark::State& state) {
  // Calling ContactsFile before the loop keeps generating the file out of the measured time.
  const std::wstring file = plat::Utf8ToWide(ContactsFile().string());
  plat::ScopedReporter quiet(std::make_shared<plat::RecordingReporter>());
  for (auto _ : state) {
    // Counter, block and store are new in each iteration, so the count starts at zero and
    // constructing the store is timed too.
    int cards = 0;
    CCardImportParams block;
    block.importCard = &Count;
    block.wizard = &cards;
    exchange::COutlookContacts store(file);
    if (!store.Import(1, block, nullptr) || cards != kContacts) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(cards);
  }
  state.counters["contacts"] = kContacts;
  state.counters["MB"] = static_cast<double>(fs::file_size(ContactsFile())) / 1e6;
}
BENCHMARK(BM_ReadVCardFileIntoCards)->Unit(benchmark::kMillisecond);

// python3-vobject reading every vCard of the file; the time is Python's own, without start-up.
void BM_VobjectParse(benchmark::State& state) {
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys, time, vobject\n"
      "text = open(sys.argv[1], encoding='utf-8').read()\n"
      "t = time.perf_counter()\n"
      "n = sum(1 for _ in vobject.readComponents(text))\n"
      "print(time.perf_counter() - t, n)\" " + ContactsFile().string();
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    double seconds = 0;
    int n = 0;
    // fscanf blocks until the script prints its seconds and count; a script that dies early yields
    // fewer than two values.
    if (!p || std::fscanf(p, "%lf %d", &seconds, &n) != 2 || n != kContacts) {
      if (p) pclose(p);
      state.SkipWithError("python3-vobject didn't parse the file");
      break;
    }
    pclose(p);
    state.SetIterationTime(seconds);
  }
}
// SetIterationTime counts only with UseManualTime; the fixed three iterations limit how often
// Python is started.
BENCHMARK(BM_VobjectParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
