#pragma once
#include <cstdint>
#include <string>

// The status record that the network backup library hands to the main program's status
// callback. The record and its text belong to the library's job and are valid only during the
// call, which runs on the job's thread.
struct BackupStatus {
  int32_t eventCode;    // 2224 progress, 2225 job started, 2226 job finished, 2227 restore folders
  int32_t jobKind;      // 2234 upload, 2235 download
  int32_t rangeTotal;
  int32_t rangeDone;
  int32_t cardId;       // the card just handled, 0 when none
  const wchar_t* messageText;
};

enum BackupStatusCodes : int32_t {
  kBackupProgress = 2224,
  kBackupJobStarted = 2225,
  kBackupJobFinished = 2226,
  kBackupRestoreFolders = 2227,
  kBackupJobUpload = 2234,
  kBackupJobDownload = 2235,
};

// A copy of a status record that outlives the callback.
struct BackupStatusCopy {
  int32_t eventCode = 0;
  int32_t jobKind = 0;
  int32_t rangeTotal = 0;
  int32_t rangeDone = 0;
  int32_t cardId = 0;
  std::wstring messageText;

  static BackupStatusCopy From(const BackupStatus& s) {
    BackupStatusCopy c;
    c.eventCode = s.eventCode;
    c.jobKind = s.jobKind;
    c.rangeTotal = s.rangeTotal;
    c.rangeDone = s.rangeDone;
    c.cardId = s.cardId;
    if (s.messageText) c.messageText = s.messageText;
    return c;
  }
};

using BackupStatusCallback = void (*)(BackupStatus*);
