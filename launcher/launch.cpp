// launch: starts the main program from the launcher's own folder, with that folder as its
// current folder and no arguments, and ends at once without waiting for it. Nothing is
// reported: when the main program cannot be started the launcher simply ends.
#include <unistd.h>

#include "plat/process.h"
#include "plat/progdir.h"

int main() {
  const std::filesystem::path folder = plat::ExecutableFolder();
  if (::chdir(folder.c_str()) != 0) return 0;
  plat::ChildProcess program;
  program.Start(folder / "pallwick", {});
  return 0;  // the child is left running
}
