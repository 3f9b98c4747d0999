#pragma once
#include <array>
#include <string>
#include <vector>

#include "carddb/card_host.h"
#include "carddb/card_record.h"
#include "shell/view_modes.h"

// Request kinds that views hand to the document.
enum DocRequestKind : int {
  kReqNone = 0,
  kReqShowFolder = 1,
  kReqChooseFolder = 2,
  kReqCardAdded = 3,
  kReqMakeCurrent = 4,
  kReqEditCard = 5,
  kReqEditDone = 6,
  kReqNewCard = 7,
  kReqNewCardDone = 8,
  kReqSearchInFolder = 9,
  kReqSearchFullText = 10,
  kReqUncategorised = 11,
  kReqSearchByName = 12,
  kReqSearchByCompany = 13,
  kReqSearchByMobile = 14,
  kReqSearchByEmail = 15,
  kReqSearchByMessenger = 16,
  kReqSearchByHomePage = 17,
  kReqDuplicateNames = 18,
};

// Button strip buttons the document switches.
inline constexpr int kStripCaptureButton = 8026;
inline constexpr int kStripNewCardButton = 8027;
inline constexpr int kStripEditCardButton = 8028;

// The document's state and the request a view sends it.
struct CDocRequest {
  CCardRecord card;
  int folderId = 0;
  std::wstring folderName;
  std::wstring text;
  int kind = 0;
};

// A pane that follows the document: it receives every broadcast kind as its update hint.
class IDocView {
 public:
  virtual ~IDocView() = default;
  virtual void OnUpdate(int hint) = 0;
};

// The button strip as the document reaches it.
class IButtonStrip {
 public:
  virtual ~IButtonStrip() = default;
  virtual void EnableButton(int id, bool enable) = 0;
};

// The edit layout as the main view and frame reach it.
class IEditLayout {
 public:
  virtual ~IEditLayout() = default;
  // TRUE: the edit form alone takes the whole width.
  virtual void SetFormOnly(bool formOnly) = 0;
};

// The image edit pane as the main window's image commands reach it (side 1 front, 2 back).
class IImageEditCommands {
 public:
  virtual ~IImageEditCommands() = default;
  // Turns the side's stored image by the rotate action (the side's new direction).
  virtual void RotateImage(int side, int action) = 0;
  // Shows the side at scale index 0 (best fit), 1 (50 %), 2 (66 %) or 3 (100 %).
  virtual void SetDisplayScale(int side, int scaleIndex) = 0;
};

// The folder panel as the main window reaches it: its folders in their listed order.
class IFolderList {
 public:
  virtual ~IFolderList() = default;
  // The id and name of the entry at `index`; false past the end.
  virtual bool FolderEntry(size_t index, int& id, std::wstring& name) const = 0;
  // Shows the folders of the database that the panel doesn't show yet.
  virtual void AddMissingFolders() {}
};

// The card list as the main window reaches it for a card the backup changed.
class ICardRows {
 public:
  virtual ~ICardRows() = default;
  virtual void UpdateBackupMark(const CCardRecord& card) = 0;
  virtual void AppendCardItem(const CCardRecord& card) = 0;
  // The ids of the selected rows, in row order.
  virtual void GetSelectedCardIds(std::vector<uint32_t>& ids) const { ids.clear(); }
  // Marks the selected cards as not backed up, so that the next upload takes them.
  virtual bool FlagSelectedForBackup() { return false; }
};

// What the document asks of the main window.
class IDocFrame {
 public:
  virtual ~IDocFrame() = default;
  // The main window's text becomes the frame's title.
  virtual void ShowFrameTitle() = 0;
  // TRUE: folder column hidden, edit tool bar shown; FALSE: folder column back, search bar.
  virtual void ShowEditBars(bool edit) = 0;
  virtual void SwitchViewMode(ViewMode mode) = 0;
};

// The part a pane plays in the main window.
enum class PaneRole : int {
  kEditForm,
  kDetailList,
  kImageEdit,
  kCardImage,
  kCardList,
  kFolderPanel,
  kBrowseLayout,
  kEditLayout,
  kFrontImage,
  kBackImage,
  kCount,
};

// Which pane plays which part. Panes enter themselves as they are made and leave when they go;
// none is owned. The button strip and the edit layout are reached through their own
// interfaces and have slots of their own.
class CPaneRegistry {
 public:
  void Set(PaneRole role, IDocView* view) { views_[Index(role)] = view; }
  IDocView* Get(PaneRole role) const { return views_[Index(role)]; }
  // Empties every role `view` plays.
  void Forget(const IDocView* view);

  void SetButtonStrip(IButtonStrip* strip) { strip_ = strip; }
  IButtonStrip* ButtonStrip() const { return strip_; }
  // Empties the strip's slot when `strip` still holds it.
  void ForgetButtonStrip(const IButtonStrip* strip);

  void SetEditLayout(IEditLayout* layout) { editLayout_ = layout; }
  IEditLayout* EditLayout() const { return editLayout_; }
  void ForgetEditLayout(const IEditLayout* layout);

  void SetCardRows(ICardRows* rows) { cardRows_ = rows; }
  ICardRows* CardRows() const { return cardRows_; }
  void ForgetCardRows(const ICardRows* rows) {
    if (rows && cardRows_ == rows) cardRows_ = nullptr;
  }

  void SetFolderList(IFolderList* list) { folderList_ = list; }
  IFolderList* FolderList() const { return folderList_; }
  void ForgetFolderList(const IFolderList* list);

 private:
  static size_t Index(PaneRole role) { return static_cast<size_t>(role); }
  std::array<IDocView*, static_cast<size_t>(PaneRole::kCount)> views_{};
  IButtonStrip* strip_ = nullptr;
  IEditLayout* editLayout_ = nullptr;
  IFolderList* folderList_ = nullptr;
  ICardRows* cardRows_ = nullptr;
};

// The one document: what the window shows (current card, folder and its name) and the panes.
class CQXCARDDoc {
 public:
  CQXCARDDoc() = default;

  void ApplyRequest(const CDocRequest& request);
  CDocRequest GetState() const { return state_; }
  // Replaces the current card without telling the views (the card list, before it reloads).
  void SetCurrentCard(const CCardRecord& card) { state_.card = card; }
  // Replaces the current folder's id without telling the views (a capture stored while the
  // recycle bin was shown).
  void SetCurrentFolderId(int folderId) { state_.folderId = folderId; }
  void ShowEditBars(bool edit);
  // Updates every view but `except` with `hint`.
  void UpdateAllViews(const IDocView* except, int hint);
  // Moves the cards to the recycle bin within folder `folderId`, or from every folder when it
  // is 0; the card database's answer.
  static int BinCards(const std::vector<uint32_t>& cardIds, int folderId);

  // Stores a new card in kelva.mdb of the frame's data folder (the application's main window
  // when `frame` is null); non-zero on success, and the card's CardID holds the new id.
  static int InsertCard(CCardRecord& card, const ICardFrame* frame);
  // Reads one card for the current folder: in the recycle bin only deleted cards are found,
  // elsewhere only live ones. Non-zero when found.
  int LoadCard(int32_t cardId, CCardRecord& card) const;

  void SetFrame(IDocFrame* frame) { frame_ = frame; }
  IDocFrame* Frame() const { return frame_; }
  // Adds a view to the broadcast list; RemoveView also empties the pane roles it played.
  void AddView(IDocView* view);
  void RemoveView(IDocView* view);

  CPaneRegistry& Panes() { return panes_; }
  const CPaneRegistry& Panes() const { return panes_; }

  // What the card edit view holds, which decides how closing the window leaves the form.
  CardEditMode EditMode() const { return editMode_; }
  void SetEditMode(CardEditMode mode) { editMode_ = mode; }

 private:
  void Broadcast(int hint);
  void EnableStripButton(int id, bool enable);

  CDocRequest state_;
  IDocFrame* frame_ = nullptr;
  CPaneRegistry panes_;
  CardEditMode editMode_ = kCardEditNone;
  std::vector<IDocView*> views_;
};
