/*
 * Computes the rectangles of a tool bar, its drop-down arrows and its search box, all in bar
 * coordinates. Button widths depend on the widest one, so LayoutToolBar measures in a first pass
 * and places in a second.
 */
#include "shell/tool_layout.h"

#include <algorithm>

ToolBarLayout LayoutToolBar(const std::vector<ToolMeasure>& tools) {
  ToolBarLayout layout;
  // Buttons of 60 and a drop-down of 50 give max(60, 50 + 14) = 64 for both.
  for (const ToolMeasure& tool : tools)
    if (tool.kind != ToolKind::kGap)
      layout.buttonWidth = std::max(layout.buttonWidth,
                                    tool.width + (tool.kind == ToolKind::kDropDown ? kToolDropArrowWidth : 0));
  int x = kToolBarMargin;
  for (const ToolMeasure& tool : tools) {
    // A negative gap counts as 0, so slots never run back over the previous one.
    const int w = tool.kind == ToolKind::kGap ? std::max(tool.width, 0) : layout.buttonWidth;
    layout.rects.push_back({x, kToolBarMargin, x + w, kToolBarMargin + kToolButtonHeight});
    x += w;
  }
  layout.width = x + kToolBarMargin;
  layout.height = kToolButtonHeight + 2 * kToolBarMargin;
  return layout;
}

bool OnDropArrow(const PaneRect& button, int x) {
  // For a button from 2 to 66 the arrow covers x from 52 to 65.
  return x >= button.right - kToolDropArrowWidth && x < button.right && x >= button.left;
}

PaneRect PlaceSearchEditRect(const PaneRect& kindButton, const PaneRect& gap) {
  const int left = kindButton.right + 5;
  const int width = std::max(gap.right - gap.left - 5, 0);
  return {left, 4, left + width, 32};
}
