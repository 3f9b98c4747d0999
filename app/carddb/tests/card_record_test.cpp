/*
 * Checks the in-memory card: its entry lists, comparison, copying, adding and editing of entries,
 * text clean-up, and filling from a recognition text file. Entry and SampleCard build the inputs,
 * and most tests run a table of cases on a fresh card, so that one case cannot affect the next.
 * Only the recognition test touches the disk, in a temporary folder, and no database is opened.
 */
#include "carddb/card_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "temp_program_folder.h"

namespace {

CFieldEntry Entry(std::wstring text, int contentId = -1, int isFirst = 1) {
  CFieldEntry e;
  e.Contents = std::move(text);
  e.ContentID = contentId;
  e.isFirst = isFirst;
  return e;
}

// Fields that the equality cases change start with telling values: SpareB is 2 so that setting it
// to 0 is a change, and two folders are needed for their order to be swapped.
CCardRecord SampleCard() {
  CCardRecord c;
  c.CardID = 7;
  c.SpareB = 2;
  c.ImageIndex = 3;
  c.FolderIds = {1, 6};
  c.SourceWhere = L"Camera";
  c.FirstImage = L"7_A.jpg";
  c.firsttime = L"2024-01-02 03:04:05";
  c.Entries[kCatName].push_back(Entry(L"张三", 0));
  c.Entries[kCatMobile].push_back(Entry(L"13800000000", 0));
  return c;
}

TEST(CardRecord, EqualityIgnoresOnlySpareAPrimaryAndContentId) {
  struct Case {
    const char* change;
    std::function<void(CCardRecord&)> apply;
    int equal;
  };
  // Each case changes one thing in an otherwise equal card. The cases index entry 0 of categories
  // 0 and 4 directly, so SampleCard must keep an entry in both. The last case adds a blank entry,
  // which still counts as a difference.
  const Case cases[] = {
      {"SpareA", [](CCardRecord& c) { c.SpareA = 9; }, 1},
      {"IsPrimary", [](CCardRecord& c) { c.Entries[0][0].IsPrimary = 1; }, 1},
      {"ContentID", [](CCardRecord& c) { c.Entries[0][0].ContentID = 5; }, 1},
      {"folder order", [](CCardRecord& c) { c.FolderIds = {6, 1}; }, 0},
      {"SpareB", [](CCardRecord& c) { c.SpareB = 0; }, 0},
      {"image name case", [](CCardRecord& c) { c.FirstImage = L"7_a.jpg"; }, 0},
      {"lasttime", [](CCardRecord& c) { c.lasttime = L"x"; }, 0},
      {"entry box", [](CCardRecord& c) { c.Entries[4][0].bottom = 1; }, 0},
      {"IsDeleted", [](CCardRecord& c) { c.Entries[4][0].IsDeleted = -1; }, 0},
      {"isFirst", [](CCardRecord& c) { c.Entries[4][0].isFirst = 0; }, 0},
      {"entry count", [](CCardRecord& c) { c.Entries[29].push_back(Entry(L"")); }, 0},
  };
  for (const auto& tc : cases) {
    CCardRecord a = SampleCard(), b = SampleCard();
    tc.apply(b);
    EXPECT_EQ(a == b, tc.equal) << tc.change;
  }
  CCardRecord a = SampleCard();
  EXPECT_EQ(a == a, 1);
}

std::vector<std::wstring> Texts(const CFieldEntryList& list) {
  std::vector<std::wstring> texts;
  for (const CFieldEntry& e : list) texts.push_back(e.Contents);
  return texts;
}

TEST(FieldEntryList, KeepsEntriesInOrderThroughGrowthErasingCopyingAndMoving) {
  using Texts_ = std::vector<std::wstring>;
  CFieldEntryList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  // Texts long enough to live outside the string, so that a bad move shows as a bad read.
  for (int i = 0; i < 9; ++i) list.push_back(Entry(L"entry number " + std::to_wstring(i), i));
  ASSERT_EQ(list.size(), 9u);
  EXPECT_GE(list.capacity(), 9u);
  EXPECT_EQ(list[8].ContentID, 8);
  EXPECT_EQ(list.back().Contents, L"entry number 8");

  // An entry of the list itself, added while the list has no room left, arrives whole.
  while (list.size() < list.capacity()) list.push_back(Entry(L"filler"));
  const size_t full = list.size();
  // The argument refers to storage that growing the list replaces, so push_back has to copy the
  // entry before it gives the old storage up.
  list.push_back(list[0]);
  ASSERT_EQ(list.size(), full + 1);
  EXPECT_EQ(list.back().Contents, L"entry number 0");
  EXPECT_EQ(list[0].Contents, L"entry number 0");

  CFieldEntryList some = {Entry(L"a"), Entry(L"b"), Entry(L"c"), Entry(L"d"), Entry(L"e")};
  // Erasing returns the position after the removed entry: a, b, c, d, e becomes a, c, d, e with
  // the result on c. The range erase below then removes d and e, leaving nothing after the gap, so
  // it returns end().
  auto at = some.erase(some.begin() + 1);
  EXPECT_EQ(at->Contents, L"c");
  at = some.erase(some.begin() + 2, some.end());
  EXPECT_EQ(at, some.end());
  EXPECT_EQ(Texts(some), (Texts_{L"a", L"c"}));
  some.pop_back();
  EXPECT_EQ(Texts(some), (Texts_{L"a"}));

  CFieldEntryList copy = some;
  copy[0].Contents = L"changed";
  EXPECT_EQ(Texts(some), (Texts_{L"a"}));
  CFieldEntryList moved = std::move(copy);
  // The source of a move must be left empty, not merely valid.
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(Texts(moved), (Texts_{L"changed"}));
  moved = some;
  EXPECT_EQ(Texts(moved), (Texts_{L"a"}));
  moved = {Entry(L"x"), Entry(L"y")};
  EXPECT_EQ(Texts(moved), (Texts_{L"x", L"y"}));
  // Assigning a list to itself must not clear the entries before they are copied.
  moved = moved;
  EXPECT_EQ(Texts(moved), (Texts_{L"x", L"y"}));
  moved.clear();
  EXPECT_TRUE(moved.empty());
  moved.emplace_back(Entry(L"again"));
  EXPECT_EQ(Texts(moved), (Texts_{L"again"}));
}

// Holds a reference to a name while the mobile list grows by 20 entries. It stays good because
// each category's list has its own storage; a shared one would move the name.
TEST(FieldEntryList, AddingToOneCategoryLeavesTheOthersInPlace) {
  CCardRecord c = SampleCard();
  const CFieldEntry& name = c.Entries[kCatName][0];
  for (int i = 0; i < 20; ++i) c.Entries[kCatMobile].push_back(Entry(L"1390000000" + std::to_wstring(i)));
  EXPECT_EQ(&name, &c.Entries[kCatName][0]);
  EXPECT_EQ(name.Contents, L"张三");
}

// SpareA is not carried by copies: the copy constructor starts it at 0, assignment keeps the
// target's own value (11 here, not 4), and Reset sets it to 0.
TEST(CardRecord, CopiesAreDeepAndLeaveSpareA) {
  CCardRecord a = SampleCard();
  a.SpareA = 4;
  CCardRecord b(a);
  EXPECT_EQ(b.SpareA, 0);
  EXPECT_EQ(a == b, 1);
  b.Entries[kCatName][0].Contents = L"李四";
  b.FolderIds.push_back(9);
  EXPECT_EQ(a.Entries[kCatName][0].Contents, L"张三");
  EXPECT_EQ(a.FolderIds.size(), 2u);

  CCardRecord c;
  c.SpareA = 11;
  // This entry has no counterpart in the source, so it shows that assignment replaces the lists
  // and does not merge them.
  c.Entries[3].push_back(Entry(L"old"));
  c = a;
  EXPECT_EQ(c.SpareA, 11);
  EXPECT_TRUE(c.Entries[3].empty());
  EXPECT_EQ(c == a, 1);
  c = c;
  EXPECT_EQ(c == a, 1);

  c.Reset();
  EXPECT_EQ(c.CardID, 0);
  EXPECT_EQ(c.SpareA, 0);
  EXPECT_TRUE(c.FolderIds.empty());
  EXPECT_TRUE(c.FirstImage.empty());
  EXPECT_EQ(c.IsEmpty(), 1);
}

// With byTextOnly 0 an entry is skipped only if text, ContentID and isFirst all match, letter case
// included; with 1 the text alone decides. Categories outside 0 to 29 are ignored.
TEST(CardRecord, AddEntrySkipsOnlyTrueDuplicatesAndForeignCategories) {
  struct Case {
    const char* what;
    int category;
    CFieldEntry entry;
    int byTextOnly;
    size_t sizeAfter;
  };
  const Case cases[] = {
      {"same text, stored id differs", 0, Entry(L"Ann", -1), 0, 2},
      {"same text, id and side", 0, Entry(L"Ann", 0), 0, 1},
      {"other letter case", 0, Entry(L"ann", 0), 0, 2},
      {"other side", 0, Entry(L"Ann", 0, 0), 0, 2},
      {"text only ignores id", 0, Entry(L"Ann", 3), 1, 1},
      {"category 30", 30, Entry(L"x"), 0, 1},
      {"category -1", -1, Entry(L"x"), 0, 1},
  };
  for (const auto& tc : cases) {
    CCardRecord c;
    c.AddEntry(0, Entry(L"Ann", 0), 0);
    c.AddEntry(tc.category, tc.entry, tc.byTextOnly);
    // Only category 0 is counted, so for categories 30 and -1 a size of 1 means that the entry did
    // not end up there.
    EXPECT_EQ(c.Entries[0].size(), tc.sizeAfter) << tc.what;
  }
}

TEST(CardRecord, IsEmptyCountsOnlyPlainSpacesAsBlank) {
  struct Case {
    std::vector<std::wstring> texts;
    int empty;
  };
  const Case cases[] = {
      {{}, 1},
      {{L"", L"   "}, 1},
      {{L"\u3000"}, 0},
      {{L" \t"}, 0},
      {{L"  a "}, 0},
  };
  for (const auto& tc : cases) {
    CCardRecord c;
    // The step of 7 spreads the texts over categories: the first goes to 0, the second to 7.
    // IsEmpty therefore has to look beyond the first list.
    for (size_t i = 0; i < tc.texts.size(); ++i) c.Entries[i * 7 % 30].push_back(Entry(tc.texts[i]));
    EXPECT_EQ(c.IsEmpty(), tc.empty) << tc.texts.size();
  }
}

TEST(CardRecord, AddEntriesFromTextSplitsAtSeparators) {
  CCardRecord c;
  c.Entries[kCatRemark].push_back(Entry(L"a"));
  // The text is cut at semicolons and line breaks and empty pieces are dropped, leaving a, b and
  // c. Each piece takes the other fields, such as ContentID 4 and isFirst 0, from the entry passed
  // in.
  c.AddEntriesFromText(kCatRemark, Entry(L"a;;b\r\nc;", 4, 0));
  ASSERT_EQ(c.Entries[kCatRemark].size(), 4u);  // no duplicate test
  EXPECT_EQ(c.Entries[kCatRemark][1].Contents, L"a");
  EXPECT_EQ(c.Entries[kCatRemark][2].Contents, L"b");
  EXPECT_EQ(c.Entries[kCatRemark][3].Contents, L"c");
  EXPECT_EQ(c.Entries[kCatRemark][3].ContentID, 4);
  EXPECT_EQ(c.Entries[kCatRemark][3].isFirst, 0);
}

TEST(CardRecord, SetEntryKeepsStoredIdentityAndIgnoresBadIndex) {
  CCardRecord c;
  CFieldEntry stored = Entry(L"old", 2);
  stored.IsPrimary = 1;
  c.Entries[kCatTitle].push_back(stored);
  CFieldEntry edit = Entry(L"new", 8, 0);
  edit.left = 5;
  edit.IsPrimary = 0;
  // The list holds one entry, so index 1 is just past its end and the call must change nothing.
  c.SetEntry(kCatTitle, 1, edit);
  EXPECT_EQ(c.Entries[kCatTitle][0].Contents, L"old");
  c.SetEntry(kCatTitle, 0, edit);
  const CFieldEntry& e = c.Entries[kCatTitle][0];
  EXPECT_EQ(e.Contents, L"new");
  EXPECT_EQ(e.left, 5);
  EXPECT_EQ(e.isFirst, 0);
  // ContentID stays 2 and IsPrimary stays 1, although the edit carried 8 and 0; the text, box and
  // side come from the edit.
  EXPECT_EQ(e.ContentID, 2);
  EXPECT_EQ(e.IsPrimary, 1);
}

TEST(CardRecord, AppendEntriesTakesSecondImage) {
  CCardRecord front = SampleCard(), back;
  back.SecondImage = L"b.jpg";
  back.Entries[kCatName].push_back(Entry(L"张三", 0));
  front.AppendEntries(back);
  // Both cards hold the same name with the same ContentID, yet both entries remain: appending
  // makes no duplicate test, unlike AddEntry.
  EXPECT_EQ(front.Entries[kCatName].size(), 2u);
  EXPECT_EQ(front.SecondImage, L"b.jpg");
}

// The text is changed in place. Two-byte GBK characters are judged by their first byte, while
// ASCII letters and spaces stay. Radicals need a rule of their own, since their first byte lies in
// the same range as that of ordinary hanzi.
TEST(CardRecord, StripNonHanziRemovesSymbolsRadicalsAndExtensions) {
  struct Case {
    std::wstring in, out;
  };
  const Case cases[] = {
      {L"张三", L"张三"},
      {L"John Smith", L"John Smith"},
      {L"王，五。", L"王五"},        // full-width punctuation (first byte below 0xB0)
      {L"李丨四亻", L"李四"},        // radicals
      {L"丂张", L"张"},              // GBK extension (first byte 0x81)
      {L"é张", L"张"},               // pinyin letters are symbols too
      {L"한张", L"한张"},            // characters GBK cannot encode stay
  };
  for (const auto& tc : cases) {
    std::wstring s = tc.in;
    CCardRecord::StripNonHanzi(s);
    EXPECT_EQ(s, tc.out);
  }
}

TEST(CardRecord, RecognitionTextFillsEntriesBesideTheImage) {
  TempProgramFolder dir;
  // classes/confidences, text, two unused fields, then seven fields per character box.
  dir.WriteFile("card1.TXT",
                "header line\r\n"
                "7,50,8,50,0,10,  张三 ,x,x,20,10,40,30,u,u,u,15,12,45,28,u,u,u\r\n"
                "3,90,1,10,2,10,a b@x.com,x,x\r\n"
                "0,0,0,0,5,0,13800000000,x,x\r\n"
                "0,0,0,0,0,0,,x,x\r\n");
  CCardRecord c;
  c.SpareA = 3;
  // The text file is found by replacing the image's extension with .TXT. The last argument picks
  // the side: 1 stores the image name in FirstImage, 0 in SecondImage, in both cases without the
  // folder.
  c.LoadRecognitionText((dir / "card1.bmp").wstring(), 1);
  EXPECT_EQ(c.SpareA, 0);
  ASSERT_EQ(c.Entries[kCatName].size(), 1u);  // equal confidences: the last pair (8 -> name)
  const CFieldEntry& name = c.Entries[kCatName][0];
  EXPECT_EQ(name.Contents, L"张三");
  // The entry's box encloses all character boxes, whose first four fields are top, left, bottom
  // and right. From 20,10,40,30 and 15,12,45,28 come left min(10,12) = 10, top min(20,15) = 15,
  // right max(30,28) = 30 and bottom max(40,45) = 45.
  EXPECT_EQ(name.left, 10);
  EXPECT_EQ(name.top, 15);
  EXPECT_EQ(name.right, 30);
  EXPECT_EQ(name.bottom, 45);
  EXPECT_EQ(name.isFirst, 1);
  ASSERT_EQ(c.Entries[kCatEmail].size(), 1u);
  // Spaces inside an e-mail address are removed, not just those at its ends.
  EXPECT_EQ(c.Entries[kCatEmail][0].Contents, L"ab@x.com");
  ASSERT_EQ(c.Entries[kCatMobile].size(), 1u);  // all confidences 0: the third pair
  EXPECT_EQ(c.SourceWhere, L"摄像头");
  EXPECT_EQ(c.FirstImage, L"card1.bmp");

  CCardRecord back;
  // A file with nothing after its header yields no entries, but the image name and source are
  // still set. Without any file, as in the last case, the source stays empty.
  dir.WriteFile("card2.TXT", "only the header\n");
  back.LoadRecognitionText((dir / "card2.jpg").wstring(), 0);
  EXPECT_EQ(back.IsEmpty(), 1);
  EXPECT_EQ(back.SecondImage, L"card2.jpg");
  EXPECT_EQ(back.SourceWhere, L"摄像头");

  CCardRecord missing;
  missing.LoadRecognitionText((dir / "none.bmp").wstring(), 1);
  EXPECT_EQ(missing.SourceWhere, L"");
}

TEST(FolderItemTest, NameIsCutTo1023AndZeroTerminated) {
  for (size_t length : {size_t{0}, size_t{1023}, size_t{2000}}) {
    FolderItem item = MakeFolderItem(6, std::wstring(length, L'名'));
    EXPECT_EQ(item.OptionID, 6);
    EXPECT_EQ(std::wcslen(item.OptionName), std::min<size_t>(length, 1023));
    // OptionName must hold at least 1024 characters. A name of 1023 fits whole, one of 2000 loses
    // its tail, and the last place is zero for the empty name too.
    EXPECT_EQ(item.OptionName[1023], L'\0');
  }
}

}  // namespace
