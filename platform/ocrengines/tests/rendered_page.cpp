/*
 * Runs a Python script that writes an image file, then parses that file into a RenderedPage. The
 * script gets its own options from `extra` ahead of the `items`. The row pointers are made last,
 * because they point into `bytes` and a later resize could move it.
 */
#include "rendered_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "plat/process.h"

static std::filesystem::path ScriptPath() {
  const char* source = std::getenv("CARD_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "platform/ocrengines/tests/render_text.py";
}

RenderedPage RenderPage(const std::filesystem::path& path, int width, int height,
                        const std::vector<std::string>& items,
                        const std::vector<std::string>& extra) {
  RenderedPage page;
  std::vector<std::string> args{ScriptPath().string(), path.string(), std::to_string(width),
                                std::to_string(height)};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), items.begin(), items.end());
  auto run = plat::RunAndWait("/usr/bin/python3", args, std::chrono::seconds(60));
  // Without the page the test can't go on: the exception fails it here.
  if (run.outcome != plat::RunOutcome::kExited || run.exitCode != 0)
    throw std::runtime_error("render_text.py failed for " + path.string());
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 1;
  in >> magic >> page.width >> page.height;
  if (magic == "P5") in >> maxValue;
  // One whitespace byte ends the header and the pixels start right after it, so exactly one byte
  // is skipped.
  in.get();
  if (magic != "P4" && magic != "P5") throw std::runtime_error("not a PBM or PGM: " + path.string());
  // Packed rows are padded to whole bytes: a width of 12 gives a stride of 2.
  page.stride = magic == "P4" ? (page.width + 7) / 8 : page.width;
  page.bytes.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(page.bytes.size(), static_cast<size_t>(page.stride) * page.height);
  // The check above only records a failure, so the size is forced here to keep the row pointers in
  // range.
  page.bytes.resize(static_cast<size_t>(page.stride) * page.height);
  for (int y = 0; y < page.height; ++y) page.rows.push_back(&page.bytes[size_t(y) * page.stride]);
  return page;
}
