#pragma once
#include <filesystem>
#include <string>

// A throw-away program folder for a test: a fresh directory under the system's temporary folder,
// made the process's program folder while the object lives, and removed afterwards.
class TempProgramFolder {
 public:
  // `copyData` copies the build's program-folder data files (everything but executables and
  // shared objects) into the new folder first.
  explicit TempProgramFolder(bool copyData = false);
  ~TempProgramFolder();
  TempProgramFolder(const TempProgramFolder&) = delete;
  TempProgramFolder& operator=(const TempProgramFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Copies one file or folder of the build's program folder (or of `from`) into this one.
  void CopyFromBuild(const std::filesystem::path& relative) const;
  void WriteFile(const std::filesystem::path& relative, const std::string& bytes) const;
  std::string ReadFile(const std::filesystem::path& relative) const;

  // The build's real program folder, where the deliverables are.
  static std::filesystem::path BuildProgramFolder();
  // The source tree's root, for fixtures.
  static std::filesystem::path SourceRoot();

 private:
  std::filesystem::path path_;
};
