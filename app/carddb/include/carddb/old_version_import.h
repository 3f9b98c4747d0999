#pragma once
// How the previous version's database reaches the import: its Access file is read into a SQLite
// staging file in the data folder, which the import reads and always deletes again.
#include <filesystem>
#include <string>

// Makes `staging` from the old database file `source` (tables plus the CardQuery view); on
// failure leaves no `staging` behind.
using OldVersionStager = bool (*)(const std::filesystem::path& source,
                                  const std::filesystem::path& staging, std::string* error);

// Replaces the Access file reader (tests stage fixtures of their own); nullptr restores it.
void SetOldVersionStager(OldVersionStager stager);

// The staging file's name in the data folder.
inline constexpr const char* kOldVersionStagingFile = "Brevik.mdb";

