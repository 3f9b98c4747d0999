#include "carddb/exchange_callbacks.h"

#include "card_db_fixture.h"

namespace {

class ExchangeCallbacks : public CardDbTest {
 protected:
  ExchangeCallbacks() {
    frame.folder = folder.Path().wstring();
    block.mainFrame = &frame;
    // Copied while the database is still without cards, so the backup target starts with the
    // tables but no rows.
    std::filesystem::copy_file(folder / "kelva.mdb", folder / "kelva_Backup.mdb");
  }
  TestFrame frame;
  CCardBackupParams block;
};

TEST_F(ExchangeCallbacks, BackupRoundTrip) {
  // Card 1 has two live links, card 2 a live and a deleted one, card 3 only a deleted one.
  // Together they show that a card in two folders is collected once and that a deleted link alone
  // does not bring a card in.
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

  // The main thread's global connection is neither used nor closed by the backup.
  ASSERT_TRUE(CGlobalCardDb::OpenDatabase((folder / "kelva.mdb").wstring()));
  for (uint32_t id : ids) EXPECT_EQ(BackupCardCallback(block, id), 1);
  EXPECT_EQ(BackupCardCallback(block, 3), 0);  // no live link: nothing is backed up
  EXPECT_EQ(BackupCardCallback(block, 99), 0);
  EXPECT_TRUE(CGlobalCardDb::GlobalConnection().IsOpen());
  CGlobalCardDb::CloseDatabase();

  // The frame numbers its names from 1, so the first image copied becomes img1.jpg, and the card's
  // row in the backup must carry that new name.
  EXPECT_EQ(folder.ReadFile("Backup02/Image/img1.jpg"), "scrambled bytes");
  EXPECT_FALSE(std::filesystem::exists(folder / "Backup02" / "Image" / "img2.jpg"));
  plat::db::Connection backup;
  ASSERT_TRUE(backup.Open(folder / "kelva_Backup.mdb"));
  plat::db::Recordset rs;
  ASSERT_TRUE(backup.Query("SELECT * FROM main ORDER BY cardID", {}, rs));
  // Two rows also prove that the stale card is gone.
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

namespace {

// Keeps only the CardID of each listed card, which also shows that the number was already assigned
// when the card was handed over.
struct Document : ICardDocument {
  int32_t shown = 0;
  bool list = true;
  std::vector<int32_t> listed;
  int32_t ShownFolder() const override { return shown; }
  void SetShownFolder(int32_t folderId) override { shown = folderId; }
  bool HasCardList() const override { return list; }
  void AddNewCard(const CCardRecord& card) override { listed.push_back(card.CardID); }
};

TEST(CardFrame, DefaultImageNamesDiffer) {
  // Overrides only DataFolder, so the interface's own MakeImageName runs, which TestFrame
  // replaces.
  struct Plain : ICardFrame {
    std::wstring DataFolder() const override { return L"/tmp"; }
  } frame;
  std::wstring a = frame.MakeImageName(), b = frame.MakeImageName();
  EXPECT_NE(a, b);
  ASSERT_GT(a.size(), 12u);
  EXPECT_EQ(a[10], L'_');
}

TEST_F(ExchangeCallbacks, ImportedCardsAreStoredAndListedWhereShown) {
  struct Case {
    int32_t shown;
    std::vector<uint32_t> folders;
    bool listed;
  };
  // With folder 0 shown, a card in folder 2 is listed as well; with any other folder shown, it is
  // listed only if it belongs to that folder.
  const Case cases[] = {{0, {2}, true}, {2, {2}, true}, {3, {2}, false}};
  for (const auto& tc : cases) {
    Document doc;
    doc.shown = tc.shown;
    CCardImportParams import;
    import.mainFrame = &frame;
    import.document = &doc;
    CCardRecord card = MakeCard({{kCatName, L"Imported"}}, tc.folders);
    card.firsttime = L"2021-06-07 08:09:10";
    ASSERT_EQ(ImportCardCallback(import, card), 1);
    EXPECT_NE(card.CardID, 0);
    // The import must keep the time the card came with and not stamp a new one.
    EXPECT_EQ(card.firsttime, L"2021-06-07 08:09:10");
    EXPECT_EQ(doc.listed.size(), tc.listed ? 1u : 0u) << tc.shown;
  }
  // A card that cannot be stored is reported and not listed.
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON main BEGIN SELECT RAISE(ABORT, 'no'); END");
  Document doc;
  CCardImportParams import;
  import.mainFrame = &frame;
  import.document = &doc;
  CCardRecord card = MakeCard({{kCatName, L"Refused"}});
  // The trigger makes each insert into main fail, so it can only be created after the cases above
  // have stored their cards.
  EXPECT_EQ(ImportCardCallback(import, card), 0);
  EXPECT_TRUE(doc.listed.empty());
}

TEST_F(ExchangeCallbacks, RestoredFolderlessCardsGoToTheShownOrDefaultFolder) {
  struct Case {
    int32_t shown;
    uint32_t folder;
    int32_t shownAfter;
  };
  // Folder 4 is shown and takes the card. With 5 shown the card goes to folder 1 and the display
  // switches there, so that the card can be seen. With 0 shown it also goes to folder 1, but the
  // display stays at 0.
  const Case cases[] = {{5, 1, 1}, {0, 1, 0}, {4, 4, 4}};
  for (const auto& tc : cases) {
    Document doc;
    doc.shown = tc.shown;
    // The empty folder list must be passed explicitly, because MakeCard otherwise links the card
    // to folder 1.
    CCardRecord card = MakeCard({{kCatName, L"Back"}}, {});
    ASSERT_EQ(RestoredCardCallback(&doc, card), 1);
    EXPECT_EQ(card.FolderIds, (std::vector<uint32_t>{tc.folder}));
    EXPECT_EQ(doc.shown, tc.shownAfter);
    EXPECT_EQ(doc.listed, (std::vector<int32_t>{card.CardID}));
  }
  CCardRestoreParams restore;
  EXPECT_EQ(FinishRestoreCallback(restore), 1);
}

}  // namespace
