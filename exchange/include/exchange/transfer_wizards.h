#pragma once
// The import and export wizards over the sheet of wizard.h. The pages gather the choices on the
// main thread; the jobs of transfer.h run on the exchange thread with a copy of them. The
// phone connection test and the SIM free-space reading run on threads of their own and reach
// the pages only through the sheet's queue, with the sheet busy meanwhile.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/transfer.h"
#include "exchange/wizard.h"

class wxCheckBox;
class wxChoice;
class wxDialog;
class wxRadioButton;
class wxTimer;

namespace exchange {

// How long the phone-model pages wait for a phone to connect (10 s; tests shorten it).
EXCHANGE_API extern int g_phoneConnectWaitMs;

// The phone-model page of both wizards: the models of mobile.ini and the connection test.
class EXCHANGE_API CPhoneModelPage : public CWizardPage {
 public:
  CPhoneModelPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
                  const std::wstring& dataFolder, std::shared_ptr<IPhoneBook>& phone,
                  int passedPage, int backPage);
  ~CPhoneModelPage() override;
  void OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;
  wxListCtrl* List() const { return list_; }

 private:
  void Finish(CPhoneConnectionTest::Outcome outcome, const std::wstring& wanted);

  std::wstring dataFolder_;
  std::shared_ptr<IPhoneBook>& phone_;
  int passedPage_, backPage_;
  std::vector<PhoneModel> models_;
  wxListCtrl* list_ = nullptr;
  wxTimer* timer_ = nullptr;
  CPhoneConnectionTest test_;
};

// The choose-mapping-field dialog: an empty entry (no column) and the file's column names.
class EXCHANGE_API CChooseMappingDialog : public wxDialog {
 public:
  CChooseMappingDialog(wxWindow* parent, const std::vector<std::wstring>& choices);
  wxChoice* Choice() const { return choice_; }
  // After OK: the chosen column (-1 none) and its text.
  int32_t Chosen() const { return chosen_; }
  const std::wstring& ChosenText() const { return chosenText_; }
  // Called once the dialog is on screen inside its modal loop (tests answer it from there).
  static std::function<void(CChooseMappingDialog&)> onShown;

 private:
  wxChoice* choice_ = nullptr;
  int32_t chosen_ = -1;
  std::wstring chosenText_;
};

class EXCHANGE_API CImportWizard : public CWizardSheet {
 public:
  CImportWizard(const std::wstring& caption, CCardImportParams& block);
  ~CImportWizard() override;

  int Source() const;
  wxRadioButton* SourceButton(int source) const { return sources_[static_cast<size_t>(source)]; }
  CPhoneModelPage* ModelPage() const { return models_; }
  wxTextCtrl* OldDatabaseEdit() const { return oldDatabase_; }
  wxChoice* FolderChoice() const { return folders_; }
  wxCheckBox* SimBox() const { return simBox_; }
  wxCheckBox* PhoneBox() const { return phoneBox_; }
  wxStaticText* CapacityText() const { return capacity_; }
  wxTextCtrl* FileEdit() const { return file_; }
  wxListCtrl* MappingList() const { return mapping_; }
  CProgressPage* Progress() const { return progress_; }
  const std::vector<MappingRow>& MappingRows() const { return rows_; }
  // The folder that receives the cards: the chosen one, or 1 when none is offered.
  int32_t TargetFolder() const;
  IPhoneBook* Phone() const { return phone_.get(); }

 private:
  void BuildPages();
  void FillMapping();
  void ChooseForRow(long row);
  void ShowCapacity();
  int SimTest();

  CCardImportParams& block_;
  std::shared_ptr<IPhoneBook> phone_;
  std::vector<wxRadioButton*> sources_;
  CPhoneModelPage* models_ = nullptr;
  wxTextCtrl* oldDatabase_ = nullptr;
  wxChoice* folders_ = nullptr;
  std::vector<int32_t> folderIds_;
  wxCheckBox* simBox_ = nullptr;
  wxCheckBox* phoneBox_ = nullptr;
  wxStaticText* capacity_ = nullptr;
  wxTextCtrl* file_ = nullptr;
  wxListCtrl* mapping_ = nullptr;
  std::wstring sourceTitle_;
  std::vector<std::wstring> sourceNames_;
  std::vector<MappingRow> rows_;
  CProgressPage* progress_ = nullptr;
};

class EXCHANGE_API CExportWizard : public CWizardSheet {
 public:
  CExportWizard(const std::wstring& caption, CCardExportParams& block);
  ~CExportWizard() override;

  wxListCtrl* FolderList() const { return folderList_; }
  int Destination() const;
  wxRadioButton* DestinationButton(int d) const { return dests_[static_cast<size_t>(d)]; }
  wxRadioButton* SimModeButton(int mode) const { return simModes_[static_cast<size_t>(mode)]; }
  CPhoneModelPage* ModelPage() const { return models_; }
  wxRadioButton* MemoryButton(int memory) const { return memories_[static_cast<size_t>(memory)]; }
  wxRadioButton* PhoneModeButton(int mode) const { return phoneModes_[static_cast<size_t>(mode)]; }
  wxStaticText* CapacityText() const { return capacity_; }
  wxCheckBox* MobileBox() const { return mobileBox_; }
  wxCheckBox* TelephoneBox() const { return telephoneBox_; }
  CProgressPage* FreeSpacePage() const { return freeSpace_; }
  wxTextCtrl* FileEdit() const { return file_; }
  wxListCtrl* FieldList() const { return fields_; }
  CProgressPage* Progress() const { return progress_; }
  IPhoneBook* Phone() const { return phone_.get(); }

 private:
  void BuildPages();
  void ShowMemory();
  void ItemClicked(bool mobileClicked);
  void StartFreeSpace();
  ExportChoices Choices() const;
  bool SimUpdate() const;
  bool PhoneUpdate() const;

  CCardExportParams& block_;
  std::shared_ptr<IPhoneBook> phone_;
  std::vector<int32_t> chosenFolders_;
  wxListCtrl* folderList_ = nullptr;
  std::vector<wxRadioButton*> dests_, simModes_, memories_, phoneModes_;
  CPhoneModelPage* models_ = nullptr;
  wxStaticText* capacity_ = nullptr;
  wxCheckBox* mobileBox_ = nullptr;
  wxCheckBox* telephoneBox_ = nullptr;
  CProgressPage* freeSpace_ = nullptr;
  wxTextCtrl* file_ = nullptr;
  wxListCtrl* fields_ = nullptr;
  CProgressPage* progress_ = nullptr;
  std::thread reader_;
};

}  // namespace exchange
