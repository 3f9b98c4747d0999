#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "backup/job.h"

namespace backup {

// The ticket of one image transfer, from the answer of the Backup operation UploadCard.
struct UploadTicket {
  std::wstring pap;
  std::wstring uid;
  std::wstring sn;  // the image service's URL, a trailing "?WSDL" (any case) cut off
};

// Reads `upinfo` with `error`, `pap`, `uid` and `sn` in this order; false when the text does
// not parse or one of them is missing.
bool ParseUploadInfo(const std::wstring& answer, UploadTicket& ticket);

// The ticket's `uid` as the image service's user number: a whole decimal number, else 0.
int UserNumber(const std::wstring& uid);

// Where a card image named in the database lives: the bare file name (any folder part dropped)
// inside the settings' image folder; empty when the name has no usable file name.
std::filesystem::path CardImagePath(const std::wstring& imageFolder, const std::wstring& name);

// Sends one card image file as one transfer through the job's image proxy, whose endpoint is
// set already. The file is read whole; a file not starting with FF D8 has the whole 8-byte
// blocks of its first 1024 bytes deciphered with the card-image key (the file on disk is not
// changed). 4096-byte chunks; a chunk that fails or gives no handle is sent again up to 3 times,
// 500 ms apart, showing string 1001 or 1002 with the path; then the transfer is given up without
// SaveEnd. `position` (bytes done before this file) grows by each chunk and is reported in
// `rangeDone` after every chunk. Returns the image's id from SaveEnd, or 0 when the transfer
// could not be opened, the file could not be read, a chunk was given up, or SaveEnd failed.
int UploadImageFile(CBackupJob& job, const std::filesystem::path& path,
                    const std::wstring& uid, const std::wstring& pap, uint64_t& position);

// The upload job's worker: folders, then every card whose backup state is not 2, with its fields
// and images. 1 when it went through all cards (or stopped between two), 0 at a failure, with
// the job's message and error text set for the error log.
int UploadWorker(CBackupJob& job);

}  // namespace backup
