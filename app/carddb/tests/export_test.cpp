/*
 * Checks how CCardDatabase counts and exports cards chosen by a list of ids or by a folder
 * condition. The Export fixture fills one CCardExportParams block with a frame, a progress counter
 * and the Sink callback. The database hands cards to Sink, which records their ids in g_seen and
 * answers 1 for a card written or 0 for one left out. The tests compare the returned count with
 * g_seen and with the range and position left in Progress.
 */
#include "card_db_fixture.h"

namespace {

struct Progress : ICardProgress {
  int32_t lower = 0, upper = 10, position = 0;
  void GetRange(int32_t& l, int32_t& u) const override {
    l = lower;
    u = upper;
  }
  void SetRange(int32_t l, int32_t u) override {
    lower = l;
    upper = u;
  }
  void Advance(int32_t steps) override { position += steps; }
};

using Frame = TestFrame;

// Sink receives just a card and the block, so the ids it saw are kept here. The list outlives a
// test, hence the clearing in the fixture's constructor.
std::vector<int32_t> g_seen;

// Writes every card that has a mobile; a SIM export uses one free slot per card written.
int Sink(const CCardRecord& card, CCardExportParams& block) {
  g_seen.push_back(card.CardID);
  bool hasNumber = !card.Entries[kCatMobile].empty() || !card.Entries[kCatTelephone].empty();
  // Without a SIM exporter even a card with no number counts as written. With one, a mobile or
  // telephone entry and a free slot are both needed, and a skipped card uses no slot.
  if (block.simExporter) {
    if (!hasNumber || block.simExporter->freeSlots.empty()) return 0;
    block.simExporter->freeSlots.pop_back();
  }
  return 1;
}

class Export : public CardDbTest {
 protected:
  Export() {
    frame.folder = folder.Path().wstring();
    block.mainFrame = &frame;
    block.progress = &progress;
    block.sink = &Sink;
    g_seen.clear();
  }
  Frame frame;
  Progress progress;
  CCardExportParams block;
};

TEST_F(Export, SelectionByIdsExportsLiveCardsInIdOrder) {
  StoreRaw(3, {{1, 0}}, {{kCatName, L"c"}});
  StoreRaw(1, {{2, 0}}, {{kCatName, L"a"}});
  StoreRaw(2, {{1, 1}}, {{kCatName, L"recycled"}});
  block.cardIds = {3, 2, 1};
  CCardDatabase db;
  EXPECT_EQ(db.ExportCards(block), 2);
  EXPECT_EQ(g_seen, (std::vector<int32_t>{1, 3}));
  // 13 is the initial upper bound of 10 plus the three ids asked for; recycled card 2 adds no
  // step, so the position ends at 2.
  EXPECT_EQ(progress.upper, 13);
  EXPECT_EQ(progress.position, 2);

  g_seen.clear();
  block.cardIds = {2};
  EXPECT_EQ(db.ExportCards(block), 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(Export, SelectionsMustBeOneAndWellFormed) {
  StoreRaw(1, {{2, 0}}, {{kCatMobile, L"138"}});
  StoreRaw(2, {{3, 0}}, {{kCatMobile, L"139"}});
  StoreRaw(3, {{4, 0}}, {{kCatMobile, L"137"}});
  CCardDatabase db;
  EXPECT_EQ(db.ExportCards(block), 0);
  EXPECT_EQ(db.CountExportCards(block), 0);
  block.cardIds = {1};
  block.folderCondition = L"OptionID = 2";
  EXPECT_EQ(db.ExportCards(block), 0);
  EXPECT_EQ(db.CountExportCards(block), -1);
  block.cardIds.clear();
  // The accepted form is OptionID = number, spaces included, joined by or. A dangling or, extra
  // SQL and a number beyond 32 bits are refused, and the row count below shows that nothing was
  // deleted.
  for (const wchar_t* bad : {L"OptionID = 2 or 1=1", L"OptionID=2", L"OptionID = 2 or ",
                             L"OptionID = 2; DELETE FROM main", L"OptionID = 99999999999"}) {
    block.folderCondition = bad;
    EXPECT_EQ(db.ExportCards(block), 0) << bad;
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM main"), 3);
  block.folderCondition = L"OptionID = 2 or OptionID = 4";
  EXPECT_EQ(db.ExportCards(block), 2);
  EXPECT_EQ(g_seen, (std::vector<int32_t>{1, 3}));
  block.mobileOnly = 1;
  EXPECT_EQ(db.CountExportCards(block), 2);
  Frame nowhere;
  block.mainFrame = &nowhere;
  EXPECT_EQ(db.CountExportCards(block), -1);
  EXPECT_EQ(db.ExportCards(block), 0);
}

TEST_F(Export, NumberFiltersCountFirstEntriesAndAllCardsReachTheSink) {
  Sql("BEGIN");
  StoreRaw(1, {{1, 0}}, {{kCatMobile, L"138"}});
  StoreRaw(2, {{1, 0}}, {{kCatMobile, L"139"}, {kCatTelephone, L"010"}});
  StoreRaw(3, {{1, 0}}, {{kCatName, L"no number"}});
  // A first mobile that was deleted before storing leaves only ContentID 1.
  StoreRaw(4, {{1, 0}}, {});
  Sql("INSERT INTO Detail VALUES (4, 4, 1, '136', -1, 0, 0, 0, 0, 0)");
  Sql("COMMIT");
  CCardDatabase db;
  block.folderCondition = L"OptionID = 1";
  block.mobileOnly = 1;
  block.phoneOnly = 1;
  // The first mobiles of cards 1 and 2 plus the first telephone of card 2 make 3, so card 2 counts
  // twice; card 4 has no first entry and adds nothing.
  EXPECT_EQ(db.CountExportCards(block), 3);
  block.phoneOnly = 0;
  EXPECT_EQ(db.CountExportCards(block), 2);
  EXPECT_EQ(db.ExportCards(block), 4);
  EXPECT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(progress.upper, 2);

  // A SIM export stops once the SIM's last free slot is used.
  CSimCardExporter sim;
  sim.freeSlots = {7};
  block.simExporter = &sim;
  block.mobileOnly = 0;
  // Card 1 has no telephone and is still written: the flag narrows the count, not the export.
  block.phoneOnly = 1;
  g_seen.clear();
  EXPECT_EQ(db.ExportCards(block), 1);
  EXPECT_EQ(g_seen, (std::vector<int32_t>{1}));
}

TEST_F(Export, ManyIdsInGroupsOfFifty) {
  Sql("BEGIN");
  for (int i = 1; i <= 120; ++i) StoreRaw(i, {{1, 0}}, {{kCatMobile, L"1"}});
  Sql("COMMIT");
  for (int i = 120; i >= 1; --i) block.cardIds.push_back(static_cast<uint32_t>(i));
  CCardDatabase db;
  EXPECT_EQ(db.ExportCards(block), 120);
  ASSERT_EQ(g_seen.size(), 120u);
  // Each group of 50 ids comes in CardID order: 71..120, 21..70, 1..20.
  EXPECT_EQ(g_seen[0], 71);
  EXPECT_EQ(g_seen[50], 21);
  EXPECT_EQ(g_seen[100], 1);
  block.mobileOnly = 1;
  EXPECT_EQ(db.CountExportCards(block), 120);
}

}  // namespace
