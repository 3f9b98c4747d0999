/*
 * Restores cards from the backup service into the local card database, together with their images.
 * RestoreWorker checks what the job carries and hands over to CRestoreRun, which brings in the
 * folders, asks for the card list, drops the cards already held, and then alternates between
 * fetching a group and writing it. CImageFetcher moves the image bytes through curl, and
 * DownloadImageFile stores them under a fresh name. Image files exist before the rows that name
 * them, so a path that gives up a fetched card also has to remove its files.
 */
#include "backup/restore.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <mutex>
#include <thread>

#include "backup/upload.h"
#include "common/card_image_crypt.h"
#include "common/xml_document.h"
#include "plat/textconv.h"

namespace backup {

namespace {

using namespace std::chrono_literals;
namespace db = plat::db;

constexpr size_t kReportStep = 4096;
// The OptionID a card is linked to when no live folder has its folder name.
constexpr int kFallbackFolder = 1;

// These ids fill gaps that BackupString leaves in the same table, so a new number has to be
// checked against both enums.
enum RestoreString : unsigned {
  kStrCardDetailError = 1003,
  kStrSaveFailed = 1004,
  kStrStopped = 1005,
  kStrCreateFileError = 1006,
  kStrRestoringFolders = 1014,
  kStrFolderListFetch = 1015,
  kStrFolderListParse = 1016,
  kStrCardListError = 1017,
  kStrCheckingCards = 1019,
  kStrCompareError = 1020,
  kStrReadDbError = 1021,
  kStrFieldSaveFailed = 1022,
  kStrRestoreDone = 1023,
};

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// The URL to fetch: http and https as they stand, no scheme taken as http, others refused.
std::string FetchUrl(const std::wstring& url) {
  const std::wstring lower = Lower(url);
  // The first "://" anywhere in the text decides, one inside a query included. The lowered copy
  // serves only this test; the URL goes out in its own case, since paths may depend on it.
  const size_t scheme = lower.find(L"://");
  if (scheme == std::wstring::npos) return "http://" + plat::WideToUtf8(url);
  const std::wstring name = lower.substr(0, scheme);
  if (name != L"http" && name != L"https") return {};
  return plat::WideToUtf8(url);
}

// State of one Get call, shared with the curl callbacks. It lives on Get's stack and owns none of
// its pointers. `length` stays -1 until the first body bytes have passed the checks in OnBody.
struct Transfer {
  CBackupJob* job;
  CURL* curl;
  std::vector<uint8_t>* data;
  int64_t length = -1;
  size_t reported = 0;
  bool refused = false;
};

// curl hands over the body piece by piece. Returning anything but `n` makes it abort the transfer,
// which is how a body is refused here.
size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // The headers are complete once body bytes arrive, so the status and length are judged once, at
  // the first piece. Without a Content-Length curl gives -1, which is refused too. The size cap
  // has to be tested before the reserve below, or the server could choose how much memory is
  // taken.
  if (t.length < 0) {
    curl_off_t cl = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    if (cl <= 0 || static_cast<uint64_t>(cl) > kMaxImageBytes || code < 200 || code > 299) {
      t.refused = true;
      return 0;
    }
    t.length = cl;
    t.data->reserve(static_cast<size_t>(cl));
  }
  // More bytes than announced end the transfer at once; fewer are found by Get afterwards.
  if (t.data->size() + n > static_cast<size_t>(t.length)) {
    t.refused = true;
    return 0;
  }
  t.data->insert(t.data->end(), ptr, ptr + n);
  const size_t have = t.data->size();
  // One report per full step, plus a shorter last one when the body is complete. A body of 10000
  // bytes arriving in one piece moves `reported` to 4096, 8192 and 10000 and shows 4K, 8K and 9K
  // of 9K. While bytes are still due, a rest below 4096 waits for the next piece.
  while (t.reported < have && (have - t.reported >= kReportStep ||
                               have == static_cast<size_t>(t.length))) {
    t.reported = std::min(t.reported + kReportStep, have);
    wchar_t text[64];
    std::swprintf(text, 64, L"%dK / %dK", static_cast<int>(t.reported / 1024),
                  static_cast<int>(t.length / 1024));
    t.job->SetMessage(text);
    t.job->Report();
  }
  return n;
}

// curl calls this during stalls as well, so a shut-down ends a transfer that receives nothing. A
// stop request is not looked at: the current card is finished and FetchGroup stops before the next
// one.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->job->Cancelled() ? 1 : 0;
}

bool LooksLikeJpeg(const std::vector<uint8_t>& d) {
  return cardimage::IsPlainImage(d.data(), d.size());
}

// Guards g_lastTick, the tick of the newest name, for all threads of the process.
std::mutex g_tickMutex;
uint64_t g_lastTick = 0;

// The monotonic clock does not jump back when the system time is changed, which the comparison
// with g_lastTick relies on.
uint64_t TickMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// O_EXCL makes the open fail when the name exists, so the unlink after a failure can only hit the
// file created here.
bool WriteNewFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    // A write may take only part of the data, so the loop goes on from `done`. An interrupted call
    // is repeated; a result of 0 counts as a failure, which keeps the loop from spinning.
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(w);
  }
  // A write error may show up only at close, so its result counts as well.
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// Text that is not a number becomes 0, so callers cannot tell it from a real 0.
int ToInt(const std::wstring& text) {
  int v = 0;
  return ParseIntText(text, v) ? v : 0;
}

// One card of the server's list, as its detail gives it.
struct CardDetail {
  // `i1` and `i2` are fetched as the URLs of the front and back image. `ad` and `ud` end up in
  // firsttime and lasttime, `l1` and `l2` in the two OcrLanguage columns.
  std::wstring folder, i1, i2, ad, ud;
  int l1 = 0, l2 = 0;
  struct Field {
    int classId, left, top, right, bottom;
    bool front;
    std::wstring text;
  };
  // Kept in document order, which StoreCard turns into ContentID.
  std::vector<Field> fields;
};

// False only when the text does not parse or has no carddetail element. Single elements may be
// missing: they read as empty text or 0 and do not fail the card.
bool ParseCardDetail(const std::wstring& text, CardDetail& card) {
  CXmlDocument doc;
  if (!doc.SetText(text) || !doc.FindElement(L"carddetail") || !doc.EnterElement()) return false;
  auto read = [&doc](const wchar_t* name) {
    // The search runs forward from the current element, so it is rewound before each name; the
    // order of the elements in the answer does not matter.
    doc.RewindSiblings();
    return doc.FindElement(name) ? doc.GetText() : std::wstring();
  };
  card.folder = read(L"folder");
  card.i1 = read(L"i1");
  card.i2 = read(L"i2");
  card.ad = read(L"ad");
  card.ud = read(L"ud");
  card.l1 = ToInt(read(L"l1"));
  card.l2 = ToInt(read(L"l2"));
  doc.RewindSiblings();
  while (doc.FindElement(L"f")) {
    // `front` is true when attribute `i` reads as 0, which includes a value that is no number.
    card.fields.push_back({ToInt(doc.GetAttribute(L"c")), ToInt(doc.GetAttribute(L"l")),
                           ToInt(doc.GetAttribute(L"t")), ToInt(doc.GetAttribute(L"r")),
                           ToInt(doc.GetAttribute(L"b")), ToInt(doc.GetAttribute(L"i")) == 0,
                           doc.GetText()});
  }
  return true;
}

// Local time in the same layout as NormalizeServiceDate, so both can go into the same columns.
std::wstring NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  wchar_t text[32];
  std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// A card fetched from the service and not written yet: its detail, its local image names, the
// message its progress report shows and, once written, its local id.
struct FetchedCard {
  // `message` is a copy because the fetches of later cards overwrite the job's message before this
  // card is reported. `cardId` stays 0 until StoreCard has released the savepoint.
  int nc = 0;
  CardDetail detail;
  std::wstring front, back, message;
  int cardId = 0;
};

// Restored cards are written in groups: one transaction per group, one savepoint per card, so
// that the sync of a commit is paid once per group. The transaction spans only the inserts (the
// fetching is done before it); the bounds keep the cards' reloads in the main window from
// lagging behind and the write lock short.
constexpr size_t kGroupCards = 50;
constexpr auto kGroupTime = 250ms;

// Holds the state of one run. The constructor dereferences the job's proxy and data, so
// RestoreWorker has to test both before it makes one.
class CRestoreRun {
 public:
  explicit CRestoreRun(CBackupJob& job)
      : job_(job), proxy_(*job.Proxy()), data_(*job.Data()), fetcher_(job) {}
  int Run();

 private:
  db::Connection& Db() { return data_.Db(); }
  // Returns 0 so that a caller can set the message and leave with failure in one statement.
  int Fail(unsigned message, std::wstring errorText) {
    job_.SetMessageId(message);
    job_.SetErrorText(std::move(errorText));
    return 0;
  }
  // Expects `list` to stand inside the `folder` element already. 0 on a failed statement, with the
  // message set.
  int Folders(CXmlDocument& list);
  int FetchCardList(std::vector<int>& cards);
  // Fetches the cards from `next` on until the group is full or its time is up, or the run must
  // end. 1, or 0 when the run ends once the group is written (the job's message says why).
  int FetchGroup(const std::vector<int>& cards, size_t& next, std::vector<FetchedCard>& group);
  // The card's detail and images; 0 when the detail cannot be had (message set).
  int FetchCard(int nc, FetchedCard& card);
  // Writes the group and reports its cards; 0 when a card or the commit failed (message set).
  int StoreGroup(std::vector<FetchedCard>& group);
  // Stores the card's rows under a savepoint; the failed statement's message id, or 0.
  unsigned StoreCard(FetchedCard& card, std::wstring& statement);
  void RemoveImages(const FetchedCard& card);
  int FindLiveFolderId(const std::wstring& name);

  CBackupJob& job_;
  CBackupT& proxy_;
  CData& data_;
  CImageFetcher fetcher_;
  // The highest cardID known to the run: the table's maximum at first, then the id of the card
  // stored last.
  int cardCounter_ = 0;
};

// Returns 0 as soon as a step fails, with the job's texts set by that step. The folders have to
// come before the cards, because StoreCard looks up each card's folder by name.
int CRestoreRun::Run() {
  BackupStatus& status = job_.Status();
  job_.SetMessage({});
  status.eventCode = kBackupProgress;
  job_.SetMessageId(kStrRestoringFolders);
  job_.Report();

  proxy_.GetUserInfo(nullptr);
  std::wstring list;
  if (proxy_.GetFolderList(job_.SessionKey(), &list) != SoapStatus::kOk)
    return Fail(kStrFolderListFetch, L"GetFolderList");
  // The call succeeded but brought no text; this is shown as an illegal user, apart from the
  // transport failure above.
  if (list.empty()) return Fail(kStrIllegalUser, L"GetFolderList");
  CXmlDocument folders;
  if (!folders.SetText(list) || !folders.FindElement(L"folder") || !folders.EnterElement())
    return Fail(kStrFolderListParse, list);
  if (!Folders(folders)) return 0;

  std::vector<int> cards;
  if (!FetchCardList(cards)) return 0;

  // Checking: cards held live here are not restored again.
  job_.SetMessageId(kStrCheckingCards);
  status.rangeDone = 0;
  // A card counts as held when a main row carries its service number and is linked to a folder by
  // a CardOptions row not marked deleted. A card deleted here is therefore restored again, as a
  // new row.
  static constexpr char kHeld[] =
      "SELECT 1 FROM main AS m JOIN CardOptions AS o ON o.cardID = m.cardID "
      "WHERE m.backupid = ? AND o.IsDeleted = 0 LIMIT 1";
  std::vector<int> missing;
  for (int nc : cards) {
    if (job_.StopRequested() || job_.Cancelled()) return Fail(kStrStopped, {});
    db::Recordset rs;
    if (!Db().Query(kHeld, {int64_t{nc}}, rs)) return Fail(kStrCompareError, plat::Utf8ToWide(kHeld));
    if (rs.IsEOF()) missing.push_back(nc);
    ++status.rangeDone;
    job_.Report();
  }

  data_.Reconnect();
  status.eventCode = kBackupRestoreFolders;
  job_.Report();
  // The event code stays in the status record, so it is put back before the reports that follow.
  status.eventCode = kBackupProgress;
  status.rangeTotal = static_cast<int32_t>(missing.size());
  status.rangeDone = 0;
  static constexpr char kTop[] = "SELECT COALESCE(MAX(cardID), 0) FROM main";
  {
    db::Recordset rs;
    if (!Db().Query(kTop, {}, rs)) return Fail(kStrReadDbError, plat::Utf8ToWide(kTop));
    // An empty table gives 0, so the first card gets id 1.
    cardCounter_ = rs.IsEOF() ? 0 : rs.GetInt(0);
  }
  size_t next = 0;
  while (next < missing.size()) {
    std::vector<FetchedCard> group;
    // FetchGroup moves `next` on. Its result is looked at only after StoreGroup, so that cards
    // fetched before a stop or failure are still written.
    const int fetched = FetchGroup(missing, next, group);
    // Why the fetching ended, shown again once the cards before it are written and reported.
    const std::wstring message = job_.Message(), errorText = job_.ErrorText();
    // When the writing fails, its own message stands and the reason why the fetching ended is not
    // put back.
    if (!StoreGroup(group)) return 0;
    if (!fetched) {
      job_.SetMessage(message);
      job_.SetErrorText(errorText);
      return 0;
    }
  }
  job_.SetMessageId(kStrRestoreDone);
  return 1;
}

int CRestoreRun::Folders(CXmlDocument& list) {
  BackupStatus& status = job_.Status();
  // Looking for totalhit moves the position in the list, which is why it is rewound before the
  // loop over the `f` elements.
  status.rangeTotal = list.FindElement(L"totalhit") ? ToInt(list.GetText()) : 0;
  status.rangeDone = 0;
  static constexpr char kTop[] = "SELECT COALESCE(MAX(OptionID), 0) FROM Custom";
  int counter = 0;
  {
    db::Recordset rs;
    if (!Db().Query(kTop, {}, rs)) {
      job_.SetMessage(job_.Text(kStrError) + plat::Utf8ToWide(kTop));
      job_.SetErrorText(plat::Utf8ToWide(kTop));
      return 0;
    }
    counter = rs.IsEOF() ? 0 : rs.GetInt(0);
  }
  // The row with the highest OptionID decides for a name: no row leads to an insert, a deleted one
  // is revived under its old id, a live one is left alone.
  static constexpr char kFind[] =
      "SELECT OptionID, IsDeleted FROM Custom WHERE OptionName = ? ORDER BY OptionID DESC LIMIT 1";
  static constexpr char kInsert[] =
      "INSERT INTO Custom (OptionID, OptionName, IsDeleted) VALUES (?, ?, 0)";
  static constexpr char kRevive[] = "UPDATE Custom SET IsDeleted = 0 WHERE OptionID = ?";
  list.RewindSiblings();
  while (list.FindElement(L"f")) {
    // Counted for every listed folder, inserted or not, so new ids may leave gaps. With a maximum
    // of 7, a folder already held uses up 8 and a new one after it gets 9.
    ++counter;
    const std::wstring name = list.GetText();
    db::Recordset rs;
    if (!Db().Query(kFind, {name}, rs)) {
      const std::wstring sql = plat::Utf8ToWide(kFind);
      job_.SetMessage(job_.Text(kStrError) + sql);
      job_.SetErrorText(sql);
      return 0;
    }
    // `rs` is still read below, so this relies on a Recordset keeping its row after the connection
    // was closed.
    data_.Reconnect();
    const char* change = nullptr;
    db::Params params;
    if (rs.IsEOF()) {
      change = kInsert;
      params = {int64_t{counter}, name};
    } else if (rs.GetInt(1) != 0) {
      change = kRevive;
      params = {int64_t{rs.GetInt(0)}};
    }
    if (change) {
      // Each folder is written by its own statement outside a Transaction, so a failure leaves the
      // folders before it in place, where the next run finds them.
      if (!Db().Execute(change, params)) {
        const std::wstring sql = plat::Utf8ToWide(change);
        job_.SetMessage(job_.Text(kStrError) + sql);
        job_.SetErrorText(sql);
        return 0;
      }
      data_.Reconnect();
    }
    ++status.rangeDone;
    job_.Report();
  }
  return 1;
}

// Asks twice: a page of one card to learn the total, then a single page as large as that total.
// With a totalhit of 120 the second request has a pagesize of 120.
int CRestoreRun::FetchCardList(std::vector<int>& cards) {
  BackupStatus& status = job_.Status();
  auto request = [](int pageSize) {
    return L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<search><curpage>1</curpage>"
           L"<pagesize>" + std::to_wstring(pageSize) + L"</pagesize><folder></folder></search>";
  };
  std::wstring search = request(1);
  std::wstring answer;
  if (proxy_.GetCardList(search, job_.SessionKey(), &answer) != SoapStatus::kOk || answer.empty())
    return Fail(kStrCardListError, search);
  CXmlDocument doc;
  if (!doc.SetText(answer) || !doc.FindElement(L"namecard") || !doc.EnterElement())
    return Fail(kStrCardListError, answer);
  const int total = doc.FindElement(L"totalhit") ? ToInt(doc.GetText()) : 0;
  status.rangeTotal = total;
  status.rangeDone = 0;
  job_.SetMessageId(kStrRestoringFolders);
  job_.Report();
  // No cards is a success: the list stays empty and the run goes on to its end.
  if (total <= 0) return 1;

  search = request(total);
  answer.clear();
  CXmlDocument whole;
  if (proxy_.GetCardList(search, job_.SessionKey(), &answer) != SoapStatus::kOk ||
      answer.empty() || !whole.SetText(answer) || !whole.FindElement(L"namecard") ||
      !whole.EnterElement())
    return Fail(kStrCardListError, search);
  while (whole.FindElement(L"card")) cards.push_back(ToInt(whole.GetAttribute(L"nc")));
  // The number of cards received replaces the announced total, as the two may differ.
  status.rangeTotal = static_cast<int32_t>(cards.size());
  return 1;
}

// 0 stands for "no live folder" and for a failed query alike; StoreCard takes the fallback folder
// in both cases.
int CRestoreRun::FindLiveFolderId(const std::wstring& name) {
  db::Recordset rs;
  if (!Db().Query("SELECT OptionID FROM Custom WHERE OptionName = ? AND IsDeleted = 0 LIMIT 1",
                  {name}, rs) ||
      rs.IsEOF())
    return 0;
  return rs.GetInt(0);
}

int CRestoreRun::FetchGroup(const std::vector<int>& cards, size_t& next,
                            std::vector<FetchedCard>& group) {
  // The time is tested only between cards, so one slow card may exceed it. Cards taking 100 ms
  // each are begun at 0, 100 and 200 ms; at 300 ms the group closes with three.
  const auto start = std::chrono::steady_clock::now();
  while (next < cards.size() && group.size() < kGroupCards &&
         std::chrono::steady_clock::now() - start < kGroupTime) {
    if (job_.StopRequested() || job_.Cancelled()) return Fail(kStrStopped, {});
    FetchedCard card;
    if (!FetchCard(cards[next], card)) return 0;
    ++next;
    if (job_.Cancelled()) {
      // The shut-down may have cut an image short: the card is not written.
      RemoveImages(card);
      return Fail(kStrStopped, {});
    }
    group.push_back(std::move(card));
  }
  return 1;
}

int CRestoreRun::FetchCard(int nc, FetchedCard& card) {
  const std::wstring ncText = std::to_wstring(nc);
  // Always returns 0, so that FetchCard can return its result directly.
  auto detailFailed = [&](const wchar_t* what) {
    job_.SetMessage(job_.Text(kStrCardDetailError) + L":(" + ncText + L")");
    job_.SetErrorText(what + ncText);
    return 0;
  };
  proxy_.GetUserInfo(nullptr);
  std::wstring answer;
  if (proxy_.GetCardDetail(nc, job_.SessionKey(), &answer) != SoapStatus::kOk)
    return detailFailed(L"GetCardDetail : hr != S_OK");
  if (answer.empty()) return detailFailed(L"GetCardDetail :bstOut == NULL");
  card.nc = nc;
  // The detail is parsed before any download, so a failure up to here leaves no image files
  // behind.
  if (!ParseCardDetail(answer, card.detail)) return detailFailed(L"GetCardDetail : bad answer ");

  card.front = DownloadImageFile(job_, fetcher_, card.detail.i1);
  card.back = DownloadImageFile(job_, fetcher_, card.detail.i2);
  // A missing image does not fail the card. Its URL becomes the message of the card's report
  // instead; when both are missing, that of the back is shown.
  if (card.detail.i1.size() >= 2 && card.front.empty()) job_.SetMessage(card.detail.i1);
  if (card.detail.i2.size() >= 2 && card.back.empty()) job_.SetMessage(card.detail.i2);
  card.message = job_.Message();
  return 1;
}

int CRestoreRun::StoreGroup(std::vector<FetchedCard>& group) {
  if (group.empty()) return 1;
  // A failed commit takes back all ids given in this group, so the counter has to return to this
  // value.
  const int counterBefore = cardCounter_;
  size_t stored = 0;
  unsigned failed = 0;
  std::wstring statement;
  {
    // The outer transaction of the group; the one StoreCard opens inside it acts as a savepoint.
    db::Transaction unit(Db());
    if (!unit.Active()) {
      failed = kStrSaveFailed;
      statement = L"BEGIN";
    } else {
      // A card that fails is rolled back to its savepoint; the cards before it stay.
      for (; stored < group.size(); ++stored) {
        // `stored` counts the cards kept. If the third of five fails, it stays at 2: two cards are
        // committed and reported, the image files of the other three are removed, and the result
        // is 0.
        failed = StoreCard(group[stored], statement);
        if (failed) break;
      }
      if (stored > 0 && !unit.Commit()) {
        failed = kStrSaveFailed;
        statement = L"COMMIT";
        // Makes the code below remove the images of the whole group and report none of its cards.
        stored = 0;
        cardCounter_ = counterBefore;
      }
    }
  }
  // Every card not written goes as a whole: no rows and no image files.
  for (size_t i = stored; i < group.size(); ++i) RemoveImages(group[i]);
  if (stored > 0) {
    // Reported only now: the main program reloads a reported card from its own connection.
    data_.Reconnect();
    BackupStatus& status = job_.Status();
    for (size_t i = 0; i < stored; ++i) {
      status.cardId = group[i].cardId;
      ++status.rangeDone;
      job_.SetMessage(group[i].message);
      job_.Report();
    }
    // Cleared so that later progress reports do not name the last card again.
    status.cardId = 0;
  }
  // Set last, because the reports above have overwritten the job's message.
  return failed ? Fail(failed, statement) : 1;
}

void CRestoreRun::RemoveImages(const FetchedCard& card) {
  const std::wstring& folder = job_.Settings()->imagefolder;
  std::error_code ec;
  // A name is non-empty only when DownloadImageFile has stored the file. Errors go into `ec` and
  // are dropped, so a file already gone does no harm.
  for (const std::wstring* name : {&card.front, &card.back})
    if (!name->empty()) std::filesystem::remove(CardImagePath(folder, *name), ec);
}

unsigned CRestoreRun::StoreCard(FetchedCard& fetched, std::wstring& statement) {
  const CardDetail& card = fetched.detail;
  // An early return below leaves `unit` without a commit, which takes back the rows written for
  // this card.
  db::Transaction unit(Db());
  if (!unit.Active()) {
    statement = L"SAVEPOINT";
    return kStrSaveFailed;
  }
  // Asked anew for each card: with the counter at 40 and 42 as the highest id in the table, the
  // card gets 43.
  static constexpr char kTop[] = "SELECT COALESCE(MAX(cardID), 0) FROM main";
  db::Recordset rs;
  if (!Db().Query(kTop, {}, rs)) {
    statement = plat::Utf8ToWide(kTop);
    return kStrSaveFailed;
  }
  // Never below the run's own counter, never on a card added meanwhile.
  const int cardId = std::max(cardCounter_, rs.IsEOF() ? 0 : rs.GetInt(0)) + 1;

  int folderId = FindLiveFolderId(card.folder);
  if (folderId == 0) folderId = kFallbackFolder;
  auto date = [](const std::wstring& text) {
    std::wstring d = NormalizeServiceDate(text);
    // A date that cannot be read is replaced by the current time, so the card is stored all the
    // same.
    return d.empty() ? NowText() : d;
  };
  // backupstatus 2 is the state the upload job skips, so a restored card is not sent back.
  // backupid keeps the service's number, by which the next run finds the card held.
  static constexpr char kMain[] =
      "INSERT INTO main (cardID, FirstImage, SecondImage, backupstatus, firsttime, lasttime, "
      "backupid, OcrLanguageA, OcrLanguageB) VALUES (?, ?, ?, 2, ?, ?, ?, ?, ?)";
  if (!Db().Execute(kMain, {int64_t{cardId}, fetched.front, fetched.back, date(card.ad),
                            date(card.ud), int64_t{fetched.nc}, int64_t{card.l1},
                            int64_t{card.l2}})) {
    statement = plat::Utf8ToWide(kMain);
    return kStrSaveFailed;
  }
  static constexpr char kLink[] =
      "INSERT INTO CardOptions (cardID, OptionID, IsDeleted) VALUES (?, ?, 0)";
  if (!Db().Execute(kLink, {int64_t{cardId}, int64_t{folderId}})) {
    statement = plat::Utf8ToWide(kLink);
    return kStrSaveFailed;
  }
  static constexpr char kField[] =
      "INSERT INTO Detail (cardID, ClassID, ContentID, Contents, isFirst, \"left\", \"top\", "
      "\"right\", \"bottom\", IsPrimary) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)";
  // Numbers the fields 1, 2, 3 across the whole card, not per ClassID. isFirst is -1 for the front
  // and 0 for the back.
  int64_t position = 0;
  for (const auto& f : card.fields) {
    if (!Db().Execute(kField, {int64_t{cardId}, int64_t{f.classId}, ++position, f.text,
                               int64_t{f.front ? -1 : 0}, int64_t{f.left}, int64_t{f.top},
                               int64_t{f.right}, int64_t{f.bottom}})) {
      statement = plat::Utf8ToWide(kField);
      return kStrFieldSaveFailed;
    }
  }
  if (!unit.Commit()) {
    statement = L"RELEASE";
    return kStrSaveFailed;
  }
  // Both are set only after the savepoint is released, so a failed card leaves the counter as it
  // was.
  fetched.cardId = cardId;
  cardCounter_ = cardId;
  return 0;
}

}  // namespace

// curl_easy_init may return null; Get tests for it and then fails each fetch.
CImageFetcher::CImageFetcher(CBackupJob& job) : job_(job), curl_(curl_easy_init()) {}

CImageFetcher::~CImageFetcher() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

bool CImageFetcher::Get(const std::wstring& url, std::vector<uint8_t>& data) {
  data.clear();
  const std::string target = FetchUrl(url);
  if (target.empty() || !curl_ || job_.Cancelled()) return false;
  CURL* c = static_cast<CURL*>(curl_);
  Transfer t{&job_, c, &data};
  // Clears the options of the fetch before, which point to a Transfer that no longer exists, but
  // keeps the open connection for reuse.
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, target.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "jbybbaly");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for its time-outs, which would be a hazard in a process with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxImageBytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // curl calls the progress function only with this set to 0; without it a cancel would go
  // unnoticed here.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  const CURLcode rc = curl_easy_perform(c);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  // OnBody never runs for an empty body, so `length` is still -1 then and the status has not been
  // judged; both are therefore tested here. The size comparison catches a body that ended early.
  if (rc != CURLE_OK || t.refused || code < 200 || code > 299 || t.length <= 0 ||
      data.size() != static_cast<size_t>(t.length)) {
    data.clear();
    return false;
  }
  return true;
}

std::wstring MakeLocalImageName() {
  uint64_t tick = 0;
  {
    std::lock_guard lock(g_tickMutex);
    // The millisecond clock: waiting until it has moved is enough for a new name.
    tick = TickMs();
    // The lock is held while sleeping, so a second thread waits its turn and gets a later tick.
    while (tick <= g_lastTick) {
      std::this_thread::sleep_for(1ms);
      tick = TickMs();
    }
    g_lastTick = tick;
  }
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  wchar_t text[96];
  // Parts without padding run together, an hour, minute and second of 9, 7 and 2 giving "972". The
  // tick at the end is what tells names apart.
  std::swprintf(text, 96, L"%d%d%d%d%d%d%llu", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<unsigned long long>(tick));
  return text;
}

std::wstring ImageExtension(const std::wstring& url) {
  const size_t dot = url.rfind(L'.');
  if (dot == std::wstring::npos) return L".jpg";
  // The tail is everything after the last dot, a query included: "a.PNG" gives ".PNG", while
  // "a.jpg?x=1" leaves seven characters and falls back to ".jpg". Only ASCII letters and digits
  // pass, so no path separator gets into the file name.
  const std::wstring tail = url.substr(dot + 1);
  if (tail.empty() || tail.size() > 5) return L".jpg";
  for (wchar_t c : tail)
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')))
      return L".jpg";
  return L"." + tail;
}

std::wstring DownloadImageFile(CBackupJob& job, CImageFetcher& fetcher, const std::wstring& url) {
  if (url.empty()) return {};
  const std::wstring file = MakeLocalImageName() + ImageExtension(url);
  job.SetMessage(file);
  job.Report();
  std::vector<uint8_t> data;
  if (!fetcher.Get(url, data)) return {};
  // Files in the image folder have a scrambled head, so a plain picture is enciphered before it is
  // written.
  if (LooksLikeJpeg(data)) {
    cardimage::EncipherHead(data.data(), data.size());
  } else {
    // Deciphers a copy of the first 16 bytes only to see whether a JPEG appears; `data` itself is
    // stored unchanged.
    std::vector<uint8_t> probe(data.begin(), data.begin() + std::min(data.size(), size_t{16}));
    cardimage::DecipherHead(probe.data(), probe.size());
    if (!LooksLikeJpeg(probe)) return {};
  }
  const std::filesystem::path path = CardImagePath(job.Settings()->imagefolder, file);
  if (path.empty() || !WriteNewFile(path, data)) {
    job.SetMessage(job.Text(kStrCreateFileError) + file);
    return {};
  }
  return file;
}

std::wstring NormalizeServiceDate(const std::wstring& text) {
  int part[6] = {0, 0, 0, 0, 0, 0};
  int n = 0;
  size_t i = 0;
  while (i < text.size() && n < 6) {
    if (text[i] < L'0' || text[i] > L'9') {
      ++i;
      continue;
    }
    long v = 0;
    size_t digits = 0;
    // At most five digits make one number, which keeps `v` small. An unseparated 20240305 splits
    // into 20240 and 305, two parts, and is refused below.
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9' && digits < 5) {
      v = v * 10 + (text[i] - L'0');
      ++i;
      ++digits;
    }
    part[n++] = static_cast<int>(v);
  }
  // Three parts leave the time at 00:00:00 and five leave the seconds at 0. Four, an hour without
  // minutes, are refused. Anything after the sixth number is not read.
  if (n != 3 && n != 5 && n != 6) return {};
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int y = part[0], mo = part[1], d = part[2];
  // The month is tested before it serves as an index into kDays. February has 29 there; the leap
  // year test below settles that day.
  if (y < 1000 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return {};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return {};
  if (part[3] > 23 || part[4] > 59 || part[5] > 59) return {};
  wchar_t out[32];
  std::swprintf(out, 32, L"%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, part[3], part[4], part[5]);
  return out;
}

int RestoreWorker(CBackupJob& job) {
  // CRestoreRun dereferences these without a test of its own. A job not wired or without an open
  // database fails here with its message left as it was.
  if (!job.Proxy() || !job.Settings() || !job.Data() || !job.Data()->Db().IsOpen()) return 0;
  CRestoreRun run(job);
  return run.Run();
}

}  // namespace backup
