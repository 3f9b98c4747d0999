#pragma once
// The back-ends that the import and export wizards reach other contact stores through: the
// mail program's contacts and the address book (IContactStore), a phone's phone book over AT
// commands (IPhoneBook) and a SIM card's phone book (ISimPhoneBook). The wizards make them
// through the factories of BackendFactories(); an unset factory stands for a back-end this
// machine lacks (its store can't be opened, its phone never connects, its reader is missing).
//
// Threads: the wizards call a back-end on one thread at a time. Import, read-all, prepare and
// write-card run on the exchange thread; the phone's Connect runs on the connection test's own
// thread, which shares ownership of the phone; the SIM free-slot reading runs on a thread of
// its own with an object of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carddb/exchange_params.h"
#include "exchange/jobs.h"

namespace exchange {

// The progress label of an export (the block's progressLabel points at one). Calls may come
// from any thread; the wizard hands the text to its window through its queue.
class IProgressLabel {
 public:
  virtual ~IProgressLabel() = default;
  virtual void SetText(const std::wstring& text) = 0;
};

// ---- Contact stores --------------------------------------------------------------------------

enum class ContactStoreKind {
  kMailContacts = 0,  // the mail program's contacts ("Microsoft OutLook" in the wizards)
  kAddressBook = 1,   // the address book ("OutLook Express" in the wizards)
};

class IContactStore {
 public:
  virtual ~IContactStore() = default;
  // Opens the store for reading and writing; false when it can't be reached (the store has
  // shown its own message, if any).
  virtual bool Open() = 0;
  // Reads every contact of the store into a new card of folder `folderId` and hands it to
  // block.importCard. The progress range becomes 0 to the number of contacts, the position
  // advances per contact. False when the store couldn't be read; cards handed over stay.
  virtual bool Import(int32_t folderId, CCardImportParams& block, ICardProgress* progress) = 0;
  // Adds one contact made from the card (after Open). 1 stored, 0 refused.
  virtual int WriteCard(const CCardRecord& card) = 0;
};

// ---- Phone phone book --------------------------------------------------------------------------

// A phone's memories as the phone names them.
inline constexpr wchar_t kPhoneMemory[] = L"ME";
inline constexpr wchar_t kSimMemory[] = L"SM";

enum PhoneExportMode : int32_t { kPhoneAppend = 0, kPhoneUpdate = 1 };

class IPhoneBook {
 public:
  virtual ~IPhoneBook() = default;
  // Opens the transport, identifies the model, selects its character set and reads both
  // memories' capacities. Blocks for as long as the phone takes; true when connected.
  virtual bool Connect() = 0;
  // Closes the transport; harmless when not connected.
  virtual void Disconnect() = 0;
  virtual bool Connected() const = 0;
  // Asks the phone for its model again ("AT+CGMM"); empty when not connected or unanswered.
  virtual std::wstring QueryModel() = 0;
  // The counts of a memory ("SM", else the phone memory) as last read from the phone.
  virtual int32_t Total(const std::wstring& memory) const = 0;
  virtual int32_t Used(const std::wstring& memory) const = 0;
  // Sums of the flagged memories' counts.
  virtual int32_t TotalSum(bool phoneMemory, bool simMemory) const = 0;
  virtual int32_t UsedSum(bool phoneMemory, bool simMemory) const = 0;
  // Reads both memories' capacities again; false when not connected.
  virtual bool ReReadCapacities() = 0;
  // Imports every entry of the flagged memories (the phone memory first) as a card of folder
  // `folderId` through block.importCard; the progress range is the used counts' sum and the
  // position advances per card. False when not connected or a memory couldn't be read.
  virtual bool ReadAll(int32_t folderId, bool phoneMemory, bool simMemory,
                       CCardImportParams& block, ICardProgress* progress) = 0;
  // The export's progress bar and label (either may be null).
  virtual void SetExportProgress(ICardProgress* progress, IProgressLabel* label) = 0;
  // Keeps the export's categories (name first, then the number categories), memory ("SM" or
  // "ME") and mode; in append mode selects the memory. False when that fails.
  virtual bool PrepareExport(const std::vector<int32_t>& categories, const std::wstring& memory,
                             PhoneExportMode mode) = 0;
  // Writes the card: append mode into free slots (one per number), update mode back into the
  // card's own slot (MobileIndex). 1 accepted, 0 refused.
  virtual int WriteCard(const CCardRecord& card) = 0;
};

// ---- SIM phone book ----------------------------------------------------------------------------

// The SIM kit's errors that the wizards name; any other negative value is a failure too.
inline constexpr int32_t kSimReaderInitFailed = static_cast<int32_t>(0xA0000004u);
inline constexpr int32_t kSimConnectFailed = static_cast<int32_t>(0xA0000005u);
inline constexpr int32_t kSimNoCard = static_cast<int32_t>(0xA000000Au);
inline constexpr int32_t kSimReaderBusy = static_cast<int32_t>(0xA000000Bu);

enum SimExportMode : int32_t { kSimAppend = 0, kSimUpdate = 1 };

// A SIM card's phone book. Its free-slot list (the CSimCardExporter base) is what the export
// block's simExporter points at while the export runs: the card database stops handing over
// cards once it is empty, and WriteCard in append mode takes slots from its front.
class ISimPhoneBook : public CSimCardExporter {
 public:
  virtual ~ISimPhoneBook() = default;
  // 0, or the kit's error (kSim... or another negative value).
  virtual int32_t Connect() = 0;
  virtual int32_t Disconnect() = 0;
  // Imports every non-empty slot as a card of folder `folderId` through block.importCard
  // (MobileIndex 100001 + slot). The range of block.progress ends as 0 to the number of cards
  // read. 0, or the kit's error.
  virtual int32_t ReadAll(int32_t folderId, CCardImportParams& block) = 0;
  // Fills `slots` with the free slot numbers in ascending order, advancing `progress` (may be
  // null) once per slot read; answers their number.
  virtual int32_t ReadFreeSlots(std::vector<uint32_t>& slots, ICardProgress* progress) = 0;
  // Keeps the export's mode, categories (name first, then the number categories) and the free
  // slots to write into (append mode).
  virtual void PrepareExport(SimExportMode mode, const std::vector<int32_t>& categories,
                             const std::vector<uint32_t>& slots) = 0;
  virtual void SetExportProgress(ICardProgress* progress, IProgressLabel* label) = 0;
  // 1 accepted, 0 refused.
  virtual int WriteCard(const CCardRecord& card) = 0;
  // The number of slots written by this object's export.
  virtual int32_t WrittenCount() const = 0;
};

// The export block's exporter slots, as the per-card export sink reads them: outlookExporter
// and addressBookExporter hold an IContactStore*, phoneExporter an IPhoneBook*, simExporter the
// ISimPhoneBook (through its CSimCardExporter base).

// ---- Factories ---------------------------------------------------------------------------------

struct ExchangeBackends {
  std::function<std::unique_ptr<IContactStore>(ContactStoreKind kind)> contactStore;
  // A new phone object; the wizards may make several (a phone left connecting after the
  // connection test gave up is dropped, never used again).
  std::function<std::shared_ptr<IPhoneBook>(const std::wstring& dataFolder)> phoneBook;
  std::function<std::unique_ptr<ISimPhoneBook>()> simPhoneBook;
};

// The factories the wizards use. Set them before a wizard runs, on the main thread.
EXCHANGE_API ExchangeBackends& Backends();

// What the wizards make through the factories; an unset factory makes the stand-in of a
// missing back-end described above.
EXCHANGE_API std::unique_ptr<IContactStore> MakeContactStore(ContactStoreKind kind);
EXCHANGE_API std::shared_ptr<IPhoneBook> MakePhoneBook(const std::wstring& dataFolder);
EXCHANGE_API std::unique_ptr<ISimPhoneBook> MakeSimPhoneBook();

}  // namespace exchange
