#include "shell/app.h"

#include <unistd.h>

#include <future>
#include <memory>

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/imagbmp.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/snglinst.h>
#include <wx/translation.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/thread.h>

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
#include "shell/window_reporter.h"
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
  // The toolkit's own texts (standard buttons, dialogs) in Chinese too.
  auto* translations = new wxTranslations;
  translations->SetLanguage(wxLANGUAGE_CHINESE_SIMPLIFIED);
  translations->AddStdCatalog();
  wxTranslations::Set(translations);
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
  // The cover window, drawn before the slow steps; it goes when start-up returns.
  CoverGuard cover;
  cover.cover = new CCoverDialog(nullptr);
  cover.cover->OnInitDialog();
  if (cover.cover->PictureShown()) {
    cover.cover->Show();
    cover.cover->Update();
    SafeYieldFor(nullptr, wxEVT_CATEGORY_UI);
  }
  Trace("startup: cover shown");

  LoadAppIcon(*cover.cover);
  if (!EnterProgramFolder()) return false;
  LoadLanguageLibrary(L"main");
  Trace("startup: language");
  OpenProfile();
  StartSkin();
  // A missing front end has been reported by the binding; start-up goes on without it.
  LoadRecogate();
  Trace("startup: recognition front end");
  if (!CheckColourDepth()) return false;
  MakeWorkFolders();
  title = plat::LoadStr(kProductName);
  if (ConflictingPhotoApplicationRunning()) return false;
  if (!ClaimSingleInstance()) return false;
  if (!OpenCardDatabase()) return false;
  if (!CreateMainWindow()) return false;
  ShowMainWindow();
  ListAllCards();
  FinishStartup();
  return true;
}

// "fish.ico" of the current folder, else the drawn icon; the cover window shows it.
void CQXCARDApp::LoadAppIcon(CCoverDialog& cover) {
  wxLogNull quiet;
  wxIcon icon;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  const std::filesystem::path file = folder / "fish.ico";
  if (!ec && std::filesystem::is_regular_file(file, ec) &&
      icon.LoadFile(wxString(file.string()), wxBITMAP_TYPE_ICO, 32, 32))
    appIcon = icon;
  else
    appIcon = res::AppIcon();
  cover.SetIcon(appIcon);
  Trace("startup: icon loaded");
}

// The program folder becomes the current folder: every file beside the program is read from
// there, so start-up ends when it can't.
bool CQXCARDApp::EnterProgramFolder() {
  dataFolder = plat::ProgramFolder();
  std::error_code ec;
  if (dataFolder.empty())
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  else
    std::filesystem::current_path(dataFolder, ec);
  if (ec) {
    Trace("startup: program folder not reachable");
    plat::ShowMessage(dataFolder.wstring() + L": " + plat::Utf8ToWide(ec.message()),
                      plat::LoadStr(kErrorCaption), plat::kOk | plat::kIconError);
    return false;
  }
  Trace("startup: program folder is current");
  return true;
}

// The profile under the product's key; an unreadable file leaves an empty profile.
void CQXCARDApp::OpenProfile() {
  if (!plat::OpenAppProfile(
          plat::DefaultProfilePath(plat::LoadStr(kErrorCaption) + L"/" + plat::LoadStr(kAppName))))
    Trace("startup: profile starts empty");
  Trace("startup: profile");
}

// The skin layer and skin.xml: the skin file is loaded whenever one is named; the flag only
// decides whether the main window uses it.
void CQXCARDApp::StartSkin() {
  SkinLayer& skin = SkinLayer::Instance();
  if (!skin.Init()) Trace("startup: skin layer unavailable");
  const SkinSettings skinSettings = ReadSkinSettings();
  skin.enabled = skinSettings.enabled;
  if (!skinSettings.file.empty()) {
    if (!skin.LoadSkinFile(L"SkinMagic/" + skinSettings.file))
      Trace("startup: skin file not loaded");
    skin.SetDialogSkin(L"Dialog");
  }
  Trace("startup: skin");
}

bool CQXCARDApp::CheckColourDepth() {
  if (wxDisplayDepth() < 16) {
    Trace("startup: colour depth too low");
    plat::ShowMessage(plat::LoadStr(kLowColourDepth), plat::LoadStr(kErrorCaption), plat::kOk);
    return false;
  }
  Trace("startup: colour depth");
  return true;
}

// The Image and work folders; one that exists is kept, and start-up goes on without one that
// can't be made (the commands that need it report then).
void CQXCARDApp::MakeWorkFolders() {
  for (const char* name : {"Image", "work"}) {
    std::error_code ec;
    std::filesystem::create_directory(dataFolder / name, ec);
    if (ec) Trace(std::string("startup: ") + name + " folder not made");
  }
}

// One instance per installation: a second one brings the first one's window forward and ends.
bool CQXCARDApp::ClaimSingleInstance() {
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
  return true;
}

bool CQXCARDApp::OpenCardDatabase() {
  CGlobalCardDb::dataFolder = dataFolder.wstring();
  SetCardDbHost(CardDbHost{dataFolder.wstring(), &plat::AppProfile(), nullptr});
  if (!CGlobalCardDb::OpenDatabase((dataFolder / CGlobalCardDb::kDatabaseFile).wstring())) {
    Trace("startup: database failed");
    plat::ShowMessage(plat::LoadStr(kDatabaseFailed), plat::LoadStr(kErrorCaption), plat::kOk);
    return false;
  }
  Trace("startup: database open");
  return true;
}

// The document, the command line, and the main frame with its bars and panes.
bool CQXCARDApp::CreateMainWindow() {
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
  return true;
}

void CQXCARDApp::ShowMainWindow() {
  frame_->SetDataFolder(dataFolder);
  frame_->Maximize(true);
  frame_->SetTitle(W(title));
  frame_->Show();
  Trace("startup: main window shown");
}

void CQXCARDApp::ListAllCards() {
  CDocRequest request;
  request.kind = kReqChooseFolder;
  request.folderId = 0;
  request.folderName = plat::LoadStr(kDefaultFolderName);
  doc_->ApplyRequest(request);
  Trace("startup: all cards listed");
}

// The search kind goes back to full-text search, no card is there to edit yet, and the
// automatic network backup is posted.
void CQXCARDApp::FinishStartup() {
  plat::AppProfile().WriteInt(L"ModeOption", L"querymod", 0);
  if (IButtonStrip* strip = doc_->Panes().ButtonStrip())
    strip->EnableButton(kStripEditCardButton, false);
  if (plat::AppProfile().GetInt(L"BACKUP", L"select", 1) != 0) {
    wxQueueEvent(frame_, new wxCommandEvent(wxEVT_MENU, res::CommandId(res::kCmdNetBackup)));
    Trace("startup: network backup posted");
  }
  Trace("startup: done");
  if (afterStartup) afterStartup(*frame_);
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
