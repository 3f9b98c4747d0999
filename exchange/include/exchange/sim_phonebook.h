#pragma once
// The SIM card's phone book through the SIM kit (FTSimSdk.so): import of every entry, the free
// slots, and export into free slots or back into a card's own slot. A SIM slot is zero-based;
// a card read from slot n has MobileIndex 100001 + n.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/exchange_params.h"
#include "exchange/backends.h"
#include "exchange/jobs.h"

namespace exchange {

// A card device: every operation answers 0 until a device overrides it.
class EXCHANGE_API CCardDevice {
 public:
  virtual ~CCardDevice() = default;
  virtual int Open() { return 0; }
  virtual int Close() { return 0; }
  virtual int ReadItem(int32_t slot, CCardRecord& card);
  virtual int Reserved() { return 0; }
};

// The card database's export reads the free-slot list (CSimCardExporter::freeSlots) of the
// exporting object and stops handing over cards with numbers once it is empty.
class EXCHANGE_API CSimPhoneBook : public CCardDevice, public ISimPhoneBook {
 public:
  CSimPhoneBook() = default;
  ~CSimPhoneBook() override;
  CSimPhoneBook(const CSimPhoneBook&) = delete;
  CSimPhoneBook& operator=(const CSimPhoneBook&) = delete;

  // Connects: 0 or the kit's error. The kit is started on the first connection of the process
  // (again next time when that fails).
  int32_t Connect() override;
  // 0 or the kit's error.
  int32_t Disconnect() override;
  int Open() override { return Connect(); }
  int Close() override { return Disconnect(); }
  bool Connected() const { return connected_; }
  // The phone book's number of records, or the kit's error.
  int32_t RecordCount();
  // 0 or the kit's error; an empty slot leaves the card as it was.
  int ReadItem(int32_t slot, CCardRecord& card) override;
  // Every non-empty slot as a card: 0 or the kit's error. The progress is block.progress.
  int32_t ReadAll(int32_t folderId, CCardImportParams& block) override;
  // Fills `slots` with the free slots in ascending order; their number.
  int32_t ReadFreeSlots(std::vector<uint32_t>& slots, ICardProgress* progress) override;
  // Append mode writes into `slots` (the free-space page's list); update mode writes cards back
  // into their own slots.
  void PrepareExport(SimExportMode mode, const std::vector<int32_t>& categories,
                     const std::vector<uint32_t>& slots) override;
  void SetExportProgress(ICardProgress* progress, IProgressLabel* label) override;
  // 1 accepted, 0 refused.
  int WriteCard(const CCardRecord& card) override;
  int32_t WrittenCount() const override { return written_; }

  // The message the wizards show for a connection error of the kit.
  static std::wstring ConnectErrorText(int32_t error);

 private:
  int32_t WriteItem(uint32_t slot, const std::wstring& name, const std::wstring& number);
  bool connected_ = false;
  int32_t written_ = 0;
  SimExportMode mode_ = kSimAppend;
  std::vector<int32_t> categories_;
  ICardProgress* progress_ = nullptr;
  IProgressLabel* label_ = nullptr;
};

}  // namespace exchange
