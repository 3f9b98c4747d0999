#include "webpage/login_view.h"

#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include "plat/progdir.h"

namespace {
// The name under which the page hands its form over: window.webkit.messageHandlers.pallwick.
constexpr char kHandlerName[] = "pallwick";
}  // namespace

std::wstring CTestHtmlCode::LocalPageUrl() {
  return wxFileName::FileNameToURL(wxFileName(wxString(plat::ProgramFile("login.html").wstring())))
      .ToStdWstring();
}

CTestHtmlCode::CTestHtmlCode(wxWindow* parent, ILoginPageHost& host,
                             std::function<void()> showPageColumn, const Settings& settings)
    : wxPanel(parent), core_(host), showPageColumn_(std::move(showPageColumn)) {
  web_ = wxWebView::New(this, wxID_ANY, wxString(LocalPageUrl()));
  auto* box = new wxBoxSizer(wxVERTICAL);
  if (web_) {
    // wx's navigation event carries no posted body: the page posts its form's action and
    // urlencoded body to this handler instead.
    web_->AddScriptMessageHandler(kHandlerName);
    web_->Bind(wxEVT_WEBVIEW_NAVIGATING, &CTestHtmlCode::OnNavigating, this);
    web_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CTestHtmlCode::OnScriptMessage, this);
    // A notice that comes before the local page has loaded waits for it: an address given to
    // the view while its first page is still coming is lost.
    web_->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& e) {
      firstPageLoaded_ = true;
      if (!pendingNotice_.empty()) {
        const wxString address = pendingNotice_;
        pendingNotice_.clear();
        // Not from inside the engine's own notification.
        CallAfter([this, address] { LoadNotice(address); });
      }
      if (!wantedNotice_.empty() && !noticeLoaded_) {
        if (e.GetURL().StartsWith(wantedNotice_))
          noticeLoaded_ = true;
        else if (OnLocalPage() && noticeLoads_ < 3)
          // The local page's own load ended after the notice was asked for and replaced it.
          CallAfter([this] { LoadNotice(wantedNotice_); });
      }
      e.Skip();
    });
    box->Add(web_, 1, wxEXPAND);
  }
  SetSizer(box);
  Bind(wxEVT_THREAD, &CTestHtmlCode::OnNotice, this, kMsgNoticePage);
  noticeCheck_.SetOwner(this);
  Bind(wxEVT_TIMER, &CTestHtmlCode::OnNoticeCheck, this, noticeCheck_.GetId());
  notice_ = std::thread([this, settings] {
    const std::wstring address = FetchNoticeAddress(settings.noticeHost, settings.noticeKey, cancel_);
    // Windows are touched on the main thread only: the address travels as a queued event.
    if (!address.empty() && !cancel_) {
      auto* event = new wxThreadEvent(wxEVT_THREAD, kMsgNoticePage);
      event->SetString(wxString(address.c_str()));
      wxQueueEvent(this, event);
    }
    noticeDone_ = true;
  });
}

CTestHtmlCode::~CTestHtmlCode() {
  noticeCheck_.Stop();
  cancel_ = true;
  if (notice_.joinable()) notice_.join();
  if (web_) web_->RemoveScriptMessageHandler(kHandlerName);
}

bool CTestHtmlCode::OnLocalPage() const {
  if (!web_) return false;
  const wxString current = web_->GetCurrentURL();
  const wxString local(LocalPageUrl());
  // The page may carry a fragment or query of its own.
  return current == local || current.StartsWith(local + "#") || current.StartsWith(local + "?");
}

void CTestHtmlCode::OnNavigating(wxWebViewEvent& event) {
  if (core_.BeforeNavigate(event.GetURL().ToStdWstring()) == CLoginPageCore::Navigation::kCancel)
    event.Veto();
}

void CTestHtmlCode::OnScriptMessage(wxWebViewEvent& event) {
  // "<action address>\n<urlencoded body>"
  const wxString message = event.GetString();
  const int split = message.Find('\n');
  if (split == wxNOT_FOUND) return;
  const std::wstring action = message.Left(static_cast<size_t>(split)).ToStdWstring();
  const std::string body = message.Mid(static_cast<size_t>(split) + 1).ToStdString(wxConvUTF8);
  core_.FormPosted(action, body, OnLocalPage());
}

void CTestHtmlCode::LoadNotice(const wxString& address) {
  if (!web_) return;
  wantedNotice_ = address;
  ++noticeLoads_;
  web_->LoadURL(address);
}

void CTestHtmlCode::OnNotice(wxThreadEvent& event) {
  noticeShown_ = event.GetString().ToStdWstring();
  if (web_ && firstPageLoaded_)
    LoadNotice(event.GetString());
  else if (web_)
    pendingNotice_ = event.GetString();
  if (web_) noticeCheck_.Start(2000);
  if (showPageColumn_) showPageColumn_();
}

void CTestHtmlCode::OnNoticeCheck(wxTimerEvent&) {
  if (!web_ || noticeLoaded_ || noticeLoads_ >= 3) {
    noticeCheck_.Stop();
    return;
  }
  if (web_->IsBusy() || !OnLocalPage()) return;
  if (!pendingNotice_.empty()) {
    // The local page stands loaded though its own load was never reported.
    firstPageLoaded_ = true;
    const wxString address = pendingNotice_;
    pendingNotice_.clear();
    LoadNotice(address);
  } else if (!wantedNotice_.empty()) {
    LoadNotice(wantedNotice_);
  }
}
