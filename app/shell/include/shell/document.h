#pragma once
#include <string>
#include <vector>

#include "carddb/card_host.h"
#include "carddb/card_record.h"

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

// What the document asks of the main window.
class IDocFrame {
 public:
  virtual ~IDocFrame() = default;
  // The main window's text becomes the frame's title.
  virtual void ShowFrameTitle() = 0;
  // TRUE: folder column hidden, edit tool bar shown; FALSE: folder column back, search bar.
  virtual void ShowEditBars(bool edit) = 0;
  virtual void SwitchViewMode(int mode) = 0;
};

// The one document: what the window shows (current card, folder and its name) and the panes.
class CQXCARDDoc {
 public:
  CQXCARDDoc() = default;

  void ApplyRequest(const CDocRequest& request);
  CDocRequest GetState() const { return state_; }
  // Replaces the current card without telling the views (the card list, before it reloads).
  void SetCurrentCard(const CCardRecord& card) { state_.card = card; }
  void ShowEditBars(bool edit);

  // Stores a new card in kelva.mdb of the frame's data folder (the application's main window
  // when `frame` is null); non-zero on success, and the card's CardID holds the new id.
  static int InsertCard(CCardRecord& card, const ICardFrame* frame);
  // Reads one card for the current folder: in the recycle bin only deleted cards are found,
  // elsewhere only live ones. Non-zero when found.
  int LoadCard(int32_t cardId, CCardRecord& card) const;

  void SetFrame(IDocFrame* frame) { frame_ = frame; }
  IDocFrame* Frame() const { return frame_; }
  void AddView(IDocView* view);
  void RemoveView(IDocView* view);

  // Pane pointers, filled by the frame and the views as they are created; not owned.
  IDocView* editForm = nullptr;
  IDocView* detailList = nullptr;
  IDocView* imageEdit = nullptr;
  IDocView* cardImage = nullptr;
  IDocView* cardList = nullptr;
  IDocView* folderPanel = nullptr;
  IDocView* browseLayout = nullptr;
  IDocView* editLayout = nullptr;
  IButtonStrip* buttonStrip = nullptr;
  IDocView* frontImage = nullptr;
  IDocView* backImage = nullptr;

 private:
  void Broadcast(int hint);
  void EnableStripButton(int id, bool enable);

  CDocRequest state_;
  IDocFrame* frame_ = nullptr;
  std::vector<IDocView*> views_;
};
