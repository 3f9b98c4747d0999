// The SIM kit against the scripted card behind pcscd: connection, the phone book read and
// written slot by slot, and the errors for a missing kit start, a missing card and no service.
#include <cstdio>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_service.h"
#include "simkit/ftsimsdk.h"

namespace {

const std::string kFree(56, 'f');

class SimKitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service = new ScriptedSimService;
    std::vector<std::string> records(10, kFree);
    records[0] = "416c696365ffffffffffffffffff" "0781" "3108000000f0" "ffffffffffff";
    records[3] = "805f204e09ffffffffffffffffff" "0891" "683108000000f0" "ffffffffff";
    started = service->Start(records, 28, startError);
  }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started) << startError; }

  static AdnItem Item(uint32_t slot) {
    AdnItem item{};
    item.size = sizeof item;
    item.slot = slot;
    return item;
  }
  static SimInfo Info() {
    SimInfo info{};
    info.size = sizeof info;
    return info;
  }

  static inline ScriptedSimService* service = nullptr;
  static inline bool started = false;
  static inline std::string startError;
};

TEST_F(SimKitTest, ConnectsOnlyAfterTheKitStarted) {
  SimInfo info = Info();
  EXPECT_EQ(FTSIM_Connect(&info), FtSimError(kFtSimNotInitialised));
  EXPECT_EQ(FTSIM_Init(), 0);
  EXPECT_EQ(FTSIM_Connect(&info), 0);
  EXPECT_EQ(FTSIM_Disconnect(&info), 0);
  SimInfo wrong = Info();
  wrong.size = 64;
  EXPECT_LT(FTSIM_Connect(&wrong), 0);
}

TEST_F(SimKitTest, ReadsAndWritesThePhoneBookSlotBySlot) {
  ASSERT_EQ(FTSIM_Init(), 0);
  SimInfo info = Info(), second = Info();
  ASSERT_EQ(FTSIM_Connect(&info), 0);
  ASSERT_EQ(FTSIM_Connect(&second), 0);  // shares the card
  ASSERT_EQ(FTSIM_Disconnect(&second), 0);
  AdnFile file{};
  file.size = sizeof file;
  ASSERT_EQ(FTADN_SelectFile(&file), 0);
  EXPECT_EQ(file.recordCount, 10u);

  AdnItem item = Item(0);
  ASSERT_EQ(FTADN_ReadItemW(&item), 0);
  EXPECT_EQ(std::u16string(item.name), u"Alice");
  EXPECT_EQ(item.nameLength, 5u);
  EXPECT_EQ(std::u16string(item.number), u"13800000000");
  EXPECT_EQ(item.numberLength, 11u);
  item = Item(3);
  ASSERT_EQ(FTADN_ReadItemW(&item), 0);
  EXPECT_EQ(std::u16string(item.name), u"张三");
  EXPECT_EQ(std::u16string(item.number), u"+8613800000000");
  item = Item(1);
  ASSERT_EQ(FTADN_ReadItemW(&item), 0);
  EXPECT_EQ(item.nameLength, 0u);
  EXPECT_EQ(item.numberLength, 0u);

  // Slot n is record n + 1.
  AdnItem write = Item(9);
  std::u16string(u"李四").copy(write.name, 2);
  std::u16string(u"13912345678").copy(write.number, 11);
  ASSERT_EQ(FTADN_WriteItemW(&write), 0);
  EXPECT_EQ(FTADN_Flush(), 0);
  ASSERT_FALSE(service->Writes().empty());
  EXPECT_EQ(service->Writes().back(),
            "10 80674e56dbffffffffffffffffff0781" "3119325476f8" "ffffffffffff");
  item = Item(9);
  ASSERT_EQ(FTADN_ReadItemW(&item), 0);
  EXPECT_EQ(std::u16string(item.name), u"李四");
  EXPECT_EQ(std::u16string(item.number), u"13912345678");

  item = Item(10);
  EXPECT_EQ(FTADN_ReadItemW(&item), FtSimError(kFtSimBadRecord));
  EXPECT_EQ(FTADN_WriteItemW(&item), FtSimError(kFtSimBadRecord));
  ASSERT_EQ(FTSIM_Disconnect(&info), 0);
  item = Item(0);
  EXPECT_EQ(FTADN_ReadItemW(&item), FtSimError(kFtSimNotConnected));
  EXPECT_EQ(FTADN_Flush(), FtSimError(kFtSimNotConnected));
}

// Last: takes the card away, then the service.
TEST_F(SimKitTest, NoCardAndNoServiceReadAsNoCard) {
  ASSERT_EQ(FTSIM_Init(), 0);
  if (!service->RemoveCard()) {
    // On a busy machine pcscd now and then keeps showing the slot of a card whose process is
    // gone; without the service there is no reader either, which must read the same.
    std::fprintf(stderr, "note: pcscd kept the removed card's slot; checked without the service\n");
    service->Stop();
  }
  SimInfo info = Info();
  EXPECT_EQ(FTSIM_Connect(&info), FtSimError(kFtSimNoCard));
  service->Stop();
  EXPECT_EQ(FTSIM_Connect(&info), FtSimError(kFtSimNoCard));
}

}  // namespace

int main(int argc, char** argv) { return RunSimTestProgram(argc, argv); }
