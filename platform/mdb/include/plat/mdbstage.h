#pragma once
#include <filesystem>
#include <string>

namespace plat {

// Access (Jet) files are read through mdbtools' libmdb and copied into a SQLite file, where the
// rest of the program reads them with ordinary statements.
struct MdbStageOptions {
  // Jet 3 files do not record the 8-bit character set of their texts; this one is assumed.
  std::string jet3Charset = "CP936";
};

// Copies every user table of the Access file `source` into a new SQLite file `target`, replacing
// a file of that name. Each table keeps its name and its columns' names and order; texts become
// UTF-8, yes/no values -1 and 0, dates the text "YYYY-MM-DD HH:MM:SS", whole numbers integers,
// binary and OLE values blobs, and a missing value NULL. On failure `target` is gone afterwards
// and `error` (when given) says why.
bool StageMdbTables(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string* error = nullptr, const MdbStageOptions& options = {});

// In a staged copy of the previous version's card database (tables Main, Options, Custom and
// the table of field values, the one other table with the columns CardID, CataID and Content),
// creates the view CardQuery: one row per card, link and field value, with the columns CardID,
// LocationID, FirstImage, SecondImage, backupstatus, firsttime, lasttime (of Main), OptionID,
// IsDelete (of the link; NULL for a card without links) and CataID, Content (of the field value;
// NULL for a card without field values). Fails when one of those tables or the link and folder
// columns are missing; a missing card column reads as NULL.
bool CreateOldCardQuery(const std::filesystem::path& staged, std::string* error = nullptr);

// StageMdbTables followed by CreateOldCardQuery; on failure `target` is gone afterwards.
bool StageOldCardDatabase(const std::filesystem::path& source, const std::filesystem::path& target,
                          std::string* error = nullptr, const MdbStageOptions& options = {});

// Removes a SQLite file together with its journal files; a missing file is no error.
void RemoveStagingFile(const std::filesystem::path& file);

// Owns a staging file's name and removes the file (and its journals) when it goes out of scope.
class ScopedStagingFile {
 public:
  explicit ScopedStagingFile(std::filesystem::path file) : file_(std::move(file)) {}
  ~ScopedStagingFile() { RemoveStagingFile(file_); }
  ScopedStagingFile(const ScopedStagingFile&) = delete;
  ScopedStagingFile& operator=(const ScopedStagingFile&) = delete;
  const std::filesystem::path& Path() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace plat
