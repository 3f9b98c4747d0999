#pragma once
// The geometry of the folder column's panel: a caption band, two groups of items and two
// scroll buttons, laid out from the client rectangle and a scroll offset. No windows here.
#include <string>
#include <vector>

// A rectangle with its right and bottom edges outside it.
struct PanelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PanelRect&) const = default;
};

// One clickable entry: a folder, the recycle bin, or "add a folder".
struct PanelItem {
  PanelRect bounds;  // set by the layout; also the hit area
  int icon = 0;      // index into the group's icons
  int id = 0;        // the folder id; 0 for all cards and for "add a folder"
  std::wstring text;
};

struct PanelGroup {
  std::vector<PanelItem> items;
  PanelRect bounds;  // top set from outside, bottom the bottom of the last item
  PanelRect header;
};

// (group, index): group 1 the folders, 2 the recycle bin and "add"; (0, 0) no item.
struct PanelItemRef {
  int group = 0;
  int index = 0;
  bool operator==(const PanelItemRef&) const = default;
};

class PanelLayout {
 public:
  static constexpr int kCaptionHeight = 30;
  static constexpr int kHeaderHeight = 20;
  static constexpr int kItemHeight = 30;
  static constexpr int kItemStep = 21;
  static constexpr int kUpButtonHeight = 20;
  static constexpr int kDownButtonHeight = 22;
  static constexpr int kScrollStep = 10;

  PanelGroup first;   // all cards, the built-in folders, the user's folders
  PanelGroup second;  // the recycle bin and "add a folder"
  PanelRect caption;
  PanelRect upButton;
  PanelRect downButton;
  bool upShown = false;
  bool downShown = false;
  int scrollOffset = 0;  // 0 or negative, a multiple of 10

  // Places everything in `client` at the current scroll offset.
  void Layout(const PanelRect& client);
  // The first item, of the first group and then the second, that holds (x, y); the earlier
  // item wins where two overlap. (0, 0) when none.
  PanelItemRef HitTest(int x, int y) const;
  // The index of the first item of the first group with `id`; 1 when there is none.
  int FindItemById(int id) const;
  // The area items are drawn in: below the caption (or the shown up button), above the shown
  // down button.
  PanelRect ItemArea(const PanelRect& client) const;
  // A click at (x, y): on a shown scroll button the items move by one step and the layout is
  // redone; true then. The down button is tested first.
  bool ClickScrollButton(int x, int y, const PanelRect& client);
  // One wheel notch, towards the user (`towardsUser`) or away: true when the items moved.
  bool Wheel(bool towardsUser, const PanelRect& client);
  PanelItem* Item(PanelItemRef ref);
  const PanelItem* Item(PanelItemRef ref) const;
};
