// The library's start-up and shut-down, its settings file and its entry points: as the plain
// object and through VaultLinkU.so as the main program binds it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backup/settings.h"
#include "common/xml_document.h"
#include "plat/profile.h"
#include "web/web_util.h"
#include "plat/textconv.h"
#include "service_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The refused bodies each break one rule: two elements swapped, the last one missing, a different
// root, and text cut off inside an element.
TEST(Settings, LoadsOnlyTheFourElementsInOrder) {
  TempProgramFolder folder;
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {"<cbackupconfig><database>d</database><webservice>w</webservice>"
       "<imagefolder>i</imagefolder><md5>m</md5></cbackupconfig>",
       true},
      {"<cbackupconfig><webservice>w</webservice><database>d</database>"
       "<imagefolder>i</imagefolder><md5>m</md5></cbackupconfig>",
       false},
      {"<cbackupconfig><database>d</database><webservice>w</webservice>"
       "<imagefolder>i</imagefolder></cbackupconfig>",
       false},
      {"<other/>", false},
      {"<cbackupconfig><database>d", false},
  };
  for (const auto& c : cases) {
    folder.WriteFile("c.xml", std::string("<?xml version=\"1.0\"?>") + c.body);
    backup::CBackupSettings s;
    EXPECT_EQ(s.Load(folder / "c.xml"), c.ok) << c.body;
    if (c.ok) {
      // Each value is the initial of its own element, so the joined text reads "dwim" only if
      // every value landed in the right field.
      EXPECT_EQ(s.database + s.webservice + s.imagefolder + s.md5, L"dwim");
    }
  }
  backup::CBackupSettings missing;
  EXPECT_FALSE(missing.Load(folder / "none.xml"));
}

// Constructing and destroying the library object is the whole action: the constructor loads the
// file and the destructor saves it. The unknown extra element and the loose spacing disappear,
// while the ampersand is decoded on loading and escaped again on saving.
TEST(Settings, WrittenBackAtUnloadInTheFixedLayout) {
  TempProgramFolder folder;
  folder.WriteFile("CBackupConfig.xml",
                   "<cbackupconfig>  <database>kelva.mdb</database><webservice/>\n"
                   "<imagefolder>Image &amp; more</imagefolder><md5>x</md5><extra/>"
                   "</cbackupconfig>");
  { backup::CVaultLink lib; }
  EXPECT_EQ(folder.ReadFile("CBackupConfig.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cbackupconfig>\r\n"
            "<database>kelva.mdb</database>\r\n<webservice/>\r\n"
            "<imagefolder>Image &amp; more</imagefolder>\r\n<md5>x</md5>\r\n"
            "</cbackupconfig>\r\n");
}

// Reads the file from the source tree, not a copy. Its empty webservice matters: the library then
// sets no endpoint and the proxy keeps its default.
TEST(Settings, ShippedFileLoads) {
  backup::CBackupSettings s;
  ASSERT_TRUE(s.Load(TempProgramFolder::SourceRoot() / "data" / "CBackupConfig.xml"));
  EXPECT_EQ(s.database, L"kelva.mdb");
  EXPECT_EQ(s.imagefolder, L"Image");
  EXPECT_EQ(s.webservice, L"");
  EXPECT_EQ(s.md5, L"");
}

TEST(Strings, LanguageOverlayFirstThenTheOwnTable) {
  TempProgramFolder folder;
  backup::CBackupStrings plain;
  EXPECT_EQ(plain.Load(1013), L"备份完成");
  EXPECT_FALSE(plain.Load(101).empty());
  folder.WriteFile("language.xml",
                   "<language><language>english</language><chinese><backup>zh.str</backup>"
                   "</chinese><english><main>main_en.str</main><backup>backup_en.str</backup>"
                   "</english></language>");
  folder.WriteFile("backup_en.str", "1013\tBackup done\n");
  backup::CBackupStrings strings;
  strings.LoadLanguageOverlay();
  EXPECT_EQ(strings.Load(1013), L"Backup done");
  // The overlay file holds only 1013, so 1012 has to come from the built-in table.
  EXPECT_EQ(strings.Load(1012), L"申请不到数据服务器");
  // A name that leaves the program folder is not followed.
  folder.WriteFile("language.xml",
                   "<language><language>english</language><english><backup>../x/backup_en.str"
                   "</backup></english></language>");
  // A fresh object is used, so the English text loaded above cannot be mistaken for a result of
  // this overlay.
  backup::CBackupStrings outside;
  outside.LoadLanguageOverlay();
  EXPECT_EQ(outside.Load(1013), L"备份完成");
}

TEST(EntryPoints, WithoutSettingsTheJobsAndTheDatabaseAnswerZero) {
  TempProgramFolder folder;
  // The database is present and only the settings file is missing, so the zero from
  // ConnectDatabase is due to the settings and not to an absent database.
  folder.CopyFromBuild("kelva.mdb");
  backup::CVaultLink lib;
  EXPECT_FALSE(lib.HasSettings());
  EXPECT_EQ(lib.ConnectDatabase(), 0);
  EXPECT_EQ(lib.Upload(), 0);
  EXPECT_EQ(lib.IsOngoing(), 0);
  EXPECT_EQ(lib.Test(), 1);
  // With no settings to supply an address, this is the proxy's own default.
  EXPECT_EQ(lib.Proxy()->Endpoint(), L"http://localhost/Jbybbaly/services/Backup");
}

TEST(EntryPoints, ConnectLoginCheckAndUrl) {
  BackupWorld w;
  ASSERT_TRUE(w.service->Ready());
  backup::CVaultLink& lib = *w.lib;
  EXPECT_EQ(lib.ConnectDatabase(), 1);  // the open connection is kept
  EXPECT_EQ(lib.CloseDatabase(), 1);
  EXPECT_EQ(lib.Upload(), 0);  // no connection
  EXPECT_EQ(lib.ConnectDatabase(), 1);
  // The fixture has already initialized and logged in, so a key is expected here without any call
  // in this test.
  const std::wstring key = lib.UploadJob().SessionKey();
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(lib.DownloadJob().SessionKey(), key);
  EXPECT_EQ(lib.DownloadJob().ControlCode(), L"CTRL-jbybbaly");

  // A refused login keeps the old key.
  EXPECT_EQ(lib.Login(L"alice", L"wrong"), 0);
  EXPECT_EQ(lib.UploadJob().SessionKey(), key);

  // Every request on the wire: the service answers 400 and notes any breach of the binding.
  auto calls = w.service->Calls();
  std::vector<std::string> ops;
  for (const auto& c : calls) {
    EXPECT_EQ(c.note, "") << c.op;
    ops.push_back(c.op);
  }
  // The first four calls are the fixture's Initialize and Login, each preceded by GetUserInfo. The
  // last pair is the refused login above. The database calls and the refused Upload add nothing to
  // the list.
  EXPECT_EQ(ops, (std::vector<std::string>{"GetUserInfo", "Initialize", "GetUserInfo", "Login",
                                           "GetUserInfo", "Login"}));
  EXPECT_EQ(calls[1].Get("strComcode"), L"jbybbaly");
  // The code that Initialize received comes back in the Login request, which is why Initialize has
  // to run first.
  EXPECT_EQ(calls[3].Get("Ctrlcode"), L"CTRL-jbybbaly");

  EXPECT_EQ(lib.CheckConnect(), 1);
  // The service now answers this operation with an error until the empty Control text below lifts
  // it, so both attempts inside CheckConnect fail.
  w.service->Control("GetUserInfo=500\n");
  const size_t before = w.service->Calls().size();
  EXPECT_EQ(lib.CheckConnect(), 0);
  EXPECT_EQ(w.service->Calls().size(), before + 2);  // tried twice
  w.service->Control("");

  // URLs that are not http(s) are refused and the calls stay on the old endpoint.
  for (const wchar_t* bad : {L"not a url", L"ftp://127.0.0.1/x", L"file:///etc/passwd", L""})
    EXPECT_EQ(lib.SetUrl(bad), 0) << bad;
  EXPECT_EQ(lib.CheckConnect(), 1);
  std::wstring elsewhere = w.service->BackupUrl();
  // Everything from the service path to the end is replaced, so host and port stay the same and
  // only the path is wrong.
  elsewhere.replace(elsewhere.find(L"/Jbybbaly"), std::wstring::npos, L"/nothing");
  // SetUrl accepts this address because its form is valid; that nothing useful answers there shows
  // only in the next call.
  EXPECT_EQ(lib.SetUrl(elsewhere.c_str()), 1);
  EXPECT_EQ(lib.CheckConnect(), 0);  // the service answers 400 there
  // The working address has to be back before Logout, which must reach the service to return 1.
  EXPECT_EQ(lib.SetUrl(w.service->BackupUrl().c_str()), 1);
  EXPECT_EQ(lib.Logout(), 1);
}

TEST(EntryPoints, InitializeLoginAndSetUrlRefusedWhileAJobRuns) {
  BackupWorld w;
  ASSERT_TRUE(w.service->Ready());
  w.WriteImage("a.jpg", PlainImage(3000));
  w.AddCard(1, "a.jpg", "", 0, 0, {1});
  w.AddField(1, 0, 1, "Busy", -1);
  backup::CVaultLink* lib = w.lib.get();
  // Each answer gets its own decimal digit, so one number tells which call misbehaved: 10 would
  // mean that Login alone was accepted, 10000 that IsOngoing did not report the job. The starting
  // -1 remains if the hook never sees the job start.
  std::atomic<int> answers{-1};
  g_statusHook = [&](const BackupStatusCopy& s) {
    if (s.eventCode == kBackupJobStarted)
      answers = lib->Initialize(&RecordStatus) * 100 + lib->Login(L"alice", L"secret") * 10 +
                lib->SetUrl(L"http://127.0.0.1:1/x") + lib->DownLoad() * 1000 +
                (lib->IsOngoing() == 1 ? 0 : 10000);
  };
  ASSERT_EQ(w.RunUpload(), 1);
  EXPECT_EQ(answers, 0);
  // The refused calls did not disturb the running job: its card still ends up marked as uploaded.
  EXPECT_EQ(w.Int("SELECT backupstatus FROM main WHERE cardID = 1"), 2);
}

TEST(EntryPoints, UnloadEndsATransferInFlight) {
  // The request timeout of 30 s is far above the 2.5 s allowed for the unload, so a quick end can
  // come only from the cancelling in the destructor and not from a timeout.
  BackupWorld w({}, 30000ms);
  ASSERT_TRUE(w.service->Ready());
  w.WriteImage("a.jpg", PlainImage(3000));
  w.AddCard(1, "a.jpg", "", 0, 0, {1});
  w.AddField(1, 0, 1, "Slow", -1);
  w.service->Control("SaveStart=silence\n");
  ASSERT_EQ(w.lib->Upload(), 1);
  // Unloading too early would not test a transfer in flight, so the loop waits until SaveStart has
  // reached the service. The limit of 20 s keeps a job that never gets there from hanging the
  // test.
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (w.service->Ops().empty() || w.service->Ops().back() != "SaveStart") {
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    std::this_thread::sleep_for(10ms);
  }
  const auto start = std::chrono::steady_clock::now();
  w.lib.reset();  // the service stays silent for 3 s; the unload must not wait for it
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  // The cut-off card keeps status 0, so it still counts as not uploaded.
  EXPECT_EQ(w.Int("SELECT backupstatus FROM main WHERE cardID = 1"), 0);
}

TEST(EntryPoints, CompanyCodeComesFromTheProfile) {
  BackupWorld w;
  ASSERT_TRUE(w.service->Ready());
  plat::AppProfile().WriteString(L"BACKUP", L"Comcode", L"acme");
  const int initialized = w.lib->Initialize(&RecordStatus);
  // The profile is put back before the first assertion, because a failing ASSERT leaves the test
  // at once and would otherwise leave "acme" behind for later tests.
  plat::AppProfile().WriteString(L"BACKUP", L"Comcode", L"jbybbaly");
  ASSERT_EQ(initialized, 1);
  EXPECT_EQ(w.lib->DownloadJob().ControlCode(), L"CTRL-acme");
  EXPECT_EQ(w.service->Calls().back().Get("strComcode"), L"acme");
}

// What an upload stored comes back through the restore operations and image addresses.
TEST(EntryPoints, UploadedCardsComeBackThroughTheRestoreOperations) {
  BackupWorld w;
  ASSERT_TRUE(w.service->Ready());
  const std::string image = PlainImage(6000, 9);
  w.WriteImage("r.jpg", image);
  w.AddCard(1, "r.jpg", "", 0, 0, {3}, 5, 6);
  // The angle brackets check the escaping: the text has to survive being sent, stored and returned
  // inside XML.
  w.AddField(1, 0, 1, "Restored <Name>", -1);
  ASSERT_EQ(w.RunUpload(), 1);

  backup::CBackupT& proxy = *w.lib->Proxy();
  const std::wstring key = w.lib->UploadJob().SessionKey();
  std::wstring list;
  ASSERT_EQ(proxy.GetCardList(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><search><curpage>1"
                              L"</curpage><pagesize>20</pagesize><folder/></search>",
                              key, &list),
            backup::SoapStatus::kOk);
  CXmlDocument cards;
  ASSERT_TRUE(cards.SetText(list) && cards.FindElement(L"namecard") && cards.EnterElement());
  ASSERT_TRUE(cards.FindElement(L"totalhit"));
  EXPECT_EQ(cards.GetText(), L"1");
  ASSERT_TRUE(cards.FindElement(L"card"));
  // The nc attribute carries the service's id for the card, the same number that the upload wrote
  // to backupid in the local row.
  const int serverId = std::stoi(cards.GetAttribute(L"nc"));
  EXPECT_EQ(serverId, w.Int("SELECT backupid FROM main WHERE cardID = 1"));

  std::wstring detailText;
  ASSERT_EQ(proxy.GetCardDetail(serverId, key, &detailText), backup::SoapStatus::kOk);
  CXmlDocument detail;
  ASSERT_TRUE(detail.SetText(detailText) && detail.FindElement(L"carddetail") &&
              detail.EnterElement());
  std::vector<std::wstring> names;
  std::wstring frontUrl;
  // FindElement without a name steps through the children one after another, so names records
  // their order as well as their presence. i2 is expected even though this card has no back image.
  while (detail.FindElement()) {
    names.push_back(detail.GetNodeName());
    if (detail.GetNodeName() == L"i1") frontUrl = detail.GetText();
    if (detail.GetNodeName() == L"f") {
      EXPECT_EQ(detail.GetText(), L"Restored <Name>");
    }
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"folder", L"i1", L"i2", L"ad", L"ud", L"f", L"l1",
                                              L"l2"}));
  // The image address serves the bytes the service stored, which are the file's.
  bool ok = false;
  // Only the success flag is used here. The bytes are compared below through the service's own
  // store, using the image id after the last slash of the address.
  CWebUtil::HttpGet(frontUrl, ok);
  EXPECT_TRUE(ok);
  const size_t slash = frontUrl.rfind(L'/');
  ASSERT_NE(slash, std::wstring::npos);
  EXPECT_EQ(w.service->ServerImage(std::stoi(frontUrl.substr(slash + 1))), image);
}

// VaultLinkU.so as the main program binds it.
TEST(VaultLinkLibrary, ExportsTheTwelveEntryPoints) {
  // Created before the library is loaded, so that the library starts in a program folder without a
  // settings file.
  TempProgramFolder folder;
  // RTLD_NOW resolves undefined functions during loading, so a missing one fails the assertion
  // below instead of a later call. RTLD_LOCAL keeps the library's symbols from resolving
  // references in libraries loaded afterwards.
  void* lib = dlopen((TempProgramFolder::BuildProgramFolder() / "VaultLinkU.so").c_str(),
                     RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"Initialize", "Test", "Upload", "DownLoad", "Stop", "Logout",
                           "IsOngoing", "CheckConnect", "SetUrl", "Login", "ConnectDatabase",
                           "CloseDatabase"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // The worker is internal and must not be visible among the exports.
  EXPECT_EQ(dlsym(lib, "UploadWorker"), nullptr);
  auto test = reinterpret_cast<int (*)()>(dlsym(lib, "Test"));
  auto connect = reinterpret_cast<int (*)()>(dlsym(lib, "ConnectDatabase"));
  // The exported function takes an int, unlike the member function, so the pointer type has to
  // match the export.
  auto download = reinterpret_cast<int (*)(int)>(dlsym(lib, "DownLoad"));
  auto ongoing = reinterpret_cast<int (*)()>(dlsym(lib, "IsOngoing"));
  EXPECT_EQ(test(), 1);
  EXPECT_EQ(connect(), 0);  // no settings file in this program folder
  EXPECT_EQ(download(1), 0);
  EXPECT_EQ(ongoing(), 0);
  dlclose(lib);
}

}  // namespace
