// The mail program's contacts and the address book over vCard files: how contacts become cards
// and cards contacts, and what the stores do with bad files.
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/contact_stores.h"
#include "exchange/system_backends.h"
#include "plat/profile.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "scripted_backends.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using contacts::Contact;
using exchange::CAddressBook;
using exchange::COutlookContacts;

namespace {

// Gives the texts of one category in entry order. The category number is the index into Entries,
// and a category without entries gives an empty vector.
std::vector<std::wstring> Texts(const CCardRecord& card, int32_t category) {
  std::vector<std::wstring> out;
  for (const CFieldEntry& e : card.Entries[static_cast<size_t>(category)]) out.push_back(e.Contents);
  return out;
}

// Sets nothing but Contents on the new entries, so the other entry fields and the card's own
// fields keep their defaults. Texts are appended, so their order in the list is the order the
// stores see.
CCardRecord CardWith(std::initializer_list<std::pair<int32_t, std::vector<std::wstring>>> fields) {
  CCardRecord card;
  for (const auto& [category, texts] : fields)
    for (const std::wstring& t : texts) {
      CFieldEntry e;
      e.Contents = t;
      card.Entries[static_cast<size_t>(category)].push_back(e);
    }
  return card;
}

using Strings = std::vector<std::wstring>;

// Family and given name win over the formatted name whenever one of them is set: 张 and 三 become 张三
// in the mail contacts and 张 三 in the address book, and 某某 is ignored. With one part alone no
// separator is added. The formatted name counts only when both parts are empty, and is then
// trimmed and split at semicolons, so 甲;乙 gives two names.
TEST(ContactStores, NamesReadTheWayEachStoreWritesThem) {
  struct Case {
    const wchar_t *family, *given, *formatted;
    Strings mail, book;
  };
  const Case cases[] = {
      {L"张", L"三", L"某某", {L"张三"}, {L"张 三"}},
      {L"", L"", L"  张三  ", {L"张三"}, {L"张三"}},
      {L"张", L"", L"张先生", {L"张"}, {L"张"}},
      {L"", L"三", L"", {L"三"}, {L"三"}},
      {L"", L"", L"", {}, {}},
      {L"", L"", L"甲;乙", {L"甲", L"乙"}, {L"甲", L"乙"}},
  };
  for (const Case& c : cases) {
    Contact contact;
    contact.familyName = c.family;
    contact.givenName = c.given;
    contact.formattedName = c.formatted;
    EXPECT_EQ(Texts(COutlookContacts::CardFromContact(contact, 3), kCatName), c.mail)
        << plat::WideToUtf8(c.formatted);
    EXPECT_EQ(Texts(CAddressBook::CardFromContact(contact, 3), kCatName), c.book)
        << plat::WideToUtf8(c.formatted);
  }
}

TEST(ContactStores, ContactFieldsGoToTheirCategories) {
  Contact c;
  c.organization = L"公司";
  c.unit = L"部门";
  c.title = L" 经理 ";
  c.mobilePhones = {L"138"};
  c.workPhones = {L"w1", L"w2"};
  c.homePhones = {L"h1"};
  c.workFaxes = {L"f1"};
  c.homeFaxes = {L"f2"};
  c.pagers = {L"p"};
  c.emails = {L"a@x", L"b@x;c@x"};
  c.workUrls = {L"http://w"};
  c.homeUrls = {L"http://h"};
  c.workStreet = L"街1";
  c.homeStreet = L"街2";
  c.workPostalCode = L"100080";
  c.homePostalCode = L"100001";
  c.note = L"line 1\nline 2";
  // Both stores must sort the contact into the same categories, so one set of expectations serves
  // both, apart from the title, which the address book trims and the mail contacts keep with its
  // blanks. Work values come before home values: w1, w2, then h1. An address holding b@x;c@x
  // splits into two entries, and a note splits at its line break.
  for (int store = 0; store < 2; ++store) {
    CCardRecord card = store ? CAddressBook::CardFromContact(c, 0)
                             : COutlookContacts::CardFromContact(c, 0);
    SCOPED_TRACE(store ? "address book" : "mail contacts");
    EXPECT_EQ(Texts(card, kCatCompany), Strings{L"公司"});
    EXPECT_EQ(Texts(card, kCatDepartment), Strings{L"部门"});
    EXPECT_EQ(Texts(card, kCatTitle), Strings{store ? L"经理" : L" 经理 "});
    EXPECT_EQ(Texts(card, kCatMobile), Strings{L"138"});
    EXPECT_EQ(Texts(card, kCatTelephone), (Strings{L"w1", L"w2", L"h1"}));
    EXPECT_EQ(Texts(card, kCatFax), (Strings{L"f1", L"f2"}));
    EXPECT_EQ(Texts(card, kCatInstantMessaging), Strings{L"p"});
    EXPECT_EQ(Texts(card, kCatEmail), (Strings{L"a@x", L"b@x", L"c@x"}));
    EXPECT_EQ(Texts(card, kCatHomePage), (Strings{L"http://w", L"http://h"}));
    EXPECT_EQ(Texts(card, kCatAddress), (Strings{L"街1", L"街2"}));
    EXPECT_EQ(Texts(card, kCatPostCode), (Strings{L"100080", L"100001"}));
    EXPECT_EQ(Texts(card, kCatRemark), (Strings{L"line 1", L"line 2"}));
  }
  EXPECT_EQ(COutlookContacts::CardFromContact(c, 0).SourceWhere, L"Ms OutLook导入");
  // The folder passed in goes straight onto a mail contact's card, even 0. The address book turns
  // 0 into folder 1 and passes other numbers such as 6 through.
  EXPECT_EQ(COutlookContacts::CardFromContact(c, 0).FolderIds, std::vector<uint32_t>{0});
  EXPECT_EQ(CAddressBook::CardFromContact(c, 0).SourceWhere, L"Outlook Express");
  EXPECT_EQ(CAddressBook::CardFromContact(c, 0).FolderIds, std::vector<uint32_t>{1});
  EXPECT_EQ(CAddressBook::CardFromContact(c, 6).FolderIds, std::vector<uint32_t>{6});
}

// The two stores fit a card into a contact differently. The mail contacts have a fixed number of
// slots for phones and e-mails and drop the rest, so t3, 4@x and 5@x are lost, and they take the
// first name alone; company, fax and remark are joined with semicolons. The address book joins all
// the values of a category into one text, so nothing in this card is dropped for want of a slot.
TEST(ContactStores, CardsWriteIntoEachStoresSlots) {
  CCardRecord card = CardWith({{kCatName, {L"张三", L"Zhang San"}},
                               {kCatCompany, {L"甲", L"乙"}},
                               {kCatTelephone, {L"t1", L"t2", L"t3"}},
                               {kCatEmail, {L"1@x", L"2@x", L"3@x", L"4@x", L"5@x"}},
                               {kCatFax, {L"f1", L"f2"}},
                               {kCatInstantMessaging, {L"qq"}},
                               {kCatRemark, {L"r1", L"r2"}}});
  Contact mail = COutlookContacts::ContactFromCard(card);
  EXPECT_EQ(mail.formattedName, L"张三");
  EXPECT_EQ(mail.organization, L"甲;乙");
  EXPECT_EQ(mail.workPhones, (Strings{L"t1", L"t2"}));  // two slots
  EXPECT_EQ(mail.emails, (Strings{L"1@x", L"2@x", L"3@x"}));  // three slots
  EXPECT_EQ(mail.workFaxes, Strings{L"f1;f2"});
  EXPECT_TRUE(mail.pagers.empty());  // instant messaging isn't written
  EXPECT_EQ(mail.note, L"r1;r2");

  Contact book = CAddressBook::ContactFromCard(card);
  EXPECT_EQ(book.formattedName, L"张三;Zhang San");
  EXPECT_EQ(book.workPhones, Strings{L"t1;t2;t3"});
  EXPECT_EQ(book.emails, Strings{L"1@x;2@x;3@x;4@x;5@x"});
  EXPECT_EQ(book.pagers, Strings{L"qq"});
  // A card without a name gets a single blank as its address book name but an empty one in the
  // mail contacts. The 600-digit number shows the length limit of an address book text: it is cut
  // to 511 characters.
  CCardRecord nameless = CardWith({{kCatMobile, {std::wstring(600, L'1')}}});
  Contact blank = CAddressBook::ContactFromCard(nameless);
  EXPECT_EQ(blank.formattedName, L" ");
  EXPECT_EQ(blank.mobilePhones, Strings{std::wstring(511, L'1')});
  EXPECT_TRUE(COutlookContacts::ContactFromCard(nameless).formattedName.empty());
}

class StoreFiles : public ::testing::Test {
 protected:
  // Handed to the import as a plain function, so it has no fixture object to work with and keeps
  // what it gets in the static vector. Answering 1 accepts the card.
  static int Store(CCardImportParams&, CCardRecord& card) {
    stored.push_back(card);
    return 1;
  }
  scripted::KeepBackends keep_;
  TempProgramFolder folder_;
  // Declared before scoped_, which is built from it; members are initialised in declaration order,
  // so swapping the two would hand over an empty pointer.
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  // Shared by the tests of this fixture and not emptied between them, so a test has to clear it
  // before each import whose cards it counts.
  static inline std::vector<CCardRecord> stored;
};

TEST_F(StoreFiles, ExportedCardsImportAgainAndBadCardsAreReportedOnce) {
  const std::wstring file = plat::Utf8ToWide((folder_ / "contacts.vcf").string());
  COutlookContacts writer(file);
  CCardRecord card = CardWith({{kCatName, {L"张三"}},
                               {kCatMobile, {L"13800000000"}},
                               {kCatEmail, {L"a@x", L"b@x"}},
                               {kCatRemark, {L"备注"}}});
  // The two e-mails go into separate slots here and must come back as two entries in the same
  // order.
  ASSERT_EQ(writer.WriteCard(card), 1);
  // A malformed card between two good ones.
  folder_.WriteFile("tail.vcf", "BEGIN:VCARD\r\nFN:broken\r\nno colon\r\nEND:VCARD\r\n");
  {
    std::string bytes = folder_.ReadFile("contacts.vcf") + folder_.ReadFile("tail.vcf");
    // Rewrites the file as the good card followed by the broken one. The line number in the
    // expected report counts from the start of this joined file, so it shifts if the first card is
    // written with more or fewer lines.
    folder_.WriteFile("contacts.vcf", bytes);
  }
  // The same writer goes on after the file was changed behind its back. It must add to what is
  // there: the import below finds both the first card and the broken one ahead of 李四.
  ASSERT_EQ(writer.WriteCard(CardWith({{kCatName, {L"李四"}}})), 1);

  stored.clear();
  CCardImportParams block;
  block.importCard = &Store;
  // A fresh object reads the file, so the cards can come from nowhere but the disk.
  COutlookContacts reader(file);
  ASSERT_TRUE(reader.Import(4, block, nullptr));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(Texts(stored[0], kCatName), Strings{L"张三"});
  EXPECT_EQ(Texts(stored[0], kCatMobile), Strings{L"13800000000"});
  EXPECT_EQ(Texts(stored[0], kCatEmail), (Strings{L"a@x", L"b@x"}));
  EXPECT_EQ(Texts(stored[0], kCatRemark), Strings{L"备注"});
  EXPECT_EQ(Texts(stored[1], kCatName), Strings{L"李四"});
  ASSERT_EQ(reporter_->Texts().size(), 1u);
  EXPECT_EQ(reporter_->Texts()[0], file + L", line 10: a malformed vCard was skipped");

  // The address book reads what it wrote, and an empty book imports nothing.
  const std::wstring bookFile = plat::Utf8ToWide((folder_ / "book.vcf").string());
  CAddressBook book(bookFile);
  // Open succeeds although book.vcf doesn't exist yet; a missing file counts as an empty book, not
  // as an error.
  ASSERT_TRUE(book.Open());
  // The address book joins the two addresses into one text, a@x;b@x, and splits it again when
  // reading, so the card still comes back with two entries.
  ASSERT_EQ(book.WriteCard(CardWith({{kCatName, {L"王五"}}, {kCatEmail, {L"a@x", L"b@x"}}})), 1);
  stored.clear();
  CAddressBook again(bookFile);
  ASSERT_TRUE(again.Import(0, block, nullptr));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(Texts(stored[0], kCatEmail), (Strings{L"a@x", L"b@x"}));
}

TEST_F(StoreFiles, FailedSavesAnswerZeroAndNameTheFile) {
  folder_.WriteFile("plainfile", "x");
  // The path runs through a regular file as if it were a folder, so the save has to fail whatever
  // rights the test runs with.
  const std::wstring file = plat::Utf8ToWide((folder_ / "plainfile" / "contacts.vcf").string());
  COutlookContacts mail(file);
  CCardRecord card = CardWith({{kCatName, {L"张三"}}});
  // The second failure of the same writer answers 0 again but adds no report. With the address
  // book's own failure that makes two reports for three failed writes.
  EXPECT_EQ(mail.WriteCard(card), 0);
  EXPECT_EQ(mail.WriteCard(card), 0);
  CAddressBook book(file);
  EXPECT_EQ(book.WriteCard(card), 0);
  ASSERT_EQ(reporter_->Texts().size(), 2u);  // once per writer
  EXPECT_NE(reporter_->Texts()[0].find(file), std::wstring::npos);

  // A store that can't be read doesn't connect.
  fs::create_directories(folder_ / "dir.vcf");
  // A folder stands where the file should be, so the path exists but can't be read as vCards. That
  // differs from a missing file, with which Open succeeds.
  COutlookContacts unreadable(plat::Utf8ToWide((folder_ / "dir.vcf").string()));
  EXPECT_FALSE(unreadable.Open());
  CAddressBook unreadableBook(plat::Utf8ToWide((folder_ / "dir.vcf").string()));
  EXPECT_FALSE(unreadableBook.Open());
}

}  // namespace

namespace {

// Runs the whole way from the profile to the files: the paths are in the profile before a store is
// made, the factories are filled, and each kind is then used through the interface alone. Files
// appearing under the two configured names show that each store follows its own setting.
TEST_F(StoreFiles, TheWizardsReachBothStoresThroughTheFactories) {
  ASSERT_TRUE(plat::OpenAppProfile(folder_ / "profile.ini"));
  plat::AppProfile().WriteString(L"APPLATION", L"MailContactsFile",
                                 plat::Utf8ToWide((folder_ / "mail.vcf").string()));
  plat::AppProfile().WriteString(L"APPLATION", L"AddressBookFile",
                                 plat::Utf8ToWide((folder_ / "book.vcf").string()));
  exchange::UseSystemBackends();
  CCardImportParams block;
  block.importCard = &Store;
  for (auto kind : {exchange::ContactStoreKind::kMailContacts,
                    exchange::ContactStoreKind::kAddressBook}) {
    std::unique_ptr<exchange::IContactStore> store = exchange::MakeContactStore(kind);
    ASSERT_TRUE(store->Open());
    EXPECT_EQ(store->WriteCard(CardWith({{kCatName, {L"张三"}}})), 1);
    stored.clear();
    // A second store of the same kind does the reading, so the card has to travel through the file
    // and not through the first object's memory.
    ASSERT_TRUE(exchange::MakeContactStore(kind)->Import(2, block, nullptr));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(Texts(stored[0], kCatName), Strings{L"张三"});
  }
  EXPECT_TRUE(fs::exists(folder_ / "mail.vcf"));
  EXPECT_TRUE(fs::exists(folder_ / "book.vcf"));
}

}  // namespace
