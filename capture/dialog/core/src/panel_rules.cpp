/*
 * Works out rectangles and tab selections from plain numbers. The geometry functions keep no
 * state; CTabRules keeps the selected tab and the disabled ones, and its selecting methods skip
 * disabled tabs through NextEnabled.
 */
#include "capcore/panel_rules.h"

namespace capture {

PanelRect StillPlacement(int panelWidth, int panelHeight, int stillWidth, int stillHeight) {
  if (stillWidth <= 0 || stillHeight <= 0 || panelWidth <= 0) return {};
  const double ratio = static_cast<double>(stillHeight) / stillWidth;
  const int height = static_cast<int>(panelWidth * ratio);
  // A still taller than the panel gets a negative y and is cut evenly at both ends.
  return {0, static_cast<int>((panelHeight - panelWidth * ratio) / 2), panelWidth, height};
}

CoverBars PlaceCoverBars(int left, int top, int width, int height, double aspect) {
  CoverBars bars;
  if (aspect <= 0) return bars;
  // For 400 x 400 and aspect 1.25 the picture is 320 high, so band is 40, cut is 35 and the top
  // bar is 70 high.
  const double band = (height - width / aspect) / 2;
  const double cut = 0.0875 * width;
  const int bottom = top + height;
  bars.top = {left + 2, top, width - 4, static_cast<int>(top + band + cut) - top - 5};
  const int y = bottom - static_cast<int>(band + cut) + 5;
  bars.bottom = {left + 2, y, width - 4, bottom - y};
  return bars;
}

bool CTabRules::IsItemEnabled(int index) const { return !disabled_.count(index); }

int CTabRules::NextEnabled(int start, bool forward) const {
  if (count_ <= 0) return -1;
  for (int step = 0; step < count_; ++step) {
    int i = forward ? start + step : start - step;
    // The second modulo brings negative values back into range: with 4 tabs, -1 becomes 3.
    i = ((i % count_) + count_) % count_;
    if (IsItemEnabled(i)) return i;
  }
  return -1;
}

bool CTabRules::EnableItem(int index, bool enable) {
  if (index < 0 || index >= count_) return false;
  if (enable) {
    disabled_.erase(index);
    return true;
  }
  // The selection moves before the tab is disabled, so a refusal changes nothing.
  if (index == selected_) {
    int next = -1;
    for (int step = 1; step < count_ && next < 0; ++step) {
      const int i = (index + step) % count_;
      if (IsItemEnabled(i)) next = i;
    }
    if (next < 0) return false;
    selected_ = next;
  }
  disabled_.insert(index);
  return true;
}

bool CTabRules::SelectItem(int index) {
  if (index >= 0 && index < count_ && IsItemEnabled(index)) {
    const bool changed = index != selected_;
    selected_ = index;
    return changed;
  }
  const int current = selected_;
  const bool near = index == current + 1 || index == current - 1 || current == 0 || index == 0;
  if (!near || count_ <= 0) return false;
  // A step to the next tab searches forward, a step back searches backward.
  const bool forward = index == current + 1 || index < current - 1;
  const int start = ((index % count_) + count_) % count_;
  const int next = NextEnabled(start, forward);
  if (next < 0 || next == current) return false;
  selected_ = next;
  return true;
}

bool CTabRules::SelectByKey(bool forward) {
  if (count_ <= 0) return false;
  const int start = forward ? (selected_ + 1) % count_ : (selected_ + count_ - 1) % count_;
  const int next = NextEnabled(start, forward);
  if (next < 0 || next == selected_) return false;
  selected_ = next;
  return true;
}

}  // namespace capture
