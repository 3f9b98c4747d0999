#pragma once
// The folder panel of the folder column and the dialog that asks for a folder name.
#include <functional>
#include <string>

#include <wx/dialog.h>

#include "views/frame_commands.h"
#include "views/office_panel.h"

class wxTextCtrl;

// How a folder name given in the dialog is judged.
enum class FolderNameVerdict {
  kAccept,
  kEmpty,     // "自定义名片夹名称不能为空"
  kRejected,  // a character the search text refuses; no message
  kTaken,     // the name of another folder (or of this one)
};
FolderNameVerdict CheckFolderName(const std::wstring& name);

// Dialog 132: asks for a folder name under `caption`. OK closes only on an accepted name.
class CFolderNameDialog : public wxDialog {
 public:
  static constexpr int kMaxName = 100;
  CFolderNameDialog(const std::wstring& caption, wxWindow* parent);

  std::wstring Name() const { return name_; }
  wxTextCtrl* NameEdit() const { return edit_; }
  // The OK button's work: judges the name, tells the user why it is refused, and closes the
  // dialog with OK when it is accepted. True when accepted.
  bool TryAccept();

 private:
  std::wstring caption_;
  std::wstring name_;
  wxTextCtrl* edit_ = nullptr;
};

class CCardsOptionView : public COfficeXPView, public IFolderList {
 public:
  CCardsOptionView(wxWindow* parent, CQXCARDDoc& doc, IFrameCommands& frame);
  ~CCardsOptionView() override;

  // Appends the user's folders whose names no folder item has yet.
  void AddMissingFolders();
  void OnUpdate(int hint) override;
  bool FolderEntry(size_t index, int& id, std::wstring& name) const override;

  // The context menu's commands on the item last right-clicked, and the add procedure.
  void AddFolder();
  void RenameFolder();
  void DeleteFolder();
  int ContextIndex() const { return contextIndex_; }

  // Asks for a folder name under `caption`; false when cancelled. The dialog by default;
  // tests answer in its place.
  std::function<bool(const std::wstring& caption, std::wstring& name)> askName;

 protected:
  void OnItemClicked(PanelItemRef item) override;
  void OnItemRightClicked(PanelItemRef item) override;

 private:
  void AppendFolder(int id, const std::wstring& name);
  IFrameCommands& frame_;
  int contextIndex_ = 0;
};
