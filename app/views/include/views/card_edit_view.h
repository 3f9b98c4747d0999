#pragma once
// The edit layout: the card edit form (a scrolling panel of field rows) beside the image edit
// pane.
#include <functional>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include "shell/document.h"
#include "views/card_commit.h"
#include "views/field_rows.h"

class CImageButton;
class CCardFieldPanel;
class CCardsExploreView;
class wxMenu;
class wxSplitterWindow;

// Menu commands of the row menu.
inline constexpr int kCmdRowAddFirst = 32851;     // + category 0-12
inline constexpr int kCmdRowDelete = 32776;
inline constexpr int kCmdRowMakeFirst = 32777;
inline constexpr int kCmdRowChangeFirst = 32779;  // + category 0-12
inline constexpr int kCmdRowResort = 32792;

// The field boxes an image view draws over one side of the card, as the form's rows reach
// them: the front image view takes the role PaneRole::kFrontImage, the back one kBackImage.
class IFieldBoxes {
 public:
  virtual ~IFieldBoxes() = default;
  // The index of the last box of `category` whose rectangle is the entry's box; -1 for none.
  virtual int FindBox(int category, const CFieldEntry& entry) const = 0;
  // Removes box `index` of `category`; an index outside the list changes nothing.
  virtual void ForgetBox(int category, int index) = 0;
};

// What the edit form needs of the main window.
class ICardEditHost {
 public:
  virtual ~ICardEditHost() = default;
  virtual int FrontDirection() const { return 1; }
  virtual int BackDirection() const { return 1; }
  // Card-list rows the form lets go (rows whose card left the shown folder).
  virtual std::vector<uint32_t>& RowsToDrop() = 0;
  // Shows a popup and answers the chosen command, 0 for none.
  virtual int TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos) = 0;
};

// The value box of a row: multi-line, at most 250 characters however they come; the clipboard
// keys, undo, Tab and Enter are handled here before the main window's accelerators see them.
class CSkinnedEdit : public wxTextCtrl {
 public:
  CSkinnedEdit(wxWindow* parent, wxWindowID id, const wxString& text);
  // The background of the box that has the focus.
  static wxColour FocusBackground();
  // Replaces the text (cut to the limit) without a change event.
  void SetText(const wxString& text);
  // Pastes what fits of the clipboard's text.
  void PasteLimited();
  std::function<void()> onTab;
  std::function<void()> onEnter;
  std::function<void(bool)> onFocus;

 private:
  void OnCharHook(wxKeyEvent& event);
  void OnText(wxCommandEvent& event);
  void OnChar(wxKeyEvent& event);
  wxString accepted_;
};

// One line of the form: the category's label button and the value box.
class CCardFieldRow : public wxPanel {
 public:
  CCardFieldRow(CCardFieldPanel& panel, size_t index, const FieldRowData& data);
  // Shows another row of the model: the panel keeps its row windows and reuses them.
  void Reset(size_t index, const FieldRowData& data);
  // The value box's text.
  std::wstring GetText() const;
  CImageButton* LabelButton() const { return label_; }
  CSkinnedEdit* Edit() const { return edit_; }
  size_t Index() const { return index_; }
  void SetIndex(size_t index) { index_ = index; }
  // Opens the row menu at `screenPos` and carries out the chosen command.
  void ShowRowMenu(const wxPoint& screenPos);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void PlaceChildren();
  CCardFieldPanel& panel_;
  size_t index_;
  int category_;
  CImageButton* label_ = nullptr;
  CSkinnedEdit* edit_ = nullptr;
};

// The scrolling panel of field rows.
class CCardFieldPanel : public wxScrolledWindow {
 public:
  CCardFieldPanel(wxWindow* parent, CQXCARDDoc& doc, ICardEditHost& host);

  void LoadCard(CCardRecord& card);
  void ClearRows();
  // The rows' texts read back into the model first.
  int PanelToCard(CCardRecord& card);
  const FieldRowModel& Model() const { return model_; }
  size_t RowCount() const { return model_.rows.size(); }
  CCardFieldRow* Row(size_t i) const { return i < model_.rows.size() ? windows_[i] : nullptr; }
  void FocusRow(int i);
  // The date row shows `text` (the date as a saved card keeps it).
  void ShowDate(const std::wstring& text);
  int GetFocusedRow() const { return focused_; }
  CardEditMode Mode() const { return doc_.EditMode(); }
  ICardEditHost& Host() { return host_; }
  // The category icons the rows show, drawn once.
  const std::vector<wxBitmap>& Icons() const { return icons_; }

  // The row operations; the row that asked may be among those destroyed: its window goes only
  // after the handler that asked has returned.
  void RemoveRow(size_t i);
  void MakeFirst(size_t i);
  void Resort();
  void ChangeCategory(size_t i, int category);
  void AddValue(size_t from, int category);
  // A field re-read from a card image becomes a row (see FieldRowModel::InsertField), which
  // takes the focus and is scrolled into sight.
  void InsertFieldRow(int category, const CFieldEntry& entry);
  // Removes row i together with the box it has in its side's image view.
  void RemoveRowAndBox(size_t i);
  // Tab, Enter, Down (+1) and Up (-1) from row `from`.
  void MoveFocus(size_t from, int step);
  void RowFocused(size_t i, bool focused);

 private:
  void SyncTexts();
  // Shows the model's rows in the row windows, making more when needed; the windows left over
  // are hidden and kept, so a row that asked for the change outlives its handler.
  void Rebuild(int focusRow);
  void OnSize(wxSizeEvent& event);
  void FollowClientWidth();
  void OnBackgroundMenu(wxMouseEvent& event);
  void ScrollForm(FormScroll request, int thumb = 0);

  CQXCARDDoc& doc_;
  ICardEditHost& host_;
  FieldRowModel model_;
  std::vector<CCardFieldRow*> windows_;  // at least as many as rows; the rest hidden
  std::vector<wxBitmap> icons_;
  int focused_ = -1;
};

// The edit form: the field panel and the card-level operations of editing.
class CCardDetailEditView : public wxPanel, public IDocView, public IEditForm {
 public:
  CCardDetailEditView(wxWindow* parent, CQXCARDDoc& doc, ICardEditHost& host,
                      ICardStore& store = ProgramCardStore());
  ~CCardDetailEditView() override;

  void OnUpdate(int hint) override;
  bool GetEditedCard(CCardRecord& card) override;
  bool IsCardModified() override;
  bool CommitCard() override;
  void ShowAdjacentCard(bool forward) override;
  // The card of the next or previous list row, read from the database; false at either end.
  bool LoadAdjacentCard(CCardRecord& out, bool forward);
  void UpdateListRow(const CCardRecord& card);
  CCardFieldPanel* Panel() const { return panel_; }
  int Committed() const { return committed_; }

 private:
  bool IsModified(const CCardRecord& card);
  CCardsExploreView* CardList() const;
  CQXCARDDoc& doc_;
  ICardEditHost& host_;
  ICardStore& store_;
  CCardFieldPanel* panel_;
  int committed_ = 0;
};

// The edit layout: the form beside the image edit pane, which `makeImagePane` makes.
class CCardEditRightView : public wxPanel, public IEditLayout {
 public:
  CCardEditRightView(wxWindow* parent, CQXCARDDoc& doc, std::unique_ptr<ICardEditHost> host,
                     const std::function<wxWindow*(wxWindow*)>& makeImagePane);
  ~CCardEditRightView() override;
  void SetFormOnly(bool formOnly) override;
  CCardDetailEditView* Form() const { return form_; }

 private:
  CQXCARDDoc& doc_;
  std::unique_ptr<ICardEditHost> host_;
  wxSplitterWindow* splitter_;
  CCardDetailEditView* form_;
  wxWindow* image_;
  bool formOnly_ = false;
};
