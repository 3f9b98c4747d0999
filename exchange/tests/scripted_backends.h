/*
 * Answers the contact-store, phone-book and SIM interfaces from lists in memory, so that imports
 * and exports run without a device. An import turns the script's contents into cards and hands
 * them to the block's callback; an export goes through WriteCard, which returns 0 until the object
 * is open or connected. The phone and the SIM card also need PrepareExport first, since it sets
 * the categories whose numbers are written. Objects hold their script by shared_ptr and write back
 * into it, so a test can look at the result after the wizard's objects are gone.
 */
#pragma once
// Scripted back-ends for the wizards' tests: a contact store, a phone and a SIM card whose
// contents, answers and failures a test sets up in a script shared by every object the wizard
// makes. Install() puts factories over the scripts into exchange::Backends(); Uninstall()
// takes them out again.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exchange/backends.h"

namespace scripted {

// One phone-book entry: a name and a number.
struct Entry {
  std::wstring name;
  std::wstring number;
  int32_t category = kCatMobile;  // where the number lands when imported
};

// Hands the card to the block's per-card callback and advances the progress bar.
inline bool HandOver(CCardImportParams& block, ICardProgress* progress, CCardRecord card) {
  // A block without a callback counts as a refusal. The bar moves on either way, so it reaches its
  // end even when cards are refused.
  int ok = block.importCard ? block.importCard(block, card) : 0;
  if (progress) progress->Advance(1);
  return ok != 0;
}

// The texts go through AddEntriesFromText, not straight into the entry lists. MobileIndex is left
// as it is, so a caller that has slots sets it afterwards.
inline CCardRecord CardOf(const Entry& entry, int32_t folderId, const std::wstring& source) {
  CCardRecord card;
  CFieldEntry e;
  e.Contents = entry.name;
  card.AddEntriesFromText(kCatName, e);
  e.Contents = entry.number;
  card.AddEntriesFromText(entry.category, e);
  card.FolderIds.push_back(static_cast<uint32_t>(folderId));
  card.SourceWhere = source;
  return card;
}

// ---- Contact stores ----------------------------------------------------------------------------

struct StoreScript {
  bool opens = true;
  // False lets the store open but makes Import fail before it touches the bar or hands over a
  // card.
  bool reads = true;
  std::vector<CCardRecord> contacts;   // what Import hands over
  std::vector<CCardRecord> written;    // what WriteCard received
  int refuseEvery = 0;                 // > 0: every n-th written card is refused
  std::vector<exchange::ContactStoreKind> made;
  // Held around made and written. Fill contacts before an import starts, as Import reads it
  // without the lock.
  std::mutex lock;
};

class Store : public exchange::IContactStore {
 public:
  explicit Store(std::shared_ptr<StoreScript> script) : script_(std::move(script)) {}
  bool Open() override { return open_ = script_->opens; }
  // Opens the store by itself, so no Open is needed before it.
  bool Import(int32_t folderId, CCardImportParams& block, ICardProgress* progress) override {
    if (!Open() || !script_->reads) return false;
    if (progress) progress->SetRange(0, static_cast<int32_t>(script_->contacts.size()));
    // Works on a copy, because the folder id is added and the card then moved away; the script's
    // own list stays fit for another import.
    for (CCardRecord card : script_->contacts) {
      card.FolderIds.push_back(static_cast<uint32_t>(folderId));
      // The result is dropped: a refused card neither stops the import nor turns its result to
      // false.
      HandOver(block, progress, std::move(card));
    }
    return true;
  }
  int WriteCard(const CCardRecord& card) override {
    if (!open_) return 0;
    std::lock_guard<std::mutex> hold(script_->lock);
    // Refused cards count too. With refuseEvery = 3, cards 3 and 6 are refused and 1, 2, 4 and 5
    // are kept. The count belongs to the object, so a new store starts again at 1.
    ++count_;
    if (script_->refuseEvery > 0 && count_ % script_->refuseEvery == 0) return 0;
    script_->written.push_back(card);
    return 1;
  }

 private:
  std::shared_ptr<StoreScript> script_;
  bool open_ = false;
  int count_ = 0;
};

// ---- Phone -------------------------------------------------------------------------------------

struct PhoneScript {
  // Read by the connecting thread while a test may change them.
  std::atomic<bool> connects{true};
  std::atomic<int> connectDelayMs{0};
  std::wstring model = L"8850";          // the answer to the model query
  std::vector<Entry> phoneEntries, simEntries;
  int32_t phoneTotal = 100, simTotal = 250;
  bool prepares = true;
  // What reaches the phone: one line per written entry, "<memory>:<name>:<number>".
  std::vector<std::wstring> writes;
  // Goes up as Connect begins, and connectsEnded as it ends, so the difference is the number of
  // calls still under way.
  std::atomic<int> connectCalls{0};
  std::atomic<int> connectsEnded{0};
  std::atomic<int> objects{0};
  std::mutex lock;
};

// The capacities are the object's own copy, taken by Connect or ReReadCapacities. An appended card
// changes the script at once, but Used shows it after the next re-read.
class Phone : public exchange::IPhoneBook {
 public:
  explicit Phone(std::shared_ptr<PhoneScript> script) : script_(std::move(script)) {
    ++script_->objects;
  }
  bool Connect() override {
    ++script_->connectCalls;
    // A second call on a live connection skips both the delay and the re-read.
    if (!connected_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(script_->connectDelayMs.load()));
      connected_ = script_->connects.load();
      ReReadCapacities();
    }
    ++script_->connectsEnded;
    return connected_;
  }
  void Disconnect() override { connected_ = false; }
  bool Connected() const override { return connected_; }
  std::wstring QueryModel() override { return connected_ ? script_->model : std::wstring(); }
  int32_t Total(const std::wstring& memory) const override {
    return memory == exchange::kSimMemory ? simTotal_ : phoneTotal_;
  }
  int32_t Used(const std::wstring& memory) const override {
    return memory == exchange::kSimMemory ? simUsed_ : phoneUsed_;
  }
  int32_t TotalSum(bool phone, bool sim) const override {
    return (phone ? phoneTotal_ : 0) + (sim ? simTotal_ : 0);
  }
  int32_t UsedSum(bool phone, bool sim) const override {
    return (phone ? phoneUsed_ : 0) + (sim ? simUsed_ : 0);
  }
  bool ReReadCapacities() override {
    if (!connected_) return false;
    std::lock_guard<std::mutex> hold(script_->lock);
    phoneTotal_ = script_->phoneTotal;
    simTotal_ = script_->simTotal;
    phoneUsed_ = static_cast<int32_t>(script_->phoneEntries.size());
    simUsed_ = static_cast<int32_t>(script_->simEntries.size());
    return true;
  }
  bool ReadAll(int32_t folderId, bool phone, bool sim, CCardImportParams& block,
               ICardProgress* progress) override {
    if (!connected_) return false;
    if (progress) progress->SetRange(0, UsedSum(phone, sim));
    const std::wstring source = script_->model + L"手机";
    if (phone)
      for (const Entry& e : script_->phoneEntries)
        HandOver(block, progress, CardOf(e, folderId, source));
    if (sim)
      for (const Entry& e : script_->simEntries)
        HandOver(block, progress, CardOf(e, folderId, source));
    return true;
  }
  // Both pointers may be null and are borrowed: they have to stay valid while cards are written.
  void SetExportProgress(ICardProgress* progress, exchange::IProgressLabel* label) override {
    progress_ = progress;
    label_ = label;
  }
  bool PrepareExport(const std::vector<int32_t>& categories, const std::wstring& memory,
                     exchange::PhoneExportMode mode) override {
    categories_ = categories;
    memory_ = memory;
    mode_ = mode;
    return connected_ && script_->prepares;
  }
  int WriteCard(const CCardRecord& card) override {
    if (!connected_ || card.Entries[kCatName].empty()) return 0;
    const std::wstring name = card.Entries[kCatName].front().Contents;
    std::lock_guard<std::mutex> hold(script_->lock);
    std::vector<Entry>& memory =
        memory_ == exchange::kSimMemory ? script_->simEntries : script_->phoneEntries;
    const int32_t total = memory_ == exchange::kSimMemory ? script_->simTotal : script_->phoneTotal;
    if (label_) label_->SetText(L"正在导出...");
    int written = 0;
    // Starts at 1 because place 0 holds the name's category, as in {kCatName, kCatMobile}.
    for (size_t i = 1; i < categories_.size(); ++i) {
      const CFieldEntryList& numbers = card.Entries[static_cast<size_t>(categories_[i])];
      if (numbers.empty()) continue;
      // Measured against the script's current list, not the copied counts. A full memory ends the
      // loop, and the method still returns 1.
      if (mode_ == exchange::kPhoneAppend && static_cast<int32_t>(memory.size()) >= total) break;
      // The first number gets the bare name, the next ones a running number after it: 张三, then
      // 张三1.
      std::wstring entryName = written > 0 ? name + std::to_wstring(written) : name;
      // An update leaves the entry lists alone and shows up as a line in writes.
      if (mode_ == exchange::kPhoneAppend)
        memory.push_back(Entry{entryName, numbers.front().Contents, categories_[i]});
      script_->writes.push_back(memory_ + L":" + entryName + L":" + numbers.front().Contents);
      if (progress_) progress_->Advance(1);
      ++written;
      if (mode_ == exchange::kPhoneUpdate) break;
    }
    return 1;
  }

 private:
  std::shared_ptr<PhoneScript> script_;
  std::atomic<bool> connected_{false};
  int32_t phoneTotal_ = 0, simTotal_ = 0, phoneUsed_ = 0, simUsed_ = 0;
  std::vector<int32_t> categories_;
  std::wstring memory_;
  exchange::PhoneExportMode mode_ = exchange::kPhoneAppend;
  ICardProgress* progress_ = nullptr;
  exchange::IProgressLabel* label_ = nullptr;
};

// ---- SIM card ----------------------------------------------------------------------------------

struct SimScript {
  int32_t connectResult = 0;   // 0 or a kit error
  // The card's slots; an entry with empty name and number is a free slot.
  std::vector<Entry> slots;
  std::atomic<int> objects{0};
  std::atomic<int> connected{0};  // objects connected now
  std::mutex lock;
};

class Sim : public exchange::ISimPhoneBook {
 public:
  explicit Sim(std::shared_ptr<SimScript> script) : script_(std::move(script)) {
    ++script_->objects;
  }
  // Lowers the script's count of connected objects even when the owner didn't call Disconnect;
  // connected_ keeps a second call from lowering it twice.
  ~Sim() override { Disconnect(); }
  int32_t Connect() override {
    if (script_->connectResult != 0) return script_->connectResult;
    if (!connected_) ++script_->connected;
    connected_ = true;
    return 0;
  }
  int32_t Disconnect() override {
    if (connected_) --script_->connected;
    connected_ = false;
    return 0;
  }
  int32_t ReadAll(int32_t folderId, CCardImportParams& block) override {
    if (!connected_) return exchange::kSimNoCard;
    std::lock_guard<std::mutex> hold(script_->lock);
    if (block.progress) block.progress->SetRange(0, static_cast<int32_t>(script_->slots.size()));
    int32_t read = 0;
    for (size_t slot = 0; slot < script_->slots.size(); ++slot) {
      const Entry& e = script_->slots[slot];
      if (e.name.empty() && e.number.empty()) continue;
      CCardRecord card = CardOf(e, folderId, L"Sim 卡电话簿");
      // Slots count from 0 here and from 100001 in MobileIndex, so slots[4] becomes 100005.
      // WriteCard takes the same number off again in an update.
      card.MobileIndex = 100001 + static_cast<int32_t>(slot);
      if (block.importCard) block.importCard(block, card);
      ++read;
    }
    if (block.progress) block.progress->SetRange(0, read);
    return 0;
  }
  // The numbers given out are indexes into the script's slots, from 0. A result of 0 means either
  // a full card or no connection.
  int32_t ReadFreeSlots(std::vector<uint32_t>& slots, ICardProgress* progress) override {
    slots.clear();
    if (!connected_) return 0;
    std::lock_guard<std::mutex> hold(script_->lock);
    if (progress) progress->SetRange(0, static_cast<int32_t>(script_->slots.size()));
    for (size_t slot = 0; slot < script_->slots.size(); ++slot) {
      if (script_->slots[slot].name.empty() && script_->slots[slot].number.empty())
        slots.push_back(static_cast<uint32_t>(slot));
      if (progress) progress->Advance(1);
    }
    return static_cast<int32_t>(slots.size());
  }
  void PrepareExport(exchange::SimExportMode mode, const std::vector<int32_t>& categories,
                     const std::vector<uint32_t>& slots) override {
    mode_ = mode;
    categories_ = categories;
    freeSlots = slots;
  }
  void SetExportProgress(ICardProgress* progress, exchange::IProgressLabel*) override {
    progress_ = progress;
  }
  int WriteCard(const CCardRecord& card) override {
    if (!connected_) return 0;
    const std::wstring name =
        card.Entries[kCatName].empty() ? std::wstring() : card.Entries[kCatName].front().Contents;
    std::lock_guard<std::mutex> hold(script_->lock);
    if (mode_ == exchange::kSimUpdate) {
      if (categories_.size() < 2) return 0;
      const CFieldEntryList& numbers = card.Entries[static_cast<size_t>(categories_[1])];
      const int32_t slot = card.MobileIndex - 100001;
      if (numbers.empty()) return 1;
      // A phone entry's index, say 7, gives 7 - 100001 = -99994 and is refused here.
      if (slot < 0 || slot >= static_cast<int32_t>(script_->slots.size())) return 0;
      script_->slots[static_cast<size_t>(slot)] = Entry{name, numbers.front().Contents};
      ++written_;
      return 1;
    }
    for (size_t i = 1; i < categories_.size(); ++i) {
      const CFieldEntryList& numbers = card.Entries[static_cast<size_t>(categories_[i])];
      if (numbers.empty()) continue;
      // Numbers of the same card that were written before the list ran out stay in their slots and
      // stay counted.
      if (freeSlots.empty()) return 0;
      const uint32_t slot = freeSlots.front();
      freeSlots.erase(freeSlots.begin());
      // The slot is used as an index as it comes, so PrepareExport has to get what ReadFreeSlots
      // returned for this script. Each number takes the plain name, without the running number
      // that Phone adds.
      script_->slots[slot] = Entry{name, numbers.front().Contents};
      ++written_;
      if (progress_) progress_->Advance(1);
    }
    return 1;
  }
  // Counts numbers over the object's life; PrepareExport doesn't reset it.
  int32_t WrittenCount() const override { return written_; }

 private:
  std::shared_ptr<SimScript> script_;
  bool connected_ = false;
  exchange::SimExportMode mode_ = exchange::kSimAppend;
  std::vector<int32_t> categories_;
  ICardProgress* progress_ = nullptr;
  int32_t written_ = 0;
};

// ---- Installing --------------------------------------------------------------------------------

struct Scripts {
  std::shared_ptr<StoreScript> store = std::make_shared<StoreScript>();
  std::shared_ptr<PhoneScript> phone = std::make_shared<PhoneScript>();
  std::shared_ptr<SimScript> sim = std::make_shared<SimScript>();
};

inline void Install(const Scripts& scripts) {
  exchange::ExchangeBackends& b = exchange::Backends();
  // Each factory holds its own shared_ptr to its script, so the scripts live on while installed
  // even if the Scripts object is gone.
  b.contactStore = [store = scripts.store](exchange::ContactStoreKind kind) {
    {
      std::lock_guard<std::mutex> hold(store->lock);
      store->made.push_back(kind);
    }
    return std::unique_ptr<exchange::IContactStore>(std::make_unique<Store>(store));
  };
  b.phoneBook = [phone = scripts.phone](const std::wstring&) {
    return std::shared_ptr<exchange::IPhoneBook>(std::make_shared<Phone>(phone));
  };
  b.simPhoneBook = [sim = scripts.sim]() {
    return std::unique_ptr<exchange::ISimPhoneBook>(std::make_unique<Sim>(sim));
  };
}

inline void Uninstall() { exchange::Backends() = exchange::ExchangeBackends{}; }

// Puts the factories back as they were when it was made: for tests that reach this system's
// back-ends (UseSystemBackends, the wizards' entry point), so that no later test in the same
// program gets them instead of a missing or scripted back-end.
class KeepBackends {
 public:
  KeepBackends() = default;
  // A copy would put the old factories back a second time, when it dies.
  KeepBackends(const KeepBackends&) = delete;
  KeepBackends& operator=(const KeepBackends&) = delete;
  ~KeepBackends() { exchange::Backends() = saved_; }

 private:
  // Copied at construction, so make the object before anything changes the factories.
  exchange::ExchangeBackends saved_ = exchange::Backends();
};

}  // namespace scripted
