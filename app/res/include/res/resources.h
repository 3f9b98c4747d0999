#pragma once
#include <vector>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/menu.h>

namespace res {

// Command ids of the main menu and the two tool bars.
enum Command : int {
  kCmdCapture = 32771,
  kCmdNewCard = 24808,
  kCmdEditCard = 24807,
  kCmdPrintCard = 24805,
  kCmdPrintPreview = 24815,
  kCmdAppExit = 57665,
  kCmdImport = 24811,
  kCmdExport = 24816,
  kCmdLocalBackup = 24817,
  kCmdLocalRestore = 24818,
  kCmdNetBackup = 32795,
  kCmdNetRestore = 32796,
  kCmdDuplicates = 32779,
  kCmdWebSite = 32775,
  kCmdSettings = 24819,
  kCmdLogin = 32817,
  kCmdLogout = 32781,
  kCmdHelp = 24820,
  kCmdAbout = 57664,
  // search tool bar (128)
  kCmdSearchPlaceholder = 24812,
  kCmdSearchKind = 24813,
  kCmdSearch = 32798,
  // edit tool bar (1032)
  kCmdSaveForm = 32818,
  kCmdCloseForm = 32819,
  kCmdRotateFront = 32821,
  kCmdRotateBack = 32822,
  kCmdScaleFront = 32823,
  kCmdScaleBack = 32824,
  kCmdPrevCard = 32825,
  kCmdNextCard = 32826,
  // folder panel context menu (163)
  kCmdRenameFolder = 32773,
  kCmdDeleteFolder = 32774,
  kCmdAddFolder = 32812,
  // search kinds (178)
  kCmdKindFullText = 33852,
  kCmdKindName = 32801,
  kCmdKindCompany = 32802,
  kCmdKindMobile = 32803,
  kCmdKindEmail = 32804,
  kCmdKindMessenger = 32805,
  kCmdKindHomePage = 32806,
  // card list popups (176)
  kCmdBrowseImage = 32809,
  kCmdDeleteCards = 32811,
  kCmdEditCards = 32812,
  kCmdLocalBackupCards = 32816,
  kCmdMoveToFriends = 32813,
  kCmdMoveToColleagues = 32814,
  kCmdMoveToBusiness = 32815,
  kCmdRestoreCards = 33816,
  kCmdRestoreAllCards = 33817,
  kCmdPurgeCards = 33818,
  kCmdPurgeAllCards = 33819,
  // image display scales (1043)
  kCmdScaleBestFit = 32830,
  kCmdScale100 = 32831,
  kCmdScale66 = 32832,
  kCmdScale50 = 32833,
  // field classes of a marked region (177): class id = command - kCmdRegionFirst
  kCmdRegionFirst = 33831,
  kCmdRegionLast = 33843,
  // the browse dialog's menu (1007)
  kCmdCopyImage = 32808,
};

// The ids the card list gives the user's folders in its "将此名片移动到" popup: a range of
// their own, so that no folder's item can be taken for another command.
inline constexpr int kFirstUserFolderMoveId = 20000;
inline constexpr int kLastUserFolderMoveId = 20999;

// A tool bar button's text from its command string: the last non-empty piece after splitting
// at line feeds; empty when there is none.
std::wstring ToolText(const std::wstring& commandString);

// Window ids are below 0x7FFF here, while several command numbers of the program are above
// it: CommandId gives the id a command number travels as. Numbers below 0x7FFF stay as they
// are; 0x7FFF to 0xDFFF move down by 0x4000; the class library's standard commands (0xE000 and
// up) become the toolkit's own ids. Every menu, tool bar and button uses it.
int CommandId(int command);

// Loads the main program's string table (res/main.str in the program folder) into the
// process's tables as module "main", and the data exchange library's (res/qxcarddata.str) as
// module "qxcarddata". False when a file can't be read.
bool LoadMainStrings();

// Menu 128, the main window's menu bar.
wxMenuBar* BuildMainMenu();

// The application icon (icon 128): a drawn card, for when fish.ico is missing.
wxIcon AppIcon();
// Bitmap 182: the 200 x 200 card placeholder picture of the thumbnail list.
wxBitmap CardPlaceholder();
// A 24 x 24 tool bar picture for an icon id of the two tool bars.
wxBitmap ToolBitmap(int iconId);

// Menu 163, the folder panel's context menu: rename, delete, add.
wxMenu* FolderMenu();

// Menu 178, the search kinds: full text, name, company, mobile, e-mail, instant messaging,
// home page, as check items.
wxMenu* SearchKindMenu();
// The search kind (0, 2-7) of an item of menu 178, -1 for another id; and the item of a kind.
int SearchKindOfCommand(int commandId);
int SearchKindCommand(int kind);

// Menu 176, popup "_LIST_": browse images, delete, edit, local backup, network backup and the
// "将此名片移动到" popup with the three fixed folders; the user's folders are appended there by
// the card list.
wxMenu* CardListMenu(wxMenu** moveTo);
// Menu 176, popup "_RECYCLED_": restore, restore all, delete, delete all.
wxMenu* RecycledMenu();

// Menu 1043, the display scales: best fit, 100 %, 66 %, 50 %.
wxMenu* ScaleMenu();
// The scale index (0 best fit, 1 50 %, 2 66 %, 3 100 %) of an item id of menu 1043, -1 for
// another id.
int ScaleIndexOfCommand(int commandId);

// Menu 177, the field classes of a marked image region: 姓名 .. 备注, commands 33831-33843.
wxMenu* RegionMenu();
// The class id 0-12 of an item id of menu 177, -1 for another id.
int RegionClassOfCommand(int commandId);

// Menu 1007, the browse dialog's popup: 复制.
wxMenu* CopyImageMenu();

// The pictures of a strip bitmap, each `width` x 16 with a magenta mask: bitmap 159 (seven
// 16-pixel folder icons: all cards, a built-in folder, ..., 3 a user's folder), 1027 (two:
// the recycle bin, add a folder), 160 (two 7-pixel arrows: down, up) and 1029 (thirteen 16-pixel
// field category icons, name to remark). Empty for other ids.
std::vector<wxBitmap> StripImages(int bitmapId);

// A 16 x 16 icon of the dialogs' buttons: 130 (next card), 131 (previous card), 173 (confirm),
// 174 (cancel).
wxBitmap ButtonIcon(int iconId);

}  // namespace res
