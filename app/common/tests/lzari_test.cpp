/*
 * Checks the LZARI codec in memory and file modes by round trips, against a classic coder used as
 * a reference and against a few fixed byte sequences. The helpers wrap a codec run and hand back
 * plain byte vectors or the captured console text, so the tests can compare values; texts and
 * random data come from fixed seeds and repeat exactly. The refusal tests rely on the codec
 * throwing the int 1 and writing a message to its console.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/lzari.h"
#include "lzari_classic.h"
#include "temp_program_folder.h"
#include "text_corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Compress(const Bytes& in) {
  CLzariCodec codec;
  codec.SetConsole(nullptr);
  uint8_t* out = nullptr;
  uint32_t len = 0;
  // EXPECT_EQ takes len by reference, so it is read after the call has filled it. The bytes are
  // copied while the codec still exists.
  EXPECT_EQ(codec.CompressBuffer(in.data(), uint32_t(in.size()), &out, &len), len);
  return Bytes(out, out + len);
}

Bytes Expand(const Bytes& in) {
  CLzariCodec codec;
  codec.SetConsole(nullptr);
  uint8_t* out = nullptr;
  uint32_t len = 0;
  codec.DecompressBuffer(in.data(), uint32_t(in.size()), &out, &len);
  EXPECT_EQ(out[len], 0);  // the appended zero byte
  return Bytes(out, out + len);
}

// Runs either direction of the reference coder. Its buffer belongs to the caller, so it is copied
// and then freed.
Bytes Classic(size_t (*fn)(const unsigned char*, size_t, unsigned char**), const Bytes& in) {
  unsigned char* out = nullptr;
  size_t n = fn(in.data(), in.size(), &out);
  Bytes result(out, out + n);
  std::free(out);
  return result;
}

Bytes Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(gen());
  return b;
}

// Runs f with the codec's console captured; returns what was written.
template <class F>
std::string Console(CLzariCodec& codec, F f) {
  char* buf = nullptr;
  size_t size = 0;
  // The stream sets buf and size when it is flushed or closed, so fclose comes before they are
  // read. f has to catch what the codec throws, or the close and the free are skipped.
  FILE* mem = open_memstream(&buf, &size);
  codec.SetConsole(mem);
  f();
  std::fclose(mem);
  std::string text(buf, size);
  std::free(buf);
  return text;
}

struct Corpus {
  const char* name;
  Bytes data;
};

std::vector<Corpus> Corpora() {
  Bytes runs(5000, 'x');
  runs.insert(runs.end(), 300, 'y');
  Bytes spaces = FromString(std::string(100, ' ') + "after the spaces");
  return {
      {"one byte", Bytes{0x41}},
      {"short text", FromString("Business card manager")},
      {"leading spaces", spaces},
      {"long runs", runs},
      // Long enough for the frequencies to be halved many times.
      {"card text", FromString(MakeCardText(300000, 1))},
      {"binary", Random(70000, 2)},
      {"mixed", [] {
         // Random bytes in the middle of text make the adaptive model move from one kind of data
         // to another and back.
         Bytes b = FromString(MakeCardText(20000, 3));
         Bytes r = Random(9000, 4);
         b.insert(b.begin() + 5000, r.begin(), r.end());
         return b;
       }()},
  };
}

// The packed bytes must equal the reference coder's, and each side expands them, so an error that
// both directions of the codec share still shows.
TEST(Lzari, RoundTripsAndMatchesTheClassicCoder) {
  for (const auto& c : Corpora()) {
    SCOPED_TRACE(c.name);
    Bytes packed = Compress(c.data);
    ASSERT_GE(packed.size(), 4u);
    // The length header is little-endian. The top byte is widened first, since shifting a promoted
    // int of 128 or more by 24 would overflow.
    uint32_t header = packed[0] | packed[1] << 8 | packed[2] << 16 | uint32_t(packed[3]) << 24;
    EXPECT_EQ(header, c.data.size());
    EXPECT_EQ(packed, Classic(classic_lzari_encode, c.data));
    EXPECT_EQ(Expand(packed), c.data);
    EXPECT_EQ(Classic(classic_lzari_decode, packed), c.data);
  }
}

TEST(Lzari, EverySmallLengthRoundTrips) {
  // Short streams end within the decoder's read-ahead; none may be taken as truncated.
  for (size_t n = 0; n <= 300; ++n) {
    Bytes text = FromString(MakeCardText(n, unsigned(n)));
    Bytes bin = Random(n, unsigned(n));
    ASSERT_EQ(Expand(Compress(text)), text) << n;
    ASSERT_EQ(Expand(Compress(bin)), bin) << n;
  }
}

TEST(Lzari, RunsAreCodedAsMatches) {
  // 60 spaces match the ring's initial spaces at once; a long run costs a few bytes per 60.
  EXPECT_LE(Compress(Bytes(60, ' ')).size(), 4u + 3u);
  Bytes run(6000, 'z');
  // The bound is 204 bytes with the header, under 2 bytes for each of the 100 stretches of 60.
  EXPECT_LT(Compress(run).size(), 4u + 6000u / 60u * 2u);
  EXPECT_EQ(Compress(FromString("abc")),
            (Bytes{0x03, 0x00, 0x00, 0x00, 0xB0, 0xA8, 0xC2, 0x00}));
}

TEST(Lzari, EmptyInput) {
  EXPECT_EQ(Compress({}), (Bytes{0, 0, 0, 0}));
  CLzariCodec codec;
  codec.SetConsole(nullptr);
  const uint8_t zero[4] = {};
  uint8_t* out = nullptr;
  // 99 is a start value the call has to replace with 0; out[0] must be readable even for an empty
  // result.
  uint32_t len = 99;
  codec.DecompressBuffer(zero, 4, &out, &len);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(out[0], 0);
}

TEST(Lzari, RefusesShortOversizedAndTruncatedStreams) {
  Bytes text = FromString(MakeCardText(20000, 9));
  Bytes packed = Compress(text);
  // Half a stream still has its whole header, so the missing data can be noticed only while
  // decoding.
  Bytes half(packed.begin(), packed.begin() + packed.size() / 2);
  Bytes huge{0x01, 0x00, 0x00, 0x04, 0xAA, 0xBB};  // 64 MiB + 1
  Bytes maxHeader{0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34};
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"three bytes", {0, 0, 0}},
      {"oversized header", huge},
      {"4 GB header", maxHeader},
      {"truncated", half},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLzariCodec codec;
    int thrown = 0;
    std::string said = Console(codec, [&] {
      try {
        uint8_t* out;
        uint32_t len;
        codec.DecompressBuffer(c.stream.data(), uint32_t(c.stream.size()), &out, &len);
      } catch (int e) {
        thrown = e;
      }
    });
    EXPECT_EQ(thrown, 1);
    EXPECT_NE(said.find("\nRead Error\n"), std::string::npos);
  }
}

// Memory-mode compression refuses what its own expansion would refuse: an input one byte over
// the largest expanded length is not compressed into a stream that could never expand.
TEST(Lzari, CompressionRefusesWhatExpansionWould) {
  Bytes over(size_t(CLzariCodec::kMaxExpandedLength) + 1, 'a');
  CLzariCodec codec;
  int thrown = 0;
  uint8_t* out = nullptr;
  uint32_t len = 0;
  std::string said = Console(codec, [&] {
    try {
      codec.CompressBuffer(over.data(), uint32_t(over.size()), &out, &len);
    } catch (int e) {
      thrown = e;
    }
  });
  EXPECT_EQ(thrown, 1);
  // The console holds the message and nothing else, so the refusal comes before any progress line.
  EXPECT_TRUE(said == "\nRead Error\n") << said.substr(0, 80);
  EXPECT_EQ(len, 0u);
}

TEST(Lzari, ReportsProgressOnItsConsole) {
  CLzariCodec codec;
  Bytes text = FromString(MakeCardText(3000, 5));
  std::string said = Console(codec, [&] {
    uint8_t* out;
    uint32_t len;
    codec.CompressBuffer(text.data(), uint32_t(text.size()), &out, &len);
  });
  // A line each time the bytes read pass the next multiple of 1024 (the first read is 60
  // bytes plus the first symbol's).
  EXPECT_EQ(said.rfind("          61\r        1025\r        2057\r", 0), 0u) << said;
  // The totals and the ratio are reported as well; a ratio starting with 0. means the text shrank.
  EXPECT_NE(said.find("In : 3000 bytes\nOut: "), std::string::npos) << said;
  EXPECT_NE(said.find("Out/In: 0."), std::string::npos);
}

TEST(Lzari, FileAndMemoryModesAgree) {
  TempProgramFolder folder;
  Bytes text = FromString(MakeCardText(50000, 6));
  folder.WriteFile("plain.txt", std::string(text.begin(), text.end()));
  auto path = [&](const char* name) { return (folder / name).string(); };

  CLzariCodec codec;
  codec.SetConsole(nullptr);
  codec.CompressFileToFile(path("plain.txt").c_str(), path("packed.lz").c_str());
  std::string packedFile = folder.ReadFile("packed.lz");
  EXPECT_EQ(FromString(packedFile), Compress(text));
  EXPECT_EQ(Expand(FromString(packedFile)), text);

  // The second half goes the other way, from a memory stream to the file expander, with a fresh
  // codec.
  Bytes packed = Compress(text);
  folder.WriteFile("mem.lz", std::string(packed.begin(), packed.end()));
  CLzariCodec other;
  other.SetConsole(nullptr);
  other.DecompressFileToFile(path("mem.lz").c_str(), path("back.txt").c_str());
  EXPECT_EQ(FromString(folder.ReadFile("back.txt")), text);

  // A source that does not open: nothing is created.
  other.CompressFileToFile(path("missing").c_str(), path("never.lz").c_str());
  EXPECT_FALSE(std::filesystem::exists(folder / "never.lz"));

  // Writes are checked in both directions.
  for (bool expand : {false, true}) {
    // On Linux /dev/full opens normally but refuses written data for lack of space, so the error
    // has to be caught when the output is written or flushed.
    CLzariCodec full;
    int thrown = 0;
    std::string said = Console(full, [&] {
      try {
        if (expand) full.DecompressFileToFile(path("mem.lz").c_str(), "/dev/full");
        else full.CompressFileToFile(path("plain.txt").c_str(), "/dev/full");
      } catch (int e) {
        thrown = e;
      }
    });
    EXPECT_EQ(thrown, 1) << expand;
    EXPECT_NE(said.find("\nWrite Error\n"), std::string::npos) << expand;
  }
}

TEST(Lzari, OneCodecServesOperationAfterOperation) {
  Bytes a = FromString(MakeCardText(9000, 7)), b = Random(3000, 8);
  CLzariCodec codec;
  codec.SetConsole(nullptr);
  uint8_t* out;
  uint32_t len;
  codec.CompressBuffer(a.data(), uint32_t(a.size()), &out, &len);
  codec.Reset();
  codec.CompressBuffer(b.data(), uint32_t(b.size()), &out, &len);
  // The second stream must equal one from a fresh codec: frequencies or ring bytes left from the
  // first run would change it.
  EXPECT_EQ(Bytes(out, out + len), Compress(b));
  // The stream is copied first, because the next call reuses out and len for its result while
  // reading it.
  Bytes packed(out, out + len);
  codec.DecompressBuffer(packed.data(), uint32_t(packed.size()), &out, &len);
  EXPECT_EQ(Bytes(out, out + len), b);
}

}  // namespace
