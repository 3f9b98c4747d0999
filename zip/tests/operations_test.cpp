// The compress and extract operations against Info-ZIP and Python's zipfile, with hostile
// archives, the dialog forms and the folder operations.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>

#include "plat/reporter.h"
#include "plat/textconv.h"
#include "zip_test_util.h"
#include "zipops/operations.h"

using namespace ziptest;

namespace {

// Options for tests without a user: no messages and no overwrite question.
zipops::ZipOptions Quiet(char separator = '\\') {
  zipops::ZipOptions o;
  o.separator = separator;
  o.quiet = true;
  o.askOverwrite = false;
  return o;
}


// The name lists are compared first. That ASSERT leaves this helper on a difference, so got.at()
// below finds every name; the calling test itself carries on.
void ExpectSameTree(const std::map<std::string, Node>& want, const std::map<std::string, Node>& got,
                    const std::string& label) {
  std::vector<std::string> wantNames, gotNames;
  for (const auto& [n, _] : want) wantNames.push_back(n);
  for (const auto& [n, _] : got) gotNames.push_back(n);
  ASSERT_EQ(gotNames, wantNames) << label;
  for (const auto& [name, node] : want) {
    const Node& g = got.at(name);
    EXPECT_EQ(g.folder, node.folder) << label << " " << name;
    // Compared inside EXPECT_TRUE so that a failure does not print whole file contents.
    EXPECT_TRUE(g.bytes == node.bytes) << label << " " << name;
    if (!node.folder) {  // DOS times have a 2-second step; tools round either way
      EXPECT_LE(std::abs(g.time - node.time), 1) << label << " " << name;
    }
  }
}

// Lists each entry of an archive as Python's zipfile sees it, and the result of testzip().
const char* kDescribe = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
root = sys.argv[2]
for i in z.infolist():
    data = z.read(i)
    name = i.orig_filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')
    print(name.hex(), i.flag_bits, i.compress_type, i.create_version, i.create_system,
          i.extract_version, len(i.extra), len(i.comment), i.external_attr, i.file_size,
          i.compress_size, '%04d-%02d-%02d' % i.date_time[:3],
          'same' if (i.file_size == 0 or open(root + '/' + name.decode('utf-8').replace('\\', '/'), 'rb').read() == data) else 'differs')
print('testzip', z.testzip(), len(z.comment))
)PY";

}  // namespace

// Archives of another tool, in each of its forms, extract to the same bytes, tree and times.
TEST(ZipInterop, ForeignArchivesExtractToTheSameTree) {
  struct Case {
    const char* what;
    const char* command;  // run in the folder holding T/, writes a.zip there
  };
  // The forms differ in what the reader must handle: stored data, sizes placed after the data, an
  // end record 65022 bytes before the end of the file, and offsets shifted by a prefix.
  const Case cases[] = {
      {"zip -r", "zip -qr a.zip T"},
      {"zip -r -0 (stored)", "zip -qr0 a.zip T"},
      {"zip streamed through a pipe", "zip -qr - T | cat > a.zip"},
      {"zip with a 65000-byte comment",
       "zip -qr a.zip T && head -c 65000 /dev/zero | tr '\\0' c | zip -qz a.zip"},
      {"zip behind a prefix stub", "zip -qr x.zip T && (printf '#!/bin/sh\\nexit 0\\n'; cat x.zip) > a.zip"},
      {"python zipfile",
       "python3 -c \"import zipfile, os\n"
       "with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
       "  for d, _, fs in os.walk('T'):\n"
       "    for f in fs: z.write(os.path.join(d, f))\""},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    MakeSampleTree(dir / "T");
    ASSERT_EQ(Shell(c.command, dir.Path()), 0) << c.what;
    const fs::path dest = dir / "out";
    EXPECT_EQ(zipops::UnCompFile2Path((dir / "a.zip").string(), dest.string(), Quiet()), 1)
        << c.what;
    // The entry names begin with T/, so the tree reappears one level below the destination.
    ExpectSameTree(Tree(dir / "T"), Tree(dest / "T"), c.what);
  }
}

// Our archives, written with either separator, pass unzip -t and Python's zipfile, with the
// header fields as written: no extras or comments, made-by 0, version 20, deflate, flag 0 or the
// UTF-8 flag, empty entries of two bytes, folders after their sub-folders, times from 1980 on.
TEST(ZipInterop, OurArchivesPassTheOracles) {
  // Both separators must give the same entries, apart from the character in the names, and the
  // same tree on extraction.
  for (char separator : {'\\', '/'}) {
    ScratchFolder dir;
    MakeSampleTree(dir / "T");
    WriteFile(dir / "T" / "old.txt", "from before 1980");
    // Lies before the first date a DOS field can hold, so the archive has to store 1980-01-01
    // instead.
    SetTime(dir / "T" / "old.txt", 100000000);  // 1973
    fs::create_directory(dir / "T" / "empty-folder");
    ::chmod((dir / "T" / "photo.bin").c_str(), 0444);
    ASSERT_EQ(zipops::CompressDir2File((dir / "T").string(), "a.zip", Quiet(separator)), 1);

    EXPECT_EQ(Shell("unzip -tq a.zip", dir.Path()), 0);
    int rc = 0;
    // The second argument is the folder holding T, because the script appends each entry name to
    // it to compare the packed bytes with the source file.
    std::string out = Python(kDescribe, {(dir / "a.zip").string(), dir.Path().string()},
                             dir.Path(), &rc);
    ASSERT_EQ(rc, 0) << out;
    std::map<std::string, std::vector<std::string>> entries;
    std::vector<std::string> order;
    std::istringstream lines(out);
    std::string line, testzip;
    while (std::getline(lines, line)) {
      // Each line splits into 13 words: 0 is the name in hex, 1 the flag, 2 the method, 3 to 5 the
      // versions and system, 6 and 7 the extra and comment lengths, 8 the attributes, 9 and 10 the
      // sizes, 11 the date and 12 the comparison. Hex keeps odd bytes in a name from upsetting the
      // split.
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w[0] == "testzip") {
        testzip = line;
        continue;
      }
      std::string name;
      // Two hex digits make one byte, so UTF-8 names come back byte for byte.
      for (size_t i = 0; i < w[0].size(); i += 2) name += static_cast<char>(std::stoi(w[0].substr(i, 2), nullptr, 16));
      order.push_back(name);
      entries[name] = w;
    }
    EXPECT_EQ(testzip, "testzip None 0");
    const std::string s(1, separator);
    // Position of a name in archive order, or the number of entries when it is missing.
    auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    // Folders that directly hold files, such as sub and inner, have no entry of their own.
    // only-folders and empty-folder hold no files directly and are listed.
    const std::vector<std::string> names = {
        "T" + s + "notes.txt", "T" + s + "photo.bin", "T" + s + "empty.dat",
        "T" + s + "sub" + s + "deeper" + s + "zeros.bin", "T" + s + "sub" + s + "名片.txt",
        "T" + s + "only-folders" + s + "inner" + s + "x.txt", "T" + s + "only-folders",
        "T" + s + "old.txt", "T" + s + "empty-folder"};
    // Together with the lookups below this proves that exactly these names are present, each once.
    EXPECT_EQ(order.size(), names.size());
    for (const std::string& n : names) {
      ASSERT_TRUE(entries.count(n)) << n;
      const auto& w = entries[n];
      // Only the name with Chinese characters needs the UTF-8 flag, 0x800 or 2048.
      const bool ascii = n.find("名") == std::string::npos;
      EXPECT_EQ(w[1], ascii ? "0" : "2048") << n;  // flag
      EXPECT_EQ(w[2], "8") << n;                    // method
      EXPECT_EQ(w[3], "0") << n;                    // made by
      EXPECT_EQ(w[4], "0") << n;
      EXPECT_EQ(w[5], "20") << n;                   // version needed
      EXPECT_EQ(w[6] + w[7], "00") << n;            // extra field, comment
      EXPECT_EQ(w[12], "same") << n;
    }
    EXPECT_EQ(entries["T" + s + "empty.dat"][8], "0");  // a file, not a folder
    // Deflating no input still yields an empty final block, which takes two bytes.
    EXPECT_EQ(entries["T" + s + "empty.dat"][9] + "/" + entries["T" + s + "empty.dat"][10], "0/2");
    // DOS attribute bits: 1 is read-only and 16 is a folder.
    EXPECT_EQ(entries["T" + s + "photo.bin"][8], "1");  // read-only
    EXPECT_EQ(entries["T" + s + "only-folders"][8], "16");
    EXPECT_EQ(entries["T" + s + "empty-folder"][8], "16");
    EXPECT_GT(at("T" + s + "only-folders"), at("T" + s + "only-folders" + s + "inner" + s + "x.txt"));
    EXPECT_EQ(entries["T" + s + "old.txt"][11], "1980-01-01");

    // And back: the tree again, empty folder and empty file included.
    const fs::path dest = dir / "out";
    // a.zip exists beside out, not in it, so the relative path finds nothing and the guarded call
    // answers 0.
    EXPECT_EQ(zipops::Guarded([&] { return zipops::UnCompFile2Path("a.zip", dest.string(), Quiet()); }, true), 0)
        << "a relative archive path resolves against the destination";
    ASSERT_EQ(zipops::UnCompFile2Path((dir / "a.zip").string(), dest.string(), Quiet()), 1);
    auto want = Tree(dir / "T");
    // Taking over the extracted time exempts this one field; the name and bytes of old.txt are
    // still compared.
    want["old.txt"].time = Tree(dest / "T")["old.txt"].time;  // stored as 1980-01-01
    ExpectSameTree(want, Tree(dest / "T"), std::string("separator ") + separator);
    EXPECT_TRUE(fs::is_regular_file(dest / "T" / "empty.dat"));
    EXPECT_TRUE(fs::is_directory(dest / "T" / "empty-folder"));
    struct stat st {};
    ::stat((dest / "T" / "photo.bin").c_str(), &st);
    // The source had mode 0444, so its read-only attribute must come back as no write bit for
    // anyone, while notes.txt stays writable by its owner.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ::stat((dest / "T" / "notes.txt").c_str(), &st);
    EXPECT_NE(st.st_mode & 0200, 0u);
  }
}

namespace {

// Writes an archive with Python; entry names are first written as placeholders of the same
// length ("QQQ", "RRRRR", ...) and then replaced byte for byte in the local and central headers.
void CraftArchive(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string script =
      "import sys, zipfile\n"
      "names = sys.argv[2::2]\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for i, n in enumerate(names):\n"
      "        z.writestr(chr(81 + i) * len(n.encode()), open(sys.argv[3 + 2 * i], 'rb').read())\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "for i, n in enumerate(names):\n"
      "    data = data.replace((chr(81 + i) * len(n.encode())).encode(), n.encode())\n"
      "open(sys.argv[1], 'wb').write(data)\n";
  // The script expects the archive first and then pairs of name and content file, which is why it
  // takes every second argument as a name.
  std::vector<std::string> args = {archive.string()};
  ScratchFolder contents;
  for (const auto& [name, content] : entries) {
    // args grows by two per entry, so the content files are called 1, 3, 5 and so on and do not
    // collide.
    const fs::path file = contents / std::to_string(args.size());
    WriteFile(file, content);
    args.push_back(name);
    args.push_back(file.string());
  }
  int rc = 0;
  Python(script, args, archive.parent_path(), &rc);
  // Ends just this helper; a calling test goes on and has to notice a missing archive itself.
  ASSERT_EQ(rc, 0);
}

// Patches the 4-byte field at `offset` of the first local header and its central header copy.
void PatchFirstEntry(const fs::path& archive, size_t localField, size_t centralField, uint32_t value) {
  std::string bytes = ReadFile(archive);
  // Searches from the back, since the end record is the last structure in the file.
  size_t end = bytes.rfind(std::string("PK\5\6", 4));
  ASSERT_NE(end, std::string::npos);
  // Three of the four offset bytes are read, which suffices for archives below 16 MiB. The
  // directory starts with the first entry's header, so its offset is the one needed.
  size_t central = static_cast<uint8_t>(bytes[end + 16]) | static_cast<uint8_t>(bytes[end + 17]) << 8 |
                   static_cast<uint8_t>(bytes[end + 18]) << 16;
  // With fields 22 and 24 this changes the declared uncompressed size in both headers.
  for (size_t at : {localField, central + centralField}) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  }
  WriteFile(archive, bytes);
}

}  // namespace

// Hostile archives: nothing lands outside the destination, nothing half-written stays, and the
// operation answers.
TEST(ZipHostile, NothingLeavesTheDestination) {
  // One MiB of a single letter packs into very little, so an entry declared as 10 bytes unpacks to
  // far more.
  const std::string big(1 << 20, 'z');
  std::string words;
  // A fixed pseudo-random sequence, so the archive is the same on each run. The unsigned
  // arithmetic wraps by definition, and the higher bits are used because the low ones of such a
  // generator repeat quickly.
  for (unsigned i = 0; words.size() < 100000; i = i * 1103515245 + 12345) words += "card name phone mail "[(i >> 16) % 21];
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir)> make;  // writes dir/a.zip; dir/out is the destination
    int result;
    std::vector<std::string> landed;                // below out/, besides what the case planted
  };
  // Names that climb out or are absolute are skipped: the call still returns 1 and ok.txt lands.
  // Encrypted, mis-sized or damaged entries make it return 0 with nothing left in out. In the
  // planted case, entries behind the folder link are skipped, while to-file takes the place of the
  // link of that name.
  const Case cases[] = {
      {"../x", [](const fs::path& d) { CraftArchive(d / "a.zip", {{"../x", "evil"}, {"ok.txt", "ok"}}); },
       1, {"ok.txt"}},
      {"/x", [](const fs::path& d) { CraftArchive(d / "a.zip", {{"/tmp/x", "evil"}, {"ok.txt", "ok"}}); },
       1, {"ok.txt"}},
      {"C:\\x", [](const fs::path& d) { CraftArchive(d / "a.zip", {{"C:\\x", "evil"}, {"ok.txt", "ok"}}); },
       1, {"ok.txt"}},
      {"a\\..\\..\\x",
       [](const fs::path& d) { CraftArchive(d / "a.zip", {{"a\\..\\..\\x", "evil"}, {"ok.txt", "ok"}}); },
       1, {"ok.txt"}},
      {"zip -e", [](const fs::path& d) {
         WriteFile(d / "s" / "secret.txt", "secret");
         Shell("cd s && zip -q -P pw ../a.zip secret.txt", d);
       }, 0, {}},
      {"zip -y link", [](const fs::path& d) {
         fs::create_directories(d / "s");
         fs::create_symlink("/etc/passwd", d / "s" / "link");
         Shell("cd s && zip -qy ../a.zip link", d);
       }, 1, {"link"}},
      {"larger size declared", [](const fs::path& d) {
         CraftArchive(d / "a.zip", {{"big.txt", "small content"}});
         PatchFirstEntry(d / "a.zip", 22, 24, 5000);
       }, 0, {}},
      {"declared-small bomb", [&](const fs::path& d) {
         CraftArchive(d / "a.zip", {{"big.txt", big}});
         PatchFirstEntry(d / "a.zip", 22, 24, 10);
       }, 0, {}},
      {"flipped data byte", [&](const fs::path& d) {
         CraftArchive(d / "a.zip", {{"big.txt", words}});
         std::string bytes = ReadFile(d / "a.zip");
         bytes[30 + 7 + (bytes.size() - 30 - 7) / 4] ^= 0x40;  // inside the compressed data
         WriteFile(d / "a.zip", bytes);
       }, 0, {}},
      {"link planted in the destination", [](const fs::path& d) {
         fs::create_directories(d / "out");
         fs::create_directories(d / "outside");
         fs::create_symlink(d / "outside", d / "out" / "planted");
         WriteFile(d / "outside" / "file", "outside");
         fs::create_symlink(d / "outside" / "file", d / "out" / "to-file");
         CraftArchive(d / "a.zip", {{"planted/x.txt", "evil"}, {"planted\\y.txt", "evil"},
                                    {"to-file", "replaced"}});
       }, 1, {"planted", "to-file"}},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    WriteFile(dir / "sentinel", "keep");
    c.make(dir.Path());
    ASSERT_TRUE(fs::exists(dir / "a.zip")) << c.what;
    // Taken after make, so the archive and whatever the case planted belong to the expected state.
    const auto before = Tree(dir.Path());
    auto reporter = std::make_shared<plat::RecordingReporter>();
    plat::ScopedReporter scoped(reporter);
    // quiet keeps its default here, because failures are expected to produce a message.
    zipops::ZipOptions o;
    o.askOverwrite = false;
    int result = zipops::Guarded(
        [&] { return zipops::UnCompFile2Path((dir / "a.zip").string(), (dir / "out").string(), o); },
        false);
    EXPECT_EQ(result, c.result) << c.what;
    // A failure has to be told to the user, not just returned.
    if (c.result == 0) {
      EXPECT_FALSE(reporter->Texts().empty()) << c.what;
    }

    // Outside out/ nothing changed; inside, only the expected names.
    auto after = Tree(dir.Path());
    // Drops the destination from the comparison. The test is for "out" or the prefix "out/", since
    // a plain "out" prefix would also drop the folder "outside", which must be watched. erase()
    // returns the next iterator, so the loop does not step past an entry.
    for (auto it = after.begin(); it != after.end();) {
      it = it->first == "out" || it->first.rfind("out/", 0) == 0 ? after.erase(it) : std::next(it);
    }
    auto beforeOutside = before;
    for (auto it = beforeOutside.begin(); it != beforeOutside.end();) {
      it = it->first == "out" || it->first.rfind("out/", 0) == 0 ? beforeOutside.erase(it) : std::next(it);
    }
    ExpectSameTree(beforeOutside, after, c.what);
    // The destination may not have been created at all when nothing was extracted.
    std::vector<std::string> landed = fs::exists(dir / "out") ? Listing(dir / "out") : std::vector<std::string>{};
    EXPECT_EQ(landed, c.landed) << c.what;
    // The content is checked as well, because a file of that name may exist on the machine for
    // other reasons.
    EXPECT_FALSE(fs::exists("/tmp/x") && ReadFile("/tmp/x") == "evil") << c.what;
  }
}

TEST(ZipHostile, LinksAndTargetsAreNeverFollowed) {
  ScratchFolder dir;
  fs::create_directories(dir / "s");
  fs::create_symlink("/etc/passwd", dir / "s" / "link");
  // With -y zip stores the link itself: the entry's data is the path it points to.
  ASSERT_EQ(Shell("cd s && zip -qy ../a.zip link", dir.Path()), 0);
  ASSERT_EQ(zipops::UnCompFile2Path((dir / "a.zip").string(), (dir / "out").string(), Quiet()), 1);
  EXPECT_FALSE(fs::is_symlink(dir / "out" / "link"));
  EXPECT_EQ(ReadFile(dir / "out" / "link"), "/etc/passwd");  // the link's text as a plain file

  // A link planted at a target's place is replaced, its own target left alone.
  ScratchFolder dir2;
  fs::create_directories(dir2 / "out");
  WriteFile(dir2 / "outside", "outside");
  fs::create_symlink(dir2 / "outside", dir2 / "out" / "to-file");
  CraftArchive(dir2 / "a.zip", {{"to-file", "replaced"}});
  ASSERT_EQ(zipops::UnCompFile2Path((dir2 / "a.zip").string(), (dir2 / "out").string(), Quiet()), 1);
  EXPECT_EQ(ReadFile(dir2 / "outside"), "outside");
  // Together with the unchanged outside file this shows that the link was replaced and not written
  // through.
  EXPECT_FALSE(fs::is_symlink(dir2 / "out" / "to-file"));
  EXPECT_EQ(ReadFile(dir2 / "out" / "to-file"), "replaced");
  // Extraction applies the time and read-only, never set-id or exec bits.
  struct stat st {};
  ::stat((dir / "out" / "link").c_str(), &st);
  // The mask covers set-user-id, set-group-id, the sticky bit and the three execute bits.
  EXPECT_EQ(st.st_mode & 07111, 0u);
}

namespace {

// A chooser that answers from a script and counts the wait cursors shown.
class ScriptedUi : public zipops::ZipUi {
 public:
  // Answers are taken from the front, one per call. An empty file list or a nullopt folder plays a
  // cancelled dialog, and so does a script that has run out.
  std::vector<std::vector<std::string>> files;
  std::vector<std::optional<std::string>> folders;
  // Holds file filters and folder titles in the order asked, so back() belongs to the latest
  // dialog.
  std::vector<std::wstring> asked;
  int busy = 0;

  std::vector<std::string> ChooseFiles(const std::wstring& filter, bool) override {
    asked.push_back(filter);
    auto answer = files.empty() ? std::vector<std::string>{} : files.front();
    if (!files.empty()) files.erase(files.begin());
    return answer;
  }
  std::optional<std::string> ChooseFolder(const std::wstring& title) override {
    asked.push_back(title);
    auto answer = folders.empty() ? std::nullopt : folders.front();
    if (!folders.empty()) folders.erase(folders.begin());
    return answer;
  }
  // The null handle has nothing to release; the count alone is of interest.
  std::shared_ptr<void> Busy() override {
    ++busy;
    return nullptr;
  }
};

}  // namespace

TEST(ZipDialogs, ScriptedChooserAndMessages) {
  ScratchFolder dir;
  MakeSampleTree(dir / "T");
  // Begins like an archive but has no end record, so opening it must fail.
  WriteFile(dir / "broken.zip", "PK not really");
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  ScriptedUi ui;
  zipops::ZipOptions o;
  // The options hold a plain pointer, so ui must outlive the calls that use o.
  o.ui = &ui;

  // The first answer cancels. The second picks two files, which become two archives beside their
  // sources but give a single message.
  ui.files = {{}, {(dir / "T" / "notes.txt").string(), (dir / "T" / "photo.bin").string()}};
  zipops::OnCompressFilesDlg(o);  // cancelled: nothing
  EXPECT_TRUE(reporter->Texts().empty());
  zipops::OnCompressFilesDlg(o);
  EXPECT_EQ(reporter->Texts(), std::vector<std::wstring>{L"Compressed OK"});
  EXPECT_TRUE(fs::exists(dir / "T" / "notes.zip"));
  EXPECT_TRUE(fs::exists(dir / "T" / "photo.zip"));
  EXPECT_EQ(ui.asked.back(), L"All Files (*.*)|*.*");

  reporter->Clear();
  // Again a cancelled dialog first, which must stay silent, and then a real choice.
  ui.folders = {std::nullopt, (dir / "T").string()};
  zipops::OnCompressDirDlg(o);
  EXPECT_TRUE(reporter->Texts().empty());
  zipops::OnCompressDirDlg(o);
  EXPECT_EQ(reporter->Texts(), std::vector<std::wstring>{L"Compressed OK"});
  EXPECT_EQ(ui.asked.back(), L"请选择要压缩的文件夹：");
  EXPECT_TRUE(fs::exists(dir / "T.zip"));
  // A lower bound: the two completed runs are expected to show a wait cursor, and nothing is
  // demanded of the cancelled ones.
  EXPECT_GE(ui.busy, 2);

  reporter->Clear();
  ui.files = {{(dir / "broken.zip").string()}};
  zipops::OnUncompFileDlg(o);
  auto texts = reporter->Texts();
  // The specific error comes first and the general failure message after it.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find(L"broken.zip"), std::wstring::npos);  // the archive and its cause
  EXPECT_NE(texts[0].find(L"11"), std::wstring::npos);
  EXPECT_EQ(texts[1], L"解压失败！");
  reporter->Clear();
  ui.files = {{(dir / "T" / "notes.zip").string()}};
  // Moved away so that no overwrite question arises and the original remains for comparison. The
  // file returns to T, which shows that extraction goes to the archive's own folder.
  fs::rename(dir / "T" / "notes.txt", dir / "notes.orig");
  zipops::OnUncompFileDlg(o);
  EXPECT_EQ(reporter->Texts(), std::vector<std::wstring>{L"UnCompressed OK"});
  EXPECT_EQ(ReadFile(dir / "T" / "notes.txt"), ReadFile(dir / "notes.orig"));
}

TEST(ZipDialogs, TheOverwriteQuestionsThreeAnswers) {
  struct Case {
    int answer;
    int result;
    std::string first, second;  // contents afterwards
  };
  // Yes replaces the file, No keeps it and goes on with the next, and Cancel ends the whole
  // extraction with result 0.
  const Case cases[] = {
      {plat::kAnswerYes, 1, "new 1", "new 2"},
      {plat::kAnswerNo, 1, "old 1", "new 2"},
      {plat::kAnswerCancel, 0, "old 1", "old 2"},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    CraftArchive(dir / "a.zip", {{"one.txt", "new 1"}, {"two.txt", "new 2"}});
    WriteFile(dir / "out" / "one.txt", "old 1");
    WriteFile(dir / "out" / "two.txt", "old 2");
    auto reporter = std::make_shared<plat::RecordingReporter>();
    plat::ScopedReporter scoped(reporter);
    reporter->QueueAnswer(c.answer);
    // Meant for two.txt, which is therefore replaced after Yes and No alike. After Cancel the
    // question is not reached, and two.txt stays old.
    reporter->QueueAnswer(plat::kAnswerYes);
    // Default options, because these are the ones that ask before overwriting.
    EXPECT_EQ(zipops::UnCompFile2Path((dir / "a.zip").string(), (dir / "out").string(), {}), c.result);
    EXPECT_EQ(reporter->Messages().at(0).text, L"该文件已存在，是否覆盖？");
    EXPECT_EQ(reporter->Messages().at(0).flags, unsigned{plat::kYesNoCancel | plat::kIconError});
    EXPECT_EQ(ReadFile(dir / "out" / "one.txt"), c.first) << c.answer;
    EXPECT_EQ(ReadFile(dir / "out" / "two.txt"), c.second) << c.answer;
    // No temporary file may remain beside the two targets, whichever answer was given.
    EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"one.txt", "two.txt"}));
  }
}

TEST(ZipDialogs, ExistingFoldersAreSkippedAndMissingFilesOfferRetry) {
  ScratchFolder dir;
  CraftArchive(dir / "a.zip", {{"one.txt", "new 1"}});
  // A folder already has the entry's name. The entry is passed over without a question, and the
  // call still counts as successful.
  fs::create_directories(dir / "out" / "one.txt");
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  EXPECT_EQ(zipops::UnCompFile2Path((dir / "a.zip").string(), (dir / "out").string(), {}), 1);
  EXPECT_TRUE(reporter->Texts().empty());
  EXPECT_TRUE(fs::is_directory(dir / "out" / "one.txt"));

  zip::CZipStore store;
  store.Open((dir / "b.zip").string(), false);
  // Retry tries the missing file again and fails again, so the same question appears twice; Cancel
  // then ends the call with 0.
  reporter->QueueAnswer(plat::kAnswerRetry);
  reporter->QueueAnswer(plat::kAnswerCancel);
  const std::string missing = (dir / "missing.txt").string();
  EXPECT_EQ(zipops::CompressFile(store, missing, {}), 0);
  const std::wstring asked = L"访问文件" + plat::Utf8ToWide(missing) + L"失败！";
  EXPECT_EQ(reporter->Texts(), (std::vector<std::wstring>{asked, asked}));
  EXPECT_EQ(reporter->Messages()[0].flags, unsigned{plat::kRetryCancel | plat::kIconError});
  // The unreadable source must not leave an empty entry in the open archive.
  EXPECT_EQ(store.EntryCount(), 0u);
}

TEST(ZipFolders, DeleteDirRefusesRootAndFollowsNoLinks) {
  ScratchFolder dir;
  WriteFile(dir / "outside" / "keep.txt", "keep");
  WriteFile(dir / "victim" / "a" / "b.txt", "b");
  fs::create_symlink(dir / "outside", dir / "victim" / "a" / "link");
  fs::create_symlink(dir / "outside", dir / "folder-link");
  ::chmod((dir / "victim" / "a" / "b.txt").c_str(), 0444);
  // Refused are blank and very short paths, spellings of the root including /tmp/.., a link to a
  // folder, and a path that does not exist.
  for (const std::string& refused :
       {std::string(), std::string("   "), std::string("ab"), std::string("/"), std::string("//"),
        std::string("/./"), std::string("/tmp/.."), (dir / "folder-link").string(),
        (dir / "missing").string()}) {
    EXPECT_EQ(zipops::DeleteDir(refused), 0) << refused;
  }
  EXPECT_TRUE(fs::exists(dir / "outside" / "keep.txt"));
  // Blanks around the path are ignored. The read-only file inside does not stop the deletion,
  // since removing a file needs write permission on its folder.
  EXPECT_EQ(zipops::DeleteDir("  " + (dir / "victim").string() + " "), 1);
  EXPECT_FALSE(fs::exists(dir / "victim"));
  // The link inside victim was removed as a link, and the folder it pointed to kept its file.
  EXPECT_EQ(ReadFile(dir / "outside" / "keep.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(dir / "folder-link"));
}

TEST(ZipFolders, CopyDirectoryCopiesFilesNotLinks) {
  ScratchFolder dir;
  WriteFile(dir / "src" / "a.txt", "a");
  WriteFile(dir / "src" / "sub" / "b.txt", "b");
  WriteFile(dir / "outside.txt", "outside");
  fs::create_symlink(dir / "outside.txt", dir / "src" / "link");
  // A link where a copied file goes is replaced, not written through.
  fs::create_directories(dir / "dst");
  fs::create_symlink(dir / "outside.txt", dir / "dst" / "a.txt");
  int steps = 0;
  // The last argument decides about sub-folders. Without them a.txt is the one file copied, so the
  // callback runs once; src/link is neither copied nor counted.
  EXPECT_EQ(zipops::CopyDirectory((dir / "src").string(), (dir / "dst").string(), [&] { ++steps; }, false), 1);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(Listing(dir / "dst"), std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(fs::is_symlink(dir / "dst" / "a.txt"));
  EXPECT_EQ(ReadFile(dir / "outside.txt"), "outside");
  EXPECT_EQ(zipops::CopyDirectory((dir / "src").string(), (dir / "dst").string(), [&] { ++steps; }, true), 1);
  // The second run copies a.txt again and sub/b.txt as well, which adds two steps to the first
  // one.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(Listing(dir / "dst"), (std::vector<std::string>{"a.txt", "sub", "sub/b.txt"}));
}

TEST(ZipArchives, FailuresLeaveNoArchive) {
  ScratchFolder dir;
  auto reporter = std::make_shared<plat::RecordingReporter>();
  plat::ScopedReporter scoped(reporter);
  // A missing source: no archive, and an old one of that name is gone.
  WriteFile(dir / "a.zip", "old archive");
  // The old archive is removed even though the source then turns out to be missing, so a failed
  // call cannot leave a stale archive that looks like its result.
  EXPECT_EQ(zipops::CompressSingleFile((dir / "missing.txt").string(), "a.zip", {}), 0);
  EXPECT_FALSE(fs::exists(dir / "a.zip"));
  // The archive named like its source would delete the source first: refused.
  WriteFile(dir / "same.zip", "precious");
  EXPECT_EQ(zipops::CompressSingleFile((dir / "same.zip").string(), "same.zip", {}), 0);
  EXPECT_EQ(ReadFile(dir / "same.zip"), "precious");
  // Here the archive name is derived from the source, and a source already called same.zip yields
  // same.zip.zip, so the two do not clash.
  EXPECT_EQ(zipops::OnCompressFiles((dir / "same.zip").string(), {}), 1);
  EXPECT_EQ(ReadFile(dir / "same.zip"), "precious");
  EXPECT_TRUE(fs::exists(dir / "same.zip.zip"));

  // A 65536th entry is refused and the incomplete archive deleted.
  fs::create_directories(dir / "many");
  // One file more than the 65535 entries an archive can count. They are empty, because only their
  // number matters.
  for (int i = 0; i < 65536; ++i) {
    std::ofstream((dir / "many" / std::to_string(i)).string());
  }
  reporter->Clear();
  // The refusal comes from the store in the middle of the run; it must end as result 0 and one
  // message, with the partly written file removed.
  EXPECT_EQ(zipops::Guarded([&] { return zipops::CompressDir2File((dir / "many").string(), "many.zip", {}); }, false), 0);
  EXPECT_FALSE(fs::exists(dir / "many.zip"));
  ASSERT_EQ(reporter->Texts().size(), 1u);
  // The message names the archive and carries the number of the cause.
  EXPECT_NE(reporter->Texts()[0].find(L"many.zip: error 10"), std::wstring::npos);
}

TEST(ZipArchives, EmptySourceNameWritesAnArchiveWithoutEntries) {
  ScratchFolder dir;
  WriteFile(dir / "T" / "a.txt", "a");
  // The trailing slash leaves no last name to pack, so no entry is added although T holds a file.
  // The archive path is then taken relative to T itself, and ../empty.zip lands in dir.
  EXPECT_EQ(zipops::CompressDir2File((dir / "T").string() + "/", "../empty.zip", Quiet()), 1);
  ASSERT_TRUE(fs::exists(dir / "empty.zip"));
  // Exactly the end record: no headers and no comment.
  EXPECT_EQ(fs::file_size(dir / "empty.zip"), 22u);
  EXPECT_EQ(zipops::UnCompFile2Path((dir / "empty.zip").string(), (dir / "out").string(), Quiet()), 1);
  // Extracting such an archive counts as success and creates no files.
  EXPECT_TRUE(Listing(dir / "out").empty());
  EXPECT_EQ(Shell("unzip -t empty.zip 2>&1 | grep -q 'zipfile is empty'", dir.Path()), 0);
}

TEST(ZipNames, UnflaggedNamesReadAsUtf8OrCp936) {
  struct Case {
    std::string raw;
    uint32_t flag;
    std::string name;
  };
  // Unflagged bytes are read as UTF-8 when they are valid and as CP936 otherwise. Backslashes turn
  // into slashes after decoding: in B1 5C the second byte equals a backslash but is half of a
  // character, so converting first would split the name there.
  const Case cases[] = {
      {"a\\b\\c.txt", 0, "a/b/c.txt"},
      {"名片\\卡.txt", 0, "名片/卡.txt"},
      {"\xc3\xfb\xc6\xac\\x", 0, "名片/x"},  // CP936
      {"\xb1\x5c.txt", 0, "盶.txt"},          // a CP936 trail byte that is '\' stays in its character
      {"x/y", 0x800, "x/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(zipops::DecodeEntryName(c.raw, c.flag), c.name) << c.name;
}
