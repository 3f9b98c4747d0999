#include "app/capture_commands.h"
#include "app/page_column.h"
#include "app/view_panes.h"
#include "shell/app.h"

namespace {

// The program: the application object with the views' panes in place before it starts.
class PallwickApp : public CQXCARDApp {
 public:
  bool OnInit() override {
    RegisterViewPanes();
    RegisterPageColumn();
    afterStartup = [](CMainFrame& frame) { InstallCaptureCommands(frame); };
    return CQXCARDApp::OnInit();
  }
};

}  // namespace

wxIMPLEMENT_APP(PallwickApp);
