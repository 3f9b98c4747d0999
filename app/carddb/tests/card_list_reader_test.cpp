// The card list read on several threads gives what the one-thread reader gives, in every place a
// batch of cards can start or end, and when the rows break off.
#include "card_db_fixture.h"
#include "card_query_reader.h"
#include "carddb/global_card_db.h"

namespace {

using Db = CGlobalCardDb;

constexpr int kCards = 1300;  // batches of 512: cards 512 and 513, 1024 and 1025 meet

class CardListReader : public CardDbTest {
 protected:
  void SetUp() override {
    Sql("BEGIN");
    for (int id = 1; id <= kCards; ++id) {
      std::vector<std::pair<int, std::wstring>> fields;
      if (id % 97 == 0) {
        // no Detail rows at all
      } else if (id % 89 == 0 || id == 1024 || id == 1025) {
        fields = {{kCatName, L"  "}};  // nothing visible: not listed
      } else {
        fields.push_back({kCatName, L"名字" + std::to_wstring(id)});
        for (int extra = 0; extra < id % 4; ++extra)
          fields.push_back({kCatTelephone, L"010-" + std::to_wstring(id * 10 + extra)});
        if (id % 7 == 0) fields.push_back({30, L"outside the categories"});
      }
      StoreRaw(id, {{1, 0}}, fields);
      if (id % 5 == 0)
        Sql("UPDATE main SET firsttime = '2024-03-0" + std::to_string(id % 9 + 1) +
                " 08:00:00', FirstImage = ? WHERE cardID = ?",
            {L"f" + std::to_wstring(id) + L".jpg", int64_t{id}});
      if (id % 11 == 0) Sql("UPDATE Detail SET \"left\" = NULL WHERE cardID = ?", {int64_t{id}});
    }
    Sql("COMMIT");
  }

  // The one-thread reader's result, for comparison.
  static std::pair<int, std::vector<CCardRecord>> ReadSerially(const std::string& sql,
                                                                const plat::db::Params& params) {
    std::vector<CCardRecord> cards;
    int result = Db::ReadCardList(Db::GlobalConnection(), sql, params, [&cards](CCardRecord& card) {
      cards.push_back(card);
      return true;
    });
    return {result, std::move(cards)};
  }

  static void ExpectSameCards(const std::vector<CCardRecord>& got,
                              const std::vector<CCardRecord>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("card " + std::to_string(want[i].CardID));
      EXPECT_EQ(got[i].CardID, want[i].CardID);
      EXPECT_EQ(got[i].FirstImage, want[i].FirstImage);
      EXPECT_EQ(got[i].firsttime, want[i].firsttime);
      EXPECT_EQ(got[i].ImageIndex, want[i].ImageIndex);
      EXPECT_TRUE(got[i] == want[i]);
    }
  }
};

constexpr const char* kListSql =
    "SELECT * FROM NewCardQuery WHERE OptionID = ? AND IsDeleted = 0 ORDER BY CardID, ContentID";

TEST_F(CardListReader, GivesWhatTheOneThreadReaderGives) {
  auto [serialResult, serial] = ReadSerially(kListSql, {int64_t{1}});
  ASSERT_EQ(serialResult, 1);
  // Cards without rows or without visible text are left out, the rest all come.
  ASSERT_EQ(serial.size(), size_t{kCards - 13 - 14 - 2});
  for (size_t builders : {size_t{0}, size_t{1}, size_t{3}}) {
    SCOPED_TRACE("builders " + std::to_string(builders));
    std::vector<CCardRecord> cards;
    cards.push_back(MakeCard({{kCatName, L"already there"}}));
    EXPECT_EQ(carddb::ReadCardListInParallel(Db::GlobalConnection(), kListSql, {int64_t{1}}, cards,
                                             builders),
              1);
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(cards.front().Entries[kCatName][0].Contents, L"already there");
    ExpectSameCards(std::vector<CCardRecord>(cards.begin() + 1, cards.end()), serial);
  }
  // The public list reader takes the same way for a list of unknown length.
  std::vector<CCardRecord> listed;
  EXPECT_EQ(Db::LoadCardList(kListSql, {int64_t{1}}, listed), 1);
  ExpectSameCards(listed, serial);
}

TEST_F(CardListReader, RowsBreakingOffDropTheCardBeingRead) {
  // The statement fails (integer overflow) from the row where CardID * 100 + ClassID reaches
  // the bound: at a card's first row, the card before it is the one being read.
  const std::string sql =
      "SELECT *, CASE WHEN CardID * 100 + ifnull(ClassID, 0) >= ? "
      "THEN abs(CardID - CardID - 9223372036854775807 - 1) END AS Boom "
      "FROM CardQuery WHERE IsDeleted = 0 ORDER BY CardID, ContentID";
  const struct {
    int64_t bound;
    int64_t lastCard;  // the last card kept
  } cases[] = {
      {300 * 100, 298},        // first row of 300: 299 is dropped
      {301 * 100 + 5, 300},    // second row of 301: 301 is dropped
      {513 * 100, 511},        // first row of a batch's first card: the last one before is cut
      {514 * 100, 512},        // first row of a batch's second card: its first card is cut
      {1026 * 100 + 5, 1023},  // second row of 1026, after the blank 1024 and 1025
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("bound " + std::to_string(c.bound));
    auto [serialResult, serial] = ReadSerially(sql, {c.bound});
    EXPECT_EQ(serialResult, 0);
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(serial.back().CardID, c.lastCard);
    for (size_t builders : {size_t{0}, size_t{2}}) {
      std::vector<CCardRecord> cards;
      EXPECT_EQ(carddb::ReadCardListInParallel(Db::GlobalConnection(), sql, {c.bound}, cards,
                                               builders),
                0);
      ExpectSameCards(cards, serial);
    }
  }
}

TEST_F(CardListReader, StatementsThatGiveNoCards) {
  const struct {
    const char* sql;
    int result;
  } cases[] = {
      {"SELECT * FROM NoSuchView", -1},
      {"SELECT * FROM CardQuery WHERE CardID = 99999", 0},
      {"SELECT * FROM Custom", 0},  // rows without the card columns
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<CCardRecord> cards;
    EXPECT_EQ(carddb::ReadCardListInParallel(Db::GlobalConnection(), c.sql, {}, cards, 2),
              c.result);
    EXPECT_TRUE(cards.empty());
  }
}

}  // namespace
