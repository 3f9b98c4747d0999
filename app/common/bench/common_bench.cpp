/*
 * Measures parsing and building XML with CXmlDocument and packing and unpacking text with
 * CLzariCodec. The parse and codec benchmarks prepare about a megabyte of generated card text
 * before the timed loop, so only the library's work is measured. Each reports a rate or a counter
 * beside the time, which shows whether two runs handled the same amount of data.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "common/lzari.h"
#include "common/xml_document.h"
#include "plat/textconv.h"
#include "text_corpus.h"

namespace {

constexpr size_t kMegabyte = 1 << 20;

// About 1 MB of result XML: one card element per line with attributes and escaped text.
std::wstring MakeXml() {
  std::string words = MakeCardText(kMegabyte, 11);
  std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cards>\r\n";
  size_t pos = 0;
  int n = 0;
  while (text.size() < kMegabyte) {
    size_t nl = words.find("\r\n", pos);
    std::wstring line = plat::Utf8ToWide(words.substr(pos, nl - pos));
    pos = nl + 2;
    text += plat::FormatW(L"<card id=\"%d\" kind=\"%d\"><field type=\"name\">%ls &amp; co</field>"
                          L"<field type=\"tel\"/></card>\r\n",
                          n, n % 13, line.c_str());
    ++n;
  }
  text += L"</cards>\r\n";
  return text;
}

void BM_XmlParse1MB(benchmark::State& state) {
  const std::wstring text = MakeXml();
  CXmlDocument doc;
  for (auto _ : state) {
    bool ok = doc.SetText(text);
    benchmark::DoNotOptimize(ok);
  }
  // The size is in wide characters, so the reported rate is characters per second, not bytes of
  // memory.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["elements"] = doc.ElementCount() - 1;
}
BENCHMARK(BM_XmlParse1MB)->Unit(benchmark::kMillisecond);

// Builds a document element by element as the result writers do: one list of range(0)
// elements under a root, each with a text and, when range(1) is set, two attributes.
void BM_XmlBuild(benchmark::State& state) {
  const int count = int(state.range(0));
  const bool attributes = state.range(1) != 0;
  size_t length = 0;
  for (auto _ : state) {
    CXmlDocument doc;
    doc.SetText(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    doc.AddElement(L"cards");
    doc.EnterElement();
    for (int n = 0; n < count; ++n) {
      doc.AddElement(L"field", L"Li Ming & Co");
      if (attributes) {
        // Attributes go to the element added last, so they must be set before the next AddElement.
        doc.SetAttributeInt(L"id", n);
        doc.SetAttribute(L"type", L"name");
      }
    }
    // Producing the text is part of the timed work, just as a writer has to produce it at the end.
    length = doc.GetDocumentText().size();
    benchmark::DoNotOptimize(length);
  }
  state.counters["characters"] = double(length);
}
// The first argument is the element count and the second switches attributes on. One iteration per
// size keeps the run short, as a single pass already builds up to 200000 elements.
BENCHMARK(BM_XmlBuild)
    ->Args({80000, 0})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LzariCompress1MB(benchmark::State& state) {
  const std::string text = MakeCardText(kMegabyte, 12);
  uint32_t packed = 0;
  for (auto _ : state) {
    // A fresh codec per iteration starts from an untrained model and frees its output when it goes
    // out of scope, so out needs no release.
    CLzariCodec codec;
    // Without a console the codec prints no progress lines, which would otherwise be timed too.
    codec.SetConsole(nullptr);
    uint8_t* out;
    packed = codec.CompressBuffer(reinterpret_cast<const uint8_t*>(text.data()),
                                  uint32_t(text.size()), &out, &packed);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  // Packed size over original size, so smaller is better: 262144 bytes from 1048576 would show as
  // 0.25.
  state.counters["ratio"] = double(packed) / double(text.size());
}
BENCHMARK(BM_LzariCompress1MB)->Unit(benchmark::kMillisecond);

void BM_LzariExpand1MB(benchmark::State& state) {
  const std::string text = MakeCardText(kMegabyte, 12);
  // packed points into this codec's own buffer, so packer has to outlive the loop and must not be
  // reset.
  CLzariCodec packer;
  packer.SetConsole(nullptr);
  uint8_t* packed;
  uint32_t packedLength;
  packer.CompressBuffer(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()),
                        &packed, &packedLength);
  for (auto _ : state) {
    CLzariCodec codec;
    codec.SetConsole(nullptr);
    uint8_t* out;
    uint32_t len;
    codec.DecompressBuffer(packed, packedLength, &out, &len);
    benchmark::DoNotOptimize(out);
  }
  // Counts expanded bytes, not packed ones, so the rate compares directly with that of the
  // compression benchmark.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LzariExpand1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
