#pragma once

#include <vector>

#include "shell/progress_layout.h"

// What a tool bar slot holds: a text button, a text button with a drop-down arrow on its right,
// or a fixed-width gap that a control (the search box) is placed over.
enum class ToolKind { kButton, kDropDown, kGap };

struct ToolMeasure {
  ToolKind kind = ToolKind::kButton;
  // Buttons: the width of their picture, spacing and text; gaps: their width.
  int width = 0;
};

constexpr int kToolButtonHeight = 35;
constexpr int kToolDropArrowWidth = 14;
constexpr int kToolBarMargin = 2;

struct ToolBarLayout {
  int buttonWidth = 0;          // every button's width
  std::vector<PaneRect> rects;  // one a slot, in order, in bar coordinates
  int width = 0;                // the bar's width and height, margins included
  int height = 0;
};

// Lays the slots out left to right after the margin. Every button, drop-down or not, is as
// wide as the widest button's measure (a drop-down's arrow counted in) and 35 pixels high;
// gaps keep their own widths. With no buttons the width is that of the gaps alone.
ToolBarLayout LayoutToolBar(const std::vector<ToolMeasure>& tools);

// True when x (bar coordinates) falls on the drop-down arrow at the right of `button`.
bool OnDropArrow(const PaneRect& button, int x);

// The search box's rectangle over its gap: from 5 pixels right of the kind button's right edge,
// the gap's width less 5 pixels wide, from 4 to 32 in bar coordinates.
PaneRect PlaceSearchEditRect(const PaneRect& kindButton, const PaneRect& gap);
