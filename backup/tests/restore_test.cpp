// The restore job against the loopback test service: folders, cards, images and faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "backup/restore.h"
#include "common/card_image_crypt.h"
#include "plat/textconv.h"
#include "service_fixture.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  // The loop variable is unsigned because a negative char would be widened with leading f digits
  // and cut off by the buffer. Byte 0xAB gives "ab", and the third place in the buffer holds the
  // terminator.
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// The argument is a copy that is changed in place, so the caller keeps the plain bytes for
// comparison.
std::string Scrambled(std::string bytes) {
  cardimage::EncipherHead(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

// Builds one seed entry from a kind, an id and a payload, separated by tabs. The hex form keeps
// tabs and line breaks inside the image bytes from being taken for separators.
std::string ImageLine(int id, const std::string& bytes) { return "image\t" + std::to_string(id) + "\t" + Hex(bytes); }

std::string CardLine(int id, const std::string& xml) { return "card\t" + std::to_string(id) + "\t" + xml; }

// The bytes of a stored image as the program loads them.
std::string Loaded(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of building a string.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cardimage::DecipherForLoading(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

std::vector<fs::path> FilesUnder(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path());
  // Directory iteration has no guaranteed order. Sorting makes the lists comparable and is
  // required by the set_difference in a test below.
  std::sort(out.begin(), out.end());
  return out;
}

int Count(const std::vector<BackupStatusCopy>& statuses, int32_t code) {
  return static_cast<int>(std::count_if(statuses.begin(), statuses.end(),
                                        [code](const auto& s) { return s.eventCode == code; }));
}

std::wstring LastMessage(const std::vector<BackupStatusCopy>& statuses) {
  // Calling back() on an empty vector is undefined, so a run without reports gives an empty text,
  // which then fails the comparison in the test.
  return statuses.empty() ? L"" : statuses.back().messageText;
}

}  // namespace

TEST(RestoreTest, FoldersCardsAndFieldsFollowTheServerList) {
  const std::string plain = PlainImage(3000, 3);
  const std::string small = PlainImage(500, 4);
  // The four server folders cover the possible states: the first exists locally, "Old" lies in the
  // recycle bin, and the other two are unknown. Card 201 has everything, 202 names a folder that
  // is not in the list, and 203 and 204 already have local rows.
  BackupWorld w({"朋友", "Old", "New1", "New2"}, 3000ms,
                {ImageLine(1, plain), ImageLine(2, Scrambled(small)),
                 CardLine(201,
                          "<carddetail><folder>New1</folder>"
                          "<f i=\"0\" c=\"1\" l=\"1\" t=\"2\" r=\"3\" b=\"4\">Ann</f>"
                          "<f i=\"1\" c=\"7\" l=\"5\" t=\"6\" r=\"7\" b=\"8\">Back</f>"
                          "<i1>1</i1><i2>2</i2><ad>2025/3/4 5:06:07</ad><ud>yesterday</ud>"
                          "</carddetail>"),
                 CardLine(202, "<carddetail><folder>Nowhere</folder><f i=\"0\" c=\"1\">Bob</f>"
                               "<i1>0</i1><i2>0</i2><l1>3</l1><l2>4</l2></carddetail>"),
                 CardLine(203, "<carddetail><folder>朋友</folder><i1>0</i1><i2>0</i2></carddetail>"),
                 CardLine(204, "<carddetail><folder>朋友</folder><i1>0</i1><i2>0</i2></carddetail>")});
  ASSERT_TRUE(w.service->Ready());
  w.Exec("INSERT INTO Custom (OptionID, OptionName, IsDeleted) VALUES (6, 'Old', -1)");
  w.AddCard(7, "", "", 2, 203, {2});  // held live: skipped
  w.AddCard(9, "", "", 2, 204, {});   // held only in the bin: restored again
  // The option row is marked deleted, so card 9 exists in main but belongs to no live folder. It
  // is also the highest card id, which makes 10 the first number for a restored card.
  w.Exec("INSERT INTO CardOptions (cardID, OptionID, IsDeleted) VALUES (9, 5, -1)");

  ASSERT_EQ(w.RunDownload(), 1);
  const auto statuses = w.Statuses();
  EXPECT_EQ(Count(statuses, kBackupRestoreFolders), 1);
  EXPECT_EQ(LastMessage(statuses), L"恢复名片完成");

  // Folders: live kept, recycled revived with its id, new ones at the highest id + position.
  struct FolderCase {
    const char* name;
    int id;
  };
  // The highest local id is 6, so New1 in third place gets 6 + 3 = 9 and New2 in fourth place gets
  // 10. The count of 1 shows that "Old" was revived in its own row and not inserted a second time.
  for (const FolderCase& c : {FolderCase{"朋友", 2}, FolderCase{"Old", 6}, FolderCase{"New1", 9},
                              FolderCase{"New2", 10}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(w.Int("SELECT COUNT(*) FROM Custom WHERE OptionName = ?", {plat::Utf8ToWide(c.name)}), 1);
    EXPECT_EQ(w.Int("SELECT OptionID FROM Custom WHERE OptionName = ? AND IsDeleted = 0",
                    {plat::Utf8ToWide(c.name)}),
              c.id);
  }

  // Cards: numbered from the highest id in list order; the live one not again.
  struct CardCase {
    int serverId, cardId, folder, languageA, languageB;
    bool withImages;
  };
  // Card 203 is skipped and uses up no number, so 204 follows 202 directly with 12. The unknown
  // folder of 202 turns into folder 1, and languages that the service did not send are stored as
  // 0.
  for (const CardCase& c : {CardCase{201, 10, 9, 0, 0, true}, CardCase{202, 11, 1, 3, 4, false},
                            CardCase{204, 12, 2, 0, 0, false}}) {
    SCOPED_TRACE(c.serverId);
    // Card 9 still carries backupid 204 as well, so it is excluded to find the newly restored row.
    EXPECT_EQ(w.Int("SELECT cardID FROM main WHERE backupid = ? AND cardID <> 9", {int64_t{c.serverId}}),
              c.cardId);
    EXPECT_EQ(w.Int("SELECT OptionID FROM CardOptions WHERE cardID = ?", {int64_t{c.cardId}}), c.folder);
    EXPECT_EQ(w.Int("SELECT backupstatus FROM main WHERE cardID = ?", {int64_t{c.cardId}}), 2);
    EXPECT_EQ(w.Int("SELECT OcrLanguageA FROM main WHERE cardID = ?", {int64_t{c.cardId}}), c.languageA);
    EXPECT_EQ(w.Int("SELECT OcrLanguageB FROM main WHERE cardID = ?", {int64_t{c.cardId}}), c.languageB);
    EXPECT_EQ(w.Text("SELECT FirstImage FROM main WHERE cardID = ?", {int64_t{c.cardId}}).empty(),
              !c.withImages);
  }
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main WHERE backupid = 203"), 1);

  // Fields, with the back-image flag; dates in the database's form.
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM Detail WHERE cardID = 10"), 2);
  // The service's i attribute is reversed here: i="0" marks the front and is stored as -1, i="1"
  // marks the back and is stored as 0.
  EXPECT_EQ(w.Int("SELECT isFirst FROM Detail WHERE cardID = 10 AND ContentID = 1"), -1);
  EXPECT_EQ(w.Int("SELECT isFirst FROM Detail WHERE cardID = 10 AND ContentID = 2"), 0);
  EXPECT_EQ(w.Text("SELECT Contents FROM Detail WHERE cardID = 10 AND ContentID = 2"), L"Back");
  // Two columns are checked with one number: right 7 and bottom 8 give 7 * 10 + 8 = 78. The
  // columns are quoted because RIGHT is also an SQL join keyword.
  EXPECT_EQ(w.Int("SELECT \"right\" * 10 + \"bottom\" FROM Detail WHERE cardID = 10 AND ContentID = 2"), 78);
  EXPECT_EQ(w.Text("SELECT firsttime FROM main WHERE cardID = 10"), L"2025-03-04 05:06:07");
  // "yesterday" is not a usable date, yet the column must hold a proper one. SQLite's datetime()
  // returns its input unchanged only if it already has the form YYYY-MM-DD HH:MM:SS.
  EXPECT_EQ(w.Int("SELECT datetime(lasttime) = lasttime FROM main WHERE cardID = 10"), 1);

  // Images: a plain and a scrambled one (under 1024 bytes) load to the source bytes.
  const fs::path images = w.folder / "Image";
  EXPECT_EQ(Loaded(images / plat::WideToUtf8(w.Text("SELECT FirstImage FROM main WHERE cardID = 10"))), plain);
  EXPECT_EQ(Loaded(images / plat::WideToUtf8(w.Text("SELECT SecondImage FROM main WHERE cardID = 10"))), small);
  // The progress text counts whole kilobytes: 3000 / 1024 is 2 with the rest dropped.
  EXPECT_TRUE(w.SawMessage(L"2K / 2K"));
}

// With folders but no cards on the service, the job has to end with the normal completion message
// and still create the folder.
TEST(RestoreTest, EmptyBackupEndsAfterTheFolders) {
  BackupWorld w({"Only"});
  ASSERT_TRUE(w.service->Ready());
  ASSERT_EQ(w.RunDownload(), 1);
  EXPECT_EQ(LastMessage(w.Statuses()), L"恢复名片完成");
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main"), 0);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM Custom WHERE OptionName = 'Only'"), 1);
}

// True for the report that names a new local image file (a card's fetch has reached its image).
bool NamesImageFile(const BackupStatusCopy& s) {
  const std::wstring& m = s.messageText;
  // The size test comes first because size() - 4 would wrap round for a shorter text. Image
  // addresses are also reported and may end in .jpg, but they contain slashes, so the last
  // condition leaves them out.
  return m.size() > 4 && m.compare(m.size() - 4, 4, L".jpg") == 0 && m.find(L'/') == std::wstring::npos;
}

TEST(RestoreTest, StopWhileFetchingKeepsTheCardsDone) {
  std::vector<std::string> seed{ImageLine(1, PlainImage(1500))};
  for (int id = 301; id <= 304; ++id)
    seed.push_back(CardLine(id, "<carddetail><folder>x</folder><i1>1</i1><i2>0</i2></carddetail>"));
  BackupWorld w({}, 3000ms, seed);
  ASSERT_TRUE(w.service->Ready());
  backup::CVaultLink* lib = w.lib.get();
  // Stop while the second card's image comes: that card is finished, the rest not started.
  int images = 0;
  g_statusHook = [lib, &images](const BackupStatusCopy& s) {
    // The counter rises only for reports that name an image file, because && stops at the first
    // false operand. Each card here has one image, so the count of 2 means that the second card is
    // being fetched.
    if (NamesImageFile(s) && ++images == 2) lib->Stop();
  };
  ASSERT_EQ(w.RunDownload(), 1);
  // The hook refers to the local counter, so it is removed as soon as the run that needs it is
  // over.
  g_statusHook = nullptr;
  const auto statuses = w.Statuses();
  EXPECT_EQ(LastMessage(statuses), L"操作被终止");
  EXPECT_EQ(w.Text("SELECT group_concat(backupid) FROM (SELECT backupid FROM main ORDER BY cardID)"),
            L"301,302");
  // A report with a card id other than 0 announces a stored card, so exactly the two finished
  // cards may have one.
  EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(), [](const auto& s) { return s.cardId != 0; }), 2);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main WHERE FirstImage = ''"), 0);
  // One file for each finished card; the stop left no image behind for a card that was not stored.
  EXPECT_EQ(FilesUnder(w.folder / "Image").size(), 2u);
  // A later restore adds only the rest.
  ASSERT_EQ(w.RunDownload(), 1);
  // Four different ids in four rows: the second run added 303 and 304 and did not repeat 301 and
  // 302.
  EXPECT_EQ(w.Int("SELECT COUNT(DISTINCT backupid) FROM main"), 4);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main"), 4);
}

TEST(RestoreTest, CardsAddedMeanwhileKeepTheirIds) {
  std::vector<std::string> seed{ImageLine(1, PlainImage(1500))};
  for (int id = 601; id <= 603; ++id)
    seed.push_back(CardLine(id, "<carddetail><folder>x</folder><i1>1</i1><i2>0</i2></carddetail>"));
  BackupWorld w({}, 3000ms, seed);
  ASSERT_TRUE(w.service->Ready());
  // With 4 as the highest id, the restore would number its first card 5, which is the very id the
  // hook takes while that card is being fetched.
  w.AddCard(4, "", "", 0, 0, {1});
  // The program adds its next card while the restore is fetching the first one.
  BackupWorld* world = &w;
  bool added = false;
  g_statusHook = [world, &added](const BackupStatusCopy& s) {
    if (NamesImageFile(s) && !added) {
      // The flag is set before the insert, so later image reports do not add card 5 again.
      added = true;
      world->AddCard(5, "", "", 0, 0, {1});
    }
  };
  ASSERT_EQ(w.RunDownload(), 1);
  g_statusHook = nullptr;
  EXPECT_EQ(LastMessage(w.Statuses()), L"恢复名片完成");
  EXPECT_EQ(w.Int("SELECT backupid FROM main WHERE cardID = 5"), 0);  // the program's card
  struct Case {
    int serverId, cardId;
  };
  // The restored cards move up behind the program's card: 601 becomes 6 instead of 5, and the
  // others follow without a gap.
  for (const Case& c : {Case{601, 6}, Case{602, 7}, Case{603, 8}})
    EXPECT_EQ(w.Int("SELECT cardID FROM main WHERE backupid = ?", {int64_t{c.serverId}}), c.cardId)
        << c.serverId;
}

TEST(RestoreTest, ManyCardsAreReportedOnlyOnceOtherConnectionsSeeThem) {
  // More cards than one write takes; each report must find its card from another connection.
  constexpr int kCards = 120;
  std::vector<std::string> seed;
  for (int id = 1; id <= kCards; ++id)
    seed.push_back(CardLine(1000 + id, "<carddetail><folder>x</folder><f i=\"0\" c=\"1\">n" +
                                           std::to_string(id) + "</f><i1>0</i1><i2>0</i2></carddetail>"));
  BackupWorld w({}, 3000ms, seed);
  ASSERT_TRUE(w.service->Ready());
  // A second connection sees only committed rows. Asking through the job's own connection would
  // also find rows that are still inside an open transaction.
  plat::db::Connection other;
  ASSERT_TRUE(other.Open(w.folder / "kelva.mdb"));
  std::vector<int> reported, unseen;
  std::vector<int32_t> done;
  g_statusHook = [&](const BackupStatusCopy& s) {
    if (s.cardId == 0) return;
    reported.push_back(s.cardId);
    done.push_back(s.rangeDone);
    plat::db::Recordset rs;
    // A failed query counts as unseen too, and the recordset is read only after a successful one.
    // Each seeded card has a single field, so any count other than 1 means that the card was not
    // completely visible.
    if (!other.Query("SELECT COUNT(*) FROM Detail WHERE cardID = ?", {int64_t{s.cardId}}, rs) ||
        rs.GetInt(0) != 1)
      unseen.push_back(s.cardId);
  };
  ASSERT_EQ(w.RunDownload(), 1);
  g_statusHook = nullptr;
  EXPECT_EQ(LastMessage(w.Statuses()), L"恢复名片完成");
  EXPECT_TRUE(unseen.empty()) << unseen.size() << " cards reported before they were visible";
  // A hard assertion, because the loop below indexes both vectors up to kCards.
  ASSERT_EQ(reported.size(), static_cast<size_t>(kCards));
  for (int i = 0; i < kCards; ++i) {
    EXPECT_EQ(reported[i], i + 1);
    EXPECT_EQ(done[i], i + 1);
  }
  // Ids in the server's list order, each with its own fields.
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main AS m JOIN Detail AS d ON d.cardID = m.cardID "
                  "WHERE d.Contents = 'n' || (m.backupid - 1000) AND m.cardID = m.backupid - 1000"),
            kCards);
}

TEST(RestoreTest, CardWhoseRowsFailLeavesNoRowsAndNoImages) {
  BackupWorld w({}, 3000ms,
                {ImageLine(1, PlainImage(2000)),
                 CardLine(401, "<carddetail><folder>x</folder><f i=\"0\" c=\"1\">ok</f>"
                               "<f i=\"0\" c=\"2\">boom</f><i1>1</i1><i2>0</i2></carddetail>")});
  ASSERT_TRUE(w.service->Ready());
  // The trigger refuses the second field only. By then the field "ok" has been accepted, so the
  // zero counts below show that rows already written for the card are taken back.
  w.Exec("CREATE TRIGGER refuse BEFORE INSERT ON Detail WHEN NEW.Contents = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ASSERT_EQ(w.RunDownload(), 1);
  EXPECT_EQ(LastMessage(w.Statuses()), L"保存到数据库失败");
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main"), 0);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM Detail"), 0);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM CardOptions"), 0);
  // The image that belonged to the refused card must be gone from the folder as well.
  EXPECT_TRUE(FilesUnder(w.folder / "Image").empty());
}

TEST(RestoreTest, FailingCardAmongOthersGoesAloneAndTheCardsBeforeItStay) {
  std::vector<std::string> seed{ImageLine(1, PlainImage(1500))};
  // The id is the first three characters and the field text starts at index 4, after the tab:
  // "702\tboom" gives 702 and "boom". Both image elements name image 1, so every complete card
  // owns two files.
  for (const char* card : {"701\tok", "702\tboom", "703\tfine"}) {
    const std::string text(card);
    seed.push_back(CardLine(std::stoi(text.substr(0, 3)),
                            "<carddetail><folder>x</folder><f i=\"0\" c=\"1\">" + text.substr(4) +
                                "</f><i1>1</i1><i2>1</i2></carddetail>"));
  }
  BackupWorld w({}, 3000ms, seed);
  ASSERT_TRUE(w.service->Ready());
  w.Exec("CREATE TRIGGER refuse BEFORE INSERT ON Detail WHEN NEW.Contents = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ASSERT_EQ(w.RunDownload(), 1);
  const auto statuses = w.Statuses();
  EXPECT_EQ(LastMessage(statuses), L"保存到数据库失败");
  // The card before it is kept whole and reported; the failing one and the one after it left
  // neither rows nor image files.
  EXPECT_EQ(w.Text("SELECT group_concat(backupid) FROM main"), L"701");
  // No condition is needed, because the check above has found 701 to be the only row.
  const int kept = w.Int("SELECT cardID FROM main");
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM Detail"), 1);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM CardOptions WHERE cardID = ?", {int64_t{kept}}), 1);
  std::vector<int> reported;
  for (const auto& s : statuses)
    if (s.cardId != 0) reported.push_back(s.cardId);
  EXPECT_EQ(reported, std::vector<int>{kept});
  const fs::path images = w.folder / "Image";
  std::vector<fs::path> keptFiles{images / plat::WideToUtf8(w.Text("SELECT FirstImage FROM main")),
                                  images / plat::WideToUtf8(w.Text("SELECT SecondImage FROM main"))};
  // FilesUnder returns a sorted list and vectors compare element by element, so the expected paths
  // need the same order.
  std::sort(keptFiles.begin(), keptFiles.end());
  EXPECT_EQ(FilesUnder(images), keptFiles);
  // Once the fault is gone, a later restore adds the other two whole.
  w.Exec("DROP TRIGGER refuse");
  ASSERT_EQ(w.RunDownload(), 1);
  EXPECT_EQ(LastMessage(w.Statuses()), L"恢复名片完成");
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main"), 3);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM Detail"), 3);
  // Three cards with two files each make 6, so the first card's files were kept and not fetched
  // again.
  EXPECT_EQ(FilesUnder(images).size(), 6u);
}

TEST(RestoreTest, HostileImageAnswersStoreTheCardWithoutTheImage) {
  const char* kUrls[] = {"{base}/bad/404",      "{base}/bad/html",     "{base}/bad/short",
                         "{base}/bad/nolength", "{base}/bad/huge",     "{base}/bad/redirect",
                         "file:///etc/passwd",  "{base}/images/../../../etc/passwd"};
  std::vector<std::string> seed{ImageLine(1, PlainImage(1500))};
  // The id is raised before each use, so the eight addresses get 501 to 508 in table order. The
  // good image gets 509, and id still holds that value when its row is looked up below.
  int id = 500;
  for (const char* url : kUrls)
    seed.push_back(CardLine(++id, std::string("<carddetail><folder>x</folder><i1>") + url +
                                      "</i1><i2>0</i2></carddetail>"));
  // A good image behind a URL whose last '.' is followed by a path: stored as .jpg.
  seed.push_back(CardLine(++id, "<carddetail><folder>x</folder>"
                                "<i1>{base}/images/1?p=a.b/../../evil</i1><i2>0</i2></carddetail>"));
  BackupWorld w({}, 3000ms, seed);
  ASSERT_TRUE(w.service->Ready());
  // The whole program folder is recorded, not just Image, so that a file written elsewhere in it
  // would also show up in the difference.
  const auto before = FilesUnder(w.folder.Path());
  ASSERT_EQ(w.RunDownload(std::chrono::seconds(120)), 1);
  EXPECT_EQ(LastMessage(w.Statuses()), L"恢复名片完成");

  for (int i = 0; i < static_cast<int>(std::size(kUrls)); ++i) {
    SCOPED_TRACE(kUrls[i]);
    EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main WHERE backupid = ?", {int64_t{501 + i}}), 1);
    EXPECT_EQ(w.Text("SELECT FirstImage FROM main WHERE backupid = ?", {int64_t{501 + i}}), L"");
    std::string shown = kUrls[i];
    // The service fills in {base}, which the table cannot know, so only the path is looked for.
    // Dropping the 7 characters of "{base}/" and adding a slash turns "{base}/bad/404" into
    // "/bad/404"; the file address is searched for unchanged.
    if (shown.rfind("{base}", 0) == 0) shown = "/" + shown.substr(7);
    EXPECT_TRUE(w.SawMessage(plat::Utf8ToWide(shown)));
  }
  const std::wstring good = w.Text("SELECT FirstImage FROM main WHERE backupid = ?", {int64_t{id}});
  ASSERT_FALSE(good.empty());
  EXPECT_EQ(good.substr(good.size() - 4), L".jpg");
  // The only new file is that image, in the image folder.
  auto after = FilesUnder(w.folder.Path());
  std::vector<fs::path> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  // This log file may appear during the run and is not an image, so it is left out of the
  // comparison.
  added.erase(std::remove_if(added.begin(), added.end(),
                             [](const fs::path& p) { return p.filename() == "LastErrorOfBackup.xml"; }),
              added.end());
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0], w.folder / "Image" / plat::WideToUtf8(good));
}

TEST(RestoreTest, RoundTripThroughUploadGivesTheSameCards) {
  BackupWorld w;
  ASSERT_TRUE(w.service->Ready());
  w.Exec("INSERT INTO Custom (OptionID, OptionName) VALUES (6, 'Trip')");
  const std::string front = PlainImage(5000, 7), back = PlainImage(700, 8);
  w.WriteImage("f1.jpg", front);
  // The back image lies scrambled on disk while the front lies there plain, so the round trip
  // covers both stored forms.
  w.WriteImage("b1.jpg", Scrambled(back));
  w.AddCard(1, "f1.jpg", "b1.jpg", 0, 0, {6}, 5, 6);
  w.AddField(1, 1, 1, "Zoe", -1, 10, 20, 30, 40);
  w.AddField(1, 7, 2, "背面", 0, 11, 21, 31, 41);
  w.AddCard(2, "", "", 0, 0, {2});
  w.AddField(2, 3, 1, "x@y.z", -1);
  ASSERT_EQ(w.RunUpload(), 1);

  // Back to the shipped database's state.
  for (const char* sql : {"DELETE FROM Detail", "DELETE FROM CardOptions", "DELETE FROM main",
                          "DELETE FROM Custom WHERE OptionID > 5"})
    w.Exec(sql);
  // With the old images gone, the files read at the end can only be the ones fetched by the
  // restore.
  for (const auto& f : FilesUnder(w.folder / "Image")) fs::remove(f);

  ASSERT_EQ(w.RunDownload(), 1);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main"), 2);
  const int trip = w.Int("SELECT OptionID FROM Custom WHERE OptionName = 'Trip' AND IsDeleted = 0");
  EXPECT_GT(trip, 5);
  // Restored cards may be numbered differently from the originals, so each one is found by its
  // field text instead of its old id.
  const int zoe = w.Int("SELECT cardID FROM Detail WHERE Contents = 'Zoe'");
  EXPECT_EQ(w.Int("SELECT OptionID FROM CardOptions WHERE cardID = ?", {int64_t{zoe}}), trip);
  // Language 5 and language 6 are checked together as 5 * 10 + 6 = 56.
  EXPECT_EQ(w.Int("SELECT OcrLanguageA * 10 + OcrLanguageB FROM main WHERE cardID = ?", {int64_t{zoe}}), 56);
  // Each field becomes one text of class, contents, side and rectangle, joined by bars in
  // ContentID order. The test isFirst <> 0 turns the stored -1 into 1, so the result does not
  // depend on how true is stored.
  EXPECT_EQ(w.Text("SELECT group_concat(ClassID || ':' || Contents || ':' || (isFirst <> 0) || ':' || "
                   "\"left\" || ',' || \"top\" || ',' || \"right\" || ',' || \"bottom\", '|') "
                   "FROM (SELECT * FROM Detail WHERE cardID = ? ORDER BY ContentID)",
                   {int64_t{zoe}}),
            L"1:Zoe:1:10,20,30,40|7:背面:0:11,21,31,41");
  const int other = w.Int("SELECT cardID FROM Detail WHERE Contents = 'x@y.z'");
  EXPECT_EQ(w.Int("SELECT OptionID FROM CardOptions WHERE cardID = ?", {int64_t{other}}), 2);
  const fs::path images = w.folder / "Image";
  EXPECT_EQ(Loaded(images / plat::WideToUtf8(w.Text("SELECT FirstImage FROM main WHERE cardID = ?", {int64_t{zoe}}))), front);
  // The file was scrambled before the upload, but the comparison is with the plain bytes, because
  // Loaded undoes the scrambling.
  EXPECT_EQ(Loaded(images / plat::WideToUtf8(w.Text("SELECT SecondImage FROM main WHERE cardID = ?", {int64_t{zoe}}))), back);
}

TEST(RestoreTest, ServiceDatesAndImageNames) {
  struct DateCase {
    const wchar_t* in;
    const wchar_t* out;
  };
  // Single digits are padded and a date without a time gets midnight. Input that is not a real
  // date or time gives an empty text: 2025 is not a leap year, so its 29 February is refused while
  // that of 2024 passes, and hour 24 is refused too.
  for (const DateCase& c : {DateCase{L"2026-01-02 03:04:05", L"2026-01-02 03:04:05"},
                            DateCase{L"2026/1/2 3:04:05", L"2026-01-02 03:04:05"},
                            DateCase{L"2026-1-2", L"2026-01-02 00:00:00"},
                            DateCase{L"2025-02-29 00:00:00", L""}, DateCase{L"2024-02-29", L"2024-02-29 00:00:00"},
                            DateCase{L"2026-13-01", L""}, DateCase{L"now", L""},
                            DateCase{L"2026-01-02 24:00:00", L""}})
    EXPECT_EQ(backup::NormalizeServiceDate(c.in), c.out) << plat::WideToUtf8(c.in);

  struct ExtCase {
    const wchar_t* url;
    const wchar_t* ext;
  };
  // An ending is kept, with its case, only if it is a short one at the end of the last path part.
  // A dot in the host name, a long ending, a query after the dot or nothing after it all lead to
  // .jpg.
  for (const ExtCase& c : {ExtCase{L"http://h/images/1.jpg", L".jpg"}, ExtCase{L"http://h/a.JPEG", L".JPEG"},
                           ExtCase{L"http://h/images/1", L".jpg"}, ExtCase{L"http://h.x/a/b", L".jpg"},
                           ExtCase{L"http://h/a.tooooolong", L".jpg"}, ExtCase{L"http://h/a.b?c", L".jpg"},
                           ExtCase{L"http://h/a.", L".jpg"}})
    EXPECT_EQ(backup::ImageExtension(c.url), c.ext) << plat::WideToUtf8(c.url);

  // Two calls directly after one another must differ, since one card may need a name for its front
  // and one for its back.
  const std::wstring first = backup::MakeLocalImageName();
  const std::wstring second = backup::MakeLocalImageName();
  EXPECT_NE(first, second);
  // With digits only, a name can contain neither a path separator nor a dot.
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; }));
}
