/*
 * Moves card links into and out of the recycle bin and deletes cards for good. A nonzero IsDeleted
 * on a CardOptions row puts that one link in the bin, so a card can be live in one folder and
 * recycled in another. Purging starts from the links: once a card has no CardOptions row left, its
 * main row, its image files and its Detail rows go. That order matters, since the later steps find
 * their work by what the earlier ones removed.
 */
#include <filesystem>

#include "carddb/card_host.h"
#include "carddb/global_card_db.h"
#include "plat/textconv.h"

using plat::db::Params;
using plat::db::Recordset;

namespace {

Params Id(int64_t id) { return Params{id}; }

// The condition must stay the same as in the DELETE of PurgeUnlinkedCards, or images of cards that
// stay would be removed.
const char kUnlinkedCards[] =
    "SELECT FirstImage, SecondImage FROM main WHERE cardID NOT IN (SELECT cardID FROM CardOptions)";

// The data folder of the application's main window; empty when there is none.
std::wstring MainFrameFolder() {
  const ICardFrame* frame = GetCardDbHost().mainFrame;
  return frame ? frame->DataFolder() : std::wstring();
}

}  // namespace

int CGlobalCardDb::MoveToRecycleBin(const std::vector<uint32_t>& ids, int32_t folderId) {
  std::vector<IdCondition> conditions;
  BuildIdConditions(ids, conditions);
  if (conditions.empty()) return 1;
  // The groups of ids are one unit: a group that fails leaves every card where it was.
  plat::db::Transaction tx(GlobalConnection());
  if (!tx.Active()) return 0;
  for (auto& cond : conditions) {
    Params params = cond.params;
    std::string sql = "UPDATE CardOptions SET IsDeleted = -1 WHERE (" + cond.sql + ")";
    // Folder 0 stands for every folder. The folder's value comes last because its placeholder
    // follows those of the id condition.
    if (folderId != 0) {
      sql += " AND OptionID = ?";
      params.emplace_back(int64_t{folderId});
    }
    if (!Execute(sql, params)) return 0;
  }
  return tx.Commit() ? 1 : 0;
}

// Adds two names per row, blank ones included; DeleteImageSets passes over a blank name because it
// has no dot.
int CGlobalCardDb::CollectImageNames(std::string_view sql, const Params& params,
                                     std::vector<std::wstring>& names) {
  return ReadRows(sql, params, [&](const Recordset& rs) {
    names.push_back(rs.GetText("FirstImage"));
    names.push_back(rs.GetText("SecondImage"));
  });
}

void CGlobalCardDb::DeleteImageSets(const std::wstring& dataFolder,
                                    const std::vector<std::wstring>& names) {
  for (const auto& name : names) {
    // Only a bare file name of the Image folder names a set; anything else is left alone.
    if (name.find(L'/') != std::wstring::npos || name.find(L'\\') != std::wstring::npos) continue;
    // 12_A.jpg gives the base 12_A, to which DeleteImageFiles adds its suffixes. A name that
    // starts with a dot would give an empty base.
    size_t dot = name.find(L'.');
    if (dot == std::wstring::npos || dot == 0) continue;
    DeleteImageFiles(dataFolder + L"/Image/" + name.substr(0, dot));
  }
}

int CGlobalCardDb::PurgeUnlinkedCards() {
  std::vector<std::wstring> names;
  std::wstring folder = MainFrameFolder();
  // The names are read before the DELETE, since afterwards no row matches. Without a data folder
  // the rows still go and the files stay.
  if (!folder.empty()) CollectImageNames(kUnlinkedCards, {}, names);
  // The rows go first; the image files only once their cards are gone.
  if (!Execute("DELETE FROM main WHERE cardID NOT IN (SELECT cardID FROM CardOptions)")) return 0;
  if (!folder.empty()) DeleteImageSets(folder, names);
  return 1;
}

// Takes away just the marked links, so a card recycled in folder 2 but live in folder 3 survives.
// A folder row goes when it is marked and no link names it any more. The result is that of the
// last statement alone.
int CGlobalCardDb::PurgeFromRecycleBin(const std::vector<uint32_t>& ids) {
  std::vector<IdCondition> conditions;
  BuildIdConditions(ids, conditions);
  for (auto& cond : conditions)
    Execute("DELETE FROM CardOptions WHERE (" + cond.sql + ") AND IsDeleted <> 0", cond.params);
  PurgeUnlinkedCards();
  Execute("DELETE FROM Detail WHERE cardID NOT IN (SELECT cardID FROM main)");
  return Execute(
      "DELETE FROM Custom WHERE OptionID NOT IN (SELECT OptionID FROM CardOptions) "
      "AND IsDeleted <> 0");
}

int CGlobalCardDb::RestoreFromRecycleBin(const std::vector<uint32_t>& ids, int32_t& foldersBack) {
  std::vector<IdCondition> conditions;
  BuildIdConditions(ids, conditions);
  for (auto& cond : conditions)
    Execute("UPDATE CardOptions SET IsDeleted = 0 WHERE (" + cond.sql + ")", cond.params);
  // The links are cleared before this call because the folder query looks for links with IsDeleted
  // 0.
  return UndeleteFolders(
      "SELECT * FROM Custom WHERE IsDeleted <> 0 AND OptionID IN "
      "(SELECT OptionID FROM CardOptions WHERE IsDeleted = 0)",
      foldersBack);
}

// Writes foldersBack just when no folder came back, so the caller's value stands in the other
// cases. The ids are gathered first, so the updates do not change rows still being read.
int CGlobalCardDb::UndeleteFolders(std::string_view sql, int32_t& foldersBack) {
  std::vector<int32_t> folders;
  int result = ReadRows(sql, {}, [&](const Recordset& rs) { folders.push_back(rs.GetInt("OptionID")); },
                        -1);
  if (result == -1) {
    foldersBack = 0;
    return 1;
  }
  if (result == 0) return 0;
  for (int32_t folder : folders)
    if (!Execute("UPDATE Custom SET IsDeleted = 0 WHERE OptionID = ?", Id(folder))) return 0;
  return 1;
}

int CGlobalCardDb::MoveToFolder(const std::vector<uint32_t>& ids, int32_t fromFolder,
                                int32_t toFolder) {
  plat::db::Connection& c = GlobalConnection();
  for (uint32_t raw : ids) {
    int64_t id = static_cast<int32_t>(raw);
    if (fromFolder != 0) {
      // Card 7 linked to 2 and 3 and moved from 2 to 3 hits the unique key, and its link to 2 is
      // deleted.
      if (!Execute("UPDATE CardOptions SET OptionID = ? WHERE cardID = ? AND OptionID = ?",
                   Params{int64_t{toFolder}, id, int64_t{fromFolder}}) &&
          c.LastErrorWasUniqueKey()) {
        // The card is already in the target folder: it keeps that link and leaves the old one.
        Execute("DELETE FROM CardOptions WHERE cardID = ? AND OptionID = ?",
                Params{id, int64_t{fromFolder}});
      }
    } else if (Execute("INSERT INTO CardOptions (cardID, OptionID, IsDeleted) VALUES (?, ?, 0)",
                       Params{id, int64_t{toFolder}}) &&
               toFolder != kFolderDefault) {
      // A card sorted into a folder leaves the default folder.
      Execute("DELETE FROM CardOptions WHERE cardID = ? AND OptionID = ?",
              Params{id, int64_t{kFolderDefault}});
    }
  }
  return 1;
}

int CGlobalCardDb::DeleteImagesOfQuery(std::string_view sql, const Params& params,
                                       const std::wstring& dataFolder) {
  std::vector<std::wstring> names;
  if (!CollectImageNames(sql, params, names)) return 0;
  DeleteImageSets(dataFolder, names);
  return 1;
}

int CGlobalCardDb::RemoveImagesOfCard(int32_t cardId, const std::wstring& dataFolder) {
  return DeleteImagesOfQuery("SELECT * FROM main WHERE cardID = ?", Id(cardId), dataFolder);
}

int CGlobalCardDb::DeleteImageFiles(const std::wstring& basePath) {
  // The suffix is joined straight to the base: 12 gives 12Thum.jpg and 12.bmp. A missing file is
  // no error.
  static const wchar_t* const kSuffixes[] = {L"Thum.jpg", L".bmp", L".jpg", L".txt",
                                             L".chr",     L".sim", L".trc"};
  for (const wchar_t* suffix : kSuffixes) {
    std::error_code ec;
    std::filesystem::remove(plat::WideToUtf8(basePath + suffix), ec);
  }
  return 1;
}

int CGlobalCardDb::SendCardToRecycleBin(int32_t cardId, int32_t folderId) {
  if (folderId != 0)
    return Execute("UPDATE CardOptions SET IsDeleted = -1 WHERE cardID = ? AND OptionID = ?",
                   Params{int64_t{cardId}, int64_t{folderId}});
  return Execute("UPDATE CardOptions SET IsDeleted = -1 WHERE cardID = ?", Id(cardId));
}

int CGlobalCardDb::ClearCardFromRecycleBin(int32_t cardId) {
  Execute("DELETE FROM CardOptions WHERE (cardID = ?) AND IsDeleted <> 0", Id(cardId));
  PurgeUnlinkedCards();
  return Execute("DELETE FROM Detail WHERE cardID NOT IN (SELECT cardID FROM CardOptions)");
}

int CGlobalCardDb::BringCardBack(int32_t cardId, int32_t& foldersBack) {
  Execute("UPDATE CardOptions SET IsDeleted = 0 WHERE cardID = ?", Id(cardId));
  // The query is not limited to this card: a marked folder with a live link of another card comes
  // back too.
  return UndeleteFolders(
      "SELECT * FROM Custom WHERE IsDeleted <> 0 AND OptionID IN "
      "(SELECT OptionID FROM CardOptions WHERE IsDeleted = 0)",
      foldersBack);
}

// Unlike PurgeFromRecycleBin this leaves the rows of marked folders in Custom.
int CGlobalCardDb::EmptyRecycleBin() {
  Execute("DELETE FROM CardOptions WHERE IsDeleted <> 0");
  PurgeUnlinkedCards();
  return Execute("DELETE FROM Detail WHERE cardID NOT IN (SELECT cardID FROM CardOptions)");
}
