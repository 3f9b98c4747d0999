// The dialogs and the wait cursor of the archive library, over wxWidgets. They need the
// program's wx application and its main thread; elsewhere they choose nothing and show no cursor.
#include "wx_ui.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace zipops {
namespace {

bool WxUsable() { return wxTheApp != nullptr && wxIsMainThread(); }

}  // namespace

std::vector<std::string> WxZipUi::ChooseFiles(const std::wstring& filter, bool multiple) {
  std::vector<std::string> files;
  if (!WxUsable()) return files;
  long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | (multiple ? wxFD_MULTIPLE : 0);
  wxFileDialog dialog(nullptr, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                      wxString(filter), style);
  if (dialog.ShowModal() != wxID_OK) return files;
  wxArrayString paths;
  if (multiple) {
    dialog.GetPaths(paths);
  } else {
    paths.Add(dialog.GetPath());
  }
  for (const wxString& path : paths) files.emplace_back(path.utf8_string());
  return files;
}

std::optional<std::string> WxZipUi::ChooseFolder(const std::wstring& title) {
  if (!WxUsable()) return std::nullopt;
  wxDirDialog dialog(nullptr, wxString(title), wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.GetPath().utf8_string();
}

std::shared_ptr<void> WxZipUi::Busy() {
  if (!WxUsable()) return nullptr;
  return std::make_shared<wxBusyCursor>();
}

}  // namespace zipops
