#pragma once
#include <chrono>
#include <string>

#include "ui/backup_status.h"

// Run-time bindings of the sibling libraries the main program does not link: the network backup
// library, the capture dialog library and the recognition front end. Each is loaded from the
// program folder by absolute path; a missing file is reported once with "Can't found <file>"
// and every wrapper then answers 0 without calling anything.

inline constexpr const wchar_t* kVaultLinkFile = L"VaultLinkU.so";
inline constexpr const wchar_t* kSnapdeskFile = L"Snapdesk.so";
inline constexpr const wchar_t* kRecogateFile = L"Recogate.so";

// The backup library's binding. Its construction binds (and connects the library's own
// database), its destruction unbinds. One binding per process at a time.
class CVaultLinkBinding {
 public:
  CVaultLinkBinding();
  ~CVaultLinkBinding();
  CVaultLinkBinding(const CVaultLinkBinding&) = delete;
  CVaultLinkBinding& operator=(const CVaultLinkBinding&) = delete;

  bool IsBound() const;

  int Initialize(BackupStatusCallback callback);
  int Test();
  int Upload();
  int DownLoad(int ignored);
  int Stop();
  int Logout();
  int IsOngoing();
  int CheckConnect();
  int SetUrl(const std::wstring& url);
  int Login(const std::wstring& user, const std::wstring& password);

  // Asks a running job to stop and waits until the library reports it idle, at most `limit`.
  // True when no job runs afterwards. The destructor does this before it closes the library's
  // database and unloads it; a job that is still running at the limit keeps both (the library
  // stays loaded until the process ends), so a job thread never runs in an unloaded library.
  bool StopAndWait(std::chrono::milliseconds limit);

  // How long the destructor waits for a running job to stop.
  static std::chrono::milliseconds stopWait;
};

// The capture dialog library's binding.
int LoadSnapdesk();
int FreeSnapdesk();
// The bound CapDoModal, or null; `parent` is the window that receives the finished-capture
// message.
using CapDoModalFn = void (*)(void* parent);
CapDoModalFn BoundCapDoModal();

// The recognition front end's binding, owned by the application object.
int LoadRecogate();
int FreeRecogate();
// Raw addresses of the front end's recognition entry points for their callers, or null.
void* BoundRecogateEntry(const char* name);
// Wide characters of the answer buffer the front end writes a re-read field into.
inline constexpr int kOneRegionAnswerChars = 1024;
// Re-reads one rectangle (left, top, right, bottom in pixels of the image file) of a plain
// image file as field class `classId` in recognition language `language`, writing the front
// end's XML answer into `answer` (kOneRegionAnswerChars wide characters, zero-filled here
// first). The front end's answer (1 read, 0 failed); 0 without touching anything when the front
// end is not bound.
int RecogniseOneRegion(const wchar_t* imagePath, const short* rect, int classId, wchar_t* answer, int language);
