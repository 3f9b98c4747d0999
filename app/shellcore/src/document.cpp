/*
 * Keeps the document's current card and folder and tells the views of changes. ApplyRequest is the
 * centre: it updates the state by the request's kind, switches the edit bars and strip buttons,
 * sends the kind to the views as a hint and refreshes the frame title last. The state is changed
 * before the broadcast, so that views updating themselves find the new values.
 */
#include "shell/document.h"

#include <algorithm>

#include "carddb/card_database.h"
#include "carddb/global_card_db.h"
#include "plat/strtable.h"

namespace {
constexpr unsigned kUncategorisedName = 61498;
}

void CPaneRegistry::Forget(const IDocView* view) {
  if (!view) return;
  for (IDocView*& slot : views_)
    if (slot == view) slot = nullptr;
}

// Only the strip now registered is cleared, so a late call for a replaced strip leaves its
// successor in place. The layout and folder list below follow the same rule.
void CPaneRegistry::ForgetButtonStrip(const IButtonStrip* strip) {
  if (strip && strip_ == strip) strip_ = nullptr;
}

void CPaneRegistry::ForgetEditLayout(const IEditLayout* layout) {
  if (layout && editLayout_ == layout) editLayout_ = nullptr;
}

void CPaneRegistry::ForgetFolderList(const IFolderList* list) {
  if (list && folderList_ == list) folderList_ = nullptr;
}

// Null and repeated views are ignored, so the walks below meet no null pointer and update a view
// once.
void CQXCARDDoc::AddView(IDocView* view) {
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end())
    views_.push_back(view);
}

// The pane slots are cleared as well, or they would still point at the removed view.
void CQXCARDDoc::RemoveView(IDocView* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
  panes_.Forget(view);
}

void CQXCARDDoc::Broadcast(int hint) {
  // A view may add or remove views while it updates; walk a copy.
  const std::vector<IDocView*> views = views_;
  // A view removed during the walk is still in the copy, so the live list is asked before the
  // pointer is used. A view added meanwhile gets no call in this round.
  for (IDocView* v : views)
    if (std::find(views_.begin(), views_.end(), v) != views_.end()) v->OnUpdate(hint);
}

void CQXCARDDoc::UpdateAllViews(const IDocView* except, int hint) {
  const std::vector<IDocView*> views = views_;
  for (IDocView* v : views)
    if (v != except && std::find(views_.begin(), views_.end(), v) != views_.end()) v->OnUpdate(hint);
}

int CQXCARDDoc::BinCards(const std::vector<uint32_t>& cardIds, int folderId) {
  // Many cards move in one transaction: all of them or, when the database refuses, none.
  plat::db::Connection& c = CGlobalCardDb::GlobalConnection();
  // SQLite doesn't nest BEGIN: when a transaction is already open, the move joins it and whoever
  // began it ends it.
  const bool own = c.IsOpen() && !c.InTransaction() && c.Execute("BEGIN");
  const int result = CGlobalCardDb::MoveToRecycleBin(cardIds, folderId);
  // A failed COMMIT can leave the transaction open, so it is rolled back and the move reported as
  // failed.
  if (own && !c.Execute(result ? "COMMIT" : "ROLLBACK")) {
    c.Execute("ROLLBACK");
    return 0;
  }
  return result;
}

void CQXCARDDoc::EnableStripButton(int id, bool enable) {
  if (IButtonStrip* strip = panes_.ButtonStrip()) strip->EnableButton(id, enable);
}

void CQXCARDDoc::ShowEditBars(bool edit) {
  if (frame_) frame_->ShowEditBars(edit);
}

int CQXCARDDoc::InsertCard(CCardRecord& card, const ICardFrame* frame) {
  // A caller without a frame gets the main frame; with neither, nothing is stored and the result
  // is 0.
  if (!frame) frame = GetCardDbHost().mainFrame;
  if (!frame) return 0;
  CCardDatabase db(frame);
  return db.InsertCardForFrame(card, frame, 0);
}

int CQXCARDDoc::LoadCard(int32_t cardId, CCardRecord& card) const {
  if (const ICardFrame* frame = GetCardDbHost().mainFrame) {
    CCardDatabase db(frame);
    return db.LoadCard(cardId, state_.folderId, card);
  }
  return CGlobalCardDb::LoadCard(cardId, state_.folderId, card);
}

void CQXCARDDoc::ApplyRequest(const CDocRequest& request) {
  const int kind = request.kind;
  if (kind == kReqNone) return;
  // Kinds outside the range, and the added-card notice, leave the state alone and reach no view;
  // only the title is refreshed.
  if (kind < kReqShowFolder || kind > kReqDuplicateNames || kind == kReqCardAdded) {
    if (frame_) frame_->ShowFrameTitle();
    return;
  }
  switch (kind) {
    case kReqShowFolder:
      // The folder's name stays as it was; only the choose request below brings a new one.
      state_.folderId = request.folderId;
      break;
    case kReqChooseFolder:
      state_.folderId = request.folderId;
      state_.folderName = request.folderName;
      break;
    case kReqMakeCurrent:
      state_.card = request.card;
      break;
    case kReqEditCard:
      state_.card = request.card;
      ShowEditBars(true);
      break;
    case kReqEditDone:
      state_.folderId = request.folderId;
      EnableStripButton(kStripEditCardButton, true);
      EnableStripButton(kStripNewCardButton, true);
      ShowEditBars(false);
      break;
    case kReqNewCard:
      state_.card = request.card;
      // The edit button stays off while a new card is entered; the request that ends the entry
      // turns it on again.
      EnableStripButton(kStripEditCardButton, false);
      ShowEditBars(true);
      break;
    case kReqNewCardDone:
      state_.folderId = request.folderId;
      EnableStripButton(kStripEditCardButton, true);
      ShowEditBars(false);
      break;
    case kReqSearchInFolder:
      state_.card = CCardRecord{};
      state_.folderId = request.folderId;
      break;
    case kReqUncategorised:
      state_.card = CCardRecord{};
      state_.folderId = 1;
      state_.folderName = plat::LoadStr(kUncategorisedName);
      state_.text.clear();
      break;
    default:  // 10, 12-18: results over all folders
      state_.card = CCardRecord{};
      state_.folderId = 0;
      break;
  }
  if (kind == kReqUncategorised) {
    // The kind must be set before the mode switch: ViewModeSwitch reads it there and only restores
    // the layout. With 0 it could send a request of its own from inside this one.
    state_.kind = kReqUncategorised;
    if (frame_) frame_->SwitchViewMode(kModeBrowse);
    Broadcast(kind);
    // Cleared only after the views were updated, so that later switches to browsing take their
    // normal way again.
    state_.kind = 0;
  } else {
    state_.kind = 0;
    Broadcast(kind);
  }
  if (frame_) frame_->ShowFrameTitle();
}
