// The exchange library without windows: archive names, captions, the entry point's refusal, and
// the backup and restore jobs over the real compression bridge with small made-up blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "exchange/cardswap.h"
#include "exchange/jobs.h"
#include "plat/reporter.h"
#include "plat/strtable.h"
#include "scripted_backends.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using exchange::JobResult;

namespace {

// A bare name lands in the work folder under the data folder, while a full path stays where it is.
// An extension other than ncd is replaced, one in capitals is kept as typed, and a lone trailing
// dot is completed. A dot in a folder name is no extension: my.folder/cards becomes
// my.folder/cards.ncd. An empty name stays empty, so that the caller can still tell nothing was
// typed.
TEST(ArchiveNameTest, NamesAreCompletedToNcdFiles) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* expected;
  } cases[] = {
      {L"", L""},
      {L"cards", L"/data/work/cards.ncd"},
      {L"cards.zip", L"/data/work/cards.ncd"},
      {L"/home/u/cards.zip", L"/home/u/cards.ncd"},
      {L"/home/u/cards.NCD", L"/home/u/cards.NCD"},
      {L"/home/u/my.folder/cards", L"/home/u/my.folder/cards.ncd"},
      {L"/home/u/cards.", L"/home/u/cards.ncd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exchange::CompleteArchiveName(c.typed, L"/data"), c.expected) << c.typed;
}

// A name is refused when it is empty, is exactly one or two dots, or holds a slash of either kind.
// The backslash counts although it is an ordinary character in Linux file names. Leading dots
// alone are no reason to refuse, so ..a passes.
TEST(ArchiveNameTest, OnlyPlainImageNamesAreTaken) {
  for (const wchar_t* good : {L"a.jpg", L"0102030405_17_3.jpg", L"..a"})
    EXPECT_TRUE(exchange::IsPlainFileName(good)) << good;
  for (const wchar_t* bad : {L"", L".", L"..", L"../kelva.mdb", L"x/y.jpg", L"x\\y.jpg"})
    EXPECT_FALSE(exchange::IsPlainFileName(bad)) << bad;
}

// For export, operation 3, the modes 0 to 2 add their own ending, and an unknown mode such as 7
// leaves the plain export caption. An operation past the last known one gives an empty caption.
TEST(EntryPointTest, CaptionsByOperationAndExportMode) {
  struct Case {
    unsigned op;
    int mode;
    const wchar_t* expected;
  } cases[] = {
      {0, 0, L"Pallwick名片备份向导"},       {1, 0, L"Pallwick名片恢复向导"},
      {2, 0, L"Pallwick导入名片向导"},       {3, 0, L"Pallwick导出名片向导——按分类"},
      {3, 1, L"Pallwick导出名片向导——选定记录"}, {3, 2, L"Pallwick导出名片向导——缓冲区"},
      {3, 7, L"Pallwick导出名片向导"},       {4, 0, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exchange::WizardCaption(c.op, c.mode), c.expected) << c.op << "/" << c.mode;
}

TEST(LanguageTest, TheLibraryLanguageFileComesBeforeTheProcessTables) {
  TempProgramFolder folder;
  folder.WriteFile("qx_en.str", "54043\tError\n54028\tBackup wizard\n");
  // The language file names its table by full path here, so finding it doesn't depend on the
  // current folder.
  const std::string str = (folder / "qx_en.str").string();
  folder.WriteFile("language.xml", "<language><language>eng</language><eng><main>main_en.str</main>"
                                   "<qxcarddata>" + str + "</qxcarddata></eng></language>");
  folder.WriteFile("no_module.xml", "<language><language>eng</language><eng><main>main_en.str</main>"
                                    "</eng></language>");
  folder.WriteFile("missing_file.xml", "<language><language>eng</language><eng>"
                                       "<qxcarddata>absent.str</qxcarddata></eng></language>");
  auto main = std::make_shared<plat::StringTable>();
  // Number 54043 is in both tables with different texts, which shows which table was asked first.
  // Number 50000 is in this one alone and shows the fallback.
  main->LoadText("54043\t错误\n50000\tMainName\n");
  plat::StringTables::Instance().AddTable("main", main);

  exchange::LoadLanguageStrings((folder / "language.xml").wstring());
  EXPECT_EQ(exchange::Text(54043, L"x"), L"Error");
  EXPECT_EQ(exchange::Text(50000, L"x"), L"MainName");  // not in the language file
  // In neither table, so the text passed by the caller is what comes back.
  EXPECT_EQ(exchange::Text(54031, L"built-in"), L"built-in");
  // The caption is put together from two lookups that end in different tables: 50000 gives
  // MainName from the process table and 54028 gives Backup wizard from the library's.
  EXPECT_EQ(exchange::WizardCaption(0, 0), L"MainNameBackup wizard");

  // These loads follow a successful one, so getting 错误 back proves that a load without a usable
  // table also drops the table loaded before it, instead of leaving Error in place.
  for (const char* without : {"no_module.xml", "missing_file.xml", "absent.xml"}) {
    exchange::LoadLanguageStrings((folder / without).wstring());
    EXPECT_EQ(exchange::Text(54043, L"x"), L"错误") << without;
  }
  // The string tables are shared by the whole process; left filled, they would change the texts
  // that later tests expect.
  plat::StringTables::Instance().Clear();
}

TEST(EntryPointTest, AnUnknownOperationAnswersTwoWithoutAWindow) {
  // No toolkit application exists here: a window would fail.
  scripted::KeepBackends keep;
  CCardBackupParams block;
  // Operations 0 to 3 are the known ones, so 4 is the first number past the end and 99 lies far
  // beyond it.
  EXPECT_EQ(QXCardDataOperate(&block, 4), 2);
  EXPECT_EQ(QXCardDataOperate(&block, 99), 2);
}

// Plays both the job's window and the progress object handed to the card callbacks. Progress
// returns the same object, so a range set by the job is what GetRange gives to a callback. Advance
// is ignored, which keeps the recorded positions down to the SetPos calls.
class FakeWindow : public exchange::IJobWindow, public ICardProgress {
 public:
  void SetRange(int32_t lower, int32_t upper) override { lower_ = lower, upper_ = upper; }
  void SetPos(int32_t pos) override { positions.push_back(pos); }
  void EnableCancel(bool enable) override { cancelStates.push_back(enable); }
  ICardProgress* Progress() override { return this; }
  void GetRange(int32_t& lower, int32_t& upper) const override { lower = lower_, upper = upper_; }
  void Advance(int32_t) override {}
  std::vector<int32_t> positions;
  std::vector<bool> cancelStates;
  int32_t lower_ = 0, upper_ = 0;
};

class Frame : public ICardFrame {
 public:
  explicit Frame(fs::path p) : path_(std::move(p)) {}
  std::wstring DataFolder() const override { return path_.wstring(); }

 private:
  fs::path path_;
};

// A data folder with the bridge, a backup database standing in as a plain file, and two images.
class JobTest : public ::testing::Test {
 protected:
  // The files get distinct contents so that a test can tell which of them was replaced, moved or
  // left alone; the two images differ in length as well as in letters. The bridge must be copied
  // before Bind, which fails when the program folder has no Zipbridge.so.
  void SetUp() override {
    folder_.CopyFromBuild("Zipbridge.so");
    folder_.WriteFile("kelva.mdb", "live database");
    folder_.WriteFile("kelva_Backup.mdb", "backup database");
    folder_.WriteFile("Grammer.grm", "grammar");
    folder_.WriteFile("Image/front.jpg", std::string(3000, 'f'));
    folder_.WriteFile("Image/back.jpg", std::string(2000, 'b'));
    fs::create_directories(folder_ / "work");
    ASSERT_TRUE(bridge_.Bind());
    // The block callbacks are static and reach the running test through this pointer. It has to be
    // set before a job runs, and TearDown clears it again.
    current_ = this;
  }
  void TearDown() override { current_ = nullptr; }

  // The backup block's callbacks copy the card's images into Backup02/Image, as the card
  // database's do.
  static int BackupCard(CCardBackupParams& block, uint32_t id) {
    // The folder comes from the block and not from the fixture, so the copy succeeds only if the
    // job passes the block on with its data folder intact.
    fs::path data = block.dataFolder;
    fs::create_directories(data / "Backup02/Image");
    const char* name = id == 1 ? "front.jpg" : "back.jpg";
    fs::copy_file(data / "Image" / name, data / "Backup02/Image" / name,
                  fs::copy_options::overwrite_existing);
    // Recorded after the copy, so an id in the list means its image did reach Backup02.
    current_->backedUp.push_back(id);
    return 1;
  }
  // The prepare step has nothing to do but agree, because SetUp has already put kelva_Backup.mdb
  // in place. The frame is a fixture member and so outlives the block that points to it.
  CCardBackupParams BackupBlock() {
    CCardBackupParams block;
    block.mainFrame = &frame_;
    block.dataFolder = folder_.Path().wstring();
    block.cardIds = {1, 2};
    block.prepareBackup = [] { return 1; };
    block.backupCard = BackupCard;
    return block;
  }
  static int ReadCards(const std::wstring&, std::vector<CCardRecord>& cards) {
    // Answers 0 when the database isn't in Backup02, which ties the order down: the job has to
    // unpack the archive into place before it asks for the cards.
    if (!fs::exists(current_->folder_ / "Backup02/kelva_Backup.mdb")) return 0;
    cards = current_->cardsInBackup;
    // A test sets this to 0 to let the read fail although the database is there.
    return current_->readAnswer;
  }
  static int Restored(ICardDocument*, CCardRecord& card) {
    // Keeps a copy of the card as the job hands it over, so the image names seen by the tests are
    // the ones chosen during the restore.
    current_->restored.push_back(card);
    return 1;
  }
  CCardRestoreParams RestoreBlock() {
    CCardRestoreParams block;
    block.mainFrame = &frame_;
    block.dataFolder = folder_.Path().wstring();
    block.readBackupCards = ReadCards;
    block.restoredCard = Restored;
    block.finishRestore = [](CCardRestoreParams&) { return 1; };
    return block;
  }
  // Writes a zip archive with the given entries through Python's zipfile.
  fs::path MakeArchive(const std::string& name, const std::map<std::string, std::string>& entries) {
    fs::path archive = folder_ / "work" / name;
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
    // Names and contents are pasted into quoted Python literals, so they must not contain single
    // quotes or backslashes. Entry names are written as given, with parent-folder steps too, which
    // the bridge's own packing wouldn't readily produce.
    for (const auto& [entry, bytes] : entries)
      script += "z.writestr('" + entry + "', '" + bytes + "')\n";
    script += "z.close()\n";
    folder_.WriteFile("make_zip.py", script);
    std::string cmd = "python3 '" + (folder_ / "make_zip.py").string() + "' '" + archive.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return archive;
  }

  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  // Built from folder_.Path(), so it has to stay below folder_ in the declaration order.
  Frame frame_{folder_.Path()};
  exchange::CZipbridge bridge_;
  FakeWindow window_;
  std::vector<uint32_t> backedUp;
  std::vector<CCardRecord> cardsInBackup;
  std::vector<CCardRecord> restored;
  int readAnswer = 1;
  static inline JobTest* current_ = nullptr;
};

TEST_F(JobTest, BackupPacksAFreshBackupFolderAndRemovesIt) {
  // Leftovers of an earlier run must not travel in the archive.
  folder_.WriteFile("Backup02/Image/stale.jpg", "old");
  CCardBackupParams block = BackupBlock();
  const fs::path target = folder_ / "work/cards.ncd";
  JobResult r = exchange::RunBackupJob(block, target.wstring(), bridge_, window_);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.finishText, L"备份成功。.");
  EXPECT_EQ(backedUp, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(window_.upper_, 5);
  // With two cards the range ends at 5 and the last position reaches it, so the bar finishes full.
  // The repeated 4 is part of the expected sequence: the list holds the calls, not the changes.
  EXPECT_EQ(window_.positions, (std::vector<int32_t>{2, 4, 4, 5}));
  // Cancel is switched off once and on again afterwards, so the window isn't left with a dead
  // button when the job is over.
  EXPECT_EQ(window_.cancelStates, (std::vector<bool>{false, true}));
  EXPECT_FALSE(fs::exists(folder_ / "Backup02"));
  // Neither the collecting folder nor a half-written archive under the .part name may remain after
  // a success.
  EXPECT_FALSE(fs::exists(folder_ / "work/cards.ncd.part"));

  // The archive unpacks to Backup02 with the database, the grammar and the two images only.
  const fs::path out = folder_ / "out";
  // Unpacks with the same bridge into a separate folder, which leaves the data folder's own files
  // out of the comparison.
  ASSERT_EQ(bridge_.unCompFile2Path(target.wstring().c_str(), out.wstring().c_str()), 1);
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), out).string());
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with the sorted list.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Backup02/Grammer.grm", "Backup02/Image/back.jpg",
                                             "Backup02/Image/front.jpg",
                                             "Backup02/kelva_Backup.mdb"}));
}

TEST_F(JobTest, AFailedBackupKeepsTheOldArchiveAndLeavesNoFolder) {
  folder_.WriteFile("work/cards.ncd", "the previous archive");
  // Without the backup database the job fails although both callbacks would still answer 1. The
  // archive from the earlier run must then keep its bytes: a new archive may replace it only after
  // it was packed successfully.
  fs::remove(folder_ / "kelva_Backup.mdb");
  CCardBackupParams block = BackupBlock();
  JobResult r = exchange::RunBackupJob(block, (folder_ / "work/cards.ncd").wstring(), bridge_, window_);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.finishText, L"备份失败。.");
  EXPECT_EQ(folder_.ReadFile("work/cards.ncd"), "the previous archive");
  EXPECT_FALSE(fs::exists(folder_ / "Backup02"));

  // Unbound bridge: no entry is called and the backup fails the same way.
  folder_.WriteFile("kelva_Backup.mdb", "backup database");
  exchange::CZipbridge unbound;
  r = exchange::RunBackupJob(block, (folder_ / "work/cards.ncd").wstring(), unbound, window_);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(folder_.ReadFile("work/cards.ncd"), "the previous archive");
}

TEST_F(JobTest, RestoreCopiesImagesUnderNewNamesAndRemovesTheBackupFolder) {
  CCardBackupParams backup = BackupBlock();
  const fs::path archive = folder_ / "work/cards.ncd";
  ASSERT_EQ(exchange::RunBackupJob(backup, archive.wstring(), bridge_, window_).result, 1);
  // Changed after the backup, so finding the old text again at the end proves that the grammar
  // file came out of the archive. The live database is checked for the opposite: it must not be
  // overwritten.
  folder_.WriteFile("Grammer.grm", "changed since");
  CCardRecord one, two, hostile;
  one.FirstImage = L"front.jpg";
  one.SecondImage = L"back.jpg";
  // Two cards share front.jpg. Each must get a copy under a name of its own, or deleting one
  // card's image later would take the other's with it.
  two.FirstImage = L"front.jpg";
  // The name points out of the image folder. The card itself is still restored, but its image name
  // comes back empty.
  hostile.FirstImage = L"../kelva.mdb";
  cardsInBackup = {one, two, hostile};

  CCardRestoreParams block = RestoreBlock();
  JobResult r = exchange::RunRestoreJob(block, archive.wstring(), bridge_, window_);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.finishText, L"恢复成功!");
  ASSERT_EQ(restored.size(), 3u);
  std::vector<std::wstring> names = {restored[0].FirstImage, restored[0].SecondImage,
                                     restored[1].FirstImage};
  // The new name differs from the archived one but keeps the extension. The contents checked
  // further down tie each new name to the right image.
  for (const std::wstring& n : names) {
    EXPECT_NE(n, L"front.jpg");
    EXPECT_EQ(n.substr(n.size() - 4), L".jpg");
  }
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[0], names[2]);
  EXPECT_EQ(restored[1].SecondImage, L"");
  EXPECT_EQ(restored[2].FirstImage, L"");  // a name with a path is dropped
  EXPECT_EQ(folder_.ReadFile(fs::path("Image") / names[0]), std::string(3000, 'f'));
  EXPECT_EQ(folder_.ReadFile(fs::path("Image") / names[1]), std::string(2000, 'b'));
  EXPECT_EQ(folder_.ReadFile("Grammer.grm"), "grammar");
  EXPECT_EQ(folder_.ReadFile("kelva.mdb"), "live database");
  EXPECT_FALSE(fs::exists(folder_ / "Backup02"));
  // The job puts the window's progress object into the block, which is how the restore callbacks
  // can report their own steps.
  EXPECT_EQ(block.progress, &window_);
  // Three cards give a range of 4 * 3 + 8 = 20, and the last position must equal it.
  EXPECT_EQ(window_.upper_, 4 * 3 + 8);
  EXPECT_EQ(window_.positions.back(), 4 * 3 + 8);
}

TEST_F(JobTest, HostileOrBrokenArchivesRestoreNothingAndTouchNothing) {
  // Each archive fails in its own way: the first has its files outside Backup02, the second has
  // that folder but no database in it, and the third uses parent-folder steps in its entry names.
  // The targets are files that SetUp created with known contents, so a stray write would show.
  const std::map<std::string, std::map<std::string, std::string>> archives = {
      {"live.ncd", {{"kelva.mdb", "evil"}, {"Image/front.jpg", "evil"}}},
      {"nodb.ncd", {{"Backup02/Grammer.grm", "evil"}, {"Image/back.jpg", "evil"}}},
      {"climb.ncd", {{"Backup02/../kelva.mdb", "evil"}, {"../Grammer.grm", "evil"}}},
  };
  for (const auto& [name, entries] : archives) {
    restored.clear();
    CCardRestoreParams block = RestoreBlock();
    JobResult r = exchange::RunRestoreJob(block, MakeArchive(name, entries).wstring(), bridge_,
                                          window_);
    EXPECT_EQ(r.result, 0) << name;
    EXPECT_EQ(r.finishText, L"恢复失败!") << name;
    EXPECT_TRUE(restored.empty()) << name;
  }
  // Not an archive at all, and a missing file.
  folder_.WriteFile("work/garbage.ncd", "not a zip");
  for (const char* name : {"work/garbage.ncd", "work/missing.ncd"}) {
    CCardRestoreParams block = RestoreBlock();
    EXPECT_EQ(exchange::RunRestoreJob(block, (folder_ / name).wstring(), bridge_, window_).result, 0);
  }
  // Checked once after all five attempts, since a change made by one of them would still be
  // visible here.
  EXPECT_EQ(folder_.ReadFile("kelva.mdb"), "live database");
  EXPECT_EQ(folder_.ReadFile("Grammer.grm"), "grammar");
  EXPECT_EQ(folder_.ReadFile("Image/front.jpg"), std::string(3000, 'f'));
  EXPECT_EQ(folder_.ReadFile("Image/back.jpg"), std::string(2000, 'b'));
  // An entry that climbs one level from the data folder would land beside it, so the parent folder
  // is looked at as well.
  EXPECT_FALSE(fs::exists(folder_.Path().parent_path() / "Grammer.grm"));
  EXPECT_FALSE(fs::exists(folder_ / "Backup02"));
  // No unpacking folder is left behind.
  for (const auto& e : fs::directory_iterator(folder_.Path()))
    EXPECT_EQ(e.path().filename().string().rfind(".restore-", 0), std::string::npos);
}

TEST_F(JobTest, AFailedCardReadEndsAsAFailure) {
  CCardBackupParams backup = BackupBlock();
  const fs::path archive = folder_ / "work/cards.ncd";
  ASSERT_EQ(exchange::RunBackupJob(backup, archive.wstring(), bridge_, window_).result, 1);
  // Set after the backup, which doesn't use it. The archive is good and unpacks, so the failure
  // comes from the card read alone, and the unpacked Backup02 must be removed on that path too.
  readAnswer = 0;
  CCardRestoreParams block = RestoreBlock();
  JobResult r = exchange::RunRestoreJob(block, archive.wstring(), bridge_, window_);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.finishText, L"恢复失败!");
  EXPECT_FALSE(fs::exists(folder_ / "Backup02"));
}

// The program folder is empty, so there is no library to load. Bind answers false, Bound agrees
// with it, and the single report names the file.
TEST(ZipbridgeTest, AMissingBridgeIsReportedAndLeftUnbound) {
  TempProgramFolder empty;
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  exchange::CZipbridge bridge;
  EXPECT_FALSE(bridge.Bind());
  EXPECT_FALSE(bridge.Bound());
  EXPECT_EQ(reporter->Texts(), (std::vector<std::wstring>{L"Can't load Zipbridge.so"}));
}

}  // namespace
