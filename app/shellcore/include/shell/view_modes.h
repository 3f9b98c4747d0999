#pragma once
#include "carddb/card_record.h"

class CQXCARDDoc;

// The main frame's view modes.
enum ViewMode : int { kModeBrowse = 0, kModeEdit = 1, kModeNewCard = 2, kModeResult = 3 };

// What the card edit view holds: nothing yet, a new card, or a stored card being edited.
enum CardEditMode : int { kCardEditNone = 0, kCardEditNew = 1, kCardEditExisting = 2 };

// Where the last result came from.
enum QuerySource : int { kSourceNone = 0, kSourceSearch = 1, kSourceDuplicates = 5 };

// The edit form as the frame asks it before leaving the form.
class IEditForm {
 public:
  virtual ~IEditForm() = default;
  // Collects the card in the form; false when the form is empty.
  virtual bool GetEditedCard(CCardRecord& card) = 0;
  // Whether the form's card differs from the document's current card.
  virtual bool IsCardModified() = 0;
  virtual bool CommitCard() = 0;
  // Steps to the next (or previous) card of the list, asking first whether to save a changed
  // form.
  virtual void ShowAdjacentCard(bool /*forward*/) {}
};

// Whether the form may be left: a changed card is saved, dropped or kept by the user's answer;
// an empty form is refused unless the current card counts as changed. No form: true.
bool ConfirmLeaveEditForm(IEditForm* form);

// What the view-mode switch needs of the main window.
class IViewModeHost {
 public:
  virtual ~IViewModeHost() = default;
  virtual bool CardColumnVisible() = 0;     // column 1 of the main splitter has a width
  virtual void ShowCardColumn() = 0;        // message 0x479
  virtual void ShowBrowseLayout(bool browse) = 0;
  virtual void SetFormOnly(bool formOnly) = 0;
  virtual bool ConfirmLeaveEdit(ViewMode mode) = 0;
  virtual int QueryMode() = 0;              // profile "ModeOption" / "querymod"
  virtual void ShowFrameTitle() = 0;
};

// The main frame's view mode and its switch between browsing, editing, a new card and a
// result list.
class ViewModeSwitch {
 public:
  ViewModeSwitch(CQXCARDDoc& doc, IViewModeHost& host) : doc_(doc), host_(host) {}

  void SwitchViewMode(ViewMode mode);
  ViewMode viewMode = kModeBrowse;
  int querySource = kSourceNone;

 private:
  void Send(int kind, int folderId, const CCardRecord& card);
  CQXCARDDoc& doc_;
  IViewModeHost& host_;
};

// The width a column gets when it is to take the whole space of a window `clientWidth` wide:
// 500 times that width below `threshold` pixels, else 100000.
int WideColumnWidth(int clientWidth, int threshold);
