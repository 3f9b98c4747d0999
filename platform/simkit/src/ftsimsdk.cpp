// The SIM kit over pcsclite. One card connection for the process, guarded by one lock.
#include "simkit/ftsimsdk.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "adn_record.h"

namespace {

// Atomic because FTSIM_Connect reads it before taking g_lock.
std::atomic<bool> g_initialised{false};

// The state of the one connection. A default-made Card means "not connected", and a nonzero handle
// is what the calls test for. The record length and count mean something only while adnSelected is
// true.
struct Card {
  SCARDCONTEXT context = 0;
  bool hasContext = false;
  SCARDHANDLE handle = 0;
  DWORD protocol = 0;
  int users = 0;
  bool adnSelected = false;
  size_t recordLength = 0;
  size_t recordCount = 0;
};

// Guards g_card and is held through a whole call, card exchanges included, so the commands of two
// threads can't mix between a SELECT and the read that relies on it. The helpers below take no
// lock themselves; the exported calls hold it for them.
std::mutex g_lock;
Card g_card;

int32_t Error(uint32_t code) { return FtSimError(code); }

// A text field of a record, which may lack its terminator.
std::u16string Bounded(const char16_t* text, size_t capacity) {
  // Stops at capacity - 1, so a name field of 256 units gives at most 255 even when no zero is
  // found.
  size_t n = 0;
  while (n + 1 < capacity && text[n]) ++n;
  return std::u16string(text, n);
}

// The handle goes before the context it was made in. Resetting to a fresh Card also clears the
// user count and the phone-book selection, so nothing of the old card carries over to the next
// connection.
void Release(Card& card) {
  if (card.handle) SCardDisconnect(card.handle, SCARD_LEAVE_CARD);
  if (card.hasContext) SCardReleaseContext(card.context);
  card = Card();
}

uint32_t ConnectError(LONG rv) {
  switch (rv) {
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED:
    case SCARD_E_NO_READERS_AVAILABLE:
    case SCARD_E_UNKNOWN_READER:
    case SCARD_E_READER_UNAVAILABLE:
    case SCARD_E_NO_SMARTCARD:
    case SCARD_W_REMOVED_CARD:
    case SCARD_W_UNPOWERED_CARD:
    case SCARD_W_UNRESPONSIVE_CARD:
      return kFtSimNoCard;
    case SCARD_E_SHARING_VIOLATION:
      return kFtSimReaderBusy;
    default:
      return kFtSimConnectFailed;
  }
}

struct Response {
  std::vector<uint8_t> data;
  uint8_t sw1 = 0, sw2 = 0;
};

// True means only that an answer with a status word came back. Whether the card accepted the
// command is for the caller to judge from sw1 and sw2.
bool Transmit(const Card& card, const std::vector<uint8_t>& apdu, Response& out) {
  const SCARD_IO_REQUEST* pci = card.protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
  // Room for 256 data bytes and the two status bytes.
  uint8_t buffer[258];
  DWORD length = sizeof buffer;
  LONG rv = SCardTransmit(card.handle, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr,
                          buffer, &length);
  // Without the length check, length - 2 would wrap around for an answer shorter than a status
  // word.
  if (rv != SCARD_S_SUCCESS || length < 2) return false;
  out.data.assign(buffer, buffer + length - 2);
  out.sw1 = buffer[length - 2];
  out.sw2 = buffer[length - 1];
  return true;
}

// SELECT of one file id, with the GET RESPONSE that a SIM asks for (9F xx, or 61 xx).
bool Select(const Card& card, uint16_t fid, std::vector<uint8_t>* info) {
  Response r;
  if (!Transmit(card, {0xA0, 0xA4, 0x00, 0x00, 0x02, static_cast<uint8_t>(fid >> 8),
                       static_cast<uint8_t>(fid & 0xFF)},
                r))
    return false;
  // Success without a description leaves info empty, which SelectAdn then turns down by its size.
  if (r.sw1 == 0x90 && r.sw2 == 0x00) {
    if (info) info->clear();
    return true;
  }
  if (r.sw1 != 0x9F && r.sw1 != 0x61) return false;
  if (!info) return true;
  Response g;
  // sw2 of the SELECT answer is the number of bytes waiting, and it goes out as the length asked
  // for.
  if (!Transmit(card, {0xA0, 0xC0, 0x00, 0x00, r.sw2}, g) || g.sw1 != 0x90) return false;
  *info = g.data;
  return true;
}

// Walks down from the root file, since a file id is looked up relative to the current directory.
// The card's fields are set only after every check has passed.
bool SelectAdn(Card& card) {
  std::vector<uint8_t> info;
  if (!Select(card, 0x3F00, nullptr) || !Select(card, 0x7F10, nullptr) ||
      !Select(card, 0x6F3A, &info))
    return false;
  // GSM 11.11 EF response: file size in bytes 2-3, structure in byte 13, record length in 14.
  if (info.size() < 15 || info[13] != 0x01 || info[14] < 14) return false;
  card.recordLength = info[14];
  // A file of 0x1B58 (7000) bytes with 28-byte records holds 250. The check above keeps the
  // divisor at 14 or more.
  card.recordCount = ((static_cast<size_t>(info[2]) << 8) | info[3]) / card.recordLength;
  card.adnSelected = true;
  return true;
}

// Zero-based slot n is record n + 1; records are numbered 1-254.
bool ValidSlot(const Card& card, uint32_t slot) {
  return card.adnSelected && slot < card.recordCount && slot < 254;
}

}  // namespace

// Only sets the flag; no reader is touched, so repeated calls do no more than the first.
FTSIM_API int32_t FTSIM_Init() {
  g_initialised.store(true);
  return 0;
}

// Shares the held connection if it still answers, else looks for a card afresh. The lock is held
// throughout, so two first callers can't both open a connection.
FTSIM_API int32_t FTSIM_Connect(SimInfo* info) {
  if (!info || info->size != sizeof(SimInfo)) return Error(kFtSimBadRecord);
  if (!g_initialised.load()) return Error(kFtSimNotInitialised);
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_card.handle) {
    DWORD state = 0, protocol = 0;
    // A handle can outlive its card, so the status is asked before the connection is shared.
    if (SCardStatus(g_card.handle, nullptr, nullptr, &state, &protocol, nullptr, nullptr) ==
        SCARD_S_SUCCESS) {
      ++g_card.users;
      return 0;
    }
    Release(g_card);
  }
  // Built in a local Card and copied to g_card only at the end, so a failure on the way releases
  // just this attempt and leaves the kit unconnected.
  Card card;
  LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &card.context);
  if (rv != SCARD_S_SUCCESS) return Error(ConnectError(rv));
  card.hasContext = true;
  DWORD size = 0;
  // The first call gives only the size of the list, the second fills it.
  rv = SCardListReaders(card.context, nullptr, nullptr, &size);
  std::string readers(size, '\0');
  if (rv == SCARD_S_SUCCESS) rv = SCardListReaders(card.context, nullptr, readers.data(), &size);
  if (rv != SCARD_S_SUCCESS) {
    Release(card);
    return Error(ConnectError(rv));
  }
  // The first reader that holds a card; the error of the last one tried otherwise.
  LONG last = SCARD_E_NO_READERS_AVAILABLE;
  // The list is a run of zero-terminated names closed by an empty one, so each step skips a name
  // and its terminator.
  for (size_t at = 0; at < readers.size() && readers[at];
       at += std::char_traits<char>::length(&readers[at]) + 1) {
    last = SCardConnect(card.context, &readers[at], SCARD_SHARE_SHARED,
                        SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card.handle, &card.protocol);
    if (last == SCARD_S_SUCCESS) break;
    // Release disconnects any nonzero handle, so a failed attempt must leave none behind.
    card.handle = 0;
  }
  if (last != SCARD_S_SUCCESS) {
    Release(card);
    return Error(ConnectError(last));
  }
  // Any smart card may connect; selecting the root file with class A0 shows that this one answers
  // as a SIM.
  if (!Select(card, 0x3F00, nullptr)) {
    Release(card);
    return Error(kFtSimConnectFailed);
  }
  card.users = 1;
  g_card = card;
  return 0;
}

FTSIM_API int32_t FTSIM_Disconnect(SimInfo* info) {
  if (!info || info->size != sizeof(SimInfo)) return Error(kFtSimBadRecord);
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_card.handle) return Error(kFtSimNotConnected);
  // The count belongs to the process, not to the SimInfo passed in, so each successful connect
  // needs one disconnect.
  if (--g_card.users <= 0) Release(g_card);
  return 0;
}

FTSIM_API int32_t FTADN_SelectFile(AdnFile* file) {
  if (!file || file->size != sizeof(AdnFile)) return Error(kFtSimBadRecord);
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_card.handle) return Error(kFtSimNotConnected);
  if (!SelectAdn(g_card)) return Error(kFtSimCardError);
  file->recordCount = static_cast<uint32_t>(g_card.recordCount);
  return 0;
}

// Selects the phone book itself when that hasn't been done on this connection, so FTADN_SelectFile
// needn't come first. The item is filled in only on success; on an error it stays as the caller
// passed it.
FTSIM_API int32_t FTADN_ReadItemW(AdnItem* item) {
  if (!item || item->size != sizeof(AdnItem)) return Error(kFtSimBadRecord);
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_card.handle) return Error(kFtSimNotConnected);
  if (!g_card.adnSelected && !SelectAdn(g_card)) return Error(kFtSimCardError);
  if (!ValidSlot(g_card, item->slot)) return Error(kFtSimBadRecord);
  Response r;
  // P2 of 0x04 addresses the record by its number, so slot 0 asks for record 1. An answer of
  // another size than the record is refused, because the decoder finds the number by counting from
  // the end.
  if (!Transmit(g_card, {0xA0, 0xB2, static_cast<uint8_t>(item->slot + 1), 0x04,
                         static_cast<uint8_t>(g_card.recordLength)},
                r) ||
      r.sw1 != 0x90 || r.data.size() != g_card.recordLength)
    return Error(kFtSimCardError);
  simkit::AdnEntry entry = simkit::DecodeAdnRecord(r.data.data(), r.data.size());
  std::u16string name = entry.name.substr(0, 255), number = entry.number.substr(0, 511);
  // Clearing the whole arrays supplies the terminators and wipes the text of a slot read earlier
  // into the same item.
  std::fill(std::begin(item->name), std::end(item->name), u'\0');
  std::fill(std::begin(item->number), std::end(item->number), u'\0');
  name.copy(item->name, name.size());
  number.copy(item->number, number.size());
  item->nameLength = static_cast<uint32_t>(name.size());
  item->numberLength = static_cast<uint32_t>(number.size());
  return 0;
}

FTSIM_API int32_t FTADN_WriteItemW(AdnItem* item) {
  if (!item || item->size != sizeof(AdnItem)) return Error(kFtSimBadRecord);
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_card.handle) return Error(kFtSimNotConnected);
  if (!g_card.adnSelected && !SelectAdn(g_card)) return Error(kFtSimCardError);
  if (!ValidSlot(g_card, item->slot)) return Error(kFtSimBadRecord);
  const std::u16string name = Bounded(item->name, std::size(item->name));
  const std::u16string number = Bounded(item->number, std::size(item->number));
  std::vector<uint8_t> apdu = {0xA0, 0xDC, static_cast<uint8_t>(item->slot + 1), 0x04,
                               static_cast<uint8_t>(g_card.recordLength)};
  // recordLength is at least 14 here, so the encoder returns exactly that many bytes, matching the
  // length byte already in the header.
  std::vector<uint8_t> record = simkit::EncodeAdnRecord(name, number, g_card.recordLength);
  apdu.insert(apdu.end(), record.begin(), record.end());
  Response r;
  if (!Transmit(g_card, apdu, r) || r.sw1 != 0x90) return Error(kFtSimCardError);
  return 0;
}

// Nothing is buffered, so this only looks whether a handle is held and doesn't ask the card.
FTSIM_API int32_t FTADN_Flush() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_card.handle ? 0 : Error(kFtSimNotConnected);
}
