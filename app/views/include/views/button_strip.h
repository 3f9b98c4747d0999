#pragma once
// The button strip of the folder column: capture, new card, edit card, network backup and the
// web card page.
#include <string>

#include <wx/font.h>
#include <wx/panel.h>

#include "shell/document.h"
#include "shell/web_address.h"
#include "ui/backup_status.h"
#include "views/frame_commands.h"

class wxButton;

class CCardPressButtonView : public wxPanel, public IDocView, public IButtonStrip {
 public:
  static constexpr int kCapture = 8026;
  static constexpr int kNewCard = 8027;
  static constexpr int kEditCard = 8028;
  static constexpr int kBackup = 8029;
  static constexpr int kWebCard = 8030;

  CCardPressButtonView(wxWindow* parent, CQXCARDDoc& doc, IFrameCommands& frame);
  ~CCardPressButtonView() override;

  void OnUpdate(int) override {}
  void EnableButton(int id, bool enable) override;
  // The status of a backup job: an upload that starts turns the backup button into its stop
  // button, one that ends turns it back and enables it.
  void OnBackupStatus(const BackupStatusCopy& status);
  wxButton* Button(int id) const;

  // The card web page: the profile's address of the card web service and "/login.jsp".
  static std::wstring CardWebPage();

 private:
  void OnButton(wxCommandEvent& event);
  CQXCARDDoc& doc_;
  IFrameCommands& frame_;
  wxFont font_;
};
