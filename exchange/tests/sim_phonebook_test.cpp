// The SIM phone book against the scripted card behind pcscd: import, free slots, append until
// the card is full, update in place, and the message for a missing card.
#include <cstdio>
#include <gtest/gtest.h>

#include "exchange/sim_phonebook.h"
#include "phone_cards.h"
#include "plat/textconv.h"
#include "sim_service.h"

using exchange::CSimPhoneBook;

namespace {

// One free record as hex text: 56 digits are the 28 bytes that Start is told each record has. A
// filled record must keep the same length.
const std::string kFree(56, 'f');



// Answers an empty string for a category without entries, because front() on an empty vector is
// undefined; the comparison then fails with readable text.
std::wstring First(const CCardRecord& card, int32_t category) {
  const CFieldEntryList& list = card.Entries[static_cast<size_t>(category)];
  return list.empty() ? std::wstring() : list.front().Contents;
}

// One scripted card serves the whole suite, and what a test writes stays on it. The import test
// must run before the append and update tests change the records, and the test that removes the
// card must stay last. A fresh book_ connects for each test.
class SimPhoneBookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service = new ScriptedSimService;
    std::vector<std::string> records(6, kFree);
    records[0] = "416c696365ffffffffffffffffff" "0781" "3108000000f0" "ffffffffffff";
    records[2] = "805f204e09ffffffffffffffffff" "0891" "683108000000f0" "ffffffffff";
    // A failed start is only noted here; SetUp then fails each test with startError as the reason.
    started = service->Start(records, 28, startError);
  }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(started) << startError;
    ASSERT_EQ(book_.Connect(), 0);
  }
  // Static so that it can be handed over as importCard without a fixture object. Its cards
  // therefore go to the static stored, which a test has to clear before it counts.
  static int Store(CCardImportParams&, CCardRecord& card) {
    stored.push_back(card);
    return 1;
  }
  CCardRecord Slot(int32_t slot) {
    CCardRecord card;
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. A failed read
    // still returns the card for the caller to compare.
    EXPECT_EQ(book_.ReadItem(slot, card), 0);
    return card;
  }

  CSimPhoneBook book_;
  static inline ScriptedSimService* service = nullptr;
  static inline bool started = false;
  static inline std::string startError;
  static inline std::vector<CCardRecord> stored;
};

TEST_F(SimPhoneBookTest, ImportsEveryFilledSlot) {
  stored.clear();
  CCardImportParams block;
  block.importCard = &Store;
  CountingProgress progress;
  block.progress = &progress;
  ASSERT_EQ(book_.ReadAll(3, block), 0);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(First(stored[0], kCatName), L"Alice");
  EXPECT_EQ(First(stored[0], kCatMobile), L"13800000000");
  // MobileIndex is 100000 plus the record number, which is the slot plus one: slot 0 gives 100001,
  // slot 2 gives 100003.
  EXPECT_EQ(stored[0].MobileIndex, 100001);
  EXPECT_EQ(First(stored[1], kCatName), L"张三");
  EXPECT_EQ(First(stored[1], kCatMobile), L"+8613800000000");
  EXPECT_EQ(stored[1].MobileIndex, 100003);
  EXPECT_EQ(stored[1].SourceWhere, L"Sim 卡电话簿");
  EXPECT_EQ(stored[1].FolderIds, std::vector<uint32_t>{3});
  // The position ends at the six slots of the card, while the upper bound ends at the two cards
  // found.
  EXPECT_EQ(progress.pos, 6);
  EXPECT_EQ(progress.upper_, 2);
  EXPECT_EQ(book_.RecordCount(), 6);
}

TEST_F(SimPhoneBookTest, AppendFillsFreeSlotsUntilNoneIsLeft) {
  std::vector<uint32_t> slots;
  CountingProgress progress;
  ASSERT_EQ(book_.ReadFreeSlots(slots, &progress), 4);
  EXPECT_EQ(slots, (std::vector<uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(progress.pos, 6);

  book_.PrepareExport(exchange::kSimAppend, {kCatName, kCatMobile, kCatTelephone}, slots);
  // One card with two numbers takes two slots: the mobile number goes to slot 1, the telephone
  // number to slot 3. The result is still 1, as it stands for the card and not for the records.
  EXPECT_EQ(book_.WriteCard(NumberCard(L"李四", L"13912345678", L"+86 10-1234 5678")), 1);
  EXPECT_EQ(book_.WriteCard(NumberCard(L"王五", L"13912345670", L"")), 1);
  EXPECT_EQ(book_.WriteCard(NumberCard(L"Bob", L"", L"010-1")), 1);
  EXPECT_TRUE(book_.freeSlots.empty());  // the card database stops handing over cards
  EXPECT_EQ(book_.WriteCard(NumberCard(L"赵六", L"13912345671", L"")), 0);
  EXPECT_EQ(book_.WriteCard(NumberCard(L"无号", L"", L"")), 1);  // nothing to write
  // Counts records, not cards: two for 李四, one each for 王五 and Bob. The refused card and the card
  // without a number add nothing.
  EXPECT_EQ(book_.WrittenCount(), 4);

  const struct {
    int32_t slot;
    const wchar_t *name, *number;
    int32_t category;
  } expected[] = {{1, L"李四", L"13912345678", kCatMobile},
                  {3, L"李四", L"861012345678", kCatTelephone},
                  {4, L"王五", L"13912345670", kCatMobile},
                  {5, L"Bob", L"0101", kCatTelephone}};
  for (const auto& e : expected) {
    CCardRecord card = Slot(e.slot);
    EXPECT_EQ(First(card, kCatName), e.name) << e.slot;
    EXPECT_EQ(First(card, e.category), e.number) << e.slot;
  }
  EXPECT_EQ(book_.ReadFreeSlots(slots, nullptr), 0);
}

TEST_F(SimPhoneBookTest, UpdateWritesACardBackIntoItsSlot) {
  book_.PrepareExport(exchange::kSimUpdate, {kCatName, kCatMobile}, {});
  EXPECT_EQ(book_.WriteCard(NumberCard(L"Alice Li", L"139-0000-0000", L"", 100001)), 1);
  EXPECT_EQ(book_.WriteCard(NumberCard(L"X", L"13900000001", L"", 0)), 0);       // not from a SIM
  // Index 100007 would be slot 6, but six records end at slot 5.
  EXPECT_EQ(book_.WriteCard(NumberCard(L"X", L"13900000001", L"", 100007)), 0);  // past the last slot
  EXPECT_EQ(book_.WrittenCount(), 1);
  CCardRecord card = Slot(0);
  EXPECT_EQ(First(card, kCatName), L"Alice Li");
  EXPECT_EQ(First(card, kCatMobile), L"13900000000");
  // Looking at the last write also shows that the two refused cards sent nothing to the card after
  // it.
  EXPECT_EQ(service->Writes().back().substr(0, 2), "1 ");  // slot 0 is record 1
  CSimPhoneBook none;
  none.PrepareExport(exchange::kSimUpdate, {kCatName}, {});
  ASSERT_EQ(none.Connect(), 0);
  EXPECT_EQ(none.WriteCard(NumberCard(L"A", L"13900000001", L"", 100001)), 0);  // no number category
}

// Last: the card goes away.
TEST_F(SimPhoneBookTest, NoCardGivesItsMessage) {
  ASSERT_EQ(book_.Disconnect(), 0);
  if (!service->RemoveCard()) {
    // On a busy machine pcscd now and then keeps showing the slot of a card whose process is
    // gone; without the service there is no reader either, which must read the same.
    std::fprintf(stderr, "note: pcscd kept the removed card's slot; checked without the service\n");
    service->Stop();
  }
  CSimPhoneBook missing;
  int error = missing.Connect();
  EXPECT_LT(error, 0);
  EXPECT_EQ(CSimPhoneBook::ConnectErrorText(error), L"无卡或没插读卡器!");
  EXPECT_FALSE(missing.Connected());
  // Both constants are above the largest int32_t, so the casts turn them into negative codes like
  // those Connect returns. The -1 below has no text of its own and gets the general one.
  EXPECT_EQ(CSimPhoneBook::ConnectErrorText(static_cast<int32_t>(0xA000000B)), L"读卡器被占用!");
  EXPECT_EQ(CSimPhoneBook::ConnectErrorText(static_cast<int32_t>(0xA0000004)), L"初始化读卡器失败!");
  EXPECT_EQ(CSimPhoneBook::ConnectErrorText(-1), L"连接读卡器失败!");
}

}  // namespace

int main(int argc, char** argv) { return RunSimTestProgram(argc, argv); }
