// The launcher, started from another folder, starts the program folder's pallwick there with no
// arguments and has ended before it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "plat/process.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copies the launcher and the platform library it needs into the program folder.
void InstallLauncher(const TempProgramFolder& program) {
  fs::copy_file(LAUNCH_BINARY, program / "launch");
  for (const auto& e : fs::directory_iterator(TempProgramFolder::BuildProgramFolder())) {
    if (e.path().filename().string().rfind("cardplatform", 0) == 0) {
      fs::copy_file(e.path(), program / e.path().filename());
    }
  }
}

bool WaitFor(const fs::path& file, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

TEST(Launcher, StartsPallwickInItsOwnFolderWithoutArgumentsAndEndsFirst) {
  TempProgramFolder program;
  InstallLauncher(program);
  // The stub records where it runs and its argument count, then waits to be released: so the
  // launcher's exit is seen while the stub still runs.
  program.WriteFile("pallwick",
                    "#!/bin/sh\n"
                    "pwd -P > started.tmp; echo \"$#\" >> started.tmp; mv started.tmp started\n"
                    "i=0; while [ ! -e release ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                    "echo ended > ended\n");
  fs::permissions(program / "pallwick", fs::perms::owner_all, fs::perm_options::add);

  TempProgramFolder elsewhere;
  plat::RunResult run =
      plat::RunAndWait(program / "launch", {}, std::chrono::seconds(20), elsewhere.Path());
  ASSERT_EQ(run.outcome, plat::RunOutcome::kExited);
  EXPECT_EQ(run.exitCode, 0);

  ASSERT_TRUE(WaitFor(program / "started", std::chrono::seconds(20)));
  EXPECT_FALSE(fs::exists(program / "ended"));  // the launcher ended while pallwick runs
  EXPECT_EQ(ReadText(program / "started"),
            fs::canonical(program.Path()).string() + "\n0\n");
  program.WriteFile("release", "");
  EXPECT_TRUE(WaitFor(program / "ended", std::chrono::seconds(20)));
}

TEST(Launcher, EndsQuietlyWithoutPallwick) {
  TempProgramFolder program;
  InstallLauncher(program);
  plat::RunResult run = plat::RunAndWait(program / "launch", {}, std::chrono::seconds(20));
  ASSERT_EQ(run.outcome, plat::RunOutcome::kExited);
  EXPECT_EQ(run.exitCode, 0);
}
