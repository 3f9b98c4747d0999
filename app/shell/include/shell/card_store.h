#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The main program's way to the card database: open it at start-up, close it at exit, read
// the cards of a folder for the card list.
struct CardSummary {
  int cardId = 0;
  std::wstring name;
  std::wstring company;
};

namespace cardstore {
// The database layer's data folder (the program folder).
void SetDataFolder(const std::filesystem::path& folder);
// Opens the global connection; on failure shows the layer's own message and answers 0.
int OpenDatabase(const std::filesystem::path& file);
int CloseDatabase();
bool IsOpen();
// The live cards of a folder (0: every folder), in card-id order.
std::vector<CardSummary> ListCards(int folderId);
}  // namespace cardstore
