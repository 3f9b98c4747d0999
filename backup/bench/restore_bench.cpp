// Restore of 1,000 cards with two 100 KB images each from the loopback test service, beside a
// curl loop making the same four requests per card (GetUserInfo, GetCardDetail, two image GETs)
// over one connection in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "backup/soap.h"
#include "backup/proxies.h"
#include "plat/textconv.h"
#include "service_fixture.h"

namespace {

// BACKUP_BENCH_CARDS overrides the number of cards (for a quick look).
const int kCards = std::getenv("BACKUP_BENCH_CARDS") ? std::atoi(std::getenv("BACKUP_BENCH_CARDS"))
                                                     : 1000;
constexpr size_t kImageBytes = 100 * 1024;

// Writes two lowercase digits per byte, high half first, so 0xAF becomes "af".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, because a byte of 0x80 or more in a signed char would shift to a negative index.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Quotes a value for curl's config file, where a backslash escapes quotes and backslashes: a"b
// becomes "a\"b".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Seconds the curl loop takes, -1 when it could not run.
double CurlLoopSeconds(const std::filesystem::path& dir, int port, const std::wstring& key) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string service = base + "/Jbybbaly/services/Backup";
  const std::string ns = backup::CBackupT::Namespace();
  const std::filesystem::path config = dir / "curl-loop.cfg";
  {
    // The inner block closes the stream, so the whole config is on disk before curl reads it.
    std::ofstream out(config, std::ios::binary);
    bool first = true;
    auto request = [&](const std::string& url) {
      // "next" ends the options of the request before it; without it a POST's body and headers
      // would carry over to the image GETs. The first request has nothing to end.
      out << (first ? "" : "next\n") << "url = " << Quoted(url) << "\n";
      first = false;
    };
    // The data-binary line is what turns the request into a POST. The SOAPAction escapes are
    // undone twice, by C++ and by curl, which leaves a header value of two quotes.
    auto post = [&](const std::string& body) {
      request(service);
      out << "data-binary = " << Quoted(body)
          << "\nheader = \"Content-Type: text/xml; charset=utf-8\"\n"
             "header = \"SOAPAction: \\\"\\\"\"\nheader = \"Accept: text/xml\"\n"
             "output = \"/dev/null\"\n";
    };
    // The same for all cards, so it is built once.
    const std::string user = backup::BuildEnvelope(ns, "GetUserInfo", {});
    for (int id = 1; id <= kCards; ++id) {
      post(user);
      post(backup::BuildEnvelope(ns, "GetCardDetail",
                                 {backup::SoapParam::Int("nCard", id),
                                  backup::SoapParam::Str("key", key)}));
      for (int image = 1; image <= 2; ++image) {
        // Images 1 and 2 are the two that the benchmark seeds, and with no body the request is a
        // plain GET.
        request(base + "/images/" + std::to_string(image));
        out << "output = \"/dev/null\"\n";
      }
    }
  }
  // One curl process takes the whole list, which lets it keep its connection between requests.
  const std::string command = "curl -s -K '" + config.string() + "' >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  // The time includes curl's own start and its reading of the config.
  const int rc = std::system(command.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? seconds : -1;
}

void BM_RestoreCards(benchmark::State& state) {
  // Hex keeps the image bytes clear of the tabs that separate the fields; 100 KB becomes 204,800
  // digits. All cards point at these two images through i1 and i2.
  std::vector<std::string> seed{"image\t1\t" + Hex(PlainImage(kImageBytes, 1)),
                                "image\t2\t" + Hex(PlainImage(kImageBytes, 2))};
  for (int id = 1; id <= kCards; ++id)
    seed.push_back("card\t" + std::to_string(id) +
                   "\t<carddetail><folder>Bench</folder><f i=\"0\" c=\"1\">Card " +
                   std::to_string(id) + "</f><i1>1</i1><i2>2</i2><l1>1</l1><l2>2</l2>"
                   "</carddetail>");
  for (auto _ : state) {
    state.PauseTiming();
    // The folder given here has the same name as the one in the seeded card details.
    auto w = std::make_unique<BackupWorld>(std::vector<std::string>{"Bench"},
                                           std::chrono::milliseconds(30000), seed);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (w->RunDownload(std::chrono::seconds(900)) != 1) state.SkipWithError("restore did not end");
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    const std::wstring url = w->service->BackupUrl();
    const int port = std::stoi(url.substr(17, url.find(L'/', 17) - 17));
    // Runs before w is reset, because the loop needs the service still up and the session key of
    // the download just made.
    const double loop =
        CurlLoopSeconds(w->service->Dir(), port, w->lib->DownloadJob().SessionKey());
    // Counts the rows really restored, to be held against kCards when judging the times.
    state.counters["cards"] = w->Int("SELECT COUNT(*) FROM main");
    state.counters["library_s"] = ours;
    state.counters["curl_loop_s"] = loop;
    state.counters["ratio"] = loop > 0 ? ours / loop : 0;
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RestoreCards)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
