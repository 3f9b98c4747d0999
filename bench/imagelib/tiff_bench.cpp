// The library's TIFF stream beside libtiff's strip calls on an A4 page at 300 dpi: Group 4
// decoding and encoding of a text page and LZW decoding of an 8-bit grey page.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imagelib/tiff_stream.h"

namespace {

// Both sides work on the same synthetic page, built in memory from a fixed seed. WriteOurs puts it
// into a temporary file, and for decoding both readers open a file made that way, so they face the
// same encoder's data. Pages and decode inputs are prepared before the timed loops; opening,
// closing and, for encoding, creating the file are timed. Each benchmark removes its file at the
// end.
constexpr int kWidth = 2480, kHeight = 3508;

// A text-like page: lines of word-sized black marks with letter gaps.
ImageBlockPtr TextPage(int bits) {
  const std::size_t r = (static_cast<std::size_t>(kWidth) * bits + 7) / 8;
  auto block = std::make_shared<ImageBlock>(ImageBlock::kHeaderSize + r * kHeight);
  std::uint8_t* h = block->Data();
  h[0] = 'C';
  h[1] = 'L';
  // Bits 2 and up hold the depth, bit 8 is 0 when zero means white and 1 when zero means black: 1
  // bit gives 5, 8 bits give 289. Bits 10 to 15 stay clear for the compression code that WriteOurs
  // adds.
  block->Put32(4, static_cast<std::uint32_t>(1 | bits << 2 | (bits == 1 ? 0 : 1) << 8));
  block->Put32(8, static_cast<std::uint32_t>(kWidth | kHeight << 16));
  block->Put32(12, 2);
  block->Put32(16, 300);
  block->Put32(20, 1);
  block->Put32(24, 300);
  block->Put32(28, 1);
  unsigned seed = 1;
  // The unsigned product wraps by design, and the shift drops the low bits, which repeat quickly
  // in such a generator.
  auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::uint8_t* px = block->Pixels();
  // Grey pages start white at 255 and get marks of 0 to 63. The 1-bit page is only ORed into, so
  // its pixels must start at zero.
  if (bits == 8) std::memset(px, 255, r * kHeight);
  for (int line = 200; line + 40 < kHeight - 200; line += 60) {
    int x = 200;
    // A word starts at 2179 at the latest and is at most 239 wide, so it ends by 2418, inside the
    // row.
    while (x < kWidth - 300) {
      const int word = 40 + static_cast<int>(rnd() % 200);
      for (int y = line; y < line + 30; ++y)
        for (int xx = x; xx < x + word; ++xx) {
          // Of every three neighbouring cells, 9 by 7 pixels each, one is solid and two are
          // speckled: a sum of 50 skips the pixel only on an odd draw, 51 only on an even one, 52
          // never.
          if ((xx / 9 + y / 7 + static_cast<int>(rnd() & 1)) % 3 == 0) continue;
          // The leftmost pixel is the highest bit: xx = 10 sets 0x20 in byte 1.
          if (bits == 1) px[static_cast<std::size_t>(y) * r + xx / 8] |= static_cast<std::uint8_t>(0x80 >> (xx & 7));
          else px[static_cast<std::size_t>(y) * r + xx] = static_cast<std::uint8_t>(rnd() & 0x3F);
        }
      x += word + 30;
    }
  }
  return block;
}

// The process id keeps concurrent runs from sharing a file.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("tiffbench-") + std::to_string(::getpid()) + name)).string();
}

void WriteOurs(const std::string& path, ImageBlock& block, int code) {
  std::filesystem::remove(path);
  CTiffStream stream(std::filesystem::path(path).wstring(), CFile::modeCreate | CFile::modeReadWrite, 1, nullptr);
  // The code replaces bits 10 to 15 in a copy of the format word, so the block's own word stays as
  // built and the page can be written again.
  stream.WriteImage(block.Get32(8), (block.FormatWord() & ~(0x3Fu << 10)) | static_cast<std::uint32_t>(code) << 10, block);
}

void OurDecode(benchmark::State& state, int bits, int code) {
  ImageBlockPtr page = TextPage(bits);
  const std::string path = TempPath(bits == 1 ? "g4.tif" : "lzw.tif");
  WriteOurs(path, *page, code);
  for (auto _ : state) {
    CTiffStream stream;
    stream.OpenPage(std::filesystem::path(path).wstring(), CFile::modeRead, 1, nullptr);
    ImageBlockPtr block = stream.ReadImage();
    if (!block) state.SkipWithError(stream.ErrorText().c_str());
    benchmark::DoNotOptimize(block);
  }
  std::filesystem::remove(path);
}

void LibtiffDecode(benchmark::State& state, int bits, int code) {
  ImageBlockPtr page = TextPage(bits);
  const std::string path = TempPath(bits == 1 ? "g4lib.tif" : "lzwlib.tif");
  WriteOurs(path, *page, code);
  // This handler is global to the process, so libtiff's warnings stay silent in later benchmarks
  // too.
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    // A fresh page buffer for every read, as ReadImage hands out a fresh block.
    std::vector<std::uint8_t> out(page->Size());
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // Only strip 0 is read, so the comparison with ReadImage holds only while WriteImage stores
    // the page as one strip.
    if (!tif || TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size())) < 0)
      state.SkipWithError("libtiff failed");
    if (tif) TIFFClose(tif);
    benchmark::DoNotOptimize(out.data());
  }
  std::filesystem::remove(path);
}

void BM_Group4Decode_Ours(benchmark::State& state) { OurDecode(state, 1, kCompressGroup4); }
void BM_Group4Decode_Libtiff(benchmark::State& state) { LibtiffDecode(state, 1, kCompressGroup4); }
void BM_Lzw8Decode_Ours(benchmark::State& state) { OurDecode(state, 8, kCompressLzw); }
void BM_Lzw8Decode_Libtiff(benchmark::State& state) { LibtiffDecode(state, 8, kCompressLzw); }

void BM_Group4Encode_Ours(benchmark::State& state) {
  ImageBlockPtr page = TextPage(1);
  const std::string path = TempPath("g4enc.tif");
  for (auto _ : state) WriteOurs(path, *page, kCompressGroup4);
  std::filesystem::remove(path);
}

void BM_Group4Encode_Libtiff(benchmark::State& state) {
  ImageBlockPtr page = TextPage(1);
  const std::string path = TempPath("g4enclib.tif");
  // Rows are padded to whole bytes as in TextPage: 310 * 3508 = 1087480.
  const std::size_t bytes = static_cast<std::size_t>(kWidth + 7) / 8 * kHeight;
  std::vector<std::uint8_t> copy(bytes);
  for (auto _ : state) {
    // libtiff takes a writable buffer and may reorder its bits in place, so each pass starts from
    // fresh pixels; the copy counts in the measured time.
    std::memcpy(copy.data(), page->Pixels(), bytes);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Set bits are black in TextPage's 1-bit page, hence zero as white.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // One strip holds every row, which lets the single write below cover the page.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<tmsize_t>(bytes));
    TIFFClose(tif);
  }
  std::filesystem::remove(path);
}

BENCHMARK(BM_Group4Decode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4Decode_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4Encode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group4Encode_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw8Decode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw8Decode_Libtiff)->Unit(benchmark::kMillisecond);

}  // namespace
// It defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
