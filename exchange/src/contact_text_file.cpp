/*
 * Writes cards to and reads them from a text table in UTF-16 little endian, with tabs between
 * quoted values and CR LF after each row. CUnicodeLineFile turns bytes into lines and back, the
 * parsing functions split lines into values, and CContactTextFile maps columns to card categories.
 * For export, PrepareExport() must succeed before WriteCard() does anything, and Close() reports
 * whether the last buffered data went out. An import opens the file three times: to count rows for
 * the progress, to read the header, and to read the data. Errors are kept in the line file and
 * shown by CContactTextFile.
 */
#include "exchange/contact_text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plat/reporter.h"
#include "plat/textconv.h"

namespace exchange {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// The position is the category number, and FieldLabel() uses the same number as an offset for
// string ids 16465 to 16477. Reordering this list alone would put wrong labels over the columns.
const wchar_t* const kBuiltInLabels[kMappedFields] = {
    L"姓名",     L"公司",     L"职务", L"部门", L"手机", L"电话", L"传真",
    L"电子邮件", L"公司主页", L"即时通信", L"通讯地址", L"邮编", L"备注"};

// A row is one line in the file, so a CR LF inside a value would end the row early when it is read
// back.
void RemoveBreaks(std::wstring& s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }),
          s.end());
}

void AppendUtf16Le(std::string& out, const std::wstring& text) {
  out.reserve(out.size() + text.size() * 2);
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    // Characters above 0xFFFF take two units. For U+1F600 the remainder is 0xF600, which gives hi
    // 0xD83D and lo 0xDE00, written as the bytes 3D D8 00 DE.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      const uint32_t hi = 0xD800 + (c >> 10), lo = 0xDC00 + (c & 0x3FF);
      out.push_back(static_cast<char>(hi & 0xFF));
      out.push_back(static_cast<char>(hi >> 8));
      out.push_back(static_cast<char>(lo & 0xFF));
      out.push_back(static_cast<char>(lo >> 8));
      continue;
    }
    // A lone surrogate or a value beyond Unicode's range has no valid encoding and is written as
    // the replacement character.
    if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

// `month` must be 1 to 12, as it indexes the table directly. The century rule gives February 28
// days in 1900 and 29 in 2000.
int DaysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

}  // namespace

std::wstring FieldLabel(int category) {
  if (category < 0 || category >= kMappedFields) return {};
  return Text(16465 + static_cast<unsigned>(category), kBuiltInLabels[category]);
}

void ReportFileError(const std::wstring& error) {
  plat::ShowMessage(error, Text(54043, L"错误"), plat::kOk | plat::kIconError);
}

// ---- CUnicodeLineFile ----------------------------------------------------------------------

CUnicodeLineFile::~CUnicodeLineFile() { Close(); }

void CUnicodeLineFile::Fail(int err) {
  error_ = path_ + L": " + plat::Utf8ToWide(std::strerror(err));
}

bool CUnicodeLineFile::OpenRead(const std::wstring& path) {
  Close();
  path_ = path;
  error_.clear();
  file_ = std::fopen(plat::WideToUtf8(path).c_str(), "rb");
  if (!file_) {
    Fail(errno);
    return false;
  }
  buffer_.clear();
  pos_ = 0;
  // Close() leaves this flag alone and Fill() reads nothing while it is set, so reusing the object
  // after a finished read depends on this reset.
  eof_ = false;
  // Fill() also returns false for an empty file, which is no error: the open succeeds and the
  // first ReadLine() returns false.
  if (!Fill() && Failed()) return false;
  hadBom_ = buffer_.size() >= 2 && static_cast<unsigned char>(buffer_[0]) == 0xFF &&
            static_cast<unsigned char>(buffer_[1]) == 0xFE;
  // Without this skip the byte order mark would become the first character of the first label. A
  // file without the mark is decoded as little endian all the same.
  if (hadBom_) pos_ = 2;
  return true;
}

bool CUnicodeLineFile::OpenWrite(const std::wstring& path) {
  Close();
  path_ = path;
  error_.clear();
  file_ = std::fopen(plat::WideToUtf8(path).c_str(), "wb");
  if (!file_) {
    Fail(errno);
    return false;
  }
  static const char bom[2] = {'\xFF', '\xFE'};
  if (std::fwrite(bom, 1, 2, file_) != 2) {
    Fail(errno);
    return false;
  }
  return true;
}

// error_ is kept, so Error() still works after closing. The result of fclose is not checked; a
// writer that needs to know about late write errors must call Flush() first.
void CUnicodeLineFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  buffer_.clear();
  pos_ = 0;
}

// Returns true when new bytes arrived, including the last short read that sets eof_. A file of
// 70000 bytes gives 65536, then 4464 with eof_ set, and only the third call returns false.
bool CUnicodeLineFile::Fill() {
  if (!file_ || eof_) return false;
  // Keeps an odd byte left over from the last chunk.
  buffer_.erase(0, pos_);
  pos_ = 0;
  const size_t kept = buffer_.size();
  buffer_.resize(kept + kReadChunk);
  const size_t got = std::fread(buffer_.data() + kept, 1, kReadChunk, file_);
  buffer_.resize(kept + got);
  if (got < kReadChunk) {
    if (std::ferror(file_)) {
      Fail(errno ? errno : EIO);
      eof_ = true;
      return false;
    }
    eof_ = true;
  }
  return got > 0;
}

bool CUnicodeLineFile::ReadLine(std::wstring& line) {
  line.clear();
  if (!file_) return false;
  // Tells a last line without CR LF, which is still returned, from the end of the file, where
  // nothing was read.
  bool any = false;
  // Kept outside the buffer loop, so a surrogate pair split between two chunks is still joined.
  uint32_t pendingHigh = 0;
  for (;;) {
    // A unit needs two bytes. A single byte left at the end of the file can't form one and is
    // dropped.
    if (buffer_.size() - pos_ < 2) {
      if (!Fill()) {
        if (pendingHigh) line.push_back(L'\uFFFD');
        return any && !Failed();
      }
      if (buffer_.size() - pos_ < 2) continue;
    }
    // Taken anew after each Fill(), since resizing the buffer may move its bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const size_t end = buffer_.size() - 1;
    while (pos_ < end) {
      const uint32_t unit = bytes[pos_] | (static_cast<uint32_t>(bytes[pos_ + 1]) << 8);
      pos_ += 2;
      any = true;
      if (pendingHigh) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          // The inverse of the split made on writing: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
          // 0x200 = 0x1F600. This needs a wchar_t wider than 16 bits.
          line.push_back(static_cast<wchar_t>(0x10000 + ((pendingHigh - 0xD800) << 10) +
                                              (unit - 0xDC00)));
          pendingHigh = 0;
          continue;
        }
        // A high surrogate without its partner becomes one replacement character; the current unit
        // is then handled below as if it stood alone.
        line.push_back(L'\uFFFD');
        pendingHigh = 0;
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh = unit;
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        line.push_back(L'\uFFFD');
        continue;
      }
      line.push_back(static_cast<wchar_t>(unit));
      // Only CR LF ends a line; a lone LF or CR stays in the text. The CR is taken out, so callers
      // get "abc\n" and strip the final LF themselves.
      if (unit == L'\n' && line.size() >= 2 && line[line.size() - 2] == L'\r') {
        line.erase(line.size() - 2, 1);
        return true;
      }
    }
  }
}

// Counts from the current position by the same CR LF rule as ReadLine(), and uses up the file
// doing so. "a\r\nb" counts as 2, because the unfinished last line is included. A read error gives
// -1.
int64_t CUnicodeLineFile::CountLines() {
  if (!file_) return -1;
  int64_t lines = 0;
  bool pending = false;  // units read since the last CR LF
  // Carried over from chunk to chunk, so a CR at the end of one and an LF at the start of the next
  // still count.
  uint32_t previous = 0;
  for (;;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    // The test for an empty buffer keeps the unsigned subtraction from wrapping round.
    const size_t end = buffer_.size() >= 1 ? buffer_.size() - 1 : 0;
    while (pos_ < end) {
      const uint32_t unit = bytes[pos_] | (static_cast<uint32_t>(bytes[pos_ + 1]) << 8);
      pos_ += 2;
      pending = true;
      if (unit == L'\n' && previous == L'\r') {
        ++lines;
        pending = false;
      }
      previous = unit;
    }
    if (!Fill()) break;
  }
  if (Failed()) return -1;
  return lines + (pending ? 1 : 0);
}

bool CUnicodeLineFile::WriteString(const std::wstring& text) {
  if (!file_) return false;
  std::string bytes;
  AppendUtf16Le(bytes, text);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    Fail(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool CUnicodeLineFile::Flush() {
  if (!file_) return false;
  if (std::fflush(file_) != 0) {
    Fail(errno ? errno : EIO);
    return false;
  }
  return true;
}

// ---- Parsing -------------------------------------------------------------------------------

std::vector<std::wstring> ParseHeaderLine(std::wstring line) {
  if (!line.empty() && line.back() == L'\n') line.pop_back();
  std::vector<std::wstring> names;
  std::wstring name;
  const size_t n = line.size();
  for (size_t i = 0; i < n; ++i) {
    const wchar_t c = line[i];
    if (c == L'\t') {
      names.push_back(std::move(name));
      name.clear();
      continue;
    }
    // Quotes are dropped only where they touch a tab or an end of the line, so "Name" in quotes
    // loses them while a quote inside a label stays. Tabs split here even between quotes, unlike
    // in ParseDataLine().
    if (c == L'"' &&
        (i == 0 || line[i - 1] == L'\t' || i + 1 == n || line[i + 1] == L'\t'))
      continue;
    name.push_back(c);
  }
  // Pushed even when empty, so a line with n tabs gives n + 1 names.
  names.push_back(std::move(name));
  return names;
}

// Values ended by a tab go to `values`, and whatever follows the last such tab goes to `last`. A
// row of two fields plus a time therefore gives two values and the time in `last`. An empty line
// returns false.
bool ParseDataLine(std::wstring line, TextLine& out) {
  out.values.clear();
  out.last.clear();
  if (!line.empty() && line.back() == L'\n') line.pop_back();
  if (line.empty()) return false;
  const size_t n = line.size();
  bool quoted = false;
  std::wstring value;
  for (size_t i = 0; i < n; ++i) {
    const wchar_t c = line[i];
    if (c == L'"' && (i == 0 || line[i - 1] == L'\t') && !quoted) {
      quoted = true;
      continue;
    }
    // A quote closes a value only before a tab or the line's end; elsewhere it is kept as text.
    // Until then tabs belong to the value.
    if (c == L'"' && quoted && (i + 1 == n || line[i + 1] == L'\t')) {
      quoted = false;
      continue;
    }
    if (c == L'\t' && !quoted) {
      out.values.push_back(std::move(value));
      // A moved-from string has no specified content, so it is emptied before reuse.
      value.clear();
      continue;
    }
    value.push_back(c);
  }
  out.last = std::move(value);
  return true;
}

bool IsDateTimeText(const std::wstring& t) {
  // YYYY-MM-DD HH:MM:SS
  if (t.size() != 19) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    // Here 0 means that a digit is required at this position; anything else is the exact separator
    // expected.
    const wchar_t want = i == 4 || i == 7 ? L'-' : i == 10 ? L' ' : i == 13 || i == 16 ? L':' : 0;
    if (want ? t[i] != want : (t[i] < L'0' || t[i] > L'9')) return false;
  }
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (t[i] - L'0');
    return v;
  };
  const int year = num(0, 4), month = num(5, 2), day = num(8, 2);
  // The month is checked first because DaysIn() indexes its table with it. 2024-02-29 passes,
  // 2023-02-29 doesn't.
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return false;
  return num(11, 2) < 24 && num(14, 2) < 60 && num(17, 2) < 60;
}

// ---- CContactTextFile: export --------------------------------------------------------------

std::wstring CContactTextFile::FieldValue(const CCardRecord& card, int32_t category) {
  std::wstring value;
  if (!IsCardCategory(category)) return value;
  const CFieldEntryList& entries = card.Entries[static_cast<size_t>(category)];
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) value += L';';
    value += entries[i].Contents;
  }
  RemoveBreaks(value);
  return value;
}

bool CContactTextFile::PrepareExport(const std::wstring& path, const std::vector<int32_t>& fields) {
  Close();
  fields_.clear();
  // The selection is checked before the file is opened, since opening for writing empties an
  // existing file.
  if (fields.empty() || fields.size() > static_cast<size_t>(kMappedFields)) return false;
  for (int32_t f : fields)
    if (f < 0 || f >= kMappedFields) return false;
  if (!file_.OpenWrite(path)) {
    ReportFileError(file_.Error());
    return false;
  }
  fields_ = fields;
  std::wstring header;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i) header += L'\t';
    header += L'"' + FieldLabel(fields_[i]) + L'"';
  }
  header += L"\r\n";
  if (!file_.WriteString(header)) {
    ReportFileError(file_.Error());
    file_.Close();
    return false;
  }
  return true;
}

int CContactTextFile::WriteCard(const CCardRecord& card) {
  if (!file_.IsOpen() || fields_.empty()) return 0;
  std::wstring line;
  // Each value is followed by a tab and the creation time comes last, so a data row holds one
  // value more than the header. FillCard() recognizes exported rows by that.
  for (int32_t f : fields_) line += L'"' + FieldValue(card, f) + L"\"\t";
  std::wstring created = card.firsttime;
  RemoveBreaks(created);
  line += L'"' + created + L"\"\r\n";
  if (!file_.WriteString(line)) {
    ReportFileError(file_.Error());
    // Once closed, later calls return 0 at the check above, so a full disk is reported once and
    // not for every card.
    file_.Close();
    return 0;
  }
  return 1;
}

bool CContactTextFile::Close() {
  bool ok = true;
  // The flush comes first because closing the line file would hide a failed final write.
  if (file_.IsOpen() && !file_.Flush()) {
    ReportFileError(file_.Error());
    ok = false;
  }
  file_.Close();
  return ok;
}

// ---- CContactTextFile: import --------------------------------------------------------------

int32_t CContactTextFile::CountRows(const std::wstring& path) {
  CUnicodeLineFile file;
  if (!file.OpenRead(path)) return -1;
  const int64_t lines = file.CountLines();
  if (lines < 0) return -1;
  return lines > 0 ? static_cast<int32_t>(lines - 1) : 0;
}

bool CContactTextFile::ReadHeader(const std::wstring& path, std::vector<std::wstring>& names) {
  names.clear();
  CUnicodeLineFile file;
  if (!file.OpenRead(path)) {
    ReportFileError(file.Error());
    return false;
  }
  std::wstring line;
  if (!file.ReadLine(line)) {
    if (file.Failed()) {
      ReportFileError(file.Error());
      return false;
    }
    plat::ShowMessage(Text(54039, L"没有数据,请重新选择Excel文件") + L"!", Text(16481, L"提示"),
                      plat::kOk | plat::kIconInformation);
    return false;
  }
  names = ParseHeaderLine(std::move(line));
  return true;
}

void CContactTextFile::FillCard(const TextLine& line, size_t headerCount, const ColumnMap& map,
                                int32_t folderId, CCardRecord& card) {
  // Our own lines carry the creation time after the labelled values; lines of other programs
  // end with their last labelled value.
  const bool withTime = line.values.size() >= headerCount;
  if (withTime && IsDateTimeText(line.last)) card.firsttime = line.last;
  // With three labels, an exported row has three values plus the time, so `last` is no column. A
  // row from elsewhere has two values plus `last`, which then counts as the third column.
  const size_t columns = line.values.size() + (withTime ? 0 : 1);
  for (int k = 0; k < kMappedFields; ++k) {
    const int32_t column = map[static_cast<size_t>(k)];
    // Covers both fields the user's map leaves out, marked by a negative column, and rows shorter
    // than the mapped column.
    if (column < 0 || static_cast<size_t>(column) >= columns) continue;
    const std::wstring& value = static_cast<size_t>(column) < line.values.size()
                                    ? line.values[static_cast<size_t>(column)]
                                    : line.last;
    if (value.empty()) continue;
    CFieldEntry entry;
    entry.Contents = value;
    card.AddEntriesFromText(k, entry);
  }
  card.FolderIds.push_back(static_cast<uint32_t>(folderId));
  card.FirstImage.clear();
  card.SecondImage.clear();
  card.SourceWhere = Text(54040, L"Excel导入");
}

int CContactTextFile::ImportFile(const std::wstring& path, int32_t folderId, const ColumnMap& map,
                                 CCardImportParams& block, ICardProgress* progress) {
  const int32_t rows = CountRows(path);
  if (progress) progress->SetRange(0, rows < 0 ? 0 : rows);
  std::vector<std::wstring> names;
  if (!ReadHeader(path, names)) return 0;
  CUnicodeLineFile file;
  if (!file.OpenRead(path)) {
    ReportFileError(file.Error());
    return 0;
  }
  std::wstring line;
  // Read again only to move this newly opened file past the header.
  file.ReadLine(line);  // the header
  TextLine parsed;
  while (file.ReadLine(line)) {
    if (ParseDataLine(std::move(line), parsed)) {
      // A row with more tab-ended values than there are labels ends the import with 0; cards
      // already handed over stay with the callback.
      if (parsed.values.size() > names.size()) return 0;
      CCardRecord card;
      FillCard(parsed, names.size(), map, folderId, card);
      if (!card.IsEmpty() && block.importCard) block.importCard(block, card);
    }
    // Empty lines advance the progress too, because CountRows() counted them.
    if (progress) progress->Advance(1);
  }
  if (file.Failed()) {
    ReportFileError(file.Error());
    return 0;
  }
  return 1;
}

}  // namespace exchange
