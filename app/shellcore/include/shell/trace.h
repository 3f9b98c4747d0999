#pragma once
#include <functional>
#include <string>

// Start-up and shutdown milestones of the main program, for whoever listens (tests, logs).
using TraceListener = std::function<void(const std::string& step)>;
void SetTraceListener(TraceListener listener);
void Trace(const std::string& step);
