// Import of the previous version's card database.
#include <algorithm>
#include <map>
#include <system_error>

#include "carddb/card_database.h"
#include "carddb/exchange_callbacks.h"
#include "carddb/old_version_import.h"
#include "old_images.h"
#include "plat/mdbstage.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;
using plat::db::Params;

namespace {

bool StageAccessFile(const fs::path& source, const fs::path& staging, std::string* error) {
  return plat::StageOldCardDatabase(source, staging, error);
}

OldVersionStager g_stager = &StageAccessFile;

fs::path PathOf(const std::wstring& wide) { return fs::path(plat::WideToUtf8(wide)); }

// The card database accepts times only in its one text form; another text is dropped so that
// the card itself is still stored.
bool IsStoredTimeForm(plat::db::Connection& c, const std::wstring& text) {
  plat::db::Recordset rs;
  return c.Query("SELECT datetime(?1) IS ?1 AS ok", Params{text}, rs) && !rs.IsEOF() &&
         rs.GetInt("ok") == 1;
}

}  // namespace

void SetOldVersionStager(OldVersionStager stager) { g_stager = stager ? stager : &StageAccessFile; }

int CCardDatabase::CountOldCards(int32_t& count) {
  if (!OpenRecordset("SELECT count(CardID) AS ncount FROM Main WHERE CardID IN (SELECT cardID FROM Options)"))
    return 0;
  try {
    count = Recordset().IsEOF() ? 0 : Recordset().GetInt("ncount");
  } catch (const plat::db::Error&) {
    CloseRecordset();
    return 0;
  }
  CloseRecordset();
  return 1;
}

int CCardDatabase::RenumberOldFolders() {
  if (!OpenRecordset("SELECT * FROM Custom")) return 0;
  // Old folder id + 10 (as the links carry it) -> the card database's folder of the same name.
  std::map<int64_t, int32_t> mapping;
  try {
    for (auto& rs = Recordset(); !rs.IsEOF(); rs.MoveNext()) {
      const int64_t linkId = int64_t{rs.GetInt("OptionID")} + 10;
      const std::wstring name = rs.GetText("OptionName");
      if (name.empty()) continue;
      // The card database's folder of that name, created or made live; without it the cards
      // would lose their folders, so the import stops here.
      int32_t folder = 0;
      if (!CGlobalCardDb::EnsureFolder(folder, name)) {
        CloseRecordset();
        return 0;
      }
      // The recycle bin is no folder a link may name.
      if (folder > 0 && folder != kFolderRecycleBin) mapping.emplace(linkId, folder);
    }
  } catch (const plat::db::Error&) {
    CloseRecordset();
    return 0;
  }
  CloseRecordset();

  // One statement renumbers every link from the folder it had in the old database, so no link
  // is renumbered twice; links to no folder, or to a folder that does not map, go to the default
  // folder.
  if (!Execute("DROP TABLE IF EXISTS temp.FolderMap") ||
      !Execute("CREATE TEMP TABLE FolderMap (linkId INTEGER PRIMARY KEY, folder INTEGER NOT NULL)"))
    return 0;
  for (const auto& [linkId, folder] : mapping)
    if (!Execute("INSERT INTO temp.FolderMap VALUES (?, ?)", Params{linkId, int64_t{folder}})) return 0;
  if (!Execute("UPDATE Options SET OptionID = coalesce("
               "(SELECT folder FROM temp.FolderMap WHERE linkId = Options.OptionID), ?)",
               Params{int64_t{kFolderDefault}}))
    return 0;
  return 1;
}

int CCardDatabase::LoadOldCardFolders(int32_t oldCardId, std::vector<uint32_t>& folderIds) {
  folderIds.clear();
  if (!Connection().IsOpen()) return 0;
  plat::db::Recordset rs;
  if (!Connection().Query("SELECT * FROM Options WHERE cardID = ?", Params{int64_t{oldCardId}}, rs)) return 0;
  if (rs.IsEOF()) return 0;
  try {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      // Two old links can lead to one folder now; the card is linked to it once.
      const auto folder = static_cast<uint32_t>(rs.GetInt("OptionID"));
      if (std::find(folderIds.begin(), folderIds.end(), folder) == folderIds.end()) folderIds.push_back(folder);
    }
  } catch (const plat::db::Error&) {
    return 0;
  }
  return 1;
}

int CCardDatabase::ReadOldCard(CCardRecord& card) {
  auto& rs = Recordset();
  try {
    card.CardID = rs.GetInt("CardID");
    card.MobileIndex = rs.GetInt("LocationID");
    card.SourceWhere = L"kelva 1.0";
    card.FirstImage = rs.GetText("FirstImage");
    card.SecondImage = rs.GetText("SecondImage");
    card.backupstatus = rs.GetInt("backupstatus");
    card.firsttime = rs.GetText("firsttime");
    card.lasttime = rs.GetText("lasttime");
    if (rs.IsNull("OptionID")) return 0;
    const int32_t firstLink = rs.GetInt("OptionID");
    for (; !rs.IsEOF() && rs.GetInt("CardID") == card.CardID; rs.MoveNext()) {
      // The field values repeat once per link; those of the first link are taken.
      if (rs.IsNull("OptionID") || rs.GetInt("OptionID") != firstLink || rs.IsNull("CataID")) continue;
      const int32_t category = rs.GetInt("CataID");
      if (!IsCardCategory(category)) continue;
      // The deleted mark of the old link belongs to the link, not to the field values: a card
      // from the old recycle bin keeps its texts and has its link marked after it is stored.
      CFieldEntry entry;
      entry.Contents = rs.GetText("Content");
      card.AddEntry(category, entry, 0);
    }
    rs.MovePrevious();
    LoadOldCardFolders(card.CardID, card.FolderIds);
    return 1;
  } catch (const plat::db::Error&) {
    CloseRecordset();
    return 0;
  }
}

int CCardDatabase::FindOldProgramPath(std::wstring& path) {
  // The previous version recorded its program folder in the Windows registry, which this
  // platform does not have.
  path.clear();
  return 0;
}

int CCardDatabase::ImportOldVersion(CCardImportParams& block) {
  if (!block.mainFrame || block.oldDatabasePath.empty()) return 0;
  const std::wstring hostFolder = block.mainFrame->DataFolder();
  if (hostFolder.empty()) return 0;
  const fs::path folder = PathOf(hostFolder);
  const fs::path staging = folder / kOldVersionStagingFile;
  const fs::path imageFolder = folder / "Image";
  const fs::path source = PathOf(block.oldDatabasePath);

  std::error_code ec;
  if (!fs::exists(source, ec) || fs::equivalent(source, staging, ec)) return 0;
  // Declared in this order so that the connection is closed before the file is deleted, on
  // every way out.
  plat::ScopedStagingFile stagingFile(staging);
  struct CloseOnExit {
    CCardDatabase& db;
    ~CloseOnExit() { db.Close(); }
  } closeOnExit{*this};

  if (!g_stager(source, staging, nullptr)) return 0;
  if (!Open(plat::Utf8ToWide(staging.string()), {L"Main", L"Custom", L"Options", L"Detail"}))
    return 0;

  int32_t count = 0;
  if (!CountOldCards(count)) return 0;
  if (block.progress) block.progress->SetRange(0, count);
  if (count == 0) return 1;
  if (!RenumberOldFolders()) return 0;

  if (!OpenRecordset("SELECT * FROM CardQuery ORDER BY CardID, CataID")) return 0;
  if (Recordset().IsEOF()) return 0;

  // New image names must not be names that stored cards already use, even when their files
  // are missing.
  auto nameTaken = [](const std::wstring& name) {
    plat::db::Recordset rs;
    return CGlobalCardDb::GlobalConnection().Query(
               "SELECT 1 FROM main WHERE FirstImage = ?1 OR SecondImage = ?1 LIMIT 1", Params{name}, rs) &&
           !rs.IsEOF();
  };
  fs::create_directories(imageFolder, ec);

  std::map<int32_t, int32_t> newIds;  // old CardID -> CardID in the card database
  int imageNumber = 1;
  try {
    auto& rs = Recordset();
    while (!rs.IsEOF()) {
      CCardRecord card;
      const int32_t oldId = rs.GetInt("CardID");
      if (!ReadOldCard(card)) {
        // A database error closed the rows; the half-read card is not stored.
        if (!rs.IsOpen()) return 0;
        // A card without any link was not counted and is left out.
        while (!rs.IsEOF() && rs.GetInt("CardID") == oldId) rs.MoveNext();
        continue;
      }
      const std::wstring oldFirst = card.FirstImage;
      const std::wstring oldSecond = card.SecondImage;
      card.CardID = 0;
      if (!card.firsttime.empty() && !IsStoredTimeForm(Connection(), card.firsttime)) card.firsttime.clear();

      if (!card.SecondImage.empty() || !card.FirstImage.empty()) {
        imageNumber = old_images::FreeImageNumber(imageFolder, imageNumber, nameTaken);
        const std::wstring n = std::to_wstring(imageNumber++);
        if (!card.SecondImage.empty()) {
          card.FirstImage = n + L"_A.jpg";
          card.SecondImage = n + L"_B.jpg";
        } else {
          card.FirstImage = n + L".jpg";
        }
      }
      std::vector<fs::path> copies;
      for (const auto& [oldName, newName] : {std::pair{oldFirst, card.FirstImage}, std::pair{oldSecond, card.SecondImage}}) {
        if (oldName.empty()) continue;
        const fs::path from = old_images::FindOldImage(oldName, source);
        const fs::path to = imageFolder / PathOf(newName);
        if (!from.empty() && old_images::CopyPicture(from, to)) copies.push_back(to);
      }

      if (block.importCard) block.importCard(block, card);
      if (card.CardID > 0) {
        newIds[oldId] = card.CardID;
      } else {
        for (const auto& copy : copies) fs::remove(copy, ec);  // the card was not stored
      }

      rs.MoveNext();
      if (block.progress) block.progress->Advance(1);
    }
    CloseRecordset();

    // Links that lay in the old recycle bin (every old link of the card to that folder) go to
    // the recycle bin of the cards as they were stored.
    plat::db::Recordset marks;
    if (!Connection().Query("SELECT cardID, OptionID FROM Options GROUP BY cardID, OptionID "
                            "HAVING min(coalesce(IsDelete, 0) <> 0) = 1",
                            {}, marks))
      return 0;
    for (; !marks.IsEOF(); marks.MoveNext()) {
      const auto found = newIds.find(marks.GetInt("cardID"));
      const int32_t folderId = marks.GetInt("OptionID");
      if (found != newIds.end() && folderId != kFolderAllCards)
        CGlobalCardDb::SendCardToRecycleBin(found->second, folderId);
    }
  } catch (const plat::db::Error&) {
    return 0;
  }
  return 1;
}
