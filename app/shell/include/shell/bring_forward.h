#pragma once
#include <string>

// Finds a top-level window of the desktop whose title is exactly `title` and brings it to the
// front. False when there is no such window (or no X display to ask).
bool BringWindowForward(const std::wstring& title);
