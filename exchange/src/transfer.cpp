/*
 * Carries out the work behind the import and export wizards, apart from their windows. Helpers
 * match text-file columns to card fields, complete file names and test a phone on its own thread.
 * RunImportJob lets the chosen source read cards into the block. RunExportJob prepares one
 * exporter, stores it in its slot of the block and calls block.exportCards, with ExportCardSink
 * passing a card to whichever slot is set. Both switch Cancel off while they work and return a
 * result with its finish text.
 */
#include "exchange/transfer.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <thread>

#include "exchange/mobilex.h"
#include "plat/reporter.h"
#include "plat/textconv.h"

namespace exchange {

namespace {

struct KnownNames {
  const wchar_t* english;
  const wchar_t* simplified;
  const wchar_t* traditional;
};

// Indexed by field number, so the order must stay the same as that of FieldLabel and of the
// entries in ColumnMap.
const KnownNames kKnown[kMappedFields] = {
    {L"Name", L"姓名", L"姓名"},
    {L"Company", L"公司", L"公司"},
    {L"Title", L"职务", L"職務"},
    {L"Department", L"部门", L"部門"},
    {L"Mobile", L"手机", L"手機"},
    {L"Telephone", L"电话", L"電話"},
    {L"Fax", L"传真", L"傳真"},
    {L"Email", L"电子邮件", L"電郵"},
    {L"HomePage", L"公司主页", L"主頁"},
    {L"Instant Messenger", L"即时通信", L"即時通信"},
    {L"Address", L"通讯地址", L"通訊地址"},
    {L"Post Code", L"邮编", L"郵編"},
    {L"Remark", L"备注", L"備註"},
};

// The comparison is exact: case and surrounding spaces count.
bool Known(int k, const std::wstring& name) {
  const KnownNames& n = kKnown[k];
  return name == n.english || name == n.simplified || name == n.traditional;
}

std::wstring Lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return s;
}

// With the default texts, n = 12 on import gives "成功导入12条!".
std::wstring Count(unsigned prefixId, const wchar_t* prefix, int32_t n, unsigned unitId) {
  return Text(prefixId, prefix) + std::to_wstring(n) + Text(unitId, L"条") + L"!";
}

std::wstring ExportFailed() { return Text(16490, L"导出失败!") + L"!"; }

std::vector<int32_t> NumberCategories(const ExportChoices& c) {
  // The name goes out whatever is ticked; the number categories follow in a fixed order.
  std::vector<int32_t> list{kCatName};
  if (c.mobile) list.push_back(kCatMobile);
  if (c.telephone) list.push_back(kCatTelephone);
  return list;
}

}  // namespace

// ---- Column mapping ----------------------------------------------------------------------------

std::vector<MappingRow> MatchColumns(const std::vector<std::wstring>& names) {
  std::vector<MappingRow> rows(kMappedFields);
  for (int k = 0; k < kMappedFields; ++k) {
    MappingRow& row = rows[static_cast<size_t>(k)];
    row.label = FieldLabel(k);
    // The loop does not stop at a match, so the last fitting column wins: for the label "Name" and
    // the headers "Name", "姓名" the row ends with column 1.
    for (size_t p = 0; p < names.size(); ++p) {
      const std::wstring& h = names[p];
      const bool same = h == row.label;
      // A header in another language fits only if the row's own label is also one of the known
      // names of that field.
      if (!same && !(Known(k, row.label) && Known(k, h))) continue;
      row.column = static_cast<int32_t>(p);
      row.shown = same ? h : row.label;
    }
  }
  return rows;
}

void ChooseColumn(std::vector<MappingRow>& rows, size_t row, int32_t choice,
                  const std::wstring& text) {
  if (row >= rows.size()) return;
  // Takes the column away from the row that held it, so that one column never feeds two fields.
  for (MappingRow& r : rows)
    if (r.column == choice) {
      r.column = -1;
      r.shown.clear();
    }
  rows[row].column = choice;
  rows[row].shown = choice < 0 ? std::wstring() : text;
}

ColumnMap MapOf(const std::vector<MappingRow>& rows) {
  ColumnMap map;
  // Fields beyond the end of rows stay at -1, the value for no column.
  map.fill(-1);
  for (size_t k = 0; k < rows.size() && k < map.size(); ++k) map[k] = rows[k].column;
  return map;
}

// ---- Pages' helpers ----------------------------------------------------------------------------

std::wstring CompleteTextFileName(const std::wstring& typed, const std::wstring& dataFolder) {
  if (typed.empty()) return typed;
  std::wstring name = typed;
  // A bare name goes to the work folder: with the data folder "/d", "cards" becomes
  // "/d/work/cards". From here on the name contains a slash.
  if (name.find(L'/') == std::wstring::npos) name = dataFolder + L"/work/" + name;
  const size_t slash = name.rfind(L'/');
  const size_t dot = name.rfind(L'.');
  // A dot before the last slash belongs to a folder, so "/a.b/cards" becomes "/a.b/cards.csv" and
  // is not cut at the dot.
  if (dot == std::wstring::npos || dot < slash) return name + L".csv";
  // Any other extension is replaced: "/a/b.txt" becomes "/a/b.csv", while "/a/b.CSV" is kept as
  // typed.
  if (Lower(name.substr(dot)) != L".csv") name = name.substr(0, dot) + L".csv";
  return name;
}

std::vector<PhoneModel> ReadPhoneModels(const std::wstring& dataFolder) {
  std::vector<PhoneModel> models;
  std::ifstream in(plat::WideToUtf8(dataFolder + L"/mobile.ini"), std::ios::binary);
  // A missing file gives an empty list, not an error.
  if (!in) return models;
  static const struct {
    const wchar_t* id;
    const wchar_t* shown;
  } kNames[] = {{L"8850", L"Nokia 8850"},
                {L"6618", L"Siemens 6618"},
                {L"6688", L"Siemens 6688(i)"},
                {L"+cgmm: \"l series\"", L"Motorola P7789"},
                {L"nse-5", L"Siemens 3618"}};
  std::string line;
  for (size_t n = 0; std::getline(in, line); ++n) {
    if (n % 3 != 0) continue;
    // The file is opened as binary, so a Windows line end leaves its carriage return here; it
    // would spoil the id comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    PhoneModel m;
    m.id = plat::Utf8ToWide(line);
    m.shown = m.id;
    // The ids in kNames must be lower case, because they are compared with the lowered id. An
    // unlisted id is shown as it is.
    const std::wstring lower = Lower(m.id);
    for (const auto& k : kNames)
      if (lower == k.id) m.shown = k.shown;
    models.push_back(std::move(m));
  }
  return models;
}

std::wstring SimErrorText(int32_t code) {
  // The codes have the top bit set and are negative as int32_t; the cast lets them match the
  // unsigned constants.
  switch (static_cast<uint32_t>(code)) {
    case 0xA0000004u: return Text(16492, L"初始化读卡器失败!");
    case 0xA000000Au: return Text(16493, L"无卡或没插读卡器!");
    case 0xA000000Bu: return Text(16494, L"读卡器被占用!");
    default: return Text(16491, L"连接读卡器失败!");
  }
}

// Folders 3 and 7 give "OptionID = 3 or OptionID = 7". An empty list gives an empty string, which
// RunExportJob takes as no folder chosen.
std::wstring FolderCondition(const std::vector<int32_t>& folders) {
  std::wstring condition;
  for (int32_t id : folders) {
    if (!condition.empty()) condition += L" or ";
    condition += L"OptionID = " + std::to_wstring(id);
  }
  return condition;
}

// ---- Phone connection test ---------------------------------------------------------------------

struct CPhoneConnectionTest::Run {
  // Set by whichever comes first, the answer, the timeout or the destructor; after that done is
  // not called again. No lock guards it, so Post must deliver its calls on the thread that owns
  // the test.
  bool finished = false;
  std::function<void(Outcome)> done;
};

CPhoneConnectionTest::CPhoneConnectionTest(Post post) : post_(std::move(post)) {}

CPhoneConnectionTest::~CPhoneConnectionTest() {
  // A late answer then finds the run gone or finished and merely disconnects the phone.
  if (run_) run_->finished = true;
}

bool CPhoneConnectionTest::Running() const { return run_ && !run_->finished; }

// Returns false, without calling done, if a test is running or phone is null. No clock is started
// here: the owner must call TimeOut when the wait is over.
bool CPhoneConnectionTest::Start(std::shared_ptr<IPhoneBook> phone, std::chrono::milliseconds,
                                 std::function<void(Outcome)> done) {
  if (Running() || !phone) return false;
  if (phone->Connected()) phone->Disconnect();
  run_ = std::make_shared<Run>();
  run_->done = std::move(done);
  // The thread holds the run weakly, so destroying the test ends the run, but it shares ownership
  // of the phone, which must live until Connect returns.
  std::weak_ptr<Run> weak = run_;
  try {
    std::thread([phone, weak, post = post_] {
      const bool ok = phone->Connect();
      post([phone, weak, ok] {
        // The local reference keeps the run alive while done executes, even if done destroys the
        // test.
        std::shared_ptr<Run> run = weak.lock();
        if (!run || run->finished) {
          // The test gave up on this phone: nobody uses it any more.
          phone->Disconnect();
          return;
        }
        run->finished = true;
        run->done(ok && phone->Connected() ? kConnected : kNotConnected);
      });
    }).detach();
  } catch (const std::system_error&) {
    // The thread could not be started: done is called before Start returns, and Start still
    // answers true.
    run_->finished = true;
    run_->done(kNotConnected);
  }
  return true;
}

void CPhoneConnectionTest::TimeOut() {
  if (!Running()) return;
  // Set before done is called, so that Running() is already false there and a later answer is
  // dropped.
  run_->finished = true;
  run_->done(kTimedOut);
}

// ---- Import ------------------------------------------------------------------------------------

JobResult RunImportJob(CCardImportParams& block, const ImportChoices& c, IJobWindow& window) {
  window.EnableCancel(false);
  ICardProgress* progress = window.Progress();
  block.progress = progress;
  int result = 0;
  switch (c.source) {
    case kFromMailContacts:
    case kFromAddressBook: {
      auto store = MakeContactStore(c.source == kFromMailContacts ? ContactStoreKind::kMailContacts
                                                                  : ContactStoreKind::kAddressBook);
      // Import is not tried unless Open succeeded.
      result = store->Open() && store->Import(c.folderId, block, progress) ? 1 : 0;
      break;
    }
    case kFromTextFile:
      result = CContactTextFile::ImportFile(c.textFile, c.folderId, c.map, block, progress);
      break;
    case kFromPhone:
      if (c.phone) {
        result = c.phone->ReadAll(c.folderId, c.phoneMemory, c.simMemory, block, progress) ? 1 : 0;
        // The session is closed whether or not the read succeeded.
        c.phone->Disconnect();
      }
      break;
    case kFromPdaSuite: {
      std::wstring suite;
      CMobileXStore store;
      int32_t imported = 0;
      if (CMobileXStore::FindSuite(suite))
        result = store.Import(suite, c.folderId, block, progress, imported);
      break;
    }
    case kFromOldVersion:
      block.oldDatabasePath = c.oldDatabase;
      // The callback is optional; without it the import counts as failed.
      result = block.importOldVersion ? block.importOldVersion(block) : 0;
      break;
    case kFromSim: {
      auto sim = MakeSimPhoneBook();
      // The SIM calls answer 0 for success, the reverse of result, hence the turn to 1.
      if (sim->Connect() == 0) result = sim->ReadAll(c.folderId, block) == 0 ? 1 : 0;
      sim->Disconnect();
      break;
    }
    default: break;
  }
  JobResult out;
  out.result = result;
  if (result) {
    int32_t lower = 0, upper = 0;
    if (progress) progress->GetRange(lower, upper);
    // The number reported is the width of the progress range, so 0 to 25 gives 25. It depends on
    // the range the source left behind and is 0 without a progress object.
    const int32_t n = upper >= lower ? upper - lower : 0;
    out.finishText = Count(54026, L"成功导入", n, 54027);
  } else {
    out.finishText = Text(16530, L"导入失败!");
  }
  window.EnableCancel(true);
  return out;
}

// ---- Export ------------------------------------------------------------------------------------

int ExportCardSink(const CCardRecord& card, CCardExportParams& block) {
  // The first slot that is set decides. The casts check nothing, so a slot must hold a pointer of
  // the very type named here, as RunExportJob stores it.
  if (block.outlookExporter) return static_cast<IContactStore*>(block.outlookExporter)->WriteCard(card);
  if (block.addressBookExporter)
    return static_cast<IContactStore*>(block.addressBookExporter)->WriteCard(card);
  if (block.textFileExporter)
    return static_cast<CContactTextFile*>(block.textFileExporter)->WriteCard(card);
  if (block.phoneExporter) return static_cast<IPhoneBook*>(block.phoneExporter)->WriteCard(card);
  if (block.pdaExporter) return static_cast<CMobileXStore*>(block.pdaExporter)->WriteCard(card);
  if (block.simExporter) return static_cast<ISimPhoneBook*>(block.simExporter)->WriteCard(card);
  return 0;
}

JobResult RunExportJob(CCardExportParams& block, const ExportChoices& c, IJobWindow& window,
                       IProgressLabel* label) {
  window.EnableCancel(false);
  JobResult out;
  // Failure is the preset text; it is replaced only at the end, once prepared has held throughout.
  out.finishText = ExportFailed();
  const std::wstring condition = FolderCondition(c.folders);
  // With neither folders nor single cards there is nothing to select, and no exporter is opened.
  if (condition.empty() && block.cardIds.empty()) {
    window.EnableCancel(true);
    return out;
  }
  ICardProgress* progress = window.Progress();
  block.folderCondition = condition;
  block.progress = progress;
  block.progressLabel = label;
  block.sink = ExportCardSink;
  if (progress) progress->SetRange(0, 0);

  // The exporter of the destination; only one slot is set while the cards are handed over.
  std::unique_ptr<IContactStore> store;
  std::unique_ptr<CContactTextFile> textFile;
  std::unique_ptr<CMobileXStore> pda;
  std::unique_ptr<ISimPhoneBook> sim;
  // Only 1 selects the SIM; 0 and also -1, no button set, mean the phone's memory.
  const std::wstring memory = c.phoneMemory == 1 ? kSimMemory : kPhoneMemory;
  bool prepared = false;
  switch (c.destination) {
    case kToMailContacts:
    case kToAddressBook:
      store = MakeContactStore(c.destination == kToMailContacts ? ContactStoreKind::kMailContacts
                                                                : ContactStoreKind::kAddressBook);
      prepared = store->Open();
      (c.destination == kToMailContacts ? block.outlookExporter : block.addressBookExporter) =
          store.get();
      break;
    case kToTextFile:
      textFile = std::make_unique<CContactTextFile>();
      prepared = textFile->PrepareExport(c.textFile, c.fields);
      block.textFileExporter = textFile.get();
      break;
    case kToPhone:
      if (c.phone) {
        c.phone->SetExportProgress(progress, label);
        prepared = c.phone->PrepareExport(NumberCategories(c), memory, c.phoneMode);
        // In append mode the bar's range is the capacity of the chosen memory.
        if (prepared && c.phoneMode == kPhoneAppend && progress)
          progress->SetRange(0, c.phone->Total(memory));
        block.phoneExporter = c.phone.get();
      }
      break;
    case kToPdaSuite: {
      std::wstring suite;
      pda = std::make_unique<CMobileXStore>();
      prepared = CMobileXStore::FindSuite(suite) && pda->PrepareExport(suite);
      block.pdaExporter = pda.get();
      break;
    }
    case kToSim: {
      sim = MakeSimPhoneBook();
      // The free slots come from an earlier ReadSimFreeSpace on the same block.
      sim->PrepareExport(c.simMode, NumberCategories(c), block.freeSlots);
      const int32_t code = sim->Connect();
      if (code != 0) {
        plat::ShowMessage(SimErrorText(code), Text(16496, L"注意"), plat::kOk | plat::kIconError);
      } else {
        sim->SetExportProgress(progress, label);
        prepared = true;
      }
      block.simExporter = sim.get();
      break;
    }
    default: break;
  }

  int32_t count = 0;
  if (prepared) {
    count = block.exportCards ? block.exportCards(block) : 0;
    // Appended cards are counted by the growth in use: 120 entries before ReReadCapacities and 145
    // after it give 25. If the capacities cannot be read again, the count from exportCards stands.
    if (c.destination == kToPhone && c.phoneMode == kPhoneAppend) {
      const int32_t before = c.phone->UsedSum(true, true);
      if (c.phone->ReReadCapacities()) count = c.phone->UsedSum(true, true) - before;
    }
    if (c.destination == kToSim) count = sim->WrittenCount();
  }

  // Release: the block keeps no pointer to an exporter.
  block.outlookExporter = block.addressBookExporter = block.textFileExporter = nullptr;
  block.phoneExporter = block.pdaExporter = nullptr;
  block.simExporter = nullptr;
  // Closing can still fail, and that turns the export into a failure, so it must come before the
  // finish text is chosen.
  if (textFile && !textFile->Close()) prepared = false;
  // Also reached when preparing failed, so that the phone is not left connected.
  if (c.destination == kToPhone && c.phone) c.phone->Disconnect();
  if (sim) sim->Disconnect();

  if (prepared) {
    out.result = 1;
    out.finishText = Count(16495, L"成功导出", count, 54023);
  }
  window.EnableCancel(true);
  return out;
}

std::wstring ReadSimFreeSpace(CCardExportParams& block, ICardProgress* progress) {
  // Slots of an earlier reading must not survive; what is read here stays in the block for
  // RunExportJob.
  block.freeSlots.clear();
  const int32_t toExport = block.countCards ? block.countCards(block) : 0;
  auto sim = MakeSimPhoneBook();
  if (sim->Connect() == 0) sim->ReadFreeSlots(block.freeSlots, progress);
  sim->Disconnect();
  // Empty means that the card could not be opened or that no free slot was found; the caller
  // cannot tell which.
  if (block.freeSlots.empty()) return {};
  // A translated text must keep two %d, free slots first and cards to export second.
  return plat::FormatW(
      Text(16504, L"Sim 卡剩余空间 %d 条，要导出的记录数为\n %d 条，继续导出请按下一步").c_str(),
      static_cast<int>(block.freeSlots.size()), toExport);
}

}  // namespace exchange
