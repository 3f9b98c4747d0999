#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backup/job.h"

namespace backup {

// Largest image body the restore stores.
inline constexpr size_t kMaxImageBytes = 32u << 20;

// Fetches card images from the image server for one restore run over one kept connection:
// http and https only (a URL without a scheme is taken as http), at most 5 redirects within
// them, connect 10 s, 60 s without data, certificates checked. One "%dK / %dK" status report
// per 4 KiB received.
class CImageFetcher {
 public:
  explicit CImageFetcher(CBackupJob& job);
  ~CImageFetcher();
  CImageFetcher(const CImageFetcher&) = delete;
  CImageFetcher& operator=(const CImageFetcher&) = delete;

  // The body of a 2xx answer that carried a Content-Length equal to the bytes received and at
  // most kMaxImageBytes; false (data empty) for anything else, a refused scheme included.
  bool Get(const std::wstring& url, std::vector<uint8_t>& data);

 private:
  CBackupJob& job_;
  void* curl_;
};

// A new local image name without extension: year, month, day, hour, minute and second of the
// local time and the monotonic clock in milliseconds, no padding. Waits while the clock has
// not moved since the previous name, so names differ.
std::wstring MakeLocalImageName();

// The extension for a stored image: "." and the 1-5 letters or digits after the URL's last
// '.', else ".jpg".
std::wstring ImageExtension(const std::wstring& url);

// Fetches `url` and stores it in the image folder under a new name; returns the bare file name,
// or empty when nothing was stored (empty URL, refused or failed fetch, a body that is neither
// a plain JPEG nor a scrambled picture, a file that could not be written; the last sets the
// job's message to 1006 and the name). A plain JPEG has its head scrambled; a scrambled one is
// stored as it came. The file is created new (never through a link); a failed write leaves
// none.
std::wstring DownloadImageFile(CBackupJob& job, CImageFetcher& fetcher, const std::wstring& url);

// The date text of the card database ("YYYY-MM-DD HH:MM:SS") from a date the service sends
// (any separators, time optional); empty when it is not a valid date.
std::wstring NormalizeServiceDate(const std::wstring& text);

// The download job's worker: folders, then every card the database does not hold live, with
// its images and fields. 1 completed; 0 failed or stopped (the job's message and error text
// say why). Cards are fetched first and then written in groups of at most 50 cards or 250 ms of
// fetching, one transaction per group and a savepoint per card: a card whose rows fail is
// rolled back alone with its image files, and the run ends keeping the cards before it. A card
// is reported (its id in the status record) only once its group is committed.
int RestoreWorker(CBackupJob& job);

}  // namespace backup
