/*
 * Gives a test a private scratch directory as its program folder. The constructor creates it,
 * optionally seeds it from the build, then installs the override; the destructor clears the
 * override before deleting the tree. The file helpers resolve paths against that directory.
 */
#include "temp_program_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "plat/progdir.h"

namespace fs = std::filesystem;

TempProgramFolder::TempProgramFolder(bool copyData) {
  // mkdtemp overwrites the six X characters in place, so path_ is taken from tmpl only afterwards.
  std::string tmpl = (fs::temp_directory_path() / "cardtest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (copyData) {
    for (const auto& entry : fs::directory_iterator(BuildProgramFolder())) {
      auto name = entry.path().filename();
      if (entry.is_regular_file()) {
        auto ext = entry.path().extension();
        auto perms = entry.status().permissions();
        // The owner execute bit alone marks a program. The filter sees top-level entries only; a
        // copied subfolder keeps everything inside it.
        bool executable = (perms & fs::perms::owner_exec) != fs::perms::none;
        if (ext == ".so" || executable) continue;
      }
      if (entry.is_directory() && name == "XJ") continue;
      fs::copy(entry.path(), path_ / name, fs::copy_options::recursive);
    }
  }
  plat::SetProgramFolderOverride(path_);
}

TempProgramFolder::~TempProgramFolder() {
  plat::ClearProgramFolderOverride();
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempProgramFolder::CopyFromBuild(const fs::path& relative) const {
  fs::create_directories((path_ / relative).parent_path());
  // Without overwrite_existing this would throw for a file the constructor had already copied.
  fs::copy(BuildProgramFolder() / relative, path_ / relative,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void TempProgramFolder::WriteFile(const fs::path& relative, const std::string& bytes) const {
  fs::create_directories((path_ / relative).parent_path());
  std::ofstream out(path_ / relative, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened yields an empty string, not an exception.
std::string TempProgramFolder::ReadFile(const fs::path& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path TempProgramFolder::BuildProgramFolder() {
  if (const char* env = std::getenv("CARD_PROGRAM_DIR"); env && *env) return env;
  return CARD_BUILD_PROGRAM_DIR;
}

fs::path TempProgramFolder::SourceRoot() {
  if (const char* env = std::getenv("CARD_SOURCE_DIR"); env && *env) return env;
  return CARD_SOURCE_ROOT;
}
