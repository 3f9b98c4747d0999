#include "shell/app.h"

#include <unistd.h>

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/imagbmp.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/snglinst.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "plat/textconv.h"
#include "res/resources.h"
#include "carddb/card_host.h"
#include "carddb/global_card_db.h"
#include "shell/bring_forward.h"
#include "shell/config_files.h"
#include "shell/document.h"
#include "shell/main_frame.h"
#include "shell/skin.h"
#include "shell/trace.h"
#include "ui/cover_dialog.h"
#include "ui/library_bindings.h"

namespace {

constexpr unsigned kErrorCaption = 54043;
constexpr unsigned kProductName = 55046;
constexpr unsigned kAppName = 57344;
constexpr unsigned kLowColourDepth = 14547;
constexpr unsigned kDatabaseFailed = 14548;
constexpr unsigned kDefaultFolderName = 14535;
constexpr const char* kInstanceName = "pallwick-{B577116A-4307-40CB-BAE3-DF380BCC6EE7}";

wxString W(const std::wstring& s) { return wxString(s.c_str()); }

// Messages of every module go to a message dialog owned by the main window.
class WindowMessageReporter : public plat::MessageReporter {
 public:
  int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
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
    wxMessageDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, W(text), W(caption),
                        style);
    if ((flags & plat::kButtonMask) == plat::kRetryCancel) dlg.SetOKCancelLabels("Retry", "Cancel");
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
};

// The cover window lives until start-up returns, whatever the outcome.
struct CoverGuard {
  CCoverDialog* cover = nullptr;
  ~CoverGuard() {
    if (cover) {
      cover->Hide();
      cover->Destroy();
    }
  }
};

}  // namespace

bool CQXCARDApp::installWindowReporter = true;
std::function<void(CMainFrame&)> CQXCARDApp::afterStartup;

bool ConflictingPhotoApplicationRunning() { return false; }

bool CQXCARDApp::IsWinNT() { return true; }

CQXCARDApp::CQXCARDApp() { Bind(wxEVT_MENU, &CQXCARDApp::OnAbout, this, res::CommandId(res::kCmdAbout)); }

CQXCARDApp::~CQXCARDApp() = default;

bool CQXCARDApp::OnInit() {
  if (installWindowReporter) plat::SetReporter(std::make_shared<WindowMessageReporter>());
  wxImage::AddHandler(new wxICOHandler);
  res::LoadMainStrings();
  if (InitInstance()) return true;
  ExitInstance();
  return false;
}

int CQXCARDApp::OnExit() {
  ExitInstance();
  return wxApp::OnExit();
}

void CQXCARDApp::LoadLanguageLibrary(const std::wstring& moduleKey) {
  const std::wstring file = ReadLanguageLibrary(moduleKey);
  if (file.empty()) return;
  auto table = std::make_shared<plat::StringTable>();
  const std::filesystem::path path = std::filesystem::current_path() / plat::WideToUtf8(file);
  if (!table->LoadFile(path)) return;
  plat::StringTables::Instance().SetOverlay(table);
  languageLibrary = true;
}

bool CQXCARDApp::InitInstance() {
  // 1. the cover window, drawn before the slow steps
  CoverGuard cover;
  cover.cover = new CCoverDialog(nullptr);
  cover.cover->OnInitDialog();
  if (cover.cover->PictureShown()) {
    cover.cover->Show();
    cover.cover->Update();
    SafeYieldFor(nullptr, wxEVT_CATEGORY_UI);
  }
  Trace("startup: cover shown");

  // 2. the application icon
  std::error_code ec;
  {
    wxLogNull quiet;
    wxIcon icon;
    const std::filesystem::path file = std::filesystem::current_path(ec) / "fish.ico";
    if (std::filesystem::is_regular_file(file, ec) &&
        icon.LoadFile(wxString(file.string()), wxBITMAP_TYPE_ICO, 32, 32))
      appIcon = icon;
    else
      appIcon = res::AppIcon();
  }
  cover.cover->SetIcon(appIcon);
  Trace("startup: icon loaded");

  // 3. the program folder becomes the current directory
  dataFolder = plat::ProgramFolder();
  std::filesystem::current_path(dataFolder, ec);
  Trace("startup: program folder is current");

  // 4. the language resource library
  LoadLanguageLibrary(L"main");
  Trace("startup: language");

  // 5. the profile
  plat::OpenAppProfile(
      plat::DefaultProfilePath(plat::LoadStr(kErrorCaption) + L"/" + plat::LoadStr(kAppName)));
  Trace("startup: profile");

  // 6.-7. the skin layer and skin.xml
  SkinLayer& skin = SkinLayer::Instance();
  skin.Init();
  const SkinSettings skinSettings = ReadSkinSettings();
  skin.enabled = skinSettings.enabled;
  if (!skinSettings.file.empty()) {
    skin.LoadSkinFile(L"SkinMagic/" + skinSettings.file);
    skin.SetDialogSkin(L"Dialog");
  }
  Trace("startup: skin");

  // 8. the recognition front end
  LoadRecogate();
  Trace("startup: recognition front end");

  // 10. colour depth
  if (wxDisplayDepth() < 16) {
    Trace("startup: colour depth too low");
    plat::ShowMessage(plat::LoadStr(kLowColourDepth), plat::LoadStr(kErrorCaption), plat::kOk);
    return false;
  }
  Trace("startup: colour depth");

  // 11. the Image and Work folders
  std::filesystem::create_directory(dataFolder / "Image", ec);
  std::filesystem::create_directory(dataFolder / "Work", ec);

  // 12. the title
  title = plat::LoadStr(kProductName);

  // 13. a conflicting photo application
  if (ConflictingPhotoApplicationRunning()) return false;

  // 14. one instance per installation
  instanceChecker_ = std::make_unique<wxSingleInstanceChecker>();
  if (!instanceChecker_->Create(kInstanceName, wxString(dataFolder.string())) ||
      instanceChecker_->IsAnotherRunning()) {
    Trace("startup: another instance is running");
    instanceChecker_.reset();
    if (BringWindowForward(title) || BringWindowForward(L" - " + title))
      Trace("startup: first window brought forward");
    return false;
  }
  Trace("startup: single instance");

  // 15. the card database
  CGlobalCardDb::dataFolder = dataFolder.wstring();
  SetCardDbHost(CardDbHost{dataFolder.wstring(), &plat::AppProfile(), nullptr});
  if (!CGlobalCardDb::OpenDatabase((dataFolder / CGlobalCardDb::kDatabaseFile).wstring())) {
    Trace("startup: database failed");
    plat::ShowMessage(plat::LoadStr(kDatabaseFailed), plat::LoadStr(kErrorCaption), plat::kOk);
    return false;
  }
  Trace("startup: database open");

  // 16.-17. the document, the command line, the main frame and its panes
  doc_ = std::make_unique<CQXCARDDoc>();
  if (!wxApp::OnInit()) return false;
  frame_ = new CMainFrame(*doc_, appIcon, dataFolder);
  if (!frame_->CreatedOk()) {
    frame_->Destroy();
    frame_ = nullptr;
    return false;
  }
  SetTopWindow(frame_);
  SetCardDbHost(CardDbHost{dataFolder.wstring(), &plat::AppProfile(), frame_});
  Trace("startup: main frame created");

  // 18. the main window, maximised
  frame_->SetDataFolder(dataFolder);
  frame_->Maximize(true);
  frame_->SetTitle(W(title));
  frame_->Show();
  Trace("startup: main window shown");

  // 19. all cards
  CDocRequest request;
  request.kind = kReqChooseFolder;
  request.folderId = 0;
  request.folderName = plat::LoadStr(kDefaultFolderName);
  doc_->ApplyRequest(request);
  Trace("startup: all cards listed");

  // 20. the search kind goes back to full-text search
  plat::AppProfile().WriteInt(L"ModeOption", L"querymod", 0);
  // 21. no card to edit yet
  if (doc_->buttonStrip) doc_->buttonStrip->EnableButton(kStripEditCardButton, false);
  // 22. automatic network backup
  if (plat::AppProfile().GetInt(L"BACKUP", L"select", 1) != 0) {
    wxQueueEvent(frame_, new wxCommandEvent(wxEVT_MENU, res::CommandId(res::kCmdNetBackup)));
    Trace("startup: network backup posted");
  }
  Trace("startup: done");
  if (afterStartup) afterStartup(*frame_);
  return true;
}

void CQXCARDApp::ExitInstance() {
  if (released_) return;
  released_ = true;
  CGlobalCardDb::CloseDatabase();
  SetCardDbHost(CardDbHost{dataFolder.wstring(), &plat::AppProfile(), nullptr});
  Trace("exit: database closed");
  instanceChecker_.reset();
  Trace("exit: instance lock released");
  FreeRecogate();
  Trace("exit: recognition front end released");
  if (languageLibrary) {
    plat::StringTables::Instance().SetOverlay(nullptr);
    languageLibrary = false;
  }
  Trace("exit: language released");
  SkinLayer::Instance().Exit();
  Trace("exit: skin closed");
}

void CQXCARDApp::OnAbout(wxCommandEvent&) { ShowAboutDialog(frame_, appIcon); }

void ShowAboutDialog(wxWindow* parent, const wxIcon& icon) {
  wxDialog dlg(parent, 100, wxString::FromUTF8("关于琪沃斯"));
  auto* box = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* picture = new wxStaticBitmap(&dlg, 1013, wxBitmapBundle());
  auto* company = new wxStaticText(&dlg, 1006, wxString::FromUTF8("琪沃斯"));
  auto* copyright = new wxStaticText(&dlg, 1014, wxEmptyString);
  row->Add(picture, 0, wxALL, 8);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(company, 0, wxALL, 4);
  texts->Add(copyright, 0, wxALL, 4);
  row->Add(texts, 1, wxEXPAND);
  box->Add(row, 1, wxEXPAND);
  box->Add(new wxButton(&dlg, wxID_OK, wxString::FromUTF8("确定")), 0, wxALIGN_RIGHT | wxALL, 8);
  dlg.SetSizer(box);

  if (icon.IsOk()) picture->SetIcon(icon);
  const AboutTexts about = ReadAboutTexts();
  if (about.loaded) {
    company->SetLabel(W(about.company));
    if (!about.title.empty()) dlg.SetTitle(W(about.title));
    if (!about.copyright.empty()) copyright->SetLabel(W(about.copyright));
  }
  dlg.Fit();
  dlg.CentreOnParent();
  dlg.ShowModal();
}
