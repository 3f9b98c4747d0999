#pragma once
// The page column: the local login page login.html of the program folder in a web view, and
// the notice page when the notice check names one.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/panel.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "webpage/login_page.h"

class wxWebView;
class wxWebViewEvent;
class wxThreadEvent;

// The message the notice thread queues to the view with the page's address.
inline constexpr int kMsgNoticePage = 0x47B;

class CTestHtmlCode : public wxPanel {
 public:
  struct Settings {
    std::wstring noticeHost;  // empty: no notice check
    std::wstring noticeKey;   // the query's "s"; empty: no notice check
  };
  // `showPageColumn` gives the page column the width when a notice page is shown.
  CTestHtmlCode(wxWindow* parent, ILoginPageHost& host, std::function<void()> showPageColumn,
                const Settings& settings);
  // Ends a notice check in flight and waits for its thread.
  ~CTestHtmlCode() override;

  CLoginPageCore& Core() { return core_; }
  wxWebView* Web() const { return web_; }
  // file:// address of the program folder's login.html.
  static std::wstring LocalPageUrl();
  bool OnLocalPage() const;
  // The address of the notice page shown, empty when none was.
  const std::wstring& NoticeShown() const { return noticeShown_; }
  // True once the notice page has finished loading in the view.
  bool NoticeLoaded() const { return noticeLoaded_; }
  // True once the notice thread has finished.
  bool NoticeDone() const { return noticeDone_; }

 private:
  void OnNavigating(wxWebViewEvent& event);
  void OnScriptMessage(wxWebViewEvent& event);
  void OnNotice(wxThreadEvent& event);

  CLoginPageCore core_;
  std::function<void()> showPageColumn_;
  wxWebView* web_ = nullptr;
  std::wstring noticeShown_;
  wxString pendingNotice_;
  bool firstPageLoaded_ = false;
  // The notice to show and how often it was asked for: a local page that finishes loading after
  // the notice was asked for takes its place again, so the notice is asked for once more.
  wxString wantedNotice_;
  int noticeLoads_ = 0;
  bool noticeLoaded_ = false;
  void LoadNotice(const wxString& address);
  // While a notice is wanted and not loaded: a view idle on the local page (the notice's load
  // was lost or replaced without a word from the engine) is asked for it again.
  void OnNoticeCheck(wxTimerEvent& event);
  wxTimer noticeCheck_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> noticeDone_{false};
  std::thread notice_;
};
