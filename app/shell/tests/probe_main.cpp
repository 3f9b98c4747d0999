// A host of the main program for the start-up tests: it runs the real application object in a
// program folder named by PALLWICK_PROBE_FOLDER, records the start-up and shutdown milestones
// and every message to the file PALLWICK_PROBE_OUT (one line each), and closes the main window
// once the file PALLWICK_PROBE_STOP exists (or at once when that variable is unset). With
// PALLWICK_PROBE_CARD_COLUMN set the card column is shown, as after a login.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/timer.h>

#include "plat/progdir.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "shell/app.h"
#include "carddb/global_card_db.h"
#include "shell/main_frame.h"
#include "shell/main_view.h"
#include "shell/splitter.h"
#include "shell/trace.h"

namespace {

std::mutex g_outMutex;

void Out(const std::string& line) {
  std::lock_guard lock(g_outMutex);
  const char* path = std::getenv("PALLWICK_PROBE_OUT");
  if (!path) return;
  std::ofstream f(path, std::ios::app);
  f << line << '\n';
}

class ProbeReporter : public plat::MessageReporter {
 public:
  int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    Out("MESSAGE " + plat::WideToUtf8(text) + " | " + plat::WideToUtf8(caption));
    return plat::DefaultAnswer(flags);
  }
};

class ProbeApp : public CQXCARDApp {
 public:
  bool OnInit() override {
    if (const char* folder = std::getenv("PALLWICK_PROBE_FOLDER"))
      plat::SetProgramFolderOverride(folder);
    installWindowReporter = false;
    plat::SetReporter(std::make_shared<ProbeReporter>());
    SetTraceListener([](const std::string& step) { Out("TRACE " + step); });
    afterStartup = [this](CMainFrame& frame) { Started(frame); };
    return CQXCARDApp::OnInit();
  }

 private:
  void Started(CMainFrame& frame) {
    const CDocRequest state = Document()->GetState();
    Out("STATE folder=" + std::to_string(state.folderId) + " name=" +
        plat::WideToUtf8(state.folderName));
    Out("TITLE " + frame.GetTitle().utf8_string());
    std::vector<CCardRecord> cards;
    CGlobalCardDb::LoadCardList(
        "SELECT * FROM CardQuery WHERE IsDeleted = 0 ORDER BY CardID, ContentID", cards);
    Out("CARDS " + std::to_string(cards.size()));
    // As after a login: the card column replaces the page column.
    if (std::getenv("PALLWICK_PROBE_CARD_COLUMN")) frame.ShowCardColumn();
    timer_.Bind(wxEVT_TIMER, [this, &frame](wxTimerEvent&) {
      const char* stop = std::getenv("PALLWICK_PROBE_STOP");
      if (!reported_ && frame.MainSplitter()->ColumnWidth(0) > 0) {
        reported_ = true;
        Out("COLUMNS " + std::to_string(frame.MainSplitter()->ColumnWidth(0)) + " " +
            std::to_string(frame.MainSplitter()->ColumnWidth(1)) + " " +
            std::to_string(frame.MainSplitter()->ColumnWidth(2)));
        // A backup job reports from its own thread; its record dies when the call returns.
        // The call must not wait for this (the main) thread, which is joining the job here.
        std::thread job([] {
          std::wstring text = L"3 / 10";
          BackupStatus s{kBackupProgress, kBackupJobUpload, 10, 3, 0, text.c_str()};
          MainFrameBackupStatusCallback(&s);
          text.assign(text.size(), L'#');
        });
        job.join();
        Out("READY");
        return;
      }
      if (!statusSeen_ && frame.LastBackupStatus().eventCode != 0) {
        statusSeen_ = true;
        const BackupStatusCopy& st = frame.LastBackupStatus();
        Out("STATUS " + std::to_string(st.eventCode) + " " + std::to_string(st.jobKind) + " " +
            plat::WideToUtf8(st.messageText));
      }
      if (reported_ && statusSeen_ && (!stop || std::filesystem::exists(stop))) {
        timer_.Stop();
        frame.Close();
      }
    });
    timer_.Start(100);
  }
  wxTimer timer_;
  bool reported_ = false;
  bool statusSeen_ = false;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv) {
  const int rc = wxEntry(argc, argv);
  Out("EXIT " + std::to_string(rc));
  return rc;
}
