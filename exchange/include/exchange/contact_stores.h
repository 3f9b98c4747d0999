#pragma once
// The mail program's contacts and the address book, both kept as vCard files (their paths are
// profile settings), exchanged card by card with the wizards. Store errors name the file.
#include <cstdint>
#include <string>
#include <vector>

#include "carddb/exchange_params.h"
#include "contacts/vcard_store.h"
#include "exchange/backends.h"
#include "exchange/jobs.h"

namespace exchange {

// Profile section "APPLATION", entries "MailContactsFile" and "AddressBookFile"; unset, the files
// contacts.vcf and addressbook.vcf in $XDG_DATA_HOME/pallwick (~/.local/share when unset).
EXCHANGE_API std::wstring MailContactsFile();
EXCHANGE_API std::wstring AddressBookFile();

// The mail program's contacts folder. Its names read as family name then given name, with no
// separator; the writer keeps the mail program's slots: two telephone numbers, three e-mails.
class EXCHANGE_API COutlookContacts : public IContactStore {
 public:
  explicit COutlookContacts(std::wstring file = MailContactsFile());
  // True when the store can be read (a missing file is an empty store), else false with the
  // error shown. Each malformed vCard is skipped with one message.
  bool Open() override;
  // Every contact as a card to the block's per-card callback, in file order; the progress range
  // is the count and advances per contact. True when the store was read.
  bool Import(int32_t folderId, CCardImportParams& block, ICardProgress* progress) override;
  // Appends one contact for the card: 1 when it was saved, 0 (the error shown once) when not.
  int WriteCard(const CCardRecord& card) override;

  static CCardRecord CardFromContact(const contacts::Contact& contact, int32_t folderId);
  static contacts::Contact ContactFromCard(const CCardRecord& card);

 private:
  contacts::VCardFile file_;
  std::vector<contacts::Contact> contacts_;
  bool writeReported_ = false;
};

// The address book. Its names read as family name, a blank and given name; every category is
// written as one value of its entries joined with ';'.
class EXCHANGE_API CAddressBook : public IContactStore {
 public:
  explicit CAddressBook(std::wstring file = AddressBookFile());
  // True when the book can be read (a missing file is an empty book), else false with the
  // error shown. Each malformed vCard is skipped with one message.
  bool Open() override;
  // Every contact as a card (folder 0 means folder 1), as the mail contacts import does.
  bool Import(int32_t folderId, CCardImportParams& block, ICardProgress* progress) override;
  // 1 when the new entry was saved, 0 otherwise (the error shown once).
  int WriteCard(const CCardRecord& card) override;

  static CCardRecord CardFromContact(const contacts::Contact& contact, int32_t folderId);
  static contacts::Contact ContactFromCard(const CCardRecord& card);

 private:
  contacts::VCardFile file_;
  std::vector<contacts::Contact> contacts_;
  bool writeReported_ = false;
};

}  // namespace exchange
