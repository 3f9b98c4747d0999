/*
 * Reads and writes a phone's address book with AT commands over a serial port or a socket line.
 * Connecting opens the channel, asks the phone for its model, looks that up in mobile.ini for the
 * name encoding and character set, and then queries the size of both memories. An exchange is a
 * SendCommand followed by ReadAnswer, which fills the shared answer buffer that the parsing
 * methods then use. The phone itself remembers the selected memory, so SelectMemory has to come
 * before entries are read or written. For export, PrepareExport comes before the WriteCard calls.
 */
#include "exchange/phone.h"

#include <atomic>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <thread>

#include "plat/profile.h"
#include "plat/progdir.h"
#include "plat/textconv.h"
#include "serial/serial_port.h"

namespace exchange {

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the whole process: SetUpModel sets it from mobile.ini, and ReadEntry and WriteEntry
// use it to choose between hex and plain names.
std::atomic<bool> g_ucs2{false};

// The code page of the 8-bit text exchanged with the phone.
const char* const kPhoneCodePage = "GBK";
// The answer kept across bursts; older bytes beyond this are dropped.
constexpr size_t kAnswerKeep = 8192;

void Pause(std::chrono::milliseconds ms) {
  if (ms.count() > 0) std::this_thread::sleep_for(ms);
}

std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) { return Upper(a) == Upper(b); }

std::string ToPhone(const std::wstring& text) {
  std::optional<std::string> bytes = plat::WideToCodePage(text, kPhoneCodePage, '?');
  return bytes ? *bytes : plat::WideToUtf8(text);
}

std::wstring FromPhone(std::string_view bytes) {
  std::optional<std::wstring> text = plat::CodePageToWide(bytes, kPhoneCodePage);
  if (text) return *text;
  std::wstring latin;
  for (char c : bytes) latin.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return latin;
}

// An answer line "OK" / "ERROR" (or a +CME/+CMS error) at the start of a line.
bool HasLine(const std::string& text, const char* line, bool prefix) {
  const size_t n = std::strlen(line);
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    // Only a match at the start of a line counts, so a contact named OK inside an entry line
    // doesn't end the answer.
    if (at != 0 && text[at - 1] != '\n') continue;
    if (prefix) {
      // The text after the prefix varies, and a burst may stop in the middle of it, so the line's
      // end must have arrived.
      if (text.find("\r\n", at) != std::string::npos) return true;
    } else if (text.compare(at + n, 2, "\r\n") == 0) {
      return true;
    }
  }
  return false;
}

// A name as the plain phone-book command can carry it: no quote, no line breaks or other
// control characters.
std::wstring PlainName(const std::wstring& name) {
  std::wstring out;
  for (wchar_t c : name) {
    if (c == L'"') continue;
    out.push_back(c < 0x20 ? L' ' : c);
  }
  return out;
}

const CFieldEntry* FirstEntry(const CCardRecord& card, int32_t category) {
  if (!IsCardCategory(category)) return nullptr;
  const CFieldEntryList& list = card.Entries[static_cast<size_t>(category)];
  return list.empty() ? nullptr : &list.front();
}

int ToInt(const std::wstring& s) {
  try {
    return std::stoi(s);
  } catch (...) {
    return -1;
  }
}

}  // namespace

// ---- lines ----------------------------------------------------------------------------------

int CPortChannel::Write(const char*, int) { return 1; }

int CPortChannel::Read(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return 0;
}

CSerialChannel::CSerialChannel(std::string device, int baud, const PhoneTiming& timing,
                               serial::PortSystem* system)
    : device_(std::move(device)), baud_(baud), timing_(timing), system_(system) {}

CSerialChannel::~CSerialChannel() { Close(); }

// Returns 0 on success, unlike the Connect methods, which return 1. Closing first lets the same
// channel be opened again.
int CSerialChannel::Open() {
  Close();
  port_ = std::make_unique<serial::SerialPort>(system_ ? *system_ : serial::SystemCalls());
  if (!port_->Open(device_, baud_)) {
    port_.reset();
    return 5;
  }
  return 0;
}

int CSerialChannel::Write(const char* bytes, int count) {
  if (!port_ || count < 0) return 0;
  return port_->Write(bytes, static_cast<size_t>(count)) ? 1 : 0;
}

// Returns the number of bytes received, or 0 if nothing came. All tries share one deadline of
// lineWait, so line events use up the wait and don't restart it.
int CSerialChannel::Read(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(size));
  if (!port_) return 0;
  const auto deadline = Clock::now() + timing_.lineWait;
  for (int tries = 0; tries < timing_.lineTries; ++tries) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    int n = port_->Read(buffer, static_cast<size_t>(size), left, timing_.byteSilence);
    if (n > 0) return n;
    if (n == 0) break;  // the whole wait passed in silence
    Pause(timing_.lineRetry);  // a line event: nothing received, try again
  }
  return 0;
}

void CSerialChannel::Close() {
  if (port_) port_->Close();
  port_.reset();
}

std::wstring PhoneDevicePath() { return plat::AppProfile().GetString(L"APPLATION", L"PhonePort", L""); }

int PhoneBaudRate() { return plat::AppProfile().GetInt(L"APPLATION", L"PhoneBaud", 115200); }

// ---- numbers and names ----------------------------------------------------------------------

std::wstring CleanPhoneNumber(const std::wstring& number) {
  std::wstring out;
  for (wchar_t c : number)
    if ((c >= L'0' && c <= L'9') || c == L'#' || c == L'*') out.push_back(c);
  return out.substr(0, 20);
}

bool IsMobileNumber(const std::wstring& number) {
  if (number.size() < 11) return false;
  if (number.size() > 12)
    return number.compare(0, 3, L"+86") == 0 && IsMobileNumber(number.substr(3));
  const std::wstring head = number.substr(0, 4);
  // The pattern 130 to 139 may begin at position 0 or 1, so one leading character such as a 0 is
  // allowed.
  for (size_t i = 0; i + 2 < head.size(); ++i)
    if (head[i] == L'1' && head[i + 1] == L'3' && head[i + 2] >= L'0' && head[i + 2] <= L'9')
      return true;
  return false;
}

std::wstring EncodeUcs2Hex(const std::wstring& name) {
  static const wchar_t* digits = L"0123456789ABCDEF";
  std::wstring out;
  for (char16_t unit : plat::WideToUtf16(name)) {
    // Four hex digits per UTF-16 unit, highest first: U+4E2D becomes 4E2D and A becomes 0041. The
    // cut at 1024 digits falls on a whole unit, the 256th.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(unit >> shift) & 0xF]);
  }
  return out.substr(0, 1024);
}

std::wstring DecodeUcs2Hex(const std::wstring& hex) {
  std::u16string units;
  // Works in groups of four digits; a shorter rest at the end is dropped, so 004100 decodes to a
  // single A.
  for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
    unsigned value = 0;
    for (size_t k = 0; k < 4; ++k) {
      wchar_t c = hex[i + k];
      unsigned digit = (c >= L'0' && c <= L'9') ? static_cast<unsigned>(c - L'0')
                       : (c >= L'A' && c <= L'F') ? static_cast<unsigned>(c - L'A' + 10)
                                                  : 0;
      value = value * 16 + digit;
    }
    units.push_back(static_cast<char16_t>(value));
  }
  return plat::Utf16ToWide(units);
}

bool Ucs2Names() { return g_ucs2.load(); }
void SetUcs2Names(bool on) { g_ucs2.store(on); }

// ---- the link -------------------------------------------------------------------------------

CPhoneLink::CPhoneLink(PhoneTiming timing) : timing_(timing) {}

CPhoneLink::~CPhoneLink() { Disconnect(); }

int CPhoneLink::Connect() {
  if (!channel_) {
    const std::wstring device = PhoneDevicePath();
    // An empty port setting selects the socket line, which gets a pause before each read in place
    // of the one after opening.
    socketLine_ = device.empty();
    if (socketLine_) channel_ = std::make_unique<CIrdaSocketChannel>();
    else
      channel_ = std::make_unique<CSerialChannel>(plat::WideToUtf8(device), PhoneBaudRate(),
                                                  timing_);
  }
  if (channel_->Open() == 0) {
    if (!socketLine_) Pause(timing_.settleAfterOpen);
    if (SetUpModel() == kPhoneOk) return 1;
  }
  Disconnect();
  return 0;
}

void CPhoneLink::Disconnect() {
  if (channel_) channel_->Close();
  channel_.reset();
}

int CPhoneLink::SendCommand(const std::wstring& command) {
  if (!channel_) return 0;
  std::string bytes = ToPhone(command.substr(0, 1022));
  bytes += '\r';
  return channel_->Write(bytes.data(), static_cast<int>(bytes.size()));
}

// Collects bursts until a final OK or error line shows up, a read brings nothing, or answerReads
// is used up. The previous answer is discarded first, so anything needed from it must be taken
// before the next command.
int CPhoneLink::ReadAnswer() {
  answer_.clear();
  if (!channel_) return kPhoneNoAnswer;
  char buffer[1024];
  for (int reads = 0; reads < timing_.answerReads; ++reads) {
    if (socketLine_) Pause(timing_.beforeSocketRead);
    int n = channel_->Read(buffer, sizeof buffer);
    Pause(timing_.afterRead);
    if (n <= 0) return kPhoneNoAnswer;
    // A phone may answer in several bursts: the answer is everything received so far.
    answer_.append(buffer, static_cast<size_t>(n));
    // Trimming from the front keeps the newest bytes, where the final line is: 8000 held bytes
    // plus 1024 new ones lose the first 832.
    if (answer_.size() > kAnswerKeep) answer_.erase(0, answer_.size() - kAnswerKeep);
    if (HasLine(answer_, "OK", false)) return kPhoneOk;
    if (HasLine(answer_, "ERROR", false) || HasLine(answer_, "+CME ERROR", true) ||
        HasLine(answer_, "+CMS ERROR", true))
      return kPhoneError;
  }
  return kPhoneNoAnswer;
}

// Takes the text between the first two line ends, which passes over an echoed command in front of
// the first one. It then empties the buffer, so a second call yields nothing.
std::wstring CPhoneLink::AnswerLine() {
  std::wstring line;
  size_t first = answer_.find("\r\n");
  if (first != std::string::npos) {
    size_t second = answer_.find("\r\n", first + 2);
    if (second != std::string::npos) line = FromPhone(answer_.substr(first + 2, second - first - 2));
  }
  answer_.clear();
  return line;
}

std::wstring CPhoneLink::AnswerText() const { return FromPhone(answer_); }

std::wstring CPhoneLink::QueryModel() {
  if (!channel_ || !SendCommand(L"AT+CGMM")) return std::wstring();
  int oks = 0;
  bool taken = false;
  // Failed reads are tolerated until the first OK; after that, a failed read gives up. An OK with
  // an empty line is read past, up to the fourth.
  for (int reads = 0; reads < timing_.modelQueryReads; ++reads) {
    if (ReadAnswer() == kPhoneOk) {
      std::wstring line = AnswerLine();
      taken = true;
      if (!line.empty() || ++oks == 4) return line;
    } else if (taken) {
      return std::wstring();
    }
  }
  return std::wstring();
}

int CPhoneLink::SelectCharacterSet(const std::wstring& name) {
  if (!SendCommand(L"AT+CSCS=" + name)) return kPhoneNotSent;
  int status = ReadAnswer();
  if (status == kPhoneOk) answer_.clear();
  return status;
}

int CPhoneLink::SetUpModel() {
  std::ifstream ini(plat::ProgramFile("mobile.ini"));
  if (!ini) return kPhoneNoIni;
  model_ = QueryModel();
  if (model_.empty()) return kPhoneNoModel;
  std::vector<std::wstring> lines;
  for (std::string line; std::getline(ini, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(FromPhone(line));
  }
  // Three lines describe one model: its name as the phone reports it, 1 for hex names, and the
  // character set. Two models have their names at 0 and 3, and a stray blank line would shift the
  // groups after it. A model that isn't listed leaves characterSet_ as it was.
  for (size_t i = 0; i < lines.size(); i += 3) {
    if (!EqualsNoCase(lines[i], model_)) continue;
    if (i + 1 < lines.size()) SetUcs2Names(lines[i + 1] == L"1");
    if (i + 2 >= lines.size()) return kPhoneNoCharacterSet;
    characterSet_ = lines[i + 2];
    break;
  }
  return SelectCharacterSet(characterSet_);
}

// ---- the phone book -------------------------------------------------------------------------

int CPhoneBook::Connect() {
  if (!CPhoneLink::Connect()) return 0;
  // A failed query keeps the earlier figures and doesn't fail the connection.
  QueryCapacity(L"SM");
  QueryCapacity(L"ME");
  return 1;
}

int CPhoneBook::Total(const std::wstring& memory) const {
  return Upper(memory) == L"SM" ? simTotal_ : phoneTotal_;
}

int CPhoneBook::Used(const std::wstring& memory) const {
  return Upper(memory) == L"SM" ? simUsed_ : phoneUsed_;
}

int CPhoneBook::TotalSum(bool phoneMemory, bool simMemory) const {
  return (phoneMemory ? phoneTotal_ : 0) + (simMemory ? simTotal_ : 0);
}

int CPhoneBook::UsedSum(bool phoneMemory, bool simMemory) const {
  return (phoneMemory ? phoneUsed_ : 0) + (simMemory ? simUsed_ : 0);
}

int CPhoneBook::ReReadCapacities() {
  if (!Connected()) return 0;
  // This changes the memory selected on the phone, so an export under way needs its SelectMemory
  // again afterwards.
  QueryCapacity(L"SM");
  QueryCapacity(L"ME");
  return 1;
}

int CPhoneBook::SelectMemory(const std::wstring& memory) {
  const std::wstring m = Upper(memory);
  if (m != L"SM" && m != L"ME") return kPhoneBadMemory;
  if (!SendCommand(L"at+CPBS=\"" + m + L"\"")) return kPhoneNotSent;
  return ReadAnswer();
}

void CPhoneBook::QueryCapacity(const std::wstring& memory) {
  if (SelectMemory(memory) != kPhoneOk) return;
  answer_.clear();
  Pause(timing_.capacityPause);
  if (!SendCommand(L"at+CPBS?") || ReadAnswer() != kPhoneOk) return;
  const std::wstring line = AnswerLine();
  // The line looks like +CPBS: "SM",12,250: the used entries stand between the two commas and the
  // total after the second. Both figures are stored together or not at all.
  size_t first = line.find(L',');
  if (first == std::wstring::npos) return;
  size_t second = line.find(L',', first + 1);
  if (second == std::wstring::npos) return;
  int used = ToInt(line.substr(first + 1, second - first - 1));
  int total = ToInt(line.substr(second + 1));
  if (used < 0 || total < 0) return;
  if (Upper(memory) == L"SM") {
    simUsed_ = used;
    simTotal_ = total;
  } else {
    phoneUsed_ = used;
    phoneTotal_ = total;
  }
}

// An OK answer without quoted text gives success and an empty entry, which FindEmptySlot takes as
// a free slot. The index is the phone's own, so callers add Shift to the slot number.
int CPhoneBook::ReadEntry(int index, PhoneEntry& entry) {
  entry = PhoneEntry();
  if (!SendCommand(plat::FormatW(L"AT+CPBR=%d", index))) return kPhoneNotSent;
  int status = ReadAnswer();
  if (status != kPhoneOk) return status;
  const std::wstring text = AnswerText();
  size_t q[4];
  size_t at = 0;
  int found = 0;
  // In 5,"123",129,"Ann" the first pair of quotes holds the number and the second pair the name;
  // with only two quotes the name stays empty.
  for (; found < 4; ++found) {
    at = text.find(L'"', found ? at + 1 : 0);
    if (at == std::wstring::npos) break;
    q[found] = at;
  }
  if (found >= 2) entry.number = text.substr(q[0] + 1, q[1] - q[0] - 1).substr(0, 1024);
  if (found >= 4) {
    std::wstring name = text.substr(q[2] + 1, q[3] - q[2] - 1);
    if (Ucs2Names()) name = DecodeUcs2Hex(name);
    entry.name = name.substr(0, 1024);
  }
  return kPhoneOk;
}

int CPhoneBook::WriteEntry(int index, const PhoneEntry& entry) {
  const std::wstring number = CleanPhoneNumber(entry.number).substr(0, 1023);
  const std::wstring name = Ucs2Names() ? EncodeUcs2Hex(entry.name) : PlainName(entry.name);
  if (!SendCommand(plat::FormatW(L"AT+CPBW=%d,\"%ls\",129,\"%ls\"", index, number.c_str(),
                                 name.c_str())))
    return kPhoneNotSent;
  return ReadAnswer();
}

// model_ holds the complete answer line, so the prefix and inner quotes are part of the
// comparison.
bool CPhoneBook::LSeries() const { return EqualsNoCase(model_, L"+CGMM: \"L SERIES\""); }

// On this model SIM entries are numbered after the phone's own: with phoneTotal_ at 500, SIM slot
// 3 is index 503. It relies on the ME capacity having been read.
int CPhoneBook::Shift(const std::wstring& memory) const {
  return (Upper(memory) == L"SM" && LSeries()) ? phoneTotal_ : 0;
}

int CPhoneBook::ReadAll(int32_t folderId, bool phoneMemory, bool simMemory,
                        CCardImportParams& block, ICardProgress* progressBar) {
  if (!Connected()) return 0;
  if (progressBar) progressBar->SetRange(0, UsedSum(phoneMemory, simMemory));
  const std::wstring source = model_ + Text(16469, L"手机");
  for (const wchar_t* memory : {L"ME", L"SM"}) {
    const bool sim = memory[0] == L'S';
    if (sim ? !simMemory : !phoneMemory) continue;
    SelectMemory(memory);
    const int shift = Shift(memory), total = Total(memory), used = Used(memory);
    int found = 0;
    // The search ends once as many entries are found as the phone reports used, which spares
    // reading the empty tail. With a total of 250 and 12 used, it stops at the twelfth entry.
    for (int slot = 1; slot <= total && found < used; ++slot) {
      PhoneEntry entry;
      ReadEntry(slot + shift, entry);
      if (entry.Empty()) continue;
      ++found;
      CCardRecord card;
      // Adding 100000 tells SIM slots from phone slots: SIM slot 3 is stored as 100003, phone slot
      // 3 as 3. WriteCard undoes this for an update.
      card.MobileIndex = sim ? 100000 + slot : slot;
      card.FolderIds.push_back(static_cast<uint32_t>(folderId));
      CFieldEntry e;
      e.Contents = entry.name;
      card.AddEntriesFromText(kCatName, e);
      e.Contents = entry.number;
      card.AddEntriesFromText(IsMobileNumber(entry.number) ? kCatMobile : kCatTelephone, e);
      card.SourceWhere = source;
      if (block.importCard) block.importCard(block, card);
      if (progressBar) progressBar->Advance(1);
    }
  }
  return 1;
}

int CPhoneBook::PrepareExport(const std::vector<int32_t>& categories, const std::wstring& memory,
                              int mode) {
  categories_ = categories;
  exportMemory_ = memory;
  mode_ = mode;
  nextProbe_ = 1;
  written_ = 0;
  if (mode_ == 0 && SelectMemory(memory) != kPhoneOk) return 0;
  return 1;
}

// Probes from nextProbe_ on and returns a slot without Shift, or -1 when no empty one is found.
// nextProbe_ stays on the slot found; WriteCard moves it on only after a successful write, so a
// failed write leaves the slot to be tried again.
int CPhoneBook::FindEmptySlot() {
  if (showLabel) showLabel(Text(16520, L"正在查找手机空存储位置") + L"...");
  const int shift = Shift(exportMemory_);
  int slot = -1;
  for (int s = nextProbe_; s <= Total(exportMemory_); ++s) {
    PhoneEntry entry;
    // A slot that doesn't read isn't taken for free: it may hold an entry.
    int status = ReadEntry(s + shift, entry);
    if (progress) progress->Advance(1);
    if (status == kPhoneOk && entry.Empty()) {
      slot = s;
      nextProbe_ = s;
      break;
    }
  }
  if (showLabel) showLabel(Text(16522, L"正在导出") + L"...");
  return slot;
}

int CPhoneBook::WriteCard(const CCardRecord& card) {
  const CFieldEntry* nameEntry = FirstEntry(card, kCatName);
  if (!nameEntry) return 0;
  const std::wstring name = nameEntry->Contents.substr(0, 1023);
  if (mode_ == 0) {
    int ownCount = 0;
    // Element 0 is skipped, as the name comes from kCatName. Each further category with a number
    // gets an entry of its own.
    for (size_t i = 1; i < categories_.size(); ++i) {
      const CFieldEntry* number = FirstEntry(card, categories_[i]);
      if (!number) continue;
      PhoneEntry entry;
      // The first entry keeps the plain name and later ones get a counter: Ann, Ann1, Ann2.
      entry.name = ownCount > 0 ? name + std::to_wstring(ownCount) : name;
      entry.number = number->Contents;
      int slot = FindEmptySlot();
      if (slot < 0) return 0;
      if (WriteEntry(slot + Shift(exportMemory_), entry) == kPhoneOk) {
        ++written_;
        ++ownCount;
        nextProbe_ = slot + 1;
      }
    }
    return 1;
  }
  // Update: back into the card's own slot. A card that didn't come from a phone has none.
  if (card.MobileIndex < 1 || categories_.size() < 2) return 0;
  const bool sim = card.MobileIndex >= 100001;
  const std::wstring memory = sim ? L"SM" : L"ME";
  // Reverses the numbering from ReadAll: 100003 is SIM slot 3, plus Shift where the model needs
  // it; 7 is phone slot 7.
  const int slot = sim ? card.MobileIndex - 100000 + Shift(memory) : card.MobileIndex;
  const CFieldEntry* number = FirstEntry(card, categories_[1]);
  if (!number) return 0;
  if (SelectMemory(memory) != kPhoneOk) return 0;
  PhoneEntry entry{name, number->Contents};
  if (WriteEntry(slot, entry) != kPhoneOk) return 0;
  ++written_;
  return 1;
}

}  // namespace exchange
