#pragma once
#include <memory>
#include <string>

#include "plat/strtable.h"

namespace backup {

// String ids of the library's own table.
enum BackupString : unsigned {
  kStrNetworkStart = 101,
  kStrError = 1000,
  kStrTimeout = 1001,
  kStrUploadFailed = 1002,
  kStrBackingUpFolders = 1007,
  kStrFolderListError = 1008,
  kStrIllegalUser = 1009,
  kStrFolderCountError = 1010,
  kStrAddFolderError = 1011,
  kStrNoDataServer = 1012,
  kStrBackupDone = 1013,
};

// The library's texts: the `backup` entry of language.xml (a string table file in the program
// folder) searched first, then the library's built-in table. Kept apart from the main program's
// tables so that neither replaces the other's overlay.
class CBackupStrings {
 public:
  CBackupStrings();
  // Reads language.xml of the program folder and loads the table it names for "backup";
  // nothing happens when any step is missing.
  void LoadLanguageOverlay();
  std::wstring Load(unsigned id) const;

 private:
  plat::StringTable own_;
  std::unique_ptr<plat::StringTable> overlay_;
};

}  // namespace backup
