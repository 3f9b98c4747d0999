#pragma once
// The contact store behind the mail program's contacts and the address book: a vCard file whose
// path the caller takes from the settings. Reads vCard 3.0 and 2.1 (quoted-printable, charsets);
// writes vCard 3.0 in UTF-8, folded at 75 octets, and only ever appends.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>


namespace contacts {

// One contact as the store keeps it. Every list keeps the file's order.
struct Contact {
  std::wstring formattedName;  // FN
  std::wstring familyName;     // N, first component
  std::wstring givenName;      // N, second component
  std::wstring organization;   // ORG, first component
  std::wstring unit;           // ORG, second component (the department)
  std::wstring title;          // TITLE
  // TEL by type: CELL; FAX with HOME; FAX otherwise; PAGER; HOME; anything else (WORK, VOICE,
  // no type) is a work number.
  std::vector<std::wstring> mobilePhones;
  std::vector<std::wstring> workPhones;
  std::vector<std::wstring> homePhones;
  std::vector<std::wstring> workFaxes;
  std::vector<std::wstring> homeFaxes;
  std::vector<std::wstring> pagers;
  std::vector<std::wstring> emails;    // EMAIL
  std::vector<std::wstring> workUrls;  // URL with TYPE=HOME goes to homeUrls, any other here
  std::vector<std::wstring> homeUrls;
  // ADR street and postal code: TYPE=HOME is the home address, any other the work address;
  // a second address of a kind is dropped.
  std::wstring workStreet;
  std::wstring workPostalCode;
  std::wstring homeStreet;
  std::wstring homePostalCode;
  std::wstring note;  // NOTE; several NOTE lines are joined with line feeds
};

// What a read found besides the contacts.
struct ReadReport {
  bool ok = true;                      // false: the file exists but couldn't be read
  std::wstring error;                  // names the file when !ok
  std::vector<std::wstring> skipped;   // one text per malformed vCard, naming file and line
};

// Parses vCard text (UTF-8, or the charsets a 2.1 property names). A vCard that is malformed
// (a BEGIN inside a card, a property line without ':', no END before the text ends, a
// quoted-printable value or charset that can't be decoded) is skipped and reported once in
// `report.skipped`, `sourceName` and the 1-based line of its BEGIN naming it; stray text
// between vCards is ignored. The other vCards are kept.
std::vector<Contact> ParseVCards(std::string_view text, const std::wstring& sourceName,
                                          ReadReport& report);

// One vCard 3.0 for the contact, CRLF line ends, lines folded at 75 octets without cutting a
// UTF-8 sequence. It always carries FN and N: a missing FN is made from N (family name then
// given name, a blank between when both are present), a missing N puts the formatted name in
// its family name. Empty properties are left out.
std::string FormatVCard(const Contact& contact);

class VCardFile {
 public:
  explicit VCardFile(std::filesystem::path path);
  const std::filesystem::path& Path() const { return path_; }

  // Every contact of the file. A missing file is an empty store (ok).
  std::vector<Contact> ReadAll(ReadReport& report) const;

  // Appends the contacts in one write at the end of the file. Bytes already there are never
  // rewritten; when the file doesn't end with a line break a CRLF goes first. A missing file is
  // created with mode 0600. False with `error` naming the file when it can't be written.
  bool Append(const std::vector<Contact>& contacts, std::wstring& error) const;

 private:
  std::filesystem::path path_;
};

}  // namespace contacts
