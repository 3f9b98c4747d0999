#pragma once
// The settings sheet "系统属性设置": which list columns are shown, what the address book
// prints, and whether the cards are backed up at start-up.
#include <array>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/propdlg.h>

#include "print/card_print.h"

class wxCheckBox;
class wxListBox;
class wxSpinCtrl;
class wxTextCtrl;

// What the sheet changes outside the profile: the main window's address-book style, and the
// card list's columns.
class ISettingsHost {
 public:
  virtual ~ISettingsHost() = default;
  virtual AddressBookStyle& PrintSettings() = 0;
  // The main window's view mode (0 browse, 1 edit, 2 new card, 3 result).
  virtual int CurrentViewMode() const = 0;
  // Lets the card list rebuild its columns from the profile for the view mode.
  virtual void ResetListColumns(int viewMode) = 0;
};

// One "COLUMSHOW" entry: list column order, profile entry, check box id and text, the
// default the page uses.
struct ColumnBox {
  const wchar_t* entry;
  int boxId;
  const char* text;
  int pageDefault;
};
extern const std::array<ColumnBox, 18> kColumnBoxes;

// Page 1 "显示列设置".
class CProPageColumShow : public wxPanel {
 public:
  CProPageColumShow(wxWindow* parent, ISettingsHost& host);
  bool OnApply();
  wxCheckBox* Box(int index) const { return boxes_[static_cast<size_t>(index)]; }
  // Ticks or unticks a box as a click does.
  void Click(int index);

 private:
  ISettingsHost& host_;
  std::array<wxCheckBox*, 18> boxes_{};
  std::array<int, 18> loaded_{};
  std::array<int, 18> saved_{};
  bool applied_ = false;
};

// Page 2 "通讯薄风格打印设置".
class CProPageNewsLetter : public wxPanel {
 public:
  enum Button { kAdd = 1063, kAddAll = 1064, kRemove = 1058, kUp = 1059, kTop = 1060, kDown = 1061, kBottom = 1062 };
  CProPageNewsLetter(wxWindow* parent, ISettingsHost& host);
  // False (nothing taken) when the margins leave the address book no body.
  bool OnApply();
  void Press(Button button);
  wxListBox* AllItems() const { return all_; }
  wxListBox* PrintItems() const { return chosen_; }
  wxTextCtrl* Header() const { return header_; }
  wxSpinCtrl* Margin(int index) const { return margins_[static_cast<size_t>(index)]; }  // top, bottom, left, right
  bool Modified() const { return modified_; }

 private:
  void Move(int from, int to);
  ISettingsHost& host_;
  wxListBox* all_ = nullptr;
  wxListBox* chosen_ = nullptr;
  wxTextCtrl* header_ = nullptr;
  std::array<wxSpinCtrl*, 4> margins_{};
  wxSpinCtrl* spacing_ = nullptr;
  bool modified_ = false;
};

// Page 3 "备份设置": the automatic backup box, written at each click.
class CProPageEnvelope : public wxPanel {
 public:
  explicit CProPageEnvelope(wxWindow* parent);
  bool OnApply() { return true; }
  wxCheckBox* AutoBackup() const { return box_; }
  void Click();

 private:
  wxCheckBox* box_ = nullptr;
};

class CProperty : public wxPropertySheetDialog {
 public:
  CProperty(wxWindow* parent, ISettingsHost& host);
  CProPageColumShow* ColumnPage() const { return columns_; }
  CProPageNewsLetter* PrintPage() const { return print_; }
  CProPageEnvelope* BackupPage() const { return backup_; }
  // Shows a page as the user's tab click does; a page counts as opened once shown.
  void OpenPage(int index);
  bool Opened(int index) const { return opened_[static_cast<size_t>(index)]; }
  // OK: applies every opened page (columns, backup, print) and ends the sheet.
  void PressOk();
  // Apply: applies the opened pages and stays.
  bool PressApply();

 private:
  bool ApplyOpened();
  CProPageColumShow* columns_ = nullptr;
  CProPageNewsLetter* print_ = nullptr;
  CProPageEnvelope* backup_ = nullptr;
  std::array<bool, 3> opened_{true, false, false};
};
