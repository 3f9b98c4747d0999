/*
 * Registers the factory for the login page's column and gives that page an adapter to the main
 * window. The adapter fetches the frame on each call, so the page can be built or called while no
 * frame exists; getters then return null and setters do nothing.
 */
#include "app/page_column.h"

#include "app/frame_commands.h"
#include "plat/profile.h"
#include "shell/main_frame.h"
#include "shell/panes.h"
#include "webpage/login_view.h"

namespace {

// The main window as the login page sees it.
class MainFrameLoginHost : public ILoginPageHost {
 public:
  CSavedAccount* Account() override { return Frame() ? Frame()->Account() : nullptr; }
  CVaultLinkBinding* BackupLink() override { return Frame() ? Frame()->BackupLink() : nullptr; }
  BackupStatusCallback StatusCallback() override { return &MainFrameBackupStatusCallback; }
  void SetUserStatus(const std::wstring& text) override {
    if (Frame()) Frame()->SetUserStatus(text);
  }
  void ShowCardList() override {
    if (Frame()) Frame()->ShowCardList();
  }
  void SendCommand(int command) override { MainFrameCommands().SendCommand(command); }

 private:
  static CMainFrame* Frame() { return CMainFrame::Instance(); }
};

// Shared by every page the factory builds and kept for the whole run, since the pages are handed a
// reference to it.
MainFrameLoginHost g_loginHost;

}  // namespace

void RegisterPageColumn() {
  RegisterPane(PaneKind::kPageColumn, [](wxWindow* parent, CQXCARDDoc&) -> wxWindow* {
    CTestHtmlCode::Settings settings;
    // Read when the pane is created, not at registration, so the profile has to be open only by
    // then.
    settings.noticeHost = plat::AppProfile().GetString(L"WEB", L"noticehost", L"");
    settings.noticeKey = plat::AppProfile().GetString(L"WEB", L"notices", L"");
    return new CTestHtmlCode(parent, g_loginHost, [] {
      if (CMainFrame* f = CMainFrame::Instance()) f->ShowPageColumn();
    }, settings);
  });
}
