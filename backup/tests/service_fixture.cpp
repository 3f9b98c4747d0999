/*
 * Runs a stand-alone backup service as a child process and builds a complete client setup around
 * it, so that tests can run real uploads and inspect both ends. The two sides exchange files in
 * one temporary directory: seed.txt and control.txt go in, while the port, call log, cards, images
 * and folders come out. BackupWorld needs the service's port before it can write the settings
 * file, and that file before it starts the library. Status reports arrive through RecordStatus
 * into globals shared by successive worlds, so each new world clears them first.
 */
#include "service_fixture.h"

#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/xml_document.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// A file that cannot be opened gives an empty string, so callers treat "not written yet" and
// "empty" alike.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TestService::TestService(const std::vector<std::string>& seedFolders) {
  static int serial = 0;
  // The process id and a running number keep parallel test programs and several services in one
  // program apart. Leftovers of an earlier process with the same id are removed next.
  dir_ = fs::temp_directory_path() /
         ("backup-service-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  {
    // The inner scope closes and flushes the seed file before the child starts and can look for
    // it.
    std::ofstream seed(dir_ / "seed.txt", std::ios::binary);
    for (const auto& f : seedFolders) seed << "folder\t" << f << "\n";
  }
  // On a failed start port_ stays 0, which is what Ready() reports as not ready.
  if (!child_.Start("/usr/bin/python3", {BACKUP_TEST_SERVICE, dir_.string()})) return;
  // Waits at most 200 * 25 ms = 5 s for the port file, opening it anew on each pass.
  for (int i = 0; i < 200 && port_ == 0; ++i) {
    std::ifstream in(dir_ / "port");
    if (!(in >> port_)) {
      port_ = 0;
      std::this_thread::sleep_for(25ms);
    }
  }
}

TestService::~TestService() {
  // The child is killed before its directory is removed. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  child_.Kill();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::wstring TestService::BackupUrl() const {
  return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/Jbybbaly/services/Backup";
}

void TestService::Control(const std::string& lines) const {
  // The temporary stream is closed at the end of this statement, so the rename puts a complete
  // file in place and a reader sees either the old text or the new one.
  std::ofstream(dir_ / "control.txt.tmp", std::ios::binary) << lines;
  fs::rename(dir_ / "control.txt.tmp", dir_ / "control.txt");
}

std::wstring TestService::Call::Get(const std::string& name) const {
  for (const auto& p : params)
    if (p.name == name) return p.text;
  // U+001F is not allowed in XML 1.0, so this marker cannot be mistaken for a parameter that was
  // sent, not even an empty one.
  return L"\x1F<absent>";
}

std::vector<TestService::Call> TestService::Calls() const {
  std::vector<Call> calls;
  CXmlDocument doc;
  // The log is a run of call elements without a common root, so one is wrapped around it here. A
  // log that does not parse gives an empty list.
  if (!doc.SetText(L"<log>" + plat::Utf8ToWide(ReadAll(dir_ / "calls.log")) + L"</log>"))
    return calls;
  doc.FindElement(L"log");
  doc.EnterElement();
  while (doc.FindElement(L"call")) {
    Call c;
    c.svc = plat::WideToUtf8(doc.GetAttribute(L"svc"));
    c.op = plat::WideToUtf8(doc.GetAttribute(L"op"));
    c.mode = plat::WideToUtf8(doc.GetAttribute(L"mode"));
    c.note = plat::WideToUtf8(doc.GetAttribute(L"note"));
    // Entering and leaving must stay paired: LeaveElement returns to the level of the calls, where
    // the outer loop looks for the next one.
    doc.EnterElement();
    while (doc.FindElement(L"p")) {
      Param p;
      p.name = plat::WideToUtf8(doc.GetAttribute(L"n"));
      p.text = doc.GetText();
      const std::wstring len = doc.GetAttribute(L"len");
      // Without a len attribute the length keeps its default of -1, which tells it from a decoded
      // length of 0.
      if (!len.empty()) p.length = std::stoi(len);
      c.params.push_back(std::move(p));
    }
    doc.LeaveElement();
    calls.push_back(std::move(c));
  }
  return calls;
}

std::vector<std::string> TestService::Ops() const {
  std::vector<std::string> ops;
  for (const auto& c : Calls()) ops.push_back(c.op);
  return ops;
}

std::string TestService::ServerCard(int id) const {
  return ReadAll(dir_ / "cards" / (std::to_string(id) + ".xml"));
}

std::string TestService::ServerImage(int id) const {
  return ReadAll(dir_ / "images" / (std::to_string(id) + ".bin"));
}

std::vector<std::pair<int, std::string>> TestService::ServerFolders() const {
  std::vector<std::pair<int, std::string>> folders;
  std::istringstream in(ReadAll(dir_ / "folders.txt"));
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    // Splits at the first tab: "3\tFriends" becomes {3, "Friends"}. A line that does not begin
    // with a number makes stoi throw.
    folders.emplace_back(std::stoi(line.substr(0, tab)), line.substr(tab + 1));
  }
  return folders;
}

// Guards g_statuses only. RecordStatus reads the hook outside the lock, so set the hook while no
// job is running.
std::mutex g_statusMutex;
std::vector<BackupStatusCopy> g_statuses;
std::function<void(const BackupStatusCopy&)> g_statusHook;

void RecordStatus(BackupStatus* status) {
  BackupStatusCopy copy = BackupStatusCopy::From(*status);
  {
    std::lock_guard lock(g_statusMutex);
    g_statuses.push_back(copy);
  }
  // The lock is released by now, so a hook may call Statuses() without blocking on the mutex its
  // own thread holds.
  if (g_statusHook) g_statusHook(copy);
}

BackupWorld::BackupWorld(const std::vector<std::string>& seedFolders,
                         std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(g_statusMutex);
    g_statuses.clear();
  }
  g_statusHook = nullptr;
  folder.CopyFromBuild("kelva.mdb");
  fs::create_directories(folder / "Image");
  service = std::make_unique<TestService>(seedFolders);
  const std::string config =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cbackupconfig>\r\n"
      "<database>kelva.mdb</database>\r\n<webservice>" +
      plat::WideToUtf8(service->BackupUrl()) +
      "</webservice>\r\n<imagefolder>Image</imagefolder>\r\n<md5>abc</md5>\r\n"
      "</cbackupconfig>\r\n";
  folder.WriteFile("CBackupConfig.xml", config);
  db.Open(folder / "kelva.mdb");
  Start(timeout);
}

BackupWorld::~BackupWorld() {
  // The library object goes before the hook is cleared, since it is the one that reports through
  // RecordStatus.
  lib.reset();
  g_statusHook = nullptr;
}

bool BackupWorld::Start(std::chrono::milliseconds timeout) {
  // Destroys the old library object first; assigning alone would build the new one while the old
  // one still existed.
  lib.reset();
  lib = std::make_unique<backup::CVaultLink>(timeout);
  return lib->ConnectDatabase() == 1 && lib->Initialize(&RecordStatus) == 1 &&
         lib->Login(L"alice", L"secret") == 1;
}

void BackupWorld::Exec(const std::string& sql, const plat::db::Params& params) {
  if (!db.Execute(sql, params)) throw std::runtime_error(db.LastError());
}

std::wstring BackupWorld::Text(const std::string& sql, const plat::db::Params& params) {
  plat::db::Recordset rs;
  // A failed query and a query without rows both give this marker, which differs from an empty
  // text. Int() uses -999 in the same way.
  if (!db.Query(sql, params, rs) || rs.IsEOF()) return L"\x1F<none>";
  return rs.GetText(0);
}

int BackupWorld::Int(const std::string& sql, const plat::db::Params& params) {
  plat::db::Recordset rs;
  if (!db.Query(sql, params, rs) || rs.IsEOF()) return -999;
  return rs.GetInt(0);
}

void BackupWorld::AddCard(int id, const std::string& front, const std::string& back, int status,
                          int backupId, const std::vector<int>& folders, int languageA,
                          int languageB) {
  Exec("INSERT INTO main (cardID, FirstImage, SecondImage, backupstatus, backupid, firsttime, "
       "lasttime, OcrLanguageA, OcrLanguageB) VALUES (?, ?, ?, ?, ?, '2026-01-01 10:00:00', "
       "'2026-01-01 11:00:00', ?, ?)",
       {int64_t{id}, plat::Utf8ToWide(front), plat::Utf8ToWide(back), int64_t{status},
        int64_t{backupId}, int64_t{languageA}, int64_t{languageB}});
  for (int f : folders)
    Exec("INSERT INTO CardOptions (cardID, OptionID) VALUES (?, ?)", {int64_t{id}, int64_t{f}});
}

void BackupWorld::AddField(int card, int classId, int contentId, const std::string& contents,
                           int isFirst, int left, int top, int right, int bottom) {
  // No column list is given, so the values must follow the column order of the Detail table.
  Exec("INSERT INTO Detail VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
       {int64_t{card}, int64_t{classId}, int64_t{contentId}, plat::Utf8ToWide(contents),
        int64_t{isFirst}, int64_t{left}, int64_t{top}, int64_t{right}, int64_t{bottom}});
}

void BackupWorld::WriteImage(const std::string& name, const std::string& bytes) {
  folder.WriteFile(fs::path("Image") / name, bytes);
}

int BackupWorld::RunUpload(std::chrono::seconds limit) {
  {
    std::lock_guard lock(g_statusMutex);
    // Drops earlier reports, so that Statuses() and SawMessage() afterwards speak of this run
    // alone.
    g_statuses.clear();
  }
  if (lib->Upload() != 1) return 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (lib->IsOngoing()) {
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(10ms);
  }
  // Joining after the job has ended makes sure its thread is done before the test looks at the
  // results. The timeout path above returns without joining.
  lib->UploadJob().Join();
  return 1;
}

std::vector<BackupStatusCopy> BackupWorld::Statuses() const {
  std::lock_guard lock(g_statusMutex);
  return g_statuses;
}

bool BackupWorld::SawMessage(const std::wstring& text) const {
  for (const auto& s : Statuses())
    if (s.messageText.find(text) != std::wstring::npos) return true;
  return false;
}

std::string PlainImage(size_t size, uint8_t seed) {
  std::string bytes(size, '\0');
  // With seed 1, byte 2 is 2 * 31 + 1 = 63 and byte 3 is 94. The pattern repeats every 256 bytes,
  // and two different seeds differ at every position after the two head bytes.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
  if (size >= 2) {
    bytes[0] = static_cast<char>(0xFF);
    bytes[1] = static_cast<char>(0xD8);
  }
  return bytes;
}
