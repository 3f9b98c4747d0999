#include "carddb/exchange_callbacks.h"

#include "card_db_fixture.h"

namespace {

class ExchangeCallbacks : public CardDbTest {
 protected:
  ExchangeCallbacks() {
    frame.folder = folder.Path().wstring();
    block.mainFrame = &frame;
    std::filesystem::copy_file(folder / "kelva.mdb", folder / "kelva_Backup.mdb");
  }
  TestFrame frame;
  CCardBackupParams block;
};

TEST_F(ExchangeCallbacks, BackupRoundTrip) {
  StoreRaw(1, {{2, 0}, {3, 0}}, {{kCatName, L"Ann"}});
  StoreRaw(2, {{3, 0}, {4, 1}}, {{kCatName, L"Bo"}});
  StoreRaw(3, {{2, 1}}, {{kCatName, L"recycled"}});
  Sql("UPDATE main SET FirstImage = 'front.jpg', SecondImage = 'missing.jpg' WHERE cardID = 1");
  folder.WriteFile("Image/front.jpg", "scrambled bytes");

  // An old backup is emptied first.
  CCardDatabase old((folder / "kelva_Backup.mdb").wstring());
  CCardRecord stale = MakeCard({{kCatName, L"stale"}});
  ASSERT_EQ(old.InsertCard(stale), 1);
  old.Close();
  ASSERT_EQ(PrepareBackupCallback(), 1);

  std::vector<uint32_t> ids;
  ASSERT_EQ(CollectFolderCardsCallback(2, ids), 1);
  ASSERT_EQ(CollectFolderCardsCallback(3, ids), 1);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));  // card 1 once; card 3's link is recycled

  for (uint32_t id : ids) EXPECT_EQ(BackupCardCallback(block, id), 1);
  EXPECT_EQ(BackupCardCallback(block, 3), 0);  // no live link: nothing is backed up
  EXPECT_EQ(BackupCardCallback(block, 99), 0);
  EXPECT_FALSE(CGlobalCardDb::GlobalConnection().IsOpen());

  EXPECT_EQ(folder.ReadFile("Backup02/Image/img1.jpg"), "scrambled bytes");
  EXPECT_FALSE(std::filesystem::exists(folder / "Backup02" / "Image" / "img2.jpg"));
  plat::db::Connection backup;
  ASSERT_TRUE(backup.Open(folder / "kelva_Backup.mdb"));
  plat::db::Recordset rs;
  ASSERT_TRUE(backup.Query("SELECT * FROM main ORDER BY cardID", {}, rs));
  ASSERT_EQ(rs.RowCount(), 2u);
  EXPECT_EQ(rs.GetText("FirstImage"), L"img1.jpg");
  EXPECT_EQ(rs.GetText("SecondImage"), L"missing.jpg");  // the copy failed: the name stays
  backup.Close();

  // The restore reads the unpacked backup, each card with its folders.
  std::filesystem::copy_file(folder / "kelva_Backup.mdb", folder / "Backup02" / "kelva_Backup.mdb");
  std::vector<CCardRecord> cards;
  ASSERT_EQ(ReadBackupCardsCallback(L"", cards), 1);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].Entries[kCatName][0].Contents, L"Ann");
  EXPECT_EQ(cards[0].FolderIds, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(cards[1].FolderIds, (std::vector<uint32_t>{3, 4}));  // every link is stored live

  std::filesystem::remove(folder / "Backup02" / "kelva_Backup.mdb");
  EXPECT_EQ(ReadBackupCardsCallback(L"", cards), 0);
}

}  // namespace
