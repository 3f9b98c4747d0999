/*
 * Passes milestones to the one listener set for the whole program, and drops them while none is
 * set.
 */
#include "shell/trace.h"

namespace {
TraceListener& Listener() {
  // Created on first use, so it is ready even for calls made during static initialisation.
  static TraceListener listener;
  return listener;
}
}  // namespace

void SetTraceListener(TraceListener listener) { Listener() = std::move(listener); }

void Trace(const std::string& step) {
  if (Listener()) Listener()(step);
}
