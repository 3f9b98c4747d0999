/*
 * Packs the card data into an archive, restores it from one, and supplies the translated texts the
 * wizards show. Both jobs use a Backup02 folder below the data folder and clear it before and
 * after their work. Backup fills it through the block's callbacks, compresses it to a partial file
 * and renames that into place. Restore unpacks into a temporary folder, moves Backup02 out of it
 * and feeds the cards to the callbacks. The compression functions come from a library that
 * CZipbridge must have bound beforehand; otherwise the job reports failure.
 */
#include "exchange/jobs.h"

#include <stdlib.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/language_file.h"
#include "plat/dynlib.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;

namespace exchange {

namespace {

fs::path P(const std::wstring& s) { return fs::path(plat::WideToUtf8(s)); }
// Paths go back to wide text as UTF-8, whatever the locale.
std::wstring Wide(const fs::path& p) { return plat::Utf8ToWide(p.string()); }

bool CopyOver(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

void RemoveAll(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// A fresh, empty folder below `parent`, made by this call only.
fs::path MakeTempFolder(const fs::path& parent, const char* stem) {
  std::string pattern = (parent / (std::string(stem) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with a
  // terminating zero. An empty path tells the caller it failed.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return {};
  return fs::path(buffer.data());
}

struct LanguageStrings {
  std::mutex mutex;
  // Set even when no table could be loaded, so a missing language file isn't looked for again on
  // every text.
  bool read = false;
  std::shared_ptr<const plat::StringTable> table;
};

LanguageStrings& Language() {
  static LanguageStrings* language = new LanguageStrings;  // lives as long as the process
  return *language;
}

std::shared_ptr<const plat::StringTable> LanguageTable() {
  LanguageStrings& l = Language();
  {
    std::lock_guard lock(l.mutex);
    if (l.read) return l.table;
  }
  // Called with the mutex released, because LoadLanguageStrings() locks the same one. Two threads
  // may both load at first use; the later result stays.
  LoadLanguageStrings();
  std::lock_guard lock(l.mutex);
  return l.table;
}

}  // namespace

void LoadLanguageStrings(const std::wstring& languageXml) {
  std::shared_ptr<plat::StringTable> table;
  const std::wstring file = ReadLanguageModule(languageXml, L"qxcarddata");
  if (!file.empty()) {
    table = std::make_shared<plat::StringTable>();
    if (!table->LoadFile(P(file))) table.reset();
  }
  LanguageStrings& l = Language();
  // The file is parsed before locking, so the lock covers just the swap. Readers hold a shared
  // pointer, and a table in use survives being replaced.
  std::lock_guard lock(l.mutex);
  l.table = std::move(table);
  l.read = true;
}

// Looks in the language file first, then in the string table, and last uses the built-in text. An
// empty string moves the search on only in the second step.
std::wstring Text(unsigned id, const wchar_t* builtIn) {
  if (const auto language = LanguageTable())
    if (auto text = language->Find(id)) return *text;
  std::wstring s = plat::LoadStr(id);
  return s.empty() ? std::wstring(builtIn) : s;
}

std::wstring CompleteArchiveName(const std::wstring& typed, const std::wstring& dataFolder) {
  if (typed.empty()) return typed;
  std::wstring name = typed;
  if (name.find(L'/') == std::wstring::npos) name = dataFolder + L"/work/" + name;
  size_t slash = name.rfind(L'/');
  size_t dot = name.rfind(L'.');
  // A dot before the last slash belongs to a folder: /a.b/cards gets .ncd added and isn't cut at
  // "a".
  if (dot == std::wstring::npos || dot < slash) return name + L".ncd";
  std::wstring ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  if (ext != L".ncd") name = name.substr(0, dot) + L".ncd";
  return name;
}

bool IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  // The explicit length 3 makes the zero character part of the forbidden set; a plain literal
  // would end in front of it.
  return name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}

// ---- CZipbridge ----------------------------------------------------------------------------

CZipbridge::CZipbridge() = default;
CZipbridge::~CZipbridge() { Unbind(); }

bool CZipbridge::Bind() {
  Unbind();
  library_ = plat::DynamicLibrary::Load(L"Zipbridge.so", false);
  if (!library_) {
    plat::ShowMessage(plat::FormatW(L"Can't load %ls", L"Zipbridge.so"), Text(54043, L"错误"),
                      plat::kOk);
    return false;
  }
  unCompFile2Path = library_->Get<PathPathFn>("_UnCompFile2Path");
  compressDir2File = library_->Get<PathPathFn>("_CompressDir2File");
  createMultiDir = library_->Get<PathFn>("_CreateMultiDir");
  deleteDir = library_->Get<PathFn>("_DeleteDir");
  return true;
}

void CZipbridge::Unbind() {
  // The pointers lead into the library, so they are cleared before it is released.
  unCompFile2Path = compressDir2File = nullptr;
  createMultiDir = deleteDir = nullptr;
  library_.reset();
}

// ---- Backup --------------------------------------------------------------------------------

JobResult RunBackupJob(CCardBackupParams& block, const std::wstring& archive,
                       const CZipbridge& bridge, IJobWindow& window) {
  window.EnableCancel(false);
  const fs::path data = P(block.dataFolder);
  const fs::path folder = data / "Backup02";
  const auto n = static_cast<int32_t>(block.cardIds.size());
  // Two steps per card and one for the clean-up: three cards give a range of 7, and the loop ends
  // at 6.
  window.SetRange(0, 2 * n + 1);

  // Images a failed run left behind must not travel in this archive.
  RemoveAll(folder);
  if (block.prepareBackup) block.prepareBackup();
  for (int32_t i = 0; i < n; ++i) {
    if (block.backupCard) block.backupCard(block, block.cardIds[static_cast<size_t>(i)]);
    window.SetPos(2 * (i + 1));
  }
  std::error_code ec;
  fs::create_directories(folder / "Image", ec);

  int result = 0;
  // The database copy is required for a backup; the grammar file below is optional and its copy
  // result is ignored.
  if (bridge.Bound() && !ec && CopyOver(data / "kelva_Backup.mdb", folder / "kelva_Backup.mdb")) {
    CopyOver(data / "Grammer.grm", folder / "Grammer.grm");
    const fs::path target = P(archive);
    // The archive is written under a second name in the same folder and renamed when complete, so
    // a failed run leaves an earlier archive of that name untouched.
    fs::path partial = target;
    partial += ".part";
    RemoveAll(partial);
    result = bridge.compressDir2File(Wide(folder).c_str(), Wide(partial).c_str());
    if (result) {
      fs::rename(partial, target, ec);
      if (ec) result = 0;
    }
    if (!result) RemoveAll(partial);
  }
  window.SetPos(2 * n);
  RemoveAll(folder);
  window.SetPos(2 * n + 1);

  JobResult out;
  out.result = result;
  out.finishText = result ? Text(16497, L"备份成功。") + L"." : Text(16498, L"备份失败。") + L".";
  window.EnableCancel(true);
  return out;
}

// ---- Restore -------------------------------------------------------------------------------

namespace {

// Copies one image of the unpacked backup into the Image folder under a new name; a name that
// isn't a plain file name is dropped.
void RestoreImage(const CCardRestoreParams& block, const fs::path& backupImages,
                  const fs::path& images, std::wstring& name) {
  if (name.empty()) return;
  if (!IsPlainFileName(name) || !block.mainFrame) {
    name.clear();
    return;
  }
  // A new name keeps a restored image from overwriting one the data folder already has, and the
  // card's field is changed to match.
  std::wstring newName = block.mainFrame->MakeImageName() + L".jpg";
  CopyOver(backupImages / P(name), images / P(newName));
  name = newName;
}

// Unpacks the archive into a fresh folder and moves only its Backup02 into the data folder.
bool UnpackBackupFolder(const fs::path& data, const std::wstring& archive,
                        const CZipbridge& bridge) {
  const fs::path folder = data / "Backup02";
  RemoveAll(folder);
  if (!bridge.Bound()) return false;
  // Made inside the data folder so that the later rename stays on one file system, where a folder
  // can be moved without copying.
  fs::path temp = MakeTempFolder(data, ".restore-");
  if (temp.empty()) return false;
  bridge.unCompFile2Path(archive.c_str(), Wide(temp).c_str());
  std::error_code ec;
  const fs::path unpacked = temp / "Backup02";
  // Success is judged by what was unpacked, not by the unpacker's return value. symlink_status
  // doesn't follow links, so a link in place of the folder or the database is refused.
  bool ok = fs::is_directory(fs::symlink_status(unpacked, ec)) &&
            fs::is_regular_file(fs::symlink_status(unpacked / "kelva_Backup.mdb", ec));
  if (ok) {
    fs::rename(unpacked, folder, ec);
    ok = !ec;
  }
  RemoveAll(temp);
  return ok;
}

}  // namespace

JobResult RunRestoreJob(CCardRestoreParams& block, const std::wstring& archive,
                        const CZipbridge& bridge, IJobWindow& window) {
  window.EnableCancel(false);
  const fs::path data = P(block.dataFolder);
  const fs::path folder = data / "Backup02";
  int32_t n = 0;
  bool read = false;
  if (UnpackBackupFolder(data, archive, bridge)) {
    std::vector<CCardRecord> cards;
    if (block.readBackupCards && block.readBackupCards(std::wstring(), cards)) {
      read = true;
      n = static_cast<int32_t>(cards.size());
      // The loop covers three steps per card and the grammar file brings it to 4n, which leaves 8
      // for finishRestore. Five cards give 28, with 15 after the loop and 20 before finishing.
      window.SetRange(0, 4 * n + 8);
      for (int32_t i = 0; i < n; ++i) {
        CCardRecord card = cards[static_cast<size_t>(i)];
        RestoreImage(block, folder / "Image", data / "Image", card.FirstImage);
        RestoreImage(block, folder / "Image", data / "Image", card.SecondImage);
        if (block.restoredCard) block.restoredCard(block.document, card);
        window.SetPos(3 * (i + 1));
      }
      cards.clear();
      if (fs::exists(folder / "Grammer.grm")) CopyOver(folder / "Grammer.grm", data / "Grammer.grm");
      window.SetPos(4 * n);
    }
  }
  // Removed before finishRestore runs, so that callback can't rely on the unpacked files.
  RemoveAll(folder);

  int result = 0;
  if (read) {
    block.progress = window.Progress();
    // Runs for a backup with no cards too, as long as it could be read. Without a callback the
    // restore counts as successful.
    result = block.finishRestore ? block.finishRestore(block) : 1;
  }
  window.SetPos(4 * n + 8);
  JobResult out;
  out.result = result;
  out.finishText = result ? Text(16512, L"恢复成功") + L"!" : Text(16513, L"恢复失败") + L"!";
  window.EnableCancel(true);
  return out;
}

}  // namespace exchange
