#pragma once
// The tab-separated contact text file ("Excel" / "CSV" in the wizards): UTF-16LE with FF FE,
// lines ending in CR LF, values in double quotes separated by TAB, a header line of field
// labels, then one line per card whose last, unlabelled value is the card's creation time.
// Read through a buffer; written as the export builds it. File errors are reported through
// the reporter with the file's name and the system's reason.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "carddb/exchange_params.h"
#include "exchange/jobs.h"

namespace exchange {

// The 13 contact fields the file and the mapping know, category 0-12.
inline constexpr int kMappedFields = 13;
using ColumnMap = std::array<int32_t, kMappedFields>;

// The label of field `category` 0-12 (string table 16465-16477); empty outside.
EXCHANGE_API std::wstring FieldLabel(int category);

// A UTF-16LE file read and written a line at a time.
class EXCHANGE_API CUnicodeLineFile {
 public:
  CUnicodeLineFile() = default;
  ~CUnicodeLineFile();
  CUnicodeLineFile(const CUnicodeLineFile&) = delete;
  CUnicodeLineFile& operator=(const CUnicodeLineFile&) = delete;

  // Opens for reading; a leading FF FE is skipped (a file without it is read from byte 0).
  // False with the reason in Error() when it can't be opened.
  bool OpenRead(const std::wstring& path);
  // Creates (truncating) for writing and writes FF FE.
  bool OpenWrite(const std::wstring& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  bool HadBom() const { return hadBom_; }

  // The next line with its CR LF cut to the LF that ended it (a last line without CR LF comes
  // as it is); false at the end of the file or on a read error (Failed() tells which).
  // Surrogate pairs become one character; an unpaired one becomes U+FFFD.
  bool ReadLine(std::wstring& line);
  // Counts the lines left (as ReadLine would give them) without decoding them; -1 on a read
  // error.
  int64_t CountLines();
  // Writes the text as UTF-16LE; false with Error() set when the write fails.
  bool WriteString(const std::wstring& text);
  // Flushes what was written; false with Error() set when that fails.
  bool Flush();
  bool Failed() const { return !error_.empty(); }
  // "<path>: <system's reason>" of the last failure, else empty.
  const std::wstring& Error() const { return error_; }

 private:
  bool Fill();
  void Fail(int err);

  std::FILE* file_ = nullptr;
  std::wstring path_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool hadBom_ = false;
  std::wstring error_;
};

// One data line taken apart: the values before the last one, and the last one (which, in our
// own files, is the creation time).
struct TextLine {
  std::vector<std::wstring> values;
  std::wstring last;
};

// The header names of a header line (its LF at the end removed first). A quote that begins a
// name or ends it is dropped; any other quote is kept; TAB ends a name.
EXCHANGE_API std::vector<std::wstring> ParseHeaderLine(std::wstring line);
// Takes a data line apart (an LF at its end removed first): a quote at a value's start opens
// it, a quote at its end (the line's end or before a TAB) closes it, a TAB inside quotes is
// kept. False for a line with nothing in it.
EXCHANGE_API bool ParseDataLine(std::wstring line, TextLine& out);
// True for a "YYYY-MM-DD HH:MM:SS" text naming a real moment (what the card database takes as
// a creation time).
EXCHANGE_API bool IsDateTimeText(const std::wstring& text);

class EXCHANGE_API CContactTextFile {
 public:
  CContactTextFile() = default;
  ~CContactTextFile() { Close(); }

  // ---- Export
  // Replaces the file with one holding the byte-order mark and the header line of the listed
  // fields (category numbers 0-12, at most 13). False when the file can't be written (reported)
  // or no field is listed.
  bool PrepareExport(const std::wstring& path, const std::vector<int32_t>& fields);
  // One data line for the card; 1 written, 0 when the file isn't open or the write failed.
  int WriteCard(const CCardRecord& card);
  // Closes the file; false when the last writes couldn't be flushed (reported).
  bool Close();

  // ---- Import
  // The number of lines less the header; -1 when the file can't be read.
  static int32_t CountRows(const std::wstring& path);
  // Reads the header names; false for an unreadable file (reported) or an empty one ("没有数据,
  // 请重新选择Excel文件!", caption 16481).
  static bool ReadHeader(const std::wstring& path, std::vector<std::wstring>& names);
  // Imports every data line as a card of folder `folderId` through block.importCard. Column
  // `map[k]` feeds field k (-1 none; a column past a shorter line's end reads empty). A line
  // with one value more than the header has names carries the creation time last; a line with
  // more than that ends the import. The progress range is 0 to the number of data lines. 1
  // when the whole file was read, 0 when it stopped (cards handed over stay).
  static int ImportFile(const std::wstring& path, int32_t folderId, const ColumnMap& map,
                        CCardImportParams& block, ICardProgress* progress);
  // Fills a card from one parsed line (what ImportFile hands over, before the callback).
  static void FillCard(const TextLine& line, size_t headerCount, const ColumnMap& map,
                       int32_t folderId, CCardRecord& card);

  // The value of a field as a data line holds it: the entries joined by ';', CR and LF removed.
  static std::wstring FieldValue(const CCardRecord& card, int32_t category);

 private:
  CUnicodeLineFile file_;
  std::vector<int32_t> fields_;
};

// Shows a file error (text "<file>: <reason>") with caption 54043.
EXCHANGE_API void ReportFileError(const std::wstring& error);

}  // namespace exchange
