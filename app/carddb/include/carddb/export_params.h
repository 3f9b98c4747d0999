#pragma once
// The export block that the main frame lays out for the data exchange library's export wizard,
// as far as the card database reads and writes it. The wizard's progress bar and the SIM card
// exporter are reached through the small interfaces below; their owners run them on the main
// thread (the export itself runs on the exchange thread).
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/card_host.h"
#include "carddb/card_record.h"

class ICardProgress {
 public:
  virtual ~ICardProgress() = default;
  virtual void GetRange(int32_t& lower, int32_t& upper) const = 0;
  virtual void SetRange(int32_t lower, int32_t upper) = 0;
  virtual void Advance(int32_t steps) = 0;
};

// The part of the SIM card exporter that the card database reads: its free phonebook slots,
// filled when the SIM export starts and emptied as it writes.
struct CSimCardExporter {
  std::vector<uint32_t> freeSlots;
};

struct CCardExportParams;
// The per-card sink of the export: non-zero when the chosen exporter wrote the card.
using ExportCardSinkFn = int (*)(const CCardRecord& card, CCardExportParams& block);

struct CCardExportParams {
  const ICardFrame* mainFrame = nullptr;
  std::vector<uint32_t> cardIds;    // a selection by ids, or empty
  std::wstring folderCondition;     // "OptionID = n( or OptionID = n)*", or empty
  int32_t mobileOnly = 0;
  int32_t phoneOnly = 0;
  ICardProgress* progress = nullptr;
  ExportCardSinkFn sink = nullptr;
  CSimCardExporter* simExporter = nullptr;  // only while a SIM export runs
};

// The folder ids of a folder condition; false when the text is not exactly
// "OptionID = <n>" joined by " or ".
bool ParseFolderCondition(const std::wstring& condition, std::vector<int32_t>& folders);
