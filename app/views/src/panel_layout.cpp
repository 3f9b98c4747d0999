/*
 * Stacks two groups of items in a scrolling panel, under a fixed caption and between two scroll
 * buttons. Layout derives the rectangles from the client area and scrollOffset, and does the first
 * group before the second, which starts 10 pixels below it. HitTest, ItemArea, ClickScrollButton
 * and Wheel read what the last Layout left behind, so Layout has to run again after the items or
 * the client area change. The two scroll methods do that themselves once they have moved the
 * offset.
 */
#include "views/panel_layout.h"

namespace {

// The folders: one under the other, and a gap after "all cards".
void LayoutFirstGroup(PanelGroup& g) {
  g.header = {g.bounds.left, g.bounds.top, g.bounds.right, g.bounds.top + PanelLayout::kHeaderHeight};
  // A group without items ends at its header. With items, the bottom follows the last item and not
  // the cursor, so the spacing after that item is not part of the group.
  g.bounds.bottom = g.header.bottom;
  int y = g.header.bottom;
  for (PanelItem& item : g.items) {
    item.bounds = {g.bounds.left + 7, y, g.bounds.right - 7, y + PanelLayout::kItemHeight};
    g.bounds.bottom = item.bounds.bottom;
    y += PanelLayout::kItemStep;
    if (item.id == 0) y += 10;
  }
}

// The recycle bin and "add a folder": items reach 20 pixels above the cursor; "add" starts 10
// higher and leaves a gap, the last item starts 10 lower.
void LayoutSecondGroup(PanelGroup& g) {
  g.header = {g.bounds.left, g.bounds.top, g.bounds.right, g.bounds.top + PanelLayout::kHeaderHeight};
  g.bounds.bottom = g.header.bottom;
  int y = g.header.bottom;
  for (size_t i = 0; i < g.items.size(); ++i) {
    PanelItem& item = g.items[i];
    // With y at 100 a plain item spans 80 to 110, one with id 0 spans 70 to 110 and a last one 90
    // to 110. Both shifts cancel out for an item that is both.
    int top = y - 20;
    if (item.id == 0) top -= 10;
    if (i + 1 == g.items.size()) top += 10;
    item.bounds = {g.bounds.left + 7, top, g.bounds.right - 7, y + 10};
    g.bounds.bottom = item.bounds.bottom;
    if (item.id == 0) y += 10;
    y += PanelLayout::kItemStep;
  }
}

}  // namespace

void PanelLayout::Layout(const PanelRect& client) {
  caption = {client.left, client.top, client.right, client.top + kCaptionHeight};
  upButton = {client.left, caption.bottom, client.right, caption.bottom + kUpButtonHeight};
  downButton = {client.left, client.bottom - kDownButtonHeight, client.right, client.bottom};

  // A negative scrollOffset moves the content up. The zero bottom is a placeholder that the group
  // layout replaces.
  first.bounds = {client.left, caption.bottom + scrollOffset, client.right, 0};
  LayoutFirstGroup(first);
  upShown = first.bounds.top < caption.bottom;
  downShown = first.bounds.bottom > client.bottom;

  second.bounds = {client.left, first.bounds.bottom + 10, client.right, 0};
  LayoutSecondGroup(second);
  upShown = first.bounds.top < caption.bottom;
  downShown = second.bounds.bottom > client.bottom;
}

PanelItemRef PanelLayout::HitTest(int x, int y) const {
  // The group numbers 1 and 2 are the ones Item resolves. Where rectangles overlap, the first
  // group and the lower index win.
  for (size_t i = 0; i < first.items.size(); ++i)
    if (first.items[i].bounds.Contains(x, y)) return {1, static_cast<int>(i)};
  for (size_t i = 0; i < second.items.size(); ++i)
    if (second.items[i].bounds.Contains(x, y)) return {2, static_cast<int>(i)};
  return {};
}

int PanelLayout::FindItemById(int id) const {
  for (size_t i = 0; i < first.items.size(); ++i)
    if (first.items[i].id == id) return static_cast<int>(i);
  return 1;
}

PanelRect PanelLayout::ItemArea(const PanelRect& client) const {
  PanelRect area = client;
  area.top = upShown ? upButton.bottom : caption.bottom;
  if (downShown) area.bottom = downButton.top;
  return area;
}

bool PanelLayout::ClickScrollButton(int x, int y, const PanelRect& client) {
  // The buttons have rectangles even while hidden, so the flag must be tested along with the
  // position.
  if (downShown && downButton.Contains(x, y)) {
    scrollOffset -= kScrollStep;
  } else if (upShown && upButton.Contains(x, y)) {
    scrollOffset += kScrollStep;
  } else {
    return false;
  }
  Layout(client);
  return true;
}

bool PanelLayout::Wheel(bool towardsUser, const PanelRect& client) {
  if (towardsUser && scrollOffset <= 20 && downShown) {
    scrollOffset -= kScrollStep;
  } else if (!towardsUser && scrollOffset <= -10 && upShown) {
    scrollOffset += kScrollStep;
  } else {
    return false;
  }
  Layout(client);
  return true;
}

PanelItem* PanelLayout::Item(PanelItemRef ref) {
  std::vector<PanelItem>* items = ref.group == 1 ? &first.items : ref.group == 2 ? &second.items : nullptr;
  // The pointer goes into the vector, so it is valid only until the items are added to or removed.
  if (!items || ref.index < 0 || static_cast<size_t>(ref.index) >= items->size()) return nullptr;
  return &(*items)[static_cast<size_t>(ref.index)];
}

const PanelItem* PanelLayout::Item(PanelItemRef ref) const {
  return const_cast<PanelLayout*>(this)->Item(ref);
}
