#pragma once
// The wizard sheet of the exchange library over a wx dialog: a header with title, subtitle and
// picture, a watermark beside the first page, the pages, and Back / Next / Finish / Cancel.
// While a job runs, closing, Escape and Cancel are refused. The job runs on CExchangeThread at
// the lowest priority and reaches the sheet only through queued calls.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "exchange/backends.h"
#include "exchange/jobs.h"

class wxButton;
class wxGauge;
class wxListCtrl;
class wxSimplebook;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

namespace exchange {

inline constexpr int kWizardFinished = 12325;  // the result after Finish
inline constexpr int kWizardCancelled = 2;

// What a page's Next or Back hook answers.
inline constexpr int kStay = -1;
inline constexpr int kDefaultMove = -2;  // any value >= 0: go to that page

enum WizardButtons : unsigned { kBack = 1, kNext = 2, kFinish = 4 };

class CWizardSheet;

class EXCHANGE_API CWizardPage : public wxPanel {
 public:
  CWizardPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle);
  const std::wstring& Title() const { return title_; }
  const std::wstring& Subtitle() const { return subtitle_; }
  virtual void OnSetActive() {}
  virtual int OnWizardNext() { return kDefaultMove; }
  virtual int OnWizardBack() { return kDefaultMove; }

 protected:
  CWizardSheet& sheet_;

 private:
  std::wstring title_;
  std::wstring subtitle_;
};

class EXCHANGE_API CWizardSheet : public wxDialog {
 public:
  explicit CWizardSheet(const std::wstring& caption);
  ~CWizardSheet() override;

  // The parent of every page.
  wxWindow* PageParent() const;
  void AddPage(CWizardPage* page);
  void SetActivePage(int index);
  int ActiveIndex() const { return active_; }
  CWizardPage* Page(int index) const { return pages_[static_cast<size_t>(index)]; }
  // Which of Back, Next and Finish are shown and usable.
  void SetWizardButtons(unsigned flags);
  void ShowCancel(bool show);
  void EnableCancel(bool enable);
  // The buttons as a press would work them (tests press them the same way).
  void PressNext();
  void PressBack();
  void PressFinish();
  void PressCancel();
  bool JobRunning() const { return jobRunning_.load() != 0; }
  // While busy (a connection test or a reading that reaches the pages through the queue), Back,
  // Next, Finish, Cancel and closing are refused.
  void SetBusy(bool busy) { busy_ = busy; }
  bool Busy() const { return busy_; }
  // The Next button's text (its arrow is added).
  void SetNextText(const std::wstring& text);
  wxButton* BackButton() const { return back_; }
  wxButton* NextButton() const { return next_; }
  wxButton* FinishButton() const { return finish_; }
  wxButton* CancelButton() const { return cancel_; }

  // Starts `job` on a new exchange thread at the lowest priority; at its end the finish text is
  // set and Next pressed, through the sheet's queue. A thread that can't be made ends the
  // wizard on its finish page with `failureText`.
  void StartJob(std::function<std::wstring()> job, const std::wstring& failureText);
  const std::wstring& FinishText() const { return finishText_; }
  void SetFinishText(const std::wstring& text) { finishText_ = text; }

  // Called once a wizard is on screen inside its modal loop (tests drive it from there).
  static std::function<void(CWizardSheet&)> onShown;
  // Called whenever a page becomes active, with its index (tests follow the page path with it).
  static std::function<void(CWizardSheet&, int)> onPageShown;
  // Makes the job's thread from its body; empty: a plain std::thread. Tests make it throw
  // std::system_error to see a thread that can't start.
  static std::function<std::thread(std::function<void()>)> makeThread;

 private:
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void EndJob(const std::wstring& text);

  std::vector<CWizardPage*> pages_;
  int active_ = -1;
  wxStaticText* title_ = nullptr;
  wxStaticText* subtitle_ = nullptr;
  wxStaticBitmap* watermark_ = nullptr;
  wxSimplebook* book_ = nullptr;
  wxButton* back_ = nullptr;
  wxButton* next_ = nullptr;
  wxButton* finish_ = nullptr;
  wxButton* cancel_ = nullptr;
  std::atomic<int> jobRunning_{0};
  bool busy_ = false;
  std::wstring finishText_;
  std::thread thread_;
};

// The progress page's bar as the job sees it: every change is queued to the main thread, and
// the range is answered from the page's own copy.
class EXCHANGE_API CProgressPage : public CWizardPage,
                                   public IJobWindow,
                                   public ICardProgress,
                                   public IProgressLabel {
 public:
  CProgressPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
                const std::wstring& label);
  void SetRange(int32_t lower, int32_t upper) override;
  void SetPos(int32_t pos) override;
  void EnableCancel(bool enable) override;
  ICardProgress* Progress() override { return this; }
  void GetRange(int32_t& lower, int32_t& upper) const override;
  void Advance(int32_t steps) override;
  // The label above the bar, set through the queue.
  void SetText(const std::wstring& text) override;
  wxGauge* Gauge() const { return gauge_; }
  wxStaticText* Label() const { return label_; }
  int32_t Position() const { return pos_.load(); }

 private:
  wxGauge* gauge_ = nullptr;
  wxStaticText* label_ = nullptr;
  std::atomic<int32_t> lower_{0}, upper_{100}, pos_{0};
};

// The finish page: shows the finish text on activation.
class EXCHANGE_API CFinishPage : public CWizardPage {
 public:
  CFinishPage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
              const std::wstring& initial);
  void OnSetActive() override;
  std::wstring Text() const;

 private:
  wxStaticText* text_ = nullptr;
};

// The file page of both wizards: a name box and a "..." button.
class EXCHANGE_API CFilePage : public CWizardPage {
 public:
  CFilePage(CWizardSheet& sheet, std::wstring title, std::wstring subtitle,
            const std::wstring& label, std::wstring dataFolder, bool forBackup);
  void OnSetActive() override;
  int OnWizardNext() override;
  void SetFileName(const std::wstring& name);
  std::wstring FileName() const;

 private:
  wxTextCtrl* edit_ = nullptr;
  std::wstring dataFolder_;
  bool forBackup_;
};

class EXCHANGE_API CBackupWizard : public CWizardSheet {
 public:
  CBackupWizard(const std::wstring& caption, CCardBackupParams& block);
  CFilePage* FilePage() const { return file_; }
  wxListCtrl* FolderList() const { return list_; }

 private:
  CCardBackupParams& block_;
  CZipbridge bridge_;
  wxListCtrl* list_ = nullptr;
  CFilePage* file_ = nullptr;
  CProgressPage* progress_ = nullptr;
};

class EXCHANGE_API CRestoreWizard : public CWizardSheet {
 public:
  CRestoreWizard(const std::wstring& caption, CCardRestoreParams& block);
  CFilePage* FilePage() const { return file_; }

 private:
  CCardRestoreParams& block_;
  CZipbridge bridge_;
  CFilePage* file_ = nullptr;
  CProgressPage* progress_ = nullptr;
};

}  // namespace exchange
