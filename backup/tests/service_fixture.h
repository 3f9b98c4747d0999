#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backup/vaultlink.h"
#include "plat/database.h"
#include "plat/process.h"
#include "temp_program_folder.h"
#include "ui/backup_status.h"

// The loopback test service (backup_service.py) in a child process on 127.0.0.1.
class TestService {
 public:
  // `seedFolders` become the server's folders before it starts.
  explicit TestService(const std::vector<std::string>& seedFolders = {});
  ~TestService();
  bool Ready() const { return port_ != 0; }
  std::wstring BackupUrl() const;
  const std::filesystem::path& Dir() const { return dir_; }
  // Replaces control.txt (lines "Operation=mode[:count]").
  void Control(const std::string& lines) const;

  struct Param {
    std::string name;
    std::wstring text;
    int length = -1;  // base64 parameters: the decoded length
  };
  struct Call {
    std::string svc, op, mode, note;
    std::vector<Param> params;
    std::wstring Get(const std::string& name) const;
  };
  std::vector<Call> Calls() const;
  std::vector<std::string> Ops() const;  // the operations called, in order
  std::string ServerCard(int id) const;  // the stored card detail (UTF-8), empty when none
  std::string ServerImage(int id) const;
  std::vector<std::pair<int, std::string>> ServerFolders() const;

 private:
  std::filesystem::path dir_;
  plat::ChildProcess child_;
  int port_ = 0;
};

// One status report as the callback saw it.
extern std::mutex g_statusMutex;
extern std::vector<BackupStatusCopy> g_statuses;
// Called on the job's thread with each report, after it was recorded.
extern std::function<void(const BackupStatusCopy&)> g_statusHook;
void RecordStatus(BackupStatus* status);

// A program folder with the empty card database, an Image folder and CBackupConfig.xml naming
// the test service, a library object over it, initialised and logged in.
class BackupWorld {
 public:
  explicit BackupWorld(const std::vector<std::string>& seedFolders = {},
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
  ~BackupWorld();

  TempProgramFolder folder{false};
  std::unique_ptr<TestService> service;
  std::unique_ptr<backup::CVaultLink> lib;
  plat::db::Connection db;  // the test's own connection to the card database

  // Makes the library object (after the settings file is written) and logs in.
  bool Start(std::chrono::milliseconds timeout);
  void Exec(const std::string& sql, const plat::db::Params& params = {});
  std::wstring Text(const std::string& sql, const plat::db::Params& params = {});
  int Int(const std::string& sql, const plat::db::Params& params = {});
  void AddCard(int id, const std::string& front, const std::string& back, int status,
               int backupId, const std::vector<int>& folders, int languageA = 1,
               int languageB = 2);
  void AddField(int card, int classId, int contentId, const std::string& contents, int isFirst,
                int left = 1, int top = 2, int right = 3, int bottom = 4);
  void WriteImage(const std::string& name, const std::string& bytes);
  // Runs an upload to its end (2226), 0 when it did not start or end in time.
  int RunUpload(std::chrono::seconds limit = std::chrono::seconds(60));
  std::vector<BackupStatusCopy> Statuses() const;
  bool SawMessage(const std::wstring& text) const;
};

// Bytes that begin with FF D8 (a plain JPEG head) followed by a counting pattern.
std::string PlainImage(size_t size, uint8_t seed = 1);
