#pragma once
// Helpers of the archive tests: scratch folders, file trees and the outside tools used as
// oracles (Info-ZIP's zip and unzip, Python's zipfile).
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_program_folder.h"

namespace ziptest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything below it.
using ScratchFolder = TempProgramFolder;

void WriteFile(const fs::path& file, const std::string& bytes);
std::string ReadFile(const fs::path& file);
// Sets a file's modification time (seconds since the epoch).
void SetTime(const fs::path& file, time_t when);
time_t ModificationTime(const fs::path& file);

// One node of a file tree: a folder, or a file with its bytes and time.
struct Node {
  bool folder = false;
  std::string bytes;
  time_t time = 0;
};
// Every file and folder below `root` by its relative path ("a/b.txt"); links are listed as
// "->target" files.
std::map<std::string, Node> Tree(const fs::path& root);
// Every path below `root`, relative.
std::vector<std::string> Listing(const fs::path& root);

// Runs a shell command line in `folder`; the exit code (-1 when it could not run). Output goes
// to the test's log.
int Shell(const std::string& command, const fs::path& folder);
// Runs a Python script given as text with arguments; its standard output.
std::string Python(const std::string& script, const std::vector<std::string>& args,
                   const fs::path& folder, int* exitCode = nullptr);
// Quotes a word for the shell.
std::string Quote(const std::string& word);

// A mixed tree: text, random and repeating files, an empty file, nested folders, non-ASCII names.
void MakeSampleTree(const fs::path& root);

}  // namespace ziptest
