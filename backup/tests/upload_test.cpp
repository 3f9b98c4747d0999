// The upload job against the loopback test service: folders, the card selection and its states,
// the image transfer, the error log, stopping, and each hostile answer of the service.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

#include "common/card_image_crypt.h"
#include "common/xml_document.h"
#include "plat/textconv.h"
#include "service_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Loads the text by its id from the library's own string table, so expected messages follow that
// table and are not repeated here as literals.
std::wstring Str(unsigned id) {
  backup::CBackupStrings strings;
  return strings.Load(id);
}

// Binary mode keeps line ends and zero bytes as they are on disk. A file that can't be opened
// gives an empty string, so a missing log shows up as a failed comparison and not as an exception.
std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Works on a copy, since EncipherHead changes the bytes in place. The caller keeps the plain text
// to compare with what the service receives.
std::string Scrambled(const std::string& plain) {
  std::string s = plain;
  cardimage::EncipherHead(reinterpret_cast<uint8_t*>(s.data()), s.size());
  return s;
}

// The first byte becomes 'N' in place of the 0xFF that opens a JPEG, so the content can't be taken
// for one. The check for empty keeps s[0] from being written when size is 0.
std::string NonJpeg(size_t size, uint8_t seed) {
  std::string s = PlainImage(size, seed);
  if (!s.empty()) s[0] = 'N';
  return s;
}

// Ops() is read once into a local so that both iterators belong to the same list. The match is on
// the exact name, and repeated attempts at an operation count separately.
int CountOps(const TestService& service, const std::string& op) {
  const auto ops = service.Ops();
  return static_cast<int>(std::count(ops.begin(), ops.end(), op));
}

TEST(Upload, FoldersByNameIgnoringCaseNeverTheRecycleBinOrDeletedOnes) {
  // The service already has one folder that differs from a local name only in case, and one name
  // twice. Neither may lead to a new folder.
  BackupWorld w({"partners", "同事", "同事"});
  ASSERT_TRUE(w.service->Ready());
  // Clients is marked deleted and must not be sent. Partners is live, but it matches the service's
  // partners when case is ignored.
  w.Exec("INSERT INTO Custom (OptionID, OptionName, IsDeleted) VALUES (6, 'Clients', 1), "
         "(7, 'Partners', 0)");
  ASSERT_EQ(w.RunUpload(), 1);

  std::vector<std::wstring> added;
  for (const auto& c : w.service->Calls())
    if (c.op == "AddFolder") added.push_back(c.Get("strFolder"));
  // Compares the order as well as the names. 同事 and Partners are absent because the service had
  // them already.
  EXPECT_EQ(added, (std::vector<std::wstring>{L"默认名片夹", L"朋友", L"商务"}));
  for (const auto& c : w.service->Calls()) EXPECT_EQ(c.note, "") << c.op;

  const auto st = w.Statuses();
  ASSERT_GE(st.size(), 8u);
  EXPECT_EQ(st.front().eventCode, kBackupJobStarted);
  EXPECT_EQ(st.back().eventCode, kBackupJobFinished);
  EXPECT_EQ(st.back().messageText, Str(backup::kStrBackupDone));
  // A total of 5 picks out the folder phase: the three folders added above plus the two that were
  // matched by name.
  std::vector<int> done;
  for (const auto& s : st)
    if (s.eventCode == kBackupProgress && s.rangeTotal == 5) done.push_back(s.rangeDone);
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4, 5, 5}));  // count, each folder, phase end
  EXPECT_FALSE(fs::exists(w.folder / "LastErrorOfBackup.xml"));
}

// One row per card. A backupId of 0 or more is compared exactly: 77 is an id kept from before the
// run and 0 means none. In these rows status 2 goes with a stored card, 1 with card 5 whose front
// file is missing, and 0 with card 6 without fields and card 9 edited during the send.
struct ExpectedState {
  int card;
  int status;
  int backupId;  // -1: the id the server gave
};

// Nine cards, each with its own case, go through a single upload, so that the order of calls,
// chunks and progress reports can be checked across cards.
TEST(Upload, CardsStatesImagesAndTheErrorLog) {
  BackupWorld w;
  ASSERT_TRUE(w.service->Ready());
  // The sizes sit on the edge of the 4096-byte chunk: 8192 gives exactly two full chunks with no
  // empty third, and 4097 gives one full chunk and one of a single byte.
  const std::string front1 = PlainImage(8192, 1);
  const std::string back1 = NonJpeg(4097, 2);
  const std::string small7 = NonJpeg(10, 7);
  w.WriteImage("c1a.jpg", front1);
  w.WriteImage("c1b.jpg", Scrambled(back1));
  w.WriteImage("c2.jpg", PlainImage(64));
  w.WriteImage("c3.jpg", PlainImage(100, 3));
  w.WriteImage("c4.jpg", PlainImage(200, 4));
  w.WriteImage("c5b.jpg", PlainImage(300, 5));
  w.WriteImage("c6.jpg", PlainImage(64, 6));
  w.WriteImage("c7.jpg", Scrambled(small7));
  w.WriteImage("empty.jpg", "");
  w.WriteImage("c9.jpg", PlainImage(50, 9));

  // After the two file names come the starting backup state, the id on the server, the folder ids,
  // and two numbers that the detail returns as l1 and l2.
  w.AddCard(1, "c1a.jpg", "c1b.jpg", 0, 0, {2}, 3, 4);
  // The argument after the text tells the side: -1 comes out as i=0 and 0 as i=1. The last four
  // are the box; where they are left out, as for 张三, the detail shows 1, 2, 3, 4.
  w.AddField(1, 13, 1, "Eng Name", -1, 10, 20, 30, 40);
  w.AddField(1, 0, 2, "张三", -1);
  w.AddField(1, 1, 3, "Back & Co", 0, 5, 6, 7, 8);
  // Already stored (state 2, id 77), so it must be left alone: no call for it, and its id
  // unchanged.
  w.AddCard(2, "c2.jpg", "", 2, 77, {1});
  w.AddField(2, 0, 1, "Stored", -1);
  // State 1 without a server id is picked up again and must end at state 2.
  w.AddCard(3, "c3.jpg", "", 1, 0, {1});
  w.AddField(3, 0, 1, "Front Only", -1);
  // State 0 with an old id: the card is sent as new, and the copy under 555 is deleted afterwards.
  w.AddCard(4, "c4.jpg", "", 0, 555, {1});
  w.AddField(4, 0, 1, "Resent", -1);
  // The front file is never written. The back image still goes out, but the card is not added and
  // ends at state 1 with id 0.
  w.AddCard(5, "missing.jpg", "c5b.jpg", 0, 0, {1});
  w.AddField(5, 0, 1, "No Front File", -1);
  w.AddCard(6, "c6.jpg", "", 0, 0, {1});  // no fields
  // The stored name has a path in front, while the file was written as plain c7.jpg; the upload
  // must still find it. Being in folders 2 and 3 must not send the card twice.
  w.AddCard(7, "../c7.jpg", "", 0, 0, {2, 3});
  w.AddField(7, 0, 1, "Two Folders", 0);
  // An empty image file is no error: the card is stored, though no SaveData call is made for it.
  w.AddCard(8, "empty.jpg", "", 0, 0, {1});
  w.AddField(8, 0, 1, "Empty File", -1);
  w.AddCard(9, "c9.jpg", "", 0, 0, {1});
  w.AddField(9, 0, 1, "EditMe", -1);

  // Card 9 is edited while it is being sent.
  std::atomic<bool> edited{false};
  const fs::path dbFile = w.folder / "kelva.mdb";
  // Card 9's field text appears as the message while the card is under way. exchange() lets the
  // edit happen once, even if the text is reported again. The change goes through a second
  // connection, as another user of the database would make it.
  g_statusHook = [&](const BackupStatusCopy& s) {
    if (s.messageText == L"EditMe" && !edited.exchange(true)) {
      plat::db::Connection other;
      ASSERT_TRUE(other.Open(dbFile));
      ASSERT_TRUE(other.Execute(
          "UPDATE main SET lasttime = '2026-03-03 03:03:03' WHERE cardID = 9"));
    }
  };
  ASSERT_EQ(w.RunUpload(), 1);
  EXPECT_TRUE(edited);
  for (const auto& c : w.service->Calls()) EXPECT_EQ(c.note, "") << c.op;

  // Backup states.
  const ExpectedState states[] = {{1, 2, -1}, {2, 2, 77}, {3, 2, -1}, {4, 2, -1}, {5, 1, 0},
                                  {6, 0, 0},  {7, 2, -1}, {8, 2, -1}, {9, 0, -1}};
  std::map<int, int> serverIds;
  for (const auto& e : states) {
    EXPECT_EQ(w.Int("SELECT backupstatus FROM main WHERE cardID = ?", {int64_t{e.card}}),
              e.status)
        << "card " << e.card;
    const int id = w.Int("SELECT backupid FROM main WHERE cardID = ?", {int64_t{e.card}});
    if (e.backupId >= 0) {
      EXPECT_EQ(id, e.backupId) << "card " << e.card;
    } else {
      // The service chooses new ids, so the test asks only that the stored id leads to a card the
      // service holds, and keeps it for the checks below.
      EXPECT_FALSE(w.service->ServerCard(id).empty()) << "card " << e.card;
      serverIds[e.card] = id;
    }
  }
  // Card 2 was stored before, card 5 lacks its front file and card 6 has no fields, which leaves
  // six of the nine.
  EXPECT_EQ(CountOps(*w.service, "AddCard"), 6);  // 1, 3, 4, 7 (once), 8, 9

  // The old copy of card 4 goes only after the new one was stored.
  const auto ops = w.service->Ops();
  const auto deleteAt = std::find(ops.begin(), ops.end(), "DeleteCard");
  ASSERT_NE(deleteAt, ops.end());
  // The three are cards 1, 3 and 4, so the delete falls after card 4's own AddCard and before that
  // of card 7.
  EXPECT_EQ(std::count(ops.begin(), deleteAt, "AddCard"), 3);
  for (const auto& c : w.service->Calls())
    if (c.op == "DeleteCard") {
      EXPECT_EQ(c.Get("nCard"), L"555");
    }

  // The card detail of card 1, element by element.
  CXmlDocument detail;
  ASSERT_TRUE(detail.SetText(plat::Utf8ToWide(w.service->ServerCard(serverIds[1]))));
  ASSERT_TRUE(detail.FindElement(L"carddetail") && detail.EnterElement());
  std::vector<std::wstring> seen;
  // Without a name, FindElement steps to the next child, so the loop also records the order of the
  // elements and would show an unexpected one.
  while (detail.FindElement()) {
    std::wstring item = detail.GetNodeName() + L"=" + detail.GetText();
    if (detail.GetNodeName() == L"f")
      for (const wchar_t* a : {L"i", L"c", L"l", L"t", L"r", L"b"})
        item += std::wstring(L" ") + a + L"=" + detail.GetAttribute(a);
    // Image ids are chosen by the service, so any id other than 0 is written as "id". A 0, which
    // stands for no image, stays visible and would fail the comparison.
    if (detail.GetNodeName() == L"i1" || detail.GetNodeName() == L"i2")
      item = detail.GetNodeName() + (detail.GetText() == L"0" ? L"=0" : L"=id");
    seen.push_back(item);
  }
  EXPECT_EQ(seen, (std::vector<std::wstring>{
                      L"folder=朋友", L"f=Eng Name i=0 c=13 l=10 t=20 r=30 b=40",
                      L"f=张三 i=0 c=0 l=1 t=2 r=3 b=4", L"f=Back & Co i=1 c=1 l=5 t=6 r=7 b=8",
                      L"i1=id", L"i2=id", L"l1=3", L"l2=4"}));
  // The loop above has run to the end of the document, so the text is set again to search from the
  // start.
  ASSERT_TRUE(detail.SetText(plat::Utf8ToWide(w.service->ServerCard(serverIds[1]))));
  detail.FindElement(L"carddetail");
  detail.EnterElement();
  detail.FindElement(L"i1");
  EXPECT_EQ(w.service->ServerImage(std::stoi(detail.GetText())), front1);  // plain: as stored
  detail.FindElement(L"i2");
  EXPECT_EQ(w.service->ServerImage(std::stoi(detail.GetText())), back1);  // deciphered head

  // Card 3 had a front image only; card 7's short scrambled file and its back-side field.
  for (int card : {3, 7}) {
    const std::string text = w.service->ServerCard(serverIds[card]);
    EXPECT_NE(text.find("<i2>0</i2>"), std::string::npos) << text;
  }
  // Card 7's only field was added with side flag 0, which must come out as the back side.
  EXPECT_NE(w.service->ServerCard(serverIds[7]).find("i=\"1\""), std::string::npos);
  {
    CXmlDocument d7;
    d7.SetText(plat::Utf8ToWide(w.service->ServerCard(serverIds[7])));
    d7.FindElement(L"carddetail");
    d7.EnterElement();
    d7.FindElement(L"i1");
    EXPECT_EQ(w.service->ServerImage(std::stoi(d7.GetText())), small7);
  }

  // Chunks in order: 8192 and 4097 bytes (card 1), 100, 200, card 5's back image, 10, none for
  // the empty file, 50.
  std::vector<int> chunks;
  for (const auto& c : w.service->Calls())
    if (c.op == "SaveData")
      for (const auto& p : c.params)
        if (p.name == "fContext") chunks.push_back(p.length);
  EXPECT_EQ(chunks, (std::vector<int>{4096, 4096, 4096, 1, 100, 200, 300, 10, 50}));
  // The empty file of card 8 closes a transfer too, although it gave no chunk above.
  EXPECT_EQ(CountOps(*w.service, "SaveEnd"), 8);  // 1 twice, 3, 4, 5's back, 7, 8, 9

  // Progress: 2225 first, 2226 last; rangeDone rises by each chunk, a card report after each.
  const auto st = w.Statuses();
  ASSERT_GE(st.size(), 3u);
  EXPECT_EQ(st.front().eventCode, kBackupJobStarted);
  EXPECT_EQ(st.back().eventCode, kBackupJobFinished);
  // The sum is 13013. Card 6's 64 bytes are in it because its lack of fields shows only when its
  // turn comes; card 2, already stored, and card 5's missing front file are not.
  const int total = 8192 + 4097 + 100 + 200 + 300 + 64 + 10 + 0 + 50;
  // Chunk reports go in as positive numbers and card 1's own report as a negative one, so a single
  // list shows both the amounts and their order.
  std::vector<int> card1;
  int lastCardReport = -1;
  for (size_t i = 1; i + 1 < st.size(); ++i) {
    EXPECT_EQ(st[i].eventCode, kBackupProgress);
    // The folder phase reports with its own total, a count of folders, and is skipped here.
    if (st[i].rangeTotal != total) continue;
    if (st[i].cardId == 0 && st[i].messageText == L"Eng Name") card1.push_back(st[i].rangeDone);
    if (st[i].cardId == 1) card1.push_back(-st[i].rangeDone);
    if (st[i].cardId != 0) lastCardReport = st[i].rangeDone;
  }
  // The front image takes the count to 8192, the back image adds 4096 and then 1, and the card's
  // report follows at the same 12289.
  EXPECT_EQ(card1, (std::vector<int>{4096, 8192, 12288, 12289, -12289}));
  EXPECT_EQ(lastCardReport, total - 64);  // the card without fields adds nothing

  // The error log of the card without fields, byte for byte.
  const std::wstring log =
      L"Backup : \r\n<error><info>no error</info></error>\r\n\r\nSaveData:\r\n"
      L"image service: no error\r\n\r\nTip Info:\r\n\r\n\r\nLast Info:\r\n"
      L"SELECT CardID, ClassID, Contents, IsFirst, \"Left\", \"Top\", \"Right\", \"Bottom\" "
      L"FROM Detail WHERE CardID = ? ORDER BY ContentID 6";
  // The 6 at the end of the log is the card id bound to the statement's placeholder. The run still
  // counts as finished, so the log can exist beside a normal end.
  EXPECT_EQ(FileBytes(w.folder / "LastErrorOfBackup.xml"), plat::WideToUtf16Le(log, true));
}

TEST(Upload, StopBetweenCardsAndASecondUploadRefused) {
  BackupWorld w;
  ASSERT_TRUE(w.service->Ready());
  for (int id = 1; id <= 4; ++id) {
    w.WriteImage("s" + std::to_string(id) + ".jpg", PlainImage(5000, uint8_t(id)));
    w.AddCard(id, "s" + std::to_string(id) + ".jpg", "", 0, 0, {1});
    w.AddField(id, 0, 1, "Card " + std::to_string(id), -1);
  }
  // Starts at -1 so that a hook that never ran can't be mistaken for a refusal, which is 0.
  std::atomic<int> secondUpload{-1};
  backup::CVaultLink* lib = w.lib.get();
  // The second Upload is tried from inside the first run's start report, when a job is certain to
  // be under way. The stop comes with card 1's report, so card 1 is complete and card 2 must not
  // be added.
  g_statusHook = [&](const BackupStatusCopy& s) {
    if (s.eventCode == kBackupJobStarted) secondUpload = lib->Upload();
    if (s.cardId == 1) lib->Stop();
  };
  ASSERT_EQ(w.RunUpload(), 1);
  EXPECT_EQ(secondUpload, 0);
  EXPECT_EQ(CountOps(*w.service, "AddCard"), 1);
  // A stop is not a failure: the last message is the usual one and no error log is written.
  EXPECT_EQ(w.Statuses().back().messageText, Str(backup::kStrBackupDone));
  EXPECT_FALSE(fs::exists(w.folder / "LastErrorOfBackup.xml"));

  // A stop while nothing runs is not kept for the next run.
  g_statusHook = nullptr;
  EXPECT_EQ(w.lib->Stop(), 1);
  EXPECT_FALSE(w.lib->UploadJob().StopRequested());
  EXPECT_FALSE(w.lib->DownloadJob().StopRequested());
  ASSERT_EQ(w.RunUpload(), 1);
  // The recorded calls add up over both runs: one from the stopped run and three from this one, as
  // card 1 is already stored and isn't sent again.
  EXPECT_EQ(CountOps(*w.service, "AddCard"), 4);
  EXPECT_EQ(w.Int("SELECT COUNT(*) FROM main WHERE backupstatus = 2"), 4);
}

// One card of 5000 bytes; each row makes the service answer one operation in a hostile way.
struct Hostile {
  // The operation's name, '=' and the answer to give; some rows add a number after a colon. The
  // SaveData rows with a number still end at state 2, those without one at state 1.
  const char* control;
  unsigned message;  // a status text the run must show (0: none)
  bool errorLog;     // the run failed and wrote LastErrorOfBackup.xml
  int status;        // the card's backup state afterwards
  bool saveEnd;      // the image transfer was closed
};

TEST(Upload, HostileAnswersFailCleanly) {
  // The rows fall into groups. A failure over folders ends the run before any card, writes the log
  // and leaves state 0. A failure over the image leaves state 1 and no log. A refused AddCard
  // comes after the image was closed and leaves state 0.
  const Hostile rows[] = {
      {"GetFolderList=fault", backup::kStrFolderListError, true, 0, false},
      {"GetFolderList=500", backup::kStrFolderListError, true, 0, false},
      {"GetFolderList=truncate", backup::kStrFolderListError, true, 0, false},
      {"GetFolderList=huge", backup::kStrFolderListError, true, 0, false},
      {"GetFolderList=doctype", backup::kStrFolderListError, true, 0, false},
      {"GetFolderList=silence", backup::kStrFolderListError, true, 0, false},
      {"GetFolderList=empty", backup::kStrIllegalUser, true, 0, false},
      {"AddFolder=zero", backup::kStrAddFolderError, true, 0, false},
      {"AddFolder=fault", backup::kStrAddFolderError, true, 0, false},
      {"UploadCard=noerror", backup::kStrNoDataServer, false, 1, false},
      {"UploadCard=filesn", backup::kStrNoDataServer, false, 1, false},
      {"UploadCard=silence", backup::kStrNoDataServer, false, 1, false},
      {"UploadCard=uidx", 0, false, 2, true},
      {"SaveStart=fault", 0, false, 1, false},
      {"SaveData=500:1", backup::kStrTimeout, false, 2, true},
      {"SaveData=empty:2", backup::kStrUploadFailed, false, 2, true},
      {"SaveData=fault", backup::kStrTimeout, false, 1, false},
      {"SaveData=doctype", backup::kStrTimeout, false, 1, false},
      {"SaveEnd=zero", 0, false, 1, true},
      {"AddCard=zero", backup::kStrError, false, 0, true},
      {"AddCard=huge", backup::kStrError, false, 0, true},
  };
  for (const Hostile& row : rows) {
    SCOPED_TRACE(row.control);
    // A new world for each row, so that no database state, recorded call or control carries over.
    BackupWorld w({}, 1000ms);
    ASSERT_TRUE(w.service->Ready());
    w.WriteImage("h.jpg", PlainImage(5000));
    w.AddCard(1, "h.jpg", "", 0, 0, {1});
    w.AddField(1, 0, 1, "Hostile", -1);
    w.service->Control(std::string(row.control) + "\n");
    // Expected to be 1 for the failing rows as well; the outcome is read from the messages, the
    // log and the card's state.
    ASSERT_EQ(w.RunUpload(), 1);

    for (const auto& c : w.service->Calls()) EXPECT_EQ(c.note, "") << c.op;
    if (row.message) {
      EXPECT_TRUE(w.SawMessage(Str(row.message)));
    }
    EXPECT_EQ(fs::exists(w.folder / "LastErrorOfBackup.xml"), row.errorLog);
    EXPECT_EQ(w.Int("SELECT backupstatus FROM main WHERE cardID = 1"), row.status);
    if (row.status == 1) {
      EXPECT_EQ(w.Int("SELECT backupid FROM main WHERE cardID = 1"), 0);
    }
    // SQLite answers a single "ok" when it finds the database file sound.
    EXPECT_EQ(w.Text("PRAGMA integrity_check"), L"ok");
    EXPECT_EQ(CountOps(*w.service, "SaveEnd") > 0, row.saveEnd);
    EXPECT_EQ(w.Statuses().back().eventCode, kBackupJobFinished);

    const std::string control = row.control;
    // The 5000 bytes need two chunks, 4096 and 904. Four calls show that refused data was sent
    // again and that the attempts then came to an end.
    if (control == "SaveData=fault") {
      EXPECT_EQ(CountOps(*w.service, "SaveData"), 4);
    }
    // With this answer the upload goes on with user id 0 and still stores the card.
    if (control == "UploadCard=uidx")
      for (const auto& c : w.service->Calls())
        if (c.op == "SaveStart") {
          EXPECT_EQ(c.Get("userid"), L"0");
        }
    // The log must contain neither the session key nor the word "secret", and the message must
    // stand directly below its heading. On failure only the log's length is printed.
    if (row.errorLog) {
      const std::wstring log =
          plat::Utf16LeToWide(FileBytes(w.folder / "LastErrorOfBackup.xml"));
      EXPECT_EQ(log.find(w.lib->UploadJob().SessionKey()), std::wstring::npos);
      EXPECT_EQ(log.find(L"secret"), std::wstring::npos);
      EXPECT_NE(log.find(L"Tip Info:\r\n" + Str(row.message)), std::wstring::npos) << log.size();
    }
  }
}

}  // namespace
