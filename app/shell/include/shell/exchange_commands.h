#pragma once
// The exchange commands' parameter blocks as the main frame fills them, before it hands them to
// the data exchange library.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/exchange_params.h"
#include "shell/view_modes.h"

// The card ids a command passes: the list's selection in browse and result modes, none while
// the recycle bin is shown (its name compared case-insensitively) or in the other modes.
std::vector<uint32_t> SelectedCardsForExchange(ViewMode mode, const std::wstring& folderName,
                                               const std::vector<uint32_t>& selected);

// Every folder of the card database as the blocks carry them.
std::vector<FolderItem> AllFoldersForExchange();

// The blocks of commands 24817 (ids: the selection above), 24816 (mode 1 with ids, else 0) and
// 24818, with the card database's callbacks in place.
CCardBackupParams MakeBackupBlock(const ICardFrame* frame, const std::wstring& dataFolder,
                                  std::vector<uint32_t> ids, bool withFolders);
CCardExportParams MakeExportBlock(const ICardFrame* frame, const std::wstring& dataFolder,
                                  std::vector<uint32_t> ids);
CCardRestoreParams MakeRestoreBlock(const ICardFrame* frame, const std::wstring& dataFolder,
                                    ICardDocument* document);
