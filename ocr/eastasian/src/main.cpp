// Tallyocr <exchange file>: answers one recognition request and ends; never shows a window.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "plat/dynlib.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "tallyocr/tallyocr_job.h"

int main(int argc, char** argv) {
  const std::filesystem::path own = plat::ExecutableFolder();
  std::error_code ec;
  std::filesystem::current_path(own, ec);

  // The recogniser beside the program, else in the program folder above it.
  std::unique_ptr<plat::DynamicLibrary> library = plat::DynamicLibrary::LoadPath(own / "Eastrecog.so");
  if (!library) library = plat::DynamicLibrary::LoadPath(own.parent_path() / "Eastrecog.so");
  tallyocr::Recognisers recognisers;
  if (library) {
    recognisers.japanese = library->Get<tallyocr::RecogniseRegion>("JapRecogOneRegion");
    recognisers.korean = library->Get<tallyocr::RecogniseRegion>("KorRecogOneRegion");
  } else {
    plat::ShowMessage(L"Can't found Eastrecog.so");
  }
  if (argc < 2) return 0;
  // The whole command-line text is the path: arguments split by the caller are joined again.
  std::string path = argv[1];
  for (int i = 2; i < argc; ++i) path += std::string(" ") + argv[i];
  tallyocr::AnswerRequest(plat::Utf8ToWide(path), recognisers);
  return 0;
}
