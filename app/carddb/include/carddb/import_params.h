#pragma once
// The import block that the main frame fills for the data exchange library's import wizard: the
// fields the card database reads, in block order.
#include <string>

class CCardRecord;
class ICardFrame;

// The wizard page's progress bar. Calls come from the exchange thread; a window-backed
// implementation hands them to the main thread.
class IImportProgress {
 public:
  virtual ~IImportProgress() = default;
  virtual void SetRange(int lower, int upper) = 0;
  virtual void SetPos(int position) = 0;
};

struct CCardImportParams {
  // The main frame, whose data folder holds the card database and the Image folder; absent:
  // the card is not stored.
  const ICardFrame* mainFrame = nullptr;
  // The document (opaque to the card database).
  void* document = nullptr;
  // Stores one imported card as a new card and writes its new CardID into the record.
  int (*importCard)(CCardImportParams* block, CCardRecord* card) = nullptr;
  // Not read by the card database.
  void* reserved = nullptr;
  // The previous version's database file as the user chose it.
  std::wstring oldDatabasePath;
  // May be absent.
  IImportProgress* progress = nullptr;
  // Imports the previous version's database named above.
  int (*importOldVersion)(CCardImportParams* block) = nullptr;
};
