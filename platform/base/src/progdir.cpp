/*
 * Answers where the program's own files lie: in the folder of the running executable, unless an
 * override is set. The override is shared by the whole process and guarded by g_mutex; an empty
 * path means there is none.
 */
#include "plat/progdir.h"

#include <unistd.h>

#include <mutex>

namespace plat {
namespace {
std::mutex g_mutex;
std::filesystem::path g_override;
}  // namespace

std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If current_path fails as well, this overload returns an empty path instead of throwing.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path ProgramFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_override.empty()) return g_override;
  }
  return ExecutableFolder();
}

void SetProgramFolderOverride(const std::filesystem::path& folder) {
  std::lock_guard lock(g_mutex);
  g_override = folder;
}

void ClearProgramFolderOverride() {
  std::lock_guard lock(g_mutex);
  g_override.clear();
}

std::filesystem::path ProgramFile(const std::filesystem::path& name) {
  return ProgramFolder() / name;
}

}  // namespace plat
