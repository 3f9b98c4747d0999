#pragma once
#include <filesystem>
#include <string>

#include "plat/database.h"

namespace backup {

// The library's configuration file CBackupConfig.xml: root `cbackupconfig` with `database`,
// `webservice`, `imagefolder` and `md5`, in this order.
struct CBackupSettings {
  std::wstring database;     // the card database file, relative to the program folder
  std::wstring webservice;   // the Backup service's endpoint URL (empty: the built-in one)
  std::wstring imagefolder;  // the card image folder, relative to the program folder
  std::wstring md5;          // kept as read

  // True only when the file parsed and all five elements were found in order (members read
  // before a missing one stay set).
  bool Load(const std::filesystem::path& file);
  // Writes the declaration and the four elements; true when written.
  bool Save(const std::filesystem::path& file) const;
};

// The library's own connection to the card database.
class CData {
 public:
  // Opens the database named by `connect` (relative: within the program folder); false when
  // it cannot be opened. The text is kept for Reconnect.
  bool Connect(const std::wstring& connect);
  // Closes the connection and opens it again with the kept text.
  bool Reconnect();
  void Close() { db_.Close(); }
  plat::db::Connection& Db() { return db_; }
  const std::wstring& ConnectString() const { return connect_; }

 private:
  std::wstring connect_;
  plat::db::Connection db_;
};

// A path relative to the program folder made absolute; an absolute one is kept.
std::filesystem::path InProgramFolder(const std::wstring& relative);

}  // namespace backup
