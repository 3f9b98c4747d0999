/*
 * Turns vCard text into contacts and back, and reads and extends the file that holds it. Reading
 * goes from physical lines to unfolded lines to a CardBuilder, which splits each line, decodes its
 * value and files it in the current contact; one bad line costs that card and not the others.
 * Writing builds each line in full, escapes the text in it and only then folds it. The property
 * heads written by FormatVCard must lead Apply back to the same fields. Errors reach the caller as
 * texts that name the file.
 */
#include "contacts/vcard_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "plat/textconv.h"

namespace contacts {

namespace {

// ASCII only and independent of the locale, so names and types compare the same everywhere.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, word.size()), word)) return true;
  return false;
}

// -1 stands for anything that isn't a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Quoted-printable bytes; a soft break ("=" at a line end) was removed by the unfolding.
std::optional<std::string> DecodeQuotedPrintable(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '=') {
      out.push_back(in[i]);
      continue;
    }
    // A '=' needs two digits after it, so "=4" at the end fails and with it the whole value.
    // "=C3=A4" becomes the two bytes C3 A4, which the charset step then reads as one letter.
    if (i + 2 >= in.size()) return std::nullopt;
    int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// The property types this store distinguishes.
enum TypeBits : unsigned {
  kHome = 1,
  kWork = 2,
  kCell = 4,
  kFax = 8,
  kPager = 16,
};

unsigned TypeBit(std::string_view word) {
  if (EqualsNoCase(word, "HOME")) return kHome;
  if (EqualsNoCase(word, "WORK")) return kWork;
  if (EqualsNoCase(word, "CELL")) return kCell;
  if (EqualsNoCase(word, "FAX")) return kFax;
  if (EqualsNoCase(word, "PAGER")) return kPager;
  // Unknown words such as VOICE or INTERNET set no bit and do no harm.
  return 0;
}

// One unfolded content line taken apart.
struct Property {
  // The views point into the line given to SplitProperty and are valid only while that line is
  // unchanged.
  std::string_view name;  // without its group
  unsigned types = 0;
  bool quotedPrintable = false;
  std::string_view charset;
  std::string_view value;
};

// The types of a comma list ("WORK,VOICE"), with or without quotes.
void AddTypes(std::string_view list, Property& p) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view word = list.substr(start, comma - start);
    // The quotes may surround the whole list: "WORK,VOICE" in quotes splits into one word with a
    // leading and one with a trailing quote, and each loses its own.
    if (!word.empty() && word.front() == '"') word.remove_prefix(1);
    if (!word.empty() && word.back() == '"') word.remove_suffix(1);
    p.types |= TypeBit(word);
    start = comma + 1;
  }
}

// name[;param]*:value. False when there is no ':' outside quoted parameter values.
bool SplitProperty(std::string_view line, Property& p) {
  size_t i = 0;
  while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
  if (i == line.size()) return false;
  std::string_view name = line.substr(0, i);
  // A group prefix is cut off: item1.TEL becomes TEL.
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  p.name = name;
  // Each pass starts on the ';' before a parameter and stops at the next ';' or ':' outside
  // quotes. TEL;TYPE=HOME,FAX:123 gives the name TEL, the types 9 and the value 123.
  while (line[i] == ';') {
    size_t start = ++i;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ';' && line[i] != ':'))) {
      if (line[i] == '"') quoted = !quoted;
      ++i;
    }
    // Also reached when a quote is never closed, since it swallows the ':' that should end the
    // head.
    if (i == line.size()) return false;
    std::string_view param = line.substr(start, i - start);
    size_t eq = param.find('=');
    if (eq == std::string_view::npos) {
      // vCard 2.1 names bare types and encodings.
      if (EqualsNoCase(param, "QUOTED-PRINTABLE")) p.quotedPrintable = true;
      else p.types |= TypeBit(param);
      continue;
    }
    std::string_view key = param.substr(0, eq), value = param.substr(eq + 1);
    if (EqualsNoCase(key, "TYPE")) AddTypes(value, p);
    else if (EqualsNoCase(key, "ENCODING")) p.quotedPrintable = EqualsNoCase(value, "QUOTED-PRINTABLE");
    else if (EqualsNoCase(key, "CHARSET")) p.charset = value;
  }
  p.value = line.substr(i + 1);
  return true;
}

// Undoes the text escapes. vCard 3.0: \n \N \\ \; \, ; vCard 2.1 escapes only ';'.
std::wstring Unescape(std::wstring_view in, bool v21) {
  std::wstring out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    wchar_t c = in[i];
    // A backslash at the very end has nothing to escape and stays.
    if (c != L'\\' || i + 1 == in.size()) {
      out.push_back(c);
      continue;
    }
    wchar_t next = in[i + 1];
    if (next == L';') {
      out.push_back(L';');
      ++i;
    } else if (v21) {
      out.push_back(c);
    } else if (next == L'n' || next == L'N') {
      out.push_back(L'\n');
      ++i;
    } else if (next == L'\\' || next == L',') {
      // Both characters are consumed together, so an escaped backslash followed by n stays a
      // backslash and an n.
      out.push_back(next);
      ++i;
    } else {
      // An unknown escape keeps its backslash; the next pass copies the character after it.
      out.push_back(c);
    }
  }
  return out;
}

// The components of a structured value, split at unescaped ';' and unescaped each.
std::vector<std::wstring> Components(std::wstring_view in, bool v21) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  // The pass at i == in.size() reads no character and closes the last component: Doe;Jane gives
  // two parts, an empty value one empty part.
  for (size_t i = 0; i <= in.size(); ++i) {
    // Steps over the escaped character, so that \; doesn't split; Unescape removes the backslash
    // later.
    if (i < in.size() && in[i] == L'\\') {
      ++i;
      continue;
    }
    if (i == in.size() || in[i] == L';') {
      parts.push_back(Unescape(in.substr(start, i - start), v21));
      start = i + 1;
    }
  }
  return parts;
}

const std::wstring& Part(const std::vector<std::wstring>& parts, size_t i) {
  // Static, so that the returned reference outlives the call when a component is missing.
  static const std::wstring empty;
  return i < parts.size() ? parts[i] : empty;
}

// The value as wide text; nullopt when its encoding or charset can't be decoded.
std::optional<std::wstring> DecodeValue(const Property& p) {
  // Declared out here because `raw` may point into it until the function returns.
  std::optional<std::string> bytes;
  std::string_view raw = p.value;
  // The order matters: quoted-printable yields bytes, and only those bytes are in the named
  // charset.
  if (p.quotedPrintable) {
    bytes = DecodeQuotedPrintable(raw);
    if (!bytes) return std::nullopt;
    raw = *bytes;
  }
  if (p.charset.empty() || EqualsNoCase(p.charset, "UTF-8") || EqualsNoCase(p.charset, "US-ASCII"))
    return plat::Utf8ToWide(raw);
  std::string charset(p.charset);
  if (!charset.empty() && charset.front() == '"') charset = charset.substr(1, charset.size() - 2);
  return plat::CodePageToWide(raw, charset.c_str());
}

// Adds one decoded property to the contact.
void Apply(const Property& p, std::wstring&& value, bool v21, Contact& c) {
  const std::string_view n = p.name;
  if (EqualsNoCase(n, "FN")) {
    // Single-valued properties such as FN, N, ORG and TITLE are overwritten by a later line of the
    // same name; phones, mails, links and notes add up.
    c.formattedName = Unescape(value, v21);
  } else if (EqualsNoCase(n, "N")) {
    std::vector<std::wstring> parts = Components(value, v21);
    c.familyName = Part(parts, 0);
    c.givenName = Part(parts, 1);
  } else if (EqualsNoCase(n, "ORG")) {
    std::vector<std::wstring> parts = Components(value, v21);
    c.organization = Part(parts, 0);
    c.unit = Part(parts, 1);
  } else if (EqualsNoCase(n, "TITLE")) {
    c.title = Unescape(value, v21);
  } else if (EqualsNoCase(n, "TEL")) {
    std::wstring number = Unescape(value, v21);
    if (number.empty()) return;
    // The order of the tests decides when types are combined: CELL wins over everything, so
    // HOME,CELL is a mobile number, and HOME,FAX must be caught before plain FAX and plain HOME.
    if (p.types & kCell) c.mobilePhones.push_back(std::move(number));
    else if ((p.types & kFax) && (p.types & kHome)) c.homeFaxes.push_back(std::move(number));
    else if (p.types & kFax) c.workFaxes.push_back(std::move(number));
    else if (p.types & kPager) c.pagers.push_back(std::move(number));
    else if (p.types & kHome) c.homePhones.push_back(std::move(number));
    else c.workPhones.push_back(std::move(number));
  } else if (EqualsNoCase(n, "EMAIL")) {
    std::wstring mail = Unescape(value, v21);
    if (!mail.empty()) c.emails.push_back(std::move(mail));
  } else if (EqualsNoCase(n, "URL")) {
    std::wstring url = Unescape(value, v21);
    if (url.empty()) return;
    if (p.types & kHome) c.homeUrls.push_back(std::move(url));
    else c.workUrls.push_back(std::move(url));
  } else if (EqualsNoCase(n, "ADR")) {
    std::vector<std::wstring> parts = Components(value, v21);
    // post office box; extended address; street; locality; region; postal code; country
    std::wstring& street = (p.types & kHome) ? c.homeStreet : c.workStreet;
    std::wstring& code = (p.types & kHome) ? c.homePostalCode : c.workPostalCode;
    // The first address of a kind with a street or a code stays. One with neither leaves the place
    // open for the next.
    if (!street.empty() || !code.empty()) return;
    // For ;;Main St 1;Town;;12345; part 2 is "Main St 1" and part 5 is "12345".
    street = Part(parts, 2);
    code = Part(parts, 5);
  } else if (EqualsNoCase(n, "NOTE")) {
    std::wstring note = Unescape(value, v21);
    if (note.empty()) return;
    if (!c.note.empty()) c.note += L'\n';
    c.note += note;
  }
}

// Splits the text into physical lines (CRLF, LF or CR ends) and hands each to `fn`.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  size_t start = 0, line = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    fn(text.substr(start, end - start), ++line);
    start = end;
    // CRLF is one line end; taking it as two would double the line numbers.
    if (start < text.size()) start += (text[start] == '\r' && start + 1 < text.size() &&
                                       text[start + 1] == '\n') ? 2 : 1;
  }
}

bool IsQuotedPrintableLine(std::string_view line) {
  size_t colon = line.find(':');
  // Only the part before the first ':' counts, so a value that mentions the encoding doesn't
  // qualify. Without a ':' the whole line is looked at.
  std::string_view head = line.substr(0, colon);
  return head.find(';') != std::string_view::npos && ContainsNoCase(head, "QUOTED-PRINTABLE");
}

// Builds vCards from unfolded lines.
class CardBuilder {
 public:
  CardBuilder(const std::wstring& sourceName, ReadReport& report, std::vector<Contact>& out)
      : sourceName_(sourceName), report_(report), out_(out) {}

  void Line(std::string_view line, size_t number) {
    if (line.empty()) return;
    Property p;
    bool split = SplitProperty(line, p);
    if (!inCard_) {
      if (split && EqualsNoCase(p.name, "BEGIN") && EqualsNoCase(p.value, "VCARD")) Begin(number);
      return;  // text between vCards is not ours to judge
    }
    // The card stays open although it is spoilt, since its END still has to be found.
    if (!split) {
      bad_ = true;
      return;
    }
    if (EqualsNoCase(p.name, "BEGIN")) {
      if (EqualsNoCase(p.value, "VCARD")) {
        // The card before never ended: it is dropped and this one starts.
        Skip();
        Begin(number);
      }
      return;
    }
    if (EqualsNoCase(p.name, "END")) {
      if (EqualsNoCase(p.value, "VCARD")) End();
      return;
    }
    // Placed after the BEGIN and END tests: a bad card must still be closed by them, while its
    // remaining properties are ignored.
    if (bad_) return;
    if (EqualsNoCase(p.name, "VERSION")) {
      // Holds for the properties that follow; until a VERSION line says 2.1, the 3.0 escapes
      // apply.
      v21_ = p.value == "2.1";
      return;
    }
    std::optional<std::wstring> value = DecodeValue(p);
    if (!value) {
      bad_ = true;
      return;
    }
    Apply(p, std::move(*value), v21_, card_);
  }

  // To be called once after the last line; a card still open then never had its END and is
  // reported.
  void Finish() {
    if (inCard_) Skip();
  }

 private:
  void Begin(size_t number) {
    inCard_ = true;
    bad_ = false;
    v21_ = false;
    beginLine_ = number;
    // End moved the previous contact away, so a fresh one is needed here.
    card_ = Contact();
  }
  void End() {
    if (bad_) Skip();
    else out_.push_back(std::move(card_));
    inCard_ = false;
  }
  void Skip() {
    // Names the line of BEGIN, not the line with the error.
    report_.skipped.push_back(plat::FormatW(L"%ls, line %zu: a malformed vCard was skipped",
                                            sourceName_.c_str(), beginLine_));
    inCard_ = false;
  }

  const std::wstring& sourceName_;
  ReadReport& report_;
  std::vector<Contact>& out_;
  Contact card_;
  bool inCard_ = false;
  bool bad_ = false;
  bool v21_ = false;
  size_t beginLine_ = 0;
};

// ---- writing --------------------------------------------------------------------------------

void EscapeInto(const std::wstring& text, std::string& out) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    switch (c) {
      case L'\\': escaped += L"\\\\"; break;
      case L';': escaped += L"\\;"; break;
      case L',': escaped += L"\\,"; break;
      case L'\r':
        // CRLF, a lone CR and a lone LF each become one escaped \n; a raw break would end the
        // property line in the middle of its value.
        if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        escaped += L"\\n";
        break;
      case L'\n': escaped += L"\\n"; break;
      default: escaped.push_back(c);
    }
  }
  out += plat::WideToUtf8(escaped);
}

// Appends one content line, folded so that no line exceeds 75 octets.
void Emit(std::string& out, const std::string& line) {
  constexpr size_t kMax = 75;
  size_t pos = 0;
  size_t room = kMax;
  // A line of 200 ASCII characters comes out in pieces of 75, 74 and 51.
  while (line.size() - pos > room) {
    // line[cut] is the first byte of the next piece. While it is a UTF-8 continuation byte (binary
    // 10xxxxxx) the cut moves back, so that a letter goes to the next line whole.
    size_t cut = pos + room;
    while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    if (cut == pos) cut = pos + room;  // not UTF-8: cut anywhere rather than not at all
    out.append(line, pos, cut - pos);
    out += "\r\n ";
    pos = cut;
    // The blank that marks a folded line counts towards its 75 octets.
    room = kMax - 1;
  }
  out.append(line, pos, std::string::npos);
  out += "\r\n";
}

void EmitText(std::string& out, const char* head, const std::wstring& value) {
  // Leaves the property out altogether when there is nothing to say.
  if (value.empty()) return;
  std::string line = head;
  line += ':';
  EscapeInto(value, line);
  Emit(out, line);
}

void EmitEach(std::string& out, const char* head, const std::vector<std::wstring>& values) {
  for (const std::wstring& v : values) EmitText(out, head, v);
}

void EmitAddress(std::string& out, const char* head, const std::wstring& street,
                 const std::wstring& code) {
  if (street.empty() && code.empty()) return;
  std::string line = head;
  // The separators put the street in part 2 and the code in part 5 of seven, where Apply looks for
  // them: ADR;TYPE=WORK:;;Main St 1;;;12345;
  line += ":;;";
  EscapeInto(street, line);
  line += ";;;";
  EscapeInto(code, line);
  line += ';';
  Emit(out, line);
}

// Copied into a string, because strerror may reuse its buffer.
std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

std::vector<Contact> ParseVCards(std::string_view text, const std::wstring& sourceName,
                                 ReadReport& report) {
  std::vector<Contact> out;
  // A UTF-8 byte order mark would stick to the first BEGIN, and that card would pass as stray
  // text.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CardBuilder builder(sourceName, report, out);
  // The unfolded line collected so far. It is held back until the next physical line shows whether
  // it goes on.
  std::string logical;
  size_t logicalLine = 0;
  bool pending = false;
  bool qpSoftBreak = false;
  ForEachLine(text, [&](std::string_view line, size_t number) {
    // A folded line starts with one blank or tab, which is dropped. After a soft break this
    // doesn't apply: the next line is taken whole, as a leading blank is then part of the value.
    if (pending && !line.empty() && (line[0] == ' ' || line[0] == '\t') && !qpSoftBreak) {
      logical.append(line.substr(1));
      return;
    }
    if (pending && qpSoftBreak) {
      logical.append(line);
    } else {
      if (pending) builder.Line(logical, logicalLine);
      logical.assign(line);
      // Reports give the number of the first physical line, so it is not touched while a line is
      // being continued.
      logicalLine = number;
      pending = true;
    }
    // A quoted-printable value ending in '=' goes on on the next line.
    qpSoftBreak = !logical.empty() && logical.back() == '=' && IsQuotedPrintableLine(logical);
    // The '=' goes now, so the next line joins directly: a value "ab=" followed by "cd" becomes
    // "abcd".
    if (qpSoftBreak) logical.pop_back();
  });
  // The last line has no successor to push it out, and Finish must come after it, or a final END
  // would be missed.
  if (pending) builder.Line(logical, logicalLine);
  builder.Finish();
  return out;
}

std::string FormatVCard(const Contact& c) {
  std::string out;
  out.reserve(256);
  out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  std::wstring fn = c.formattedName;
  if (fn.empty()) {
    fn = c.familyName;
    // Family name Doe and given name Jane give "Doe Jane"; with only one of them there is no stray
    // blank.
    if (!fn.empty() && !c.givenName.empty()) fn += L' ';
    fn += c.givenName;
  }
  std::string line = "FN:";
  EscapeInto(fn, line);
  Emit(out, line);
  line = "N:";
  // With neither name part the formatted name takes the place of the family name, and the given
  // name stays empty.
  const bool noName = c.familyName.empty() && c.givenName.empty();
  EscapeInto(noName ? fn : c.familyName, line);
  line += ';';
  EscapeInto(noName ? std::wstring() : c.givenName, line);
  line += ";;;";
  Emit(out, line);
  if (!c.organization.empty() || !c.unit.empty()) {
    line = "ORG:";
    EscapeInto(c.organization, line);
    // The ';' is written only when a unit follows; a unit without an organization gives
    // ORG:;Sales.
    if (!c.unit.empty()) {
      line += ';';
      EscapeInto(c.unit, line);
    }
    Emit(out, line);
  }
  EmitText(out, "TITLE", c.title);
  // The types must lead back through Apply: VOICE sets no bit, so WORK,VOICE is read as a work
  // number and HOME,FAX as a home fax.
  EmitEach(out, "TEL;TYPE=CELL", c.mobilePhones);
  EmitEach(out, "TEL;TYPE=WORK,VOICE", c.workPhones);
  EmitEach(out, "TEL;TYPE=HOME,VOICE", c.homePhones);
  EmitEach(out, "TEL;TYPE=WORK,FAX", c.workFaxes);
  EmitEach(out, "TEL;TYPE=HOME,FAX", c.homeFaxes);
  EmitEach(out, "TEL;TYPE=PAGER", c.pagers);
  EmitEach(out, "EMAIL;TYPE=INTERNET", c.emails);
  EmitEach(out, "URL;TYPE=WORK", c.workUrls);
  EmitEach(out, "URL;TYPE=HOME", c.homeUrls);
  EmitAddress(out, "ADR;TYPE=WORK", c.workStreet, c.workPostalCode);
  EmitAddress(out, "ADR;TYPE=HOME", c.homeStreet, c.homePostalCode);
  EmitText(out, "NOTE", c.note);
  out += "END:VCARD\r\n";
  return out;
}

VCardFile::VCardFile(std::filesystem::path path) : path_(std::move(path)) {}

std::vector<Contact> VCardFile::ReadAll(ReadReport& report) const {
  const std::wstring name = plat::Utf8ToWide(path_.string());
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // `report.ok` stays true: a store that was never written to counts as empty.
    if (errno == ENOENT) return {};
    report.ok = false;
    report.error = plat::FormatW(L"Can't read the contacts file %ls: %s", name.c_str(),
                                 ErrnoText(errno).c_str());
    return {};
  }
  std::string text;
  struct stat st {};
  // The size only spares reallocations. A failing fstat is no error, as the loop below reads to
  // the end in any case.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Interrupted by a signal before any data came: read again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno.
      int error = errno;
      ::close(fd);
      report.ok = false;
      report.error = plat::FormatW(L"Can't read the contacts file %ls: %s", name.c_str(),
                                   ErrnoText(error).c_str());
      return {};
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ParseVCards(text, name, report);
}

bool VCardFile::Append(const std::vector<Contact>& contacts, std::wstring& error) const {
  const std::wstring name = plat::Utf8ToWide(path_.string());
  auto fail = [&](int code) {
    error = plat::FormatW(L"Can't write the contacts file %ls: %s", name.c_str(),
                          ErrnoText(code).c_str());
    return false;
  };
  // Opened for reading too, as the last byte is looked at below; O_APPEND puts each write at the
  // current end of the file.
  int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno);
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int code = errno;
    ::close(fd);
    return fail(code);
  }
  if (st.st_size > 0) {
    char last = 0;
    // Without a break the new BEGIN would stick to the last line of the file and the card would be
    // lost.
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r') bytes = "\r\n";
  }
  // The text is complete before the first write. With no contacts the file is still created.
  for (const Contact& c : contacts) bytes += FormatVCard(c);
  size_t done = 0;
  // write may take fewer bytes than offered; the loop goes on from there.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno, so it is reported as EIO instead of looping
      // forever.
      int code = n < 0 ? errno : EIO;
      ::close(fd);
      return fail(code);
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on closing, so this result counts as well.
  if (::close(fd) != 0) return fail(errno);
  return true;
}

}  // namespace contacts
