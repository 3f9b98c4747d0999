/*
 * Runs modal wizard dialogs for backing up and restoring card data, built on wxWidgets. The sheet
 * owns navigation: a button press asks the active page where to go, and activating the target page
 * sets the header, the buttons and any work to start. A progress page starts its job on a worker
 * thread, which reaches the controls by queuing calls to the GUI thread. When the job ends, the
 * sheet stores the result text and presses Next itself, so the finish page can show it. The two
 * wizard constructors assemble the pages in order and bind the bridge before activating the first
 * one.
 */
#include "exchange/wizard.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "plat/reporter.h"
#include "plat/textconv.h"

namespace exchange {

namespace {

// Goes through c_str(), so the text ends at the first null character.
wxString W(const std::wstring& s) { return wxString(s.c_str()); }

// The header picture: a card with an arrow into a box.
wxBitmap HeaderArt() {
  wxBitmap bmp(48, 48);
  wxMemoryDC dc(bmp);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(wxPen(wxColour(40, 80, 150), 2));
  dc.SetBrush(wxBrush(wxColour(235, 242, 255)));
  dc.DrawRoundedRectangle(4, 8, 30, 20, 3);
  dc.SetPen(wxPen(wxColour(120, 140, 180), 1));
  for (int y = 13; y < 26; y += 4) dc.DrawLine(8, y, 28, y);
  dc.SetPen(wxPen(wxColour(200, 110, 30), 3));
  dc.DrawLine(24, 30, 36, 40);
  dc.DrawLine(36, 40, 36, 33);
  dc.DrawLine(36, 40, 29, 40);
  // Detaches the bitmap from the DC; a bitmap must not stay selected in a memory DC while it is
  // used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

// The watermark: a blue band fading downwards with a stack of cards.
wxBitmap WatermarkArt() {
  wxBitmap bmp(110, 300);
  wxMemoryDC dc(bmp);
  dc.GradientFillLinear(wxRect(0, 0, 110, 300), wxColour(30, 70, 140), wxColour(150, 190, 235),
                        wxSOUTH);
  dc.SetPen(wxPen(*wxWHITE, 1));
  for (int i = 0; i < 3; ++i) {
    // Each card is drawn over the previous one, 6 right and 10 down, and slightly darker: red and
    // green go 250, 230, 210 while blue stays 255.
    dc.SetBrush(wxBrush(wxColour(250 - 20 * i, 250 - 20 * i, 255)));
    dc.DrawRoundedRectangle(18 + 6 * i, 40 + 10 * i, 64, 40, 4);
  }
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

int Ask(unsigned id, const wchar_t* text, unsigned flags) {
  return plat::ShowMessage(Text(id, text), Text(54043, L"错误"), flags);
}

bool Readable(const std::wstring& path) {
  std::ifstream in(plat::WideToUtf8(path), std::ios::binary);
  return in.good();
}

// Uses the error_code overload, so a path that can't be examined counts as not existing instead of
// throwing.
bool Exists(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(plat::WideToUtf8(path)), ec);
}

}  // namespace

// Optional hooks shared by all sheets; each is tested before it is called. Without makeThread,
// StartJob creates a plain std::thread.
std::function<void(CWizardSheet&)> CWizardSheet::onShown;
std::function<void(CWizardSheet&, int)> CWizardSheet::onPageShown;
std::function<std::thread(std::function<void()>)> CWizardSheet::makeThread;

// ---- CWizardPage ---------------------------------------------------------------------------

CWizardPage::CWizardPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle)
    : sheet_(sheet), title_(std::move(title)), subtitle_(std::move(subtitle)) {
  // Second step of two-step window creation. The parent is the sheet's book, so the sheet's own
  // constructor must have run before a page is built; the wizards build their pages in their
  // constructor bodies for this reason.
  Create(sheet.PageParent());
}

// ---- CWizardSheet --------------------------------------------------------------------------

CWizardSheet::CWizardSheet(const std::wstring& caption)
    : wxDialog(nullptr, wxID_ANY, W(caption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* header = new wxPanel(this);
  header->SetBackgroundColour(*wxWHITE);
  auto* headerSizer = new wxBoxSizer(wxHORIZONTAL);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  title_ = new wxStaticText(header, wxID_ANY, wxEmptyString);
  title_->SetFont(title_->GetFont().Bold());
  subtitle_ = new wxStaticText(header, wxID_ANY, wxEmptyString);
  texts->Add(title_, 0, wxBOTTOM, 4);
  texts->Add(subtitle_, 0, wxLEFT, 16);
  headerSizer->Add(texts, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
  headerSizer->Add(new wxStaticBitmap(header, wxID_ANY, HeaderArt()), 0, wxALL, 6);
  header->SetSizer(headerSizer);
  top->Add(header, 0, wxEXPAND);
  top->Add(new wxStaticLine(this), 0, wxEXPAND);

  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  watermark_ = new wxStaticBitmap(this, wxID_ANY, WatermarkArt());
  middle->Add(watermark_, 0, wxEXPAND);
  book_ = new wxSimplebook(this, wxID_ANY, wxDefaultPosition, wxSize(420, 260));
  middle->Add(book_, 1, wxEXPAND | wxALL, 12);
  top->Add(middle, 1, wxEXPAND);
  top->Add(new wxStaticLine(this), 0, wxEXPAND);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  back_ = new wxButton(this, wxID_BACKWARD, wxString::FromUTF8("< 上一步(&B)"));
  next_ = new wxButton(this, wxID_FORWARD, wxString::FromUTF8("下一步(&N) >"));
  finish_ = new wxButton(this, wxID_APPLY, wxString::FromUTF8("完成"));
  cancel_ = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消"));
  for (wxButton* b : {back_, next_, finish_, cancel_}) buttons->Add(b, 0, wxALL, 6);
  top->Add(buttons, 0, wxEXPAND | wxRIGHT, 6);
  SetSizer(top);
  // Turns off the dialog's built-in Escape handling, so the key goes through OnCharHook and
  // PressCancel, which refuse it while a job runs.
  SetEscapeId(wxID_NONE);

  // None of these handlers calls Skip(), so the dialog's default handling of the standard ids,
  // such as closing on wxID_CANCEL, does not run as well.
  back_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressBack(); });
  next_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressNext(); });
  finish_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressFinish(); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressCancel(); });
  Bind(wxEVT_CLOSE_WINDOW, &CWizardSheet::OnClose, this);
  Bind(wxEVT_CHAR_HOOK, &CWizardSheet::OnCharHook, this);
  // Queued, so the hook runs from the event loop, after the derived wizard's constructor has added
  // its pages and activated the first one.
  CallAfter([this] {
    if (onShown) onShown(*this);
  });
}

// A std::thread that is still joinable when destroyed terminates the program. The buttons can't
// end the dialog until EndJob has run, so after a normal end the join waits at most for the
// thread's last steps.
CWizardSheet::~CWizardSheet() {
  if (thread_.joinable()) thread_.join();
}

wxWindow* CWizardSheet::PageParent() const { return book_; }

// The page must already be a child of the book. The book owns the window; pages_ only keeps the
// pointer, at the same index as in the book.
void CWizardSheet::AddPage(CWizardPage* page) {
  pages_.push_back(page);
  book_->AddPage(page, wxEmptyString);
}

// An index outside the page list is ignored, so moving past either end leaves the current page in
// place. active_ is set before OnSetActive, because a page may start a job there whose end calls
// PressNext on the active page.
void CWizardSheet::SetActivePage(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return;
  active_ = index;
  // ChangeSelection, unlike SetSelection, sends no page-change events.
  book_->ChangeSelection(static_cast<size_t>(index));
  CWizardPage* page = pages_[static_cast<size_t>(index)];
  title_->SetLabel(W(page->Title()));
  subtitle_->SetLabel(W(page->Subtitle()));
  page->OnSetActive();
  // Comes after OnSetActive, since the page may have changed which buttons are visible and the new
  // titles may need another size.
  Layout();
  if (onPageShown) onPageShown(*this, index);
}

void CWizardSheet::SetWizardButtons(unsigned flags) {
  back_->Show((flags & kBack) != 0);
  next_->Show((flags & kNext) != 0);
  finish_->Show((flags & kFinish) != 0);
  Layout();
}

void CWizardSheet::ShowCancel(bool show) {
  cancel_->Show(show);
  Layout();
}

void CWizardSheet::EnableCancel(bool enable) { cancel_->Enable(enable); }

void CWizardSheet::SetNextText(const std::wstring& text) { next_->SetLabel(W(text + L" >")); }

// Unlike the other buttons, Next is not blocked here by a running job: the page decides through
// OnWizardNext. With page 1 active, kDefaultMove leads to page 2, while another returned index is
// used as the target directly.
void CWizardSheet::PressNext() {
  if (active_ < 0 || busy_) return;
  int to = pages_[static_cast<size_t>(active_)]->OnWizardNext();
  if (to == kStay) return;
  SetActivePage(to == kDefaultMove ? active_ + 1 : to);
}

// Back is refused during a job before the page is asked. kDefaultMove from page 1 gives page 0;
// from page 0 it gives -1, which SetActivePage ignores.
void CWizardSheet::PressBack() {
  if (active_ < 0 || JobRunning() || busy_) return;
  int to = pages_[static_cast<size_t>(active_)]->OnWizardBack();
  if (to == kStay) return;
  SetActivePage(to == kDefaultMove ? active_ - 1 : to);
}

void CWizardSheet::PressFinish() {
  if (JobRunning() || busy_) return;
  if (IsModal()) EndModal(kWizardFinished);
}

// Common end for the Cancel button, Escape and the window's close box, so the refusal during a job
// holds for all three.
void CWizardSheet::PressCancel() {
  if (JobRunning() || busy_) return;
  if (IsModal()) EndModal(kWizardCancelled);
}

// Vetoes the close during a job if the event allows it. The event is not skipped, so the window is
// closed only by EndModal in PressCancel.
void CWizardSheet::OnClose(wxCloseEvent& event) {
  if ((JobRunning() || busy_) && event.CanVeto()) {
    event.Veto();
    return;
  }
  PressCancel();
}

void CWizardSheet::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    PressCancel();
    return;
  }
  event.Skip();
}

// Runs job on a worker thread and always finishes through EndJob on the GUI thread. The string the
// job returns becomes the finish text; if it throws a std::exception, failureText takes its place.
void CWizardSheet::StartJob(std::function<std::wstring()> job, const std::wstring& failureText) {
  jobRunning_ = 1;
  // Assigning to a std::thread that is still joinable terminates the program, so an earlier worker
  // is joined first.
  if (thread_.joinable()) thread_.join();
  std::function<void()> body = [this, job = std::move(job), failureText] {
    // The lowest priority the scheduler keeps running under load.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    // The cursor calls must run on the GUI thread. Queued calls keep their order, so this one
    // precedes the matching wxEndBusyCursor below and the two stay paired.
    CallAfter([] { wxBeginBusyCursor(); });
    std::wstring text;
    try {
      text = job();
    } catch (const std::exception&) {
      text = failureText;
    }
    CallAfter([this, text] {
      wxEndBusyCursor();
      EndJob(text);
    });
  };
  try {
    thread_ = makeThread ? makeThread(std::move(body)) : std::thread(std::move(body));
  } catch (const std::system_error&) {
    // Through the queue, as a finished job would: the progress page is still being activated.
    CallAfter([this, failureText] { EndJob(failureText); });
  }
}

// The order matters: the text must be stored before PressNext activates the finish page that reads
// it, and the running flag must be cleared first or the progress page would answer kStay.
void CWizardSheet::EndJob(const std::wstring& text) {
  finishText_ = text;
  jobRunning_ = 0;
  // The job may have disabled Cancel through CProgressPage::EnableCancel.
  EnableCancel(true);
  PressNext();
}

// ---- Pages ---------------------------------------------------------------------------------

CProgressPage::CProgressPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
                             const std::wstring& label)
    : CWizardPage(sheet, std::move(title), std::move(subtitle)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  label_ = new wxStaticText(this, wxID_ANY, W(label));
  sizer->Add(label_, 0, wxALL, 8);
  gauge_ = new wxGauge(this, wxID_ANY, 100);
  sizer->Add(gauge_, 0, wxEXPAND | wxALL, 8);
  SetSizer(sizer);
}

// The values are stored at once, so the job can read them back through GetRange, while the gauge
// is updated later on the GUI thread. The gauge counts from 0, and an empty or reversed range is
// shown as length 1.
void CProgressPage::SetRange(int32_t lower, int32_t upper) {
  lower_ = lower;
  upper_ = upper;
  pos_ = lower;
  sheet_.CallAfter([this, lower, upper] {
    gauge_->SetRange(std::max(1, upper - lower));
    gauge_->SetValue(0);
  });
}

void CProgressPage::SetPos(int32_t pos) {
  pos_ = pos;
  sheet_.CallAfter([this, pos] {
    // Shifts the position to the gauge's zero-based scale. With a range of 10 to 60 the gauge runs
    // 0 to 50: position 35 shows as 25, and 70 is held at 50. pos_ itself keeps the unclamped
    // value.
    int value = std::clamp(pos - lower_.load(), 0, gauge_->GetRange());
    gauge_->SetValue(value);
  });
}

void CProgressPage::SetText(const std::wstring& text) {
  sheet_.CallAfter([this, text] { label_->SetLabel(W(text)); });
}

void CProgressPage::EnableCancel(bool enable) {
  sheet_.CallAfter([this, enable] { sheet_.EnableCancel(enable); });
}

void CProgressPage::GetRange(int32_t& lower, int32_t& upper) const {
  lower = lower_;
  upper = upper_;
}

// The load and the store in SetPos are separate steps, so one thread at a time should advance the
// position.
void CProgressPage::Advance(int32_t steps) { SetPos(pos_.load() + steps); }

CFinishPage::CFinishPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
                         const std::wstring& initial)
    : CWizardPage(sheet, std::move(title), std::move(subtitle)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  text_ = new wxStaticText(this, 1172, W(initial));
  sizer->Add(text_, 0, wxALL, 8);
  SetSizer(sizer);
}

void CFinishPage::OnSetActive() {
  sheet_.SetWizardButtons(kFinish);
  sheet_.ShowCancel(false);
  // Read on activation because the result is known only after the job; it replaces the initial
  // text given to the constructor.
  text_->SetLabel(W(sheet_.FinishText()));
}

std::wstring CFinishPage::Text() const { return text_->GetLabel().ToStdWstring(); }

CFilePage::CFilePage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
                     const std::wstring& label, std::wstring dataFolder, bool forBackup)
    : CWizardPage(sheet, std::move(title), std::move(subtitle)),
      dataFolder_(std::move(dataFolder)),
      forBackup_(forBackup) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, W(label)), 0, wxALL, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  edit_ = new wxTextCtrl(this, 1102);
  auto* browse = new wxButton(this, 1161, wxT("..."), wxDefaultPosition, wxSize(36, -1));
  row->Add(edit_, 1, wxRIGHT, 4);
  row->Add(browse, 0);
  sizer->Add(row, 0, wxEXPAND | wxALL, 8);
  SetSizer(sizer);
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // A wxWidgets filter is a description and a pattern separated by a bar; here it reads like
    // "备份文件 (*.ncd)|*.ncd".
    wxString filter = W(plat::FormatW(L"%ls (*.ncd)|*.ncd", Text(16483, L"备份文件").c_str()));
    wxFileDialog dialog(this, wxEmptyString, W(dataFolder_ + L"/work"), wxEmptyString, filter,
                        forBackup_ ? wxFD_SAVE : wxFD_OPEN);
    const wxString current = wxGetCwd();
    if (dialog.ShowModal() != wxID_OK) return;
    edit_->SetValue(dialog.GetPath());
    wxSetWorkingDirectory(current);
  });
}

// In the backup wizard the folder page precedes this one, so Back is offered; in the restore
// wizard this is the first page.
void CFilePage::OnSetActive() { sheet_.SetWizardButtons(forBackup_ ? kBack | kNext : kNext); }

void CFilePage::SetFileName(const std::wstring& name) { edit_->SetValue(W(name)); }
std::wstring CFilePage::FileName() const { return edit_->GetValue().ToStdWstring(); }

// Checks the target before the wizard moves on. A backup may name a new file, but must confirm
// overwriting an existing one; a restore needs a file that exists. An existing file must also open
// for reading in both cases.
int CFilePage::OnWizardNext() {
  std::wstring name = CompleteArchiveName(FileName(), dataFolder_);
  if (name.empty()) return kStay;
  if (Exists(name)) {
    if (forBackup_ &&
        Ask(16484, L"当前文件已存在,是否覆盖", plat::kYesNo) != plat::kAnswerYes)
      return kStay;
    if (!Readable(name)) {
      plat::ShowMessage(Text(16485, L"当前文件被打开,请关闭后重试!") + L"!",
                        Text(54043, L"错误"), plat::kOk);
      return kStay;
    }
  } else if (!forBackup_) {
    plat::ShowMessage(Text(16486, L"该文件不存在，请重新选取") + L"!", Text(54043, L"错误"),
                      plat::kOk);
    return kStay;
  }
  // Writes the completed name back into the field, because the job later takes its path from
  // FileName().
  SetFileName(name);
  return kDefaultMove;
}

namespace {

// Folder page of the backup: the folders to back up, as check-box rows.
class CBackupClassPage : public CWizardPage {
 public:
  CBackupClassPage(CWizardSheet& sheet, CCardBackupParams& block, wxListCtrl*& list)
      : CWizardPage(sheet, Text(54041, L"选择备份分类"), Text(54042, L"选择要备份名片的分类")),
        block_(block) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Also sets the caller's pointer through the reference, so the wizard and the page refer to
    // the same control.
    list_ = list = new wxListCtrl(this, 4012, wxDefaultPosition, wxSize(-1, 180),
                                  wxLC_REPORT | wxLC_SINGLE_SEL);
    list_->EnableCheckBoxes(true);
    list_->InsertColumn(0, W(Text(16499, L"请选择分类:") + L":"), wxLIST_FORMAT_CENTRE, 380);
    for (const FolderItem& f : block_.folders) {
      long row = list_->InsertItem(list_->GetItemCount(), W(f.OptionName));
      // Stores the folder id with the row, so OnWizardNext can turn checked rows back into folder
      // ids.
      list_->SetItemData(row, f.OptionID);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* all = new wxButton(this, 4010, wxString::FromUTF8("全选"));
    auto* none = new wxButton(this, 4011, wxString::FromUTF8("清除"));
    buttons->Add(all, 0, wxRIGHT, 6);
    buttons->Add(none, 0);
    sizer->Add(list_, 1, wxEXPAND | wxALL, 4);
    sizer->Add(buttons, 0, wxALL, 4);
    SetSizer(sizer);
    all->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckAll(true); });
    none->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckAll(false); });
  }
  void OnSetActive() override { sheet_.SetWizardButtons(kNext); }
  int OnWizardNext() override {
    std::vector<int32_t> chosen;
    for (long i = 0; i < list_->GetItemCount(); ++i)
      if (list_->IsItemChecked(i)) chosen.push_back(static_cast<int32_t>(list_->GetItemData(i)));
    // With no folder checked the wizard stays on this page.
    if (chosen.empty()) return kStay;
    // Cleared first, so coming back and choosing again replaces the earlier selection instead of
    // adding to it.
    block_.cardIds.clear();
    if (block_.collectFolderCards)
      for (int32_t id : chosen) block_.collectFolderCards(id, block_.cardIds);
    return kDefaultMove;
  }

 private:
  void CheckAll(bool check) {
    for (long i = 0; i < list_->GetItemCount(); ++i) list_->CheckItem(i, check);
  }
  CCardBackupParams& block_;
  wxListCtrl* list_ = nullptr;
};

// The progress page of a wizard: starts the job when it becomes active, and refuses Next while
// it runs.
class CJobProgressPage : public CProgressPage {
 public:
  CJobProgressPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
                   const std::wstring& label, std::function<std::wstring()> job,
                   std::wstring failureText)
      : CProgressPage(sheet, std::move(title), std::move(subtitle), label),
        job_(std::move(job)),
        failureText_(std::move(failureText)) {}
  void OnSetActive() override {
    // Hides Back, Next and Finish. The page is left when EndJob calls PressNext.
    sheet_.SetWizardButtons(0);
    sheet_.ShowCancel(true);
    // Passes copies of the job and the text, so the page keeps its own and each activation can
    // start the job again.
    sheet_.StartJob(job_, failureText_);
  }
  int OnWizardNext() override { return sheet_.JobRunning() ? kStay : kDefaultMove; }
  int OnWizardBack() override { return kStay; }

 private:
  std::function<std::wstring()> job_;
  std::wstring failureText_;
};

}  // namespace

// ---- The two wizards -----------------------------------------------------------------------

CBackupWizard::CBackupWizard(const std::wstring& caption, CCardBackupParams& block)
    : CWizardSheet(caption), block_(block) {
  block_.wizard = this;
  AddPage(new CBackupClassPage(*this, block_, list_));
  file_ = new CFilePage(*this, Text(51001, L"指定备份文件"), Text(51002, L"指定备份文件名称："),
                        L"请指定要备份的数据文件名称：", block_.dataFolder, true);
  AddPage(file_);
  const std::wstring failed = Text(16498, L"备份失败。") + L".";
  progress_ = new CJobProgressPage(
      *this, Text(51003, L"数据备份进度显示"), Text(51004, L"显示名片备份进度情况。"),
      L"正在备份 ...",
      [this] { return RunBackupJob(block_, file_->FileName(), bridge_, *progress_).finishText; },
      failed);
  AddPage(progress_);
  AddPage(new CFinishPage(*this, Text(51005, L"备份完成"), Text(51006, L"名片数据备份完成。"),
                          L"备份完成。"));
  // Bound before the first page is activated, and so before a job can use the bridge.
  bridge_.Bind();
  Fit();
  // Cards already chosen by the caller skip the folder page and start at the file page. Back still
  // leads to the folders, where Next replaces those card ids.
  SetActivePage(block_.cardIds.empty() ? 0 : 1);
  Centre();
}

// Same sequence as the backup wizard without a folder page: file, progress, finish. The file page
// is built with forBackup false, so it asks for an existing archive.
CRestoreWizard::CRestoreWizard(const std::wstring& caption, CCardRestoreParams& block)
    : CWizardSheet(caption), block_(block) {
  block_.wizard = this;
  file_ = new CFilePage(*this, Text(52001, L"选择要恢复的文件"),
                        Text(52002, L"选择要恢复的文件名称："), L"请指定要恢复的数据文件名称：",
                        block_.dataFolder, false);
  AddPage(file_);
  const std::wstring failed = Text(16513, L"恢复失败") + L"!";
  progress_ = new CJobProgressPage(
      *this, Text(52003, L"数据恢复进度显示"), Text(52004, L"显示名片恢复进度情况。"),
      L"正在恢复 ...",
      [this] { return RunRestoreJob(block_, file_->FileName(), bridge_, *progress_).finishText; },
      failed);
  AddPage(progress_);
  AddPage(new CFinishPage(*this, Text(52005, L"恢复完成"), Text(52006, L"名片数据恢复完成。"),
                          L"恢复完成。"));
  bridge_.Bind();
  Fit();
  SetActivePage(0);
  Centre();
}

}  // namespace exchange
