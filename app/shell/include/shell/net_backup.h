#pragma once
// What the main window shows for the network backup: the texts and actions one status record
// of the backup library asks for, without any window.
#include <string>

#include "ui/backup_status.h"

// Above this range a progress record counts the bytes of one image, not cards.
inline constexpr int kBackupByteRange = 50000;

struct BackupStatusEffect {
  enum BarAction { kBarNone, kBarCreate, kBarUpdate, kBarFinish };
  BarAction bar = kBarNone;
  // The progress bar's text (create and update) and its maximum (create).
  std::wstring barText;
  int barMaximum = 0;
  // Status pane 2; untouched when `setPane` is false.
  bool setPane = false;
  std::wstring paneText;
  // A card to refresh (1, its backup mark) or to append to the list (2); none when 0.
  int reloadCardId = 0;
  int reloadWhat = 0;
  // The restore added folders: the folder panel shows the new ones.
  bool addFolders = false;
};

// The effect of one record. The texts come from the main string table (ids 14512-14518).
BackupStatusEffect DescribeBackupStatus(const BackupStatusCopy& status);

// The progress bar's text of a progress record: "position / range", or for an upload counting
// bytes (range above kBackupByteRange) the kilobytes done and the whole percent done.
std::wstring BackupBarText(const BackupStatusCopy& status);
