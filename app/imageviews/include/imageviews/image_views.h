#pragma once
// The card image edit view: the front image view stacked over the back image view, each
// showing its side of the current card with the boxes of the fields read from it. Dragging a
// box over the image and choosing a field class re-reads that region into a new field row.
#include <array>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include "imagelib/raster_image.h"
#include "imageviews/image_geometry.h"
#include "shell/document.h"
#include "views/card_edit_view.h"

class wxMenu;
class CCardFieldPanel;

// What the image views need of the main window.
class IImageViewHost {
 public:
  virtual ~IImageViewHost() = default;
  // The folder of kelva.mdb and of the Image and work folders.
  virtual std::wstring DataFolder() const = 0;
  // The display direction of side 1 (front) or 2 (back): 1 while the image is as it was stored.
  virtual int Direction(int side) const = 0;
  virtual void SetDirection(int side, int direction) = 0;
  // The enable states of the image commands (rotate, scale, previous, next).
  virtual void SetImageCommandState(int rotateFront, int rotateBack, int scaleFront, int scaleBack, int previous,
                                    int next) = 0;
  // Shows a popup and answers the chosen command id, 0 for none.
  virtual int TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos) = 0;
};

// One side's image view. The front view (side 1) shows the front image and the boxes of the
// front fields, the back view (side 2) the back's.
class CCardSideView : public wxScrolledWindow, public IDocView, public IFieldBoxes {
 public:
  CCardSideView(wxWindow* parent, CQXCARDDoc& doc, IImageViewHost& host, int side);
  ~CCardSideView() override;

  int Side() const { return side_; }
  // Takes the path and display size; with `load` loads the stored file (in memory).
  void LoadImageFile(const std::wstring& path, int displayWidth, int displayHeight, int load);
  // Moves the view to the display rectangle's size centred in the pane (coordinates of the
  // parent); scroll bars when the display size exceeds the pane.
  void SetLayout(const imageviews::IRect& display, const imageviews::IRect& pane);

  // Hint 5 (a card to edit) reads the side's stored direction and rebuilds the boxes from the
  // card's fields of this side; hint 7 (a new card) empties them.
  void OnUpdate(int hint) override;
  // IFieldBoxes
  int FindBox(int category, const CFieldEntry& entry) const override;
  void ForgetBox(int category, int index) override;

  // The mouse, in client coordinates: press, move while pressed, release (the region menu opens
  // at `screen` when a region was marked), right press (the row menu of a box).
  void ButtonDown(wxPoint client);
  void DragTo(wxPoint client);
  void ButtonUp(wxPoint client, wxPoint screen);
  void RightButtonDown(wxPoint client, wxPoint screen);

  // Re-reads the region (pixels of the stored image) as the class of region-menu command
  // `command` (33831-33843): a new field row in the edit form and a new box. False when nothing
  // was added.
  bool RecogniseMarkedRegion(int command, const imageviews::IRect& imageRect);

  const CRasterImage& Image() const { return image_; }
  const std::vector<imageviews::FieldBox>& Boxes(int category) const;
  const std::vector<imageviews::FieldBox>& DisplayBoxes(int category) const;
  int DisplayWidth() const { return W_; }
  int DisplayHeight() const { return H_; }
  const imageviews::IRect& Placement() const { return placement_; }
  const imageviews::IRect& Band() const { return band_; }
  bool Dragging() const { return dragging_; }
  bool ScrollBarsShown() const { return scrollBars_; }
  // Whether the boxes are drawn: the side is shown as stored and an image is there.
  bool BoxesShown() const;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void RebuildDisplayBoxes();
  void RestoreRowFocus();
  // The field panel's row of a display box: category, side and rectangle match; null for none.
  CCardFieldRow* RowOfBox(int category, const imageviews::FieldBox& box) const;
  CCardFieldPanel* FieldPanel() const;
  void FocusRow(CCardFieldRow* row);
  imageviews::IPoint Unscrolled(wxPoint client) const;

  CQXCARDDoc& doc_;
  IImageViewHost& host_;
  int side_;
  CRasterImage image_;
  std::wstring path_;
  int W_ = 0, H_ = 0;
  std::array<std::vector<imageviews::FieldBox>, imageviews::kBoxCategories> boxes_;
  std::array<std::vector<imageviews::FieldBox>, imageviews::kBoxCategories> displayBoxes_;
  imageviews::IRect placement_, display_, pane_;
  bool scrollBars_ = false;
  bool dragging_ = false;
  imageviews::IPoint dragStart_, dragPoint_;
  imageviews::IRect band_;
  int focusedEdit_ = -1;
  int focusedRow_ = -1;
  // The image at its display size, drawn once per size or load.
  wxBitmap shown_;
  bool shownValid_ = false;
};

class CFirstImageView : public CCardSideView {
 public:
  CFirstImageView(wxWindow* parent, CQXCARDDoc& doc, IImageViewHost& host)
      : CCardSideView(parent, doc, host, imageviews::kFrontSide) {}
};

class CSecondImageView : public CCardSideView {
 public:
  CSecondImageView(wxWindow* parent, CQXCARDDoc& doc, IImageViewHost& host)
      : CCardSideView(parent, doc, host, imageviews::kBackSide) {}
};

// The image side of the edit layout: the front view over the back view, their display sizes,
// turning a stored image and the image commands' states.
class CImageEditView : public wxPanel, public IDocView, public IImageEditCommands {
 public:
  CImageEditView(wxWindow* parent, CQXCARDDoc& doc, IImageViewHost& host);
  ~CImageEditView() override;

  // Hints 5 and 7: the card's images are loaded, scales reset to best fit, commands enabled by
  // the images there, and the views laid out again.
  void OnUpdate(int hint) override;
  // IImageEditCommands
  void RotateImage(int side, int action) override;
  void SetDisplayScale(int side, int scaleIndex) override;
  // Reports the command states after an action (see imageviews::UpdateImageCommands).
  void UpdateImageCommands(int kind, int flag);
  // Lays out the two views for a client area of cx x cy.
  void LayoutViews(int cx, int cy);
  void LayoutViews();

  CFirstImageView* FrontView() const { return front_; }
  CSecondImageView* BackView() const { return back_; }
  const CRasterImage& FrontImage() const { return frontImage_; }
  const CRasterImage& BackImage() const { return backImage_; }
  int Scale(int side) const { return side == imageviews::kFrontSide ? frontScale_ : backScale_; }

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  CRasterImage& ImageOf(int side) { return side == imageviews::kFrontSide ? frontImage_ : backImage_; }
  imageviews::IRect DisplayRect(int side, const imageviews::FitRects& fit) const;

  CQXCARDDoc& doc_;
  IImageViewHost& host_;
  CFirstImageView* front_ = nullptr;
  CSecondImageView* back_ = nullptr;
  CRasterImage frontImage_, backImage_;
  int frontReload_ = 0, backReload_ = 0;
  int frontScale_ = 0, backScale_ = 0;
  int previousEnabled_ = 0, nextEnabled_ = 0;
  wxSize client_;
};

// The same view under the name of its thin subclass: it adds nothing.
class CCardImageEditView : public CImageEditView {
 public:
  using CImageEditView::CImageEditView;
};
