#pragma once
// The PDA suite's contact records: one small GB2312 XML file per contact (".rec") in the
// current user's records folder below the suite's folder, which is a profile setting. Reading
// turns each record into a card for the import block; writing makes one record file per card.
#include <cstdint>
#include <string>

#include "carddb/exchange_params.h"
#include "exchange/jobs.h"

namespace exchange {

class EXCHANGE_API CMobileXStore {
 public:
  // The suite's folder: profile section "APPLATION", entry "MobileXFolder"; 0 when unset.
  static int FindSuite(std::wstring& folder);
  // The one "当前用户" element of the user list; 0 when the file can't be read (reported), when
  // there isn't exactly one such element with text, or when the name holds a path separator or
  // "..".
  static int ReadCurrentUser(const std::wstring& userListPath, std::wstring& user);
  // <suite>/用户用户/<user>/电话电话; empty when the suite or its user isn't found.
  static std::wstring RecordsFolderOf(const std::wstring& suiteFolder);

  // Reads one record file into `card`; 0 when it isn't a readable record (a malformed file is
  // reported).
  static int ReadRecordFile(const std::wstring& path, CCardRecord& card);
  // Writes the card's first primary (else first) entry of each of the 13 contact fields.
  static int WriteRecordFile(const std::wstring& path, const CCardRecord& card);

  // Imports every "*.rec" of the records folder of `suiteFolder` into folder `folderId` through
  // the block's per-card callback; the number of records taken (files less refused cards) goes
  // to `imported`. 0 when the records folder isn't found.
  int Import(const std::wstring& suiteFolder, int32_t folderId, CCardImportParams& block,
             ICardProgress* progress, int32_t& imported);
  // Sets the records folder for the cards to come; 0 when it isn't found.
  int PrepareExport(const std::wstring& suiteFolder);
  // One new record file for the card; 0 for an empty card or a failed write.
  int WriteCard(const CCardRecord& card);
  const std::wstring& RecordsFolder() const { return recordsFolder_; }

 private:
  std::wstring recordsFolder_;
};

}  // namespace exchange
