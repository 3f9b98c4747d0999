/*
 * Moves cards between the program and two vCard files, one for the mail program's contacts and one
 * for the address book. Importing reads the whole file into contacts_, turns each contact into a
 * card and hands it to the block's importCard callback. Exporting goes the other way, one card at
 * a time: the card becomes a contact that is appended to the file. Both stores share the read,
 * append and progress helpers and differ in their conversion rules, such as trimming, name order
 * and length limits. Either file's path comes from the profile, or from a default below the user's
 * data folder.
 */
#include "exchange/contact_stores.h"

#include <cstdlib>
#include <filesystem>

#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/textconv.h"

namespace fs = std::filesystem;

namespace exchange {

namespace {

// An empty XDG_DATA_HOME counts as unset. With it unset and HOME=/home/u, "contacts.vcf" becomes
// /home/u/.local/share/pallwick/contacts.vcf; with neither variable the base is /tmp.
std::wstring DataHomeFile(const char* name) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg && *xdg) base = xdg;
  else if (const char* home = std::getenv("HOME")) base = fs::path(home) / ".local/share";
  else base = "/tmp";
  return plat::Utf8ToWide((base / "pallwick" / name).string());
}

// A path set in the profile wins and is used as it stands; an empty entry is the same as none and
// selects the default file.
std::wstring StorePath(const wchar_t* entry, const char* fallback) {
  std::wstring path = plat::AppProfile().GetString(L"APPLATION", entry, L"");
  return path.empty() ? DataHomeFile(fallback) : path;
}

fs::path P(const std::wstring& s) { return fs::path(plat::WideToUtf8(s)); }

void ShowError(const std::wstring& text) {
  plat::ShowMessage(text, Text(54043, L"错误"), plat::kOk | plat::kIconError);
}

// Reads the whole store, showing a read error and one message per skipped vCard.
bool ReadStore(const contacts::VCardFile& file, std::vector<contacts::Contact>& out) {
  // Skipped vCards do not make the read fail: the result follows report.ok alone, so a file with
  // some bad cards still delivers the rest.
  contacts::ReadReport report;
  out = file.ReadAll(report);
  for (const std::wstring& skipped : report.skipped) ShowError(skipped);
  if (!report.ok) ShowError(report.error);
  return report.ok;
}

// `reported` belongs to the calling store and outlives this call. The first failed append shows
// its error and sets the flag, so a run of many cards on an unwritable file brings up one message,
// not one per card.
bool AppendOne(const contacts::VCardFile& file, const contacts::Contact& contact,
               bool& reported) {
  std::wstring error;
  // The folder of a default store may not exist yet.
  std::error_code ec;
  // The error code is not looked at, because the append below decides success and supplies the
  // message.
  if (file.Path().has_parent_path()) fs::create_directories(file.Path().parent_path(), ec);
  if (file.Append({contact}, error)) return true;
  if (!reported) ShowError(error);
  reported = true;
  return false;
}

// Strips spaces and tabs only; line breaks at the ends stay. Text made of blanks alone becomes
// empty, which Add() then leaves out of the card.
std::wstring Trim(const std::wstring& s) {
  const wchar_t* blanks = L" \t";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::wstring::npos) return std::wstring();
  size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

CFieldEntry Entry(const std::wstring& text) {
  CFieldEntry e;
  e.Contents = text;
  return e;
}

// Dropping empty text here lets the converters pass every contact field unchecked without leaving
// blank entries on the card.
void Add(CCardRecord& card, int32_t category, const std::wstring& text) {
  if (!text.empty()) card.AddEntriesFromText(category, Entry(text));
}

void AddAll(CCardRecord& card, int32_t category, const std::vector<std::wstring>& texts) {
  for (const std::wstring& t : texts) Add(card, category, t);
}

void AddTrimmed(CCardRecord& card, int32_t category, const std::wstring& text) {
  Add(card, category, Trim(text));
}

void AddAllTrimmed(CCardRecord& card, int32_t category, const std::vector<std::wstring>& texts) {
  for (const std::wstring& t : texts) AddTrimmed(card, category, t);
}

// Every entry followed by ';', the final ';' removed.
std::wstring Joined(const CFieldEntryList& entries) {
  std::wstring out;
  for (size_t i = 0; i < entries.size(); ++i) {
    // The separator goes in front of every entry but the first, so "a" and "b" give "a;b", and an
    // empty list gives an empty string.
    if (i) out += L';';
    out += entries[i].Contents;
  }
  return out;
}

std::wstring Joined(const CCardRecord& card, int32_t category) {
  return Joined(card.Entries[static_cast<size_t>(category)]);
}

void SetIfAny(std::wstring& field, const std::wstring& value) {
  if (!value.empty()) field = value;
}

void PushIfAny(std::vector<std::wstring>& list, const std::wstring& value) {
  if (!value.empty()) list.push_back(value);
}

// The import loop for both stores; `toCard` is the part that differs. The range is the number of
// contacts and each one advances it by 1, even when no importCard callback is set, so the progress
// reaches its end.
template <typename Fn>
void ImportContacts(const std::vector<contacts::Contact>& list, int32_t folderId,
                   CCardImportParams& block, ICardProgress* progress, Fn&& toCard) {
  if (progress) progress->SetRange(0, static_cast<int32_t>(list.size()));
  for (const contacts::Contact& c : list) {
    CCardRecord card = toCard(c, folderId);
    if (block.importCard) block.importCard(block, card);
    if (progress) progress->Advance(1);
  }
}

}  // namespace

std::wstring MailContactsFile() { return StorePath(L"MailContactsFile", "contacts.vcf"); }
std::wstring AddressBookFile() { return StorePath(L"AddressBookFile", "addressbook.vcf"); }

// ---- the mail program's contacts ------------------------------------------------------------

COutlookContacts::COutlookContacts(std::wstring file) : file_(P(file)) {}

bool COutlookContacts::Open() { return ReadStore(file_, contacts_); }

bool COutlookContacts::Import(int32_t folderId, CCardImportParams& block,
                              ICardProgress* progress) {
  // The file is read again on each import. If that fails nothing is handed to the callback, even
  // if some contacts had already been parsed.
  if (!Open()) return false;
  ImportContacts(contacts_, folderId, block, progress, &CardFromContact);
  return true;
}

CCardRecord COutlookContacts::CardFromContact(const contacts::Contact& c, int32_t folderId) {
  CCardRecord card;
  // Family and given name are joined without a space, so "张" and "三" become "张三". The formatted
  // name is used only when both parts are empty.
  std::wstring name = (!c.familyName.empty() || !c.givenName.empty())
                          ? c.familyName + c.givenName
                          : c.formattedName;
  Add(card, kCatName, Trim(name));
  Add(card, kCatCompany, c.organization);
  Add(card, kCatTitle, c.title);
  Add(card, kCatDepartment, c.unit);
  AddAll(card, kCatMobile, c.mobilePhones);
  // Work and home values share one category on the card, so which of the two a number was is lost
  // from here on.
  AddAll(card, kCatTelephone, c.workPhones);
  AddAll(card, kCatTelephone, c.homePhones);
  AddAll(card, kCatEmail, c.emails);
  AddAll(card, kCatHomePage, c.workUrls);
  AddAll(card, kCatHomePage, c.homeUrls);
  Add(card, kCatAddress, c.workStreet);
  Add(card, kCatAddress, c.homeStreet);
  Add(card, kCatPostCode, c.workPostalCode);
  Add(card, kCatPostCode, c.homePostalCode);
  AddAll(card, kCatFax, c.workFaxes);
  AddAll(card, kCatFax, c.homeFaxes);
  AddAll(card, kCatInstantMessaging, c.pagers);
  Add(card, kCatRemark, c.note);
  // The folder id is stored as given, including 0; the address book import replaces 0 with the
  // default folder instead.
  card.FolderIds.push_back(static_cast<uint32_t>(folderId));
  card.FirstImage.clear();
  card.SecondImage.clear();
  card.SourceWhere = L"Ms OutLook导入";
  return card;
}

// The reverse is not symmetrical. Only the first name entry is used, and it goes to the formatted
// name without being split into parts. Most multi-entry categories become a single value joined
// with ';', while phones and mails stay separate.
contacts::Contact COutlookContacts::ContactFromCard(const CCardRecord& card) {
  contacts::Contact c;
  const CFieldEntryList& names = card.Entries[kCatName];
  if (!names.empty()) c.formattedName = names.front().Contents;
  SetIfAny(c.organization, Joined(card, kCatCompany));
  SetIfAny(c.title, Joined(card, kCatTitle));
  SetIfAny(c.unit, Joined(card, kCatDepartment));
  PushIfAny(c.mobilePhones, Joined(card, kCatMobile));
  const CFieldEntryList& phones = card.Entries[kCatTelephone];
  // At most two phones are written, each as a value of its own: of three entries the third is left
  // out. Mails follow the same scheme with a limit of three.
  for (size_t i = 0; i < phones.size() && i < 2; ++i) PushIfAny(c.workPhones, phones[i].Contents);
  const CFieldEntryList& mails = card.Entries[kCatEmail];
  for (size_t i = 0; i < mails.size() && i < 3; ++i) PushIfAny(c.emails, mails[i].Contents);
  PushIfAny(c.workUrls, Joined(card, kCatHomePage));
  SetIfAny(c.workStreet, Joined(card, kCatAddress));
  SetIfAny(c.workPostalCode, Joined(card, kCatPostCode));
  PushIfAny(c.workFaxes, Joined(card, kCatFax));
  SetIfAny(c.note, Joined(card, kCatRemark));
  return c;
}

// Returns the number of cards written, 1 or 0.
int COutlookContacts::WriteCard(const CCardRecord& card) {
  return AppendOne(file_, ContactFromCard(card), writeReported_) ? 1 : 0;
}

// ---- the address book -----------------------------------------------------------------------

CAddressBook::CAddressBook(std::wstring file) : file_(P(file)) {}

bool CAddressBook::Open() { return ReadStore(file_, contacts_); }

bool CAddressBook::Import(int32_t folderId, CCardImportParams& block, ICardProgress* progress) {
  if (!Open()) return false;
  ImportContacts(contacts_, folderId, block, progress, &CardFromContact);
  return true;
}

// Unlike the mail contacts, every text is trimmed first, so a field holding only blanks adds no
// entry.
CCardRecord CAddressBook::CardFromContact(const contacts::Contact& c, int32_t folderId) {
  CCardRecord card;
  AddTrimmed(card, kCatCompany, c.organization);
  AddTrimmed(card, kCatTitle, c.title);
  AddTrimmed(card, kCatDepartment, c.unit);
  AddAllTrimmed(card, kCatMobile, c.mobilePhones);
  AddAllTrimmed(card, kCatTelephone, c.workPhones);
  AddAllTrimmed(card, kCatTelephone, c.homePhones);
  AddAllTrimmed(card, kCatFax, c.workFaxes);
  AddAllTrimmed(card, kCatFax, c.homeFaxes);
  AddAllTrimmed(card, kCatEmail, c.emails);
  AddAllTrimmed(card, kCatHomePage, c.workUrls);
  AddAllTrimmed(card, kCatHomePage, c.homeUrls);
  AddAllTrimmed(card, kCatInstantMessaging, c.pagers);
  AddTrimmed(card, kCatAddress, c.workStreet);
  AddTrimmed(card, kCatAddress, c.homeStreet);
  AddTrimmed(card, kCatPostCode, c.workPostalCode);
  AddTrimmed(card, kCatPostCode, c.homePostalCode);
  AddTrimmed(card, kCatRemark, c.note);
  std::wstring name;
  // The space is put in only when both parts exist: "Li" and "Wei" give "Li Wei", while a lone
  // "Li" stays "Li" with no stray blank.
  if (!c.familyName.empty() && !c.givenName.empty()) name = c.familyName + L" " + c.givenName;
  else if (!c.familyName.empty() || !c.givenName.empty()) name = c.familyName + c.givenName;
  else name = c.formattedName;
  AddTrimmed(card, kCatName, name);
  card.SourceWhere = L"Outlook Express";
  card.FolderIds.push_back(static_cast<uint32_t>(folderId == 0 ? kFolderDefault : folderId));
  return card;
}

// The cut to 511 characters comes after joining, so it can fall inside an entry: two entries of
// 300 characters join to 601, and the first, the ';' and 210 characters of the second are kept.
contacts::Contact CAddressBook::ContactFromCard(const CCardRecord& card) {
  // Each category as one value: its entries joined with ';', at most 511 characters.
  auto value = [&](int32_t category) { return Joined(card, category).substr(0, 511); };
  contacts::Contact c;
  c.formattedName = value(kCatName);
  // A card without a name still gets a non-empty formatted name. If the contact is imported again,
  // trimming turns this blank back into no name.
  if (c.formattedName.empty()) c.formattedName = L" ";
  c.organization = value(kCatCompany);
  c.title = value(kCatTitle);
  c.unit = value(kCatDepartment);
  PushIfAny(c.mobilePhones, value(kCatMobile));
  PushIfAny(c.workPhones, value(kCatTelephone));
  PushIfAny(c.workFaxes, value(kCatFax));
  PushIfAny(c.emails, value(kCatEmail));
  PushIfAny(c.workUrls, value(kCatHomePage));
  PushIfAny(c.pagers, value(kCatInstantMessaging));
  c.workStreet = value(kCatAddress);
  c.workPostalCode = value(kCatPostCode);
  c.note = value(kCatRemark);
  return c;
}

int CAddressBook::WriteCard(const CCardRecord& card) {
  return AppendOne(file_, ContactFromCard(card), writeReported_) ? 1 : 0;
}

}  // namespace exchange
