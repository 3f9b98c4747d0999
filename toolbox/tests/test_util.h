#pragma once
// Helpers shared by the toolbox tests: images from text, a pool per test, the reference run.
#include <gtest/gtest.h>
#include <plat/process.h>
#include <zq/zqtoolbox.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pool_check.h"

// A pool over a heap buffer, released (with its grown chunks) at the end of the test.
struct TestPool {
  explicit TestPool(uint32_t size = 2u << 20)
      : buf(size / 8), handle(ZQMemInit(size, buf.data())) {}
  ~TestPool() { FreeGlobalMemery(handle); }
  std::vector<uint64_t> buf;
  void* handle;
};

// A 1-bit image from rows of '.' (white) and '#' (black); all rows must be equally long.
inline _zq_image* ImageFromText(const std::vector<std::string>& rows, void* pool) {
  const uint16_t w = rows.empty() ? 0 : static_cast<uint16_t>(rows[0].size());
  _zq_image* img =
      ZQImageGenerateEmpty(w, static_cast<uint16_t>(rows.size()), pool, ZQ_IMAGE_BINARY, 0, 0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') ZQImagePixelSet(img, uint16_t(x), uint16_t(y), 1);
  return img;
}

inline std::vector<std::string> ImageToText(const _zq_image* img) {
  std::vector<std::string> rows;
  for (uint16_t y = 0; y < img->height; ++y) {
    std::string r;
    for (uint16_t x = 0; x < img->width; ++x) r += ZQImagePixelGet(img, x, y) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

// A random image: noise of the given density plus a few solid bars, so that components of
// many shapes and sizes (also taller than ten rows) appear.
inline _zq_image* RandomImage(std::mt19937& rng, uint16_t w, uint16_t h, double density,
                              void* pool) {
  _zq_image* img = ZQImageGenerateEmpty(w, h, pool, ZQ_IMAGE_BINARY, 0, 0);
  std::bernoulli_distribution ink(density);
  for (uint16_t y = 0; y < h; ++y)
    for (uint16_t x = 0; x < w; ++x)
      if (ink(rng)) ZQImagePixelSet(img, x, y, 1);
  for (int k = 0; k < 4; ++k) {
    const uint16_t x = rng() % w, y = rng() % h;
    const bool vertical = rng() % 2;
    for (uint16_t i = 0; i < 30; ++i)
      ZQImagePixelSet(img, vertical ? x : uint16_t(x + i), vertical ? uint16_t(y + i) : y, 1);
  }
  return img;
}

inline void WriteImageForReference(const _zq_image* img, const std::filesystem::path& path) {
  std::ofstream out(path);
  out << img->width << ' ' << img->height << '\n';
  for (uint16_t y = 0; y < img->height; ++y) {
    for (uint16_t x = 0; x < img->width; ++x) out << (ZQImagePixelGet(img, x, y) ? '1' : '0');
    out << '\n';
  }
}

// Collects jobs for the independent reference (numpy / scipy) and runs them in one process.
class ReferenceBatch {
 public:
  explicit ReferenceBatch(std::filesystem::path jobs) : jobs_(std::move(jobs)) {}
  void Add(const std::vector<std::string>& args) { lines_.push_back(args); }
  void Run() {
    {
      std::ofstream out(jobs_);
      for (const auto& l : lines_) {
        for (const auto& a : l) out << a << ' ';
        out << '\n';
      }
    }
    const plat::RunResult r = plat::RunAndWait(
        ZQ_TEST_PYTHON, {std::string(ZQ_TEST_SCRIPTS) + "/reference.py", "batch", jobs_.string()},
        std::chrono::seconds(60));
    ASSERT_EQ(r.outcome, plat::RunOutcome::kExited);
    ASSERT_EQ(r.exitCode, 0);
  }

 private:
  std::filesystem::path jobs_;
  std::vector<std::vector<std::string>> lines_;
};

inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}
