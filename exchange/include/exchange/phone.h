#pragma once
// The phone book of a GSM phone over AT commands. The link talks through a serial line whose
// device path and rate are profile settings (section "APPLATION", entries "PhonePort" and
// "PhoneBaud", 115200 by default); without a device path it would need an IrDA socket, which this
// system hasn't got, so the phone can't be connected. `mobile.ini` in the program folder gives
// each phone model's character set.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carddb/exchange_params.h"
#include "exchange/jobs.h"

namespace serial {
class PortSystem;
class SerialPort;
}  // namespace serial

namespace exchange {

// Every wait of the phone link and its line; the defaults are the phone's, tests shorten them.
struct PhoneTiming {
  std::chrono::milliseconds settleAfterOpen{1500};  // serial line: before the first command
  std::chrono::milliseconds beforeSocketRead{200};  // socket line: before each read
  std::chrono::milliseconds afterRead{100};         // after every read of an answer
  std::chrono::milliseconds capacityPause{100};     // between selecting a memory and asking
  int lineTries = 300;                              // tries of one line read
  std::chrono::milliseconds lineRetry{100};         // between them
  std::chrono::milliseconds lineWait{30000};        // the longest one line read waits in all
  std::chrono::milliseconds byteSilence{100};       // a burst of the phone ends after this quiet
  int modelQueryReads = 8;                          // answers the model query reads at most
  int answerReads = 300;                            // reads one answer may take at most
};

// Status codes of the phone link.
enum PhoneStatus : int {
  kPhoneOk = 0,
  kPhoneNoAnswer = 6,
  kPhoneError = 7,
  kPhoneNotSent = 8,
  kPhoneNoIni = 10,
  kPhoneNoCharacterSet = 11,
  kPhoneNoModel = 12,
  kPhoneBadMemory = 14,
};

// A byte line to the phone. The base opens nothing (1) and reads nothing.
class EXCHANGE_API CPortChannel {
 public:
  virtual ~CPortChannel() = default;
  // 0 when open, else a status of the line.
  virtual int Open() { return 1; }
  // 1 when every byte was sent.
  virtual int Write(const char* bytes, int count);
  // Up to size - 1 bytes of the phone's answer into `buffer` (zero-terminated); 0 when nothing
  // came.
  virtual int Read(char* buffer, int size);
  virtual void Close() {}
};

// The infrared socket line: this system has no IrDA sockets, so it opens as unavailable (1).
class EXCHANGE_API CIrdaSocketChannel : public CPortChannel {
 public:
  int Open() override { return 1; }
};

// The serial line: opens the device at the rate (5 when it can't), reads an answer burst by
// burst with the timing's bounded waits; a line event counts as nothing received.
class EXCHANGE_API CSerialChannel : public CPortChannel {
 public:
  CSerialChannel(std::string device, int baud, const PhoneTiming& timing,
                 serial::PortSystem* system = nullptr);
  ~CSerialChannel() override;
  int Open() override;
  int Write(const char* bytes, int count) override;
  int Read(char* buffer, int size) override;
  void Close() override;

 private:
  std::string device_;
  int baud_;
  PhoneTiming timing_;
  serial::PortSystem* system_;
  std::unique_ptr<serial::SerialPort> port_;
};

EXCHANGE_API std::wstring PhoneDevicePath();
EXCHANGE_API int PhoneBaudRate();

// Digits, '#' and '*' only, at most 20.
EXCHANGE_API std::wstring CleanPhoneNumber(const std::wstring& number);
// Under 11 characters: no; over 12: only "+86" and a mobile number; 11 or 12: "13" and a digit
// among the first four characters.
EXCHANGE_API bool IsMobileNumber(const std::wstring& number);
// Names in UCS2 hexadecimal: four upper-case digits per UTF-16 unit, at most 1024 digits; the
// decoder takes upper-case digits four at a time and drops one to three left over.
EXCHANGE_API std::wstring EncodeUcs2Hex(const std::wstring& name);
EXCHANGE_API std::wstring DecodeUcs2Hex(const std::wstring& hex);

// Names go in UCS2 hexadecimal (set from mobile.ini; shared by every link of the process).
EXCHANGE_API bool Ucs2Names();
EXCHANGE_API void SetUcs2Names(bool on);

// The command/answer exchange with the phone.
class EXCHANGE_API CPhoneLink {
 public:
  explicit CPhoneLink(PhoneTiming timing = PhoneTiming());
  virtual ~CPhoneLink();
  CPhoneLink(const CPhoneLink&) = delete;
  CPhoneLink& operator=(const CPhoneLink&) = delete;

  // 1 when the line opened and the phone's model and character set are set up; else 0, the
  // line closed.
  virtual int Connect();
  virtual void Disconnect();
  bool Connected() const { return channel_ != nullptr; }

  // Non-zero when the command (at most 1022 characters) went out with its CR.
  int SendCommand(const std::wstring& command);
  // Reads until the phone ends its answer with an "OK" (0) or "ERROR" (7) line, keeping every
  // burst; 6 when a read gets nothing first.
  int ReadAnswer();
  // The answer's text between its first and second CR LF; clears the answer.
  std::wstring AnswerLine();
  // The whole answer as text.
  std::wstring AnswerText() const;
  void ClearAnswer() { answer_.clear(); }
  std::wstring QueryModel();
  int SelectCharacterSet(const std::wstring& name);
  // The model, then its character set from mobile.ini: a status.
  int SetUpModel();
  const std::wstring& Model() const { return model_; }
  const std::wstring& CharacterSet() const { return characterSet_; }
  const PhoneTiming& Timing() const { return timing_; }

 protected:
  PhoneTiming timing_;
  std::unique_ptr<CPortChannel> channel_;
  bool socketLine_ = false;
  std::wstring model_;
  std::wstring characterSet_ = L"GSM";
  std::string answer_;
};

struct PhoneEntry {
  std::wstring name;
  std::wstring number;
  bool Empty() const { return name.empty() && number.empty(); }
};

class EXCHANGE_API CPhoneBook : public CPhoneLink {
 public:
  using CPhoneLink::CPhoneLink;

  // The link's connect, then the capacities of "SM" and "ME".
  int Connect() override;
  // The stored counts of "SM" (the memory upper-cased) or else of "ME".
  int Total(const std::wstring& memory) const;
  int Used(const std::wstring& memory) const;
  int TotalSum(bool phoneMemory, bool simMemory) const;
  int UsedSum(bool phoneMemory, bool simMemory) const;
  // 0 when not connected, else 1 after asking for both capacities again.
  int ReReadCapacities();

  int SelectMemory(const std::wstring& memory);
  void QueryCapacity(const std::wstring& memory);
  // A slot without an entry reads as an empty entry.
  int ReadEntry(int index, PhoneEntry& entry);
  int WriteEntry(int index, const PhoneEntry& entry);

  // Every entry of the flagged memories (the phone's first) as a card. 0 when not connected.
  int ReadAll(int32_t folderId, bool phoneMemory, bool simMemory, CCardImportParams& block,
              ICardProgress* progress);

  // `categories`: the name first, then the number categories. Mode 0 appends into free slots,
  // 1 writes each card back into its own slot.
  int PrepareExport(const std::vector<int32_t>& categories, const std::wstring& memory, int mode);
  // 1 accepted, 0 refused.
  int WriteCard(const CCardRecord& card);
  int WrittenCount() const { return written_; }

  // The export's progress bar and label (set by the export preparation); may be absent.
  ICardProgress* progress = nullptr;
  std::function<void(const std::wstring&)> showLabel;

 private:
  bool LSeries() const;
  int Shift(const std::wstring& memory) const;
  int FindEmptySlot();

  int phoneTotal_ = 0, phoneUsed_ = 0, simTotal_ = 0, simUsed_ = 0;
  std::wstring exportMemory_ = L"SM";
  std::vector<int32_t> categories_;
  int mode_ = 0;
  int nextProbe_ = 1;
  int written_ = 0;
};

}  // namespace exchange
