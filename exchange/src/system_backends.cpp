/*
 * Adapts the concrete phone book to the interface the wizards work with, and fills the shared
 * table of backend factories. SerialPhoneBook passes its calls on to one CPhoneBook and turns its
 * integer answers into bools. UseSystemBackends must run before a store or phone is made through
 * the table if the system classes are to be used.
 */
#include "exchange/system_backends.h"

#include "exchange/contact_stores.h"
#include "exchange/phone.h"
#include "exchange/sim_phonebook.h"

namespace exchange {

namespace {

// CPhoneBook as the wizards reach it.
class SerialPhoneBook : public IPhoneBook {
 public:
  explicit SerialPhoneBook(const PhoneTiming& timing) : book_(timing) {}
  // Success is exactly 1; any other code becomes false.
  bool Connect() override { return book_.Connect() == 1; }
  void Disconnect() override { book_.Disconnect(); }
  bool Connected() const override { return book_.Connected(); }
  std::wstring QueryModel() override { return book_.QueryModel(); }
  int32_t Total(const std::wstring& memory) const override { return book_.Total(memory); }
  int32_t Used(const std::wstring& memory) const override { return book_.Used(memory); }
  int32_t TotalSum(bool phoneMemory, bool simMemory) const override {
    return book_.TotalSum(phoneMemory, simMemory);
  }
  int32_t UsedSum(bool phoneMemory, bool simMemory) const override {
    return book_.UsedSum(phoneMemory, simMemory);
  }
  bool ReReadCapacities() override { return book_.ReReadCapacities() == 1; }
  bool ReadAll(int32_t folderId, bool phoneMemory, bool simMemory, CCardImportParams& block,
               ICardProgress* progress) override {
    return book_.ReadAll(folderId, phoneMemory, simMemory, block, progress) == 1;
  }
  void SetExportProgress(ICardProgress* progress, IProgressLabel* label) override {
    book_.progress = progress;
    // The callback keeps the raw label pointer, so the label must outlive it or be replaced by
    // another call; a null label removes the callback.
    if (label) book_.showLabel = [label](const std::wstring& text) { label->SetText(text); };
    else book_.showLabel = nullptr;
  }
  bool PrepareExport(const std::vector<int32_t>& categories, const std::wstring& memory,
                     PhoneExportMode mode) override {
    return book_.PrepareExport(categories, memory, mode) == 1;
  }
  int WriteCard(const CCardRecord& card) override { return book_.WriteCard(card); }

 private:
  CPhoneBook book_;
};

}  // namespace

std::shared_ptr<IPhoneBook> MakeSerialPhoneBook(const PhoneTiming& timing) {
  return std::make_shared<SerialPhoneBook>(timing);
}

void UseSystemBackends() {
  ExchangeBackends& b = Backends();
  // A slot that is already filled is left alone, so a factory installed earlier wins and a second
  // call changes nothing.
  if (!b.contactStore)
    b.contactStore = [](ContactStoreKind kind) -> std::unique_ptr<IContactStore> {
      if (kind == ContactStoreKind::kAddressBook) return std::make_unique<CAddressBook>();
      return std::make_unique<COutlookContacts>();
    };
  // The string argument is ignored here; the phone gets default timing.
  if (!b.phoneBook)
    b.phoneBook = [](const std::wstring&) { return MakeSerialPhoneBook(PhoneTiming{}); };
  if (!b.simPhoneBook) b.simPhoneBook = [] { return std::make_unique<CSimPhoneBook>(); };
}

}  // namespace exchange
