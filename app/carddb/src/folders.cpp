/*
 * Keeps the card folders: rows in Custom, tied to cards by links in CardOptions. Deleting only
 * marks rows, so a recycled folder still holds its id and name. Adding and renaming therefore try
 * a plain statement first and fall back to a transactional repair that can take over a recycled
 * folder's name. The global variants share one connection and one recordset, which has to be
 * closed before the next query.
 */
#include <algorithm>

#include "carddb/global_card_db.h"

using plat::db::Connection;
using plat::db::Params;
using plat::db::Recordset;
using plat::db::Transaction;

namespace {
Params Id(int64_t id) { return Params{id}; }
}  // namespace

int CGlobalCardDb::ListFolders(std::vector<FolderItem>& items, int all) {
  return ListFoldersOn(GlobalConnection(), GlobalRecordset(), items, all);
}

// Appends to items without clearing them. OptionID 5 is left out in both cases; all decides
// whether the ids below it are listed too.
int CGlobalCardDb::ListFoldersOn(Connection& c, Recordset& recordset,
                                 std::vector<FolderItem>& items, int all) {
  return ReadRowsOn(c, recordset, all ? "SELECT * FROM Custom WHERE OptionID <> 5 AND IsDeleted = 0"
                      : "SELECT * FROM Custom WHERE OptionID > 5 AND IsDeleted = 0",
                  {}, [&](const Recordset& rs) {
                    items.push_back(MakeFolderItem(rs.GetInt("OptionID"), rs.GetText("OptionName")));
                  });
}

// Recycled folders count as well, so the next id built from this maximum does not collide with one
// of them.
int CGlobalCardDb::GetMaxFolderId(int32_t& maxId) {
  if (!OpenRecordset("SELECT max(OptionID) AS maxID FROM Custom")) return 0;
  Recordset& rs = GlobalRecordset();
  try {
    maxId = rs.IsEOF() ? 0 : rs.GetInt("maxID");
  } catch (const plat::db::Error&) {
    CloseRecordset();
    return 0;
  }
  CloseRecordset();
  return 1;
}

int CGlobalCardDb::AddFolder(int32_t folderId, const std::wstring& name) {
  return AddFolderOn(GlobalConnection(), GlobalRecordset(), folderId, name);
}

int CGlobalCardDb::AddFolderOn(Connection& c, Recordset& rs, int32_t folderId,
                               const std::wstring& name) {
  if (c.Execute("INSERT INTO Custom (OptionID, OptionName) VALUES (?, ?)",
                Params{int64_t{folderId}, name}))
    return 1;
  return StoreFolderOn(c, rs, folderId, name, 0);
}

int CGlobalCardDb::RenameFolder(int32_t folderId, const std::wstring& name) {
  if (Execute("UPDATE Custom SET OptionName = ?, IsDeleted = 0 WHERE OptionID = ?",
              Params{name, int64_t{folderId}}))
    return 1;
  return StoreFolder(folderId, name, 1);
}

int CGlobalCardDb::StoreFolder(int32_t folderId, const std::wstring& name, int renaming) {
  return StoreFolderOn(GlobalConnection(), GlobalRecordset(), folderId, name, renaming);
}

// Stores the name under folderId when the plain statement was refused. If recycled folder 8 is
// called "Work" and folder 12 is to get that name, row 8 is deleted, its links move to 12, and row
// 12 is then inserted or renamed.
int CGlobalCardDb::StoreFolderOn(Connection& c, Recordset& rs, int32_t folderId,
                                 const std::wstring& name, int renaming) {
  auto execute = [&c](std::string_view sql, const Params& params = {}) {
    return c.Execute(sql, params) ? 1 : 0;
  };
  if (!c.IsOpen() || rs.IsOpen()) return 0;
  // The repair is one unit: a refused name leaves everything as it was.
  Transaction tx(c);
  if (!tx.Active()) return 0;
  int32_t old = 0;
  if (!OpenRecordsetOn(c, rs, "SELECT * FROM Custom WHERE OptionName = ?", Params{name})) return 0;
  try {
    if (!rs.IsEOF()) {
      old = rs.GetInt("OptionID");
      bool deleted = rs.GetYesNo("IsDeleted") != 0;
      if (old <= kFolderRecycleBin || (old != folderId && !deleted)) {
        rs.Close();
        return 0;  // a built-in or another live folder has the name
      }
    }
  } catch (const plat::db::Error&) {
    rs.Close();
    return 0;
  }
  rs.Close();
  if (old != 0 && old != folderId) {
    // The deleted folder of that name goes; its links (all recycled) now lead to folderId.
    if (!execute("DELETE FROM Custom WHERE OptionID = ?", Id(old))) return 0;
    // OR IGNORE skips a link whose change would break a uniqueness rule, such as a card already
    // linked to folderId. Skipped links keep the old id and go in the sweep below.
    execute("UPDATE OR IGNORE CardOptions SET OptionID = ? WHERE OptionID = ?",
            Params{int64_t{folderId}, int64_t{old}});
  }
  if (!OpenRecordsetOn(c, rs, "SELECT * FROM Custom WHERE OptionID = ?", Id(folderId))) return 0;
  bool exists = !rs.IsEOF();
  rs.Close();
  bool written;
  if (!exists)
    written = execute("INSERT INTO Custom (OptionID, OptionName, IsDeleted) VALUES (?, ?, 0)",
                      Params{int64_t{folderId}, name});
  else if (renaming)
    written = execute("UPDATE Custom SET OptionName = ?, IsDeleted = 0 WHERE OptionID = ?",
                      Params{name, int64_t{folderId}});
  else
    written = false;  // a new folder cannot take an id in use
  if (!written) return 0;
  // Removes links to folders that no longer exist. It must run after the folder row is written, or
  // the links just moved to a new folderId would be swept away too.
  int result = execute("DELETE FROM CardOptions WHERE OptionID NOT IN (SELECT OptionID FROM Custom)");
  if (!result || !tx.Commit()) return 0;
  return result;
}

// A recycled folder's name counts as free, since StoreFolderOn can take it over. A failed query
// also gives 0.
int CGlobalCardDb::FolderNameInUse(const std::wstring& name) {
  if (!OpenRecordset("SELECT * FROM Custom WHERE OptionName = ?", Params{name})) return 0;
  Recordset& rs = GlobalRecordset();
  int result = 0;
  try {
    if (!rs.IsEOF()) result = rs.GetYesNo("IsDeleted") == 0 ? 1 : 0;
  } catch (const plat::db::Error&) {
    result = 0;
  }
  CloseRecordset();
  return result;
}

// Returns -1 for a built-in folder. The links are marked first, so if that fails the folder itself
// stays live.
int CGlobalCardDb::DeleteFolder(int32_t folderId) {
  if (folderId <= kFolderRecycleBin) return -1;
  if (!Execute("UPDATE CardOptions SET IsDeleted = -1 WHERE OptionID = ?", Id(folderId))) return 0;
  return Execute("UPDATE Custom SET IsDeleted = -1 WHERE OptionID = ?", Id(folderId));
}

int CGlobalCardDb::EnsureFolder(int32_t& folderId, const std::wstring& name) {
  int32_t maxId = 0;
  GetMaxFolderId(maxId);
  // The result is not checked: the query by name below finds the row whether it was just inserted
  // or existed before.
  Execute("INSERT INTO Custom (OptionID, OptionName) VALUES (?, ?)",
          Params{int64_t{maxId} + 1, name});
  if (!OpenRecordset("SELECT * FROM Custom WHERE OptionName = ?", Params{name})) return 0;
  Recordset& rs = GlobalRecordset();
  if (rs.IsEOF()) {
    CloseRecordset();
    return 0;
  }
  bool deleted;
  try {
    folderId = rs.GetInt("OptionID");
    deleted = rs.GetYesNo("IsDeleted") != 0;
  } catch (const plat::db::Error&) {
    CloseRecordset();
    return 0;
  }
  CloseRecordset();
  // Only the folder comes back to life; the links that DeleteFolder marked stay recycled.
  if (deleted && !Execute("UPDATE Custom SET IsDeleted = 0 WHERE OptionID = ?", Id(folderId)))
    return 0;
  return 1;
}
