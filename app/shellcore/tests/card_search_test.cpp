// The card search over a small card database: kinds, folders and texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "carddb/card_host.h"
#include "carddb/global_card_db.h"
#include "plat/profile.h"
#include "shell/card_search.h"
#include "temp_program_folder.h"

namespace {

// Gives each test its own database with three live cards and one in the recycle bin, whose IDs the
// members keep. The texts are chosen so that a wrong category, folder or case rule changes the set
// of cards found.
class CardSearchTest : public ::testing::Test {
 public:
  void SetUp() override {
    folder_.CopyFromBuild("kelva.mdb");
    plat::OpenAppProfile(folder_ / "profile.ini");
    SetCardDbHost(CardDbHost{folder_.Path().wstring(), &plat::AppProfile(), nullptr});
    CGlobalCardDb::dataFolder = folder_.Path().wstring();
    // A failed ASSERT in SetUp keeps the test body from running, so no case is tried against a
    // database that didn't open.
    ASSERT_EQ(CGlobalCardDb::OpenDatabase((folder_ / "kelva.mdb").wstring()), 1);
    zhang_ = Store({{kCatName, L"张伟"}, {kCatCompany, L"示例科技"}, {kCatMobile, L"13800001111"}}, {1});
    // Capitals are stored on purpose: "example" finds this card only when the stored text is
    // folded too.
    muller_ = Store({{kCatName, L"Jürgen Müller"}, {kCatEmail, L"jm@EXAMPLE.de"}}, {2});
    // This card has an English name but no kCatName entry, holds % and _ as plain text, and lies
    // in both folders, so it checks several rules at once.
    elise_ = Store({{kCatEnglishName, L"ÉLISE"}, {kCatHomePage, L"www.100%_sure.com"},
                    {kCatInstantMessaging, L"elise_qq"}},
                   {1, 2});
    // Shares "Müller" with a live card: a query that didn't leave out deleted cards would return
    // this one as well.
    binned_ = Store({{kCatName, L"Müller Bin"}}, {1});
    ASSERT_TRUE(CGlobalCardDb::MoveToRecycleBin({static_cast<uint32_t>(binned_)}, 0));
  }
  void TearDown() override {
    CGlobalCardDb::CloseDatabase();
    SetCardDbHost(CardDbHost());
  }

  // Stores one card with the given texts by category and returns the ID that the insert wrote into
  // the record.
  int Store(std::vector<std::pair<int, std::wstring>> fields, std::vector<uint32_t> folders) {
    CCardRecord card;
    card.FolderIds = std::move(folders);
    for (auto& [category, text] : fields) {
      CFieldEntry e;
      e.Contents = text;
      card.Entries[static_cast<size_t>(category)].push_back(e);
    }
    EXPECT_EQ(CGlobalCardDb::InsertCard(card), 1);
    return card.CardID;
  }

  // Runs a search and reduces it to sorted, distinct IDs, so that the comparison depends neither
  // on the order of the rows nor on a card turning up twice.
  std::vector<int> Found(int kind, int folderId, const std::wstring& text) {
    std::vector<CCardRecord> cards;
    RunCardSearch(kind, folderId, text, cards);
    std::vector<int> ids;
    for (const CCardRecord& c : cards) ids.push_back(c.CardID);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  }

  TempProgramFolder folder_;
  int zhang_ = 0, muller_ = 0, elise_ = 0, binned_ = 0;
};

TEST_F(CardSearchTest, KindsFoldersAndTextsFindTheirCards) {
  struct Case {
    const char* name;
    int kind;
    int folder;
    std::wstring text;
    // The table names cards by member; their IDs are given at insertion and read through `this` in
    // the loop below.
    std::vector<int CardSearchTest::*> found;
  };
  using T = CardSearchTest;
  // The kinds bound to a category ignore the folder: the name search in folder 3 still finds cards
  // of folders 1 and 2. Kind 9 is neither full text nor a category, so it searches folder 1, where
  // "e" leaves only elise_: zhang_ has no such letter, muller_ is in folder 2 and the binned card
  // is deleted.
  const std::vector<Case> cases = {
      {"full text, empty: every live card", kSearchFullText, 1, L"", {&T::zhang_, &T::muller_, &T::elise_}},
      {"full text ignores the folder", kSearchFullText, 1, L"example", {&T::muller_}},
      {"upper case finds lower", kSearchFullText, 0, L"EXAMPLE", {&T::muller_}},
      {"Latin-1 letters fold", kSearchFullText, 0, L"MÜLLER", {&T::muller_}},
      {"Latin-1 capitals stored", kSearchFullText, 0, L"élise", {&T::elise_}},
      {"Chinese text", kSearchFullText, 0, L"示例", {&T::zhang_}},
      {"% and _ are plain characters", kSearchFullText, 0, L"100%_", {&T::elise_}},
      {"a lone % finds no wildcard", kSearchFullText, 0, L"%", {&T::elise_}},
      {"quotes of SQL are text", kSearchFullText, 0, L"\" OR 1=1 --", {}},
      {"name kind: name and English name", kSearchName, 3, L"l", {&T::muller_, &T::elise_}},
      {"name kind skips other fields", kSearchName, 0, L"example", {}},
      {"name kind, empty text: none", kSearchName, 0, L"", {}},
      {"company", kSearchCompany, 0, L"科技", {&T::zhang_}},
      {"mobile", kSearchMobile, 2, L"1111", {&T::zhang_}},
      {"e-mail", kSearchEmail, 0, L"jm@", {&T::muller_}},
      {"messenger", kSearchMessenger, 0, L"qq", {&T::elise_}},
      {"home page", kSearchHomePage, 0, L"sure", {&T::elise_}},
      {"folder kind in folder 2", kSearchFolder, 2, L"", {&T::muller_, &T::elise_}},
      {"folder kind with text", kSearchFolder, 2, L"jürgen", {&T::muller_}},
      {"unknown kind in folder 1", 9, 1, L"e", {&T::elise_}},
      {"folder kind over all cards", kSearchFolder, 0, L"", {&T::zhang_, &T::muller_, &T::elise_}},
      {"folder kind, no folder", kSearchFolder, -1, L"", {}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, since the cases share one assertion.
    SCOPED_TRACE(c.name);
    std::vector<int> expected;
    for (auto member : c.found) expected.push_back(this->*member);
    // Found returns ascending IDs, so the expected ones need the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Found(c.kind, c.folder, c.text), expected);
  }
}

TEST(FoldTextTest, FoldsAsciiAndLatinLettersOnly) {
  // × lies among the Latin-1 capitals but is no letter and must stay; ß and ÿ are small already.
  EXPECT_EQ(FoldText(L"ABC xyz ÀÉÎÕÜ Þ × ß ÿ"), L"abc xyz àéîõü þ × ß ÿ");
  // Covers both pair rules, Ā and Ă with even codes and Ł, Ń and Ž with odd ones, then the two
  // letters whose small form lies outside the block.
  EXPECT_EQ(FoldText(L"ĀĂŁŃŽŸİ"), L"āăłńžÿi");
  // Chinese, Greek and Cyrillic lie beyond the folded range and come back unchanged.
  EXPECT_EQ(FoldText(L"张伟 ΑΒΓ АБВ"), L"张伟 ΑΒΓ АБВ");
}

TEST(FoldTextTest, TheSearchTextIsABoundValue) {
  // The apostrophe would end an SQL string literal if the text were written into the statement.
  const CardSearchQuery q = BuildCardSearch(kSearchName, 0, L"o'Brien");
  ASSERT_TRUE(q.run);
  EXPECT_EQ(q.sql.find("Brien"), std::string::npos);
  // The text is the only value: the name kind's categories are written into the statement, and its
  // folder isn't used.
  ASSERT_EQ(q.params.size(), 1u);
  EXPECT_EQ(std::get<std::wstring>(q.params[0]), L"o'brien");
  // A negative folder refuses the folder kind even with a text, and an empty text refuses a
  // category kind even with a folder.
  EXPECT_FALSE(BuildCardSearch(kSearchFolder, -1, L"x").run);
  EXPECT_FALSE(BuildCardSearch(kSearchEmail, 3, L"").run);
}

}  // namespace
