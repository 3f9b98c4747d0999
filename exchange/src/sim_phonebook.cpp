/*
 * Reads and writes the phone book on a SIM card through a card reader kit, where a negative result
 * means failure. Connect starts the kit once and opens the reader; reading and writing then go
 * slot by slot, counted from 0, after SelectPhoneBook has selected the file and reported its
 * record count. To append, the caller gathers empty slots with ReadFreeSlots and passes them to
 * PrepareExport, and WriteCard uses them up from the front. An update goes back to the slot stored
 * in the card.
 */
#include "exchange/sim_phonebook.h"

#include <atomic>
#include <cstring>

#include "exchange/phone.h"
#include "plat/textconv.h"
#include "simkit/ftsimsdk.h"

namespace exchange {

namespace {

// The kit is started once per process.
std::atomic<bool> g_kitStarted{false};

// Zeroing first gives the kit defined values in the fields that aren't set here; size is filled in
// after the memset, which would wipe it.
SimInfo NewSimInfo() {
  SimInfo info;
  std::memset(&info, 0, sizeof info);
  info.size = sizeof info;
  return info;
}

AdnItem NewItem(uint32_t slot) {
  AdnItem item;
  std::memset(&item, 0, sizeof item);
  item.size = sizeof item;
  item.slot = slot;
  return item;
}

int32_t SelectPhoneBook(uint32_t& records) {
  AdnFile file;
  std::memset(&file, 0, sizeof file);
  file.size = sizeof file;
  int32_t result = FTADN_SelectFile(&file);
  records = result < 0 ? 0 : file.recordCount;
  return result;
}

// A length that reaches the capacity is cut to one less, so the view stays inside the array:
// capacity 4 with length 9 reads 3 units.
std::wstring Unit16(const char16_t* text, uint32_t length, size_t capacity) {
  size_t n = length < capacity ? length : capacity - 1;
  return plat::Utf16ToWide(std::u16string_view(text, n));
}

const CFieldEntry* FirstEntry(const CCardRecord& card, int32_t category) {
  if (!IsCardCategory(category)) return nullptr;
  const CFieldEntryList& list = card.Entries[static_cast<size_t>(category)];
  return list.empty() ? nullptr : &list.front();
}

}  // namespace

int CCardDevice::ReadItem(int32_t, CCardRecord&) { return 0; }

CSimPhoneBook::~CSimPhoneBook() {
  if (connected_) Disconnect();
}

int32_t CSimPhoneBook::Connect() {
  if (!g_kitStarted.load()) {
    int32_t started = FTSIM_Init();
    if (started < 0) return started;
    // Set only after a successful start, so a failed FTSIM_Init is tried again on the next
    // Connect.
    g_kitStarted.store(true);
  }
  SimInfo info = NewSimInfo();
  int32_t result = FTSIM_Connect(&info);
  if (result >= 0) connected_ = true;
  return result < 0 ? result : 0;
}

int32_t CSimPhoneBook::Disconnect() {
  SimInfo info = NewSimInfo();
  int32_t result = FTSIM_Disconnect(&info);
  if (result >= 0) connected_ = false;
  return result < 0 ? result : 0;
}

int32_t CSimPhoneBook::RecordCount() {
  uint32_t records = 0;
  int32_t result = SelectPhoneBook(records);
  return result < 0 ? result : static_cast<int32_t>(records);
}

// An empty slot returns 0 and leaves the card untouched, so the caller has to pass an empty card
// and test IsEmpty afterwards. ReadAll selects the phone book before calling this.
int CSimPhoneBook::ReadItem(int32_t slot, CCardRecord& card) {
  if (slot < 0) return FtSimError(kFtSimBadRecord);
  AdnItem item = NewItem(static_cast<uint32_t>(slot));
  int32_t result = FTADN_ReadItemW(&item);
  if (result < 0) return result;
  if (item.nameLength < 1 && item.numberLength < 1) return 0;
  card.Reset();
  CFieldEntry e;
  e.Contents = Unit16(item.name, item.nameLength, std::size(item.name));
  card.AddEntriesFromText(kCatName, e);
  const std::wstring number = Unit16(item.number, item.numberLength, std::size(item.number));
  e.Contents = number;
  card.AddEntriesFromText(IsMobileNumber(number) ? kCatMobile : kCatTelephone, e);
  card.SourceWhere = Text(16519, L"Sim 卡电话簿");
  // Slots count from 0 here, so slot 0 becomes 100001, the same index that the phone code gives
  // SIM slot 1.
  card.MobileIndex = 100001 + slot;
  return 0;
}

int32_t CSimPhoneBook::ReadAll(int32_t folderId, CCardImportParams& block) {
  ICardProgress* progressBar = block.progress;
  uint32_t records = 0;
  int32_t result = SelectPhoneBook(records);
  if (result < 0) return result;
  if (progressBar) progressBar->SetRange(0, static_cast<int32_t>(records));
  int32_t read = 0;
  for (uint32_t slot = 0; slot < records; ++slot) {
    CCardRecord card;
    result = ReadItem(static_cast<int32_t>(slot), card);
    // A failing slot ends the run, but the cards before it have already gone to importCard.
    if (result < 0) return result;
    if (!card.IsEmpty()) {
      card.FolderIds.push_back(static_cast<uint32_t>(folderId));
      if (block.importCard) block.importCard(block, card);
      ++read;
    }
    if (progressBar) progressBar->Advance(1);
  }
  if (progressBar) progressBar->SetRange(0, read);
  return 0;
}

int32_t CSimPhoneBook::ReadFreeSlots(std::vector<uint32_t>& slots, ICardProgress* progressBar) {
  slots.clear();
  uint32_t records = 0;
  if (SelectPhoneBook(records) < 0) return 0;
  if (progressBar) progressBar->SetRange(0, static_cast<int32_t>(records));
  for (uint32_t slot = 0; slot < records; ++slot) {
    AdnItem item = NewItem(slot);
    // A slot that can't be read isn't listed as free.
    if (FTADN_ReadItemW(&item) >= 0 && item.nameLength < 1 && item.numberLength < 1)
      slots.push_back(slot);
    if (progressBar) progressBar->Advance(1);
  }
  return static_cast<int32_t>(slots.size());
}

void CSimPhoneBook::PrepareExport(SimExportMode mode, const std::vector<int32_t>& categories,
                                  const std::vector<uint32_t>& slots) {
  categories_ = categories;
  mode_ = mode;
  freeSlots = slots;
  written_ = 0;
}

void CSimPhoneBook::SetExportProgress(ICardProgress* progress, IProgressLabel* label) {
  progress_ = progress;
  label_ = label;
}

int32_t CSimPhoneBook::WriteItem(uint32_t slot, const std::wstring& name,
                                 const std::wstring& number) {
  AdnItem item = NewItem(slot);
  std::u16string n = plat::WideToUtf16(name).substr(0, 255);
  std::u16string digits = plat::WideToUtf16(CleanPhoneNumber(number));
  n.copy(item.name, n.size());
  digits.copy(item.number, digits.size());
  return FTADN_WriteItemW(&item);
}

int CSimPhoneBook::WriteCard(const CCardRecord& card) {
  uint32_t records = 0;
  if (SelectPhoneBook(records) < 0) return 0;
  const CFieldEntry* nameEntry = FirstEntry(card, kCatName);
  const std::wstring name = nameEntry ? nameEntry->Contents : std::wstring();
  if (mode_ == kSimAppend) {
    for (size_t i = 1; i < categories_.size(); ++i) {
      const CFieldEntry* number = FirstEntry(card, categories_[i]);
      if (!number) continue;
      if (freeSlots.empty()) return 0;
      const uint32_t slot = freeSlots.front();
      // The slot leaves the list before the write, so it is used up even if the write fails.
      freeSlots.erase(freeSlots.begin());
      if (WriteItem(slot, name, number->Contents) < 0) return 0;
      ++written_;
    }
    return FTADN_Flush() >= 0 ? 1 : 0;
  }
  if (categories_.size() < 2) return 0;
  if (const CFieldEntry* number = FirstEntry(card, categories_[1])) {
    // The 64-bit type keeps the subtraction from overflowing and the comparison with the unsigned
    // record count signed. Index 100004 gives slot 3; index 7, from phone memory, gives -99994 and
    // is refused.
    const int64_t slot = static_cast<int64_t>(card.MobileIndex) - 100001;
    if (slot < 0 || slot >= records) return 0;
    if (WriteItem(static_cast<uint32_t>(slot), name, number->Contents) < 0) return 0;
    ++written_;
  }
  return FTADN_Flush() >= 0 ? 1 : 0;
}

std::wstring CSimPhoneBook::ConnectErrorText(int32_t error) {
  // The kit's codes are compared as unsigned values, while results travel as signed ones that are
  // negative on failure.
  switch (static_cast<uint32_t>(error)) {
    case kFtSimNotInitialised: return Text(16492, L"初始化读卡器失败!");
    case kFtSimNoCard: return Text(16493, L"无卡或没插读卡器!");
    case kFtSimReaderBusy: return Text(16494, L"读卡器被占用!");
    default: return Text(16491, L"连接读卡器失败!");
  }
}

}  // namespace exchange
