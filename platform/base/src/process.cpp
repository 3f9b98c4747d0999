/*
 * Starts child programs with posix_spawn and waits for them by polling. A ChildProcess holds the
 * pid from a successful Start until the child is reaped, and a pid of -1 means it has none.
 * RunAndWait combines the steps: start, wait up to the limit, then kill if the child is still
 * running.
 */
#include "plat/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace plat {
namespace {

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ChildProcess::~ChildProcess() = default;

// The source gives up its pid, so two objects never wait for the same child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

bool ChildProcess::Start(const std::filesystem::path& program,
                         const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir, bool quiet) {
  if (pid_ > 0 || !program.is_absolute()) return false;
  std::vector<std::string> argvStore;
  argvStore.push_back(program.string());
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argvStore, which must stay unchanged until posix_spawn has returned.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child gets default signal handling whatever the parent set up.
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A blocked-signal mask is inherited across exec, so an empty one is set; otherwise a SIGTERM
  // blocked in the parent would stay blocked in the child.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  pid_ = pid;
  return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(1);
  // The child is checked before the deadline, so even a zero limit notices one that has already
  // ended. Pauses double from 1 ms through 2, 4, 8 and 16 to 32 and stay there, so a wait can
  // overrun its limit by about one pause.
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return DecodeStatus(status);
    }
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // A value means Wait has reaped the child and cleared pid_, so no SIGKILL may follow.
  if (Wait(std::chrono::milliseconds(500))) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // SIGKILL can't be caught, so this blocking wait collects the child; it repeats only when a
  // signal interrupts it.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

RunResult RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds limit, const std::filesystem::path& workingDir,
                     bool quiet) {
  RunResult result;
  ChildProcess child;
  if (!child.Start(program, args, workingDir, quiet)) return result;
  // This tests whether there is a code, not its value, so exit code 0 also counts as exited.
  if (auto code = child.Wait(limit)) {
    result.outcome = RunOutcome::kExited;
    result.exitCode = *code;
  } else {
    child.Kill();
    result.outcome = RunOutcome::kKilledAtLimit;
  }
  return result;
}

}  // namespace plat
