#pragma once
// The import and export of the exchange wizards without windows: the column matcher of the
// mapping page, the phone model list, the text-file name completion, the phone connection test,
// the per-card export sink and the two jobs that run on the exchange thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carddb/exchange_params.h"
#include "exchange/backends.h"
#include "exchange/contact_text_file.h"
#include "exchange/jobs.h"

namespace exchange {

// ---- Column mapping ----------------------------------------------------------------------------

// One row of the mapping page: field k's label, the text shown for its column, and the column
// (-1 none).
struct MappingRow {
  std::wstring label;
  std::wstring shown;
  int32_t column = -1;
};

// The 13 rows with the columns whose header names the matcher knows (English, simplified or
// traditional Chinese, or the label itself; compared exactly). A later column wins.
EXCHANGE_API std::vector<MappingRow> MatchColumns(const std::vector<std::wstring>& names);
// Gives row `row` column `choice` (-1 none) shown as `text`; a row that had that column loses it.
EXCHANGE_API void ChooseColumn(std::vector<MappingRow>& rows, size_t row, int32_t choice,
                               const std::wstring& text);
EXCHANGE_API ColumnMap MapOf(const std::vector<MappingRow>& rows);

// ---- Pages' helpers ----------------------------------------------------------------------------

// The contact text file name from what the user typed: a name without '/' goes into
// <dataFolder>/work; no extension gets ".csv", another one is replaced by it. Empty stays empty.
EXCHANGE_API std::wstring CompleteTextFileName(const std::wstring& typed,
                                               const std::wstring& dataFolder);

struct PhoneModel {
  std::wstring id;    // the model answer the phone gives
  std::wstring shown;
};
// The models of <dataFolder>/mobile.ini (every third line, from the first); empty when the file
// can't be read.
EXCHANGE_API std::vector<PhoneModel> ReadPhoneModels(const std::wstring& dataFolder);

// The message of a SIM kit error as the wizards show it.
EXCHANGE_API std::wstring SimErrorText(int32_t code);

// "OptionID = a or OptionID = b ..." of the chosen folders; empty for none.
EXCHANGE_API std::wstring FolderCondition(const std::vector<int32_t>& folders);

// ---- Phone connection test ---------------------------------------------------------------------

// Connects a phone on a thread of its own and waits for it at most `wait`, without blocking:
// Start returns at once, and `done` is called later on the main thread (through `post`) with the
// outcome. A phone still connecting when the wait ends is dropped: its thread keeps it alive,
// disconnects it when the connection finally comes, and it is never handed out again; the next
// test gets a fresh phone. Destroying the test drops a running one the same way.
class EXCHANGE_API CPhoneConnectionTest {
 public:
  enum Outcome { kConnected, kNotConnected, kTimedOut };
  using Post = std::function<void(std::function<void()>)>;

  explicit CPhoneConnectionTest(Post post);
  ~CPhoneConnectionTest();
  CPhoneConnectionTest(const CPhoneConnectionTest&) = delete;
  CPhoneConnectionTest& operator=(const CPhoneConnectionTest&) = delete;

  // Starts connecting `phone` (disconnected first when connected). False when a test runs.
  bool Start(std::shared_ptr<IPhoneBook> phone, std::chrono::milliseconds wait,
             std::function<void(Outcome)> done);
  bool Running() const;
  // Called on the main thread when the wait is over (the owner's timer); ends a running test as
  // timed out.
  void TimeOut();

 private:
  struct Run;
  Post post_;
  std::shared_ptr<Run> run_;
};

// ---- Import ------------------------------------------------------------------------------------

enum ImportSource : int {
  kFromMailContacts = 0,
  kFromAddressBook = 1,
  kFromTextFile = 2,
  kFromPhone = 3,
  kFromPdaSuite = 4,
  kFromOldVersion = 5,
  kFromSim = 6,
};

struct ImportChoices {
  int source = 0;
  int32_t folderId = 1;
  std::wstring textFile;
  ColumnMap map{};
  bool phoneMemory = false;
  bool simMemory = false;
  std::shared_ptr<IPhoneBook> phone;
  std::wstring oldDatabase;
};

// Reads the chosen source into the block's per-card callback. The finish text is "成功导入n条!"
// with n the progress range's width, or "导入失败!" when the source couldn't be read.
EXCHANGE_API JobResult RunImportJob(CCardImportParams& block, const ImportChoices& choices,
                                    IJobWindow& window);

// ---- Export ------------------------------------------------------------------------------------

enum ExportDestination : int {
  kToMailContacts = 0,
  kToAddressBook = 1,
  kToTextFile = 2,
  kToPhone = 3,
  kToPdaSuite = 4,
  kToSim = 5,
};

struct ExportChoices {
  int destination = 0;
  std::vector<int32_t> folders;     // chosen folder ids (mode 0)
  std::vector<int32_t> fields;      // text file: the checked fields, in category order
  std::wstring textFile;
  int phoneMemory = 0;              // 0 "ME", 1 "SM"
  PhoneExportMode phoneMode = kPhoneAppend;
  SimExportMode simMode = kSimAppend;
  bool mobile = true;
  bool telephone = false;
  std::shared_ptr<IPhoneBook> phone;
};

// The export block's per-card sink: the first exporter slot that is set writes the card.
EXCHANGE_API int ExportCardSink(const CCardRecord& card, CCardExportParams& block);

// Hands the chosen cards to the chosen destination through the block's callbacks. The finish
// text is "成功导出n条!" or "导出失败!!". `label` is the progress page's label.
EXCHANGE_API JobResult RunExportJob(CCardExportParams& block, const ExportChoices& choices,
                                    IJobWindow& window, IProgressLabel* label);

// The SIM free-space reading of the export's append mode: reads the free slots into
// block.freeSlots through a SIM object of its own. Answers the page's text ("Sim 卡剩余空间 ..."),
// or empty when the card is full or can't be read.
EXCHANGE_API std::wstring ReadSimFreeSpace(CCardExportParams& block, ICardProgress* progress);

}  // namespace exchange
