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
};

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
// A 24 x 24 tool bar picture for an icon id of the two tool bars.
wxBitmap ToolBitmap(int iconId);

// Menu 163, the folder panel's context menu: rename, delete, add.
wxMenu* FolderMenu();

// The pictures of a strip bitmap, each `width` x 16 with a magenta mask: bitmap 159 (seven
// 16-pixel folder icons: all cards, a built-in folder, ..., 3 a user's folder), 1027 (two:
// the recycle bin, add a folder) and 160 (two 7-pixel arrows: down, up). Empty for other ids.
std::vector<wxBitmap> StripImages(int bitmapId);

// A 16 x 16 icon of the dialogs' buttons: 173 (confirm), 174 (cancel).
wxBitmap ButtonIcon(int iconId);

}  // namespace res
