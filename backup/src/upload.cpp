/*
 * Backs up cards from the local database to a web service. UploadWorker checks the job and starts
 * a CUploadRun, which first creates folders the server lacks, then copies the selection into
 * memory and sends card by card. For each card the images go first, in chunks to a data server
 * named by a ticket, because the card record carries the image ids they return; the local row is
 * updated last. Progress, messages and cancellation all pass through the shared job.
 */
#include "backup/upload.h"

#include <cwctype>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "common/card_image_crypt.h"
#include "common/xml_document.h"
#include "plat/textconv.h"

namespace backup {

namespace {

using namespace std::chrono_literals;
namespace db = plat::db;

// Both folder statements leave out this OptionID, so that folder is neither counted nor created on
// the server.
constexpr int kRecycleBin = 5;
constexpr size_t kChunk = 4096;
// Resends come on top of the first try, so a chunk gets up to four attempts, with a 500 ms pause
// after each failed one.
constexpr int kResends = 3;

bool EndsWithWsdl(const std::wstring& s) {
  static constexpr std::wstring_view kSuffix = L"?wsdl";
  // Without this test the index below would wrap around for a text shorter than the suffix.
  if (s.size() < kSuffix.size()) return false;
  for (size_t i = 0; i < kSuffix.size(); ++i)
    if (static_cast<wchar_t>(std::towlower(s[s.size() - kSuffix.size() + i])) != kSuffix[i])
      return false;
  return true;
}

bool IsWebUrl(const std::wstring& url) {
  std::wstring head = url.substr(0, 8);
  for (auto& c : head) c = static_cast<wchar_t>(std::towlower(c));
  return head.rfind(L"http://", 0) == 0 || head.rfind(L"https://", 0) == 0;
}

// Ignores case, so a local folder Work matches WORK on the server and is not created twice.
bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// A missing or unreadable file counts as 0 bytes, which keeps one lost image from stopping the
// selection.
uint64_t FileSize(const std::filesystem::path& path) {
  if (path.empty()) return 0;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

// An empty file is a success with no data; only a missing, irregular or unreadable one gives
// false.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& data) {
  if (path.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// One card of the selection.
struct SelectedCard {
  int id = 0;
  std::wstring front, back;
  int backupId = 0;
  std::wstring folder;
  std::wstring lastTime;
  // Keeps a NULL time apart from an empty text, since StoreState compares the row with exactly
  // what was selected.
  bool lastTimeNull = true;
  std::wstring languageA, languageB;
  // Measured once in SelectCards and used for both the total and the advance per card, so the two
  // agree even if a file changes during the run.
  uint64_t frontSize = 0, backSize = 0;
};

int NumberOr0(const std::wstring& text) {
  int v = 0;
  return ParseIntText(text, v) ? v : 0;
}

// Feeds the IS comparisons in StoreState. There a NULL parameter matches a NULL column, which =
// would not do.
db::Param LastTimeParam(const SelectedCard& card) {
  if (card.lastTimeNull) return db::Null{};
  return card.lastTime;
}

// State of a single run. The constructor dereferences the proxy and the data object, so
// UploadWorker must have checked both before.
class CUploadRun {
 public:
  explicit CUploadRun(CBackupJob& job) : job_(job), proxy_(*job.Proxy()), db_(job.Data()->Db()) {}
  int Run();

 private:
  // Returns 0 so that a failing step can record its message and leave in one statement.
  int Fail(unsigned message, std::wstring errorText) {
    job_.SetMessageId(message);
    job_.SetErrorText(std::move(errorText));
    return 0;
  }
  int Folders();
  int SelectCards();
  // 1 the card was handled; 0 the field statement failed (the run ends).
  int SendCard(const SelectedCard& card);
  // Sets failed when the image did not arrive, and cutShort as well when no data server could be
  // reached, which makes the other side pointless. It does not clear either flag.
  int SendImage(const SelectedCard& card, const std::wstring& name, uint64_t position,
                bool& failed, bool& cutShort);
  void StoreState(const SelectedCard& card, bool failed, int serverId);

  CBackupJob& job_;
  CBackupT& proxy_;
  db::Connection& db_;
  CXmlDocument folders_;
  std::vector<SelectedCard> cards_;
  // Bytes of the cards already finished; SendCard moves it on after both images.
  uint64_t position_ = 0;
};

int CUploadRun::Run() {
  BackupStatus& status = job_.Status();
  job_.SetMessage({});
  status.eventCode = kBackupProgress;
  job_.SetMessageId(kStrBackingUpFolders);
  job_.Report();

  proxy_.GetUserInfo(nullptr);
  std::wstring list;
  if (proxy_.GetFolderList(job_.SessionKey(), &list) != SoapStatus::kOk)
    return Fail(kStrFolderListError, L"GetFolderList");
  // The call succeeded but brought no list, which is reported as an illegal user and not as a
  // network error.
  if (list.empty()) return Fail(kStrIllegalUser, L"GetFolderList");
  if (!folders_.SetText(list) || !folders_.FindElement(L"folder") || !folders_.EnterElement())
    return Fail(kStrFolderListError, list);

  if (!Folders()) return 0;
  job_.SetMessageId(kStrBackingUpFolders);
  job_.Report();

  if (!SelectCards()) return 0;
  for (const SelectedCard& card : cards_) {
    // StopRequested is asked here between cards, so it does not by itself break off a started
    // card. Cancelled is asked again inside SendCard and before each chunk attempt.
    if (job_.StopRequested() || job_.Cancelled()) break;
    if (!SendCard(card)) return 0;
  }
  job_.SetMessageId(kStrBackupDone);
  return 1;
}

int CUploadRun::Folders() {
  BackupStatus& status = job_.Status();
  static constexpr char kCount[] =
      "SELECT COUNT(*) AS co FROM Custom WHERE IsDeleted = 0 AND OptionID <> ?";
  db::Recordset rs;
  if (!db_.Query(kCount, {int64_t{kRecycleBin}}, rs))
    return Fail(kStrFolderCountError, plat::Utf8ToWide(kCount));
  status.rangeTotal = rs.IsEOF() ? 0 : rs.GetInt(0);
  status.rangeDone = 0;
  job_.Report();

  static constexpr char kFolders[] =
      "SELECT OptionID, OptionName FROM Custom WHERE IsDeleted = 0 AND OptionID <> ? "
      "ORDER BY OptionID";
  db::Recordset rows;
  if (!db_.Query(kFolders, {int64_t{kRecycleBin}}, rows)) {
    job_.SetErrorText(plat::Utf8ToWide(kFolders));
    return 0;
  }
  int done = 0;
  for (; !rows.IsEOF(); rows.MoveNext()) {
    const std::wstring id = rows.GetText(0);
    const std::wstring name = rows.GetText(1);
    bool found = false;
    // The search moves on from the last hit, so each local folder has to start again at the first
    // sibling.
    folders_.RewindSiblings();
    while (folders_.FindElement(L"f")) {
      if (SameText(folders_.GetText(), name)) {
        folders_.SetAttribute(L"isupload", L"1");
        found = true;
        break;
      }
    }
    if (!found) {
      int made = 0;
      if (proxy_.AddFolder(name, job_.SessionKey(), &made) != SoapStatus::kOk)
        return Fail(kStrAddFolderError, name + L"\r\n p2: \r\n");
      // The call went through but the service gave no folder id, so its own error information is
      // added to the message.
      if (made == 0) {
        Fail(kStrAddFolderError, name + L"\r\n p2: \r\n");
        job_.SetMessage(job_.Message() + L"," + job_.GetServiceErrorInfo());
        return 0;
      }
      // Later folders of the same name find this one.
      folders_.RewindSiblings();
      // Runs the search to its end, so that the new element is added after the last f.
      while (folders_.FindElement(L"f")) {
      }
      folders_.AddElement(L"f", name);
      folders_.SetAttribute(L"id", id);
      folders_.SetAttribute(L"isupload", L"1");
    }
    status.rangeDone = ++done;
    job_.Report();
  }
  return 1;
}

// Picks the cards whose status is not 2, the value StoreState writes after a successful upload.
// The rows are copied to cards_, so the selection's recordset is gone before SendCard starts to
// update and reconnect.
int CUploadRun::SelectCards() {
  BackupStatus& status = job_.Status();
  static constexpr char kSelect[] =
      "SELECT Main.CardID, Main.FirstImage, Main.SecondImage, Main.backupid, Main.OptionName, "
      "Main.FirstTime, Main.LastTime, Main.OcrLanguageA, Main.OcrLanguageB "
      "FROM BackupQuery AS Main WHERE Main.BackupStatus <> ? ORDER BY Main.CardID, Main.OptionID";
  db::Recordset rs;
  if (!db_.Query(kSelect, {int64_t{2}}, rs)) {
    job_.SetErrorText(plat::Utf8ToWide(kSelect));
    return 0;
  }
  const std::wstring& folder = job_.Settings()->imagefolder;
  std::set<int> seen;
  uint64_t total = 0;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    SelectedCard c;
    c.id = rs.GetInt(0);
    // Rows are sorted by card and then OptionID, so a card in folders 1 and 3 keeps the name of
    // folder 1.
    if (!seen.insert(c.id).second) continue;  // a card linked to two folders goes once
    c.front = rs.GetText(1);
    c.back = rs.GetText(2);
    c.backupId = NumberOr0(rs.GetText(3));
    c.folder = rs.GetText(4);
    c.lastTimeNull = rs.IsNull(6);
    c.lastTime = rs.GetText(6);
    c.languageA = rs.GetText(7);
    c.languageB = rs.GetText(8);
    c.frontSize = c.front.empty() ? 0 : FileSize(CardImagePath(folder, c.front));
    c.backSize = c.back.empty() ? 0 : FileSize(CardImagePath(folder, c.back));
    total += c.frontSize + c.backSize;
    cards_.push_back(std::move(c));
  }
  // Only the low 32 bits are kept: 3,000,000,000 bytes is stored as -1,294,967,296. The rangeDone
  // values for bytes are converted the same way.
  status.rangeTotal = static_cast<int32_t>(static_cast<uint32_t>(total));
  status.rangeDone = 0;
  position_ = 0;
  return 1;
}

// Builds the card document while it works: fields, image ids, languages. It returns 1 for a card
// that failed too, so the run goes on with the next; 0 comes from a failed field statement or from
// cancellation.
int CUploadRun::SendCard(const SelectedCard& card) {
  BackupStatus& status = job_.Status();
  CXmlDocument detail;
  detail.SetText(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<carddetail/>\r\n");
  detail.FindElement(L"carddetail");
  detail.EnterElement();
  detail.AddElement(L"folder", card.folder);

  static constexpr char kFields[] =
      "SELECT CardID, ClassID, Contents, IsFirst, \"Left\", \"Top\", \"Right\", \"Bottom\" "
      "FROM Detail WHERE CardID = ? ORDER BY ContentID";
  db::Recordset rs;
  if (!db_.Query(kFields, {int64_t{card.id}}, rs)) {
    job_.SetErrorText(plat::Utf8ToWide(kFields));
    return 0;
  }
  job_.SetMessage({});
  for (; !rs.IsEOF(); rs.MoveNext()) {
    const std::wstring classId = rs.GetText(1);
    const std::wstring contents = rs.GetText(2);
    const int category = NumberOr0(classId);
    // The first non-empty text of class 0 or 13 becomes the message shown for this card. A class
    // that is not a number counts as 0.
    if ((category == 0 || category == 13) && job_.Message().empty()) job_.SetMessage(contents);
    detail.AddElement(L"f", contents);
    // The attribute is the reverse of IsFirst: 0 gives "1" and any other number gives "0". Text
    // that is no number counts as 0.
    detail.SetAttribute(L"i", NumberOr0(rs.GetText(3)) == 0 ? L"1" : L"0");
    detail.SetAttribute(L"c", classId);
    detail.SetAttribute(L"l", rs.GetText(4));
    detail.SetAttribute(L"t", rs.GetText(5));
    detail.SetAttribute(L"r", rs.GetText(6));
    detail.SetAttribute(L"b", rs.GetText(7));
  }
  // A card without fields is logged and passed over; its backup columns are not touched.
  if (rs.RowCount() == 0) {
    status.rangeDone = static_cast<int32_t>(static_cast<uint32_t>(position_));
    status.cardId = card.id;
    job_.Report();
    status.cardId = 0;
    job_.SetErrorText(plat::Utf8ToWide(kFields) + L" " + std::to_wstring(card.id));
    job_.WriteErrorLog();
    return 1;
  }

  bool failed = false;
  int ids[2] = {0, 0};
  const std::wstring* names[2] = {&card.front, &card.back};
  // Each side has a fixed start: at position 5000 with a front of 1000 bytes, the back starts at
  // 6000 even if the front broke off early.
  const uint64_t starts[2] = {position_, position_ + card.frontSize};
  for (int side = 0; side < 2; ++side) {
    bool cutShort = false;
    ids[side] = SendImage(card, *names[side], starts[side], failed, cutShort);
    if (cutShort) break;
    detail.AddElementInt(side == 0 ? L"i1" : L"i2", ids[side]);
  }
  // At shut-down the card is left as it was.
  if (job_.Cancelled()) return 0;
  // Adds the measured sizes and not the bytes sent, so progress catches up after a failed image.
  position_ += card.frontSize + card.backSize;
  detail.AddElement(L"l1", card.languageA);
  detail.AddElement(L"l2", card.languageB);

  // With an image missing the card record is not sent at all.
  if (failed) {
    StoreState(card, true, 0);
  } else {
    proxy_.GetUserInfo(nullptr);
    int serverId = 0;
    // Success needs both kOk and a non-zero id. Otherwise StoreState is not called and the row
    // keeps its old backup columns.
    if (proxy_.AddCard(detail.GetDocumentText(), job_.SessionKey(), &serverId) ==
            SoapStatus::kOk &&
        serverId != 0) {
      StoreState(card, false, serverId);
      // The old server copy goes only once the new one is stored.
      if (card.backupId > 0 && card.backupId != serverId)
        proxy_.DeleteCard(card.backupId, job_.SessionKey(), nullptr);
    } else {
      job_.SetMessage(job_.Text(kStrError) + job_.GetServiceErrorInfo() + card.front);
      job_.Report();
      job_.Pause(500ms);
    }
  }
  status.rangeDone = static_cast<int32_t>(static_cast<uint32_t>(position_));
  // The id is set for this one report and cleared right after, so a non-zero cardId marks the
  // report that ends a card.
  status.cardId = card.id;
  job_.Report();
  status.cardId = 0;
  return 1;
}

int CUploadRun::SendImage(const SelectedCard& card, const std::wstring& name, uint64_t position,
                          bool& failed, bool& cutShort) {
  (void)card;
  // A side without an image gives id 0 but does not set failed, so one-sided cards go through.
  if (name.empty()) return 0;
  proxy_.GetUserInfo(nullptr);
  std::wstring answer;
  UploadTicket ticket;
  CSaveDataT& images = *job_.ImageProxy();
  // The order matters: the answer fills the ticket, and the ticket's address is checked before the
  // image client is pointed at it.
  if (proxy_.UploadCard(job_.SessionKey(), &answer) != SoapStatus::kOk ||
      !ParseUploadInfo(answer, ticket) || !IsWebUrl(ticket.sn) ||
      !images.SetEndpoint(ticket.sn)) {
    job_.SetMessageId(kStrNoDataServer);
    failed = true;
    cutShort = true;
    return 0;
  }
  images.SetTimeout(job_.imageTimeout);
  images.GetLastError(nullptr);
  // position is this method's own copy, so the advance made during the upload does not reach
  // position_.
  const int id = UploadImageFile(job_, CardImagePath(job_.Settings()->imagefolder, name),
                                 ticket.uid, ticket.pap, position);
  if (id == 0) failed = true;
  return id;
}

// After a failure, the row changes only if lasttime is still the selected one. After a success the
// new server id is stored in any case, but status 2 only with an unchanged lasttime: a card edited
// during the upload gets its id and keeps its status.
void CUploadRun::StoreState(const SelectedCard& card, bool failed, int serverId) {
  // Only the card as it was selected: one edited since keeps the state the program gave it.
  bool done;
  if (failed) {
    done = db_.Execute(
        "UPDATE main SET backupid = 0, backupstatus = 1 WHERE cardID = ? AND lasttime IS ?",
        {int64_t{card.id}, LastTimeParam(card)});
  } else {
    done = db_.Execute(
        "UPDATE main SET backupid = ?, "
        "backupstatus = CASE WHEN lasttime IS ? THEN 2 ELSE backupstatus END WHERE cardID = ?",
        {int64_t{serverId}, LastTimeParam(card), int64_t{card.id}});
  }
  if (done) job_.Data()->Reconnect();
}

}  // namespace

// Needs all four elements. The error element must be present, but its content is not read. The
// ticket is filled in one step at the end, so a failed parse leaves it unchanged.
bool ParseUploadInfo(const std::wstring& answer, UploadTicket& ticket) {
  CXmlDocument doc;
  if (!doc.SetText(answer) || !doc.FindElement(L"upinfo") || !doc.EnterElement()) return false;
  if (!doc.FindElement(L"error")) return false;
  if (!doc.FindElement(L"pap")) return false;
  std::wstring pap = doc.GetText();
  if (!doc.FindElement(L"uid")) return false;
  std::wstring uid = doc.GetText();
  if (!doc.FindElement(L"sn")) return false;
  std::wstring sn = doc.GetText();
  // Drops the five characters of the suffix: save.asmx?WSDL becomes save.asmx, the address calls
  // are posted to.
  if (EndsWithWsdl(sn)) sn.resize(sn.size() - 5);
  ticket = {std::move(pap), std::move(uid), std::move(sn)};
  return true;
}

int UserNumber(const std::wstring& uid) {
  int v = 0;
  return ParseIntText(uid, v) ? v : 0;
}

// Keeps just the part after the last slash or backslash, so a\b\c.jpg is looked up as c.jpg in the
// image folder. A name with nothing usable left gives an empty path, which FileSize and
// ReadWholeFile treat as a missing file.
std::filesystem::path CardImagePath(const std::wstring& imageFolder, const std::wstring& name) {
  const size_t cut = name.find_last_of(L"/\\");
  const std::wstring bare = cut == std::wstring::npos ? name : name.substr(cut + 1);
  if (bare.empty() || bare == L"." || bare == L"..") return {};
  return InProgramFolder(imageFolder) / plat::WideToUtf8(bare);
}

// Sends one file as SaveStart, a row of SaveData calls and SaveEnd. Each accepted chunk returns
// the handle for the next call, so chunks must go in order. Returns the id from SaveEnd, or 0 on
// any failure.
int UploadImageFile(CBackupJob& job, const std::filesystem::path& path, const std::wstring& uid,
                    const std::wstring& pap, uint64_t& position) {
  CSaveDataT& images = *job.ImageProxy();
  BackupStatus& status = job.Status();
  std::wstring handle;
  if (images.SaveStart(UserNumber(uid), pap, &handle) != SoapStatus::kOk || handle.empty())
    return 0;
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data)) return 0;
  // Works on the copy in memory, and only when the data is not a plain image already; the file on
  // disk stays as it is.
  if (!cardimage::IsPlainImage(data.data(), data.size()))
    cardimage::DecipherHead(data.data(), data.size());

  const std::wstring shownPath = plat::Utf8ToWide(path.string());
  for (size_t offset = 0; offset < data.size();) {
    // A file of 10,000 bytes goes out as 4096, 4096 and 1808.
    const size_t length = std::min(kChunk, data.size() - offset);
    bool sent = false;
    for (int attempt = 0; attempt <= kResends && !sent; ++attempt) {
      if (job.Cancelled()) return 0;
      std::wstring next;
      const SoapStatus s = images.SaveData(data.data() + offset, length, handle, pap, &next);
      // An empty handle with kOk counts as a refusal. The old handle is kept, so the resend
      // repeats the same chunk under it.
      if (s == SoapStatus::kOk && !next.empty()) {
        handle = std::move(next);
        sent = true;
        break;
      }
      // kOk without a handle shows the upload error; every other status, faults included, shows
      // the timeout text.
      job.SetMessage(job.Text(s == SoapStatus::kOk ? kStrUploadFailed : kStrTimeout) + shownPath);
      job.Report();
      if (!job.Pause(500ms)) return 0;
    }
    offset += length;
    // Moves on before sent is tested, so the last report also counts a chunk that was given up.
    position += length;
    status.rangeDone = static_cast<int32_t>(static_cast<uint32_t>(position));
    status.cardId = 0;
    job.Report();
    if (!sent) return 0;  // never closed with a chunk missing
  }
  int id = 0;
  if (images.SaveEnd(handle, pap, job.SessionKey(), &id) != SoapStatus::kOk) return 0;
  return id;
}

// Returns 0 without a message when a part of the job is missing or the database is closed. Data is
// tested before Db is called on it.
int UploadWorker(CBackupJob& job) {
  if (!job.Proxy() || !job.ImageProxy() || !job.Settings() || !job.Data() ||
      !job.Data()->Db().IsOpen())
    return 0;
  CUploadRun run(job);
  return run.Run();
}

}  // namespace backup
