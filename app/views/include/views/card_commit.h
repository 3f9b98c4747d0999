#pragma once
// Storing the card of the edit form, below the window: the checks, the database steps and the
// answer the form acts on. The database and the time are handed in so that every branch can be
// driven.
#include <ctime>
#include <string>

#include "carddb/card_record.h"

// The card database as the edit form stores a card; each answers non-zero on success.
class ICardStore {
 public:
  virtual ~ICardStore() = default;
  // Stores a new card and gives it its id.
  virtual int InsertCard(CCardRecord& card) = 0;
  // Folder links and Detail rows, as one unit.
  virtual int UpdateDetails(CCardRecord& card) = 0;
  // lasttime := now, read back into the card.
  virtual int TouchLastTime(CCardRecord& card) = 0;
  virtual int SaveFirstTime(const CCardRecord& card) = 0;
  virtual void SetImageDirection(int32_t cardId, int front, int32_t direction) = 0;
};

// The store over the program's card database.
ICardStore& ProgramCardStore();

enum class CommitResult {
  kRefused,    // a message told why; nothing stored
  kFailed,     // the database refused; a message said so; nothing the user sees changed
  kInserted,   // a new card stored
  kUpdated,    // a stored card written anew
  kUnchanged,  // a stored card the form did not change
};

// The card the form holds, made from the document's current card: categories 0-14 and the
// folder list emptied (categories 15-29 are kept, the form does not show them); the caller then
// adds the rows' values. Folder: the shown folder, or the default folder (1) for all cards.
CCardRecord StartEditedCard(const CCardRecord& current);
void SetEditedFolder(CCardRecord& card, int folderId);

// Whether the form's card differs from the document's current card; a current card without a
// folder counts as one of the default folder (and is given it).
bool CardModified(const CCardRecord& edited, CCardRecord& current);

// Stores `card` (the form's card, `empty` when it holds no value) against the document's
// `current` card. On kInserted and kUpdated `card` is the stored card (id, dates); the caller
// makes it current. Directions are stored for every card that is not refused.
CommitResult CommitEditedCard(CCardRecord& card, bool empty, CCardRecord& current,
                              ICardStore& store, const std::tm& now, int frontDirection,
                              int backDirection);

// Local time now, broken down.
std::tm LocalNow();
