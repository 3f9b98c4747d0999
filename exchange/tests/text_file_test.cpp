// The contact text file: the exact bytes we write, a round trip through the import, files of
// other shapes as a table, Python's csv module reading our file, and the column matcher.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "exchange/contact_text_file.h"
#include "exchange/transfer.h"
#include "plat/reporter.h"
#include "plat/textconv.h"
#include "temp_program_folder.h"

namespace fs = std::filesystem;
using exchange::CContactTextFile;
using exchange::ColumnMap;

namespace {

// Collect receives no pointer to the fixture, so it finds the running test's vector here. The
// fixture sets it on construction and clears it on destruction.
std::vector<CCardRecord>* g_cards = nullptr;

int Collect(CCardImportParams&, CCardRecord& card) {
  g_cards->push_back(card);
  return 1;
}

// SetRange also puts the position back to the lower bound, so the final pos tells the steps since
// the last range was set, not those of an earlier phase.
class Progress : public ICardProgress {
 public:
  void GetRange(int32_t& l, int32_t& u) const override { l = lower, u = upper; }
  void SetRange(int32_t l, int32_t u) override { lower = l, upper = u, pos = l; }
  void Advance(int32_t steps) override { pos += steps; }
  int32_t lower = 0, upper = 0, pos = 0;
};

// A category given twice gets two entries in the order given. The export test relies on this for
// the two mobile numbers that become "138;139".
CCardRecord Card(std::initializer_list<std::pair<int32_t, const wchar_t*>> entries) {
  CCardRecord card;
  for (const auto& [category, text] : entries) {
    CFieldEntry e;
    e.Contents = text;
    card.Entries[static_cast<size_t>(category)].push_back(e);
  }
  return card;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  // The loop variable is unsigned so that a byte such as 0xff prints as "ff"; a negative char
  // would widen to eight digits and be cut off by the buffer, which holds two digits, a blank and
  // the terminator.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::wstring W(const fs::path& p) { return plat::Utf8ToWide(p.string()); }

// Builds a map from field row to file column. Rows not named keep -1, which means that no column
// feeds them, so Map({}) is a map that imports nothing.
ColumnMap Map(std::initializer_list<std::pair<int, int32_t>> entries) {
  ColumnMap map;
  map.fill(-1);
  for (const auto& [k, col] : entries) map[static_cast<size_t>(k)] = col;
  return map;
}

// Gives each test its own folder, recorded messages, cards and progress. reporter_ must be
// declared before scoped_, because members are built in that order and scoped_ takes it in its
// initializer.
class TextFileTest : public ::testing::Test {
 protected:
  TextFileTest() { g_cards = &cards_; }
  ~TextFileTest() override { g_cards = nullptr; }

  // Imports `path` with `map`; answers ImportFile's result.
  int Import(const fs::path& path, const ColumnMap& map) {
    CCardImportParams block;
    block.importCard = Collect;
    // The 9 is the target folder; it comes back as the FolderIds of the imported cards.
    return CContactTextFile::ImportFile(W(path), 9, map, block, &progress_);
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    folder_.WriteFile(name, bytes);
    return folder_ / name;
  }

  TempProgramFolder folder_;
  std::shared_ptr<plat::RecordingReporter> reporter_ = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped_{reporter_};
  std::vector<CCardRecord> cards_;
  Progress progress_;
};

// The header names two columns but the data line has three values: the creation time follows the
// chosen fields without a name of its own. The two mobile numbers share one column, joined by ';'.
TEST_F(TextFileTest, ExportWritesTheExactBytes) {
  CCardRecord card = Card({{kCatName, L"张三"}, {kCatMobile, L"138"}, {kCatMobile, L"139"}});
  card.firsttime = L"2024-05-06 07:08:09";
  CContactTextFile file;
  ASSERT_TRUE(file.PrepareExport(W(folder_ / "out.csv"), {kCatName, kCatMobile}));
  EXPECT_EQ(file.WriteCard(card), 1);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(file.WriteCard(card), 0);  // closed
  const std::string expected =
      "\xff\xfe" + plat::WideToUtf16Le(L"\"姓名\"\t\"手机\"\r\n\"张三\"\t\"138;139\"\t"
                                       L"\"2024-05-06 07:08:09\"\r\n");
  const std::string got = folder_.ReadFile("out.csv");
  EXPECT_EQ(Hex(got), Hex(expected));
  // The comparison above builds its expectation with the same conversion library, so this one
  // spells the bytes out: the two-byte mark, then five units of two bytes, low byte first, for the
  // quote, 姓, 名, the quote and the TAB.
  EXPECT_EQ(Hex(got.substr(0, 12)), "ff fe 22 00 d3 59 0d 54 22 00 09 00");
}

// Line breaks are dropped from values and from the creation time, since a line break ends a
// record: "A\r\nB" becomes AB. Inner quotes are written as they are, not doubled, and a TAB stays
// inside its quoted value.
TEST_F(TextFileTest, ExportRemovesLineBreaksAndKeepsQuotesAndCharactersBeyondTheBasicPlane) {
  CCardRecord card = Card({{kCatName, L"A\r\nB"}, {kCatRemark, L"say \"hi\"\tthere \U0001F600"}});
  card.firsttime = L"2024-01-01\n 00:00:00";
  CContactTextFile file;
  ASSERT_TRUE(file.PrepareExport(W(folder_ / "out.csv"), {kCatName, kCatRemark}));
  file.WriteCard(card);
  file.Close();
  EXPECT_EQ(plat::Utf16LeToWide(folder_.ReadFile("out.csv")),
            L"\"姓名\"\t\"备注\"\r\n\"AB\"\t\"say \"hi\"\tthere \U0001F600\"\t"
            L"\"2024-01-01 00:00:00\"\r\n");
}

TEST_F(TextFileTest, ExportRefusesNoFieldsAndReportsAnUnwritableFile) {
  CContactTextFile file;
  EXPECT_FALSE(file.PrepareExport(W(folder_ / "a.csv"), {}));
  // Field numbers run from 0 to 12, so 13 is the first one out of range. Like the empty list, it
  // is refused without a message.
  EXPECT_FALSE(file.PrepareExport(W(folder_ / "a.csv"), {13}));
  EXPECT_TRUE(reporter_->Texts().empty());
  const fs::path bad = folder_ / "no-such-folder" / "a.csv";
  EXPECT_FALSE(file.PrepareExport(W(bad), {0}));
  // One message in total, so the two refusals before it stayed silent.
  ASSERT_EQ(reporter_->Texts().size(), 1u);
  EXPECT_EQ(reporter_->Texts()[0], W(bad) + L": No such file or directory");
}

// Writes two cards with the 13 fields, matches the file's own header and imports it again. The
// only loss expected is the line break inside the address.
TEST_F(TextFileTest, AnExportedFileComesBackThroughTheImport) {
  CCardRecord a = Card({{kCatName, L"张三"}, {kCatMobile, L"13800000000"}, {kCatMobile, L"139"},
                        {kCatEmail, L"z@x.cn"}, {kCatAddress, L"北京\r\n海淀"}});
  a.firsttime = L"2023-12-31 23:59:59";
  CCardRecord b = Card({{kCatName, L"Li Si"}, {kCatCompany, L"Acme"}});
  b.firsttime = L"2024-02-29 12:00:00";
  std::vector<int32_t> fields;
  for (int32_t k = 0; k < 13; ++k) fields.push_back(k);
  CContactTextFile file;
  ASSERT_TRUE(file.PrepareExport(W(folder_ / "all.csv"), fields));
  file.WriteCard(a);
  file.WriteCard(b);
  file.Close();

  std::vector<std::wstring> names;
  ASSERT_TRUE(CContactTextFile::ReadHeader(W(folder_ / "all.csv"), names));
  // The creation time column has no name, so 13 fields give 13 names although the data lines hold
  // 14 values.
  ASSERT_EQ(names.size(), 13u);
  // The header line is not counted.
  EXPECT_EQ(CContactTextFile::CountRows(W(folder_ / "all.csv")), 2);
  const ColumnMap map = exchange::MapOf(exchange::MatchColumns(names));
  // The labels the export writes are names the matcher knows, so row k finds column k.
  for (int k = 0; k < 13; ++k) EXPECT_EQ(map[static_cast<size_t>(k)], k);
  ASSERT_EQ(Import(folder_ / "all.csv", map), 1);
  ASSERT_EQ(cards_.size(), 2u);
  EXPECT_EQ(cards_[0].firsttime, a.firsttime);
  EXPECT_EQ(cards_[1].firsttime, b.firsttime);
  EXPECT_EQ(CContactTextFile::FieldValue(cards_[0], kCatMobile), L"13800000000;139");
  EXPECT_EQ(CContactTextFile::FieldValue(cards_[0], kCatAddress), L"北京海淀");
  EXPECT_EQ(CContactTextFile::FieldValue(cards_[0], kCatEmail), L"z@x.cn");
  EXPECT_EQ(CContactTextFile::FieldValue(cards_[1], kCatCompany), L"Acme");
  EXPECT_EQ(cards_[1].FolderIds, std::vector<uint32_t>{9});
  EXPECT_EQ(cards_[1].SourceWhere, L"Excel导入");
  // The range covers the two data rows and the position reaches its end.
  EXPECT_EQ(progress_.upper, 2);
  EXPECT_EQ(progress_.pos, 2);
}

// Files of other shapes, each imported with name -> column 0, company -> 1, remark -> 5.
TEST_F(TextFileTest, FilesOfOtherShapes) {
  // The expected cards hold name, company, remark and creation time. As remark is mapped to column
  // 5 and all but one header have only two names, these cases also show that a mapped column
  // beyond the line reads empty.
  struct Case {
    const char* what;
    bool bom;
    const wchar_t* text;
    // 1 when the file was read to its end, even if no card came out of it; 0 when a line stopped
    // the import. In that case the cards handed over before the line stay.
    int result;
    std::vector<std::vector<std::wstring>> cards;  // name, company, remark, firsttime
  } cases[] = {
      {"our own shape", true, L"\"姓名\"\t\"公司\"\r\n\"a\"\t\"b\"\t\"2024-01-02 03:04:05\"\r\n", 1,
       {{L"a", L"b", L"", L"2024-01-02 03:04:05"}}},
      {"no byte-order mark: the header from byte 0", false,
       L"\"姓名\"\t\"公司\"\r\n\"a\"\t\"b\"\t\"\"\r\n", 1, {{L"a", L"b", L"", L""}}},
      {"unquoted header and lines of as many values as names: the last column stays", true,
       L"姓名\t公司\r\na\tb\r\nc\td\r\n", 1, {{L"a", L"b", L"", L""}, {L"c", L"d", L"", L""}}},
      {"a creation time that is no date is dropped", true,
       L"姓名\t公司\r\n\"a\"\t\"b\"\t\"yesterday\"\r\n\"c\"\t\"d\"\t\"2023-02-29 00:00:00\"\r\n", 1,
       {{L"a", L"b", L"", L""}, {L"c", L"d", L"", L""}}},
      {"columns past a short line's end read empty", true,
       L"姓名\t公司\tx\ty\tz\t备注\r\n\"a\"\t\"b\"\r\n", 1, {{L"a", L"b", L"", L""}}},
      {"a quoted TAB stays in its value; other quotes stay", true,
       L"姓名\t公司\r\n\"a\tb\"\t\"say \"x\" now\"\t\"2024-01-02 03:04:05\"\r\n", 1,
       {{L"a\tb", L"say \"x\" now", L"", L"2024-01-02 03:04:05"}}},
      {"empty lines are skipped; values split into entries at ';'", true,
       L"姓名\t公司\r\n\r\n\"a;b\"\t\"c\"\r\n", 1, {{L"a;b", L"c", L"", L""}}},
      {"a line with more values than names ends the import; earlier cards stay", true,
       L"姓名\t公司\r\na\tb\r\na\tb\tc\td\r\nx\ty\r\n", 0, {{L"a", L"b", L"", L""}}},
      {"an empty card is not handed over", true, L"姓名\t公司\r\n\"\"\t\"\"\t\"\"\r\n", 1, {}},
      {"a last line without CR LF", true, L"姓名\t公司\r\na\tb", 1, {{L"a", L"b", L"", L""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cards_.clear();
    // The same file is written anew for each case, with or without the byte-order mark.
    const fs::path path = Write("in.csv", plat::WideToUtf16Le(c.text, c.bom));
    EXPECT_EQ(Import(path, Map({{0, 0}, {1, 1}, {12, 5}})), c.result);
    // ASSERT, because the loop below indexes the expected cards by the number of imported ones.
    ASSERT_EQ(cards_.size(), c.cards.size());
    for (size_t i = 0; i < cards_.size(); ++i) {
      const auto& want = c.cards[i];
      // FieldValue joins a field's entries with ';', so a name split into the entries a and b
      // reads "a;b" again.
      EXPECT_EQ(CContactTextFile::FieldValue(cards_[i], kCatName), want[0]);
      EXPECT_EQ(CContactTextFile::FieldValue(cards_[i], kCatCompany), want[1]);
      EXPECT_EQ(CContactTextFile::FieldValue(cards_[i], kCatRemark), want[2]);
      EXPECT_EQ(cards_[i].firsttime, want[3]);
    }
  }
  // The case that ends with 0 is silent too: a line with too many values produces no message.
  EXPECT_TRUE(reporter_->Texts().empty());
}

// The parser keeps the last value apart from the others, since it alone can't tell whether that is
// a column or the creation time. With two names, "a, b, time" leaves two values plus a last one,
// while "a, b" leaves one value and the last one is the second column.
TEST_F(TextFileTest, LinesAreTakenApart) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> values;
    const wchar_t* last;
  } cases[] = {
      {L"a\tb\n", {L"a"}, L"b"},
      {L"\"a\"\t\"b\"\t\"c\"", {L"a", L"b"}, L"c"},
      {L"\"a\tb\"", {}, L"a\tb"},
      {L"\"\"\t\"\"", {L""}, L""},
      {L"a\"b\t\"c", {L"a\"b"}, L"c"},
  };
  // A line break at the end is not part of the last value. A quote inside a value stays, as in
  // a"b, while an opening quote is removed even if no closing one follows.
  for (const Case& c : cases) {
    exchange::TextLine got;
    ASSERT_TRUE(exchange::ParseDataLine(c.line, got)) << plat::WideToUtf8(c.line);
    EXPECT_EQ(got.values, c.values) << plat::WideToUtf8(c.line);
    EXPECT_EQ(got.last, c.last) << plat::WideToUtf8(c.line);
  }
  exchange::TextLine none;
  // A line with nothing but its line break is no data line, which lets the import skip it.
  EXPECT_FALSE(exchange::ParseDataLine(L"\n", none));
  // Unlike a data line, a header gives back its last name together with the others, quoted or not.
  EXPECT_EQ(exchange::ParseHeaderLine(L"\"姓名\"\t\"公司\"\n"),
            (std::vector<std::wstring>{L"姓名", L"公司"}));
  EXPECT_EQ(exchange::ParseHeaderLine(L"Name\tCompany\n"),
            (std::vector<std::wstring>{L"Name", L"Company"}));
  // 29 February passes in 2024, a leap year, and fails below in 2023.
  for (const wchar_t* good : {L"2024-02-29 23:59:59", L"1999-12-31 00:00:00"})
    EXPECT_TRUE(exchange::IsDateTimeText(good)) << plat::WideToUtf8(good);
  // The form is strict as well as the calendar: a T in place of the blank or a month of one digit
  // is refused, and so are month 13 and hour 24.
  for (const wchar_t* bad : {L"", L"2023-02-29 00:00:00", L"2024-13-01 00:00:00",
                             L"2024-01-01 24:00:00", L"2024-01-01T00:00:00", L"2024-1-01 00:00:00"})
    EXPECT_FALSE(exchange::IsDateTimeText(bad)) << plat::WideToUtf8(bad);
}

TEST_F(TextFileTest, EmptyMissingAndUnreadableFilesAreReported) {
  // The old name shows that a failed ReadHeader empties the list, so a caller can't go on with the
  // columns of an earlier file.
  std::vector<std::wstring> names{L"old"};
  EXPECT_FALSE(CContactTextFile::ReadHeader(W(Write("empty.csv", "")), names));
  EXPECT_TRUE(names.empty());
  // A file that holds nothing but the byte-order mark counts as empty.
  EXPECT_FALSE(CContactTextFile::ReadHeader(W(Write("bom.csv", "\xff\xfe")), names));
  EXPECT_EQ(Import(folder_ / "empty.csv", Map({{0, 0}})), 0);
  EXPECT_TRUE(cards_.empty());
  const fs::path missing = folder_ / "missing.csv";
  // -1 tells a file that can't be opened apart from one without data rows.
  EXPECT_EQ(CContactTextFile::CountRows(W(missing)), -1);
  EXPECT_EQ(Import(missing, Map({{0, 0}})), 0);
  const fs::path folder = folder_ / "a-folder.csv";
  // On Linux a folder can be opened for reading and fails at the first read, so this reaches the
  // read error rather than the open error.
  fs::create_directories(folder);
  EXPECT_EQ(Import(folder, Map({{0, 0}})), 0);
  const std::vector<plat::RecordingReporter::Message> got = reporter_->Messages();
  // The first three messages come from the two ReadHeader calls and the import of the empty file.
  // CountRows and Import on the missing file leave one message between them, and the folder gives
  // the last.
  ASSERT_EQ(got.size(), 5u);
  for (size_t i : {0, 1, 2}) {
    EXPECT_EQ(got[i].text, L"没有数据,请重新选择Excel文件!");
    EXPECT_EQ(got[i].caption, L"提示");
  }
  EXPECT_EQ(got[3].text, W(missing) + L": No such file or directory");
  EXPECT_EQ(got[3].caption, L"错误");
  EXPECT_EQ(got[4].text, W(folder) + L": Is a directory");
}

TEST_F(TextFileTest, AMapOfNoColumnsHandsNothingOver) {
  const fs::path path = Write("in.csv", plat::WideToUtf16Le(L"姓名\r\na\r\n", true));
  // The file itself was read, so the result is 1; the card had no content and was not handed over.
  EXPECT_EQ(Import(path, Map({})), 1);
  EXPECT_TRUE(cards_.empty());
}

// Many lines, so that lines and a surrogate pair cross the read buffer's edges; Python's csv
// module reads the same file.
TEST_F(TextFileTest, ALargeFileReadsWholeHereAndInPythonsCsv) {
  // Each row also holds a character of two UTF-16 units, and the row numbers grow from one digit
  // to four, so the position of that pair shifts through the file.
  constexpr int kRows = 3000;
  CContactTextFile file;
  ASSERT_TRUE(file.PrepareExport(W(folder_ / "big.csv"), {kCatName, kCatCompany, kCatRemark}));
  for (int i = 0; i < kRows; ++i) {
    // The temporary string lives until the end of this full expression, so the pointer stays valid
    // while Card takes the text.
    CCardRecord card = Card({{kCatName, (L"名字" + std::to_wstring(i)).c_str()},
                             {kCatCompany, L"公司 \U0001F600 Ltd"}});
    card.firsttime = L"2024-03-04 05:06:07";
    ASSERT_EQ(file.WriteCard(card), 1);
  }
  file.Close();
  EXPECT_EQ(CContactTextFile::CountRows(W(folder_ / "big.csv")), kRows);
  ASSERT_EQ(Import(folder_ / "big.csv", Map({{0, 0}, {1, 1}, {12, 2}})), 1);
  ASSERT_EQ(cards_.size(), static_cast<size_t>(kRows));
  // The first, a middle and the last row: a unit lost or doubled at a buffer edge would shift or
  // damage what follows it.
  for (int i : {0, 1234, kRows - 1}) {
    EXPECT_EQ(CContactTextFile::FieldValue(cards_[static_cast<size_t>(i)], kCatName),
              L"名字" + std::to_wstring(i));
    EXPECT_EQ(CContactTextFile::FieldValue(cards_[static_cast<size_t>(i)], kCatCompany),
              L"公司 \U0001F600 Ltd");
  }

  const fs::path script = folder_ / "read.py";
  // The utf-16 codec takes the byte order from the mark at the start and removes it, and
  // newline='' leaves the line ends to the csv module. The script writes the row count and then
  // the header, the first and the last row.
  folder_.WriteFile("read.py",
                    "import csv, sys\n"
                    "with open(sys.argv[1], encoding='utf-16', newline='') as f:\n"
                    "    rows = list(csv.reader(f, delimiter='\\t'))\n"
                    "out = open(sys.argv[2], 'w', encoding='utf-8')\n"
                    "out.write('%d\\n' % len(rows))\n"
                    "for r in (rows[0], rows[1], rows[-1]): out.write('|'.join(r) + '\\n')\n");
  // The single quotes keep the paths whole in the shell. The script gets the exported file as its
  // first argument and its own output file as the second.
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" +
                              (folder_ / "big.csv").string() + "' '" +
                              (folder_ / "rows.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // 3001 rows are the header and 3000 cards. The header has three values and a card four; the
  // remark is empty, hence the two bars before the creation time.
  EXPECT_EQ(folder_.ReadFile("rows.txt"),
            "3001\n姓名|公司|备注\n名字0|公司 \U0001F600 Ltd||2024-03-04 05:06:07\n"
            "名字2999|公司 \U0001F600 Ltd||2024-03-04 05:06:07\n");
}

TEST(ColumnMatcherTest, KnownHeaderNamesFindTheirRows) {
  // Names must match a known spelling exactly: a small first letter, a doubled blank or a leading
  // blank is enough to leave a column without a row. When two columns carry the same name, the
  // later one replaces the earlier, so row 5 takes column 2 and not 0.
  struct Case {
    const char* what;
    std::vector<std::wstring> names;
    std::vector<std::pair<int, int32_t>> columns;      // row -> column; all others -1
    std::vector<std::pair<int, const wchar_t*>> shown;  // row -> shown text
  } cases[] = {
      {"English names show the labels",
       {L"Name", L"Company", L"Telephone"},
       {{0, 0}, {1, 1}, {5, 2}},
       {{0, L"姓名"}, {1, L"公司"}, {5, L"电话"}}},
      {"labels in another order show themselves",
       {L"备注", L"邮编", L"姓名", L"手机"},
       {{12, 0}, {11, 1}, {0, 2}, {4, 3}},
       {{12, L"备注"}, {0, L"姓名"}}},
      {"traditional names", {L"電話", L"職務", L"主頁"}, {{5, 0}, {2, 1}, {8, 2}}, {{2, L"职务"}}},
      {"two 电话 columns: the second wins", {L"电话", L"姓名", L"电话"}, {{5, 2}, {0, 1}}, {}},
      {"Tel, E-mail and case or blanks differing stay unmatched",
       {L"Tel", L"E-mail", L"name", L"Post  Code", L" Fax"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<exchange::MappingRow> rows = exchange::MatchColumns(c.names);
    ASSERT_EQ(rows.size(), 13u);
    ColumnMap want;
    // Starting from -1 in all rows means that a match the case doesn't list fails the comparison.
    want.fill(-1);
    for (const auto& [row, column] : c.columns) want[static_cast<size_t>(row)] = column;
    EXPECT_EQ(exchange::MapOf(rows), want);
    for (const auto& [row, text] : c.shown) EXPECT_EQ(rows[static_cast<size_t>(row)].shown, text);
    // A row without a column must not show text either, or the list would suggest a mapping that
    // isn't there.
    for (size_t k = 0; k < rows.size(); ++k) {
      if (want[k] < 0) {
        EXPECT_TRUE(rows[k].shown.empty()) << k;
      }
    }
  }
}

// A column feeds at most one row. Column 1 starts at the telephone row by its name; giving it to
// the mobile row empties the telephone row, both its number and its text.
TEST(ColumnMatcherTest, ChoosingAColumnMovesItFromTheRowThatHadIt) {
  std::vector<exchange::MappingRow> rows = exchange::MatchColumns({L"Name", L"Telephone"});
  exchange::ChooseColumn(rows, kCatMobile, 1, L"Telephone");
  EXPECT_EQ(rows[kCatMobile].column, 1);
  EXPECT_EQ(rows[kCatMobile].shown, L"Telephone");
  EXPECT_EQ(rows[kCatTelephone].column, -1);
  EXPECT_TRUE(rows[kCatTelephone].shown.empty());
  // -1 with an empty text takes the column away from the name row.
  exchange::ChooseColumn(rows, kCatName, -1, L"");
  EXPECT_EQ(rows[kCatName].column, -1);
  EXPECT_EQ(rows[kCatMobile].column, 1);  // unmapping one row leaves the others alone
}

TEST(TextFileNameTest, NamesAreCompletedToCsvFiles) {
  // A bare name goes into the work folder below the given one, and another extension is replaced
  // by .csv. The dot in /x.y/z belongs to a folder, so the name only gains an extension. An
  // extension already there in capitals is kept, and an empty name stays empty so that it can be
  // refused.
  struct Case {
    const wchar_t* typed;
    const wchar_t* expected;
  } cases[] = {
      {L"", L""},
      {L"cards", L"/data/work/cards.csv"},
      {L"cards.txt", L"/data/work/cards.csv"},
      {L"/x.y/z", L"/x.y/z.csv"},
      {L"/home/u/a.CSV", L"/home/u/a.CSV"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exchange::CompleteTextFileName(c.typed, L"/data"), c.expected);
}

}  // namespace
