/*
 * Turns the files of a capture into a stored card in steps ordered so that a failure can be
 * undone. Import first reads and checks everything, then copies the images under new names, then
 * inserts the card, and deletes the capture only at the end. Until the insert succeeds the image
 * copies are the only thing to take back, so a failed import leaves the capture ready for another
 * try. The Result collects data along the way: its card may be partly filled when the outcome
 * isn't kStored.
 */
#include "capimport/capture_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "capimport/card_image_file.h"
#include "carddb/card_database.h"
#include "common/xml_document.h"
#include "imagecodec/codec.h"
#include "plat/reporter.h"
#include "plat/strtable.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kTextSourceCamera = 14487;  // "摄像头"
constexpr unsigned kTextImageNameExists = 14532;
constexpr unsigned kTextCardFailed = 55088;  // "名片操作失败!"
constexpr unsigned kCaptionHint = 16481;
constexpr unsigned kCaptionError = 54043;
constexpr int kCopyAttempts = 5;

// The fallback stands in when the string table gives an empty text for the id.
std::wstring Text(unsigned id, const wchar_t* fallback) {
  std::wstring text = plat::LoadStr(id);
  return text.empty() ? fallback : text;
}

// Text that stoi refuses, such as an empty or an out-of-range number, gives 0. As 0 is also a
// valid classid, a field with an unreadable one lands in category 0.
int Number(const std::wstring& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

// A file that is already gone is no error here; Import relies on this for the .bmp files, whose
// presence it never checks.
void Remove(const std::wstring& path) {
  std::error_code ignored;
  fs::remove(fs::path(path), ignored);
}

// Copies `source` to a file that did not exist before; false (and nothing left) on any error.
bool CopyToNewFile(const std::wstring& source, const std::wstring& target) {
  std::vector<uint8_t> bytes;
  if (!imagecodec::ReadWholeFile(imagecodec::PathFromWide(source), bytes)) return false;
  const std::string path = imagecodec::PathFromWide(target);
  // O_EXCL makes the open fail on an existing name, so a stored image can't be overwritten even if
  // the name appears a moment before.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  // close stands first in the condition so that it runs in every case, also after a failed write.
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Keeps a reference, so the frame must outlive the import; the data folder is read once, here.
CCaptureImport::CCaptureImport(const ICardFrame& frame) : frame_(frame), folder_(frame.DataFolder()) {}

std::wstring CCaptureImport::File(const wchar_t* name) const { return folder_ + L"/" + name; }

bool CCaptureImport::ReadRecognitionResult(const std::wstring& path, int isFirst, CCardRecord& card,
                                           int& language) {
  CXmlDocument xml;
  if (!xml.LoadFile(path) || !xml.FindElement(L"rgat")) return false;
  language = Number(xml.GetAttribute(L"language"));
  // A root without children is still a valid result: the language is set and no entry is added.
  if (!xml.EnterElement()) return true;
  while (xml.FindElement(L"field")) {
    const int category = Number(xml.GetAttribute(L"classid"));
    if (!IsCardCategory(category)) continue;
    CFieldEntryList& list = card.Entries[static_cast<size_t>(category)];
    CFieldEntry entry;
    entry.Contents = xml.GetText();
    entry.left = Number(xml.GetAttribute(L"left"));
    entry.top = Number(xml.GetAttribute(L"top"));
    entry.right = Number(xml.GetAttribute(L"right"));
    entry.bottom = Number(xml.GetAttribute(L"bottom"));
    entry.isFirst = isFirst;
    entry.IsDeleted = 0;
    entry.IsPrimary = 0;
    // The position in the list is the id within its category. The back is read into the same card,
    // so after two front numbers a third from the back gets 2.
    entry.ContentID = static_cast<int32_t>(list.size());
    list.push_back(std::move(entry));
  }
  return true;
}

CCaptureImport::Result CCaptureImport::Import(int currentFolder) {
  Result r;
  // 1. Which sides the capture holds.
  CXmlDocument resultXml;
  if (!resultXml.LoadFile(File(L"result.xml")) || !resultXml.FindElement(L"result") ||
      !resultXml.EnterElement() || !resultXml.FindElement(L"mode"))
    return r;
  const std::wstring mode = resultXml.GetText();
  // The text must match exactly; a mode of "3" or "01" ends the import with kNothing.
  if (mode != L"1" && mode != L"2") return r;
  r.mode = mode == L"1" ? 1 : 2;
  const bool twoSides = r.mode == 2;

  // 2. Every result file and image is there before anything is copied or stored.
  CCardRecord& card = r.card;
  r.outcome = Outcome::kIncomplete;
  if (!ReadRecognitionResult(File(L"result1.xml"), 1, card, r.frontLanguage)) return r;
  if (twoSides && !ReadRecognitionResult(File(L"result2.xml"), 0, card, r.backLanguage)) return r;
  if (!fs::exists(fs::path(File(L"cardjpg1.jpg"))) || (twoSides && !fs::exists(fs::path(File(L"cardjpg2.jpg")))))
    return r;

  // 3. The images, copied into new files of the Image folder and scrambled.
  std::vector<std::wstring> copies;
  auto dropCopies = [&] {
    for (const std::wstring& copy : copies) Remove(copy);
  };
  auto copyImage = [&](const wchar_t* source, std::wstring& imageName) {
    std::error_code ignored;
    fs::create_directories(fs::path(folder_) / "Image", ignored);
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
      const std::wstring name = frame_.MakeImageName() + L".jpg";
      const std::wstring target = folder_ + L"/Image/" + name;
      if (!CopyToNewFile(File(source), target)) {
        // CopyToNewFile leaves nothing behind when it fails, so a target that exists now belongs
        // to someone else and a new name is worth a try. Otherwise the cause lies elsewhere and
        // another name wouldn't help.
        if (fs::exists(fs::path(target))) continue;  // the name is taken: another one
        break;
      }
      // Listed as soon as it exists, so that dropCopies also finds the front image when the back
      // one fails.
      copies.push_back(target);
      cardimage::EncipherImageFile(target);
      imageName = name;
      return true;
    }
    plat::ShowMessage(Text(kTextImageNameExists, L"图片文件名已经存在"), Text(kCaptionHint, L"提示"));
    return false;
  };
  r.outcome = Outcome::kCopyFailed;
  if (!copyImage(L"cardjpg1.jpg", card.FirstImage) || (twoSides && !copyImage(L"cardjpg2.jpg", card.SecondImage))) {
    dropCopies();
    return r;
  }

  // 4. The card: fixed fields, folder, store, recognition languages.
  CCardDatabase db(folder_ + L"/kelva.mdb");
  card.CardID = 0;
  // The count is taken before the insert: in an empty database the first card gets 1.
  card.ImageIndex = db.CountCards() + 1;
  card.MobileIndex = 0;
  card.SourceWhere = Text(kTextSourceCamera, L"摄像头");
  card.backupstatus = 0;
  if (card.FolderIds.empty()) {
    // Neither "all cards" nor the recycle bin can hold a new card, so both give way to the default
    // folder: 0 and 5 become 1, while 3 stays 3. Only the recycle bin asks the window to switch,
    // since the card wouldn't be seen there.
    if (currentFolder == kFolderAllCards || currentFolder == kFolderRecycleBin) {
      card.FolderIds.push_back(kFolderDefault);
      r.currentFolderToDefault = currentFolder == kFolderRecycleBin;
    } else if (currentFolder > 0) {
      card.FolderIds.push_back(static_cast<uint32_t>(currentFolder));
    }
  }
  if (!db.InsertCard(card)) {
    dropCopies();
    // No card was stored, so the window has no reason to change its folder.
    r.currentFolderToDefault = false;
    r.outcome = Outcome::kInsertFailed;
    plat::ShowMessage(Text(kTextCardFailed, L"名片操作失败!"), Text(kCaptionError, L"错误"));
    return r;
  }
  // Needs the CardID of the inserted card. The last two arguments flag the sides that have a
  // language: front 2 with none for the back passes 2, 0, 1, 0.
  db.SetOcrLanguages(card.CardID, r.frontLanguage > 0 ? r.frontLanguage : 0,
                     twoSides && r.backLanguage > 0 ? r.backLanguage : 0, r.frontLanguage > 0 ? 1 : 0,
                     twoSides && r.backLanguage > 0 ? 1 : 0);
  db.Close();

  // 5. The working files go last.
  for (const wchar_t* name : {L"cardjpg1.bmp", L"cardjpg1.jpg", L"result.xml", L"result1.xml"}) Remove(File(name));
  if (twoSides)
    for (const wchar_t* name : {L"cardjpg2.bmp", L"cardjpg2.jpg", L"result2.xml"}) Remove(File(name));
  r.outcome = Outcome::kStored;
  return r;
}
