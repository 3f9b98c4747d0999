// The card analysis on hand-built character records: keyword tables and scans, records cut from
// lines, neighbours, classification, second readings and the written field records; and the
// whole card path over scripted layouts and recognisers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cardfields.h"
#include "scripted.h"

using namespace lexcore;

namespace {

// One line of characters, 10 px wide and 20 high from (x, y), each with first score `score`.
// A ' ' adds a space to the next character and takes no room.
std::vector<CharResult> Chars(const std::u16string& text, int x = 0, int y = 0, int score = 10) {
  std::vector<CharResult> line;
  int16_t spaces = 0;
  for (char16_t c : text) {
    if (c == u' ') {
      ++spaces;
      x += 10;
      continue;
    }
    CharResult r{};
    r.code = r.candidates[0] = c;
    r.left = static_cast<int16_t>(x), r.top = static_cast<int16_t>(y);
    r.right = static_cast<int16_t>(x + 10), r.bottom = static_cast<int16_t>(y + 20);
    r.spaces = spaces;
    r.scores[0] = static_cast<uint8_t>(score);
    line.push_back(r);
    spaces = 0;
    x += 10;
  }
  return line;
}

int Count(KeywordList list) {
  int n = 0;
  while (list[n][0] != 0) ++n;
  return n;
}

// A record of `type` over a whole line of hand-built characters kept in `store`.
FieldWorkRecord Record(std::vector<CharResult>& store, const std::u16string& text, int x, int y,
                       int type, int score = 10) {
  const auto line = Chars(text, x, y, score);
  FieldWorkRecord r{};
  r.first = static_cast<int16_t>(store.size());
  store.insert(store.end(), line.begin(), line.end());
  RecordStatistics(r, store.data() + r.first, 0, static_cast<int32_t>(line.size()));
  r.types[0] = static_cast<uint16_t>(type);
  return r;
}

struct Cut {
  int start, end, type;
  bool operator==(const Cut&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Cut& c) {
  return o << "[" << c.start << "," << c.end << ") " << std::hex << c.type << std::dec;
}

// The records one line gives, as (start, end, type).
std::vector<Cut> CutLine(const std::u16string& text) {
  const auto line = Chars(text);
  const int n = static_cast<int>(line.size());
  KeywordHit labels[kMaxLabelHits], content[kMaxContentHits];
  const int nl = ScanLabels(0xFFFF, line.data(), n, labels);
  const int nc = ScanContent(0xFFFF, line.data(), n, content);
  FieldWorkRecord out[kMaxLineRecords];
  const int made = BuildLineRecords(labels, nl, content, nc, line.data(), 7, n, out);
  std::vector<Cut> cuts;
  for (int i = 0; i < made; ++i) {
    EXPECT_EQ(out[i].first, 7);
    cuts.push_back({out[i].start, out[i].end, out[i].types[0]});
  }
  return cuts;
}

std::u16string Text(const EngineFieldRecord& f) { return std::u16string(f.text); }

}  // namespace

TEST(KeywordTables, EntryCountsAndSpecialEntries) {
  const struct {
    KeywordList list;
    int count;
  } kCases[] = {
      {kLabelsHomePage, 15}, {kLabelsEmail, 23},      {kLabelsTelephone, 66},
      {kLabelsMobile, 47},   {kLabelsFax, 17},        {kLabelsPager, 27},
      {kLabelsPostCode, 39}, {kLabelsAddress, 19},    {kLabelsTitle, 3},
      {kSurnames, 523},      {kContentHomePage, 3},   {kContentEmail, 1},
      {kContentTelephone, 3}, {kContentMobile, 9},    {kContentPager, 1},
      {kContentAddress, 30}, {kContentCompany, 94},   {kContentDepartment, 139},
      {kContentTitle, 106},  {kContentTitleMore, 266}, {kPinyin, 415},
  };
  for (const auto& c : kCases) EXPECT_EQ(Count(c.list), c.count);
  // One-character surnames come first, then the compound ones.
  EXPECT_EQ(std::u16string(kSurnames[459]), u"福");
  EXPECT_EQ(std::u16string(kSurnames[460]), u"万俟");
  EXPECT_EQ(std::u16string(kLabelsEmail[6]), u"E一山AIL");
  bool publishing = false;
  for (KeywordList e = kContentCompany; (*e)[0]; ++e)
    publishing |= std::u16string(*e) == u"PUBLISHING ";
  EXPECT_TRUE(publishing);
  EXPECT_EQ(std::u16string(kPinyin[414]), u"pia");
  EXPECT_EQ(LabelList(kFieldCompany), nullptr);
  EXPECT_EQ(ContentList(kFieldFax), nullptr);
}

TEST(KeywordScan, LabelHits) {
  const struct {
    std::u16string text;
    int position, bit, length;  // bit 0: no hit of the bit expected below
    int expectBit;
  } kCases[] = {
      {u"TEL:12345678", 0, 4, 4, 4},
      {u"Tel:05718888", 0, 4, 4, 4},  // case folding
      {u"TEL 0571", 0, 0, 0, 4},       // no entry matches
      {u"E-MAIL", 0, 2, 6, 2},         // the whole line
      {u"FAX123", 0, 16, 6, 16},       // at most three characters follow: the whole line
      {u"欧阳明", 0, 4096, 3, 4096},
      {u"王1", 0, 0, 0, 4096},         // a digit: no surname
      {u"张三丰李四", 0, 0, 0, 4096},  // too long for a surname line
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    const auto line = Chars(c.text);
    KeywordHit hits[kMaxLabelHits];
    const int n = ScanLabels(0xFFFF, line.data(), static_cast<int>(line.size()), hits);
    const KeywordHit* hit = nullptr;
    for (int i = 0; i < n; ++i)
      if (hits[i].bit == c.expectBit) hit = &hits[i];
    if (c.bit == 0) {
      EXPECT_EQ(hit, nullptr);
      continue;
    }
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->position, c.position);
    EXPECT_EQ(hit->length, c.length);
  }
}

TEST(KeywordScan, WindowOfEightyCharactersAndModes) {
  for (int at : {76, 78}) {
    auto line = Chars(std::u16string(at, u'#') + u"TEL:");
    int32_t k = 0;
    EXPECT_EQ(FindKeyword(kLabelsTelephone, static_cast<int>(line.size()), line.data(), 0, 0, &k),
              at == 76 ? 76 : -1);
  }
  auto line = Chars(u"AB王明");
  int32_t k = 0;
  EXPECT_EQ(FindKeyword(kSurnames, 4, line.data(), 0, 1, &k), -1);  // only the start is tried
  EXPECT_EQ(FindKeyword(kSurnames, 4, line.data(), 0, 0, &k), 2);
  EXPECT_EQ(k, 1);
}

TEST(KeywordScan, LabelsSortByPositionAndContentGoesInBitOrder) {
  const auto line = Chars(u"ROOM5 FAX:87654321 TEL:12345678 CO.");
  KeywordHit hits[kMaxContentHits];
  const int n = ScanLabels(0xFFFF, line.data(), static_cast<int>(line.size()), hits);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(hits[0].bit, 16);
  EXPECT_EQ(hits[0].position, 5);
  EXPECT_EQ(hits[0].length, 4);
  EXPECT_EQ(hits[1].bit, 4);
  EXPECT_EQ(hits[1].position, 17);
  const int m = ScanContent(0xFFFF, line.data(), static_cast<int>(line.size()), hits);
  ASSERT_EQ(m, 3);
  EXPECT_EQ(hits[0].bit, 4);  // "Tel"
  EXPECT_EQ(hits[1].bit, 128);  // "ROOM"
  EXPECT_EQ(hits[2].bit, 256);  // "CO."
  EXPECT_EQ(ScanContent(0x80, line.data(), static_cast<int>(line.size()), hits), 1);
  // The second title list is searched when the first finds nothing.
  const auto title = Chars(u"王经理");
  ASSERT_EQ(ScanContent(0xFFFF, title.data(), 3, hits), 1);
  EXPECT_EQ(hits[0].bit, 1024);
  EXPECT_EQ(hits[0].position, 1);
}

TEST(KeywordScan, Pinyin) {
  const struct {
    std::u16string text;
    int pinyin;
  } kCases[] = {
      {u"ZHANGSAN", 1}, {u"AIAIAI", 1}, {u"AAAA", 0}, {u"ABCDEF", 0},
      {u"zhangsan", 1}, {u"LIU", 1},    {u"XYZ", 0},
  };
  for (const auto& c : kCases) {
    const auto line = Chars(c.text);
    EXPECT_EQ(IsPinyin(line.data(), 0, static_cast<int>(line.size())), c.pinyin)
        << std::string(c.text.begin(), c.text.end());
  }
}

TEST(FieldRecords, Statistics) {
  auto line = Chars(u"xA:0o-12中,");
  line[8].scores[0] = 40;  // 中: unsure
  line[1].left = 12;       // A is 8 wide
  FieldWorkRecord r{};
  r.wideScore = 77;
  RecordStatistics(r, line.data(), 1, 9);  // "A:0o-12中"
  EXPECT_EQ(r.start, 1);
  EXPECT_EQ(r.end, 9);
  EXPECT_EQ(r.digits, 3);
  EXPECT_EQ(r.narrow, 7);
  EXPECT_EQ(r.punctuation, 2);
  EXPECT_EQ(r.oCount, 1);
  EXPECT_EQ(r.colon, 2);
  EXPECT_EQ(r.digitRun, 5);
  EXPECT_EQ(r.mostlyWide, 0);
  EXPECT_EQ(r.surePercent, 7 * 100 / 8);
  EXPECT_EQ(r.wideScore, 40);
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.right, 90);
  EXPECT_EQ(r.meanWidth, (8 + 7 * 10) / 8);
  EXPECT_EQ(r.meanGap, 0);
  EXPECT_EQ(r.meanHeight, 20);

  FieldWorkRecord wide{};
  wide.wideScore = 77;
  auto cjk = Chars(u"中文ab");
  RecordStatistics(wide, cjk.data(), 2, 4);  // no wide characters: the score stays
  EXPECT_EQ(wide.wideScore, 77);
  EXPECT_EQ(wide.mostlyWide, 0);
  RecordStatistics(wide, cjk.data(), 0, 3);  // one narrow of three: not below 3 / 2
  EXPECT_EQ(wide.mostlyWide, 0);
  RecordStatistics(wide, cjk.data(), 0, 2);
  EXPECT_EQ(wide.mostlyWide, 1);
}

TEST(FieldRecords, LinesCutAtTheirLabels) {
  const struct {
    std::u16string text;
    std::vector<Cut> cuts;
  } kCases[] = {
      {u"TEL:12345678", {{0, 4, 0x8004}, {4, 12, 4}}},
      {u"TEL:ABCDEFG", {{0, 11, 0}}},  // no digits after the label: the label goes
      {u"FAX123", {{0, 6, 0x8010}}},   // the label is all there is
      {u"ZHANGSANPHD", {{8, 11, 0x8400}, {0, 8, 2048}}},
      {u"PHDZHANGSAN", {{0, 11, 1024}}},  // a title label at a leading P goes
      // Touching labels: the one without content words gives way.
      {u"TEL:FAX:12345678", {{0, 4, 0x8004}, {4, 16, 4}}},
      {u"E-MAIL:john@acme.com", {{0, 7, 0x8002}, {7, 20, 2}}},
      {u"TEL", {{0, 3, 0x8004}}},            // a telephone word standing alone
      {u"Tel05718888", {{3, 11, 4}}},         // the content word leaves the field
      {u"13912345678", {{0, 11, 8}}},
      {u"北京公司", {{0, 4, 256}}},
      {u"TEL:12345678 FAX:87654321",
       {{12, 16, 0x8010}, {16, 24, 16}, {0, 4, 0x8004}, {4, 12, 4}}},
      // Too few digits for a value: the label keeps the rest of the line, typed by its content.
      {u"ACMETEL:1234", {{4, 12, 4}, {0, 4, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(CutLine(c.text), c.cuts);
  }
}

TEST(FieldRecords, NeighboursNeedAQuarterOverlap) {
  std::vector<CharResult> store;
  const struct {
    int dy;
    bool neighbours;
  } kCases[] = {{0, true}, {15, true}, {16, false}, {-16, false}};
  for (const auto& c : kCases) {
    store.clear();
    FieldWorkRecord r[2] = {Record(store, u"ABCD", 0, 100, 0),
                            Record(store, u"EFGH", 60, 100 + c.dy, 0)};
    FindNeighbours(r, 2);
    EXPECT_EQ(r[0].neighbours[kRight], c.neighbours ? 1 : kNoNeighbour) << c.dy;
    EXPECT_EQ(r[1].neighbours[kLeft], c.neighbours ? 0 : kNoNeighbour) << c.dy;
  }
  // Within reach: six mean widths to the side, four thirds of one above and below.
  store.clear();
  FieldWorkRecord r[3] = {Record(store, u"ABCD", 0, 0, 0), Record(store, u"EFGH", 101, 0, 0),
                          Record(store, u"IJKL", 0, 33, 0)};
  FindNeighbours(r, 3);
  EXPECT_EQ(r[0].neighbours[kRight], 1);
  EXPECT_EQ(r[0].neighbours[kRightNear], kNoNeighbour);
  EXPECT_EQ(r[0].neighbours[kBelow], 2);
  EXPECT_EQ(r[0].neighbours[kBelowNear], 2);
  EXPECT_EQ(r[2].neighbours[kAbove], 0);
  EXPECT_EQ(r[2].neighbours[kRight], kNoNeighbour);  // not in one band with EFGH
}

TEST(FieldRecords, ValueRightOfATelephoneLabel) {
  const struct {
    std::u16string label;
    int gap;
    int type;
  } kCases[] = {
      {u"TEL", 50, 4}, {u"TEL", 70, 0},  // six label widths
      {u"TE:", 70, 4},                   // a colon reaches any distance
  };
  for (const auto& c : kCases) {
    std::vector<CharResult> store;
    FieldWorkRecord r[2] = {Record(store, c.label, 0, 0, 0x8004),
                            Record(store, u"ABC", 30 + c.gap, 0, 0)};
    FindNeighbours(r, 2);
    ResolveTypes(r, 2);
    EXPECT_EQ(r[1].types[0], c.type) << c.gap;
  }
}

TEST(FieldRecords, SixDigitsMakeAPostCodeOnlyWithoutOne) {
  for (bool existing : {false, true}) {
    std::vector<CharResult> store;
    FieldWorkRecord r[2] = {Record(store, u"310012", 0, 0, 0),
                            Record(store, u"ABCDEF", 0, 200, existing ? 64 : 128)};
    FindNeighbours(r, 2);
    ResolveTypes(r, 2);
    EXPECT_EQ(r[0].types[0], existing ? 0 : 64);
  }
}

TEST(FieldRecords, OneSurnameNameIsKept) {
  // With a title: the one closer to it.
  {
    std::vector<CharResult> store;
    FieldWorkRecord r[3] = {Record(store, u"王明", 0, 0, 4096), Record(store, u"李明", 0, 300, 4096),
                            Record(store, u"经理", 0, 340, 1024)};
    FindNeighbours(r, 3);
    ResolveTypes(r, 3);
    EXPECT_EQ(r[0].types[0], 0);
    EXPECT_EQ(r[1].types[0], 4096);
  }
  // Without: a two-character name of the largest height beats a one-character one.
  {
    std::vector<CharResult> store;
    FieldWorkRecord r[2] = {Record(store, u"王小明", 0, 0, 4096), Record(store, u"李", 0, 300, 4096)};
    FindNeighbours(r, 2);
    ResolveTypes(r, 2);
    EXPECT_EQ(r[0].types[0], 4096);
    EXPECT_EQ(r[1].types[0], 0);
  }
}

TEST(FieldRecords, NamesNextToTitles) {
  // A pinyin line near a title is the name.
  {
    std::vector<CharResult> store;
    FieldWorkRecord r[2] = {Record(store, u"ZHANGSAN", 0, 0, 0), Record(store, u"MANAGER", 0, 30, 1024)};
    FindNeighbours(r, 2);
    NamesAndTitles(r, 2, store.data());
    EXPECT_EQ(r[0].pinyin, 1);
    EXPECT_EQ(r[0].types[0], 2048);
  }
  // A line right of a name becomes the title.
  {
    std::vector<CharResult> store;
    FieldWorkRecord r[2] = {Record(store, u"王明", 0, 0, 4096), Record(store, u"工作者", 40, 0, 0)};
    FindNeighbours(r, 2);
    NamesAndTitles(r, 2, store.data());
    EXPECT_EQ(r[1].types[0], 1024);
  }
}

TEST(FieldRecords, PruneDropsNoise) {
  const struct {
    std::u16string text;
    int type, score;
    bool dropped;
  } kCases[] = {
      {u"Hello", 0, 10, false},  {u"Hello", 0, 40, true},   // unsure
      {u"ABC", 0, 10, true},     {u"中文", 0, 10, false},   // short narrow / wide
      {u"中文", 0, 31, true},                                 // wide and unsure
      {u"A.B.C.D", 0, 10, true},                              // punctuation
      {u"X", 0, 10, true},       {u"王", 4096, 10, true},    {u"王明", 4096, 10, false},
      {u"A", 4, 10, false},
  };
  for (const auto& c : kCases) {
    std::vector<CharResult> store;
    FieldWorkRecord r = Record(store, c.text, 0, 0, c.type, c.score);
    std::memset(r.neighbours, kNoNeighbour, sizeof r.neighbours);
    Prune(&r, 1);
    EXPECT_EQ(r.dropped, c.dropped ? 1 : 0) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(FieldRecords, FieldArraySize) {
  const int kCases[][2] = {{1, 6}, {3, 18}, {5, 30}, {6, 18}, {40, 120}, {84, 252}, {85, 254},
                           {100, 254}};
  for (const auto& c : kCases) EXPECT_EQ(FieldArraySize(c[0]), c[1]) << c[0];
}

TEST(FieldOutput, WrittenTexts) {
  const struct {
    std::u16string text;
    int type;
    std::u16string written;  // empty: not written
    int meanWidth = 6;       // gaps of 10 (one space) are narrow below 6, wide from 5 down
  } kCases[] = {
      {u"JOHN.SMITH@MAIL.COM", 2, u"john.smlth@mall.com"},
      {u".JOHN@ACME.COM", 2, u"john@acme.com"},
      {u"A@B.", 2, u""},               // fewer than five characters
      {u"--555(0)1234", 16, u"555(0)1234"},
      {u"+86 O571 l234", 4, u"+8605711234"},    // narrow gaps lose their spaces
      {u"+86 O571 l234", 4, u"+86 0571 1234", 5},  // wide ones keep them
      {u"A B", 0, u"A B"},
      {u"*1*2*3", 4, u"123"},
      {u"12", 8, u""},
      {u"AB", 0, u""},
      {u"ABC", 0, u"ABC"},
      {u"T E L", 0x8004, u"T E L"},
  };
  for (const auto& c : kCases) {
    std::vector<CharResult> store;
    FieldWorkRecord r = Record(store, c.text, 0, 0, c.type);
    r.meanWidth = static_cast<uint16_t>(c.meanWidth);
    EngineFieldRecord out[2]{};
    const int n = WriteFields(&r, 1, out, store.data());
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    if (c.written.empty()) {
      EXPECT_EQ(n, 0);
      continue;
    }
    ASSERT_EQ(n, 1);
    EXPECT_EQ(Text(out[0]), c.written);
    EXPECT_EQ(out[0].type, c.type);
    EXPECT_EQ(out[0].left, r.left);
    EXPECT_EQ(out[0].right, r.right);
  }
}

TEST(FieldOutput, LimitsOfOneRecord) {
  std::vector<CharResult> store;
  // 79 characters with a space before every tenth: cut before word 79.
  std::u16string text;
  for (int i = 0; i < 79; ++i) text += (i % 10 == 9 ? u" A" : u"A");
  FieldWorkRecord r[4] = {Record(store, text, 0, 0, 0),
                          Record(store, std::u16string(80, u'B'), 0, 40, 0),
                          Record(store, u"CCC", 0, 80, 0x8400),
                          Record(store, u"DDD", 0, 120, 0)};
  r[3].dropped = 1;
  r[2].types[1] = 256;
  EngineFieldRecord out[4];
  std::memset(out, 0x55, sizeof out);
  ASSERT_EQ(WriteFields(r, 4, out, store.data()), 2);
  EXPECT_EQ(Text(out[0]).size(), 79u);
  EXPECT_EQ(out[0].text[79], 0);
  EXPECT_EQ(Text(out[0]).substr(0, 12), u"AAAAAAAAA AA");
  EXPECT_EQ(Text(out[1]), u"CCC");
  EXPECT_EQ(out[1].type, 1024);  // a title label is written as a title
  EXPECT_EQ(out[1].moreTypes[0], 256);
  EXPECT_EQ(out[1].notWritten80, 0x5555);
}

namespace {

// A context with a white page and the scripted libraries behind it.
class Card : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VQOCRInit(1, 0, 0, ctx(), sizeof buffer_), VQ_OK);
    for (auto& r : rows_) r = row_;
    ASSERT_EQ(VQ_SetImage(rows_, 400, 200, 0, ctx()), VQ_OK);
  }
  void TearDown() override { VQOCRTerm(ctx()); }
  OcrEngineContext* ctx() { return reinterpret_cast<OcrEngineContext*>(buffer_); }
  scripted::Script& script() { return scope_.script(); }
  int32_t Recog(int32_t language = 256) {
    fields_.assign(kNameCardMaxFields, EngineFieldRecord{});
    count_ = -1;
    return VQ_RecogNameCard(language, 0xFFFF, reinterpret_cast<int16_t*>(fields_.data()), &count_,
                            ctx());
  }
  void Add(int regionLeft, const std::vector<scripted::Event>& events) {
    auto& e = script().events[regionLeft];
    e.insert(e.end(), events.begin(), events.end());
  }

  scripted::Scope scope_;
  alignas(16) uint8_t buffer_[1000];
  uint8_t row_[50] = {};
  uint8_t* rows_[200];
  std::vector<EngineFieldRecord> fields_;
  int32_t count_ = 0;
};

struct Expected {
  std::u16string text;
  int type;
  uint16_t left, top, right, bottom;
};

void ExpectFields(const std::vector<EngineFieldRecord>& fields, int count,
                  const std::vector<Expected>& expected) {
  ASSERT_EQ(count, static_cast<int>(expected.size()));
  for (int i = 0; i < count; ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(fields[i]), e.text);
    EXPECT_EQ(fields[i].type, e.type);
    EXPECT_EQ(fields[i].left, e.left);
    EXPECT_EQ(fields[i].top, e.top);
    EXPECT_EQ(fields[i].right, e.right);
    EXPECT_EQ(fields[i].bottom, e.bottom);
  }
}

const std::vector<Expected> kThreeLines = {
    {u"TEL:", 0x8004, 20, 10, 60, 30},
    {u"12345678", 4, 60, 10, 140, 30},
    {u"E-MAIL:", 0x8002, 20, 60, 90, 80},
    {u"john@acme.com", 2, 90, 60, 220, 80},
    {u"Hello", 0, 20, 110, 70, 130},
};

}  // namespace

TEST_F(Card, ThreeLinesInThreeRegions) {
  script().layout = {{0, 0, 300, 40, 0}, {1, 50, 300, 90, 0}, {2, 100, 300, 140, 0}};
  Add(0, scripted::Line(u"TEL:12345678", 20, 10));
  Add(1, scripted::Line(u"E-MAIL:john@acme.com", 20, 60));
  Add(2, scripted::Line(u"Hello", 20, 110));
  ASSERT_EQ(Recog(), VQ_OK);
  ExpectFields(fields_, count_, kThreeLines);
  for (const std::string& call : script().calls) EXPECT_EQ(call.find("512"), std::string::npos);
}

TEST_F(Card, ASingleRegionStillYieldsItsFields) {
  script().layout = {{0, 0, 300, 140, 0}};
  Add(0, scripted::Line(u"TEL:12345678", 20, 10));
  Add(0, scripted::Line(u"E-MAIL:john@acme.com", 20, 60));
  Add(0, scripted::Line(u"Hello", 20, 110));
  Add(0, scripted::Line(u"World", 20, 160));  // beyond the five records the card may hold
  ASSERT_EQ(Recog(), VQ_OK);
  ExpectFields(fields_, count_, kThreeLines);
}

TEST_F(Card, EmptyCardAndFailures) {
  ASSERT_EQ(Recog(), VQ_OK);
  EXPECT_EQ(count_, 0);
  script().layoutResult = 7;
  EXPECT_EQ(Recog(), 7);
  EXPECT_EQ(count_, 0);
  script().layoutResult = 0;
  script().layout = {{0, 0, 300, 40, 0}};
  script().regionResults[0] = 9;
  EXPECT_EQ(Recog(), 9);
  EXPECT_EQ(count_, 0);
}

TEST_F(Card, ShortOrStrayFieldsAreReadAgainWithANarrowSet) {
  script().layout = {{0, 0, 300, 40, 0}, {1, 50, 300, 90, 0}};
  Add(0, scripted::Line(u"13912", 20, 10));  // five digits: always read again
  Add(1, scripted::Line(u"EMAIL:JOHN\u00A9ACME.COM", 20, 60));
  // The second readings, keyed by the fields' left edges.
  Add(20, scripted::Line(u"1391234567", 20, 10));
  Add(80, scripted::Line(u"JOHN@ACME.COM", 80, 60));
  Add(80, {scripted::Break()});  // a closing line break stays out of the field
  ASSERT_EQ(Recog(), VQ_OK);
  ASSERT_EQ(count_, 3);
  EXPECT_EQ(Text(fields_[0]), u"1391234567");
  EXPECT_EQ(fields_[0].type, 8);
  EXPECT_EQ(Text(fields_[2]), u"john@acme.com");
  EXPECT_EQ(fields_[2].type, 2);
  EXPECT_EQ(fields_[2].left, 80);
  std::vector<std::string> narrow;
  for (const std::string& call : script().calls)
    if (call.rfind("eu region", 0) == 0 && call.find(" 256") == std::string::npos)
      narrow.push_back(call);
  ASSERT_EQ(narrow.size(), 2u);
  EXPECT_NE(narrow[0].find("512"), std::string::npos);
  EXPECT_NE(narrow[1].find("1024"), std::string::npos);
}

TEST_F(Card, LinesFillTheFieldArrayAsFarAsTheyFit) {
  // Six regions: room for 18 records, of which 17 are filled; each line gives four.
  for (int i = 0; i < 6; ++i) {
    script().layout.push_back({i, 30 * i, 300, 30 * i + 25, 0});
    Add(i, scripted::Line(u"TEL:12345678 FAX:87654321", 20, 30 * i));
  }
  ASSERT_EQ(Recog(), VQ_OK);
  ASSERT_EQ(count_, 17);
  EXPECT_EQ(Text(fields_[16]), u" FAX:");  // the first record of the fifth line, its space kept
  EXPECT_EQ(fields_[16].top, 120);
}

TEST_F(Card, AFittingTelephoneFieldIsNotReadAgainAndStartsAfterItsColon) {
  std::vector<CharResult> chars(1000);
  const auto line = Chars(u"TEL:1234567");
  std::copy(line.begin(), line.end(), chars.begin());
  FieldWorkRecord r{};
  RecordStatistics(r, chars.data(), 0, 11);
  r.types[0] = 4;
  int32_t count = 11;
  ASSERT_EQ(ReReadFields(&r, 1, chars.data(), ctx(), &count), VQ_OK);
  EXPECT_EQ(count, 11);
  EXPECT_EQ(r.start, 4);
  EXPECT_TRUE(script().calls.empty());
  // A card of more than 800 characters is not read again at all.
  r.start = 0;
  r.types[0] = 8;
  count = 801;
  ASSERT_EQ(ReReadFields(&r, 1, chars.data(), ctx(), &count), VQ_OK);
  EXPECT_EQ(r.start, 0);
  EXPECT_TRUE(script().calls.empty());
}

TEST_F(Card, AFailingSecondReadingIsReturnedWithTheFieldsWritten) {
  script().layout = {{0, 0, 300, 40, 0}};
  Add(0, scripted::Line(u"13912", 20, 10));
  script().regionResults[20] = 6;
  EXPECT_EQ(Recog(), 6);
  ASSERT_EQ(count_, 1);
  EXPECT_EQ(Text(fields_[0]), u"13912");
}
