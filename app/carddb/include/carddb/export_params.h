#pragma once
// The export block's folder condition, as the card database reads it; the block itself is in
// exchange_params.h with the other exchange blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/exchange_params.h"

// The folder ids of a folder condition; false when the text is not exactly
// "OptionID = <n>" joined by " or ".
bool ParseFolderCondition(const std::wstring& condition, std::vector<int32_t>& folders);
