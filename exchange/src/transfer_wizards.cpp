/*
 * Builds the import and export wizards and steers the user through their pages. BuildPages adds
 * the pages in a fixed order, and the page hooks return the index to go to, kStay to refuse the
 * move or kDefaultMove for the neighbour, so the indexes must follow the order of the AddPage
 * calls. Entries stay in the controls until the progress page collects them and starts the job.
 * The wizard and its phone-model page share one phone pointer, which the page replaces after a
 * timeout.
 */
#include "exchange/transfer_wizards.h"

#include <fcntl.h>
#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <system_error>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "exchange/mobilex.h"
#include "plat/reporter.h"
#include "plat/textconv.h"

namespace exchange {

// In milliseconds. The text on the phone-model page promises 10 seconds, so the two should change
// together.
int g_phoneConnectWaitMs = 10000;

namespace {

wxString W(const std::wstring& s) { return wxString(s.c_str()); }
std::wstring S(const wxString& s) { return s.ToStdWstring(); }

void Error(const std::wstring& text) {
  plat::ShowMessage(text, Text(54043, L"错误"), plat::kOk | plat::kIconError);
}

bool Exists(const std::wstring& path) {
  // With an error code the check does not throw on a file system error; a path that cannot be
  // examined counts as missing.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(plat::WideToUtf8(path)), ec);
}

// Whether the file can be read: opened and its first byte read (a folder or a locked file fails).
bool Readable(const std::wstring& path) {
  const int fd = ::open(plat::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte;
  // An empty file reads 0 bytes and passes; a folder opens but fails on the read with -1.
  const bool ok = ::read(fd, &byte, 1) >= 0;
  ::close(fd);
  return ok;
}

// This caption marks the page from which Next starts the job. Pages that set it put NextText back
// when the user leaves backwards.
std::wstring StartText() { return Text(16487, L"开始(&S)"); }
std::wstring NextText() { return Text(16488, L"下一步(&N)"); }

// A page whose hooks the wizard sets.
class CHookPage : public CWizardPage {
 public:
  CHookPage(CWizardSheet& sheet, unsigned titleId, const wchar_t* title, unsigned subtitleId,
            const wchar_t* subtitle)
      : CWizardPage(sheet, Text(titleId, title), Text(subtitleId, subtitle)) {
    SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  void OnSetActive() override {
    if (active) active();
  }
  // A page without a hook moves to its neighbour.
  int OnWizardNext() override { return next ? next() : kDefaultMove; }
  int OnWizardBack() override { return back ? back() : kDefaultMove; }
  void AddLabel(const wchar_t* text) {
    GetSizer()->Add(new wxStaticText(this, wxID_ANY, W(text)), 0, wxALL, 6);
  }
  // Set by BuildPages with lambdas that capture the wizard, so a page must not outlive its wizard.
  std::function<void()> active;
  std::function<int()> next, back;
};

// The same hooks as CHookPage on a page that also serves as the job window or progress display.
class CHookProgressPage : public CProgressPage {
 public:
  CHookProgressPage(CWizardSheet& sheet, unsigned titleId, const wchar_t* title,
                    unsigned subtitleId, const wchar_t* subtitle, const wchar_t* label)
      : CProgressPage(sheet, Text(titleId, title), Text(subtitleId, subtitle), label) {}
  void OnSetActive() override {
    if (active) active();
  }
  int OnWizardNext() override { return next ? next() : kDefaultMove; }
  int OnWizardBack() override { return back ? back() : kDefaultMove; }
  std::function<void()> active;
  std::function<int()> next, back;
};

// The buttons get consecutive ids from firstId on, and the first one opens a new group, so two
// calls on one page make two independent choices.
std::vector<wxRadioButton*> Radios(wxWindow* parent, wxSizer* sizer, int firstId,
                                   std::initializer_list<const wchar_t*> labels) {
  std::vector<wxRadioButton*> buttons;
  int id = firstId;
  for (const wchar_t* label : labels) {
    auto* b = new wxRadioButton(parent, id++, W(label), wxDefaultPosition, wxDefaultSize,
                                buttons.empty() ? wxRB_GROUP : 0);
    sizer->Add(b, 0, wxALL, 4);
    buttons.push_back(b);
  }
  // One button is set from the start. The label list must not be empty, as front() needs an
  // element.
  buttons.front()->SetValue(true);
  return buttons;
}

// The position is compared with enumerators such as kFromPhone, so the labels must be listed in
// the order of those values. Returns -1 if no button is set.
int Checked(const std::vector<wxRadioButton*>& buttons) {
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->GetValue()) return static_cast<int>(i);
  return -1;
}

// A name box with a "..." button that opens a file dialog in <dataFolder>/work.
wxTextCtrl* FileRow(wxWindow* page, int editId, const std::wstring& dataFolder, bool save) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* edit = new wxTextCtrl(page, editId);
  auto* browse = new wxButton(page, 1161, wxT("..."), wxDefaultPosition, wxSize(36, -1));
  row->Add(edit, 1, wxRIGHT, 4);
  row->Add(browse, 0);
  page->GetSizer()->Add(row, 0, wxEXPAND | wxALL, 6);
  browse->Bind(wxEVT_BUTTON, [page, edit, dataFolder, save](wxCommandEvent&) {
    // The working directory is saved and put back, so that browsing cannot change how relative
    // paths resolve later.
    const wxString current = wxGetCwd();
    wxFileDialog dialog(page, wxEmptyString, W(dataFolder + L"/work"), wxEmptyString,
                        wxT("Excel Files (*.csv)|*.csv|All Files (*.*)|*.*"),
                        save ? wxFD_SAVE : wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK) edit->SetValue(dialog.GetPath());
    wxSetWorkingDirectory(current);
  });
  return edit;
}

void ShowSimError(int32_t code) {
  plat::ShowMessage(SimErrorText(code), Text(16496, L"注意"), plat::kOk | plat::kIconError);
}

// Serves as a gate: if the suite is missing, the user is told here and the caller only has to stay
// on the page.
bool SuiteFound() {
  std::wstring suite;
  if (CMobileXStore::FindSuite(suite)) return true;
  plat::ShowMessage(Text(16506, L"没有找到商务通联机软件，请安装并创建用户后重试!"),
                    Text(16496, L"注意"), plat::kOk | plat::kIconInformation);
  return false;
}

wxListCtrl* CheckList(wxWindow* page, int id, const std::wstring& header) {
  auto* list = new wxListCtrl(page, id, wxDefaultPosition, wxSize(-1, 170),
                              wxLC_REPORT | wxLC_SINGLE_SEL);
  list->EnableCheckBoxes(true);
  list->InsertColumn(0, W(header), wxLIST_FORMAT_LEFT, 380);
  page->GetSizer()->Add(list, 1, wxEXPAND | wxALL, 4);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* all = new wxButton(page, 1162, wxString::FromUTF8("全选"));
  auto* none = new wxButton(page, 1163, wxString::FromUTF8("清除"));
  buttons->Add(all, 0, wxRIGHT, 6);
  buttons->Add(none, 0);
  page->GetSizer()->Add(buttons, 0, wxALL, 4);
  auto checkAll = [list](bool check) {
    // The rows are counted at the click, so the buttons also work on lists filled after this
    // function returns.
    for (long i = 0; i < list->GetItemCount(); ++i) list->CheckItem(i, check);
  };
  all->Bind(wxEVT_BUTTON, [checkAll](wxCommandEvent&) { checkAll(true); });
  none->Bind(wxEVT_BUTTON, [checkAll](wxCommandEvent&) { checkAll(false); });
  return list;
}

// Returns the item data, not the row numbers, so a row must have been given its id with
// SetItemData when it was inserted.
std::vector<int32_t> CheckedData(wxListCtrl* list) {
  std::vector<int32_t> data;
  for (long i = 0; i < list->GetItemCount(); ++i)
    if (list->IsItemChecked(i)) data.push_back(static_cast<int32_t>(list->GetItemData(i)));
  return data;
}

}  // namespace

// ---- Phone-model page ----------------------------------------------------------------------------

CPhoneModelPage::CPhoneModelPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
                                 const std::wstring& dataFolder,
                                 std::shared_ptr<IPhoneBook>& phone, int passedPage, int backPage)
    : CWizardPage(sheet, std::move(title), std::move(subtitle)),
      dataFolder_(dataFolder),
      phone_(phone),
      passedPage_(passedPage),
      backPage_(backPage),
      test_([](std::function<void()> call) {
        // CallAfter is how the connection thread gets its answer to the main thread, where Finish
        // may touch windows. With no application object the call is dropped.
        if (wxTheApp) wxTheApp->CallAfter(std::move(call));
      }) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListCtrl(this, 1144, wxDefaultPosition, wxSize(-1, 170),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->InsertColumn(0, W(Text(16900, L"")), wxLIST_FORMAT_LEFT, 380);
  models_ = ReadPhoneModels(dataFolder_);
  // Rows are inserted in the order of models_, so a row number is also an index into it.
  for (const PhoneModel& m : models_) list_->InsertItem(list_->GetItemCount(), W(m.shown));
  sizer->Add(list_, 1, wxEXPAND | wxALL, 4);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              wxString::FromUTF8("连接手机可能需要花费您 10 秒钟的时间，请耐心等待。")),
             0, wxALL, 6);
  SetSizer(sizer);
  timer_ = new wxTimer();
  // The test has no clock of its own; this timer is what ends a wait that takes too long.
  timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { test_.TimeOut(); });
}

CPhoneModelPage::~CPhoneModelPage() {
  // Stopped before it is deleted, as its handler uses test_.
  timer_->Stop();
  delete timer_;
  // A test still running will no longer reach Finish, so the busy cursor begun in OnWizardNext is
  // ended here.
  if (test_.Running()) wxEndBusyCursor();
}

void CPhoneModelPage::OnSetActive() { sheet_.SetWizardButtons(kBack | kNext); }

int CPhoneModelPage::OnWizardBack() { return backPage_; }

int CPhoneModelPage::OnWizardNext() {
  const long row = list_->GetSelectedItemCount() == 1
                       ? list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)
                       : -1;
  // A model with a blank id is refused like no selection, because there would be nothing to
  // compare the phone's answer with.
  if (row < 0 || models_[static_cast<size_t>(row)].id.empty()) {
    Error(Text(16500, L"请选择一种手机!") + L"!");
    return kStay;
  }
  const std::wstring wanted = models_[static_cast<size_t>(row)].id;
  // Finish undoes the busy state and the cursor, so the two calls here must stay paired with those
  // there.
  sheet_.SetBusy(true);
  wxBeginBusyCursor();
  test_.Start(phone_, std::chrono::milliseconds(g_phoneConnectWaitMs),
              [this, wanted](CPhoneConnectionTest::Outcome outcome) { Finish(outcome, wanted); });
  // If the thread could not start, Finish has already run; the timer then finds no running test
  // and TimeOut does nothing.
  timer_->StartOnce(g_phoneConnectWaitMs);
  // The page stays for now; Finish moves on once the phone has answered.
  return kStay;
}

// Called once for a started test, whatever its outcome. The cleanup comes first, so that the
// message boxes and the page change happen with the wizard usable again.
void CPhoneModelPage::Finish(CPhoneConnectionTest::Outcome outcome, const std::wstring& wanted) {
  timer_->Stop();
  wxEndBusyCursor();
  sheet_.SetBusy(false);
  const std::wstring failed = Text(16501, L"连接手机失败!") + L"!";
  if (outcome == CPhoneConnectionTest::kTimedOut) {
    // The phone may still be connecting on its thread: it is left to it, and a fresh one
    // takes its place.
    phone_ = MakePhoneBook(dataFolder_);
    Error(failed);
    return;
  }
  if (outcome == CPhoneConnectionTest::kNotConnected) {
    Error(failed);
    return;
  }
  // A connection alone is not enough: the phone must also name its model. After an empty or
  // different answer the session remains open, and the next Start closes it before connecting.
  const std::wstring answer = phone_->QueryModel();
  if (answer.empty()) {
    Error(failed);
    return;
  }
  auto lower = [](std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
  };
  // Compares with the id from mobile.ini, not with the name shown in the list, and ignores case.
  if (lower(answer) != lower(wanted)) {
    Error(Text(16502, L"连接手机失败!当前手机为") + answer);
    return;
  }
  // A negative passedPage_ means the page after this one.
  sheet_.SetActivePage(passedPage_ < 0 ? sheet_.ActiveIndex() + 1 : passedPage_);
}

// ---- Choose-mapping-field dialog -----------------------------------------------------------------

std::function<void(CChooseMappingDialog&)> CChooseMappingDialog::onShown;

CChooseMappingDialog::CChooseMappingDialog(wxWindow* parent,
                                           const std::vector<std::wstring>& choices)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("选择映射域")) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("请选择用于导入的名片信息域")), 0,
             wxALL, 8);
  choice_ = new wxChoice(this, 1031);
  // The blank first entry lets the user take a column away from a field.
  choice_->Append(wxEmptyString);
  for (const std::wstring& c : choices) choice_->Append(W(c));
  choice_->SetSelection(0);
  sizer->Add(choice_, 0, wxEXPAND | wxALL, 8);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    // Cancel and other buttons go on to the dialog's normal handling.
    if (event.GetId() != wxID_OK) {
      event.Skip();
      return;
    }
    const int sel = choice_->GetSelection();
    if (sel == wxNOT_FOUND) return;
    // The blank entry shifts the list by one: entry 0 gives -1, no column, and entry 3 gives
    // column 2.
    chosen_ = sel - 1;
    chosenText_ = S(choice_->GetString(static_cast<unsigned>(sel)));
    EndModal(wxID_OK);
  });
  // Deferred through the event queue, so onShown runs when the dialog handles events and may
  // operate its controls.
  CallAfter([this] {
    if (onShown) onShown(*this);
  });
}

// ---- Import wizard -------------------------------------------------------------------------------

CImportWizard::CImportWizard(const std::wstring& caption, CCardImportParams& block)
    : CWizardSheet(caption), block_(block), phone_(MakePhoneBook(block.dataFolder)) {
  // The block refers back to the wizard for as long as it lives; the destructor clears the
  // pointer.
  block_.wizard = this;
  BuildPages();
  Fit();
  SetActivePage(0);
  Centre();
}

CImportWizard::~CImportWizard() { block_.wizard = nullptr; }

int CImportWizard::Source() const { return Checked(sources_); }

// folderIds_ runs parallel to the entries of folders_. With no selection, as with an empty folder
// list, the default folder is used.
int32_t CImportWizard::TargetFolder() const {
  const int sel = folders_->GetSelection();
  return sel == wxNOT_FOUND ? kFolderDefault : folderIds_[static_cast<size_t>(sel)];
}

// Connects merely to see whether the card can be reached and lets go at once, so that RunImportJob
// can connect for itself. Returns the folder page, 3, or kStay after showing the error.
int CImportWizard::SimTest() {
  auto sim = MakeSimPhoneBook();
  const int32_t code = sim->Connect();
  if (code == 0) {
    sim->Disconnect();
    return 3;
  }
  ShowSimError(code);
  return kStay;
}

void CImportWizard::ShowCapacity() {
  const bool phone = phoneBox_->GetValue(), sim = simBox_->GetValue();
  if (!phone && !sim) {
    capacity_->SetLabel(wxEmptyString);
    return;
  }
  // The total comes first and the used entries second; a translated text must keep both %d in this
  // order. The sums cover the ticked memories.
  capacity_->SetLabel(W(plat::FormatW(Text(16503, L"总容量：%d条，已使用%d条").c_str(),
                                      phone_->TotalSum(phone, sim), phone_->UsedSum(phone, sim))));
}

// Runs whenever the mapping page is shown and matches the columns afresh, so choices made by hand
// are lost when the user goes back and returns.
void CImportWizard::FillMapping() {
  mapping_->ClearAll();
  // Two equal columns with a little room to spare: a client width of 400 gives 190 each, and a
  // narrow list still gets 60.
  const int width = std::max(60, mapping_->GetClientSize().GetWidth() / 2 - 10);
  mapping_->InsertColumn(0, W(Text(16489, L"Pallwick 域")), wxLIST_FORMAT_CENTRE, width);
  mapping_->InsertColumn(1, W(sourceTitle_), wxLIST_FORMAT_CENTRE, width);
  rows_ = MatchColumns(sourceNames_);
  for (size_t k = 0; k < rows_.size(); ++k) {
    const long row = mapping_->InsertItem(static_cast<long>(k), W(rows_[k].label));
    mapping_->SetItem(row, 1, W(rows_[k].shown));
    mapping_->SetItemData(row, rows_[k].column);
  }
}

void CImportWizard::ChooseForRow(long row) {
  // Without source columns there is nothing to choose from, so the dialog is not opened.
  if (row < 0 || row >= static_cast<long>(rows_.size()) || sourceNames_.empty()) return;
  CChooseMappingDialog dialog(this, sourceNames_);
  if (dialog.ShowModal() != wxID_OK) return;
  ChooseColumn(rows_, static_cast<size_t>(row), dialog.Chosen(), dialog.ChosenText());
  // All rows are drawn again, because ChooseColumn may have cleared the row that held the column
  // before.
  for (size_t k = 0; k < rows_.size(); ++k) {
    mapping_->SetItem(static_cast<long>(k), 1, W(rows_[k].shown));
    mapping_->SetItemData(static_cast<long>(k), rows_[k].column);
  }
}

void CImportWizard::BuildPages() {
  const std::wstring data = block_.dataFolder;

  // 0 origin
  auto* origin = new CHookPage(*this, 53015, L"名片来源", 53016, L"请选择名片导入来源：");
  // The labels stand in the order of the kFrom values, since Source() is the position of the set
  // button.
  sources_ = Radios(origin, origin->GetSizer(), 1131,
                    {L"Microsoft OutLook", L"OutLook Express", L"Excel 文件", L"手机",
                     L"商务通", L"Pallwick 1.0 数据库", L"Sim 卡"});
  origin->active = [this] { SetWizardButtons(kNext); };
  // The paths part here: a phone goes on to the model page, an old database to page 2, and the
  // others to the folder page. The suite and the SIM card are checked first, so that a missing one
  // is reported before anything else is asked.
  origin->next = [this] {
    switch (Source()) {
      case kFromMailContacts:
      case kFromAddressBook:
      case kFromTextFile: return 3;
      case kFromPhone: return kDefaultMove;
      case kFromPdaSuite: return SuiteFound() ? 3 : kStay;
      case kFromOldVersion: return 2;
      case kFromSim: return SimTest();
      default: return kDefaultMove;
    }
  };
  AddPage(origin);

  // 1 phone model
  models_ = new CPhoneModelPage(*this, Text(53011, L"手机类型"), Text(53012, L"选择要导入的手机类型"),
                                data, phone_, 3, kDefaultMove);
  AddPage(models_);

  // 2 old version
  auto* old = new CHookPage(*this, 53001, L"选择 kelva 1.0 数据库", 53002,
                            L"选择 kelva 1.0 的数据文件");
  old->AddLabel(L"请指定要导入的 Pallwick 1.0 数据文件名称：");
  {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    oldDatabase_ = new wxTextCtrl(old, 1103);
    auto* browse = new wxButton(old, 1161, wxT("..."), wxDefaultPosition, wxSize(36, -1));
    row->Add(oldDatabase_, 1, wxRIGHT, 4);
    row->Add(browse, 0);
    old->GetSizer()->Add(row, 0, wxEXPAND | wxALL, 6);
    browse->Bind(wxEVT_BUTTON, [this, old, data](wxCommandEvent&) {
      const wxString current = wxGetCwd();
      const std::wstring filter = Text(16508, L"pallwick 1.0 数据库文件") +
                                  L" (*.mdb,*.vdb)|*.mdb;*.vdb";
      wxFileDialog dialog(old, wxEmptyString, W(data + L"/work"), wxEmptyString, W(filter),
                          wxFD_OPEN);
      if (dialog.ShowModal() == wxID_OK) oldDatabase_->SetValue(dialog.GetPath());
      wxSetWorkingDirectory(current);
    });
  }
  old->active = [this] { SetWizardButtons(kBack | kNext); };
  old->next = [this] {
    if (Source() != kFromOldVersion) return kDefaultMove;
    // The old database goes straight to the progress page; the folder page is not shown for it.
    return oldDatabase_->GetValue().empty() ? kStay : 7;
  };
  old->back = [] { return 0; };
  AddPage(old);

  // 3 folder
  auto* folder = new CHookPage(*this, 53003, L"选择导入分类", 53004, L"请选择名片要导入的分类：");
  folder->AddLabel(L"选择要导入的分类：");
  folders_ = new wxChoice(folder, 1121);
  const std::wstring bin = Text(54024, L"回收站");
  for (const FolderItem& f : block_.folders) {
    // The recycle bin is recognised by its displayed name and left out. List positions therefore
    // differ from those in block_.folders, which is why the ids are kept separately.
    if (bin == f.OptionName) continue;
    folders_->Append(W(f.OptionName));
    folderIds_.push_back(f.OptionID);
  }
  if (!folderIds_.empty()) folders_->SetSelection(0);
  folder->GetSizer()->Add(folders_, 0, wxEXPAND | wxALL, 6);
  folder->active = [this] { SetWizardButtons(kBack | kNext); };
  // Sources that need no more answers go to the progress page. A text file goes to page 5 and
  // names the mapping list's second column on the way; a phone takes the default move to the
  // memory page.
  folder->next = [this] {
    switch (Source()) {
      case kFromMailContacts:
      case kFromAddressBook:
      case kFromPdaSuite:
      case kFromSim: return 7;
      case kFromTextFile: sourceTitle_ = Text(54025, L"Excel 域"); return 5;
      default: return kDefaultMove;
    }
  };
  // Must mirror the forward paths: a phone returns to the model page, the other sources that
  // skipped pages 1 and 2 return to the start.
  folder->back = [this] {
    switch (Source()) {
      case kFromPhone: return 1;
      case kFromOldVersion: return kDefaultMove;
      default: return 0;
    }
  };
  AddPage(folder);

  // 4 memory
  auto* memory = new CHookPage(*this, 53013, L"选择手机存储器", 53014,
                               L"选择要导入名片所在的存储器：");
  simBox_ = new wxCheckBox(memory, 1112, wxString::FromUTF8("Sim 卡"));
  phoneBox_ = new wxCheckBox(memory, 1111, wxString::FromUTF8("手机"));
  capacity_ = new wxStaticText(memory, 1171, wxEmptyString);
  for (wxWindow* w : std::initializer_list<wxWindow*>{simBox_, phoneBox_, capacity_})
    memory->GetSizer()->Add(w, 0, wxALL, 6);
  simBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowCapacity(); });
  phoneBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowCapacity(); });
  memory->active = [this] { SetWizardButtons(kBack | kNext); };
  memory->next = [this] {
    if (Source() != kFromPhone) return kDefaultMove;
    // With neither memory ticked there is nothing to read, so the page stays.
    return simBox_->GetValue() || phoneBox_->GetValue() ? 7 : kStay;
  };
  memory->back = [this] {
    // Going back closes the session that the model page opened.
    if (Source() == kFromPhone) phone_->Disconnect();
    return kDefaultMove;
  };
  AddPage(memory);

  // 5 text file
  auto* csv = new CHookPage(*this, 53005, L"选择 Excel 文件", 53006, L"选择要导入的 Excel 文件：");
  csv->AddLabel(L"请指定要导入的 Excel 文件名称：");
  file_ = FileRow(csv, 1101, data, false);
  csv->active = [this] { SetWizardButtons(kBack | kNext); };
  // The name is completed, then checked for existence and for being readable. Nothing is stored
  // until the checks pass.
  csv->next = [this, data] {
    const std::wstring name = CompleteTextFileName(S(file_->GetValue()), data);
    if (name.empty()) return kStay;
    if (!Exists(name)) {
      Error(Text(16486, L"该文件不存在，请重新选取") + L"!");
      return kStay;
    }
    if (!Readable(name)) {
      Error(Text(16485, L"当前文件被打开,请关闭后重试!") + L"!");
      return kStay;
    }
    // The completed path is written back because the progress page reads the name from this box; a
    // bare "cards" would not be found by the import.
    file_->SetValue(W(name));
    // Cleared first so that no names from a file chosen earlier remain in the mapping.
    sourceNames_.clear();
    CContactTextFile::ReadHeader(name, sourceNames_);
    return kDefaultMove;
  };
  csv->back = [this] { return Source() == kFromTextFile ? 3 : kDefaultMove; };
  AddPage(csv);

  // 6 mapping
  auto* map = new CHookPage(*this, 53009, L"列映射关系", 53010, L"请选择列对应关系：");
  mapping_ = new wxListCtrl(map, 1141, wxDefaultPosition, wxSize(400, 220),
                            wxLC_REPORT | wxLC_SINGLE_SEL);
  map->GetSizer()->Add(mapping_, 1, wxEXPAND | wxALL, 4);
  // Activating a row, by double click or Enter, opens the column choice for it.
  mapping_->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                 [this](wxListEvent& event) { ChooseForRow(event.GetIndex()); });
  map->active = [this] {
    SetWizardButtons(kBack | kNext);
    SetNextText(StartText());
    FillMapping();
  };
  map->back = [this] {
    // The caption was changed when the page opened; earlier pages do not start the job.
    SetNextText(NextText());
    switch (Source()) {
      case kFromMailContacts:
      case kFromAddressBook:
      case kFromPdaSuite: return 3;
      case kFromPhone: return 4;
      default: return kDefaultMove;
    }
  };
  AddPage(map);

  // 7 progress
  auto* progress = new CHookProgressPage(*this, 53017, L"数据导入进度显示", 53018,
                                         L"显示名片导入进度情况", L"正在导入 ...");
  progress_ = progress;
  // Entering this page starts the import. The controls are read here, before the job begins, and
  // the lambda keeps its own copy of the choices.
  progress->active = [this] {
    SetWizardButtons(0);
    ShowCancel(true);
    ImportChoices c;
    c.source = Source();
    c.folderId = TargetFolder();
    // Controls of pages that were not visited are read too; RunImportJob looks at those that
    // belong to the source.
    c.textFile = S(file_->GetValue());
    c.map = MapOf(rows_);
    c.phoneMemory = phoneBox_->GetValue();
    c.simMemory = simBox_->GetValue();
    c.phone = phone_;
    c.oldDatabase = S(oldDatabase_->GetValue());
    StartJob([this, c] { return RunImportJob(block_, c, *progress_).finishText; },
             Text(16530, L"导入失败!"));
  };
  // Next is refused until the job has ended, and Back always is, so the import cannot be started a
  // second time from this page.
  progress->next = [this] { return JobRunning() ? kStay : kDefaultMove; };
  progress->back = [] { return kStay; };
  AddPage(progress);

  // 8 finish
  AddPage(new CFinishPage(*this, Text(53007, L"导入完成"), Text(53008, L"名片数据导入成功。"),
                          L"导入完成。"));
}

// ---- Export wizard -------------------------------------------------------------------------------

CExportWizard::CExportWizard(const std::wstring& caption, CCardExportParams& block)
    : CWizardSheet(caption), block_(block), phone_(MakePhoneBook(block.dataFolder)) {
  // Set before the pages are built and cleared in the destructor, so the block does not keep a
  // pointer to a closed wizard.
  block_.sheet = this;
  BuildPages();
  Fit();
  // The folder page is skipped when single cards are given or the mode is 1 or 2; otherwise the
  // wizard opens on it.
  SetActivePage(block_.mode == 1 || block_.mode == 2 || !block_.cardIds.empty() ? 1 : 0);
  Centre();
}

CExportWizard::~CExportWizard() {
  // The reader uses block_ and the free-space page, so it must end first. Destroying a std::thread
  // that is still joinable would also terminate the program.
  if (reader_.joinable()) reader_.join();
  block_.sheet = nullptr;
}

int CExportWizard::Destination() const { return Checked(dests_); }
// Here and in PhoneUpdate the button position is compared with the mode value, so the order of the
// two labels must follow the enumerators.
bool CExportWizard::SimUpdate() const { return Checked(simModes_) == kSimUpdate; }
bool CExportWizard::PhoneUpdate() const { return Checked(phoneModes_) == kPhoneUpdate; }

// Only appending lets the user choose a memory: for an update the memory buttons are disabled and
// the capacity is blank.
void CExportWizard::ShowMemory() {
  const bool append = !PhoneUpdate();
  for (wxRadioButton* b : memories_) b->Enable(append);
  if (!append) {
    capacity_->SetLabel(wxEmptyString);
    return;
  }
  const std::wstring memory = Checked(memories_) == 1 ? kSimMemory : kPhoneMemory;
  capacity_->SetLabel(W(plat::FormatW(Text(16503, L"总容量：%d条，已使用%d条").c_str(),
                                      phone_->Total(memory), phone_->Used(memory))));
}

// A click in update mode leaves exactly one box ticked: ticking one clears the other, and clearing
// one ticks the other. Appending allows both. SetValue sends no check-box event, so this does not
// call itself again.
void CExportWizard::ItemClicked(bool mobileClicked) {
  const int d = Destination();
  if (!((d == kToSim && SimUpdate()) || (d == kToPhone && PhoneUpdate()))) return;
  wxCheckBox* clicked = mobileClicked ? mobileBox_ : telephoneBox_;
  wxCheckBox* other = mobileClicked ? telephoneBox_ : mobileBox_;
  other->SetValue(!clicked->GetValue());
}

// Collects the state of all pages, visited or not; RunExportJob uses what the destination needs.
// phoneMemory is the button position, 0 for the phone and 1 for the SIM card.
ExportChoices CExportWizard::Choices() const {
  ExportChoices c;
  c.destination = Destination();
  c.folders = chosenFolders_;
  c.fields = CheckedData(fields_);
  c.textFile = S(file_->GetValue());
  c.phoneMemory = Checked(memories_);
  c.phoneMode = PhoneUpdate() ? kPhoneUpdate : kPhoneAppend;
  c.simMode = SimUpdate() ? kSimUpdate : kSimAppend;
  c.mobile = mobileBox_->GetValue();
  c.telephone = telephoneBox_->GetValue();
  c.phone = phone_;
  return c;
}

// Reads the free slots of the SIM card on a thread when its page opens. On success the user may go
// on; otherwise the wizard jumps to the finish page with the failure text.
void CExportWizard::StartFreeSpace() {
  const std::wstring failed = Text(16490, L"导出失败!") + L"!";
  SetWizardButtons(0);
  // Only appending to a SIM card needs free slots; the items page sends phone exports and SIM
  // updates past this page.
  if (Destination() != kToSim || SimUpdate()) return;
  // Cancel stays off while the thread uses the block and the page; the ways out of this function
  // below switch it on again.
  EnableCancel(false);
  block_.folderCondition = FolderCondition(chosenFolders_);
  if (chosenFolders_.empty() && block_.cardIds.empty()) {
    SetFinishText(failed);
    EnableCancel(true);
    SetActivePage(10);
    return;
  }
  // Set before the thread starts, because ReadSimFreeSpace hands this block to countCards.
  block_.mobileOnly = mobileBox_->GetValue() ? 1 : 0;
  block_.phoneOnly = telephoneBox_->GetValue() ? 1 : 0;
  block_.progress = freeSpace_;
  freeSpace_->SetRange(0, 0);
  freeSpace_->Label()->SetLabel(wxEmptyString);
  // The page can be entered more than once, and assigning to a std::thread that is still joinable
  // would terminate the program.
  if (reader_.joinable()) reader_.join();
  SetBusy(true);
  try {
    reader_ = std::thread([this, failed] {
      std::wstring text = ReadSimFreeSpace(block_, freeSpace_);
      // Runs on the main thread, where the buttons, message box and page change belong.
      CallAfter([this, text, failed] {
        SetBusy(false);
        // An empty text means that no free slot was read; the export then ends here.
        if (!text.empty()) {
          freeSpace_->Label()->SetLabel(W(text));
          freeSpace_->Layout();
          SetWizardButtons(kBack | kNext);
          EnableCancel(true);
          return;
        }
        plat::ShowMessage(Text(16505, L"Sim 卡已满，无法进行数据导出操作!"), Text(16496, L"注意"),
                          plat::kOk | plat::kIconError);
        SetFinishText(failed);
        EnableCancel(true);
        SetActivePage(10);
      });
    });
  } catch (const std::system_error&) {
    // No thread was started, so nothing will be posted; the busy state must be undone here.
    SetBusy(false);
    SetFinishText(failed);
    EnableCancel(true);
    SetActivePage(10);
  }
}

void CExportWizard::BuildPages() {
  const std::wstring data = block_.dataFolder;

  // 0 folders
  auto* classes = new CHookPage(*this, 54001, L"选择导出分类", 54002, L"选择要导出名片的分类");
  folderList_ = CheckList(classes, 1142, Text(16499, L"请选择分类:") + L":");
  for (const FolderItem& f : block_.folders) {
    const long row = folderList_->InsertItem(folderList_->GetItemCount(), W(f.OptionName));
    // The id travels with the row, so CheckedData returns folder ids that FolderCondition can use
    // directly.
    folderList_->SetItemData(row, f.OptionID);
  }
  classes->active = [this] { SetWizardButtons(kNext); };
  classes->next = [this] {
    std::vector<int32_t> chosen = CheckedData(folderList_);
    // At least one folder is needed; an earlier choice is kept if the page is refused.
    if (chosen.empty()) return kStay;
    chosenFolders_ = std::move(chosen);
    return kDefaultMove;
  };
  AddPage(classes);

  // 1 destination
  auto* dest = new CHookPage(*this, 54013, L"选择导出目的地", 54014,
                             L"选择要导出到的目的程序/存储介质");
  dests_ = Radios(dest, dest->GetSizer(), 1131,
                  {L"Microsoft OutLook", L"OutLook Express", L"Excel 文件", L"手机", L"商务通",
                   L"Sim 卡"});
  // Back is offered only if the folder page makes sense, which it does not when single cards were
  // given; the back hook refuses in the same case.
  dest->active = [this] { SetWizardButtons(block_.cardIds.empty() ? kBack | kNext : kNext); };
  dest->next = [this] {
    switch (Destination()) {
      case kToMailContacts:
      case kToAddressBook: return 9;
      case kToTextFile: return 7;
      case kToPhone: return 3;
      case kToPdaSuite: return SuiteFound() ? 9 : kStay;
      case kToSim: {
        // A trial connection, closed again at once, reports reader trouble before further
        // questions. The export connects anew.
        auto sim = MakeSimPhoneBook();
        const int32_t code = sim->Connect();
        if (code != 0) {
          ShowSimError(code);
          return kStay;
        }
        sim->Disconnect();
        return 2;
      }
      default: return kDefaultMove;
    }
  };
  dest->back = [this] { return block_.cardIds.empty() ? kDefaultMove : kStay; };
  AddPage(dest);

  // 2 SIM mode
  auto* simMode = new CHookPage(*this, 54019, L"选择导出方式", 54020, L"选择更新 Sim 卡名片方式");
  simModes_ = Radios(simMode, simMode->GetSizer(), 1138, {L"追加", L"更新"});
  simMode->active = [this] { SetWizardButtons(kBack | kNext); };
  // Skips the phone pages and goes to the choice of numbers.
  simMode->next = [] { return 5; };
  AddPage(simMode);

  // 3 phone model
  models_ = new CPhoneModelPage(*this, Text(54017, L"手机类型"), Text(54018, L"选择手机类型"), data,
                                phone_, 4, 1);
  AddPage(models_);

  // 4 memory and mode
  auto* memory = new CHookPage(*this, 54009, L"选择存储器和导出方式", 54010,
                               L"选择要导出到的手机存储器以及更新手机名片的方式");
  memories_ = Radios(memory, memory->GetSizer(), 1134, {L"手机", L"Sim 卡"});
  phoneModes_ = Radios(memory, memory->GetSizer(), 1138, {L"追加", L"更新"});
  capacity_ = new wxStaticText(memory, 1171, wxEmptyString);
  memory->GetSizer()->Add(capacity_, 0, wxALL, 6);
  // All four buttons refresh the display, since both the memory and the mode decide what is shown.
  for (wxRadioButton* b : {memories_[0], memories_[1], phoneModes_[0], phoneModes_[1]})
    b->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ShowMemory(); });
  memory->active = [this] {
    SetWizardButtons(kBack | kNext);
    ShowMemory();
  };
  memory->next = [this] { return Checked(memories_) < 0 ? kStay : kDefaultMove; };
  memory->back = [this] {
    // Closes the session opened by the model page when the user goes back.
    phone_->Disconnect();
    return kDefaultMove;
  };
  AddPage(memory);

  // 5 items
  auto* items = new CHookPage(*this, 54011, L"选择导出项目", 54012, L"选择要导出名片的手机/电话");
  mobileBox_ = new wxCheckBox(items, 1111, wxString::FromUTF8("手机"));
  telephoneBox_ = new wxCheckBox(items, 1113, wxString::FromUTF8("电话"));
  // One number is ticked from the start, so the page can be passed without a click.
  mobileBox_->SetValue(true);
  items->GetSizer()->Add(mobileBox_, 0, wxALL, 6);
  items->GetSizer()->Add(telephoneBox_, 0, wxALL, 6);
  mobileBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ItemClicked(true); });
  telephoneBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ItemClicked(false); });
  items->active = [this] {
    SetWizardButtons(kBack | kNext);
    // For a phone this is the last question, and Next starts the export.
    if (Destination() == kToPhone) SetNextText(StartText());
  };
  items->next = [this] {
    if (!mobileBox_->GetValue() && !telephoneBox_->GetValue()) return kStay;
    // Phone exports and SIM updates start at once; appending to a SIM card takes the default move
    // to the free-space page.
    if (Destination() == kToPhone || (Destination() == kToSim && SimUpdate())) return 9;
    return kDefaultMove;
  };
  items->back = [this] {
    SetNextText(NextText());
    // Two paths lead here: the SIM card came from page 2, a phone from page 4 just before.
    return Destination() == kToSim ? 2 : kDefaultMove;
  };
  AddPage(items);

  // 6 SIM free space
  auto* space = new CHookProgressPage(*this, 54021, L"读取 Sim 卡", 54022, L"读取 Sim 卡剩余空间",
                                      L"");
  freeSpace_ = space;
  space->active = [this] { StartFreeSpace(); };
  space->next = [] { return 9; };
  AddPage(space);

  // 7 text file
  auto* csv = new CHookPage(*this, 54003, L"指定 Excel 文件名", 54004, L"指定名片导出到的 CSV 文件名");
  file_ = FileRow(csv, 1101, data, true);
  csv->active = [this] {
    SetWizardButtons(kBack | kNext);
    // The fields page may have left its own caption on the button.
    SetNextText(NextText());
  };
  csv->next = [this, data] {
    const std::wstring name = CompleteTextFileName(S(file_->GetValue()), data);
    if (name.empty()) return kStay;
    if (Exists(name)) {
      if (plat::ShowMessage(Text(16484, L"当前文件已存在,是否覆盖"), Text(54043, L"错误"),
                            plat::kYesNo | plat::kIconQuestion) != plat::kAnswerYes)
        return kStay;
      // An existing file must be readable as well as approved for overwriting; a new name needs
      // neither check.
      if (!Readable(name)) {
        Error(Text(16485, L"当前文件被打开,请关闭后重试!") + L"!");
        return kStay;
      }
    }
    // Choices() reads the path from this box, so the completed name has to be put back into it.
    file_->SetValue(W(name));
    return kDefaultMove;
  };
  csv->back = [] { return 1; };
  AddPage(csv);

  // 8 fields
  auto* fieldPage = new CHookPage(*this, 54007, L"指定导出字段", 54008, L"指定要导出的名片数据字段");
  fields_ = CheckList(fieldPage, 1143, Text(16489, L"Pallwick 域"));
  fieldPage->active = [this] {
    SetWizardButtons(kBack | kNext);
    SetNextText(StartText());
    // The list is filled again on each visit, which also clears the ticks set before.
    fields_->DeleteAllItems();
    for (int k = 0; k < kMappedFields; ++k) {
      const long row = fields_->InsertItem(k, W(FieldLabel(k)));
      // The data is the field number, the form in which the text-file export receives its fields.
      fields_->SetItemData(row, k);
    }
  };
  // An export without fields is refused.
  fieldPage->next = [this] { return CheckedData(fields_).empty() ? kStay : kDefaultMove; };
  fieldPage->back = [this] {
    SetNextText(NextText());
    return kDefaultMove;
  };
  AddPage(fieldPage);

  // 9 progress
  auto* progress = new CHookProgressPage(*this, 54015, L"导出进度显示", 54016,
                                         L"显示名片的导出进度情况", L"正在导出 ...");
  progress_ = progress;
  progress->active = [this] {
    SetWizardButtons(0);
    ShowCancel(true);
    // Read before the job starts and copied into the lambda, so the job does not depend on the
    // controls.
    const ExportChoices c = Choices();
    StartJob([this, c] { return RunExportJob(block_, c, *progress_, progress_).finishText; },
             Text(16490, L"导出失败!") + L"!");
  };
  // As in the import, neither button leads away while the job runs, and Back is refused afterwards
  // too.
  progress->next = [this] { return JobRunning() ? kStay : kDefaultMove; };
  progress->back = [] { return kStay; };
  AddPage(progress);

  // 10 finish
  AddPage(new CFinishPage(*this, Text(54005, L"数据导出完成"), Text(54006, L"名片数据导出完成。"),
                          L""));
}

}  // namespace exchange
