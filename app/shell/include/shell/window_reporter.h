#pragma once
#include <string>

#include "plat/reporter.h"

// Messages of every module go to a message dialog owned by the main window. Called from a
// worker thread, the box is shown on the main thread and the worker waits for the answer.
class WindowMessageReporter : public plat::MessageReporter {
 public:
  int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) override;

 protected:
  // Shows the box on the calling (main) thread and answers the button pressed.
  virtual int ShowHere(const std::wstring& text, const std::wstring& caption, unsigned flags);
};
