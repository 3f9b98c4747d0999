#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/icon.h>

class wxSingleInstanceChecker;
class CCoverDialog;
class CMainFrame;
class CQXCARDDoc;

// The application object: start-up, the process-wide resources and their release at exit.
class CQXCARDApp : public wxApp {
 public:
  CQXCARDApp();
  ~CQXCARDApp() override;

  bool OnInit() override;  // the start-up sequence; false ends the program
  int OnExit() override;   // the release sequence

  std::filesystem::path dataFolder;
  std::wstring title;
  bool languageLibrary = false;
  wxIcon appIcon;

  // Which set of metrics and font sizes the views use: this platform takes the NT family's.
  static bool IsWinNT();

  CQXCARDDoc* Document() const { return doc_.get(); }
  CMainFrame* MainFrame() const { return frame_; }

  // Set before start-up by hosts that show messages their own way (tests); the program's
  // window-based message reporter is installed otherwise.
  static bool installWindowReporter;
  // Called once start-up succeeded, with the main frame.
  static std::function<void(CMainFrame&)> afterStartup;

 private:
  // The start-up sequence, one step each; a step that answers false ends start-up (it has
  // shown its message, if the step has one).
  bool InitInstance();
  void LoadAppIcon(CCoverDialog& cover);
  bool EnterProgramFolder();
  void OpenProfile();
  void StartSkin();
  bool CheckColourDepth();
  void MakeWorkFolders();
  bool ClaimSingleInstance();
  bool OpenCardDatabase();
  bool CreateMainWindow();
  void ShowMainWindow();
  void ListAllCards();
  void FinishStartup();
  void ExitInstance();
  void LoadLanguageLibrary(const std::wstring& moduleKey);
  void OnAbout(wxCommandEvent& event);

  std::unique_ptr<wxSingleInstanceChecker> instanceChecker_;
  std::unique_ptr<CQXCARDDoc> doc_;
  CMainFrame* frame_ = nullptr;
  bool released_ = false;
};

// The title of a photo-editing application whose window makes the program quit; none is known
// on this platform, so the check answers "not running".
bool ConflictingPhotoApplicationRunning();

// The About box (dialog 100).
void ShowAboutDialog(wxWindow* parent, const wxIcon& icon);
