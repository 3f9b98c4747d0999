// A start that fails: the engine's recognition data cannot be found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "kernelapi/kernelapi.h"
#include "plat/reporter.h"
#include "secondpass/secondpass.h"

// Points the engine at an empty data directory and checks that each failed start reports its code
// in one message, and that a later reading fails without writing.
TEST(SecondpassStart, FailureShowsTheEngineCodeAndLeavesTheEngineStopped) {
  // The directory exists but holds no language data.
  auto empty = std::filesystem::temp_directory_path() /
               ("secondpass_nodata_" + std::to_string(getpid()));
  std::filesystem::create_directories(empty);
  setenv("TESSDATA_PREFIX", empty.c_str(), 1);
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);

  EXPECT_EQ(ScansoftSDKStart(), 1);
  // Two failed starts therefore leave two messages.
  EXPECT_EQ(ScansoftSDKStart(), 1);  // the counter did not move: the start is tried again
  auto messages = reporter->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, std::to_wstring(kKernelNoLanguageData));
  EXPECT_EQ(messages[0].text, L"-2147172349");
  EXPECT_EQ(messages[0].caption, L"");
  EXPECT_EQ(messages[0].flags, unsigned(plat::kOk));

  // Sixteen black pixels and a valid rectangle, so the call gets past the wrapper's own checks and
  // fails in the engine.
  uint8_t row[8] = {0xFF, 0xFF};
  uint8_t* rows[1] = {row};
  char out[8] = "xxxxxxx";
  EXPECT_LT(ScanSoftRecogOneRegion(rows, 64, 1, 0, 0, 64, 1, out, 8), 0);
  EXPECT_STREQ(out, "xxxxxxx");
  EXPECT_EQ(ScansoftSDKEnd(), 0);
  std::filesystem::remove_all(empty);
}
