#pragma once
#include <filesystem>
#include <string>

#include "plat/export.h"

namespace plat {

// The folder of the running executable (from /proc/self/exe), which is also the data folder.
// An override (tests, or a program started from a sub-folder) wins when set.
PLAT_API std::filesystem::path ProgramFolder();
PLAT_API void SetProgramFolderOverride(const std::filesystem::path& folder);
PLAT_API void ClearProgramFolderOverride();

// <program folder>/<name>
PLAT_API std::filesystem::path ProgramFile(const std::filesystem::path& name);

// The running executable's own folder, never overridden.
PLAT_API std::filesystem::path ExecutableFolder();

}  // namespace plat
