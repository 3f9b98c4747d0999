#pragma once
// The capture dialog's panel geometry and the tab rules, without windows.
#include <set>

namespace capture {

struct PanelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

// Where a still of stillWidth x stillHeight is drawn in a panel: the full panel width,
// centred vertically (x 0, y (H - W x r) / 2, W x W x r with r = height / width). Products with
// a fraction are cut towards zero. An empty still gives an empty rectangle.
PanelRect StillPlacement(int panelWidth, int panelHeight, int stillWidth, int stillHeight);

// The two black bars over a preview band of height W / aspect centred in the display area
// (left, top, W x H): each covers 8.75 % of W at the band's top and bottom edge.
struct CoverBars {
  PanelRect top;
  PanelRect bottom;
};
CoverBars PlaceCoverBars(int left, int top, int width, int height, double aspect);

// A tab control's rules for disabled tabs. Tabs are 0 .. count-1.
class CTabRules {
 public:
  explicit CTabRules(int count = 1) : count_(count) {}
  int Count() const { return count_; }
  int Selected() const { return selected_; }
  bool IsItemEnabled(int index) const;
  // False for an index that is not a tab, or when disabling the selected tab and no other
  // enabled tab exists; disabling the selected tab first moves the selection to the next
  // enabled tab after it (wrapping).
  bool EnableItem(int index, bool enable);
  // The first enabled tab from `start` in a direction (wrapping); -1 when none.
  int NextEnabled(int start, bool forward) const;
  // A programmatic selection: an enabled tab is selected; a disabled tab (or no tab) only when
  // next to the current one or when either index is 0, moving on to the next enabled tab.
  // True when the selection changed.
  bool SelectItem(int index);
  // Left/Up (forward false) and Right/Down: the previous or next enabled tab, wrapping.
  bool SelectByKey(bool forward);
  // A mouse click on a tab (or -1 outside every tab): allowed on enabled tabs only.
  bool ClickAllowed(int index) const { return index >= 0 && index < count_ && IsItemEnabled(index); }

 private:
  int count_;
  int selected_ = 0;
  std::set<int> disabled_;
};

}  // namespace capture
