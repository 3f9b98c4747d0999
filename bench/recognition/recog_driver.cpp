// Reads a list of card images through the recognition front end, the way the capture dialog
// does: Recogate.so from the program folder, engines started once, one RGAT_Recg per card.
//
//   recog_driver <program folder> <list file>
//
// Each line of the list file: image path <TAB> language code <TAB> result path. For every card
// one line goes to standard output: "card <TAB> image <TAB> result of RGAT_Recg <TAB> milliseconds";
// before them "initialise <TAB> result <TAB> milliseconds" (the engines' start, their models
// loaded) and "chinese-lines <TAB> the reader of Chinese lines".
// Exit codes: 0 every card read, 1 some card not read, 2 bad arguments or list, 3 the front end
// cannot be loaded or lacks its entry points.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "plat/dynlib.h"
#include "plat/progdir.h"
#include "plat/textconv.h"

namespace {

constexpr int kNoFrontEnd = 3;

using InitFn = int (*)();
using RecgFn = int (*)(const wchar_t*, const wchar_t*, int, int);
using NameFn = const char* (*)();

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program folder> <list file>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  std::ifstream list(argv[2]);
  if (!list) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  // The front end reads its rules and writes its exchange files relative to the program
  // folder, which the main program makes current.
  plat::SetProgramFolderOverride(folder);
  if (chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "cannot enter %s\n", folder.c_str());
    return 2;
  }

  auto library = plat::DynamicLibrary::LoadPath(folder / "Recogate.so");
  if (!library) {
    std::printf("%s/Recogate.so cannot be loaded (%s)\n", folder.c_str(),
                plat::LastDynamicLibraryError().c_str());
    return kNoFrontEnd;
  }
  const auto initialize = library->Get<InitFn>("RGAT_Initialize");
  const auto recognise = library->Get<RecgFn>("RGAT_Recg");
  const auto uninitialize = library->Get<InitFn>("RGAT_UnInitialize");
  if (!initialize || !recognise || !uninitialize) {
    std::printf("Recogate.so does not export RGAT_Initialize, RGAT_Recg and RGAT_UnInitialize\n");
    return kNoFrontEnd;
  }

  auto start = std::chrono::steady_clock::now();
  const int started = initialize();
  std::printf("initialise\t%d\t%.1f\n", started, MillisecondsSince(start));
  // The Chinese line recogniser the engines loaded (the same library instance as theirs).
  const auto chineseLines = plat::DynamicLibrary::LoadPath(folder / "Kerfchar.so");
  const auto lineReaderName =
      chineseLines ? chineseLines->Get<NameFn>("ChineseLineReaderName") : nullptr;
  std::printf("chinese-lines\t%s\n", lineReaderName ? lineReaderName() : "unknown");

  std::string line;
  int failures = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string image, language, result;
    if (!std::getline(fields, image, '\t') || !std::getline(fields, language, '\t') ||
        !std::getline(fields, result, '\t')) {
      std::fprintf(stderr, "bad list line: %s\n", line.c_str());
      return 2;
    }
    const std::wstring imagePath = plat::Utf8ToWide(std::filesystem::absolute(image).string());
    const std::wstring resultPath = plat::Utf8ToWide(std::filesystem::absolute(result).string());
    start = std::chrono::steady_clock::now();
    const int rc = recognise(imagePath.c_str(), resultPath.c_str(), std::stoi(language), 0);
    std::printf("card\t%s\t%d\t%.1f\n", image.c_str(), rc, MillisecondsSince(start));
    std::fflush(stdout);
    failures += rc != 1;
  }
  uninitialize();
  return failures == 0 ? 0 : 1;
}
