// Every reader of outside files fed damaged copies of good files: truncations, bit flips and
// bytes set to edge values, made by a seeded generator so that every run feeds the same
// inputs, plus hand-made hostile files. A reader may accept or refuse what it gets, but it must
// answer: no crash, no sanitizer report, no exception out of it, each input within 2 s of CPU
// time. Memory is bounded by the readers' own caps (the image codec's pixel cap, the LZARI
// expansion limit); the run checks that the process's peak stays under 1 GB.
//
// Set MUTATION_TRACE=1 to print each input's name before it is read, to find the one that
// brings the run down.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/lzari.h"
#include "common/xml_document.h"
#include "hostile_files.h"
#include "imagecodec/codec.h"
#include "peer_fixtures.h"
#include "recogcore/rule_set.h"
#include "temp_program_folder.h"
#include "zq/zqtoolbox.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kSeed = 20261217;
constexpr double kCpuSecondsPerInput = 2.0;
constexpr long kPeakKilobytes = 1L << 20;  // 1 GB

// One kind of outside file: a name, good files to damage, hostile files to add as they are,
// how many damaged copies to make, and the reader under test.
struct Format {
  std::string name;
  std::vector<Bytes> seeds;
  std::vector<Bytes> hostile;
  int mutants = 300;
  // Reads one input; `file` holds the same bytes for readers that take a path.
  std::function<void(const Bytes& bytes, const fs::path& file)> read;
};

Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Utf8(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A damaged copy of `seed`: cut short, a few bits flipped, or a few bytes set to values that
// break length and count fields; now and then two of these at once.
Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
  Bytes b = seed;
  auto below = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  const int steps = 1 + int(rng() % 4 == 0);
  for (int step = 0; step < steps && !b.empty(); ++step) {
    switch (rng() % 3) {
      case 0:
        b.resize(below(b.size()));
        break;
      case 1:
        for (int n = 1 + int(rng() % 8); n > 0; --n) b[below(b.size())] ^= uint8_t(1u << (rng() % 8));
        break;
      default: {
        static const uint8_t kEdges[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
        for (int n = 1 + int(rng() % 3); n > 0; --n) b[below(b.size())] = kEdges[rng() % 6];
        break;
      }
    }
  }
  return b;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the reader over the hostile files and the damaged copies; the slowest input's name and
// time come back for the report.
void RunFormat(const Format& format, const fs::path& folder) {
  ASSERT_FALSE(format.seeds.empty()) << format.name << ": no good file to start from";
  std::mt19937 rng(kSeed);
  const bool trace = std::getenv("MUTATION_TRACE") != nullptr;
  const fs::path file = folder / ("input." + format.name);
  double slowest = 0;
  std::string slowestName;
  auto feed = [&](const Bytes& input, const std::string& name) {
    if (trace) fprintf(stderr, "mutation: %s\n", name.c_str());
    WriteFile(file, input);
    const double start = ThreadCpuSeconds();
    format.read(input, file);
    const double spent = ThreadCpuSeconds() - start;
    if (spent > slowest) {
      slowest = spent;
      slowestName = name;
    }
    EXPECT_LE(spent, kCpuSecondsPerInput) << name;
  };
  for (size_t i = 0; i < format.hostile.size(); ++i)
    feed(format.hostile[i], format.name + " hostile " + std::to_string(i));
  for (size_t i = 0; i < format.seeds.size(); ++i)
    feed(format.seeds[i], format.name + " seed " + std::to_string(i));
  for (int m = 0; m < format.mutants; ++m) {
    const size_t s = size_t(m) % format.seeds.size();
    feed(Mutate(format.seeds[s], rng), format.name + " mutant " + std::to_string(m));
  }
  ::testing::Test::RecordProperty(format.name + "_slowest", slowestName + " " + std::to_string(slowest) + " s");
}

// ---- the readers -------------------------------------------------------------------------------

void ReadImage(const Bytes& bytes, const fs::path& file) {
  imagecodec::Raster r;
  imagecodec::DecodeMemory(bytes.data(), bytes.size(), r);
  switch (imagecodec::Sniff(bytes.data(), bytes.size())) {
    case imagecodec::Format::Jpeg: {
      imagecodec::Raster thumb;
      imagecodec::LoadThumbnail(file.string(), 32, 32, thumb);
      break;
    }
    case imagecodec::Format::Gif:
    case imagecodec::Format::Tiff:
      imagecodec::FrameCount(file.string());
      break;
    default:
      break;
  }
}

void ReadToolboxFiles(const Bytes&, const fs::path& file) {
  ZQImageFree(ZQImageReadBMP(file.c_str(), nullptr), nullptr);
  for (uint16_t i = 0; i < 2; ++i) ZQImageFree(ZQImageReadPNT(file.c_str(), i, nullptr), nullptr);
}

void ReadXml(const Bytes& bytes, const fs::path& file) {
  CXmlDocument doc;
  doc.LoadFile(file.wstring());
  // The text as it came, too, and a walk over what was indexed.
  doc.SetText(std::wstring(bytes.begin(), bytes.end()));
  std::vector<int> depth{0};
  for (int steps = 0; steps < 2000; ++steps) {
    if (doc.FindElement()) {
      doc.GetText();
      doc.GetAttribute(L"id");
      doc.GetAttributeName(0);
      if (doc.EnterElement()) depth.push_back(0);
    } else if (depth.size() > 1 && doc.LeaveElement()) {
      depth.pop_back();
    } else {
      break;
    }
  }
}

void ReadRules(const Bytes&, const fs::path& file) {
  recog::CRuleSet rules;
  rules.LoadRuleDocumentFile(file.wstring());
}

void ExpandLzari(const Bytes& bytes, const fs::path&) {
  CLzariCodec codec;
  codec.SetConsole(nullptr);
  uint8_t* out = nullptr;
  uint32_t length = 0;
  try {
    codec.DecompressBuffer(bytes.data(), uint32_t(bytes.size()), &out, &length);
  } catch (int) {
    // A refused stream.
  }
}

// ---- the good and the hostile files ------------------------------------------------------------

std::vector<Bytes> FilesIn(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<Bytes> files;
  for (const auto& name : names) files.push_back(FileBytes(folder / name));
  return files;
}

Bytes Compressed(const std::string& text) {
  CLzariCodec codec;
  codec.SetConsole(nullptr);
  uint8_t* out = nullptr;
  uint32_t length = 0;
  codec.CompressBuffer(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), &out,
                       &length);
  return Bytes(out, out + length);
}

Bytes Pnt() {
  // Two glyph records.
  Bytes b;
  for (uint8_t label : {7, 9}) {
    b.insert(b.end(), {6 + 2 * 3, 0, label, 0, 3, 16});
    b.insert(b.end(), {0xF0, 0x0F, 0x81, 0x18, 0xFF, 0x00});
  }
  return b;
}

std::vector<Format> Formats() {
  const fs::path source = TempProgramFolder::SourceRoot();
  const fs::path peers = peer::Fixtures();
  std::vector<Format> formats;

  auto image = [&](std::string name, std::vector<std::string> files, std::vector<Bytes> hostile) {
    formats.push_back({std::move(name), FilesIn(peers, files), std::move(hostile), 300, ReadImage});
  };
  using hostile::GifFrame;
  image("jpeg", {"rgb.jpg", "grey.jpg", "progressive.jpg", "sub420.jpg"},
        {hostile::ProgressiveJpeg(2048, 2048, 2000), hostile::ProgressiveJpeg(8, 8, 101)});
  image("png", {"rgb.png", "grey.png", "pal.png", "bits.png", "alpha.png"},
        {hostile::PngHeaderOnly(4096, 4096, 2), hostile::PngHeaderOnly(65535, 65535, 6)});
  image("gif", {"rgb.gif", "grey.gif", "bits.gif", "anim.gif"},
        {hostile::Gif(1, 1, {{0, 0, 1, 1, true}, {0, 0, 60000, 60000, false}}),
         hostile::Gif(16, 16, {{0, 0, 16384, 16384, false}}), hostile::Gif(65535, 65535, {{}})});
  image("tiff", {"rgb.tif", "grey.tif", "pal.tif", "bits_g4.tif", "bits_raw.tif", "rgb_lzw.tif",
                 "rgba.tif", "pages.tif"},
        {hostile::TiffRgb(4096, 4096, 64), hostile::TiffRgb(65535, 65535, 16)});
  image("bmp", {"rgb.bmp", "grey.bmp", "pal.bmp", "bits.bmp"}, {hostile::Bmp(24, 21846, 1, 0)});

  formats.push_back({"toolbox",
                     {hostile::Bmp(1, 13, 5, 0x5A), hostile::Bmp(8, 7, 3, 0x80),
                      hostile::Bmp(24, 9, 4, 0x33), hostile::Bmp(32, 5, 2, 0xC3), Pnt()},
                     {hostile::Bmp(24, 21846, 1, 0), hostile::Bmp(32, 21846, 1, 0)},
                     300,
                     ReadToolboxFiles});

  const std::vector<std::string> xml = {"data/DeviceSel.xml", "data/skin.xml", "data/language.xml",
                                        "data/ocrlanguage.xml", "data/CBackupConfig.xml"};
  std::vector<Bytes> xmlSeeds = FilesIn(source, xml);
  xmlSeeds.push_back(Utf8(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE r>\r\n<r a='1' b=\"&lt;&#x41;&#66;\">"
      "<!-- note --><?pi x?><c><![CDATA[x]]]]><![CDATA[>]]></c><d/>text &amp; more<e\r\n"
      " f=\"g\"><g>1</g></e></r>\r\n"));
  formats.push_back({"xml", xmlSeeds, {Utf8(std::string(70000, '<')), Utf8("<a" + std::string(1 << 20, ' '))},
                     300, ReadXml});

  formats.push_back({"rules",
                     FilesIn(source, {"data/rules/latin.xml", "data/rules/japanese.xml",
                                      "data/rules/korean.xml", "data/rules/languageconfig.xml"}),
                     {},
                     200,
                     ReadRules});

  std::string text;
  for (int i = 0; i < 400; ++i) text += "Name " + std::to_string(i * 7919 % 1000) + " Tel 555-0" + std::to_string(i) + "\r\n";
  formats.push_back({"lzari",
                     {Compressed(text), Compressed(std::string(300, ' ')), Compressed("x")},
                     {{0x01, 0x00, 0x00, 0x04}, {0xFF, 0xFF, 0xFF, 0x03, 0x00}},
                     300,
                     ExpandLzari});

  // The text-file and vCard readers of the exchange library join here as they land: a Format
  // with their good files and a read function that hands the bytes to the reader.
  return formats;
}

TEST(MutationRun, EveryReaderAnswersEveryInput) {
  TempProgramFolder folder;
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.name);
    RunFormat(format, folder.Path());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, kPeakKilobytes) << "peak resident memory in kB";
}

}  // namespace
