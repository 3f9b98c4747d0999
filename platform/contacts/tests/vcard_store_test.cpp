// The vCard contact store: what it writes reads back (here and in python3-vobject), vCard 2.1
// input, malformed vCards, and appending without touching what a file holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "contacts/vcard_store.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using contacts::Contact;
using contacts::ReadReport;
using contacts::VCardFile;

namespace {

// Binary mode keeps CR and LF as they are on disk, which the byte comparisons in the append test
// rely on. A file that can't be opened reads as an empty string, so it shows up as a failed
// comparison in the caller.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Captures only the standard output of the command. The exit status is dropped and a failed popen
// gives an empty string, so a broken script appears as a mismatch with the expected text; its
// error messages go to the test's own stderr.
std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The fixed name L"cards.vcf" is what skip messages start with, and the malformed-card test
// compares that text exactly.
std::vector<Contact> Parse(const std::string& text, ReadReport& report) {
  return contacts::ParseVCards(text, L"cards.vcf", report);
}

// Values are picked to stress escaping: the organization holds both separators, the title a
// backslash, and the note a line break, a comma and a semicolon. Lists hold one, two or five
// entries, so lost or reordered items show. A field added to Contact is covered by the round trips
// only once it is set here and compared in ExpectSame.
Contact Full() {
  Contact c;
  c.formattedName = L"张三";
  c.familyName = L"张";
  c.givenName = L"三";
  c.organization = L"北京; 科技, 有限公司";
  c.unit = L"研发部";
  c.title = L"经理\\主管";
  c.mobilePhones = {L"13800000001", L"13800000002"};
  c.workPhones = {L"010-12345678"};
  c.homePhones = {L"010-87654321"};
  c.workFaxes = {L"010-11111111"};
  c.homeFaxes = {L"010-22222222"};
  c.pagers = {L"96000"};
  c.emails = {L"a@x.cn", L"b@x.cn", L"c@x.cn", L"d@x.cn", L"e@x.cn"};
  c.workUrls = {L"http://x.cn/"};
  c.homeUrls = {L"http://home.x.cn/"};
  c.workStreet = L"中关村大街1号";
  c.workPostalCode = L"100080";
  c.homeStreet = L"长安街2号";
  c.homePostalCode = L"100001";
  c.note = L"第一行\n第二行, 还有; 分号";
  return c;
}

// EXPECT rather than ASSERT, so one run reports each field that differs. Lists compare with their
// order.
void ExpectSame(const Contact& a, const Contact& b) {
  EXPECT_EQ(a.formattedName, b.formattedName);
  EXPECT_EQ(a.familyName, b.familyName);
  EXPECT_EQ(a.givenName, b.givenName);
  EXPECT_EQ(a.organization, b.organization);
  EXPECT_EQ(a.unit, b.unit);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.mobilePhones, b.mobilePhones);
  EXPECT_EQ(a.workPhones, b.workPhones);
  EXPECT_EQ(a.homePhones, b.homePhones);
  EXPECT_EQ(a.workFaxes, b.workFaxes);
  EXPECT_EQ(a.homeFaxes, b.homeFaxes);
  EXPECT_EQ(a.pagers, b.pagers);
  EXPECT_EQ(a.emails, b.emails);
  EXPECT_EQ(a.workUrls, b.workUrls);
  EXPECT_EQ(a.homeUrls, b.homeUrls);
  EXPECT_EQ(a.workStreet, b.workStreet);
  EXPECT_EQ(a.workPostalCode, b.workPostalCode);
  EXPECT_EQ(a.homeStreet, b.homeStreet);
  EXPECT_EQ(a.homePostalCode, b.homePostalCode);
  EXPECT_EQ(a.note, b.note);
}

TEST(VCardStore, WrittenCardsReadBackWithEveryFieldAndFoldedLines) {
  Contact full = Full();
  Contact longOne;
  // With "FN:" in front, 24 characters of three octets fill the first line exactly (3 + 72 = 75).
  // A continuation line spends one octet on its leading space and again has room for 24, with two
  // octets left over that a 25th character would be cut by. The last 12 go on a third line.
  longOne.formattedName = std::wstring(60, L'名');  // 180 octets of UTF-8: folded twice
  // The single-octet case: "NOTE:" and 200 letters make 205 octets, which need at least three
  // lines (75 + 74 + 56).
  longOne.note = std::wstring(200, L'x');
  std::string text = contacts::FormatVCard(full) + contacts::FormatVCard(longOne);

  // No physical line is longer than 75 octets, and none cuts a UTF-8 sequence.
  std::istringstream lines(text);
  // getline splits at LF only, so a properly ended line still carries its CR. The emptiness check
  // has to come first because back() on an empty string is undefined, and the CR is removed before
  // measuring because the limit of 75 leaves out the line break.
  for (std::string line; std::getline(lines, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    EXPECT_LE(line.size(), 75u);
    EXPECT_TRUE(plat::IsValidUtf8(line)) << line;
  }
  ReadReport report;
  std::vector<Contact> back = Parse(text, report);
  // ASSERT stops the test here on a wrong count, before back[0] and back[1] are indexed.
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(report.skipped.empty());
  ExpectSame(back[0], full);
  EXPECT_EQ(back[1].formattedName, longOne.formattedName);
  EXPECT_EQ(back[1].note, longOne.note);
  EXPECT_EQ(back[1].familyName, longOne.formattedName);  // N made from FN
}

TEST(VCardStore, EveryCardCarriesFnAndN) {
  struct Case {
    Contact in;
    const char* fn;
    const char* n;
  };
  Contact onlyN, onlyFamily, blank;
  onlyN.familyName = L"张";
  onlyN.givenName = L"三";
  onlyFamily.familyName = L"Smith";
  // FN is built from the name parts with a space between them, and with no stray space when only
  // the family name is set. N keeps its five components, hence four semicolons even for a blank
  // contact. The trailing CRLF in each expected string makes extra text at the end of the line
  // fail too.
  std::vector<Case> cases = {{onlyN, "FN:张 三\r\n", "N:张;三;;;\r\n"},
                             {onlyFamily, "FN:Smith\r\n", "N:Smith;;;;\r\n"},
                             {blank, "FN:\r\n", "N:;;;;\r\n"}};
  for (const Case& c : cases) {
    std::string text = contacts::FormatVCard(c.in);
    EXPECT_NE(text.find(c.fn), std::string::npos) << text;
    EXPECT_NE(text.find(c.n), std::string::npos) << text;
  }
}

TEST(VCardStore, TelephoneTypesSortIntoTheirLists) {
  ReadReport report;
  // The inputs mix upper and lower case, comma lists, a repeated type parameter, a quoted value
  // and a group prefix ("item1."). Each number is unique, so the lists below show where each line
  // went.
  auto cards = Parse(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\n"
      "TEL;TYPE=CELL,VOICE:1\r\nTEL;TYPE=HOME,FAX:2\r\nTEL;TYPE=fax:3\r\nTEL;TYPE=PAGER:4\r\n"
      "TEL;TYPE=HOME:5\r\nTEL;TYPE=WORK:6\r\nTEL:7\r\nTEL;TYPE=\"home\",voice:8\r\n"
      "item1.TEL;type=pref;type=cell:9\r\nURL;TYPE=HOME:h\r\nURL:w\r\nEND:VCARD\r\n",
      report);
  ASSERT_EQ(cards.size(), 1u);
  const Contact& c = cards[0];
  // 9 lands here despite its prefix and its first type "pref": the later "cell" decides.
  EXPECT_EQ(c.mobilePhones, (std::vector<std::wstring>{L"1", L"9"}));
  EXPECT_EQ(c.homeFaxes, (std::vector<std::wstring>{L"2"}));
  // A fax without a place counts as a work fax, while HOME,FAX above goes to the home faxes and
  // not to the home phones.
  EXPECT_EQ(c.workFaxes, (std::vector<std::wstring>{L"3"}));
  EXPECT_EQ(c.pagers, (std::vector<std::wstring>{L"4"}));
  EXPECT_EQ(c.homePhones, (std::vector<std::wstring>{L"5", L"8"}));
  // 7 has no type at all and falls back to work, as the untyped URL does below.
  EXPECT_EQ(c.workPhones, (std::vector<std::wstring>{L"6", L"7"}));
  EXPECT_EQ(c.homeUrls, (std::vector<std::wstring>{L"h"}));
  EXPECT_EQ(c.workUrls, (std::vector<std::wstring>{L"w"}));
}

TEST(VCardStore, ReadsVersion21QuotedPrintableAndCharsets) {
  std::string gbName = *plat::WideToCodePage(L"李四", "GB2312");
  // Lines end in a bare LF here, and the TEL types stand without "TYPE=". In the NOTE, a "=" at
  // the end of a line is a soft break that joins the next line. The second one falls inside the
  // three bytes E5 BC A0 of one character, so lines must be joined and decoded to bytes before the
  // charset is applied.
  std::string text =
      "BEGIN:VCARD\nVERSION:2.1\n"
      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89\n"
      "FN;CHARSET=GB2312:" + gbName + "\n"
      "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:line one=0D=0Aline=\n"
      " two =E5=\n=BC=A0\n"
      "TEL;CELL;VOICE:13900000000\n"
      "TEL;HOME:010-1\n"
      "ORG:A\\;B;Sales\n"
      "TITLE:C:\\path\\n\n"
      "END:VCARD\n";
  ReadReport report;
  auto cards = Parse(text, report);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_TRUE(report.skipped.empty());
  const Contact& c = cards[0];
  EXPECT_EQ(c.familyName, L"张");
  EXPECT_EQ(c.givenName, L"三");
  EXPECT_EQ(c.formattedName, L"李四");
  // The encoded =0D=0A stays as CR LF in the value. The soft break vanishes but the space after it
  // is kept, giving "line two".
  EXPECT_EQ(c.note, L"line one\r\nline two 张");
  EXPECT_EQ(c.mobilePhones, (std::vector<std::wstring>{L"13900000000"}));
  EXPECT_EQ(c.homePhones, (std::vector<std::wstring>{L"010-1"}));
  EXPECT_EQ(c.organization, L"A;B");
  EXPECT_EQ(c.unit, L"Sales");
  EXPECT_EQ(c.title, L"C:\\path\\n");  // 2.1 has no backslash escapes but "\;"
}

TEST(VCardStore, AMalformedCardIsSkippedWithOneMessageAndTheRestKept) {
  const std::string good1 = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:one\r\nEND:VCARD\r\n";
  const std::string good2 = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:two\r\nEND:VCARD\r\n";
  struct Case {
    const char* what;
    std::string bad;
    size_t line;  // of the bad card's BEGIN, after a junk line and a good card
  };
  std::vector<Case> cases = {
      {"line without a colon", "BEGIN:VCARD\r\nFN:bad\r\nno colon here\r\nEND:VCARD\r\n", 6},
      {"broken quoted-printable",
       "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE:=ZZ\r\nEND:VCARD\r\n", 6},
      {"unknown charset", "BEGIN:VCARD\r\nFN;CHARSET=NO-SUCH-SET:x\r\nEND:VCARD\r\n", 6},
      {"no END before the next card", "BEGIN:VCARD\r\nFN:bad\r\n", 6},
  };
  for (const Case& c : cases) {
    ReadReport report;
    // The junk line lies outside any card and must not add a message of its own, which the count
    // of one in report.skipped checks.
    auto cards = Parse("junk before\r\n" + good1 + c.bad + good2, report);
    ASSERT_EQ(cards.size(), 2u) << c.what;
    EXPECT_EQ(cards[0].formattedName, L"one") << c.what;
    EXPECT_EQ(cards[1].formattedName, L"two") << c.what;
    ASSERT_EQ(report.skipped.size(), 1u) << c.what;
    EXPECT_EQ(report.skipped[0],
              plat::FormatW(L"cards.vcf, line %zu: a malformed vCard was skipped", c.line))
        << c.what;
  }
  // A card the text ends inside of.
  ReadReport report;
  auto cards = Parse(good1 + "BEGIN:VCARD\r\nFN:cut", report);
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_NE(report.skipped[0].find(L"line 5"), std::wstring::npos);
}

TEST(VCardStore, AppendKeepsTheBytesThereAndCreatesPrivateFiles) {
  TempProgramFolder folder;
  // A file written elsewhere, without a final line break.
  const std::string before = "BEGIN:VCARD\nVERSION:2.1\nN:Old;One\nEND:VCARD";
  folder.WriteFile("old.vcf", before);
  ::chmod((folder / "old.vcf").c_str(), 0644);
  VCardFile old(folder / "old.vcf");
  std::wstring error;
  Contact added = Full();
  ASSERT_TRUE(old.Append({added}, error)) << plat::WideToUtf8(error);
  std::string after = ReadBytes(folder / "old.vcf");
  EXPECT_EQ(after.substr(0, before.size()), before);
  // Without this added break, the old END:VCARD and the new BEGIN:VCARD would share one line.
  EXPECT_EQ(after.substr(before.size(), 2), "\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((folder / "old.vcf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // an existing file keeps its mode
  ReadReport report;
  // One file now holds a 2.1 card with LF endings and an appended card, and both must be read in
  // file order.
  auto cards = old.ReadAll(report);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].familyName, L"Old");
  ExpectSame(cards[1], added);

  VCardFile fresh(folder / "new.vcf");
  EXPECT_TRUE(fresh.ReadAll(report).empty());  // missing: empty, not an error
  EXPECT_TRUE(report.ok);
  ASSERT_TRUE(fresh.Append({added, added}, error));
  ASSERT_EQ(::stat((folder / "new.vcf").c_str(), &st), 0);
  // Contacts are private data: only the owner may read a file that Append creates.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fresh.ReadAll(report).size(), 2u);
}

TEST(VCardStore, ErrorsNameTheFile) {
  TempProgramFolder folder;
  // A directory in place of the file makes both reading and appending fail even for root, which
  // removing permission bits would not.
  fs::create_directories(folder / "adir");
  const std::wstring dir = plat::Utf8ToWide((folder / "adir").string());
  ReadReport report;
  VCardFile directory(folder / "adir");
  // An empty list is also what a missing file gives, so callers must look at report.ok to tell a
  // failure apart.
  EXPECT_TRUE(directory.ReadAll(report).empty());
  EXPECT_FALSE(report.ok);
  EXPECT_NE(report.error.find(dir), std::wstring::npos);
  std::wstring error;
  EXPECT_FALSE(directory.Append({Full()}, error));
  EXPECT_NE(error.find(dir), std::wstring::npos);
  // Append does not create the missing parent folder. Since `error` still holds the text of the
  // previous failure, finding this path in it also shows that it was replaced.
  VCardFile nowhere(folder / "missing" / "x.vcf");
  EXPECT_FALSE(nowhere.Append({Full()}, error));
  EXPECT_NE(error.find(L"missing/x.vcf"), std::wstring::npos);
}

// python3-vobject, an independent reader and writer, on both sides of the store.
const char* kVobjectDump = R"PY(
import sys, vobject
for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):
    out = []
    out.append('FN=' + card.fn.value)
    out.append('N=%s|%s' % (card.n.value.family, card.n.value.given))
    for key in ('org', 'title', 'note'):
        if hasattr(card, key):
            v = getattr(card, key).value
            out.append(key.upper() + '=' + ('|'.join(v) if isinstance(v, list) else v))
    for tel in card.contents.get('tel', []):
        out.append('TEL %s=%s' % (','.join(sorted(t.upper() for t in tel.params.get('TYPE', []))), tel.value))
    for mail in card.contents.get('email', []):
        out.append('EMAIL=' + mail.value)
    for url in card.contents.get('url', []):
        out.append('URL %s=%s' % (','.join(url.params.get('TYPE', [])), url.value))
    for adr in card.contents.get('adr', []):
        out.append('ADR %s=%s|%s' % (','.join(adr.params.get('TYPE', [])), adr.value.street, adr.value.code))
    print('\n'.join(x.replace('\n', '\\n') for x in out))
    print('--')
)PY";

TEST(VCardStore, VobjectReadsWhatWeWrite) {
  TempProgramFolder folder;
  folder.WriteFile("dump.py", kVobjectDump);
  VCardFile file(folder / "ours.vcf");
  std::wstring error;
  Contact blank;
  // The blank contact checks the smallest card: the script reads card.fn and card.n without
  // testing for them, so a card lacking either would stop it.
  ASSERT_TRUE(file.Append({Full(), blank}, error));
  std::string got = Output("/usr/bin/python3 " + (folder / "dump.py").string() + " " +
                           (folder / "ours.vcf").string());
  // The script joins ORG parts with "|", so the semicolon inside the organization shows that it
  // was escaped and not taken as a separator. Types are sorted, so their written order doesn't
  // matter, and line breaks print as a literal \n. The blank card shows no ORG, TITLE or NOTE
  // because empty ones are not written.
  const std::string expected =
      "FN=张三\nN=张|三\nORG=北京; 科技, 有限公司|研发部\nTITLE=经理\\主管\n"
      "NOTE=第一行\\n第二行, 还有; 分号\n"
      "TEL CELL=13800000001\nTEL CELL=13800000002\nTEL VOICE,WORK=010-12345678\n"
      "TEL HOME,VOICE=010-87654321\nTEL FAX,WORK=010-11111111\nTEL FAX,HOME=010-22222222\n"
      "TEL PAGER=96000\nEMAIL=a@x.cn\nEMAIL=b@x.cn\nEMAIL=c@x.cn\nEMAIL=d@x.cn\nEMAIL=e@x.cn\n"
      "URL WORK=http://x.cn/\nURL HOME=http://home.x.cn/\n"
      "ADR WORK=中关村大街1号|100080\nADR HOME=长安街2号|100001\n--\n"
      "FN=\nN=|\n--\n";
  EXPECT_EQ(got, expected);
}

TEST(VCardStore, WeReadWhatVobjectWrites) {
  TempProgramFolder folder;
  folder.WriteFile("make.py", R"PY(
import sys, vobject
out = open(sys.argv[1], 'w', encoding='utf-8', newline='')
for i, (fam, giv) in enumerate([('张', '三'), ('Smith', 'John')]):
    c = vobject.vCard()
    c.add('n').value = vobject.vcard.Name(family=fam, given=giv)
    c.add('fn').value = fam + giv
    c.add('org').value = ['Acme, Inc; Ltd', 'Sales']
    t = c.add('tel'); t.value = '+86 138 0000 000%d' % i; t.type_param = 'CELL'
    t = c.add('tel'); t.value = '010-1234'; t.type_param = 'HOME'
    c.add('email').value = 'x%d@acme.example' % i
    a = c.add('adr'); a.value = vobject.vcard.Address(street='1 Main St; Rear', code='100080'); a.type_param = 'HOME'
    c.add('note').value = 'first line\nsecond line, ' + 'long ' * 30
    out.write(c.serialize())
)PY");
  // The exit status is checked here, so a script that fails stops the test before its output is
  // read.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (folder / "make.py").string() + " " +
                         (folder / "theirs.vcf").string())
                            .c_str()),
            0);
  ReadReport report;
  auto cards = VCardFile(folder / "theirs.vcf").ReadAll(report);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_TRUE(report.skipped.empty());
  EXPECT_EQ(cards[0].familyName, L"张");
  EXPECT_EQ(cards[0].givenName, L"三");
  EXPECT_EQ(cards[0].formattedName, L"张三");
  EXPECT_EQ(cards[0].organization, L"Acme, Inc; Ltd");
  EXPECT_EQ(cards[0].unit, L"Sales");
  // The script ends each number with the card's index, so card 0 has ...0000; the e-mail address
  // is numbered the same way.
  EXPECT_EQ(cards[0].mobilePhones, (std::vector<std::wstring>{L"+86 138 0000 0000"}));
  EXPECT_EQ(cards[0].homePhones, (std::vector<std::wstring>{L"010-1234"}));
  EXPECT_EQ(cards[0].emails, (std::vector<std::wstring>{L"x0@acme.example"}));
  EXPECT_EQ(cards[0].homeStreet, L"1 Main St; Rear");
  EXPECT_EQ(cards[0].homePostalCode, L"100080");
  // The note is 24 + 30 * 5 = 174 characters, long enough for vobject to fold it. The expected
  // text ends in a space, so unfolding must neither drop nor add spaces, at the end included.
  std::wstring note = L"first line\nsecond line, ";
  for (int i = 0; i < 30; ++i) note += L"long ";
  EXPECT_EQ(cards[1].note, note);
  EXPECT_EQ(cards[1].familyName, L"Smith");
}

}  // namespace
