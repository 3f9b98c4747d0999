#pragma once
// The image browse dialog: one side of a card large, paged through the cards of the card list
// in list order with two buttons, the mouse wheel and the up and down keys; a right-click
// copies the image to the clipboard.
#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "carddb/card_record.h"
#include "imagelib/raster_image.h"
#include "imageviews/image_geometry.h"
#include "views/card_list_view.h"

class CImageButton;

// The cards the dialog pages through, in list order.
class IBrowseList {
 public:
  virtual ~IBrowseList() = default;
  virtual int ItemCount() const = 0;
  // The item index of the card, -1 when it is not listed.
  virtual int FindCard(int32_t cardId) const = 0;
  virtual int32_t CardIdAt(int index) const = 0;
};

// The card list as the dialog pages through it.
class CardListBrowse : public IBrowseList {
 public:
  explicit CardListBrowse(const CCardsExploreView& list) : list_(list) {}
  int ItemCount() const override { return static_cast<int>(list_.Rows().Size()); }
  int FindCard(int32_t cardId) const override { return list_.Rows().FindCardRow(cardId); }
  int32_t CardIdAt(int index) const override;

 private:
  const CCardsExploreView& list_;
};

class CImageBrowseDialog : public wxDialog, public IImageBrowser {
 public:
  // Window ids of the two paging buttons.
  static constexpr int kPreviousButton = 1000;
  static constexpr int kNextButton = 1001;
  // The hidden side switch and the empty information line.
  static constexpr int kSideButton = 1002;
  static constexpr int kInfoLine = 1003;

  CImageBrowseDialog(wxWindow* parent, const IBrowseList& list, const std::wstring& dataFolder,
                     const CCardRecord& card, int side);

  // IImageBrowser
  void UpdateNavigation() override;

  // Shows the neighbouring card; false at either end or when it can't be read.
  bool Page(bool next);
  // The copy command: the side's stored image, or kelva.jpg of the data folder when that is
  // missing; false when neither exists or the copy failed.
  bool CopyImage();

  const CCardRecord& Card() const { return card_; }
  int Index() const { return index_; }
  const CRasterImage& Image() const { return image_; }
  const std::wstring& FallbackPath() const { return fallbackPath_; }
  bool PreviousEnabled() const;
  bool NextEnabled() const;
  // Where the next paint puts the window (screen coordinates).
  const imageviews::IRect& WindowRect() const { return windowRect_; }

 private:
  void LoadSide();
  void SizeWindow();
  void ShowCard(const CCardRecord& card);
  bool GetAdjacentCard(CCardRecord& out, bool next);
  void EnableButtons(bool previous, bool next);
  void OnPaint(wxPaintEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);

  const IBrowseList& list_;
  std::wstring dataFolder_;
  CCardRecord card_;
  int side_;
  int index_ = 0;
  std::wstring fallbackPath_;
  CRasterImage image_;
  imageviews::IRect windowRect_;
  bool firstPaint_ = true;
  CImageButton* previous_ = nullptr;
  CImageButton* next_ = nullptr;
  wxBitmap shown_;
};
