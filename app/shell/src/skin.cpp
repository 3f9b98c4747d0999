/*
 * Holds the skin settings in one shared object and runs popup menus; the skin path and name are
 * merely stored, and no window's look changes.
 */
#include "shell/skin.h"

#include <wx/menu.h>
#include <wx/window.h>

SkinLayer& SkinLayer::Instance() {
  static SkinLayer layer;
  return layer;
}

bool SkinLayer::Init() {
  initialised_ = true;
  return true;
}

void SkinLayer::Exit() {
  initialised_ = false;
  skinFile_.clear();
  dialogSkin_.clear();
}

bool SkinLayer::LoadSkinFile(const std::wstring& path) {
  skinFile_ = path;
  return true;
}

void SkinLayer::SetDialogSkin(const std::wstring& name) { dialogSkin_ = name; }

void SkinLayer::SetWindowSkin(wxWindow*, const std::wstring&) {}

// Returns the chosen item's id, or 0 for none. A set popupAnswer decides without showing the menu.
int SkinLayer::TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos) {
  if (popupAnswer) return popupAnswer(menu);
  if (!owner) return 0;
  // The default position means the mouse pointer, so it must not be converted.
  const wxPoint at = screenPos == wxDefaultPosition ? wxDefaultPosition : owner->ScreenToClient(screenPos);
  const int id = owner->GetPopupMenuSelectionFromUser(menu, at);
  return id == wxID_NONE ? 0 : id;
}
