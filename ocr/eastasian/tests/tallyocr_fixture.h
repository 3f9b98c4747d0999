// A temporary program folder holding the Japanese/Korean program with its scripted recogniser,
// and a white test page in it. The build names both programs (TALLYOCR_PROGRAM,
// SCRIPTED_EASTRECOG); CARD_PROGRAM_DIR and CARD_SOURCE_DIR come from the test's environment.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "plat/process.h"
#include "temp_program_folder.h"

namespace tallyocrtest {

namespace fs = std::filesystem;

// A program folder with the program and the scripted recogniser in XJ/.
inline void Install(const TempProgramFolder& folder, bool withProgram) {
  for (const auto& e : fs::directory_iterator(getenv("CARD_PROGRAM_DIR")))
    if (e.path().extension() == ".so") fs::create_symlink(e.path(), folder / e.path().filename());
  fs::create_directories(folder / "XJ");
  if (withProgram) fs::copy_file(TALLYOCR_PROGRAM, folder / "XJ" / "Tallyocr");
  fs::copy_file(SCRIPTED_EASTRECOG, folder / "XJ" / "Eastrecog.so");
}

inline fs::path WhitePage(const TempProgramFolder& folder) {
  const fs::path image = folder / "card.png";
  auto r = plat::RunAndWait("/usr/bin/python3",
                            {std::string(getenv("CARD_SOURCE_DIR")) +
                                 "/platform/ocrengines/tests/render_text.py",
                             image.string(), "200", "100", "10,10,20,x"},
                            std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 0);
  return image;
}

}  // namespace tallyocrtest
