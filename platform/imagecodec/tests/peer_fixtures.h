#pragma once
// Pictures written by Pillow (an independent codec) for the codec and image tests.
#include <filesystem>
#include <string>
#include <vector>

#include "imagecodec/raster.h"

namespace peer {

// Runs make_fixtures.py once per test binary into a temporary folder and returns it.
const std::filesystem::path& Fixtures();

struct Entry {
  std::string name;
  int width = 0, height = 0, dpiX = 0, dpiY = 0, frames = 0;
};
std::vector<Entry> Manifest();

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// The raster's pixels as RGB rows (1 bit: ink black, paper white).
std::string ToRgb(const imagecodec::Raster& image);

// Runs /usr/bin/python3 with a program text and arguments; the exit code.
int Python(const std::string& program, const std::vector<std::string>& args = {});

// A folder removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace peer
