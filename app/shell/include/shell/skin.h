#pragma once
#include <functional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

class wxWindow;
class wxMenu;

// The skin layer: it keeps what the program asks of a skin library (the skin file, the dialog
// skin, the skinned windows) and draws everything with the system theme.
class SkinLayer {
 public:
  static SkinLayer& Instance();

  bool Init();
  void Exit();
  bool LoadSkinFile(const std::wstring& path);
  void SetDialogSkin(const std::wstring& name);
  void SetWindowSkin(wxWindow* window, const std::wstring& name);
  // Shows the popup menu at `screenPos` (the mouse when not given) and returns the chosen
  // command id, 0 when none.
  int TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos = wxDefaultPosition);

  // The process-wide skin flag: whether the main frame and its bars use the skin.
  bool enabled = false;
  // When set, popups are answered by it instead of the user (tests).
  std::function<int(wxMenu& menu)> popupAnswer;

  bool Initialised() const { return initialised_; }
  const std::wstring& SkinFile() const { return skinFile_; }
  const std::wstring& DialogSkin() const { return dialogSkin_; }

 private:
  bool initialised_ = false;
  std::wstring skinFile_;
  std::wstring dialogSkin_;
};
