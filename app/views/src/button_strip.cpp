/*
 * Builds a column of five push buttons and turns each click into a main-window command, a view
 * switch or a browser launch. The constructor registers the panel with the document twice, as a
 * view and as the button strip of its panes, and the destructor takes both back. Clicks meet in
 * one handler that chooses by window id; backup status reports come the other way and set the
 * label and enabled state of the backup button.
 */
#include "views/button_strip.h"

#include <wx/button.h>
#include <wx/utils.h>

#include "plat/profile.h"
#include "plat/strtable.h"
#include "res/resources.h"

namespace {

constexpr unsigned kFontFace = 14486;
constexpr unsigned kBackupText = 14485;
constexpr unsigned kStopBackupText = 14501;
constexpr int kCaptureCommand = 32771;
constexpr int kNetBackupCommand = 32795;
constexpr int kRecycleBin = 5;

wxString W(const std::wstring& s) { return wxString(s.c_str()); }

}  // namespace

// The configured site with the login page's path behind it. A missing or empty setting gives an
// empty string, not a bare path, so that the caller has nothing to open.
std::wstring CCardPressButtonView::CardWebPage() {
  const std::wstring site = plat::AppProfile().GetString(L"WEB", L"cardpage", L"");
  return site.empty() ? std::wstring() : site + L"/login.jsp";
}

CCardPressButtonView::CCardPressButtonView(wxWindow* parent, CQXCARDDoc& doc,
                                           IFrameCommands& frame)
    : wxPanel(parent, wxID_ANY), doc_(doc), frame_(frame) {
  font_ = wxFont(wxFontInfo(wxSize(0, 15))
                     .FaceName(W(plat::LoadStr(kFontFace)))
                     .Weight(wxFONTWEIGHT_THIN)
                     .Family(wxFONTFAMILY_SWISS));
  struct Entry {
    int id;
    unsigned text;
  };
  // Buttons are 41 pixels high and step by 42, so their tops are 1, 43, 85, 127 and 169, with one
  // pixel between neighbours.
  int top = 1;
  for (const Entry& e : {Entry{kCapture, 61468}, Entry{kNewCard, 61467}, Entry{kEditCard, 61469},
                         Entry{kBackup, kBackupText}, Entry{kWebCard, 14498}}) {
    auto* b = new wxButton(this, e.id, W(plat::LoadStr(e.text)), wxPoint(2, top), wxSize(136, 41));
    b->SetFont(font_);
    top += 42;
  }
  // Button events travel up from child to parent, so one binding on the panel serves all five.
  Bind(wxEVT_BUTTON, &CCardPressButtonView::OnButton, this);
  doc_.AddView(this);
  doc_.Panes().SetButtonStrip(this);
}

CCardPressButtonView::~CCardPressButtonView() {
  doc_.Panes().ForgetButtonStrip(this);
  doc_.RemoveView(this);
}

wxButton* CCardPressButtonView::Button(int id) const {
  return dynamic_cast<wxButton*>(FindWindow(id));
}

void CCardPressButtonView::EnableButton(int id, bool enable) {
  if (wxWindow* b = FindWindow(id)) b->Enable(enable);
}

void CCardPressButtonView::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kCapture:
      frame_.SendCommand(kCaptureCommand);
      break;
    case kNewCard:
      doc_.SetEditMode(kCardEditNew);
      frame_.ClearPrintPending();
      frame_.SwitchViewMode(kModeNewCard);
      break;
    case kEditCard: {
      doc_.SetEditMode(kCardEditExisting);
      frame_.ClearPrintPending();
      const CDocRequest state = doc_.GetState();
      // Switches only for a nonempty card with a nonzero id outside the recycle bin.
      if (state.folderId != kRecycleBin && state.card.CardID != 0 && !state.card.IsEmpty())
        frame_.SwitchViewMode(kModeEdit);
      break;
    }
    case kBackup:
      if (frame_.BackupOngoing()) {
        // The button is disabled after a stop request; the finished event in OnBackupStatus
        // enables it again.
        frame_.StopBackup();
        EnableButton(kBackup, false);
      } else {
        frame_.SendCommand(kNetBackupCommand);
      }
      break;
    case kWebCard: {
      // Only a web address goes to the browser, and never through a shell.
      const std::wstring page = CardWebPage();
      if (IsWebAddress(page)) wxLaunchDefaultBrowser(W(page));
      break;
    }
    default:
      event.Skip();
      break;
  }
}

void CCardPressButtonView::OnBackupStatus(const BackupStatusCopy& status) {
  if (status.jobKind != kBackupJobUpload) return;
  wxButton* b = Button(kBackup);
  if (!b) return;
  if (status.eventCode == kBackupJobStarted) {
    b->SetLabel(W(plat::LoadStr(kStopBackupText)));
  } else if (status.eventCode == kBackupJobFinished) {
    b->SetLabel(W(plat::LoadStr(kBackupText)));
    b->Enable(true);
  }
}
