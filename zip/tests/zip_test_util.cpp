/*
 * Builds, inspects and compares file trees for the archive tests and runs outside programs on
 * them. Tree reads a folder into a map that two trees can be compared by, and Listing keeps only
 * its names. Python goes through WriteFile, Quote, Shell and ReadFile, passing the script and its
 * output through temporary files in the working folder. MakeSampleTree writes the same contents on
 * every run.
 */
#include "zip_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "plat/process.h"

namespace ziptest {

void WriteFile(const fs::path& file, const std::string& bytes) {
  // A bare file name has an empty parent path, which create_directories must not be given.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void SetTime(const fs::path& file, time_t when) {
  // Sets access and modification time alike, with zero nanoseconds.
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

time_t ModificationTime(const fs::path& file) {
  struct stat st {};
  ::lstat(file.c_str(), &st);
  return st.st_mtime;
}

std::map<std::string, Node> Tree(const fs::path& root) {
  std::map<std::string, Node> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    Node node;
    const std::string rel = it->path().lexically_relative(root).string();
    // Tested before is_directory, which follows links and would report a link to a folder as a
    // folder.
    if (it->is_symlink()) {
      node.bytes = "->" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      // The time stays 0 for folders, and for links above, so only regular files are compared by
      // time.
      node.folder = true;
    } else {
      node.bytes = ReadFile(it->path());
      node.time = ModificationTime(it->path());
    }
    tree[rel] = node;
  }
  return tree;
}

std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> names;
  // The map's order makes the names come out sorted, whatever order the disk gives.
  for (const auto& [name, node] : Tree(root)) names.push_back(name);
  return names;
}

int Shell(const std::string& command, const fs::path& folder) {
  plat::RunResult r =
      plat::RunAndWait("/bin/sh", {"-c", command}, std::chrono::minutes(2), folder, false);
  return r.outcome == plat::RunOutcome::kExited ? r.exitCode : -1;
}

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  // A single quote closes the quoted part, adds an escaped quote and opens a new part: it's
  // becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Python(const std::string& script, const std::vector<std::string>& args,
                   const fs::path& folder, int* exitCode) {
  // Numbers the temporary files, .script1.py with .script1.out and so on, so calls within one
  // process don't reuse a name. Both files exist in the folder while the script runs.
  static int counter = 0;
  const fs::path file = folder / (".script" + std::to_string(++counter) + ".py");
  const fs::path out = folder / (".script" + std::to_string(counter) + ".out");
  WriteFile(file, script);
  std::string command = "/usr/bin/python3 " + Quote(file.string());
  for (const std::string& a : args) command += " " + Quote(a);
  command += " > " + Quote(out.string());
  int rc = Shell(command, folder);
  if (exitCode) *exitCode = rc;
  std::string text = ReadFile(out);
  fs::remove(file);
  fs::remove(out);
  return text;
}

void MakeSampleTree(const fs::path& root) {
  // The fixed seed gives the same noise bytes on every run.
  std::mt19937 random(7);
  std::string noise(70000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of a business card note\n";
  WriteFile(root / "notes.txt", text);
  WriteFile(root / "photo.bin", noise);
  WriteFile(root / "empty.dat", "");
  WriteFile(root / "sub" / "deeper" / "zeros.bin", std::string(200000, '\0'));
  WriteFile(root / "sub" / "名片.txt", "张三 13800000000\n");
  WriteFile(root / "only-folders" / "inner" / "x.txt", "x");
  time_t t = 1700000000;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    // Raises t before use, so the six files get 1700000003 to 1700000018 in steps of 3, in
    // whatever order the iterator visits them. The times stay distinct even when cut to the
    // two-second steps of ZIP's DOS time field.
    if (e.is_regular_file()) SetTime(e.path(), t += 3);
  }
}

}  // namespace ziptest
