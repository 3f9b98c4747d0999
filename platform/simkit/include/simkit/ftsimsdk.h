#pragma once
// FTSimSdk.so, the SIM card kit: the abbreviated-dialling phone book (EF ADN, 3F00/7F10/6F3A) of
// the SIM in the first PC/SC reader, over pcsclite with the GSM command class A0.
//
// Every call answers 0 (or a count) on success and a negative kit error otherwise. The kit keeps
// one card connection for the process, shared by the connections made through it; the phone-book
// calls work on it. Calls may come from any thread; the kit serialises them.
#include <cstddef>
#include <cstdint>

#define FTSIM_API extern "C" __attribute__((visibility("default")))

// Kit errors (negative as int32_t).
inline constexpr uint32_t kFtSimNotInitialised = 0xA0000004;  // FTSIM_Init not called or failed
inline constexpr uint32_t kFtSimConnectFailed = 0xA0000005;   // the card didn't answer as a SIM
inline constexpr uint32_t kFtSimNoCard = 0xA000000A;          // no reader, no card, no service
inline constexpr uint32_t kFtSimReaderBusy = 0xA000000B;      // another program holds the card
inline constexpr uint32_t kFtSimNotConnected = 0xA0000010;    // a phone-book call without a card
inline constexpr uint32_t kFtSimBadRecord = 0xA0000011;       // wrong record size or slot
inline constexpr uint32_t kFtSimCardError = 0xA0000012;       // the card refused a command

inline int32_t FtSimError(uint32_t code) { return static_cast<int32_t>(code); }

// The connection record; only the size is read.
struct SimInfo {
  uint32_t size;  // 68
  uint8_t reserved[64];
};
static_assert(sizeof(SimInfo) == 68);

// The phone book as selected.
struct AdnFile {
  uint32_t size;         // 76
  uint32_t recordCount;  // out: the number of phone-book records (slots)
  uint8_t reserved[68];
};
static_assert(sizeof(AdnFile) == 76);

// One slot: zero-based slot number in, name and number as zero-terminated UTF-16.
struct AdnItem {
  uint32_t size;  // 1616
  uint32_t slot;
  char16_t name[256];
  uint32_t nameLength;  // out: UTF-16 units of the name
  char16_t number[512];
  uint32_t numberLength;  // out: characters of the number
  uint8_t reserved[64];
};
static_assert(sizeof(AdnItem) == 1616);
static_assert(offsetof(AdnItem, name) == 8 && offsetof(AdnItem, nameLength) == 520 &&
              offsetof(AdnItem, number) == 524 && offsetof(AdnItem, numberLength) == 1548);

// Makes the kit ready; to be called before the first connection of a process.
FTSIM_API int32_t FTSIM_Init();
// Connects to the card of the first reader that holds one (size must be 68). A connection made
// while the kit already holds the card shares it.
FTSIM_API int32_t FTSIM_Connect(SimInfo* info);
// Gives up one connection; the card is released with the last one.
FTSIM_API int32_t FTSIM_Disconnect(SimInfo* info);
// Selects the phone book and gives its number of records.
FTSIM_API int32_t FTADN_SelectFile(AdnFile* file);
// Reads the slot. A free slot reads with both lengths 0. Names in the GSM default alphabet and in
// UCS2 (0x80, 0x81, 0x82 forms) are read; numbers come back as digits, '*', '#' and a leading
// '+' for an international number.
FTSIM_API int32_t FTADN_ReadItemW(AdnItem* item);
// Writes the slot: the name in the GSM default alphabet when every character has a code there,
// else in UCS2 (0x80), cut to what the record holds; the number's digits, '*' and '#' (at most
// 20; a leading '+' makes it international; other characters are left out). An empty name and
// number free the slot.
FTSIM_API int32_t FTADN_WriteItemW(AdnItem* item);
// Commits the written slots (they are written through at once): 0 while the card is connected.
FTSIM_API int32_t FTADN_Flush();
