// The main frame's search, duplicate, edit and new-card commands.
#include <filesystem>

#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "carddb/global_card_db.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "res/resources.h"
#include "shell/card_search.h"
#include "shell/main_frame.h"
#include "shell/main_view.h"
#include "shell/search_edit.h"
#include "shell/skin.h"
#include "shell/text_toolbar.h"
#include "shell/tool_layout.h"
#include "shell/web_address.h"

namespace {

constexpr unsigned kNothingToEdit = 61480;
constexpr unsigned kNotice = 16481;

wxString W(const std::wstring& s) { return wxString(s.c_str()); }

// Kinds 6 and 7 have their string ids in reverse order: 6 gives 61491 and 7 gives 61490. Kinds 0
// and 1 and any unknown value share the default caption.
unsigned KindCaption(int kind) {
  switch (kind) {
    case 2: return 61486;
    case 3: return 61487;
    case 4: return 61488;
    case 5: return 61489;
    case 6: return 61491;
    case 7: return 61490;
    default: return 61485;
  }
}

}  // namespace

void CMainFrame::BindSearchAndCardCommands() {
  const int kindButton = res::CommandId(res::kCmdSearchKind);
  // A plain click leaves askSearchKind_ as it stands. OnSearch sets it to 1 on each run, so a
  // click that follows a search opens the kind menu as the arrow does.
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { OnSearch(); }, kindButton);
  Bind(wxEVT_TOOL_DROPDOWN,
       [this](wxCommandEvent&) {
         askSearchKind_ = 1;
         OnSearch();
       },
       kindButton);
  for (int id : {res::CommandId(res::kCmdSearch), kMsgSearchRequest})
    Bind(wxEVT_MENU,
         [this](wxCommandEvent&) {
           // These two commands search with the stored kind at once, without the menu.
           askSearchKind_ = 0;
           OnSearch();
         },
         id);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnEditCard(); }, res::CommandId(res::kCmdEditCard));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnNewCard(); }, res::CommandId(res::kCmdNewCard));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDuplicates(); }, res::CommandId(res::kCmdDuplicates));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnHelp(); }, res::CommandId(res::kCmdHelp));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnWebSite(); }, res::CommandId(res::kCmdWebSite));

  auto browsingOrResult = [this] {
    return modes_.viewMode == kModeBrowse || modes_.viewMode == kModeResult;
  };
  for (int id : {kindButton, res::CommandId(res::kCmdSearch), res::CommandId(res::kCmdEditCard)})
    Bind(wxEVT_UPDATE_UI,
         [this, browsingOrResult, kindButton](wxUpdateUIEvent& e) {
           e.Enable(browsingOrResult());
           // The search box is a control and not a command, so it has no update event of its own
           // here; it follows the state of the kind button.
           if (e.GetId() == kindButton && searchEdit_) searchEdit_->Enable(browsingOrResult());
         },
         id);
  Bind(wxEVT_UPDATE_UI,
       [this, browsingOrResult](wxUpdateUIEvent& e) {
         // Unlike the other search and card commands, this one stays enabled in new-card mode, so
         // one new card can follow another.
         e.Enable(browsingOrResult() || modes_.viewMode == kModeNewCard);
       },
       res::CommandId(res::kCmdNewCard));
}

// The caption comes from the stored kind. A new text can change the button's width, so the bar is
// realized again, and only then can the search box be placed by the tools' new rectangles.
void CMainFrame::UpdateSearchButtonText() {
  if (!searchBar_) return;
  searchBar_->SetToolText(res::CommandId(res::kCmdSearchKind), W(plat::LoadStr(KindCaption(QueryMode()))));
  searchBar_->Realize();
  PlaceSearchEdit();
}

void CMainFrame::PlaceSearchEdit() {
  if (!searchBar_ || !searchEdit_) return;
  const wxRect kind = searchBar_->GetToolRect(res::CommandId(res::kCmdSearchKind));
  const wxRect gap = searchBar_->GetToolRect(res::kCmdSearchPlaceholder);
  // wxRect's right and bottom are the last pixels inside, while the box is sized by right minus
  // left; adding 1 turns them into outer edges. A tool at left 10 with width 5 has GetRight() 14
  // and passes 15.
  const PaneRect box = PlaceSearchEditRect({kind.GetLeft(), kind.GetTop(), kind.GetRight() + 1, kind.GetBottom() + 1},
                                           {gap.GetLeft(), gap.GetTop(), gap.GetRight() + 1, gap.GetBottom() + 1});
  searchEdit_->SetSize(box.left, box.top, box.right - box.left, box.bottom - box.top);
  searchEdit_->Refresh();
  searchBar_->Refresh();
}

// Returns 1 once a kind has been picked and 0 when the menu gives none. The choice travels through
// the profile: QueryMode reads it back for the caption and for the search itself.
int CMainFrame::ChooseSearchKind() {
  std::unique_ptr<wxMenu> menu(res::SearchKindMenu());
  const int current = res::CommandId(res::SearchKindCommand(QueryMode()));
  for (wxMenuItem* item : menu->GetMenuItems()) item->Check(item->GetId() == current);
  // The menu opens just below the search bar: 2 pixels in from its left edge and 2 under its
  // client area, in screen coordinates.
  const wxPoint under = searchBar_->ClientToScreen(wxPoint(2, searchBar_->GetClientSize().y));
  wxWindow* owner = mainView_ ? static_cast<wxWindow*>(mainView_) : this;
  const int chosen = SkinLayer::Instance().TrackPopupMenu(*menu, owner, under + wxPoint(0, 2));
  const int kind = res::SearchKindOfCommand(chosen);
  if (kind < 0) return 0;
  plat::AppProfile().WriteInt(L"ModeOption", L"querymod", kind);
  return 1;
}

void CMainFrame::OnSearch() {
  // Becomes 0 only when the kind menu was shown and left without a choice; a non-empty result then
  // does not switch the view.
  int ask = 1;
  if (askSearchKind_) ask = ChooseSearchKind();
  // Back to asking for the next run; the handlers that want no menu clear the flag just before
  // each call.
  askSearchKind_ = 1;
  UpdateSearchButtonText();
  const int folderId = doc_.GetState().folderId;
  if (folderId == kFolderRecycleBin || !searchEdit_) return;
  const std::wstring text = searchEdit_->GetValue().ToStdWstring();
  // The text is checked before any query runs, so a refused text leaves the previous results as
  // they were.
  if (!CGlobalCardDb::IsValidSearchText(text)) return;
  wxBusyCursor wait;
  const int kind = QueryMode();
  const bool knownKind = kind >= 0 && kind <= 7;
  // With a negative folder id, a folder search and a kind outside 0 to 7 stop here; the other
  // kinds still run.
  if (folderId < 0 && (!knownKind || kind == kSearchFolder)) return;
  RunCardSearch(kind, folderId, text, searchResults);
  if (searchResults.empty()) {
    if (knownKind) SwitchViewMode(kModeResult);
  } else if (ask) {
    // Stored before the switch, so that code run by the mode change already finds the source of
    // the new results.
    modes_.querySource = kSourceSearch;
    SwitchViewMode(kModeResult);
  }
}

void CMainFrame::OnDuplicates() {
  wxBusyCursor wait;
  searchResults.clear();
  CGlobalCardDb::LoadCardList("SELECT * FROM CardQuery_SAMENAME", searchResults);
  // The query's rows are replaced by the full records from the document. A card that cannot be
  // loaded keeps its row from the query, so the number of results does not change.
  for (CCardRecord& card : searchResults) {
    CCardRecord full;
    if (doc_.LoadCard(card.CardID, full)) card = std::move(full);
  }
  modes_.querySource = kSourceDuplicates;
  SwitchViewMode(kModeResult);
}

void CMainFrame::OnEditCard() {
  doc_.SetEditMode(kCardEditExisting);
  printPending_ = 0;
  const CDocRequest state = doc_.GetState();
  // Cards in the recycle bin are not edited, and a card id of 0 means that no card is chosen.
  if (state.folderId == kFolderRecycleBin || state.card.CardID == 0 || state.card.IsEmpty()) return;
  bool anyField = false;
  // One filled entry from kCatName to kCatRemark is enough to open the form; with none, the user
  // gets a notice and the view stays.
  for (int c = kCatName; c <= kCatRemark; ++c) anyField = anyField || !state.card.Entries[c].empty();
  if (!anyField) {
    plat::ShowMessage(plat::LoadStr(kNothingToEdit) + L"!", plat::LoadStr(kNotice), plat::kOk);
    return;
  }
  SwitchViewMode(kModeEdit);
}

// Called for the status records of a backup job, with the codes set by DescribeBackupStatus: 1
// after an upload refreshes the card's backup mark, 2 after a restore adds the card to the list.
// The card is read from the database first, and nothing happens if that fails or no list is open.
void CMainFrame::ReloadCard(int cardId, int what) {
  CCardRecord card;
  if (!doc_.LoadCard(cardId, card)) return;
  ICardRows* rows = doc_.Panes().CardRows();
  if (!rows) return;
  if (what == 1) rows->UpdateBackupMark(card);
  if (what == 2) rows->AppendCardItem(card);
}

void CMainFrame::OnHelp() {
  const std::filesystem::path book = dataFolder_ / "help" / "help.hhp";
  std::error_code ec;
  // The controller is a member because the help window outlives this call.
  if (!help_) help_ = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
  bool opened = false;
  if (std::filesystem::is_regular_file(book, ec)) {
    // Silences the wxWidgets log while the book is opened, so that a failure shows only the
    // message below. The error code passed to the file test keeps a file system error from
    // throwing.
    wxLogNull quiet;
    opened = help_->AddBook(wxFileName(wxString(book.string())), false) && help_->DisplayContents();
  }
  if (!opened)
    plat::ShowMessage(L"没有找到帮助文件!", plat::LoadStr(54043), plat::kOk | plat::kIconError);
}

void CMainFrame::OnWebSite() {
  const std::wstring site = plat::AppProfile().GetString(L"WEB", L"site", L"");
  // The address comes from an editable profile, and the system launcher opens more than web pages,
  // so only text accepted as a web address reaches it. A missing entry reads as empty.
  if (IsWebAddress(site)) wxLaunchDefaultBrowser(W(site));
}

// Needs no chosen card, so it has none of OnEditCard's checks. The edit mode is set before the
// view changes, and OnClose later reads it to tell a new card from an existing one.
void CMainFrame::OnNewCard() {
  doc_.SetEditMode(kCardEditNew);
  printPending_ = 0;
  SwitchViewMode(kModeNewCard);
}
