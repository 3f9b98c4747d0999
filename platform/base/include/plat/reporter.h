#pragma once
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat/export.h"

namespace plat {

// Button sets and answers keep the classic message-box values, since stored code paths compare
// against them.
enum MessageFlags : unsigned {
  kOk = 0x0,
  kOkCancel = 0x1,
  kAbortRetryIgnore = 0x2,
  kYesNoCancel = 0x3,
  kYesNo = 0x4,
  kRetryCancel = 0x5,
  kButtonMask = 0xF,
  kIconError = 0x10,
  kIconQuestion = 0x20,
  kIconWarning = 0x30,
  kIconInformation = 0x40,
  kIconMask = 0xF0,
};

enum MessageAnswer : int {
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

// Shows a message to the user and returns the button pressed.
class PLAT_API MessageReporter {
 public:
  virtual ~MessageReporter();
  virtual int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) = 0;
};

// The answer a reporter that cannot ask anybody gives: the first button of the set.
PLAT_API int DefaultAnswer(unsigned flags);

// Writes each message to standard error and answers with the default button.
class PLAT_API StderrReporter : public MessageReporter {
 public:
  int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
};

// Keeps every message and answers from a queue (then with the default button). Thread-safe.
class PLAT_API RecordingReporter : public MessageReporter {
 public:
  struct Message {
    std::wstring text;
    std::wstring caption;
    unsigned flags = 0;
  };
  int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
  void QueueAnswer(int answer);
  std::vector<Message> Messages() const;
  std::vector<std::wstring> Texts() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::deque<int> answers_;
};

// The process-wide reporter. Without one installed, messages go to StderrReporter.
PLAT_API void SetReporter(std::shared_ptr<MessageReporter> reporter);
PLAT_API std::shared_ptr<MessageReporter> GetReporter();
PLAT_API int ShowMessage(const std::wstring& text, const std::wstring& caption = L"",
                         unsigned flags = kOk);

// Installs a reporter for the lifetime of the guard and puts the previous one back after.
class PLAT_API ScopedReporter {
 public:
  explicit ScopedReporter(std::shared_ptr<MessageReporter> reporter);
  ~ScopedReporter();
  ScopedReporter(const ScopedReporter&) = delete;
  ScopedReporter& operator=(const ScopedReporter&) = delete;

 private:
  std::shared_ptr<MessageReporter> previous_;
};

}  // namespace plat
