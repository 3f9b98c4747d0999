/*
 * Builds the program's menus and small pictures in code and turns command numbers into window ids
 * and back. Menu items get their ids through CommandId, so the lookups from an id apply CommandId
 * to each candidate command and compare, giving -1 for no match. Pictures are drawn into memory
 * bitmaps by two helpers, one for plain cards and one that leaves the uncovered ground
 * transparent. Each call makes new menus and bitmaps for the caller. Strings are loaded separately
 * into process-wide tables, and the menu texts here don't depend on them.
 */
#include "res/resources.h"

#include <functional>
#include <memory>

#include <wx/dcmemory.h>

#include "plat/progdir.h"
#include "plat/strtable.h"

namespace res {

// For example 32771 (kCmdCapture) becomes 32771 - 16384 = 16387, and 57665 becomes wxID_EXIT. A
// standard command missing from the switch gives wxID_ANY, so a new one has to be added here
// before a menu uses it. kCmdAddFolder and kCmdEditCards are both 32812 and so share an id; only
// the menu they come from tells them apart.
int CommandId(int command) {
  if (command < 0x7FFF) return command;
  if (command < 0xE000) return command - 0x4000;
  switch (command) {
    case 57600: return wxID_NEW;
    case 57601: return wxID_OPEN;
    case 57606: return wxID_PRINT_SETUP;
    case 57607: return wxID_PRINT;
    case 57609: return wxID_PREVIEW;
    case 57664: return wxID_ABOUT;
    case 57665: return wxID_EXIT;
    default: return wxID_ANY;
  }
}

bool LoadMainStrings() {
  bool ok = true;
  for (const char* module : {"main", "qxcarddata"}) {
    auto table = std::make_shared<plat::StringTable>();
    if (!table->LoadFile(plat::ProgramFile(std::string("res/") + module + ".str"))) {
      // One unreadable file doesn't keep the other table from loading; it only makes the result
      // false.
      ok = false;
      continue;
    }
    plat::StringTables::Instance().AddTable(module, table);
  }
  return ok;
}

// Each menu belongs to the bar once appended, and the bar to the caller until a frame takes it.
// The part after the tab in an item's text is its keyboard shortcut.
wxMenuBar* BuildMainMenu() {
  auto* file = new wxMenu;
  file->Append(CommandId(kCmdCapture), wxString::FromUTF8("拍摄名片"));
  file->Append(CommandId(kCmdNewCard), wxString::FromUTF8("新建名片(&N)\tCtrl+N"));
  file->Append(CommandId(kCmdEditCard), wxString::FromUTF8("编辑名片"));
  file->AppendSeparator();
  file->Append(CommandId(kCmdPrintCard), wxString::FromUTF8("打印名片"));
  file->Append(CommandId(kCmdPrintPreview), wxString::FromUTF8("打印预览"));
  file->AppendSeparator();
  file->Append(CommandId(kCmdAppExit), wxString::FromUTF8("退出(&X)"));

  auto* data = new wxMenu;
  data->Append(CommandId(kCmdImport), wxString::FromUTF8("数据导入"));
  data->Append(CommandId(kCmdExport), wxString::FromUTF8("数据导出"));
  data->AppendSeparator();
  data->Append(CommandId(kCmdLocalBackup), wxString::FromUTF8("本地数据备份"));
  data->Append(CommandId(kCmdLocalRestore), wxString::FromUTF8("本地数据恢复"));
  data->AppendSeparator();
  data->Append(CommandId(kCmdNetBackup), wxString::FromUTF8("备份到网络服务器"));
  data->Append(CommandId(kCmdNetRestore), wxString::FromUTF8("从网络服务器上恢复"));
  data->AppendSeparator();
  data->Append(CommandId(kCmdDuplicates), wxString::FromUTF8("查看重复名片"));
  data->Append(CommandId(kCmdWebSite), wxString::FromUTF8("网上数据搜索"));

  auto* settings = new wxMenu;
  settings->Append(CommandId(kCmdSettings), wxString::FromUTF8("系统设置"));
  settings->Append(CommandId(kCmdLogin), wxString::FromUTF8("用户登录"));
  settings->Append(CommandId(kCmdLogout), wxString::FromUTF8("退出登录"));

  auto* help = new wxMenu;
  help->Append(CommandId(kCmdHelp), wxString::FromUTF8("帮助"));
  help->Append(CommandId(kCmdAbout), wxString::FromUTF8("关于(&A)"));

  auto* bar = new wxMenuBar;
  bar->Append(file, wxString::FromUTF8("文件(&F)"));
  bar->Append(data, wxString::FromUTF8("数据(&D)"));
  bar->Append(settings, wxString::FromUTF8("设置(&S)"));
  bar->Append(help, wxString::FromUTF8("帮助(&H)"));
  return bar;
}

namespace {

// A small card with a coloured band: the program's own simple art.
wxBitmap DrawCard(int size, const wxColour& band, int mark) {
  wxBitmap bmp(size, size, 24);
  wxMemoryDC dc(bmp);
  dc.SetBackground(wxBrush(wxColour(240, 240, 240)));
  dc.Clear();
  // All measures follow from the size. For 200 the margin is 25, the card is 150 x 100 at (25, 50)
  // and the band 148 x 33 at (26, 51).
  const int m = size / 8;
  dc.SetPen(wxPen(wxColour(90, 90, 90)));
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRoundedRectangle(m, m + size / 8, size - 2 * m, size - 2 * m - size / 4, 2);
  dc.SetBrush(wxBrush(band));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(m + 1, m + size / 8 + 1, size - 2 * m - 2, size / 6);
  dc.SetPen(wxPen(wxColour(120, 120, 120)));
  // An odd mark gives three text lines, an even one two, each shorter than the one before by a
  // sixth of the size: at 200 they end at x 172 and 139.
  for (int i = 0; i < 2 + mark % 2; ++i) {
    const int y = m + size / 8 + size / 6 + 3 + i * (size / 8);
    dc.DrawLine(m + 3, y, size - m - 3 - (i * size) / 6, y);
  }
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

}  // namespace

namespace {

const wxColour kMaskColour(255, 0, 255);

// The ground is filled with the mask colour and whatever `draw` leaves uncovered becomes
// transparent, so `draw` must not use that colour itself. It runs before the function returns, so
// a callback may capture locals by reference.
wxBitmap MaskedBitmap(int width, int height, const std::function<void(wxDC&)>& draw) {
  wxBitmap bmp(width, height, 24);
  {
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(kMaskColour));
    dc.Clear();
    draw(dc);
  }
  // The block above has ended the DC and so released the bitmap, which the mask is now made from;
  // the bitmap then owns the mask.
  bmp.SetMask(new wxMask(bmp, kMaskColour));
  return bmp;
}

// A folder of 16 x 16 in `colour`; `mark` adds a small sign on its front.
wxBitmap Folder(const wxColour& colour, int mark) {
  return MaskedBitmap(16, 16, [&](wxDC& dc) {
    dc.SetPen(wxPen(colour.ChangeLightness(60)));
    dc.SetBrush(wxBrush(colour.ChangeLightness(120)));
    dc.DrawRectangle(1, 3, 7, 3);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(1, 5, 14, 10);
    dc.SetPen(wxPen(*wxWHITE));
    if (mark == 1) dc.DrawLine(4, 10, 12, 10);
    if (mark == 2) {
      dc.DrawLine(8, 7, 8, 14);
      dc.DrawLine(5, 10, 12, 10);
    }
  });
}

wxBitmap Bin() {
  return MaskedBitmap(16, 16, [](wxDC& dc) {
    dc.SetPen(wxPen(wxColour(70, 70, 70)));
    dc.SetBrush(wxBrush(wxColour(180, 190, 200)));
    dc.DrawRectangle(3, 4, 10, 11);
    dc.DrawRectangle(2, 2, 12, 2);
    for (int x = 5; x <= 10; x += 3) dc.DrawLine(x, 6, x, 13);
  });
}

wxBitmap AddSign() {
  return MaskedBitmap(16, 16, [](wxDC& dc) {
    dc.SetPen(wxPen(wxColour(30, 130, 50), 3));
    dc.DrawLine(8, 2, 8, 14);
    dc.DrawLine(2, 8, 14, 8);
  });
}

wxBitmap Arrow(bool up) {
  return MaskedBitmap(7, 16, [up](wxDC& dc) {
    dc.SetPen(*wxBLACK_PEN);
    // Row i is 2 * i + 1 pixels wide, as a line's end point isn't drawn: 1, 3, 5, 7. The up arrow
    // has its tip at y 2 and widens downwards, the down arrow has it at y 5 and widens upwards.
    for (int i = 0; i < 4; ++i) {
      const int y = up ? 2 + i : 5 - i;
      dc.DrawLine(3 - i, y, 4 + i, y);
    }
  });
}

}  // namespace

wxMenu* FolderMenu() {
  auto* menu = new wxMenu;
  menu->Append(CommandId(kCmdRenameFolder), wxString::FromUTF8("重命名(&R)"));
  menu->Append(CommandId(kCmdDeleteFolder), wxString::FromUTF8("删除(&D)"));
  menu->Append(CommandId(kCmdAddFolder), wxString::FromUTF8("添加(&A)"));
  return menu;
}

wxMenu* SearchKindMenu() {
  auto* menu = new wxMenu;
  const std::pair<int, const char*> items[] = {
      {kCmdKindFullText, "全文检索"},      {kCmdKindName, "按姓名检索"},
      {kCmdKindCompany, "按公司检索"},     {kCmdKindMobile, "按手机检索"},
      {kCmdKindEmail, "按电子邮箱检索"},   {kCmdKindMessenger, "按即时通信检索"},
      {kCmdKindHomePage, "按公司主页检索"}};
  for (const auto& [id, text] : items) menu->AppendCheckItem(CommandId(id), wxString::FromUTF8(text));
  return menu;
}

// Kind 1 is left out because SearchKindCommand has no command for it and would answer with full
// text, the same as for kind 0.
int SearchKindOfCommand(int commandId) {
  for (int kind : {0, 2, 3, 4, 5, 6, 7})
    if (CommandId(SearchKindCommand(kind)) == commandId) return kind;
  return -1;
}

// Gives the plain command number, which still has to go through CommandId to match a menu item. A
// kind not listed, 0 and 1 included, means full text.
int SearchKindCommand(int kind) {
  switch (kind) {
    case 2: return kCmdKindName;
    case 3: return kCmdKindCompany;
    case 4: return kCmdKindMobile;
    case 5: return kCmdKindEmail;
    case 6: return kCmdKindMessenger;
    case 7: return kCmdKindHomePage;
    default: return kCmdKindFullText;
  }
}

// The submenu handed out through `moveTo` is owned by the returned menu and mustn't be deleted or
// used after it; a null `moveTo` is allowed. The fixed folders stand in the order friends,
// business, colleagues, which isn't the order of their numbers.
wxMenu* CardListMenu(wxMenu** moveTo) {
  auto* menu = new wxMenu;
  menu->Append(CommandId(kCmdBrowseImage), wxString::FromUTF8("浏览图像      "));
  menu->AppendSeparator();
  menu->Append(CommandId(kCmdDeleteCards), wxString::FromUTF8("删除"));
  menu->Append(CommandId(kCmdEditCards), wxString::FromUTF8("编辑"));
  menu->AppendSeparator();
  menu->Append(CommandId(kCmdLocalBackupCards), wxString::FromUTF8("名片本地备份"));
  menu->Append(CommandId(kCmdNetBackup), wxString::FromUTF8("备份到网络服务器"));
  auto* move = new wxMenu;
  move->Append(CommandId(kCmdMoveToFriends), wxString::FromUTF8("朋友"));
  move->Append(CommandId(kCmdMoveToBusiness), wxString::FromUTF8("商务"));
  move->Append(CommandId(kCmdMoveToColleagues), wxString::FromUTF8("同事"));
  menu->AppendSubMenu(move, wxString::FromUTF8("将此名片移动到"));
  if (moveTo) *moveTo = move;
  return menu;
}

// Delete here sends kCmdPurgeCards, not the card list's kCmdDeleteCards, although both items have
// the same text.
wxMenu* RecycledMenu() {
  auto* menu = new wxMenu;
  menu->Append(CommandId(kCmdRestoreCards), wxString::FromUTF8("还原"));
  menu->Append(CommandId(kCmdRestoreAllCards), wxString::FromUTF8("全部还原"));
  menu->Append(CommandId(kCmdPurgeCards), wxString::FromUTF8("删除"));
  menu->Append(CommandId(kCmdPurgeAllCards), wxString::FromUTF8("全部删除"));
  return menu;
}

wxMenu* ScaleMenu() {
  auto* menu = new wxMenu;
  menu->Append(CommandId(kCmdScaleBestFit), wxString::FromUTF8("最佳比例"));
  menu->Append(CommandId(kCmdScale100), wxString::FromUTF8("100%"));
  menu->Append(CommandId(kCmdScale66), wxString::FromUTF8("66%"));
  menu->Append(CommandId(kCmdScale50), wxString::FromUTF8("50%"));
  return menu;
}

// The index isn't the menu position: 100 % is the second item but has index 3. A new scale needs
// an entry here and in ScaleMenu.
int ScaleIndexOfCommand(int commandId) {
  const std::pair<int, int> items[] = {{kCmdScaleBestFit, 0}, {kCmdScale100, 3}, {kCmdScale66, 2}, {kCmdScale50, 1}};
  for (const auto& [command, index] : items)
    if (CommandId(command) == commandId) return index;
  return -1;
}

// A name's place in the table is its class id, so the order must stay in step with the commands;
// 33843 - 33831 = 12 as the last index makes thirteen names.
wxMenu* RegionMenu() {
  static const char* const kNames[] = {"姓名", "单位名称", "职务", "部门名称", "手机", "电话", "传真",
                                       "电子邮件", "公司主页", "即时通信", "通讯地址", "邮政编码", "备注"};
  auto* menu = new wxMenu;
  for (int c = 0; c <= kCmdRegionLast - kCmdRegionFirst; ++c)
    menu->Append(CommandId(kCmdRegionFirst + c), wxString::FromUTF8(kNames[c]));
  return menu;
}

int RegionClassOfCommand(int commandId) {
  for (int command = kCmdRegionFirst; command <= kCmdRegionLast; ++command)
    if (CommandId(command) == commandId) return command - kCmdRegionFirst;
  return -1;
}

wxMenu* CopyImageMenu() {
  auto* menu = new wxMenu;
  menu->Append(CommandId(kCmdCopyImage), wxString::FromUTF8("复制"));
  return menu;
}

std::wstring ToolText(const std::wstring& commandString) {
  std::wstring last;
  size_t start = 0;
  // With "Open the card\nOpen" the first round keeps "Open the card" and the second replaces it
  // with "Open". An empty piece, as after a trailing line feed, leaves the earlier text in place.
  // The last round sets start past the size, which ends the loop.
  while (start <= commandString.size()) {
    size_t end = commandString.find(L'\n', start);
    if (end == std::wstring::npos) end = commandString.size();
    if (end > start) last = commandString.substr(start, end - start);
    start = end + 1;
  }
  return last;
}

// The position in the vector stands for the picture's place in the strip, so entries must not be
// reordered or dropped.
std::vector<wxBitmap> StripImages(int bitmapId) {
  switch (bitmapId) {
    case 159: {
      std::vector<wxBitmap> icons;
      icons.push_back(Folder(wxColour(40, 110, 200), 1));    // all cards
      icons.push_back(Folder(wxColour(230, 180, 40), 0));    // a built-in folder
      icons.push_back(Folder(wxColour(230, 140, 40), 0));
      icons.push_back(Folder(wxColour(110, 170, 60), 0));    // a user's folder
      icons.push_back(Folder(wxColour(160, 90, 170), 0));
      icons.push_back(Folder(wxColour(60, 160, 170), 0));
      icons.push_back(Folder(wxColour(200, 80, 70), 2));
      return icons;
    }
    case 1027:
      return {Bin(), AddSign()};
    case 160:
      return {Arrow(false), Arrow(true)};
    case 1029: {
      // The thirteen field categories, name to remark.
      static const unsigned char colours[13][3] = {
          {30, 110, 190}, {200, 90, 40}, {60, 150, 70},  {150, 60, 160}, {190, 160, 30},
          {40, 150, 160}, {120, 120, 120}, {210, 60, 90}, {60, 90, 200}, {30, 170, 110},
          {170, 110, 50}, {100, 80, 180}, {140, 140, 60}};
      std::vector<wxBitmap> icons;
      for (const auto& c : colours)
        icons.push_back(MaskedBitmap(16, 16, [&c](wxDC& dc) {
          const wxColour colour(c[0], c[1], c[2]);
          dc.SetPen(wxPen(colour.ChangeLightness(60)));
          dc.SetBrush(wxBrush(colour));
          dc.DrawRoundedRectangle(2, 2, 12, 12, 3);
          dc.SetPen(*wxWHITE_PEN);
          dc.DrawLine(5, 6, 11, 6);
          dc.DrawLine(5, 9, 10, 9);
        }));
      return icons;
    }
    default:
      return {};
  }
}

// Ids other than 130, 131 and 173 get the red cross, so 174 has no case of its own.
wxBitmap ButtonIcon(int iconId) {
  return MaskedBitmap(16, 16, [iconId](wxDC& dc) {
    if (iconId == 130 || iconId == 131) {
      // A blue triangle pointing right (next card) or left (previous card).
      dc.SetPen(wxPen(wxColour(30, 90, 168)));
      dc.SetBrush(wxBrush(wxColour(30, 90, 168)));
      const wxPoint next[] = {{4, 2}, {12, 8}, {4, 14}};
      const wxPoint previous[] = {{12, 2}, {4, 8}, {12, 14}};
      dc.DrawPolygon(3, iconId == 130 ? next : previous);
    } else if (iconId == 173) {
      dc.SetPen(wxPen(wxColour(0, 128, 0), 3));
      dc.DrawLine(2, 8, 6, 12);
      dc.DrawLine(6, 12, 14, 3);
    } else {
      dc.SetPen(wxPen(wxColour(204, 0, 0), 3));
      dc.DrawLine(3, 3, 13, 13);
      dc.DrawLine(13, 3, 3, 13);
    }
  });
}

wxBitmap CardPlaceholder() { return DrawCard(200, wxColour(150, 150, 150), 182); }

wxIcon AppIcon() {
  wxIcon icon;
  icon.CopyFromBitmap(DrawCard(32, wxColour(30, 110, 190), 0));
  return icon;
}

// The id picks the colour by its remainder and the line count by its parity, so ids 6 apart look
// alike: 130 and 136 both give remainder 4 and two lines. The cast keeps a negative id from giving
// a negative index.
wxBitmap ToolBitmap(int iconId) {
  static const unsigned char palette[][3] = {{30, 110, 190}, {200, 90, 40},  {60, 150, 70},
                                             {150, 60, 160}, {190, 160, 30}, {40, 150, 160}};
  const auto& c = palette[static_cast<unsigned>(iconId) % 6];
  return DrawCard(24, wxColour(c[0], c[1], c[2]), iconId);
}

}  // namespace res
