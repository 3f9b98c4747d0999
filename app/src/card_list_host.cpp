/*
 * Lets the card list reach the main window through an interface, looking the frame up again on
 * every call instead of keeping a pointer. While no frame exists, queries give defaults and frame
 * actions do nothing. Making a card current goes through the document instead, and menu commands
 * go through the shared frame commands.
 */
#include "app/card_list_host.h"

#include <wx/statusbr.h>

#include "app/frame_commands.h"
#include "imageviews/image_browse_dialog.h"
#include "shell/main_frame.h"

namespace {

class MainFrameHost : public ICardListHost {
 public:
  explicit MainFrameHost(CQXCARDDoc& doc) : doc_(doc) {}
  ::ViewMode ViewMode() const override { return Frame() ? Frame()->ViewMode() : kModeBrowse; }
  bool CardColumnVisible() const override { return Frame() && Frame()->CardColumnVisible(); }
  void SwitchViewMode(::ViewMode mode) override {
    if (Frame()) Frame()->SwitchViewMode(mode);
  }
  // The spare vector gives callers a valid reference while there is no frame. What they put in it
  // stays in this host.
  std::vector<CCardRecord>& SearchResults() override {
    return Frame() ? Frame()->searchResults : spareCards_;
  }
  std::vector<uint32_t>& RowsToDrop() override {
    return Frame() ? Frame()->rowsToDrop : spareRows_;
  }
  void ShowCardCounts(const wxString& text) override {
    if (!Frame()) return;
    // Counts go into field index 4, so the status bar needs at least five fields.
    if (wxStatusBar* status = Frame()->GetStatusBar(); status && status->GetFieldsCount() > 4)
      status->SetStatusText(text, 4);
  }
  void SetCurrentCard(const CCardRecord& card) override {
    CDocRequest r;
    r.card = card;
    r.kind = kReqMakeCurrent;
    doc_.ApplyRequest(r);
  }
  void SendCommand(int command) override { MainFrameCommands().SendCommand(command); }
  int TrackPopupMenu(wxMenu& menu, wxWindow* owner, const wxPoint& screenPos) override {
    return MainFrameCommands().TrackPopupMenu(menu, owner, screenPos);
  }
  void LocalBackupCards(const std::vector<uint32_t>& cardIds) override {
    if (Frame()) Frame()->LocalBackupCards(cardIds);
  }
  void BackupSelectedCards() override {
    if (Frame()) Frame()->BackupSelectedCards();
  }
  bool BrowseImages(CCardsExploreView& list, const CCardRecord& card, int side, CCardRecord& shown) override {
    const std::wstring folder = Frame() ? Frame()->DataFolder() : GetCardDbHost().dataFolder;
    CardListBrowse cards(list);
    CImageBrowseDialog dialog(nullptr, cards, folder, card, side);
    // The dialog lives on this stack frame, so the list may hold its address only during the modal
    // loop and must drop it before the return.
    list.SetImageBrowser(&dialog);
    dialog.ShowModal();
    list.SetImageBrowser(nullptr);
    // Read after the loop and before the dialog is destroyed, so the caller gets the card the
    // dialog ended on.
    shown = dialog.Card();
    return true;
  }

 private:
  static CMainFrame* Frame() { return CMainFrame::Instance(); }
  CQXCARDDoc& doc_;
  std::vector<CCardRecord> spareCards_;
  std::vector<uint32_t> spareRows_;
};

}  // namespace

std::unique_ptr<ICardListHost> MakeMainFrameCardListHost(CQXCARDDoc& doc) {
  return std::make_unique<MainFrameHost>(doc);
}
