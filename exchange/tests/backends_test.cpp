// The back-end factories: what the wizards get without a back-end, and that the scripted ones
// the wizard tests use are what the factories then make.
#include <gtest/gtest.h>

#include "exchange/backends.h"
#include "exchange/system_backends.h"
#include "scripted_backends.h"

namespace {

// The factories are process-wide, so the scripts are taken out first, whatever an earlier test
// installed. A Make function without a back-end still returns an object, and the refusal shows in
// its answers: false, an empty model or kSimNoCard.
TEST(BackendsTest, MissingBackEndsRefuseEverything) {
  scripted::Uninstall();
  CCardImportParams block;
  auto store = exchange::MakeContactStore(exchange::ContactStoreKind::kAddressBook);
  EXPECT_FALSE(store->Open());
  EXPECT_FALSE(store->Import(1, block, nullptr));
  auto phone = exchange::MakePhoneBook(L"/nowhere");
  EXPECT_FALSE(phone->Connect());
  EXPECT_TRUE(phone->QueryModel().empty());
  auto sim = exchange::MakeSimPhoneBook();
  EXPECT_EQ(sim->Connect(), exchange::kSimNoCard);
  EXPECT_EQ(sim->ReadAll(1, block), exchange::kSimNoCard);
}

TEST(BackendsTest, ScriptedBackEndsShareTheirScript) {
  scripted::Scripts scripts;
  scripts.sim->slots = {{L"张三", L"13800000000"}, {}, {L"李四", L"010-1234"}};
  scripts.phone->phoneEntries = {{L"王五", L"13900000000"}};
  scripted::Install(scripts);
  std::vector<CCardRecord> got;
  CCardImportParams block;
  // The callback captures nothing and finds the result vector through block.wizard, so that
  // pointer must be set before ReadAll runs and got must outlive the read.
  block.importCard = [](CCardImportParams& b, CCardRecord& card) {
    static_cast<std::vector<CCardRecord>*>(b.wizard)->push_back(card);
    return 1;
  };
  block.wizard = &got;

  auto sim = exchange::MakeSimPhoneBook();
  ASSERT_EQ(sim->Connect(), 0);
  EXPECT_EQ(sim->ReadAll(7, block), 0);
  std::vector<uint32_t> free;
  // A second SIM object sees the same slots because both are made from one script. The empty
  // middle slot is reported as 1, counting from zero, while the card in the third slot gets
  // MobileIndex 100003, which counts from one above 100000.
  auto reader = exchange::MakeSimPhoneBook();
  reader->Connect();
  EXPECT_EQ(reader->ReadFreeSlots(free, nullptr), 1);
  EXPECT_EQ(free, std::vector<uint32_t>{1});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].MobileIndex, 100003);
  EXPECT_EQ(got[1].FolderIds, std::vector<uint32_t>{7});

  auto phone = exchange::MakePhoneBook(L"/data");
  ASSERT_TRUE(phone->Connect());
  EXPECT_EQ(phone->Used(exchange::kPhoneMemory), 1);
  EXPECT_EQ(phone->Total(exchange::kSimMemory), 250);
  scripted::Uninstall();
}

// The dynamic_cast tells which factory made the object. The scripted factories survive the first
// UseSystemBackends, and after simPhoneBook is set to null the second call replaces that one
// alone.
TEST(BackendsTest, SystemBackEndsFillOnlyTheUnsetFactories) {
  scripted::KeepBackends keep;
  scripted::Scripts scripts;
  scripted::Install(scripts);
  exchange::UseSystemBackends();  // what the wizards' entry point does first
  EXPECT_NE(dynamic_cast<scripted::Store*>(
                exchange::MakeContactStore(exchange::ContactStoreKind::kMailContacts).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<scripted::Phone*>(exchange::MakePhoneBook(L"/data").get()), nullptr);
  EXPECT_NE(dynamic_cast<scripted::Sim*>(exchange::MakeSimPhoneBook().get()), nullptr);

  exchange::Backends().simPhoneBook = nullptr;
  exchange::UseSystemBackends();
  EXPECT_EQ(dynamic_cast<scripted::Sim*>(exchange::MakeSimPhoneBook().get()), nullptr);
  EXPECT_NE(dynamic_cast<scripted::Phone*>(exchange::MakePhoneBook(L"/data").get()), nullptr);
}

}  // namespace
