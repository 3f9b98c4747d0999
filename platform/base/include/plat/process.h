#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plat/export.h"

namespace plat {

// A child program started by absolute path with an argument list; no shell is involved.
class PLAT_API ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // a child still running is left running (detached)
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (must be absolute) with `args` (argv[1..]). `workingDir` empty = inherit.
  // Standard input is /dev/null; output is inherited unless `quiet` sends it to /dev/null.
  bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& workingDir = {}, bool quiet = false);

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }

  // Waits up to `limit` for the child; returns its exit code (128+signal when killed by one),
  // or nullopt when it is still running at the limit.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // Ends the child (SIGTERM, then SIGKILL after a short grace) and reaps it.
  void Kill();

 private:
  pid_t pid_ = -1;
};

enum class RunOutcome { kExited, kKilledAtLimit, kNotStarted };

struct RunResult {
  RunOutcome outcome = RunOutcome::kNotStarted;
  int exitCode = -1;
};

// Starts a program and waits for it; a child that outlives `limit` is ended by its pid.
PLAT_API RunResult RunAndWait(const std::filesystem::path& program,
                              const std::vector<std::string>& args,
                              std::chrono::milliseconds limit,
                              const std::filesystem::path& workingDir = {}, bool quiet = false);

}  // namespace plat
