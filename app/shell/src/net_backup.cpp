/*
 * Turns a status record of a backup or restore job into a description of what the window should
 * show, without touching any control. The event code picks the action, the job kind picks the
 * wording, and the frame carries the result out.
 */
#include "shell/net_backup.h"

#include <cwchar>

#include "plat/strtable.h"

namespace {

constexpr unsigned kUploadStarted = 14512;
constexpr unsigned kUploadFinished = 14513;
constexpr unsigned kDone = 14514;
constexpr unsigned kUploading = 14515;
constexpr unsigned kRestoreStarted = 14516;
constexpr unsigned kRestoreFinished = 14517;
constexpr unsigned kRestoring = 14518;

std::wstring Counts(const BackupStatusCopy& s) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%d / %d", s.rangeDone, s.rangeTotal);
  return text;
}

}  // namespace

std::wstring BackupBarText(const BackupStatusCopy& s) {
  // Restores and small totals show plain counts; only an upload above kBackupByteRange is shown as
  // kilobytes and a percentage.
  if (s.jobKind != kBackupJobUpload || s.rangeTotal <= kBackupByteRange) return Counts(s);
  // Worked out in floating point, since whole-number division would give 0 until the end. With
  // 1048576 of 2097152 done, the text has 1024KB and 50%.
  const double percent = static_cast<double>(s.rangeDone) / s.rangeTotal * 100.0;
  wchar_t text[128];
  std::swprintf(text, 128, L"%dKB,%ls%.0f%ls", s.rangeDone / 1024, plat::LoadStr(kDone).c_str(),
                percent, L"%");
  return text;
}

BackupStatusEffect DescribeBackupStatus(const BackupStatusCopy& s) {
  BackupStatusEffect e;
  const bool upload = s.jobKind == kBackupJobUpload;
  switch (s.eventCode) {
    case kBackupJobStarted:
      e.bar = BackupStatusEffect::kBarCreate;
      e.barText = Counts(s);
      e.barMaximum = s.rangeTotal;
      e.setPane = true;
      e.paneText = plat::LoadStr(upload ? kUploadStarted : kRestoreStarted);
      break;
    case kBackupProgress:
      e.bar = BackupStatusEffect::kBarUpdate;
      e.barText = BackupBarText(s);
      e.setPane = true;
      e.paneText = plat::LoadStr(upload ? kUploading : kRestoring) + s.messageText;
      // Without a card id, progress moves only the bar and the text.
      if (s.cardId > 0) {
        e.reloadCardId = s.cardId;
        e.reloadWhat = upload ? 1 : 2;
      }
      break;
    case kBackupJobFinished:
      e.bar = BackupStatusEffect::kBarFinish;
      e.setPane = true;
      e.paneText = plat::LoadStr(upload ? kUploadFinished : kRestoreFinished) + s.messageText;
      break;
    case kBackupRestoreFolders:
      e.addFolders = !upload;
      break;
    default:
      break;
  }
  return e;
}
