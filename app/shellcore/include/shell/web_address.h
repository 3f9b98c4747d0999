#pragma once
#include <string>

// Whether `address` may be handed to the browser: http or https only, never a file, a script
// or a command.
bool IsWebAddress(const std::wstring& address);
