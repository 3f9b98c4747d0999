/*
 * Shows a message box described by the program's own flags and returns the program's own answer
 * code. Show hands calls from other threads to the main thread, and ShowHere translates the flags
 * into a wx dialog and its result back.
 */
#include "shell/window_reporter.h"

#include <future>
#include <memory>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

namespace {

wxString W(const std::wstring& s) { return wxString(s.c_str()); }

}  // namespace

int WindowMessageReporter::Show(const std::wstring& text, const std::wstring& caption,
                                unsigned flags) {
  if (wxTheApp && !wxIsMainThread()) {
    // Shared, so the promise stays alive until the main thread has finished with it, even if the
    // waiting thread has already moved on.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    wxTheApp->CallAfter([this, answer, text, caption, flags] {
      answer->set_value(ShowHere(text, caption, flags));
    });
    // Blocks until the main thread has run the dialog, so the main thread must not be waiting for
    // this thread meanwhile.
    return result.get();
  }
  return ShowHere(text, caption, flags);
}

int WindowMessageReporter::ShowHere(const std::wstring& text, const std::wstring& caption,
                                    unsigned flags) {
  long style = wxCENTRE;
  switch (flags & plat::kButtonMask) {
    case plat::kOkCancel:
      style |= wxOK | wxCANCEL;
      break;
    case plat::kYesNoCancel:
      style |= wxYES_NO | wxCANCEL;
      break;
    case plat::kYesNo:
      style |= wxYES_NO;
      break;
    // Retry borrows the OK button: it is relabelled below, and the OK result is turned back into
    // kAnswerRetry at the end.
    case plat::kRetryCancel:
      style |= wxOK | wxCANCEL;
      break;
    default:
      style |= wxOK;
      break;
  }
  switch (flags & plat::kIconMask) {
    case plat::kIconError:
      style |= wxICON_ERROR;
      break;
    case plat::kIconQuestion:
      style |= wxICON_QUESTION;
      break;
    case plat::kIconWarning:
      style |= wxICON_WARNING;
      break;
    case plat::kIconInformation:
      style |= wxICON_INFORMATION;
      break;
    default:
      break;
  }
  wxMessageDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, W(text), W(caption), style);
  // The buttons speak the program's language.
  const wxString ok = wxString::FromUTF8("确定"), cancel = wxString::FromUTF8("取消");
  dlg.SetYesNoCancelLabels(wxString::FromUTF8("是"), wxString::FromUTF8("否"), cancel);
  dlg.SetOKCancelLabels(ok, cancel);
  dlg.SetOKLabel(ok);
  // Has to follow the general labels, which would otherwise overwrite the retry text.
  if ((flags & plat::kButtonMask) == plat::kRetryCancel)
    dlg.SetOKCancelLabels(wxString::FromUTF8("重试"), cancel);
  switch (dlg.ShowModal()) {
    case wxID_YES:
      return plat::kAnswerYes;
    case wxID_NO:
      return plat::kAnswerNo;
    case wxID_CANCEL:
      return plat::kAnswerCancel;
    default:
      return (flags & plat::kButtonMask) == plat::kRetryCancel ? plat::kAnswerRetry
                                                               : plat::kAnswerOk;
  }
}
