#pragma once
// Driving the import and export wizards from a test: settling the event loop, pressing the
// sheet's buttons, screenshots, and a card database whose per-card callbacks collect the
// imported cards and hand over the cards to export.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>

#include "exchange/cardswap.h"
#include "exchange/wizard.h"
#include "plat/textconv.h"

namespace wizard_driver {

namespace fs = std::filesystem;
using exchange::CWizardSheet;

inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
  }
}

// Lets queued calls run until `done` holds (at most 10 s).
template <class Done>
inline bool Until(Done done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// What the screen shows of the wizard, as <CARD_SCREENSHOT_DIR>/<name>.png when that is set.
inline void Screenshot(wxWindow* window, const std::string& name) {
  const char* dir = std::getenv("CARD_SCREENSHOT_DIR");
  if (!dir) return;
  for (int i = 0; i < 10; ++i) {
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const wxSize size = window->GetClientSize();
  wxBitmap shot(size);
  wxMemoryDC mem(shot);
  wxWindowDC own(window);
  mem.Blit(0, 0, size.x, size.y, &own, 0, 0);
  mem.SelectObject(wxNullBitmap);
  shot.SaveFile(wxString(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

inline std::wstring W(const fs::path& p) { return plat::Utf8ToWide(p.string()); }

inline void Click(wxCheckBox* box, bool value) {
  box->SetValue(value);
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(value ? 1 : 0);
  box->GetEventHandler()->ProcessEvent(event);
}

inline void Pick(wxRadioButton* button) {
  button->SetValue(true);
  wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

inline void SelectRow(wxListCtrl* list, long row) {
  for (long i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
  list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

inline CCardRecord Card(const wchar_t* name, const wchar_t* mobile, const wchar_t* phone) {
  CCardRecord card;
  CFieldEntry e;
  e.Contents = name;
  card.Entries[kCatName].push_back(e);
  if (*mobile) {
    e.Contents = mobile;
    card.Entries[kCatMobile].push_back(e);
  }
  if (*phone) {
    e.Contents = phone;
    card.Entries[kCatTelephone].push_back(e);
  }
  card.firsttime = L"2024-01-02 03:04:05";
  return card;
}

inline std::vector<CCardRecord>* g_imported = nullptr;
inline std::vector<CCardRecord>* g_toExport = nullptr;

inline int Imported(CCardImportParams&, CCardRecord& card) {
  g_imported->push_back(card);
  return 1;
}
inline int CountCards(CCardExportParams&) { return static_cast<int>(g_toExport->size()); }
inline int ExportCards(CCardExportParams& block) {
  int written = 0;
  for (const CCardRecord& card : *g_toExport) {
    if (block.sink && block.sink(card, block)) ++written;
    if (block.simExporter && block.simExporter->freeSlots.empty()) break;
  }
  return written;
}

// Blocks as the card database hands them over: the cards go to Imported and come from
// g_toExport; the folders offered are 1 "默认", 7 "客户" and, for import, the recycle bin 5.
inline CCardImportParams ImportBlock(const fs::path& dataFolder) {
  CCardImportParams block;
  block.importCard = Imported;
  block.dataFolder = W(dataFolder);
  block.folders = {MakeFolderItem(1, L"默认"), MakeFolderItem(5, L"回收站"),
                   MakeFolderItem(7, L"客户")};
  return block;
}
inline CCardExportParams ExportBlock(const fs::path& dataFolder, int mode,
                                     std::vector<uint32_t> ids) {
  CCardExportParams block;
  block.Reset();
  block.mode = mode;
  block.cardIds = std::move(ids);
  block.dataFolder = W(dataFolder);
  block.countCards = CountCards;
  block.exportCards = ExportCards;
  block.folders = {MakeFolderItem(1, L"默认"), MakeFolderItem(7, L"客户")};
  return block;
}

// Runs `operation` (2 import, 3 export) over `block`; `drive` works the wizard from inside its
// modal loop. What `drive` leaves open is finished when it stands on `finishPage`, else
// cancelled. The pages shown, in order.
inline std::vector<int> RunWizard(void* block, unsigned operation, int finishPage,
                                  const std::function<void(CWizardSheet&)>& drive) {
  std::vector<int> path;
  CWizardSheet::onPageShown = [&path](CWizardSheet& sheet, int page) {
    if (sheet.ActiveIndex() == page) path.push_back(page);
  };
  bool ran = false;
  CWizardSheet::onShown = [&](CWizardSheet& sheet) {
    ran = true;
    drive(sheet);
    if (sheet.IsModal()) {
      Until([&] { return !sheet.JobRunning() && !sheet.Busy(); });
      if (sheet.ActiveIndex() == finishPage) sheet.PressFinish();
      else sheet.PressCancel();
    }
  };
  QXCardDataOperate(block, operation);
  CWizardSheet::onShown = nullptr;
  CWizardSheet::onPageShown = nullptr;
  EXPECT_TRUE(ran);
  return path;
}

// Presses Next and lets the wizard settle (jobs, tests and readings end).
inline void Next(CWizardSheet& sheet) {
  sheet.PressNext();
  Until([&] { return !sheet.JobRunning() && !sheet.Busy(); });
  Settle();
}

// A wizard test program's main: the tests run inside a wx application.
inline int RunWizardTests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  wxInitAllImageHandlers();
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}

}  // namespace wizard_driver
