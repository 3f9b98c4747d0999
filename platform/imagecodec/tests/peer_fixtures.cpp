/*
 * Prepares pictures for codec tests with Python and reads the results back. Fixtures runs the
 * script on first use, and Manifest goes through it, so asking for the manifest is enough to
 * create the pictures. ToRgb flattens a raster to plain RGB bytes, ready to compare with pixels
 * from another codec.
 */
#include "peer_fixtures.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "plat/process.h"

namespace peer {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "imgtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int Python(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{"-c", program};
  all.insert(all.end(), args.begin(), args.end());
  auto r = plat::RunAndWait("/usr/bin/python3", all, std::chrono::seconds(120));
  // Any outcome but a normal exit gives -1, which is outside the range of real exit codes.
  return r.outcome == plat::RunOutcome::kExited ? r.exitCode : -1;
}

const std::filesystem::path& Fixtures() {
  static TempDir dir;
  // A throw leaves this static uninitialised, so the next call runs the script again; after a
  // success it is not repeated.
  static bool made = [] {
    const char* root = std::getenv("CARD_SOURCE_DIR");
    std::filesystem::path script =
        std::filesystem::path(root ? root : CARD_SOURCE_ROOT) / "platform/imagecodec/tests/make_fixtures.py";
    auto r = plat::RunAndWait("/usr/bin/python3", {script.string(), dir.Path().string()}, std::chrono::seconds(120));
    if (r.outcome != plat::RunOutcome::kExited || r.exitCode != 0) throw std::runtime_error("make_fixtures.py failed");
    return true;
  }();
  (void)made;
  return dir.Path();
}

std::vector<Entry> Manifest() {
  std::ifstream in(Fixtures() / "manifest.txt");
  std::vector<Entry> entries;
  // Fields are split at white space, so a name can't contain blanks, and reading stops at the
  // first incomplete record.
  Entry e;
  while (in >> e.name >> e.width >> e.height >> e.dpiX >> e.dpiY >> e.frames) entries.push_back(e);
  return entries;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ToRgb(const imagecodec::Raster& im) {
  std::string rgb;
  rgb.reserve(static_cast<size_t>(im.width) * im.height * 3);
  for (int y = 0; y < im.height; ++y) {
    const uint8_t* row = im.Row(y);
    for (int x = 0; x < im.width; ++x) {
      uint8_t r, g, b;
      // Depths other than 1 and 8 are read as three bytes per pixel in the order blue, green, red:
      // pixel 2 starts at row[6].
      if (im.bitsPerPixel == 1) r = g = b = imagecodec::InkAt(row, x) ? 0 : 255;
      else if (im.bitsPerPixel == 8) r = g = b = row[x];
      else { b = row[3 * x]; g = row[3 * x + 1]; r = row[3 * x + 2]; }
      rgb.push_back(static_cast<char>(r));
      rgb.push_back(static_cast<char>(g));
      rgb.push_back(static_cast<char>(b));
    }
  }
  return rgb;
}

}  // namespace peer
