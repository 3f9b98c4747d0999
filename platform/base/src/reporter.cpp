/*
 * Routes user messages to one process-wide reporter that can be swapped, and returns the chosen
 * answer. ShowMessage fetches the current reporter and calls its Show, which prints to stderr or
 * records the message. g_mutex guards just the pointer, while RecordingReporter guards its lists
 * with its own mutex.
 */
#include "plat/reporter.h"

#include <cstdio>

#include "plat/textconv.h"

namespace plat {

MessageReporter::~MessageReporter() = default;

// Masking leaves the button bits alone, so an icon flag does not change the answer.
int DefaultAnswer(unsigned flags) {
  switch (flags & kButtonMask) {
    case kOkCancel: return kAnswerOk;
    case kAbortRetryIgnore: return kAnswerAbort;
    case kYesNoCancel:
    case kYesNo: return kAnswerYes;
    case kRetryCancel: return kAnswerRetry;
    default: return kAnswerOk;
  }
}

int StderrReporter::Show(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  std::string line = caption.empty() ? WideToUtf8(text) : WideToUtf8(caption) + ": " + WideToUtf8(text);
  std::fprintf(stderr, "%s\n", line.c_str());
  return DefaultAnswer(flags);
}

int RecordingReporter::Show(const std::wstring& text, const std::wstring& caption,
                            unsigned flags) {
  std::lock_guard lock(mutex_);
  messages_.push_back({text, caption, flags});
  // Queued answers are used up in the order they were queued, one per message, whatever buttons
  // the message offers.
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.pop_front();
    return a;
  }
  return DefaultAnswer(flags);
}

void RecordingReporter::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<RecordingReporter::Message> RecordingReporter::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::wstring> RecordingReporter::Texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> out;
  for (const auto& m : messages_) out.push_back(m.text);
  return out;
}

void RecordingReporter::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  answers_.clear();
}

namespace {
std::mutex g_mutex;
std::shared_ptr<MessageReporter> g_reporter;
}  // namespace

void SetReporter(std::shared_ptr<MessageReporter> reporter) {
  std::lock_guard lock(g_mutex);
  g_reporter = std::move(reporter);
}

std::shared_ptr<MessageReporter> GetReporter() {
  std::lock_guard lock(g_mutex);
  // Created on first need, so setting a null reporter brings the stderr one back.
  if (!g_reporter) g_reporter = std::make_shared<StderrReporter>();
  return g_reporter;
}

int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned flags) {
  // The lock is released before Show runs, and the returned shared_ptr keeps the reporter alive if
  // another thread replaces it meanwhile.
  return GetReporter()->Show(text, caption, flags);
}

ScopedReporter::ScopedReporter(std::shared_ptr<MessageReporter> reporter)
    : previous_(GetReporter()) {
  SetReporter(std::move(reporter));
}

// Scopes must end in the reverse order of their creation, or an older reporter is put back over a
// newer one.
ScopedReporter::~ScopedReporter() { SetReporter(std::move(previous_)); }

}  // namespace plat
