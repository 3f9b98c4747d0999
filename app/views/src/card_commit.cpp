/*
 * Checks the card an edit form hands over and writes it to the store, as a new card when its id is
 * 0 and as an update when it differs from the current one. StartEditedCard and SetEditedFolder
 * prepare the card before the commit, and CommitEditedCard does the checking, storing and
 * reporting. The store is reached through an interface, whose program version passes the calls on
 * to the database and converts dates on the way.
 */
#include "views/card_commit.h"

#include <algorithm>

#include "carddb/global_card_db.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"
#include "shell/document.h"
#include "views/field_rows.h"

namespace {

// The database keeps its dates in the one form SQLite compares, zero-padded; the card keeps
// the form's own.
std::wstring StoredTime(const std::wstring& text) {
  // "2024-3-7 9:5:0" comes out as "2024-03-07 09:05:00"; tm counts years from 1900 and months from
  // 0, hence the additions. Text that does not parse gives an empty string.
  std::tm t{};
  if (!ParseCardTime(text, t)) return {};
  return plat::FormatW(L"%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                       t.tm_hour, t.tm_min, t.tm_sec);
}

class ProgramStore : public ICardStore {
 public:
  int InsertCard(CCardRecord& card) override {
    // The padded date exists only in this copy. After a successful insert the form's date is put
    // back and the copy, with anything the insert wrote into it, replaces the card; on failure the
    // card is untouched.
    CCardRecord dated = card;
    dated.firsttime = StoredTime(card.firsttime);
    if (!CQXCARDDoc::InsertCard(dated, nullptr)) return 0;
    dated.firsttime = card.firsttime;
    card = std::move(dated);
    return 1;
  }
  int UpdateDetails(CCardRecord& card) override { return CGlobalCardDb::UpdateDetails(card); }
  int TouchLastTime(CCardRecord& card) override { return CGlobalCardDb::TouchLastTime(card); }
  int SaveFirstTime(const CCardRecord& card) override {
    // Only the id and the date are handed on. A date that does not parse answers 0 without calling
    // the database.
    CCardRecord dated;
    dated.CardID = card.CardID;
    dated.firsttime = StoredTime(card.firsttime);
    return dated.firsttime.empty() ? 0 : CGlobalCardDb::SaveFirstTime(dated);
  }
  void SetImageDirection(int32_t cardId, int front, int32_t direction) override {
    CGlobalCardDb::SetImageDirection(cardId, front, direction);
  }
};

// The date row's text checked and written the way the database keeps it; false after telling
// the user what is wrong.
bool CheckDate(CCardRecord& card, const std::tm& now) {
  if (card.firsttime.empty()) {
    plat::ShowMessage(plat::LoadStr(61503), plat::LoadStr(54043), plat::kOk);
    return false;
  }
  std::tm parsed{};
  if (!ParseCardTime(card.firsttime, parsed)) {
    plat::ShowMessage(plat::LoadStr(61502) + FormatCardTime(now), plat::LoadStr(54043), plat::kOk);
    return false;
  }
  // Rewrites an accepted date in the form's unpadded style: "2024-03-07T09:05:00" becomes
  // "2024-3-7 9:5:0". StoredTime pads it later.
  card.firsttime = FormatCardTime(parsed);
  return true;
}

void ReportStoreFailure() {
  plat::ShowMessage(plat::LoadStr(61990), plat::LoadStr(54043), plat::kOk | plat::kIconError);
}

}  // namespace

ICardStore& ProgramCardStore() {
  static ProgramStore store;
  return store;
}

std::tm LocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// Keeps the id and other data of the current card but empties its values and folders, because the
// form adds its rows to the card and would otherwise double them.
CCardRecord StartEditedCard(const CCardRecord& current) {
  CCardRecord card = current;
  for (int c = 0; c <= kCatEnglishCompany; ++c) card.Entries[static_cast<size_t>(c)].clear();
  card.FolderIds.clear();
  return card;
}

// Leaves exactly one folder in the list. "All cards" is a view over the folders, so it is replaced
// by the default folder.
void SetEditedFolder(CCardRecord& card, int folderId) {
  card.FolderIds.assign(1, static_cast<uint32_t>(folderId == kFolderAllCards ? kFolderDefault : folderId));
}

// May change `current`: a card without folders is given the default one first, so that it does not
// differ from an edited card merely because SetEditedFolder filled that in.
bool CardModified(const CCardRecord& edited, CCardRecord& current) {
  if (current.FolderIds.empty()) current.FolderIds.push_back(kFolderDefault);
  return !(edited == current);
}

CommitResult CommitEditedCard(CCardRecord& card, bool empty, CCardRecord& current,
                              ICardStore& store, const std::tm& now, int frontDirection,
                              int backDirection) {
  if (empty) {
    plat::ShowMessage(plat::LoadStr(14494) + L"!", plat::LoadStr(16481), plat::kIconInformation);
    return CommitResult::kRefused;
  }
  // The card is checked and stored as a copy, so that a refusal or a failure leaves the
  // form's card as it was.
  CommitResult result = CommitResult::kUnchanged;
  CCardRecord stored = card;
  if (card.CardID == 0) {
    stored.SourceWhere = plat::LoadStr(61467);
    if (!CheckDate(stored, now)) return CommitResult::kRefused;
    // SaveFirstTime goes by the card's id, which is 0 until the insert, so the order matters; the
    // first failing call ends the chain.
    if (!store.InsertCard(stored) || !store.SaveFirstTime(stored)) {
      ReportStoreFailure();
      return CommitResult::kFailed;
    }
    result = CommitResult::kInserted;
  } else if (CardModified(card, current)) {
    if (!CheckDate(stored, now)) return CommitResult::kRefused;
    if (!store.UpdateDetails(stored) || !store.TouchLastTime(stored) || !store.SaveFirstTime(stored)) {
      ReportStoreFailure();
      return CommitResult::kFailed;
    }
    result = CommitResult::kUpdated;
  }
  if (result != CommitResult::kUnchanged) card = std::move(stored);
  // Image directions are written even when the card itself is unchanged, and then under the
  // current card's id.
  const int32_t id = result == CommitResult::kUnchanged ? current.CardID : card.CardID;
  store.SetImageDirection(id, 1, frontDirection);
  store.SetImageDirection(id, 0, backDirection);
  return result;
}
