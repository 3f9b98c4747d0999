#include "exchange/backends.h"

namespace exchange {

namespace {

// The stand-ins of back-ends this machine lacks.
class MissingStore : public IContactStore {
 public:
  bool Open() override { return false; }
  bool Import(int32_t, CCardImportParams&, ICardProgress*) override { return false; }
  int WriteCard(const CCardRecord&) override { return 0; }
};

class MissingPhone : public IPhoneBook {
 public:
  bool Connect() override { return false; }
  void Disconnect() override {}
  bool Connected() const override { return false; }
  std::wstring QueryModel() override { return {}; }
  int32_t Total(const std::wstring&) const override { return 0; }
  int32_t Used(const std::wstring&) const override { return 0; }
  int32_t TotalSum(bool, bool) const override { return 0; }
  int32_t UsedSum(bool, bool) const override { return 0; }
  bool ReReadCapacities() override { return false; }
  bool ReadAll(int32_t, bool, bool, CCardImportParams&, ICardProgress*) override { return false; }
  void SetExportProgress(ICardProgress*, IProgressLabel*) override {}
  bool PrepareExport(const std::vector<int32_t>&, const std::wstring&, PhoneExportMode) override {
    return false;
  }
  int WriteCard(const CCardRecord&) override { return 0; }
};

class MissingSim : public ISimPhoneBook {
 public:
  int32_t Connect() override { return kSimNoCard; }
  int32_t Disconnect() override { return 0; }
  int32_t ReadAll(int32_t, CCardImportParams&) override { return kSimNoCard; }
  int32_t ReadFreeSlots(std::vector<uint32_t>& slots, ICardProgress*) override {
    // The answer is a number of slots, not a status; clearing the caller's list keeps it in step
    // with the 0 and drops slots left from an earlier reading.
    slots.clear();
    return 0;
  }
  void PrepareExport(SimExportMode, const std::vector<int32_t>&,
                     const std::vector<uint32_t>&) override {}
  void SetExportProgress(ICardProgress*, IProgressLabel*) override {}
  int WriteCard(const CCardRecord&) override { return 0; }
  int32_t WrittenCount() const override { return 0; }
};

}  // namespace

ExchangeBackends& Backends() {
  // Built on the first call, so a factory can be set even while other statics are still being
  // initialized.
  static ExchangeBackends backends;
  return backends;
}

std::unique_ptr<IContactStore> MakeContactStore(ContactStoreKind kind) {
  // The factory is looked up on every call, so replacing it affects only stores made afterwards.
  if (Backends().contactStore)
    if (auto store = Backends().contactStore(kind)) return store;
  return std::make_unique<MissingStore>();
}

// Ownership is shared because a connection test's thread may keep the phone alive after its wizard
// has dropped it.
std::shared_ptr<IPhoneBook> MakePhoneBook(const std::wstring& dataFolder) {
  if (Backends().phoneBook)
    if (auto phone = Backends().phoneBook(dataFolder)) return phone;
  return std::make_shared<MissingPhone>();
}

std::unique_ptr<ISimPhoneBook> MakeSimPhoneBook() {
  if (Backends().simPhoneBook)
    if (auto sim = Backends().simPhoneBook()) return sim;
  return std::make_unique<MissingSim>();
}

}  // namespace exchange
